/*
 * Runs the application from start-up to exit: it loads settings from the key store, holds at most
 * one open project, keeps the recent-project list and Temp folder in order, and registers the
 * project file type. Opening and creating share one path: an optional save question,
 * CreateDocument, a callback from m_seams that fills the document, then DocumentReady, which tells
 * the panes. The visible time window, cursor fraction and current frame are shared state, and the
 * functions that move them report through BroadcastHint. InitInstance must run first, since it
 * fills the settings, the Temp path and the recent-list slots that later calls index.
 */
#include "markup/model/VidarraApp.h"

#include "framework/base/GuiSettings.h"
#include "framework/base/ModuleVersionInfo.h"
#include "framework/base/ZentLog.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraDoc.h"
#include "platform/AtomicFile.h"
#include "platform/PathKinds.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "records/DeviceCatalog.h"
#include "records/HighResTimer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::Registry;
using platform::RegRoot;

namespace {

// Set by the constructor and handed out by GetVidarraApp. It does not own the object, and it is
// null before construction and after destruction of the registered instance.
CVidarraApp* g_app = nullptr;

const char* const kAppName = "Vidarra Markup";
const char* const kProgramName = "VidarraMarkup";
// Ends with a backslash because ProfileKey appends the section name directly; without it the
// section would fuse with the last key name.
const char* const kProfileRoot = "Software\\Zentor Inc\\Vidarra Markup\\";
const char* const kProjectFilter = "Vidarra Project Files (*.vkj)|*.vkj|";

// The order must match the arrays of colour members in LoadColorSet and SaveColorSet, which pair
// names and members by index. Changing a name orphans the value users have already stored under
// it.
const char* const kColorNames[] = {"Invalid", "Backgr", "Text", "Selection"};

std::string ProfileKey(const std::string& section) { return kProfileRoot + section; }

// With HOME set to /home/u this gives /home/u/ZentorData. An unset or empty HOME gives
// /ZentorData, so the result is never empty. The folder is not created here.
std::string DefaultDataDir()
{
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/ZentorData";
}

// A failed change of directory is not reported: the dialogs then start elsewhere.
void ChangeDirectory(const std::string& dir)
{
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
        // ignored
    }
}

// Turns /data/a.vkj into /data and /a.vkj into /, so a file in the root keeps a usable folder. A
// name without a slash gives an empty string, which the callers take as a sign to leave the
// current folder setting alone.
std::string FolderPartOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Writes a small text file through the atomic replacement, making its folder first; true
// when it is in place.
[[nodiscard]] bool WriteDesktopFile(const std::string& path, const std::string& text)
{
    // The error code only keeps create_directories from throwing. Its value is not looked at,
    // because a folder that could not be made shows up as a failed write on the next line.
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return platform::WriteFileAtomically(path, text) == platform::AtomicFileStatus::Ok;
}

// Our own small desktop files; anything else at their names (a FIFO, a device) reads as empty.
std::string ReadWholeFile(const std::string& path)
{
    // The limit is one mebibyte. Any status but Ok becomes empty text, which differs from the
    // wanted contents, so InstallDesktopFileType then tries to write the file.
    std::string bytes;
    if (platform::ReadRegularFile(path, 1024 * 1024, bytes) != platform::ReadFileStatus::Ok)
        return std::string();
    return bytes;
}

// Quotes an argument of a desktop entry's Exec key: '"', '`', '$' and '\' get a backslash,
// every backslash is doubled again by the key file's own string rules, and '%' is doubled.
std::string DesktopQuote(const std::string& s)
{
    // Worked through for single characters: a dollar sign comes out as two backslashes and the
    // dollar sign, and a backslash as four backslashes, two from each test below. A path such as
    // /opt/50%/app becomes /opt/50%%/app inside the surrounding quotes.
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += "\\\\";
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";  // a lone '%' would start a field code
        else
            out += c;
    }
    out += "\"";
    return out;
}

}  // namespace

CVidarraApp* GetVidarraApp() { return g_app; }

CVidarraApp::CVidarraApp()
{
    // The defaults are in place before the global pointer is published, so whoever reaches the
    // object through GetVidarraApp finds initialised settings.
    InitHighResTimer();  // always succeeds with the steady clock
    SetDefaults();
    g_app = this;
}

CVidarraApp::~CVidarraApp()
{
    // The document goes first, while the other members and the global pointer are still valid for
    // code that its destructor may run. The pointer is cleared only when it still names this
    // object, so a later instance stays registered.
    m_document.reset();
    if (g_app == this)
        g_app = nullptr;
}

void CVidarraApp::SetDefaults()
{
    m_vkjDir = m_vidDir = m_neuralDir = DefaultDataDir();
    m_colors.SetDisplayDefaults();
    m_colors.SetUnitDefaults();
    m_printColors.SetPrintDefaults();
    m_printColors.SetUnitDefaults();
    m_video = VideoSettings();
    // Must follow SetDisplayDefaults above, because the fade colour is taken from the display
    // background rather than from the VideoSettings defaults. LoadVideoSettings uses the same
    // fallback.
    m_video.FadeToColor = m_colors.Backgr;
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

bool CVidarraApp::InitInstance(const std::vector<std::string>& args)
{
    platform::SetAppTitle(kAppName);

    // Relative command-line paths name files of the directory we were started in; settings
    // loading changes the directory, so make them absolute now.
    ParseCommandLine(args);

    // 1. Version: "a.b.c", with the special-build text when there is one.
    const std::string version = CModuleVersionInfo().GetVersionText();
    ZENT_LOG("Vidarra Markup version %s Starting...", version.c_str());

    // 2. Application folder, exactly one trailing "/".
    std::string dir = platform::ProgramFolder(kProgramName);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    m_applicationDir = dir + "/";
    ZENT_LOG("Using '%s' as main directory", m_applicationDir.c_str());

    // 3. Temp folder.
    m_tempDir = m_applicationDir + "Temp/";
    // The error-code form of is_directory reports a missing or unreadable folder as false instead
    // of throwing. An existing folder is swept of leftover undo files; otherwise one is made with
    // access for the owner alone.
    std::error_code ec;
    if (fs::is_directory(m_tempDir, ec))
        CleanTempFolder();
    else
        platform::MakeFolders(m_tempDir, 0700);  // a failure shows up when undo writes its files

    // 4. Sound list with the built-in sounds.
    m_soundList = std::make_unique<CSoundList>();
    m_soundList->LoadDefaults();

    // 5-7. The profile lives under Software\Zentor Inc\Vidarra Markup; the recent-project list.
    LoadStdProfileSettings();
    // 8. Settings.
    LoadSettings();

    // 10. File type; the result is ignored.
    RegisterProjectFileType();

    // 11. Main frame.
    if (m_seams.createMainFrame && !m_seams.createMainFrame())
        return false;

    // 12. Command line. A project that does not open has said why; the program then starts
    // without one rather than ending.
    const bool namedFile = !m_commandLinePath.empty();
    // A named file that fails to open still counts as named, so the welcome dialog further down is
    // skipped in that case too.
    if (namedFile && OpenDocumentFile(m_commandLinePath) == nullptr)
        ZENT_LOG("Starting without a project: %s did not open", m_commandLinePath.c_str());

    // 13. Show the main window.
    if (m_seams.showMainFrame)
        m_seams.showMainFrame();

    // 14. Welcome dialog.
    if (m_showWelcomeDlg && !namedFile) {
        WelcomeResult result;
        if (m_seams.showWelcomeDialog)
            result = m_seams.showWelcomeDialog();
        // Taken over before the cancelled test, so the tick in the box counts even when the dialog
        // is dismissed. SaveSettings writes the flag at exit.
        m_showWelcomeDlg = !result.doNotShowAgain;
        if (!result.cancelled) {
            // Choice 1 starts a new project, 2 goes through the file dialog, and 3 opens the path
            // picked in the welcome dialog itself. Any other number, or 3 with an empty path,
            // leaves the program without a project.
            switch (result.choice) {
            case 1:
                OnFileNew();
                break;
            case 2:
                OnFileOpen();
                break;
            case 3:
                if (!result.selectedPath.empty())
                    OpenProjectFile(result.selectedPath);
                break;
            default:
                break;
            }
        }
    }

    // 15.
    if (IMarkupFrame* frame = GetMarkupFrame())
        frame->EnsureActivePane();
    // Only a main frame that could not be created makes start-up fail. A project that did not
    // open, or a refused file type registration, still ends here with true.
    return true;
}

int CVidarraApp::ExitInstance()
{
    // The project is closed before anything it might use is released, and before the settings are
    // saved, so changes made to them during closing are still stored. The Temp sweep comes later
    // and removes this process's own undo files.
    CloseOpenProjects();
    if (m_seams.releaseDeviceCatalog)
        m_seams.releaseDeviceCatalog();
    else
        ReleaseDeviceCatalog();
    // A full disk stops every key at once: told in one message, not one per key.
    ++m_keyStoreSavesHeld;
    SaveSettings();
    SaveStdProfileSettings();
    --m_keyStoreSavesHeld;
    // Has to come after the count is lowered again, since TellUnsavedKeys stays silent while it is
    // above zero.
    TellUnsavedKeys();
    CleanTempFolder();
    m_soundList.reset();
    return 0;
}

bool CVidarraApp::ParseCommandLine(const std::vector<std::string>& args)
{
    // Takes the first argument that is neither empty nor starts with a dash and ignores the rest.
    // A file whose name begins with a dash must therefore be given with a folder part, such as
    // ./-a.vkj.
    m_commandLinePath.clear();
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] == '-')
            continue;  // options of the toolkit are handled elsewhere
        std::error_code ec;
        fs::path p = fs::absolute(fs::path(arg), ec);
        // If the absolute path cannot be formed, the argument is kept as typed. Otherwise dot
        // parts are folded by text alone, so /data/x/../a.vkj becomes /data/a.vkj without touching
        // the disk or following links.
        m_commandLinePath = ec ? arg : p.lexically_normal().string();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Documents and application commands

CVidarraDoc* CVidarraApp::CreateDocument()
{
    // At most one project is open: a new document first closes the old one.
    CloseOpenProjects();
    // The application owns the document; the returned pointer is valid until the next
    // CloseOpenProjects. The document is still empty and not announced, so the caller must fill it
    // and then call DocumentReady, or call CloseOpenProjects on failure.
    m_document = std::make_unique<CVidarraDoc>();
    return m_document.get();
}

void CVidarraApp::DocumentReady()
{
    // The panes saw no project during the road; now they take the loaded one.
    m_documentReady = true;
    // The ready flag is set before the first hint, so a pane that reacts at once already finds it
    // true. The data hint goes ahead of the selection, time and frame hints, which refer to that
    // data.
    BroadcastHint(HINT_DATA_LOADED);
    BroadcastHint(HINT_MARKER_SELECTED);
    BroadcastHint(HINT_OCCURRENCE_SELECTED);
    // Passes the stored window back in unchanged. The values do not move; the call is made for its
    // effects, which are the time hint, the matching frame and, if enabled, the occurrence at the
    // current time.
    SetTimeWindow(m_windowStart, m_windowEnd, true);
    BroadcastHint(HINT_FRAME_CHANGED);
}

void CVidarraApp::CloseOpenProjects()
{
    // Makes the call harmless when nothing is open, which CreateDocument and ExitInstance rely on.
    if (!m_document)
        return;
    // The panes let go of the project before it is taken apart.
    m_documentReady = false;
    // Close runs while m_document still holds the object, so code it calls back can reach the
    // document through the application. Only then is the object destroyed.
    m_document->Close();
    m_document.reset();
}

CVidarraDoc* CVidarraApp::OpenDocumentFile(const std::string& path)
{
    // A refusal from the save question leaves the old project open and untouched. Past this point
    // the old project is gone: CreateDocument closes it before the new one is read, so a failed
    // load ends with no project at all.
    if (m_document && m_seams.saveModified && !m_seams.saveModified())
        return nullptr;
    CVidarraDoc* doc = CreateDocument();
    if (!m_seams.openDocument || !m_seams.openDocument(*doc, path)) {
        CloseOpenProjects();
        return nullptr;
    }
    // The path the document holds after loading takes precedence over the requested one, which
    // serves only when the document has no name. Failed files never reach the list, because the
    // error branch has returned already.
    AddToRecentFileList(doc->GetPathName().empty() ? path : doc->GetPathName());
    DocumentReady();
    return doc;
}

CVidarraDoc* CVidarraApp::OnFileNew()
{
    if (m_document && m_seams.saveModified && !m_seams.saveModified())
        return nullptr;
    CVidarraDoc* doc = CreateDocument();
    // Unlike opening, a missing callback is accepted here, since an empty document is already a
    // usable new project. Only a callback that returns false undoes the creation.
    if (m_seams.newDocument && !m_seams.newDocument(*doc)) {
        CloseOpenProjects();
        return nullptr;
    }
    m_initialFolder = false;
    DocumentReady();
    return doc;
}

void CVidarraApp::OpenProjectFile(const std::string& path)
{
    OpenDocumentFile(path);
    if (m_document && m_useLastDir) {
        // A project without a path yields an empty folder, and the remembered project folder then
        // stays as it was.
        const std::string folder = FolderPartOf(m_document->GetPathName());
        if (!folder.empty())
            m_vkjDir = folder;
    }
    m_initialFolder = false;
}

void CVidarraApp::OnFileOpen()
{
    std::string startFolder;
    // Holds until a project has been opened or created, or an open has been attempted. After that
    // the start folder is passed empty and the working directory is left where it is.
    if (m_initialFolder) {
        ChangeDirectory(m_vkjDir);
        startFolder = m_vkjDir;
    }
    std::optional<std::string> chosen;
    if (m_seams.chooseProjectFile)
        chosen = m_seams.chooseProjectFile();
    else
        chosen = platform::Dialogs().OpenFileName("Open", startFolder, kProjectFilter);
    // A cancelled dialog gives no value and falls through, so the frame still gets its active pane
    // back.
    if (chosen && !chosen->empty())
        OpenProjectFile(*chosen);
    if (IMarkupFrame* frame = GetMarkupFrame())
        frame->EnsureActivePane();
}

void CVidarraApp::OnAppAbout()
{
    if (m_seams.showAbout)
        m_seams.showAbout(__DATE__);
    if (IMarkupFrame* frame = GetMarkupFrame())
        frame->EnsureActivePane();
}

void CVidarraApp::OnToolsOptions()
{
    if (m_seams.showOptions)
        m_seams.showOptions();
}

void CVidarraApp::OnProjectClosing()
{
    ZENT_LOG("Closing Project.");
    CleanTempFolder();
    if (IMarkupFrame* frame = GetMarkupFrame()) {
        // Playback is paused before the speed is reset to normal, so the next project does not
        // start out playing or at the previous project's speed.
        if (frame->IsPlaying())
            frame->OnAnimatePause();
        frame->SetSpeed(1.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Recent-project list

namespace {
const char* const kRecentSection = "Recent File List";
// Stored names count from one: index 0 is File1.
std::string RecentValueName(int i) { return "File" + std::to_string(i + 1); }
}  // namespace

void CVidarraApp::LoadStdProfileSettings()
{
    // The list has a fixed number of slots, with empty strings for unused ones. The save and add
    // functions index it without checking the size, so this must have run before them.
    m_recentFiles.assign(kRecentFileCount, std::string());
    size_t n = 0;
    for (int i = 0; i < kRecentFileCount; ++i) {
        std::string path = GetProfileString(kRecentSection, RecentValueName(i), std::string());
        // Gaps and duplicates are closed up while reading: stored values A, empty, A, B become A,
        // B and then empty slots. Paths are compared as plain text.
        if (!path.empty() &&
            std::find(m_recentFiles.begin(), m_recentFiles.end(), path) == m_recentFiles.end())
            m_recentFiles[n++] = std::move(path);
    }
}

void CVidarraApp::SaveStdProfileSettings()
{
    for (int i = 0; i < kRecentFileCount; ++i) {
        const std::string& path = m_recentFiles[static_cast<size_t>(i)];
        // Unused slots are deleted from the store rather than skipped. Otherwise a list that had
        // become shorter would bring back its old tail at the next start.
        if (path.empty()) {
            (void)Registry::DeleteValue(RegRoot::HKCU, ProfileKey(kRecentSection),
                                        RecentValueName(i));  // may be absent
            TellUnsavedKeys();
        } else {
            WriteProfileString(kRecentSection, RecentValueName(i), path);
        }
    }
}

void CVidarraApp::AddToRecentFileList(const std::string& path)
{
    if (path.empty())
        return;
    auto it = std::find(m_recentFiles.begin(), m_recentFiles.end(), path);
    // For a path not yet listed the last slot is reused. While the list is not full that slot is
    // empty, so nothing is lost.
    if (it == m_recentFiles.end())
        it = m_recentFiles.end() - 1;  // the oldest drops out
    // Moves the chosen slot to the front and shifts those before it down by one: A, B, C with C
    // chosen becomes C, A, B. Entries after the chosen one keep their place.
    std::rotate(m_recentFiles.begin(), it, it + 1);
    m_recentFiles.front() = path;
}

void CVidarraApp::RemoveFromRecentFileList(const std::string& path)
{
    auto it = std::find(m_recentFiles.begin(), m_recentFiles.end(), path);
    // The test for an empty path matters because it would match an unused slot.
    if (it == m_recentFiles.end() || path.empty())
        return;
    // Closes the gap by moving the removed entry to the end, where it is cleared: A, B, C without
    // B becomes A, C and an empty slot. The number of slots stays the same and the used ones stay
    // together at the front.
    std::rotate(it, it + 1, m_recentFiles.end());
    m_recentFiles.back().clear();
}

// ---------------------------------------------------------------------------------------------
// Folders, undo files and the Temp clean-up

std::string CVidarraApp::GetUndoFileName(int step) const
{
    char buf[64];
    // Step 7 in process 4711 gives 0007_4711.vkund. CleanTempFolder reads the process number back
    // out of the name, so the underscore, the number and the extension must change in both places
    // together.
    std::snprintf(buf, sizeof buf, "%04d_%d.vkund", step, static_cast<int>(::getpid()));
    return m_tempDir + buf;
}

void CVidarraApp::CleanTempFolder()
{
    // An empty path means InitInstance has not chosen the folder yet. A folder that cannot be
    // listed also ends the sweep quietly.
    if (m_tempDir.empty())
        return;
    std::error_code ec;
    fs::directory_iterator it(m_tempDir, ec), end;
    if (ec)
        return;
    const pid_t self = ::getpid();
    // Names are gathered first and removed after the loop, because deleting entries while the
    // folder is being listed leaves it open what the iterator returns next.
    std::vector<fs::path> doomed;
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        static const std::string ext = ".vkund";
        if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        const std::string stem = name.substr(0, name.size() - ext.size());
        const auto underscore = stem.find_last_of('_');
        if (underscore == std::string::npos || underscore + 1 >= stem.size())
            continue;
        long long pid = 0;
        const char* first = stem.data() + underscore + 1;
        const char* last = stem.data() + stem.size();
        auto [ptr, err] = std::from_chars(first, last, pid);
        // The whole text after the last underscore must be a number. Zero and negative values are
        // refused because kill would take them as process groups, and the upper bound keeps the
        // cast to pid_t from changing the value. Files with other names are left alone.
        if (err != std::errc() || ptr != last || pid <= 0 || pid > 0x7FFFFFFF)
            continue;
        // Another running instance shares the folder: leave its files alone.
        const bool ours = pid == self;
        // Signal 0 delivers nothing and merely tests whether the process exists. Only ESRCH means
        // it is gone; a process of another user fails with a different error and counts as alive,
        // so its files stay. A reused process number also keeps a file until a later sweep.
        const bool dead = !ours && ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
        if (ours || dead)
            doomed.push_back(it->path());
    }
    for (const fs::path& p : doomed)
        fs::remove(p, ec);
}

// ---------------------------------------------------------------------------------------------
// File type

bool CVidarraApp::RegisterFileType(const std::string& programPath, const std::string& extension,
                                   const std::string& progId, const std::string& description, int iconId)
{
    char icon[64];
    // Icon number 128 becomes the suffix ,-128. By Windows convention the minus sign marks a
    // resource identifier rather than a position in the file.
    std::snprintf(icon, sizeof icon, ",-%d", iconId);
    if (!Registry::SetString(RegRoot::HKCR, progId, "", description))
        return false;
    if (!Registry::SetString(RegRoot::HKCR, progId + "\\DefaultIcon", "", programPath + icon))
        return false;
    if (!Registry::SetString(RegRoot::HKCR, progId + "\\shell\\open\\command", "",
                             "\"" + programPath + "\" \"%1\""))
        return false;
    // The extension is linked last, once the type it points to has its description, icon and open
    // command. A failure before this leaves the extension as it was, though values already written
    // are not taken back.
    if (!Registry::SetString(RegRoot::HKCR, extension, "", progId))
        return false;
    return true;
}

bool CVidarraApp::RegisterProjectFileType()
{
    const std::string program = platform::ExecutablePath();
    const bool ok = RegisterFileType(program, ".vkj", "zentor.vkj.1", "Zentor VKJ Document", 128);
    // The desktop's own registration; never from tests, which run with ZENT_HOME set.
    const char* zentHome = std::getenv("ZENT_HOME");
    // The desktop files are attempted even when the key store registration failed; the returned
    // result covers the key store part alone.
    if (!(zentHome && *zentHome) && !program.empty())
        InstallDesktopFileType(program);
    return ok;
}

void CVidarraApp::InstallDesktopFileType(const std::string& programPath)
{
    std::string dataHome;
    // An empty variable counts as unset, as the XDG base directory rules ask. With neither
    // variable usable there is no place to write and the registration is skipped.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        dataHome = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dataHome = std::string(home) + "/.local/share";
    else
        return;

    const std::string mime = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                             "  <mime-type type=\"application/x-zentor-vkj\">\n"
                             "    <comment>Zentor VKJ Document</comment>\n"
                             "    <glob pattern=\"*.vkj\"/>\n"
                             "  </mime-type>\n"
                             "</mime-info>\n";
    const std::string desktop = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Vidarra Markup\n"
                                "Exec=" +
        DesktopQuote(programPath) +
        " %f\n"
        "MimeType=application/x-zentor-vkj;\n"
        "Terminal=false\n"
        "Categories=Science;\n";
    // The MIME type written here must match the MimeType line of the desktop entry, since that is
    // what ties the .vkj pattern to this program.
    const std::string mimePath = dataHome + "/mime/packages/zentor-vkj.xml";
    const std::string desktopPath = dataHome + "/applications/zentor-vidarra-markup.desktop";
    // Rewrite only on change, so a normal start touches nothing.
    // A registration that cannot be written leaves the program usable: nothing to report.
    if (ReadWholeFile(mimePath) != mime)
        (void)WriteDesktopFile(mimePath, mime);
    if (ReadWholeFile(desktopPath) != desktop)
        (void)WriteDesktopFile(desktopPath, desktop);
}

// ---------------------------------------------------------------------------------------------
// Settings

int CVidarraApp::GetProfileInt(const std::string& section, const std::string& key, int defaultValue)
{
    auto v = Registry::GetDword(RegRoot::HKCU, ProfileKey(section), key);
    // The store holds unsigned 32-bit values, so the casts here and in WriteProfileInt carry
    // negative numbers through: -1 is stored as 0xFFFFFFFF and comes back as -1. A value that
    // cannot be read gives the default.
    return v ? static_cast<int>(*v) : defaultValue;
}

void CVidarraApp::WriteProfileInt(const std::string& section, const std::string& key, int value)
{
    // Profile writes are best effort, as they always were: a lost setting takes its default. A
    // key file that stops the save (a lock that cannot be used, a full disk) is told once.
    (void)Registry::SetDword(RegRoot::HKCU, ProfileKey(section), key, static_cast<uint32_t>(value));
    TellUnsavedKeys();
}

std::string CVidarraApp::GetProfileString(const std::string& section, const std::string& key,
                                          const std::string& defaultValue)
{
    auto v = Registry::GetString(RegRoot::HKCU, ProfileKey(section), key);
    return v ? *v : defaultValue;
}

void CVidarraApp::WriteProfileString(const std::string& section, const std::string& key,
                                     const std::string& value)
{
    // Profile writes are best effort, as they always were: a lost setting takes its default. A
    // key file that stops the save (a lock that cannot be used, a full disk) is told once.
    (void)Registry::SetString(RegRoot::HKCU, ProfileKey(section), key, value);
    TellUnsavedKeys();
}

void CVidarraApp::TellUnsavedKeys() const
{
    // A count rather than a flag, so holds can nest. ExitInstance raises it around its saves, and
    // each write inside then passes through here without a message.
    if (m_keyStoreSavesHeld == 0)
        TellUnwritableKeyStoreFiles();
}

double CVidarraApp::GetProfileDouble(const std::string& section, const std::string& key, double defaultValue)
{
    auto v = Registry::GetString(RegRoot::HKCU, ProfileKey(section), key);
    if (!v)
        return defaultValue;
    // Leading blanks are skipped and trailing text ignored; always the C locale's point.
    const char* first = v->data();
    const char* last = first + v->size();
    while (first < last && (*first == ' ' || *first == '\t'))
        ++first;
    // from_chars does not accept a leading plus sign, so it is stepped over first. A stored text
    // of blank, +2.5 and ms therefore reads as 2.5, while text with no number at the start gives
    // the default.
    if (first < last && *first == '+')
        ++first;
    double value = 0.0;
    auto [ptr, err] = std::from_chars(first, last, value);
    if (err != std::errc() || ptr == first)
        return defaultValue;
    return value;
}

void CVidarraApp::WriteProfileDouble(const std::string& section, const std::string& key, double value)
{
    char buf[512];
    // Twelve decimals in plain notation with a point whatever the locale, so 0.021 is stored as
    // 0.021000000000. The buffer has room for the largest double, whose 309 leading digits plus
    // sign, point and decimals stay below 512. Digits past the twelfth decimal are lost.
    auto [ptr, err] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 12);
    if (err != std::errc())
        return;
    WriteProfileString(section, key, std::string(buf, ptr));
}

namespace {

void LoadColorSet(CVidarraApp& app, const std::string& section, ColorSet& set)
{
    // The value already in the set serves as the default for its key, so the caller must fill the
    // set with defaults first, as LoadSettings does. A missing key then leaves its colour
    // unchanged.
    COLORREF* fixed[] = {&set.Invalid, &set.Backgr, &set.Text, &set.Selection};
    for (int i = 0; i < 4; ++i)
        *fixed[i] =
            static_cast<COLORREF>(app.GetProfileInt(section, kColorNames[i], static_cast<int>(*fixed[i])));
    for (int u = 0; u < ColorSet::UnitCount; ++u)
        set.Unit[u] = static_cast<COLORREF>(
            app.GetProfileInt(section, "Unit" + std::to_string(u), static_cast<int>(set.Unit[u])));
    set.Grid = static_cast<COLORREF>(app.GetProfileInt(section, "Grid", static_cast<int>(set.Grid)));
}

void SaveColorSet(CVidarraApp& app, const std::string& section, const ColorSet& set)
{
    const COLORREF fixed[] = {set.Invalid, set.Backgr, set.Text, set.Selection};
    for (int i = 0; i < 4; ++i)
        app.WriteProfileInt(section, kColorNames[i], static_cast<int>(fixed[i]));
    for (int u = 0; u < ColorSet::UnitCount; ++u)
        app.WriteProfileInt(section, "Unit" + std::to_string(u), static_cast<int>(set.Unit[u]));
    app.WriteProfileInt(section, "Grid", static_cast<int>(set.Grid));
}

}  // namespace

void CVidarraApp::LoadSettings()
{
    // The colours are loaded before the video settings at the end, because the fade colour falls
    // back to the loaded display background.
    m_colors.SetDisplayDefaults();
    m_colors.SetUnitDefaults();
    LoadColorSet(*this, "Colors", m_colors);
    m_printColors.SetPrintDefaults();
    m_printColors.SetUnitDefaults();
    LoadColorSet(*this, "Printing", m_printColors);

    m_animTimerIntervalMsec = GetProfileInt("Display", "AnimTimerIntervalMsec", 50);
    // Switches are stored as 0 or 1, but any non-zero number in the store reads as on.
    m_disableEmptySpikeChs = GetProfileInt("Display", "DisableEmptySpikeChs", 1) != 0;
    m_disableContChs = GetProfileInt("Display", "DisableContChs", 1) != 0;
    m_showUnitsInAudioView = GetProfileInt("Audio", "ShowUnitsInAudioView", 0) != 0;
    m_hideInvalid = GetProfileInt("Display", "HideInvalid", 1) != 0;

    const std::string dataDir = DefaultDataDir();
    m_vkjDir = GetProfileString("General", "VkjDir", dataDir);
    m_vidDir = GetProfileString("General", "VidDir", dataDir);
    m_neuralDir = GetProfileString("General", "NeuralDir", dataDir);
    m_useLastDir = GetProfileInt("General", "UseLastDir", 1) != 0;
    ChangeDirectory(m_vkjDir);

    m_fileSaveBehavior = GetProfileInt("General", "FileSaveBehavior", 0);
    m_chanBufMB = GetProfileDouble("General", "ChanBufMB", 20.0);
    m_showWelcomeDlg = GetProfileInt("General", "ShowWelcomeDlg", 1) != 0;
    m_clickAddAdv = GetProfileInt("General", "ClickAddAdv", 1);
    m_exportMarkerFileType = GetProfileInt("Export", "ExportMarkerFileType", 0);
    m_exportMarkerDelimiter = GetProfileInt("Export", "ExportMarkerDelimiter", 0);
    m_defaultFreq = GetProfileDouble("General", "DefaultFreq", 40000.0);
    m_doCoordsSnapToFrame = GetProfileInt("Latency", "DoCoordsSnapToFrame", 1) != 0;
    m_doLatencyCorrection = GetProfileInt("Latency", "DoLatencyCorrection", 1) != 0;
    m_latencyCorrectionTime = GetProfileDouble("Latency", "LatencyCorrectionTime", 0.021);

    LoadVideoSettings();
}

void CVidarraApp::SaveSettings()
{
    SaveColorSet(*this, "Colors", m_colors);
    SaveColorSet(*this, "Printing", m_printColors);

    WriteProfileInt("Display", "AnimTimerIntervalMsec", m_animTimerIntervalMsec);
    WriteProfileInt("Display", "DisableEmptySpikeChs", m_disableEmptySpikeChs ? 1 : 0);
    WriteProfileInt("Display", "DisableContChs", m_disableContChs ? 1 : 0);
    WriteProfileInt("Audio", "ShowUnitsInAudioView", m_showUnitsInAudioView ? 1 : 0);
    WriteProfileInt("Display", "HideInvalid", m_hideInvalid ? 1 : 0);

    WriteProfileString("General", "VkjDir", m_vkjDir);
    WriteProfileString("General", "VidDir", m_vidDir);
    WriteProfileString("General", "NeuralDir", m_neuralDir);
    WriteProfileInt("General", "UseLastDir", m_useLastDir ? 1 : 0);
    WriteProfileInt("General", "FileSaveBehavior", m_fileSaveBehavior);
    WriteProfileDouble("General", "ChanBufMB", m_chanBufMB);
    WriteProfileInt("General", "ShowWelcomeDlg", m_showWelcomeDlg ? 1 : 0);
    WriteProfileInt("General", "ClickAddAdv", m_clickAddAdv);
    WriteProfileInt("Export", "ExportMarkerFileType", m_exportMarkerFileType);
    WriteProfileInt("Export", "ExportMarkerDelimiter", m_exportMarkerDelimiter);
    WriteProfileDouble("General", "DefaultFreq", m_defaultFreq);
    WriteProfileInt("Latency", "DoCoordsSnapToFrame", m_doCoordsSnapToFrame ? 1 : 0);
    WriteProfileInt("Latency", "DoLatencyCorrection", m_doLatencyCorrection ? 1 : 0);
    WriteProfileDouble("Latency", "LatencyCorrectionTime", m_latencyCorrectionTime);
    // LoadSettings does not read this one back; InitInstance works the folder out afresh at each
    // start.
    WriteProfileString("General", "ApplicationDir", m_applicationDir);

    SaveVideoSettings();
}

void CVidarraApp::LoadVideoSettings()
{
    // A default-constructed object supplies the fallback for each key but the fade colour, so the
    // defaults are kept in one place. Values already in m_video are not used as fallbacks.
    const VideoSettings d;
    VideoSettings& v = m_video;
    v.ExpandToFit = GetProfileInt("Video", "ExpandToFit", d.ExpandToFit) != 0;
    v.CrosshairSize = GetProfileInt("Video", "CrosshairSize", d.CrosshairSize);
    v.GridColor = static_cast<COLORREF>(GetProfileInt("Video", "GridColor", static_cast<int>(d.GridColor)));
    v.DrawGrid = GetProfileInt("Video", "DrawGrid", d.DrawGrid) != 0;
    v.GridSpacing = GetProfileInt("Video", "GridSpacing", d.GridSpacing);
    v.TailLineWidth = GetProfileInt("Video", "TailLineWidth", d.TailLineWidth);
    v.TailLength = GetProfileInt("Video", "TailLength", d.TailLength);
    v.Fade = GetProfileInt("Video", "Fade", d.Fade) != 0;
    v.FadeToColor =
        static_cast<COLORREF>(GetProfileInt("Video", "FadeToColor", static_cast<int>(m_colors.Backgr)));
    v.MarkerPointColor = static_cast<COLORREF>(
        GetProfileInt("Video", "MarkerPointColor", static_cast<int>(d.MarkerPointColor)));
    v.MarkerSize = GetProfileInt("Video", "MarkerSize", d.MarkerSize);
    v.TailDrawEvery = GetProfileInt("Video", "TailDrawEvery", d.TailDrawEvery);
    v.DrawTails = GetProfileInt("Video", "DrawTails", d.DrawTails) != 0;
    // The key store is a file users can edit: a negative tail length would never
    // shrink a tail, and a dot interval below 1 divides by zero.
    if (v.TailLength < 0)
        v.TailLength = 0;
    // The length is thus held between 0 and 200: a stored 500 becomes 200. The corrected values
    // are what SaveVideoSettings writes at exit.
    if (v.TailLength > 200)
        v.TailLength = 200;
    if (v.TailDrawEvery < 1)
        v.TailDrawEvery = 1;
}

void CVidarraApp::SaveVideoSettings()
{
    const VideoSettings& v = m_video;
    WriteProfileInt("Video", "ExpandToFit", v.ExpandToFit ? 1 : 0);
    WriteProfileInt("Video", "CrosshairSize", v.CrosshairSize);
    WriteProfileInt("Video", "GridColor", static_cast<int>(v.GridColor));
    WriteProfileInt("Video", "DrawGrid", v.DrawGrid ? 1 : 0);
    WriteProfileInt("Video", "GridSpacing", v.GridSpacing);
    WriteProfileInt("Video", "TailLineWidth", v.TailLineWidth);
    WriteProfileInt("Video", "TailLength", v.TailLength);
    WriteProfileInt("Video", "Fade", v.Fade ? 1 : 0);
    WriteProfileInt("Video", "FadeToColor", static_cast<int>(v.FadeToColor));
    WriteProfileInt("Video", "MarkerPointColor", static_cast<int>(v.MarkerPointColor));
    WriteProfileInt("Video", "MarkerSize", v.MarkerSize);
    WriteProfileInt("Video", "TailDrawEvery", v.TailDrawEvery);
    WriteProfileInt("Video", "DrawTails", v.DrawTails ? 1 : 0);
}

// ---------------------------------------------------------------------------------------------
// Current position

void CVidarraApp::SetTimeWindow(double start, double end, bool syncFrame)
{
    // Stored even when no document is available, so a window set during loading is kept and
    // DocumentReady can apply it later.
    m_windowStart = start;
    m_windowEnd = end;
    CVidarraDoc* doc = GetDocument();
    if (!doc)
        return;
    BroadcastHint(HINT_TIME_CHANGED);
    if (syncFrame) {
        const int i = doc->FindFrameAtTime(GetCurrentTimeSeconds());
        // A result of -1 means no frame was found, and the current frame then stays. Skipping an
        // unchanged frame spares the panes a needless frame hint.
        if (i != -1 && i != m_currentFrame)
            SetCurrentFrame(i);
    }
    if (m_selectOccurrenceForCurrentTime)
        doc->SelectOccurrenceAtCurrentTime();
}

void CVidarraApp::SetCursorFraction(double fraction)
{
    // The window stays where it is, so it is the current time that moves with the cursor. The call
    // below passes the same bounds to bring the frame and selection in line.
    m_cursorFraction = fraction;
    SetTimeWindow(m_windowStart, m_windowEnd, true);
}

void CVidarraApp::SetCurrentTime(int64_t ticks)
{
    CVidarraDoc* doc = GetDocument();
    if (!doc)
        return;
    const double t = doc->TicksToSeconds(ticks);
    const double w = m_windowEnd - m_windowStart;
    // Keeps the width and slides the window until the wanted time lies under the cursor. With a
    // time of 10 s, a width of 2 s and a fraction of 0.25, the window runs from 9.5 to 11.5 s.
    SetTimeWindow(t - m_cursorFraction * w, t + (1.0 - m_cursorFraction) * w, true);
}

int64_t CVidarraApp::GetCurrentTime() const
{
    CVidarraDoc* doc = GetDocument();
    if (!doc)
        return 0;
    return doc->SecondsToTicks(GetCurrentTimeSeconds());
}

void CVidarraApp::SetCurrentFrame(int index)
{
    m_currentFrame = index;
    BroadcastHint(HINT_FRAME_CHANGED);
}

void CVidarraApp::StepFrames(int n)
{
    CVidarraDoc* doc = GetDocument();
    if (!doc)
        return;
    const int count = doc->GetFrameCount();
    if (count <= 0)
        return;  // no video frames: nothing to step to
    // The sum is formed in 64 bits so that a very large step cannot overflow before it is clamped.
    // At frame 98 of 100 a step of 10 ends at 99, and a step of -200 ends at 0.
    long long frame = static_cast<long long>(m_currentFrame) + n;
    if (frame > count - 1)
        frame = count - 1;
    if (frame < 0)
        frame = 0;
    m_currentFrame = static_cast<int>(frame);
    BroadcastHint(HINT_FRAME_CHANGED);
    const double t = doc->TicksToSeconds(doc->GetFrameTime(m_currentFrame));
    const double w = m_windowEnd - m_windowStart;
    // Frame syncing is off because the frame has just been chosen. A lookup by time could land on
    // a neighbour after the conversion to seconds and undo the step.
    SetTimeWindow(t - m_cursorFraction * w, t + (1.0 - m_cursorFraction) * w, false);
}

void CVidarraApp::SetKeystrokeMode(int mode)
{
    // The three input modes share one hint, so a pane that receives it has to look at each mode it
    // depends on. The value is stored first, so it is already current by then.
    m_keystrokeMode = mode;
    BroadcastHint(HINT_INPUT_MODE_CHANGED);
}

void CVidarraApp::SetClickMode(int mode)
{
    m_clickMode = mode;
    BroadcastHint(HINT_INPUT_MODE_CHANGED);
}

void CVidarraApp::SetButtonMode(int mode)
{
    m_buttonMode = mode;
    BroadcastHint(HINT_INPUT_MODE_CHANGED);
}

void CVidarraApp::ResetViewForProject()
{
    CleanTempFolder();
    m_initialFolder = false;
    // Called on the open and new roads, before the document is handed out.
    CVidarraDoc* doc = m_document.get();
    if (!doc)
        return;
    const double dataEnd = doc->TicksToSeconds(doc->GetDataEnd());
    // The width is one and a half times the data length, at most 1 s: data of 0.4 s gives 0.6 s,
    // and 10 s gives 1 s. With a cursor fraction of 0.25 the first case shows -0.15 to 0.45 s.
    // Empty data gives a window of zero width.
    const double w = (1.5 * dataEnd > 1.0) ? 1.0 : 1.5 * dataEnd;
    // The current time 0 at the cursor.
    SetTimeWindow(-m_cursorFraction * w, (1.0 - m_cursorFraction) * w, true);
    // Set after the window call, which may itself have picked a frame by time, so a project starts
    // at its first frame.
    m_currentFrame = 0;
    // "Always use the same initial directories" keeps VkjDir as the user set it.
    if (m_useLastDir) {
        // A new project without a path gives an empty folder, and both the setting and the working
        // directory then stay as they are.
        const std::string folder = FolderPartOf(doc->GetPathName());
        if (!folder.empty()) {
            m_vkjDir = folder;
            ChangeDirectory(folder);
        }
    }
}
