// The interval list file as the interval generation dialog reads it, then the intervals
// inserted into a new Interval marker as its OK does: a failure names a line and a place in it
// and keeps no interval; a success keeps every line's pair, and the inserted marker is sorted
// with its ends paired and within the data end.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupRoad.h"
#include "markup/model/Marker.h"
#include "markup/model/OccurrenceGeneration.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::MarkupRoad& road = fuzzsupport::TheMarkupRoad();
    const std::string input = fuzzsupport::ProcessFolder() + "intervals.txt";
    FUZZ_CHECK(fuzzsupport::WriteBytes(input, data, size));

    CVidarraDoc doc;
    const IntervalFileResult r = ReadIntervalFile(doc, input);
    FUZZ_CHECK(r.status == IntervalFileStatus::Ok ? !r.intervals.empty() : r.intervals.empty());
    if (r.status == IntervalFileStatus::MissingNumber || r.status == IntervalFileStatus::NotANumber) {
        FUZZ_CHECK(r.line >= 1 && r.position >= 1);
        FUZZ_CHECK(static_cast<size_t>(r.position) <= r.lineText.size() + 1);
        FUZZ_CHECK(!r.Message().empty());
    }
    if (r.status == IntervalFileStatus::Ok) {
        CMarker* target = doc.AppendMarker(std::make_unique<CMarker>("Ranges", MT_INTERVAL));
        AutoGenIntervalsChoice choice;
        choice.spanMode = ISM_FROM_FILE;
        choice.intervals = r.intervals;
        FUZZ_CHECK(ApplyGeneratedIntervals(doc, *target, choice) == static_cast<int>(r.intervals.size()));
        FUZZ_CHECK(target->m_endTimes.size() == target->m_startTimes.size());
        FUZZ_CHECK(std::is_sorted(target->m_startTimes.begin(), target->m_startTimes.end()));
        for (size_t i = 0; i < target->m_startTimes.size(); ++i) {
            FUZZ_CHECK(target->m_startTimes[i] <= target->m_endTimes[i]);
            FUZZ_CHECK(target->m_endTimes[i] < doc.GetDataEnd() || doc.GetDataEnd() == INT64_MAX);
        }
    }
    road.EndInput();
    return 0;
}
