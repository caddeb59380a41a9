/*
 * Carries an output file from Open through the buffered sink to Close, which either commits the
 * temporary file or abandons it. The sink writes to the descriptor that m_file opened, so it is
 * flushed or discarded before m_file finishes, and detached afterwards with Reset(-1). The sink
 * also saves the errno of the first failed write, so Close can name the cause even when the
 * failure came much earlier.
 */
#include "records/OutputFileGuard.h"

#include <cerrno>
#include <cstring>

using platform::AtomicFileStatus;

namespace {

// The system's reason for errno; a fixed text when none is known (never "Success").
std::string Reason(int error) { return error ? std::strerror(error) : "the write failed"; }

}  // namespace

bool OutputFileGuard::Sink::DoWriteBytes(const void* data, size_t length)
{
    // Cleared first, so a failure that sets no errno is recorded as 0 and gets the fixed text of
    // Reason, not the message of some earlier call.
    errno = 0;
    const bool ok = FileSink::DoWriteBytes(data, length);
    if (!ok && m_failedErrno == 0)
        m_failedErrno = errno;
    return ok;
}

bool OutputFileGuard::Sink::FlushKeepingErrno()
{
    const bool wasGood = Good();
    errno = 0;
    const bool ok = Flush();
    // A stream that had already failed records nothing here, since errno would no longer belong to
    // the write that broke it.
    if (!ok && wasGood && m_failedErrno == 0)
        m_failedErrno = errno;
    return ok;
}

int OutputFileGuard::StreamErrorNumber(const ByteSink& stream)
{
    const auto* sink = dynamic_cast<const Sink*>(&stream);
    return sink ? sink->FailedErrno() : 0;
}

OutputFileGuard::OutputFileGuard() = default;

OutputFileGuard::~OutputFileGuard()
{
    // Still open means Close() was not called since the last Open().
    if (m_file.IsOpen())
        Abandon();
}

void OutputFileGuard::Abandon()
{
    m_sink.Discard();
    m_file.Abandon();
    m_sink.Reset(-1);
}

bool OutputFileGuard::Open(const std::string& path)
{
    // When this Close fails, m_error still describes the old file, because it is cleared only
    // below.
    if (m_file.IsOpen() && !Close())
        return false;
    m_path = path;
    m_error.clear();
    m_errno = 0;
    m_kept = false;
    m_sink.Reset(-1);
    m_sink.ResetErrno();
    if (const AtomicFileStatus status = m_file.Open(path); status != AtomicFileStatus::Ok) {
        m_errno = m_file.ErrorNumber();
        m_error = status == AtomicFileStatus::NotRegularFile
            ? "Cannot replace " + path + ": " + platform::AtomicFileErrorText(status, m_errno)
            : "Cannot create a file in the folder of " + path + ": " + Reason(m_errno);
        // A writer that carries on after a failed Open then meets a failed stream.
        m_sink.SetFailed();
        return false;
    }
    m_sink.Reset(m_file.Descriptor());
    return m_sink.Good();
}

bool OutputFileGuard::Close()
{
    m_kept = true;
    // Copied because m_path is emptied before the messages below are built.
    std::string path = m_path;
    m_path.clear();
    if (!m_file.IsOpen())
        return false;
    bool ok = m_sink.FlushKeepingErrno();
    if (!ok) {
        m_errno = m_sink.FailedErrno();
        m_error = "Cannot write " + path + ": " + Reason(m_errno);
        m_sink.Discard();
        m_file.Abandon();
    } else {
        const AtomicFileStatus status = m_file.Commit();
        if (status != AtomicFileStatus::Ok)
            m_errno = m_file.ErrorNumber();
        switch (status) {
        case AtomicFileStatus::Ok:
            break;
        case AtomicFileStatus::CannotClose:
            ok = false;
            m_error = "Cannot close " + path + ": " + Reason(m_errno);
            break;
        case AtomicFileStatus::CannotReplace:
        case AtomicFileStatus::NotRegularFile:
            ok = false;
            m_error = "Cannot replace " + path + ": " + Reason(m_errno);
            break;
        case AtomicFileStatus::CannotCreate:
        case AtomicFileStatus::CannotWrite:
            ok = false;
            m_error = "Cannot write " + path + ": " + Reason(m_errno);
            break;
        }
    }
    m_sink.Reset(-1);
    if (!ok)
        m_sink.SetFailed();
    return ok;
}
