#pragma once
// Base of both programs' main frames: command bars, docking panes created lazily by docking id,
// update hints broadcast to the panes, themes, status-bar progress, saved GUI settings.
#include "framework/base/GuiSettings.h"
#include "framework/base/ToolsList.h"
#include "framework/widgets/AutoHideBar.h"
#include "framework/widgets/CommandTable.h"
#include "framework/widgets/PaneRegistry.h"
#include "framework/widgets/ZentPane.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDockWidget;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;
class CStatusProgress;

// Command ids of the frame base (menus, toolbars and saved settings keep these numbers).
enum ZentFrameCommand : int {
    ID_APP_EXIT = 57665,
    ID_THEME_ZENTOR_BLUE = 46010,
    ID_THEME_ZENTOR_BLUE_VISTA = 46062,
    ID_THEME_ICY_GREY = 46009,
    ID_TEXT_BELOW_ICONS = 46005,
    ID_HIDE_TITLE_BARS = 46067,
    ID_CUSTOMIZE_TOOLS = 46004,
    ID_CUSTOMIZE = 35001,
    ID_LAYOUT_RESET = 46011,
    ID_LAYOUT_SAVE_FILE = 46012,
    ID_LAYOUT_LOAD_FILE = 46013,
    ID_LAYOUT_APPLY1 = 46014,
    ID_LAYOUT_APPLY2 = 46015,
    ID_LAYOUT_SAVE1 = 46065,
    ID_LAYOUT_SAVE2 = 46066,
    ID_LAYOUT_TOOLBAR = 46016,
    ID_TOOLS_MENU = 46003,
    ID_TOOLS_POPUP = 14301,
};

// Status-bar panes, the frame timer and the posted broadcast message.
inline constexpr int ID_INDICATOR_OWNER = 59145;
inline constexpr int ID_INDICATOR_PROGRESS = 59146;
inline constexpr int ID_FRAME_STATUS_BAR = 59393;
inline constexpr unsigned ZENT_FRAME_TIMER = 1100;
inline constexpr int WM_ZENT_BROADCAST = 1175;  // WM_USER + 151

// Hints the frame itself sends.
inline constexpr int HINT_THEME_CHANGED = 10;
inline constexpr int HINT_PANE_SHOWN_AGAIN = 18;

// Themes; the numbers are what the settings file stores.
inline constexpr int THEME_ZENTOR_BLUE = 2;
inline constexpr int THEME_ICY_GREY = 4;
inline constexpr int THEME_ZENTOR_BLUE_VISTA = 6;

// Docking-pane notifications and actions.
inline constexpr int XTP_DPN_SHOWWINDOW = 1;
inline constexpr int XTP_DPN_CLOSEPANE = 2;
inline constexpr int XTP_DPN_ACTION = 4;
inline constexpr int XTP_DPN_CONTEXTMENU = 5;
inline constexpr int XTP_PANE_ACTION_CLOSED = 3;
inline constexpr int XTP_PANE_ACTION_ACTIVATED = 14;

inline constexpr const char* kOwnerText = " Zentor, Inc. ";

// Message 1175: a broadcast posted to the frame from anywhere in the process.
class CZentBroadcastEvent : public QEvent {
public:
    CZentBroadcastEvent(uintptr_t wParam, intptr_t lParam);
    static QEvent::Type Type();
    uintptr_t wParam;
    intptr_t lParam;
};

class CZentMainFrame : public QMainWindow {
    Q_OBJECT
public:
    using TimerCallback = std::function<void(CZentMainFrame*)>;

    explicit CZentMainFrame(int frameResourceId, QWidget* parent = nullptr);
    ~CZentMainFrame() override;

    // The one frame of the program; null before its construction and after its destruction.
    static CZentMainFrame* GetMainFrame();

    // Window creation: bars, panes, settings. -1 when it fails.
    int Create();

    // --- Operations derived frames override ---
    virtual void BroadcastToPanes(int hint, CZentPane* sender, intptr_t extra);
    virtual void SetActivePane(CZentPane* pane);
    // Adds the program's own toolbars; -1 fails the frame's creation.
    virtual int CreateToolbars();
    virtual void RunCustomize();
    // The Run Menu page of the Customize sheet (shown when the tools page is enabled).
    virtual void AddCustomizeToolsPage(class QTabWidget* sheet);
    virtual void CreateDefaultLayout(bool flag);
    // A new pane of the kind; null for a kind the frame does not know.
    virtual std::unique_ptr<CZentPane> CreatePaneById(int kind, int dockingId);
    virtual void AddDefaultTools();
    // The Run-menu tools in their text form; the Run menu keeps them in step.
    virtual std::string GetToolsText() const { return m_guiOptions.m_strTools; }
    virtual void SetToolsText(const std::string& text) { m_guiOptions.m_strTools = text; }
    virtual void OnFrameCreated();
    // The file the program works on now: the Run-menu tools' %1 and %2; "" for none.
    virtual std::string GetCurrentFilePath();
    virtual void LoadCustomSettings(CZentSettingsNode& root);
    virtual void SaveCustomSettings(CZentSettingsNode& root);
    // The frame resource: its menu and its standard toolbar (false fails creation).
    virtual void BuildMenuBar(QMenuBar* menuBar);
    virtual bool BuildStandardToolbar(QToolBar* toolbar);
    // Controls the command bars ask for (46003: the tools menu); null leaves it to the bars.
    virtual QWidget* OnCreateControl(int commandId, QWidget* parent);

    // --- Run menu of user tools (RunMenu.cpp) ---
    // The tools read from their text form; setting them writes the text.
    CToolsList GetTools() const;
    void SetTools(const CToolsList& tools);
    void AddTool(const std::string& title, const std::string& command, const std::string& arguments);
    // Icon ids 8000 + n for the tools whose program has an icon.
    void RefreshToolIcons();
    QIcon GetToolIcon(int iconId) const;
    // Starts the tool's program with its expanded arguments as one argument (no shell).
    void RunTool(const CToolRec& tool);
    // The "&Run" popup: the placeholder (46003) expands into one item per tool when shown.
    QMenu* AddRunMenu(QMenuBar* menuBar);
    void FillRunMenu(QMenu* menu);

    // --- Panes (PaneRegistry.cpp) ---
    // The frame takes the pane; a raw pointer is taken over just the same.
    QDockWidget* AddPane(std::unique_ptr<CZentPane> pane, int direction = 0,
                         QDockWidget* neighbour = nullptr);
    QDockWidget* AddPane(CZentPane* pane, int direction = 0, QDockWidget* neighbour = nullptr);
    // Shows the pane, adding it (and taking it over) when it is not the frame's yet.
    void ShowPane(CZentPane* pane);
    CZentPane* FindPane(int kind) const;
    CZentPane* FindPaneByViewClass(const CZentViewClass* viewClass) const;
    CZentPane* FindPaneByTitle(const QString& title) const;
    CZentPane* FindPaneByDockingId(uint32_t id) const;
    CZentPane* FindPaneOfDock(const QDockWidget* dock) const;
    CZentPane* FindFocusedPane();
    CZentPane* GetActivePane();
    void RemovePane(CZentPane* pane);
    void ClosePane(CZentPane* pane) { RemovePane(pane); }
    void RemoveAllPanes();
    // Hides the pane behind a tab on the edge where it is docked (the right edge when it
    // floats); the tab brings it back. For a pane auto-hidden already, only hides its dock.
    void AutoHidePane(CZentPane* pane);
    void HidePane(CZentPane* pane) { AutoHidePane(pane); }
    bool IsPaneAutoHidden(const CZentPane* pane) const;
    // Whether the user can see the pane: it is there and neither hidden nor auto-hidden.
    bool IsPaneShown(const CZentPane* pane) const;
    // The strip of tabs of auto-hidden panes on an edge, or null while that edge has none.
    CAutoHideBar* GetAutoHideBar(Qt::DockWidgetArea area) const;
    void AttachPaneTo(CZentPane* pane, CZentPane* neighbour);
    void DockPaneAt(CZentPane* pane, int direction, bool relativeToItself);
    bool RemoveIrrelevantPanes(std::string& report);
    void ToggleDefaultPaneOptions(unsigned bits);
    unsigned GetDefaultPaneOptions() const { return m_nDefaultPaneOptions; }
    int GetPaneCounter() const { return m_panes.GetCounter(); }
    // The panes by docking id, as they are now.
    std::map<uint32_t, CZentPane*> GetPaneMap() const { return m_panes.Snapshot(); }
    static int DockingIdOf(const QDockWidget* dock);
    // Docking-pane notification: code, docking pane, action for code 4.
    int OnDockingPaneNotify(int code, QDockWidget* dock, int action = 0);

    // --- Bars, status, outside programs ---
    void DockRightOf(QToolBar* toolbar, QToolBar* leftOf);
    QToolBar* GetStandardToolbar() const { return m_pStandardToolbar; }
    void SetStandardToolbar(QToolBar* bar) { m_pStandardToolbar = bar; }
    void BeginProgress(const std::string& text);
    void SetProgress(int position);
    void EndProgress();
    QProgressBar* GetProgressControl() const { return m_pProgress; }
    QLabel* GetOwnerPane() const { return m_pOwnerText; }
    // Applies the saved placement (FrameWindowPlacement.cpp), shows the frame, then the saved
    // theme and title-bar option.
    bool ShowWithSavedPlacement(int showCmd);
    void OpenManual();
    void RunWebUpdate();
    void SetManualFileName(const std::string& name) { m_strManualFile = name; }
    // Bin folder of the installation (ends in "/").
    virtual std::string GetBinFolder() const;

    // Dropped files: once a handler is set the frame accepts files dropped on it and hands
    // each local file to the handler in turn.
    using DropFilesHandler = std::function<void(const std::string& path)>;
    void DragAcceptFiles(DropFilesHandler handler);

    // --- Messages and timer ---
    // Posts message 1175 with lParam a and wParam (b << 16) + c.
    void PostBroadcast(int32_t a, uint8_t b, uint16_t c);
    static void PostBroadcastMessage(uintptr_t wParam, intptr_t lParam);
    unsigned StartFrameTimer(int periodMs, TimerCallback callback);
    virtual void OnTimer(unsigned timerId);

    // --- Themes and options ---
    void SetTheme(int theme);
    int GetTheme() const { return m_nTheme; }
    void SetTextBelowIcons(bool on);
    bool GetTextBelowIcons() const { return m_bTextBelowIcons; }
    void SetHideTitleBars(bool hide);
    bool GetHideTitleBars() const { return m_bHideTitleBars; }
    CZentGUIOptions& GetGUIOptions() { return m_guiOptions; }
    FrameWindowPlacement& GetWindowPlacement() { return m_placement; }

    // --- GUI settings file and layouts ---
    // why, when given, receives the reason a file did not load (or that it holds no panes).
    bool LoadSettingsFile(const std::string& path, std::string* why = nullptr);
    bool SaveSettingsFile(const std::string& path, std::string* error = nullptr);
    // Applies a loaded tree; false when it yields no pane (the default layout is then built).
    bool LoadLayout(CZentSettingsNode& root);
    void SaveLayout(CZentSettingsNode& root);
    void ExchangePaneOptions(CZentSettingsNode& root);
    bool ApplyLoadedLayout(CZentSettingsNode& dockingNode);
    void ResetToDefaultLayout();
    bool SavedLayoutExists(int layout) const;
    bool ApplyLayoutFile(const std::string& path, std::string* why = nullptr);
    void LoadOptionsFile();
    void LoadOptionsString(const std::string& xml);
    bool SaveOptionsFile();
    void SaveOptionsString(std::string& xml);
    bool LoadLayoutString(const std::string& xml);
    void SaveLayoutString(std::string& xml);
    const std::string& GetProgramName() const { return m_strProgramName; }
    const std::string& GetConfigFolder() const { return m_strConfigFolder; }
    const std::string& GetSettingsFilePath() const { return m_strSettingsFile; }
    const std::string& GetLayoutFilePath(int layout) const { return m_strLayoutFile[layout == 1 ? 1 : 0]; }

    // Layout commands with their messages.
    void OnApplyLayout(int layout);
    void OnLoadLayoutFromFile();
    void OnSaveLayout(int layout);
    void OnSaveLayoutToFile();

    // The frame's commands (FrameCommands.cpp registers the base's own).
    CCommandTable& GetCommandTable() { return m_commands; }
    // The action of a command id (created on first use).
    QAction* GetCommand(int id);
    // Check marks and enabled states of the commands, from their rules.
    virtual void UpdateCommandUI();

    int GetFrameResourceId() const { return m_nFrameResourceId; }
    bool IsToolsPageEnabled() const { return m_bToolsPageEnabled; }
    bool IsCreated() const { return m_bCreated; }

protected:
    virtual int OnCreate();
    // Adds the theme, option, customize and layout commands to a Window menu.
    void AddWindowMenuCommands(QMenu* menu);
    // Runs the command's handler, then updates the commands.
    void OnCommand(int id);
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    // Saves the settings file and removes the panes; once.
    void SaveAndRemovePanes();

    std::string m_strManualFile;
    bool m_bToolsPageEnabled = true;

private:
    void RegisterFrameCommands();
    void AddLayoutToolbarCommands(QToolBar* toolbar);
    void ConnectDock(QDockWidget* dock);
    void OnDockVisibilityChanged(QDockWidget* dock, bool visible);
    void OnFocusChanged(QWidget* old, QWidget* now);
    void ApplyThemeLook(int theme);
    void ApplyTitleBars();
    void NameToolbars();
    QDockWidget* NewDock(uint32_t id, CZentPane* pane);
    // A click on an auto-hidden pane's tab: the pane's own show command when it has one.
    void OnAutoHideTabClicked(QDockWidget* dock);
    void ForgetAutoHidden(const QDockWidget* dock);
    // After a layout is restored: the panes of these docking ids wait behind their tabs again.
    void RestoreAutoHideTabs(const std::vector<uint32_t>& dockingIds);
    CZentPane* LinkPane(uint32_t id, std::unique_ptr<CZentPane> pane, QDockWidget* dock);

    CCommandTable m_commands;
    CZentPaneRegistry m_panes;
    QPointer<QToolBar> m_pStandardToolbar;
    QPointer<QToolBar> m_pLayoutToolbar;
    QLabel* m_pOwnerText = nullptr;
    FrameWindowPlacement m_placement;
    QPointer<QProgressBar> m_pProgress;
    CZentGUIOptions m_guiOptions;
    unsigned m_nTimerId = 0;
    TimerCallback m_timerCallback;
    DropFilesHandler m_dropFiles;
    QTimer* m_pFrameTimer = nullptr;
    int m_nFrameResourceId;
    std::string m_strProgramName;
    std::string m_strConfigFolder;
    int m_configFolderError = 0;  // why the configuration folder could not be made; 0 when it was
    std::string m_strSettingsFile;
    std::string m_strLayoutFile[2];
    int m_nTheme = THEME_ZENTOR_BLUE;
    bool m_bTextBelowIcons = false;
    bool m_bHideTitleBars = false;
    unsigned m_nDefaultPaneOptions = 0;
    bool m_bCreated = false;
    bool m_bSaved = false;
    QMetaObject::Connection m_focusConnection;
    std::unique_ptr<CStatusProgress> m_pProgressSink;
    std::map<int, QIcon> m_toolIcons;
    std::map<int, QPointer<CAutoHideBar>> m_autoHideBars;  // by dock area
};

// True when a docking pane of the list carries the docking id.
bool IsPaneInList(int dockingId, const QList<QDockWidget*>& docks);

// Message texts of the manual and web-update commands.
std::string ManualErrorMessage(int result, const std::string& path);
std::string WebUpdateErrorMessage(int error);
