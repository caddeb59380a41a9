/*
 * Keeps a window of the file in memory and refills it when a request runs past its end, and builds
 * the messages for a walk that stops on damage. The order of calls is Open, Start, then Next;
 * Start only sizes the buffer and sets the position, so the first bytes are read by the first
 * Next. A buffer outlives Close and, when its reader is destroyed, may pass to the next reader on
 * the thread.
 */
#include "markup/model/ZqxBlockReader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {
// The buffer a finished reader leaves for the next one on the same thread: loads in a row
// then read into memory that is already mapped and warm instead of faulting in fresh pages.
thread_local std::unique_ptr<uint8_t[]> t_spare;
thread_local size_t t_spareCapacity = 0;
}  // namespace

ZqxBlockReader::~ZqxBlockReader()
{
    Close();
    ReleaseBuffer();
}

void ZqxBlockReader::ReleaseBuffer()
{
    // The larger of the two buffers is kept as the spare; a smaller one is freed by the reset
    // below.
    if (m_buf && m_bufCapacity > t_spareCapacity) {
        t_spare = std::move(m_buf);
        t_spareCapacity = m_bufCapacity;
    }
    m_buf.reset();
    m_bufCapacity = 0;
    m_bufSize = 0;
}

size_t ZqxBlockReader::BufferSize(int readBufferMB, int64_t fileLength)
{
    constexpr int64_t kMiB = 1048576;
    // Widened before the multiplication: 2048 MB is 2147483648 bytes, one more than a 32-bit int
    // holds.
    int64_t size = static_cast<int64_t>(readBufferMB) * kMiB;
    if (fileLength >= 0 && fileLength < size)
        size = fileLength;
    return static_cast<size_t>(std::max(size, kMiB));
}

bool ZqxBlockReader::Open(const std::string& path)
{
    Close();
    if (!m_file.Open(path))
        return false;
    Open(m_file);
    return true;
}

void ZqxBlockReader::Open(ReadableSource& source)
{
    // Open(path) arrives here with m_file just opened, and Close would shut it again.
    if (&source != &m_file)
        Close();
    m_source = &source;
    m_fileLength = static_cast<int64_t>(std::min<uint64_t>(source.Size(), INT64_MAX));
}

bool ZqxBlockReader::Start(int64_t start, size_t bufferSize)
{
    if (!m_source)
        return false;
    size_t size = std::min(bufferSize, kSliceSize);
    if (start >= 0 && m_fileLength >= start)
        size = std::min<size_t>(size, static_cast<size_t>(m_fileLength - start));
    // Near the end of the file the slice would be too small for a full block: with 3000 bytes left
    // it is raised to 4096. Refill limits the read itself to what the file holds.
    size = std::max(size, kMinSlice);
    if (m_bufCapacity < size) {
        if (t_spareCapacity >= size) {
            m_buf = std::move(t_spare);
            m_bufCapacity = t_spareCapacity;
            t_spareCapacity = 0;
        } else {
            try {
                m_buf = std::make_unique_for_overwrite<uint8_t[]>(size);
            } catch (...) {
                // The failed allocation leaves any earlier, smaller buffer in place. A capacity of
                // 0 makes the next Start replace it, and a size of 0 makes Refill turn down
                // requests until then.
                m_bufCapacity = 0;
                m_bufSize = 0;
                return false;
            }
            m_bufCapacity = size;
        }
    }
    m_bufSize = size;
    m_bufStart = start;
    m_bufLen = 0;
    m_pos = start;
    return true;
}

bool ZqxBlockReader::ReadAt(int64_t pos, void* dst, size_t n) const
{
    if (!m_source || pos < 0)
        return false;
    return m_source->ReadInto(static_cast<uint64_t>(pos), dst, n);
}

void ZqxBlockReader::Close()
{
    m_source = nullptr;
    m_file.Close();
    m_fileLength = -1;
    // The buffer stays for the next walk.
    m_bufLen = 0;
}

const uint8_t* ZqxBlockReader::Refill(size_t n)
{
    if (!m_source || n > m_bufSize)
        return nullptr;
    // Read a whole buffer from the current position, or what is left of the file.
    size_t got = 0;
    // The read starts at m_pos, not at the end of the old window, so a request that straddles the
    // edge comes out in one piece. With 10 unread bytes left and 16 wanted, those 10 are read a
    // second time.
    if (m_pos >= 0 && m_pos < m_fileLength) {
        got = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(m_bufSize), m_fileLength - m_pos));
        if (!m_source->ReadInto(static_cast<uint64_t>(m_pos), m_buf.get(), got))
            got = 0;
    }
    m_bufStart = m_pos;
    m_bufLen = got;
    // A short read leaves m_pos where it was.
    if (got < n)
        return nullptr;
    m_pos += static_cast<int64_t>(n);
    return m_buf.get();
}

ZqxWalkStatus ZqxBlockWalk::Fail(const ZqxBlock& block, ZqxWalkStatus status, int32_t words)
{
    m_errorBlockStart = block.start;
    m_failed = true;
    // The zero-bytes message gives a position in the whole file. The others give m_walked, which
    // counts from the data start and is already past the 16-byte header: a bad block at offset
    // 1000 is reported at 1016.
    if (status == ZqxWalkStatus::ZeroBytes)
        m_error = zqx::FormatZeroBytes(m_dataStart + block.start);
    else
        m_error = status == ZqxWalkStatus::InvalidData ? zqx::FormatInvalidData(m_walked)
                                                       : zqx::FormatInvalidBufferSize(words, m_walked);
    return status;
}

namespace zqx {

namespace {
constexpr const char* kSkipping = "\nSkipping the rest of the file!";

std::string Format(const char* head, const int* value, int64_t position)
{
    char buf[160];
    // A pointer, so that null can mean "no number" while 0 and negative values are still printed.
    if (value)
        std::snprintf(buf, sizeof buf, "%s %d at file position %" PRId64 "%s", head, *value, position,
                      kSkipping);
    else
        std::snprintf(buf, sizeof buf, "%s at file position %" PRId64 "%s", head, position, kSkipping);
    return buf;
}
}  // namespace

std::string FormatInvalidData(int64_t position) { return Format("Invalid data", nullptr, position); }
std::string FormatInvalidBufferSize(int32_t words, int64_t position)
{
    const int w = words;
    return Format("Invalid buffer size", &w, position);
}
std::string FormatZeroBytes(int64_t position)
{
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "The data file holds zero bytes, not a data block, at file position %" PRId64
                  ".\nOnly the data before them was read.",
                  position);
    return buf;
}
std::string FormatInvalidChannel(int channel, int64_t position)
{
    return Format("Invalid channel number", &channel, position);
}
std::string FormatInvalidUnit(int unit, int64_t position)
{
    return Format("Invalid unit number", &unit, position);
}
std::string FormatInvalidEventChannel(int channel, int64_t position)
{
    return Format("Invalid event channel number", &channel, position);
}
std::string FormatInvalidAnalogChannel(int channel, int64_t position)
{
    return Format("Invalid analog channel number", &channel, position);
}

}  // namespace zqx
