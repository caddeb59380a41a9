/*
 * Buffers record bytes in front of a descriptor that the caller opens and closes. ByteSink::Write
 * copies straight into the put area over m_buffer, and DoWriteBytes runs only when the remaining
 * room is too small. Bytes still buffered reach the descriptor through Flush, so the owner calls
 * it before closing.
 */
#include "records/ByteSink.h"

#include <cerrno>
#include <unistd.h>

FileSink::FileSink(int fd, size_t bufferSize) : m_fd(fd), m_buffer(bufferSize ? bufferSize : 1)
{
    SetPutArea(m_buffer.data(), m_buffer.size());
}

void FileSink::Reset(int fd)
{
    ResetState();
    m_fd = fd;
    SetPutArea(m_buffer.data(), m_buffer.size());
}

void FileSink::Discard() { SetPutArea(m_buffer.data(), m_buffer.size()); }

bool FileSink::WriteAll(const uint8_t* data, size_t length)
{
    if (m_fd < 0)
        return false;
    while (length) {
        // write may take fewer bytes than asked, so the loop goes on from the first unwritten
        // byte.
        ssize_t n = ::write(m_fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool FileSink::DoWriteBytes(const void* data, size_t length)
{
    // Called when the bytes do not fit the rest of the buffer.
    size_t used = Used();
    SetPutArea(m_buffer.data(), m_buffer.size());
    if (used && !WriteAll(m_buffer.data(), used))
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // A block that would fill the whole buffer goes straight out; the older bytes went first,
    // which keeps the order.
    if (length >= m_buffer.size())
        return WriteAll(p, length);
    std::memcpy(m_buffer.data(), p, length);
    SetPutArea(m_buffer.data() + length, m_buffer.size() - length);
    return true;
}

bool FileSink::Flush()
{
    if (!Good())
        return false;
    size_t used = Used();
    SetPutArea(m_buffer.data(), m_buffer.size());
    if (used && !WriteAll(m_buffer.data(), used)) {
        SetFailed();
        return false;
    }
    return true;
}
