// Whole-marker operations: Frame marker from the video, position markers, shift, snap,
// interpolation of missing occurrences and the interval operations, each undoable.

#include "markup/model/OccurrenceDialogs.h"
#include "markup/model/tests/ClockTestSupport.h"

#include <gtest/gtest.h>

namespace {

using markuptest::ClockFixture;
using V = std::vector<int64_t>;

// Runs whole-marker commands on a document and compares the resulting occurrence times, in ticks
// at 40000 per second, with lists worked out by hand. A test fills markers directly or through the
// Insert calls, runs one command, then reads the same marker, the message sink and the undo store.
// Refused commands are recognised by the last message and by an unchanged step count. After an
// Undo the tests look the marker or channel up again instead of using the earlier pointer.
// IntervalOpsTest builds on the same fixture and adds two channels, an interval marker and a time
// marker.
class OccurrenceOpsTest : public ::testing::Test, public ClockFixture {
protected:
    // Compared before and after a refused command: an equal count means that no undo step was
    // recorded.
    int Steps() { return doc->GetUndoStore().GetStepCount(); }
    // Gives an empty string while nothing has been shown, since back() on an empty list is
    // undefined.
    std::string LastMessage() const { return sink.shown.empty() ? std::string() : sink.shown.back().text; }
};

// The latency is taken off each scanned time: 0.021 s is 840 ticks, so 1 s becomes 39160 and 2 s
// becomes 79160. The first frame at 500 ticks would become -340 and is stored as 0.
TEST_F(OccurrenceOpsTest, FrameMarkerFromTheVideoTimesWithLatencyCorrection)
{
    doc->CreateFrameMarkerFromVideo();  // no video: nothing
    EXPECT_EQ(doc->GetMarkerCount(), 0);

    AddMarker("Lick", MT_TIME);
    doc->SelectMarker(0);
    doc->m_videoInfo.frameCount = 3;
    doc->m_scannedFrameTimes = {500.0 / 40000.0, 1.0, 2.0};
    app.m_doLatencyCorrection = true;
    app.m_latencyCorrectionTime = 0.021;
    doc->CreateFrameMarkerFromVideo();
    ASSERT_EQ(doc->GetMarkerCount(), 2);
    // The Frame marker is put in front of the existing one, so Lick moves from index 0 to 1 and
    // the selected index has to move with it.
    const CMarker* frames = doc->GetMarker(0);
    EXPECT_EQ(frames->GetType(), MT_FRAME);
    EXPECT_EQ(frames->m_name, "Frame Marker");
    EXPECT_EQ(frames->m_startEventId, 244);
    EXPECT_EQ(frames->m_startTimes, (V {0, 40000 - 840, 80000 - 840}));
    EXPECT_TRUE(doc->m_scannedFrameTimes.empty());
    EXPECT_EQ(doc->GetSelectedMarkerIndex(), 1);  // still the same marker
}

// With true, positions are made even though the document has no strobed-event marker; with false
// the call needs that marker, returns false and adds nothing.
TEST_F(OccurrenceOpsTest, PositionMarkersFromAFakeWalk)
{
    EXPECT_FALSE(doc->CreateCoordinateMarkersFromStrobes(false));  // no strobed-event marker
    EXPECT_EQ(doc->GetMarkerCount(), 0);

    doc->SetDataEnd(40000);
    app.m_doLatencyCorrection = false;
    ASSERT_TRUE(doc->CreateCoordinateMarkersFromStrobes(true));
    ASSERT_EQ(doc->GetMarkerCount(), 1);
    const CMarker* p1 = doc->GetMarker(0);
    EXPECT_EQ(p1->m_name, "Position 1");
    EXPECT_EQ(p1->GetType(), MT_COORDINATES);
    EXPECT_EQ(p1->m_startEventId, 247);
    EXPECT_GT(p1->GetOccurrenceCount(), 10);

    // Again, now snapped to the frames and corrected for latency: a unique name.
    markuptest::AddFrames(*doc, {0, 4000, 8000, 12000, 16000, 20000, 24000, 28000, 32000, 36000});
    app.m_doLatencyCorrection = true;
    app.m_doCoordsSnapToFrame = true;
    ASSERT_TRUE(doc->CreateCoordinateMarkersFromStrobes(true));
    const CMarker* again = doc->GetMarker(doc->GetMarkerCount() - 1);
    EXPECT_EQ(again->m_name, "Position 1_1");
    // The frames stand 4000 ticks apart from 0, so a start with a remainder would be one that was
    // not snapped.
    for (int64_t t : again->m_startTimes)
        EXPECT_EQ(t % 4000, 0) << t;
}

// Shifts are in seconds and each time is clamped on its own: 160000 and 200000 less 400000 ticks
// both end at 0, so the distance between them is lost.
TEST_F(OccurrenceOpsTest, ShiftClampsStartsAndEndsAtZeroAndGrowsTheDataEnd)
{
    CMarker* lick = AddMarker("Lick", MT_TIME);
    lick->m_startTimes = {160000, 200000};  // 4 s, 5 s
    CMarker* trial = AddMarker("Trial", MT_INTERVAL);
    trial->InsertInterval(40000, 120000);  // [1 s, 3 s]
    doc->SetDataEnd(400000);

    doc->ShiftOccurrences(lick, -10.0);
    EXPECT_EQ(lick->m_startTimes, (V {0, 0}));
    doc->ShiftOccurrences(trial, -10.0);
    EXPECT_EQ(trial->m_startTimes, (V {0}));
    EXPECT_EQ(trial->m_endTimes, (V {0}));  // never before its start
    // From an end at 0, 20 s adds 800000 ticks, past the data end of 400000, which has to follow.
    doc->ShiftOccurrences(trial, 20.0);
    EXPECT_EQ(trial->m_endTimes, (V {800000}));
    EXPECT_EQ(doc->GetDataEnd(), 800000);

    // Each shift is its own step: the first Undo takes back +20 s, the second -10 s, and the end
    // is 120000 again.
    doc->Undo();
    doc->Undo();
    EXPECT_EQ(doc->GetMarker(1)->m_endTimes, (V {120000}));
}

TEST_F(OccurrenceOpsTest, ShiftCommandChoices)
{
    CMarker* lick = AddMarker("Lick", MT_TIME);
    lick->m_startTimes = {40000, 80000};
    CMarker* cue = AddMarker("Cue", MT_TIME);
    cue->m_startTimes = {100000, 200000};
    CMarker* empty = AddMarker("Empty", MT_TIME);
    (void)empty;

    struct Case {
        ShiftChoice choice;
        std::string message;  // empty: shifted
    };
    // The fields are the marker, the shift-to marker, the mode, the seconds and the occurrence
    // number of the shift-to marker. That number counts from 1, so with two occurrences in Cue
    // both 3 and 0 are out of range.
    const Case refusals[] = {
        {{"Nope", "", SHIFT_BY, 1.0, 1}, "Unknown Marker Name!"},
        {{"Empty", "", SHIFT_BY, 1.0, 1}, "Cannot shift this Marker - no Occurrences!"},
        {{"Lick", "Nope", SHIFT_FIRST_TO_MARKER, 0.0, 1}, "Unknown Shift-To Marker Name!"},
        {{"Lick", "Empty", SHIFT_FIRST_TO_MARKER, 0.0, 1}, "Cannot shift using this Shift-To Marker!"},
        {{"Lick", "Cue", SHIFT_FIRST_TO_MARKER, 0.0, 3}, "Bad Shift-To Marker Occurrence index specified!"},
        {{"Lick", "Cue", SHIFT_FIRST_TO_MARKER, 0.0, 0}, "Bad Shift-To Marker Occurrence index specified!"},
    };
    const int steps = Steps();
    for (const Case& c : refusals) {
        EXPECT_FALSE(doc->ApplyShift(c.choice));
        EXPECT_EQ(LastMessage(), c.message);
    }
    EXPECT_EQ(Steps(), steps);  // no undo step for a refusal

    // The first occurrence goes from 40000 to 3 s, 120000; the second moves by the same 80000, so
    // the spacing stays.
    EXPECT_TRUE(doc->ApplyShift({"Lick", "", SHIFT_FIRST_TO_TIME, 3.0, 1}));
    EXPECT_EQ(lick->m_startTimes, (V {120000, 160000}));
    EXPECT_TRUE(doc->ApplyShift({"Lick", "Cue", SHIFT_FIRST_TO_MARKER, 0.0, 2}));
    EXPECT_EQ(lick->m_startTimes, (V {200000, 240000}));
    EXPECT_TRUE(doc->ApplyShift({"Lick", "", SHIFT_BY, -1.0, 1}));
    EXPECT_EQ(lick->m_startTimes, (V {160000, 200000}));
}

// Mode 0 takes the previous target time, 1 the next and 2 the nearest; any other mode, such as 7,
// returns the time unchanged.
TEST_F(OccurrenceOpsTest, SnapTimeModes)
{
    CMarker* target = AddMarker("Frames", MT_TIME);
    target->m_startTimes = {100, 200, 300};
    struct Case {
        int64_t t;
        int mode;
        int64_t expected;
    };
    // Time 50 has no previous target and 350 no next one, and modes 0 and 1 then keep the time.
    // Mode 2 falls back on the one neighbour there is: 50 goes to 100, 999 to 300.
    const Case cases[] = {
        {150, 0, 100}, {200, 0, 200}, {50, 0, 50},   {350, 0, 300},  // previous may equal t
        {150, 1, 200}, {200, 1, 300}, {350, 1, 350}, {50, 1, 100},  // next is strictly later
        {140, 2, 100}, {150, 2, 200}, {160, 2, 200}, {50, 2, 100},  {999, 2, 300},  // a tie goes next
        {150, 7, 150},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc->SnapTime(target, c.t, c.mode), c.expected) << c.t << " mode " << c.mode;
    CMarker* none = AddMarker("None", MT_TIME);
    EXPECT_EQ(doc->SnapTime(none, 150, 2), 150);
}

// Snapping alone would give 0, 100, 300, 300, 300. At index 3 the repeated 300 sends index 2 back
// to 200; index 4 also lands on 300 and stays there, with 200 by then held by index 2.
TEST_F(OccurrenceOpsTest, SnapToPreviousFixesDuplicatesFromTheFourthOccurrenceOn)
{
    CMarker* frames = AddMarker("Frames", MT_TIME);
    frames->m_startTimes = {0, 100, 200, 300, 400, 500};
    CMarker* m = AddMarker("Pos", MT_TIME);
    m->m_startTimes = {50, 150, 330, 340, 360};
    // Counts the occurrences that changed; the extra move of index 2 is not counted again.
    EXPECT_EQ(doc->SnapOccurrences(m, frames, 0, false), 5);
    EXPECT_EQ(m->m_startTimes, (V {0, 100, 200, 300, 300}));  // index 3 moved index 2 back a frame

    CMarker* early = AddMarker("Early", MT_TIME);
    early->m_startTimes = {150, 160};  // a duplicate at index 1 is only logged
    doc->SnapOccurrences(early, frames, 0, false);
    EXPECT_EQ(early->m_startTimes, (V {100, 100}));

    doc->Undo();
    EXPECT_EQ(doc->FindMarkerByName("Early")->m_startTimes, (V {150, 160}));
}

// With the last argument false an end keeps its distance from the start: 150 moves to 100, so 260
// becomes 210 although no frame stands there. With true the end is snapped to a frame as well.
TEST_F(OccurrenceOpsTest, SnapIntervalEndsFollowOrSnapIndependently)
{
    CMarker* frames = AddMarker("Frames", MT_TIME);
    frames->m_startTimes = {0, 100, 200, 300};
    CMarker* a = AddMarker("A", MT_INTERVAL);
    a->InsertInterval(150, 260);
    a->InsertInterval(300, 380);
    // Only the first interval counts: 300 is already on a frame, so neither that start nor its end
    // moves.
    EXPECT_EQ(doc->SnapOccurrences(a, frames, 0, false), 1);
    EXPECT_EQ(a->m_startTimes, (V {100, 300}));
    EXPECT_EQ(a->m_endTimes, (V {210, 380}));

    // Three cases for ends that snap: only the end is off a frame (250 to 200), both are off (150
    // and 260 to 100 and 200), and the end's previous frame is its own start.
    CMarker* b = AddMarker("B", MT_INTERVAL);
    b->InsertInterval(100, 250);
    b->InsertInterval(150, 260);
    b->InsertInterval(300, 380);
    // The first end moves alone and counts; the second moves with its start and counts once.
    EXPECT_EQ(doc->SnapOccurrences(b, frames, 0, true), 2);
    EXPECT_EQ(b->m_startTimes, (V {100, 100, 300}));
    EXPECT_EQ(b->m_endTimes, (V {200, 200, 380}));  // 380 would snap onto its own start: kept
}

TEST_F(OccurrenceOpsTest, SnapCommandChecksAndReports)
{
    CMarker* frames = markuptest::AddFrames(*doc, {0, 100, 200});
    (void)frames;
    CMarker* m = AddMarker("Pos", MT_TIME);
    m->m_startTimes = {100, 150};
    AddMarker("Empty", MT_TIME);
    // The last row names Pos twice; it exists and has occurrences, so only the comparison of the
    // two markers can refuse it.
    const std::pair<SnapToChoice, std::string> refusals[] = {
        {{"Nope", "Frame Marker", 0, false}, "Unknown Marker Name!"},
        {{"Empty", "Frame Marker", 0, false}, "Cannot use this Marker - no Occurrences!"},
        {{"Pos", "Nope", 0, false}, "Unknown Snap-To Marker Name!"},
        {{"Pos", "Empty", 0, false}, "Cannot use this Snap-To Marker!"},
        {{"Pos", "Pos", 0, false}, "Cannot use the same Marker!"},
    };
    for (const auto& [choice, text] : refusals) {
        EXPECT_FALSE(doc->ApplySnapTo(choice));
        EXPECT_EQ(LastMessage(), text);
    }
    // Mode 2 leaves 100 where it is and sends 150, halfway between two frames, to the later one at
    // 200: one move out of two.
    EXPECT_TRUE(doc->ApplySnapTo({"Pos", "Frame Marker", 2, false}));
    EXPECT_EQ(LastMessage(), "Moved 1 out of 2 Marker Occurrences.");
    EXPECT_EQ(m->m_startTimes, (V {100, 200}));
}

// Frames at 0, 1000 and 1250 lie outside the occurrences at 100 and 900 and add nothing; 250, 500
// and 750 lie between them and do.
TEST_F(OccurrenceOpsTest, InterpolateFromFrameTimesOnlyBetweenOccurrences)
{
    markuptest::AddFrames(*doc, {0, 250, 500, 750, 1000, 1250});
    CMarker* level = AddMarker("Level", MT_SCALAR);
    level->InsertScalar(100, -20000);
    level->InsertScalar(900, 20000);  // more than 32767 apart
    InterpMissingChoice c;
    c.marker = "Level";
    c.useFrameTimes = true;
    ASSERT_TRUE(doc->ApplyInterpolateMissing(c));
    // At 250 the value is -20000 + 40000 * 150 / 800 = -12500; the difference of 40000 does not
    // fit in an int16_t.
    EXPECT_EQ(level->m_startTimes, (V {100, 250, 500, 750, 900}));
    // Linear in 32 bits and not clamped to the tracking field for Scalar values.
    EXPECT_EQ(level->m_values1, (std::vector<int16_t> {-20000, -12500, 0, 12500, 20000}));

    CMarker* pos = AddMarker("Pos", MT_COORDINATES);
    pos->InsertCoordinates(100, 10, 700);
    pos->InsertCoordinates(500, 410, 300);
    c.marker = "Pos";
    c.linear = false;  // sample-and-hold
    ASSERT_TRUE(doc->ApplyInterpolateMissing(c));
    // The frame at 250 repeats the values 10 and 700 of the occurrence before it, where linear
    // interpolation would give 160 and 550. The frame at 500 coincides with an occurrence and is
    // not added twice.
    EXPECT_EQ(pos->m_startTimes, (V {100, 250, 500}));
    EXPECT_EQ(pos->m_values1, (std::vector<int16_t> {10, 10, 410}));
    EXPECT_EQ(pos->m_values2, (std::vector<int16_t> {700, 700, 300}));

    CMarker* trial = AddMarker("Trial", MT_INTERVAL);
    trial->InsertInterval(100, 200);
    trial->InsertInterval(900, 950);
    c.marker = "Trial";
    ASSERT_TRUE(doc->ApplyInterpolateMissing(c));
    EXPECT_EQ(trial->GetOccurrenceCount(), 2);  // interval markers get nothing

    c.marker = "Frame Marker";
    EXPECT_FALSE(doc->ApplyInterpolateMissing(c));
    EXPECT_EQ(LastMessage(), "Cannot interpolate frame markers.");
}

// With a period of 1000 the stretch from 1000 to 4000 is three periods long and takes two new
// occurrences, 2000 and 3000.
TEST_F(OccurrenceOpsTest, InterpolatePeriodicGapsIntoANewUniqueTimeMarker)
{
    CMarker* lick = AddMarker("Lick", MT_TIME);
    lick->m_startTimes = {0, 1000, 4000, 5000};
    lick->m_endEventId = 12;  // the id right above the next free one is taken
    InterpMissingChoice c;
    c.marker = "Lick";
    c.assumePeriodicity = true;
    c.period = 0;  // would never end
    c.tolerance = 0.2;
    // Entry 1 selects the stretch from 1000 to 4000; 7 and -1 match no gap between four
    // occurrences and must be passed over.
    c.gaps = {1, 7, -1};
    const int steps = Steps();
    EXPECT_FALSE(doc->ApplyInterpolateMissing(c));
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(lick->GetOccurrenceCount(), 4);

    c.period = 1000;
    c.generateTimeMarker = true;
    ASSERT_TRUE(doc->ApplyInterpolateMissing(c));
    EXPECT_EQ(lick->m_startTimes, (V {0, 1000, 2000, 3000, 4000, 5000}));
    const CMarker* added = doc->FindMarkerByName("Interpolated Lick");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetType(), MT_TIME);
    EXPECT_EQ(added->m_startTimes, (V {2000, 3000}));
    // The new marker starts at id 11; 12 is already the end id of Lick, so its own end id moves on
    // to 13.
    EXPECT_EQ(added->m_startEventId, 11);
    EXPECT_EQ(added->m_endEventId, 13);
    EXPECT_TRUE(clockFrame.Has(HINT_MARKERS_RESET));

    // Even with no gap selected the call succeeds and adds another time marker, whose name then
    // needs a suffix.
    c.gaps = {};
    ASSERT_TRUE(doc->ApplyInterpolateMissing(c));
    EXPECT_NE(doc->FindMarkerByName("Interpolated Lick_1"), nullptr);

    // Undo: the second marker, the second edit, the first marker, the first edit.
    for (int i = 0; i < 4; ++i)
        doc->Undo();
    EXPECT_EQ(doc->FindMarkerByName("Lick")->m_startTimes, (V {0, 1000, 4000, 5000}));
    EXPECT_EQ(doc->FindMarkerByName("Interpolated Lick"), nullptr);
}

class IntervalOpsTest : public OccurrenceOpsTest {
protected:
    // Q holds [10, 20] and [30, 40], inserted with the later one first. Of the spikes 10, 15 and
    // 35 lie inside, 5, 25 and 45 outside; of the times in M 12, 18 and 33 lie inside, 5, 25 and
    // 50 outside. Units and validity need one entry for each timestamp.
    IntervalOpsTest()
    {
        doc->SetChannelCount(2);
        CChannel* spikes = doc->GetChannel(0);
        spikes->m_kind = CK_SPIKES;
        spikes->m_timestamps = {5, 10, 15, 25, 35, 45};
        spikes->m_units.assign(6, 1);
        spikes->m_valid.assign(6, true);
        CChannel* cont = doc->GetChannel(1);
        cont->m_kind = CK_CONTINUOUS;
        cont->m_timestamps = {15};
        cont->m_valid = {true};
        q = AddMarker("Q", MT_INTERVAL);
        q->InsertInterval(30, 40);
        q->InsertInterval(10, 20);
        m = AddMarker("M", MT_TIME);
        m->m_startTimes = {5, 12, 18, 25, 33, 50};
    }
    CMarker* q = nullptr;
    CMarker* m = nullptr;
};

// Interval ends belong to the interval: the spike at 10 lies on the edge of [10, 20] and is
// invalidated. Channel 1 has its time 15 inside too, but it is continuous and stays valid.
TEST_F(IntervalOpsTest, InvalidateWaveformsInsideOrOutsideTheIntervals)
{
    ASSERT_TRUE(doc->ApplyIntervalOperation({"Q", IOP_INVALIDATE_WAVEFORMS, false, ""}));
    EXPECT_EQ(doc->GetChannel(0)->m_valid, (std::vector<bool> {true, false, false, true, false, true}));
    EXPECT_EQ(doc->GetChannel(1)->m_valid, (std::vector<bool> {true}));
    EXPECT_TRUE(clockFrame.Has(HINT_WAVEFORM_VALIDITY_CHANGED));

    // The reversed call sets validity both ways: 10, 15 and 35, invalid since the first call,
    // become valid again, while 5, 25 and 45 become invalid.
    ASSERT_TRUE(doc->ApplyIntervalOperation({"Q", IOP_INVALIDATE_WAVEFORMS, true, ""}));
    EXPECT_EQ(doc->GetChannel(0)->m_valid, (std::vector<bool> {false, true, true, false, true, false}));
    doc->Undo();
    EXPECT_EQ(doc->GetChannel(0)->m_valid, (std::vector<bool> {true, false, false, true, false, true}));
}

TEST_F(IntervalOpsTest, RemoveOccurrencesInsideOrOutsideTheIntervals)
{
    ASSERT_TRUE(doc->ApplyIntervalOperation({"Q", IOP_REMOVE_OCCURRENCES, false, "M"}));
    EXPECT_EQ(m->m_startTimes, (V {5, 25, 50}));
    doc->Undo();
    // The undo is followed by a new lookup, as the checks below go on using m.
    m = doc->FindMarkerByName("M");
    ASSERT_TRUE(doc->ApplyIntervalOperation({"Q", IOP_REMOVE_OCCURRENCES, true, "M"}));
    EXPECT_EQ(m->m_startTimes, (V {12, 18, 33}));

    // An interval that begins before the target's first occurrence.
    CMarker* early = AddMarker("Early", MT_INTERVAL);
    early->InsertInterval(0, 15);
    // Of 12, 18 and 33 only 12 lies in [0, 15]. The same operation without a target marker name is
    // refused.
    ASSERT_TRUE(doc->ApplyIntervalOperation({"Early", IOP_REMOVE_OCCURRENCES, false, "M"}));
    EXPECT_EQ(m->m_startTimes, (V {18, 33}));
    EXPECT_FALSE(doc->ApplyIntervalOperation({"Early", IOP_REMOVE_OCCURRENCES, false, ""}));

    // An interval stored end before start contains nothing: a <= t <= b holds for no t.
    CMarker* reversed = AddMarker("Reversed", MT_INTERVAL);
    reversed->m_startTimes = {40};
    reversed->m_endTimes = {10};
    ASSERT_TRUE(doc->ApplyIntervalOperation({"Reversed", IOP_REMOVE_OCCURRENCES, false, "M"}));
    EXPECT_EQ(m->m_startTimes, (V {18, 33}));
}

TEST_F(IntervalOpsTest, UnclosedIntervalsAreRefusedByBothOperations)
{
    q->m_startTimes.push_back(60);  // a third start without an end
    const int steps = Steps();
    // The sink is emptied in each pass, so the message read belongs to this operation and not to
    // the one before.
    for (const int op : {IOP_INVALIDATE_WAVEFORMS, IOP_REMOVE_OCCURRENCES}) {
        sink.shown.clear();
        EXPECT_FALSE(doc->ApplyIntervalOperation({"Q", op, false, "M"}));
        EXPECT_EQ(LastMessage(),
                  "There is an un-closed Interval present for this Marker.\n"
                  "Please close all Intervals before running this tool.");
    }
    EXPECT_EQ(Steps(), steps);
    EXPECT_EQ(m->GetOccurrenceCount(), 6);
    EXPECT_EQ(doc->GetChannel(0)->m_valid, std::vector<bool>(6, true));
}

// With only a Time marker in the document the command ends in this message.
TEST_F(OccurrenceOpsTest, IntervalToolNeedsAnIntervalMarker)
{
    AddMarker("Lick", MT_TIME);
    doc->OnIntervalOperations();
    EXPECT_EQ(LastMessage(), "There are no Markers of type 'Interval'. You cannot use this tool now.");
}

}  // namespace
