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

private:
    void Abandon();

    platform::AtomicFile m_file;
    FileSink m_sink;
    std::string m_path;
    std::string m_error;
    bool m_kept = false;
};
