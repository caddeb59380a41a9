#pragma once
// Command ids of the capture program's main frame (menus, toolbars and saved settings keep these
// numbers), its toolbar resources, and when each frame command is enabled.
#include <optional>

enum CaptureCommand : int {
    // File
    ID_FILE_VIDEO_LIBRARY = 32777,
    ID_FILE_SAVE_SETTINGS = 32773,
    ID_FILE_SAVE_SETTINGS_AS = 32774,
    ID_FILE_LOAD_SETTINGS = 32775,
    ID_FILE_FACTORY_SETTINGS = 32776,
    ID_FILE_DATA_FOLDERS = 32829,
    ID_FILE_EQUIPMENT = 32830,
    ID_FILE_DATE_TIME = 32898,
    // View: the pane commands carry the panes' identifiers.
    ID_VIEW_PROPERTIES = 901,
    ID_VIEW_VIDEO = 902,
    ID_VIEW_ARENA = 903,
    ID_VIEW_MESSAGES = 46063,
    ID_VIEW_VIDEO_SIZE = 32837,
    // DVR
    ID_DVR_ARM = 32812,
    ID_DVR_RECORD = 32813,
    ID_DVR_PAUSE = 32814,
    ID_DVR_STOP = 32815,
    // Tracker
    ID_TRACKER_CONTOUR = 32820,
    ID_TRACKER_LED = 32821,
    ID_TRACKER_COLORS = 32822,
    ID_TRACKER_WIZARD = 32823,
    // Help and the top-level button
    ID_HELP_MANUAL = 32891,
    ID_HELP_UPDATE = 32892,
    ID_CAPTURE_APP_ABOUT = 57664,
    ID_SHRINK_EXPAND = 32897,
};

// Toolbar resources; "View" only serves as the View menu's torn-off bar.
inline constexpr int IDR_TOOLBAR_FILE = 134;
inline constexpr int IDR_TOOLBAR_DVR = 143;
inline constexpr int IDR_TOOLBAR_TRACKER = 156;
inline constexpr int IDR_TOOLBAR_VIEW = 191;

// What the frame commands' enabled rules read.
struct CaptureCommandState {
    bool filterArmed = false;  // the filter is armed
    bool recording = false;  // a recording runs
    bool frameArmed = false;  // the frame's own armed flag
    bool wizardOpen = false;  // a wizard run is under way
    bool hasCamera = false;  // a capture graph with a camera exists
    bool shrunk = false;
    bool outputAviOrDvt = false;  // AVI or DVT output switched on
    bool recordingEnabled = false;  // the filter's recording-enabled flag
    bool clockPresent = false;
    int equipmentMode = 0;  // 0: the equipment controls capture
};

// The enabled state of a frame command; none for commands whose rule lives with their feature
// (recording, Exit, unknown ids).
std::optional<bool> CaptureCommandEnabled(int id, const CaptureCommandState& s);
