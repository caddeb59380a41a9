#pragma once
// A V4L2 video capture device as a camera source: YUYV frames become RGB24 (BT.601), MJPEG
// frames are decoded with TurboJPEG. Controls map to the V4L2 user controls; exposure is
// presented as the shutter exponent e = round(log2(seconds)), -11..-5.
#include "platform/tracker/CameraSource.h"

#include <vector>

namespace platform {

struct V4l2Device {
    std::string path;  // /dev/videoN
    std::string card;  // VIDIOC_QUERYCAP card name
};

// Video capture nodes (metadata nodes skipped) in numeric order of N.
std::vector<V4l2Device> ListV4l2CaptureDevices();

class V4l2Camera : public ICameraSource {
public:
    explicit V4l2Camera(V4l2Device device);
    ~V4l2Camera() override;

    std::string FriendlyName() const override { return m_device.card; }
    FrameFormat Format() const override { return {m_width, m_height}; }
    bool Start() override;
    void Stop() override;
    bool Grab(RgbFrame& frame, int64_t& cameraMs) override;
    double FramesPerSecond() const override { return m_fps; }
    bool QueryControl(CameraControl control, ControlRange& range) override;
    bool GetControl(CameraControl control, int& value, bool& automatic) override;
    bool SetControl(CameraControl control, int value, bool automatic) override;

    // Shutter exponent of an exposure in 100 us units, clamped to -11..-5.
    static int ExposureExponent(int hundredMicroseconds);
    static int ExposureUnits(int exponent);
    // YUYV (4:2:2) to RGB24 with BT.601 limited-range coefficients.
    static void YuyvToRgb(const uint8_t* yuyv, int width, int height, size_t stride, uint8_t* rgb);

private:
    bool Open();
    void Close();

    V4l2Device m_device;
    int m_fd = -1;
    int m_width = 640;
    int m_height = 480;
    uint32_t m_pixelFormat = 0;
    size_t m_stride = 0;
    double m_fps = 30.0;
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };
    std::vector<Buffer> m_buffers;
    bool m_streaming = false;
    void* m_tj = nullptr;
    int64_t m_firstUs = -1;
};

}  // namespace platform
