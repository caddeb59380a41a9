/*
 * Feeds timed motion values through a sampler into the chart and refits both to the widget's width
 * and the chosen time range.
 */
#pragma once
// The motion chart's bar: a strip chart of the motion value over the last seconds.
#include "viewer/OScopeCtrl.h"
#include "viewer/model/MotionSampler.h"

#include <QWidget>

namespace vistrel {

class CMotionLevelWnd : public QWidget {
    Q_OBJECT
public:
    CMotionLevelWnd(uint32_t line, uint32_t grid, uint32_t background, double rangeSeconds,
                    QWidget* parent = nullptr);

    void SetTimeRange(double seconds);
    double timeRange() const { return m_rangeSeconds; }
    void SetBkColor(uint32_t c);
    void SetLineColor(uint32_t c);
    void SetGridColor(uint32_t c);
    void AddMotionSample(int value, double t) { m_sampler.AddMotionSample(value, t); }
    COScopeCtrl& chart() { return m_chart; }
    const MotionSampler& sampler() const { return m_sampler; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    // Declared before m_sampler because the sampler's callback uses the chart: members are
    // destroyed in reverse order, so the chart outlives the callback.
    COScopeCtrl m_chart;
    MotionSampler m_sampler;
    double m_rangeSeconds;
    bool m_chartCreated = false;
};

}  // namespace vistrel
