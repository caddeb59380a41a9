#pragma once
// The one "read exactly n bytes at an offset" of the suite: pread, retrying short reads and
// EINTR. It lives here, at the bottom of the layers (standard library and POSIX only), so the
// AVI reader, which may see nothing but video/, shares it with the record and ZQX readers
// (they reach it as platform/ReadExact.h).

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

enum class ReadStatus {
    Ok = 0,
    EndOfFile = 1,  // the file ends before the last byte
    Error = 2,  // the read failed, or the range cannot be a file position
};

[[nodiscard]] inline ReadStatus ReadExact(int fd, void* dst, size_t n, uint64_t offset)
{
    if (offset > static_cast<uint64_t>(INT64_MAX) || n > static_cast<uint64_t>(INT64_MAX) - offset)
        return ReadStatus::Error;
    auto* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ReadStatus::Error;
        if (got == 0)
            return ReadStatus::EndOfFile;
        out += got;
        offset += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return ReadStatus::Ok;
}
