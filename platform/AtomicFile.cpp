#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::atomic<bool> g_fullDisk {false};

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

// The longest name the folder takes (NAME_MAX where it does not say).
size_t NameLimitOf(const std::string& folder)
{
    errno = 0;
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// The digits a process id may take in a temporary file's name (as WriterOf reads them).
constexpr size_t kPidDigits = 9;

// ".<name>.partial." : the part of a temporary file's name before the process id. Where the whole
// name would not fit the folder's limit with the longest process id and mkstemp's six characters,
// the target's name is cut (at a character's start) and a hash of the whole name follows it, so
// that the prefix stays the target's own and always gives the same name for the leftovers' clean-up.
std::string TempPrefixOf(const std::string& name, size_t nameLimit)
{
    const std::string marker = "." + std::string(kAtomicFileMarker) + ".";
    const size_t fixed = 1 + marker.size() + kPidDigits + 7;  // the leading dot; ".XXXXXX"
    const size_t room = nameLimit > fixed ? nameLimit - fixed : 0;
    if (name.size() <= room)
        return "." + name + marker;
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    char tag[10];
    std::snprintf(tag, sizeof tag, "~%08x", hash);
    size_t cut = room > 9 ? room - 9 : 0;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return "." + name.substr(0, cut) + tag + marker;
}

// The writer's process id in a temporary file name of the prefix, 0 when the name is not one.
pid_t WriterOf(const std::string& entry, const std::string& prefix)
{
    if (entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const size_t dot = entry.find('.', prefix.size());
    // Digits, a dot, then the six characters mkstemp chose.
    if (dot == std::string::npos || dot == prefix.size() || dot - prefix.size() > 9 ||
        entry.size() != dot + 7)
        return 0;
    long pid = 0;
    for (size_t i = prefix.size(); i < dot; ++i) {
        if (entry[i] < '0' || entry[i] > '9')
            return 0;
        pid = pid * 10 + (entry[i] - '0');
    }
    return static_cast<pid_t>(pid);
}

// Removes the temporary files of target left by writers that were killed before their rename.
// A writer still running (or a process that now has its id) keeps its file.
void RemoveLeftovers(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string prefix = TempPrefixOf(NameOf(target), NameLimitOf(folder));
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> dead;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t pid = WriterOf(name, prefix);
        if (pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid, 0) == -1 && errno == ESRCH)
            dead.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : dead) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str());
    }
}

}  // namespace

void SetAtomicFileFullDiskForTesting(bool on) { g_fullDisk = on; }

void RemoveAtomicFileLeftovers(const std::string& path) { RemoveLeftovers(ResolveTarget(path)); }

int WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

std::string AtomicFileErrorText(AtomicFileStatus status, int errorNumber)
{
    if (status == AtomicFileStatus::NotRegularFile)
        return "it is not a regular file";
    return errorNumber ? std::strerror(errorNumber) : "the file could not be written";
}

AtomicFile::~AtomicFile() { Abandon(); }

AtomicFileStatus AtomicFile::Open(const std::string& path, int newFileMode)
{
    Abandon();
    m_errno = 0;
    m_target = ResolveTarget(path);
    // Renaming over a device node or a FIFO would replace it with a plain file (a settings link
    // to /dev/urandom once took the machine's random device away); a folder cannot be replaced.
    struct stat existing;
    if (::stat(m_target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        m_errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return AtomicFileStatus::NotRegularFile;
    }
    RemoveLeftovers(m_target);
    const std::string folder = FolderOf(m_target);
    const std::string templ = folder + "/" + TempPrefixOf(NameOf(m_target), NameLimitOf(folder)) +
        std::to_string(::getpid()) + ".XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        m_errno = errno;
        return AtomicFileStatus::CannotCreate;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // mkstemp creates 0600; give the file the mode the target has (or would get).
    struct stat st;
    mode_t mode;
    if (::stat(m_target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    else if (newFileMode >= 0)
        mode = static_cast<mode_t>(newFileMode);
    else
        mode = 0666 & ~CurrentUmask();
    ::fchmod(fd, mode);
    m_fullDisk = g_fullDisk;
    if (m_fullDisk) {
        // The temporary file stays in place (so it is removed as usual); only its writes fail.
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full >= 0) {
            ::dup3(full, fd, O_CLOEXEC);
            ::close(full);
        }
    }
    m_fd = fd;
    m_tempPath = name.data();
    return AtomicFileStatus::Ok;
}

bool AtomicFile::Write(const void* data, size_t size)
{
    if (m_fd < 0)
        return false;
    if (const int error = WriteAll(m_fd, data, size)) {
        m_errno = error;
        return false;
    }
    return true;
}

AtomicFileStatus AtomicFile::Commit()
{
    if (m_fd < 0)
        return AtomicFileStatus::CannotWrite;
    AtomicFileStatus status = AtomicFileStatus::Ok;
    if (::fsync(m_fd) != 0) {
        m_errno = errno;
        status = AtomicFileStatus::CannotWrite;
    }
    return Finish(status);
}

AtomicFileStatus AtomicFile::Commit(const CompleteCheck& check)
{
    if (m_fd < 0)
        return AtomicFileStatus::CannotWrite;
    auto fail = [this](int error) {
        m_errno = error;
        return Finish(AtomicFileStatus::CannotWrite);
    };
    if (m_fullDisk)
        return fail(ENOSPC);
    // The library opened the file by name: make sure the name still is the file made here, so
    // nothing put in its place is renamed over the target.
    struct stat mine { };
    struct stat named { };
    if (::fstat(m_fd, &mine) != 0)
        return fail(errno);
    if (::lstat(m_tempPath.c_str(), &named) != 0)
        return fail(errno);
    if (!S_ISREG(named.st_mode) || named.st_dev != mine.st_dev || named.st_ino != mine.st_ino)
        return fail(EINVAL);
    // Delayed allocation can report a full disk only here.
    if (::fsync(m_fd) != 0)
        return fail(errno);
    if (::fstat(m_fd, &mine) != 0)
        return fail(errno);
    if (!check || check(m_fd, static_cast<int64_t>(mine.st_size)))
        return Finish(AtomicFileStatus::Ok);
    // The library's writes failed unseen. Writing on at the end asks the system why: a full disk
    // or a file-size limit answers as it did to the library. The file is removed anyway.
    // A short write (the rest of a block) goes on until the system refuses, within a few blocks.
    static const char zeros[4096] = {};
    int error = EIO;
    off_t at = mine.st_size;
    for (int blocks = 0; blocks < 16;) {
        const ssize_t n = ::pwrite(m_fd, zeros, sizeof zeros, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        at += n;
        ++blocks;
    }
    return fail(error);
}

AtomicFileStatus AtomicFile::Finish(AtomicFileStatus status)
{
    if (::close(m_fd) != 0 && status == AtomicFileStatus::Ok) {
        m_errno = errno;
        status = AtomicFileStatus::CannotClose;
    }
    m_fd = -1;
    m_fullDisk = false;
    // The target may have been swapped for a device or FIFO while the bytes were written.
    struct stat existing;
    if (status == AtomicFileStatus::Ok && ::stat(m_target.c_str(), &existing) == 0 &&
        !S_ISREG(existing.st_mode)) {
        m_errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        status = AtomicFileStatus::NotRegularFile;
    }
    if (status == AtomicFileStatus::Ok && ::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        m_errno = errno;
        status = AtomicFileStatus::CannotReplace;
    }
    if (status != AtomicFileStatus::Ok) {
        ::unlink(m_tempPath.c_str());
    } else {
        // Make the rename itself durable.
        const int dir = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    m_tempPath.clear();
    return status;
}

void AtomicFile::Abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_fullDisk = false;
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

AtomicFileStatus WriteFileAtomically(const std::string& path, std::string_view bytes, int newFileMode,
                                     int* errorNumber)
{
    AtomicFile file;
    AtomicFileStatus status = file.Open(path, newFileMode);
    if (status == AtomicFileStatus::Ok && !file.Write(bytes.data(), bytes.size())) {
        file.Abandon();
        status = AtomicFileStatus::CannotWrite;
    }
    if (status == AtomicFileStatus::Ok)
        status = file.Commit();
    if (errorNumber)
        *errorNumber = status == AtomicFileStatus::Ok ? 0 : file.ErrorNumber();
    return status;
}

CopyFileStatus CopyInto(AtomicFile& out, int in, int* errorNumber, const std::function<bool(size_t bytes)>& progress,
                        uint64_t* copied)
{
    int error = 0;
    uint64_t total = 0;
    auto done = [&](CopyFileStatus status) {
        if (errorNumber)
            *errorNumber = status == CopyFileStatus::Ok ? 0 : error;
        if (copied)
            *copied = total;
        return status;
    };
    constexpr size_t kBlock = 1 << 20;
    std::vector<char> buffer(kBlock);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            return done(CopyFileStatus::CannotRead);
        }
        if (n == 0)
            return done(CopyFileStatus::Ok);
        if (!out.Write(buffer.data(), static_cast<size_t>(n))) {
            error = out.ErrorNumber();
            return done(CopyFileStatus::CannotWrite);
        }
        total += static_cast<uint64_t>(n);
        if (progress && !progress(static_cast<size_t>(n)))
            return done(CopyFileStatus::Stopped);
    }
}

CopyFileStatus CopyFileAtomically(const std::string& from, const std::string& to, int newFileMode,
                                  int* errorNumber, const std::function<bool(size_t bytes)>& progress)
{
    int error = 0;
    auto done = [&](CopyFileStatus status) {
        if (errorNumber)
            *errorNumber = status == CopyFileStatus::Ok ? 0 : error;
        return status;
    };
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = errno;
        return done(CopyFileStatus::CannotRead);
    }
    struct InCloser {
        int fd;
        ~InCloser() { ::close(fd); }
    } inCloser {in};
    AtomicFile out;
    if (out.Open(to, newFileMode) != AtomicFileStatus::Ok) {
        error = out.ErrorNumber();
        return done(CopyFileStatus::CannotWrite);
    }
    // A failed or stopped copy leaves its temporary file to `out`, which removes it.
    if (const CopyFileStatus copiedStatus = CopyInto(out, in, &error, progress); copiedStatus != CopyFileStatus::Ok)
        return done(copiedStatus);
    if (out.Commit() != AtomicFileStatus::Ok) {
        error = out.ErrorNumber();
        return done(CopyFileStatus::CannotWrite);
    }
    return done(CopyFileStatus::Ok);
}

}  // namespace platform
