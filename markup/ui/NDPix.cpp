/*
 * Draws a raster of channel, unit and marker timelines for the application's current time window
 * and turns mouse actions on it into document changes. BuildTimelines makes the row list and its
 * layout; RedrawAll paints them into m_image, which paintEvent copies to the widget before laying
 * the highlight on top. m_rowsBuilt and m_dirty tell the next paint what is stale, so handlers
 * clear or set them and ask for a repaint. m_mouseMode carries a drag from ButtonDown through
 * mouseMoveEvent to EndDrag and also decides how OnUpdateHint treats incoming changes. Continuous
 * traces not yet in memory are read after the paint, which then runs again.
 */
#include "markup/ui/NDPix.h"

#include "markup/model/Channel.h"
#include "markup/model/Marker.h"
#include "markup/model/TimestampSearch.h"
#include "markup/model/UndoStore.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLine>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A COLORREF keeps red in its lowest byte, then green, then blue: 0x0000FF becomes QColor(255, 0,
// 0).
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

CVidarraApp* App() { return GetVidarraApp(); }

// The layout gives font heights as character cells (leading included); Qt sizes the em.
int CellHeightToPixelSize(int cell) { return std::max(1, cell * 4 / 5); }

// Null when there is no application or no document. Callers fetch it anew for each operation and
// test it, rather than keeping the pointer.
CVidarraDoc* Doc()
{
    CVidarraApp* app = App();
    return app ? app->GetDocument() : nullptr;
}

// Our own cursors for dragging rows, placing an interval end and moving an occurrence.
QCursor MakeCursor(int kind)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    auto stroke = [&p](const QColor& c, int w) {
        QPen pen(c);
        pen.setWidth(w);
        p.setPen(pen);
    };
    // The same strokes are drawn twice, first three pixels wide in white, then one pixel wide in
    // black, so the shape keeps a light rim and shows on dark and light backgrounds.
    for (int pass = 0; pass < 2; ++pass) {
        stroke(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 3 : 1);
        if (kind == 139) {  // rows: up-down arrow
            p.drawLine(16, 4, 16, 28);
            p.drawLine(16, 4, 11, 9);
            p.drawLine(16, 4, 21, 9);
            p.drawLine(16, 28, 11, 23);
            p.drawLine(16, 28, 21, 23);
        } else if (kind == 137) {  // interval end: bracket with a bar
            p.drawLine(16, 6, 16, 26);
            p.drawLine(16, 6, 12, 6);
            p.drawLine(16, 26, 12, 26);
            p.drawLine(4, 16, 16, 16);
        } else {  // move: left-right arrow through a tick
            p.drawLine(4, 16, 28, 16);
            p.drawLine(4, 16, 9, 11);
            p.drawLine(4, 16, 9, 21);
            p.drawLine(28, 16, 23, 11);
            p.drawLine(28, 16, 23, 21);
            p.drawLine(16, 8, 16, 24);
        }
    }
    p.end();
    // The hot spot (16, 16) is the point where the shapes are centred, so the strokes must stay
    // around it if they are changed.
    return QCursor(pm, 16, 16);
}

// GDI lines leave out their end point.
QLine GdiVLine(int x, int y1, int y2) { return QLine(x, y1, x, y2 > y1 ? y2 - 1 : y2); }
// From 0 to 10 this covers pixels 0 to 9. A line of no length keeps its one pixel, since taking
// one off would make it run backwards.
QLine GdiHLine(int x1, int x2, int y) { return QLine(x1, y, x2 > x1 ? x2 - 1 : x2, y); }

}  // namespace

CNDPix::CNDPix(QWidget* parent)
    : QWidget(parent),
      m_rowDragCursor(MakeCursor(139)),
      m_intervalEndCursor(MakeCursor(137)),
      m_moveCursor(MakeCursor(140))
{
    setObjectName(QStringLiteral("ActivityRaster"));
    // Qt need not clear the widget before a paint, as the copied picture covers it whole.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a pressed button are needed for the mouse time, the cursor shapes and the
    // pending end of an interval.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    CreatePens();
}

CNDPix::~CNDPix() = default;

// The reference points into the application's own colour set, so later changes there show at the
// next call. The fallback is static so that a reference to it outlives the call.
const ColorSet& CNDPix::Colors(bool printing) const
{
    static ColorSet fallback;
    CVidarraApp* app = App();
    if (!app)
        return fallback;
    return printing ? app->m_printColors : app->m_colors;
}

// Copies the unit, invalid and grid colours, so it must run again when the application's sets
// change; OnUpdateHint does that for HINT_DISPLAY_OPTIONS_CHANGED. Background and text colours are
// read through Colors at each paint instead. Entry 0 serves unsorted spikes and continuous traces,
// 1 to 26 the sorted units.
void CNDPix::CreatePens()
{
    const ColorSet& d = Colors(false);
    const ColorSet& pr = Colors(true);
    for (int i = 0; i < 27; ++i) {
        m_unitColors[static_cast<size_t>(i)] = ToQColor(d.Unit[i]);
        m_printUnitColors[static_cast<size_t>(i)] = ToQColor(pr.Unit[i]);
    }
    m_invalid = ToQColor(d.Invalid);
    m_grid = ToQColor(d.Grid);
    m_printInvalid = ToQColor(pr.Invalid);
    m_printGrid = ToQColor(pr.Grid);
}

// ---------------------------------------------------------------------------------------------
// Rows and layout

int CNDPix::LabelLength(int row) const
{
    // Called back by the layout with a row index; an index outside the list counts as an empty
    // label.
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return 0;
    CVidarraDoc* doc = Doc();
    if (!doc)
        return 0;
    const TimelineRow& r = m_rows[static_cast<size_t>(row)];
    if (r.marker >= 0) {
        const CMarker* m = doc->GetMarker(r.marker);
        return m ? static_cast<int>(m->m_name.size()) : 0;
    }
    const CChannel* ch = doc->GetChannel(r.channel);
    // One more than the name, for the unit suffix that DrawHeaderAndLabels adds: a channel "ab"
    // counts 3, as in "aba" or "abU".
    return ch ? static_cast<int>(std::strlen(ch->m_name)) + 1 : 0;
}

// Works out the layout for the widget's present size, asking LabelLength for the label sizes. It
// marks the picture stale but does not ask for a paint; callers do that themselves.
void CNDPix::Recompute(bool zoomLimit)
{
    m_layout.Recompute(width(), height(), zoomLimit, m_autoAdjustLabelWidth,
                       [this](int row) { return LabelLength(row); });
    m_dirty = true;
}

// Without a document m_rowsBuilt stays false, so the next render tries again. m_rows must be
// filled before Recompute, because LabelLength reads it during that call.
void CNDPix::BuildTimelines()
{
    CVidarraDoc* doc = Doc();
    if (!doc)
        return;
    RasterRowOptions o;
    o.showUnsorted = m_showUnsorted;
    o.allUnitsOnOneLine = m_allUnitsOnOneLine;
    o.markersAcrossAll = m_markersAcrossAll;
    o.markersOnTop = m_markersOnTop;
    m_rows = BuildTimelineRows(*doc, o);
    m_layout.SetRows(m_rows);
    Recompute(true);
    m_rowsBuilt = true;
}

// m_dirty matters for the sub-pixel test in paintEvent: with it set, the picture is drawn anew
// even if the window start moved by less than a pixel.
void CNDPix::Invalidate()
{
    m_dirty = true;
    update();
}

// The rows are not rebuilt here but in the next RedrawAll, so several changes before one paint
// cost a single rebuild.
void CNDPix::InvalidateRows()
{
    m_rowsBuilt = false;
    Invalidate();
}

void CNDPix::ZoomOutRows()
{
    m_layout.ZoomOutRows();
    Recompute(true);
    // A plain update is enough here, as Recompute has already set m_dirty.
    update();
}

void CNDPix::ZoomInRows()
{
    m_layout.ZoomInRows();
    Recompute(true);
    update();
}

void CNDPix::ScrollRows(int n)
{
    // During a row drag n is the whole distance since the press, so it is counted from the first
    // row at that moment. With m_dragBase 10, moves of 3 and then 5 rows pass (10, 3) and (10, 5);
    // counting from the current row would add them up.
    const int base = m_mouseMode == RM_DRAG_ROWS ? m_dragBase : m_layout.firstRow;
    m_layout.ScrollRows(base, n);
}

// Moves by as many rows as are visible. With automatic label width the layout is worked out again
// afterwards, since other names have come into view.
void CNDPix::PageRows(bool up)
{
    const int n = m_layout.visibleRows;
    m_layout.ScrollRows(m_layout.firstRow, up ? -n : n);
    if (m_autoAdjustLabelWidth)
        Recompute(true);
    Invalidate();
}

void CNDPix::Wheel(int angleDelta)
{
    // Touchpads send small steps: act on every full notch.
    m_wheelRest += angleDelta;
    // Qt gives 120 units for a standard wheel notch. Division cuts toward zero, so both directions
    // behave alike: steps of 50, 50 and 50 make 150, which scrolls one notch and leaves 30 for the
    // next event; -150 gives -1 and leaves -30.
    const int notches = m_wheelRest / 120;
    if (notches == 0)
        return;
    m_wheelRest -= notches * 120;
    // A positive delta means the wheel was turned away from the user, which goes back to earlier
    // rows, hence the minus sign.
    m_layout.ScrollRows(m_layout.firstRow, -notches);
    if (m_autoAdjustLabelWidth)
        Recompute(true);
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Hints

void CNDPix::OnUpdateHint(int hint)
{
    switch (hint) {
    // With markers drawn across all timelines the row list is kept. Any drag and highlight are
    // dropped, because their occurrence index may now mean another occurrence.
    case HINT_MARKERS_RESET:
        if (!m_markersAcrossAll)
            m_rowsBuilt = false;
        m_mouseMode = RM_NONE;
        m_highlightMarker = -1;
        m_highlight = -1;
        Invalidate();
        break;
    case HINT_DATA_LOADED:
        m_rowsBuilt = false;
        // Stored traces are matched by channel number and area, which new data could share, so
        // they must go before the next paint.
        m_traces.clear();
        if (CVidarraDoc* doc = Doc())
            m_highlightMarker = doc->GetSelectedMarkerIndex();
        Invalidate();
        break;
    case HINT_MARKER_DEFS_CHANGED:
    case HINT_CHANNEL_DISPLAY_CHANGED:
        m_mouseMode = RM_NONE;
        m_highlightMarker = -1;
        m_highlight = -1;
        InvalidateRows();
        break;
    // mouseMoveEvent sends this hint itself for each step of a move; the highlight then follows
    // the occurrence being dragged.
    case HINT_OCCURRENCES_CHANGED:
        if (m_mouseMode == RM_MOVE) {
            if (CVidarraDoc* doc = Doc())
                MoveHighlight(doc->GetSelectedOccurrence());
        } else {
            update();
        }
        break;
    // None of these touches rows or layout. The update still draws the timelines anew, since
    // paintEvent skips rendering only when the window start has changed.
    case HINT_CHANNEL_SELECTED:
    case HINT_TIME_CHANGED:
    case HINT_MARKER_SELECTED:
    case HINT_WAVEFORM_VALIDITY_CHANGED:
        update();
        break;
    // The highlight follows a new selection only while the mouse is selecting or moving here; in
    // other modes the hint leaves the picture alone.
    case HINT_OCCURRENCE_SELECTED:
        if (m_mouseMode == RM_SELECT || m_mouseMode == RM_MOVE)
            if (CVidarraDoc* doc = Doc())
                MoveHighlight(doc->GetSelectedOccurrence());
        break;
    case HINT_DISPLAY_OPTIONS_CHANGED:
        // The colours must be copied before the repaint, or the picture would be drawn with the
        // old ones.
        CreatePens();
        Invalidate();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Painting

void CNDPix::paintEvent(QPaintEvent* /*e*/)
{
    QPainter p(this);
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (!doc || !app) {
        p.fillRect(rect(), ToQColor(Colors(false).Backgr));
        return;
    }
    // A paint that arrives while another is still drawing returns at once, so m_image is not
    // replaced or painted under the first one.
    if (m_painting)
        return;
    m_painting = true;
    const double start = app->GetWindowStart(), end = app->GetWindowEnd();
    bool render = true;
    // The old picture may stay only if it is clean, has the right size, and the window start moved
    // while its length did not shrink. An unchanged start does not qualify: that is how a plain
    // update() gets a fresh picture.
    if (!m_dirty && !m_image.isNull() && m_image.size() == size() && start != m_lastStart &&
        (end - start) >= (m_lastEnd - m_lastStart) - 1e-6) {
        // The move of the window in pixels at the last drawn scale: 40 ticks at 0.01 pixels per
        // tick give 0.4, which counts as 0. m_lastStart changes only when the timelines are drawn,
        // so small moves add up until they make a pixel.
        const double shift =
            static_cast<double>(doc->SecondsToTicks(start) - doc->SecondsToTicks(m_lastStart)) *
            m_lastPixelsPerTick;
        // Sub-pixel moves keep the picture.
        if (ClampPixel(shift) == 0)
            render = false;
    }
    if (render || m_image.size() != size()) {
        if (m_image.size() != size())
            m_image = QImage(size(), QImage::Format_RGB32);
        QPainter ip(&m_image);
        RedrawAll(ip, width(), height(), false);
    }
    p.drawImage(0, 0, m_image);
    // Drawn on the widget and not into m_image, so the kept picture holds no trace of the
    // highlight.
    DrawHighlight(p);
    m_painting = false;
    // Reading shows progress in the status bar, which must not happen inside a paint.
    if (!m_tracesWanted.empty() && !m_readPosted) {
        // One read is posted at a time, however many paints come first. Passing this as the
        // timer's context drops the call if the widget is destroyed before it runs.
        m_readPosted = true;
        QTimer::singleShot(0, this, [this] { ReadWantedTraces(); });
    }
}

void CNDPix::ReadWantedTraces()
{
    // Cleared before the reads, so a paint that happens meanwhile can post the next one.
    m_readPosted = false;
    std::vector<ChannelTrace> wanted;
    // The list moves into a local first: a screen render clears and refills m_tracesWanted, which
    // must not happen to a list being walked.
    wanted.swap(m_tracesWanted);
    CVidarraDoc* doc = Doc();
    if (!doc || wanted.empty())
        return;
    for (ChannelTrace& w : wanted) {
        // The channel was known at paint time, but this runs later from the event loop, so it is
        // looked up and tested again.
        CChannel* ch = doc->GetChannel(w.channel);
        if (!ch)
            continue;
        w.lines = ContinuousTrace(*ch, w.area);
        // One trace is kept for a channel; a newer one replaces it, so scrolling through time does
        // not make m_traces grow.
        auto same = std::find_if(m_traces.begin(), m_traces.end(),
                                 [&w](const ChannelTrace& t) { return t.channel == w.channel; });
        if (same != m_traces.end())
            *same = std::move(w);
        else
            m_traces.push_back(std::move(w));
    }
    // The next render finds these lines through StoredTrace. If the window or layout has changed
    // since the request, the area no longer matches and that render asks again where needed.
    Invalidate();
}

// The whole area must match, because the lines are stored as pixel positions and not as times. The
// pointer leads into m_traces and holds only until that vector changes.
const std::vector<TraceLine>* CNDPix::StoredTrace(int channel, const TraceArea& area) const
{
    for (const ChannelTrace& t : m_traces)
        if (t.channel == channel && t.area == area)
            return &t.lines;
    return nullptr;
}

void CNDPix::RedrawAll(QPainter& p, int W, int H, bool printing)
{
    ++m_renderCount;
    // Requests belong to the screen picture, so each screen render starts the list afresh.
    // Printing reads its traces directly and leaves pending requests as they are.
    if (!printing)
        m_tracesWanted.clear();
    // The one place where a paint brings the rows up to date; it must come before drawing, since
    // both drawing steps walk m_rows.
    if (!m_rowsBuilt)
        BuildTimelines();
    p.fillRect(QRect(0, 0, W, H), ToQColor(Colors(printing).Backgr));
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawHeaderAndLabels(p, W, H, printing);
    p.save();
    // Keeps the timelines off the labels, the header and their border lines. The sizes are held at
    // 0 or more for a widget smaller than its labels or header.
    p.setClipRect(QRect(m_layout.labelWidth + 1, m_layout.headerHeight + 1,
                        std::max(W - m_layout.labelWidth - 1, 0),
                        std::max(H - m_layout.headerHeight - 1, 0)));
    DrawTimelines(p, m_layout.labelWidth + 1, m_layout.headerHeight + 1, W, H, printing);
    p.restore();
    m_dirty = false;
}

void CNDPix::DrawHeaderAndLabels(QPainter& p, int W, int H, bool printing)
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (!doc || !app)
        return;
    const int L = m_layout.labelWidth, Hh = m_layout.headerHeight;
    QPen grid(printing ? m_printGrid : m_grid);
    // Printed lines are three dots wide, as a single dot on a printer is much finer than a screen
    // pixel.
    grid.setWidth(printing ? 3 : 1);
    p.setPen(grid);
    p.drawLine(GdiVLine(L, 0, H));
    p.drawLine(GdiHLine(0, W, Hh - 1));
    // Splits the header corner at L / 2, the same place where ButtonDown tells zooming in from
    // zooming out.
    p.drawLine(GdiVLine(L / 2, 0, Hh));

    // Row zoom signs: plus zooms in, minus out.
    const int a = L / 4, b = Hh / 2, e = std::min(Hh / 4, L / 8);
    // With L = 100 and Hh = 40, a is 25, b is 20 and e is 10: the plus runs from pixel 15 to 34 in
    // the left half, and the minus from 65 to 84 in the right half.
    p.drawLine(GdiHLine(a - e, a + e, b));
    p.drawLine(GdiVLine(a, b - e, b + e));
    p.drawLine(GdiHLine(L / 2 + a - e, L / 2 + a + e, b));

    const ColorSet& display = Colors(false);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(CellHeightToPixelSize(m_layout.labelFontPixels));
    p.setFont(font);
    const QFontMetrics fm(font);
    for (int k = 0; k < m_layout.visibleRows; ++k) {
        const int idx = m_layout.firstRow + k;
        if (idx >= static_cast<int>(m_rows.size()))
            break;
        // RowTop takes the position among the visible rows, not the index into m_rows, because
        // rows can have different weights.
        const int y = m_layout.RowTop(m_rows, k, Hh);
        if (y > H)
            break;
        const TimelineRow& r = m_rows[static_cast<size_t>(idx)];
        QString s;
        bool selected = false;
        if (r.marker >= 0) {
            const CMarker* m = doc->GetMarker(r.marker);
            if (!m)
                continue;
            s = QString::fromStdString(m->m_name) + QLatin1Char(' ');
            selected = doc->GetSelectedMarkerIndex() == r.marker;
        } else {
            const CChannel* ch = doc->GetChannel(r.channel);
            if (!ch)
                continue;
            // Unit -1 stands for a row without a unit suffix, 0 for unsorted, and higher numbers
            // for letters: 96 + 1 is 'a' and 96 + 26 is 'z'. The trailing space becomes the gap
            // before the border.
            char text[64] = "";
            if (r.unit < 0)
                std::snprintf(text, sizeof text, "%s ", ch->m_name);
            else if (r.unit == 0)
                std::snprintf(text, sizeof text, "%sU ", ch->m_name);
            else
                std::snprintf(text, sizeof text, "%s%c ", ch->m_name, static_cast<char>(96 + r.unit));
            s = QString::fromUtf8(text);
            selected = doc->GetSelectedChannel() == r.channel;
        }
        // A name wider than the label area is cut; its start stays readable.
        if (fm.horizontalAdvance(s) > L)
            s = fm.elidedText(s.trimmed(), Qt::ElideRight, std::max(L - fm.horizontalAdvance(QLatin1Char(' ')), 0)) +
                QLatin1Char(' ');
        p.setPen(ToQColor(selected ? display.Selection : display.Text));
        // Right-aligned against the label border. drawText wants the baseline, so the ascent is
        // added to the top of the row.
        p.drawText(L - fm.horizontalAdvance(s), y + fm.ascent(), s);
    }

    // Time cursor with the current time and frame.
    const int u = m_layout.labelWidth + ClampPixel(app->GetCursorFraction() * (W - L - 1));
    const int w = std::min(Hh / 2, 12);
    p.setPen(m_grid);
    // A triangle with its tip on the lower edge of the header, at the cursor position.
    p.drawPolyline(
        QPolygon({QPoint(u - w, Hh - w), QPoint(u, Hh), QPoint(u + w, Hh - w), QPoint(u - w, Hh - w)}));
    QFont header(QStringLiteral("Arial"));
    header.setPixelSize(CellHeightToPixelSize(m_layout.headerFontPixels));
    p.setFont(header);
    const QFontMetrics hm(header);
    char t[64];
    std::snprintf(t, sizeof t, "              t = %.4f", app->GetCurrentTimeSeconds());
    char f[64];
    // Frames are counted from 0 inside the program and shown from 1.
    std::snprintf(f, sizeof f, " F = %d                 ", app->GetCurrentFrame() + 1);
    p.setPen(ToQColor(printing ? Colors(true).Text : display.Text));
    const QString ts = QString::fromLatin1(t), fs = QString::fromLatin1(f);
    const int baseline = Hh - 1 - hm.descent();
    // The time ends 15 pixels left of the cursor and the frame number starts 10 pixels right of
    // it, so both travel with the cursor.
    p.drawText(u - 15 - hm.horizontalAdvance(ts), baseline, ts);
    p.drawText(u + 10, baseline, fs);
}

void CNDPix::DrawTimelines(QPainter& p, int l, int top, int r, int b, bool printing)
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (!doc || !app)
        return;
    // These values and m_lastPixelsPerTick describe the picture being drawn and are what
    // paintEvent measures the next window against.
    m_lastStart = app->GetWindowStart();
    m_lastEnd = app->GetWindowEnd();
    const int64_t startTicks = doc->SecondsToTicks(m_lastStart);
    const int64_t endTicks = doc->SecondsToTicks(m_lastEnd);
    // An empty window or no room for data would make the scale below divide by zero or turn
    // negative, so nothing is drawn.
    if (endTicks <= startTicks || r <= l) {
        m_lastPixelsPerTick = 0.0;
        return;
    }
    // 800 pixels for a window of 40000 ticks give 0.02 pixels per tick.
    const double ppt = static_cast<double>(r - l) / static_cast<double>(endTicks - startTicks);
    m_lastPixelsPerTick = ppt;
    // One pixel less than the row height leaves a gap between neighbouring rows; very low rows
    // still get a height of one.
    const int tickHeight = std::max(ClampPixel(m_layout.rowHeight) - 1, 1);
    const int penWidth = printing ? 3 : 1;
    const bool hideInvalid = app->m_hideInvalid;
    const auto& unitColors = printing ? m_printUnitColors : m_unitColors;
    auto pen = [penWidth](const QColor& c) {
        QPen q(c);
        q.setWidth(penWidth);
        return q;
    };
    auto x = [&](int64_t t) { return TickToX(t, startTicks, ppt, l); };

    // Lines are collected by colour, so each pen is set once for a row instead of once for a
    // spike.
    std::array<std::vector<QLine>, 28> spikeLines;  // 27 units, then invalid
    std::vector<QLine> lines;
    for (int k = 0; k < m_layout.visibleRows; ++k) {
        const int idx = m_layout.firstRow + k;
        if (idx >= static_cast<int>(m_rows.size()))
            break;
        const TimelineRow& row = m_rows[static_cast<size_t>(idx)];
        const double g = row.weight;
        const int y = m_layout.RowTop(m_rows, k, top);
        if (y > b)
            break;
        // A row with a negative weight draws nothing, not even its line.
        if (g < 0)
            continue;
        if (m_linePerTimeline) {
            p.setPen(pen(printing ? m_printGrid : m_grid));
            const int gy = y + ClampPixel(m_layout.rowHeight * g) / 2;
            p.drawLine(GdiHLine(l, r, gy));
        }
        if (row.marker >= 0) {
            const CMarker* m = doc->GetMarker(row.marker);
            if (!m)
                continue;
            const bool interval = IsIntervalMarkerType(m->GetType());
            const int n = m->GetOccurrenceCount();
            // For intervals the end times are passed as well, so that one which began before the
            // window but reaches into it can be found.
            int i = FirstVisibleOccurrence(m->m_startTimes, interval ? &m->m_endTimes : nullptr, startTicks);
            lines.clear();
            // No real position has this value, so the first occurrence is drawn wherever it falls.
            int prevX = INT32_MIN;
            // Stops at the first start time at or past the window end, which relies on the start
            // times being in ascending order.
            for (; i < n && m->m_startTimes[static_cast<size_t>(i)] < endTicks; ++i) {
                const int xs = x(m->m_startTimes[static_cast<size_t>(i)]);
                // An interval whose end is not yet set has no entry in m_endTimes and is drawn as
                // a single tick.
                if (interval && static_cast<size_t>(i) < m->m_endTimes.size()) {
                    // If the start lies left of the data area, the bar begins at the label border
                    // and the start tick is left out.
                    int barStart = m_layout.labelWidth;
                    if (xs >= m_layout.labelWidth) {
                        lines.push_back(GdiVLine(xs, y, y + tickHeight));
                        barStart = xs;
                    }
                    const int64_t e = m->m_endTimes[static_cast<size_t>(i)];
                    const int barY = y + tickHeight / 2;
                    // An interval that ends after the window gets a bar to the right edge and no
                    // end tick.
                    if (e > endTicks) {
                        lines.push_back(GdiHLine(barStart, r, barY));
                    } else {
                        const int xe = x(e);
                        lines.push_back(GdiVLine(xe, y, y + tickHeight));
                        lines.push_back(GdiHLine(barStart, xe, barY));
                    }
                } else if (xs != prevX) {
                    // Times are ascending, so comparing with the previous position is enough to
                    // draw one line for occurrences that share a pixel.
                    lines.push_back(GdiVLine(xs, y, y + tickHeight));
                    prevX = xs;
                }
            }
            p.setPen(pen(ToQColor(m->m_color)));
            p.drawLines(lines.data(), static_cast<int>(lines.size()));
            continue;
        }
        CChannel* ch = doc->GetChannel(row.channel);
        if (!ch)
            continue;
        if (ch->m_kind == CK_CONTINUOUS) {
            // Holds everything the trace's pixels depend on and serves as the key for StoredTrace.
            // As the end of the data is part of it, a trace stored before the data grew no longer
            // matches.
            TraceArea area;
            area.startTicks = startTicks;
            area.endTicks = endTicks;
            area.left = l;
            area.right = r;
            area.pixelsPerTick = ppt;
            area.dataEnd = doc->GetDataEnd();
            area.top = y;
            area.height = m_layout.rowHeight * g;
            std::vector<TraceLine> read;
            // Stored traces belong to the screen, so a print does not look them up and reads its
            // own in full.
            const std::vector<TraceLine>* trace = printing ? nullptr : StoredTrace(row.channel, area);
            if (printing) {
                read = ContinuousTrace(*ch, area);
            } else if (!trace) {
                // During a screen paint only data already in memory is used. What that yields is
                // drawn now, and a trace with gaps is queued for ReadWantedTraces.
                bool missing = false;
                read = ContinuousTrace(*ch, area, TraceReads::CacheOnly, &missing);
                if (missing)
                    m_tracesWanted.push_back({row.channel, area, {}});
            }
            lines.clear();
            for (const TraceLine& t : trace ? *trace : read)
                lines.emplace_back(t.x1, t.y1, t.x2, t.y2);
            p.setPen(pen(unitColors[0]));
            p.drawLines(lines.data(), static_cast<int>(lines.size()));
            continue;
        }
        const auto& ts = ch->m_timestamps;
        const int n = static_cast<int>(ts.size());
        int prevX = INT32_MIN;
        for (auto& v : spikeLines)
            v.clear();
        for (int i = FindTimestampIndex(ts.data(), n, startTicks, 0);
             i < n && ts[static_cast<size_t>(i)] <= endTicks; ++i) {
            const size_t s = static_cast<size_t>(i);
            // The flags and units may be shorter than the timestamps: a spike without a flag
            // counts as valid, one without a unit as unsorted.
            const bool valid = s >= ch->m_valid.size() || ch->m_valid[s];
            const int unit = s < ch->m_units.size() ? ch->m_units[s] : 0;
            if (!valid && hideInvalid)
                continue;
            if (unit == 0 && !m_showUnsorted)
                continue;
            // Unit -1 takes in the spikes of every unit; any other row shows its own unit alone.
            if (row.unit != -1 && row.unit != unit)
                continue;
            const int xs = x(ts[s]);
            // This test must follow the filters above. Otherwise a hidden spike would claim the
            // pixel and a visible one on the same spot would be lost. Of the visible spikes on one
            // pixel, the first gives the colour.
            if (xs == prevX)
                continue;
            prevX = xs;
            // Slot 27 collects invalid spikes whatever their unit; units above 26 share the last
            // unit colour.
            const size_t slot = !valid ? 27 : static_cast<size_t>(std::clamp(unit, 0, 26));
            spikeLines[slot].push_back(GdiVLine(xs, y, y + tickHeight));
        }
        for (size_t slot = 0; slot < spikeLines.size(); ++slot) {
            if (spikeLines[slot].empty())
                continue;
            p.setPen(pen(slot == 27 ? (printing ? m_printInvalid : m_invalid) : unitColors[slot]));
            p.drawLines(spikeLines[slot].data(), static_cast<int>(spikeLines[slot].size()));
        }
    }

    if (!m_markersAcrossAll)
        return;
    // An interval that began before the window draws its lines from its start, left of the data
    // area and over the labels.
    p.setClipRect(QRect(0, top, std::max(r, 0), std::max(b - top, 0)));
    for (int mi = 0; mi < doc->GetMarkerCount(); ++mi) {
        const CMarker* m = doc->GetMarker(mi);
        if (!m || !m->m_show)
            continue;
        const bool interval = IsIntervalMarkerType(m->GetType());
        const int n = m->GetOccurrenceCount();
        lines.clear();
        for (int i = FirstVisibleOccurrence(m->m_startTimes, interval ? &m->m_endTimes : nullptr, startTicks);
             i < n && m->m_startTimes[static_cast<size_t>(i)] < endTicks; ++i) {
            const int xs = x(m->m_startTimes[static_cast<size_t>(i)]);
            // Points in time, and intervals still without an end, become one line over the full
            // height.
            if (!interval || static_cast<size_t>(i) >= m->m_endTimes.size()) {
                lines.push_back(GdiVLine(xs, top, b));
                continue;
            }
            if (xs >= m_layout.labelWidth)
                lines.push_back(GdiVLine(xs, top, b));
            const int64_t e = m->m_endTimes[static_cast<size_t>(i)];
            // Kept at the right edge when the interval ends after the window, in which case no
            // closing line is drawn.
            int xe = r;
            if (e <= endTicks) {
                xe = x(e);
                lines.push_back(GdiVLine(xe, top, b));
            }
            // One line just below the top and one just above the bottom join the start and end
            // lines into a box.
            lines.push_back(GdiHLine(xs, xe, top + 1));
            lines.push_back(GdiHLine(xs, xe, b - 2));
        }
        p.setPen(pen(ToQColor(m->m_color)));
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
}

// Searches only the rows in view and returns -1 for a marker scrolled out of sight, on which
// DrawHighlight draws nothing.
int CNDPix::RowTopOfMarker(int markerIndex) const
{
    for (int k = 0; k < m_layout.visibleRows; ++k) {
        const int idx = m_layout.firstRow + k;
        if (idx >= static_cast<int>(m_rows.size()))
            break;
        if (m_rows[static_cast<size_t>(idx)].marker == markerIndex)
            return m_layout.RowTop(m_rows, k, m_layout.headerHeight + 1);
    }
    return -1;
}

void CNDPix::DrawHighlight(QPainter& p)
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (!doc || !app || m_highlight < 0)
        return;
    const CMarker* m = doc->GetMarker(m_highlightMarker);
    // The highlight is kept as an index, so it is checked against the present number of
    // occurrences before the times are read.
    if (!m || m_highlight >= m->GetOccurrenceCount())
        return;
    const bool interval =
        IsIntervalMarkerType(m->GetType()) && static_cast<size_t>(m_highlight) < m->m_endTimes.size();
    const int64_t s = m->m_startTimes[static_cast<size_t>(m_highlight)];
    const int64_t e = interval ? m->m_endTimes[static_cast<size_t>(m_highlight)] : s;
    // The end the mouse is on: for an interval either its start or its end, for other markers the
    // start.
    const int64_t t = m_highlightEnd && interval ? e : s;
    const int64_t startTicks = doc->SecondsToTicks(app->GetWindowStart());
    const int64_t endTicks = doc->SecondsToTicks(app->GetWindowEnd());
    const int W = width(), L = m_layout.labelWidth;
    // Nothing is drawn when the chosen end lies outside the window, even if part of the interval
    // is visible.
    if (endTicks <= startTicks || t < startTicks || t > endTicks || W - L - 1 <= 0)
        return;
    const double ppt = static_cast<double>(W - L - 1) / static_cast<double>(endTicks - startTicks);
    auto xOf = [&](int64_t v) { return L + ClampPixel(ppt * static_cast<double>(v - startTicks) + 0.5); };
    int top = 0, h = 0;
    if (m_markersAcrossAll) {
        top = m_layout.headerHeight;
        h = height() - top;
    } else {
        const int rowTop = RowTopOfMarker(m_highlightMarker);
        if (rowTop < 0)
            return;
        top = rowTop - 1;
        h = ClampPixel(m_layout.rowHeight);
    }
    const int x = xOf(t);
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    // With a thin pen the outline of a rectangle 3 wide falls on x - 1 and x + 2, leaving the
    // marker line itself visible between them.
    p.drawRect(QRect(x - 1, top, 3, std::max(h - 1, 0)));
    if (interval) {
        // Two lines beside the middle bar lead to the interval's other end, held within the data
        // area when that end is outside the window.
        const int other = std::clamp(xOf(m_highlightEnd ? s : e), L, W);
        const int mid = top + h / 2;
        const int from = std::clamp(x + 2, L, W);
        p.drawLine(from, mid - 1, other, mid - 1);
        p.drawLine(from, mid + 1, other, mid + 1);
    }
}

// Which end is framed comes from m_hoverEnd, so HitTestOccurrence must have run for this mouse
// position first.
void CNDPix::MoveHighlight(int index)
{
    CVidarraDoc* doc = Doc();
    m_highlightMarker = doc ? doc->GetSelectedMarkerIndex() : -1;
    m_highlight = index;
    m_highlightEnd = m_hoverEnd;
    update();
}

// ---------------------------------------------------------------------------------------------
// Printing

void CNDPix::PrintTo(QPainter& p, int horzRes, int vertRes, int px, int py)
{
    CVidarraDoc* doc = Doc();
    const QFont oldFont = p.font();
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    p.setFont(font);
    // Centres a rectangle of 7 px by 5 py on the page: with horzRes 4800 and px 600 it is 4200
    // wide and starts at 300.
    const int left = horzRes / 2 - static_cast<int>(px * 7 * 0.5);
    const int top = vertRes / 2 - static_cast<int>(py * 5 * 0.5);
    const int W = px * 7, H = py * 5;
    const QFontMetrics fm(p.font());
    p.setPen(Qt::black);
    const QString path = doc ? QString::fromStdString(doc->GetPathName()) : QString();
    p.drawText(QPoint(px / 4, py / 4 + fm.ascent()), QStringLiteral("File:  %1").arg(path));
    // Month names stay English whatever the user's language.
    const QString date =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMMM dd, yyyy,  HH:mm:ss"));
    p.drawText(QPoint(px / 4, vertRes - py / 2 + fm.ascent()), date);
    p.setFont(oldFont);
    // Without a document the page still gets its file line and date, but no raster.
    if (!doc)
        return;
    // The layout of the printed rectangle, without the zoom limit; the screen's comes back after.
    const RasterLayout saved = m_layout;
    // Must come before the print layout is worked out. If RedrawAll built the rows itself,
    // BuildTimelines would lay them out for the widget's size in the middle of the print.
    if (!m_rowsBuilt)
        BuildTimelines();
    m_layout.Recompute(W, H, false, m_autoAdjustLabelWidth, [this](int row) { return LabelLength(row); });
    p.save();
    p.translate(left, top);
    p.setClipRect(QRect(0, 0, W, H));
    RedrawAll(p, W, H, true);
    p.restore();
    m_layout = saved;
    // Also marks the screen picture stale. That is needed because the print cleared m_dirty and
    // overwrote the last window and scale that paintEvent compares with.
    Recompute(true);
    update();
}

// ---------------------------------------------------------------------------------------------
// Commands

QMenu* CNDPix::CreateContextMenu(QWidget* parent)
{
    struct Item {
        int id;
        const char* text;
    };
    // An id of 0 stands for a separator.
    static constexpr Item kItems[] = {
        {ID_RASTER_AUTO_LABEL_WIDTH, "Automatically Adjust Label Area Width"},
        {0, ""},
        {ID_RASTER_SHOW_UNSORTED, "Show Unsorted Spikes"},
        {ID_RASTER_HIDE_INVALID, "Hide Invalidated Spikes"},
        {ID_RASTER_UNITS_ON_ONE_LINE, "Show All Units for a Channel on One Time-line"},
        {0, ""},
        {ID_RASTER_MARKERS_ACROSS_ALL, "Show Markers Across All Time-lines"},
        {ID_RASTER_MARKERS_ON_TOP, "Show Markers On Top Time-lines"},
        {ID_RASTER_LINE_PER_TIMELINE, "Show Line for Each Time-line"},
        {0, ""},
        {ID_RASTER_ZOOM_OUT_ROWS, "Zoom Out to Show More Time-lines"},
        {ID_RASTER_ZOOM_IN_ROWS, "Zoom In to Show Fewer Time-lines"},
    };
    auto* menu = new QMenu(parent);
    for (const Item& item : kItems) {
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromLatin1(item.text));
        a->setData(item.id);
        // The two zoom entries are single actions; the others are switches and carry a check mark.
        const bool checkable = item.id != ID_RASTER_ZOOM_OUT_ROWS && item.id != ID_RASTER_ZOOM_IN_ROWS;
        a->setCheckable(checkable);
        // Check marks and enabled states are read while the menu is built, so a new menu is needed
        // for each opening.
        if (checkable)
            a->setChecked(IsCommandChecked(item.id));
        a->setEnabled(IsCommandEnabled(item.id));
        // The click comes after this loop has ended, so the lambda keeps its own copy of the id.
        const int id = item.id;
        connect(a, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    }
    return menu;
}

// Used for the menu entries and again at the start of ExecuteCommand, so a disabled command has no
// effect however it is called.
bool CNDPix::IsCommandEnabled(int id) const
{
    switch (id) {
    case ID_RASTER_MARKERS_ON_TOP:
        // The position of marker rows has no meaning while markers are drawn across all timelines.
        return !m_markersAcrossAll;
    case ID_RASTER_ZOOM_OUT_ROWS:
        // Rows of one pixel or less cannot usefully get lower.
        return m_layout.rowHeight > 1.0;
    case ID_RASTER_ZOOM_IN_ROWS:
        return m_layout.visibleRows > 0;
    default:
        return true;
    }
}

bool CNDPix::IsCommandChecked(int id) const
{
    switch (id) {
    case ID_RASTER_AUTO_LABEL_WIDTH:
        return m_autoAdjustLabelWidth;
    case ID_RASTER_SHOW_UNSORTED:
        return m_showUnsorted;
    case ID_RASTER_HIDE_INVALID:
        return App() && App()->m_hideInvalid;
    case ID_RASTER_UNITS_ON_ONE_LINE:
        return m_allUnitsOnOneLine;
    case ID_RASTER_MARKERS_ACROSS_ALL:
        return m_markersAcrossAll;
    case ID_RASTER_MARKERS_ON_TOP:
        // The setting takes the values 1 and 2, between which ExecuteCommand switches; 1 is the
        // checked state.
        return m_markersOnTop == 1;
    case ID_RASTER_LINE_PER_TIMELINE:
        return m_linePerTimeline;
    default:
        return false;
    }
}

// Returns false for a disabled or unknown command and true for one that was carried out. Switches
// that alter the row list use InvalidateRows; those that alter only the drawing use Invalidate.
bool CNDPix::ExecuteCommand(int id)
{
    if (!IsCommandEnabled(id))
        return false;
    switch (id) {
    case ID_RASTER_AUTO_LABEL_WIDTH:
        m_autoAdjustLabelWidth = !m_autoAdjustLabelWidth;
        Recompute(true);
        Invalidate();
        return true;
    case ID_RASTER_SHOW_UNSORTED:
        m_showUnsorted = !m_showUnsorted;
        // With all units on one line the rows stay the same and only the spikes drawn differ. With
        // separate lines the row list itself depends on this switch.
        if (!m_allUnitsOnOneLine)
            m_rowsBuilt = false;
        Invalidate();
        return true;
    case ID_RASTER_HIDE_INVALID:
        // This flag is kept in the application and not in the widget, unlike the other switches.
        if (CVidarraApp* app = App())
            app->m_hideInvalid = !app->m_hideInvalid;
        Invalidate();
        return true;
    case ID_RASTER_UNITS_ON_ONE_LINE:
        m_allUnitsOnOneLine = !m_allUnitsOnOneLine;
        InvalidateRows();
        return true;
    case ID_RASTER_MARKERS_ACROSS_ALL:
        m_markersAcrossAll = !m_markersAcrossAll;
        InvalidateRows();
        return true;
    case ID_RASTER_MARKERS_ON_TOP:
        m_markersOnTop = m_markersOnTop == 1 ? 2 : 1;
        InvalidateRows();
        return true;
    case ID_RASTER_LINE_PER_TIMELINE:
        m_linePerTimeline = !m_linePerTimeline;
        Invalidate();
        return true;
    case ID_RASTER_ZOOM_OUT_ROWS:
        ZoomOutRows();
        return true;
    case ID_RASTER_ZOOM_IN_ROWS:
        ZoomInRows();
        return true;
    default:
        return false;
    }
}

void CNDPix::OpenContextMenu(const QPoint& globalPos)
{
    QMenu* menu = CreateContextMenu(this);
    // popup returns at once, so the menu must live on the heap until it closes, when Qt deletes
    // it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// ---------------------------------------------------------------------------------------------
// Mouse

double CNDPix::TimeAtX(int x) const
{
    CVidarraApp* app = App();
    if (!app)
        return 0.0;
    RasterTimeMap map {width(), m_layout.labelWidth, app->GetWindowStart(), app->GetWindowEnd()};
    return map.TimeAtX(x);
}

int64_t CNDPix::TicksAtX(int x) const
{
    CVidarraDoc* doc = Doc();
    return doc ? doc->SecondsToTicks(TimeAtX(x)) : 0;
}

// Uses the same left edge and scale as DrawTimelines, so the result fits the painted lines. With a
// width of 901 and labels of 100, 800 pixels remain, and a time a quarter into the window lies
// about 200 pixels right of the edge. An empty window gives that left edge.
int CNDPix::TimeToX(double seconds) const
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (!doc || !app)
        return 0;
    const int64_t s = doc->SecondsToTicks(app->GetWindowStart()),
                  e = doc->SecondsToTicks(app->GetWindowEnd());
    const int l = m_layout.labelWidth + 1;
    if (e <= s)
        return l;
    const double ppt = static_cast<double>(width() - l) / static_cast<double>(e - s);
    return TickToX(doc->SecondsToTicks(seconds), s, ppt, l);
}

int CNDPix::CursorX() const
{
    CVidarraApp* app = App();
    // The cursor position depends only on a fraction of the width, so the window times are left at
    // 0.
    RasterTimeMap map {width(), m_layout.labelWidth, 0, 0};
    return map.CursorX(app ? app->GetCursorFraction() : 0.0);
}

// Finds the occurrence of the selected marker nearest to x, or -1. The distance has no limit, so a
// click on empty space still picks one. It also sets m_hover and m_hoverEnd, which the drag code
// and MoveHighlight read afterwards.
int CNDPix::HitTestOccurrence(int x)
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    const int L = m_layout.labelWidth, W = width();
    if (!doc || !app || x < L || W - L - 1 <= 0)
        return -1;
    const CMarker* m = doc->GetSelectedMarker();
    if (!m || !m->m_show || m->GetOccurrenceCount() == 0)
        return -1;
    const int64_t startTicks = doc->SecondsToTicks(app->GetWindowStart());
    const int64_t span = doc->SecondsToTicks(app->GetWindowEnd()) - startTicks;
    // With L = 100, W = 1101 and a span of 40000 ticks, x = 350 is 250 of 1000 pixels, or 10000
    // ticks after the window start.
    const int64_t t = startTicks +
        static_cast<int64_t>(
                          std::trunc(static_cast<double>(x - L) * static_cast<double>(span) / (W - L - 1)));
    auto nearest = [&](const std::vector<int64_t>& times, bool sorted, int64_t& dist) {
        const int n = static_cast<int>(times.size());
        int best = -1;
        // Stays at this value when nothing is found, so any real distance from the other list
        // wins.
        dist = INT64_MAX;
        if (sorted) {
            // The first time at or after t; the nearest is either this one or the one before it.
            const int i = static_cast<int>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
            if (i < n) {
                best = i;
                dist = times[static_cast<size_t>(i)] - t;
            }
            // The earlier neighbour must lie inside the window and be strictly closer. With times
            // 100 and 180 and t = 140 both are 40 away, and the later one is kept.
            if (i > 0 && times[static_cast<size_t>(i - 1)] >= startTicks &&
                t - times[static_cast<size_t>(i - 1)] < dist) {
                best = i - 1;
                dist = t - times[static_cast<size_t>(i - 1)];
            }
            return best;
        }
        // End times of overlapping intervals are not sorted: look at each.
        for (int i = 0; i < n; ++i) {
            const int64_t v = times[static_cast<size_t>(i)];
            if (v < startTicks && v < t)
                continue;
            const int64_t d = v >= t ? v - t : t - v;
            if (d < dist) {
                dist = d;
                best = i;
            }
        }
        return best;
    };
    int64_t ds = 0;
    int best = nearest(m->m_startTimes, true, ds);
    m_hoverEnd = false;
    if (IsIntervalMarkerType(m->GetType())) {
        int64_t de = 0;
        const int e = nearest(m->m_endTimes, false, de);
        // On a tie the start wins, so an interval of no length is taken by its start.
        if (e >= 0 && de < ds) {
            best = e;
            m_hoverEnd = true;
        }
    }
    m_hover = best;
    return best;
}

// Returns the position among the visible rows, so callers add firstRow to index m_rows; -1 means
// no row there.
int CNDPix::RowAtY(int y) const
{
    if (m_layout.rowHeight <= 0.0)
        return -1;
    // Counts in row heights. With rows 20 high, 45 pixels below the header gives 2; for weights 1,
    // 3 and 1 the sums run 1, 4, and 4 is the first above 2, so the second row is hit.
    const int target = ClampPixel((y - m_layout.headerHeight) / m_layout.rowHeight);
    if (target < 0)
        return -1;
    double sum = 0.0;
    for (int k = 0; m_layout.firstRow + k < static_cast<int>(m_rows.size()); ++k) {
        sum += std::trunc(m_rows[static_cast<size_t>(m_layout.firstRow + k)].weight);
        if (sum > target)
            return k;
    }
    return -1;
}

// True in insert mode for the marker types listed here; other types, frame markers among them,
// take no inserted occurrences by click.
bool CNDPix::IsClickInsertable(const CMarker* marker) const
{
    CVidarraApp* app = App();
    if (!marker || !app || app->GetClickMode() != IM_INSERT)
        return false;
    const int t = marker->GetType();
    return t == MT_TIME || t == MT_INTERVAL || t == MT_LEVEL_INTERVAL || t == MT_ZONE_INTERVAL;
}

// The tests run from narrow targets to wide ones: label border, time cursor, header border, label
// area, then data. A border would be hard to grab if the areas beside it were tested first.
void CNDPix::ButtonDown(const QPoint& pos, Qt::KeyboardModifiers mods)
{
    const int x = pos.x(), y = pos.y();
    const int L = m_layout.labelWidth, Hh = m_layout.headerHeight, W = width();
    CVidarraApp* app = App();
    const int c = L + ClampPixel((app ? app->GetCursorFraction() : 0.0) * (W - L));
    m_dragX = x;
    m_dragY = y;
    if (std::abs(x - L) < 2) {
        m_mouseMode = RM_LABEL_BORDER;
        // Dragging the border sets the width by hand; left on, automatic adjustment would compete
        // with it at the next layout.
        m_autoAdjustLabelWidth = false;
        return;
    }
    // The cursor can be grabbed only in the header, and it is tested before the header border so
    // that its tip stays reachable.
    if (y < Hh && std::abs(x - c) < 2) {
        m_mouseMode = RM_CURSOR;
        return;
    }
    if (std::abs(y - Hh) < 2) {
        m_mouseMode = RM_HEADER_BORDER;
        return;
    }
    if (x < L) {
        if (y >= Hh) {
            m_mouseMode = RM_DRAG_ROWS;
            // The row from which ScrollRows counts for the whole drag.
            m_dragBase = m_layout.firstRow;
            setCursor(m_rowDragCursor);
        } else if (x < L / 2) {
            ZoomInRows();
        } else {
            ZoomOutRows();
        }
        return;
    }
    CVidarraDoc* doc = Doc();
    if (!doc || !app)
        return;
    CMarker* marker = doc->GetSelectedMarker();
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    // Holding Shift skips insertion, so an existing occurrence can be moved while insert mode is
    // on.
    if (IsClickInsertable(marker) && !shift && x > L) {
        IMarkupFrame* frame = GetMarkupFrame();
        // During playback a click marks the moment being played, not the place under the mouse.
        const int64_t t = frame && frame->IsPlaying() ? app->GetCurrentTime() : TicksAtX(x);
        doc->InsertOccurrenceAt(marker, t);
        // An interval takes two clicks. The first leaves the mode at RM_INTERVAL_END, which
        // EndDrag keeps when the button is released; the second comes back here and clears it.
        if (m_mouseMode == RM_INTERVAL_END) {
            m_mouseMode = RM_NONE;
            unsetCursor();
        } else if (IsIntervalMarkerType(marker->GetType())) {
            m_mouseMode = RM_INTERVAL_END;
            setCursor(m_intervalEndCursor);
        }
        return;
    }
    if (m_mouseMode != RM_NONE)
        return;
    const int i = HitTestOccurrence(x);
    if (i < 0)
        return;
    if (IMarkupFrame* frame = GetMarkupFrame(); frame && frame->IsPlaying())
        frame->OnAnimatePause();
    // Frame occurrences are the video's frame times: they are selected, never moved.
    if (shift && marker && marker->GetType() != MT_FRAME) {
        // Saved before the first change, so undo brings back the times as they were before the
        // drag.
        doc->SaveUndoStep(UK_EDIT_OCCURRENCE, marker);
        m_mouseMode = RM_MOVE;
        setCursor(m_moveCursor);
    } else {
        m_mouseMode = RM_SELECT;
        setCursor(Qt::CrossCursor);
    }
    // The mode must be set before this, because OnUpdateHint moves the highlight for a selection
    // only in the select and move modes. The call after it shows the highlight whether or not a
    // hint arrives.
    doc->SelectOccurrence(i);
    MoveHighlight(i);
}

void CNDPix::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton)
        ButtonDown(e->position().toPoint(), e->modifiers());
    e->accept();
}

void CNDPix::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    CVidarraApp* app = App();
    CVidarraDoc* doc = Doc();
    // Outside insert mode a double click on a marker's row selects that marker, at any horizontal
    // position.
    if (m_mouseMode == RM_NONE && app && doc && app->GetClickMode() != IM_INSERT) {
        const int k = RowAtY(e->position().toPoint().y());
        const int idx = k < 0 ? -1 : m_layout.firstRow + k;
        if (idx >= 0 && idx < static_cast<int>(m_rows.size()) &&
            m_rows[static_cast<size_t>(idx)].marker >= 0) {
            doc->SelectMarker(m_rows[static_cast<size_t>(idx)].marker);
            return;
        }
    }
    // Qt sends a double click in place of the second press, so it is handled as a press; otherwise
    // the second of two quick clicks would be lost.
    ButtonDown(e->position().toPoint(), e->modifiers());
}

void CNDPix::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Kept for hideEvent and focusOutEvent, which must end a drag but carry no mouse position.
    m_lastMouse = pos;
    const int x = pos.x(), y = pos.y(), W = width(), H = height();
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    switch (m_mouseMode) {
    case RM_DRAG_ROWS:
        // Moving up gives a positive number and shows later rows: from 200 to 140 with rows 20
        // high is 3 rows.
        if (m_layout.rowHeight > 0.0)
            ScrollRows(ClampPixel((m_dragY - y) / m_layout.rowHeight));
        Invalidate();
        break;
    case RM_LABEL_BORDER:
        if (W > 0)
            m_layout.labelFraction = std::clamp(static_cast<double>(x) / W, 0.0, 1.0);
        Recompute(true);
        repaint();
        break;
    case RM_HEADER_BORDER:
        if (H > 0)
            m_layout.headerFraction = std::clamp(static_cast<double>(y) / H, 0.0, 1.0);
        Recompute(true);
        repaint();
        break;
    case RM_CURSOR:
        if (app) {
            // Held on the raster: a cursor drawn outside could never be grabbed again.
            RasterTimeMap map {W, m_layout.labelWidth, 0, 0};
            app->SetCursorFraction(map.CursorFractionAtX(x));
        }
        repaint();
        break;
    case RM_INTERVAL_END:
        // Follows the mouse without a pressed button, since the second click has yet to come.
        if (doc)
            doc->SetPendingIntervalEnd(TicksAtX(x));
        break;
    case RM_SELECT: {
        CMarker* marker = doc ? doc->GetSelectedMarker() : nullptr;
        // Pressing Shift during a select drag turns it into a move. The undo step is saved first
        // and the occurrence itself changes from the next mouse move on.
        if ((e->modifiers() & Qt::ShiftModifier) && marker && marker->GetType() != MT_FRAME) {
            m_mouseMode = RM_MOVE;
            doc->SaveUndoStep(UK_EDIT_OCCURRENCE, marker);
            break;
        }
        // HitTestOccurrence overwrites both values, so the old ones are kept to see a change. The
        // end flag counts too: both ends of one interval have the same index.
        const int old = m_hover;
        const bool oldEnd = m_hoverEnd;
        const int i = HitTestOccurrence(x);
        if (doc && i >= 0 && (i != old || m_hoverEnd != oldEnd))
            doc->SelectOccurrence(i);
        break;
    }
    case RM_MOVE: {
        CMarker* marker = doc ? doc->GetSelectedMarker() : nullptr;
        const int i = doc ? doc->GetSelectedOccurrence() : -1;
        if (!marker || i < 0 || i >= marker->GetOccurrenceCount())
            break;
        const size_t k = static_cast<size_t>(i);
        const int64_t t = TicksAtX(x);
        // The time is written in place and may pass its neighbours, so the list can be out of
        // order during the drag. The index therefore stays valid, and EndDrag sorts once at the
        // end.
        if (m_hoverEnd && k < marker->m_endTimes.size())
            marker->m_endTimes[k] = t;
        else
            marker->m_startTimes[k] = t;
        // Comes back through OnUpdateHint, which moves the highlight along.
        BroadcastHint(HINT_OCCURRENCES_CHANGED);
        break;
    }
    default:
        if (IMarkupFrame* frame = GetMarkupFrame())
            frame->SetMouseTime(x > 0 && x < W && y > 0 && y < H ? TimeAtX(x) : kNoMouseTime);
        break;
    }
    UpdateCursorShape(pos);
}

void CNDPix::EndDrag(const QPoint& pos)
{
    CVidarraDoc* doc = Doc();
    switch (m_mouseMode) {
    case RM_DRAG_ROWS:
        if (m_layout.rowHeight > 0.0)
            ScrollRows(ClampPixel((m_dragY - pos.y()) / m_layout.rowHeight));
        // Label width is left alone while the rows are being dragged and adjusted once here.
        if (m_autoAdjustLabelWidth)
            Recompute(true);
        Invalidate();
        break;
    case RM_SELECT:
        m_highlight = -1;
        update();
        break;
    case RM_MOVE:
        m_highlight = -1;
        // After a sort the old occurrence indices may be wrong, so a reset is broadcast. The mode
        // is cleared first, so that hints set off by the reset do not treat the move as still
        // running.
        if (CMarker* marker = doc ? doc->GetSelectedMarker() : nullptr; marker && marker->SortOccurrences()) {
            m_mouseMode = RM_NONE;
            BroadcastHint(HINT_MARKERS_RESET);
        } else {
            update();
        }
        break;
    default:
        break;
    }
    // Waiting for the end of an interval outlasts the button release; every other mode ends here.
    if (m_mouseMode != RM_INTERVAL_END)
        m_mouseMode = RM_NONE;
    UpdateCursorShape(pos);
}

void CNDPix::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        // Qt sends the context-menu event on the press; the menu opens on the release.
        OpenContextMenu(e->globalPosition().toPoint());
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton)
        EndDrag(e->position().toPoint());
    e->accept();
}

void CNDPix::contextMenuEvent(QContextMenuEvent* e)
{
    // Only the menu key is served here, near the widget's top left corner; the mouse opens the
    // menu in mouseReleaseEvent, and opening it here too would show it twice.
    if (e->reason() == QContextMenuEvent::Keyboard)
        OpenContextMenu(mapToGlobal(QPoint(5, 5)));
    e->accept();
}

void CNDPix::keyPressEvent(QKeyEvent* e)
{
    // The view's filter gave the press to the document; it goes no further up.
    e->accept();
}

void CNDPix::hideEvent(QHideEvent* e)
{
    // A hidden widget may not get the button release, so a running drag is finished at the last
    // known position. A half-placed interval is kept, as it does not depend on a held button.
    if (m_mouseMode != RM_NONE && m_mouseMode != RM_INTERVAL_END)
        EndDrag(m_lastMouse);
    QWidget::hideEvent(e);
}

void CNDPix::focusOutEvent(QFocusEvent* e)
{
    // A modal box takes the grab: the drag ends there.
    if (m_mouseMode != RM_NONE && m_mouseMode != RM_INTERVAL_END)
        EndDrag(m_lastMouse);
    QWidget::focusOutEvent(e);
}

void CNDPix::wheelEvent(QWheelEvent* e)
{
    Wheel(e->angleDelta().y());
    e->accept();
}

void CNDPix::leaveEvent(QEvent* e)
{
    // Only the idle state reports a mouse time, so only then is it withdrawn when the mouse
    // leaves.
    if (m_mouseMode == RM_NONE)
        if (IMarkupFrame* frame = GetMarkupFrame())
            frame->SetMouseTime(kNoMouseTime);
    QWidget::leaveEvent(e);
}

void CNDPix::UpdateCursorShape(const QPoint& pos)
{
    const int L = m_layout.labelWidth, Hh = m_layout.headerHeight;
    // A running mode decides the shape wherever the mouse is; the position counts only when no
    // mode is active.
    switch (m_mouseMode) {
    case RM_DRAG_ROWS:
        setCursor(m_rowDragCursor);
        return;
    case RM_LABEL_BORDER:
    case RM_CURSOR:
        setCursor(Qt::SizeHorCursor);
        return;
    case RM_HEADER_BORDER:
        setCursor(Qt::SizeVerCursor);
        return;
    case RM_INTERVAL_END:
        setCursor(m_intervalEndCursor);
        return;
    case RM_SELECT:
        setCursor(Qt::CrossCursor);
        return;
    case RM_MOVE:
        setCursor(m_moveCursor);
        return;
    default:
        break;
    }
    const int u = CursorX();
    if ((pos.y() < Hh && std::abs(pos.x() - u) <= 2) || std::abs(pos.x() - L) <= 2)
        setCursor(Qt::SizeHorCursor);
    else if (std::abs(pos.y() - Hh) <= 2)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void CNDPix::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Building the rows also works out the layout, so the next render fits the new size.
    InvalidateRows();
}
