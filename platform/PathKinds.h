#pragma once
// What a path names, asked three different ways; each caller picks the question it means.
#include <string>

namespace platform {

// A regular file (links followed): something a loader can open and read.
[[nodiscard]] bool IsRegularFile(const std::string& path);
// Anything but a folder (links followed): a program, a device, a regular file.
[[nodiscard]] bool IsNonFolderEntry(const char* path);
[[nodiscard]] bool IsNonFolderEntry(const std::string& path);
// The name is taken (links not followed, so a dangling link counts): a save must not overwrite it.
[[nodiscard]] bool PathEntryExists(const std::string& path);
// Why the file cannot be opened for reading: errno of the attempt (EISDIR for a folder), 0 when
// it can.
[[nodiscard]] int ReadOpenError(const std::string& path);
// An existing folder (links followed).
[[nodiscard]] bool IsFolder(const char* path);
[[nodiscard]] bool IsFolder(const std::string& path);

}  // namespace platform
