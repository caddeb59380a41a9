// The NEX loader on the markup program's roads: a new project on the file, the continuous
// reads of every channel, the project exported to NEX and read back, then the file's markers
// imported into that project.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupChecks.h"
#include "fuzz/MarkupRoad.h"
#include "markup/model/LoaderNEX.h"
#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::MarkupRoad& road = fuzzsupport::TheMarkupRoad();
    const std::string& folder = fuzzsupport::ProcessFolder();
    const std::string input = folder + "input.nex";
    const std::string project = folder + "new.vkj";
    const std::string exported = folder + "exported.nex";
    std::remove(project.c_str());
    FUZZ_CHECK(fuzzsupport::WriteBytes(input, data, size));

    road.wizard.answer = NewProjectPaths {"", input, project};
    CVidarraDoc* doc = road.app->OnFileNew();
    if (doc) {
        fuzzsupport::ReadContinuousChannels(*doc);
        // What was read can be written and read again.
        NexExportChoice choice;
        choice.path = exported;
        CLoaderNEX writer(doc);
        if (writer.WriteFile(exported, choice, 0)) {
            CVidarraDoc back;
            back.m_neuralPath = exported;
            CLoaderNEX reader(&back);
            FUZZ_CHECK(reader.Load(exported, true, true, false));
        }

        const int before = doc->GetMarkerCount();
        road.files.fileAnswers.push_back(input);
        doc->OnImportMarkers();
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
