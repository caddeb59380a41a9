// Entering occurrences by key and click, pairing interval starts and ends, waiting for
// values, the occurrence dialogs and deletion, and Find Forward / Find Back.

#include "framework/base/VirtualKeys.h"
#include "markup/model/OccurrenceDialogs.h"
#include "markup/model/tests/ClockTestSupport.h"

#include <gtest/gtest.h>

namespace {

using markuptest::ClockFixture;

// Answers the occurrence dialog with fixed values.
class ScriptedOccDialogs : public IOccurrenceDialogs {
public:
    bool answer = true;
    OccurrenceDlgData reply;
    OccurrenceDlgData shown;
    bool shownEdit = false;
    int calls = 0;
    bool MarkerOccDialog(CVidarraDoc&, CMarker&, bool edit, OccurrenceDlgData& data) override
    {
        ++calls;
        shown = data;
        shownEdit = edit;
        if (answer)
            data = reply;
        return answer;
    }
};

class OccurrenceEntryTest : public ::testing::Test, public ClockFixture {
protected:
    OccurrenceEntryTest() { SetOccurrenceDialogs(&dialogs); }
    ~OccurrenceEntryTest() override { SetOccurrenceDialogs(nullptr); }

    void At(double seconds) { app.SetTimeWindow(seconds - 0.5, seconds + 0.5, false); }
    int64_t T(double seconds) const { return doc->SecondsToTicks(seconds); }

    ScriptedOccDialogs dialogs;
};

TEST_F(OccurrenceEntryTest, KeyInInsertModeEntersAnOccurrenceAtTheCurrentTime)
{
    CMarker* lick = AddMarker("Lick", MT_TIME, 'L');
    app.SetKeystrokeMode(IM_INSERT);
    At(2.5);
    clockFrame.hints.clear();
    EXPECT_TRUE(doc->HandleKey('L'));
    EXPECT_EQ(lick->m_startTimes, (std::vector<int64_t> {T(2.5)}));
    EXPECT_TRUE(clockFrame.Has(HINT_OCCURRENCES_CHANGED));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(doc->HandleKey('Q'));  // no marker on that key

    // A second press at the same time changes nothing but still is an undo step.
    const int steps = doc->GetUndoStore().GetStepCount();
    EXPECT_TRUE(doc->HandleKey('L'));
    EXPECT_EQ(lick->GetOccurrenceCount(), 1);
    EXPECT_EQ(doc->GetUndoStore().GetStepCount(), steps + 1);

    doc->Undo();
    doc->Undo();
    EXPECT_EQ(doc->GetMarker(0)->GetOccurrenceCount(), 0);
}

TEST_F(OccurrenceEntryTest, KeyInFindModeJumpsToTheNextOccurrence)
{
    CMarker* lick = AddMarker("Lick", MT_TIME, 'L');
    lick->m_startTimes = {T(1.0), T(3.0)};
    At(2.0);
    ASSERT_EQ(app.GetKeystrokeMode(), IM_FIND);
    EXPECT_TRUE(doc->HandleKey('L'));
    EXPECT_EQ(app.GetCurrentTime(), T(3.0));
    EXPECT_EQ(lick->GetOccurrenceCount(), 2);
}

TEST_F(OccurrenceEntryTest, IntervalStartAndEndPairUp)
{
    CMarker* trial = AddMarker("Trial", MT_INTERVAL, 'T');
    CMarker* other = AddMarker("Other", MT_INTERVAL, 'O');
    app.SetKeystrokeMode(IM_INSERT);

    At(2.0);
    doc->HandleKey('T');
    EXPECT_EQ(doc->GetPendingMarker(), trial);
    EXPECT_EQ(trial->m_endTimes, (std::vector<int64_t> {T(2.0)}));  // length 0 until closed
    At(4.0);
    doc->HandleKey('T');
    EXPECT_EQ(doc->GetPendingMarker(), nullptr);
    EXPECT_EQ(trial->m_startTimes, (std::vector<int64_t> {T(2.0)}));
    EXPECT_EQ(trial->m_endTimes, (std::vector<int64_t> {T(4.0)}));

    // Playing backwards: the second press is earlier than the first.
    At(9.0);
    doc->HandleKey('T');
    At(7.0);
    doc->HandleKey('T');
    EXPECT_EQ(trial->m_startTimes, (std::vector<int64_t> {T(2.0), T(7.0)}));
    EXPECT_EQ(trial->m_endTimes, (std::vector<int64_t> {T(4.0), T(9.0)}));

    // Another interval marker's key closes the pending one; it gets nothing itself.
    At(11.0);
    doc->HandleKey('T');
    At(12.0);
    doc->HandleKey('O');
    EXPECT_EQ(trial->m_endTimes.back(), T(12.0));
    EXPECT_EQ(other->GetOccurrenceCount(), 0);

    // One undo step per interval: the opening one.
    doc->Undo();
    EXPECT_EQ(doc->GetMarker(0)->GetOccurrenceCount(), 2);
}

TEST_F(OccurrenceEntryTest, PendingIntervalIsDroppedWhenItsMarkerChanges)
{
    CMarker* trial = AddMarker("Trial", MT_INTERVAL, 'T');
    app.SetKeystrokeMode(IM_INSERT);
    At(1.0);
    doc->HandleKey('T');
    At(2.0);
    doc->HandleKey('T');
    At(5.0);
    doc->HandleKey('T');  // opens [5, 5] at index 1
    ASSERT_EQ(doc->GetPendingIndex(), 1);

    doc->DeleteOccurrence(trial, 0);  // index 1 no longer names the pending occurrence
    EXPECT_EQ(doc->GetPendingMarker(), nullptr);
    At(6.0);
    doc->HandleKey('T');  // a fresh start, not a close through the old index
    EXPECT_EQ(doc->GetPendingMarker(), trial);
    EXPECT_EQ(trial->m_startTimes, (std::vector<int64_t> {T(5.0), T(6.0)}));
    EXPECT_EQ(trial->m_endTimes, (std::vector<int64_t> {T(5.0), T(6.0)}));

    // Changed behind the document's back: the index is checked before use.
    trial->RemoveAllOccurrences();
    At(7.0);
    doc->HandleKey('T');
    EXPECT_EQ(trial->m_startTimes, (std::vector<int64_t> {T(7.0)}));
    EXPECT_EQ(doc->GetPendingMarker(), trial);
}

TEST_F(OccurrenceEntryTest, DraggingThePendingIntervalEnd)
{
    CMarker* trial = AddMarker("Trial", MT_INTERVAL);
    trial->InsertInterval(T(1.0), T(1.5));
    doc->InsertOccurrenceAt(trial, T(3.0));
    doc->SetPendingIntervalEnd(T(4.0));
    EXPECT_EQ(trial->m_endTimes[1], T(4.0));
    doc->SetPendingIntervalEnd(T(0.5));  // before the anchor and before the earlier interval
    EXPECT_EQ(trial->m_startTimes, (std::vector<int64_t> {T(0.5), T(1.0)}));
    EXPECT_EQ(trial->m_endTimes, (std::vector<int64_t> {T(3.0), T(1.5)}));
    doc->SetPendingIntervalEnd(T(3.5));  // forward again: the anchor is the start
    EXPECT_EQ(trial->m_startTimes, (std::vector<int64_t> {T(1.0), T(3.0)}));
    EXPECT_EQ(trial->m_endTimes, (std::vector<int64_t> {T(1.5), T(3.5)}));
    doc->InsertOccurrenceAt(trial, T(3.5));  // the click that ends the drag
    EXPECT_EQ(trial->m_endTimes, (std::vector<int64_t> {T(1.5), T(3.5)}));
    EXPECT_EQ(doc->GetPendingMarker(), nullptr);
}

TEST_F(OccurrenceEntryTest, ScalarEntryPausesRunningPlaybackAndResumesAfterTheValue)
{
    doc->SetDataEnd(T(100.0));
    CMarker* level = AddMarker("Level", MT_SCALAR, 'S');
    app.SetKeystrokeMode(IM_INSERT);
    At(2.0);
    clockFrame.clock.OnAnimatePlay();
    clockFrame.hints.clear();
    doc->HandleKey('S');
    EXPECT_FALSE(clockFrame.clock.IsPlaying());
    EXPECT_TRUE(clockFrame.Has(HINT_BEGIN_SCALAR_ENTRY));
    EXPECT_EQ(level->GetOccurrenceCount(), 0);  // waits for the value
    doc->CompletePendingScalar(321);
    EXPECT_TRUE(clockFrame.clock.IsPlaying());
    EXPECT_TRUE(clockFrame.Has(HINT_END_VALUE_ENTRY));
    ASSERT_EQ(level->GetOccurrenceCount(), 1);
    EXPECT_EQ(level->m_values1[0], 321);

    // While paused the wait leaves playback alone; Escape ends it without an occurrence.
    clockFrame.clock.OnAnimatePause();
    At(3.0);
    doc->HandleKey('S');
    EXPECT_FALSE(clockFrame.clock.IsPlaying());
    doc->HandleKey(VK_ESCAPE);
    EXPECT_EQ(doc->GetPendingMarker(), nullptr);
    EXPECT_FALSE(clockFrame.clock.IsPlaying());
    EXPECT_EQ(level->GetOccurrenceCount(), 1);
}

TEST_F(OccurrenceEntryTest, IntervalInputWhileAValueIsAwaitedStartsAnInterval)
{
    CMarker* pos = AddMarker("Pos", MT_COORDINATES, 'P');
    CMarker* trial = AddMarker("Trial", MT_INTERVAL, 'T');
    app.SetKeystrokeMode(IM_INSERT);
    At(2.0);
    doc->HandleKey('P');
    ASSERT_EQ(doc->GetPendingMarker(), pos);
    doc->HandleKey('T');
    EXPECT_EQ(pos->GetOccurrenceCount(), 0);
    EXPECT_EQ(doc->GetPendingMarker(), trial);
    EXPECT_EQ(trial->GetOccurrenceCount(), 1);
    doc->CompletePendingCoordinates(10, 20);  // no Coordinates entry is pending any more
    EXPECT_EQ(pos->GetOccurrenceCount(), 0);
}

TEST_F(OccurrenceEntryTest, PlaybackKeys)
{
    doc->SetDataEnd(T(100.0));
    EXPECT_TRUE(doc->HandleKey(VK_SPACE));
    EXPECT_TRUE(clockFrame.clock.IsPlaying());
    EXPECT_TRUE(doc->HandleKey(VK_RETURN));
    EXPECT_FALSE(clockFrame.clock.IsPlaying());
    EXPECT_FALSE(doc->HandleKey(VK_UP));  // resumes, then faster; no marker on the key
    EXPECT_TRUE(clockFrame.clock.IsPlaying());
    EXPECT_DOUBLE_EQ(clockFrame.clock.GetSpeed(), 2.0);
    doc->HandleKey(VK_DOWN);
    doc->HandleKey(VK_DOWN);
    EXPECT_DOUBLE_EQ(clockFrame.clock.GetSpeed(), 0.5);
    doc->HandleKey(0xB2);  // media stop
    EXPECT_FALSE(clockFrame.clock.IsPlaying());

    markuptest::AddFrames(*doc, {0, 1600, 3200, 4800});
    doc->HandleKey(VK_RIGHT);
    doc->HandleKey(0xB0);  // media next track
    EXPECT_EQ(app.GetCurrentFrame(), 2);
    doc->HandleKey(VK_LEFT);
    EXPECT_EQ(app.GetCurrentFrame(), 1);
}

TEST_F(OccurrenceEntryTest, FindForwardAndBack)
{
    CMarker* m = AddMarker("Lick", MT_TIME);
    m->m_startTimes = {T(1.0), T(2.0), T(3.0)};
    doc->SetDataEnd(T(10.0));
    doc->SelectMarker(0);

    struct Case {
        int64_t from;
        bool backward;
        bool looping;
        int64_t expected;  // -1: the time stays
    };
    const Case cases[] = {
        {T(2.0), false, true, T(3.0)},  // at an occurrence: the next one
        {T(2.0), true, true, T(1.0)},  // at an occurrence: the one before
        {T(2.0) + 1, true, true, T(1.0)},  // one tick after it still skips it
        {T(2.0) + 2, true, true, T(2.0)}, {T(3.5), false, true, T(1.0)},  // looping wraps to the first
        {T(0.5), true, true, T(3.0)},  // and back to the last before the data end
        {T(3.5), false, false, -1},       {T(0.5), true, false, -1},
    };
    for (const Case& c : cases) {
        if (clockFrame.clock.IsLooping() != c.looping)
            clockFrame.clock.OnToggleLooping();
        app.SetCurrentTime(c.from);
        doc->FindNextOccurrence(m, c.backward);
        EXPECT_EQ(app.GetCurrentTime(), c.expected < 0 ? c.from : c.expected)
            << "from " << c.from << (c.backward ? " back" : " forward") << (c.looping ? " looping" : "");
    }
    clockFrame.clock.OnToggleLooping();
    app.SetCurrentTime(T(1.5));
    doc->FindNextOccurrence(m, false);
    EXPECT_EQ(doc->GetSelectedOccurrence(), 1);
}

TEST_F(OccurrenceEntryTest, DialogsAddEditAndRefuseTheFrameMarker)
{
    CMarker* frames = markuptest::AddFrames(*doc, {0, 1600});
    doc->AddOccurrenceByDialog(frames);
    doc->EditOccurrenceByDialog(frames, 0);
    doc->DeleteOccurrence(frames, 0);
    doc->DeleteAllOccurrences(frames);
    ASSERT_EQ(sink.shown.size(), 4u);
    EXPECT_EQ(sink.shown[0].text, "Frame Markers cannot be created.");
    EXPECT_EQ(sink.shown[1].text, "Frame Markers cannot be editted.");
    EXPECT_EQ(sink.shown[2].text, "Frame Markers cannot be deleted.");
    EXPECT_EQ(frames->GetOccurrenceCount(), 2);
    EXPECT_EQ(dialogs.calls, 0);

    CMarker* lick = AddMarker("Lick", MT_TIME);
    At(1.25);
    dialogs.reply.start = 4.0;
    doc->AddOccurrenceByDialog(lick);
    EXPECT_DOUBLE_EQ(dialogs.shown.start, 1.25);
    EXPECT_EQ(lick->m_startTimes, (std::vector<int64_t> {T(4.0)}));
    EXPECT_GE(clockFrame.ensureActivePaneCalls, 1);

    lick->InsertTime(T(6.0), false);
    dialogs.reply.start = 6.0;  // moved onto the other occurrence: no duplicate
    doc->EditOccurrenceByDialog(lick, 0);
    EXPECT_TRUE(dialogs.shownEdit);
    EXPECT_DOUBLE_EQ(dialogs.shown.start, 4.0);
    EXPECT_EQ(lick->m_startTimes, (std::vector<int64_t> {T(6.0)}));

    CMarker* level = AddMarker("Level", MT_SCALAR);
    level->InsertScalar(T(2.0), 5);
    dialogs.reply = {2.0, 2.0, 77, 0, 0};  // same time: the value is updated
    doc->EditOccurrenceByDialog(level, 0);
    EXPECT_EQ(level->m_values1, (std::vector<int16_t> {77}));

    dialogs.answer = false;  // cancelled: nothing changes
    doc->EditOccurrenceByDialog(level, 0);
    EXPECT_EQ(level->m_values1, (std::vector<int16_t> {77}));

    sink.shown.clear();
    doc->DeleteOccurrence(level, -1);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Select a Marker occurrence first");
    doc->DeleteOccurrence(level, 0);
    EXPECT_EQ(level->GetOccurrenceCount(), 0);
    doc->Undo();
    EXPECT_EQ(level->GetOccurrenceCount(), 1);
}

TEST_F(OccurrenceEntryTest, ClickEntryWhilePausedAdvancesTheVideo)
{
    doc->SetDataEnd(T(100.0));
    markuptest::AddFrames(*doc, {0, 1600, 3200, 4800, 6400});
    CMarker* pos = AddMarker("Pos", MT_COORDINATES);
    app.m_clickAddAdv = 2;
    doc->AddCoordinatesOccurrence(pos, 1600, 100, 200);  // never started: no advance
    EXPECT_EQ(app.GetCurrentFrame(), 0);
    clockFrame.clock.OnAnimatePlay();
    clockFrame.clock.OnAnimatePause();
    doc->AddCoordinatesOccurrence(pos, 3200, 110, 210);
    EXPECT_EQ(app.GetCurrentFrame(), 2);
    EXPECT_EQ(pos->m_values2, (std::vector<int16_t> {200, 210}));
}

}  // namespace
