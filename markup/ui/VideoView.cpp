/*
 * Draws the current video frame with grid, tails, crosshairs and zones over it, and turns clicks
 * into coordinate occurrences. Update hints drive it: loaded data prepares the frame image and
 * layout, a frame change repaints, and the painting decodes the frame into that image. The layout
 * converts between window pixels and tracking coordinates for drawing and mouse alike, so it must
 * be recomputed when the window size, video or fit setting changes. Settings belong to the
 * application; tails, decoding state and pending entry belong to the view. Printing uses the same
 * drawing code with a temporary layout.
 */
#include "markup/ui/VideoView.h"

#include "framework/widgets/AppPrinter.h"

#include "framework/base/QtVirtualKeys.h"
#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/VideoViewPropsDlg.h"
#include "platform/MessageSink.h"
#include "video/AviReader.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

namespace {

// A COLORREF keeps red in the lowest byte, then green, then blue: 0x0000FF becomes (255, 0, 0).
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// GDI rectangles exclude their right and bottom edges.
QRect GdiRect(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// GDI lines leave out their end point; a one-pixel Qt line includes it, so an
// axis-aligned line stops one pixel short.
void GdiLine(QPainter& p, int x1, int y1, int x2, int y2)
{
    // The signs of the direction. A line from (10, 5) to (20, 5) has dx = 1 and dy = 0 and is
    // drawn up to x = 19; from 20 back to 10, dx is -1 and it ends at 11.
    const int dx = (x2 > x1) - (x2 < x1);
    const int dy = (y2 > y1) - (y2 < y1);
    if (dx == 0 && dy == 0)
        return;
    // A slanted line keeps its end point. The grid, the only user here, draws just horizontal and
    // vertical lines.
    if (dx != 0 && dy != 0) {
        p.drawLine(x1, y1, x2, y2);
        return;
    }
    p.drawLine(x1, y1, x2 - dx, y2 - dy);
}

QPen SolidPen(COLORREF color, int width)
{
    QPen pen(ToQColor(color));
    // Qt does not accept negative widths; a width of 0 still gives a line one pixel wide.
    pen.setWidth(std::max(width, 0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

CVidarraApp* App() { return GetVidarraApp(); }

}  // namespace

// Lets a pane create the view without knowing its type. The new view belongs to the parent widget
// it is given.
const CZentViewClass CVideoView::ViewClass = {
    "CVideoView", [](QWidget* parent) -> QWidget* { return new CVideoView(parent); }};

CVideoView::CVideoView(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted each time: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held, and the entry cursor could
    // not follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

CVideoView::~CVideoView() = default;

// The document is looked up on each call and not stored, so callers must expect null each time.
CVidarraDoc* CVideoView::Document()
{
    CVidarraApp* app = App();
    return app ? app->GetDocument() : nullptr;
}

VideoSettings& CVideoView::Settings() const
{
    // Without an application (never in the program) the defaults stand in.
    static VideoSettings fallback;
    // A reference is returned even from this const method, so the menu commands change the
    // application's own settings and not a copy.
    CVidarraApp* app = App();
    return app ? app->m_video : fallback;
}

void CVideoView::OnInitialUpdate()
{
    // Painting and layout do nothing until this flag is set. Earlier resize events were therefore
    // ignored, which is why the layout is computed here.
    m_initialised = true;
    if (CVidarraDoc* doc = Document()) {
        OpenFrameBuffer(doc);
        LayoutVideo(Settings().ExpandToFit);
    }
}

void CVideoView::OpenFrameBuffer(CVidarraDoc* doc)
{
    m_frameImage = QImage();
    // -1 marks that no frame has been decoded yet. Resetting the other flag lets a newly opened
    // video report a failure of its own once.
    m_lastDecodedFrame = -1;
    m_decodeFailureTold = false;
    const AviFileInfo& info = doc->m_videoInfo;
    // Without usable video data the image stays null, and the drawing then shows the plain
    // background under the overlays.
    if (info.dibSize <= 0 || info.width <= 0 || info.height <= 0)
        return;
    // A null image when the memory is not there.
    m_frameImage = QImage(info.width, info.height, QImage::Format_RGB32);
    if (!m_frameImage.isNull())
        m_frameImage.fill(Qt::black);
}

QImage WrapDibImage(uint8_t* dib, int64_t dibSize, int width, int height)
{
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, 15 + 3 = 18, and
    // clearing the low two bits gives 16.
    const qsizetype stride = (3 * static_cast<qsizetype>(width) + 3) & ~qsizetype(3);
    // Only wrap pixels the buffer really holds.
    if (!dib || width <= 0 || height <= 0 || kAviDibHeaderSize + stride * height > dibSize)
        return QImage();
    // The image uses the buffer's memory without copying it, so the buffer must outlive the image.
    return QImage(dib + kAviDibHeaderSize, width, height, stride, QImage::Format_BGR888);
}

void CVideoView::OnUpdate(CZentView* /*sender*/, int hint, intptr_t /*extra*/)
{
    switch (hint) {
    case HINT_MARKERS_RESET:
    case HINT_INPUT_MODE_CHANGED:
    case HINT_DISPLAY_OPTIONS_CHANGED:
    case HINT_REPAINT:
        update();
        break;
    case HINT_FRAME_CHANGED:
        // Drawn at once, because update() may merge several requests into one. Tails receive their
        // points during drawing, so a skipped drawing would leave a gap in them.
        repaint();
        break;
    case HINT_DATA_LOADED:
        if (CVidarraDoc* doc = Document()) {
            // The image has to match the new video's size before the next drawing, and the layout
            // depends on that size too. The old tails belong to the previous data.
            OpenFrameBuffer(doc);
            ClearTails();
            LayoutVideo(Settings().ExpandToFit);
            update();
        }
        break;
    case HINT_MARKER_DEFS_CHANGED:
    case HINT_CLEAR_TAILS:
        // Tails are stored by slot number and not by marker, so once the markers change, a slot's
        // old points could appear under another marker.
        ClearTails();
        break;
    case HINT_BEGIN_COORD_ENTRY:
        m_entryPending = 1;
        // Shows the cursor in the next drawing even if the mouse is outside the view, so the user
        // sees that an entry is expected.
        m_entryCursorOnce = true;
        repaint();
        break;
    case HINT_END_VALUE_ENTRY:
        m_entryPending = 0;
        update();
        break;
    default:
        break;
    }
}

void CVideoView::LayoutVideo(bool fit)
{
    CVidarraDoc* doc = Document();
    if (!m_initialised || !doc)
        return;
    // Uses the window's present size, so it also serves as the way back to the screen layout after
    // printing.
    m_layout.Layout(width(), height(), fit, doc->m_videoInfo.width, doc->m_videoInfo.height);
}

void CVideoView::ClearTails()
{
    for (CVideoTail& tail : m_tails)
        tail.Clear();
}

bool CVideoView::IsEntryCursorActive() const
{
    CVidarraApp* app = App();
    CVidarraDoc* doc = Document();
    // The mouse must be inside the view. A pending entry is then enough by itself; otherwise
    // insert mode and a selected coordinate marker are both needed.
    if (!app || !doc || !m_mouseInside)
        return false;
    if (m_entryPending)
        return true;
    const CMarker* selected = doc->GetSelectedMarker();
    return app->GetClickMode() == IM_INSERT && selected && selected->GetType() == MT_COORDINATES;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CVideoView::paintEvent(QPaintEvent* e)
{
    if (!m_initialised || e->rect().isEmpty())
        return;
    QPainter p(this);
    render(p, width(), height());
}

// Common to screen and printer: W and H are the size of the target area, which need not be the
// widget's. The layout must already match that size.
void CVideoView::render(QPainter& painter, int W, int H)
{
    if (!m_initialised)
        return;
    CVidarraApp* app = App();
    if (!app || !Document()) {
        painter.fillRect(GdiRect(0, 0, W, H), ToQColor(app ? app->m_colors.Backgr : 0));
        return;
    }
    DrawFrameAndOverlays(painter, W, H);
}

void CVideoView::TellDecodeFailure(int frame, const std::string& path)
{
    // Never a box inside a paint: the message comes once the drawing is done.
    m_decodeFailureTold = true;
    // Frame and path are copied because the code runs later from the event loop. With the view as
    // context, Qt drops the call if the view is destroyed first.
    QTimer::singleShot(0, this, [frame, path] {
        platform::AppMessage(
            "Frame " + std::to_string(frame) + " of the video file " + path +
            " cannot be read.\nThe file may have been changed or replaced on disk; the video "
            "stays black where its frames cannot be read.");
    });
}

void CVideoView::DrawFrameAndOverlays(QPainter& p, int W, int H)
{
    CVidarraApp* app = App();
    CVidarraDoc* doc = Document();
    if (!app || !doc)
        return;
    const QColor backgr = ToQColor(app->m_colors.Backgr);
    const VideoLayout& L = m_layout;

    if (!m_frameImage.isNull()) {
        const int frame = app->GetCurrentFrame();
        // Decoding happens only when the frame number changes; repaints caused by mouse moves
        // reuse the image.
        if (frame != m_lastDecodedFrame) {
            // A video reopened at another size without HINT_DATA_LOADED would be
            // decoded past the end of our image.
            const AviFileInfo& open = TheAviReader().Info();
            const bool fits = open.width == m_frameImage.width() && open.height == m_frameImage.height();
            const AviDecodeResult decoded = fits
                ? DecodeAviFrameRgb32(frame, m_frameImage.bits(),
                                      static_cast<int>(m_frameImage.bytesPerLine()))
                : AVI_DECODE_BAD_PARAMETERS;
            // The last decoded frame number is left as it was, so the next drawing tries again.
            // The overlays are skipped along with the picture.
            if (decoded != AVI_DECODE_OK) {
                // Tried again at the next drawing.
                p.fillRect(GdiRect(0, 0, W, H), backgr);
                // This return bypasses the reset at the end of the method, so the one-time cursor
                // has to be cleared here as well.
                m_entryCursorOnce = false;
                // A size mismatch gives another code and stays silent. A failed read is told once
                // until the frame buffer is opened again.
                if (decoded == AVI_DECODE_FAILED && !m_decodeFailureTold)
                    TellDecodeFailure(frame, doc->m_videoPath);
                return;
            }
            m_lastDecodedFrame = frame;
        }
        const bool fit = Settings().ExpandToFit && !m_printing;
        // Only the bars around the picture are filled, since the picture covers the rest. With W =
        // 800, a width of 600 and originX = 100, the bars cover 0 to 99 and 700 to 799.
        if (!fit) {
            if (L.width < W) {
                p.fillRect(GdiRect(0, 0, L.originX, H), backgr);
                p.fillRect(GdiRect(W - L.originX, 0, W, H), backgr);
            }
            if (L.height < H) {
                p.fillRect(GdiRect(0, 0, W, L.originY), backgr);
                p.fillRect(GdiRect(0, H - L.originY, W, H), backgr);
            }
        }
        p.drawImage(QRect(L.originX, L.originY, L.width, L.height), m_frameImage,
                    QRect(0, 0, m_frameImage.width(), m_frameImage.height()));
    } else {
        p.fillRect(GdiRect(0, 0, W, H), backgr);
    }

    // Later layers cover earlier ones: grid, complete tails, current points with their short
    // tails, zones, and the entry cursor on top.
    DrawGrid(p, W, H);
    if (m_showCompleteTail)
        DrawCompleteTails(p, doc);
    DrawCurrentPoints(p, doc);
    DrawZones(p, doc);
    if (IsEntryCursorActive() || m_entryCursorOnce)
        DrawEntryCursor(p, m_mouseX, m_mouseY);
    m_entryCursorOnce = false;
}

void CVideoView::DrawGrid(QPainter& p, int W, int H)
{
    const VideoSettings& s = Settings();
    if (!s.DrawGrid || s.GridSpacing <= 0)
        return;
    const VideoLayout& L = m_layout;
    QPen pen(ToQColor(s.GridColor));
    pen.setWidth(1);
    p.setPen(pen);
    // The loop leaves out the far edge. If the tracking width were 1000 and the spacing 250, lines
    // would stand at 0, 250, 500 and 750, and the closing line below would add the edge.
    for (int i = 0; i < kTrackingWidth / s.GridSpacing; ++i) {
        // Grid positions are tracking units, scaled, moved by the origin and cut to whole pixels:
        // 25 units at scale 0.5 with origin 10 give 22.5, so 22.
        const int x =
            static_cast<int>(std::trunc(static_cast<double>(i) * s.GridSpacing * L.scaleX + L.originX));
        GdiLine(p, x, L.originY, x, H - L.originY);
    }
    for (int j = 0; j < kTrackingHeight / s.GridSpacing; ++j) {
        const int y =
            static_cast<int>(std::trunc(static_cast<double>(j) * s.GridSpacing * L.scaleY + L.originY));
        GdiLine(p, L.originX, y, W - L.originX, y);
    }
    // Close the right and bottom edges.
    GdiLine(p, L.originX, H - L.originY, W - L.originX, H - L.originY);
    // Starts in the corner pixel that the horizontal line above leaves out as its end point.
    GdiLine(p, W - L.originX, H - L.originY, W - L.originX, L.originY);
}

void CVideoView::DrawCompleteTails(QPainter& p, CVidarraDoc* doc)
{
    for (int m = 0; m < doc->GetMarkerCount(); ++m) {
        const CMarker* marker = doc->GetMarker(m);
        if (marker && marker->GetType() == MT_COORDINATES && marker->m_show)
            DrawCompleteTail(p, marker);
    }
}

void CVideoView::DrawCompleteTail(QPainter& p, const CMarker* marker)
{
    // The shortest of the three lengths limits the loop, so a marker with fewer values than
    // occurrences is never read past its end.
    const size_t n = std::min({static_cast<size_t>(marker->GetOccurrenceCount()), marker->m_values1.size(),
                               marker->m_values2.size()});
    if (n == 0)
        return;
    QPolygon line(static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) {
        const VideoWindowPoint w = m_layout.TrackingToWindow(marker->m_values1[i], marker->m_values2[i]);
        line.setPoint(static_cast<int>(i), w.x, w.y);
    }
    p.setPen(SolidPen(marker->m_color, Settings().TailLineWidth));
    p.drawPolyline(line);
}

void CVideoView::DrawCurrentPoints(QPainter& p, CVidarraDoc* doc)
{
    CVidarraApp* app = App();
    const VideoSettings& s = Settings();
    // Numbers the markers drawn in this frame and picks their tail slot. Markers beyond the
    // available slots still get a crosshair, but no tail.
    int k = 0;
    for (int m = 0; m < doc->GetMarkerCount(); ++m) {
        CMarker* marker = doc->GetMarker(m);
        if (!marker || marker->GetType() != MT_COORDINATES || !marker->m_show)
            continue;
        // A negative index means that the marker has no occurrence at this frame. The value lists
        // may be shorter than the occurrence list, so both are checked too.
        const int i = doc->FindOccurrenceAtFrame(marker, app->GetCurrentFrame());
        if (i < 0 || static_cast<size_t>(i) >= marker->m_values1.size() ||
            static_cast<size_t>(i) >= marker->m_values2.size())
            continue;
        const VideoTrackingPoint point {marker->m_values1[static_cast<size_t>(i)],
                                        marker->m_values2[static_cast<size_t>(i)]};
        const VideoWindowPoint w = m_layout.TrackingToWindow(point.x, point.y);
        DrawCrosshair(p, marker->m_color, w.x, w.y);
        if (s.DrawTails && k < kVideoTailSlots) {
            CVideoTail& tail = m_tails[static_cast<size_t>(k)];
            // Points are kept in tracking coordinates, not pixels, so the tail still fits the
            // picture after a resize. The counter is read after the append so that it includes
            // this point.
            tail.Append(point, s.TailLength);
            DrawTail(p, tail, tail.Counter(), marker->m_color);
        }
        ++k;
    }
}

void CVideoView::DrawTail(QPainter& p, const CVideoTail& tail, int counter, COLORREF color)
{
    const int n = tail.Size();
    if (n == 0)
        return;
    const VideoSettings& s = Settings();
    QPolygon points(n);
    for (int i = 0; i < n; ++i) {
        const VideoWindowPoint w = m_layout.TrackingToWindow(tail.At(i).x, tail.At(i).y);
        points.setPoint(i, w.x, w.y);
    }
    // A polyline has a single colour, so a fading tail is drawn piece by piece. Piece i joins
    // points i - 1 and i in the colour of point i; four points give three pieces.
    if (s.Fade) {
        for (int i = 1; i < n; ++i) {
            p.setPen(SolidPen(FadeTailColor(s.FadeToColor, color, i, n), s.TailLineWidth));
            p.drawLine(points.point(i - 1), points.point(i));
        }
    } else {
        p.setPen(SolidPen(color, s.TailLineWidth));
        p.drawPolyline(points);
    }
    // Dots come after the lines so that they lie on top. A marker size below 1 turns them off.
    if (s.MarkerSize >= 1) {
        for (int i = 0; i < n; ++i) {
            if (!TailHasDot(counter, i, s.TailDrawEvery))
                continue;
            const COLORREF dot =
                s.Fade ? FadeTailColor(s.FadeToColor, s.MarkerPointColor, i, n) : s.MarkerPointColor;
            const QPoint at = points.point(i);
            p.fillRect(QRect(at.x(), at.y(), s.MarkerSize, s.MarkerSize), ToQColor(dot));
        }
    }
}

void CVideoView::DrawCrosshair(QPainter& p, COLORREF color, int x, int y)
{
    const int S = Settings().CrosshairSize;
    if (S < 1)
        return;
    // Four arms of a 2-pixel pen, each from its first point up to but not including
    // its second, so the centre stays free.
    const QColor c = ToQColor(color);
    // Turns an arm into a first pixel and a count. With x = 100 and S = 10, the left arm runs from
    // 90 toward 98 and covers 90 to 97; the right one covers 102 to 109. With S = 1 the left arm
    // runs backward from 99 to 98 and covers just pixel 99.
    auto span = [](int from, int to, int& first, int& count) {
        // The pixels a GDI line covers from `from` toward `to`, without `to`.
        first = from < to ? from : to + 1;
        count = from < to ? to - from : from - to;
    };
    int first = 0, count = 0;
    for (const auto& [from, to] : {std::pair {x - S, x - 2}, std::pair {x + 2, x + S}}) {
        span(from, to, first, count);
        // The count is 0 when S is 2, as both ends then coincide. Each arm is two pixels thick,
        // here the rows y - 1 and y.
        if (count > 0)
            p.fillRect(QRect(first, y - 1, count, 2), c);
    }
    for (const auto& [from, to] : {std::pair {y - S, y - 2}, std::pair {y + 2, y + S}}) {
        span(from, to, first, count);
        if (count > 0)
            p.fillRect(QRect(x - 1, first, 2, count), c);
    }
}

void CVideoView::DrawZones(QPainter& p, CVidarraDoc* doc)
{
    for (int m = 0; m < doc->GetMarkerCount(); ++m) {
        const CMarker* marker = doc->GetMarker(m);
        if (marker && marker->GetType() == MT_ZONE_INTERVAL && marker->m_show)
            DrawZone(p, marker);
    }
}

void CVideoView::DrawZone(QPainter& p, const CMarker* marker)
{
    // The zone's corners are in tracking coordinates and go through the same layout as the points.
    // Fewer than two corners make no line.
    const auto& polygon = marker->m_levelDefinition;
    if (polygon.size() < 2)
        return;
    QPolygon line(static_cast<int>(polygon.size()));
    for (size_t i = 0; i < polygon.size(); ++i) {
        const VideoWindowPoint w = m_layout.TrackingToWindow(polygon[i].x, polygon[i].y);
        line.setPoint(static_cast<int>(i), w.x, w.y);
    }
    // Open: a closed zone repeats its first point at the end.
    p.setPen(SolidPen(marker->m_color, 2));
    p.drawPolyline(line);
}

void CVideoView::DrawEntryCursor(QPainter& p, int mx, int my)
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    VideoTrackingPoint t;
    // Outside the picture there is no tracking position, so neither crosshair nor text is drawn.
    if (!m_layout.WindowToTracking(mx, my, t))
        return;
    // The same conversion is applied when the button is released, so the text shows the position
    // that a click would enter, cut to whole numbers.
    t = EnteredPoint(t);
    // The marker waiting for its coordinates gives the colour before the selected one; with
    // neither, the cursor is black.
    const CMarker* marker = doc->GetPendingMarker();
    if (!marker)
        marker = doc->GetSelectedMarker();
    const COLORREF color = marker ? marker->m_color : 0;
    DrawCrosshair(p, color, mx, my);
    char text[96];
    std::snprintf(text, sizeof text, kEntryCursorFormat, static_cast<int>(t.x), static_cast<int>(t.y));
    DrawStatusText(p, QString::fromUtf8(text), color);
}

void CVideoView::DrawStatusText(QPainter& p, const QString& text, COLORREF color)
{
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(text);
    p.setPen(ToQColor(color));
    // Centred on the anchor: with anchorX = 300 and a text 80 wide it starts at 260. Qt places
    // text by its baseline, so the ascent is added to make anchorY the top.
    p.drawText(QPoint(m_layout.anchorX - w / 2, m_layout.anchorY + fm.ascent()), text);
}

// ---------------------------------------------------------------------------------------------
// Events

void CVideoView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutVideo(Settings().ExpandToFit);
}

void CVideoView::keyPressEvent(QKeyEvent* e)
{
    CVidarraDoc* doc = Document();
    // The keypad flag is passed along because Qt uses the same key codes for both groups. Keys
    // without a virtual key code give 0 and go on to Qt's normal handling.
    const int vk = QtKeyToVirtualKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    if (doc && vk != 0) {
        doc->HandleKey(vk);
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CVideoView::mousePressEvent(QMouseEvent* e)
{
    // While an entry is pending Qt's implicit grab keeps the release with us.
    QWidget::mousePressEvent(e);
}

void CVideoView::mouseMoveEvent(QMouseEvent* e)
{
    // Position and flag are stored first because the repaint below draws the cursor from them.
    m_mouseInside = true;
    const QPoint pos = e->position().toPoint();
    m_mouseX = pos.x();
    m_mouseY = pos.y();
    if (IsEntryCursorActive())
        repaint();
    QWidget::mouseMoveEvent(e);
}

void CVideoView::leaveEvent(QEvent* e)
{
    m_mouseInside = false;
    // With the flag cleared, this redraw removes the cursor from the picture.
    update();
    QWidget::leaveEvent(e);
}

void CVideoView::mouseReleaseEvent(QMouseEvent* e)
{
    CVidarraApp* app = App();
    CVidarraDoc* doc = Document();
    if (e->button() != Qt::LeftButton || !app || !doc) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    const QPoint pos = e->position().toPoint();
    VideoTrackingPoint t;
    // Positions outside the picture are not converted, so such a click stores no value.
    if (m_layout.WindowToTracking(pos.x(), pos.y(), t)) {
        t = EnteredPoint(t);
        // A pending entry takes precedence over insert mode, so one click never does both.
        if (m_entryPending) {
            doc->CompletePendingCoordinates(t.x, t.y);
        } else {
            CMarker* selected = doc->GetSelectedMarker();
            if (app->GetClickMode() == IM_INSERT && selected && selected->GetType() == MT_COORDINATES)
                doc->AddCoordinatesOccurrence(selected, app->GetCurrentTime(), t.x, t.y);
        }
    }
    m_entryPending = 0;
    QWidget::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Context menu and commands

QMenu* CVideoView::CreateContextMenu(QWidget* parent)
{
    // The check marks are set from the state at this moment, so the menu is built anew for each
    // opening. The command numbers are kept as action data.
    auto* menu = new QMenu(parent);
    QAction* fit = menu->addAction(tr("Resize Video To Fit Window"), this, &CVideoView::OnResizeToFit);
    fit->setCheckable(true);
    fit->setChecked(Settings().ExpandToFit);
    fit->setData(ID_VIDEO_RESIZE_TO_FIT);
    menu->addSeparator();
    menu->addAction(tr("Clear Tails"), this, &CVideoView::OnClearTails)->setData(ID_VIDEO_CLEAR_TAILS);
    QAction* complete = menu->addAction(tr("Show Complete Tail "), this, &CVideoView::OnShowCompleteTail);
    complete->setCheckable(true);
    complete->setChecked(m_showCompleteTail);
    complete->setData(ID_VIDEO_SHOW_COMPLETE_TAIL);
    menu->addSeparator();
    menu->addAction(tr("Properties..."), this, &CVideoView::OnProperties)->setData(ID_VIDEO_PROPERTIES);
    return menu;
}

void CVideoView::contextMenuEvent(QContextMenuEvent* e)
{
    QPoint at = e->globalPos();
    // A menu opened by key has no useful mouse position, so it appears near the view's upper left
    // corner.
    if (e->reason() == QContextMenuEvent::Keyboard)
        at = mapToGlobal(QPoint(5, 5));
    QMenu* menu = CreateContextMenu(this);
    // popup() returns while the menu is still open, so it cannot be a local object; it deletes
    // itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

void CVideoView::OnResizeToFit()
{
    VideoSettings& s = Settings();
    s.ExpandToFit = !s.ExpandToFit;
    // The setting changes how the picture is placed, so the layout must be computed before the
    // redraw.
    LayoutVideo(s.ExpandToFit);
    update();
}

void CVideoView::OnClearTails()
{
    ClearTails();
    update();
}

void CVideoView::OnShowCompleteTail()
{
    m_showCompleteTail = !m_showCompleteTail;
    update();
}

void CVideoView::OnProperties()
{
    // The dialog works on its own values; they are applied only when it is accepted.
    CVideoViewPropsDlg dlg(Settings(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    ApplyVideoViewProperties(dlg.GetValues());
}

void CVideoView::ApplyVideoViewProperties(const VideoSettings& values)
{
    VideoSettings& s = Settings();
    // Has to be compared before the assignment, which overwrites the old setting.
    const bool fitChanged = s.ExpandToFit != values.ExpandToFit;
    s = values;
    // The tail values are adjusted after the copy and before the redraw, so the drawing does not
    // meet the raw input.
    s.TailLength = SafeTailLength(s.TailLength);
    s.TailDrawEvery = SafeTailDrawEvery(s.TailDrawEvery);
    if (fitChanged)
        LayoutVideo(s.ExpandToFit);
    update();
}

// ---------------------------------------------------------------------------------------------
// Printing

void CVideoView::PrintPage(QPrinter& printer)
{
    QPainter p;
    if (!p.begin(&printer))
        return;
    // The size of the printable area in printer pixels; the sizes drawn on it are computed from
    // the dots per inch.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    PrintTo(p, page.width(), page.height(), printer.logicalDpiX(), printer.logicalDpiY());
    p.end();
}

void CVideoView::PrintTo(QPainter& p, int horzRes, int vertRes, int px, int py)
{
    CVidarraApp* app = App();
    const QFont oldFont = p.font();
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    p.setFont(font);

    // The picture takes a square of six inches in the middle of the page. With 600 dots per inch
    // and 4800 across, the side is 3600 and left is 2400 - 1800 = 600.
    const int left = horzRes / 2 - static_cast<int>(px * 6 * 0.5);
    const int top = vertRes / 2 - static_cast<int>(py * 6 * 0.5);
    const int side = px * 6;
    const int sideY = py * 6;

    const QFontMetrics fm(p.font());
    p.setPen(Qt::black);
    CVidarraDoc* doc = Document();
    const QString path = doc ? QString::fromStdString(doc->GetPathName()) : QString();
    p.drawText(QPoint(px / 4, py / 4 + fm.ascent()), QStringLiteral("File:  %1").arg(path));
    // Month names stay English whatever the user's language.
    const QString date =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMMM dd, yyyy,  HH:mm:ss"));
    p.drawText(QPoint(px / 4, vertRes - py / 2 + fm.ascent()), date);

    p.fillRect(QRect(left, top, side, sideY), ToQColor(app ? app->m_printColors.Backgr : 0xFFFFFF));
    p.setFont(oldFont);

    // The picture is stretched over the square, whatever the fit setting.
    const VideoLayout saved = m_layout;
    // The flag and the layout are members that the window's own drawing reads too, so both are put
    // back after the page is rendered.
    m_printing = true;
    if (doc)
        m_layout.Layout(side, sideY, true, doc->m_videoInfo.width, doc->m_videoInfo.height);
    p.save();
    // The drawing code starts at (0, 0), so the origin is moved to the square's corner. The clip
    // keeps lines and points from running outside the square.
    p.translate(left, top);
    p.setClipRect(QRect(0, 0, side, sideY));
    render(p, side, sideY);
    p.restore();
    m_printing = false;
    m_layout = saved;
    LayoutVideo(Settings().ExpandToFit);
}

void CVideoView::OnFilePrint()
{
    // The page is passed as a callback, so printing and preview share PrintPage and show the same
    // content.
    RunOnePagePrint(this, [this](QPrinter& printer) { PrintPage(printer); });
}

// Draws on the application's printer straight away, without the helper used by the other print
// command.
void CVideoView::OnFilePrintDirect() { PrintPage(AppPrinter()); }

void CVideoView::OnFilePrintPreview()
{
    RunPrintPreview(this, [this](QPrinter& printer) { PrintPage(printer); });
}
