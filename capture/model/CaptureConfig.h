#pragma once
// "Config.txt" beside the capture program: the external equipment, the recording, archive and
// update folders, the video library's preview placement, the video size, the settings file, the
// layout type with the normal window placement and the icon size. Seventeen "key=value" lines.
//
// Values are taken after the first "=" (keys never hold one, folders may). Readers accept CRLF;
// the file is written with LF through a temporary file and a rename, so a failed write keeps the
// previous file.
#include <cstdio>
#include <string>

struct CaptureConfig {
    std::string equipment;
    std::string recordingFolder;
    std::string archiveFolder;
    std::string updateFolder;
    int previewWidth = 0, previewHeight = 0, previewX = 0, previewY = 0;
    int videoSizeMode = 0;  // 0 Full, 1 Rational
    std::string settingsFile;
    bool shrunkLayout = false;
    int normalX = 0, normalY = 0, normalWidth = 640, normalHeight = 480;
    bool largeIcons = true;
    bool operator==(const CaptureConfig&) const = default;
};

inline constexpr const char* kConfigFileName = "Config.txt";

// The six equipment texts in the equipment dialog's order.
inline constexpr const char* kEquipmentTypes[6] = {
    "Zentor HNQ",
    "Zentor Archivon 2.3 or later + Q-NODE",
    "Other equipment controlling Capture",
    "Zentor Archivon 2.3 or later + QBRK",
    "Zentor Archivon 2.2 or earlier",
    "Other equipment controlled by Capture",
};
// The text itself when it is one of the six (exactly), else "Zentor HNQ".
std::string ValidEquipment(const std::string& text);
// 0 when the equipment controls capture, 3 when capture controls the equipment.
int EquipmentModeOf(const std::string& validText);

// Line readers shared with the settings file: one line per call, "\r" stripped, the value after
// the first "=". A keyed read consumes its line whether or not the key is in it.
bool ReadValueLine(std::FILE* f, std::string& value);
std::string ReadKeyedValueLine(std::FILE* f, const std::string& key);
// Leading decimal digits after optional blanks and sign (strtol), clamped to int; 0 when none.
int ParseIntValue(const std::string& value);

// Refused: there, but no regular file (a FIFO, a device), unreadable or far larger than
// the 17 lines can be; reason says which. WrongVersion: its first line does not give version 2
// (another installation's file, random bytes); reason names the version, or that none is named.
// An empty file counts as Missing.
enum class ConfigReadResult { Read, Missing, WrongVersion, Refused };
// Reads the file's values into config (keys as the fixed line layout has them). Members of
// keys that do not apply keep what config held; defaults for bad placements are the caller's.
[[nodiscard]] ConfigReadResult ReadConfigFile(const std::string& path, CaptureConfig& config,
                                              std::string* reason = nullptr);
// A Config.txt refused as unreadable, or of another version, holds what the lab set, so no new
// file may take its place before it is out of the way. One that is (or links to) a regular file
// is moved aside, beside it under "Config.txt.unreadable" (or "Config.txt.unreadable-2", "-3",
// ...: never over another file); a link is moved itself, the file it names stays as it is.
// Anything else, or a file that cannot be moved, stays at its name and must not be written over.
struct UnreadableConfigOutcome {
    bool movedAside = false;  // a new Config.txt may be written
    std::string sentence;  // what became of the file, for the message that it cannot be read
};
UnreadableConfigOutcome MoveUnreadableConfigAside(const std::string& path);

// The 17 lines; false when the file cannot be replaced (the previous file stays), with
// reason saying why.
[[nodiscard]] bool WriteConfigFile(const std::string& path, const CaptureConfig& config,
                                   std::string* reason = nullptr);

// "$HOME/ZentorData/": the default recording folder and where the settings dialogs start.
std::string DefaultDataFolder();
// The background image path of a settings path: its last three characters replaced by "bin".
std::string BackgroundPathOf(const std::string& settingsPath);
bool IsAllBlanks(const std::string& text);
bool IsExistingFolder(const std::string& path);
bool PathExists(const std::string& path);
