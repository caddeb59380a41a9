// The ZQX loader on the markup program's roads: a new project on the file (the inspection
// load, the real load with strobe decoding into position markers, the save), the analog
// reads of every continuous channel, the fake tracking data, then the file's markers imported
// into that project.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupChecks.h"
#include "fuzz/MarkupRoad.h"
#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"

#include <cstdio>

namespace {

// Block times beyond 40 bits are damage; the data end may lie one tick past the last block.
constexpr int64_t kLargestDataEnd = kMaxTimestampTicks + 1;
// Ten minutes at 40 kHz: 30,000 steps.
constexpr int64_t kLongestFakeWalk = 600LL * 40000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::MarkupRoad& road = fuzzsupport::TheMarkupRoad();
    const std::string& folder = fuzzsupport::ProcessFolder();
    const std::string input = folder + "input.zqx";
    const std::string project = folder + "new.vkj";
    std::remove(project.c_str());
    FUZZ_CHECK(fuzzsupport::WriteBytes(input, data, size));

    road.wizard.answer = NewProjectPaths {"", input, project};
    CVidarraDoc* doc = road.app->OnFileNew();
    if (doc) {
        FUZZ_CHECK(doc == road.app->GetDocument());
        // The data end comes from the blocks or from a header checked against them: beyond that
        // is a damaged header taken on trust, which the fake-data walks would run up to.
        FUZZ_CHECK(doc->GetDataEnd() >= 0 && doc->GetDataEnd() <= kLargestDataEnd);
        fuzzsupport::ReadContinuousChannels(*doc);
        // The fake positions walk one step per 800 ticks up to the data end; long recordings are
        // left out here for the time they take (the walk caps itself).
        if (doc->GetDataEnd() <= kLongestFakeWalk)
            doc->CreateCoordinateMarkersFromStrobes(true);

        const int before = doc->GetMarkerCount();
        road.files.fileAnswers.push_back(input);
        doc->OnImportMarkers();
        FUZZ_CHECK(doc->GetMarkerCount() >= before);
        // One undo takes exactly the imported markers out again.
        if (doc->GetMarkerCount() > before) {
            FUZZ_CHECK(doc->CanUndo());
            doc->Undo();
            FUZZ_CHECK(doc->GetMarkerCount() == before);
        }
    }
    road.app->CloseOpenProjects();
    FUZZ_CHECK(road.app->GetDocument() == nullptr);
    road.EndInput();
    return 0;
}
