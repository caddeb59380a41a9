/*
 * Holds a single frame behind a mutex; Put and Take swap it with the caller's, and m_fresh tells
 * whether it was put since the last Take.
 */
#include "capture/model/LatestFrameSlot.h"

#include <utility>

void LatestFrameSlot::Put(platform::RgbFrame& frame, int64_t cameraMs)
{
    std::lock_guard lock(m_mutex);
    if (m_fresh)
        ++m_dropped;
    std::swap(m_frame, frame);
    m_cameraMs = cameraMs;
    m_fresh = true;
    ++m_put;
}

bool LatestFrameSlot::Take(platform::RgbFrame& frame, int64_t* cameraMs)
{
    std::lock_guard lock(m_mutex);
    if (!m_fresh)
        return false;
    std::swap(m_frame, frame);
    if (cameraMs)
        *cameraMs = m_cameraMs;
    // The slot now holds the taker's old frame, which must not be handed out.
    m_fresh = false;
    return true;
}

int64_t LatestFrameSlot::DroppedFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

int64_t LatestFrameSlot::PutFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_put;
}
