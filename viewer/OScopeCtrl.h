/*
 * Shows a stream of values with the newest at the right edge, within pixel bounds that follow the
 * widget's size and the width of its labels.
 */
#pragma once
// A strip chart: a grid image and a plot image that scrolls left by a few pixels per point.
#include <QImage>
#include <QWidget>

namespace vistrel {

class COScopeCtrl : public QWidget {
    Q_OBJECT
public:
    explicit COScopeCtrl(QWidget* parent = nullptr);

    void SetRange(double lower, double upper, int decimals);
    void SetXUnits(const QString& text);
    void SetYUnits(const QString& text);
    void SetGridColor(const QColor& c);
    void SetPlotColor(const QColor& c);
    void SetBackgroundColor(const QColor& c);
    void SetXRangeValue(double value);
    // Returns the previous value.
    double AppendPoint(double value);

    int shift() const { return m_shift; }
    int plotWidth() const { return m_plotRight - m_plotLeft; }
    const QImage& plotImage() const { return m_plot; }
    // Both corners are included, so this is one pixel wider than plotWidth().
    QRect plotRect() const { return QRect(QPoint(m_plotLeft, m_plotTop), QPoint(m_plotRight, m_plotBottom)); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void DrawGrid();
    int Y(double v) const;

    // Pixels scrolled per point; AppendPoint's segment is drawn two pixels wide to match.
    int m_shift = 2;
    int m_decimals = 3;
    double m_lower = -10.0, m_upper = 10.0, m_range = 20.0;
    double m_xRangeValue = 30.0;
    QString m_xUnits = QStringLiteral("Samples"), m_yUnits = QStringLiteral("Y units");
    QColor m_background = Qt::black, m_grid = QColor(0, 0xFF, 0xFF), m_plotColor = Qt::white;
    // The last value appended, where the next segment starts.
    double m_current = 0, m_previous = 0;
    // m_plotLeft is set by DrawGrid, the other bounds by resizeEvent; both must have run before
    // they describe the plot.
    int m_plotLeft = 0, m_plotTop = 10, m_plotRight = 0, m_plotBottom = 0, m_plotHeight = 0;
    double m_factor = 0;
    QImage m_gridImage, m_plot;
};

}  // namespace vistrel
