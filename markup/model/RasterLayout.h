#pragma once
// The activity raster's geometry without widgets: which time-lines exist, how tall they are,
// where a time lies on screen, and the continuous traces reduced to what the pixels can show.
// The raster widget (markup/ui/NDPix.h) draws from these; the tests check them headless.

#include <cstdint>
#include <functional>
#include <vector>

class CChannel;
class CVidarraDoc;

// One time-line of the raster.
struct TimelineRow {
    int channel = -1;  // -1 for a marker row
    int unit = -1;  // -1: all units of the channel
    int marker = -1;  // -1 for a channel row
    double weight = 1.0;
};

// Which rows exist.
struct RasterRowOptions {
    bool showUnsorted = true;
    bool allUnitsOnOneLine = true;
    bool markersAcrossAll = false;
    int markersOnTop = 1;  // 1 marker rows above the channels, 2 below
    double continuousWeight = 2.0;
};

std::vector<TimelineRow> BuildTimelineRows(CVidarraDoc& doc, const RasterRowOptions& options);

// Row zoom, scrolling and the pixel sizes of label area, header and rows.
struct RasterLayout {
    double labelFraction = 0.025;
    double headerFraction = 0.06;
    int totalRows = 0;
    int visibleRowUnits = 0;
    int visibleRows = 0;
    int firstRow = 0;
    double maxRowHeight = 15.0;
    int labelWidth = 0;  // L
    int headerHeight = 0;  // Hh
    double rowHeight = 1.0;
    int labelFontPixels = 1;
    int headerFontPixels = 1;

    // Takes over a new row set; the first build starts the zoom afresh.
    void SetRows(const std::vector<TimelineRow>& rows);
    // Sizes for a raster of W x H pixels. labelLength gives the label length of a row index
    // (used when autoAdjust is on).
    void Recompute(int W, int H, bool zoomLimit, bool autoAdjust,
                   const std::function<int(int row)>& labelLength);
    // Label width from the longest visible label, at most a third of the raster.
    static constexpr int kMaxLabelShare = 3;
    void AdjustLabelWidth(int W, const std::function<int(int row)>& labelLength);
    void ZoomOutRows();
    void ZoomInRows();
    // First row = base + n, held within the rows.
    void ScrollRows(int base, int n);
    // Top of visible row k (counted from the first visible row), for the given top offset.
    int RowTop(const std::vector<TimelineRow>& rows, int k, int top) const;
};

// Time mapping of the data area right of the label border.
struct RasterTimeMap {
    int W = 0;
    int L = 0;
    double start = 0.0;  // seconds
    double end = 0.0;

    // Seconds at pixel x; the window start when the data area has no width.
    double TimeAtX(double x) const;
    // The application's cursor position in pixels.
    int CursorX(double fraction) const;
    // Cursor fraction for a drag to x, held within 0 and 1.
    double CursorFractionAtX(int x) const;
};

// Clamped conversion for pixel arithmetic (out-of-range double to int is undefined).
int ClampPixel(double x);

// x of a tick in the drawing: truncate((t - startTicks) * pixelsPerTick) + left.
inline int TickToX(int64_t t, int64_t startTicks, double pixelsPerTick, int left)
{
    return ClampPixel(static_cast<double>(t - startTicks) * pixelsPerTick) + left;
}

// One line of a continuous trace, in pixels.
struct TraceLine {
    int x1, y1, x2, y2;
};

// What the trace of one continuous row spans.
struct TraceArea {
    int64_t startTicks = 0;
    int64_t endTicks = 0;
    int left = 0;  // data area
    int right = 0;
    double pixelsPerTick = 0.0;
    int64_t dataEnd = 0;
    int top = 0;  // row top
    double height = 0.0;  // row height x weight

    bool operator==(const TraceArea&) const = default;
};

// Where a trace takes its samples from: the channel's block cache, reading the file for what
// the cache lacks, or only what the cache holds now (a paint never reads a file).
enum class TraceReads { File, CacheOnly };

// The trace of a continuous channel over the window: a polyline through the samples when they
// are sparse, else one minimum-maximum line per pixel column. Empty for a channel without
// fragments or with a flat cache. With CacheOnly, samples the cache does not hold are left out
// and *missing (when given) is set.
std::vector<TraceLine> ContinuousTrace(CChannel& channel, const TraceArea& area,
                                       TraceReads reads = TraceReads::File, bool* missing = nullptr);

// Index of the first occurrence that reaches into the window: start >= startTicks, or for
// intervals also end >= startTicks. Starts are sorted, ends are not (intervals overlap).
int FirstVisibleOccurrence(const std::vector<int64_t>& starts, const std::vector<int64_t>* ends,
                           int64_t startTicks);
