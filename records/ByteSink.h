#pragma once
// Byte sinks that record writers write into. A sink behaves like an output
// stream with exceptions off: the first failed write marks it failed, later
// writes do nothing, and the failure shows in Good() (and when the owner closes it).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class ByteSink {
public:
    virtual ~ByteSink() = default;
    ByteSink() = default;
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    // Writes length bytes; false when the sink is (or now becomes) failed.
    bool Write(const void* data, size_t length)
    {
        if (m_failed)
            return false;
        if (length <= m_room) {
            // Room in the sink's buffer: the common case stays inline.
            if (length)
                std::memcpy(m_put, data, length);
            m_put += length;
            m_room -= length;
            m_written += length;
            return true;
        }
        if (!DoWriteBytes(data, length)) {
            m_failed = true;
            return false;
        }
        m_written += length;
        return true;
    }
    bool Good() const { return !m_failed; }
    // Marks the sink failed, as a failed write would.
    void SetFailed() { m_failed = true; }
    // Bytes accepted so far.
    uint64_t BytesWritten() const { return m_written; }

protected:
    // Clears the failed flag and the byte count, for a sink that is reused.
    void ResetState()
    {
        m_failed = false;
        m_written = 0;
    }
    // A buffer that Write fills directly until it is full (none by default).
    void SetPutArea(uint8_t* put, size_t room)
    {
        m_put = put;
        m_room = room;
    }
    uint8_t* PutPointer() const { return m_put; }
    // Writes all bytes (which did not fit the put area) or returns false.
    virtual bool DoWriteBytes(const void* data, size_t length) = 0;

private:
    bool m_failed = false;
    uint64_t m_written = 0;
    uint8_t* m_put = nullptr;
    size_t m_room = 0;
};

// Collects the bytes in memory (fixtures, tests, in-memory files).
class MemorySink : public ByteSink {
public:
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

protected:
    bool DoWriteBytes(const void* data, size_t length) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + length);
        return true;
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Buffered writes to a POSIX file descriptor that the sink does not own.
class FileSink : public ByteSink {
public:
    explicit FileSink(int fd = -1, size_t bufferSize = 64 * 1024);
    // Starts afresh on fd: not failed, nothing buffered.
    void Reset(int fd);
    int Descriptor() const { return m_fd; }
    // Writes out the buffer; false (and failed) on an error.
    [[nodiscard]] bool Flush();
    // Forgets buffered bytes without writing them.
    void Discard();

protected:
    bool DoWriteBytes(const void* data, size_t length) override;

private:
    size_t Used() const { return static_cast<size_t>(PutPointer() - m_buffer.data()); }
    bool WriteAll(const uint8_t* data, size_t length);
    int m_fd;
    std::vector<uint8_t> m_buffer;
};
