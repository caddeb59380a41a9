/*
 * Carries out the recording commands, takes in the filter's reports and keeps log, boxes and
 * status bar in step with both. A command checks its conditions, acts on the filter directly or
 * through CDvrTracker, which answers with a neutral value when there is no filter, and then logs
 * the result. Later happenings arrive as a number in OnDvrEvent or OnClockStatus, and several
 * reports that end recording go through ResetAfterStop. Two pieces of state link these paths:
 * m_armed, the window's own arming beside the filter's, and the file paths kept at a start, which
 * later log lines name.
 */
#include "capture/model/RecordingControl.h"

#include "capture/model/CaptureConfig.h"
#include "capture/model/CodedMessages.h"
#include "platform/MessageSink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef VIDARRA_SUPPORT_ADDRESS
#define VIDARRA_SUPPORT_ADDRESS "support@zentor.com"
#endif

const char* const kSupportAddress = VIDARRA_SUPPORT_ADDRESS;

namespace {

using platform::TrackerFilter;

// Dereferences without a test, so it may only be given codes that are in the table; a mistyped one
// would read through a null pointer.
const CaptureMessageCode& Code(const char* code) { return *FindCaptureMessageCode(code); }

const char* const kOutOfSynchBox =
    "C133 External equipment and Vidarra Capture out of synch. DVR has probably been stopped prematurely.\n"
    "Make sure external equipment is powered on and all cable connections are secure. Press stop\n"
    "function on external equipment to resynch. Please contact Zentor if problem persists.";

std::string Formatted(const char* format, const std::string& text)
{
    // The first pass measures and the second writes. A negative result becomes an empty string.
    // The size passed is one more than the length because snprintf also writes the closing zero,
    // which falls on the string's own: "a %s" with "xy" measures 4 and is written with room for 5.
    const int n = std::snprintf(nullptr, 0, format, text.c_str());
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    std::snprintf(out.data(), out.size() + 1, format, text.c_str());
    return out;
}

std::string RemoteIgnoredBox(const char* code, const char* command)
{
    // Put together here because the rows C127 to C129 hold a log text and no box text; the three
    // boxes differ in the code and the command word.
    return std::string(code) + " Unexpected remote " + command +
        " command received and discarded. Vidarra Capture is not \n"
        "in armed mode so no actions are taken when receiving remote commands. Please check \n"
        "your experimental setup to ensure that video and/or neural data are not lost unexpectedly.";
}

}  // namespace

std::string ClockLostBoxText()
{
    return std::string(
               "C130 RECORDING STOPPED AND/OR DISABLED! CLOCK SIGNAL NOT DETECTED!\n"
               "If a recording was in progress, it has been stopped.\n\n"
               "PLEASE CHECK CABLE CONNECTIONS FROM VIDARRA AND YOUR NEURAL DATA ACQUISITION EQUIPMENT.\n"
               "Vidarra requires an incoming 1 kHz clock signal to compute the timestamps that written\n"
               "into the video frame data. This signal has now been absent for 2 seconds. This clock signal\n"
               "is supplied by (depending on the cable supplied to you):\n"
               "   - A Zentor HNQ system. (Check cables and that the Start button has been pressed on "
               "Qualsort.)\n"
               "   - A Zentor Archivon system. (Check cables and that the Start button has been pressed on "
               "Archivon.)\n"
               "   - Another manufacturer\u2019s neural data acquisition system. (Check cables and that the "
               "system\n"
               "     has been started to the point that it supplies a clock signal.)\n"
               "   - The Vidarra system itself, via a special connector. (Check the loopback cable.)\n\n"
               "When the problem is corrected, Vidarra Capture recording will be enabled.\n"
               "For more information, please see the Vidarra Manual - Appendix D, Interfacing Vidarra to "
               "External Equipment. \n"
               "If you continue to have difficulties, please contact Zentor at ") +
        kSupportAddress;
}

bool IsEquipmentControlledByCapture(const std::string& equipment)
{
    // Goes by position in kEquipmentTypes, so a changed order there would change which equipment
    // counts. GetCommandStates keeps Arm disabled for these three types.
    return equipment == kEquipmentTypes[3] || equipment == kEquipmentTypes[4] ||
        equipment == kEquipmentTypes[5];
}

// --- CDvrTracker ---

bool CDvrTracker::IsArmed()
{
    // The filter is asked for anew in each of these queries and may be absent; they then answer
    // false, 0 or an empty string, so callers can use them without a test of their own.
    TrackerFilter* f = Filter();
    return f && f->IsArmed();
}

bool CDvrTracker::IsRecording()
{
    TrackerFilter* f = Filter();
    return f && f->IsRecording();
}

bool CDvrTracker::IsPaused()
{
    TrackerFilter* f = Filter();
    return f && f->IsPaused();
}

#define DVR_FORWARD(Name)                                                                                    \
    void CDvrTracker::Name()                                                                                 \
    {                                                                                                        \
        if (TrackerFilter* f = Filter())                                                                     \
            f->Name();                                                                                       \
    }
DVR_FORWARD(StartRecording)
DVR_FORWARD(BeginArmedWait)
DVR_FORWARD(CancelArm)
DVR_FORWARD(ConfirmStart)
DVR_FORWARD(StopRecording)
DVR_FORWARD(MarkRecordingStart)
#undef DVR_FORWARD

double CDvrTracker::GetRecordedBytes()
{
    TrackerFilter* f = Filter();
    return f ? static_cast<double>(f->GetRecordedBytes()) : 0.0;
}

double CDvrTracker::GetFreeDiskBytes()
{
    TrackerFilter* f = Filter();
    // A negative value is raised to 0 before the unsigned cast, which would turn -1 into about
    // 1.8e19 free bytes.
    return f ? static_cast<double>(static_cast<uint64_t>(std::max<int64_t>(f->GetFreeDiskBytes(), 0))) : 0.0;
}

double CDvrTracker::GetRecordedSeconds()
{
    TrackerFilter* f = Filter();
    return f ? f->GetRecordedSeconds() : 0.0;
}

double CDvrTracker::GetRemainingSeconds()
{
    TrackerFilter* f = Filter();
    return f ? f->GetRemainingSeconds() : 0.0;
}

float CDvrTracker::GetActualFps()
{
    TrackerFilter* f = Filter();
    return f ? static_cast<float>(f->GetActualFps()) : 0.0f;
}

int CDvrTracker::GetDelayedFrames()
{
    TrackerFilter* f = Filter();
    return f ? f->GetDelayedFrames() : 0;
}

int CDvrTracker::GetDroppedFrames()
{
    TrackerFilter* f = Filter();
    return f ? f->GetDroppedFrames() : 0;
}

std::string CDvrTracker::GetCurrentAviPath()
{
    TrackerFilter* f = Filter();
    return f ? f->GetCurrentAviPath() : std::string();
}

std::string CDvrTracker::GetCurrentDvtPath()
{
    TrackerFilter* f = Filter();
    return f ? f->GetCurrentDvtPath() : std::string();
}

std::string CDvrTracker::GetCurrentAviTitle()
{
    TrackerFilter* f = Filter();
    return f ? f->GetCurrentAviTitle() : std::string();
}

std::string CDvrTracker::GetCurrentDvtTitle()
{
    TrackerFilter* f = Filter();
    return f ? f->GetCurrentDvtTitle() : std::string();
}

std::string CDvrTracker::GetRecordingFolder()
{
    TrackerFilter* f = Filter();
    return f ? f->GetRecordingFolder() : std::string();
}

void CDvrTracker::SetMode(int mode)
{
    // Kept even when there is no filter or the number is outside 0 to 3; in these cases nothing is
    // sent on.
    m_mode = mode;
    TrackerFilter* f = Filter();
    if (!f || mode < 0 || mode > 3)
        return;
    if (mode == 0) {
        f->SetTrackerMode(0);
        return;
    }
    // Held until the end of the method, so code that takes the same lock cannot meet the new mode
    // with the old tracker's state. The tracker is set up first and the results so far are dropped
    // last; for mode 2 the colours are applied before the tracker is initialised.
    platform::FilterLock lock(*f);
    f->SetTrackerMode(mode);
    if (mode == 1) {
        f->InitContourTracker();
    } else if (mode == 2) {
        f->ApplyLedColors();
        f->InitLedTracker();
    } else {
        f->InitColorTracker();
    }
    f->ResetTracking();
    f->ResetTrackHistory();
}

// --- CRecordingControl ---

CRecordingControl::CRecordingControl(CDvrTracker& tracker, IRecordingFrame& frame)
    : m_tracker(tracker),
      m_frame(frame)
{
}

void CRecordingControl::ShowBox(const std::string& text)
{
    platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

std::string CRecordingControl::LoggedFileName()
{
    TrackerFilter* f = Filter();
    if (!f)
        return {};
    // The video file has priority when both are active. The names are those KeepCurrentPaths
    // stored at the start, so that call has to come before the first log line of a take, or the
    // line would carry an older name.
    if (f->IsAviActive())
        return m_aviPath;
    if (f->IsDvtActive())
        return m_dvtPath;
    return {};
}

void CRecordingControl::LogRecordingEvent(const char* code)
{
    const std::string file = LoggedFileName();
    if (!file.empty())
        LogCaptureCode(kTagMainFrm, __LINE__, code, Code(code).logText, file.c_str());
}

void CRecordingControl::LogRecordingEnd(const char* code)
{
    const std::string file = LoggedFileName();
    // Without an active file nothing is logged. The log text must take one string and two ints in
    // this order, as C140, C142, C158 and C159 do; codes with the file alone belong in
    // LogRecordingEvent.
    if (!file.empty())
        LogCaptureCode(kTagMainFrm, __LINE__, code, Code(code).logText, file.c_str(),
                       m_tracker.GetDelayedFrames(), m_tracker.GetDroppedFrames());
}

std::string CRecordingControl::NextFilePath()
{
    TrackerFilter* f = Filter();
    const std::string name = GetNextFileName();
    if (!f || name == "N/A")
        return {};
    // The AVI name stands for the take when both outputs are on. Folder and name are joined
    // without a separator, so the folder has to end in one. With both outputs off there is no name
    // and the result is empty.
    if (f->GetOutputAvi())
        return m_tracker.GetRecordingFolder() + name + ".AVI";
    if (f->GetOutputDvt())
        return m_tracker.GetRecordingFolder() + name + ".DVT";
    return {};
}

void CRecordingControl::RefuseForLowDiskSpace()
{
    // The file the refused start would have written, never the last take's.
    const std::string file = NextFilePath();
    // Without a predicted name the C162 line is left out, but the space figures and the box still
    // follow.
    if (!file.empty())
        LogCaptureCode(kTagMainFrm, __LINE__, "C162", Code("C162").logText, file.c_str());
    LogSpaceNeeded();
    ShowBox(Code("C162").boxText);
}

void CRecordingControl::LogSpaceNeeded()
{
    // A small disk refuses every take: the lab needs to know by how much.
    TrackerFilter* f = Filter();
    if (!f)
        return;
    // The temporary strings live until the whole call statement ends, so their c_str() pointers
    // stay valid during it.
    LogCaptureCode(kTagMainFrm, __LINE__, "C171", Code("C171").logText,
                   FormatByteCount(m_tracker.GetFreeDiskBytes()).c_str(),
                   FormatByteCount(static_cast<double>(f->GetDiskReserve())).c_str());
}

bool CRecordingControl::RefuseForMissingFolder(const char* boxText)
{
    const std::string folder = m_tracker.GetRecordingFolder();
    // A result of true means refused and already told to the user, so the caller just returns. The
    // text is a parameter since C900 has one for arming and one for recording. Nothing is logged
    // on this path.
    if (IsExistingFolder(folder))
        return false;
    // The fixed text names no folder; the lab needs to know which one is gone.
    ShowBox(std::string(boxText) + "\n" + folder);
    return true;
}

bool CRecordingControl::RefuseForUnwritableFolder()
{
    const std::string folder = m_tracker.GetRecordingFolder();
    // Callers test for a missing folder first, so C169 from here is normally about a folder that
    // exists but takes no file.
    if (platform::CanWriteInFolder(folder))
        return false;
    LogCaptureCode(kTagMainFrm, __LINE__, "C169", Code("C169").logText, folder.c_str());
    ShowBox(Formatted(Code("C169").boxText, folder));
    return true;
}

void CRecordingControl::KeepCurrentPaths()
{
    m_aviPath = m_tracker.GetCurrentAviPath();
    m_dvtPath = m_tracker.GetCurrentDvtPath();
}

void CRecordingControl::LogDiskSpace()
{
    LogCaptureCode(kTagMainFrm, __LINE__, "C134", Code("C134").logText,
                   FormatByteCount(m_tracker.GetFreeDiskBytes()).c_str());
}

void CRecordingControl::ShowRecordingRate()
{
    TrackerFilter* f = Filter();
    m_status.SetText(STATUS_RATE, FormatRate(f ? f->GetRecordingRate() : 0));
}

void CRecordingControl::RefreshNextFileName() { m_frame.ShowNextFileName(GetNextFileName()); }

// --- Commands ---

void CRecordingControl::OnArm()
{
    if (m_frame.IsCreatingPolygon()) {
        ShowBox(Code("C905").boxText);
        return;
    }
    if (m_frame.IsWizardOpen()) {
        ShowBox(Code("C914").boxText);
        return;
    }
    ToggleArm();
}

void CRecordingControl::ToggleArm()
{
    TrackerFilter* f = Filter();
    if (!f)
        return;
    if (m_tracker.IsArmed()) {
        // Disarming is never refused: with Pause and Stop disabled while armed it is the
        // only way back from a lost drive or a full disk.
        m_armed = false;
        f->SetArmed(false);
        m_tracker.CancelArm();
        // Takes back the number set on arming: armed at file number 7 the current number was set
        // to 7, and it goes back to 6 if nothing moved it in between.
        f->SetCurrentFileNumber(f->GetCurrentFileNumber() - 1);
        {
            platform::FilterLock lock(*f);
            f->ApplyOverlaySettings();
        }
        m_status.Show(STATUS_DVR, false);
        m_status.Show(STATUS_RATE, false);
        m_status.SetArmedLayout(false);
        m_frame.RedrawStatusBar();
        m_frame.UnlockSettingsPanes();
        LogCaptureCode(kTagMainFrm, __LINE__, "C136", "%s", Code("C136").logText);
    } else {
        if (RefuseForMissingFolder(Code("C900").boxText))
            return;
        // Armed over a folder no file can be made in, the remote start would fail.
        if (RefuseForUnwritableFolder())
            return;
        // This refusal has no message of its own; the user sees a box only if the remote record
        // line is up. It is tested before the disk, so the low-space texts do not appear when
        // recording is impossible anyway.
        if (!f->CanRecord()) {
            CheckOutOfSynch();
            return;
        }
        if (!f->HasDiskSpace()) {
            RefuseForLowDiskSpace();
            CheckOutOfSynch();
            return;
        }
        m_armed = true;
        f->SetArmed(true);
        // The number is set before the wait begins, because from then on the start can come from
        // outside.
        f->SetCurrentFileNumber(f->GetFileNumber());
        m_tracker.BeginArmedWait();
        m_status.Show(STATUS_DVR, true);
        m_status.SetArmedLayout(true);
        ShowRecordingRate();
        if (!m_frame.IsShrunkLayout())
            m_status.Show(STATUS_RATE, true);
        m_frame.RedrawStatusBar();
        m_frame.LockSettingsPanes();
        LogCaptureCode(kTagMainFrm, __LINE__, "C135", "%s", Code("C135").logText);
    }
    m_frame.ClearZoneSelection();
    CheckOutOfSynch();
}

void CRecordingControl::CheckOutOfSynch()
{
    TrackerFilter* f = Filter();
    // A record line that is up when arming has just been changed or refused, or when the clock
    // returns, means that the equipment takes itself to be recording. With the line down the
    // method does nothing.
    if (!f || !f->GetRemoteRecordLine())
        return;
    LogCaptureCode(kTagMainFrm, __LINE__, "C133", "%s", Code("C133").logText);
    ShowBox(kOutOfSynchBox);
}

void CRecordingControl::OnRecord()
{
    if (m_frame.IsCreatingPolygon()) {
        ShowBox(Code("C905").boxText2);
        return;
    }
    if (m_frame.IsWizardOpen()) {
        ShowBox(Code("C915").boxText);
        return;
    }
    StartLocalRecording();
}

bool CRecordingControl::StartLocalRecording()
{
    TrackerFilter* f = Filter();
    if (!f || !f->CanRecord())
        return false;
    // A missing folder has no free space to report: the folder is told before the disk.
    if (RefuseForMissingFolder(Code("C900").boxText2))
        return false;
    if (RefuseForUnwritableFolder())
        return false;
    if (!f->HasDiskSpace()) {
        RefuseForLowDiskSpace();
        return false;
    }
    m_frame.ClearZoneSelection();
    if (m_tracker.IsRecording())
        return false;
    // The order matters: the number is set before the start, the paths are read once the start has
    // been made, and C141 is logged last because it takes its file name from those paths.
    f->SetCurrentFileNumber(f->GetFileNumber());
    BeginRecording();
    KeepCurrentPaths();
    // A start refused for a missing folder must not be logged as started.
    if (!m_tracker.IsRecording())
        return false;
    m_tracker.MarkRecordingStart();
    LogDiskSpace();
    LogRecordingEvent("C141");
    return true;
}

void CRecordingControl::BeginRecording()
{
    // Looked at again because the folder can vanish after the caller's check, for instance with a
    // removable drive. The caller learns of it by asking IsRecording afterwards.
    if (RefuseForMissingFolder(Code("C900").boxText2))
        return;
    m_status.SetText(STATUS_DVR, "");
    m_status.Show(STATUS_DVR, true);
    if (!m_frame.IsShrunkLayout()) {
        ShowRecordingRate();
        m_status.Show(STATUS_RATE, true);
    }
    m_frame.RedrawStatusBar();
    m_frame.LockSettingsPanes();
    m_tracker.StartRecording();
    TrackerFilter* f = Filter();
    // The result is read right after StartRecording. Anything but a start that took place is
    // cancelled, which also covers a missing filter, where both calls do nothing.
    if (f && f->GetStartResult() == platform::DVR_EVENT_STARTED)
        m_tracker.ConfirmStart();
    else
        m_tracker.CancelArm();
}

void CRecordingControl::OnPause()
{
    TrackerFilter* f = Filter();
    if (!f)
        return;
    // One command serves both ways. The line is logged before the filter is told, with the file
    // that is active at that point.
    if (m_tracker.IsPaused()) {
        LogRecordingEvent("C144");
        f->ResumeRecording();
    } else {
        LogRecordingEvent("C143");
        f->PauseRecording();
    }
}

void CRecordingControl::OnStop()
{
    StopRecording();
    // A take whose files had left their names is told by the filter's lost-folder report.
    TrackerFilter* f = Filter();
    if (f && f->GetStopResult() == platform::DVR_EVENT_FOLDER_LOST)
        return;
    // Comes after the stop so that the delayed and dropped counts are read when the take has
    // ended.
    LogRecordingEnd("C142");
}

void CRecordingControl::StopRecording()
{
    if (TrackerFilter* f = Filter()) {
        platform::FilterLock lock(*f);
        m_tracker.StopRecording();
    }
    // While armed, the panes stay visible and the settings stay locked, because another remote
    // start can still follow.
    if (!m_armed) {
        m_status.Show(STATUS_DVR, false);
        m_status.Show(STATUS_RATE, false);
        m_frame.RedrawStatusBar();
        m_frame.UnlockSettingsPanes();
    }
}

void CRecordingControl::ResetAfterStop()
{
    // Arming is ended first, since StopRecording leaves the panes and locks alone while m_armed is
    // set. The report handlers that call this write their log lines before it and show the box
    // after it, so the user reads the box over a window already in its stopped state.
    if (m_armed) {
        m_armed = false;
        if (TrackerFilter* f = Filter())
            f->ClearArmed(0);
    }
    StopRecording();
    m_status.Show(STATUS_MESSAGE, true);
    for (int pane : {STATUS_DVR, STATUS_RATE, STATUS_PROGRESS, STATUS_FRAMES})
        m_status.Show(pane, false);
    m_status.SetArmedLayout(false);
    m_frame.RedrawStatusBar();
    m_frame.UnlockSettingsPanes();
    RefreshNextFileName();
}

DvrCommandStates CRecordingControl::GetCommandStates()
{
    DvrCommandStates s;
    TrackerFilter* f = Filter();
    const bool camera = f && m_frame.HasCamera();
    const bool output = f && (f->GetOutputAvi() || f->GetOutputDvt());
    const bool armed = m_tracker.IsArmed();
    const bool recording = m_tracker.IsRecording();
    // Recording may have been disabled after arming, so m_armed keeps the command available for
    // disarming. Armed and idle with camera, output and clock, Arm is enabled and checked, Record
    // is disabled, and Pause and Stop are disabled because nothing is being recorded.
    s.armEnabled = !recording && camera && output && (m_tracker.IsRecordingEnabled() || m_armed) &&
        m_tracker.IsClockPresent() && !IsEquipmentControlledByCapture(m_frame.GetEquipment());
    s.armChecked = armed;
    s.recordEnabled =
        !armed && camera && output && m_tracker.IsRecordingEnabled() && m_tracker.IsClockPresent();
    s.recordChecked = recording;
    // During a remote take m_armed keeps Pause and Stop disabled, as the equipment controls that
    // take.
    s.pauseEnabled = recording && !m_armed && camera;
    s.pauseChecked = m_tracker.IsPaused();
    s.stopEnabled = recording && !m_armed && camera;
    s.idleOnlyEnabled = !armed && !recording;
    return s;
}

// --- Reports of the filter ---

void CRecordingControl::OnDvrEvent(intptr_t wParam)
{
    TrackerFilter* f = Filter();
    switch (wParam) {
    case platform::DVR_EVENT_STARTED:
        // A start by the equipment is logged here; StartLocalRecording logs its own with C141, and
        // a second line would tell of the same take twice. The paths are kept before C137 because
        // its file name comes from them.
        if (m_armed && f && f->GetRemoteRecordLine()) {
            m_tracker.MarkRecordingStart();
            LogDiskSpace();
            KeepCurrentPaths();
            LogRecordingEvent("C137");
        }
        if (!m_frame.IsShrunkLayout())
            m_status.Show(STATUS_PROGRESS, true);
        m_status.Show(STATUS_MESSAGE, false);
        m_status.Show(STATUS_FRAMES, true);
        m_frame.RedrawStatusBar();
        break;
    case platform::DVR_EVENT_STOPPED:
        m_status.Show(STATUS_MESSAGE, true);
        m_status.Show(STATUS_PROGRESS, false);
        m_status.Show(STATUS_FRAMES, false);
        if (m_armed) {
            m_status.SetArmedLayout(true);
            // Without the clock the arming cannot go on, so it ends here in both the filter and
            // the window.
            if (!m_tracker.IsClockPresent()) {
                m_tracker.CancelArm();
                m_armed = false;
            }
            // A lowered line shows that the equipment ended the take. If the line is still up, the
            // stop had another cause and is not put down to the equipment.
            if (f && !f->GetRemoteRecordLine())
                LogRecordingEnd("C140");
        }
        m_frame.RedrawStatusBar();
        RefreshNextFileName();
        break;
    case platform::DVR_EVENT_LOW_DISK_STOP: {
        const platform::TakeFiles::WriteFailure failure =
            f ? f->GetWriteFailure() : platform::TakeFiles::WriteFailure {};
        // Low disk space only when the disk is what refused: a lab under a file-size limit or
        // with a failing disk that finds room on it would be misled.
        std::string box;
        // No recorded failure, no error number, a full disk and an exhausted quota all count as
        // low space. EFBIG, for example, goes to the other branch, which names the file and the
        // system's reason. Both use code C159.
        if (failure.path.empty() || failure.error == 0 || failure.error == ENOSPC ||
            failure.error == EDQUOT) {
            LogRecordingEnd("C159");
            box = Code("C159").boxText;
        } else {
            // Copied at once, because the buffer strerror returns may be overwritten by a later
            // call.
            const std::string reason = std::strerror(failure.error);
            LogCaptureCode(kTagMainFrm, __LINE__, "C159", kC159WriteFailedLogText, failure.path.c_str(),
                           reason.c_str(), m_tracker.GetDelayedFrames(), m_tracker.GetDroppedFrames());
            box = FormatCaptureText(kC159WriteFailedBoxText, failure.path.c_str(), reason.c_str());
        }
        if (!failure.cutPath.empty()) {
            LogCaptureCode(kTagMainFrm, __LINE__, "C159", kC159CutText, failure.cutPath.c_str(),
                           failure.cutReason.c_str());
            box += "\n" + FormatCaptureText(kC159CutText, failure.cutPath.c_str(), failure.cutReason.c_str());
        }
        ResetAfterStop();
        ShowBox(box);
        break;
    }
    case platform::DVR_EVENT_NO_DISK_INFO:
        // Kept out of the capture log, in line with the logStoreOnly flag of C160 and C161 in the
        // table.
        LogStoreOnlyCode(kTagMainFrm, __LINE__, "C160", "%s", Code("C160").logText);
        ResetAfterStop();
        ShowBox(Code("C160").boxText);
        break;
    case platform::DVR_EVENT_NUMBER_LIMIT:
        LogStoreOnlyCode(kTagMainFrm, __LINE__, "C161", "%s", Code("C161").logText);
        ResetAfterStop();
        ShowBox(Code("C161").boxText);
        break;
    case platform::DVR_EVENT_LOW_DISK_START:
        // Both logs: the capture log must say that a start was refused, not only by how much.
        LogCaptureCode(kTagMainFrm, __LINE__, "C162", "%s", kC162FilterText);
        LogSpaceNeeded();
        ResetAfterStop();
        ShowBox(Code("C162").boxText);
        break;
    case platform::DVR_EVENT_DATE_CHANGED:
        LogCaptureCode(kTagMainFrm, __LINE__, "C167", "%s", Code("C167").logText);
        break;
    case platform::DVR_EVENT_FOLDER_LOST: {
        // Folder and file are fetched before the reset, which stops the take they belong to.
        const std::string folder = m_tracker.GetRecordingFolder();
        const std::string file = LoggedFileName();
        if (!file.empty())
            LogCaptureCode(kTagMainFrm, __LINE__, "C168", Code("C168").logText, file.c_str(), folder.c_str(),
                           m_tracker.GetDelayedFrames(), m_tracker.GetDroppedFrames());
        ResetAfterStop();
        ShowBox(Formatted(Code("C168").boxText, folder));
        break;
    }
    case platform::DVR_EVENT_FOLDER_UNWRITABLE: {
        const std::string folder = m_tracker.GetRecordingFolder();
        LogCaptureCode(kTagMainFrm, __LINE__, "C169", Code("C169").logText, folder.c_str());
        ResetAfterStop();
        ShowBox(Formatted(Code("C169").boxText, folder));
        break;
    }
    case platform::DVR_EVENT_VIDEO_ENDED:
        // The take goes on with its DVT; the video's end is told where the take's stop would be.
        if (f && !m_aviPath.empty())
            LogCaptureCode(kTagMainFrm, __LINE__, "C170", Code("C170").logText, m_aviPath.c_str(),
                           f->GetAviFrameCount(), m_dvtPath.c_str());
        break;
    case platform::DVR_EVENT_FAT32_LIMIT:
        LogRecordingEnd("C158");
        ShowBox(Code("C158").boxText);
        break;
    default:
        break;
    }
}

void CRecordingControl::OnClockStatus(intptr_t wParam)
{
    switch (wParam) {
    case platform::CLOCK_RECORDING_DISABLED:
    case platform::CLOCK_RECORDING_ENABLED:
        m_tracker.SetRecordingEnabled(wParam == platform::CLOCK_RECORDING_ENABLED);
        break;
    case platform::CLOCK_LOST:
        m_tracker.SetClockPresent(false);
        LogCaptureCode(kTagMainFrm, __LINE__, "C130", "%s", Code("C130").logText);
        // The line needs the running take's file name, so it is written before ResetAfterStop ends
        // the take.
        if (m_tracker.IsRecording())
            LogRecordingEvent("C131");
        ResetAfterStop();
        ShowBox(ClockLostBoxText());
        break;
    case platform::CLOCK_FOUND:
        m_tracker.SetClockPresent(true);
        LogCaptureCode(kTagMainFrm, __LINE__, "C132", "%s", Code("C132").logText);
        CheckOutOfSynch();
        break;
    default:
        break;
    }
}

void CRecordingControl::OnRemoteIgnored(intptr_t wParam)
{
    const char* code = nullptr;
    const char* command = nullptr;
    switch (wParam) {
    case platform::REMOTE_IGNORED_START:
        code = "C127";
        command = "start";
        break;
    case platform::REMOTE_IGNORED_PAUSE:
        code = "C129";
        command = "pause";
        break;
    case platform::REMOTE_IGNORED_STOP:
        code = "C128";
        command = "stop";
        break;
    default:
        return;
    }
    LogCaptureCode(kTagMainFrm, __LINE__, code, "%s", Code(code).logText);
    ShowBox(RemoteIgnoredBox(code, command));
}

void CRecordingControl::OnBackgroundReady()
{
    TrackerFilter* f = Filter();
    const bool valid = f && f->IsBackgroundValid();
    // The frame is told of a failure as well. Tracking results and history are dropped only for a
    // valid background, so a failed one leaves them as they were.
    m_frame.OnBackgroundReady(valid);
    if (valid) {
        platform::FilterLock lock(*f);
        f->ResetTracking();
        f->ResetTrackHistory();
    }
}

void CRecordingControl::OnFileNameChanged() { RefreshNextFileName(); }

std::string CRecordingControl::GetNextFileName()
{
    TrackerFilter* f = Filter();
    // "N/A" is for display and is not a file name; NextFilePath tests for it before it builds a
    // path.
    if (!f)
        return "N/A";
    // The filter's own rule, so the prediction is the name it will take (FileNum 0 counts as 1).
    const std::string stem = f->PredictNextFileStem(std::max(f->GetFileNumber(), 1));
    return stem.empty() ? "N/A" : stem;
}

// --- Status bar ---

void CRecordingControl::RefreshStatus(const struct tm& localTime)
{
    // Collects the values first so that the status model works from one set. Without a filter the
    // fields below keep the struct's defaults, and the four set here are still current.
    StatusSnapshot s;
    s.localTime = localTime;
    s.frameArmed = m_armed;
    s.recordingEnabled = m_tracker.IsRecordingEnabled();
    s.shrunk = m_frame.IsShrunkLayout();
    if (TrackerFilter* f = Filter()) {
        s.outputAvi = f->GetOutputAvi();
        s.outputDvt = f->GetOutputDvt();
        s.aviActive = f->IsAviActive();
        s.dvtActive = f->IsDvtActive();
        s.filterArmed = m_tracker.IsArmed();
        s.recording = m_tracker.IsRecording();
        s.paused = m_tracker.IsPaused();
        s.aviTitle = m_tracker.GetCurrentAviTitle();
        s.dvtTitle = m_tracker.GetCurrentDvtTitle();
        s.recordedSeconds = m_tracker.GetRecordedSeconds();
        s.remainingSeconds = m_tracker.GetRemainingSeconds();
        s.recordedBytes = m_tracker.GetRecordedBytes();
        s.freeBytes = m_tracker.GetFreeDiskBytes();
        s.delayed = m_tracker.GetDelayedFrames();
        s.dropped = m_tracker.GetDroppedFrames();
        s.recordLine = f->GetRemoteRecordLine();
        s.pauseLine = f->GetRemotePauseLine();
        s.fps = m_tracker.GetActualFps();
    }
    // C138 and C139 are logged from what this call returns, so a remote pause or resume gets its
    // line at the refresh that notices it.
    const CStatusModel::Changes changes = m_status.Refresh(s);
    if (changes.remotePaused)
        LogRecordingEvent("C138");
    if (changes.remoteResumed)
        LogRecordingEvent("C139");
    m_frame.RedrawStatusBar();
}

void CRecordingControl::ShowClockPanes(bool show)
{
    m_status.Show(STATUS_CLOCK, show);
    m_status.Show(STATUS_PAUSE_LINE, show);
    m_status.Show(STATUS_MAKER, show);
}
