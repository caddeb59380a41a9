#pragma once
// The camera's picture controls (0..255, and the exposure in the device's units) as the capture
// graph gives them: the settings pane edits them and the settings file keeps them.
class ICameraSettings {
public:
    virtual ~ICameraSettings() = default;
    virtual bool GetAutoContrast() = 0;
    virtual void SetAutoContrast(bool on) = 0;
    virtual bool GetAutoBrightness() = 0;
    virtual void SetAutoBrightness(bool on) = 0;
    virtual void ApplyContrastMode() = 0;
    virtual void ApplyExposureMode() = 0;
    virtual void ApplyBrightnessMode() = 0;
    virtual int GetContrast() = 0;
    virtual void SetContrast(int value, bool automatic) = 0;
    virtual int GetExposure() = 0;
    virtual void SetExposure(int value, bool automatic) = 0;
    virtual int GetBrightness() = 0;
    virtual void SetBrightness(int value, bool automatic) = 0;
    virtual int GetSharpness() = 0;
    virtual void SetSharpness(int value) = 0;
    virtual int GetSaturation() = 0;
    virtual void SetSaturation(int value) = 0;
    // Brightness, contrast, exposure, saturation and sharpness back to the camera's defaults.
    virtual void ResetControls() = 0;
};
