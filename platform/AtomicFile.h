#pragma once
// The one way user data replaces a file: the bytes go to a temporary file in the target's
// folder, which is synced, renamed over the target, and the folder synced so the rename lasts.
// A failed or abandoned write removes the temporary file and leaves the previous file whole,
// so a failed or killed save never destroys it. The new file keeps the old file's permission
// bits; a file that did not exist gets newFileMode (by default 0666 less the umask). A symbolic
// link is followed: the regular file it names is replaced and the link stays. Only a regular file
// (or no file) is ever replaced: a name that is, or links to, a device, a FIFO, a socket or a
// folder is refused before anything is written.
//
// A writer killed before the rename cannot remove its temporary file, so the temporary files are
// named ".<target name>.partial.<writer's process id>.XXXXXX" beside the target, and Open removes
// those of the same target whose writer no longer runs. A target's name too long for that to fit
// the folder's limit for a name is cut and followed by "~" and a hash of the whole name.
//
// A library that opens files by name and writes through its own buffer (matio, libxlsxwriter)
// writes to TempPath() instead; the buffered writes may fail unseen, so Commit then takes a check
// that must find the file complete before anything is replaced.
//
// Plain C++ and POSIX, no Qt; nothing throws.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class AtomicFileStatus {
    Ok = 0,
    CannotCreate = 1,  // no temporary file could be made in the target's folder
    CannotWrite = 2,  // a write or the sync failed
    CannotClose = 3,
    CannotReplace = 4,  // the rename over the target failed
    NotRegularFile = 5,  // the target is there but no regular file; nothing was written
};

// Why a write failed, for a message after the file's name: the system's text, or "it is not a
// regular file".
std::string AtomicFileErrorText(AtomicFileStatus status, int errorNumber);

class AtomicFile {
public:
    // newFileMode that stands for 0666 less the process's umask.
    static constexpr int kDefaultMode = -1;

    AtomicFile() = default;
    // A file still open is abandoned.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file for path (abandoning one still open).
    [[nodiscard]] AtomicFileStatus Open(const std::string& path, int newFileMode = kDefaultMode);
    bool IsOpen() const { return m_fd >= 0; }
    // The temporary file's descriptor, for callers that write through their own buffer.
    int Descriptor() const { return m_fd; }
    // Writes all bytes, retrying short writes and EINTR; false on an error (see ErrorNumber).
    [[nodiscard]] bool Write(const void* data, size_t size);
    // Syncs and closes the temporary file and renames it over the target; on any failure the
    // temporary file is removed. The file is closed afterwards either way.
    [[nodiscard]] AtomicFileStatus Commit();

    // The temporary file's name, for a library that writes the file by name (empty when not
    // open). The descriptor stays open meanwhile, for the sync and the check.
    const std::string& TempPath() const { return m_tempPath; }
    // Tells whether the file a library wrote is complete: gets a descriptor to read it and its size.
    using CompleteCheck = std::function<bool(int fd, int64_t size)>;
    // Commit for a file a library wrote at TempPath(): the name must still be the file Open made,
    // the file is synced, and check must find it complete; only then is it renamed over the
    // target as Commit does. A file the check finds short fails with CannotWrite and the reason the
    // disk gives now for writing on (ENOSPC, EFBIG, ...), EIO when it gives none.
    [[nodiscard]] AtomicFileStatus Commit(const CompleteCheck& check);
    // Closes and removes the temporary file; the target is untouched.
    void Abandon();

    // errno of the last failure, 0 when there was none.
    int ErrorNumber() const { return m_errno; }

private:
    AtomicFileStatus Finish(AtomicFileStatus status);

    int m_fd = -1;
    bool m_fullDisk = false;  // opened while the full-disk test switch was on
    int m_errno = 0;
    std::string m_target;  // the file the rename replaces (symlinks resolved)
    std::string m_tempPath;
};

// Writes all bytes to fd, retrying short writes and EINTR: 0, or errno of the failure (EIO for a
// write that took nothing).
[[nodiscard]] int WriteAll(int fd, const void* data, size_t size);

// The fixed part of a temporary file's name, between the target's name and the process id.
inline constexpr const char* kAtomicFileMarker = "partial";

// Removes the temporary files that writers of path (its link followed, as Open does) left when
// they were killed before their rename; Open does it for the file it replaces, this serves a run
// that finds a file already done and does not replace it.
void RemoveAtomicFileLeftovers(const std::string& path);

// For tests: while on, temporary files write to /dev/full, so every write fails with ENOSPC
// as on a full file system; a file a library wrote by name counts as cut short by it.
void SetAtomicFileFullDiskForTesting(bool on);

// The whole file in one call. errorNumber, when given, receives errno of a failure.
[[nodiscard]] AtomicFileStatus WriteFileAtomically(const std::string& path, std::string_view bytes,
                                                   int newFileMode = AtomicFile::kDefaultMode,
                                                   int* errorNumber = nullptr);

enum class CopyFileStatus {
    Ok = 0,
    CannotRead = 1,  // the source could not be opened or read
    CannotWrite = 2,  // the atomic writer failed; the target is as it was
    Stopped = 3,  // progress asked to stop; the target is as it was
};

// Writes what the descriptor in holds, from its position to its end, to out block by block, so
// memory stays bounded whatever its size; out stays open for more. copied, when given, receives
// the bytes written; errorNumber and progress as for CopyFileAtomically. After a failure out is
// best abandoned.
[[nodiscard]] CopyFileStatus CopyInto(AtomicFile& out, int in, int* errorNumber = nullptr,
                                      const std::function<bool(size_t bytes)>& progress = {},
                                      uint64_t* copied = nullptr);

// Copies the file at from over to through the atomic writer, block by block, so a failed or
// stopped copy leaves the target as it was and no piece of the source behind. newFileMode as for
// AtomicFile::Open. progress, when given, gets each block's byte count and stops the copy by
// returning false. errorNumber, when given, receives errno of a failure.
[[nodiscard]] CopyFileStatus CopyFileAtomically(const std::string& from, const std::string& to,
                                                int newFileMode = AtomicFile::kDefaultMode,
                                                int* errorNumber = nullptr,
                                                const std::function<bool(size_t bytes)>& progress = {});

}  // namespace platform
