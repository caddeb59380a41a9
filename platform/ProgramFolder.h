#pragma once
// Where a program keeps what it writes "beside the program".
#include <string>

namespace platform {

// Full path of the running executable (from /proc/self/exe); "" when unknown.
std::string ExecutablePath();
// Folder of the executable, ending in "/"; "" when unknown.
std::string ExecutableFolder();
// $ZENT_HOME/ when ZENT_HOME is set, else the executable's folder when writable, else
// $XDG_DATA_HOME/zentor/<programName>/ (created). Always ends in exactly one "/".
std::string ProgramFolder(const std::string& programName);

// Read-only files delivered with a program (Manual/, Sounds/): <folder><relativePath> when it
// exists, else <parent of folder>share/<programName>/<relativePath> when that exists, else the
// first form. folder ends in "/"; the one-folder form uses the executable's folder.
std::string FindProgramDataFile(const std::string& folder, const std::string& programName,
                                const std::string& relativePath);
std::string FindProgramDataFile(const std::string& programName, const std::string& relativePath);

// Creates a folder and its parents (mode for the new ones); true when it exists afterwards.
// Otherwise `error` (when given) gets the system's reason (errno) of the step that failed.
bool MakeFolders(const std::string& path, unsigned mode = 0755, int* error = nullptr);

}  // namespace platform
