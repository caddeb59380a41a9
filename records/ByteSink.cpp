#include "ByteSink.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

FileSink::FileSink(int fd, size_t bufferSize) : m_fd(fd), m_buffer(bufferSize ? bufferSize : 1) {}

bool FileSink::WriteAll(const uint8_t* data, size_t length) {
    if (m_fd < 0) return false;
    while (length) {
        ssize_t n = ::write(m_fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool FileSink::DoWriteBytes(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (m_used + length <= m_buffer.size()) {
        std::memcpy(m_buffer.data() + m_used, p, length);
        m_used += length;
        return true;
    }
    if (m_used) {
        if (!WriteAll(m_buffer.data(), m_used)) return false;
        m_used = 0;
    }
    if (length >= m_buffer.size()) return WriteAll(p, length);
    std::memcpy(m_buffer.data(), p, length);
    m_used = length;
    return true;
}

bool FileSink::Flush() {
    if (!Good()) return false;
    if (m_used) {
        bool ok = WriteAll(m_buffer.data(), m_used);
        m_used = 0;
        if (!ok) {
            SetFailed();
            return false;
        }
    }
    return true;
}
