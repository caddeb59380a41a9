#pragma once
// Writes a small, realistic recording into a folder: "sample.zqx" (spike channels with
// units, two event channels, strobed tracking words of a walking animal at 30 frames per
// second, one continuous channel), "sample.avi" (MJPEG, a moving dot, a "zqxn" timestamp
// after every frame) and "sample.vkj", a project pairing them with a few markers.

#include <cstdint>
#include <string>

namespace sample {

struct Options {
    double seconds = 20.0;
    int width = 320;
    int height = 240;
    bool writeProject = true;
};

constexpr double kTimestampFrequency = 40000.0;
constexpr double kFramesPerSecond = 30.0;

// Frame i's timestamp in ticks (the first frame comes half a second into the recording).
int64_t FrameTicks(int frame);
// Where the animal is in frame i, in video pixels (rows counted from the top).
void AnimalPosition(int frame, const Options& options, double& x, double& y);

// Creates the folder when needed and writes the three files, replacing older ones.
// False with a reason in *error.
[[nodiscard]] bool WriteSampleRecording(const std::string& folder, const Options& options = {},
                                        std::string* error = nullptr);

}  // namespace sample
