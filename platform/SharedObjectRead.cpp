#include "platform/SharedObjectRead.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

SharedRead ReadSharedObject(int fd, uint64_t at, void* to, size_t n)
{
    auto* out = static_cast<uint8_t*>(to);
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return SharedRead::Failed;
        }
        if (got == 0)
            return SharedRead::Short;
        out += got;
        at += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return SharedRead::Done;
}

SharedRead LoadSharedCounter(int fd, uint64_t at, int32_t* value)
{
    // A store is one aligned word; two reads that agree did not race it. The bound only keeps a
    // counter that moves on every read from holding the caller: the last read is then taken.
    constexpr int kTries = 64;
    int32_t last = 0;
    SharedRead r = ReadSharedObject(fd, at, &last, sizeof last);
    for (int i = 0; r == SharedRead::Done && i < kTries; ++i) {
        int32_t again = 0;
        r = ReadSharedObject(fd, at, &again, sizeof again);
        if (r == SharedRead::Done && again == last)
            break;
        last = again;
    }
    if (r != SharedRead::Done)
        return r;
    std::atomic_thread_fence(std::memory_order_acquire);
    *value = last;
    return SharedRead::Done;
}

}  // namespace platform
