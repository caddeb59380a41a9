#pragma once
// Types shared by the stand-in tracking filter, its camera sources and the capture program.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// RGB24, top row first, no row padding.
struct RgbFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    void Resize(int w, int h)
    {
        width = w;
        height = h;
        rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
    }
    uint8_t* Pixel(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t* Pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

struct FrameFormat {
    int width = 0;
    int height = 0;
};

// Messages the filter posts to its notify window (WM_USER + n; the numbers stay).
inline constexpr int WM_USER_BASE = 0x0400;
inline constexpr int WM_DVR_EVENT = WM_USER_BASE + 1;
inline constexpr int WM_BACKGROUND_READY = WM_USER_BASE + 2;
inline constexpr int WM_CLOCK_STATUS = WM_USER_BASE + 3;
inline constexpr int WM_REMOTE_IGNORED = WM_USER_BASE + 4;
inline constexpr int WM_FILE_NAME_CHANGED = WM_USER_BASE + 5;
inline constexpr int WM_WIZARD_FINISHED = WM_USER_BASE + 6;

// WM_DVR_EVENT values.
inline constexpr int DVR_EVENT_FAT32_LIMIT = -1;
inline constexpr int DVR_EVENT_STOPPED = 0;
inline constexpr int DVR_EVENT_STARTED = 1;
inline constexpr int DVR_EVENT_LOW_DISK_STOP = 2;
inline constexpr int DVR_EVENT_NO_DISK_INFO = 3;
inline constexpr int DVR_EVENT_NUMBER_LIMIT = 4;
inline constexpr int DVR_EVENT_LOW_DISK_START = 5;
inline constexpr int DVR_EVENT_DATE_CHANGED = 6;
// The recording folder vanished during a take (a pulled drive, a deleted folder): stopped.
inline constexpr int DVR_EVENT_FOLDER_LOST = 7;
// Not started: the recording folder is missing or no file can be made in it.
inline constexpr int DVR_EVENT_FOLDER_UNWRITABLE = 8;
// The video file of a running take was closed at the disk reserve; the DVT goes on.
inline constexpr int DVR_EVENT_VIDEO_ENDED = 9;

// WM_CLOCK_STATUS values.
inline constexpr int CLOCK_RECORDING_DISABLED = 0;
inline constexpr int CLOCK_RECORDING_ENABLED = 1;
inline constexpr int CLOCK_LOST = 2;
inline constexpr int CLOCK_FOUND = 3;

// WM_REMOTE_IGNORED values.
inline constexpr int REMOTE_IGNORED_START = 0;
inline constexpr int REMOTE_IGNORED_PAUSE = 1;
inline constexpr int REMOTE_IGNORED_STOP = 2;

// Where the filter's messages go. Post never blocks, may be called from any thread and keeps
// the order of the calls.
class ITrackerNotifySink {
public:
    virtual ~ITrackerNotifySink() = default;
    virtual void Post(int message, intptr_t wParam) = 0;
};

}  // namespace platform
