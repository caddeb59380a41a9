#include "platform/PathKinds.h"

#include <sys/stat.h>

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

bool IsFolder(const char* path)
{
    struct stat st { };
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFolder(const std::string& path) { return IsFolder(path.c_str()); }

}  // namespace platform
