#pragma once
// The main window of VidarraCapture: start-up sequence, timers with the day-change rule, the
// capture graph with the tracking filter, the filter's posted messages, and closing (which waits
// for a running recording to stop).
#include "capture/app/DisplayService.h"
#include "capture/app/RecordingFrameLink.h"
#include "capture/app/VidarraGraph.h"
#include "capture/model/CaptureClock.h"
#include "capture/model/CaptureCommands.h"
#include "capture/model/CaptureConfig.h"
#include "capture/model/RecordingControl.h"
#include "capture/model/SettingsFile.h"
#include "capture/model/WizardController.h"
#include "capture/ui/CaptureStatusBar.h"
#include "framework/widgets/ZentMainFrame.h"
#include "platform/tracker/TrackerTypes.h"

#include <QEvent>
#include <QRect>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CVideoPane;
class CArenaZonesPropPane;
class IArenaView;
class CVideoView;
class CVideoViewHost;

class CWizardView;

// Timers of the capture frame.
inline constexpr unsigned TIMER_STATUS = 100;  // every second
inline constexpr unsigned TIMER_HOUR = 102;  // every hour
inline constexpr unsigned TIMER_MINUTE = 103;  // every minute

// The frame's resource id and title.
inline constexpr int IDR_CAPTURE_MAINFRAME = 128;
inline constexpr const char* kCaptureFrameTitle = "Vidarra Capture with Tracking";

// A message the tracking filter posted: one event type per message, the signed wParam with it.
// Where Shrink puts the window: the screen's bottom-right corner above the taskbar, 445 x 460.
QRect ShrunkPlacement(int screenWidth, int screenHeight, int taskbarHeight);
// The date-and-time command's words: the key store's "DateTimeCommand", or the default.
std::vector<std::string> DateTimeCommandLine();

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
    // Looks for the camera before any window shows; without one the user is told over no
    // window (never over one of empty values) and the frame closes: false then.
    bool FindCameraBeforeWindow();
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
    // The status panes take the theme's colours before every broadcast (a theme change is one).
    void BroadcastToPanes(int hint, CZentPane* sender, intptr_t extra) override;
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
    // --- Menus, toolbars, layouts and the frame's own commands (MainFrameCommands.cpp) ---
    int CreateToolbars() override;
    void UpdateCommandUI() override;
    // What the enabled rules of the frame commands read, from the filter and the frame.
    CaptureCommandState GetCommandState() const;
    void OnTrackerMode(int mode);
    // Sets the tracker mode (0 none) and starts its tracker, under the filter's lock.
    void SetTrackerModeLocked(int mode);
    void OnVideoSize();
    void OnShrinkExpand();
    void Shrink();
    void Expand();
    bool IsShrunk() const { return m_config.shrunkLayout; }
    void OnResetLayout();
    void OnApplyCaptureLayout(int layout);
    void OnLoadLayoutFile();
    void OnUserManual();
    void OnInstallUpdate();
    void OnAdjustDateTime();
    void OnAppAbout();
    // The update-folder dialog: the folder chosen, none on Cancel. Without one, Update stays
    // disabled.
    using FolderDialog = std::function<std::optional<std::string>(const std::string& folder)>;
    void SetUpdateFolderDialog(FolderDialog dialog) { m_updateFolderDialog = std::move(dialog); }
    // The manual's path: "Manual/VidarraV2Manual.pdf" in the folder above the program's.
    static std::string ManualPath();
    QToolBar* GetCaptureToolbar(int resourceId) const;
    bool IsLargeIcons() const { return m_config.largeIcons; }

    // --- Setup wizard (MainFrameWizard.cpp) ---
    void OnWizard();
    void BuildWizardLayout();
    void FinishWizard();
    void SetWizardOpen(bool open) { m_wizardOpen = open; }
    bool IsWizardOpen() const { return m_wizardOpen; }
    // Filter and camera back to their factory values (the wizard's Start, under the filter's lock).
    void ResetFilterAndCameraToFactory();
    // The wizard pane and its view exist (arming and recording are refused then).
    bool IsWizardPaneOpen() const;
    // The settings ("Prop") and arena ("Arena") panes give the wizard their grid while open:
    // the function answers the grid, or null when the pane or its grid is not there.
    void SetWizardGrid(const std::string& target, std::function<CWizardGrid*()> grid)
    {
        m_wizardGrids[target] = std::move(grid);
    }
    CWizardGrid* GetWizardGrid(const std::string& target) const;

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
    bool CanSaveSettings() const;
    bool CanChangeSettings() const;
    ICameraSettings* SettingsCamera();
    bool ChooseSettingsFileToSave(const std::string& proposedName);
    void RegisterLibraryCommands();
    bool IsIdle() const;
    void RegisterFrameCommands();
    void ApplyCommandTexts();
    void SetViewIcons();
    void ApplyIconSize();
    void RebindVideoWindow();
    // Before the panes are torn down: the next video view takes the arena's look from a copy.
    void KeepArenaLook();
    // The video and wizard panes can be neither closed nor floated, in any layout.
    void KeepFixedPanesDocked();
    void MakeWizardHost();
    // The wizard's Start is greyed while armed or recording (it would reset the tracking).
    void UpdateWizardStart(const CaptureCommandState& s);
    void HoldDockWidths(QDockWidget* left, int leftWidth, QDockWidget* right, int rightWidth);
    // Properties and arena widths before Shrink; Expand gives them back once the window has its
    // size again (the window system resizes after the call returns).
    void RestoreExpandedDockWidths(bool resized = false);
    // Properties and arena at the default layout's widths.
    void HoldDefaultDockWidths();
    QByteArray m_expandedState;
    QSize m_expandedClientSize;
    void Fail(const std::string& text);
    std::unique_ptr<platform::ICameraSource> OpenCamera() const;
    void ReportNoCamera();
    // A box now, or, while the start-up runs, once the window shows the user's values.
    void ShowStartupAwareBox(const std::string& text);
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
    bool m_starting = false;
    std::vector<std::string> m_startupBoxes;
    bool m_configWriteFailureTold = false;
    bool m_configWritesHeld = false;  // a Config.txt that cannot be used stays at the name
    std::unique_ptr<platform::ICameraSource> m_camera;  // found before the window, for the graph
    std::unique_ptr<CVidarraGraph> m_graph;
    std::string m_settingsPath;
    std::string m_backgroundPath;
    ISettingsArena* m_settingsArena = nullptr;
    std::unique_ptr<CFilterArena> m_filterArena;
    CGraphCameraSettings m_settingsCamera;
    std::unique_ptr<CVideoViewHost> m_videoHost;
    QTimer m_timers[3];
    std::unique_ptr<CDvrTracker> m_tracker;
    std::unique_ptr<CRecordingFrameLink> m_recordingLink;
    std::unique_ptr<CRecordingControl> m_recording;
    std::unique_ptr<CCaptureStatusBar> m_statusBar;
    QTimer m_commandUiTimer;
    FolderDialog m_updateFolderDialog;
    std::unique_ptr<CWizardHost> m_wizardHost;
    std::map<std::string, std::function<CWizardGrid*()>> m_wizardGrids;
};
