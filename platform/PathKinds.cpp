#include "platform/PathKinds.h"

#include <cerrno>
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st { };
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    return error;
}

bool IsFolder(const char* path)
{
    struct stat st { };
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFolder(const std::string& path) { return IsFolder(path.c_str()); }

}  // namespace platform
