/*
 * Turns raw file bytes and system errors into text that can be shown. Field decoding rests on a
 * strict UTF-8 check that steps through the bytes one sequence at a time, and falls back to a
 * byte-by-byte conversion when any sequence fails. The message helpers combine a text, a path and
 * a reason, where an empty string means there is nothing to report.
 */
#include "markup/model/TextFields.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Length of the valid UTF-8 sequence starting at p (at most n bytes), 0 when invalid.
size_t Utf8SequenceLength(const uint8_t* p, size_t n)
{
    const uint8_t c = p[0];
    if (c < 0x80)
        return 1;
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end when a field cuts a
    // character short.
    if (len > n)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Smallest code point that needs each length, indexed by len. The bytes C0 80 decode to 0,
    // which is below 0x80, so they are refused as overlong.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // Each vsnprintf call uses up its argument list, so the measuring pass runs on a copy and args
    // is left for the writing pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One extra char for the NUL that vsnprintf writes, cut off again afterwards. A length of
        // 0 or an error gives an empty string.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

bool IsValidUtf8(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const size_t len = Utf8SequenceLength(p + i, n - i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string DecodeTextField(const uint8_t* bytes, size_t size)
{
    const void* zero = std::memchr(bytes, 0, size);
    const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : size;
    if (IsValidUtf8(bytes, n))
        return std::string(reinterpret_cast<const char*>(bytes), n);
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Latin-1 bytes equal their code points, so two UTF-8 bytes are enough: E9 becomes C3
            // A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string WithFileReason(const std::string& text, const std::string& path, const std::string& reason)
{
    if (path.empty() && reason.empty())
        return text;
    std::string out = text + "\n" + path;
    if (!path.empty() && !reason.empty())
        out += ": ";
    return out + reason;
}

std::string SystemReason(int errorNumber) { return errorNumber ? std::strerror(errorNumber) : std::string(); }

std::string UnreadableReason(const std::string& path)
{
    if (path.empty())
        return SystemReason(ENOENT);
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, because the lstat call below may overwrite errno.
        const int error = errno;
        struct stat link { };
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "It is a symbolic link to nothing.";
        return SystemReason(error);
    }
    if (S_ISDIR(st.st_mode))
        return "It is a folder, not a file.";
    if (S_ISFIFO(st.st_mode))
        return "It is a FIFO (named pipe), not a file.";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "It is a device, not a file.";
    if (S_ISSOCK(st.st_mode))
        return "It is a socket, not a file.";
    if (!S_ISREG(st.st_mode))
        return "It is not a regular file.";
    // Permission is tested by really opening the file. The type checks come first, and O_NONBLOCK
    // keeps the open from waiting if the path has become a FIFO since the stat call.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return SystemReason(errno);
    ::close(fd);
    return std::string();
}
