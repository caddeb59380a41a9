#include "platform/SharedObjectRead.h"

#include <atomic>

namespace platform {

ReadStatus LoadSharedCounter(int fd, uint64_t at, int32_t* value)
{
    // A store is one aligned word; two reads that agree did not race it. The bound only keeps a
    // counter that moves on every read from holding the caller: the last read is then taken.
    constexpr int kTries = 64;
    int32_t last = 0;
    ReadStatus r = ReadExact(fd, &last, sizeof last, at);
    for (int i = 0; r == ReadStatus::Ok && i < kTries; ++i) {
        int32_t again = 0;
        r = ReadExact(fd, &again, sizeof again, at);
        if (r == ReadStatus::Ok && again == last)
            break;
        last = again;
    }
    if (r != ReadStatus::Ok)
        return r;
    std::atomic_thread_fence(std::memory_order_acquire);
    *value = last;
    return ReadStatus::Ok;
}

}  // namespace platform
