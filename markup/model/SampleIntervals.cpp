/*
 * Walks the samples once with at most one interval open; its index in target is held in open,
 * which is -1 between intervals. Samples at 10, 20, 30, 40 with the condition true at 20 and 30
 * give 20..40.
 */
#include "markup/model/SampleIntervals.h"

#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"

int GenerateSampleIntervals(CVidarraDoc& doc, CMarker& target, const CMarker& samples,
                            const std::function<bool(int)>& holds, OpenIntervalEnd openEnd)
{
    doc.DeleteAllOccurrences(&target);
    const int n = samples.GetOccurrenceCount();
    int open = -1;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int64_t t = samples.m_startTimes[static_cast<size_t>(i)];
        if (holds(i)) {
            if (open < 0) {
                open = target.InsertInterval(t, t);
                ++count;
            }
        } else if (open >= 0) {
            target.m_endTimes[static_cast<size_t>(open)] = t;
            open = -1;
        }
    }
    if (open >= 0) {
        const size_t k = static_cast<size_t>(open);
        const int64_t end = openEnd == OpenIntervalEnd::DataEnd
            ? doc.GetDataEnd()
            : samples.m_startTimes[static_cast<size_t>(n) - 1];
        // If the last sample itself opened the interval, LastSample leaves it at zero length.
        if (end > target.m_startTimes[k])
            target.m_endTimes[k] = end;
    }
    return count;
}
