/*
 * Exercises the document and the application object that holds it: start values, time conversion,
 * video frame lookup, selection, counts, file time and undo text. Most tests build a document on
 * the stack, while those that depend on application settings get theirs from OnFileNew. The test
 * support supplies `frame`, whose `hints` list collects the change notices a call sends, and `dir`
 * for temporary files. Hints pile up within a test, so a step that checks them exactly must start
 * from a cleared list or come before other announcing calls.
 */
#include "markup/model/tests/MarkupTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

#include <fstream>

using markuptest::AddFrames;
using markuptest::Isolated;

namespace {

class VidarraDocTest : public ::testing::Test, public Isolated { };

}  // namespace

TEST_F(VidarraDocTest, ConstructionGivesTheInitialState)
{
    CVidarraApp app;
    // The default frequency has to be set before OnFileNew, because the new document takes both of
    // its frequencies from the application when it is made.
    app.m_defaultFreq = 30000.0;
    CVidarraDoc* doc = app.OnFileNew();
    EXPECT_DOUBLE_EQ(doc->m_timestampFrequency, 30000.0);
    EXPECT_DOUBLE_EQ(doc->m_adFrequency, 30000.0);
    // The data end is one past the last time, so a document with no data ends at 1 and not at 0.
    EXPECT_EQ(doc->GetDataEnd(), 1);
    EXPECT_EQ(doc->GetChannelCount(), 0);
    // GetChannel is bounded by the channel count, here 0, while GetChannelSlot reaches all 1024
    // slots whatever the count is.
    EXPECT_EQ(doc->GetChannel(0), nullptr);
    CChannel* last = doc->GetChannelSlot(1023);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->m_name, "dsp1024");
    EXPECT_STREQ(last->m_signalName, "sig1024");
    EXPECT_EQ(last->m_channelNumber, 1024);
    EXPECT_STREQ(doc->GetChannelSlot(0)->m_name, "dsp001");
    EXPECT_EQ(doc->GetChannelSlot(1024), nullptr);
    EXPECT_EQ(doc->GetSelectedMarker(), nullptr);
    EXPECT_EQ(doc->GetFindMarker(), nullptr);
    EXPECT_EQ(doc->GetSelectedChannel(), -1);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->m_electrodeType, 1);
    EXPECT_DOUBLE_EQ(doc->m_analogHalfRange, 2048.0);
}

TEST_F(VidarraDocTest, TicksAndSecondsRoundTowardZeroAfterAddingAHalf)
{
    CVidarraDoc doc;
    // One tick per second leaves the rounding as the only thing the table below tests.
    doc.m_timestampFrequency = 1.0;
    // A half is added and the sum cut toward zero: 1.6 becomes 2.1 and gives 2, -0.7 becomes -0.2
    // and gives 0, -1.7 becomes -1.2 and gives -1. Negative times are therefore not rounded to the
    // nearest tick. Seconds too large for 64 bits stop at the limits, since converting such a
    // double directly is undefined.
    const struct {
        double seconds;
        int64_t ticks;
    } cases[] = {{1.4, 1}, {1.6, 2},           {-0.7, 0},          {-1.7, -1},
                 {0.5, 1}, {1e300, INT64_MAX}, {-1e300, INT64_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(doc.SecondsToTicks(c.seconds), c.ticks) << c.seconds;
    doc.m_timestampFrequency = 40000.0;
    EXPECT_DOUBLE_EQ(doc.TicksToSeconds(20000), 0.5);
    // The quotient may fall slightly beside the exact value as a double; the added half brings it
    // back to the same tick.
    EXPECT_EQ(doc.SecondsToTicks(doc.TicksToSeconds(123456789)), 123456789);
}

TEST_F(VidarraDocTest, LoopIntervalDefaultsToTheWholeData)
{
    CVidarraDoc doc;
    doc.SetDataEnd(80000);
    EXPECT_DOUBLE_EQ(doc.GetLoopStart(), 0.0);
    // Until an interval is set, the loop end follows the data end: 80000 ticks at the initial 40
    // kHz are 2 seconds.
    EXPECT_DOUBLE_EQ(doc.GetLoopEnd(), 2.0);
    doc.SetLoopInterval(0.5, 1.5);
    EXPECT_DOUBLE_EQ(doc.GetLoopStart(), 0.5);
    EXPECT_DOUBLE_EQ(doc.GetLoopEnd(), 1.5);
    // A single hint shows that SetLoopInterval announces once and that SetDataEnd above announced
    // nothing.
    EXPECT_EQ(frame.hints, std::vector<int> {HINT_LOOP_CHANGED});
    doc.SetLoopMarker(3);  // no such marker
    EXPECT_EQ(doc.GetLoopMarker(), -1);
}

TEST_F(VidarraDocTest, FramesAreFoundAtTimes)
{
    CVidarraDoc doc;
    EXPECT_EQ(doc.FindFrameAtTicks(100), -1);  // no video
    EXPECT_EQ(doc.GetFrameTime(0), -1);
    CMarker* frames = AddFrames(doc, {});
    EXPECT_EQ(doc.FindFrameAtTicks(100), -1);  // a Frame marker with no frames is no video
    frames->m_startTimes = {1000, 2000, 3000, 4000, 5000};
    // The times were written straight into the marker, so the document learns of them here.
    // Binding also moves the data end to one past the last frame, 5000 + 1.
    doc.BindFrameTimes(frames);
    EXPECT_EQ(doc.GetDataEnd(), 5001);
    // A frame at the largest time: the data end stops there rather than wrapping to the most
    // negative time.
    {
        CVidarraDoc far;
        CMarker* last = AddFrames(far, {});
        last->m_startTimes = {0, std::numeric_limits<int64_t>::max()};
        far.BindFrameTimes(last);
        EXPECT_EQ(far.GetDataEnd(), std::numeric_limits<int64_t>::max());
    }
    // The answer is the last frame at or before the time, with both ends held: 999 lies before the
    // first frame and still gives 0, and 99999 stays at the last frame, 4. The result -1 is kept
    // for a document without video.
    const struct {
        int64_t t;
        int frame;
    } cases[] = {{0, 0},    {999, 0},  {1000, 0},  {1999, 0}, {2000, 1},
                 {4999, 3}, {5000, 4}, {99999, 4}, {2500, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(doc.FindFrameAtTicks(c.t), c.frame) << c.t;
    EXPECT_EQ(doc.GetFrameTime(4), 5000);
    EXPECT_EQ(doc.GetFrameTime(5), -1);
    EXPECT_EQ(doc.GetFrameTime(-1), -1);
    EXPECT_EQ(doc.FindFrameAtTime(0.075), 2);  // 3000 ticks at 40 kHz

    // Deleting the Frame marker leaves no frame table behind.
    doc.DeleteMarker(frames, false);
    // The same time gave frame 1 above, so -1 proves that the lookup no longer sees the old times.
    EXPECT_EQ(doc.FindFrameAtTicks(2500), -1);
    EXPECT_EQ(doc.GetFrameCount(), 0);
}

TEST_F(VidarraDocTest, OccurrenceAtOrBeforeAndAtFrame)
{
    CVidarraDoc doc;
    AddFrames(doc, {100, 200, 300});
    CMarker* m = doc.AppendMarker(std::make_unique<CMarker>("T", MT_TIME));
    EXPECT_EQ(doc.FindOccurrenceAtOrBefore(m, 150), -1);
    m->m_startTimes = {150, 250};
    // Unlike the frame lookup, a time before the first occurrence gives -1 and is not moved up to
    // index 0.
    EXPECT_EQ(doc.FindOccurrenceAtOrBefore(m, 149), -1);
    EXPECT_EQ(doc.FindOccurrenceAtOrBefore(m, 150), 0);
    EXPECT_EQ(doc.FindOccurrenceAtOrBefore(m, 999), 1);
    // Frame 1 is at 200, and the last occurrence at or before 200 is the one at 150, index 0.
    // Frame 7 does not exist, which gives -1.
    EXPECT_EQ(doc.FindOccurrenceAtFrame(m, 1), 0);
    EXPECT_EQ(doc.FindOccurrenceAtFrame(m, 7), -1);
}

TEST_F(VidarraDocTest, SelectionAnnouncesOnlyChanges)
{
    CVidarraDoc doc;
    CMarker* a = doc.AppendMarker(std::make_unique<CMarker>("A", MT_TIME));
    doc.AppendMarker(std::make_unique<CMarker>("B", MT_TIME));
    a->m_startTimes = {10, 20};

    doc.SelectMarker(0);
    EXPECT_EQ(doc.GetFindMarkerIndex(), 0);
    doc.SelectOccurrence(1);
    frame.hints.clear();
    doc.SelectMarker(0);  // already selected: nothing, the occurrence stays
    // Indexes outside the two markers, and occurrence 2 of a marker with two occurrences, are
    // ignored: no hint is sent and the old selection stays.
    doc.SelectMarker(5);
    doc.SelectMarker(-1);
    doc.SelectOccurrence(2);
    EXPECT_TRUE(frame.hints.empty());
    EXPECT_EQ(doc.GetSelectedOccurrence(), 1);

    doc.SelectMarker(1);
    EXPECT_EQ(frame.hints, std::vector<int> {HINT_MARKER_SELECTED});
    // An occurrence index belongs to one marker, so selecting another marker resets it to -1.
    EXPECT_EQ(doc.GetSelectedOccurrence(), -1);
    EXPECT_EQ(doc.GetFindMarkerIndex(), 1);

    doc.SetFindFollowsSelection(false);
    doc.SelectMarker(0);
    EXPECT_EQ(doc.GetFindMarkerIndex(), 1);
    doc.SetFindMarker(7);
    EXPECT_EQ(doc.GetFindMarkerIndex(), 1);
    // Turning the link back on takes over the selected marker at once, without waiting for the
    // next selection.
    doc.SetFindFollowsSelection(true);
    EXPECT_EQ(doc.GetFindMarkerIndex(), 0);

    frame.hints.clear();
    // The channel count is still 0 here; the selection is brought into range later, when
    // SetChannelCount runs.
    doc.SelectChannel(3);
    doc.SelectChannel(3);
    EXPECT_EQ(frame.hints, std::vector<int> {HINT_CHANNEL_SELECTED});
    doc.SetChannelCount(2);  // selected channel out of range: channel 0
    EXPECT_EQ(doc.GetSelectedChannel(), 0);
}

TEST_F(VidarraDocTest, TimeWindowMovesTheSelectedOccurrence)
{
    CVidarraApp app;
    CVidarraDoc* doc = app.OnFileNew();
    CMarker* m = doc->AppendMarker(std::make_unique<CMarker>("A", MT_TIME));
    m->m_startTimes = {40000, 80000};  // 1 s and 2 s
    doc->SelectMarker(0);
    app.SetTimeWindow(1.0, 2.0, false);  // current time 1.5 s
    EXPECT_EQ(doc->GetSelectedOccurrence(), 0);
    app.SetTimeWindow(2.0, 3.0, false);
    EXPECT_EQ(doc->GetSelectedOccurrence(), 1);
    app.SetTimeWindow(-1.0, 0.0, false);  // before the first: occurrence 0
    EXPECT_EQ(doc->GetSelectedOccurrence(), 0);
    // With the setting off, the window that selected occurrence 1 above leaves the selection at 0.
    app.m_selectOccurrenceForCurrentTime = false;
    app.SetTimeWindow(2.0, 3.0, false);
    EXPECT_EQ(doc->GetSelectedOccurrence(), 0);
}

TEST_F(VidarraDocTest, UnitAndWaveformCounts)
{
    CVidarraDoc doc;
    // Channels count from 1 here. A unit counts once when it has spikes, however many: units 1 and
    // 2 of channel 1 and unit 26 of channel 1024 make three units on two channels.
    doc.UnitCount(1, 0) = 50;  // unsorted spikes do not count as units
    doc.UnitCount(1, 1) = 3;
    doc.UnitCount(1, 2) = 4;
    doc.UnitCount(1024, 26) = 1;
    EXPECT_EQ(doc.GetSortedUnitCount(), 3);
    EXPECT_EQ(doc.GetChannelsWithUnitsCount(), 2);
    doc.ClearUnitCounts();
    EXPECT_EQ(doc.UnitCount(1, 0), 0);
    EXPECT_EQ(doc.UnitCount(1024, 26), 0);
    EXPECT_EQ(doc.GetSortedUnitCount(), 0);
    // The waveform totals are indexed from 0, unlike the channel argument of UnitCount.
    doc.m_waveformTotals[0] = 5;
    doc.m_waveformTotals[1023] = 6;
    EXPECT_EQ(doc.GetTotalWaveformCount(), 11);
    EXPECT_STREQ(GetElectrodeTypeName(1), "Single");
    EXPECT_STREQ(GetElectrodeTypeName(2), "Stereotrode");
    EXPECT_STREQ(GetElectrodeTypeName(4), "Tetrode");
    EXPECT_STREQ(GetElectrodeTypeName(3), "Unknown");

    doc.SetChannelCount(3);
    doc.GetChannel(1)->m_kind = CK_CONTINUOUS;
    // The kind was assigned directly, so the two counters are right only after this recount.
    // Channels start as spike channels, which leaves 2 of the 3.
    doc.CountChannelKinds();
    EXPECT_EQ(doc.m_spikeChannels, 2);
    EXPECT_EQ(doc.m_continuousChannels, 1);
}

TEST_F(VidarraDocTest, NeuralFileTimeFromHeaderOrFile)
{
    CVidarraDoc doc;
    bool fromFile = false;
    doc.m_headerDate[0] = 2024;
    doc.m_headerDate[1] = 3;
    doc.m_headerDate[2] = 5;
    doc.m_headerDate[3] = 14;
    doc.m_headerDate[4] = 30;
    doc.m_headerDate[5] = 15;
    // The header fields are read as local time, which is why localtime_r gives the same hour back
    // in whatever zone the test runs. tm_year counts from 1900, so 2024 is 124.
    const time_t t = static_cast<time_t>(doc.GetNeuralFileTime(fromFile));
    EXPECT_FALSE(fromFile);
    std::tm tm {};
    localtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year, 124);
    EXPECT_EQ(tm.tm_hour, 14);
    EXPECT_EQ(tm.tm_sec, 15);

    doc.m_headerDate[0] = 0;  // a header without a date: the file's modification time
    doc.m_neuralPath = dir.file("data.nex");
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // time is asked for.
    std::ofstream(doc.m_neuralPath) << "x";
    const int64_t fileTime = doc.GetNeuralFileTime(fromFile);
    EXPECT_TRUE(fromFile);
    EXPECT_LT(std::llabs(fileTime - static_cast<int64_t>(std::time(nullptr))), 600);

    doc.m_neuralPath = dir.file("gone.nex");
    // With neither a header date nor a file, the result is a fixed local time in 1970, at 01:01,
    // and the flag still says that the header was not used.
    const time_t fallback = static_cast<time_t>(doc.GetNeuralFileTime(fromFile));
    EXPECT_TRUE(fromFile);
    localtime_r(&fallback, &tm);
    EXPECT_EQ(tm.tm_year, 70);
    EXPECT_EQ(tm.tm_hour, 1);
    EXPECT_EQ(tm.tm_min, 1);
}

TEST_F(VidarraDocTest, MarkAllWaveformsValidSkipsContinuousChannels)
{
    CVidarraDoc doc;
    doc.SetChannelCount(2);
    doc.GetChannel(0)->m_valid = {false, true, false};
    doc.GetChannel(1)->m_kind = CK_CONTINUOUS;
    doc.GetChannel(1)->m_valid = {false};
    doc.MarkAllWaveformsValid();
    EXPECT_EQ(doc.GetChannel(0)->m_valid, (std::vector<bool> {true, true, true}));
    // The false flag on the continuous channel has to survive the call.
    EXPECT_EQ(doc.GetChannel(1)->m_valid, std::vector<bool> {false});
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(frame.hints, std::vector<int> {HINT_WAVEFORM_VALIDITY_CHANGED});
    // The menu text names the recorded step, so this also shows that the call can be undone.
    EXPECT_EQ(doc.GetUndoMenuText(), "Undo Mark All w/fs Valid");
}

TEST_F(VidarraDocTest, NoProjectOpenMeansNoPositionAndNoDocument)
{
    CVidarraApp app;
    EXPECT_EQ(app.GetDocument(), nullptr);
    EXPECT_EQ(app.GetCurrentTime(), 0);
    CVidarraDoc* doc = app.OnFileNew();
    ASSERT_NE(doc, nullptr);
    CVidarraDoc* second = app.OnFileNew();  // a new document replaces the old one
    EXPECT_EQ(app.GetDocument(), second);
    app.CloseOpenProjects();
    EXPECT_EQ(app.GetDocument(), nullptr);
}
