/*
 * Draws the tracked positions as tails on a fixed-size field, either scrolled at full size or
 * fitted to the window. A timer polls the document; OnUpdate then works out from the tails where
 * to scroll and which part to repaint. Painting renders the whole field off screen and copies it
 * at the scroll offset, while printing sends the same drawing code to the page. Field coordinates
 * have y pointing up, so ToScreen flips them, using the scale factors that the latest DrawArena
 * call left in the members.
 */
#include "viewer/VistrelView.h"

#include "framework/widgets/AppPrinter.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vistrel {

// Red is in the lowest byte: 0xFF8000 gives red 0, green 0x80 and blue 0xFF. The top byte is
// ignored.
QColor FromColorRef(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Returns the mode a key leads to, or -1 for a key without meaning. From mode 3 up, the digits
// switch tail 1, 2 or 3 on and off: '1' turns mode 4 (tail 2) into 6 (tails 1 and 2), and again
// '1' turns 6 back into 4. The last remaining tail cannot be switched off, so '1' in mode 3 stays
// at 3. Below mode 3 a digit selects its tail alone, and a mode outside the table is treated as 0.
int DemoKeyMode(char key, int mode)
{
    switch (key) {
    case '1': {
        static const int next[10] = {3, 3, 3, 3, 6, 7, 4, 5, 9, 8};
        return next[mode >= 0 && mode <= 9 ? mode : 0];
    }
    case '2': {
        static const int next[10] = {4, 4, 4, 6, 4, 8, 3, 9, 5, 7};
        return next[mode >= 0 && mode <= 9 ? mode : 0];
    }
    case '3': {
        static const int next[10] = {5, 5, 5, 7, 8, 5, 9, 3, 4, 6};
        return next[mode >= 0 && mode <= 9 ? mode : 0];
    }
    case 'm':
        // Swaps modes 1 and 2; in other modes the key keeps the current one.
        return mode == 1 ? 2 : mode == 2 ? 1 : mode;
    case 'c':
        return 2;
    default:
        return -1;
    }
}

CVistrelView::CVistrelView(CVistrelDoc& doc, const VistrelSettings& settings, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_doc(doc),
      m_settings(settings)
{
    // Lets the view take focus by click or Tab, which keyPressEvent depends on.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    CreatePens();
    UpdateScrollSizes();
    // The document is held by reference, so it must outlive the view and its timer.
    connect(&m_timer, &QTimer::timeout, this, [this] { m_doc.Poll(); });
    m_timer.start(kTimerMs);
}

// These two pens are cached, so this has to run again after the axis or grid settings change. Tail
// pens are built at each draw.
void CVistrelView::CreatePens()
{
    m_axisPen = QPen(FromColorRef(m_settings.AxesColor), m_settings.AxisLineWidth, Qt::SolidLine);
    m_gridPen = QPen(FromColorRef(m_settings.GridLineColor), 1, Qt::SolidLine);
}

QSize CVistrelView::FieldSize() const
{
    return m_settings.FitToWindow ? viewport()->size() : QSize(kFieldWidth, kFieldHeight);
}

void CVistrelView::UpdateScrollSizes()
{
    const QSize field = FieldSize();
    const QSize client = viewport()->size();
    // The range is the part of the field that does not fit: 200 pixels too wide gives 0 to 200. A
    // fitted field gives 0, so there is nothing to scroll.
    horizontalScrollBar()->setRange(0, std::max(0, field.width() - client.width()));
    verticalScrollBar()->setRange(0, std::max(0, field.height() - client.height()));
    horizontalScrollBar()->setPageStep(client.width());
    verticalScrollBar()->setPageStep(client.height());
    horizontalScrollBar()->setSingleStep(std::max(1, client.width() / 10));
    verticalScrollBar()->setSingleStep(std::max(1, client.height() / 10));
}

void CVistrelView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollSizes();
}

// The deltas are not needed, because paintEvent reads the bar positions itself.
void CVistrelView::scrollContentsBy(int, int) { viewport()->update(); }

QPoint CVistrelView::ToScreen(int x, int y) const
{
    // Adding 0.5 before the cast rounds positive values to the nearest pixel: 101 at scale 0.5
    // gives 51.
    return QPoint(static_cast<int>(x * m_scaleX + 0.5),
                  static_cast<int>((kFieldHeight - y) * m_scaleY + 0.5));
}

void CVistrelView::paintEvent(QPaintEvent* e)
{
    if (e->region().isEmpty())
        return;
    // Runs before the bar positions are read below, so that they fit the current field size even
    // if FitToWindow changed without a resize.
    UpdateScrollSizes();
    const QSize size = FieldSize();
    QImage image(size, QImage::Format_RGB32);
    {
        // The inner scope ends this painter before the image is drawn to the viewport.
        QPainter ip(&image);
        DrawArena(ip, size.width(), size.height());
    }
    QPainter p(viewport());
    const QPoint origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    p.drawImage(origin, image);
    if (!m_settings.FitToWindow) {
        const QSize client = viewport()->size();
        const QColor bg = FromColorRef(m_settings.BackgroundColor);
        // The viewport is not erased beforehand, so space beyond the field has to be filled here.
        // This strip runs the full height and also covers the corner that the one below leaves
        // out.
        if (client.width() > kFieldWidth)
            p.fillRect(QRect(origin.x() + kFieldWidth, 0, client.width() - kFieldWidth, client.height() * 5),
                       bg);
        if (client.height() > kFieldHeight)
            p.fillRect(QRect(0, origin.y() + kFieldHeight, kFieldWidth, client.height() - kFieldHeight), bg);
    }
}

void CVistrelView::PrintPage(QPrinter& printer)
{
    QPainter p(&printer);
    // The painter stays inactive when the printer cannot be opened.
    if (!p.isActive())
        return;
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    // A quarter in and half the size centres the field: on a page 4000 wide it runs from 1000 to
    // 3000.
    p.translate(page.width() / 4, page.height() / 4);
    DrawArena(p, page.width() / 2, page.height() / 2);
}

void CVistrelView::OnFilePrint()
{
    RunOnePagePrint(this, [this](QPrinter& printer) { PrintPage(printer); });
}

void CVistrelView::OnFilePrintPreview()
{
    RunPrintPreview(this, [this](QPrinter& printer) { PrintPage(printer); });
}

void CVistrelView::DrawArena(QPainter& p, int width, int height)
{
    // Must be set before anything is drawn, since sx, sy and ToScreen all use them. OnUpdate also
    // relies on them between paints.
    m_scaleX = static_cast<double>(width) / kFieldWidth;
    m_scaleY = static_cast<double>(height) / kFieldHeight;
    const QRect rect(0, 0, width, height);
    // Keeps tails that leave the field from spilling over the rest of a printed page.
    p.setClipRect(rect);
    // A drawing surface starts with a solid white brush and nothing here selects another: the
    // current-position circles are filled with it.
    p.setBrush(Qt::white);
    p.fillRect(rect, FromColorRef(m_settings.BackgroundColor));

    auto sx = [&](int x) { return static_cast<int>(x * m_scaleX + 0.5); };
    // Takes rows counted from the top, unlike ToScreen, which takes y from the bottom.
    auto sy = [&](int row) { return static_cast<int>(row * m_scaleY + 0.5); };
    const int g = m_settings.GridSpacing;
    if (m_settings.DrawGrid && g > 0) {
        p.setPen(m_gridPen);
        for (int k = 0; k < kFieldWidth / g; ++k)
            p.drawLine(sx(k * g), sy(767), sx(k * g), sy(1));
        for (int k = 0; k < kFieldHeight / g; ++k)
            p.drawLine(sx(1023), sy(k * g), sx(1), sy(k * g));
    }

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    // A field fitted into a smaller window shrinks its labels with it: at full size "1024" would
    // be cut at the field's edge and the labels would run into the ticks.
    const double shrink = std::min({m_scaleX, m_scaleY, 1.0});
    // The floor of 1 keeps the size valid: a shrink of 0.5 gives 5 points, while 0.05 would give
    // half a point and is raised to 1.
    if (shrink < 1.0)
        font.setPointSizeF(std::max(10.0 * shrink, 1.0));
    p.setFont(font);
    p.setPen(m_axisPen);
    const QPoint border[] = {
        {sx(1), sy(1)}, {sx(1), sy(767)}, {sx(1023), sy(767)}, {sx(1023), sy(1)}, {sx(1), sy(1)}};
    p.drawPolyline(border, 5);
    const QFontMetrics fm(font);
    for (int k = 0; k <= 8; ++k) {
        // Counts up from the bottom edge: k = 1 is row 672, labelled 96. The label for 0 is left
        // out here, as the horizontal axis already shows one in that corner.
        const int row = 768 - 96 * k;
        p.drawLine(sx(1), sy(row), sx(10), sy(row));
        if (k >= 1)
            p.drawText(QPoint(sx(10), sy(row + 2) + fm.ascent()), QString::number(96 * k));
    }
    for (int k = 0; k <= 8; ++k) {
        // Labels sit 2 units right of their tick, except that the first moves to 10 to clear the
        // vertical axis and the last to 992 so it ends inside the field.
        const int x = k == 0 ? 128 * k + 10 : k == 8 ? 128 * k - 32 : 128 * k + 2;
        p.drawText(QPoint(sx(x), sy(748) + fm.ascent()), QString::number(128 * k));
        p.drawLine(sx(128 * k), sy(767), sx(128 * k), sy(758));
    }

    const VistrelSettings& s = m_settings;
    const int mode = m_doc.mode();
    // Modes 1 to 3 show tail 1, 4 tail 2 and 5 tail 3; 6 shows tails 1 and 2, 7 tails 1 and 3, 8
    // tails 2 and 3, and 9 all three. With one tail there is nothing to point at, so arrows start
    // at mode 6. Later tails are painted over earlier ones.
    if (!s.DrawArrows || mode <= 5) {
        if (mode >= 1 && mode <= 3)
            DrawTail(p, m_doc.tail1(), s.Color1);
        if (mode == 4 || mode == 6 || mode == 8 || mode == 9)
            DrawTail(p, m_doc.tail2(), s.Color2);
        if (mode == 6 || mode == 7 || mode == 9)
            DrawTail(p, m_doc.tail1(), s.Color1);
        if (mode == 5 || mode == 7 || mode == 8 || mode == 9)
            DrawTail(p, m_doc.tail3(), s.Color3);
        return;
    }
    // With arrows only the lowest-numbered tail of the mode is drawn in full; the others appear as
    // an arrow from its newest point to theirs.
    switch (mode) {
    case 6:
        DrawTail(p, m_doc.tail1(), s.Color1);
        DrawArrow(p, m_doc.tail1(), m_doc.tail2(), s.Color2);
        break;
    case 7:
        DrawTail(p, m_doc.tail1(), s.Color1);
        DrawArrow(p, m_doc.tail1(), m_doc.tail3(), s.Color3);
        break;
    case 8:
        DrawTail(p, m_doc.tail2(), s.Color1);
        DrawArrow(p, m_doc.tail2(), m_doc.tail3(), s.Color3);
        break;
    case 9:
        DrawTail(p, m_doc.tail1(), s.Color1);
        DrawArrow(p, m_doc.tail1(), m_doc.tail2(), s.Color2);
        DrawArrow(p, m_doc.tail1(), m_doc.tail3(), s.Color3);
        break;
    default:
        break;
    }
}

namespace {

// Per channel: background − (background − colour) / n × k, truncated.
QColor Faded(uint32_t background, uint32_t colour, size_t n, size_t k)
{
    // From background 0 to colour 200 with n = 4, k = 0 to 3 gives 0, 50, 100 and 150, so the full
    // colour is not quite reached. n must not be 0; DrawTail returns early for an empty tail.
    auto channel = [&](int shift) {
        const int b = static_cast<int>((background >> shift) & 0xFF);
        const int c = static_cast<int>((colour >> shift) & 0xFF);
        return static_cast<int>(b -
                                static_cast<double>(b - c) / static_cast<double>(n) * static_cast<double>(k));
    };
    return QColor(channel(0), channel(8), channel(16));
}

}  // namespace

// Paints in layers: the line, then the markers, then the circle at the newest point, which is the
// last element. The circle has to come last so its filling hides the line's end.
void CVistrelView::DrawTail(QPainter& p, const Tail& tail, uint32_t colour)
{
    const size_t n = tail.size();
    if (n == 0)
        return;
    const VistrelSettings& s = m_settings;
    QPen pen(FromColorRef(colour), s.LineWidth, Qt::SolidLine);
    if (!s.Fade) {
        QPolygon line;
        for (const TailPoint& pt : tail)
            line << ToScreen(pt.x, pt.y);
        p.setPen(pen);
        p.drawPolyline(line);
    } else {
        // Point k's segment leads to the next point: the oldest is drawn in the background.
        for (size_t k = 0; k + 1 < n; ++k) {
            QPen faded = pen;
            faded.setColor(Faded(s.BackgroundColor, colour, n, k));
            p.setPen(faded);
            p.drawLine(ToScreen(tail[k].x, tail[k].y), ToScreen(tail[k + 1].x, tail[k + 1].y));
        }
    }
    // Markers on every n-th point since the last clear; 0 counts as every point.
    const int every = std::max(s.TailDrawEvery, 1);
    if (s.MarkerPtSize >= 1) {
        for (size_t k = 0; k < n; ++k) {
            // With a count of 7 and every = 5, the points at k = 3, 8 and 13 are marked. When the
            // count rises by one as the oldest point drops out, a given point's k falls by one, so
            // the sum stays the same and the marker stays on its point.
            if ((m_doc.pointCount() + static_cast<int64_t>(k)) % every != 0)
                continue;
            const QColor c =
                s.Fade ? Faded(s.BackgroundColor, s.PointColor, n, k) : FromColorRef(s.PointColor);
            const QPoint at = ToScreen(tail[k].x, tail[k].y);
            // The square starts at the point and extends right and down, in output pixels that do
            // not scale with the field.
            p.fillRect(QRect(at.x(), at.y(), s.MarkerPtSize, s.MarkerPtSize), c);
        }
    }
    const TailPoint& last = tail.back();
    const int d = s.CurrPtMarkerPtSize / 2;
    p.setPen(pen);
    // The radius is in field units, so the circle scales with the field and turns into an ellipse
    // when the two scales differ. y + d is the top corner because ToScreen flips the axis.
    p.drawEllipse(QRect(ToScreen(last.x - d, last.y + d), ToScreen(last.x + d, last.y - d)));
}

void CVistrelView::DrawArrow(QPainter& p, const Tail& from, const Tail& to, uint32_t colour)
{
    if (from.empty() || to.empty())
        return;
    const QPoint a = ToScreen(from.back().x, from.back().y);
    const QPoint b = ToScreen(to.back().x, to.back().y);
    p.setPen(QPen(FromColorRef(colour), m_settings.LineWidth, Qt::SolidLine));
    p.drawLine(a, b);
    // Points from the tip back along the shaft; the two strokes leave it about 20 degrees to
    // either side. For a at (0, 0), b at (100, 0) and length 10 they end at (91, -3) and (91, 3).
    const double angle = std::atan2(a.y() - b.y(), a.x() - b.x());
    const double length = m_settings.CurrPtMarkerPtSize;
    for (double da : {0.3490658503988659, -0.3490658503988659})
        p.drawLine(b,
                   QPoint(b.x() + static_cast<int>(std::cos(angle + da) * length),
                          b.y() + static_cast<int>(std::sin(angle + da) * length)));
}

void CVistrelView::OnUpdate()
{
    // Stays empty when no tail has a point to repaint.
    m_lastInvalidated = QRect();
    const QSize client = viewport()->size();
    const Tail& t1 = m_doc.tail1();
    // Scrolling follows tail 1; in the modes without it only the scrolling is skipped.
    if (m_settings.AutoScroll && !m_settings.FitToWindow &&
        (client.width() < kFieldWidth || client.height() < kFieldHeight) && !t1.empty()) {
        const int x = t1.back().x, y = t1.back().y;
        const int w = client.width(), h = client.height();
        const int px = horizontalScrollBar()->value(), py = verticalScrollBar()->value();
        // Scrolls only once the point is more than a third of the viewport from its centre, then
        // centres it. At width 600 and offset 0, x = 550 is 250 off, above 200, so the bar moves
        // to 250. Vertical scrolling waits for an update in which the horizontal bar need not
        // move.
        if (std::abs(x - w / 2 - px) > w / 3)
            horizontalScrollBar()->setValue(std::max(x - w / 2, 0));
        else if (std::abs((768 - y) - h / 2 - py) > h / 3)
            verticalScrollBar()->setValue(std::max(768 - y - h / 2, 0));
    }
    const int mode = m_doc.mode();
    // These flags have to match the tails DrawArena shows in each mode, or a visible tail would
    // not be repainted.
    const bool use1 = mode == 1 || mode == 2 || mode == 3 || mode == 6 || mode == 7 || mode == 9;
    const bool use2 = mode == 4 || mode == 6 || mode == 8 || mode == 9;
    const bool use3 = mode == 5 || mode == 7 || mode == 8 || mode == 9;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    auto grow = [&](const Tail& t) {
        for (const TailPoint& pt : t) {
            // The first point starts the box; growing it from zero would stretch the area to the
            // field's corner.
            if (!any) {
                minX = maxX = pt.x;
                minY = maxY = pt.y;
                any = true;
            }
            minX = std::min(minX, pt.x);
            maxX = std::max(maxX, pt.x);
            minY = std::min(minY, pt.y);
            maxY = std::max(maxY, pt.y);
        }
    };
    if (use1)
        grow(t1);
    if (use2)
        grow(m_doc.tail2());
    if (use3)
        grow(m_doc.tail3());
    if (!any)
        return;
    // Beyond 20 field pixels, the markers, the current-position circle and the line width
    // reach out from the points too.
    const VistrelSettings& s = m_settings;
    const int reach = std::max({s.CurrPtMarkerPtSize, s.MarkerPtSize, s.LineWidth, 0});
    // The scale counts as at least 1 because the marker squares do not shrink with the field. A
    // reach of 12 at scale 1.5 gives 18 pixels.
    const int margin = static_cast<int>(std::ceil(reach * std::max({m_scaleX, m_scaleY, 1.0})));
    const QRect field = QRect(ToScreen(minX - 20, maxY + 20), ToScreen(maxX + 20, minY - 20))
                            .normalized()
                            .adjusted(-margin, -margin, margin, margin);
    // Uses the bar positions after any scrolling above, the same offset at which paintEvent places
    // the field.
    m_lastInvalidated = field.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    viewport()->update(m_lastInvalidated);
}

void CVistrelView::keyPressEvent(QKeyEvent* e)
{
    const QString text = e->text();
    // Keys such as the arrows produce no text and are skipped here.
    if (m_doc.demo() && text.size() == 1) {
        const int next = DemoKeyMode(static_cast<char>(text[0].toLatin1()), m_doc.mode());
        if (next >= 0)
            m_doc.SetTrackingMode(next);
    }
    // Runs even for a key that changed the mode, so the base class still gets its scrolling keys.
    QAbstractScrollArea::keyPressEvent(e);
}

}  // namespace vistrel
