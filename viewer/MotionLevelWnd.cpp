/*
 * Wires a sampler to a strip chart: the sampler's callback appends each value it puts out to the
 * chart, and the chart's pixel width sets how many points the sampler is asked for. The time range
 * may be set at once, but reaches the sampler and chart only after the first resize to a non-empty
 * size.
 */
#include "viewer/MotionLevelWnd.h"

#include "viewer/VistrelView.h"

namespace vistrel {

CMotionLevelWnd::CMotionLevelWnd(uint32_t line, uint32_t grid, uint32_t background, double rangeSeconds,
                                 QWidget* parent)
    : QWidget(parent),
      m_chart(this),
      m_sampler([this](double v) { m_chart.AppendPoint(v); }),
      m_rangeSeconds(rangeSeconds)
{
    m_chart.SetRange(0, 1023, 0);
    m_chart.SetYUnits(QStringLiteral("Motion"));
    m_chart.SetXUnits(QStringLiteral("Seconds Ago"));
    m_chart.SetBackgroundColor(FromColorRef(background));
    m_chart.SetGridColor(FromColorRef(grid));
    m_chart.SetPlotColor(FromColorRef(line));
}

void CMotionLevelWnd::resizeEvent(QResizeEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    // Must be set before SetTimeRange, which otherwise only stores the value.
    m_chartCreated = true;
    m_chart.setGeometry(rect());
    SetTimeRange(m_rangeSeconds);
}

void CMotionLevelWnd::SetTimeRange(double seconds)
{
    m_rangeSeconds = seconds;
    if (!m_chartCreated)
        return;
    m_sampler.SetTimeRange(seconds, m_chart.width() / m_chart.shift());
    // With the 0 to 1023 scale the plot starts at pixel 42, so a 400-pixel chart has a plot width
    // of 348: 400 / 2 = 200 points for the range above, 348 / 2 = 174 here. The lower bound of 1
    // covers a plot narrower than one shift.
    m_sampler.SetMaxPointsPerSample(std::max(1, m_chart.plotWidth() / m_chart.shift()));
    m_chart.SetXRangeValue(seconds);
}

void CMotionLevelWnd::SetBkColor(uint32_t c) { m_chart.SetBackgroundColor(FromColorRef(c)); }
void CMotionLevelWnd::SetLineColor(uint32_t c) { m_chart.SetPlotColor(FromColorRef(c)); }
void CMotionLevelWnd::SetGridColor(uint32_t c) { m_chart.SetGridColor(FromColorRef(c)); }

}  // namespace vistrel
