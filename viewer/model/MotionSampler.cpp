#include "viewer/model/MotionSampler.h"

#include <cmath>

namespace vistrel {

void MotionSampler::SetTimeRange(double seconds, int widthInPoints)
{
    // A range of 0 seconds would divide by zero: keep the rate as it is.
    if (seconds > 0)
        m_samplesPerSecond = widthInPoints / seconds;
}

void MotionSampler::AddMotionSample(int32_t value, double t)
{
    // The first sample, or a clock that went back (a new connection, the demo after a
    // server): only the time is taken, and plotting goes on from there.
    if (m_lastTime == 0 || t < m_lastTime) {
        m_lastTime = t;
        return;
    }
    const double span = std::trunc((t - m_lastTime) * m_samplesPerSecond);
    if (!(span >= 1))
        return;
    // Only the newest points of a long gap can stay visible.
    int64_t n = span < 9.0e18 ? static_cast<int64_t>(span) : INT64_MAX;
    const double step = static_cast<double>(value - m_lastValue) / static_cast<double>(n);
    int64_t first = 0;
    if (m_maxPoints > 0 && n > m_maxPoints)
        first = n - m_maxPoints;
    for (int64_t i = first; i < n; ++i)
        m_append(m_lastValue + std::trunc(static_cast<double>(i) * step));
    m_lastValue = value;
    m_lastTime = t;
}

}  // namespace vistrel
