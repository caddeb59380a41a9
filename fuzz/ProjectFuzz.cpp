// The project file on the markup program's roads: opened as the program opens a project
// (with the data files it names), saved under another name, opened again; the second
// opening must find the same markers with the same occurrences.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupRoad.h"
#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"

#include <cstdio>
#include <vector>

namespace {

struct MarkerCopy {
    std::string name, comment;
    int type = 0;
    int32_t startEventId = 0, endEventId = 0, key = 0, sound = 0;
    uint32_t color = 0;
    bool show = false, exportStarts = false, exportEnds = false;
    std::vector<LevelPoint> levels;
    std::vector<int64_t> starts, ends;
    std::vector<int16_t> values1, values2;
    bool operator==(const MarkerCopy&) const = default;
};

std::vector<MarkerCopy> Markers(const CVidarraDoc& doc)
{
    std::vector<MarkerCopy> out;
    for (int i = 0; i < doc.GetMarkerCount(); ++i) {
        const CMarker* m = doc.GetMarker(i);
        FUZZ_CHECK(m != nullptr);
        out.push_back({m->m_name, m->m_comment, m->GetType(), m->m_startEventId, m->m_endEventId, m->m_key,
                       m->m_sound, static_cast<uint32_t>(m->m_color), m->m_show, m->m_exportStarts,
                       m->m_exportEnds, m->m_levelDefinition, m->m_startTimes, m->m_endTimes, m->m_values1,
                       m->m_values2});
    }
    return out;
}

}  // namespace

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
        const std::vector<MarkerCopy> first = Markers(*doc);
        // Times no timestamp can hold are damage, left out on opening.
        for (const MarkerCopy& m : first)
            for (const std::vector<int64_t>* times : {&m.starts, &m.ends})
                for (int64_t t : *times)
                    FUZZ_CHECK(t >= -kMaxTimestampTicks && t <= kMaxTimestampTicks);
        const std::string neural = doc->m_neuralPath, video = doc->m_videoPath;
        const int64_t dataEnd = doc->GetDataEnd();
        if (doc->DoSave(saved)) {
            road.app->CloseOpenProjects();
            CVidarraDoc* again = road.app->OpenDocumentFile(saved);
            FUZZ_CHECK(again != nullptr);
            FUZZ_CHECK(Markers(*again) == first);
            FUZZ_CHECK(again->m_neuralPath == neural && again->m_videoPath == video);
            FUZZ_CHECK(again->GetDataEnd() == dataEnd);
        }
    }
    road.app->CloseOpenProjects();
    FUZZ_CHECK(road.app->GetDocument() == nullptr);
    road.EndInput();
    return 0;
}
