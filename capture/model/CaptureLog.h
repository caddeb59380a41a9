#pragma once
// The capture log: "VDXCaptureLog1.txt" to "VDXCaptureLog3.txt" in the program folder, rotated at
// every start so the third is the current run's once all three exist. One line per coded
// message, "time<TAB>code<TAB>text", flushed at once so an abrupt end loses nothing written.
//
// A rotation step that fails is skipped and the program runs on; while no file is open the
// lines are dropped (the log store still gets them). The file opened is always made new: a link
// or anything else left at its name is refused, never written through or emptied. A line that
// cannot be written (full disk, file-size limit) is cut back out of the file and told once in the
// log store, and so in the messages pane, until a line is written again. GUI thread only.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

class CCaptureLog {
public:
    static constexpr int kTextSize = 1024;  // 1023 bytes of text and the terminator

    CCaptureLog() = default;
    ~CCaptureLog();
    CCaptureLog(const CCaptureLog&) = delete;
    CCaptureLog& operator=(const CCaptureLog&) = delete;

    // The process's one capture log.
    static CCaptureLog& Instance();

    // Rotates the three files in folder (ending in "/") and makes the chosen one. False when it
    // could not be made; OpenError() then says which file and why.
    bool Open(const std::string& folder);
    // "The capture log \"<path>\" cannot be made: <reason>." after a failed Open, else "".
    const std::string& OpenError() const { return m_error; }
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Path of the open file; "" when none.
    const std::string& GetPath() const { return m_path; }

    // Formats the text (cut to 1023 bytes at a UTF-8 boundary) and writes one line; an empty
    // text writes nothing.
    void WriteLine(const char* code, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    static std::string FileName(int n);

    // Tests fix the clock with this; null goes back to the real time.
    using TimeSource = void (*)(struct timespec& now);
    static void SetTimeSourceForTests(TimeSource source);

private:
    int m_fd = -1;
    int64_t m_size = 0;  // bytes of whole lines in the file
    bool m_writeFailureTold = false;
    std::string m_path;
    std::string m_error;
};

// Writes one line to the capture log.
void PrintCaptureMessage(CCaptureLog& log, const char* code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Cuts text back to at most max bytes without splitting a UTF-8 sequence.
void CutToUtf8Boundary(std::string& text, size_t max);
