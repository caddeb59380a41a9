/*
 * Works out where the program keeps its own files and where its data files lie. ProgramFolder
 * tries the environment override, then a writable executable folder, then a per-user data folder,
 * creating the first or last as needed through MakeFolders. FindProgramDataFile looks beside the
 * executable and then in a share folder. Folder results end in "/", so names can be appended
 * directly.
 */
#include "platform/ProgramFolder.h"

#include "platform/PathKinds.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// "/opt/data//" becomes "/opt/data/", "/" stays as it is, and an empty path becomes "/".
std::string WithOneSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path != "/")
        path += '/';
    return path;
}

}  // namespace

std::string ExecutablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink neither ends the text with a zero nor reports truncation, so a completely
        // filled buffer counts as cut off and is tried again at double size, up to 1 MiB.
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        if (buffer.size() >= (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string ExecutableFolder()
{
    std::string path = ExecutablePath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

bool MakeFolders(const std::string& path, unsigned mode, int* error)
{
    auto failed = [error](int why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.empty())
        return failed(ENOENT);
    std::string partial;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        // For "/a/b" the prefixes are "", "/a" and "/a/b"; the empty one is skipped.
        partial = path.substr(0, next);
        if (!partial.empty() && !IsFolder(partial)) {
            // EEXIST is let through because another process may have just made the folder; the
            // check after the loop decides whether it really is one.
            if (::mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
                return failed(errno);
        }
        pos = next + 1;
    }
    if (IsFolder(path))
        return true;
    // Something else stands at the name, or the folder cannot be looked at.
    struct stat st { };
    return failed(::stat(path.c_str(), &st) == 0 ? ENOTDIR : errno);
}

std::string ProgramFolder(const std::string& programName)
{
    if (const char* home = std::getenv("ZENT_HOME"); home && *home) {
        std::string folder = WithOneSlash(home);
        // The result is ignored: the name is returned even when the folder could not be made, so
        // callers meet the error when they use it.
        MakeFolders(folder);
        return folder;
    }
    std::string exeFolder = ExecutableFolder();
    if (!exeFolder.empty() && ::access(exeFolder.c_str(), W_OK) == 0)
        return exeFolder;

    std::string dataHome;
    // A relative value is passed over, as it would depend on the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        dataHome = xdg;
    } else {
        const char* home = std::getenv("HOME");
        dataHome = std::string(home && *home ? home : "") + "/.local/share";
    }
    // With XDG_DATA_HOME "/home/u/data" and the program name "viewer" this ends as
    // "/home/u/data/zentor/viewer/".
    std::string folder = WithOneSlash(dataHome) + "zentor/";
    if (!programName.empty())
        folder += programName + "/";
    // Folders created here are open to their owner alone; existing ones keep their mode.
    MakeFolders(folder, 0700);
    return folder;
}

std::string FindProgramDataFile(const std::string& folder, const std::string& programName,
                                const std::string& relativePath)
{
    // Also the answer when nothing is found, so a caller's error can name this path.
    const std::string beside = folder + relativePath;
    if (folder.empty())
        return beside;
    struct stat st { };
    if (::stat(beside.c_str(), &st) == 0)
        return beside;
    // An installed program: <prefix>/bin/<program> with its data in <prefix>/share/<program>/.
    std::string parent = folder;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    // Trailing slashes had to go first, or this would find the folder's own end. "/usr/bin/" gives
    // the parent "/usr/", and "help.txt" of "viewer" is then sought at
    // "/usr/share/viewer/help.txt".
    const size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? std::string() : parent.substr(0, slash + 1);
    if (!parent.empty() && !programName.empty()) {
        const std::string shared = parent + "share/" + programName + "/" + relativePath;
        if (::stat(shared.c_str(), &st) == 0)
            return shared;
    }
    return beside;
}

std::string FindProgramDataFile(const std::string& programName, const std::string& relativePath)
{
    return FindProgramDataFile(ExecutableFolder(), programName, relativePath);
}

}  // namespace platform
