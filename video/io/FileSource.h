#pragma once
// A readable source over an existing regular file: its size is taken at open, reads go through
// pread (ReadExact), so a file that another process shortens gives a failed read, never a signal.

#include "video/io/ReadExact.h"
#include "video/io/ReadableSource.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class FileSource : public ReadableSource {
public:
    FileSource() = default;
    ~FileSource() override { Close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens an existing regular file for reading (closing one still open); false when it cannot.
    [[nodiscard]] bool Open(const std::string& path)
    {
        Close();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st { };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_size = static_cast<uint64_t>(st.st_size);
        return true;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_size = 0;
        std::vector<uint8_t>().swap(m_buffer);
    }
    bool IsOpen() const { return m_fd >= 0; }

    uint64_t Size() const override { return m_size; }
    const uint8_t* Read(uint64_t offset, size_t length) override
    {
        if (!InRange(offset, length))
            return nullptr;
        if (m_buffer.size() < length || m_buffer.empty())
            m_buffer.resize(length ? length : 1);
        return ReadExact(m_fd, m_buffer.data(), length, offset) == ReadStatus::Ok ? m_buffer.data() : nullptr;
    }
    bool ReadInto(uint64_t offset, void* dst, size_t length) override
    {
        return InRange(offset, length) && ReadExact(m_fd, dst, length, offset) == ReadStatus::Ok;
    }

private:
    bool InRange(uint64_t offset, size_t length) const
    {
        return m_fd >= 0 && offset <= m_size && length <= m_size - offset;
    }

    int m_fd = -1;
    uint64_t m_size = 0;
    std::vector<uint8_t> m_buffer;
};
