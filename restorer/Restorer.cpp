#include "restorer/Restorer.h"

#include "platform/AtomicFile.h"
#include "platform/PathKinds.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace restorer {
namespace {

constexpr size_t kMaxLine = 2999;  // characters per read, the line break included

// Sizes no such file reaches: 17 short lines; what the capture program reads as settings; the
// background image of an 8K frame is below 100 MB. A larger "file" is something else (a device,
// a file still growing) and is refused before anything changes.
constexpr uint64_t kMaxConfigBytes = 1u << 20;
constexpr uint64_t kMaxSettingsBytes = 16u << 20;
constexpr uint64_t kMaxBackgroundBytes = 256u << 20;
constexpr uint64_t kAnySize = std::numeric_limits<uint64_t>::max();

constexpr const char* kBackupSuffix = ".bak";
constexpr const char* kNothingChanged = "; nothing was changed";

std::function<int(const std::string&)> g_checkFault;

// 0 with st filled when path is there, ENOENT when it is not; any other error means it cannot be
// told, never that it is missing.
int CheckPath(const std::string& path, struct stat& st, bool followLinks = true)
{
    if (g_checkFault)
        if (const int e = g_checkFault(path))
            return e;
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0)
        return 0;
    return errno ? errno : EIO;
}

std::string CannotCheckText(const std::string& path, int e)
{
    return "Cannot check " + path + ": " + std::strerror(e) + kNothingChanged;
}

// Whether path is there (links followed, or not); false with the reason when that cannot be told.
bool Exists(const std::string& path, bool& there, std::string& error, bool followLinks = true)
{
    struct stat st { };
    const int e = CheckPath(path, st, followLinks);
    there = e == 0;
    if (e == 0 || e == ENOENT)
        return true;
    error = CannotCheckText(path, e);
    return false;
}

// Opens a file the run reads or compares, through the same seam as the checks.
int OpenForReading(const std::string& path, int* errorNumber = nullptr)
{
    if (g_checkFault)
        if (const int e = g_checkFault(path)) {
            if (errorNumber)
                *errorNumber = e;
            errno = e;
            return -1;
        }
    return platform::OpenRegularFileForReading(path, errorNumber);
}

std::string WithOneSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path != "/")
        path += '/';
    return path;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return WithOneSlash(home && *home ? home : "/");
}

// One read of at most kMaxLine characters up to and including a line break, as fgets reads.
// False at the end of the file with nothing read.
bool ReadPiece(std::FILE* file, std::string& piece)
{
    piece.clear();
    int c = 0;
    while (piece.size() < kMaxLine && (c = std::fgetc(file)) != EOF) {
        piece += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    return !piece.empty();
}

// The same read from text already in memory, from at on; at moves past the piece.
bool TakePiece(const std::string& text, size_t& at, std::string& piece)
{
    const size_t end = std::min(text.size(), at + kMaxLine);
    size_t stop = at;
    while (stop < end)
        if (text[stop++] == '\n')
            break;
    piece.assign(text, at, stop - at);
    at = stop;
    return !piece.empty();
}

std::string WithoutLineBreak(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

long VersionOfFirstLine(const std::string& line)
{
    const size_t eq = line.rfind('=');
    if (eq == std::string::npos)
        return 0;
    return std::atol(line.c_str() + eq + 1);
}

struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// What a path that is no regular file names, for a message that says so.
const char* KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a folder";
    return "something else";
}

std::string NotRegularText(mode_t mode)
{
    return std::string("it is ") + KindOf(mode) + ", not a regular file";
}

std::string LargerText(uint64_t maxBytes)
{
    return "it is larger than " + std::to_string(maxBytes) + " bytes";
}

// A file the run reads: there, a regular file (links followed) and of a size such a file has.
// Asked without opening it, so a FIFO cannot block the run.
bool CheckSource(const std::string& path, uint64_t maxBytes, std::string& error)
{
    struct stat st { };
    std::string why;
    if (const int e = CheckPath(path, st))
        why = std::strerror(e);
    else if (!S_ISREG(st.st_mode))
        why = NotRegularText(st.st_mode);
    else if (static_cast<uint64_t>(st.st_size) > maxBytes)
        why = LargerText(maxBytes);
    if (why.empty())
        return true;
    error = "Cannot read " + path + ": " + why + kNothingChanged;
    return false;
}

// A file the run may replace: none, or a regular file (links followed) that it can read when it
// keeps it beside or compares it.
bool CheckDestination(const std::string& path, uint64_t maxBytes, std::string& error)
{
    struct stat st { };
    if (const int e = CheckPath(path, st)) {
        if (e == ENOENT)
            return true;
        error = CannotCheckText(path, e);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "Cannot write " + path + ": " + NotRegularText(st.st_mode) + kNothingChanged;
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        error = "Cannot read " + path + ": " + LargerText(maxBytes) + kNothingChanged;
        return false;
    }
    return true;
}

// The whole file, read without blocking and only when it is a regular file of at most maxBytes.
bool ReadSource(const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error)
{
    if (!CheckSource(path, maxBytes, error))
        return false;
    std::string reason;
    if (platform::ReadRegularFile(path, static_cast<size_t>(maxBytes), bytes, &reason) ==
        platform::ReadFileStatus::Ok)
        return true;
    error = "Cannot read " + path + ": " + reason + kNothingChanged;
    return false;
}

// Up to size bytes, fewer only at the end of the file; -1 on an error.
ssize_t ReadFull(int fd, char* buffer, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Opens path to compare it: true with the descriptor (-1 when there is no such file); false with
// the reason when it cannot be read.
bool OpenToCompare(const std::string& path, int& fd, std::string& error)
{
    int e = 0;
    fd = OpenForReading(path, &e);
    if (fd >= 0 || e == ENOENT)
        return true;
    error = "Cannot read " + path + ": " +
        (e == EINVAL || e == EISDIR ? std::string("it is not a regular file") : std::strerror(e)) +
        kNothingChanged;
    return false;
}

// Whether a and b hold the same bytes (a missing one does not); false with the reason when either
// cannot be read to tell.
bool SameBytes(const std::string& a, const std::string& b, bool& same, std::string& error)
{
    same = false;
    FdCloser fa {-1}, fb {-1};
    if (!OpenToCompare(a, fa.fd, error) || (fa.fd >= 0 && !OpenToCompare(b, fb.fd, error)))
        return false;
    struct stat sa {
    }, sb {};
    if (fa.fd < 0 || fb.fd < 0)
        return true;
    if (::fstat(fa.fd, &sa) != 0 || ::fstat(fb.fd, &sb) != 0) {
        error = "Cannot read " + a + ": " + std::strerror(errno) + kNothingChanged;
        return false;
    }
    if (sa.st_size != sb.st_size)
        return true;
    std::vector<char> bufA(1 << 16), bufB(1 << 16);
    for (;;) {
        const ssize_t na = ReadFull(fa.fd, bufA.data(), bufA.size());
        const ssize_t nb = na < 0 ? 0 : ReadFull(fb.fd, bufB.data(), bufB.size());
        if (na < 0 || nb < 0) {
            error = "Cannot read " + (na < 0 ? a : b) + ": " + std::strerror(errno) + kNothingChanged;
            return false;
        }
        if (na != nb || std::memcmp(bufA.data(), bufB.data(), static_cast<size_t>(na)) != 0)
            return true;
        if (na == 0) {
            same = true;
            return true;
        }
    }
}

// Whether the file at path holds exactly bytes (a missing file does not); false with the reason
// when it cannot be read to tell.
bool HoldsBytes(const std::string& path, const std::string& bytes, bool& holds, std::string& error)
{
    holds = false;
    FdCloser f {-1};
    if (!OpenToCompare(path, f.fd, error))
        return false;
    if (f.fd < 0)
        return true;
    struct stat st { };
    if (::fstat(f.fd, &st) != 0) {
        error = CannotCheckText(path, errno);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) != bytes.size())
        return true;
    std::string current(bytes.size() + 1, '\0');
    const ssize_t n = ReadFull(f.fd, current.data(), current.size());
    if (n < 0) {
        error = "Cannot read " + path + ": " + std::strerror(errno) + kNothingChanged;
        return false;
    }
    current.resize(static_cast<size_t>(n));
    holds = current == bytes;
    return true;
}

// Whether a and b name one file; false with the file and the reason when either cannot be checked.
bool SameFile(const std::string& a, const std::string& b, bool& same, std::string& error)
{
    same = false;
    struct stat sa {
    }, sb {};
    for (const auto& [path, st] : {std::pair<const std::string&, struct stat&> {b, sb}, {a, sa}}) {
        const int e = CheckPath(path, st);
        if (e == ENOENT)
            return true;
        if (e) {
            error = "Cannot check " + path + ": " + std::strerror(e);
            return false;
        }
    }
    same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return true;
}

// Copying a file onto itself is a failure: the caller would otherwise delete its only copy
// afterwards.
constexpr const char* kSameFileText = "they are the same file";

// Writes bytes read from `from` over `to` through the atomic writer: a failed write leaves the
// target as it was and no piece of the source behind.
bool WriteCopy(const std::string& from, const std::string& bytes, const std::string& to, std::string& error)
{
    const std::string what = "Cannot copy " + from + " to " + to + ": ";
    bool same = false;
    if (!SameFile(from, to, same, error))
        return false;
    if (same) {
        error = what + kSameFileText;
        return false;
    }
    int errorNumber = 0;
    const platform::AtomicFileStatus status =
        platform::WriteFileAtomically(to, bytes, platform::AtomicFile::kDefaultMode, &errorNumber);
    if (status == platform::AtomicFileStatus::Ok)
        return true;
    error = what + platform::AtomicFileErrorText(status, errorNumber);
    return false;
}

// The same for a file too large to hold in memory, read block by block and never past maxBytes.
bool CopyRegularFile(const std::string& from, const std::string& to, uint64_t maxBytes, std::string& error)
{
    auto failed = [&](const std::string& why) {
        error = "Cannot copy " + from + " to " + to + ": " + why;
        return false;
    };
    bool same = false;
    if (!SameFile(from, to, same, error))
        return false;
    if (same)
        return failed(kSameFileText);
    int errorNumber = 0;
    FdCloser in {OpenForReading(from, &errorNumber)};
    if (in.fd < 0)
        return failed(errorNumber == EINVAL || errorNumber == EISDIR ? "it is not a regular file"
                                                                     : std::strerror(errorNumber));
    platform::AtomicFile out;  // abandoned, with its temporary file, on every early return
    if (const auto status = out.Open(to); status != platform::AtomicFileStatus::Ok)
        return failed(platform::AtomicFileErrorText(status, out.ErrorNumber()));
    std::vector<char> buffer(1 << 20);
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = ReadFull(in.fd, buffer.data(), buffer.size());
        if (n < 0)
            return failed(std::strerror(errno));
        if (n == 0)
            break;
        total += static_cast<uint64_t>(n);
        if (total > maxBytes)
            return failed(from + " is larger than " + std::to_string(maxBytes) + " bytes");
        if (!out.Write(buffer.data(), static_cast<size_t>(n)))
            return failed(
                platform::AtomicFileErrorText(platform::AtomicFileStatus::CannotWrite, out.ErrorNumber()));
    }
    if (const auto status = out.Commit(); status != platform::AtomicFileStatus::Ok)
        return failed(platform::AtomicFileErrorText(status, out.ErrorNumber()));
    return true;
}

}  // namespace

std::string CaptureProgramFolder()
{
    if (const char* home = std::getenv("ZENT_HOME"); home && *home)
        return WithOneSlash(home);
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        std::string folder = WithOneSlash(exe.parent_path().string());
        if (::access(folder.c_str(), W_OK) == 0)
            return folder;
    }
    std::string dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        dataHome = WithOneSlash(xdg);
    else
        dataHome = HomeFolder() + ".local/share/";
    return dataHome + "zentor/VidarraCapture/";
}

RestorerPaths DefaultRestorerPaths()
{
    const std::string home = HomeFolder();
    const std::string oldFolder = home + "Zentor/Vidarra/Capture/";
    const std::string dataFolder = home + "ZentorData/";
    RestorerPaths paths;
    paths.oldConfig = oldFolder + "Config.txt";
    paths.newConfig = CaptureProgramFolder() + "Config.txt";
    paths.oldSettings = oldFolder + "Settings.txt";
    paths.newSettings = dataFolder + "Settings.txt";
    paths.oldBackground4 = oldFolder + "Bgr.bin";
    paths.oldBackground3 = home + "n1_mask.bin";
    paths.newBackground = dataFolder + "Settings.bin";
    return paths;
}

bool RestorerFileExists(const std::string& path)
{
    struct stat st { };
    return CheckPath(path, st) == 0;
}

void SetFileCheckFault(std::function<int(const std::string& path)> fault) { g_checkFault = std::move(fault); }

std::string ExtractSettingsFileValue(const std::string& line)
{
    if (line.find("Settings File") == std::string::npos)
        return {};
    const size_t eq = line.rfind('=');
    if (eq == std::string::npos)
        return {};
    return WithoutLineBreak(line.substr(eq + 1));
}

bool ReadConfigLines(const std::string& path, ConfigLines& lines)
{
    std::string bytes;
    if (platform::ReadRegularFile(path, kMaxConfigBytes, bytes) != platform::ReadFileStatus::Ok)
        return true;
    return ConfigLinesFrom(bytes, lines);
}

bool ConfigLinesFrom(const std::string& text, ConfigLines& lines)
{
    size_t at = 0;
    for (int i = 0; i < kConfigLineCount; ++i) {
        std::string piece;
        TakePiece(text, at, piece);
        lines[static_cast<size_t>(i)] = i + 1 == kSettingsFileLine ? ExtractSettingsFileValue(piece) : piece;
    }
    return !lines[kSettingsFileLine - 1].empty();
}

namespace {

// What WriteConfigFile writes: "Version=2", then lines 2 to 17, each ending in "\n" alone.
std::string ConfigText(const ConfigLines& lines)
{
    std::string text = "Version=2\n";
    for (int i = 1; i < kConfigLineCount; ++i) {
        // Lines from Windows keep their text; every line is written back with "\n" alone.
        text += WithoutLineBreak(lines[static_cast<size_t>(i)]);
        text += '\n';
    }
    return text;
}

}  // namespace

bool WriteConfigFile(const std::string& path, const ConfigLines& lines, std::string& error)
{
    int errorNumber = 0;
    const platform::AtomicFileStatus status = platform::WriteFileAtomically(
        path, ConfigText(lines), platform::AtomicFile::kDefaultMode, &errorNumber);
    if (status != platform::AtomicFileStatus::Ok) {
        error = "Cannot write " + path + ": " + platform::AtomicFileErrorText(status, errorNumber);
        return false;
    }
    return true;
}

long ReadSettingsVersion(std::FILE* file)
{
    std::string line;
    return ReadPiece(file, line) ? VersionOfFirstLine(line) : 0;
}

long SettingsVersionOf(const std::string& text)
{
    size_t at = 0;
    std::string line;
    return TakePiece(text, at, line) ? VersionOfFirstLine(line) : 0;
}

namespace {

// What a run is to do, found before it changes anything.
struct RestorePlan {
    std::string configBytes;  // the old configuration as read
    ConfigLines lines;
    bool moveOnly = false;  // it names its settings, or none go with it: moved alone
    std::string settingsBytes;  // the old settings as read
    std::string background;  // the background image that goes with them, or ""
    std::string configText;  // the configuration a full restore writes
    bool settingsInPlace = false;  // the new settings already hold exactly the old ones
    bool replaceBackground = false;  // the new background image is not yet the one that goes
    bool replaceConfig = false;  // the new configuration is not yet the one the run writes
    std::string backgroundBackup;  // where the background image it replaces is kept, "" for none
    std::string configBackup;  // the same for the configuration
    bool done = false;  // an earlier run restored everything but could not remove the old configuration
};

// Names tried for keeping one file beside before a run gives up.
constexpr int kMaxBackups = 100;

// Where target, about to be replaced, is kept: "<target>.bak", else "<target>.bak2", ".bak3", ...:
// the first name that is free or already holds exactly target's bytes (a run killed after keeping
// it). A backup that holds other bytes is an earlier one the lab kept and is never replaced; a name
// that is no regular file stops the run. name stays empty when there is no target to keep.
bool PlanBackup(const std::string& target, std::string& name, std::string& error)
{
    name.clear();
    bool there = false;
    if (!Exists(target, there, error))
        return false;
    if (!there)
        return true;
    std::string candidate;
    for (int n = 1; n <= kMaxBackups; ++n) {
        candidate = target + kBackupSuffix + (n > 1 ? std::to_string(n) : std::string());
        if (!CheckDestination(candidate, kAnySize, error) || !Exists(candidate, there, error, false))
            return false;
        bool same = false;
        if (there && !SameBytes(candidate, target, same, error))
            return false;
        if (!there || same) {
            name = candidate;
            return true;
        }
    }
    error = "Cannot keep " + target + " beside: " + target + kBackupSuffix + " to " + candidate +
        " already hold other files" + kNothingChanged;
    return false;
}

// Every file the run reads must be a regular file of a size such a file has (a FIFO would hang
// the run, a device never end it), and every file it replaces a regular file or none. A file
// already at the new settings' place is refused unless it is the one the run would write.
bool MakePlan(const RestorerPaths& paths, RestorePlan& plan, std::string& error)
{
    if (!ReadSource(paths.oldConfig, kMaxConfigBytes, plan.configBytes, error))
        return false;
    bool settingsThere = false;
    if (!Exists(paths.oldSettings, settingsThere, error))
        return false;
    plan.moveOnly = ConfigLinesFrom(plan.configBytes, plan.lines) || !settingsThere;
    if (!CheckDestination(paths.newConfig, kMaxConfigBytes, error) ||
        !CheckDestination(paths.newConfig + kBackupSuffix, kAnySize, error))
        return false;
    // Run from the capture program's own folder (an upgrade in place), or through a link from the
    // new place to the old file, both name one file: it is restored in place, never moved, and a
    // configuration that names its settings is already where it belongs.
    if (plan.moveOnly) {
        bool same = false, holds = false;
        if (!SameFile(paths.oldConfig, paths.newConfig, same, error)) {
            error += kNothingChanged;
            return false;
        }
        if (!same && !HoldsBytes(paths.newConfig, plan.configBytes, holds, error))
            return false;
        plan.replaceConfig = !same && !holds;
        return !plan.replaceConfig || PlanBackup(paths.newConfig, plan.configBackup, error);
    }

    if (!ReadSource(paths.oldSettings, kMaxSettingsBytes, plan.settingsBytes, error))
        return false;
    if (const long version = SettingsVersionOf(plan.settingsBytes); version <= 4) {
        const std::string& source = version == 4 ? paths.oldBackground4 : paths.oldBackground3;
        bool there = false;
        if (!Exists(source, there, error))
            return false;
        if (there) {
            if (!CheckSource(source, kMaxBackgroundBytes, error))
                return false;
            plan.background = source;
        }
    }
    if (!CheckDestination(paths.newSettings, kAnySize, error))
        return false;
    if (!plan.background.empty() &&
        (!CheckDestination(paths.newBackground, kMaxBackgroundBytes, error) ||
         !CheckDestination(paths.newBackground + kBackupSuffix, kAnySize, error)))
        return false;

    ConfigLines restored = plan.lines;
    restored[kSettingsFileLine - 1] = "Settings File=" + paths.newSettings;
    plan.configText = ConfigText(restored);
    // A run killed after it copied the settings left exactly these: they count as copied.
    bool settingsAtNew = false, configHolds = false;
    if (!Exists(paths.newSettings, settingsAtNew, error) ||
        (settingsAtNew && !HoldsBytes(paths.newSettings, plan.settingsBytes, plan.settingsInPlace, error)) ||
        !HoldsBytes(paths.newConfig, plan.configText, configHolds, error))
        return false;
    plan.replaceConfig = !configHolds;
    plan.done = plan.settingsInPlace && !plan.replaceConfig;
    if (!plan.settingsInPlace && settingsAtNew) {
        error = paths.newSettings + " already exists; nothing was changed. Move it away to restore " +
            paths.oldSettings + ".";
        return false;
    }
    if (plan.done)
        return true;
    bool backgroundThere = false;
    if (!plan.background.empty() && !Exists(paths.newBackground, backgroundThere, error))
        return false;
    bool sameBackground = false;
    if (backgroundThere && !SameBytes(paths.newBackground, plan.background, sameBackground, error))
        return false;
    plan.replaceBackground = !plan.background.empty() && !sameBackground;
    return (!plan.replaceBackground || PlanBackup(paths.newBackground, plan.backgroundBackup, error)) &&
        PlanBackup(paths.newConfig, plan.configBackup, error);
}

// What a run made or replaced, so that a failed run takes it back and leaves every place as it
// found it: the next run then starts from the same files.
struct RunChanges {
    std::vector<fs::path> folders;  // made, outermost first
    std::vector<std::string> files;  // made where there was none (backups included)
    std::string replaced;  // a file replaced whose earlier bytes are kept at keptAt
    std::string keptAt;

    bool Made(const std::string& path) const
    {
        return std::find(files.begin(), files.end(), path) != files.end();
    }

    // What could not be put back, for the message; empty when everything was.
    std::string Undo() const
    {
        std::string left;
        auto note = [&left](const std::string& what, const std::string& why) {
            left += "; " + what + ": " + why;
        };
        std::error_code ec;
        // What the run made goes first: on a full disk the room it frees is what a put-back by
        // copy needs.
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            if (*it != keptAt || replaced.empty())  // the backup to put back stays for now
                if (!fs::remove(*it, ec) && ec)
                    note("could not remove " + *it, ec.message());
        if (!replaced.empty()) {
            // A backup this run made goes back by rename, which needs no space; one found there
            // (a killed run made it) stays and is copied back.
            std::string why;
            if (Made(keptAt)) {
                fs::rename(keptAt, replaced, ec);
                why = ec ? ec.message() : "";
            } else if (!CopyRegularFile(keptAt, replaced, kAnySize, why)) {
                why = why.empty() ? "unknown error" : why;
            }
            if (!why.empty())
                note("could not put back " + replaced + " from " + keptAt, why);
        }
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            if (!fs::remove(*it, ec) && ec)
                note("could not remove the folder " + it->string(), ec.message());
        return left;
    }
};

// Makes folder and the folders above it that are missing, noting those it made.
bool MakeFolder(const fs::path& folder, RunChanges& changes, std::error_code& ec)
{
    if (fs::is_directory(folder, ec))
        return true;
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const bool made = fs::create_directory(*it, ec);
        if (ec)
            return false;
        if (made)
            changes.folders.push_back(*it);
    }
    if (fs::is_directory(folder, ec))
        return true;
    if (!ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    return false;
}

// Copies target to its planned backup before it is replaced, unless it has none or the backup
// already holds it: what the lab had is never lost.
bool KeepBeside(const std::string& target, const std::string& backup, uint64_t maxBytes, RunChanges& changes,
                std::string& error)
{
    bool there = false;
    if (backup.empty())
        return true;
    if (!Exists(backup, there, error))
        return false;
    if (there)
        return true;
    if (!CopyRegularFile(target, backup, maxBytes, error))
        return false;
    changes.files.push_back(backup);
    return true;
}

// Copies the settings (and their background image) and writes the configuration that names
// them, last; what a killed run already put in place is kept.
bool RestoreSettings(const RestorerPaths& paths, const RestorePlan& plan, RunChanges& changes,
                     std::string& error)
{
    if (!plan.settingsInPlace) {
        if (!WriteCopy(paths.oldSettings, plan.settingsBytes, paths.newSettings, error))
            return false;
        changes.files.push_back(paths.newSettings);
    }
    if (plan.replaceBackground) {
        if (!KeepBeside(paths.newBackground, plan.backgroundBackup, kMaxBackgroundBytes, changes, error) ||
            !CopyRegularFile(plan.background, paths.newBackground, kMaxBackgroundBytes, error))
            return false;
        if (plan.backgroundBackup.empty()) {
            changes.files.push_back(paths.newBackground);
        } else {
            changes.replaced = paths.newBackground;
            changes.keptAt = plan.backgroundBackup;
        }
    }
    // The lab's configuration is kept beside before the restored one replaces it.
    ConfigLines lines = plan.lines;
    lines[kSettingsFileLine - 1] = "Settings File=" + paths.newSettings;
    return !plan.replaceConfig ||
        (KeepBeside(paths.newConfig, plan.configBackup, kMaxConfigBytes, changes, error) &&
         WriteConfigFile(paths.newConfig, lines, error));
}

}  // namespace

int RestoreCaptureFiles(const RestorerPaths& paths, std::ostream& out, std::ostream& err)
{
    out << "Restore settings...\n" << std::flush;
    std::string error;
    auto fail = [&err, &error] {
        err << "Reverza: " << error << '\n' << std::flush;
        return 1;
    };

    bool oldThere = false;
    if (!Exists(paths.oldConfig, oldThere, error))
        return fail();
    if (!oldThere)
        return 0;

    // Everything that could stop the run is found out before anything changes.
    RestorePlan plan;
    if (!MakePlan(paths, plan, error))
        return fail();
    std::vector<std::string> targets = {paths.newConfig, paths.newConfig + kBackupSuffix, paths.newSettings,
                                        paths.newBackground, paths.newBackground + kBackupSuffix};
    for (const std::string& backup : {plan.configBackup, plan.backgroundBackup})
        if (!backup.empty())
            targets.push_back(backup);
    for (const std::string& target : targets)
        platform::RemoveAtomicFileLeftovers(target);  // a run that finds a file done does not reopen it

    std::error_code ec;
    if (!plan.done) {
        RunChanges changes;
        auto undoAndFail = [&] {
            error += changes.Undo();
            return fail();
        };
        // The capture program's folder may not exist yet on a machine where it never ran; the
        // data folder is made as the capture program makes it at its first start.
        MakeFolder(fs::path(paths.newConfig).parent_path(), changes, ec);  // the write says why it failed
        if (plan.moveOnly) {
            if (plan.replaceConfig &&
                (!KeepBeside(paths.newConfig, plan.configBackup, kMaxConfigBytes, changes, error) ||
                 !WriteCopy(paths.oldConfig, plan.configBytes, paths.newConfig, error)))
                return undoAndFail();
        } else {
            const fs::path dataFolder = fs::path(paths.newSettings).parent_path();
            if (!MakeFolder(dataFolder, changes, ec)) {
                error = "Cannot make the data folder " + dataFolder.string() + ": " + ec.message() +
                    "; nothing was changed";
                return undoAndFail();
            }
            if (!RestoreSettings(paths, plan, changes, error))
                return undoAndFail();
        }
    }
    // The old configuration goes last: while it is there, a run starts from it again. When it is
    // still the new configuration itself, it is the restored one and stays.
    bool same = false;
    if (!SameFile(paths.oldConfig, paths.newConfig, same, error)) {
        error += " (the restored files are in place; " + paths.oldConfig + " was not removed)";
        return fail();
    }
    if (same)
        return 0;
    if (!fs::remove(paths.oldConfig, ec) || ec) {
        error = "Cannot remove " + paths.oldConfig + ": " + (ec ? ec.message() : "unknown error") +
            " (the restored files are in place)";
        return fail();
    }
    return 0;
}

}  // namespace restorer
