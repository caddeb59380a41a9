#include "records/OutputFileGuard.h"

#include <cerrno>
#include <cstring>

using platform::AtomicFileStatus;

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
    if (m_file.IsOpen() && !Close())
        return false;
    m_path = path;
    m_error.clear();
    m_kept = false;
    m_sink.Reset(-1);
    if (m_file.Open(path) != AtomicFileStatus::Ok) {
        m_error =
            "Cannot create a file in the folder of " + path + ": " + std::strerror(m_file.ErrorNumber());
        m_sink.SetFailed();
        return false;
    }
    m_sink.Reset(m_file.Descriptor());
    return m_sink.Good();
}

bool OutputFileGuard::Close()
{
    m_kept = true;
    std::string path = m_path;
    m_path.clear();
    if (!m_file.IsOpen())
        return false;
    bool ok = m_sink.Flush();
    if (!ok) {
        m_error = "Cannot write " + path + ": " + std::strerror(errno);
        m_sink.Discard();
        m_file.Abandon();
    } else {
        switch (m_file.Commit()) {
        case AtomicFileStatus::Ok:
            break;
        case AtomicFileStatus::CannotClose:
            ok = false;
            m_error = "Cannot close " + path + ": " + std::strerror(m_file.ErrorNumber());
            break;
        case AtomicFileStatus::CannotReplace:
            ok = false;
            m_error = "Cannot replace " + path + ": " + std::strerror(m_file.ErrorNumber());
            break;
        case AtomicFileStatus::CannotCreate:
        case AtomicFileStatus::CannotWrite:
            ok = false;
            m_error = "Cannot write " + path + ": " + std::strerror(m_file.ErrorNumber());
            break;
        }
    }
    m_sink.Reset(-1);
    if (!ok)
        m_sink.SetFailed();
    return ok;
}
