/*
 * Exercises the log store: a message is formatted, kept in a ring of 1000 slots if its level
 * passes the threshold, and handed to the subscribers. Source file, line and level come from a
 * context that is set before the log call and stays until replaced. The fixture gives each test
 * its own store, a subscriber that records what it is told, and a fixed clock. The last two tests
 * use the process-wide store instead, so they compare counters with the value found at their
 * start.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <clocale>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/ZentLog.h"

namespace {

// Texts are held as own strings, so they can be checked after the callback has returned. A slot
// and counter of -1 mean that nothing has been stored yet.
struct Seen {
    int level;
    std::string file;
    int line;
    int hour, minute, second, ms;
    std::string message;
    int slot, counter;
};

class RecordingSubscriber : public ZentLogSubscriber {
public:
    std::vector<Seen> seen;
    void OnLogMessage(int level, const char* sourceFile, int line, const struct tm& t, int ms,
                      const char* message, int slot, int counter) override
    {
        seen.push_back({level, sourceFile, line, t.tm_hour, t.tm_min, t.tm_sec, ms, message, slot, counter});
    }
};

// A fixed local time of day for the time texts.
int g_hour = 9, g_minute = 5, g_second = 7, g_ms = 250;
void FixedClock(struct timespec& now)
{
    // The time is built as local time because the log shows local hours. With tm_isdst at -1,
    // mktime works out daylight saving itself, so the chosen hour comes back in any time zone.
    struct tm local { };
    local.tm_year = 2024 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 3;
    local.tm_hour = g_hour;
    local.tm_min = g_minute;
    local.tm_sec = g_second;
    local.tm_isdst = -1;
    now.tv_sec = mktime(&local);
    // The extra 123456 ns lie below a millisecond and must be dropped: 250 ms becomes 250123456 ns
    // and is still reported as 250.
    now.tv_nsec = static_cast<long>(g_ms) * 1000000L + 123456;
}

class ZentLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests may change these globals, so each one starts again from 09:05:07.250.
        g_hour = 9, g_minute = 5, g_second = 7, g_ms = 250;
        ZentLog::SetTimeSourceForTests(&FixedClock);
        log.AddSubscriber(&sub);
    }
    // The time source is static and would outlast the fixture; null takes the fixed clock out
    // again.
    void TearDown() override { ZentLog::SetTimeSourceForTests(nullptr); }
    void Plain(const char* text, int level = 0)
    {
        // The context is set on every call because the level that Log compares with the threshold
        // comes from it. The text goes through "%s", so a percent sign in it is not taken as a
        // format.
        log.SetContext(".\\Marker.cpp", 42, level);
        log.Log("%s", text);
    }
    ZentLog log;
    RecordingSubscriber sub;
};

}  // namespace

TEST_F(ZentLogTest, NewStoreIsEmptyAndEnabled)
{
    EXPECT_TRUE(log.IsEnabled());
    EXPECT_EQ(log.GetThreshold(), 0);
    // The counter is the index of the newest stored message, not a count, hence -1 for an empty
    // store.
    EXPECT_EQ(log.GetCounter(), -1);
    EXPECT_EQ(log.GetCapacity(), 1000);
    EXPECT_EQ(&ZentLog::Instance(), &ZentLog::Instance());
}

TEST_F(ZentLogTest, StoresAndNotifiesWithContext)
{
    EXPECT_EQ(log.SetContext(".\\Marker.cpp", 42, 0), 0);
    EXPECT_EQ(log.Log("Marker %s has %d occurrences", "A", 3), 0);
    EXPECT_EQ(log.GetCounter(), 0);
    EXPECT_EQ(log.GetMessageText(0), "Marker A has 3 occurrences");
    // Hours and minutes are padded to two digits, seconds are not: 7 s and 250 ms give "7.25".
    EXPECT_EQ(log.GetTimeText(0), "09:05:7.25");
    EXPECT_EQ(log.GetLevel(0), 0);
    EXPECT_EQ(log.GetCode(0), "");
    ASSERT_EQ(sub.seen.size(), 1u);
    const Seen& s = sub.seen[0];
    EXPECT_EQ(s.file, ".\\Marker.cpp");
    EXPECT_EQ(s.line, 42);
    EXPECT_EQ(s.message, "Marker A has 3 occurrences");
    EXPECT_EQ(s.slot, 0);
    EXPECT_EQ(s.counter, 0);
    EXPECT_EQ(s.hour, 9);
    EXPECT_EQ(s.minute, 5);
    EXPECT_EQ(s.second, 7);
    EXPECT_EQ(s.ms, 250);
}

TEST_F(ZentLogTest, RingWrapsAtOneThousand)
{
    // This logs 1001 messages, numbered 0 to 1000. The last one lands in slot 1000 % 1000 = 0 and
    // replaces "message 0", while the counter keeps growing.
    for (int i = 0; i <= 1000; ++i) {
        log.SetContext("f", i, 0);
        log.Log("message %d", i);
    }
    EXPECT_EQ(log.GetCounter(), 1000);
    EXPECT_EQ(sub.seen.back().slot, 0);
    EXPECT_EQ(sub.seen.back().counter, 1000);
    EXPECT_EQ(log.GetMessageText(0), "message 1000");
    EXPECT_EQ(log.GetMessageText(1000), "message 1000");
    EXPECT_EQ(log.GetMessageText(999), "message 999");
    // Reading wraps the index in the same way, so 1003 reads slot 3.
    EXPECT_EQ(log.GetMessageText(1003), log.GetMessageText(3));
    EXPECT_EQ(log.GetLevel(1003), log.GetLevel(3));
}

TEST_F(ZentLogTest, ThresholdKeepsDebugMessagesOutOfTheRing)
{
    // Level 1 is above the threshold of 0: subscribers still get the message, but the ring and the
    // counter stay as they were.
    Plain("debug first", 1);
    EXPECT_EQ(log.GetCounter(), -1);
    ASSERT_EQ(sub.seen.size(), 1u);
    EXPECT_EQ(sub.seen[0].level, 1);
    EXPECT_EQ(sub.seen[0].slot, -1);
    EXPECT_EQ(sub.seen[0].counter, -1);

    Plain("stored");
    Plain("debug again", 1);
    EXPECT_EQ(log.GetCounter(), 0);
    // A message that isn't stored carries the slot and counter of the last stored one, here 0 and
    // 0.
    EXPECT_EQ(sub.seen.back().slot, 0);
    EXPECT_EQ(sub.seen.back().counter, 0);

    log.SetThreshold(1);
    Plain("debug shown", 1);
    EXPECT_EQ(log.GetCounter(), 1);
    EXPECT_EQ(log.GetLevel(1), 1);
    EXPECT_EQ(log.GetMessageText(1), "debug shown");
}

TEST_F(ZentLogTest, EmptyTextsAreDropped)
{
    log.SetContext("f", 1, 0);
    // The formatted result decides, not the format: "%s" with an empty argument reaches neither
    // the ring nor the subscribers.
    log.Log("%s", "");
    EXPECT_EQ(log.GetCounter(), -1);
    EXPECT_TRUE(sub.seen.empty());
}

TEST_F(ZentLogTest, LongTextsAreCutAtAUtf8Boundary)
{
    std::string ascii(5000, 'x');
    Plain(ascii.c_str());
    // At most 1023 bytes are kept, and the subscriber gets the same shortened text.
    EXPECT_EQ(log.GetMessageText(0), std::string(1023, 'x'));
    EXPECT_EQ(sub.seen.back().message.size(), 1023u);

    // 1022 ASCII bytes then a two-byte character: byte 1023 would split it.
    std::string mixed = std::string(1022, 'a') + "\xC3\xA9" + "tail";
    Plain(mixed.c_str());
    // 1022 + 2 bytes would make 1024, so the whole character goes and 1022 bytes remain.
    EXPECT_EQ(log.GetMessageText(1), std::string(1022, 'a'));

    // A three-byte character ending exactly at 1023 bytes stays whole.
    std::string whole = std::string(1020, 'b') + "\xE2\x82\xAC" + "more";
    Plain(whole.c_str());
    // 1020 + 3 bytes fill the limit of 1023 exactly.
    EXPECT_EQ(log.GetMessageText(2), std::string(1020, 'b') + "\xE2\x82\xAC");
}

TEST_F(ZentLogTest, TimeTextsRoundSecondsWithoutCarry)
{
    // Seconds are rounded to two decimals on their own: 59.999 becomes "60.00" and the minute
    // stays at 30.
    struct Case {
        int h, m, s, ms;
        const char* text;
    } cases[] = {
        {9, 5, 7, 250, "09:05:7.25"},
        {14, 30, 59, 999, "14:30:60.00"},
        {0, 0, 17, 250, "00:00:17.25"},
        {23, 59, 0, 0, "23:59:0.00"},
    };
    // Each time is checked twice, through the static formatter and through a message stored under
    // the fixed clock.
    for (const Case& c : cases) {
        EXPECT_EQ(ZentLog::FormatTimeText(c.h, c.m, c.s, c.ms), c.text);
        g_hour = c.h, g_minute = c.m, g_second = c.s, g_ms = c.ms;
        Plain("t");
        EXPECT_EQ(log.GetTimeText(log.GetCounter()), c.text);
    }
}

TEST_F(ZentLogTest, NumbersUseTheCLocaleUnderAGermanLocale)
{
    const char* old = setlocale(LC_ALL, nullptr);
    // The name is copied because a later setlocale call may overwrite the returned text.
    std::string saved = old ? old : "C";
    if (!setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    char probe[16];
    snprintf(probe, sizeof probe, "%.2f", 0.5);
    EXPECT_STREQ(probe, "0,50");  // the locale really is comma-decimal

    log.SetContext("f", 1, 0);
    log.Log("speed %.3f", 0.021);
    std::string time = log.GetTimeText(0);
    std::string text = log.GetMessageText(0);
    // The locale holds for the whole process, so it is put back before the results are compared.
    // Both texts were fetched while the comma locale was still active.
    setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(time, "09:05:7.25");
    EXPECT_EQ(text, "speed 0.021");
    EXPECT_EQ(ZentLog::FormatTimeText(9, 5, 7, 250), "09:05:7.25");
}

TEST_F(ZentLogTest, ClearRestartsAtSlotZero)
{
    Plain("one");
    Plain("two");
    // Clearing also resets the counter, so the next message gets index 0 rather than 2.
    log.Clear();
    EXPECT_EQ(log.GetCounter(), -1);
    Plain("three");
    EXPECT_EQ(log.GetCounter(), 0);
    EXPECT_EQ(log.GetMessageText(0), "three");
    EXPECT_EQ(sub.seen.back().slot, 0);
}

TEST_F(ZentLogTest, DisabledStoreKeepsContextAndLogsNothing)
{
    log.SetContext("kept.cpp", 7, 0);
    log.SetEnabled(false);
    // While disabled, the call hands back the level it was given but leaves the stored file, line
    // and level alone.
    EXPECT_EQ(log.SetContext("other.cpp", 99, 1), 1);  // returns the level regardless
    EXPECT_STREQ(log.GetSourceFile(), "kept.cpp");
    EXPECT_EQ(log.GetLine(), 7);
    EXPECT_EQ(log.GetContextLevel(), 0);
    EXPECT_EQ(log.Log("nothing"), 0);
    EXPECT_EQ(log.LogCode("C141", "nothing"), 0);
    EXPECT_EQ(log.GetCounter(), -1);
    EXPECT_TRUE(sub.seen.empty());
    log.SetEnabled(true);
    // No new context is set, so this message is reported with the one from before the store was
    // disabled.
    log.Log("now");
    EXPECT_EQ(sub.seen.back().file, "kept.cpp");
}

TEST_F(ZentLogTest, SourceTextIsCutTo511Characters)
{
    std::string longName(600, 'p');
    log.SetContext(longName.c_str(), 1, 0);
    EXPECT_EQ(std::string(log.GetSourceFile()), std::string(511, 'p'));
}

TEST_F(ZentLogTest, CodedEntriesKeepTheirCodeAndPlainEntriesClearIt)
{
    log.SetContext(".\\MainFrm.cpp", 10, 0);
    log.LogCode("C141", "Recording started: %s", "file001.avi");
    EXPECT_EQ(log.GetCode(0), "C141");
    EXPECT_EQ(log.GetMessageText(0), "Recording started: file001.avi");
    // The coded entry has index 0 and the plain ones 1 to 1000, so the last of them reuses slot 0.
    // A code left behind there would attach itself to an unrelated message.
    for (int i = 0; i < 1000; ++i)
        Plain("plain");
    EXPECT_EQ(log.GetCounter(), 1000);
    EXPECT_EQ(log.GetCode(0), "");
    EXPECT_EQ(log.GetMessageText(0), "plain");
}

TEST_F(ZentLogTest, SubscribersInOrderAndRemoval)
{
    RecordingSubscriber second;
    log.AddSubscriber(&second);
    Plain("both");
    log.RemoveSubscriber(&sub);
    // Removing a subscriber twice must not disturb the others: the second one still gets both
    // messages.
    log.RemoveSubscriber(&sub);  // not listed any more: nothing
    Plain("second only");
    EXPECT_EQ(sub.seen.size(), 1u);
    EXPECT_EQ(second.seen.size(), 2u);
}

TEST(ZentLogMacro, LogsThroughTheProcessWideStore)
{
    ZentLog& log = ZentLog::Instance();
    int before = log.GetCounter();
    ZENT_LOG("macro %d", 5);
    EXPECT_EQ(log.GetCounter(), before + 1);
    EXPECT_EQ(log.GetMessageText(log.GetCounter()), "macro 5");
    // The macro records the bare file name, without directories.
    EXPECT_STREQ(log.GetSourceFile(), "ZentLogTest.cpp");
}

TEST(ZentLogPost, WorkerMessagesAreLoggedOnTheGuiThread)
{
    ZentLog& log = ZentLog::Instance();
    int before = log.GetCounter();
    // The text holds "% o", which a formatter would read as a conversion; it has to arrive
    // unchanged.
    std::thread worker([] { ZentLog::PostLog("Scan.cpp", 12, 0, "scanned 100% of frames"); });
    // Joining first makes the next check meaningful: the post has been made, yet the counter has
    // not moved.
    worker.join();
    EXPECT_EQ(log.GetCounter(), before);  // not yet: it waits for the GUI thread
    // Delivery needs the event loop of this thread. The limit of 100 rounds lets the test fail
    // instead of hanging when nothing arrives.
    for (int i = 0; i < 100 && log.GetCounter() == before; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(log.GetCounter(), before + 1);
    EXPECT_EQ(log.GetMessageText(log.GetCounter()), "scanned 100% of frames");
    EXPECT_STREQ(log.GetSourceFile(), "Scan.cpp");

    // Posted from the GUI thread itself, the message is stored before the call returns, with no
    // event processing.
    ZentLog::PostLog("Gui.cpp", 1, 0, "at once");
    EXPECT_EQ(log.GetCounter(), before + 2);
}
