#pragma once
// Arming and recording: the Arm, Record, Pause and Stop commands with their gates and refusals,
// the filter's reports (recording events, clock, remote commands while not armed, background,
// next file name), the settings lock while armed or recording, the next file name, and the
// once-a-second status refresh. The frame supplies the few things only its windows know
// (IRecordingFrame) and paints the status model.
#include "capture/model/StatusModel.h"
#include "platform/tracker/TrackerFilter.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// The program's wrapper of the filter's recording operations. Without a filter the queries
// answer false (or 0) and the operations do nothing.
class CDvrTracker {
public:
    using FilterSource = std::function<platform::TrackerFilter*()>;
    explicit CDvrTracker(FilterSource source) : m_source(std::move(source)) { }

    bool IsArmed();
    bool IsRecording();
    bool IsPaused();
    void StartRecording();
    void BeginArmedWait();
    void CancelArm();
    void ConfirmStart();
    void StopRecording();
    void MarkRecordingStart();
    double GetRecordedBytes();
    double GetFreeDiskBytes();
    double GetRecordedSeconds();
    double GetRemainingSeconds();
    float GetActualFps();
    int GetDelayedFrames();
    int GetDroppedFrames();
    std::string GetCurrentAviPath();
    std::string GetCurrentDvtPath();
    std::string GetCurrentAviTitle();
    std::string GetCurrentDvtTitle();
    std::string GetRecordingFolder();

    // 0 none, 1 Object Contour, 2 LED, 3 Reflective Colors; other values are only stored.
    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    void SetRecordingEnabled(bool on) { m_recordingEnabled = on; }
    bool IsRecordingEnabled() const { return m_recordingEnabled; }
    void SetClockPresent(bool on) { m_clockPresent = on; }
    bool IsClockPresent() const { return m_clockPresent; }

    platform::TrackerFilter* Filter() const { return m_source ? m_source() : nullptr; }

private:
    FilterSource m_source;
    int m_mode = 0;
    bool m_recordingEnabled = true;
    bool m_clockPresent = true;
};

// What the recording control asks of the frame and its panes.
class IRecordingFrame {
public:
    virtual ~IRecordingFrame() = default;
    // A capture graph with a camera exists.
    virtual bool HasCamera() const = 0;
    // A freehand zone is still being entered in the video view.
    virtual bool IsCreatingPolygon() const = 0;
    // The wizard pane is open, on either of its pages.
    virtual bool IsWizardOpen() const = 0;
    virtual bool IsShrunkLayout() const = 0;
    virtual const std::string& GetEquipment() const = 0;
    // Settings that must not change while armed or recording become read-only, and back.
    virtual void LockSettingsPanes() = 0;
    virtual void UnlockSettingsPanes() = 0;
    // The video view and the arena pane drop their zone selection and editing state.
    virtual void ClearZoneSelection() = 0;
    // The settings grid's "Next Available" item, when the grid exists.
    virtual void ShowNextFileName(const std::string& name) = 0;
    // The settings grid's background items after a background was taken.
    virtual void OnBackgroundReady(bool valid) = 0;
    // The status model changed: repaint (and lay out) the status bar.
    virtual void RedrawStatusBar() = 0;
};

// Panes that take part in recording (settings, arena, video) implement what concerns them; the
// frame asks every open pane.
class IRecordingPane {
public:
    virtual ~IRecordingPane() = default;
    // Settings that must not change while armed or recording become read-only, and back.
    virtual void LockForRecording() { }
    virtual void UnlockAfterRecording() { }
    // The settings grid's "Next Available" item.
    virtual void ShowNextFileName(const std::string&) { }
    // The settings grid's background items once a background was taken.
    virtual void OnBackgroundReady(bool) { }
    // Zone selection and editing state are dropped when arming or starting.
    virtual void ClearZoneSelection() { }
    // A freehand zone is still being entered.
    virtual bool IsCreatingPolygon() const { return false; }
};

// The equipment texts with which capture drives the equipment (so it is never armed).
bool IsEquipmentControlledByCapture(const std::string& equipment);

// The command states of the "&DVR" menu and of the commands that wait for idle.
struct DvrCommandStates {
    bool armEnabled = false, armChecked = false;
    bool recordEnabled = false, recordChecked = false;
    bool pauseEnabled = false, pauseChecked = false;
    bool stopEnabled = false;
    bool idleOnlyEnabled = false;  // user manual, update
};

// The clock-lost box; it ends with the maker's support address.
std::string ClockLostBoxText();
extern const char* const kSupportAddress;

class CRecordingControl {
public:
    CRecordingControl(CDvrTracker& tracker, IRecordingFrame& frame);

    // --- Commands ---
    void OnArm();
    void OnRecord();
    void OnPause();
    void OnStop();
    DvrCommandStates GetCommandStates();

    // --- Reports of the filter ---
    void OnDvrEvent(intptr_t wParam);
    void OnClockStatus(intptr_t wParam);
    void OnRemoteIgnored(intptr_t wParam);
    void OnBackgroundReady();
    void OnFileNameChanged();

    // --- Shared with the frame and the panes ---
    void ToggleArm();
    void CheckOutOfSynch();
    void StopRecording();
    void ResetAfterStop();
    // The name the next recording takes, without folder and extension; "N/A" when all 999
    // numbers are taken.
    std::string GetNextFileName();
    bool IsArmed() const { return m_armed; }
    // Clears the armed flag without a disarm (the close of an armed frame).
    void ForgetArmed() { m_armed = false; }
    const std::string& GetCurrentAviPath() const { return m_aviPath; }
    const std::string& GetCurrentDvtPath() const { return m_dvtPath; }

    // --- Status bar ---
    // The once-a-second refresh at the given local time.
    void RefreshStatus(const struct tm& localTime);
    // Shows or hides the maker, pause-line and clock panes together.
    void ShowClockPanes(bool show);
    CStatusModel& Status() { return m_status; }

private:
    platform::TrackerFilter* Filter() const { return m_tracker.Filter(); }
    void LogRecordingEvent(const char* code);
    void LogRecordingEnd(const char* code);
    std::string LoggedFileName();
    void ShowBox(const std::string& text);
    void ShowRecordingRate();
    void KeepCurrentPaths();
    // Full path of the file the next start would write; empty when there is none.
    std::string NextFilePath();
    void RefuseForLowDiskSpace();
    // The free space and the space a take needs, beside a refusal for low disk space.
    void LogSpaceNeeded();
    // Tells the user when no file can be made in the recording folder.
    bool RefuseForUnwritableFolder();
    // Tells the user, naming the folder, when the recording folder is gone.
    bool RefuseForMissingFolder(const char* boxText);
    void LogDiskSpace();
    bool StartLocalRecording();
    void BeginRecording();
    void RefreshNextFileName();

    CDvrTracker& m_tracker;
    IRecordingFrame& m_frame;
    CStatusModel m_status;
    bool m_armed = false;
    std::string m_aviPath, m_dvtPath;
};
