/*
 * Keeps two images of the widget's size, one for frame and labels and one for the curve, and
 * merges them at paint time. Appending a value scrolls the curve image left and draws one new
 * segment at its right edge, so the cost per point does not grow with the history. Changing a
 * range, unit or colour redraws the grid and wipes the curve. The images exist only after the
 * first resize; until then the setters just store their values, which that resize then draws.
 */
#include "viewer/OScopeCtrl.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vistrel {

COScopeCtrl::COScopeCtrl(QWidget* parent) : QWidget(parent)
{
    // Qt no longer erases the background first, so paintEvent has to cover the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(60, 50);
}

// Maps the lower limit to m_plotBottom and larger values upwards. At height 135 the plot is 100
// pixels high with its bottom at 110, so on a 0 to 1023 scale 512 gives 110 - 50 = 60. Nothing is
// clamped: AppendPoint wipes what lands outside.
int COScopeCtrl::Y(double v) const { return m_plotBottom - static_cast<int>((v - m_lower) * m_factor); }

void COScopeCtrl::SetRange(double lower, double upper, int decimals)
{
    m_lower = lower;
    m_upper = upper;
    m_decimals = decimals;
    m_range = upper - lower;
    // An empty range gives factor 0, which avoids the division and puts every value on the bottom
    // line.
    m_factor = m_range != 0 ? m_plotHeight / m_range : 0;
    DrawGrid();
}

void COScopeCtrl::SetXUnits(const QString& text)
{
    m_xUnits = text;
    DrawGrid();
}
void COScopeCtrl::SetYUnits(const QString& text)
{
    m_yUnits = text;
    DrawGrid();
}
void COScopeCtrl::SetGridColor(const QColor& c)
{
    m_grid = c;
    DrawGrid();
}
void COScopeCtrl::SetPlotColor(const QColor& c)
{
    m_plotColor = c;
    DrawGrid();
}
void COScopeCtrl::SetBackgroundColor(const QColor& c)
{
    m_background = c;
    DrawGrid();
}
void COScopeCtrl::SetXRangeValue(double value)
{
    m_xRangeValue = value;
    DrawGrid();
}

void COScopeCtrl::resizeEvent(QResizeEvent*)
{
    const int h = height(), w = width();
    m_plotTop = 10;
    m_plotBottom = h - 25;
    m_plotRight = w - 10;
    // The height less the 10 pixels above and 25 below. The left edge depends on the label width,
    // so DrawGrid sets it.
    m_plotHeight = h - 35;
    m_factor = m_range != 0 ? m_plotHeight / m_range : 0;
    // New images hold undefined pixels until DrawGrid fills both.
    m_gridImage = QImage(size(), QImage::Format_RGB32);
    m_plot = QImage(size(), QImage::Format_RGB32);
    DrawGrid();
}

void COScopeCtrl::DrawGrid()
{
    if (m_gridImage.isNull())
        return;
    QPainter p(&m_gridImage);
    p.fillRect(m_gridImage.rect(), m_background);
    auto digits = [](double v) {
        // Zero is handled apart because its logarithm is not finite. 1023 gives 3 and 0.01 gives
        // 2.
        return v == 0 ? 0 : static_cast<int>(std::abs(std::trunc(std::log10(std::abs(v)))));
    };
    const int d = std::max(digits(m_upper), digits(m_lower));
    // Leaves room for the limit labels: limits 0 and 1023 without decimals give 6 * (3 + 0 + 4) =
    // 42 pixels.
    m_plotLeft = 6 * (d + m_decimals + 4);
    p.setPen(QPen(m_grid, 0));
    const QPoint frame[] = {{m_plotLeft, m_plotTop},
                            {m_plotRight + 1, m_plotTop},
                            {m_plotRight + 1, m_plotBottom + 1},
                            {m_plotLeft, m_plotBottom + 1},
                            {m_plotLeft, m_plotTop}};
    p.drawPolyline(frame, 5);
    const int middle = (m_plotBottom + m_plotTop) / 2, quarter = m_plotHeight / 4;
    for (int x = m_plotLeft; x < m_plotRight; x += 4)
        for (int y : {middle - quarter, middle, middle + quarter})
            p.drawPoint(x, y);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setWeight(QFont::Light);
    p.setFont(font);
    const QFontMetrics fm(font);
    auto right = [&](int x, int y, const QString& t) { p.drawText(x - fm.horizontalAdvance(t), y, t); };
    right(m_plotLeft - 4, m_plotTop + fm.ascent(), QString::number(m_upper, 'f', m_decimals));
    right(m_plotLeft - 4, m_plotBottom, QString::number(m_lower, 'f', m_decimals));
    p.drawText(m_plotLeft, m_plotBottom + 4 + fm.ascent(), QString::number(m_xRangeValue, 'g'));
    right(m_plotRight, m_plotBottom + 4 + fm.ascent(), QStringLiteral("0"));
    p.drawText((m_plotLeft + m_plotRight) / 2 - fm.horizontalAdvance(m_xUnits) / 2,
               m_plotBottom + 4 + fm.ascent(), m_xUnits);
    p.save();
    // Moves the origin to the middle of the label margin before turning, so the text reads upwards
    // and is centred on the plot's height.
    p.translate(m_plotLeft / 2, (m_plotBottom + m_plotTop) / 2);
    p.rotate(-90);
    p.drawText(-fm.horizontalAdvance(m_yUnits) / 2, 0, m_yUnits);
    p.restore();
    // Only the latest value is stored, not the history, so a curve drawn with the old scale or
    // colours cannot be redrawn and is dropped.
    m_plot.fill(m_background);
    update();
}

// Before the first resize, or when the plot is no wider than one shift, the value is only
// remembered as the start of the next segment. The very first segment starts from 0.
double COScopeCtrl::AppendPoint(double value)
{
    const double previous = m_current;
    m_previous = m_current;
    m_current = value;
    if (!m_plot.isNull() && plotWidth() > m_shift) {
        QPainter p(&m_plot);
        const QRect from(m_plotLeft + m_shift, m_plotTop + 1, plotWidth(), m_plotHeight);
        // Copying first keeps the overlapping source and target from disturbing each other.
        const QImage moved = m_plot.copy(from);
        p.drawImage(QPoint(m_plotLeft, m_plotTop + 1), moved);
        // QRect built from two points includes both, so this clears m_shift + 1 columns.
        p.fillRect(QRect(QPoint(m_plotRight - m_shift, m_plotTop), QPoint(m_plotRight, m_plotBottom)),
                   m_background);
        const int y0 = Y(m_previous), y1 = Y(m_current);
        p.setPen(QPen(m_plotColor, 0));
        // Spans two pixels, the same as m_shift: the last segment ended at m_plotRight - 1 and has
        // just moved to m_plotRight - 3, so the new one joins it.
        p.drawLine(m_plotRight - 3, y0, m_plotRight - 1, y1);
        // A value beyond the limits draws into the margin, which the scrolling copy does not
        // cover, so the stray pixels are wiped at once.
        if (y0 <= m_plotTop || y1 <= m_plotTop)
            p.fillRect(QRect(QPoint(m_plotRight - 3, 0), QPoint(m_plotRight, m_plotTop + 1)), m_background);
        if (y0 >= m_plotBottom || y1 >= m_plotBottom)
            p.fillRect(QRect(QPoint(m_plotRight - 3, m_plotBottom + 1), QPoint(m_plotRight, height() + 1)),
                       m_background);
    }
    m_previous = m_current;
    update();
    return previous;
}

void COScopeCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_gridImage.isNull()) {
        p.fillRect(rect(), m_background);
        return;
    }
    // Shares pixels with m_gridImage until scanLine detaches it, so the stored grid stays
    // unchanged.
    QImage combined = m_gridImage;
    // Bitwise OR of the plot over the grid.
    for (int y = 0; y < combined.height() && y < m_plot.height(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(combined.scanLine(y));
        const auto* src = reinterpret_cast<const QRgb*>(m_plot.constScanLine(y));
        // The background is in both images and survives the OR, but line colours pick up its bits:
        // a red line on blue shows as magenta. On black they stay exact.
        for (int x = 0; x < combined.width() && x < m_plot.width(); ++x)
            dst[x] |= src[x];
    }
    p.drawImage(0, 0, combined);
}

}  // namespace vistrel
