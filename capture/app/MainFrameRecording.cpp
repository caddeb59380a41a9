// The capture frame's recording side: the DVR commands, the filter's reports, the status bar
// refreshed every second, and the folder and equipment choices of the configuration.
#include "capture/app/MainFrame.h"
#include "capture/model/CodedMessages.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/CapturePanes.h"
#include "capture/ui/CaptureStatusBar.h"
#include "framework/widgets/CommandTable.h"
#include "platform/DriveInfo.h"
#include "platform/MessageSink.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>

namespace {

// The code must be one that the message table knows, since the pointer found is dereferenced
// without a test. Callers pass literals such as "C106" and pick logText or boxText from the entry.
const CaptureMessageCode& Code(const char* code) { return *FindCaptureMessageCode(code); }

void Box(const char* text)
{
    platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

}  // namespace

// --- The link the recording control talks through ---

namespace {

// Gives null both when there is no arena pane and when the pane is of another type, because
// dynamic_cast passes a null pointer through. Each caller tests the result before using it.
CArenaZonesPropWnd* ArenaWindow(const CMainFrame& frame)
{
    auto* pane = dynamic_cast<CArenaZonesPropPane*>(frame.FindPane(IDP_CAPTURE_ARENA));
    return pane ? pane->GetPropWnd() : nullptr;
}

}  // namespace

// Panes take part by implementing IRecordingPane; the cast finds that interface on the pane and
// skips the panes that lack it. A new pane that implements it is therefore reached by the calls
// below without being registered anywhere else.
template <typename Fn> void CRecordingFrameLink::ForEachRecordingPane(Fn fn) const
{
    for (const auto& [id, pane] : m_frame.GetPaneMap()) {
        if (auto* r = dynamic_cast<IRecordingPane*>(pane))
            fn(*r);
    }
}

bool CRecordingFrameLink::HasCamera() const { return m_frame.GetGraph() && m_frame.GetGraph()->HasCamera(); }

bool CRecordingFrameLink::IsCreatingPolygon() const
{
    bool creating = false;
    // Once one pane has answered yes, the || keeps the remaining panes from being asked, though
    // the walk itself goes on to the end.
    ForEachRecordingPane([&](IRecordingPane& p) { creating = creating || p.IsCreatingPolygon(); });
    return creating;
}

// The pane, not the run's flag: before Start the pane is open and the flag is still clear.
bool CRecordingFrameLink::IsWizardOpen() const { return m_frame.IsWizardPaneOpen(); }
bool CRecordingFrameLink::IsShrunkLayout() const { return m_frame.m_config.shrunkLayout; }
const std::string& CRecordingFrameLink::GetEquipment() const { return m_frame.m_config.equipment; }

// The arena's property window gets its own call in addition to the walk over the panes.
// UnlockSettingsPanes visits the same set, so anything locked here has to be released there as
// well.
void CRecordingFrameLink::LockSettingsPanes()
{
    ForEachRecordingPane([](IRecordingPane& p) { p.LockForRecording(); });
    if (CArenaZonesPropWnd* arena = ArenaWindow(m_frame))
        arena->LockForRecording();
}

void CRecordingFrameLink::UnlockSettingsPanes()
{
    ForEachRecordingPane([](IRecordingPane& p) { p.UnlockAfterRecording(); });
    if (CArenaZonesPropWnd* arena = ArenaWindow(m_frame))
        arena->UnlockAfterRecording();
}

void CRecordingFrameLink::ClearZoneSelection()
{
    ForEachRecordingPane([](IRecordingPane& p) { p.ClearZoneSelection(); });
    if (CArenaZonesPropWnd* arena = ArenaWindow(m_frame)) {
        arena->ClearSelection();
        // The selection is cleared first, so that the redraw shows the arena without it.
        arena->Redraw();
    }
}

void CRecordingFrameLink::ShowNextFileName(const std::string& name)
{
    ForEachRecordingPane([&](IRecordingPane& p) { p.ShowNextFileName(name); });
}

void CRecordingFrameLink::OnBackgroundReady(bool valid)
{
    ForEachRecordingPane([&](IRecordingPane& p) { p.OnBackgroundReady(valid); });
}

void CRecordingFrameLink::RedrawStatusBar() { m_frame.LayoutStatusPanes(); }

// --- The frame ---

bool CMainFrame::IsArmed() const { return m_recording && m_recording->IsArmed(); }

// m_recording must exist by now: once m_statusBar is set, the first layout asks it for its status.
// Without a status bar m_statusBar stays null, and the methods that use it test for that.
void CMainFrame::CreateStatusPanes()
{
    if (!statusBar())
        return;
    m_statusBar = std::make_unique<CCaptureStatusBar>(statusBar(), GetOwnerPane());
    LayoutStatusPanes();
}

// Does nothing until CreateStatusPanes has run, so a resize that arrives earlier is harmless.
// After that it applies the recording's current status for the present window width.
void CMainFrame::LayoutStatusPanes()
{
    if (m_statusBar)
        m_statusBar->Apply(m_recording->Status(), m_config.shrunkLayout, width());
}

void CMainFrame::ShowClockPanes(bool show)
{
    m_recording->ShowClockPanes(show);
    LayoutStatusPanes();
}

void CMainFrame::RefreshStatus()
{
    const LocalDateTime now = Now();
    struct tm t { };
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes tm_year 124 and
    // tm_mon 2. The fields not set below, such as the weekday, stay zero.
    t.tm_year = now.year - 1900;
    t.tm_mon = now.month - 1;
    t.tm_mday = now.day;
    t.tm_hour = now.hour;
    t.tm_min = now.minute;
    t.tm_sec = now.second;
    m_recording->RefreshStatus(t);
    // Comes after the refresh so that the command states are asked for once the recording has
    // dealt with the new time.
    UpdateCommandUI();
}

// Two themes take the application's button colour and one takes this window's own background
// colour. With any other theme the status bar keeps the background it was last given.
void CMainFrame::RefreshStatusColors()
{
    if (!m_statusBar)
        return;
    const int theme = GetTheme();
    if (theme == THEME_ZENTOR_BLUE || theme == THEME_ICY_GREY)
        m_statusBar->SetThemeBackground(QApplication::palette().color(QPalette::Button));
    else if (theme == THEME_ZENTOR_BLUE_VISTA)
        m_statusBar->SetThemeBackground(palette().color(QPalette::Window));
}

// Every broadcast, whatever its hint, first brings the status bar colours in line with the theme
// and then goes on to the panes.
void CMainFrame::BroadcastToPanes(int hint, CZentPane* sender, intptr_t extra)
{
    RefreshStatusColors();
    CZentMainFrame::BroadcastToPanes(hint, sender, extra);
}

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    CZentMainFrame::resizeEvent(e);
    // Qt delivers the event after the new size is in place, so width() already gives the new value
    // here.
    LayoutStatusPanes();
    RestoreExpandedDockWidths(true);
}

void CMainFrame::OnArm() { m_recording->OnArm(); }
void CMainFrame::OnRecord() { m_recording->OnRecord(); }
void CMainFrame::OnPause() { m_recording->OnPause(); }
void CMainFrame::OnStop() { m_recording->OnStop(); }

void CMainFrame::RegisterRecordingCommands()
{
    CCommandTable& t = GetCommandTable();
    // Captured by copy in each test below. Every call asks m_recording again, so a button follows
    // the present state and not the one at registration.
    auto states = [this] { return m_recording->GetCommandStates(); };
    t.Register({.id = ID_DVR_ARM,
                .text = "&Arm",
                .icon = t.StandardIcon(QStyle::SP_DialogYesButton),
                .handler = [this] { OnArm(); },
                .enabled = [states] { return states().armEnabled; },
                .checked = [states] { return states().armChecked; }});
    t.Register({.id = ID_DVR_RECORD,
                .text = "&Record",
                .icon = t.StandardIcon(QStyle::SP_MediaPlay),
                .handler = [this] { OnRecord(); },
                .enabled = [states] { return states().recordEnabled; },
                .checked = [states] { return states().recordChecked; }});
    t.Register({.id = ID_DVR_PAUSE,
                .text = "&Pause",
                .icon = t.StandardIcon(QStyle::SP_MediaPause),
                .handler = [this] { OnPause(); },
                .enabled = [states] { return states().pauseEnabled; },
                .checked = [states] { return states().pauseChecked; }});
    t.Register({.id = ID_DVR_STOP,
                .text = "&Stop",
                .icon = t.StandardIcon(QStyle::SP_MediaStop),
                .handler = [this] { OnStop(); },
                .enabled = [states] { return states().stopEnabled; }});
}

// --- The filter's messages ---

void CMainFrame::OnDvrEvent(intptr_t wParam)
{
    // A close asked for while recording goes on once the filter has closed its files.
    if (wParam == platform::DVR_EVENT_STOPPED && m_closePending) {
        // Cleared before the close is queued, so a later stop event takes the ordinary path below.
        m_closePending = false;
        if (m_graph)
            m_graph->Stop();
        // The zero timer lets this handler return to the event loop before the window closes. The
        // return after it means that m_recording is not told of this stop.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    m_recording->OnDvrEvent(wParam);
    UpdateCommandUI();
}

void CMainFrame::OnBackgroundReady(intptr_t) { m_recording->OnBackgroundReady(); }

void CMainFrame::OnClockStatus(intptr_t wParam)
{
    m_recording->OnClockStatus(wParam);
    UpdateCommandUI();
}

void CMainFrame::OnRemoteIgnored(intptr_t wParam) { m_recording->OnRemoteIgnored(wParam); }
void CMainFrame::OnFileNameChanged(intptr_t) { m_recording->OnFileNameChanged(); }

// --- Equipment and folders chosen in their dialogs ---

void CMainFrame::OnExternalEquipmentChosen(const std::string& text)
{
    SetEquipment(text);
    // Logs the value held in m_config, not the argument, so the log shows what was really stored.
    LogCaptureCode(kTagMainFrm, __LINE__, "C106", Code("C106").logText, m_config.equipment.c_str());
    UpdateCommandUI();
}

void CMainFrame::OnDataFoldersChosen(const std::string& recording, const std::string& archive)
{
    // Comes first because the log lines and ApplyRecordingFolder below are meant to work with the
    // new folders. An empty folder is stored too, but gets no log line.
    SetDataFolders(recording, archive);
    if (!m_config.recordingFolder.empty())
        LogCaptureCode(kTagMainFrm, __LINE__, "C118", Code("C118").logText, m_config.recordingFolder.c_str());
    if (!m_config.archiveFolder.empty())
        LogCaptureCode(kTagMainFrm, __LINE__, "C119", Code("C119").logText, m_config.archiveFolder.c_str());
    ApplyRecordingFolder();
    WriteConfigFile();
    if (platform::TrackerFilter* filter = GetFilter())
        filter->SetCurrentFileNumber(filter->GetFileNumber());
    // Asked for last, after the folder and the file number have been passed on, so that the panes
    // show a name that fits both.
    m_recordingLink->ShowNextFileName(m_recording->GetNextFileName());
}

// Can show up to two boxes, one for each folder, and returns nothing, so the caller cannot be held
// back by it. A folder that is missing on an external drive gets a different text from one missing
// elsewhere.
void CMainFrame::CheckLibraryFolders()
{
    if (!IsExistingFolder(m_config.recordingFolder))
        Box(platform::IsExternalDrive(m_config.recordingFolder) ? Code("C901").boxText
                                                                : Code("C900").boxText);
    // A blank archive folder means that none is set and brings no warning. The recording folder
    // has no such exception and is always checked.
    if (!IsAllBlanks(m_config.archiveFolder) && !IsExistingFolder(m_config.archiveFolder))
        Box(platform::IsExternalDrive(m_config.archiveFolder) ? Code("C902").boxText : Code("C903").boxText);
    // The text goes in as an argument of "%s", so a percent sign in it would be printed as it
    // stands.
    LogCaptureCode(kTagMainFrm, __LINE__, "C126", "%s", Code("C126").logText);
}
