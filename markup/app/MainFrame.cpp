#include "markup/app/MainFrame.h"

#include "framework/widgets/AppPrinter.h"

#include "framework/base/QtVirtualKeys.h"
#include "framework/widgets/DoNothing.h"
#include "markup/model/MediaKeys.h"
#include "markup/model/OccurrenceDialogs.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MessageSink.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

struct CommandInfo {
    int id;
    const char* text;
    const char* shortcut;
    bool checkable;
};

// Menu texts of the markup commands ("\t" shortcuts become Qt shortcuts).
constexpr CommandInfo kCommands[] = {
    {IDM_FILE_NEW, "New Project...", nullptr, false},
    {IDM_FILE_OPEN, "&Open Project...", "Ctrl+O", false},
    {IDM_FILE_SAVE, "&Save Project", "Ctrl+S", false},
    {IDM_FILE_SAVE_AS, "Save Project &As...", nullptr, false},
    {IDM_FILE_SAVE_AS_PROPOSED, "Save Project As Ne&xt Number...", nullptr, false},
    {IDM_IMPORT_MARKERS, "Import Markers...", nullptr, false},
    {IDM_FILE_PRINT_SETUP, "P&rint Setup...", nullptr, false},
    {IDM_FILE_PRINT, "&Print...", "Ctrl+P", false},
    {IDM_FILE_PRINT_PREVIEW, "Print Pre&view...", nullptr, false},
    {IDM_FILE_PRINT_DIRECT, "Print Direct", nullptr, false},
    {IDM_EDIT_CUT, "Cu&t", nullptr, false},
    {IDM_EDIT_COPY, "&Copy", nullptr, false},
    {IDM_EDIT_PASTE, "&Paste", nullptr, false},
    {IDM_APP_ABOUT, "&About Vidarra Markup...", nullptr, false},
    {IDM_HELP_FINDER, "&Help", nullptr, false},
    {IDM_CONTEXT_HELP, "Help", nullptr, false},
    {IDM_HELP, "Help", "F1", false},
    {IDM_DEFAULT_HELP, "Help", nullptr, false},
    {IDM_EDIT_UNDO, "&Undo", "Ctrl+Z", false},
    {IDM_TOOLS_OPTIONS, "&Options...", nullptr, false},
    {IDM_TOOLBAR_OPTIONS, "Options", nullptr, false},
    {IDM_DEFINE_NEW_MARKER, "Define New Marker...", nullptr, false},
    {IDM_EDIT_SELECTED_MARKER, "Edit Selected Marker...", nullptr, false},
    {IDM_DELETE_SELECTED_MARKER, "Delete Selected Marker", nullptr, false},
    {IDM_COPY_SELECTED_MARKER, "Copy Selected Marker", nullptr, false},
    {IDM_LEVELS_EDITOR, "Levels Editor...", nullptr, false},
    {IDM_ZONES_EDITOR, "Zones Editor...", nullptr, false},
    {IDM_MARK_ALL_WAVEFORMS_VALID, "Mark All Waveforms As &Valid", nullptr, false},
    {IDP_VIDEO, "&Video View", nullptr, true},
    {IDP_ACTIVITY, "&Activity View", nullptr, true},
    {IDP_MARKERS, "&Markers View", nullptr, true},
    {IDP_INPUT, "&Input View", nullptr, true},
    {IDP_CHANNELS, "&Channels View", nullptr, true},
    {IDP_FILE_INFO, "File &Info View", nullptr, true},
    {IDP_AUDIO, "Audio &Output View", nullptr, true},
    {IDP_MESSAGES, "Messa&ges", nullptr, true},
    {IDP_MARKER_OCCS, "New Marker &Occurrences View", nullptr, true},
    {IDP_SCALAR, "New &Scalar View", nullptr, true},
    {IDM_ADD_OCCURRENCE, "Add New Marker Occurrence...", nullptr, false},
    {IDM_DELETE_OCCURRENCE, "Delete Selected Marker Occurrence", nullptr, false},
    {IDM_EDIT_OCCURRENCE, "Edit Selected Marker Occurrence...", nullptr, false},
    {IDM_DELETE_ALL_OCCURRENCES, "Delete All Marker Occurrences", nullptr, false},
    {IDM_KEYSTROKE_INSERTS, "Keystroke Inserts Marker", nullptr, true},
    {IDM_LEFT_CLICK_INSERTS, "Left-Click Inserts Marker", nullptr, true},
    {IDM_BUTTON_INSERTS, "Button Press Inserts Marker", nullptr, true},
    {IDM_FIND_MARKER_OCCURRENCES, "Find Marker Occurrences...", nullptr, false},
    {IDM_FIND_BACK, "Find Back", nullptr, false},
    {IDM_FIND_FORWARD, "Find Forward", nullptr, false},
    {IDM_TOGGLE_LOOPING, "Toggle Looping", nullptr, true},
    {IDM_SELECT_LOOP_INTERVAL, "Select Looping Interval...", nullptr, false},
    {IDM_ANIMATE_PLAY, "Play", nullptr, true},
    {IDM_ANIMATE_PAUSE, "Pause", nullptr, true},
    {IDM_ANIMATE_SLOWER, "Slower", nullptr, false},
    {IDM_ANIMATE_FASTER, "Faster", nullptr, false},
    {IDM_RESET_SPEED, "Reset to 1X Speed", nullptr, false},
    {IDM_ANIMATE_REVERSE, "Reverse", nullptr, true},
    {IDM_STEP_BACKWARD, "Step Backwards", nullptr, false},
    {IDM_STEP_FORWARD, "Step Forward", nullptr, false},
    {IDM_REWIND, "Rewind", nullptr, false},
    {IDM_LOCK_TO_VIDEO_FRAMES, "Lock to Video Frames", nullptr, true},
    {IDM_SHIFT_OCCURRENCES, "Shift Marker Occurrences...", nullptr, false},
    {IDM_SNAP_OCCURRENCES, "Snap-To Marker Occurrences...", nullptr, false},
    {IDM_INTERPOLATE_MISSING, "Interpolate Missing Occurrences...", nullptr, false},
    {IDM_INTERVAL_OPERATIONS, "Interval Operations...", nullptr, false},
    {IDM_QUICK_REFERENCE, "&Quick Reference", nullptr, false},
    {IDM_WEB_UPDATE, "Web Update...", nullptr, false},
};

// Short button texts of the toolbar commands without an icon (menus keep the full text).
struct ButtonText {
    int id;
    const char* text;
};
constexpr ButtonText kButtonTexts[] = {
    {IDM_DEFINE_NEW_MARKER, "New Mkr"},
    {IDM_EDIT_SELECTED_MARKER, "Edit Mkr"},
    {IDM_DELETE_SELECTED_MARKER, "Del Mkr"},
    {IDM_COPY_SELECTED_MARKER, "Copy Mkr"},
    {IDM_ADD_OCCURRENCE, "Add Occ"},
    {IDM_EDIT_OCCURRENCE, "Edit Occ"},
    {IDM_DELETE_OCCURRENCE, "Del Occ"},
    {IDM_DELETE_ALL_OCCURRENCES, "Del All"},
    {IDM_RESET_SPEED, "1X"},
    {IDM_ANIMATE_REVERSE, "Rev"},
    {IDM_LOCK_TO_VIDEO_FRAMES, "Lock"},
    {IDM_SELECT_LOOP_INTERVAL, "Loop..."},
    {IDM_FIND_MARKER_OCCURRENCES, "Find..."},
    {IDM_LEVELS_EDITOR, "Levels"},
    {IDM_ZONES_EDITOR, "Zones"},
    {IDM_TOOLBAR_OPTIONS, "Options"},
};

struct IndicatorInfo {
    int id;
    const char* sizingText;
};

constexpr IndicatorInfo kIndicators[] = {
    {ID_INDICATOR_MARKER, "Marker: XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"},
    {ID_INDICATOR_OCCURRENCE, "i: XXXXX t: XXXXXXXXXXXXXXXX"},
    {ID_INDICATOR_MOUSE_TIME, "Mouse t: 00000.000"},
    {ID_INDICATOR_MEMORY, "Mem Usage:  000K / 000K "},
    {ID_INDICATOR_DROPPED, "Dropped: 9999999 "},
};

// The Run-menu tools every new settings file starts with: title and program.
struct DefaultTool {
    const char* title;
    const char* command;
};
constexpr DefaultTool kDefaultTools[] = {
    {"ZentUtil", "ZentUtil"},
    {"Lumsift", "lumsift"},
    {"NeuroExplorer", "nex"},
    {"Explorer", "xdg-open"},
};

// A standard icon for the commands that have a natural one; the others show their text.
QIcon CommandIcon(QStyle* style, int id)
{
    switch (id) {
    case IDM_FILE_NEW:
        return style->standardIcon(QStyle::SP_FileIcon);
    case IDM_FILE_OPEN:
        return style->standardIcon(QStyle::SP_DialogOpenButton);
    case IDM_FILE_SAVE:
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    case IDM_HELP_FINDER:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case IDM_EDIT_UNDO:
        return style->standardIcon(QStyle::SP_ArrowBack);
    case IDM_ANIMATE_PLAY:
        return style->standardIcon(QStyle::SP_MediaPlay);
    case IDM_ANIMATE_PAUSE:
        return style->standardIcon(QStyle::SP_MediaPause);
    case IDM_STEP_BACKWARD:
        return style->standardIcon(QStyle::SP_MediaSkipBackward);
    case IDM_STEP_FORWARD:
        return style->standardIcon(QStyle::SP_MediaSkipForward);
    case IDM_ANIMATE_SLOWER:
        return style->standardIcon(QStyle::SP_MediaSeekBackward);
    case IDM_ANIMATE_FASTER:
        return style->standardIcon(QStyle::SP_MediaSeekForward);
    case IDM_REWIND:
        return style->standardIcon(QStyle::SP_MediaStop);
    case IDM_FIND_BACK:
        return style->standardIcon(QStyle::SP_ArrowLeft);
    case IDM_FIND_FORWARD:
        return style->standardIcon(QStyle::SP_ArrowRight);
    case IDM_TOGGLE_LOOPING:
        return style->standardIcon(QStyle::SP_BrowserReload);
    default:
        return {};
    }
}

// Widgets that take typed text or arrow keys themselves.
bool TakesOwnKeys(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QComboBox*>(w))
        return true;
    // Lists that are no markup view (the messages pane) move their own current row.
    if (qobject_cast<const QAbstractItemView*>(w) && !dynamic_cast<const CZentView*>(w))
        return true;
    // A grid cell being edited has its own editor widget, caught above.
    return false;
}

}  // namespace

// The playback ticks come from one coarse timer; the clock measures the real time itself.
class CMainFrame::Ticker : public IPlaybackTicker {
public:
    explicit Ticker(QTimer* timer) : m_timer(timer) { }
    void StartTicks(int intervalMsec) override { m_timer->start(intervalMsec); }
    void StopTicks() override { m_timer->stop(); }

private:
    QTimer* m_timer;
};

CMainFrame::CMainFrame() : CZentMainFrame(IDR_MARKUP_MAINFRAME)
{
    SetMarkupFrame(this);
    setWindowTitle(QStringLiteral("Vidarra Markup"));
    setMinimumSize(640, 400);
    SetManualFileName("Manual/VidarraV1Manual.pdf");

    // All documents live in panes: the client placeholder stays hidden so the docks fill the frame.
    auto* client = new CDoNothingChildFrame(this);
    setCentralWidget(client);
    client->hide();

    m_playTimer = new QTimer(this);
    m_playTimer->setTimerType(Qt::CoarseTimer);
    connect(m_playTimer, &QTimer::timeout, this, [this]() { OnTimer(CPlaybackClock::kPlaybackTimerId); });
    m_ticker = std::make_unique<Ticker>(m_playTimer);
    m_clock.SetTicker(m_ticker.get());
    m_clock.SetStateChangedCallback([this]() { UpdateCommandUI(); });

    m_refreshTimer = new QTimer(this);
    connect(m_refreshTimer, &QTimer::timeout, this, [this]() {
        RefreshMemoryText();
        UpdateStatusBar();
        UpdateCommandUI();
    });
    m_refreshTimer->start(1000);

    SetUpCommands();
    RefreshMemoryText();
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame()
{
    qApp->removeEventFilter(this);
    m_clock.SetStateChangedCallback({});
    m_clock.Shutdown();
    if (GetMarkupFrame() == this)
        SetMarkupFrame(nullptr);
}

CVidarraDoc* CMainFrame::Document() const
{
    CVidarraApp* app = GetVidarraApp();
    return app ? app->GetDocument() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Commands

void CMainFrame::SetUpCommands()
{
    QStyle* st = style();
    for (const CommandInfo& c : kCommands) {
        QAction* a = GetCommand(c.id);
        a->setText(QString::fromUtf8(c.text));
        a->setIconText(QString::fromUtf8(c.text).remove('&').remove(QStringLiteral("...")));
        if (c.shortcut)
            a->setShortcut(QKeySequence(QString::fromUtf8(c.shortcut)));
        a->setCheckable(c.checkable);
        const QIcon icon = CommandIcon(st, c.id);
        if (!icon.isNull())
            a->setIcon(icon);
        a->setToolTip(a->iconText());
        connect(a, &QAction::triggered, this, [this, id = c.id]() { OnMarkupCommand(id); });
    }
    for (const ButtonText& b : kButtonTexts)
        GetCommand(b.id)->setIconText(QString::fromUtf8(b.text));
}

void CMainFrame::ExecuteCommand(int id) { OnMarkupCommand(id); }

void CMainFrame::OnMarkupCommand(int id)
{
    CVidarraApp* app = GetVidarraApp();
    CVidarraDoc* doc = Document();
    CMarker* selected = doc ? doc->GetSelectedMarker() : nullptr;
    switch (id) {
    case IDP_VIDEO:
    case IDP_ACTIVITY:
    case IDP_MARKERS:
    case IDP_INPUT:
    case IDP_CHANNELS:
    case IDP_FILE_INFO:
    case IDP_AUDIO:
    case IDP_MESSAGES:
        OnShowPane(id);
        break;
    case IDP_MARKER_OCCS:
    case IDP_SCALAR:
        NewPaneAtRightEdge(id);
        break;

    case IDM_ADD_OCCURRENCE:
        if (doc && selected)
            doc->AddOccurrenceByDialog(selected);
        break;
    case IDM_DELETE_OCCURRENCE:
        if (doc && selected)
            doc->DeleteOccurrence(selected, doc->GetSelectedOccurrence());
        break;
    case IDM_EDIT_OCCURRENCE:
        if (doc && selected)
            doc->EditOccurrenceByDialog(selected, doc->GetSelectedOccurrence());
        break;
    case IDM_DELETE_ALL_OCCURRENCES:
        if (doc && selected)
            doc->DeleteAllOccurrences(selected);
        break;
    case IDM_KEYSTROKE_INSERTS:
        if (app)
            app->SetKeystrokeMode(app->GetKeystrokeMode() == IM_FIND ? IM_INSERT : IM_FIND);
        break;
    case IDM_LEFT_CLICK_INSERTS:
        if (app)
            app->SetClickMode(app->GetClickMode() == IM_SELECT ? IM_INSERT : IM_SELECT);
        break;
    case IDM_BUTTON_INSERTS:
        if (app)
            app->SetButtonMode(app->GetButtonMode() == IM_FIND ? IM_INSERT : IM_FIND);
        break;

    case IDM_FIND_MARKER_OCCURRENCES:
        if (doc) {
            bool follows = doc->GetFindFollowsSelection();
            int marker = doc->GetFindMarkerIndex();
            if (OccurrenceDialogs().FindMarkerDialog(*doc, follows, marker)) {
                doc->SetFindFollowsSelection(follows);
                if (!follows)
                    doc->SetFindMarker(marker);
                SelectFindComboEntry(doc->GetFindMarkerIndex());
            }
            EnsureActivePane();
        }
        break;
    case IDM_FIND_BACK:
    case IDM_FIND_FORWARD:
        if (doc && doc->GetFindMarker())
            doc->FindNextOccurrence(doc->GetFindMarker(), id == IDM_FIND_BACK);
        break;

    case IDM_TOGGLE_LOOPING:
        m_clock.OnToggleLooping();
        break;
    case IDM_SELECT_LOOP_INTERVAL:
        if (doc) {
            OccurrenceDialogs().LoopingIntervalDialog(*doc);
            EnsureActivePane();
        }
        break;

    case IDM_ANIMATE_PLAY:
        if (doc)
            m_clock.OnAnimatePlay();
        break;
    case IDM_ANIMATE_PAUSE:
        if (doc)
            m_clock.OnAnimatePause();
        break;
    case IDM_ANIMATE_SLOWER:
        m_clock.OnAnimateSlower();
        break;
    case IDM_ANIMATE_FASTER:
        m_clock.OnAnimateFaster();
        break;
    case IDM_RESET_SPEED:
        m_clock.OnResetSpeed();
        break;
    case IDM_ANIMATE_REVERSE:
        m_clock.OnAnimateReverse();
        break;
    case IDM_STEP_BACKWARD:
        m_clock.OnStepBackward();
        break;
    case IDM_STEP_FORWARD:
        m_clock.OnStepForward();
        break;
    case IDM_REWIND:
        m_clock.OnRewind();
        break;
    case IDM_LOCK_TO_VIDEO_FRAMES:
        m_clock.OnLockToVideoFrames();
        break;

    case IDM_SHIFT_OCCURRENCES:
        if (doc)
            doc->OnShiftOccurrences();
        break;
    case IDM_SNAP_OCCURRENCES:
        if (doc)
            doc->OnSnapToOccurrences();
        break;
    case IDM_INTERPOLATE_MISSING:
        if (doc)
            doc->OnInterpolateMissing();
        break;
    case IDM_INTERVAL_OPERATIONS:
        if (doc)
            doc->OnIntervalOperations();
        break;

    case IDM_QUICK_REFERENCE:
        OccurrenceDialogs().QuickReference();
        break;
    case IDM_HELP_FINDER:
    case IDM_CONTEXT_HELP:
    case IDM_HELP:
    case IDM_DEFAULT_HELP:
        OpenManual();
        break;
    case IDM_WEB_UPDATE:
        if (doc)
            platform::AppMessage(
                "Please save all your work, close all the data files\nand select this menu item again.");
        else
            RunWebUpdate();
        break;

    case IDM_FILE_NEW:
        if (app)
            app->OnFileNew();
        break;
    case IDM_FILE_OPEN:
        if (app)
            app->OnFileOpen();
        break;
    case IDM_FILE_SAVE:
        if (doc)
            doc->OnFileSave();
        break;
    case IDM_FILE_SAVE_AS:
        if (doc)
            doc->OnFileSaveAs();
        break;
    case IDM_FILE_SAVE_AS_PROPOSED:
        if (doc)
            doc->OnSaveAsProposed();
        break;
    case IDM_IMPORT_MARKERS:
        if (doc)
            doc->OnImportMarkers();
        break;
    case IDM_FILE_PRINT:
    case IDM_FILE_PRINT_DIRECT:
    case IDM_FILE_PRINT_PREVIEW:
        if (CPrintableView* view = GetActivePrintableView()) {
            if (id == IDM_FILE_PRINT)
                view->OnFilePrint();
            else if (id == IDM_FILE_PRINT_DIRECT)
                view->OnFilePrintDirect();
            else
                view->OnFilePrintPreview();
            EnsureActivePane();
        }
        break;
    case IDM_FILE_PRINT_SETUP:
        RunPrintSetup(this);
        EnsureActivePane();
        break;
    case IDM_MARK_ALL_WAVEFORMS_VALID:
        if (doc)
            doc->MarkAllWaveformsValid();
        break;
    case IDM_APP_ABOUT:
        if (app)
            app->OnAppAbout();
        break;
    case IDM_TOOLS_OPTIONS:
    case IDM_TOOLBAR_OPTIONS:
        if (app)
            app->OnToolsOptions();
        break;
    case IDM_DEFINE_NEW_MARKER:
        if (doc)
            doc->NewMarkerByDialog();
        break;
    case IDM_EDIT_SELECTED_MARKER:
        if (doc)
            doc->OnEditSelectedMarker();
        break;
    case IDM_DELETE_SELECTED_MARKER:
        if (doc)
            doc->OnDeleteSelectedMarker();
        break;
    case IDM_COPY_SELECTED_MARKER:
        if (doc)
            doc->OnCopySelectedMarker();
        break;
    case IDM_EDIT_UNDO:
        if (doc && doc->CanUndo())
            doc->Undo();
        break;
    case IDM_LEVELS_EDITOR:
        if (doc)
            doc->OnLevelsEditor();
        break;
    case IDM_ZONES_EDITOR:
        if (doc)
            doc->OnZonesEditor();
        break;
    default:
        break;
    }
    UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI()
{
    CZentMainFrame::UpdateCommandUI();
    const CVidarraApp* app = GetVidarraApp();
    CVidarraDoc* doc = Document();
    const CMarker* selected = doc ? doc->GetSelectedMarker() : nullptr;
    const bool hasOccs = selected && selected->GetOccurrenceCount() > 0;
    const bool notFrame = selected && selected->GetType() != MT_FRAME;
    auto set = [this](int id, bool enabled, int checked = -1) {
        QAction* a = GetCommand(id);
        a->setEnabled(enabled);
        if (checked >= 0)
            a->setChecked(checked != 0);
    };

    for (int id : {IDP_VIDEO, IDP_ACTIVITY, IDP_MARKERS, IDP_INPUT, IDP_CHANNELS, IDP_FILE_INFO, IDP_AUDIO,
                   IDP_MESSAGES})
        set(id, true, FindPane(id) != nullptr);
    set(IDP_MARKER_OCCS, doc != nullptr, FindPane(IDP_MARKER_OCCS) != nullptr);
    set(IDP_SCALAR, doc != nullptr, FindPane(IDP_SCALAR) != nullptr);

    set(IDM_ADD_OCCURRENCE, notFrame);
    const bool occSelected = doc && doc->GetSelectedOccurrence() >= 0 && hasOccs && notFrame;
    set(IDM_DELETE_OCCURRENCE, occSelected);
    set(IDM_EDIT_OCCURRENCE, occSelected);
    set(IDM_DELETE_ALL_OCCURRENCES, hasOccs && notFrame);
    set(IDM_KEYSTROKE_INSERTS, true, app && app->GetKeystrokeMode() == IM_INSERT);
    set(IDM_LEFT_CLICK_INSERTS, true, app && app->GetClickMode() == IM_INSERT);
    set(IDM_BUTTON_INSERTS, true, app && app->GetButtonMode() == IM_INSERT);

    set(IDM_FIND_MARKER_OCCURRENCES, doc != nullptr);
    set(IDM_FIND_BACK, doc && doc->GetFindMarker());
    set(IDM_FIND_FORWARD, doc && doc->GetFindMarker());
    set(IDM_TOGGLE_LOOPING, true, m_clock.IsLooping());
    set(IDM_SELECT_LOOP_INTERVAL, true);

    const bool playing = m_clock.IsPlaying();
    set(IDM_ANIMATE_PLAY, doc != nullptr, playing);
    set(IDM_ANIMATE_PAUSE, doc && m_clock.IsAnimationStarted(), m_clock.IsPaused());
    for (int id : {IDM_ANIMATE_SLOWER, IDM_ANIMATE_FASTER, IDM_RESET_SPEED, IDM_REWIND})
        set(id, doc != nullptr);
    set(IDM_ANIMATE_REVERSE, doc != nullptr, m_clock.GetSpeed() < 0.0);
    set(IDM_STEP_BACKWARD, doc && !playing);
    set(IDM_STEP_FORWARD, doc && !playing);
    set(IDM_LOCK_TO_VIDEO_FRAMES, true, app && app->m_lockToVideoFrames);

    set(IDM_SHIFT_OCCURRENCES, selected != nullptr);
    set(IDM_SNAP_OCCURRENCES, selected != nullptr);
    set(IDM_INTERPOLATE_MISSING, true);
    set(IDM_INTERVAL_OPERATIONS, doc && doc->GetIntervalMarkerCount() > 0);

    for (int id : {IDM_FILE_SAVE, IDM_FILE_SAVE_AS, IDM_FILE_SAVE_AS_PROPOSED, IDM_IMPORT_MARKERS})
        set(id, doc != nullptr);
    set(IDM_EDIT_UNDO, doc && doc->CanUndo());
    GetCommand(IDM_EDIT_UNDO)
        ->setText(doc ? QString::fromStdString("&" + doc->GetUndoMenuText()) : QStringLiteral("&Undo"));
    for (int id : {IDM_EDIT_SELECTED_MARKER, IDM_DELETE_SELECTED_MARKER, IDM_COPY_SELECTED_MARKER})
        set(id, selected != nullptr);
    // Printing is the active view's; only views that print enable it.
    const bool printable = GetActivePrintableView() != nullptr;
    for (int id : {IDM_FILE_PRINT, IDM_FILE_PRINT_DIRECT, IDM_FILE_PRINT_PREVIEW})
        set(id, printable);
    // Commands of panes and dialogs that are not part of the program yet.
    set(IDM_MARK_ALL_WAVEFORMS_VALID, doc != nullptr);
    for (int id : {IDM_EDIT_CUT, IDM_EDIT_COPY, IDM_EDIT_PASTE})
        set(id, false);

    if (m_speedCombo && !m_speedCombo->view()->isVisible()) {
        const int step = CPlaybackClock::FindSpeedStep(std::fabs(m_clock.GetSpeed()));
        if (m_speedCombo->currentIndex() != step)
            m_speedCombo->setCurrentIndex(step);
    }
    if (m_findCombo)
        m_findCombo->setEnabled(doc != nullptr);
    if (m_loopCombo)
        m_loopCombo->setEnabled(doc != nullptr);
}

bool CMainFrame::OnAppCommand(int command)
{
    if (!Document())
        return false;
    switch (command) {
    case APPCOMMAND_MEDIA_PLAY:
        m_clock.OnAnimatePlay();
        return true;
    case APPCOMMAND_MEDIA_PAUSE:
        m_clock.OnAnimatePause();
        return true;
    case APPCOMMAND_FAST_FORWARD:
        m_clock.OnAnimateFaster();
        return true;
    case APPCOMMAND_REWIND:
        m_clock.OnAnimateSlower();
        return true;
    default:
        return false;
    }
}

void CMainFrame::OnTimer(unsigned timerId)
{
    if (timerId == CPlaybackClock::kPlaybackTimerId)
        m_clock.OnTimer();
    CZentMainFrame::OnTimer(timerId);
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // Unsaved work is offered for saving; Cancel, or a save that failed, keeps the window open.
    if (CVidarraApp* app = GetVidarraApp()) {
        const auto& saveModified = app->GetSeams().saveModified;
        if (app->GetDocument() && saveModified && !saveModified()) {
            e->ignore();
            return;
        }
    }
    m_clock.Shutdown();
    CZentMainFrame::closeEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Menus and toolbars

void CMainFrame::BuildMenuBar(QMenuBar* menuBar)
{
    auto add = [this](QMenu* menu, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id == 0)
                menu->addSeparator();
            else
                menu->addAction(GetCommand(id));
        }
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    };
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    add(file,
        {IDM_FILE_NEW, IDM_FILE_OPEN, IDM_FILE_SAVE, IDM_FILE_SAVE_AS, IDM_FILE_SAVE_AS_PROPOSED, 0,
         IDM_IMPORT_MARKERS, 0, IDM_FILE_PRINT, IDM_FILE_PRINT_PREVIEW, IDM_FILE_PRINT_SETUP, 0,
         ID_APP_EXIT});
    // The recent projects, "&1 path" and on, just above Exit; rebuilt each time the menu opens.
    connect(file, &QMenu::aboutToShow, this, [this, file] {
        for (QAction* a : file->actions())
            if (a->property("recentProject").isValid())
                delete a;
        CVidarraApp* app = GetVidarraApp();
        if (!app)
            return;
        QAction* before = GetCommand(ID_APP_EXIT);
        int n = 0;
        for (const std::string& path : app->GetRecentFiles()) {
            if (path.empty())
                continue;
            auto* a =
                new QAction(QStringLiteral("&%1 %2").arg(++n % 10).arg(QString::fromStdString(path)), file);
            a->setProperty("recentProject", QString::fromStdString(path));
            connect(a, &QAction::triggered, this, [path] {
                CVidarraApp* current = GetVidarraApp();
                if (!current)
                    return;
                current->OpenProjectFile(path);
                // A project that is gone from its place leaves the list.
                struct stat st { };
                if (::stat(path.c_str(), &st) != 0)
                    current->RemoveFromRecentFileList(path);
            });
            file->insertAction(before, a);
        }
        if (n > 0) {
            QAction* separator = new QAction(file);
            separator->setSeparator(true);
            separator->setProperty("recentProject", QString());
            file->insertAction(before, separator);
        }
    });
    add(menuBar->addMenu(QStringLiteral("&Edit")),
        {IDM_EDIT_UNDO, 0, IDM_DEFINE_NEW_MARKER, IDM_EDIT_SELECTED_MARKER, IDM_DELETE_SELECTED_MARKER,
         IDM_COPY_SELECTED_MARKER, 0, IDM_ADD_OCCURRENCE, IDM_EDIT_OCCURRENCE, IDM_DELETE_OCCURRENCE,
         IDM_DELETE_ALL_OCCURRENCES, 0, IDM_KEYSTROKE_INSERTS, IDM_LEFT_CLICK_INSERTS, IDM_BUTTON_INSERTS, 0,
         IDM_MARK_ALL_WAVEFORMS_VALID});
    add(menuBar->addMenu(QStringLiteral("&View")),
        {IDP_VIDEO, IDP_ACTIVITY, IDP_MARKERS, IDP_INPUT, IDP_CHANNELS, IDP_FILE_INFO, IDP_AUDIO,
         IDP_MESSAGES, 0, IDP_MARKER_OCCS, IDP_SCALAR});
    add(menuBar->addMenu(QStringLiteral("&Animate")),
        {IDM_ANIMATE_PLAY,
         IDM_ANIMATE_PAUSE,
         0,
         IDM_STEP_BACKWARD,
         IDM_STEP_FORWARD,
         0,
         IDM_ANIMATE_SLOWER,
         IDM_RESET_SPEED,
         IDM_ANIMATE_FASTER,
         IDM_ANIMATE_REVERSE,
         IDM_REWIND,
         0,
         IDM_LOCK_TO_VIDEO_FRAMES,
         0,
         IDM_TOGGLE_LOOPING,
         IDM_SELECT_LOOP_INTERVAL,
         0,
         IDM_FIND_MARKER_OCCURRENCES,
         IDM_FIND_BACK,
         IDM_FIND_FORWARD});
    add(menuBar->addMenu(QStringLiteral("&Tools")),
        {IDM_SHIFT_OCCURRENCES, IDM_SNAP_OCCURRENCES, IDM_INTERPOLATE_MISSING, IDM_INTERVAL_OPERATIONS, 0,
         IDM_LEVELS_EDITOR, IDM_ZONES_EDITOR, 0, IDM_TOOLS_OPTIONS});
    QMenu* window = menuBar->addMenu(QStringLiteral("&Window"));
    AddWindowMenuCommands(window);
    add(menuBar->addMenu(QStringLiteral("&Help")),
        {IDM_HELP_FINDER, IDM_QUICK_REFERENCE, 0, IDM_WEB_UPDATE, 0, IDM_APP_ABOUT});
    // F1 works without a menu item of its own.
    addAction(GetCommand(IDM_HELP));
}

bool CMainFrame::BuildStandardToolbar(QToolBar* toolbar)
{
    for (int id : std::initializer_list<int> {IDM_FILE_NEW, IDM_FILE_OPEN, IDM_FILE_SAVE, 0, IDM_EDIT_CUT,
                                              IDM_EDIT_COPY, IDM_EDIT_PASTE, 0, IDM_FILE_PRINT,
                                              IDM_HELP_FINDER, IDM_EDIT_UNDO, IDM_TOOLBAR_OPTIONS}) {
        if (id == 0)
            toolbar->addSeparator();
        else
            toolbar->addAction(GetCommand(id));
    }
    return true;
}

QToolBar* CMainFrame::NewToolbar(const char* name, int resourceId, std::initializer_list<int> ids)
{
    auto* bar = new QToolBar(QString::fromUtf8(name), this);
    bar->setObjectName(QString::fromUtf8(name));
    bar->setProperty("zentResourceId", resourceId);
    for (int id : ids) {
        if (id == 0) {
            bar->addSeparator();
        } else if (QWidget* control = OnCreateControl(id, bar)) {
            bar->addWidget(control);
        } else {
            bar->addAction(GetCommand(id));
        }
    }
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

int CMainFrame::CreateToolbars()
{
    NewToolbar("Edit", IDR_TOOLBAR_EDIT,
               {IDM_DEFINE_NEW_MARKER, IDM_EDIT_SELECTED_MARKER, IDM_DELETE_SELECTED_MARKER,
                IDM_ADD_OCCURRENCE, IDM_EDIT_OCCURRENCE, IDM_DELETE_OCCURRENCE, IDM_DELETE_ALL_OCCURRENCES,
                IDM_COPY_SELECTED_MARKER});
    // Two rows: the standard toolbar and "Edit", then the playback, looping, find and tools bars.
    addToolBarBreak(Qt::TopToolBarArea);
    NewToolbar("Animate", IDR_TOOLBAR_ANIMATE,
               {IDM_ANIMATE_PLAY, IDM_ANIMATE_PAUSE, 0, IDM_STEP_BACKWARD, IDM_STEP_FORWARD,
                IDM_ANIMATE_SLOWER, IDM_RESET_SPEED, IDM_ANIMATE_FASTER, IDM_SPEED_COMBO, IDM_REWIND,
                IDM_ANIMATE_REVERSE, 0, IDM_LOCK_TO_VIDEO_FRAMES});
    NewToolbar("Looping", IDR_TOOLBAR_LOOPING,
               {IDM_SELECT_LOOP_INTERVAL, IDM_LOOP_COMBO, IDM_TOGGLE_LOOPING});
    NewToolbar("Find", IDR_TOOLBAR_FIND,
               {IDM_FIND_MARKER_OCCURRENCES, IDM_FIND_COMBO, IDM_FIND_BACK, IDM_FIND_FORWARD});
    NewToolbar("Tools", IDR_TOOLBAR_TOOLS, {IDM_LEVELS_EDITOR, IDM_ZONES_EDITOR});

    SetStatusIndicators();
    return 0;
}

void CMainFrame::SetStatusIndicators()
{
    // Status panes (after the frame's owner pane).
    QStatusBar* status = statusBar();
    for (const IndicatorInfo& info : kIndicators) {
        auto* label = new QLabel(status);
        label->setObjectName(QStringLiteral("indicator_%1").arg(info.id));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        status->addPermanentWidget(label);
        m_indicators.push_back(label);
    }
    UpdateStatusBar();
}

QWidget* CMainFrame::OnCreateControl(int commandId, QWidget* parent)
{
    switch (commandId) {
    case IDM_SPEED_COMBO: {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("combo_%1").arg(commandId));
        for (int i = 0; i < CPlaybackClock::kSpeedStepCount; ++i)
            combo->addItem(QString::fromStdString(CPlaybackClock::SpeedStepText(i)));
        combo->setMaxVisibleItems(CPlaybackClock::kSpeedStepCount);
        combo->setFixedWidth(60);
        combo->setCurrentIndex(CPlaybackClock::FindSpeedStep(std::fabs(m_clock.GetSpeed())));
        connect(combo, &QComboBox::activated, this, [this](int i) {
            m_clock.OnSpeedComboSelect(i);
            EnsureActivePane();
        });
        m_speedCombo = combo;
        return combo;
    }
    case IDM_LOOP_COMBO: {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("combo_%1").arg(commandId));
        combo->setFixedWidth(110);
        combo->addItem(QStringLiteral("Entire File"));
        combo->setCurrentIndex(0);
        combo->setEnabled(false);
        connect(combo, &QComboBox::activated, this, [this](int i) {
            if (m_loopCombo)
                m_clock.OnLoopComboSelect(i, m_loopCombo->itemText(i).toStdString());
            EnsureActivePane();
        });
        m_loopCombo = combo;
        return combo;
    }
    case IDM_FIND_COMBO: {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("combo_%1").arg(commandId));
        combo->setFixedWidth(110);
        combo->setEnabled(false);
        connect(combo, &QComboBox::activated, this, [this](int i) {
            if (CVidarraDoc* doc = Document())
                doc->SetFindMarker(i);
            UpdateCommandUI();
            EnsureActivePane();
        });
        m_findCombo = combo;
        return combo;
    }
    default:
        return CZentMainFrame::OnCreateControl(commandId, parent);
    }
}

// ---------------------------------------------------------------------------------------------
// Panes

CZentPane* CMainFrame::CreatePaneById(int kind, int /*dockingId*/) { return CreateMarkupPane(kind); }

CPrintableView* CMainFrame::GetActivePrintableView()
{
    CZentPane* pane = GetActivePane();
    return pane ? dynamic_cast<CPrintableView*>(pane->GetClientWindow()) : nullptr;
}

void CMainFrame::OnShowPane(int paneId)
{
    CZentPane* pane = FindPane(paneId);
    if (!pane) {
        pane = CreatePaneById(paneId, 0);
        if (!pane)
            return;
        AddPane(pane, 1);
    }
    ShowPane(pane);
    UpdateCommandUI();
}

CZentPane* CMainFrame::NewPaneAtRightEdge(int paneId)
{
    CZentPane* pane = CreatePaneById(paneId, 0);
    if (!pane)
        return nullptr;
    AddPane(pane, 1);
    ShowPane(pane);
    UpdateCommandUI();
    return pane;
}

void CMainFrame::CreateDefaultLayout(bool /*flag*/)
{
    auto add = [this](int id, int direction, QDockWidget* neighbour) -> CZentPane* {
        CZentPane* pane = CreatePaneById(id, 0);
        if (pane)
            AddPane(pane, direction, neighbour);
        return pane;
    };
    auto dockOf = [](CZentPane* pane) { return pane ? pane->GetDockingPane() : nullptr; };

    CZentPane* markers = add(IDP_MARKERS, 0, nullptr);
    CZentPane* occs = add(IDP_MARKER_OCCS, 1, dockOf(markers));
    add(IDP_VIDEO, 1, dockOf(occs));
    add(IDP_ACTIVITY, 3, nullptr);
    CZentPane* input = add(IDP_INPUT, 3, dockOf(markers));
    add(IDP_CHANNELS, 3, dockOf(input));

    // No auto-hide here: these wait tabbed and hidden at the right edge; the View menu shows them.
    CZentPane* audio = add(IDP_AUDIO, 1, nullptr);
    CZentPane* info = add(IDP_FILE_INFO, 1, nullptr);
    CZentPane* messages = add(IDP_MESSAGES, 1, nullptr);
    for (CZentPane* p : {info, messages})
        if (p)
            AttachPaneTo(p, audio);
    for (CZentPane* p : {audio, info, messages})
        if (p)
            AutoHidePane(p);

    // The docks make their windows when first shown, each becoming active in turn; the
    // Markers pane takes over once the frame is on screen.
    if (markers) {
        SetActivePane(markers);
        m_activateMarkersOnShow = true;
    }
}

void CMainFrame::showEvent(QShowEvent* e)
{
    CZentMainFrame::showEvent(e);
    if (m_activateMarkersOnShow) {
        m_activateMarkersOnShow = false;
        if (CZentPane* markers = FindPane(IDP_MARKERS))
            SetActivePane(markers);
        // The docks were sized one by one while added; now the frame has its size.
        QDockWidget* m = FindPane(IDP_MARKERS) ? FindPane(IDP_MARKERS)->GetDockingPane() : nullptr;
        QDockWidget* o = FindPane(IDP_MARKER_OCCS) ? FindPane(IDP_MARKER_OCCS)->GetDockingPane() : nullptr;
        QDockWidget* a = FindPane(IDP_ACTIVITY) ? FindPane(IDP_ACTIVITY)->GetDockingPane() : nullptr;
        if (m && o)
            resizeDocks({m, o}, {300, 150}, Qt::Horizontal);
        if (a)
            resizeDocks({a}, {250}, Qt::Vertical);
    }
}

void CMainFrame::AddDefaultTools()
{
    // Stored in the Run menu's text form: "%d : " then "(title,arguments,command,directory) " each.
    if (!GetToolsText().empty())
        return;
    std::string home;
    if (const char* h = std::getenv("HOME"))
        home = h;
    // The list's separators may not occur inside a field.
    if (home.find_first_of("(),") != std::string::npos)
        home.clear();
    std::string text = std::to_string(std::size(kDefaultTools)) + " : ";
    for (const DefaultTool& t : kDefaultTools) {
        const bool explorer = std::strcmp(t.command, "xdg-open") == 0;
        text +=
            "(" + std::string(t.title) + "," + (explorer ? home : std::string()) + "," + t.command + ",) ";
    }
    SetToolsText(text);
}

void CMainFrame::EnsureActivePane()
{
    CZentPane* pane = GetActivePane();
    if (!pane)
        pane = FindPane(IDP_MARKERS);
    if (!pane)
        return;
    SetActivePane(pane);
    if (QWidget* client = pane->GetClientWindow())
        client->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Hints and combos

void CMainFrame::BroadcastToPanes(int hint, void* senderPane, intptr_t extra)
{
    BroadcastToPanes(hint, static_cast<CZentPane*>(senderPane), extra);
}

void CMainFrame::BroadcastToPanes(int hint, CZentPane* sender, intptr_t extra)
{
    CVidarraDoc* doc = Document();
    switch (hint) {
    case HINT_DATA_LOADED:
    case HINT_MARKER_DEFS_CHANGED:
        if (doc) {
            FillFindCombo();
            SelectFindComboEntry(doc->GetFindMarkerIndex());
            FillLoopCombo();
            SelectLoopComboEntry(doc->GetLoopMarker());
        }
        break;
    case HINT_MARKER_SELECTED:
        if (doc) {
            if (doc->GetFindFollowsSelection())
                SelectFindComboEntry(doc->GetFindMarkerIndex());
            const CMarker* m = doc->GetSelectedMarker();
            m_statusMarkerName = m ? m->m_name : std::string();
            m_statusOccurrenceIndex = -1;
            m_statusOccurrenceTime = -1.0;
            UpdateStatusBar();
        }
        break;
    case HINT_OCCURRENCE_SELECTED:
        if (doc) {
            const CMarker* m = doc->GetSelectedMarker();
            const int i = doc->GetSelectedOccurrence();
            if (m && i >= 0 && i < m->GetOccurrenceCount()) {
                m_statusOccurrenceIndex = i;
                m_statusOccurrenceTime = doc->TicksToSeconds(m->m_startTimes[static_cast<size_t>(i)]);
            } else {
                m_statusOccurrenceIndex = -1;
                m_statusOccurrenceTime = -1.0;
            }
            UpdateStatusBar();
        }
        break;
    case HINT_LOOP_CHANGED:
        if (doc) {
            FillLoopCombo();
            SelectLoopComboEntry(doc->GetLoopMarker());
        }
        break;
    default:
        break;
    }
    CZentMainFrame::BroadcastToPanes(hint, sender, extra);
    UpdateCommandUI();
}

void CMainFrame::FillFindCombo()
{
    CVidarraDoc* doc = Document();
    if (!m_findCombo || !doc)
        return;
    m_findCombo->clear();
    for (int i = 0; i < doc->GetMarkerCount(); ++i)
        m_findCombo->addItem(QString::fromStdString(doc->GetMarker(i)->m_name));
}

void CMainFrame::SelectFindComboEntry(int i)
{
    if (m_findCombo)
        m_findCombo->setCurrentIndex(i >= 0 && i < m_findCombo->count() ? i : -1);
}

void CMainFrame::FillLoopCombo()
{
    CVidarraDoc* doc = Document();
    if (!m_loopCombo || !doc)
        return;
    m_loopCombo->clear();
    m_loopComboMarkers.clear();
    m_loopCombo->addItem(QStringLiteral("Entire File"));
    for (int i = 0; i < doc->GetMarkerCount(); ++i) {
        const CMarker* m = doc->GetMarker(i);
        if (IsIntervalMarkerType(m->GetType())) {
            m_loopCombo->addItem(QString::fromStdString(m->m_name));
            m_loopComboMarkers.push_back(i);
        }
    }
}

void CMainFrame::SelectLoopComboEntry(int loopMarker)
{
    if (!m_loopCombo)
        return;
    int entry = -1;
    if (loopMarker >= 0) {
        for (size_t k = 0; k < m_loopComboMarkers.size(); ++k)
            if (m_loopComboMarkers[k] == loopMarker)
                entry = static_cast<int>(k) + 1;
    } else if (const CVidarraDoc* doc = Document()) {
        // "Entire File" only while the loop covers the whole data.
        const double end = doc->GetLoopEnd() * doc->m_timestampFrequency;
        const bool whole =
            doc->GetLoopStart() == 0.0 && std::fabs(end - static_cast<double>(doc->GetDataEnd())) <= 0.1;
        entry = whole ? 0 : -1;
    } else {
        entry = 0;
    }
    m_loopCombo->setCurrentIndex(entry < m_loopCombo->count() ? entry : -1);
}

// ---------------------------------------------------------------------------------------------
// Status bar

void CMainFrame::SetMouseTime(double seconds)
{
    m_mouseTime = seconds;
    UpdateStatusBar();
}

void CMainFrame::SetStatusOccurrence(int index, double seconds)
{
    m_statusOccurrenceIndex = index;
    m_statusOccurrenceTime = seconds;
    UpdateStatusBar();
}

void CMainFrame::SetStatusMarkerName(const char* name)
{
    m_statusMarkerName = name ? name : "";
    UpdateStatusBar();
}

bool CMainFrame::ReadMemoryMegabytes(long long& available, long long& total, const std::string& path)
{
    available = total = 0;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[256];
    bool haveAvailable = false;
    bool haveTotal = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) {
            total = static_cast<long long>((static_cast<uint64_t>(kb) * 1024u) >> 20);
            haveTotal = true;
        } else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            available = static_cast<long long>((static_cast<uint64_t>(kb) * 1024u) >> 20);
            haveAvailable = true;
        }
    }
    std::fclose(f);
    return haveAvailable && haveTotal;
}

// Read once a second rather than with every status change (the mouse time changes often).
void CMainFrame::RefreshMemoryText()
{
    long long available = 0;
    long long total = 0;
    ReadMemoryMegabytes(available, total);
    char text[96];
    std::snprintf(text, sizeof text, "Free Mem: %lld / %lld M ", available, total);
    m_memoryText = QString::fromUtf8(text);
}

QString CMainFrame::StatusText(int indicator) const
{
    char text[256];
    switch (indicator) {
    case ID_INDICATOR_MARKER:
        if (m_statusMarkerName.empty())
            return QStringLiteral("Marker:");
        return QStringLiteral("Marker: ") + QString::fromStdString(m_statusMarkerName);
    case ID_INDICATOR_OCCURRENCE:
        if (m_statusOccurrenceTime < 0.0)
            return QStringLiteral("idx:    t:");
        std::snprintf(text, sizeof text, "idx: %d  t: %.3f", m_statusOccurrenceIndex + 1,
                      m_statusOccurrenceTime);
        return QString::fromUtf8(text);
    case ID_INDICATOR_MOUSE_TIME:
        if (m_mouseTime == kNoMouseTime)
            return QStringLiteral("Mouse t:");
        std::snprintf(text, sizeof text, "Mouse t: %.3f", m_mouseTime);
        return QString::fromUtf8(text);
    case ID_INDICATOR_MEMORY:
        return m_memoryText;
    case ID_INDICATOR_DROPPED:
        return QStringLiteral("Dropped: None");
    default:
        return {};
    }
}

void CMainFrame::UpdateStatusBar()
{
    for (size_t k = 0; k < m_indicators.size() && k < std::size(kIndicators); ++k) {
        QLabel* label = m_indicators[k];
        if (!label)
            continue;
        const QString shown = StatusText(kIndicators[k].id);
        if (label->text() != shown)
            label->setText(shown);
        // Sized by the wider of the sizing text and the text shown.
        const QFontMetrics fm(label->font());
        const int width = std::max(fm.horizontalAdvance(QString::fromUtf8(kIndicators[k].sizingText)),
                                   fm.horizontalAdvance(shown)) +
            8;
        if (label->minimumWidth() != width)
            label->setMinimumWidth(width);
    }
}

// ---------------------------------------------------------------------------------------------
// Keys

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && !m_handlingKey) {
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // Key events travel up the parents; each press is handled once, at its first receiver.
        const bool first = w && (w == focus || (!focus && w->isWindow()));
        if (first) {
            QWidget* top = w->window();
            const bool ours = top == this || (qobject_cast<QDockWidget*>(top) && top->parentWidget() == this);
            if (ours && !TakesOwnKeys(w)) {
                m_handlingKey = true;
                m_keyWentToDocument = false;
                const bool handled = HandleKeyPress(static_cast<QKeyEvent*>(event));
                m_handlingKey = false;
                // The markup views pass their keys to the document too: once is enough.
                if (handled || (m_keyWentToDocument && dynamic_cast<CZentView*>(w)))
                    return true;
            }
        }
    }
    return CZentMainFrame::eventFilter(watched, event);
}

bool CMainFrame::HandleKeyPress(QKeyEvent* e)
{
    // Shortcuts with Ctrl, Alt or Meta belong to the menus.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause:
        return OnAppCommand(APPCOMMAND_MEDIA_PLAY);
    case Qt::Key_MediaPause:
        return OnAppCommand(APPCOMMAND_MEDIA_PAUSE);
    case Qt::Key_AudioForward:
        return OnAppCommand(APPCOMMAND_FAST_FORWARD);
    case Qt::Key_AudioRewind:
        return OnAppCommand(APPCOMMAND_REWIND);
    default:
        break;
    }
    int vk = 0;
    switch (e->key()) {
    case Qt::Key_MediaNext:
        vk = kVkMediaNextTrack;
        break;
    case Qt::Key_MediaPrevious:
        vk = kVkMediaPrevTrack;
        break;
    case Qt::Key_MediaStop:
        vk = kVkMediaStop;
        break;
    default:
        vk = QtKeyToVirtualKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
        break;
    }
    CVidarraDoc* doc = Document();
    if (vk == 0 || !doc)
        return false;
    m_keyWentToDocument = true;
    const bool handled = doc->HandleKey(vk);
    UpdateCommandUI();
    return handled;
}
