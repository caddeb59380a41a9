/*
 * Splits a descriptor's bytes into lines through one fixed buffer. Next copies up to the line
 * feed, calling Fill whenever the buffer is used up, so a line may span several reads. After a cut
 * line, the next call to Next first runs SkipRestOfLine.
 */
#include "markup/model/LineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
LineReader::ReadCall g_read = nullptr;
}  // namespace

void LineReader::SetReadCallForTesting(ReadCall call) { g_read = call; }

LineReader::LineReader(int fd) : m_fd(fd), m_buf(std::make_unique<char[]>(kChunk)) { }

bool LineReader::Next(std::string& line, bool& cut)
{
    line.clear();
    cut = false;
    if (m_inCutLine && !SkipRestOfLine())
        return false;
    bool any = false;
    for (;;) {
        if (m_pos == m_len && !Fill())
            return any;
        any = true;
        const char* start = m_buf.get() + m_pos;
        const size_t avail = m_len - m_pos;
        const void* nl = std::memchr(start, '\n', avail);
        const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : avail;
        // With 4000 bytes held, 96 more fit. A line of exactly 4096 bytes before its LF comes back
        // whole.
        const size_t room = kLongestLine - std::min(kLongestLine, line.size());
        if (take > room) {
            line.append(start, room);
            m_pos += room;
            m_done += static_cast<int64_t>(room);
            cut = true;
            m_inCutLine = true;
            return true;
        }
        line.append(start, take);
        m_pos += take;
        m_done += static_cast<int64_t>(take);
        if (nl) {
            ++m_pos;
            ++m_done;
            // Tested on the collected line, not on the buffer, so a CR and LF split between two
            // reads are still taken as one line end.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
    }
}

bool LineReader::SkipRestOfLine()
{
    for (;;) {
        if (m_pos == m_len && !Fill())
            return false;
        const char* start = m_buf.get() + m_pos;
        const size_t avail = m_len - m_pos;
        const void* nl = std::memchr(start, '\n', avail);
        // The step takes in the line feed, so the next line starts right after it.
        const size_t step = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) + 1 : avail;
        m_pos += step;
        m_done += static_cast<int64_t>(step);
        if (nl) {
            m_inCutLine = false;
            return true;
        }
    }
}

bool LineReader::Fill()
{
    for (;;) {
        const ssize_t n = g_read ? g_read(m_fd, m_buf.get(), kChunk) : ::read(m_fd, m_buf.get(), kChunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_failed = true;
            m_error = errno;
        }
        // End of file and a failed read both leave the buffer empty, which makes the next call try
        // Fill again; only m_failed tells them apart.
        m_pos = 0;
        m_len = n > 0 ? static_cast<size_t>(n) : 0;
        return n > 0;
    }
}
