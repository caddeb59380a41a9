#pragma once
// What the capture frame's status bar shows: the eleven panes' texts, colours and visibility,
// the state picture and the recording progress bar, computed from a snapshot of the tracking
// filter once a second. The frame only paints what this holds.
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

// Pane indices in the status bar (5 is the bar's own hidden separator).
enum CaptureStatusPane : int {
    STATUS_MAKER = 0,
    STATUS_PICTURE = 1,
    STATUS_RATE = 2,
    STATUS_DVR = 3,
    STATUS_PROGRESS = 4,
    STATUS_SEPARATOR = 5,
    STATUS_MESSAGE = 6,
    STATUS_FRAMES = 7,
    STATUS_RECORD_LINE = 8,
    STATUS_PAUSE_LINE = 9,
    STATUS_CLOCK = 10,
    STATUS_FPS = 11,
    STATUS_PANE_COUNT = 12,
};
inline constexpr int kStatusPaneIds[STATUS_PANE_COUNT] = {50145, 50147, 50148, 50149, 50150, 0,
                                                          50156, 50151, 50152, 50153, 50154, 50155};

// The state picture: a cassette of 27 x 15 pixels.
enum StatusBitmap : int { IDB_RECORDING = 139, IDB_IDLE = 141, IDB_ARMED = 142 };
enum class ProgressBrush { Grey, LightGreen, Yellow };

inline constexpr const char* kRecordingDisabledText =
    "Recording disabled \u2013 the detected objects are unreasonably large. Adjust threshold setting.";
inline constexpr const char* kRecordingEnabledText = "Recording enabled";
inline constexpr const char* kLinesOffText = "   ";

// "%02u:%02u:%02u" (style 2: "%02u hr %02u min") of the whole seconds; NaN and negative
// values count as 0, values beyond the unsigned range as its largest value.
std::string FormatDuration(double seconds, int style);
// KB below 1 MiB, MB below 1 GiB, else GB, one decimal.
std::string FormatByteCount(double bytes);
// "%I:%M:%S %p" in the C locale, so AM and PM show whatever the user's locale.
std::string FormatClockTime(const struct tm& local);
// "%3.1f fps".
std::string FormatRate(double fps);

// What the refresh reads from the filter and the frame.
struct StatusSnapshot {
    bool outputAvi = false, outputDvt = false, aviActive = false, dvtActive = false;
    bool filterArmed = false, recording = false, paused = false;
    bool frameArmed = false;
    bool recordingEnabled = true;
    bool shrunk = false;
    std::string aviTitle, dvtTitle;
    double recordedSeconds = 0, remainingSeconds = 0;
    double recordedBytes = 0, freeBytes = 0;
    int delayed = 0, dropped = 0;
    bool recordLine = false, pauseLine = false;
    double fps = 0;
    struct tm localTime { };
};

struct StatusPaneState {
    std::string text;
    bool visible = true;
    bool red = false;  // red background instead of the theme's
};

class CStatusModel {
public:
    CStatusModel();

    // One refresh. Tells whether the remote pause line came on or went off while the frame
    // was armed and recording (the caller logs C138 or C139 with the file name).
    struct Changes {
        bool remotePaused = false;
        bool remoteResumed = false;
    };
    Changes Refresh(const StatusSnapshot& s);

    const StatusPaneState& Pane(int index) const { return m_panes[index]; }
    void SetText(int index, const std::string& text) { m_panes[index].text = text; }
    void Show(int index, bool visible) { m_panes[index].visible = visible; }
    bool IsVisible(int index) const { return m_panes[index].visible; }
    void SetRed(int index, bool red) { m_panes[index].red = red; }

    int GetBitmap() const { return m_bitmap; }
    ProgressBrush GetBrush() const { return m_brush; }
    int GetPercent() const { return m_percent; }
    bool IsBarShown() const { return m_barShown; }
    bool GetBlink() const { return m_blink; }

    // The message pane's width follows the armed or the not-armed layout.
    void SetArmedLayout(bool armed) { m_armedLayout = armed; }
    bool IsArmedLayout() const { return m_armedLayout; }

private:
    StatusPaneState m_panes[STATUS_PANE_COUNT];
    int m_bitmap = IDB_IDLE;
    ProgressBrush m_brush = ProgressBrush::Grey;
    int m_percent = 0;
    bool m_barShown = false;
    bool m_blink = false;
    bool m_messageShownEmpty = true;
    unsigned m_enabledCounter = UINT_MAX;
    bool m_armedLayout = false;
};

// Widths in pixels of the message pane (6) and of the progress pane (4) from the client width
// and the other panes' widths (index by CaptureStatusPane); never below 0.
int MessagePaneWidth(bool shrunk, bool armedLayout, int clientWidth, const int widths[STATUS_PANE_COUNT]);
int ProgressPaneWidth(int clientWidth, const int widths[STATUS_PANE_COUNT]);
