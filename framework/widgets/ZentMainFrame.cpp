#include "framework/widgets/ZentMainFrame.h"

#include "framework/base/InstallPaths.h"
#include "framework/base/ZentLog.h"
#include "framework/widgets/DoNothing.h"
#include "framework/widgets/StatusProgress.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// Read by PostBroadcastMessage from any thread.
std::atomic<CZentMainFrame*> g_pMainFrame {nullptr};

// Program files carry no suffix here.
constexpr const char* kExeSuffix = "";

// A dock that reports the user's close as the docking pane's "closed" action.
class CZentDockWidget : public QDockWidget {
public:
    CZentDockWidget(const QString& title, CZentMainFrame* frame) : QDockWidget(title, frame), m_frame(frame)
    {
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        QDockWidget::closeEvent(e);
        if (!e->isAccepted())
            return;
        // Removing the dock inside its own close event is unsafe; do it from the event loop.
        QPointer<QDockWidget> self(this);
        QPointer<CZentMainFrame> frame(m_frame);
        QTimer::singleShot(0, m_frame, [self, frame]() {
            if (self && frame)
                frame->OnDockingPaneNotify(XTP_DPN_ACTION, self, XTP_PANE_ACTION_CLOSED);
        });
    }

private:
    CZentMainFrame* m_frame;
};

// Stands in the dock until the pane's window is created on the first show.
class CPanePlaceholder : public QWidget {
public:
    CPanePlaceholder(QSize size, QWidget* parent) : QWidget(parent), m_size(size) { }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

QString Qs(const std::string& s) { return QString::fromStdString(s); }

Qt::DockWidgetArea AreaFromDirection(int direction)
{
    switch (direction) {
    case 1:
        return Qt::RightDockWidgetArea;
    case 2:
        return Qt::TopDockWidgetArea;
    case 3:
        return Qt::BottomDockWidgetArea;
    default:
        return Qt::LeftDockWidgetArea;
    }
}

}  // namespace

CZentBroadcastEvent::CZentBroadcastEvent(uintptr_t w, intptr_t l) : QEvent(Type()), wParam(w), lParam(l) { }

QEvent::Type CZentBroadcastEvent::Type()
{
    static const QEvent::Type type =
        QEvent::Type(QEvent::registerEventType(QEvent::User + WM_ZENT_BROADCAST));
    return type;
}

QRect FloatingPaneRect(QSize defaultSize, QRect client)
{
    int w = defaultSize.width(), h = defaultSize.height();
    int cx = client.left() + client.width() / 2;
    int cy = client.top() + client.height() / 2;
    int hw = (w + 20) / 2, hh = h / 2;
    int left = cx - hw, right = cx + hw, top = cy - hh, bottom = cy + hh;
    if (top < 10) {
        top = 10;
        bottom += 10;
    }
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

std::string ManualErrorMessage(int result, const std::string& path)
{
    char buf[2048];
    if (result == 2 || result == 3)
        std::snprintf(buf, sizeof buf, "Cannot find the manual at: %s", path.c_str());
    else if (result == 31)
        std::snprintf(buf, sizeof buf, "%s",
                      "Apparently Adobe Acrobat Reader is not installed on this system."
                      "This is required to display the help file.\n"
                      "Please download and install the latest version from https://get.adobe.com/reader/");
    else
        std::snprintf(buf, sizeof buf, "Error code %d has occurred while trying to open %s", result,
                      path.c_str());
    return buf;
}

std::string WebUpdateErrorMessage(int error)
{
    switch (error) {
    case 2:
        return "Cannot start Web Update. Cannot find Web Update Client.";
    case 3:
        return "Cannot start Web Update. Path not found.";
    case 4:
        return "Cannot start Web Update. Too many opened files.";
    case 5:
        return "Cannot start Web Update. Access to 'WiseUpdt.exe' is denied.";
    default: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Cannot start Web Update. Error = %d", error);
        return buf;
    }
    }
}

// ---------------------------------------------------------------------------------------------
// Construction

CZentMainFrame::CZentMainFrame(int frameResourceId, QWidget* parent)
    : QMainWindow(parent),
      m_nFrameResourceId(frameResourceId)
{
    g_pMainFrame = this;
    setObjectName(QStringLiteral("ZentMainFrame"));
    m_placement = FrameWindowPlacement();

    // Program name: the program file's name without folder and extension.
    CZentInstallPaths paths;
    std::string name = paths.GetModulePath();
    m_strProgramName = RemoveExtension(StripPath(name));
    if (m_strProgramName.empty())
        m_strProgramName = "Zentor";
    std::string base = platform::ProgramFolder(m_strProgramName);
    m_strConfigFolder = base + "Config_" + m_strProgramName + "/";
    QDir().mkdir(Qs(m_strConfigFolder));
    m_strSettingsFile = m_strConfigFolder + m_strProgramName + "_gui.xml";
    m_strLayoutFile[0] = m_strConfigFolder + m_strProgramName + "_gui1.xml";
    m_strLayoutFile[1] = m_strConfigFolder + m_strProgramName + "_gui2.xml";

    m_pFrameTimer = new QTimer(this);
    connect(m_pFrameTimer, &QTimer::timeout, this, [this]() { OnTimer(ZENT_FRAME_TIMER); });
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &CZentMainFrame::OnFocusChanged);

    struct CommandText {
        int id;
        const char* text;
        const char* status;
    };
    static const CommandText kCommands[] = {
        {ID_APP_EXIT, "E&xit", "Quit the application"},
        {ID_THEME_ZENTOR_BLUE, "Zentor Blue", ""},
        {ID_THEME_ZENTOR_BLUE_VISTA, "Zentor Blue Vista", ""},
        {ID_THEME_ICY_GREY, "Icy Grey", ""},
        {ID_TEXT_BELOW_ICONS, "Text Below Toolbar Icons", "Show text below toolbar icons"},
        {ID_HIDE_TITLE_BARS, "Hide Window Title Bars", "Hide the top bars of the contained views"},
        {ID_CUSTOMIZE_TOOLS, "Customize...", "Customize the entries in the Tools menu"},
        {ID_CUSTOMIZE, "&Customize...", "Customize application appearance, toolbars, and menus"},
        {ID_LAYOUT_RESET, "Reset to Default Layout", "Reset to factory-default layout"},
        {ID_LAYOUT_APPLY1, "Apply Layout 1", "Show Previously-Saved Layout 1"},
        {ID_LAYOUT_APPLY2, "Apply Layout 2", "Show Previously-Saved Layout 2"},
        {ID_LAYOUT_LOAD_FILE, "Load Layout From File...", "Load a previously-saved layout from a file"},
        {ID_LAYOUT_SAVE1, "Save As Layout 1", "Save the current window layout as Layout 1"},
        {ID_LAYOUT_SAVE2, "Save As Layout 2", "Save the current window layout as Layout 2"},
        {ID_LAYOUT_SAVE_FILE, "Save Layout to File...", "Save the current layout to a file for future use"},
    };
    for (const auto& c : kCommands) {
        QAction* a = GetCommand(c.id);
        a->setText(QString::fromUtf8(c.text));
        a->setStatusTip(QString::fromUtf8(c.status));
    }
    for (int id : {ID_THEME_ZENTOR_BLUE, ID_THEME_ZENTOR_BLUE_VISTA, ID_THEME_ICY_GREY, ID_TEXT_BELOW_ICONS,
                   ID_HIDE_TITLE_BARS})
        GetCommand(id)->setCheckable(true);
    QStyle* st = style();
    GetCommand(ID_APP_EXIT)->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    GetCommand(ID_LAYOUT_RESET)->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    GetCommand(ID_LAYOUT_APPLY1)->setIcon(st->standardIcon(QStyle::SP_ArrowUp));
    GetCommand(ID_LAYOUT_APPLY2)->setIcon(st->standardIcon(QStyle::SP_ArrowDown));
    GetCommand(ID_LAYOUT_LOAD_FILE)->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    GetCommand(ID_LAYOUT_SAVE1)->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    GetCommand(ID_LAYOUT_SAVE2)->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    GetCommand(ID_LAYOUT_SAVE_FILE)->setIcon(st->standardIcon(QStyle::SP_DriveFDIcon));
    GetCommand(ID_CUSTOMIZE)->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
}

CZentMainFrame::~CZentMainFrame()
{
    // The widget base still hides and deletes children after this; none of their signals may
    // reach this half-destroyed frame.
    disconnect(m_focusConnection);
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        dock->disconnect(this);
    if (m_pFrameTimer)
        m_pFrameTimer->stop();
    m_nTimerId = 0;
    if (m_pProgressSink && &platform::Progress() == m_pProgressSink.get())
        platform::SetProgressSink(nullptr);
    RemoveAllPanes();
    CZentMainFrame* self = this;
    g_pMainFrame.compare_exchange_strong(self, nullptr);
}

CZentMainFrame* CZentMainFrame::GetMainFrame() { return g_pMainFrame; }

QAction* CZentMainFrame::GetCommand(int id)
{
    auto it = m_commands.find(id);
    if (it != m_commands.end())
        return it->second;
    auto* a = new QAction(this);
    a->setData(id);
    a->setObjectName(QStringLiteral("cmd_%1").arg(id));
    connect(a, &QAction::triggered, this, [this, id]() { OnCommand(id); });
    m_commands[id] = a;
    return a;
}

// ---------------------------------------------------------------------------------------------
// Creation

int CZentMainFrame::Create()
{
    if (m_bCreated)
        return 0;
    int r = OnCreate();
    if (r == 0)
        m_bCreated = true;
    return r;
}

int CZentMainFrame::OnCreate()
{
    // The documents live in panes; the client area holds the placeholder child frame.
    if (!centralWidget())
        setCentralWidget(new CDoNothingChildFrame(this));

    // Status bar with the owner pane.
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusbar_%1").arg(ID_FRAME_STATUS_BAR));
    setStatusBar(status);
    m_pOwnerText = new QLabel(QString::fromUtf8(kOwnerText), status);
    m_pOwnerText->setObjectName(QStringLiteral("indicator_%1").arg(ID_INDICATOR_OWNER));
    m_pOwnerText->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_pOwnerText->setFixedWidth(m_pOwnerText->sizeHint().width() + 2);
    status->addWidget(m_pOwnerText);
    m_pProgressSink = std::make_unique<CStatusProgress>(this);
    platform::SetProgressSink(m_pProgressSink.get());

    // Command bars.
    BuildMenuBar(menuBar());
    auto* standard = new QToolBar(QStringLiteral("Standard"), this);
    standard->setObjectName(QStringLiteral("Standard"));
    if (!BuildStandardToolbar(standard)) {
        delete standard;
        return -1;
    }
    addToolBar(Qt::TopToolBarArea, standard);
    m_pStandardToolbar = standard;

    // The layout toolbar gives the layout commands their icons; the user reaches them through
    // the "Layout" popup, so the bar itself goes again.
    auto* layout = new QToolBar(QStringLiteral("Layout"), this);
    layout->setObjectName(QStringLiteral("Layout"));
    for (int id : {ID_LAYOUT_RESET, ID_LAYOUT_APPLY1, ID_LAYOUT_APPLY2, ID_LAYOUT_LOAD_FILE, ID_LAYOUT_SAVE1,
                   ID_LAYOUT_SAVE2, ID_LAYOUT_SAVE_FILE})
        layout->addAction(GetCommand(id));
    DockRightOf(layout, standard);
    removeToolBar(layout);
    delete layout;

    if (CreateToolbars() == -1)
        return -1;
    NameToolbars();

    // Shortcuts as the program defines them; the settings file keeps only the user's changes.
    for (auto& [id, action] : m_commands)
        action->setProperty("zentDefaultShortcut", action->shortcut().toString(QKeySequence::PortableText));

    SetTheme(THEME_ZENTOR_BLUE);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                   QMainWindow::AllowNestedDocks);

    LoadSettingsFile(m_strSettingsFile);
    OnFrameCreated();
    UpdateCommandUI();
    return 0;
}

void CZentMainFrame::BuildMenuBar(QMenuBar* menuBar)
{
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    file->addAction(GetCommand(ID_APP_EXIT));
    QMenu* window = menuBar->addMenu(QStringLiteral("&Window"));
    AddWindowMenuCommands(window);
}

bool CZentMainFrame::BuildStandardToolbar(QToolBar* toolbar)
{
    toolbar->addAction(GetCommand(ID_CUSTOMIZE));
    toolbar->addAction(GetCommand(ID_APP_EXIT));
    return true;
}

void CZentMainFrame::AddWindowMenuCommands(QMenu* menu)
{
    menu->addAction(GetCommand(ID_THEME_ZENTOR_BLUE));
    menu->addAction(GetCommand(ID_THEME_ZENTOR_BLUE_VISTA));
    menu->addAction(GetCommand(ID_THEME_ICY_GREY));
    menu->addSeparator();
    menu->addAction(GetCommand(ID_TEXT_BELOW_ICONS));
    menu->addAction(GetCommand(ID_HIDE_TITLE_BARS));
    menu->addSeparator();
    menu->addAction(GetCommand(ID_CUSTOMIZE_TOOLS));
    QMenu* layout = menu->addMenu(QStringLiteral("Layout"));
    layout->setTearOffEnabled(true);
    layout->setTitle(QStringLiteral("Layout"));
    for (int id : {ID_LAYOUT_RESET, ID_LAYOUT_APPLY1, ID_LAYOUT_APPLY2, ID_LAYOUT_LOAD_FILE, ID_LAYOUT_SAVE1,
                   ID_LAYOUT_SAVE2, ID_LAYOUT_SAVE_FILE})
        layout->addAction(GetCommand(id));
    connect(menu, &QMenu::aboutToShow, this, &CZentMainFrame::UpdateCommandUI);
}

QWidget* CZentMainFrame::OnCreateControl(int /*commandId*/, QWidget* /*parent*/) { return nullptr; }

int CZentMainFrame::CreateToolbars() { return 0; }

void CZentMainFrame::CreateDefaultLayout(bool /*flag*/) { }
CZentPane* CZentMainFrame::CreatePaneById(int /*kind*/, int /*dockingId*/) { return nullptr; }
void CZentMainFrame::AddDefaultTools() { }
void CZentMainFrame::AddCustomizeToolsPage(QTabWidget* /*sheet*/) { }
void CZentMainFrame::OnFrameCreated() { }
std::string CZentMainFrame::GetCurrentFilePath() { return ""; }
void CZentMainFrame::LoadCustomSettings(CZentSettingsNode& /*root*/) { }
void CZentMainFrame::SaveCustomSettings(CZentSettingsNode& /*root*/) { }

std::string CZentMainFrame::GetBinFolder() const { return CZentInstallPaths().GetBinFolder(); }

// ---------------------------------------------------------------------------------------------
// Commands

void CZentMainFrame::OnCommand(int id)
{
    switch (id) {
    case ID_APP_EXIT:
        close();
        break;
    case ID_THEME_ZENTOR_BLUE:
    case ID_THEME_ZENTOR_BLUE_VISTA:
    case ID_THEME_ICY_GREY:
        SetTheme(id == ID_THEME_ZENTOR_BLUE             ? THEME_ZENTOR_BLUE
                     : id == ID_THEME_ZENTOR_BLUE_VISTA ? THEME_ZENTOR_BLUE_VISTA
                                                        : THEME_ICY_GREY);
        break;
    case ID_TEXT_BELOW_ICONS:
        SetTextBelowIcons(!m_bTextBelowIcons);
        break;
    case ID_HIDE_TITLE_BARS:
        SetHideTitleBars(!m_bHideTitleBars);
        break;
    case ID_CUSTOMIZE_TOOLS:
    case ID_CUSTOMIZE:
        RunCustomize();
        break;
    case ID_LAYOUT_RESET:
        ResetToDefaultLayout();
        break;
    case ID_LAYOUT_APPLY1:
        OnApplyLayout(0);
        break;
    case ID_LAYOUT_APPLY2:
        OnApplyLayout(1);
        break;
    case ID_LAYOUT_LOAD_FILE:
        OnLoadLayoutFromFile();
        break;
    case ID_LAYOUT_SAVE1:
        OnSaveLayout(0);
        break;
    case ID_LAYOUT_SAVE2:
        OnSaveLayout(1);
        break;
    case ID_LAYOUT_SAVE_FILE:
        OnSaveLayoutToFile();
        break;
    default:
        break;
    }
    UpdateCommandUI();
}

void CZentMainFrame::UpdateCommandUI()
{
    GetCommand(ID_THEME_ZENTOR_BLUE)->setChecked(m_nTheme == THEME_ZENTOR_BLUE);
    GetCommand(ID_THEME_ZENTOR_BLUE_VISTA)->setChecked(m_nTheme == THEME_ZENTOR_BLUE_VISTA);
    GetCommand(ID_THEME_ICY_GREY)->setChecked(m_nTheme == THEME_ICY_GREY);
    GetCommand(ID_TEXT_BELOW_ICONS)->setChecked(m_bTextBelowIcons);
    GetCommand(ID_HIDE_TITLE_BARS)->setChecked(m_bHideTitleBars);
}

void CZentMainFrame::RunCustomize()
{
    CZentCustomizeSheet sheet(this);
    if (sheet.exec() == QDialog::Accepted)
        sheet.Apply();
}

// A reduced Customize sheet: toolbars, keyboard shortcuts, options, and the Run Menu page
// when the frame enables it.
CZentCustomizeSheet::CZentCustomizeSheet(CZentMainFrame* frame) : QDialog(frame), m_frame(frame)
{
    setWindowTitle(QStringLiteral("Customize"));
    auto* tabs = new QTabWidget(this);

    m_bars = new QListWidget;
    for (QToolBar* tb : frame->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        m_toolbars.emplace_back(tb);
        auto* item = new QListWidgetItem(tb->windowTitle(), m_bars);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(tb->isHidden() ? Qt::Unchecked : Qt::Checked);
    }
    tabs->addTab(m_bars, QStringLiteral("Toolbars"));

    auto* keys = new QTableWidget(0, 2);
    keys->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Shortcut")});
    keys->horizontalHeader()->setStretchLastSection(true);
    keys->verticalHeader()->hide();
    keys->setColumnWidth(0, 240);
    for (QAction* action : frame->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!action->data().isValid() || action->text().isEmpty())
            continue;
        int row = keys->rowCount();
        keys->insertRow(row);
        keys->setItem(row, 0, new QTableWidgetItem(action->text().remove('&')));
        auto* edit = new QKeySequenceEdit(action->shortcut());
        keys->setCellWidget(row, 1, edit);
        m_edits.emplace_back(action, edit);
    }
    tabs->addTab(keys, QStringLiteral("Keyboard"));

    auto* options = new QWidget;
    auto* optLayout = new QVBoxLayout(options);
    m_textBelow = new QCheckBox(QStringLiteral("Text Below Toolbar Icons"));
    m_textBelow->setChecked(frame->GetTextBelowIcons());
    optLayout->addWidget(m_textBelow);
    optLayout->addStretch();
    tabs->addTab(options, QStringLiteral("Options"));
    if (frame->IsToolsPageEnabled())
        frame->AddCustomizeToolsPage(tabs);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(520, 420);
}

void CZentCustomizeSheet::SetToolbarShown(int index, bool shown)
{
    if (index >= 0 && index < m_bars->count())
        m_bars->item(index)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}

void CZentCustomizeSheet::Apply()
{
    for (int i = 0; i < m_bars->count() && i < int(m_toolbars.size()); ++i)
        if (m_toolbars[i])
            m_toolbars[i]->setVisible(m_bars->item(i)->checkState() == Qt::Checked);
    for (auto& [action, edit] : m_edits)
        if (action)
            action->setShortcut(edit->keySequence());
    m_frame->SetTextBelowIcons(m_textBelow->isChecked());
}

// ---------------------------------------------------------------------------------------------
// Panes

int CZentMainFrame::DockingIdOf(const QDockWidget* dock)
{
    if (!dock)
        return -1;
    bool ok = false;
    int id = dock->property("zentDockingId").toInt(&ok);
    return ok ? id : -1;
}

QDockWidget* CZentMainFrame::NewDock(uint32_t id, CZentPane* pane)
{
    auto* dock = new CZentDockWidget(pane ? pane->GetTitle() : QString(), this);
    dock->setObjectName(QStringLiteral("pane_%1").arg(id));
    dock->setProperty("zentDockingId", int(id));
    if (pane) {
        // The data word: the pane's kind, from which a saved layout recreates the pane.
        if (pane->GetKind() != 0)
            dock->setProperty("zentKind", pane->GetKind());
        dock->setMinimumSize(pane->GetMinSize());
        dock->setMaximumSize(pane->GetMaxSize());
        auto* holder = new CPanePlaceholder(pane->GetDefaultSize(), dock);
        holder->setProperty("zentPlaceholder", true);
        dock->setWidget(holder);
    }
    if (m_bHideTitleBars)
        dock->setTitleBarWidget(new QWidget(dock));
    ConnectDock(dock);
    return dock;
}

void CZentMainFrame::ConnectDock(QDockWidget* dock)
{
    connect(dock, &QDockWidget::visibilityChanged, this,
            [this, dock](bool visible) { OnDockVisibilityChanged(dock, visible); });
    dock->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dock, &QWidget::customContextMenuRequested, this, [this, dock](const QPoint& pt) {
        CZentPane* pane = FindPaneOfDock(dock);
        if (!pane || !pane->HasMenuButton())
            return;
        QMenu menu(dock);
        QAction* toggle = menu.addAction(QStringLiteral("Toolbar"));
        toggle->setCheckable(true);
        toggle->setChecked(pane->GetToolbar() && !pane->GetToolbar()->isHidden());
        if (menu.exec(dock->mapToGlobal(pt)) == toggle)
            OnDockingPaneNotify(XTP_DPN_CONTEXTMENU, dock);
    });
}

void CZentMainFrame::LinkPane(uint32_t id, CZentPane* pane, QDockWidget* dock)
{
    pane->SetDockingPane(dock);
    m_mapPanes[id] = pane;
}

QDockWidget* CZentMainFrame::AddPane(CZentPane* pane, int direction, QDockWidget* neighbour)
{
    if (!pane)
        return nullptr;
    uint32_t id = uint32_t(100 + ++m_nPaneCounter);
    QDockWidget* dock = NewDock(id, pane);
    Qt::DockWidgetArea area = AreaFromDirection(direction);
    Qt::Orientation orient = (direction == 2 || direction == 3) ? Qt::Vertical : Qt::Horizontal;
    if (neighbour && neighbour->parentWidget() == this && dockWidgetArea(neighbour) != Qt::NoDockWidgetArea) {
        addDockWidget(dockWidgetArea(neighbour), dock);
        if (direction == 1 || direction == 3)
            splitDockWidget(neighbour, dock, orient);
        else
            splitDockWidget(dock, neighbour, orient);
    } else {
        addDockWidget(area, dock);
    }
    QSize size = pane->GetDefaultSize();
    if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
        resizeDocks({dock}, {size.width()}, Qt::Horizontal);
    else
        resizeDocks({dock}, {size.height()}, Qt::Vertical);
    LinkPane(id, pane, dock);
    return dock;
}

void CZentMainFrame::ShowPane(CZentPane* pane)
{
    if (!pane)
        return;
    if (!pane->GetDockingPane())
        AddPane(pane, 0, nullptr);
    QDockWidget* dock = pane->GetDockingPane();
    if (!dock)
        return;
    bool placed = dock->isFloating() || dockWidgetArea(dock) != Qt::NoDockWidgetArea;
    if (placed) {
        dock->show();
        dock->raise();
        return;
    }
    // Never docked: float it centred on the frame.
    QRect client = centralWidget() ? centralWidget()->geometry() : rect();
    QRect r = FloatingPaneRect(pane->GetDefaultSize(), QRect(QPoint(0, 0), client.size()));
    r.moveTopLeft(mapToGlobal(r.topLeft() + client.topLeft()));
    dock->setFloating(true);
    dock->setGeometry(r);
    dock->show();
    dock->raise();
}

CZentPane* CZentMainFrame::FindPane(int kind) const
{
    for (auto& [id, pane] : m_mapPanes)
        if (pane->GetKind() == kind)
            return pane;
    return nullptr;
}

CZentPane* CZentMainFrame::FindPaneByViewClass(const CZentViewClass* viewClass) const
{
    for (auto& [id, pane] : m_mapPanes)
        if (pane->GetViewClass() == viewClass)
            return pane;
    return nullptr;
}

CZentPane* CZentMainFrame::FindPaneByTitle(const QString& title) const
{
    for (auto& [id, pane] : m_mapPanes)
        if (pane->GetTitle() == title)
            return pane;
    return nullptr;
}

CZentPane* CZentMainFrame::FindPaneByDockingId(uint32_t id) const
{
    auto it = m_mapPanes.find(id);
    return it == m_mapPanes.end() ? nullptr : it->second;
}

CZentPane* CZentMainFrame::FindPaneOfDock(const QDockWidget* dock) const
{
    int id = DockingIdOf(dock);
    if (id < 0)
        return nullptr;
    CZentPane* pane = FindPaneByDockingId(uint32_t(id));
    return (pane && pane->GetDockingPane() == dock) ? pane : nullptr;
}

CZentPane* CZentMainFrame::FindFocusedPane()
{
    m_pActivePane = nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    for (auto& [id, pane] : m_mapPanes) {
        QDockWidget* dock = pane->GetDockingPane();
        QWidget* w = dock ? dock->widget() : nullptr;
        if (w && (w == focus || w->isAncestorOf(focus))) {
            m_pActivePane = pane;
            return pane;
        }
    }
    return nullptr;
}

CZentPane* CZentMainFrame::GetActivePane() { return m_pActivePane ? m_pActivePane : FindFocusedPane(); }

void CZentMainFrame::SetActivePane(CZentPane* pane) { m_pActivePane = pane; }

void CZentMainFrame::RemovePane(CZentPane* pane)
{
    if (!pane || !pane->GetDockingPane())
        return;
    QDockWidget* dock = pane->GetDockingPane();
    for (auto it = m_mapPanes.begin(); it != m_mapPanes.end(); ++it)
        if (it->second == pane) {
            m_mapPanes.erase(it);
            break;
        }
    if (m_pActivePane == pane)
        m_pActivePane = nullptr;
    delete pane;
    // The name goes first: a later dock may take the same docking id before this one is gone.
    dock->setObjectName(QString());
    dock->setProperty("zentDockingId", QVariant());
    removeDockWidget(dock);
    dock->deleteLater();
}

void CZentMainFrame::RemoveAllPanes()
{
    auto panes = m_mapPanes;
    m_mapPanes.clear();
    m_pActivePane = nullptr;
    m_nPaneCounter = 0;
    for (auto& [id, pane] : panes)
        delete pane;
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!dock->property("zentDockingId").isValid())
            continue;
        dock->setObjectName(QString());
        dock->setProperty("zentDockingId", QVariant());
        removeDockWidget(dock);
        dock->deleteLater();
    }
}

void CZentMainFrame::AutoHidePane(CZentPane* pane)
{
    if (!pane || !pane->GetDockingPane())
        return;
    pane->GetDockingPane()->hide();
}

void CZentMainFrame::AttachPaneTo(CZentPane* pane, CZentPane* neighbour)
{
    QDockWidget* a = pane ? pane->GetDockingPane() : nullptr;
    QDockWidget* b = neighbour ? neighbour->GetDockingPane() : nullptr;
    if (!a || !b || a == b)
        return;
    if (b->isFloating())
        b->setFloating(false);
    tabifyDockWidget(b, a);
}

void CZentMainFrame::DockPaneAt(CZentPane* pane, int direction, bool relativeToItself)
{
    QDockWidget* dock = pane ? pane->GetDockingPane() : nullptr;
    if (!dock)
        return;
    dock->setFloating(false);
    Qt::DockWidgetArea area = AreaFromDirection(direction);
    if (relativeToItself && dockWidgetArea(dock) != Qt::NoDockWidgetArea) {
        // Within its own area: the side decides the orientation of the split.
        area = dockWidgetArea(dock);
        Qt::Orientation orient = (direction == 2 || direction == 3) ? Qt::Vertical : Qt::Horizontal;
        addDockWidget(area, dock, orient);
    } else {
        addDockWidget(area, dock);
    }
    dock->show();
}

bool CZentMainFrame::RemoveIrrelevantPanes(std::string& report)
{
    report.clear();
    bool removed = false;
    std::vector<uint32_t> ids;
    for (auto& [id, pane] : m_mapPanes)
        ids.push_back(id);
    for (uint32_t id : ids) {
        CZentPane* pane = FindPaneByDockingId(id);
        if (!pane || pane->IsRelevant())
            continue;
        std::string title = pane->GetTitle().toStdString();
        ZentLog::Instance().SetContext("ZentMainFrm", __LINE__, 0);
        ZentLog::Instance().Log("'%s' pane is no longer relevant, removing", title.c_str());
        report += title + "\n";
        ClosePane(pane);
        removed = true;
    }
    return removed;
}

void CZentMainFrame::ToggleDefaultPaneOptions(unsigned bits)
{
    if (m_nDefaultPaneOptions & bits)
        m_nDefaultPaneOptions &= ~bits;
    else
        m_nDefaultPaneOptions |= bits;
    // Bit 1: panes cannot be closed; bit 4: panes cannot float.
    for (auto& [id, pane] : m_mapPanes) {
        QDockWidget* dock = pane->GetDockingPane();
        if (!dock)
            continue;
        QDockWidget::DockWidgetFeatures f = QDockWidget::DockWidgetMovable;
        if (!(m_nDefaultPaneOptions & 1))
            f |= QDockWidget::DockWidgetClosable;
        if (!(m_nDefaultPaneOptions & 4))
            f |= QDockWidget::DockWidgetFloatable;
        dock->setFeatures(f);
    }
}

void CZentMainFrame::BroadcastToPanes(int hint, CZentPane* sender, intptr_t extra)
{
    // Handlers may add or remove panes: walk a snapshot of the ids and skip those gone.
    std::vector<std::pair<uint32_t, CZentPane*>> snapshot(m_mapPanes.begin(), m_mapPanes.end());
    for (auto& [id, pane] : snapshot) {
        auto it = m_mapPanes.find(id);
        if (it == m_mapPanes.end() || it->second != pane)
            continue;
        if (pane == sender)
            continue;
        pane->OnBroadcast(sender, hint, extra);
    }
}

void CZentMainFrame::OnDockVisibilityChanged(QDockWidget* dock, bool visible)
{
    if (visible)
        OnDockingPaneNotify(XTP_DPN_SHOWWINDOW, dock);
}

int CZentMainFrame::OnDockingPaneNotify(int code, QDockWidget* dock, int action)
{
    switch (code) {
    case XTP_DPN_SHOWWINDOW: {
        CZentPane* pane = FindPaneOfDock(dock);
        if (!pane)
            return 1;
        QWidget* current = dock->widget();
        if (current && !current->property("zentPlaceholder").toBool()) {
            pane->OnBroadcast(pane, HINT_PANE_SHOWN_AGAIN, 0);
            return 1;
        }
        if (dock->property("zentCreating").toBool())
            return 1;
        dock->setProperty("zentCreating", true);
        pane->SetDockingPane(dock);
        QWidget* attached = nullptr;
        CZentView* viewToInit = nullptr;
        if (pane->GetViewClass()) {
            QWidget* view = pane->CreateFrame(this);
            if (view) {
                pane->SetClientWindow(view);
                attached = pane->GetFrameWindow();
                viewToInit = dynamic_cast<CZentView*>(view);
            }
        } else if (pane->GetToolbarResourceId() != 0) {
            if (pane->CreateFrameNoView(this)) {
                CZentPaneFrame* frameWnd = pane->GetFrameWindow();
                QWidget* client = pane->CreateClientWindow(frameWnd);
                if (client) {
                    frameWnd->setCentralWidget(client);
                    if (!pane->GetClientWindow())
                        pane->SetClientWindow(client);
                }
                attached = frameWnd;
            }
        } else {
            QWidget* client = pane->CreateClientWindow(dock);
            if (client) {
                if (!pane->GetClientWindow())
                    pane->SetClientWindow(client);
                attached = client;
            }
        }
        if (attached) {
            QWidget* old = dock->widget();
            dock->setWidget(attached);
            attached->show();
            if (old && old != attached)
                old->deleteLater();
            if (pane->GetToolbarResourceId() != 0)
                pane->AddMenuButtonOption();
            if (viewToInit)
                viewToInit->OnInitialUpdate();
            SetActivePane(pane);
        }
        dock->setProperty("zentCreating", false);
        return 1;
    }
    case XTP_DPN_CLOSEPANE:
        return 1;
    case XTP_DPN_ACTION: {
        CZentPane* pane = FindPaneOfDock(dock);
        if (!pane)
            return 0;
        if (action == XTP_PANE_ACTION_ACTIVATED) {
            if (pane != m_pActivePane)
                SetActivePane(pane);
        } else if (action == XTP_PANE_ACTION_CLOSED) {
            RemovePane(pane);
        }
        return 1;
    }
    case XTP_DPN_CONTEXTMENU: {
        CZentPane* pane = FindPaneOfDock(dock);
        if (!pane)
            return 0;
        pane->ToggleToolbar();
        return 1;
    }
    default:
        return 0;
    }
}

void CZentMainFrame::OnFocusChanged(QWidget* /*old*/, QWidget* now)
{
    if (!now)
        return;
    for (auto& [id, pane] : m_mapPanes) {
        QDockWidget* dock = pane->GetDockingPane();
        if (dock && dock->isAncestorOf(now)) {
            OnDockingPaneNotify(XTP_DPN_ACTION, dock, XTP_PANE_ACTION_ACTIVATED);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Bars and status

void CZentMainFrame::DockRightOf(QToolBar* toolbar, QToolBar* leftOf)
{
    if (!toolbar)
        return;
    Qt::ToolBarArea area = leftOf ? toolBarArea(leftOf) : Qt::TopToolBarArea;
    if (area == Qt::NoToolBarArea)
        area = Qt::TopToolBarArea;
    // Toolbars of an area line up in the order they are added; the new one goes last, right of
    // the others.
    addToolBar(area, toolbar);
}

void CZentMainFrame::NameToolbars()
{
    // The saved arrangement finds toolbars by name.
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->objectName().isEmpty())
            bar->setObjectName(bar->windowTitle().isEmpty() ? QStringLiteral("toolbar") : bar->windowTitle());
}

void CZentMainFrame::BeginProgress(const std::string& /*text*/)
{
    if (!statusBar())
        return;
    if (!m_pProgress) {
        auto* bar = new QProgressBar(statusBar());
        bar->setObjectName(QStringLiteral("indicator_%1").arg(ID_INDICATOR_PROGRESS));
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        bar->setFixedWidth(350);
        statusBar()->insertWidget(1, bar);
        m_pProgress = bar;
    }
    m_pProgress->setValue(0);
    m_pProgress->show();
}

void CZentMainFrame::SetProgress(int position)
{
    if (m_pProgress)
        m_pProgress->setValue(std::clamp(position, 0, 100));
}

void CZentMainFrame::EndProgress()
{
    if (!m_pProgress)
        return;
    // Deleting the bar takes it out of the status bar. (QStatusBar::removeWidget of Qt 6.4
    // hides the widget after the removed one instead of the removed one.)
    delete m_pProgress.data();
    m_pProgress = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Themes and options

void CZentMainFrame::SetTheme(int theme)
{
    if (theme != THEME_ZENTOR_BLUE && theme != THEME_ZENTOR_BLUE_VISTA)
        theme = THEME_ICY_GREY;
    m_nTheme = theme;
    ApplyThemeLook(theme);
    update();
    BroadcastToPanes(HINT_THEME_CHANGED, nullptr, 0);
    UpdateCommandUI();
}

void CZentMainFrame::ApplyThemeLook(int theme)
{
    QPalette pal = QApplication::style()->standardPalette();
    QString sheet;
    if (theme == THEME_ICY_GREY) {
        pal.setColor(QPalette::Window, QColor(0xE8, 0xEB, 0xEF));
        pal.setColor(QPalette::Button, QColor(0xDD, 0xE1, 0xE6));
        pal.setColor(QPalette::Highlight, QColor(0x6B, 0x7B, 0x8C));
        sheet = QStringLiteral(
            "QDockWidget::title { background: #C9D0D8; padding-left: 4px; min-height: 15px; }"
            "QToolBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #F4F6F8, stop:1 #DADFE5);"
            " border: none; }"
            "QStatusBar { background: #D5DAE0; }");
    } else {
        pal.setColor(QPalette::Window, QColor(0xD5, 0xE3, 0xF4));
        pal.setColor(QPalette::Button, QColor(0xC4, 0xD8, 0xF0));
        pal.setColor(QPalette::Highlight, QColor(0x33, 0x66, 0xB0));
        pal.setColor(QPalette::AlternateBase, QColor(0xEE, 0xF4, 0xFB));
        if (theme == THEME_ZENTOR_BLUE_VISTA) {
            // The Vista look also paints the frame's menu bar, like the frame hook did.
            sheet = QStringLiteral(
                "QMenuBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #DCE8F7, stop:1 "
                "#B9CFEA); }"
                "QDockWidget::title { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #C2D6F0,"
                " stop:1 #8FB0DE); padding-left: 4px; min-height: 15px; }"
                "QToolBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #E9F1FB, stop:1 #B7CDEA);"
                " border: none; }"
                "QStatusBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #C9DAF0, stop:1 "
                "#A9C3E6); }");
        } else {
            sheet = QStringLiteral(
                "QDockWidget::title { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #E3EDFA,"
                " stop:1 #B3CBEB); padding-left: 4px; min-height: 15px; }"
                "QToolBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #EEF4FC, stop:1 #C6D9F1);"
                " border: none; }"
                "QStatusBar { background: #C6D9F1; }");
        }
    }
    // The style sheet first: applying it re-polishes the widgets, which would undo a palette
    // set before it.
    setStyleSheet(sheet);
    setPalette(pal);
}

void CZentMainFrame::SetTextBelowIcons(bool on)
{
    m_bTextBelowIcons = on;
    setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    UpdateCommandUI();
}

void CZentMainFrame::SetHideTitleBars(bool hide)
{
    m_bHideTitleBars = hide;
    ApplyTitleBars();
    UpdateCommandUI();
}

void CZentMainFrame::ApplyTitleBars()
{
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QWidget* old = dock->titleBarWidget();
        if (m_bHideTitleBars) {
            if (!old)
                dock->setTitleBarWidget(new QWidget(dock));
        } else if (old) {
            dock->setTitleBarWidget(nullptr);
            delete old;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Placement

bool FrameWindowPlacement::ReadFrom(QWidget* window)
{
    if (!window)
        return false;
    QRect r = window->normalGeometry();
    if (!r.isValid())
        r = window->geometry();
    flags = 0;
    showCmd = window->isMaximized() ? 3 : 1;
    // As Windows reports them: a filled record has the unused positions at (-1, -1).
    ptMinPosition_x = ptMinPosition_y = -1;
    ptMaxPosition_x = ptMaxPosition_y = -1;
    rcNormalPosition_x = r.x();
    rcNormalPosition_y = r.y();
    rcNormalPosition_x2 = r.x() + r.width();
    rcNormalPosition_y2 = r.y() + r.height();
    return true;
}

bool FrameWindowPlacement::ApplyTo(QWidget* window) const
{
    if (!IsFilled() || !window)
        return false;
    QRect r(QPoint(rcNormalPosition_x, rcNormalPosition_y),
            QSize(rcNormalPosition_x2 - rcNormalPosition_x, rcNormalPosition_y2 - rcNormalPosition_y));
    if (r.width() < 100 || r.height() < 100)
        r.setSize(r.size().expandedTo(QSize(640, 480)));
    // Keep the window on the screens that exist now.
    QScreen* best = nullptr;
    int bestArea = -1;
    for (QScreen* s : QGuiApplication::screens()) {
        QRect i = s->availableGeometry().intersected(r);
        int area = i.isValid() ? i.width() * i.height() : 0;
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    if (!best || bestArea <= 0)
        best = QGuiApplication::primaryScreen();
    if (best) {
        QRect avail = best->availableGeometry();
        r.setWidth(std::min(r.width(), avail.width()));
        r.setHeight(std::min(r.height(), avail.height()));
        if (r.right() > avail.right())
            r.moveRight(avail.right());
        if (r.bottom() > avail.bottom())
            r.moveBottom(avail.bottom());
        if (r.left() < avail.left())
            r.moveLeft(avail.left());
        if (r.top() < avail.top())
            r.moveTop(avail.top());
    }
    // Wayland lets a program choose only its size.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        window->resize(r.size());
    else
        window->setGeometry(r);
    return true;
}

bool CZentMainFrame::ShowWithSavedPlacement(int showCmd)
{
    if (m_placement.IsFilled() && m_bCreated) {
        m_placement.ApplyTo(this);
        showCmd = m_placement.showCmd;
    }
    switch (showCmd) {
    case 0:
        hide();
        break;
    case 3:
        showMaximized();
        break;
    case 2:
    case 6:
    case 7:
        showMinimized();
        break;
    default:
        if (isMinimized() || isMaximized())
            showNormal();
        else
            show();
        break;
    }
    m_placement.ReadFrom(this);
    int theme = m_guiOptions.m_nTheme;
    SetTheme(theme == THEME_ZENTOR_BLUE_VISTA ? THEME_ZENTOR_BLUE_VISTA
                 : theme == THEME_ZENTOR_BLUE ? THEME_ZENTOR_BLUE
                                              : THEME_ICY_GREY);
    SetHideTitleBars(m_guiOptions.m_bHideTitleBars);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Outside programs

void CZentMainFrame::OpenManual()
{
    // Beside the program, or in the share folder of an installed one.
    std::string path = platform::FindProgramDataFile(GetBinFolder(), m_strProgramName, m_strManualFile);
    QFileInfo fi(Qs(path));
    if (!fi.exists()) {
        platform::AppMessage(ManualErrorMessage(2, path), platform::MsgIcon::Warning);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Qs(path))))
        platform::AppMessage(ManualErrorMessage(31, path), platform::MsgIcon::Warning);
}

void CZentMainFrame::RunWebUpdate()
{
    std::string path = GetBinFolder() + "WiseUpdt" + kExeSuffix;
    if (!QFileInfo::exists(Qs(path))) {
        platform::AppMessage("Cannot find Web Update Client.\n", platform::MsgIcon::Warning);
        return;
    }
    // QProcess gives no system error; the usual causes are told apart before and after it.
    int error = 0;
    errno = 0;
    if (::access(path.c_str(), X_OK) != 0) {
        error = errno;
    } else if (!QProcess::startDetached(Qs(path), {})) {
        error = errno ? errno : EACCES;
    }
    if (error == 0) {
        // The updater replaces our files; leave it the field without blocking the GUI thread.
        // Precise: a coarse timer may fire up to 5% early.
        QTimer::singleShot(3000, Qt::PreciseTimer, this, &QWidget::close);
        return;
    }
    int code = error == ENOENT ? 2 : error == ENOTDIR ? 3 : error == EMFILE ? 4 : error == EACCES ? 5 : error;
    platform::AppMessage(WebUpdateErrorMessage(code), platform::MsgIcon::Warning);
}

// ---------------------------------------------------------------------------------------------
// Messages and timer

void CZentMainFrame::PostBroadcast(int32_t a, uint8_t b, uint16_t c)
{
    QCoreApplication::postEvent(this, new CZentBroadcastEvent((uintptr_t(b) << 16) + c, a));
}

void CZentMainFrame::PostBroadcastMessage(uintptr_t wParam, intptr_t lParam)
{
    if (CZentMainFrame* frame = g_pMainFrame)
        QCoreApplication::postEvent(frame, new CZentBroadcastEvent(wParam, lParam));
}

bool CZentMainFrame::event(QEvent* e)
{
    if (e->type() == CZentBroadcastEvent::Type()) {
        auto* be = static_cast<CZentBroadcastEvent*>(e);
        BroadcastToPanes(int(be->lParam), nullptr, intptr_t(be->wParam));
        return true;
    }
    return QMainWindow::event(e);
}

unsigned CZentMainFrame::StartFrameTimer(int periodMs, TimerCallback callback)
{
    m_timerCallback = std::move(callback);
    m_pFrameTimer->start(std::max(periodMs, 1));
    m_nTimerId = ZENT_FRAME_TIMER;
    return m_nTimerId;
}

void CZentMainFrame::OnTimer(unsigned timerId)
{
    if (timerId == ZENT_FRAME_TIMER && m_timerCallback)
        m_timerCallback(this);
}

void CZentMainFrame::DragAcceptFiles(DropFilesHandler handler)
{
    m_dropFiles = std::move(handler);
    setAcceptDrops(bool(m_dropFiles));
}

namespace {

std::vector<std::string> DroppedLocalFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

}  // namespace

void CZentMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    if (m_dropFiles && !DroppedLocalFiles(e->mimeData()).empty())
        e->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(e);
}

void CZentMainFrame::dropEvent(QDropEvent* e)
{
    const std::vector<std::string> files = DroppedLocalFiles(e->mimeData());
    if (!m_dropFiles || files.empty()) {
        QMainWindow::dropEvent(e);
        return;
    }
    e->acceptProposedAction();
    activateWindow();
    // Copied: the handler may replace itself or close the frame.
    const DropFilesHandler handler = m_dropFiles;
    for (const std::string& file : files)
        handler(file);
}

void CZentMainFrame::closeEvent(QCloseEvent* e)
{
    SaveAndRemovePanes();
    QMainWindow::closeEvent(e);
}

void CZentMainFrame::SaveAndRemovePanes()
{
    if (m_bSaved)
        return;
    m_bSaved = true;
    if (m_nTimerId != 0) {
        m_pFrameTimer->stop();
        m_nTimerId = 0;
    }
    std::string error;
    if (m_bCreated && !SaveSettingsFile(m_strSettingsFile, &error)) {
        ZentLog::Instance().SetContext(__FILE__, __LINE__, 0);
        ZentLog::Instance().Log("Cannot save the GUI settings file %s: %s", m_strSettingsFile.c_str(),
                                error.c_str());
    }
    RemoveAllPanes();
}
