#pragma once
// The tracking filter's background image file as the background targets load it, on a filter
// of a given frame size: the road one uses the camera's 640 x 480 frames, the fast one small
// frames, so that inputs of 12 + 16 x 12 x 3 bytes load where the camera's need 921,612.
#include "fuzz/FuzzSupport.h"
#include "platform/tracker/TrackerFilter.h"
#include "platform/tracker/TrackerTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

inline constexpr platform::FrameFormat kSmallBackground {16, 12};

// A frame of the small size with a fixed pattern.
inline platform::RgbFrame SmallBackgroundFrame()
{
    platform::RgbFrame frame;
    frame.Resize(kSmallBackground.width, kSmallBackground.height);
    for (size_t i = 0; i < frame.rgb.size(); ++i)
        frame.rgb[i] = static_cast<uint8_t>(i * 7);
    return frame;
}

// Loads the input as the settings load does, on a filter whose background is the frame: a file
// that loads must give back the image it holds and survive a save and a second load unchanged;
// a file that does not load must leave the previous background as it was.
inline void CheckBackgroundFile(const uint8_t* data, size_t size, platform::RgbFrame& frame)
{
    platform::TrackerFilter filter;
    filter.StartProcessing();
    filter.CaptureBackground();
    filter.ProcessFrame(frame, 0);
    const std::vector<uint8_t> before = filter.CopyBackgroundImage();

    const std::string path = InputFile("background.bin", data, size);
    if (!filter.LoadBackground(path)) {
        FUZZ_CHECK(filter.CopyBackgroundImage() == before);
        return;
    }
    FUZZ_CHECK(size == 12 + size_t(frame.width) * size_t(frame.height) * 3);
    const std::vector<uint8_t> loaded = filter.CopyBackgroundImage();
    const std::string again = ProcessFolder() + "again.bin";
    FUZZ_CHECK(filter.SaveBackground(again));
    FUZZ_CHECK(ReadBytes(again) == std::string(reinterpret_cast<const char*>(data), size));
    platform::TrackerFilter other;
    other.ProcessFrame(frame, 0);
    FUZZ_CHECK(other.LoadBackground(again));
    FUZZ_CHECK(other.CopyBackgroundImage() == loaded);
}

}  // namespace fuzzsupport
