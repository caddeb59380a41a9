#include "capture/model/CaptureCommands.h"

namespace {

// The frame base's theme, bar-option, Customize and layout commands (46005 Text Below Toolbar
// Icons, 46010/46062/46009 themes, 46067 Hide Window Title Bars, 46004 Customize, 46011 to 46015
// and 46065/46066/46012 layouts): they follow the same rule as the pane commands.
constexpr int kFrameWindowCommands[] = {46005, 46010, 46062, 46009, 46067, 46004, 46011,
                                        46014, 46015, 46013, 46065, 46066, 46012};

bool IsFrameWindowCommand(int id)
{
    for (int c : kFrameWindowCommands)
        if (c == id)
            return true;
    return false;
}

}  // namespace

std::optional<bool> CaptureCommandEnabled(int id, const CaptureCommandState& s)
{
    const bool idle = !s.filterArmed && !s.recording;
    switch (id) {
    case ID_FILE_SAVE_SETTINGS:
    case ID_FILE_SAVE_SETTINGS_AS:
    case ID_FILE_DATA_FOLDERS:
    case ID_FILE_DATE_TIME:
    case ID_HELP_MANUAL:
    case ID_HELP_UPDATE:
        return idle;
    case ID_FILE_VIDEO_LIBRARY:
    case ID_FILE_LOAD_SETTINGS:
    case ID_FILE_FACTORY_SETTINGS:
    case ID_FILE_EQUIPMENT:
    case ID_VIEW_VIDEO:
    case ID_VIEW_PROPERTIES:
    case ID_VIEW_ARENA:
    case ID_VIEW_MESSAGES:
    case ID_CAPTURE_APP_ABOUT:
        return idle && !s.wizardOpen;
    case ID_VIEW_VIDEO_SIZE:
        return idle && s.hasCamera;
    case ID_TRACKER_CONTOUR:
    case ID_TRACKER_LED:
    case ID_TRACKER_COLORS:
        return !s.recording && !s.wizardOpen && !s.frameArmed && s.hasCamera;
    case ID_TRACKER_WIZARD:
        return !s.recording && !s.frameArmed && s.hasCamera;
    case ID_SHRINK_EXPAND:
        if (s.recording || s.frameArmed)
            return false;
        // Expanding again is always possible; shrinking needs a picture that can be recorded
        // under the equipment's control.
        return s.shrunk ||
            (s.hasCamera && s.outputAviOrDvt && s.recordingEnabled && s.clockPresent && s.equipmentMode == 0);
    default:
        break;
    }
    if (IsFrameWindowCommand(id))
        return idle && !s.wizardOpen;
    return std::nullopt;
}
