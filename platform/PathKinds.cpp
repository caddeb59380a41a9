/*
 * Answers what a path names through stat calls, and opens, reads and moves files without blocking
 * on special files or replacing existing ones. ReadRegularFile gets its descriptor from
 * OpenRegularFileForReading, so type checks come before any byte is read. Failures travel as errno
 * values, which the reader turns into a status and a text.
 */
#include "platform/PathKinds.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsRegularFile(const std::string& path)
{
    struct stat st { };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsNonFolderEntry(const char* path)
{
    struct stat st { };
    return path && *path && ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsNonFolderEntry(const std::string& path) { return IsNonFolderEntry(path.c_str()); }

bool PathEntryExists(const std::string& path)
{
    struct stat st { };
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

int ReadOpenError(const std::string& path)
{
    if (path.empty())
        return ENOENT;
    // O_NOCTTY keeps a terminal opened by this probe from becoming the program's controlling
    // terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st { };
    // Opening a folder read-only succeeds, so only the fstat on the descriptor can tell it from a
    // readable file.
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    return error;
}

int OpenRegularFileForReading(const std::string& path, int* errorNumber)
{
    auto fail = [errorNumber](int error) {
        if (errorNumber)
            *errorNumber = error;
        return -1;
    };
    if (path.empty())
        return fail(ENOENT);
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    // The type is taken from the open descriptor, not from the path again, so the file checked is
    // the file later read even if the name is replaced in between. O_NONBLOCK is then cleared,
    // since callers expect ordinary blocking reads.
    struct stat st { };
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1)
        error = errno;
    if (error != 0) {
        ::close(fd);
        return fail(error);
    }
    if (errorNumber)
        *errorNumber = 0;
    return fd;
}

ReadFileStatus ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string* reason)
{
    bytes.clear();
    auto refuse = [reason](std::string why) {
        if (reason)
            *reason = std::move(why);
        return ReadFileStatus::Refused;
    };
    int error = 0;
    const int fd = OpenRegularFileForReading(path, &error);
    if (fd < 0) {
        // A missing file gets its own status, so callers can tell it from one that exists but is
        // refused.
        if (error == ENOENT) {
            if (reason)
                *reason = std::strerror(error);
            return ReadFileStatus::Missing;
        }
        return refuse(error == EINVAL || error == EISDIR ? "it is not a regular file" : std::strerror(error));
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return refuse(std::strerror(error));
    }
    // The sign is tested first, because a negative size cast to unsigned would become huge.
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return refuse("it is larger than " + std::to_string(maxBytes) + " bytes");
    }
    // One byte more than the limit tells a file that grew meanwhile from one that fits.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            bytes.clear();
            return refuse(std::strerror(error));
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
        // A full buffer within the limit means the file outgrew its reported size. A file reported
        // as 100 bytes starts with 101; filling those doubles the buffer to 202, and so on up to
        // maxBytes + 1. Filling that last byte ends the loop and leads to the refusal below.
        if (got == bytes.size() && got <= maxBytes)
            bytes.resize(std::min(maxBytes + 1, bytes.size() * 2));
    }
    ::close(fd);
    if (got > maxBytes) {
        bytes.clear();
        return refuse("it is larger than " + std::to_string(maxBytes) + " bytes");
    }
    bytes.resize(got);
    if (reason)
        reason->clear();
    return ReadFileStatus::Ok;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These errors mean the flag is not supported here; any other, such as EEXIST, is the final
    // answer and stays in errno.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // File systems without the flag: a hard link fails on an existing target just the same.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    // Both names exist at this point. If the old one cannot be removed, the new one is taken back
    // so the file keeps its single old name, and errno is saved because that second unlink may
    // change it.
    if (::unlink(from.c_str()) != 0) {
        const int saved = errno;
        ::unlink(to.c_str());
        errno = saved;
        return false;
    }
    return true;
}

bool IsFolder(const char* path)
{
    struct stat st { };
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFolder(const std::string& path) { return IsFolder(path.c_str()); }

}  // namespace platform
