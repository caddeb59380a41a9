#include "records/OutputFileGuard.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The process's umask without changing it (umask() itself is not thread-safe).
mode_t CurrentUmask()
{
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows a chain of symlinks so the rename replaces the file they point to.
std::string ResolveTarget(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(current.c_str(), buf, sizeof buf - 1);
        if (n <= 0)
            return current;
        std::string link(buf, static_cast<size_t>(n));
        current = link[0] == '/' ? link : FolderOf(current) + "/" + link;
    }
    return current;
}

}  // namespace

OutputFileGuard::OutputFileGuard() = default;

OutputFileGuard::~OutputFileGuard()
{
    // Still open means Close() was not called since the last Open().
    if (m_fd >= 0)
        Abandon();
}

void OutputFileGuard::Abandon()
{
    m_sink.Discard();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_sink.Reset(-1);
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

bool OutputFileGuard::Open(const std::string& path)
{
    if (m_fd >= 0 && !Close())
        return false;
    m_path = path;
    m_error.clear();
    m_kept = false;
    m_sink.Reset(-1);
    m_target = ResolveTarget(path);

    std::string templ = FolderOf(m_target) + "/." + NameOf(m_target) + ".XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        m_error = "Cannot create a file in the folder of " + path + ": " + std::strerror(errno);
        m_sink.SetFailed();
        return false;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // mkstemp creates 0600; give the file the mode the target has (or would get).
    struct stat st;
    mode_t mode = ::stat(m_target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    ::fchmod(fd, mode);
    m_fd = fd;
    m_tempPath = name.data();
    m_sink.Reset(fd);
    return m_sink.Good();
}

bool OutputFileGuard::Close()
{
    m_kept = true;
    std::string path = m_path;
    m_path.clear();
    if (m_fd < 0)
        return false;
    bool ok = m_sink.Flush();
    if (!ok)
        m_error = "Cannot write " + path + ": " + std::strerror(errno);
    if (ok && ::fsync(m_fd) != 0) {
        ok = false;
        m_error = "Cannot write " + path + ": " + std::strerror(errno);
    }
    if (::close(m_fd) != 0 && ok) {
        ok = false;
        m_error = "Cannot close " + path + ": " + std::strerror(errno);
    }
    m_fd = -1;
    m_sink.Reset(-1);
    if (ok && ::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        ok = false;
        m_error = "Cannot replace " + path + ": " + std::strerror(errno);
    }
    if (!ok) {
        m_sink.SetFailed();
        ::unlink(m_tempPath.c_str());
    } else {
        // Make the rename itself durable.
        int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    m_tempPath.clear();
    return ok;
}
