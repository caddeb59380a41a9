// The tracking text loader on the markup program's roads: a new project on the file, then its
// markers imported into that project.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupChecks.h"
#include "fuzz/MarkupRoad.h"
#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::MarkupRoad& road = fuzzsupport::TheMarkupRoad();
    const std::string& folder = fuzzsupport::ProcessFolder();
    const std::string input = folder + "input.dvt";
    const std::string project = folder + "new.vkj";
    std::remove(project.c_str());
    FUZZ_CHECK(fuzzsupport::WriteBytes(input, data, size));

    road.wizard.answer = NewProjectPaths {"", input, project};
    CVidarraDoc* doc = road.app->OnFileNew();
    if (doc) {
        // Loaded markers are in time order, within what a timestamp holds.
        fuzzsupport::CheckOccurrenceTimes(*doc, true);
        const int64_t end = doc->GetDataEnd();
        const int before = doc->GetMarkerCount();
        road.files.fileAnswers.push_back(input);
        doc->OnImportMarkers();
        // An import never cuts the project's data end.
        FUZZ_CHECK(doc->GetDataEnd() >= end);
        if (doc->GetMarkerCount() > before) {
            doc->Undo();
            FUZZ_CHECK(doc->GetMarkerCount() == before);
        }
    }
    road.app->CloseOpenProjects();
    FUZZ_CHECK(road.app->GetDocument() == nullptr);
    road.EndInput();
    return 0;
}
