#pragma once
// The process-wide log store: every part of the programs logs here; the store keeps the
// newest 1000 stored entries in a ring and hands each message to its subscribers.
// GUI thread only (no lock): worker threads post to the GUI thread to log.
#include <cstdarg>
#include <ctime>
#include <string>
#include <vector>

// One ring entry.
struct ZentLogRecord {
    int level = 0;  // 0 ordinary, 1 debug
    std::string time;  // "%02d:%02d:%02.2f" local time of day
    std::string code;  // message code such as "C141"; empty for plain entries
    std::string message;  // at most 1023 bytes
};

// Receives every message, stored or not, synchronously on the GUI thread.
// A subscriber adds itself to the store when created and removes itself when destroyed.
class ZentLogSubscriber {
public:
    virtual ~ZentLogSubscriber() = default;
    // localTime and milliseconds are the moment of the message; slot and counter name the
    // newest stored entry (-1 and -1 while nothing is stored).
    virtual void OnLogMessage(int level, const char* sourceFile, int line, const struct tm& localTime,
                              int milliseconds, const char* message, int slot, int counter) = 0;
};

class ZentLog {
public:
    static constexpr int kCapacity = 1000;
    static constexpr int kSourceFileSize = 512;  // 511 characters and the terminator
    static constexpr int kMessageSize = 1024;  // 1023 characters and the terminator

    ZentLog();
    ~ZentLog() = default;
    ZentLog(const ZentLog&) = delete;
    ZentLog& operator=(const ZentLog&) = delete;

    static ZentLog& Instance();

    // Context of the next message; kept only while enabled. Returns the level.
    int SetContext(const char* sourceFile, int line, int level);
    // Plain entry at the context level. Returns 0.
    int Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Coded entry at the context level. Returns 0.
    int LogCode(const char* code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int AddMessage(int level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    int AddCodedMessage(int level, const char* code, const char* format, va_list args)
        __attribute__((format(printf, 4, 0)));

    // For worker threads: queues the message to the GUI thread, where it is logged to the
    // process-wide store as SetContext + Log; on the GUI thread (or without an application
    // object) it is logged at once.
    static void PostLog(const char* sourceFile, int line, int level, const std::string& text);

    void AddSubscriber(ZentLogSubscriber* subscriber);
    void RemoveSubscriber(ZentLogSubscriber* subscriber);

    // The counter returns to -1; the entries keep their texts but are no longer reached.
    void Clear();

    // Entry n mod capacity; n must not be negative.
    const std::string& GetMessageText(int n) const { return Entry(n).message; }
    const std::string& GetTimeText(int n) const { return Entry(n).time; }
    const std::string& GetCode(int n) const { return Entry(n).code; }
    int GetLevel(int n) const { return Entry(n).level; }

    int GetCounter() const { return m_counter; }
    int GetCapacity() const { return m_capacity; }
    int GetThreshold() const { return m_threshold; }
    void SetThreshold(int threshold) { m_threshold = threshold; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    const char* GetSourceFile() const { return m_sourceFile; }
    int GetLine() const { return m_line; }
    int GetContextLevel() const { return m_level; }

    // "%02d:%02d:%02.2f" with seconds + milliseconds / 1000, in the C locale whatever the
    // process locale (so 9:05:07.250 is "09:05:7.25" and 14:30:59.999 is "14:30:60.00").
    static std::string FormatTimeText(int hours, int minutes, int seconds, int milliseconds);

    // Tests fix the clock with this; null goes back to the real time.
    using TimeSource = void (*)(struct timespec& now);
    static void SetTimeSourceForTests(TimeSource source);

private:
    int Add(int level, const char* code, const char* format, va_list args);
    const ZentLogRecord& Entry(int n) const { return m_entries[static_cast<size_t>(n % m_capacity)]; }

    bool m_enabled = true;
    int m_threshold = 0;
    char m_sourceFile[kSourceFileSize] = {};
    int m_line = 0;
    int m_level = 0;
    std::vector<ZentLogSubscriber*> m_subscribers;
    std::vector<ZentLogRecord> m_entries;
    int m_counter = -1;
    int m_capacity = kCapacity;
};

// Call-site form: context of this file and line at level 0, then the message.
#ifdef __FILE_NAME__
#define ZENT_LOG_FILE __FILE_NAME__
#else
#define ZENT_LOG_FILE __FILE__
#endif
#define ZENT_LOG(...)                                                                                        \
    (ZentLog::Instance().SetContext(ZENT_LOG_FILE, __LINE__, 0), ZentLog::Instance().Log(__VA_ARGS__))
