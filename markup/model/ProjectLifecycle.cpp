#include "markup/model/ProjectLifecycle.h"
#include "platform/PathKinds.h"

#include "framework/base/ZentLog.h"
#include "markup/model/LoaderVKJ.h"
#include "markup/model/TextFields.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/AtomicFile.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/Progress.h"
#include "video/AviReader.h"
#include "video/ScanFrameTimesThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

// Both letter cases: file dialogs on Linux match patterns case-sensitively.
const char* const kNeuralFileFilter = "Zqx Files (*.zqx)|*.zqx;*.ZQX|Zev Files (*.nex)|*.nex;*.NEX|"
                                      "Tracking Files (*.dvt)|*.dvt;*.DVT|All Files (*.*)|*.*||";
const char* const kVideoFileFilter = "Video Files (*.avi)|*.avi;*.AVI|All Files (*.*)|*.*||";
const char* const kProjectFileFilter = "Vidarra Project Files (*.vkj)|*.vkj;*.VKJ|All Files (*.*)|*.*||";

namespace {

IProjectDialogs* g_dialogs = nullptr;

int Ask(const std::string& text, platform::MsgButtons buttons)
{
    return platform::AppMessage(text, platform::MsgIcon::Question, buttons);
}

void Tell(const std::string& text) { platform::AppMessage(text, platform::MsgIcon::Warning); }

bool IsReadableFile(const std::string& path)
{
    return platform::IsRegularFile(path) && ::access(path.c_str(), R_OK) == 0;
}

std::string FolderOf(const std::string& path)
{
    const std::string parent = fs::path(path).parent_path().string();
    return parent.empty() && !path.empty() && path[0] == '/' ? "/" : parent;
}

// Where the file dialogs for unusable data files open.
struct FilePicking {
    std::string lastPicked;  // the file the user picked last, if any
    std::string fallbackFolder;  // the project's folder
};

// Offers the user another file in place of path, which cannot be used for the reason the text
// gives; false when the user declines. The dialog opens beside the file picked last (a moved
// data folder holds the video too), else in the file's own folder while that exists, else in the
// project's folder, with the file's name filled in.
bool PickDifferentFile(std::string& path, const std::string& text, const char* filter, FilePicking& picking)
{
    if (Ask(text + "\nWould you like to select a different file?", platform::MsgButtons::YesNo) !=
        platform::IDYES)
        return false;
    std::string start = FolderOf(path);
    if (!picking.lastPicked.empty())
        start = FolderOf(picking.lastPicked);
    else if (!platform::IsFolder(start))
        start = picking.fallbackFolder;
    std::optional<std::string> chosen =
        platform::Dialogs().OpenFileName("Open", start, filter, fs::path(path).filename().string());
    if (!chosen || chosen->empty())
        return false;
    path = *chosen;
    picking.lastPicked = path;
    return true;
}

// A data file that cannot be read may be replaced by one the user picks; false when it is not.
bool LocateDataFile(std::string& path, const char* kind, const char* filter, FilePicking& picking)
{
    while (!IsReadableFile(path)) {
        // Something that is there but cannot be read is named with the reason, not called missing.
        struct stat st { };
        const bool missing = ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
        std::string reason = missing ? std::string() : UnreadableReason(path);
        if (!missing && reason.empty())
            reason = SystemReason(EACCES);
        const std::string text = missing
            ? FormatText("%s data file '%s' does not exist.", kind, path.c_str())
            : FormatText("%s data file '%s' cannot be read.\n%s", kind, path.c_str(), reason.c_str());
        if (!PickDifferentFile(path, text, filter, picking))
            return false;
    }
    return true;
}

// Two names of one file: the same text, or the same file reached another way.
bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

void EnsureActivePane()
{
    if (IMarkupFrame* frame = GetMarkupFrame())
        frame->EnsureActivePane();
}

// Where a save dialog opens for path: its folder, or the project folder setting when that folder
// is gone (the dialog would otherwise open in the working folder).
std::string SaveDialogFolder(const std::string& path)
{
    const std::string folder = FolderOf(path);
    if (platform::IsFolder(folder))
        return folder;
    const CVidarraApp* app = GetVidarraApp();
    return app ? app->GetProjectDir() : folder;
}

// The save dialogs' default extension: a name typed without one gets ".vkj".
std::string WithProjectExtension(const std::string& path)
{
    return fs::path(path).extension().empty() ? path + ".vkj" : path;
}

class WaitScope {
public:
    WaitScope() { ProjectDialogs().BeginWait(); }
    ~WaitScope() { ProjectDialogs().EndWait(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
};

// Parses "-" and two or more digits at the end of a name without extension.
bool NumberSuffix(const std::string& name, size_t& dashAt, long& number)
{
    size_t end = name.size();
    size_t i = end;
    while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9')
        --i;
    const size_t digits = end - i;
    if (digits < 2 || digits > 9 || i == 0 || name[i - 1] != '-')
        return false;
    dashAt = i - 1;
    number = std::strtol(name.c_str() + i, nullptr, 10);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Seams

bool IProjectDialogs::NewProjectWizard(int, NewProjectPaths&) { return false; }

VerifyAnswer IProjectDialogs::VerifyProject(CVidarraDoc&) { return VerifyAnswer::Cancel; }

bool IProjectDialogs::ScanFrameTimes(CVidarraDoc&, double* times)
{
    ScanFrameTimesThread scan(TheAviReader(), times);
    platform::ProgressScope progress("Scanning video frame times...");
    scan.Start();
    while (!scan.Finished()) {
        progress.SetPercent(static_cast<int>(scan.Progress()));  // already 0..100
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    scan.Join();
    progress.End();
    return scan.Succeeded();
}

void SetProjectDialogs(IProjectDialogs* dialogs) { g_dialogs = dialogs; }

IProjectDialogs& ProjectDialogs()
{
    static IProjectDialogs defaults;
    return g_dialogs ? *g_dialogs : defaults;
}

void InstallProjectRoads(CVidarraApp& app)
{
    CVidarraApp::Seams& seams = app.GetSeams();
    seams.openDocument = [](CVidarraDoc& doc, const std::string& path) { return doc.OnOpenDocument(path); };
    seams.newDocument = [](CVidarraDoc& doc) { return doc.OnNewDocument(); };
    seams.saveModified = [&app] {
        CVidarraDoc* doc = app.GetDocument();
        return !doc || doc->SaveModified();
    };
}

// ---------------------------------------------------------------------------------------------
// File names

std::string MakeNumberedFileName(const std::string& pathIn, const std::string& extension)
{
    std::string path = pathIn;
    if (!extension.empty()) {
        path = (path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string()) + extension;
        if (!platform::PathEntryExists(path))
            return path;
    }
    const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    const std::string base = path.substr(0, path.size() - ext.size());
    size_t dashAt = 0;
    long n = 0;
    const bool numbered = NumberSuffix(base, dashAt, n);
    const std::string stem = numbered ? base.substr(0, dashAt) : base;
    if (!numbered)
        n = 0;

    // Every "stem*.ext" (numbered: "stem-*.ext") of the folder with a number raises n.
    const fs::path stemPath(stem);
    const std::string folder = stemPath.has_parent_path() ? stemPath.parent_path().string() : ".";
    const std::string prefix = stemPath.filename().string() + (numbered ? "-" : "");
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "/" : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < prefix.size() + ext.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        size_t at = 0;
        long found = 0;
        if (NumberSuffix(name.substr(0, name.size() - ext.size()), at, found) && found > n)
            n = found;
    }
    char number[24];
    std::snprintf(number, sizeof number, "-%02ld", n + 1);
    return stem + number + ext;
}

std::string ProjectCaption(const CVidarraDoc* doc)
{
    std::string caption = "Vidarra Markup";
    if (!doc)
        return caption;
    const std::string name = fs::path(doc->GetPathName()).filename().string();
    caption += " - " + (name.empty() ? std::string("Untitled") : name);
    if (doc->IsModified())
        caption += '*';
    return caption;
}

bool MakeBackupNoReplace(const std::string& from, const std::string& to)
{
    // A link to the file itself (not to a symbolic link that the save would then write through).
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST || errno == ENOENT)
        return false;
    // File systems without hard links (or that refuse this one): a whole copy.
    int error = 0;
    const int in = platform::OpenRegularFileForReading(from, &error);
    if (in < 0) {
        errno = error;
        return false;
    }
    struct stat st { };
    const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 07777) : 0644;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            error = errno;
            break;
        }
        if ((error = platform::WriteAll(out, buffer, static_cast<size_t>(n))) != 0) {
            ok = false;
            break;
        }
    }
    if (ok && ::fsync(out) != 0) {
        ok = false;
        error = errno;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(to.c_str());
        errno = error;
    }
    return ok;
}

namespace {
std::function<void(const char*)> g_saveStepHook;
}  // namespace

void SetSaveStepHookForTesting(std::function<void(const char* step)> hook) { g_saveStepHook = std::move(hook); }

void ReportSaveStep(const char* step)
{
    if (g_saveStepHook)
        g_saveStepHook(step);
}

ProjectFileStamp ProjectFileStamp::Of(const std::string& path)
{
    ProjectFileStamp stamp;
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return stamp;
    stamp.known = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

std::string CVidarraDoc::MakeUniqueFileName(const std::string& extension) const
{
    return MakeNumberedFileName(GetPathName(), extension);
}

CLoaderVKJ* CVidarraDoc::GetProjectLoader()
{
    if (!m_projectLoader)
        m_projectLoader = std::make_unique<CLoaderVKJ>(this);
    return static_cast<CLoaderVKJ*>(m_projectLoader.get());
}

// ---------------------------------------------------------------------------------------------
// Opening

bool CVidarraDoc::OnOpenDocument(const std::string& path)
{
    ZENT_LOG("Opening Project %s", path.c_str());
    WaitScope wait;
    CLoaderVKJ* loader = GetProjectLoader();
    // Taken before the read: a change made while it reads is a change the next save asks about.
    const ProjectFileStamp stamp = ProjectFileStamp::Of(path);
    if (!loader->Load(path, true, true, false))
        return false;
    SetPathName(path);
    const std::string neuralPath = m_neuralPath;
    const std::string videoPath = m_videoPath;
    m_projectFileStamp = stamp;
    const bool loaded = LoadDataFiles(false, true);
    if (loaded)
        OnDataLoaded();
    loader->ApplyViewState();
    // A data file picked in place of one that was not usable is kept only by saving the project.
    if (loaded && (m_neuralPath != neuralPath || m_videoPath != videoPath)) {
        ZENT_LOG("Data files re-linked: '%s', '%s'", m_neuralPath.c_str(), m_videoPath.c_str());
        SetModifiedFlag(true);
    }
    return loaded;
}

bool CVidarraDoc::LoadDataFiles(bool newProject, bool loadData)
{
    WaitScope wait;
    FilePicking picked {std::string(), FolderOf(GetPathName())};
    // A file that is there but does not load (damaged, cut short) may be replaced like a missing
    // one: the reader has said why, and the markers stay reachable through a repaired copy.
    if (!m_neuralPath.empty()) {
        ZENT_LOG("Reading neural data file: %s", m_neuralPath.c_str());
        for (;;) {
            if (!LocateDataFile(m_neuralPath, "Neural", kNeuralFileFilter, picked))
                return false;
            if (LoadNeuralData(m_neuralPath, newProject, loadData))
                break;
            if (!PickDifferentFile(m_neuralPath,
                                   FormatText("Failed to load Neural Data File: '%s'", m_neuralPath.c_str()),
                                   kNeuralFileFilter, picked))
                return false;
        }
    }

    const bool scanFrameTimes = newProject && !FindFrameMarker();
    if (!m_videoPath.empty()) {
        ZENT_LOG("Reading video data file: %s", m_videoPath.c_str());
        for (;;) {
            if (!LocateDataFile(m_videoPath, "Video", kVideoFileFilter, picked))
                return false;
            if (OpenVideo(m_videoPath, scanFrameTimes))
                break;
            if (!PickDifferentFile(m_videoPath,
                                   FormatText("Failed to load Video Data File: '%s'", m_videoPath.c_str()),
                                   kVideoFileFilter, picked))
                return false;
        }
    }

    if (newProject) {
        CreateFrameMarkerFromVideo();
        CreateCoordinateMarkersFromStrobes(false);
        AssignKeysAndColors();
    }
    if (CMarker* frames = FindFrameMarker())
        BindFrameTimes(frames);
    if (CVidarraApp* app = GetVidarraApp()) {
        app->ResetViewForProject();
        for (int i = 0; i < GetChannelCount(); ++i) {
            CChannel* ch = GetChannel(i);
            if (!ch)
                continue;
            const bool emptySpikes = ch->m_kind == CK_SPIKES && ch->m_timestamps.empty();
            ch->m_enabled = !(emptySpikes && app->m_disableEmptySpikeChs) &&
                !(ch->m_kind == CK_CONTINUOUS && app->m_disableContChs);
        }
    }
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
    return true;
}

bool CVidarraDoc::LoadNeuralData(const std::string& path, bool loadEvents, bool loadData)
{
    if (!GetVidarraApp())
        return false;
    WaitScope wait;
    m_analogHalfRange = 2048.0;
    for (int i = 0; i < MaxChannels; ++i) {
        if (CChannel* ch = GetChannelSlot(i)) {
            ch->Reset();
            ch->m_fragmentStarts.clear();
            ch->m_fragmentFirstSamples.clear();
            ch->m_fragmentCount = 0;
        }
    }
    m_selectedChannel = -1;
    m_waveformTotals.fill(0);
    std::fill(m_unitCounts.begin(), m_unitCounts.end(), 0);
    ClearAnalogVariables();
    m_electrodeType = 1;
    // A file without a date of its own must not show the one of the file loaded before it.
    std::fill(std::begin(m_headerDate), std::end(m_headerDate), -1);
    m_loadedChannelCount = 0;
    SetChannelCount(0);

    m_dataKind = GetDataKindFromPath(path);
    std::unique_ptr<CDataLoader> loader = CreateLoader(path);
    if (!loader) {
        // No loader registered for the kind (a program that left one out).
        Tell("Cannot open data file!");
        SetDataLoader(nullptr);
        return false;
    }
    SetDataLoader(std::move(loader));
    const bool result = GetDataLoader()->Load(path, loadEvents, loadData, false);

    SetChannelCount(m_loadedChannelCount);
    CountChannelKinds();
    for (int i = 0; i < GetChannelCount(); ++i) {
        CChannel* ch = GetChannel(i);
        int highest = 0;
        for (int u = 0; u < UnitSlots; ++u) {
            ch->m_waveformCounts[u] = UnitCount(i + 1, u);
            if (ch->m_waveformCounts[u] != 0)
                highest = u;
        }
        ch->m_unitCount = std::max(ch->m_unitCount, highest);
        int64_t total = 0;
        for (int u = 0; u < UnitSlots; ++u)
            total += UnitCount(i + 1, u);
        m_waveformTotals[static_cast<size_t>(i)] = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    }
    return result;
}

bool CVidarraDoc::OpenVideo(const std::string& path, bool scanFrameTimes)
{
    m_videoFileTime = FileTimeOrDefault(path);

    const int result = ::OpenAviFile(path, m_videoInfo);
    if (result != AVI_OPEN_OK) {
        const char* text = "Unknown";
        // Beside the code's text, the file and what is wrong with it.
        std::string reason;
        switch (result) {
        case AVI_OPEN_NO_DECODER:
            text = "JPG library could not be initialized";
            break;
        case AVI_OPEN_CANNOT_OPEN:
            text = "AVI file could not be opened";
            reason = SystemReason(platform::ReadOpenError(path));
            break;
        case AVI_OPEN_NOT_MJPG:
            text = "AVI file video compression is not MJPG";
            break;
        case AVI_OPEN_NO_INDEX:
            text = "AVI file does not contain a frame index";
            break;
        case AVI_OPEN_BAD_HEADERS:
            // No code text here: the file and what is wrong with it say it all.
            Tell(FormatText("Unable to open video file: \n%s: its headers or frame index are damaged or cut short",
                            path.c_str()));
            return false;
        default:
            break;
        }
        Tell(WithFileReason(FormatText("Unable to open video file: \n%s", text), path, reason));
        return false;
    }
    // A take whose program died: what was recorded up to the cut opens, and the user is told.
    if (m_videoInfo.recovered && m_videoCutTold != path) {
        m_videoCutTold = path;
        Tell(FormatText("The end of video file '%s' is missing or damaged: %d frames could be read.", path.c_str(),
                        m_videoInfo.frameCount));
    }

    m_videoTimestamps = ::CheckFrameTimestampChunks() == 0;
    if (!m_videoTimestamps) {
        m_scannedFrameTimes.clear();
        return true;
    }
    if (scanFrameTimes) {
        m_scannedFrameTimes.assign(static_cast<size_t>(std::max(m_videoInfo.frameCount, 0)), 0.0);
        if (m_scannedFrameTimes.empty() ||
            !ProjectDialogs().ScanFrameTimes(*this, m_scannedFrameTimes.data())) {
            m_scannedFrameTimes.clear();
            m_scannedFrameTimes.shrink_to_fit();
            return false;
        }
    }
    return true;
}

void CVidarraDoc::OnDataLoaded()
{
    CountIntervalMarkers();
    if (GetMarkerCount() > 0)
        SelectMarker(0);
    BroadcastHint(HINT_DATA_LOADED);
    ClearUndo();
}

void CVidarraDoc::CloseData()
{
    DeleteAllMarkers();
    BindFrameTimes(nullptr);
    SetChannelCount(0);
    for (int i = 0; i < MaxChannels; ++i) {
        if (CChannel* ch = GetChannelSlot(i)) {
            ch->Reset();
            ch->m_fragmentStarts.clear();
            ch->m_fragmentFirstSamples.clear();
            ch->m_fragmentCount = 0;
        }
    }
    SetDataLoader(nullptr);
    ::CloseAviFile();
    m_videoInfo = AviFileInfo {};
    m_videoTimestamps = false;
    m_scannedFrameTimes.clear();
}

void CVidarraDoc::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    ClearPendingOccurrence();
    m_selectedChannel = -1;
    SetChannelCount(0);
    CloseData();
    BroadcastHint(HINT_CHANNEL_SELECTED);
    BroadcastHint(HINT_MARKERS_RESET);
    if (CVidarraApp* app = GetVidarraApp())
        app->OnProjectClosing();
}

// ---------------------------------------------------------------------------------------------
// New project

bool CVidarraDoc::OnNewDocument()
{
    ZENT_LOG("Opening new Project");
    CVidarraApp* app = GetVidarraApp();
    if (!app)
        return false;
    app->ResetViewForProject();

    const std::string projectProposal = (fs::path(app->GetProjectDir()) / "Vidarra1.vkj").string();
    NewProjectPaths paths;
    paths.video = (fs::path(app->GetVideoDir()) / "Vidarra1.avi").string();
    paths.neural = (fs::path(app->GetNeuralDir()) / "Vidarra1.zqx").string();

    for (int round = 0;; ++round) {
        paths.project = MakeNumberedFileName(projectProposal);
        if (!ProjectDialogs().NewProjectWizard(round, paths))
            return false;
        SetPathName(paths.project);
        m_videoPath = paths.video;
        m_neuralPath = paths.neural;

        if (paths.video.empty() && paths.neural.empty()) {
            Tell("You must enter either a neural data file name or a video data file name.");
            continue;
        }
        if (!paths.video.empty() && !IsReadableFile(paths.video)) {
            Tell(FormatText("Cannot read Video data file: %s", paths.video.c_str()));
            continue;
        }
        if (!paths.neural.empty() && !IsReadableFile(paths.neural)) {
            Tell(FormatText("Cannot read Neural data file: %s", paths.neural.c_str()));
            continue;
        }
        // Asked here, while the user can still choose: once the data are loaded the first save
        // would fail and leave a project without a file.
        if (const std::string folder = FolderOf(paths.project);
            !folder.empty() && !platform::IsFolder(folder)) {
            Tell(FormatText(
                "The folder of the project file does not exist:\n%s\nPlease choose an existing folder.",
                folder.c_str()));
            continue;
        }
        if (!CLoaderVKJ::DataPathsFit(paths.neural, paths.video))
            continue;
        if (platform::PathEntryExists(paths.project)) {
            const int answer = Ask(FormatText("Project file '%s' already exists!\nDo you want to overwrite?",
                                              paths.project.c_str()),
                                   platform::MsgButtons::YesNoCancel);
            if (answer == platform::IDCANCEL)
                return false;
            if (answer == platform::IDNO)
                continue;
        }
        if (!LoadDataFiles(false, false))
            return false;
        const VerifyAnswer verify = ProjectDialogs().VerifyProject(*this);
        if (verify == VerifyAnswer::Cancel)
            return false;
        if (verify == VerifyAnswer::Back) {
            CloseData();
            continue;
        }
        CloseData();
        if (!LoadDataFiles(true, true))
            return false;
        break;
    }

    // The recent list gets the path from the save below, once the file is there.
    SetPathName(paths.project);
    if (app->m_useLastDir) {
        app->m_vkjDir = FolderOf(paths.project);
        if (!m_videoPath.empty())
            app->m_vidDir = FolderOf(m_videoPath);
        if (!m_neuralPath.empty())
            app->m_neuralDir = FolderOf(m_neuralPath);
    }
    OnDataLoaded();

    if (CMarker* frames = FindFrameMarker()) {
        BindFrameTimes(frames);
    } else {
        if (Ask("Could not identify a Frame Marker.\nMany Vidarra Markup functions will not work correctly "
                "unless "
                "you define a Frame Marker.\nDo you wish to define a Frame Marker now?",
                platform::MsgButtons::YesNo) == platform::IDYES)
            GenerateMarker(MT_FRAME, "Frame Marker");
        if (CMarker* generated = FindFrameMarker())
            BindFrameTimes(generated);
        else
            Tell("Some Vidarra Markup views and functions may not operate correctly!");
    }

    if (DoSave(paths.project)) {
        SetModifiedFlag(false);
    } else {
        // The project stays open with its work; only the file is missing.
        SetModifiedFlag(true);
        Tell(FormatText("The new project has not been saved yet.\nPlease save it with Save Project: %s",
                        paths.project.c_str()));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Saving

bool CVidarraDoc::OnSaveDocument(const std::string& path, bool askOverwrite)
{
    ZENT_LOG("Saving to %s", path.c_str());
    if (!GetProjectLoader()->Save(path, askOverwrite))
        return false;
    m_projectFileStamp = ProjectFileStamp::Of(path);
    SetModifiedFlag(false);
    return true;
}

bool CVidarraDoc::DoSave(const std::string& path, bool askOverwrite)
{
    if (!OnSaveDocument(path, askOverwrite))
        return false;
    SetPathName(path);
    if (CVidarraApp* app = GetVidarraApp())
        app->AddToRecentFileList(path);
    return true;
}

namespace {

// Another program (another instance with the same project) may have saved the file since this
// document read or wrote it: overwriting it then loses that work unless the user says so.
bool MayOverwriteOwnFile(const CVidarraDoc& doc, const std::string& path)
{
    const ProjectFileStamp now = ProjectFileStamp::Of(path);
    if (!now.known || !doc.m_projectFileStamp.known || now == doc.m_projectFileStamp)
        return true;
    return Ask(FormatText("The project file %s has been changed on disk since it was opened or last saved "
                          "here, perhaps by another program.\nSaving replaces those changes with this "
                          "project. Do you want to overwrite the file?",
                          path.c_str()),
               platform::MsgButtons::YesNo) == platform::IDYES;
}

}  // namespace

void CVidarraDoc::OnFileSave()
{
    const CVidarraApp* app = GetVidarraApp();
    const int policy = app ? app->m_fileSaveBehavior : 0;
    const std::string path = GetPathName();
    if (policy == 0 || path.empty()) {
        OnSaveAsProposed();
        return;
    }
    if (!MayOverwriteOwnFile(*this, path))
        return;  // nothing saved: the project stays modified
    ReportSaveStep("asked");

    // The project file keeps its name throughout: the backup is a second name of the old file,
    // and the new file is renamed over the name only when it is whole. A project file moved
    // away or deleted outside the program has nothing to back up.
    const bool hadFile = platform::PathEntryExists(path);
    const bool wantBackup = hadFile && (policy == 1 || policy == 3 || (policy == 2 && m_rememberedBackup.empty()));
    std::string backup;
    if (wantBackup) {
        bool made = false;
        for (int attempt = 0; attempt < 1000 && !made; ++attempt) {
            backup = MakeUniqueFileName();
            made = MakeBackupNoReplace(path, backup);
            if (!made && errno != EEXIST)
                break;  // taken meanwhile: try the next number
        }
        if (!made) {
            Tell("Unable to rename file! Save aborted.");
            return;
        }
        ReportSaveStep("backup made");
    }

    if (!DoSave(path, false)) {
        // The project file is still the last saved version; a backup of it is not needed.
        if (!backup.empty())
            ::unlink(backup.c_str());
        return;
    }
    ReportSaveStep("saved");
    if (backup.empty())
        return;

    if (m_rememberedBackup.empty() && (policy == 2 || policy == 3)) {
        m_rememberedBackup = backup;
        if (policy == 2)
            Tell(FormatText("Saved backup to file: %s\nBackups will not be made for subsequent saves.",
                            backup.c_str()));
        else
            Tell(FormatText("Saved backup to file: %s\nThis file will be updated for subsequent saves.",
                            backup.c_str()));
    } else if (policy == 3 && ::rename(backup.c_str(), m_rememberedBackup.c_str()) != 0) {
        // The rename replaces the remembered backup in one step, so it is never missing either.
        Tell("Unable to remove/rename backup file!");
    }
}

void CVidarraDoc::OnSaveAsProposed()
{
    const std::string proposal = MakeUniqueFileName();
    const std::optional<std::string> chosen = platform::Dialogs().SaveFileName(
        "Save As", SaveDialogFolder(proposal), fs::path(proposal).filename().string(), kProjectFileFilter, "vkj");
    if (!chosen || chosen->empty())
        return;
    const std::string path = WithProjectExtension(*chosen);
    // Only a file that is there is an original to preserve: a project whose first save failed
    // may still be saved under its own name.
    if (!GetPathName().empty() && platform::PathEntryExists(GetPathName()) && SameFile(path, GetPathName())) {
        Tell("Please specify a file name different than the name of the opened file.");
        return;
    }
    // The dialog has asked about replacing the name it returned; a name we completed was not asked about.
    (void)DoSave(path, path != *chosen);  // a failed save has told the user itself
    BroadcastHint(HINT_PROJECT_PATH_CHANGED);
    EnsureActivePane();
}

void CVidarraDoc::OnFileSaveAs()
{
    // The plain Save As: the dialog starts on the project's own name, which may be kept.
    const std::string current = GetPathName();
    const CVidarraApp* app = GetVidarraApp();
    const std::string folder =
        current.empty() ? (app ? app->GetProjectDir() : std::string()) : SaveDialogFolder(current);
    const std::string name = current.empty() ? std::string() : fs::path(current).filename().string();
    const std::optional<std::string> chosen =
        platform::Dialogs().SaveFileName("Save As", folder, name, kProjectFileFilter, "vkj");
    if (!chosen || chosen->empty())
        return;
    const std::string path = WithProjectExtension(*chosen);
    if (!current.empty() && SameFile(path, current) && !MayOverwriteOwnFile(*this, path))
        return;
    if (DoSave(path, path != *chosen) && GetPathName() != current)
        BroadcastHint(HINT_PROJECT_PATH_CHANGED);
    EnsureActivePane();
}

bool CVidarraDoc::SaveModified()
{
    if (!IsModified())
        return true;
    const int answer = platform::AppMessage("The current file has been modified. Save changes?",
                                            platform::MsgIcon::Question, platform::MsgButtons::YesNoCancel);
    if (answer == platform::IDCANCEL)
        return false;
    if (answer == platform::IDYES) {
        OnFileSave();
        // A failed or cancelled save keeps the project open.
        return !IsModified();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Importing markers

void CVidarraDoc::OnImportMarkers()
{
    const CVidarraApp* app = GetVidarraApp();
    const std::optional<std::string> chosen = platform::Dialogs().OpenFileName(
        "Import Markers", app ? app->GetNeuralDir() : std::string(), kNeuralFileFilter);
    if (!chosen || chosen->empty())
        return;
    const std::string path = *chosen;

    const int before = GetMarkerCount();
    std::unique_ptr<CDataLoader> loader = CreateLoader(path);
    if (!loader) {
        Tell("Cannot open data file!");
        return;
    }
    ZENT_LOG("Importing Markers from %s", path.c_str());
    // A failed load has said why, and the markers it read before the failure are imported all the
    // same.
    (void)loader->Load(path, true, false, true);
    loader.reset();

    if (GetDataKindFromPath(path) == DK_ZQX) {
        bool importedStrobes = false;
        for (int i = before; i < GetMarkerCount(); ++i)
            importedStrobes |=
                GetMarker(i)->GetType() == MT_SCALAR && GetMarker(i)->m_startEventId == StrobedEventId;
        if (importedStrobes) {
            // The decoder takes the first strobe marker: hide the project's own for the call,
            // so the imported words are decoded, not the project's again.
            std::vector<CMarker*> hidden;
            for (int i = 0; i < before; ++i) {
                CMarker* m = GetMarker(i);
                if (m->m_startEventId == StrobedEventId) {
                    m->m_startEventId = -2;
                    hidden.push_back(m);
                }
            }
            CreateCoordinateMarkersFromStrobes(false);
            for (CMarker* m : hidden)
                m->m_startEventId = StrobedEventId;
        }
    }

    std::vector<CMarker*> added;
    for (int i = before; i < GetMarkerCount(); ++i)
        added.push_back(GetMarker(i));
    for (CMarker* m : added) {
        m->m_show = true;
        m->m_key = NextFreeKey();
        m->m_color = RandomColor();
        for (;;) {
            bool clash = false;
            for (int i = 0; i < GetMarkerCount() && !clash; ++i)
                clash = GetMarker(i) != m && GetMarker(i)->m_name == m->m_name;
            if (!clash)
                break;
            m->m_name += "_1";
        }
    }
    if (!added.empty()) {
        // One undo step that removes exactly the imported markers.
        SaveUndoStepAddedMarkers(added);
        SetModifiedFlag(true);
    }
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    EnsureActivePane();
}
