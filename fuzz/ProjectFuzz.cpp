// The project file on the markup program's roads: opened as the program opens a project
// (with the data files it names), saved under another name, opened again; the second
// opening must find the same markers with the same occurrences.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupChecks.h"
#include "fuzz/MarkupRoad.h"
#include "markup/model/VidarraDoc.h"

#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::MarkupRoad& road = fuzzsupport::TheMarkupRoad();
    const std::string& folder = fuzzsupport::ProcessFolder();
    const std::string input = folder + "input.vkj";
    const std::string saved = folder + "saved.vkj";
    std::remove(saved.c_str());
    FUZZ_CHECK(fuzzsupport::WriteBytes(input, data, size));

    CVidarraDoc* doc = road.app->OpenDocumentFile(input);
    if (doc) {
        const std::vector<fuzzsupport::MarkerCopy> first = fuzzsupport::CopyMarkers(*doc);
        // Times no timestamp can hold are damage, left out on opening.
        fuzzsupport::CheckOccurrenceTimes(*doc, false);
        const std::string neural = doc->m_neuralPath, video = doc->m_videoPath;
        const int64_t dataEnd = doc->GetDataEnd();
        if (doc->DoSave(saved)) {
            road.app->CloseOpenProjects();
            CVidarraDoc* again = road.app->OpenDocumentFile(saved);
            FUZZ_CHECK(again != nullptr);
            FUZZ_CHECK(fuzzsupport::CopyMarkers(*again) == first);
            FUZZ_CHECK(again->m_neuralPath == neural && again->m_videoPath == video);
            FUZZ_CHECK(again->GetDataEnd() == dataEnd);
        }
    }
    road.app->CloseOpenProjects();
    FUZZ_CHECK(road.app->GetDocument() == nullptr);
    road.EndInput();
    return 0;
}
