#include "platform/SharedObjectRead.h"

#include <atomic>
#include <cstring>

namespace platform {

ReadStatus LoadSharedCounter(int fd, uint64_t at, int32_t* value)
{
    // One read of the aligned 8 bytes that hold the word: the kernel copies 8 aligned bytes of a
    // shm page with one 8-byte load (x86-64 copies fewer than 8 byte by byte), so the word is
    // never half old, half new.
    const uint64_t word = at & ~uint64_t {7};
    uint8_t bytes[8];
    const ReadStatus r = ReadExact(fd, bytes, sizeof bytes, word);
    if (r != ReadStatus::Ok)
        return r;
    std::atomic_thread_fence(std::memory_order_acquire);
    std::memcpy(value, bytes + (at - word), sizeof *value);
    return ReadStatus::Ok;
}

}  // namespace platform
