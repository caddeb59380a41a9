#pragma once
// Hands camera frames from the capture thread to the GUI thread: the capture thread puts each
// frame, the GUI takes the newest when it paints. A frame replaced before it was taken is
// dropped and counted, so a slow GUI never holds the capture thread up.
#include "platform/tracker/TrackerTypes.h"

#include <cstdint>
#include <mutex>

class LatestFrameSlot {
public:
    // Swaps the frame in (the caller gets the old buffer back to reuse).
    void Put(platform::RgbFrame& frame, int64_t cameraMs);
    // The newest frame when one came since the last take; false otherwise.
    bool Take(platform::RgbFrame& frame, int64_t* cameraMs = nullptr);
    int64_t DroppedFrames() const;
    int64_t PutFrames() const;

private:
    mutable std::mutex m_mutex;
    platform::RgbFrame m_frame;
    int64_t m_cameraMs = 0;
    bool m_fresh = false;
    int64_t m_dropped = 0;
    int64_t m_put = 0;
};
