#pragma once
// Byte sinks that record writers write into. A sink behaves like an output
// stream with exceptions off: the first failed write marks it failed, later
// writes do nothing, and the failure shows in Good() (and when the owner closes it).

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteSink {
public:
    virtual ~ByteSink() = default;
    ByteSink() = default;
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    // Writes length bytes; false when the sink is (or now becomes) failed.
    bool Write(const void* data, size_t length) {
        if (m_failed) return false;
        if (length && !DoWrite(data, length)) m_failed = true;
        return !m_failed;
    }
    bool Good() const { return !m_failed; }
    // Marks the sink failed, as a failed write would.
    void SetFailed() { m_failed = true; }
    // Bytes accepted so far.
    uint64_t BytesWritten() const { return m_written; }

protected:
    // Clears the failed flag and the byte count, for a sink that is reused.
    void ResetState() {
        m_failed = false;
        m_written = 0;
    }
    // Writes all bytes or returns false.
    virtual bool DoWriteBytes(const void* data, size_t length) = 0;

private:
    bool DoWrite(const void* data, size_t length) {
        if (!DoWriteBytes(data, length)) return false;
        m_written += length;
        return true;
    }
    bool m_failed = false;
    uint64_t m_written = 0;
};

// Collects the bytes in memory (fixtures, tests, in-memory files).
class MemorySink : public ByteSink {
public:
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

protected:
    bool DoWriteBytes(const void* data, size_t length) override {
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
    void SetDescriptor(int fd) { m_fd = fd; }
    // Starts afresh on fd: not failed, nothing buffered.
    void Reset(int fd) {
        ResetState();
        m_fd = fd;
        m_used = 0;
    }
    int Descriptor() const { return m_fd; }
    // Writes out the buffer; false (and failed) on an error.
    bool Flush();
    // Forgets buffered bytes without writing them.
    void Discard() { m_used = 0; }

protected:
    bool DoWriteBytes(const void* data, size_t length) override;

private:
    bool WriteAll(const uint8_t* data, size_t length);
    int m_fd;
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;
};
