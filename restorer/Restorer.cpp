#include "restorer/Restorer.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace restorer {
namespace {

constexpr size_t kMaxLine = 2999;  // characters per read, the line break included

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

std::string WithoutLineBreak(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

struct FileCloser {
    std::FILE* file;
    ~FileCloser()
    {
        if (file)
            std::fclose(file);
    }
};

// A copy that replaces what is at the target through the atomic writer: the bytes go to a file
// beside it that is renamed over it, so a failed copy leaves the target as it was and no piece
// of the source behind. Copying a file onto itself is a failure: the caller would otherwise
// delete its only copy afterwards.
bool CopyReplacing(const std::string& from, const std::string& to, std::string& error)
{
    std::error_code ec;
    if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) {
        error = "Cannot copy " + from + " to " + to + ": they are the same file";
        return false;
    }
    auto failed = [&](int errorNumber) {
        error = "Cannot copy " + from + " to " + to + ": " + std::strerror(errorNumber);
        return false;
    };
    int errorNumber = 0;
    if (platform::CopyFileAtomically(from, to, platform::AtomicFile::kDefaultMode, &errorNumber) !=
        platform::CopyFileStatus::Ok)
        return failed(errorNumber);
    return true;
}

// Whole contents compared; false when either cannot be read (a folder, a missing file).
bool SameBytes(const std::string& a, const std::string& b)
{
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = fa ? std::fopen(b.c_str(), "rb") : nullptr;
    FileCloser closeA {fa}, closeB {fb};
    if (!fa || !fb)
        return false;
    char bufA[65536], bufB[65536];
    for (;;) {
        const size_t na = std::fread(bufA, 1, sizeof bufA, fa);
        const size_t nb = std::fread(bufB, 1, sizeof bufB, fb);
        if (na != nb || std::memcmp(bufA, bufB, na) != 0 || std::ferror(fa) || std::ferror(fb))
            return false;
        if (na == 0)
            return true;
    }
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
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return true;
    FileCloser closer {file};
    for (int i = 0; i < kConfigLineCount; ++i) {
        std::string piece;
        ReadPiece(file, piece);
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
    if (platform::WriteFileAtomically(path, ConfigText(lines), platform::AtomicFile::kDefaultMode, &errorNumber) !=
        platform::AtomicFileStatus::Ok) {
        error = "Cannot write " + path + ": " + std::strerror(errorNumber);
        return false;
    }
    return true;
}

long ReadSettingsVersion(std::FILE* file)
{
    std::string line;
    if (!ReadPiece(file, line))
        return 0;
    const size_t eq = line.rfind('=');
    if (eq == std::string::npos)
        return 0;
    return std::atol(line.c_str() + eq + 1);
}

namespace {

constexpr const char* kBackupSuffix = ".bak";

// A file the run is about to replace is first copied beside it, unless it already holds the
// bytes that replace it: what the lab had is never lost. kept tells whether a copy was made.
bool KeepBeside(const std::string& target, const std::string& replacement, std::string& error,
                bool* kept = nullptr)
{
    if (kept)
        *kept = false;
    if (!RestorerFileExists(target) || SameBytes(target, replacement))
        return true;
    if (!CopyReplacing(target, target + kBackupSuffix, error))
        return false;
    if (kept)
        *kept = true;
    return true;
}

// The background image of an older settings version, or "" when none goes with the settings.
std::string BackgroundSource(const RestorerPaths& paths)
{
    std::FILE* settings = std::fopen(paths.oldSettings.c_str(), "r");
    if (!settings)
        return {};
    FileCloser closer {settings};
    const long version = ReadSettingsVersion(settings);
    if (version > 4)
        return {};
    const std::string& source = version == 4 ? paths.oldBackground4 : paths.oldBackground3;
    return RestorerFileExists(source) ? source : std::string();
}

// Copies the settings (and their background image) and writes the configuration that names
// them, last. A failure puts back what the run had changed: the settings file it made goes and
// a replaced background image returns, so the next run starts from the same files.
bool RestoreSettings(const RestorerPaths& paths, ConfigLines lines, std::string& error)
{
    if (!CopyReplacing(paths.oldSettings, paths.newSettings, error))
        return false;
    const std::string background = BackgroundSource(paths);
    const bool hadBackground = RestorerFileExists(paths.newBackground);
    bool keptBackground = false, replacedBackground = false;
    auto undo = [&] {
        std::error_code ec;
        fs::remove(paths.newSettings, ec);
        if (replacedBackground) {
            if (keptBackground)
                fs::rename(paths.newBackground + kBackupSuffix, paths.newBackground, ec);
            else if (!hadBackground)
                fs::remove(paths.newBackground, ec);
        }
        return false;
    };
    if (!background.empty()) {
        if (!KeepBeside(paths.newBackground, background, error, &keptBackground) ||
            !CopyReplacing(background, paths.newBackground, error))
            return undo();
        replacedBackground = true;
    }
    lines[kSettingsFileLine - 1] = "Settings File=" + paths.newSettings;
    if (!RestorerFileExists(paths.newConfig)) {
        if (!WriteConfigFile(paths.newConfig, lines, error))
            return undo();
        return true;
    }
    // The lab's configuration is kept beside before the restored one replaces it.
    if (!CopyReplacing(paths.newConfig, paths.newConfig + kBackupSuffix, error) ||
        !WriteConfigFile(paths.newConfig, lines, error))
        return undo();
    return true;
}

// An earlier run restored exactly these files and only could not remove the old configuration
// (an old disk mounted read-only): the new configuration is what this run would write and the
// new settings are the old ones.
bool AlreadyRestored(const RestorerPaths& paths, ConfigLines lines)
{
    lines[kSettingsFileLine - 1] = "Settings File=" + paths.newSettings;
    const std::string text = ConfigText(lines);
    std::FILE* file = std::fopen(paths.newConfig.c_str(), "rb");
    if (!file)
        return false;
    FileCloser closer {file};
    std::string current(text.size() + 1, '\0');
    current.resize(std::fread(current.data(), 1, current.size(), file));
    return current == text && SameBytes(paths.oldSettings, paths.newSettings);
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
    if (std::FILE* f = std::fopen(paths.oldConfig.c_str(), "r")) {
        std::fclose(f);
    } else {
        error = "Cannot read " + paths.oldConfig + ": " + std::strerror(errno);
        return fail();
    }
    ConfigLines lines;
    // A configuration that names its settings, or no settings to go with it: moved alone.
    const bool moveOnly = ReadConfigLines(paths.oldConfig, lines) || !RestorerFileExists(paths.oldSettings);
    const bool done = !moveOnly && AlreadyRestored(paths, lines);
    if (!moveOnly && !done && RestorerFileExists(paths.newSettings)) {
        error = paths.newSettings + " already exists; nothing was changed. Move it away to restore " +
            paths.oldSettings + ".";
        return fail();
    }

    std::error_code ec;
    if (!done) {
        // The capture program's folder may not exist yet on a machine where it never ran; the
        // data folder is made as the capture program makes it at its first start.
        fs::create_directories(fs::path(paths.newConfig).parent_path(), ec);
        if (!moveOnly) {
            const fs::path dataFolder = fs::path(paths.newSettings).parent_path();
            if (!fs::is_directory(dataFolder, ec) && !fs::create_directories(dataFolder, ec)) {
                error = "Cannot make the data folder " + dataFolder.string() + ": " + ec.message() +
                    "; nothing was changed";
                return fail();
            }
        }
        if (moveOnly) {
            if (!KeepBeside(paths.newConfig, paths.oldConfig, error) ||
                !CopyReplacing(paths.oldConfig, paths.newConfig, error))
                return fail();
        } else if (!RestoreSettings(paths, lines, error)) {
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
