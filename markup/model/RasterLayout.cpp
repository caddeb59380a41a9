/*
 * Turns a document's channels and markers into an ordered list of raster rows, and turns that
 * list, the raster size and the time window into pixel positions and trace lines. The row list
 * comes first: SetRows takes its count, Recompute then derives row height, visible rows and label
 * width, and RowTop reads both the layout and the same list. Zooming only changes visibleRowUnits,
 * so it takes effect at the next Recompute. Traces are built from a channel's samples and a given
 * area, independent of the layout object. Conversions to pixels go through ClampPixel.
 */
#include "markup/model/RasterLayout.h"

#include "markup/model/Channel.h"
#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

void AppendMarkerRows(CVidarraDoc& doc, std::vector<TimelineRow>& rows)
{
    // The row keeps the marker's index in the document, not its place among the shown ones,
    // because hidden markers are skipped.
    for (int i = 0; i < doc.GetMarkerCount(); ++i)
        if (const CMarker* m = doc.GetMarker(i); m && m->m_show)
            rows.push_back({-1, -1, i, 1.0});
}

}  // namespace

int ClampPixel(double x)
{
    // NaN fails both comparisons in clamp and would reach the cast unchanged, so it is caught
    // first.
    if (std::isnan(x))
        return 0;
    // Far beyond any screen, and still safe to add a few pixels to.
    return static_cast<int>(std::clamp(std::trunc(x), -1e9, 1e9));
}

std::vector<TimelineRow> BuildTimelineRows(CVidarraDoc& doc, const RasterRowOptions& o)
{
    std::vector<TimelineRow> rows;
    if (o.markersOnTop == 1 && !o.markersAcrossAll)
        AppendMarkerRows(doc, rows);
    const int channels = doc.GetChannelCount();
    const int spikeChannels = std::min(doc.m_spikeChannels, channels);
    for (int i = 0; i < spikeChannels; ++i) {
        const CChannel* ch = doc.GetChannel(i);
        if (!ch || !ch->m_enabled)
            continue;
        if (o.allUnitsOnOneLine) {
            rows.push_back({i, -1, -1, 1.0});
            continue;
        }
        // Unit 0 holds the unsorted spikes. With m_unitCount 3 the channel gets rows 0 to 3, or 1
        // to 3 when unsorted is hidden; with 0 and unsorted hidden it gets none.
        const int highest = std::clamp(ch->m_unitCount, 0, CChannel::UnitSlots - 1);
        for (int u = o.showUnsorted ? 0 : 1; u <= highest; ++u)
            rows.push_back({i, u, -1, 1.0});
    }
    // A second pass over all channels puts the continuous rows below every spike row, whatever
    // their channel index.
    for (int i = 0; i < channels; ++i) {
        const CChannel* ch = doc.GetChannel(i);
        if (ch && ch->m_enabled && ch->m_kind == CK_CONTINUOUS)
            rows.push_back({i, -1, -1, o.continuousWeight});
    }
    if (o.markersOnTop == 2 && !o.markersAcrossAll)
        AppendMarkerRows(doc, rows);
    return rows;
}

void RasterLayout::SetRows(const std::vector<TimelineRow>& rows)
{
    totalRows = static_cast<int>(rows.size());
    // Zoom and scroll survive a new row set unless no row was visible before. An empty set leaves
    // visibleRows at 0, so the next set starts afresh again.
    if (visibleRows == 0) {
        maxRowHeight = 15.0;
        double units = 0.0;
        for (const TimelineRow& r : rows)
            units += std::trunc(r.weight);
        visibleRowUnits = static_cast<int>(std::min(units, 1e6));
        visibleRows = totalRows;
        firstRow = 0;
    }
}

void RasterLayout::Recompute(int W, int H, bool zoomLimit, bool autoAdjust,
                             const std::function<int(int row)>& labelLength)
{
    labelWidth = ClampPixel(W * labelFraction);
    headerHeight = ClampPixel(H * headerFraction);
    const int h = H - headerHeight;
    // Printing has no zoom limit: never divide by no rows.
    visibleRowUnits = std::max(visibleRowUnits, 1);
    rowHeight = static_cast<double>(h) / visibleRowUnits;
    // More units than pixels: with h 376 and 1000 units the height would be 0.376, so it becomes 1
    // and the units drop to 376. A header taller than the raster also ends here.
    if (rowHeight < 1.0) {
        rowHeight = 1.0;
        visibleRowUnits = std::max(h, 1);
    }
    // Each call that hits the limit also raises it by 1.4. With h 376 and 10 units, 37.6 is cut to
    // 15 and the units become 25; the next limit is 21, so zooming in proceeds by steps.
    if (zoomLimit && rowHeight > maxRowHeight) {
        rowHeight = maxRowHeight;
        maxRowHeight = maxRowHeight * 1.4;
        visibleRowUnits = std::max(ClampPixel(h / rowHeight), 1);
    }
    visibleRows = std::min(totalRows, visibleRowUnits);
    // Must follow the row height and visibleRows, since AdjustLabelWidth reads both.
    if (autoAdjust && labelLength)
        AdjustLabelWidth(W, labelLength);
    labelFontPixels = std::max(1, std::min(ClampPixel(rowHeight), 24));
    headerFontPixels = std::max(1, std::min(headerHeight, 24));
}

void RasterLayout::AdjustLabelWidth(int W, const std::function<int(int row)>& labelLength)
{
    if (W <= 0)
        return;
    int n = 0;
    for (int k = 0; k < visibleRows && firstRow + k < totalRows; ++k)
        n = std::max(n, labelLength(firstRow + k));
    // A very long name must not take the data area: labels that do not fit are cut.
    labelWidth = std::min(ClampPixel(rowHeight / 2.1 * n), W / kMaxLabelShare);
    // Stored back as a fraction so that the next Recompute starts from this width. Row height 15
    // and 10 characters give 71 pixels, if W is at least 213.
    labelFraction = static_cast<double>(labelWidth) / W;
}

void RasterLayout::ZoomOutRows()
{
    visibleRowUnits = ClampPixel(visibleRowUnits * 1.4 + 0.5);
    // From 1 the formula gives 1.9, truncated to 1 again, which would leave zooming out stuck.
    if (visibleRowUnits == 1)
        visibleRowUnits = 2;
}

void RasterLayout::ZoomInRows() { visibleRowUnits = std::max(ClampPixel(visibleRowUnits / 1.4), 1); }

void RasterLayout::ScrollRows(int base, int n)
{
    if (totalRows <= 0) {
        firstRow = 0;
        return;
    }
    // Added in 64 bits so that a large base plus n cannot overflow before clamping. The last row
    // may become the first visible one.
    const int64_t want = static_cast<int64_t>(base) + n;
    firstRow = static_cast<int>(std::clamp<int64_t>(want, 0, totalRows - 1));
}

int RasterLayout::RowTop(const std::vector<TimelineRow>& rows, int k, int top) const
{
    double sum = 0.0;
    for (int j = 0; j < k; ++j) {
        const size_t idx = static_cast<size_t>(firstRow + j);
        if (idx < rows.size())
            sum += rows[idx].weight;
    }
    return ClampPixel(rowHeight * sum + top);
}

double RasterTimeMap::TimeAtX(double x) const
{
    // The last pixel column, W - 1, maps exactly to end; CursorX uses the same span.
    const int span = W - L - 1;
    if (span <= 0)
        return start;
    return start + (end - start) * (x - L) / span;
}

int RasterTimeMap::CursorX(double fraction) const { return L + ClampPixel(fraction * (W - L - 1)); }

double RasterTimeMap::CursorFractionAtX(int x) const
{
    const int span = W - L;
    if (span <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(x - L) / span, 0.0, 1.0);
}

int FirstVisibleOccurrence(const std::vector<int64_t>& starts, const std::vector<int64_t>* ends,
                           int64_t startTicks)
{
    const int n = static_cast<int>(starts.size());
    const int byStart =
        static_cast<int>(std::lower_bound(starts.begin(), starts.end(), startTicks) - starts.begin());
    if (!ends)
        return byStart;
    // An earlier interval may still reach into the window; ends are not sorted, so look at each.
    const int m = std::min(byStart, static_cast<int>(ends->size()));
    // With starts 10, 20, 30, ends 50, 15, 35 and startTicks 25, byStart is 2, but interval 0
    // lasts until 50, so the answer is 0.
    for (int i = 0; i < m; ++i)
        if ((*ends)[static_cast<size_t>(i)] >= startTicks)
            return i;
    return std::min(byStart, n);
}

std::vector<TraceLine> ContinuousTrace(CChannel& ch, const TraceArea& a, TraceReads reads, bool* missing)
{
    std::vector<TraceLine> lines;
    if (ch.m_fragmentStarts.empty() || a.endTicks <= a.startTicks || a.pixelsPerTick <= 0.0)
        return lines;
    const bool mayRead = reads == TraceReads::File;
    auto miss = [missing] {
        if (missing)
            *missing = true;
    };
    int hint = 1;
    // Returns -999999 where there is no sample to draw. The shared hint is passed to every lookup,
    // and after a failed one it also serves as the index of the fragment to jump to.
    auto sampleAt = [&](int64_t t) -> int32_t {
        if (mayRead)
            return ch.GetSampleAtTime(t, &hint);
        const int32_t index = ch.TimeToSampleIndex(t, &hint);
        if (index == -1)
            return -999999;
        if (index < 0 || index >= ch.m_sampleCount)
            return 0;  // as GetSample answers outside the channel
        if (!ch.IsSampleCached(index)) {
            miss();
            return -999999;
        }
        return ch.GetCache()[static_cast<size_t>(index - ch.m_windowFirst)];
    };
    // Equal limits may just mean that nothing is loaded yet, so one read is tried before giving
    // up. It has its own hint, leaving the main one untouched. Limits still equal afterwards would
    // make the scale divide by zero.
    if (ch.m_windowMin == ch.m_windowMax) {
        if (mayRead) {
            int first = 1;
            ch.GetSampleAtTime(a.startTicks, &first);
        } else if (!ch.HasCachedWindow()) {
            miss();
            return lines;
        }
    }
    if (ch.m_windowMin == ch.m_windowMax || ch.m_fragmentStarts.front() > a.endTicks)
        return lines;
    const double lo = ch.m_windowMin;
    const double s = a.height / (static_cast<double>(ch.m_windowMax) - lo);
    const int baseline = a.top + ClampPixel(a.height);
    // Pixel y grows downwards, so values are measured up from the row's bottom. With height 30 and
    // limits -100 and 100, value 0 lies 15 pixels above it.
    auto yOf = [&](double v) { return baseline - ClampPixel((v - lo) * s); };
    auto xOf = [&](int64_t t) { return TickToX(t, a.startTicks, a.pixelsPerTick, a.left); };
    const int fragments = static_cast<int>(ch.m_fragmentStarts.size());
    // Past the last fragment the result is INT64_MAX, which ends the polyline loop or skips the
    // column.
    auto fragmentStart = [&](int k) -> int64_t {
        return k >= 0 && k < fragments ? ch.m_fragmentStarts[static_cast<size_t>(k)] : INT64_MAX;
    };
    // A file sampled faster than its timestamps has ticks per sample below 1: step at least a tick.
    const int64_t sampleStep = std::max<int64_t>(1, static_cast<int64_t>(std::max(ch.m_ticksPerSample, 0.0)));

    // Samples more than half a pixel apart are joined one by one; denser ones are reduced per
    // column.
    if (a.pixelsPerTick * ch.m_ticksPerSample > 0.5) {
        int64_t t = a.startTicks;
        if (sampleAt(t) == -999999 && hint > 1)
            t = std::max(t, fragmentStart(hint));
        bool first = true;
        int px = 0, py = 0;
        while (t < a.endTicks && xOf(t) <= a.right) {
            const int32_t v = sampleAt(t);
            if (v != -999999) {
                const int x = xOf(t), y = yOf(v);
                if (!first)
                    lines.push_back({px, py, x, y});
                first = false;
                px = x;
                py = y;
                t += static_cast<int64_t>(std::max(ch.m_ticksPerSample, 0.0));
            }
            // Runs after hits and misses alike, so the loop advances even when a sample spans less
            // than one tick. A miss keeps px and py, so the line bridges gaps.
            t += 1;
        }
        // A single sample still shows as a dot.
        if (!first && lines.empty())
            lines.push_back({px, py, px, py});
        return lines;
    }

    const double ticksPerPixel = 1.0 / a.pixelsPerTick;
    const int64_t columnTicks = std::max<int64_t>(1, static_cast<int64_t>(ticksPerPixel));
    const int64_t firstFragment = ch.m_fragmentStarts.front();
    const int x0 = std::max(a.left, 0);
    for (int x = x0; x < a.right; ++x) {
        // Computed from x instead of summed up, so rounding does not accumulate: at 2.5 ticks per
        // pixel the columns start at 0, 2, 5 and 7. The limit keeps the cast within 64 bits.
        int64_t c0 = a.startTicks + static_cast<int64_t>(std::min((x - x0) * ticksPerPixel, 9e18));
        const int64_t c1 = c0 + columnTicks;
        if (c0 < 0)
            continue;
        if (c1 >= a.dataEnd)
            break;
        if (c1 < firstFragment)
            continue;
        int32_t v = sampleAt(c0);
        if (v == -999999 && hint > 1) {
            // The column starts in a gap: move to the next fragment if it begins before c1, which
            // stays put so that the column does not reach into its neighbour.
            c0 = fragmentStart(hint);
            if (c0 >= c1)
                continue;
            v = sampleAt(c0);
        }
        if (v == -999999)
            continue;
        int32_t mn = std::max<int32_t>(v, ch.m_windowMin);
        int32_t mx = mn;
        for (int64_t t = c0 + 1; t < c1; t += sampleStep) {
            const int32_t w = sampleAt(t);
            if (w == -999999)
                continue;
            mn = std::min(mn, w);
            mx = std::max(mx, w);
        }
        const int yMin = yOf(mn), yMax = yOf(mx);
        // A column with one level gets an extra pixel, so that the line has some length.
        lines.push_back({x, yMin == yMax ? yMin + 1 : yMin, x, yMax});
    }
    return lines;
}
