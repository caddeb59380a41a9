// The settings file commands of the capture frame: load at start-up and from the dialog, save,
// save as, and the factory reset.
#include "capture/app/MainFrame.h"
#include "capture/model/CodedMessages.h"
#include "capture/model/TrackerReset.h"
#include "framework/base/ZentLog.h"
#include "platform/AtomicFile.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"
#include "platform/ProgramFolder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The code must be in the message table, as the pointer is used untested. The text mostly serves
// as the format of a log call, so its placeholders have to match the arguments passed there.
const char* Text(const char* code) { return FindCaptureMessageCode(code)->logText; }

const char* BoxText(const char* code) { return FindCaptureMessageCode(code)->boxText; }

// The dialogs list ".txt" in either case: files from Windows often carry ".TXT".
constexpr const char* kSettingsFilter = "Text Files (*.txt)|*.txt;*.TXT|";

// Returns the button pressed, which callers compare with platform::IDYES. With only a text given
// it is a plain warning with an Ok button.
int Box(const std::string& text, platform::MsgButtons buttons = platform::MsgButtons::Ok,
        platform::MsgIcon icon = platform::MsgIcon::Warning)
{
    return platform::ShowMessage(kCaptureBoxTitle, text, icon, buttons);
}

// "1 problem", "2 problems".
std::string ProblemCount(size_t n) { return std::to_string(n) + (n == 1 ? " problem" : " problems"); }

std::string RefusedNameText(const std::string& path)
{
    return "\"" + path +
        "\" cannot be a settings file: its background image would be stored under the same name. "
        "Choose a name that ends in \".txt\".";
}

}  // namespace

// An arena set in m_settingsArena takes precedence. Otherwise an adapter over the filter is made
// on first use and kept by the frame, so callers must not delete the result.
ISettingsArena* CMainFrame::GetSettingsArena()
{
    if (m_settingsArena)
        return m_settingsArena;
    if (!m_filterArena)
        m_filterArena = std::make_unique<CFilterArena>(GetFilter());
    // Repeated on every call, because the adapter outlives the call and the frame's filter may
    // have been replaced since it was made.
    m_filterArena->SetFilter(GetFilter());
    return m_filterArena.get();
}

// Null when there is no graph, and the settings are then read, written or reset without a camera.
// The adapter is a member that is pointed at the current graph on each call, so the result should
// not be kept.
ICameraSettings* CMainFrame::SettingsCamera()
{
    if (!m_graph)
        return nullptr;
    m_settingsCamera.graph = m_graph.get();
    return &m_settingsCamera;
}

// Armed is asked twice on purpose: the frame's IsArmed answers for the recording control, the
// other for the filter itself. Either one, or a running recording, rules out saving.
bool CMainFrame::CanSaveSettings() const
{
    platform::TrackerFilter* filter = GetFilter();
    return filter && !IsArmed() && !filter->IsArmed() && !filter->IsRecording();
}

bool CMainFrame::CanChangeSettings() const { return CanSaveSettings() && !m_wizardOpen; }

void CMainFrame::SwitchTrackerMode(int mode)
{
    platform::TrackerFilter* filter = GetFilter();
    if (!filter)
        return;
    // The program's own copy of the mode too: the settings pane lays itself out by it.
    if (m_tracker)
        m_tracker->SetMode(mode);
    // The mode is set before tracking is initialised again, so that the restart already works with
    // the new one.
    filter->SetTrackerMode(mode);
    ReinitTracking(*filter);
}

// True means that the settings text reached the disk. A background image that could not be saved
// brings a log line and a box, but the result is still true.
bool CMainFrame::SaveTrackerSettings(const std::string& settingsPath, const std::string& backgroundPath)
{
    platform::TrackerFilter* filter = GetFilter();
    if (!filter)
        return false;
    // Tested here as well as in the dialog path, because OnSaveSettings passes the remembered path
    // straight in.
    if (!IsUsableSettingsPath(settingsPath)) {
        Box(RefusedNameText(settingsPath));
        return false;
    }
    // The whole text is built in memory before the file is touched, so the write below replaces
    // the old file in one step.
    const std::string text = WriteSettingsText(*filter, SettingsCamera(), GetSettingsArena());
    int error = 0;
    const platform::AtomicFileStatus status =
        platform::WriteFileAtomically(settingsPath, text, platform::AtomicFile::kDefaultMode, &error);
    if (status != platform::AtomicFileStatus::Ok) {
        // The previous file stays as it was, and so do the paths and Config.txt.
        const std::string reason = platform::AtomicFileErrorText(status, error);
        LogCaptureCode(kTagMainFrm, __LINE__, "C917", Text("C917"), settingsPath.c_str(), reason.c_str());
        Box(FormatCaptureText(BoxText("C917"), settingsPath.c_str(), reason.c_str()));
        return false;
    }
    LogCaptureCode(kTagMainFrm, __LINE__, "C116", Text("C116"), settingsPath.c_str());
    if (filter->IsBackgroundValid()) {
        if (filter->SaveBackground(backgroundPath))
            LogCaptureCode(kTagMainFrm, __LINE__, "C117", Text("C117"), backgroundPath.c_str());
        else {
            LogCaptureCode(kTagMainFrm, __LINE__, "C918", Text("C918"), backgroundPath.c_str());
            Box(FormatCaptureText(BoxText("C918"), backgroundPath.c_str()));
        }
    }
    return true;
}

// Returns the tracker mode the caller should switch to; it does not switch by itself. When the
// file cannot be used, the filter's present mode comes back, so the caller's switch changes
// nothing. Without a filter the result is 0.
int CMainFrame::LoadTrackerSettings(const std::string& settingsPath, const std::string& backgroundPath,
                                    bool atStartup)
{
    platform::TrackerFilter* filter = GetFilter();
    if (!filter)
        return 0;
    // Read whole and only from a regular file of a size settings can have: a FIFO would block
    // the start, a link to /dev/zero would never end.
    constexpr size_t kMaxSettingsFileSize = 16 * 1024 * 1024;
    std::string bytes;
    std::string reason;
    // An empty path counts as a missing file without a look at the disk. It ends in the C112 log
    // line below, and the configuration is not rewritten.
    const platform::ReadFileStatus status = settingsPath.empty()
        ? platform::ReadFileStatus::Missing
        : platform::ReadRegularFile(settingsPath, kMaxSettingsFileSize, bytes, &reason);
    // A refused file leaves the remembered path and the configuration alone, whereas a named file
    // that could not be read has both cleared further down.
    if (status == platform::ReadFileStatus::Refused) {
        LogCaptureCode(kTagMainFrm, __LINE__, "C919", Text("C919"), settingsPath.c_str(), reason.c_str());
        ShowStartupAwareBox(FormatCaptureText(BoxText("C919"), settingsPath.c_str(), reason.c_str()));
        return filter->GetTrackerMode();
    }
    std::istringstream in(bytes);
    if (status != platform::ReadFileStatus::Ok) {
        if (!settingsPath.empty()) {
            if (atStartup)
                LogCaptureCode(kTagMainFrm, __LINE__, "C110", Text("C110"), settingsPath.c_str());
            else
                LogCaptureCode(kTagMainFrm, __LINE__, "C111", Text("C111"), settingsPath.c_str());
            // The next start then reports that there is no settings file.
            m_settingsPath.clear();
            m_config.settingsFile.clear();
            WriteConfigFile();
        } else {
            LogCaptureCode(kTagMainFrm, __LINE__, "C112", "%s", Text("C112"));
        }
        return filter->GetTrackerMode();
    }

    const SettingsHeader header = CheckSettingsHeader(in);
    // Neither the filter nor the remembered paths have been touched yet, so a file with a bad
    // header leaves the current settings in force.
    if (header != SettingsHeader::Good) {
        ShowStartupAwareBox(BoxText(header == SettingsHeader::Truncated ? "C904" : "C109"));
        if (atStartup)
            LogCaptureCode(kTagMainFrm, __LINE__, "C108", Text("C108"), settingsPath.c_str());
        else
            LogCaptureCode(kTagMainFrm, __LINE__, "C109", Text("C109"), settingsPath.c_str());
        return filter->GetTrackerMode();
    }
    m_settingsPath = settingsPath;
    m_backgroundPath = backgroundPath;
    // The header check has consumed part of the stream and may have left it in a failed or end
    // state, in which seeking would not work. Clearing first and then rewinding lets ReadSettings
    // start at the first byte.
    in.clear();
    in.seekg(0);

    SettingsReadResult result;
    bool loaded = false;
    {
        // Held over both the settings and the background, so the filter does not work with one new
        // and the other old. The block ends before the problem box, which would otherwise keep the
        // filter locked until the user answers.
        platform::FilterLock lock(*filter);
        result = ReadSettings(in, *filter, SettingsCamera(), GetSettingsArena());
        if (atStartup)
            LogCaptureCode(kTagMainFrm, __LINE__, "C113", Text("C113"), settingsPath.c_str());
        else
            LogCaptureCode(kTagMainFrm, __LINE__, "C114", Text("C114"), settingsPath.c_str());
        loaded = filter->LoadBackground(backgroundPath);
        if (loaded)
            LogCaptureCode(kTagMainFrm, __LINE__, "C115", Text("C115"), backgroundPath.c_str());
    }
    if (loaded) {
        filter->ResetTracking();
        filter->ResetTrackHistory();
    }
    filter->SetBackgroundValid(loaded);
    // Without a background image its use is switched off, even if the settings just read had
    // turned it on.
    if (!loaded)
        filter->SetUseBackground(false);

    if (!result.problems.empty()) {
        LogCaptureCode(kTagMainFrm, __LINE__, "C916", Text("C916"), ProblemCount(result.problems.size()).c_str(),
                       settingsPath.c_str());
        std::string text = FormatCaptureText(BoxText("C916"), settingsPath.c_str());
        // Keeps the box to a readable length: 15 problems give 12 lines and "... and 3 more.",
        // while exactly 12 give no closing line.
        const size_t shown = std::min<size_t>(result.problems.size(), 12);
        for (size_t i = 0; i < shown; ++i)
            text += "\n" + result.problems[i];
        if (shown < result.problems.size())
            text += "\n... and " + std::to_string(result.problems.size() - shown) + " more.";
        ShowStartupAwareBox(text);
    }
    return result.mode;
}

// Answering No does not give up the save but leads to the dialog for another name. If no path is
// remembered, or its file is gone, the dialog opens with "Settings.txt" proposed.
void CMainFrame::OnSaveSettings()
{
    if (!m_settingsPath.empty() && PathExists(m_settingsPath)) {
        const int answer = Box("File " + m_settingsPath + " exists. Overwrite it?",
                               platform::MsgButtons::YesNo, platform::MsgIcon::Question);
        if (answer == platform::IDYES)
            SaveTrackerSettings(m_settingsPath, m_backgroundPath);
        else
            SaveSettingsAs();
        return;
    }
    SaveSettingsNew();
}

void CMainFrame::SaveSettingsAs() { ChooseSettingsFileToSave(""); }

void CMainFrame::SaveSettingsNew() { ChooseSettingsFileToSave("Settings.txt"); }

bool CMainFrame::ChooseSettingsFileToSave(const std::string& proposedName)
{
    const std::string folder = DefaultDataFolder();
    platform::MakeFolders(folder);
    // The save dialog asks before it overwrites a file.
    std::optional<std::string> chosen =
        platform::Dialogs().SaveFileName("Save Settings As", folder, proposedName, kSettingsFilter);
    if (!chosen || chosen->empty())
        return false;
    std::string path = *chosen;
    const size_t slash = path.rfind('/');
    // Only the part after the last slash is searched, so a dot in a folder name does not count:
    // "/a.b/run" becomes "/a.b/run.txt", while "/a.b/run.cfg" stays as it is.
    if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) {
        path += ".txt";
        // The dialog could only ask about the name as typed. With the ending added it is a
        // different file, so the question has to be put again.
        if (PathExists(path) &&
            Box("File " + path + " exists. Overwrite it?", platform::MsgButtons::YesNo,
                platform::MsgIcon::Question) != platform::IDYES)
            return false;
    }
    // Has to follow the added ending, since it is the final name that must not clash with the
    // background image.
    if (!IsUsableSettingsPath(path)) {
        Box(RefusedNameText(path));
        return false;
    }
    const std::string background = BackgroundPathOf(path);
    // The paths and the configuration change only after a successful save, so a failure leaves the
    // previous file as the current one.
    if (!SaveTrackerSettings(path, background))
        return false;
    m_settingsPath = path;
    m_backgroundPath = background;
    m_config.settingsFile = path;
    WriteConfigFile();
    return true;
}

void CMainFrame::OnLoadSettings()
{
    const std::string folder = DefaultDataFolder();
    platform::MakeFolders(folder);
    std::optional<std::string> chosen =
        platform::Dialogs().OpenFileName("Load Settings", folder, kSettingsFilter);
    if (!chosen || chosen->empty())
        return;
    if (!IsUsableSettingsPath(*chosen)) {
        Box(RefusedNameText(*chosen));
        return;
    }
    const int mode = LoadTrackerSettings(*chosen, BackgroundPathOf(*chosen), false);
    // Takes m_settingsPath and not the chosen name, because the load may have failed: it is then
    // empty after an unreadable file, or still the previous path after a refused one or a bad
    // header.
    m_config.settingsFile = m_settingsPath;
    WriteConfigFile();
    // Done before the signal, so that its receivers find the new mode already in place.
    SwitchTrackerMode(mode);
    emit settingsApplied(mode);
}

void CMainFrame::OnRestoreFactorySettings()
{
    if (ConfirmFactoryReset())
        LogCaptureCode(kTagMainFrm, __LINE__, "C107", "%s", Text("C107"));
}

// False when the user answers No or Cancel, and also when there is no filter, so the caller logs a
// reset only if one took place.
bool CMainFrame::ConfirmFactoryReset()
{
    if (Box("Change all of the camera and tracker settings back to the factory defaults?",
            platform::MsgButtons::YesNoCancel, platform::MsgIcon::Question) != platform::IDYES)
        return false;
    platform::TrackerFilter* filter = GetFilter();
    if (!filter)
        return false;
    {
        platform::FilterLock lock(*filter);
        RestoreFactoryDefaults(*filter, SettingsCamera());
        SwitchTrackerMode(0);
        ISettingsArena* arena = GetSettingsArena();
        // The old arena is removed from both the settings side and the filter before a new one is
        // created, so that nothing of it is left beside the default.
        arena->DeleteArena();
        filter->DeleteArena();
        arena->CreateArena();
    }
    // Sent after the lock's block has ended, because directly connected receivers run at once and
    // would otherwise work while the filter is locked.
    emit settingsApplied(0);
    return true;
}

void CMainFrame::RegisterSettingsCommands()
{
    CCommandTable& t = GetCommandTable();
    // Saving stays possible during a wizard run; changing the settings does not.
    auto canSave = [this] { return CanSaveSettings(); };
    // These tests only enable or disable the commands. OnLoadSettings and OnRestoreFactorySettings
    // do not repeat them, so code that calls those directly has to ask CanChangeSettings first.
    auto enabled = [this] { return CanChangeSettings(); };
    t.Register({.id = ID_FILE_SAVE_SETTINGS,
                .text = "&Save Settings",
                .handler = [this] { OnSaveSettings(); },
                .enabled = canSave});
    t.Register({.id = ID_FILE_SAVE_SETTINGS_AS,
                .text = "Save Settings &As ...",
                .handler = [this] { SaveSettingsAs(); },
                .enabled = canSave});
    t.Register({.id = ID_FILE_LOAD_SETTINGS,
                .text = "&Load Settings ...",
                .handler = [this] { OnLoadSettings(); },
                .enabled = enabled});
    t.Register({.id = ID_FILE_FACTORY_SETTINGS,
                .text = "&Restore Factory Settings",
                .handler = [this] { OnRestoreFactorySettings(); },
                .enabled = enabled});
}
