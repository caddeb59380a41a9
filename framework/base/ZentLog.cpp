/*
 * Formats printf-style messages, stores those at or below the threshold in a ring and hands each
 * one that is not empty to the subscribers, stored or not. Log, LogCode, AddMessage and
 * AddCodedMessage meet in Add, which takes the source file and line from the last SetContext call,
 * so the context must be set just before the message. Context, ring and subscriber list have no
 * lock, which is why PostLog moves a worker's message to the GUI thread.
 */
#include "framework/base/ZentLog.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

// Shared by the whole process, so a test clock applies to each ZentLog object; null means the real
// clock.
ZentLog::TimeSource g_timeSource = nullptr;

// Formatting runs in the C locale: Qt sets the user's locale on start, and a comma
// decimal would change the time texts and the numbers in messages.
class CLocaleScope {
public:
    CLocaleScope()
    {
        // Created once and kept for later scopes. If that fails, m_previous stays null, the
        // thread's locale is not switched and the destructor has nothing to restore.
        static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        m_previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    }
    ~CLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(0);
};

// Length of text[0..length) without a multi-byte character cut at its end.
size_t Utf8Boundary(const char* text, size_t length)
{
    // Example: 1023 bytes ending in E2 82, the start of a three-byte character. start moves from
    // 1022 to 1021, the lead E2 needs 3 bytes, and 1021 + 3 is more than 1023, so 1021 is returned
    // and both bytes go.
    if (length == 0)
        return 0;
    size_t start = length - 1;
    size_t back = 0;
    // A UTF-8 character has at most three continuation bytes, so three steps back reach its lead
    // byte.
    while (start > 0 && back < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
        ++back;
    }
    unsigned char lead = static_cast<unsigned char>(text[start]);
    size_t need = 1;
    if ((lead & 0xE0) == 0xC0)
        need = 2;
    else if ((lead & 0xF0) == 0xE0)
        need = 3;
    else if ((lead & 0xF8) == 0xF0)
        need = 4;
    else if ((lead & 0xC0) == 0x80)
        return length;  // not UTF-8 at all: leave it as it is
    return start + need > length ? start : length;
}

void AssertGuiThread()
{
#ifndef NDEBUG
    if (QCoreApplication* app = QCoreApplication::instance())
        Q_ASSERT_X(QThread::currentThread() == app->thread(), "ZentLog", "log only from the GUI thread");
#endif
}

}  // namespace

ZentLog::ZentLog() : m_entries(kCapacity) { }

ZentLog& ZentLog::Instance()
{
    static ZentLog instance;
    return instance;
}

int ZentLog::SetContext(const char* sourceFile, int line, int level)
{
    if (m_enabled) {
        const char* text = sourceFile ? sourceFile : "";
        // Stops at 511 bytes, which leaves room for the terminator below.
        size_t length = strnlen(text, kSourceFileSize - 1);
        std::memcpy(m_sourceFile, text, length);
        m_sourceFile[length] = '\0';
        m_line = line;
        m_level = level;
    }
    return level;
}

int ZentLog::Log(const char* format, ...)
{
    if (!m_enabled)
        return 0;
    va_list args;
    va_start(args, format);
    Add(m_level, nullptr, format, args);
    va_end(args);
    return 0;
}

int ZentLog::LogCode(const char* code, const char* format, ...)
{
    if (!m_enabled)
        return 0;
    va_list args;
    va_start(args, format);
    Add(m_level, code ? code : "", format, args);
    va_end(args);
    return 0;
}

int ZentLog::AddMessage(int level, const char* format, va_list args)
{
    // Works while the store is disabled too, because Log and LogCode test the switch themselves
    // before they call Add.
    return Add(level, nullptr, format, args);
}

int ZentLog::AddCodedMessage(int level, const char* code, const char* format, va_list args)
{
    return Add(level, code ? code : "", format, args);
}

int ZentLog::Add(int level, const char* code, const char* format, va_list args)
{
    AssertGuiThread();
    if (!format)
        return 0;

    char text[kMessageSize];
    struct timespec now { };
    struct tm local { };
    std::string timeText;
    {
        CLocaleScope cLocale;
        int needed = std::vsnprintf(text, sizeof text, format, args);
        // A format error or an empty result is dropped: the counter stays and no subscriber is
        // called.
        if (needed <= 0)
            return 0;
        // vsnprintf returns the full length, so 1024 or more means that the buffer holds only the
        // first 1023 bytes.
        if (needed >= kMessageSize)
            text[Utf8Boundary(text, kMessageSize - 1)] = '\0';
        // Still possible with a positive length, when the first formatted character is a zero
        // byte.
        if (text[0] == '\0')
            return 0;

        if (g_timeSource)
            g_timeSource(now);
        else
            clock_gettime(CLOCK_REALTIME, &now);
        time_t seconds = now.tv_sec;
        localtime_r(&seconds, &local);
    }
    int milliseconds = static_cast<int>(now.tv_nsec / 1000000);

    if (level <= m_threshold) {
        // Counting starts at -1, so the first entry takes slot 0 and counter 1000 overwrites slot
        // 0 again.
        ++m_counter;
        ZentLogRecord& entry = m_entries[static_cast<size_t>(m_counter % m_capacity)];
        entry.level = level;
        entry.time = FormatTimeText(local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
        entry.message.assign(text);
        // A plain entry clears the code, so a reused slot never shows an old one.
        if (code)
            entry.code.assign(code);
        else
            entry.code.clear();
    }
    // -1 % 1000 is -1 in C++, which gives the slot for an empty store. A message above the
    // threshold carries the slot of an older entry.
    int slot = m_counter % m_capacity;

    // By index: a subscriber may add or remove subscribers while it is called.
    for (size_t i = 0; i < m_subscribers.size(); ++i)
        m_subscribers[i]->OnLogMessage(level, m_sourceFile, m_line, local, milliseconds, text, slot,
                                       m_counter);
    return 0;
}

void ZentLog::PostLog(const char* sourceFile, int line, int level, const std::string& text)
{
    // Copies both texts, since the caller's may be gone when the queued call runs.
    auto logNow = [file = std::string(sourceFile ? sourceFile : ""), line, level, text]() {
        ZentLog& log = ZentLog::Instance();
        log.SetContext(file.c_str(), line, level);
        log.Log("%s", text.c_str());
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        logNow();
    else
        QMetaObject::invokeMethod(app, logNow, Qt::QueuedConnection);
}

void ZentLog::AddSubscriber(ZentLogSubscriber* subscriber)
{
    if (subscriber)
        m_subscribers.push_back(subscriber);
}

void ZentLog::RemoveSubscriber(ZentLogSubscriber* subscriber)
{
    // Removes one registration; a subscriber added twice stays in the list once.
    auto it = std::find(m_subscribers.begin(), m_subscribers.end(), subscriber);
    if (it != m_subscribers.end())
        m_subscribers.erase(it);
}

void ZentLog::Clear() { m_counter = -1; }

std::string ZentLog::FormatTimeText(int hours, int minutes, int seconds, int milliseconds)
{
    char text[64];
    int n = std::snprintf(text, sizeof text, "%02d:%02d:", hours, minutes);
    if (n < 0)
        return {};
    // to_chars ignores the locale; "%02.2f" never pads a value with two decimals.
    double value = seconds + milliseconds / 1000.0;
    // to_chars writes no terminator, so the last byte of the buffer is held back for it.
    auto result = std::to_chars(text + n, text + sizeof text - 1, value, std::chars_format::fixed, 2);
    *result.ptr = '\0';
    return text;
}

void ZentLog::SetTimeSourceForTests(TimeSource source) { g_timeSource = source; }
