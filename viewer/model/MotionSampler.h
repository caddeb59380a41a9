#pragma once
// Turns irregular motion samples into a steady number of chart points per second: the points
// between two samples are interpolated from the previous value, the new value starts the next
// interpolation.
#include <cstdint>
#include <functional>

namespace vistrel {

class MotionSampler {
public:
    explicit MotionSampler(std::function<void(double)> append) : m_append(std::move(append)) { }

    // Points per second from the chart's width in points and the seconds it shows; a fraction
    // is kept, so a long range on a narrow chart still plots.
    void SetTimeRange(double seconds, int widthInPoints);
    void SetSamplesPerSecond(double n) { m_samplesPerSecond = n; }
    double samplesPerSecond() const { return m_samplesPerSecond; }
    void AddMotionSample(int32_t value, double t);

    // No more points than the chart can show are made for one sample.
    void SetMaxPointsPerSample(int32_t n) { m_maxPoints = n; }

private:
    std::function<void(double)> m_append;
    double m_lastTime = 0;
    int32_t m_lastValue = 0;
    double m_samplesPerSecond = 100;
    int32_t m_maxPoints = 0;  // 0: no limit
};

}  // namespace vistrel
