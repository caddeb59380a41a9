/*
 * Runs the capture window from construction to close. The constructor fills in missing services,
 * opens the log and creates the recording objects; RunStartupSequence then builds the graph around
 * a camera and only afterwards applies Config.txt, equipment and tracker settings, since these
 * need the graph's filter. Filter messages come in through Post, travel as Qt events and are
 * handed to their handlers in event. Three timers refresh the status and narrow down when to look
 * for a new day. Closing is refused while a recording is being stopped; otherwise the graph and
 * timers stop before the base class closes the window.
 */
#include "capture/app/MainFrame.h"

#include "capture/app/CaptureVideoHost.h"
#include "capture/model/CodedMessages.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/CapturePanes.h"
#include "framework/base/ModuleVersionInfo.h"
#include "framework/base/ZentLog.h"
#include "framework/widgets/MessagesPane.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/tracker/CameraSource.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

// The code must be in the message table, because the entry found is read without a null test.
const char* Text(const char* code) { return FindCaptureMessageCode(code)->logText; }

}  // namespace

// Rounding matters to CheckDisplayFrequency, which compares with exactly 60: a screen reporting
// 59.94 Hz gives 60 here.
int DisplayService::CurrentRefreshRate()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->refreshRate())) : 0;
}

CFilterEvent::CFilterEvent(int message, intptr_t w) : QEvent(TypeOf(message)), message(message), wParam(w) { }

// Maps a message number to its Qt event type by its distance from WM_DVR_EVENT: that message takes
// index 0, the next number index 1, up to index 4. Numbers outside this range give QEvent::None,
// which Post uses to drop them.
QEvent::Type CFilterEvent::TypeOf(int message)
{
    // Registered once, at the first call, and kept for the whole process, so that sender and
    // receiver get the same types. C++ guards the initialisation of a local static against
    // concurrent first calls, which Post may make from several threads.
    static const QEvent::Type types[5] = {static_cast<QEvent::Type>(QEvent::registerEventType()),
                                          static_cast<QEvent::Type>(QEvent::registerEventType()),
                                          static_cast<QEvent::Type>(QEvent::registerEventType()),
                                          static_cast<QEvent::Type>(QEvent::registerEventType()),
                                          static_cast<QEvent::Type>(QEvent::registerEventType())};
    const int i = message - platform::WM_DVR_EVENT;
    return i >= 0 && i < 5 ? types[i] : QEvent::None;
}

CMainFrame::CMainFrame(Services services)
    : CZentMainFrame(IDR_CAPTURE_MAINFRAME),
      m_services(std::move(services))
{
    setWindowTitle(QString::fromUtf8(kCaptureFrameTitle));
    // The defaults must be in place before the rest of the constructor runs: LogCurrentDate reads
    // the clock and CheckDisplayFrequency asks the display.
    if (!m_services.clock)
        m_services.clock = std::make_shared<CaptureClock>();
    if (!m_services.display)
        m_services.display = std::make_shared<DisplayService>();
    if (m_services.cameraName.empty())
        m_services.cameraName = platform::WantedCameraName();
    m_programFolder = m_services.programFolder.empty() ? platform::ProgramFolder("VidarraCapture")
                                                       : m_services.programFolder;
    // The tracker gets a function, not a pointer, because no filter exists yet: GetFilter returns
    // null until RunStartupSequence has made the graph.
    m_tracker = std::make_unique<CDvrTracker>([this] { return GetFilter(); });
    m_recordingLink = std::make_unique<CRecordingFrameLink>(*this);
    m_recording = std::make_unique<CRecordingControl>(*m_tracker, *m_recordingLink);
    CVidarraGraph::SetInstance(nullptr);
    m_videoHost = MakeCaptureVideoHost(*this);
    CVideoViewHost::SetInstance(m_videoHost.get());

    // The capture log first, so the start's own lines are in it.
    if (!CCaptureLog::Instance().Open(m_programFolder)) {
        // Said in the messages and in a box once the window shows the user's values.
        const std::string& why = CCaptureLog::Instance().OpenError();
        ZENT_LOG("%s", why.c_str());
        m_startupBoxes.push_back(why + "\nThe messages of this run are not kept in a file.");
    }
    LogCaptureCode(kTagMainFrm, __LINE__, "C100", Text("C100"),
                   CModuleVersionInfo().GetVersionText().c_str());
    LogCurrentDate();
    CheckDisplayFrequency();

    // The order of the ids fixes the slots of m_timers: 0 status, 1 hour, 2 minute. StartTimers
    // and IsTimerRunning rely on the same order. The timers are only connected here and start near
    // the end of the start-up.
    const unsigned ids[3] = {TIMER_STATUS, TIMER_HOUR, TIMER_MINUTE};
    for (int i = 0; i < 3; ++i) {
        const unsigned id = ids[i];
        connect(&m_timers[i], &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
}

CMainFrame::~CMainFrame()
{
    for (QTimer& t : m_timers)
        t.stop();
    // The global pointers are cleared before their objects are destroyed, so nothing reached
    // during the teardown finds a dead graph or host. The comparison leaves alone an instance that
    // another frame has registered since.
    if (CVidarraGraph::Instance() == m_graph.get())
        CVidarraGraph::SetInstance(nullptr);
    m_graph.reset();
    if (CVideoViewHost::Instance() == m_videoHost.get())
        CVideoViewHost::SetInstance(nullptr);
}

LocalDateTime CMainFrame::Now() const { return m_services.clock->Now(); }

void CMainFrame::CheckDisplayFrequency()
{
    const int rate = m_services.display->CurrentRefreshRate();
    LogCaptureCode(kTagMainFrm, __LINE__, "C103", Text("C103"), rate);
    // The switch is requested only at exactly 60 Hz. Any other rate, 0 for unknown included, or a
    // refusal ends here with just the rate logged.
    if (rate != 60 || !m_services.display->SwitchTo70Hz())
        return;
    LogCaptureCode(kTagMainFrm, __LINE__, "C104", Text("C104"), m_services.display->CurrentRefreshRate());
}

// Besides logging, this sets the starting point for the day-change rule: the date to compare with
// and both near-midnight flags. Without it a program started at 23:59 would have to wait for the
// hour timer before it watched for the new day.
void CMainFrame::LogCurrentDate()
{
    const LocalDateTime t = Now();
    m_day = t.day;
    m_month = t.month;
    m_year = t.year;
    LogCaptureCode(kTagMainFrm, __LINE__, "C101", Text("C101"), FormatLogDate(t).c_str());
    m_nearHour = t.hour == 23 || t.hour == 0;
    m_nearMinute = t.minute == 59 || t.minute == 0;
}

// Storing the new date before logging makes each change count once: the next second's call finds
// the dates equal and returns.
void CMainFrame::CheckDateChange()
{
    const LocalDateTime t = Now();
    if (t.day == m_day && t.month == m_month && t.year == m_year)
        return;
    m_day = t.day;
    m_month = t.month;
    m_year = t.year;
    LogDateChanged(kTagMainFrm, __LINE__, FormatLogDate(t));
    // A dated name of the new day starts again from 001.
    if (m_recording)
        m_recordingLink->ShowNextFileName(m_recording->GetNextFileName());
}

int CMainFrame::OnCreate()
{
    const int r = CZentMainFrame::OnCreate();
    if (r == -1)
        return -1;
    KeepFixedPanesDocked();
    // The real-time class has no safe equivalent for a GUI process: the lowest nice value
    // allowed is asked for, and a refusal is fine.
    errno = 0;
    // Tries from the highest priority down and stops at the first value the system grants. If -20
    // to -11 are refused and -10 is allowed, the process runs at -10; if all are refused, it keeps
    // the priority it had.
    for (int nice = -20; nice < 0; ++nice) {
        if (setpriority(PRIO_PROCESS, 0, nice) == 0)
            break;
    }
    m_recording->ForgetArmed();
    m_closePending = false;
    m_config.recordingFolder.clear();
    m_config.archiveFolder.clear();
    m_config.settingsFile.clear();
    m_config.videoSizeMode = 0;
    m_config.normalX = 0;
    m_config.normalY = 0;
    m_config.normalWidth = 640;
    m_config.normalHeight = 480;
    InstallSimulationKeys();
    CreateStatusPanes();
    return 0;
}

void CMainFrame::InstallSimulationKeys()
{
    const char* sim = std::getenv("ZENT_SIM");
    if (!sim || std::string(sim) != "1")
        return;
    // Stand-ins for the equipment's lines and the clock, so arming can be tried by hand.
    auto add = [this](const char* keys, std::function<void(platform::TrackerFilter&)> toggle) {
        auto* s = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
        // The filter is looked up at each key press, so the shortcuts can be installed before the
        // graph exists; until then they do nothing.
        connect(s, &QShortcut::activated, this, [this, toggle] {
            if (platform::TrackerFilter* f = GetFilter())
                toggle(*f);
        });
    };
    add("Ctrl+Alt+R", [](platform::TrackerFilter& f) { f.SetRemoteRecordLine(!f.GetRemoteRecordLine()); });
    add("Ctrl+Alt+P", [](platform::TrackerFilter& f) { f.SetRemotePauseLine(!f.GetRemotePauseLine()); });
    add("Ctrl+Alt+C", [](platform::TrackerFilter& f) { f.SetClockPresent(!f.IsClockPresent()); });
}

CVideoPane* CMainFrame::GetVideoPane() const
{
    return dynamic_cast<CVideoPane*>(FindPane(IDP_CAPTURE_VIDEO));
}

CVideoView* CMainFrame::GetVideoView() const
{
    CVideoPane* pane = GetVideoPane();
    return pane ? pane->GetVideoView() : nullptr;
}

void CMainFrame::Fail(const std::string& text)
{
    platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
    m_exitCode = 1;
    // The close is queued rather than made at once, so that the start-up code that called Fail can
    // return before closeEvent runs.
    QTimer::singleShot(0, this, [this] { close(); });
}

bool CMainFrame::RunStartupSequence()
{
    // Both the first activation and the timer set at program start call this, so a second call
    // must be harmless. m_graph is set before anything can fail, which means a failed start is not
    // tried again either; the exit code tells the later caller how the first run ended.
    if (m_graph || m_closing)
        return m_exitCode == 0;
    m_graph = std::make_unique<CVidarraGraph>();
    CVidarraGraph::SetInstance(m_graph.get());
    // The camera found before the window showed is used up here. A new search is made only when
    // FindCameraBeforeWindow was not called.
    std::unique_ptr<platform::ICameraSource> camera = m_camera ? std::move(m_camera) : OpenCamera();
    if (!camera) {
        // The window holds no values yet: it goes before the box, so nobody reads it as lost settings.
        hide();
        ReportNoCamera();
        return false;
    }

    // The video pane first: a saved layout without it would leave the filter without a window.
    CVideoPane* pane = GetVideoPane();
    if (!pane) {
        std::unique_ptr<CZentPane> created = CreatePaneById(IDP_CAPTURE_VIDEO, 0);
        // The raw pointer is taken before AddPane receives ownership. The cast relies on
        // CreatePaneById answering this id with a CVideoPane.
        pane = static_cast<CVideoPane*>(created.get());
        AddPane(std::move(created), 1);
    }
    ShowPane(pane);
    // A pane that is shown but still has no video window gets the docking notification by hand,
    // since Build needs that window.
    if (!pane->GetVideoWindow() && pane->GetDockingPane())
        OnDockingPaneNotify(XTP_DPN_SHOWWINDOW, pane->GetDockingPane());
    VideoSurfaceWidget* video = pane->GetVideoWindow();
    if (!video) {
        Fail("The video window cannot be created. Vidarra Capture will close.");
        return false;
    }

    if (m_graph->Build(this, video, std::move(camera)) == CVidarraGraph::BuildResult::NoCamera) {
        ReportNoCamera();
        return false;
    }
    platform::TrackerFilter* filter = m_graph->GetFilter();
    GetSettingsArena()->CreateArena();
    filter->SetNotifyWindow(this);
    filter->SetNotifyWindow2(this);
    // The file names' dates and the day-change rule read the same clock.
    filter->SetDateSource([clock = m_services.clock] {
        const LocalDateTime t = clock->Now();
        return platform::LocalDate {t.year, t.month, t.day};
    });
    // From here until the flag is cleared, ShowStartupAwareBox collects texts instead of opening
    // boxes. A modal box in between would run the event loop while the settings are only half
    // applied.
    m_starting = true;
    ReadConfigFile();
    // The toolbars were made before Config.txt told the icon size and the layout.
    ApplyIconSize();
    SetEquipment(m_config.equipment);
    if (CVideoView* view = pane->GetVideoView()) {
        view->SetVideoSizeMode(GetVideoSizeMode());
        view->FitToClient();
    }
    // The settings file named in Config.txt, then its tracker mode.
    const int mode =
        LoadTrackerSettings(m_config.settingsFile, BackgroundPathOf(m_config.settingsFile), true);
    SwitchTrackerMode(mode);
    emit settingsApplied(mode);
    if (CArenaZonesPropWnd* arena = CArenaZonesPropWnd::Instance())
        arena->RefreshArenaItems();
    // The status bar starts with them; the small window has no room for them.
    ShowClockPanes(!m_config.shrunkLayout);
    StartTimers();
    // Processing starts after the recording folder, equipment, settings and tracker mode have been
    // set, so the first frames are already handled with the user's values.
    filter->StartProcessing();
    RefreshStatus();
    // Boxes raised while starting wait until the window shows the user's values behind them.
    m_starting = false;
    std::vector<std::string> boxes;
    // The texts are moved to a local list first, because a message box runs the event loop and
    // code called from there may use m_startupBoxes. The list can also hold the constructor's
    // message about the capture log.
    boxes.swap(m_startupBoxes);
    for (const std::string& text : boxes)
        platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
    return true;
}

std::unique_ptr<platform::ICameraSource> CMainFrame::OpenCamera() const
{
    return m_services.makeCamera ? m_services.makeCamera() : platform::FindCamera(m_services.cameraName);
}

bool CMainFrame::FindCameraBeforeWindow()
{
    if (!m_camera)
        m_camera = OpenCamera();
    if (m_camera)
        return true;
    ReportNoCamera();
    return false;
}

void CMainFrame::ReportNoCamera()
{
    const CaptureMessageCode* c = FindCaptureMessageCode("C899");
    LogStoreOnlyCode(kTagVidarraGraph, __LINE__, c->code, "%s", c->logText);
    Fail(c->boxText);
}

void CMainFrame::ShowStartupAwareBox(const std::string& text)
{
    if (m_starting)
        m_startupBoxes.push_back(text);
    else
        platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

// Needs the filter to exist, or the recording folder reaches only m_config. A file that is refused
// or has the wrong version is moved aside and reported; the values in memory then serve for this
// run.
void CMainFrame::ReadConfigFile()
{
    const std::string path = m_programFolder + kConfigFileName;
    std::string reason;
    const ConfigReadResult result = ::ReadConfigFile(path, m_config, &reason);
    if (result == ConfigReadResult::Refused || result == ConfigReadResult::WrongVersion) {
        // What the lab set there (or another installation wrote) must not go under a new file unseen.
        const UnreadableConfigOutcome outcome = MoveUnreadableConfigAside(path);
        // If the unreadable file could not be moved away, WriteConfigFile does nothing from now
        // on, since a write would replace that file.
        m_configWritesHeld = !outcome.movedAside;
        const CaptureMessageCode* c = FindCaptureMessageCode("C920");
        LogCaptureCode(kTagMainFrm, __LINE__, c->code, c->logText, path.c_str(), reason.c_str(),
                       outcome.sentence.c_str());
        ShowStartupAwareBox(FormatCaptureText(c->boxText, path.c_str(), reason.c_str(), outcome.sentence.c_str()));
    }
    const bool read = result == ConfigReadResult::Read;
    if (read) {
        LogCaptureCode(kTagMainFrm, __LINE__, "C105", Text("C105"), m_config.equipment.c_str());
        SetDataFolders(m_config.recordingFolder, m_config.archiveFolder);
        SetUpdateFolder(m_config.updateFolder);
    }
    // A blank recording folder, and a first start without Config.txt, record into the data
    // folder at once: a new user can arm and record without choosing a folder first.
    if (IsAllBlanks(m_config.recordingFolder)) {
        m_config.recordingFolder = DefaultDataFolder();
        platform::MakeFolders(m_config.recordingFolder);
    }
    ApplyRecordingFolder();
    // Without a file that was read, nothing is written here. RunStartupSequence calls SetEquipment
    // next, and that writes Config.txt unless writing is held.
    if (!read)
        return;
    // One value of zero or less discards all four, as a size without its position is of no use.
    // The preview goes to the top right: on a 1920 wide screen with a left margin of 4, x is 1920
    // - 640 - 12 - 10 = 1258. When frame and client sizes are equal, the window system has
    // reported no borders, and margins of 4 and 24 are assumed.
    if (m_config.previewWidth <= 0 || m_config.previewHeight <= 0 || m_config.previewX <= 0 ||
        m_config.previewY <= 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int screenWidth = screen ? screen->geometry().width() : 1024;
        const QMargins frameMargins = frameGeometry().size() != size()
            ? QMargins(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                       0, 0)
            : QMargins(4, 24, 0, 0);
        m_config.previewWidth = 640;
        m_config.previewHeight = 480;
        m_config.previewX = screenWidth - 640 - 3 * frameMargins.left() - 10;
        m_config.previewY = frameMargins.top();
    }
    // Takes the data folder's Settings.txt only if it exists; otherwise the name stays empty.
    if (m_config.settingsFile.empty()) {
        const std::string settings = DefaultDataFolder() + "Settings.txt";
        if (PathExists(settings))
            m_config.settingsFile = settings;
    }
    WriteConfigFile();
}

void CMainFrame::WriteConfigFile()
{
    // A file that cannot be written keeps the previous one; the values stay in memory.
    // The unreadable file left at the name is kept; the message about it said the values are not.
    if (m_configWritesHeld)
        return;
    const std::string path = m_programFolder + kConfigFileName;
    std::string reason;
    if (::WriteConfigFile(path, m_config, &reason)) {
        m_configWriteFailureTold = false;
        return;
    }
    // Told once until a write succeeds again: the file is written at every choice.
    if (m_configWriteFailureTold)
        return;
    m_configWriteFailureTold = true;
    const CaptureMessageCode* c = FindCaptureMessageCode("C921");
    LogCaptureCode(kTagMainFrm, __LINE__, c->code, c->logText, path.c_str(), reason.c_str());
    ShowStartupAwareBox(FormatCaptureText(c->boxText, path.c_str(), reason.c_str()));
}

void CMainFrame::SetEquipment(const std::string& text)
{
    // The checked text is what is stored, so the filter's mode and Config.txt agree even when the
    // caller's text was not valid.
    m_config.equipment = ValidEquipment(text);
    if (platform::TrackerFilter* filter = GetFilter())
        filter->SetEquipmentMode(EquipmentModeOf(m_config.equipment));
    WriteConfigFile();
}

void CMainFrame::ApplyRecordingFolder()
{
    if (platform::TrackerFilter* filter = GetFilter())
        filter->SetRecordingFolder(m_config.recordingFolder);
}

void CMainFrame::StartTimers()
{
    m_timers[0].start(1000);
    m_timers[1].start(3600000);
    m_timers[2].start(60000);
}

bool CMainFrame::IsTimerRunning(unsigned timerId) const
{
    // An unknown id gives -1 and so false, without touching the array.
    const int i = timerId == TIMER_STATUS ? 0 : timerId == TIMER_HOUR ? 1 : timerId == TIMER_MINUTE ? 2 : -1;
    return i >= 0 && m_timers[i].isActive();
}

// The date is compared each second only around midnight. Started at 22:30, the hour tick at 23:30
// sets m_nearHour; the minute tick that falls in 23:59 sets m_nearMinute; the status ticks then
// see the date change within about a second. The minute tick in 00:01 clears m_nearMinute, and the
// hour tick at 01:30 clears both flags.
void CMainFrame::OnTimer(unsigned timerId)
{
    if (timerId == TIMER_STATUS) {
        RefreshStatus();
        if (m_nearMinute)
            CheckDateChange();
    } else if (timerId == TIMER_HOUR) {
        const LocalDateTime t = Now();
        if (t.hour != 23 && t.hour != 0) {
            m_nearHour = false;
            m_nearMinute = false;
        } else {
            m_nearHour = true;
        }
    } else if (timerId == TIMER_MINUTE) {
        if (m_nearHour) {
            const LocalDateTime t = Now();
            m_nearMinute = t.minute == 59 || t.minute == 0;
        }
    }
    CZentMainFrame::OnTimer(timerId);
}

// --- The filter's messages ---

void CMainFrame::Post(int message, intptr_t wParam)
{
    // postEvent may be called from any thread and takes ownership of the event; the handler runs
    // later in the frame's own thread.
    if (CFilterEvent::TypeOf(message) != QEvent::None)
        QCoreApplication::postEvent(this, new CFilterEvent(message, wParam));
}

bool CMainFrame::event(QEvent* e)
{
    if (e->type() >= QEvent::User && e->type() <= QEvent::MaxUser) {
        for (int m = platform::WM_DVR_EVENT; m <= platform::WM_FILE_NAME_CHANGED; ++m) {
            if (e->type() != CFilterEvent::TypeOf(m))
                continue;
            // The cast is sound because the type was matched against one registered for
            // CFilterEvent.
            const intptr_t w = static_cast<CFilterEvent*>(e)->wParam;
            switch (m) {
            case platform::WM_DVR_EVENT:
                OnDvrEvent(w);
                break;
            case platform::WM_BACKGROUND_READY:
                OnBackgroundReady(w);
                break;
            case platform::WM_CLOCK_STATUS:
                OnClockStatus(w);
                break;
            case platform::WM_REMOTE_IGNORED:
                OnRemoteIgnored(w);
                break;
            default:
                OnFileNameChanged(w);
                break;
            }
            return true;
        }
    }
    if (e->type() == QEvent::WindowActivate) {
        // The base class handles the activation first, as the start-up can open message boxes and
        // run for a while. The status colours are refreshed afterwards, when the start-up has had
        // its chance to run.
        const bool handled = CZentMainFrame::event(e);
        if (!m_graph)
            RunStartupSequence();
        RefreshStatusColors();
        return handled;
    }
    return CZentMainFrame::event(e);
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // The first close during a recording only asks the filter to stop and sets this flag. Further
    // requests are ignored while it is set, so the stop is not asked for twice and the graph is
    // not stopped under a running recording.
    if (m_closePending) {
        e->ignore();
        return;
    }
    platform::TrackerFilter* filter = GetFilter();
    if (filter && filter->IsRecording()) {
        filter->StopRecording();
        m_closePending = true;
        e->ignore();
        return;
    }
    // Arming is cancelled in the filter and forgotten in the recording control together, so that
    // the two do not disagree.
    if (filter && m_recording->IsArmed()) {
        filter->CancelArm();
        m_recording->ForgetArmed();
    }
    if (m_graph)
        m_graph->Stop();
    // Keeps a late activation or the queued start-up call from building a graph for a window that
    // is closing.
    m_closing = true;
    for (QTimer& t : m_timers)
        t.stop();
    CZentMainFrame::closeEvent(e);
}
