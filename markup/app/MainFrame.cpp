#include "markup/app/MainFrame.h"

#include "framework/base/QtVirtualKeys.h"
#include "framework/widgets/DoNothing.h"
#include "markup/app/MarkupCommands.h"
#include "markup/model/MediaKeys.h"
#include "markup/model/ProjectLifecycle.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/InputPane.h"
#include "platform/MemInfo.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QResizeEvent>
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
    // Views that route their keys themselves (paging first, one call per press).
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->property(kOwnKeyRoutingProperty).toBool())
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
        KeepPaneArrangement();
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
    // The commands' handlers and rules reach into this frame.
    GetCommandTable().ReleaseBehaviour();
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
    CCommandTable& table = GetCommandTable();
    RegisterFileCommands(*this, table);
    RegisterEditCommands(*this, table);
    RegisterMarkerCommands(*this, table);
    RegisterViewCommands(*this, table);
    RegisterAnimateCommands(*this, table);
    RegisterFindLoopCommands(*this, table);
    RegisterToolsCommands(*this, table);
    RegisterHelpCommands(*this, table);
}

void CMainFrame::ExecuteCommand(int id) { OnCommand(id); }

void CMainFrame::UpdateCommandUI()
{
    CZentMainFrame::UpdateCommandUI();
    // The caption names the open project and shows whether it has unsaved changes.
    if (const QString caption = QString::fromStdString(ProjectCaption(Document())); windowTitle() != caption)
        setWindowTitle(caption);
    // The toolbar combos follow the clock and the document.
    const bool hasDoc = Document() != nullptr;
    if (m_speedCombo && !m_speedCombo->view()->isVisible()) {
        const int step = CPlaybackClock::FindSpeedStep(std::fabs(m_clock.GetSpeed()));
        if (m_speedCombo->currentIndex() != step)
            m_speedCombo->setCurrentIndex(step);
    }
    if (m_findCombo)
        m_findCombo->setEnabled(hasDoc);
    if (m_loopCombo)
        m_loopCombo->setEnabled(hasDoc);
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
    CCommandTable& table = GetCommandTable();
    auto add = [this, &table](QMenu* menu, std::initializer_list<int> ids) {
        table.AddToMenu(menu, ids);
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    };
    constexpr int SEP = ID_SEPARATOR;
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    add(file,
        {IDM_FILE_NEW, IDM_FILE_OPEN, IDM_FILE_SAVE, IDM_FILE_SAVE_AS, IDM_FILE_SAVE_AS_PROPOSED, SEP,
         IDM_IMPORT_MARKERS, IDM_EXPORT_MARKERS, IDM_EXPORT_TO_NEX, IDM_EXPORT_TO_ZQX, SEP, IDM_FILE_PRINT,
         IDM_FILE_PRINT_PREVIEW, IDM_FILE_PRINT_SETUP, SEP, ID_APP_EXIT});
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
        {IDM_EDIT_UNDO, SEP, IDM_DEFINE_NEW_MARKER, IDM_EDIT_SELECTED_MARKER, IDM_DELETE_SELECTED_MARKER,
         IDM_COPY_SELECTED_MARKER, SEP, IDM_ADD_OCCURRENCE, IDM_EDIT_OCCURRENCE, IDM_DELETE_OCCURRENCE,
         IDM_DELETE_ALL_OCCURRENCES, SEP, IDM_KEYSTROKE_INSERTS, IDM_LEFT_CLICK_INSERTS, IDM_BUTTON_INSERTS,
         SEP, IDM_MARK_ALL_WAVEFORMS_VALID});
    add(menuBar->addMenu(QStringLiteral("&View")),
        {IDP_VIDEO, IDP_ACTIVITY, IDP_MARKERS, IDP_INPUT, IDP_CHANNELS, IDP_FILE_INFO, IDP_AUDIO,
         IDP_MESSAGES, SEP, IDP_MARKER_OCCS, IDP_SCALAR});
    add(menuBar->addMenu(QStringLiteral("&Animate")),
        {IDM_ANIMATE_PLAY,
         IDM_ANIMATE_PAUSE,
         SEP,
         IDM_STEP_BACKWARD,
         IDM_STEP_FORWARD,
         SEP,
         IDM_ANIMATE_SLOWER,
         IDM_RESET_SPEED,
         IDM_ANIMATE_FASTER,
         IDM_ANIMATE_REVERSE,
         IDM_REWIND,
         SEP,
         IDM_LOCK_TO_VIDEO_FRAMES,
         SEP,
         IDM_TOGGLE_LOOPING,
         IDM_SELECT_LOOP_INTERVAL,
         SEP,
         IDM_FIND_MARKER_OCCURRENCES,
         IDM_FIND_BACK,
         IDM_FIND_FORWARD});
    add(menuBar->addMenu(QStringLiteral("&Tools")),
        {IDM_SHIFT_OCCURRENCES, IDM_SNAP_OCCURRENCES, IDM_INTERPOLATE_MISSING, IDM_INTERVAL_OPERATIONS, SEP,
         IDM_LEVELS_EDITOR, IDM_ZONES_EDITOR, SEP, IDM_TOOLS_OPTIONS});
    AddRunMenu(menuBar);
    QMenu* window = menuBar->addMenu(QStringLiteral("&Window"));
    AddWindowMenuCommands(window);
    add(menuBar->addMenu(QStringLiteral("&Help")),
        {IDM_HELP_FINDER, IDM_QUICK_REFERENCE, SEP, IDM_WEB_UPDATE, SEP, IDM_APP_ABOUT});
    // F1 works without a menu item of its own.
    addAction(GetCommand(IDM_HELP));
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

// ---------------------------------------------------------------------------------------------
// Panes

std::unique_ptr<CZentPane> CMainFrame::CreatePaneById(int kind, int /*dockingId*/)
{
    return CreateMarkupPane(kind);
}

CPrintableView* CMainFrame::GetActivePrintableView()
{
    CZentPane* pane = GetActivePane();
    return pane ? dynamic_cast<CPrintableView*>(pane->GetClientWindow()) : nullptr;
}

void CMainFrame::OnShowPane(int paneId)
{
    CZentPane* pane = FindPane(paneId);
    if (!pane) {
        std::unique_ptr<CZentPane> created = CreatePaneById(paneId, 0);
        if (!created)
            return;
        pane = created.get();
        AddPane(std::move(created), 1);
    }
    KeepLeftColumnWidths([&] { ShowPane(pane); }, pane);
    UpdateCommandUI();
}

void CMainFrame::KeepLeftColumnWidths(const std::function<void()>& show, CZentPane* shown)
{
    // Left to itself, the dock layout takes a right-edge pane's width from every pane to its
    // left, and the Input pane's marker buttons become too narrow to read: the left column
    // keeps its widths, and the video pane gives way.
    auto docked = [this](int id) -> QDockWidget* {
        CZentPane* pane = FindPane(id);
        QDockWidget* dock = pane ? pane->GetDockingPane() : nullptr;
        return dock && dock->isVisible() && !dock->isFloating() &&
                dockWidgetArea(dock) == Qt::LeftDockWidgetArea
            ? dock
            : nullptr;
    };
    QDockWidget* video = docked(IDP_VIDEO);
    QList<QDockWidget*> docks;
    QList<int> widths;
    for (int id : {IDP_MARKERS, IDP_MARKER_OCCS})
        if (QDockWidget* dock = docked(id)) {
            docks.push_back(dock);
            widths.push_back(dock->width());
        }
    QDockWidget* before = shown ? shown->GetDockingPane() : nullptr;
    const bool wasVisible = before && before->isVisible();
    show();
    QDockWidget* shownDock = shown ? shown->GetDockingPane() : nullptr;
    if (docks.empty() || !video || !shownDock || wasVisible || shownDock->isFloating() ||
        dockWidgetArea(shownDock) != Qt::RightDockWidgetArea)
        return;
    if (layout())
        layout()->activate();
    docks.push_back(shownDock);
    widths.push_back(std::max(shownDock->width(), shown->GetDefaultSize().width()));
    int owed = 0;
    for (int i = 0; i < docks.size(); ++i)
        owed += widths[i] - docks[i]->width();
    docks.push_back(video);
    widths.push_back(std::max(video->width() - owed, video->minimumSizeHint().width()));
    resizeDocks(docks, widths, Qt::Horizontal);
}

CZentPane* CMainFrame::NewPaneAtRightEdge(int paneId)
{
    std::unique_ptr<CZentPane> created = CreatePaneById(paneId, 0);
    if (!created)
        return nullptr;
    CZentPane* pane = created.get();
    KeepLeftColumnWidths(
        [&] {
            QDockWidget* dock = AddPane(std::move(created), 1);
            if (dock) {
                // A column of its own at the frame's right edge, beside the panes already
                // there: these panes are tall and narrow (a scalar bar, a list of times), and
                // stacked below another pane they would get its width and a slice of its height.
                addDockWidget(Qt::RightDockWidgetArea, dock, Qt::Horizontal);
                resizeDocks({dock}, {pane->GetDefaultSize().width()}, Qt::Horizontal);
            }
            ShowPane(pane);
        },
        pane);
    UpdateCommandUI();
    return pane;
}

void CMainFrame::CreateDefaultLayout(bool /*flag*/)
{
    auto add = [this](int id, int direction, QDockWidget* neighbour) -> CZentPane* {
        std::unique_ptr<CZentPane> created = CreatePaneById(id, 0);
        CZentPane* pane = created.get();
        if (pane)
            AddPane(std::move(created), direction, neighbour);
        return pane;
    };
    auto dockOf = [](CZentPane* pane) { return pane ? pane->GetDockingPane() : nullptr; };

    CZentPane* markers = add(IDP_MARKERS, 0, nullptr);
    CZentPane* occs = add(IDP_MARKER_OCCS, 1, dockOf(markers));
    add(IDP_VIDEO, 1, dockOf(occs));
    add(IDP_ACTIVITY, 3, nullptr);
    CZentPane* input = add(IDP_INPUT, 3, dockOf(markers));
    add(IDP_CHANNELS, 3, dockOf(input));

    // Auto-hidden: each waits behind a tab on the right edge that brings it back.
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
    // Reset to Default Layout: the frame is on screen already and no show event follows, so
    // the panes get their default sizes now, as at the first start.
    // The new docks are laid out by the event loop: the sizes follow once it has run.
    if (isVisible()) {
        m_activateMarkersOnShow = false;
        QTimer::singleShot(0, this, [this] { ApplyDefaultPaneSizes(); });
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
        ApplyDefaultPaneSizes();
    }
    // The arrangement as it first shows, once the docks have taken their places.
    QTimer::singleShot(0, this, [this] { KeepPaneArrangement(); });
}

bool CMainFrame::PanesSqueezed() const
{
    for (const auto& [id, pane] : GetPaneMap()) {
        const QDockWidget* dock = pane->GetDockingPane();
        if (!dock || !dock->isVisible() || dock->isFloating())
            continue;
        const QSize least = dock->minimumSizeHint().expandedTo(dock->minimumSize());
        if (dock->width() <= least.width() + 1 || dock->height() <= least.height() + 1)
            return true;
    }
    return false;
}

void CMainFrame::KeepPaneArrangement()
{
    if (!isVisible() || PanesSqueezed())
        return;
    m_paneArrangement = saveState();
    m_squeezed = false;
}

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    CZentMainFrame::resizeEvent(e);
    // A window made too small squeezes the panes; grown again, Qt gives all the room to the
    // Activity pane and leaves the others squeezed. Once the panes fit again, the arrangement
    // from before the squeeze comes back.
    const bool grew = e->size() != e->oldSize() && e->size().width() >= e->oldSize().width() &&
        e->size().height() >= e->oldSize().height();
    if (m_squeezed && grew && !m_paneArrangement.isEmpty())
        restoreState(m_paneArrangement);
    if (PanesSqueezed())
        m_squeezed = true;
    else
        KeepPaneArrangement();
}

void CMainFrame::ApplyDefaultPaneSizes()
{
    // What a dock's frame takes beside its view.
    constexpr int kDockFrameWidth = 10;
    auto dockOf = [this](int id) -> QDockWidget* {
        CZentPane* pane = FindPane(id);
        return pane ? pane->GetDockingPane() : nullptr;
    };
    QDockWidget* markers = dockOf(IDP_MARKERS);
    QDockWidget* occs = dockOf(IDP_MARKER_OCCS);
    QDockWidget* input = dockOf(IDP_INPUT);
    QDockWidget* channels = dockOf(IDP_CHANNELS);
    QDockWidget* activity = dockOf(IDP_ACTIVITY);
    // The left column holds the Markers, Input and Channels panes: as wide as the widest of
    // them, the Input pane, and wide enough for two columns of marker buttons beside its mode
    // rows (a single column of ten buttons leaves each too low to read).
    int left = 400;
    CZentPane* inputPane = FindPane(IDP_INPUT);
    if (auto* view = inputPane ? dynamic_cast<CInputView*>(inputPane->GetClientWindow()) : nullptr)
        left = std::max(left, view->WidthForButtonColumns(2) + kDockFrameWidth);
    // The video pane beside them takes the rest of their row: sized alone, the two would share
    // the row's width in proportion, which after Reset to Default Layout is not the first
    // start's width.
    QDockWidget* video = dockOf(IDP_VIDEO);
    if (markers && occs && video && !video->isFloating() && dockWidgetArea(video) == dockWidgetArea(markers)) {
        const int row = markers->width() + occs->width() + video->width();
        resizeDocks({markers, occs, video}, {left, 150, std::max(row - left - 150, video->minimumSizeHint().width())},
                    Qt::Horizontal);
    } else if (markers && occs) {
        resizeDocks({markers, occs}, {left, 150}, Qt::Horizontal);
    }
    // The Activity pane keeps its 250 pixels; the left column's three panes share what is left
    // above it in the proportions of their default heights (250, 250 and 300). Heights asked
    // of a column are taken as they are, the row below giving way, so they are worked out here.
    if (markers && input && channels && activity) {
        const int gap = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
        const int span = activity->geometry().bottom() + 1 - markers->geometry().top();
        const int column = span - 250 - 3 * gap;
        if (column > 0)
            resizeDocks({markers, input, channels},
                        {column * 250 / 800, column * 250 / 800, column * 300 / 800}, Qt::Vertical);
        resizeDocks({activity}, {250}, Qt::Vertical);
    } else if (activity) {
        resizeDocks({activity}, {250}, Qt::Vertical);
    }
}

void CMainFrame::AddDefaultTools()
{
    if (!ToolsTextIsEmpty(GetToolsText()))
        return;
    std::string home;
    if (const char* h = std::getenv("HOME"))
        home = h;
    // The list's separators may not occur inside a field.
    if (home.find_first_of("(),") != std::string::npos)
        home.clear();
    // Each through AddTool, which also gives it its icon.
    for (const DefaultTool& t : kDefaultTools) {
        const bool explorer = std::strcmp(t.command, "xdg-open") == 0;
        AddTool(t.title, t.command, explorer ? home : std::string());
    }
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
    // A project closed (or an open that failed closed it): no marker, occurrence or time under
    // the mouse is left to show.
    if (!doc && (!m_statusMarkerName.empty() || m_statusOccurrenceTime >= 0.0 || m_mouseTime != kNoMouseTime)) {
        m_statusMarkerName.clear();
        m_statusOccurrenceIndex = -1;
        m_statusOccurrenceTime = -1.0;
        m_mouseTime = kNoMouseTime;
        UpdateStatusBar();
    }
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
    if (hint == HINT_BEGIN_SCALAR_ENTRY) {
        AnnouncePendingScalar();
    } else if (m_scalarValueAnnounced && (hint == HINT_END_VALUE_ENTRY || !doc || !doc->GetPendingMarker())) {
        // Entered, cancelled, or the project closed while it waited.
        statusBar()->clearMessage();
        m_scalarValueAnnounced = false;
    }
    UpdateCommandUI();
}

void CMainFrame::AnnouncePendingScalar()
{
    CVidarraDoc* doc = Document();
    const CMarker* pending = doc ? doc->GetPendingMarker() : nullptr;
    if (!pending)
        return;
    // Playback has stopped for the value: without a Scalar view on show the user would not
    // know where to give it. A view opened now takes the pending value.
    CZentPane* scalar = FindScalarPane();
    if (!scalar)
        NewPaneAtRightEdge(IDP_SCALAR);
    else if (!IsPaneShown(scalar))
        OnShowPane(IDP_SCALAR);
    // Short: the status panes on the right leave the message a few hundred pixels.
    statusBar()->showMessage(QStringLiteral("Value of '%1': click in the Scalar view")
                                 .arg(QString::fromStdString(pending->m_name)));
    m_scalarValueAnnounced = true;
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

// Read once a second rather than with every status change (the mouse time changes often).
void CMainFrame::RefreshMemoryText()
{
    long long available = 0;
    long long total = 0;
    platform::ReadMemoryMegabytes(available, total);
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
        const QString text = StatusText(kIndicators[k].id);
        const QFontMetrics fm(label->font());
        const int sizing = fm.horizontalAdvance(QString::fromUtf8(kIndicators[k].sizingText)) + 8;
        // The marker name is the user's and may be any length: it is cut to the pane's size
        // instead of pushing the other panes off the bar. The others show numbers and are
        // widened to fit them.
        const bool cut = kIndicators[k].id == ID_INDICATOR_MARKER;
        const int width = cut ? sizing : std::max(sizing, fm.horizontalAdvance(text) + 8);
        if (label->minimumWidth() != width || label->maximumWidth() != width)
            label->setFixedWidth(width);
        const int room = width - 8;
        const QString shown = cut && fm.horizontalAdvance(text) > room ? fm.elidedText(text, Qt::ElideRight, room) : text;
        if (label->text() != shown)
            label->setText(shown);
        label->setToolTip(shown == text ? QString() : text);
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
            // A pane whose own frame has the focus (a click beside its view's controls) hands
            // its keys on to its view: the press is the view's, and only the view may take it.
            QWidget* receiver = w;
            if (auto* paneFrame = qobject_cast<CZentPaneFrame*>(w)) {
                QWidget* client = paneFrame->GetPane() ? paneFrame->GetPane()->GetClientWindow() : nullptr;
                if (dynamic_cast<CZentView*>(client))
                    receiver = client;
            }
            if (ours && !TakesOwnKeys(receiver)) {
                m_handlingKey = true;
                m_keyWentToDocument = false;
                const bool handled = HandleKeyPress(static_cast<QKeyEvent*>(event));
                m_handlingKey = false;
                // The markup views pass their keys to the document too: once is enough.
                if (handled || (m_keyWentToDocument && dynamic_cast<CZentView*>(receiver)))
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
