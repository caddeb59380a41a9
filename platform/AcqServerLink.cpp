#include "platform/AcqServerLink.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace platform::acq {
namespace {

bool SendAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

int64_t NowMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads the 4-byte answer within the time left; false when none came.
bool ReadAnswer(int fd, int timeoutMs, int32_t* answer)
{
    uint8_t buf[4];
    size_t got = 0;
    const int64_t end = NowMs() + timeoutMs;
    while (got < sizeof buf) {
        const int64_t left = end - NowMs();
        if (left <= 0)
            return false;
        pollfd p {fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        const ssize_t n = ::recv(fd, buf + got, sizeof buf - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    *answer = LoadLE32(buf);
    return true;
}

}  // namespace

std::string RuntimeFolder()
{
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
        std::string folder = xdg;
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    const uid_t uid = ::getuid();
    std::string folder = "/tmp/zentor-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Another user's folder of that name could take our socket: use it only when it is ours
    // and closed to others.
    struct stat st { };
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
        (st.st_mode & 0077) != 0)
        return {};
    return folder + "/";
}

std::string ServerSocketPath(uint32_t id)
{
    const std::string folder = RuntimeFolder();
    if (folder.empty())
        return {};
    std::string path = folder + "zentor-wnd-" + std::to_string(id) + ".sock";
    if (path.size() >= sizeof(sockaddr_un {}.sun_path))
        return {};
    return path;
}

std::string ShmName(const char* base)
{
    const char* prefix = std::getenv("ZENT_SHM_PREFIX");
    return std::string("/") + (prefix ? prefix : "") + base;
}

int ConnectToServer(uint32_t id, int timeoutMs)
{
    if (id == 0) {
        errno = ENOENT;
        return -1;
    }
    const std::string path = ServerSocketPath(id);
    if (path.empty()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Without O_NONBLOCK a connect to a server whose backlog is full waits until the server
    // accepts, which a stopped server never does: the connect is retried until the limit.
    const int64_t end = NowMs() + std::max(timeoutMs, 0);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            break;
        const int e = errno;
        if (e == EINTR)
            continue;
        if (e == EAGAIN && NowMs() < end) {
            timespec pause {0, 10 * 1000000L};
            nanosleep(&pause, nullptr);
            continue;
        }
        ::close(fd);
        errno = e == EAGAIN ? ETIMEDOUT : e;
        return -1;
    }
    // Requests are small and answered by poll; the writes themselves may wait.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    timeval tv {kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

bool IsServerWindow(uint32_t id)
{
    const int fd = ConnectToServer(id, 0);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // A full backlog: something listens there but does not accept now.
    return errno == ETIMEDOUT;
}

SendResult SendRequest(uint32_t id, const uint8_t* block, uint32_t size, int timeoutMs, int32_t* answer)
{
    int32_t dummy = 0;
    if (!answer)
        answer = &dummy;
    *answer = -1;
    const int fd = ConnectToServer(id);
    if (fd < 0)
        return errno == ETIMEDOUT ? SendResult::NoAnswer : SendResult::NotConnected;
    uint8_t count[4];
    StoreLE32(count, static_cast<int32_t>(size));
    const bool sent = SendAll(fd, count, sizeof count) && SendAll(fd, block, size);
    const bool answered = sent && ReadAnswer(fd, timeoutMs, answer);
    ::close(fd);
    if (!sent)
        return SendResult::Failed;
    return answered ? SendResult::Sent : SendResult::NoAnswer;
}

namespace {

// One try at the lock file of base: its descriptor, or -1 with errno (EWOULDBLOCK while another
// holds it). The file is removed by whoever gives the lock up, so a lock taken on a file whose
// name went meanwhile is worthless: it is taken again on the file now there.
int TryLockFile(const char* base)
{
    const std::string name = ShmName(base);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        int r;
        do {
            r = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return -1;
        }
        struct stat held { }, named { };
        if (::fstat(fd, &held) == 0 && ::stat(("/dev/shm" + name).c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EWOULDBLOCK;
    return -1;
}

// Removes the name while the lock is still held, then gives the lock up: no lock file stays
// behind to stand in another login's way.
void UnlockFile(int fd, const char* base)
{
    if (fd < 0)
        return;
    ::shm_unlink(ShmName(base).c_str());
    ::close(fd);
}

}  // namespace

int TakeServerLock() { return TryLockFile(kServerLockBase); }

void ReleaseServerLock(int fd) { UnlockFile(fd, kServerLockBase); }

bool ServerLockHeld()
{
    const int fd = TakeServerLock();
    if (fd >= 0) {
        ReleaseServerLock(fd);
        return false;
    }
    return errno == EWOULDBLOCK;
}

int TakeStartLock(int timeoutMs)
{
    const int64_t end = NowMs() + std::max(timeoutMs, 0);
    for (;;) {
        const int fd = TryLockFile(kStartLockBase);
        if (fd >= 0)
            return fd;
        if (errno != EWOULDBLOCK)
            return -1;
        if (NowMs() >= end) {
            errno = ETIMEDOUT;
            return -1;
        }
        timespec pause {0, 20 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

void ReleaseStartLock(int fd) { UnlockFile(fd, kStartLockBase); }

}  // namespace platform::acq
