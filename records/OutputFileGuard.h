#pragma once
// An output file that survives only when it is closed explicitly and every
// write succeeded. The bytes go to a temporary file in the target's folder;
// Close() flushes, syncs and renames it over the target. A guard destroyed
// before Close(), or a Close() after a failed write, removes the temporary
// file and leaves any earlier file under the target name untouched. The
// replacement itself is the platform's one atomic file; the guard adds the
// buffered stream that record writers write into, and its messages.

#include "platform/AtomicFile.h"
#include "records/ByteSink.h"

#include <string>

class OutputFileGuard {
public:
    OutputFileGuard();
    ~OutputFileGuard();
    OutputFileGuard(const OutputFileGuard&) = delete;
    OutputFileGuard& operator=(const OutputFileGuard&) = delete;

    // Starts a new file for path (closing an open one first; false when that
    // close fails). True when the stream is ready for writing.
    [[nodiscard]] bool Open(const std::string& path);
    // Finishes the file: true only when every write, the sync and the rename
    // succeeded; otherwise the temporary file is removed. Sets the kept flag
    // (which the next Open clears).
    [[nodiscard]] bool Close();

    // The stream that record writers write into.
    ByteSink& Stream() { return m_sink; }
    bool IsOpen() const { return m_file.IsOpen(); }
    bool IsKept() const { return m_kept; }
    // The path given to Open (empty after Close).
    const std::string& Path() const { return m_path; }
    // A description of the last failure, empty when there was none.
    const std::string& ErrorText() const { return m_error; }
    // errno of the last failure (a write, the sync, the rename), 0 when there was none or it is
    // not known.
    int ErrorNumber() const { return m_errno; }
    // errno of the failed write of a guard's stream; 0 for other sinks or when none failed.
    static int StreamErrorNumber(const ByteSink& stream);

private:
    // The file sink that also keeps errno of its first failed write, which later calls would
    // overwrite before a message names it.
    class Sink : public FileSink {
    public:
        int FailedErrno() const { return m_failedErrno; }
        void ResetErrno() { m_failedErrno = 0; }
        bool FlushKeepingErrno();

    protected:
        bool DoWriteBytes(const void* data, size_t length) override;

    private:
        int m_failedErrno = 0;
    };

    void Abandon();

    platform::AtomicFile m_file;
    Sink m_sink;
    std::string m_path;
    std::string m_error;
    int m_errno = 0;
    bool m_kept = false;
};
