#include "framework/widgets/ZentMainFrame.h"

#include "framework/base/InstallPaths.h"
#include "framework/base/ZentLog.h"
#include "framework/widgets/DoNothing.h"
#include "framework/widgets/StatusProgress.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Read by PostBroadcastMessage from any thread.
std::atomic<CZentMainFrame*> g_pMainFrame {nullptr};

// Program files carry no suffix here.
constexpr const char* kExeSuffix = "";

QString Qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CZentBroadcastEvent::CZentBroadcastEvent(uintptr_t w, intptr_t l) : QEvent(Type()), wParam(w), lParam(l) { }

QEvent::Type CZentBroadcastEvent::Type()
{
    static const QEvent::Type type =
        QEvent::Type(QEvent::registerEventType(QEvent::User + WM_ZENT_BROADCAST));
    return type;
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
      m_commands(this),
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
    // Kept for the save at exit, which would otherwise only see that its file's folder is missing.
    if (!platform::MakeFolders(m_strConfigFolder, 0777, &m_configFolderError) && m_configFolderError == 0)
        m_configFolderError = EIO;
    m_strSettingsFile = m_strConfigFolder + m_strProgramName + "_gui.xml";
    m_strLayoutFile[0] = m_strConfigFolder + m_strProgramName + "_gui1.xml";
    m_strLayoutFile[1] = m_strConfigFolder + m_strProgramName + "_gui2.xml";

    m_pFrameTimer = new QTimer(this);
    connect(m_pFrameTimer, &QTimer::timeout, this, [this]() { OnTimer(ZENT_FRAME_TIMER); });
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &CZentMainFrame::OnFocusChanged);

    RegisterFrameCommands();
}

CZentMainFrame::~CZentMainFrame()
{
    // The widget base still hides and deletes children after this; none of their signals may
    // reach this half-destroyed frame.
    m_commands.ReleaseBehaviour();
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
    AddLayoutToolbarCommands(layout);
    DockRightOf(layout, standard);
    removeToolBar(layout);
    delete layout;

    if (CreateToolbars() == -1)
        return -1;
    NameToolbars();

    // Shortcuts as the program defines them; the settings file keeps only the user's changes.
    for (auto& [id, action] : m_commands.Actions())
        action->setProperty("zentDefaultShortcut", action->shortcut().toString(QKeySequence::PortableText));

    SetTheme(THEME_ZENTOR_BLUE);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks |
                   QMainWindow::AllowNestedDocks);

    LoadSettingsFile(m_strSettingsFile);
    // Before any window: what of the key store could not be read or saved, the program's and the
    // frame's own keys alike.
    TellUnreadableKeyStoreFiles();
    TellUnwritableKeyStoreFiles();
    OnFrameCreated();
    UpdateCommandUI();
    return 0;
}

QWidget* CZentMainFrame::OnCreateControl(int /*commandId*/, QWidget* /*parent*/) { return nullptr; }

int CZentMainFrame::CreateToolbars() { return 0; }

void CZentMainFrame::CreateDefaultLayout(bool /*flag*/) { }
std::unique_ptr<CZentPane> CZentMainFrame::CreatePaneById(int /*kind*/, int /*dockingId*/) { return nullptr; }
void CZentMainFrame::AddDefaultTools() { }
void CZentMainFrame::OnFrameCreated() { }
std::string CZentMainFrame::GetCurrentFilePath() { return ""; }
void CZentMainFrame::LoadCustomSettings(CZentSettingsNode& /*root*/) { }
void CZentMainFrame::SaveCustomSettings(CZentSettingsNode& /*root*/) { }

std::string CZentMainFrame::GetBinFolder() const { return CZentInstallPaths().GetBinFolder(); }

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
    // The status bar takes back its own height only when asked: left taller than its panes
    // need, it gives the panes less room, and a layout saved then comes back shifted.
    if (QStatusBar* bar = statusBar()) {
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(bar, &relayout);
    }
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
    if (!platform::OpenWithDesktop(path))
        platform::AppMessage(ManualErrorMessage(31, path), platform::MsgIcon::Warning);
}

void CZentMainFrame::RunWebUpdate()
{
    std::string path = GetBinFolder() + "WiseUpdt" + kExeSuffix;
    if (!QFileInfo::exists(Qs(path))) {
        platform::AppMessage("Cannot find Web Update Client.\n", platform::MsgIcon::Warning);
        return;
    }
    int error = 0;
    if (::access(path.c_str(), X_OK) != 0) {
        error = errno;
    } else if (!platform::StartDetached(path, {}, &error)) {
        error = error ? error : EACCES;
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
    // Computed in 32 bits as the message's wParam is.
    const uint32_t wParam = (uint32_t(b) << 16) + uint32_t(c);
    QCoreApplication::postEvent(this, new CZentBroadcastEvent(wParam, a));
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
        // The step that failed first is the reason: the folder that could not be made.
        if (m_configFolderError != 0 && !platform::IsFolder(m_strConfigFolder))
            error =
                "its folder " + m_strConfigFolder + " cannot be made: " + std::strerror(m_configFolderError);
        ZentLog::Instance().SetContext(__FILE__, __LINE__, 0);
        ZentLog::Instance().Log("Cannot save the GUI settings file %s: %s", m_strSettingsFile.c_str(),
                                error.c_str());
        TellSettingsNotSaved(m_strSettingsFile, error);
    }
    RemoveAllPanes();
}
