#pragma once
// Vistrel's settings for the whole run: read from the key store at start, written at exit
// under HKCU\Software\Zentor Inc\Vistrel. Colours are 0x00BBGGRR.
#include <cstdint>
#include <string>
#include <vector>

namespace vistrel {

struct VistrelSettings {
    int32_t MaxTailLength = 200;
    bool DrawArrows = false;
    bool FitToWindow = false;
    int32_t LineWidth = 2;
    int32_t AxisLineWidth = 1;
    int32_t MarkerPtSize = 1;
    int32_t CurrPtMarkerPtSize = 15;
    bool Fade = true;
    bool DrawGrid = true;
    int32_t GridSpacing = 32;
    bool AutoScroll = false;
    int32_t TailDrawEvery = 1;
    double MotionRangeSecs = 30.0;
    int32_t WhichDI = 0;

    uint32_t BackgroundColor = 0x000000;
    uint32_t Color1 = 0x0000FF;
    uint32_t Color2 = 0x00FF00;
    uint32_t Color3 = 0xFF0000;
    uint32_t PointColor = 0xFF0000;
    uint32_t AxesColor = 0xFFFFFF;
    uint32_t GridLineColor = 0x008000;
    uint32_t MotionLevelBkColor = 0x400000;
    uint32_t MotionLevelLineColor = 0xFFFFFF;
    uint32_t MotionLevelGridColor = 0xFFC0C0;

    void Load();
    [[nodiscard]] bool Save() const;
};

// The main frame's placement, section "Window Size".
struct WindowPlacementValues {
    int left = 10, top = 10, right = 790, bottom = 590;
    bool maximised = false;
};
// "Rect" read as four integers; the default when missing, empty or short of numbers.
WindowPlacementValues LoadWindowPlacement();
// An available screen area, right and bottom exclusive.
struct ScreenArea {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// The placement moved (and shrunk when larger) into the screen that shows most of it, or into
// the first screen when none shows any.
WindowPlacementValues OntoScreens(const WindowPlacementValues& p, const std::vector<ScreenArea>& screens);
[[nodiscard]] bool SaveWindowPlacement(const WindowPlacementValues& p);
// Tells at start, in one message, each values file of the settings that cannot be read whole
// and is replaced at exit (random bytes, far too large), with its reason.
void TellSettingsNotRead();
// Saves the settings when the program ends and tells, in one message, what could not be saved:
// each key store file that stands in the way (a FIFO, a device, a folder, a link) or whose write
// failed (a full disk, a read-only folder, the file-size limit), with its reason.
// placementSaved: whether the frame could save its placement.
void SaveAtExit(const VistrelSettings& settings, bool placementSaved);
std::string FormatRect(int left, int top, int right, int bottom);

}  // namespace vistrel
