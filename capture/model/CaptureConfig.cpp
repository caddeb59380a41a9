/*
 * Turns the settings into a fixed sequence of lines and back, where a line's position matters as
 * well as its key. ReadConfigFile loads the file into memory, checks the version on the first
 * line, then takes one line per value in the order WriteConfigFile puts them, so the two must
 * change together. Outcomes other than Read return before the caller's config is touched. For a
 * file that cannot be used, MoveUnreadableConfigAside tries to free the name and reports whether a
 * new file may be written there.
 */
#include "capture/model/CaptureConfig.h"

#include "platform/AtomicFile.h"
#include "platform/PathKinds.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

std::string ValidEquipment(const std::string& text)
{
    for (const char* e : kEquipmentTypes) {
        if (text == e)
            return text;
    }
    return kEquipmentTypes[0];
}

int EquipmentModeOf(const std::string& validText)
{
    // The table's order carries the meaning: entries 0 to 2 give 0 and entries 3 to 5 give 3, so
    // reordering it changes the modes.
    for (int i = 0; i < 6; ++i) {
        if (validText == kEquipmentTypes[i])
            return i < 3 ? 0 : 3;
    }
    return 0;
}

namespace {

constexpr size_t kMaxLineLength = 2999;

// One line; what lies beyond 2999 characters is dropped. False at the end of the file.
bool ReadLine(std::FILE* f, std::string& line)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        // Set even for a bare newline, so a blank line is told apart from the end of the file.
        any = true;
        if (c == '\n')
            break;
        // Characters past the limit are still consumed, so the next call starts at the next line
        // and not in the middle of this one.
        if (line.size() < kMaxLineLength)
            line += static_cast<char>(c);
    }
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

std::string ValueOf(const std::string& line)
{
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// A text value as far as "key=value" fits in one line: a line whose "=" comes before its key can
// hold a longer value than the file's own line for that key, which would come back cut.
std::string ConfigText(std::FILE* f, const std::string& key)
{
    std::string value = ReadKeyedValueLine(f, key);
    // The 1 is for the "=": with the key "Equipment" (9 characters) a value may have 2999 - 9 - 1
    // = 2989.
    const size_t room = kMaxLineLength - key.size() - 1;
    if (value.size() > room)
        value.resize(room);
    return value;
}

// Why a first line that does not give version 2 is not read: its version when it names one
// plainly, else that it names none (random bytes, a damaged line), never its bytes themselves.
std::string ForeignVersionReason(const std::string& firstLine)
{
    static const std::string kKey = "Version=";
    if (firstLine.compare(0, kKey.size(), kKey) == 0) {
        std::string value = firstLine.substr(kKey.size());
        // For a value of blanks only, npos erases it all; below, npos + 1 wraps to 0 and erases
        // nothing more.
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        const size_t sign = value.starts_with('-') ? 1 : 0;
        // A lone "-" fails the size test, and the limit of 10 characters keeps a long run of
        // digits out of the message.
        if (value.size() > sign && value.size() <= 10 &&
            value.find_first_not_of("0123456789", sign) == std::string::npos)
            return "version " + value + " is not known";
    }
    return "its first line names no version";
}

}  // namespace

bool ReadValueLine(std::FILE* f, std::string& value)
{
    std::string line;
    const bool read = ReadLine(f, line);
    value = read ? ValueOf(line) : std::string();
    return read;
}

std::string ReadKeyedValueLine(std::FILE* f, const std::string& key)
{
    std::string line;
    // A missing line, a line without the key and an empty value all give "", which ParseIntValue
    // turns into 0.
    if (!ReadLine(f, line) || line.find(key) == std::string::npos)
        return "";
    return ValueOf(line);
}

int ParseIntValue(const std::string& value)
{
    errno = 0;
    // strtol itself stops at the limits of long when the digits overflow, so the clamp below also
    // covers numbers of any length.
    const long v = std::strtol(value.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

ConfigReadResult ReadConfigFile(const std::string& path, CaptureConfig& c, std::string* reason)
{
    // 17 lines of at most 3000 characters: anything larger is no Config.txt (a link to
    // /dev/zero would never end), and a FIFO is refused without waiting for a writer.
    constexpr size_t kMaxConfigFileSize = 64 * 1024;
    std::string bytes;
    const platform::ReadFileStatus status = platform::ReadRegularFile(path, kMaxConfigFileSize, bytes, reason);
    if (status == platform::ReadFileStatus::Missing)
        return ConfigReadResult::Missing;
    if (status != platform::ReadFileStatus::Ok)
        return ConfigReadResult::Refused;
    // An empty file holds nothing of the lab's: as good as none.
    if (bytes.empty())
        return ConfigReadResult::Missing;
    // The stream reads straight from bytes, which must therefore stay alive and unchanged until
    // fclose.
    std::FILE* f = ::fmemopen(bytes.data(), bytes.size(), "r");
    if (!f) {
        if (reason)
            *reason = std::strerror(errno);
        return ConfigReadResult::Refused;
    }
    std::string first;
    ReadLine(f, first);
    if (ParseIntValue(ValueOf(first)) != 2) {
        std::fclose(f);
        if (reason)
            *reason = ForeignVersionReason(first);
        return ConfigReadResult::WrongVersion;
    }
    // Each call below consumes exactly one line, so leaving out or swapping a read would shift the
    // keys after it.
    c.equipment = ConfigText(f, "Equipment");
    c.recordingFolder = ConfigText(f, "Recording Dir");
    c.archiveFolder = ConfigText(f, "Archive Dir");
    c.updateFolder = ConfigText(f, "Update Dir");
    c.previewWidth = ParseIntValue(ReadKeyedValueLine(f, "Preview W"));
    c.previewHeight = ParseIntValue(ReadKeyedValueLine(f, "Preview H"));
    c.previewX = ParseIntValue(ReadKeyedValueLine(f, "Preview X"));
    c.previewY = ParseIntValue(ReadKeyedValueLine(f, "Preview Y"));
    const std::string size = ReadKeyedValueLine(f, "Video Size");
    // A missing value counts as Full, while an unknown text leaves the mode config already had.
    if (size.empty() || size == "Full")
        c.videoSizeMode = 0;
    else if (size == "Rational")
        c.videoSizeMode = 1;
    c.settingsFile = ConfigText(f, "Settings File");
    c.shrunkLayout = ReadKeyedValueLine(f, "Layout Type") == "Shrinked";
    c.normalX = ParseIntValue(ReadKeyedValueLine(f, "Normal Main X"));
    c.normalY = ParseIntValue(ReadKeyedValueLine(f, "Normal Main Y"));
    c.normalWidth = ParseIntValue(ReadKeyedValueLine(f, "Normal Main W"));
    c.normalHeight = ParseIntValue(ReadKeyedValueLine(f, "Normal Main H"));
    // One value not above 0, such as that of a missing line, discards all four: 0, 50, 800, 600
    // becomes 0, 0, 640, 480.
    if (c.normalX <= 0 || c.normalY <= 0 || c.normalWidth <= 0 || c.normalHeight <= 0) {
        c.normalX = 0;
        c.normalY = 0;
        c.normalWidth = 640;
        c.normalHeight = 480;
    }
    // Anything but "Large", a missing line included, gives small icons, although the struct starts
    // with large ones.
    c.largeIcons = ReadKeyedValueLine(f, "Expanded Wnd Icon Size") == "Large";
    std::fclose(f);
    return ConfigReadResult::Read;
}

UnreadableConfigOutcome MoveUnreadableConfigAside(const std::string& path)
{
    constexpr const char* kNotKept =
        "the folders, the equipment and the settings file chosen are not kept when the program ends.";
    UnreadableConfigOutcome out;
    if (!platform::IsRegularFile(path)) {
        out.sentence = std::string("It is left as it is, and ") + kNotKept;
        return out;
    }
    // Starting with EEXIST lets the loop begin; it goes on only while the name tried is taken, and
    // another error ends it at once.
    int error = EEXIST;
    for (int n = 1; n <= 999 && error == EEXIST; ++n) {
        const std::string aside = path + ".unreadable" + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (platform::MoveFileNoReplace(path, aside)) {
            out.movedAside = true;
            out.sentence = "It is kept as \"" + aside +
                "\", and a new one is written with the default folders, equipment and settings file.";
            return out;
        }
        // Saved right after the failed move, before another call can change errno.
        error = errno;
    }
    out.sentence = "It cannot be moved aside (" + std::string(std::strerror(error)) + "), so it is left as it is, and " +
        kNotKept;
    return out;
}

bool WriteConfigFile(const std::string& path, const CaptureConfig& c, std::string* reason)
{
    std::string text = "Version=2\n";
    // Adds to text in call order, so the order of the calls below is the file's layout.
    auto line = [&text](const char* key, const std::string& value) {
        text += std::string(key) + "=" + value + "\n";
    };
    line("Equipment", c.equipment);
    line("Recording Dir", c.recordingFolder);
    line("Archive Dir", c.archiveFolder);
    line("Update Dir", c.updateFolder);
    line("Preview W", std::to_string(c.previewWidth));
    line("Preview H", std::to_string(c.previewHeight));
    line("Preview X", std::to_string(c.previewX));
    line("Preview Y", std::to_string(c.previewY));
    line("Video Size", c.videoSizeMode == 1 ? "Rational" : "Full");
    line("Settings File", c.settingsFile);
    line("Layout Type", c.shrunkLayout ? "Shrinked" : "Normal");
    line("Normal Main X", std::to_string(c.normalX));
    line("Normal Main Y", std::to_string(c.normalY));
    line("Normal Main W", std::to_string(c.normalWidth));
    line("Normal Main H", std::to_string(c.normalHeight));
    line("Expanded Wnd Icon Size", c.largeIcons ? "Large" : "Small");
    int error = 0;
    const platform::AtomicFileStatus status =
        platform::WriteFileAtomically(path, text, platform::AtomicFile::kDefaultMode, &error);
    if (status != platform::AtomicFileStatus::Ok && reason)
        *reason = platform::AtomicFileErrorText(status, error);
    return status == platform::AtomicFileStatus::Ok;
}

std::string DefaultDataFolder()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives "/tmp", so folder is never empty and back() is valid.
    // "/home/lab" becomes "/home/lab/ZentorData/".
    std::string folder = home && *home ? home : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder + "ZentorData/";
}

std::string BackgroundPathOf(const std::string& settingsPath)
{
    // With fewer than three characters the unsigned subtraction below would wrap. "arena.set"
    // becomes "arena.bin"; no dot is looked for.
    if (settingsPath.size() < 3)
        return settingsPath;
    return settingsPath.substr(0, settingsPath.size() - 3) + "bin";
}

bool IsAllBlanks(const std::string& text)
{
    // Empty text counts as blank, a tab does not.
    for (char c : text) {
        if (c != ' ')
            return false;
    }
    return true;
}

bool IsExistingFolder(const std::string& path)
{
    struct stat st { };
    // stat follows links, so a link to a folder counts as a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path)
{
    struct stat st { };
    // A link whose target is gone counts as absent, since stat looks at the target.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
