#include "restorer/Restorer.h"

#include "platform/AtomicFile.h"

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

// A copy that replaces what is at the target. Copying a file onto itself is a failure: the
// caller would otherwise delete its only copy afterwards.
bool CopyReplacing(const std::string& from, const std::string& to, std::string& error)
{
    std::error_code ec;
    if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) {
        error = "Cannot copy " + from + " to " + to + ": they are the same file";
        return false;
    }
    ec.clear();
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec) {
        error = "Cannot copy " + from + " to " + to + ": " + (ec ? ec.message() : "unknown error");
        return false;
    }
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

bool WriteConfigFile(const std::string& path, const ConfigLines& lines, std::string& error)
{
    std::string text = "Version=2\n";
    for (int i = 1; i < kConfigLineCount; ++i) {
        // Lines from Windows keep their text; every line is written back with "\n" alone.
        text += WithoutLineBreak(lines[static_cast<size_t>(i)]);
        text += '\n';
    }
    int errorNumber = 0;
    if (platform::WriteFileAtomically(path, text, platform::AtomicFile::kDefaultMode, &errorNumber) !=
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

// Steps after the configuration was copied: 0 when they are done or stop quietly, 1 with the
// reason in error when one failed. The configuration is rewritten last, and a settings file
// copied by a run that then fails is removed again: the next run finds everything as before
// and does the whole job.
int RestoreSettings(const RestorerPaths& paths, std::string& error)
{
    ConfigLines lines;
    if (ReadConfigLines(paths.newConfig, lines))
        return 0;
    if (RestorerFileExists(paths.newSettings) || !RestorerFileExists(paths.oldSettings))
        return 0;
    auto undo = [&paths] {
        std::error_code ec;
        fs::remove(paths.newSettings, ec);
        return 1;
    };
    if (!CopyReplacing(paths.oldSettings, paths.newSettings, error))
        return undo();

    // The background image of an older settings version goes with it.
    if (std::FILE* settings = std::fopen(paths.newSettings.c_str(), "r")) {
        FileCloser closer {settings};
        const long version = ReadSettingsVersion(settings);
        const std::string& source = version == 4 ? paths.oldBackground4 : paths.oldBackground3;
        if (version <= 4 && RestorerFileExists(source) && !CopyReplacing(source, paths.newBackground, error))
            return undo();
    }

    lines[kSettingsFileLine - 1] = "Settings File=" + paths.newSettings;
    if (!WriteConfigFile(paths.newConfig, lines, error))
        return undo();
    return 0;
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
    // The capture program's folder may not exist yet on a machine where it never ran.
    std::error_code ec;
    fs::create_directories(fs::path(paths.newConfig).parent_path(), ec);
    if (!CopyReplacing(paths.oldConfig, paths.newConfig, error))
        return fail();
    // The old configuration goes last: while it is there, a run starts from it again.
    if (RestoreSettings(paths, error) != 0)
        return fail();
    if (!fs::remove(paths.oldConfig, ec) || ec) {
        error = "Cannot remove " + paths.oldConfig + ": " + (ec ? ec.message() : "unknown error");
        return fail();
    }
    return 0;
}

}  // namespace restorer
