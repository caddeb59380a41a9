#include "markup/model/ZqxBlockReader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

ZqxBlockReader::~ZqxBlockReader() { Close(); }

size_t ZqxBlockReader::BufferSize(int readBufferMB, int64_t fileLength)
{
    constexpr int64_t kMiB = 1048576;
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
    if (&source != &m_file)
        Close();
    m_source = &source;
    m_fileLength = static_cast<int64_t>(std::min<uint64_t>(source.Size(), INT64_MAX));
}

bool ZqxBlockReader::Start(int64_t start, size_t bufferSize)
{
    if (!m_source)
        return false;
    try {
        m_buf.resize(bufferSize);
    } catch (...) {
        return false;
    }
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
    m_buf.clear();
    m_buf.shrink_to_fit();
    m_bufLen = 0;
}

const uint8_t* ZqxBlockReader::Refill(size_t n)
{
    if (!m_source || n > m_buf.size())
        return nullptr;
    // Read a whole buffer from the current position, or what is left of the file.
    size_t got = 0;
    if (m_pos >= 0 && m_pos < m_fileLength) {
        got =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(m_buf.size()), m_fileLength - m_pos));
        if (!m_source->ReadInto(static_cast<uint64_t>(m_pos), m_buf.data(), got))
            got = 0;
    }
    m_bufStart = m_pos;
    m_bufLen = got;
    if (got < n)
        return nullptr;
    m_pos += static_cast<int64_t>(n);
    return m_buf.data();
}

ZqxWalkStatus ZqxBlockWalk::Fail(const ZqxBlock& block, ZqxWalkStatus status, int32_t words)
{
    m_errorBlockStart = block.start;
    m_failed = true;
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
