#pragma once
// The capture program's settings file: a "Version=5" text of one "key=value" line per setting of
// the tracking filter and the camera, the arena's look and the zones block (ZonesBlock.h).
// Versions 1 to 4 of older installations are still read.
//
// Lines are read by position; only the prefix line's key is looked at. Readers take the value
// after the first "=" and accept CRLF. A damaged value (no "=" or no number) or a missing line
// keeps the setting's current value and is reported, and the rest of the file still loads.
// Writing goes through a temporary file and a rename with LF line ends, so a failed save keeps
// the previous file.
#include "capture/model/ArenaSurf.h"
#include "capture/model/CameraSettings.h"
#include "platform/tracker/TrackerFilter.h"

#include <istream>
#include <string>
#include <vector>

// The video view's side of the arena: its surface (the look written in the file) and its zone
// surfaces, which are rebuilt from the filter after the zones block has been read.
class ISettingsArena {
public:
    virtual ~ISettingsArena() = default;
    // A surface exists and the filter holds at least one zone.
    virtual bool IsArenaDefined() = 0;
    // The arena surface; null when the view has none.
    virtual VDX_BasicZOISurf* GetArenaSurface() = 0;
    // Empties the view's arena (the filter is not told).
    virtual void DeleteArena() = 0;
    // A new empty arena in the filter and in the view.
    virtual void CreateArena() = 0;
    // The zones block has been read into the filter: the view rebuilds its zone surfaces from
    // it with no zone selected, redraws the overlay and leaves arena mode.
    virtual void ZonesRead() = 0;
};

// An arena without a view: the look kept in a surface of its own, the zones only in the filter.
class CFilterArena : public ISettingsArena {
public:
    explicit CFilterArena(platform::TrackerFilter* filter) : m_filter(filter) { }
    void SetFilter(platform::TrackerFilter* filter) { m_filter = filter; }
    bool IsArenaDefined() override;
    VDX_BasicZOISurf* GetArenaSurface() override { return m_surface.get(); }
    void DeleteArena() override;
    void CreateArena() override;
    void ZonesRead() override { }

private:
    platform::TrackerFilter* m_filter;
    std::unique_ptr<VDX_ArenaSurf> m_surface = std::make_unique<VDX_ArenaSurf>();
};

inline constexpr int kSettingsVersion = 5;

enum class SettingsHeader {
    Good,
    Truncated,  // the file ends before its two header lines: C904
    Foreign,  // not "Version=" with one digit 1..5, then a line starting "Mode=": C109
};
// Reads the first two lines of in.
SettingsHeader CheckSettingsHeader(std::istream& in);

struct SettingsReadResult {
    int version = 0;
    // The tracker mode of line 2 (0 when outside 0..3); the caller switches to it.
    int mode = 0;
    // One text per damaged or missing line and per skipped zone; empty when all went well.
    std::vector<std::string> problems;
};

// Applies a whole file (header included; CheckSettingsHeader has accepted it) to the filter,
// the camera and the arena. The caller holds the filter's lock. camera and arena may be null.
// The filter's tracker mode is set to 0; the mode read comes back.
SettingsReadResult ReadSettings(std::istream& in, platform::TrackerFilter& filter, ICameraSettings* camera,
                                ISettingsArena* arena);

// The version-5 text, every value fetched now; the arena's lines and zones block only when the
// arena is defined.
std::string WriteSettingsText(platform::TrackerFilter& filter, ICameraSettings* camera,
                              ISettingsArena* arena);

// The factory settings of the filter and the camera (tracker mode and arena are the caller's).
void RestoreFactoryDefaults(platform::TrackerFilter& filter, ICameraSettings* camera);

// ITU-R BT.601, each component computed in floating point and clamped to 0..255.
platform::Rgb YuvToRgb(int y, int u, int v);

// A name whose background path (last three characters "bin") would be the name itself, or which
// is too short to derive one, is refused: saving would overwrite the settings with the image.
bool IsUsableSettingsPath(const std::string& path);
