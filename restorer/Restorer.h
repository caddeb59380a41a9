#pragma once
// Reverza: moves the capture program's configuration and settings files from an older
// installation's folder to the places the current capture program reads them from.

#include <array>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <string>

namespace restorer {

// Where each file is looked for and put. The old installation kept everything on the system
// drive; here those places sit under $HOME, in one table.
struct RestorerPaths {
    std::string oldConfig;  // ~/Zentor/Vidarra/Capture/Config.txt
    std::string newConfig;  // the capture program's folder + "Config.txt"
    std::string oldSettings;  // ~/Zentor/Vidarra/Capture/Settings.txt
    std::string newSettings;  // ~/ZentorData/Settings.txt
    std::string oldBackground4;  // ~/Zentor/Vidarra/Capture/Bgr.bin (settings version 4)
    std::string oldBackground3;  // ~/n1_mask.bin (settings versions up to 3)
    std::string newBackground;  // ~/ZentorData/Settings.bin
};

// The capture program's folder: $ZENT_HOME; else the folder of this executable (installed
// beside VidarraCapture) when writable; else $XDG_DATA_HOME/zentor/VidarraCapture/. Ends in "/".
std::string CaptureProgramFolder();

// The table above, from the environment ($HOME, $ZENT_HOME, $XDG_DATA_HOME).
RestorerPaths DefaultRestorerPaths();

constexpr int kConfigLineCount = 17;
constexpr int kSettingsFileLine = 11;  // 1-based

// The configuration as held between reading and rewriting: each line as read (with its line
// break when it had one); line 11 holds only the "Settings File" value until it is replaced.
using ConfigLines = std::array<std::string, kConfigLineCount>;

bool RestorerFileExists(const std::string& path);

// For tests: fault(path) is asked before every check (stat, lstat) of a file and every open the
// run makes to read or compare one; a non-zero errno it gives is that call's failure. Empty: none.
void SetFileCheckFault(std::function<int(const std::string& path)> fault);

// Reads the 17 lines of the configuration at path. True ("stop") when the file cannot be read
// (only a regular file is, without blocking) or when line 11 already names a settings file.
bool ReadConfigLines(const std::string& path, ConfigLines& lines);
// The same from the configuration's text.
bool ConfigLinesFrom(const std::string& text, ConfigLines& lines);

// Rewrites the configuration at path ("Version=2", then lines 2 to 17) by an atomic
// replacement. False with the reason in error when it cannot be written.
bool WriteConfigFile(const std::string& path, const ConfigLines& lines, std::string& error);

// The settings file's version: the number after the last "=" of its first line (0 without).
long ReadSettingsVersion(std::FILE* file);
// The same from the settings file's text.
long SettingsVersionOf(const std::string& text);

// The value of a "Settings File" line: the text after its last "=", without the line break;
// empty when the line is not a "Settings File" line or has no "=".
std::string ExtractSettingsFileValue(const std::string& line);

// The whole run. Prints "Restore settings..." on out. What would stop it half way (a file to
// read that is no regular file or larger than such a file can be, a file to replace that is no
// regular file, another settings file already at its place, a data folder that cannot be made)
// is found before anything changes; every copy goes through the atomic writer, and a file it
// replaces is kept beside it as "<name>.bak", or at the next free "<name>.bak2", ".bak3", ... when
// an earlier backup holding other bytes is there (never replaced). An old configuration that is
// the new one (the same file, or the new place a link to it) is restored in place and never
// removed. A failure prints its reason on err and gives 1, after taking back what the run made
// (files, backups, folders), leaving the destination files as they were and the old configuration
// where it was, so that a later run does the whole job. A run after one that was killed or failed
// part-way keeps what that run already put in place exactly as this one would write it, finishes
// the rest and clears the temporary files killed writers left; after one that restored everything
// but could not remove the old configuration it only removes it. The quiet stops give 0.
int RestoreCaptureFiles(const RestorerPaths& paths, std::ostream& out, std::ostream& err);

}  // namespace restorer
