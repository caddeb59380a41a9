#pragma once
// Lines of a text file read through one buffer. A line longer than the longest kept comes back
// cut there, and the rest of it is passed over only when the next line is asked for: a binary
// file chosen by mistake costs neither more memory than this nor a read to its end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

class LineReader {
public:
    static constexpr size_t kLongestLine = 4096;

    // Reads the open file descriptor fd, which stays the caller's.
    explicit LineReader(int fd);

    // The next line without its end (LF or CR LF); false at the end of the file or on a read
    // error (Failed tells them apart). cut: the line was longer than kLongestLine.
    bool Next(std::string& line, bool& cut);
    bool Failed() const { return m_failed; }
    // errno of the failed read.
    int Error() const { return m_error; }
    // Bytes consumed so far.
    int64_t Done() const { return m_done; }

    // Tests put a failing read in place of the system's (null restores it).
    using ReadCall = ssize_t (*)(int fd, void* buffer, size_t count);
    static void SetReadCallForTesting(ReadCall call);

private:
    static constexpr size_t kChunk = 1 << 16;

    bool Fill();
    // Passes over the rest of a cut line; false at the end of the file.
    bool SkipRestOfLine();

    int m_fd;
    std::unique_ptr<char[]> m_buf;
    size_t m_pos = 0;
    size_t m_len = 0;
    int64_t m_done = 0;
    bool m_inCutLine = false;
    bool m_failed = false;
    int m_error = 0;
};
