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
// it can. Never blocks on a FIFO or a device.
[[nodiscard]] int ReadOpenError(const std::string& path);

// The programs' own files (settings, layouts, the key store) are read only when they are regular
// files: a FIFO nobody writes to would block the program, a device like /dev/zero never ends.
enum class ReadFileStatus {
    Ok = 0,
    Missing = 1,  // no such file (ENOENT): callers usually start from their defaults
    Refused = 2,  // there, but not readable, not a regular file or larger than the limit
};
// Opens path for reading without blocking (links followed); -1 with errorNumber set when it
// cannot be opened or is no regular file (EISDIR for a folder, EINVAL for anything else). The
// descriptor returned blocks as usual and closes on exec.
[[nodiscard]] int OpenRegularFileForReading(const std::string& path, int* errorNumber = nullptr);
// Reads the whole regular file into bytes when it has at most maxBytes. reason, when given,
// receives why it was refused ("it is not a regular file", "it is larger than 65536 bytes", or
// the system's text).
[[nodiscard]] ReadFileStatus ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes,
                                             std::string* reason = nullptr);
// Renames without ever replacing an existing entry (a link at from is moved itself); false with
// errno set (EEXIST when the target exists).
[[nodiscard]] bool MoveFileNoReplace(const std::string& from, const std::string& to);
// An existing folder (links followed).
[[nodiscard]] bool IsFolder(const char* path);
[[nodiscard]] bool IsFolder(const std::string& path);

}  // namespace platform
