/*
 * Collects an export's bytes in memory and hands them to an atomic file in large blocks, so the
 * target is replaced only by a Commit with no failure behind it. Open resets the state first; the
 * Put calls and Zeros all go through Write, and Flush empties the buffer into the file. WriteAt
 * bypasses the buffer and so flushes before it writes. One failure flag is shared by them all:
 * once set, later writes do nothing and Commit abandons the file.
 */
#include "markup/model/ExportSupport.h"

#include "markup/model/ExportDialogs.h"
#include "records/ByteCodec.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {
IExportDialogs* g_exportDialogs = nullptr;
constexpr size_t kBufferSize = size_t {1} << 20;
}  // namespace

void SetExportDialogs(IExportDialogs* dialogs) { g_exportDialogs = dialogs; }

IExportDialogs& ExportDialogs()
{
    // Stands in while no dialogs are set, so the reference returned is valid before
    // SetExportDialogs is called and after it was given null.
    static IExportDialogs cancelling;
    return g_exportDialogs ? *g_exportDialogs : cancelling;
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a, b, ec);
    // An output that does not exist yet cannot be the input, so an error counts as "not the same".
    return !ec && same;
}

bool ExportWriter::Open(const std::string& path)
{
    m_position = 0;
    m_failed = false;
    m_status = platform::AtomicFileStatus::Ok;
    m_error = 0;
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
    return m_file.Open(path) == platform::AtomicFileStatus::Ok;
}

void ExportWriter::Write(const void* data, size_t size)
{
    // Counted even after a failure: Position then tells what was asked for, not what reached the
    // file.
    m_position += static_cast<int64_t>(size);
    if (m_failed)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // With 1,048,000 bytes held, 1,000 more would pass the 1,048,576 limit, so the held bytes go
    // out first and the new ones start the next block. Data at least a buffer long then goes
    // straight to the file, after those older bytes.
    if (m_buffer.size() + size > kBufferSize) {
        Flush();
        if (size >= kBufferSize) {
            if (!m_failed && !m_file.Write(p, size))
                Fail(m_file.ErrorNumber());
            return;
        }
    }
    m_buffer.insert(m_buffer.end(), p, p + size);
}

void ExportWriter::WriteAt(int64_t position, const void* data, size_t size)
{
    // The bytes to overwrite may still be in the buffer. pwrite leaves the descriptor's own offset
    // alone, so later writes still append at the end.
    Flush();
    if (m_failed)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(m_file.Descriptor(), p, size, static_cast<off_t>(position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A pwrite that returns 0 sets no errno, hence EIO.
            Fail(n < 0 ? errno : EIO);
            return;
        }
        p += n;
        size -= static_cast<size_t>(n);
        position += n;
    }
}

void ExportWriter::PutI32(int32_t v)
{
    uint8_t b[4];
    bytecodec::Store<int32_t>(b, v);
    Write(b, 4);
}

void ExportWriter::PutI16(int16_t v)
{
    uint8_t b[2];
    bytecodec::Store<int16_t>(b, v);
    Write(b, 2);
}

void ExportWriter::PutF64(double v)
{
    uint8_t b[8];
    bytecodec::Store<double>(b, v);
    Write(b, 8);
}

void ExportWriter::Zeros(size_t n)
{
    static const uint8_t zeros[256] = {};
    while (n > 0) {
        const size_t k = std::min(n, sizeof zeros);
        Write(zeros, k);
        n -= k;
    }
}

void ExportWriter::Flush()
{
    if (!m_failed && !m_buffer.empty() && !m_file.Write(m_buffer.data(), m_buffer.size()))
        Fail(m_file.ErrorNumber());
    // Emptied after a failure too, so the buffer does not keep growing.
    m_buffer.clear();
}

void ExportWriter::Fail(int error)
{
    m_failed = true;
    m_status = platform::AtomicFileStatus::CannotWrite;
    m_error = error ? error : EIO;
}

bool ExportWriter::Commit()
{
    Flush();
    if (m_failed) {
        m_file.Abandon();
        return false;
    }
    m_status = m_file.Commit();
    if (m_status != platform::AtomicFileStatus::Ok)
        m_error = m_file.ErrorNumber() ? m_file.ErrorNumber() : EIO;
    return m_status == platform::AtomicFileStatus::Ok;
}

std::string ExportWriter::FailureReason() const
{
    return platform::AtomicFileErrorText(m_status, ErrorNumber() ? ErrorNumber() : EIO);
}

void ExportWriter::Abandon()
{
    m_buffer.clear();
    m_file.Abandon();
}
