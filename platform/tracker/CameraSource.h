#pragma once
// A camera as the capture graph reads it: RGB24 frames with the camera's own time, and the
// picture controls with their device ranges.
#include "platform/tracker/TrackerTypes.h"

#include <memory>
#include <string>

namespace platform {

enum class CameraControl { Brightness, Contrast, Saturation, Sharpness, Exposure };

struct ControlRange {
    int minimum = 0;
    int maximum = 0;
    int defaultValue = 0;
};

class ICameraSource {
public:
    virtual ~ICameraSource() = default;
    virtual std::string FriendlyName() const = 0;
    virtual FrameFormat Format() const = 0;
    // Starts streaming; false when the device cannot deliver frames.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // The next frame and its time in camera milliseconds; false when none could be read.
    // A device blocks until its frame arrives; the synthetic camera answers at once.
    virtual bool Grab(RgbFrame& frame, int64_t& cameraMs) = 0;
    // Nominal frames per second.
    virtual double FramesPerSecond() const = 0;

    // Picture controls; false when the device has no such control.
    virtual bool QueryControl(CameraControl control, ControlRange& range) = 0;
    virtual bool GetControl(CameraControl control, int& value, bool& automatic) = 0;
    virtual bool SetControl(CameraControl control, int value, bool automatic) = 0;
};

// The camera to use: "synthetic" gives the synthetic camera; any other name the last V4L2
// capture device whose card name equals it exactly. Null when there is none.
std::unique_ptr<ICameraSource> FindCamera(const std::string& friendlyName);

// The wanted name: $ZENT_CAMERA when set and not empty, else "DFK 21F04".
std::string WantedCameraName();

}  // namespace platform
