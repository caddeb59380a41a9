#pragma once
// Picture controls kept in memory, for reading and writing capture settings files without a
// camera: what is set is what is got, and the reset goes back to the middle of the range.
#include "capture/model/CameraSettings.h"

namespace testsupport {

struct FakeCameraSettings : ICameraSettings {
    bool autoContrast = true, autoBrightness = true;
    int contrast = 128, brightness = 128, sharpness = 128, saturation = 128, exposure = -5;
    int resets = 0;
    bool GetAutoContrast() override { return autoContrast; }
    void SetAutoContrast(bool on) override { autoContrast = on; }
    bool GetAutoBrightness() override { return autoBrightness; }
    void SetAutoBrightness(bool on) override { autoBrightness = on; }
    void ApplyContrastMode() override { }
    void ApplyExposureMode() override { }
    void ApplyBrightnessMode() override { }
    int GetContrast() override { return contrast; }
    void SetContrast(int v, bool) override { contrast = v; }
    int GetExposure() override { return exposure; }
    void SetExposure(int v, bool) override { exposure = v; }
    int GetBrightness() override { return brightness; }
    void SetBrightness(int v, bool) override { brightness = v; }
    int GetSharpness() override { return sharpness; }
    void SetSharpness(int v) override { sharpness = v; }
    int GetSaturation() override { return saturation; }
    void SetSaturation(int v) override { saturation = v; }
    void ResetControls() override
    {
        ++resets;
        contrast = brightness = sharpness = saturation = 128;
        exposure = -5;
    }
};

}  // namespace testsupport
