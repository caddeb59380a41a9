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

std::string NotRegularText(mode_t mode) { return std::string("it is ") + KindOf(mode) + ", not a regular file"; }

std::string LargerText(uint64_t maxBytes) { return "it is larger than " + std::to_string(maxBytes) + " bytes"; }

// A file the run reads: there, a regular file (links followed) and of a size such a file has.
// Asked without opening it, so a FIFO cannot block the run.
bool CheckSource(const std::string& path, uint64_t maxBytes, std::string& error)
{
    struct stat st { };
    std::string why;
    if (::stat(path.c_str(), &st) != 0)
        why = std::strerror(errno);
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
    if (::stat(path.c_str(), &st) != 0)
        return true;  // missing, or unreachable: the write says why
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

// Whole contents compared; false when either is not a regular file that can be read.
bool SameBytes(const std::string& a, const std::string& b)
{
    FdCloser fa {platform::OpenRegularFileForReading(a)};
    FdCloser fb {fa.fd >= 0 ? platform::OpenRegularFileForReading(b) : -1};
    struct stat sa { }, sb { };
    if (fa.fd < 0 || fb.fd < 0 || ::fstat(fa.fd, &sa) != 0 || ::fstat(fb.fd, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    std::vector<char> bufA(1 << 16), bufB(1 << 16);
    for (;;) {
        const ssize_t na = ReadFull(fa.fd, bufA.data(), bufA.size());
        const ssize_t nb = ReadFull(fb.fd, bufB.data(), bufB.size());
        if (na < 0 || na != nb || std::memcmp(bufA.data(), bufB.data(), static_cast<size_t>(na)) != 0)
            return false;
        if (na == 0)
            return true;
    }
}

// The file at path holds exactly bytes.
bool HoldsBytes(const std::string& path, const std::string& bytes)
{
    std::string current;
    return platform::ReadRegularFile(path, bytes.size(), current) == platform::ReadFileStatus::Ok &&
        current == bytes;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Copying a file onto itself is a failure: the caller would otherwise delete its only copy
// afterwards.
constexpr const char* kSameFileText = "they are the same file";

// Writes bytes read from `from` over `to` through the atomic writer: a failed write leaves the
// target as it was and no piece of the source behind.
bool WriteCopy(const std::string& from, const std::string& bytes, const std::string& to, std::string& error)
{
    const std::string what = "Cannot copy " + from + " to " + to + ": ";
    if (SameFile(from, to)) {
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
    if (SameFile(from, to))
        return failed(kSameFileText);
    int errorNumber = 0;
    FdCloser in {platform::OpenRegularFileForReading(from, &errorNumber)};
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
            return failed(platform::AtomicFileErrorText(platform::AtomicFileStatus::CannotWrite, out.ErrorNumber()));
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
    std::error_code ec;
    return fs::exists(path, ec);
}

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
    const platform::AtomicFileStatus status =
        platform::WriteFileAtomically(path, ConfigText(lines), platform::AtomicFile::kDefaultMode, &errorNumber);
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
    bool done = false;  // an earlier run restored everything but could not remove the old configuration
};

// Every file the run reads must be a regular file of a size such a file has (a FIFO would hang
// the run, a device never end it), and every file it replaces a regular file or none. A file
// already at the new settings' place is refused unless it is the one the run would write.
bool MakePlan(const RestorerPaths& paths, RestorePlan& plan, std::string& error)
{
    if (!ReadSource(paths.oldConfig, kMaxConfigBytes, plan.configBytes, error))
        return false;
    plan.moveOnly = ConfigLinesFrom(plan.configBytes, plan.lines) || !RestorerFileExists(paths.oldSettings);
    if (!CheckDestination(paths.newConfig, kMaxConfigBytes, error) ||
        !CheckDestination(paths.newConfig + kBackupSuffix, kAnySize, error))
        return false;
    if (plan.moveOnly)
        return true;

    if (!ReadSource(paths.oldSettings, kMaxSettingsBytes, plan.settingsBytes, error))
        return false;
    if (const long version = SettingsVersionOf(plan.settingsBytes); version <= 4) {
        const std::string& source = version == 4 ? paths.oldBackground4 : paths.oldBackground3;
        if (RestorerFileExists(source)) {
            if (!CheckSource(source, kMaxBackgroundBytes, error))
                return false;
            plan.background = source;
        }
    }
    if (!CheckDestination(paths.newSettings, kAnySize, error))
        return false;
    if (!plan.background.empty() && (!CheckDestination(paths.newBackground, kMaxBackgroundBytes, error) ||
                                     !CheckDestination(paths.newBackground + kBackupSuffix, kAnySize, error)))
        return false;

    ConfigLines restored = plan.lines;
    restored[kSettingsFileLine - 1] = "Settings File=" + paths.newSettings;
    plan.configText = ConfigText(restored);
    // A run killed after it copied the settings left exactly these: they count as copied.
    plan.settingsInPlace = RestorerFileExists(paths.newSettings) && HoldsBytes(paths.newSettings, plan.settingsBytes);
    plan.done = plan.settingsInPlace && HoldsBytes(paths.newConfig, plan.configText);
    if (!plan.settingsInPlace && RestorerFileExists(paths.newSettings)) {
        error = paths.newSettings + " already exists; nothing was changed. Move it away to restore " +
            paths.oldSettings + ".";
        return false;
    }
    return true;
}

// A file the run is about to replace is first copied beside it, unless it already holds what
// replaces it: what the lab had is never lost. kept tells whether a copy was made.
bool KeepBeside(const std::string& target, bool holdsReplacement, uint64_t maxBytes, std::string& error,
                bool* kept = nullptr)
{
    if (kept)
        *kept = false;
    if (!RestorerFileExists(target) || holdsReplacement)
        return true;
    if (!CopyRegularFile(target, target + kBackupSuffix, maxBytes, error))
        return false;
    if (kept)
        *kept = true;
    return true;
}

// Copies the settings (and their background image) and writes the configuration that names
// them, last; what a killed run already put in place is kept. A failure puts back what this run
// had changed: the settings file it made goes and a replaced background image returns, so the
// next run starts from the same files.
bool RestoreSettings(const RestorerPaths& paths, const RestorePlan& plan, std::string& error)
{
    bool madeSettings = false;
    if (!plan.settingsInPlace) {
        if (!WriteCopy(paths.oldSettings, plan.settingsBytes, paths.newSettings, error))
            return false;
        madeSettings = true;
    }
    const bool hadBackground = RestorerFileExists(paths.newBackground);
    bool keptBackground = false, replacedBackground = false;
    auto undo = [&] {
        std::error_code ec;
        if (madeSettings)
            fs::remove(paths.newSettings, ec);
        if (replacedBackground) {
            if (keptBackground)
                fs::rename(paths.newBackground + kBackupSuffix, paths.newBackground, ec);
            else if (!hadBackground)
                fs::remove(paths.newBackground, ec);
        }
        return false;
    };
    if (!plan.background.empty() && !(hadBackground && SameBytes(paths.newBackground, plan.background))) {
        if (!KeepBeside(paths.newBackground, false, kMaxBackgroundBytes, error, &keptBackground) ||
            !CopyRegularFile(plan.background, paths.newBackground, kMaxBackgroundBytes, error))
            return undo();
        replacedBackground = true;
    }
    // The lab's configuration is kept beside before the restored one replaces it.
    ConfigLines lines = plan.lines;
    lines[kSettingsFileLine - 1] = "Settings File=" + paths.newSettings;
    if (!KeepBeside(paths.newConfig, HoldsBytes(paths.newConfig, plan.configText), kMaxConfigBytes, error) ||
        !WriteConfigFile(paths.newConfig, lines, error))
        return undo();
    return true;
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

    if (!RestorerFileExists(paths.oldConfig))
        return 0;

    // Everything that could stop the run is found out before anything changes.
    RestorePlan plan;
    if (!MakePlan(paths, plan, error))
        return fail();
    for (const std::string& target : {paths.newConfig, paths.newConfig + kBackupSuffix, paths.newSettings,
                                      paths.newBackground, paths.newBackground + kBackupSuffix})
        platform::RemoveAtomicFileLeftovers(target);  // a run that finds a file done does not reopen it

    std::error_code ec;
    if (!plan.done) {
        // The capture program's folder may not exist yet on a machine where it never ran; the
        // data folder is made as the capture program makes it at its first start.
        fs::create_directories(fs::path(paths.newConfig).parent_path(), ec);
        if (plan.moveOnly) {
            if (!KeepBeside(paths.newConfig, HoldsBytes(paths.newConfig, plan.configBytes), kMaxConfigBytes, error) ||
                !WriteCopy(paths.oldConfig, plan.configBytes, paths.newConfig, error))
                return fail();
        } else {
            const fs::path dataFolder = fs::path(paths.newSettings).parent_path();
            if (!fs::is_directory(dataFolder, ec) && !fs::create_directories(dataFolder, ec)) {
                error = "Cannot make the data folder " + dataFolder.string() + ": " + ec.message() +
                    "; nothing was changed";
                return fail();
            }
            if (!RestoreSettings(paths, plan, error))
                return fail();
        }
    }
    // The old configuration goes last: while it is there, a run starts from it again.
    if (!fs::remove(paths.oldConfig, ec) || ec) {
        error = "Cannot remove " + paths.oldConfig + ": " + (ec ? ec.message() : "unknown error") +
            " (the restored files are in place)";
        return fail();
    }
    return 0;
}

}  // namespace restorer
