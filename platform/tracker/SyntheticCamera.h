#pragma once
// A test-pattern camera: 640 x 480 RGB24 at 30 fps. Frame k is a pure function of k: a
// light-grey textured background and a dark disc of radius 20 on a Lissajous path, carrying a
// red, a green and a blue spot for the LED and marker modes. Its time is k * 1000 / 30 ms.
#include "platform/tracker/CameraSource.h"

namespace platform {

class SyntheticCamera : public ICameraSource {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kFps = 30;
    static constexpr int kDiscRadius = 20;
    static constexpr const char* kName = "synthetic";

    SyntheticCamera();

    std::string FriendlyName() const override { return kName; }
    FrameFormat Format() const override { return {kWidth, kHeight}; }
    bool Start() override { return true; }
    void Stop() override { }
    bool Grab(RgbFrame& frame, int64_t& cameraMs) override;
    double FramesPerSecond() const override { return kFps; }
    bool QueryControl(CameraControl control, ControlRange& range) override;
    bool GetControl(CameraControl control, int& value, bool& automatic) override;
    bool SetControl(CameraControl control, int value, bool automatic) override;

    // Frame k into frame; the disc's centre of frame k.
    static void Render(int64_t k, RgbFrame& frame);
    static void DiscCentre(int64_t k, double& x, double& y);
    static int64_t CameraMs(int64_t k) { return k * 1000 / kFps; }

    int64_t NextFrameNumber() const { return m_next; }

private:
    int64_t m_next = 0;
    int m_values[5];
    bool m_auto[5];
};

}  // namespace platform
