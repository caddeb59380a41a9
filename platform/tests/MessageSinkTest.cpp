#include <gtest/gtest.h>

#include "platform/ColorRef.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/Progress.h"
#include "platform/Rand15.h"

using namespace platform;

TEST(MessageSink, RecordingSinkRecordsAndAnswersFromScript)
{
    RecordingMessageSink sink;
    // Answers are used up in order, one a message, so the third message below falls back to
    // defaultAnswer.
    sink.answers = {IDNO, IDCANCEL};
    sink.defaultAnswer = IDYES;
    ScopedMessageSink scope(&sink);
    SetAppTitle("Vidarra Markup");

    // No title is passed here; the recorded one must be that given to SetAppTitle.
    EXPECT_EQ(AppMessage("Save changes?", MsgIcon::Question, MsgButtons::YesNoCancel), IDNO);
    EXPECT_EQ(ShowMessage("T", "second"), IDCANCEL);
    EXPECT_EQ(ShowMessage("T", "third", MsgIcon::Error), IDYES);

    ASSERT_EQ(sink.shown.size(), 3u);
    EXPECT_EQ(sink.shown[0].title, "Vidarra Markup");
    EXPECT_EQ(sink.shown[0].text, "Save changes?");
    EXPECT_EQ(sink.shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(sink.shown[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(sink.shown[1].icon, MsgIcon::None);
    EXPECT_EQ(sink.shown[1].buttons, MsgButtons::Ok);
    EXPECT_EQ(sink.shown[2].icon, MsgIcon::Error);
}

TEST(MessageSink, ScopedSinkRestoresPreviousAndDefaultAnswers)
{
    RecordingMessageSink outer, inner;
    {
        ScopedMessageSink a(&outer);
        {
            // Scopes nest like a stack: leaving this one must bring back outer, not the default,
            // or the next message would be lost to outer.
            ScopedMessageSink b(&inner);
            ShowMessage("t", "to inner");
        }
        ShowMessage("t", "to outer");
    }
    EXPECT_EQ(inner.shown.size(), 1u);
    EXPECT_EQ(outer.shown.size(), 1u);
    // With no sink installed the pointer is null, yet messages are still answered, with the
    // affirmative button of the set shown.
    EXPECT_EQ(CurrentMessageSink(), nullptr);
    // The default sink answers without asking anyone.
    EXPECT_EQ(ShowMessage("t", "default", MsgIcon::None, MsgButtons::YesNo), IDYES);
    EXPECT_EQ(ShowMessage("t", "default", MsgIcon::None, MsgButtons::OkCancel), IDOK);
}

TEST(Progress, DefaultSinkDoesNothingAndInstalledSinkIsUsed)
{
    Progress().BeginProgress("x");  // must not crash
    struct Rec : ProgressSink {
        // One list holds calls of all three kinds so that their order is compared too: -1 marks a
        // begin, -2 an end, other numbers a percentage.
        std::vector<int> values;
        void BeginProgress(const std::string&) override { values.push_back(-1); }
        void SetProgress(int p) override { values.push_back(p); }
        void EndProgress() override { values.push_back(-2); }
    } rec;
    SetProgressSink(&rec);
    Progress().BeginProgress("Loading");
    Progress().SetProgress(50);
    Progress().EndProgress();
    // The sink is a local object, so the global pointer must be cleared before it goes out of
    // scope.
    SetProgressSink(nullptr);
    EXPECT_EQ(rec.values, (std::vector<int> {-1, 50, -2}));
}

// A scope ends its display once, however it is left, and repeats no percentage.
TEST(Progress, ScopeEndsOnceAndSendsOnlyChangedPercentages)
{
    struct Rec : ProgressSink {
        std::vector<int> values;
        void BeginProgress(const std::string&) override { values.push_back(-1); }
        void SetProgress(int p) override { values.push_back(p); }
        void EndProgress() override { values.push_back(-2); }
    } rec;
    SetProgressSink(&rec);
    {
        ProgressScope scope("Reading");
        // Steps of 0.3 percent repeat each percentage three or four times and skip none. The last
        // value is 999, which rounds down to 99, so 100 is not expected.
        for (int64_t done = 0; done <= 1000; done += 3)
            scope.Set(done, 1000);
        // Ending by hand must leave the destructor nothing to send; a second -2 would break the
        // comparison.
        scope.End();
        scope.SetPercent(7);  // after the end: nothing
    }
    try {
        ProgressScope scope("Scanning");
        scope.SetPercent(5);
        scope.SetPercent(5);
        // Unwinding destroys the scope, which is the only thing that sends the end here.
        throw 1;
    } catch (int) {
    }
    SetProgressSink(nullptr);
    std::vector<int> expected {-1};
    for (int p = 0; p <= 99; ++p)
        expected.push_back(p);
    // After 0 to 99 come the first scope's end, then the second scope's begin, its single 5 and
    // its end.
    expected.insert(expected.end(), {-2, -1, 5, -2});
    EXPECT_EQ(rec.values, expected);
}

TEST(DialogProvider, ScriptedAnswersAndDefaultCancels)
{
    EXPECT_FALSE(Dialogs().OpenFileName("t", "/", "All (*.*)|*.*||"));
    ScriptedDialogProvider scripted;
    // An empty optional plays the user's cancel. The open and save calls take these two in turn,
    // and the folder call after them gets no answer, which also reads as cancel.
    scripted.fileAnswers = {std::string("/a/b.vkj"), std::nullopt};
    scripted.colorAnswers = {0x0000FFu};
    ScopedDialogProvider scope(&scripted);
    EXPECT_EQ(Dialogs().OpenFileName("Open", "/a/", "Projects (*.vkj)|*.vkj||"), "/a/b.vkj");
    EXPECT_FALSE(Dialogs().SaveFileName("Save", "/a/", "b.vkj", ""));
    EXPECT_FALSE(Dialogs().ChooseFolder("Folder", "/"));
    EXPECT_EQ(Dialogs().ChooseColor(0x123456u), 0x0000FFu);
    // Cancelled calls are recorded as well, so the colour call is at index 3.
    ASSERT_EQ(scripted.calls.size(), 4u);
    EXPECT_EQ(scripted.calls[0].kind, "open");
    EXPECT_EQ(scripted.calls[0].filter, "Projects (*.vkj)|*.vkj||");
    EXPECT_EQ(scripted.calls[1].defaultName, "b.vkj");
    EXPECT_EQ(scripted.calls[3].initialColor, 0x123456u);
}

TEST(DialogProvider, ParsesWindowsFilters)
{
    // Names and patterns alternate between bars. The space after the semicolon must not end up in
    // the second pattern, and a name with no pattern gives no entry.
    auto parsed = ParseDialogFilter("Data Files (*.zqx;*.nex)|*.zqx; *.nex|All Files (*.*)|*.*||");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].first, "Data Files (*.zqx;*.nex)");
    EXPECT_EQ(parsed[0].second, (std::vector<std::string> {"*.zqx", "*.nex"}));
    EXPECT_EQ(parsed[1].second, (std::vector<std::string> {"*.*"}));
    EXPECT_TRUE(ParseDialogFilter("").empty());
    EXPECT_TRUE(ParseDialogFilter("Name only").empty());
}

TEST(ColorRef, PacksAndSwapsRedAndBlue)
{
    constexpr COLORREF c = RGBtoColorRef(0x12, 0x34, 0x56);
    // Red is the lowest byte: 0x12 + (0x34 << 8) + (0x56 << 16). The static_assert also holds the
    // function to being usable at compile time.
    static_assert(c == 0x00563412u);
    EXPECT_EQ(GetRValue(c), 0x12);
    EXPECT_EQ(GetGValue(c), 0x34);
    EXPECT_EQ(GetBValue(c), 0x56);
    EXPECT_EQ(SwapRB(c), 0x00123456u);  // QRgb without alpha
    EXPECT_EQ(SwapRB(0xFF123456u), 0xFF563412u);  // alpha byte kept
    EXPECT_EQ(SwapRB(SwapRB(0xAB00FF7Fu)), 0xAB00FF7Fu);
}

TEST(Rand15, FollowsTheFifteenBitSequence)
{
    // The sequence of the classic generator for seed 1.
    Rand15 r;
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected)
        EXPECT_EQ(r.Next(), e);
    // Seeding with 1 restarts the sequence, which also shows that a default-constructed generator
    // starts from seed 1.
    r.Seed(1);
    EXPECT_EQ(r.Next(), 41);
    Rand15 other(12345);
    for (int i = 0; i < 10000; ++i) {
        int v = other.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, Rand15::Max);
    }
}
