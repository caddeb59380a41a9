#pragma once
// The main window of VidarraMarkup: the framework frame with the markup program's panes,
// commands, toolbars, combos, status panes and the playback clock. The document and the
// application reach it only through IMarkupFrame.

#include "framework/widgets/PrintableView.h"
#include "framework/widgets/ZentMainFrame.h"
#include "markup/app/MainFramePanes.h"
#include "markup/model/PlaybackClock.h"
#include "markup/model/UpdateHints.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QTimer;
class CVidarraDoc;

// Command ids of the markup frame (menus, toolbars and saved shortcuts keep these numbers).
enum MarkupCommand : int {
    // File, Edit and Help commands handled by the application and the document.
    IDM_FILE_NEW = 57600,
    IDM_FILE_OPEN = 57601,
    IDM_FILE_SAVE = 57603,
    IDM_FILE_SAVE_AS = 57604,
    IDM_FILE_SAVE_AS_PROPOSED = 32952,
    IDM_IMPORT_MARKERS = 33255,
    IDM_EXPORT_MARKERS = 33256,
    IDM_EXPORT_TO_NEX = 33257,
    IDM_EXPORT_TO_ZQX = 33258,
    IDM_FILE_PRINT_SETUP = 57606,
    IDM_FILE_PRINT = 57607,
    IDM_FILE_PRINT_DIRECT = 57608,
    IDM_FILE_PRINT_PREVIEW = 57609,
    IDM_EDIT_COPY = 57634,
    IDM_EDIT_CUT = 57635,
    IDM_EDIT_PASTE = 57637,
    IDM_APP_ABOUT = 57664,
    IDM_HELP_FINDER = 57667,
    IDM_CONTEXT_HELP = 57669,
    IDM_HELP = 57670,
    IDM_DEFAULT_HELP = 57671,
    IDM_EDIT_UNDO = 32937,
    IDM_TOOLS_OPTIONS = 32781,
    IDM_TOOLBAR_OPTIONS = 32938,
    IDM_DEFINE_NEW_MARKER = 33191,
    IDM_EDIT_SELECTED_MARKER = 33283,
    IDM_DELETE_SELECTED_MARKER = 33192,
    IDM_COPY_SELECTED_MARKER = 33296,
    IDM_LEVELS_EDITOR = 33277,
    IDM_ZONES_EDITOR = 33278,
    IDM_MARK_ALL_WAVEFORMS_VALID = 33302,
    // Occurrences.
    IDM_ADD_OCCURRENCE = 33220,
    IDM_DELETE_OCCURRENCE = 33221,
    IDM_EDIT_OCCURRENCE = 33265,
    IDM_DELETE_ALL_OCCURRENCES = 33222,
    IDM_KEYSTROKE_INSERTS = 33253,
    IDM_LEFT_CLICK_INSERTS = 33254,
    IDM_BUTTON_INSERTS = 33252,
    // Find.
    IDM_FIND_MARKER_OCCURRENCES = 33138,
    IDM_FIND_BACK = 33139,
    IDM_FIND_FORWARD = 33140,
    IDM_FIND_COMBO = 33233,
    // Looping.
    IDM_TOGGLE_LOOPING = 33155,
    IDM_SELECT_LOOP_INTERVAL = 33286,
    IDM_LOOP_COMBO = 33287,
    // Playback.
    IDM_ANIMATE_PLAY = 33134,
    IDM_ANIMATE_PAUSE = 33135,
    IDM_ANIMATE_SLOWER = 33148,
    IDM_ANIMATE_FASTER = 33149,
    IDM_RESET_SPEED = 33152,
    IDM_ANIMATE_REVERSE = 33234,
    IDM_STEP_BACKWARD = 33133,
    IDM_STEP_FORWARD = 33160,
    IDM_REWIND = 33136,
    IDM_LOCK_TO_VIDEO_FRAMES = 33190,
    IDM_SPEED_COMBO = 33189,
    // Tools.
    IDM_SHIFT_OCCURRENCES = 33268,
    IDM_SNAP_OCCURRENCES = 33300,
    IDM_INTERPOLATE_MISSING = 33269,
    IDM_INTERVAL_OPERATIONS = 33282,
    // Help.
    IDM_QUICK_REFERENCE = 32964,
    IDM_WEB_UPDATE = 32907,
};

// Status-bar panes.
enum MarkupIndicator : int {
    ID_INDICATOR_MARKER = 32922,
    ID_INDICATOR_OCCURRENCE = 32924,
    ID_INDICATOR_MOUSE_TIME = 32921,
    ID_INDICATOR_MEMORY = 32776,
    ID_INDICATOR_DROPPED = 32782,
};

// Resource ids of the toolbars.
inline constexpr int IDR_MARKUP_MAINFRAME = 128;
inline constexpr int IDR_TOOLBAR_EDIT = 259;
inline constexpr int IDR_TOOLBAR_ANIMATE = 255;
inline constexpr int IDR_TOOLBAR_LOOPING = 261;
inline constexpr int IDR_TOOLBAR_FIND = 257;
inline constexpr int IDR_TOOLBAR_TOOLS = 245;

// Media keys that go to the playback commands rather than to the document's key handling.
enum MarkupAppCommand : int {
    APPCOMMAND_MEDIA_PLAY = 1,
    APPCOMMAND_MEDIA_PAUSE,
    APPCOMMAND_FAST_FORWARD,
    APPCOMMAND_REWIND
};

class CMainFrame : public CZentMainFrame, public IMarkupFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    // --- IMarkupFrame ---
    using CZentMainFrame::BroadcastToPanes;
    void BroadcastToPanes(int hint, void* senderPane, intptr_t extra) override;
    void EnsureActivePane() override;
    bool IsPlaying() const override { return m_clock.IsPlaying(); }
    bool IsAnimationStarted() const override { return m_clock.IsAnimationStarted(); }
    void OnAnimatePause() override { m_clock.OnAnimatePause(); }
    void OnAnimatePlay() override { m_clock.OnAnimatePlay(); }
    void SetSpeed(double speed) override { m_clock.SetSpeed(speed); }
    void OnStepBackward() override { m_clock.OnStepBackward(); }
    void OnStepForward() override { m_clock.OnStepForward(); }
    void OnAnimateFaster() override { m_clock.OnAnimateFaster(); }
    void OnAnimateSlower() override { m_clock.OnAnimateSlower(); }
    bool IsLooping() const override { return m_clock.IsLooping(); }

    // --- Frame base overrides ---
    void BroadcastToPanes(int hint, CZentPane* sender, intptr_t extra) override;
    int CreateToolbars() override;
    void CreateDefaultLayout(bool flag) override;
    std::unique_ptr<CZentPane> CreatePaneById(int kind, int dockingId) override;
    void AddDefaultTools() override;
    std::string GetCurrentFilePath() override { return {}; }
    void BuildMenuBar(QMenuBar* menuBar) override;
    bool BuildStandardToolbar(QToolBar* toolbar) override;
    QWidget* OnCreateControl(int commandId, QWidget* parent) override;
    void UpdateCommandUI() override;
    void OnTimer(unsigned timerId) override;

    // --- Markup operations ---
    CPlaybackClock& GetClock() { return m_clock; }
    void OnShowPane(int paneId);
    CZentPane* NewPaneAtRightEdge(int paneId);
    CZentPane* FindMarkerOccsPane() const { return FindPane(IDP_MARKER_OCCS); }
    CZentPane* FindScalarPane() const { return FindPane(IDP_SCALAR); }
    // The view of the active pane when it prints, else null.
    CPrintableView* GetActivePrintableView();
    void FillFindCombo();
    void SelectFindComboEntry(int i);
    void FillLoopCombo();
    void SelectLoopComboEntry(int loopMarker);
    void SetMouseTime(double seconds) override;
    void SetStatusOccurrence(int index, double seconds);
    void SetStatusMarkerName(const char* name);
    // The five status panes after the message line, each sized by its sizing text.
    void SetStatusIndicators();
    // Media keys (play, pause, fast forward, rewind); false when not handled.
    bool OnAppCommand(int command);
    // Runs the command as its menu item would.
    void ExecuteCommand(int id);

    // The status texts as shown.
    QString StatusText(int indicator) const;
    QComboBox* GetSpeedCombo() const { return m_speedCombo; }
    QComboBox* GetFindCombo() const { return m_findCombo; }
    QComboBox* GetLoopCombo() const { return m_loopCombo; }
    const std::vector<int>& GetLoopComboMarkers() const { return m_loopComboMarkers; }
    double GetMouseTime() const { return m_mouseTime; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // The default layout's panes at their default sizes, once the frame has its own size.
    void ApplyDefaultPaneSizes();
    void KeepLeftColumnWidths(const std::function<void()>& show, CZentPane* shown);

private:
    class Ticker;
    // Registers the commands of each feature (FileCommands.cpp, EditCommands.cpp, ...).
    void SetUpCommands();
    void UpdateStatusBar();
    // A Scalar occurrence waits for its value: shows the Scalar view and says so.
    void AnnouncePendingScalar();
    void RefreshMemoryText();
    bool HandleKeyPress(QKeyEvent* e);
    CVidarraDoc* Document() const;
    QToolBar* NewToolbar(const char* name, int resourceId, std::initializer_list<int> ids);
    // After a pick in a toolbar list, or its list closed without one: the keyboard back to the
    // view last used in a pane.
    void HandKeyboardBackWhenListCloses(QComboBox* combo);
    void ReturnKeyboardAfterPick(QComboBox* combo);
    void GiveKeyboardToLastView();
    CZentPane* PaneOfWidget(const QWidget* w) const;
    // Whether a pane on screen is pressed to its smallest by a window too small for them all.
    bool PanesSqueezed() const;
    // Keeps the arrangement of the panes as the user sees it, while nothing is squeezed.
    void KeepPaneArrangement();

    CPlaybackClock m_clock;
    std::unique_ptr<Ticker> m_ticker;
    QTimer* m_playTimer = nullptr;
    QTimer* m_refreshTimer = nullptr;

    double m_mouseTime = kNoMouseTime;
    int m_statusOccurrenceIndex = -1;
    double m_statusOccurrenceTime = -1e100;
    std::string m_statusMarkerName;
    QString m_memoryText;

    QPointer<QComboBox> m_speedCombo;
    QPointer<QComboBox> m_findCombo;
    QPointer<QComboBox> m_loopCombo;
    std::vector<int> m_loopComboMarkers;
    QPointer<QWidget> m_lastPaneFocus;  // the widget of a pane that last had the keyboard
    std::vector<QPointer<QLabel>> m_indicators;
    bool m_handlingKey = false;
    bool m_keyWentToDocument = false;
    bool m_activateMarkersOnShow = false;
    QByteArray m_paneArrangement;  // saved state of the docks, before any squeezing
    bool m_squeezed = false;
    bool m_scalarValueAnnounced = false;  // the status bar asks for a pending Scalar value
};
