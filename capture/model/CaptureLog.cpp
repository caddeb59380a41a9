#include "capture/model/CaptureLog.h"

#include "framework/base/ZentLog.h"
#include "platform/PathKinds.h"

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CCaptureLog::TimeSource g_timeSource = nullptr;

// Existence by the entry itself: a link counts as there, whatever it names, so it is rotated as a
// name and never written through.
bool Exists(const std::string& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0;
}

// Why the log could not be made at path, from errno of the exclusive open.
std::string OpenFailureText(const std::string& path, int error)
{
    struct stat st { };
    if ((error == EEXIST || error == ELOOP) && ::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return "it is a symbolic link";
        if (!S_ISREG(st.st_mode))
            return "it is not a regular file";
    }
    return std::strerror(error);
}

}  // namespace

CCaptureLog::~CCaptureLog() { Close(); }

CCaptureLog& CCaptureLog::Instance()
{
    static CCaptureLog log;
    return log;
}

std::string CCaptureLog::FileName(int n) { return "VDXCaptureLog" + std::to_string(n) + ".txt"; }

void CCaptureLog::SetTimeSourceForTests(TimeSource source) { g_timeSource = source; }

bool CCaptureLog::Open(const std::string& folder)
{
    Close();
    m_error.clear();
    const std::string one = folder + FileName(1), two = folder + FileName(2), three = folder + FileName(3);
    std::string chosen;
    if (!Exists(three)) {
        chosen = Exists(two) ? three : Exists(one) ? two : one;
    } else {
        // Each step may fail (a read-only folder, a folder at a name): skip it and go on. No step
        // replaces a log that is still there.
        std::error_code ec;
        if (Exists(one))
            std::filesystem::remove(one, ec);
        if (Exists(two))
            (void)platform::MoveFileNoReplace(two, one);
        (void)platform::MoveFileNoReplace(three, two);
        chosen = three;
    }
    // Made new and only here: never through a link, never over what a failed step left.
    const int fd = ::open(chosen.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        m_error = "The capture log \"" + chosen + "\" cannot be made: " + OpenFailureText(chosen, errno) + ".";
        return false;
    }
    m_fd = fd;
    m_size = 0;
    m_writeFailureTold = false;
    m_path = chosen;
    return true;
}

void CCaptureLog::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

void CutToUtf8Boundary(std::string& text, size_t max)
{
    if (text.size() <= max)
        return;
    size_t end = max;
    // Step back over continuation bytes to the start of the cut sequence, and drop it.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

void CCaptureLog::WriteLine(const char* code, const char* format, va_list args)
{
    if (m_fd < 0 || !format)
        return;
    char buf[kTextSize + 4];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    if (n <= 0)
        return;
    std::string text(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
    CutToUtf8Boundary(text, kTextSize - 1);
    if (text.empty())
        return;
    struct timespec now { };
    if (g_timeSource)
        g_timeSource(now);
    else
        clock_gettime(CLOCK_REALTIME, &now);
    struct tm local { };
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const std::string time = ZentLog::FormatTimeText(local.tm_hour, local.tm_min, local.tm_sec,
                                                     static_cast<int>(now.tv_nsec / 1000000));
    std::string codeText = code ? code : "";
    if (codeText.size() > 7)
        codeText.resize(7);
    const std::string line = time + '\t' + codeText + '\t' + text + '\n';
    // The whole line goes to the system at once, so an abrupt end loses nothing written.
    size_t done = 0;
    int error = 0;
    while (done < line.size()) {
        const ssize_t n =
            ::pwrite(m_fd, line.data() + done, line.size() - done, m_size + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error == 0) {
        m_size += static_cast<int64_t>(line.size());
        m_writeFailureTold = false;
        return;
    }
    // A cut line would read as a whole one: the file ends with its last whole line.
    if (done > 0) {
        const int cut = ::ftruncate(m_fd, m_size);
        (void)cut;  // the next line starts at the same place all the same
    }
    if (m_writeFailureTold)
        return;
    m_writeFailureTold = true;
    // The lines still reach the messages pane; the lab must know they are not kept.
    ZENT_LOG("The capture log \"%s\" cannot be written: %s. Its messages are shown here but not kept.",
             m_path.c_str(), std::strerror(error));
}

void PrintCaptureMessage(CCaptureLog& log, const char* code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log.WriteLine(code, format, args);
    va_end(args);
}
