#pragma once
// The main window of VidarraCapture: start-up sequence, timers with the day-change rule, the
// capture graph with the tracking filter, the filter's posted messages, and closing (which waits
// for a running recording to stop).
#include "capture/app/DisplayService.h"
#include "capture/app/RecordingFrameLink.h"
#include "capture/app/VidarraGraph.h"
#include "capture/model/CaptureClock.h"
#include "capture/model/CaptureConfig.h"
#include "capture/model/RecordingControl.h"
#include "capture/model/SettingsFile.h"
#include "capture/ui/CaptureStatusBar.h"
#include "framework/widgets/ZentMainFrame.h"
#include "platform/tracker/TrackerTypes.h"

#include <QEvent>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class CVideoPane;
class CArenaZonesPropPane;
class IArenaView;
class CVideoView;
class CVideoViewHost;

// Command ids of the capture frame.
enum CaptureCommand : int {
    ID_CAPTURE_APP_ABOUT = 57664,
    ID_VIEW_VIDEO = 32832,
    ID_VIEW_MESSAGES = 32835,
    // Settings file.
    ID_SAVE_SETTINGS = 32773,
    ID_SAVE_SETTINGS_AS = 32774,
    ID_LOAD_SETTINGS = 32775,
    ID_RESTORE_FACTORY_SETTINGS = 32776,
    // The "&DVR" menu.
    ID_DVR_ARM = 32812,
    ID_DVR_RECORD = 32813,
    ID_DVR_PAUSE = 32814,
    ID_DVR_STOP = 32815,
    ID_VIEW_PROPERTIES = 901,
    // The video library and the folder and equipment dialogs (MainFrameLibrary.cpp).
    ID_VIDEO_LIBRARY = 32777,
    ID_CHANGE_DATA_FOLDERS = 32829,
    ID_EXTERNAL_EQUIPMENT = 32830,
};

// Timers of the capture frame.
inline constexpr unsigned TIMER_STATUS = 100;  // every second
inline constexpr unsigned TIMER_HOUR = 102;  // every hour
inline constexpr unsigned TIMER_MINUTE = 103;  // every minute

// The frame's resource id and title.
inline constexpr int IDR_CAPTURE_MAINFRAME = 128;
inline constexpr const char* kCaptureFrameTitle = "Vidarra Capture with Tracking";

// A message the tracking filter posted: one event type per message, the signed wParam with it.
class CFilterEvent : public QEvent {
public:
    CFilterEvent(int message, intptr_t wParam);
    static QEvent::Type TypeOf(int message);
    int message;
    intptr_t wParam;
};

class CMainFrame : public CZentMainFrame, public platform::ITrackerNotifySink {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<CaptureClock> clock;  // null: the real local time
        std::shared_ptr<DisplayService> display;  // null: the screen's rate
        std::string cameraName;  // "": $ZENT_CAMERA or the default camera
        std::string programFolder;  // "": the program folder of VidarraCapture
        // Tests give a camera of their own (null result: no camera).
        std::function<std::unique_ptr<platform::ICameraSource>()> makeCamera;
    };

    explicit CMainFrame(Services services = {});
    ~CMainFrame() override;

    // The sixteen start-up steps; the first activation calls it, and it runs once (guarded by
    // the graph's existence). False when the program cannot run and closes.
    bool RunStartupSequence();
    // Non-zero when the program closed because it cannot run.
    int GetExitCode() const { return m_exitCode; }

    // --- Posted by the filter from any thread ---
    void Post(int message, intptr_t wParam) override;

    // --- Handlers of the filter's messages ---
    virtual void OnDvrEvent(intptr_t wParam);
    virtual void OnBackgroundReady(intptr_t wParam);
    virtual void OnClockStatus(intptr_t wParam);
    virtual void OnRemoteIgnored(intptr_t wParam);
    virtual void OnFileNameChanged(intptr_t wParam);

    // --- Timers and dates ---
    void OnTimer(unsigned timerId) override;
    void LogCurrentDate();
    void CheckDateChange();
    void CheckDisplayFrequency();
    bool IsNearHour() const { return m_nearHour; }
    bool IsNearMinute() const { return m_nearMinute; }
    bool IsTimerRunning(unsigned timerId) const;

    CVidarraGraph* GetGraph() const { return m_graph.get(); }
    platform::TrackerFilter* GetFilter() const { return m_graph ? m_graph->GetFilter() : nullptr; }
    CVideoPane* GetVideoPane() const;
    // The video pane's view; null while the pane has no window.
    CVideoView* GetVideoView() const;
    bool IsClosePending() const { return m_closePending; }
    bool IsArmed() const;
    const std::string& GetProgramFolder() const { return m_programFolder; }
    // Status colours follow the theme (every activation).
    void RefreshStatusColors();
    int GetVideoSizeMode() const { return m_config.videoSizeMode; }

    // --- Config.txt beside the program ---
    void ReadConfigFile();
    void WriteConfigFile();
    // Takes the text when it is one of the six, else "Zentor HNQ"; sets the filter's mode.
    void SetEquipment(const std::string& text);
    void ApplyRecordingFolder();
    const CaptureConfig& GetConfig() const { return m_config; }

    // --- Settings file (MainFrameSettings.cpp) ---
    // False when the file cannot be written (reported; the previous file stays).
    bool SaveTrackerSettings(const std::string& settingsPath, const std::string& backgroundPath);
    // Returns the tracker mode to switch to: the file's, or the filter's current one when nothing
    // was loaded.
    int LoadTrackerSettings(const std::string& settingsPath, const std::string& backgroundPath,
                            bool atStartup);
    void OnSaveSettings();
    void SaveSettingsAs();
    void SaveSettingsNew();
    void OnLoadSettings();
    void OnRestoreFactorySettings();
    bool ConfirmFactoryReset();
    // Switches the filter to a tracker mode and starts that mode's tracker afresh.
    void SwitchTrackerMode(int mode);
    const std::string& GetSettingsPath() const { return m_settingsPath; }
    const std::string& GetBackgroundPath() const { return m_backgroundPath; }
    // The video view registers its arena here and sets null again before it goes away (null:
    // the frame's own, which keeps only the arena's look and leaves the zones to the filter).
    void SetSettingsArena(ISettingsArena* arena) { m_settingsArena = arena; }
    ISettingsArena* GetSettingsArena();

signals:
    // Settings were loaded or reset; the panes refresh their items from the filter.
    void settingsApplied(int mode);

public:
    // --- Recording, arming and the status bar (MainFrameRecording.cpp) ---
    CDvrTracker& GetDvrTracker() { return *m_tracker; }
    CRecordingControl& GetRecordingControl() { return *m_recording; }
    std::string GetNextFileName() { return m_recording->GetNextFileName(); }
    CCaptureStatusBar* GetCaptureStatusBar() const { return m_statusBar.get(); }
    // The once-a-second refresh of the status panes.
    void RefreshStatus();
    void ShowClockPanes(bool show);
    // Widths of the progress and message panes for the frame's width, then a repaint.
    void LayoutStatusPanes();
    void OnArm();
    void OnRecord();
    void OnPause();
    void OnStop();
    // What the equipment and folder dialogs chose: applied, logged and written to Config.txt.
    void OnExternalEquipmentChosen(const std::string& text);
    void OnDataFoldersChosen(const std::string& recording, const std::string& archive);
    // Before the video library opens: a box for a missing recording or archive folder (the
    // library opens anyway), then C126.
    void CheckLibraryFolders();
    // --- The video library and the folder and equipment dialogs (MainFrameLibrary.cpp) ---
    void OnVideoLibrary();
    void OnChangeDataFolders();
    void OnExternalEquipment();
    // The one way folder texts are kept: each a path prefix ending in "/" (or empty).
    void SetDataFolders(const std::string& recording, const std::string& archive);
    void SetUpdateFolder(const std::string& folder);

    // --- Frame base overrides ---
    void CreateDefaultLayout(bool flag) override;
    std::unique_ptr<CZentPane> CreatePaneById(int kind, int dockingId) override;
    // Pane 901 with its link to the graph and the filter (MainFrameSettingsPane.cpp).
    std::unique_ptr<CZentPane> CreateSettingsPane();
    void RegisterSettingsPaneCommands();
    // The settings pane, when open, shows what the filter and the camera hold now, laid out
    // for the mode.
    void RefreshSettingsPane(int mode);
    void BuildMenuBar(QMenuBar* menuBar) override;
    bool BuildStandardToolbar(QToolBar* toolbar) override;
    void OnShowPane(int paneId);

    // --- Arena pane (MainFrameArena.cpp) ---
    // The video view as the arena pane works on it; null while there is none.
    IArenaView* GetArenaView();
    std::unique_ptr<CZentPane> CreateArenaPane();
    CArenaZonesPropPane* GetArenaPane() const;
    void RegisterArenaCommands();
    void OnTextBelowIcons();

protected:
    int OnCreate() override;
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class CRecordingFrameLink;
    void CreateStatusPanes();
    void RegisterRecordingCommands();

    void RegisterCommands();
    void RegisterSettingsCommands();
    bool CanChangeSettings() const;
    ISettingsCamera* SettingsCamera();
    bool ChooseSettingsFileToSave(const std::string& proposedName);
    void RegisterLibraryCommands();
    bool IsIdle() const;
    void Fail(const std::string& text);
    void StartTimers();
    LocalDateTime Now() const;
    void InstallSimulationKeys();

    Services m_services;
    std::string m_programFolder;
    bool m_shrunkLayout = false;
    bool m_closePending = false;
    int m_day = 0, m_month = 0, m_year = 0;
    bool m_nearHour = false;
    bool m_nearMinute = false;
    bool m_wizardOpen = false;
    CaptureConfig m_config;
    int m_exitCode = 0;
    bool m_closing = false;
    std::unique_ptr<CVidarraGraph> m_graph;
    std::string m_settingsPath;
    std::string m_backgroundPath;
    ISettingsArena* m_settingsArena = nullptr;
    std::unique_ptr<CFilterArena> m_filterArena;
    std::unique_ptr<ISettingsCamera> m_settingsCamera;
    std::unique_ptr<CVideoViewHost> m_videoHost;
    QTimer m_timers[3];
    std::unique_ptr<CDvrTracker> m_tracker;
    std::unique_ptr<CRecordingFrameLink> m_recordingLink;
    std::unique_ptr<CRecordingControl> m_recording;
    std::unique_ptr<CCaptureStatusBar> m_statusBar;
};
