/*
 * Measures how regular a marker's start times are, and translates between a loop choice and the
 * document's loop state. The periodicity part goes over the times twice: the first pass gives the
 * average difference, from which the second derives the bin width that separates normal
 * differences from gaps. Its numbers and ready-made text lines come back in one struct, and the
 * document is used only to convert ticks to seconds. The loop part reads the loop marker and
 * interval to find the starting mode, and writes both back when a choice is applied.
 */
#include "markup/model/OccurrenceTools.h"

#include "markup/model/Marker.h"
#include "markup/model/TimestampSearch.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The format must hold one conversion for a double; text beyond 127 characters is cut off.
std::string Format(const char* format, double x)
{
    char text[128];
    std::snprintf(text, sizeof text, format, x);
    return text;
}

// Formats with a single %d pass a dummy second argument, which printf-style functions evaluate and
// ignore.
std::string FormatInt(const char* format, int a, int b)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

PeriodicityStats ComputePeriodicity(const CVidarraDoc& doc, const CMarker& marker, double tolerance)
{
    PeriodicityStats r;
    const std::vector<int64_t>& t = marker.m_startTimes;
    const int n = static_cast<int>(t.size());
    // Fewer than three occurrences give at most one difference, which has nothing to be compared
    // with.
    if (n < 3) {
        r.statsLines.push_back(FormatInt("Only %d occurrences.", n, 0));
        r.statsLines.push_back("Cannot determine periodicity.");
        return r;
    }
    r.computed = true;
    int64_t minimum = 9999999999, maximum = 0, sum = 0;
    // Squares of differences beyond about 3e9 ticks leave the 64-bit range.
    __int128 sumSquares = 0;
    for (int i = 1; i < n; ++i) {
        const int64_t d = t[static_cast<size_t>(i)] - t[static_cast<size_t>(i) - 1];
        minimum = std::min(minimum, d);
        maximum = std::max(maximum, d);
        sum += d;
        sumSquares += static_cast<__int128>(d) * d;
    }
    const int64_t pairs = n - 1;
    const int64_t avg = sum / pairs;
    // Mean of the squares minus square of the mean, scaled by the pair count. Differences 100,
    // 100, 400 have average 200: 180000 - 120000 = 60000, a variance of 20000 and a deviation of
    // about 141.
    const __int128 spread = sumSquares - static_cast<__int128>(pairs) * avg * avg;
    const double variance = spread > 0 ? static_cast<double>(spread) / static_cast<double>(pairs) : 0.0;
    const int64_t stddev = ClampToInt64(std::sqrt(variance));
    r.average = avg;
    r.statsLines.push_back(FormatInt("%d pairs", n, 0));
    r.statsLines.push_back(Format("avg = %f", doc.TicksToSeconds(avg)));
    r.statsLines.push_back(Format("stddev = %f", doc.TicksToSeconds(stddev)));
    r.statsLines.push_back(Format("min = %f", doc.TicksToSeconds(minimum)));
    r.statsLines.push_back(Format("max = %f", doc.TicksToSeconds(maximum)));
    r.statsLines.push_back(std::string());

    // With a tolerance of 0.5 and an average of 200, the unit is 300: a difference of 100 falls in
    // bin 0, and one of 400 in bin 1 counts as a gap.
    const int64_t unit = ClampToInt64((tolerance + 1.0) * static_cast<double>(avg));
    // A unit of 0 or below has no bins: every counter stays 0 and no gap is found.
    if (unit > 0) {
        int64_t nonGapSum = 0;
        int64_t prev = t[0];
        for (int i = 1; i < n; ++i) {
            const int64_t d = t[static_cast<size_t>(i)] - prev;
            // A time running backwards is passed over and prev stays, so the next difference is
            // measured from the last accepted time.
            if (d < 0)
                continue;
            int64_t bin = d / unit;
            if (bin != 0) {
                r.gaps.push_back(i - 1);
                // The last bin collects everything from 20 units up, which also keeps the index
                // inside the array.
                bin = std::min<int64_t>(bin, 20);
            } else {
                nonGapSum += d;
            }
            ++r.bins[static_cast<size_t>(bin)];
            prev = t[static_cast<size_t>(i)];
        }
        r.nonGapAverage = r.bins[0] > 0 ? nonGapSum / r.bins[0] : 0;
    }
    for (int b = 0; b < 20; ++b)
        r.gapLines.push_back(FormatInt("%d : %d", b, r.bins[static_cast<size_t>(b)]));
    r.gapLines.push_back(FormatInt(">%d : %d", 20, r.bins[20]));
    r.statsLines.push_back(Format("non-gap avg = %f", doc.TicksToSeconds(r.nonGapAverage)));
    return r;
}

int InitialLoopMode(const CVidarraDoc& doc)
{
    if (doc.GetLoopMarker() >= 0)
        return LOOP_INTERVAL_MARKER;
    // The comparison is exact: any start other than 0, or end other than the data end in seconds,
    // counts as an arbitrary loop.
    if (doc.GetLoopStart() != 0.0 || doc.GetLoopEnd() != doc.TicksToSeconds(doc.GetDataEnd()))
        return LOOP_ARBITRARY;
    return LOOP_ENTIRE_FILE;
}

void ApplyLoopChoice(CVidarraDoc& doc, const LoopChoice& choice, int64_t currentTicks)
{
    switch (choice.mode) {
    case LOOP_INTERVAL_MARKER: {
        const CMarker* m = doc.FindMarkerByName(choice.marker);
        if (!m)
            return;
        // The loop marker is set even when no usable interval is found below.
        doc.SetLoopMarker(doc.GetMarkerIndex(m));
        const int closed = static_cast<int>(std::min(m->m_startTimes.size(), m->m_endTimes.size()));
        int i = -1;
        if (choice.occurrenceChoice == LOOP_SELECTED) {
            i = choice.selectedOccurrence;
            if (i < 0 || i >= closed) {
                doc.SetLoopInterval(-1.0, -1.0);
                return;
            }
        } else {
            // Without a closed interval there is none to loop over: the interval stays.
            if (closed == 0)
                return;
            // The clamp turns a negative result into the first interval and keeps an open last one
            // from being chosen.
            i = std::clamp(doc.FindIntervalAt(m, currentTicks), 0, closed - 1);
        }
        const size_t k = static_cast<size_t>(i);
        doc.SetLoopInterval(doc.TicksToSeconds(m->m_startTimes[k]), doc.TicksToSeconds(m->m_endTimes[k]));
        return;
    }
    case LOOP_ARBITRARY:
        doc.SetLoopMarker(-1);
        doc.SetLoopInterval(choice.start, choice.end);
        return;
    default:
        doc.SetLoopMarker(-1);
        doc.SetLoopInterval(-1.0, -1.0);
        return;
    }
}
