/*
 * Opens regular files through a descriptor and serves positioned reads from one reusable buffer.
 * FileWrapper owns the descriptor and records size and times once, at open; FileMapping checks a
 * read against that recorded size before it copies the bytes in. A pointer from Read holds only
 * until the next Read, Open or Close, since they share the buffer.
 */
#include "records/FileMapping.h"

#include "platform/ReadExact.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int64_t Nanoseconds(const struct timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}
}  // namespace

FileWrapper::~FileWrapper() { Close(); }

bool FileWrapper::Open(const std::string& path, bool readOnly)
{
    // Releases a file that is still open, so its descriptor isn't leaked when the object is used
    // again.
    Close();
    m_error.clear();
    m_readOnly = readOnly;
    int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        m_error = "Can't open file: " + path;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        m_error = "Can't read file's size: " + path;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error = "Can't open file: " + path;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    m_accessTime = Nanoseconds(st.st_atim);
    m_writeTime = Nanoseconds(st.st_mtim);
    m_creationTime = 0;
#ifdef STATX_BTIME
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        m_creationTime = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000LL + sx.stx_btime.tv_nsec;
#endif
    return true;
}

bool FileWrapper::Close()
{
    if (m_fd < 0)
        return false;
    ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    return true;
}

FileMapping::~FileMapping() = default;

bool FileMapping::Open(const std::string& path, bool readOnly)
{
    m_buffer.clear();
    if (!FileWrapper::Open(path, readOnly))
        return false;
    if (FileSize() == 0) {
        FileWrapper::Close();
        m_error = "File is empty: " + path;
        return false;
    }
    return true;
}

bool FileMapping::Close()
{
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint8_t>().swap(m_buffer);
    return FileWrapper::Close();
}

const uint8_t* FileMapping::Read(uint64_t offset, size_t length)
{
    // Subtracting after the offset test avoids overflow in offset + length: with size 100 and
    // offset 90, length 10 passes and 11 fails.
    if (!IsOpen() || offset > FileSize() || length > FileSize() - offset)
        return nullptr;
    // Keeps at least one byte, so a zero-length read can return a non-null pointer.
    if (m_buffer.size() < length || m_buffer.empty())
        m_buffer.resize(length ? length : 1);
    // A file that became shorter gives null like any failed read.
    if (ReadExact(Descriptor(), m_buffer.data(), length, offset) != ReadStatus::Ok)
        return nullptr;
    return m_buffer.data();
}
