// Generating occurrences and intervals, the interval list file, the periodicity statistics of
// Interpolate Missing and the looping-interval choice.

#include "markup/model/OccurrenceGeneration.h"
#include "markup/model/OccurrenceTools.h"
#include "markup/model/tests/ClockTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

using markuptest::ClockFixture;
using V = std::vector<int64_t>;

// googletest builds a new fixture for each TEST_F, so no markers or shown messages carry over from
// one test to the next. The tests rely on this when they address the first marker they add as
// index 0 and the second as index 1. Times are in ticks, 40000 to the second, unless a field is
// given in seconds.
class OccurrenceGenerationTest : public ::testing::Test, public ClockFixture {
protected:
    // Falls back to an empty string because calling back() on an empty vector is undefined; a test
    // that expected a message then fails on the comparison.
    std::string LastMessage() const { return sink.shown.empty() ? std::string() : sink.shown.back().text; }
    // Writes the time lists directly instead of going through the insert methods. For interval
    // types the ends start as a copy of the starts, which keeps both lists equally long; a test
    // that needs real lengths overwrites m_endTimes afterwards.
    CMarker* WithTimes(const std::string& name, int type, const V& times)
    {
        CMarker* m = AddMarker(name, type);
        m->m_startTimes = times;
        if (IsIntervalMarkerType(type))
            m->m_endTimes = times;
        return m;
    }
};

TEST_F(OccurrenceGenerationTest, PeriodicTimesAtARateGrowTheDataEnd)
{
    doc->SetDataEnd(10);
    // The target is a local marker that is never added to the document. The fill writes the times
    // into it, while the document only has its data end moved.
    CMarker target("Gen", MT_TIME);
    AutoGenMarkerChoice c;
    c.sourceMode = AGS_PERIODIC;
    c.firstTime = 0.0;
    c.rate = 2.0;
    c.count = 3;
    ASSERT_TRUE(FillGeneratedOccurrences(*doc, target, c));
    // A rate of 2 per second is a period of 0.5 s, or 20000 ticks, counted from firstTime.
    EXPECT_EQ(target.m_startTimes, (V {0, 20000, 40000}));
    // The data end lies one tick past the last generated time: 40000 + 1.
    EXPECT_EQ(doc->GetDataEnd(), 40001);

    // A rate whose period does not add up exactly keeps the rounding of repeated addition.
    CMarker thirds("Thirds", MT_TIME);
    c.firstTime = 1.0;
    c.rate = 3.0;
    c.count = 4;
    ASSERT_TRUE(FillGeneratedOccurrences(*doc, thirds, c));
    // The period is 13333.33 ticks, so the unrounded times are 53333.33 and 66666.67. Adding an
    // already rounded 13333 each time would end at 79999 instead of 80000.
    EXPECT_EQ(thirds.m_startTimes, (V {40000, 53333, 66667, 80000}));
    EXPECT_EQ(doc->GetDataEnd(), 80001);

    // Within the data, the data end stays.
    CMarker early("Early", MT_TIME);
    c.firstTime = 0.0;
    c.count = 2;
    ASSERT_TRUE(FillGeneratedOccurrences(*doc, early, c));
    // The rate is still 3, so the two times are 0 and 13333, far below the current end. Generation
    // can extend the data end but does not pull it back.
    EXPECT_EQ(doc->GetDataEnd(), 80001);
}

TEST_F(OccurrenceGenerationTest, DefaultsFollowTheVideoOrThirtyPerSecond)
{
    doc->SetDataEnd(4 * 40000);
    AutoGenMarkerChoice c = AutoGenMarkerDefaults(*doc);
    EXPECT_EQ(c.rate, 30.0);
    // Without video information the count covers the data: 4 s at 30 per second gives 120.
    EXPECT_EQ(c.count, 120u);
    EXPECT_EQ(c.sourceMode, AGS_PERIODIC);
    AddMarker("Any", MT_TIME);
    doc->m_videoInfo.framesPerSecond = 25.0f;
    // Deliberately different from what the data length would give (4 s at 25 per second is 100),
    // so the check below proves that the count comes from the video's frame count.
    doc->m_videoInfo.frameCount = 77;
    c = AutoGenMarkerDefaults(*doc);
    EXPECT_EQ(c.rate, 25.0);
    EXPECT_EQ(c.count, 77u);
    EXPECT_EQ(c.sourceMode, AGS_FROM_MARKER);
}

TEST_F(OccurrenceGenerationTest, CopiesStartTimesOfAnotherMarker)
{
    CMarker* source = WithTimes("Source", MT_INTERVAL, {5, 9});
    source->m_endTimes = {7, 12};
    CMarker target("Copy", MT_TIME);
    AutoGenMarkerChoice c;
    c.sourceMode = AGS_FROM_MARKER;
    c.sourceIndex = -1;
    ASSERT_TRUE(FillGeneratedOccurrences(*doc, target, c));
    // An index of -1 is not an error: the call still returns true and leaves the target without
    // occurrences.
    EXPECT_TRUE(target.m_startTimes.empty()) << "nothing selected";
    c.sourceIndex = 0;
    ASSERT_TRUE(FillGeneratedOccurrences(*doc, target, c));
    EXPECT_EQ(target.m_startTimes, (V {5, 9}));
    // Only the starts are taken over. The source's ends 7 and 12 are dropped, since the target is
    // a time marker.
    EXPECT_TRUE(target.m_endTimes.empty());
}

TEST_F(OccurrenceGenerationTest, IntervalsFromTwoMarkersAndOffsets)
{
    const CMarker* m1 = WithTimes("Start", MT_TIME, {100, 200, 500, 900});
    const CMarker* m2 = WithTimes("Stop", MT_TIME, {300, 500, 600});
    // One choice object serves all the cases; the loop changes just the mode and the offsets, so
    // both markers stay set even for ISM_AROUND, whose results depend on marker1 alone.
    AutoGenIntervalsChoice c;
    c.marker1 = m1;
    c.marker2 = m2;
    struct Case {
        int mode;
        double startOffset, endOffset;
        std::vector<CTimestampInterval> want;
    };
    // Offsets in seconds at 40 kHz: 0.001 s is 40 ticks, -0.001 s rounds half up to -39.
    const Case cases[] = {
        // Two starts before the same stop end together; a start at a stop's time gives nothing.
        {ISM_BETWEEN, 0, 0, {{100, 300}, {200, 300}}},
        {ISM_AROUND, -0.001, 0.001, {{61, 140}, {161, 240}, {461, 540}, {861, 940}}},
        {ISM_AROUND, 0.5, -0.5, {}},
        // The pair at 500 becomes (540, 540): of no length, so none.
        {ISM_BETWEEN_OFFSETS, 0.001, 0.001, {{140, 340}, {240, 340}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        c.spanMode = k.mode;
        c.startOffset = k.startOffset;
        c.endOffset = k.endOffset;
        EXPECT_EQ(BuildIntervals(*doc, c), k.want);
    }
}

TEST_F(OccurrenceGenerationTest, AppliedIntervalsAreUndoableAndGrowTheDataEnd)
{
    doc->SetDataEnd(1000);
    CMarker* target = AddMarker("Ranges", MT_INTERVAL);
    AutoGenIntervalsChoice c;
    c.spanMode = ISM_FROM_FILE;
    c.intervals = {{5000, 3000}, {100, 200}, {100, 150}};
    // The result counts the intervals handed in, not the occurrences left: three go in, but two
    // share the start 100 and merge into one.
    EXPECT_EQ(ApplyGeneratedIntervals(*doc, *target, c), 3);
    // A reversed pair is swapped; an equal start replaces the earlier end.
    EXPECT_EQ(target->m_startTimes, (V {100, 3000}));
    EXPECT_EQ(target->m_endTimes, (V {150, 5000}));
    // Follows the largest end after swapping, 5000, plus one tick.
    EXPECT_EQ(doc->GetDataEnd(), 5001);
    // A single undo takes back the whole batch. The marker is then fetched from the document again
    // rather than through the old pointer.
    doc->Undo();
    EXPECT_EQ(doc->GetMarker(0)->GetOccurrenceCount(), 0);
}

TEST_F(OccurrenceGenerationTest, IntervalListLines)
{
    struct Case {
        const char* text;
        IntervalFileStatus status;
        V starts, ends;
        const char* message;
    };
    // Seconds become ticks, so 1.5 turns into 60000. The second text shows what is tolerated: a
    // byte order mark, runs of mixed separators, a plus sign, and text after the second number. "5
    // 3" stays reversed here, because swapping is left to ApplyGeneratedIntervals. An empty line
    // between others is an error, while a final newline adds no line. The reported position is one
    // past the end of the line: "7 , " has four characters, hence 5.
    const Case cases[] = {
        {"1.5, 2.5\n10 12\n", IntervalFileStatus::Ok, {60000, 400000}, {100000, 480000}, ""},
        {"\xEF\xBB\xBF 1.5,,\t2.5 trailing\r\n+3 4x\r\n",
         IntervalFileStatus::Ok,
         {60000, 120000},
         {100000, 160000},
         ""},
        {"5 3", IntervalFileStatus::Ok, {200000}, {120000}, ""},
        {"1 2\n3 4\n\n5 6\n",
         IntervalFileStatus::MissingNumber,
         {},
         {},
         "Error parsing interval file at line 3, position 1 : "},
        {"1 2\n7 , \n",
         IntervalFileStatus::MissingNumber,
         {},
         {},
         "Error parsing interval file at line 2, position 5 : 7 , "},
        {"1 two\n", IntervalFileStatus::NotANumber, {}, {}, "Error parsing interval file at line 1 : 1 two"},
        {"inf 2\n", IntervalFileStatus::NotANumber, {}, {}, "Error parsing interval file at line 1 : inf 2"},
        {"1 nan\n", IntervalFileStatus::NotANumber, {}, {}, "Error parsing interval file at line 1 : 1 nan"},
        {"",
         IntervalFileStatus::NoIntervals,
         {},
         {},
         "No intervals defined in the file. Please select a new interval file, or Cancel."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const IntervalFileResult r = ParseIntervalText(*doc, k.text);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.Message(), k.message);
        // Split into two lists so that a failure prints plain numbers. For the error cases both
        // must be empty, even when earlier lines such as "1 2" were valid.
        V starts, ends;
        for (const CTimestampInterval& iv : r.intervals) {
            starts.push_back(iv.m_start);
            ends.push_back(iv.m_end);
        }
        EXPECT_EQ(starts, k.starts);
        EXPECT_EQ(ends, k.ends);
    }
}

TEST_F(OccurrenceGenerationTest, IntervalTimesKeepDoublePrecision)
{
    // Near an hour at 40 kHz single precision would move these by several ticks.
    const IntervalFileResult r = ParseIntervalText(*doc, "3599.999975 3600.000025\n");
    ASSERT_EQ(r.status, IntervalFileStatus::Ok);
    // 3599.999975 s times 40000 is 143999999. A float near 3600 has steps of about 0.00024 s,
    // almost 10 ticks, so both values would collapse to 144000000.
    EXPECT_EQ(r.intervals[0].m_start, 143999999);
    EXPECT_EQ(r.intervals[0].m_end, 144000001);
}

TEST_F(OccurrenceGenerationTest, IntervalFileFailuresAreShown)
{
    // What cannot be read is named with the reason; a FIFO or device is never opened.
    const std::string fifo = dir.path() + "fifo.txt";
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here, so a
    // reader that opened it would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> unreadable[] = {
        {dir.path() + "none.txt", "No such file or directory"},
        {dir.path(), "It is a folder, not a file."},
        {fifo, "It is a FIFO (named pipe), not a file."},
        {"/dev/zero", "It is a device, not a file."},
    };
    for (const auto& [where, reason] : unreadable) {
        const IntervalFileResult r = ReadIntervalFile(*doc, where);
        EXPECT_EQ(r.status, IntervalFileStatus::CannotOpen);
        EXPECT_EQ(LastMessage(),
                  "Cannot open file. Please enter a different filename and try again, or Cancel.\n" + where +
                      ": " + reason);
    }
    const std::string path = dir.path() + "ranges.txt";
    // "bad" has only one field, so it is reported as a missing number, at position 3 + 1 = 4, and
    // not as text that is no number. The good first line is discarded along with it.
    std::ofstream(path) << "1 2\nbad\n";
    const IntervalFileResult bad = ReadIntervalFile(*doc, path);
    EXPECT_EQ(bad.status, IntervalFileStatus::MissingNumber);
    EXPECT_TRUE(bad.intervals.empty());
    EXPECT_EQ(LastMessage(), "Error parsing interval file at line 2, position 4 : bad");
    // Opening an ofstream this way truncates the file, so the bad line is gone and the same path
    // now reads cleanly.
    std::ofstream(path) << "1 2\n3 4\n";
    EXPECT_EQ(ReadIntervalFile(*doc, path).intervals.size(), 2u);
}

// The process's peak resident memory in kB since the last reset, or -1 when it cannot be told.
long PeakMemoryKb(bool reset)
{
    if (reset) {
        std::ofstream clear("/proc/self/clear_refs");
        // Writing 5 to clear_refs resets the peak resident size of the process.
        clear << "5";
        // The write is buffered, so a refusal by the kernel shows up in the stream state only
        // after closing.
        clear.close();
        if (!clear)
            return -1;
    }
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kb = -1;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

// A file of another kind chosen by mistake (the recording's video) is refused at its first
// line, without reading it whole.
TEST_F(OccurrenceGenerationTest, AFileOfAnotherKindIsRefusedAtItsFirstLine)
{
    const std::string path = dir.path() + "video.avi";
    {
        std::ofstream out(path, std::ios::binary);
        // The literal is split because A is a hex digit: joined, \x04A would be read as one
        // escape.
        out << "RIFF\x01\x02\x03\x04" "AVI LIST";
    }
    // The added part reads as zero bytes with no newline, so the first line is effectively 256 MiB
    // long. A reader that fetched a whole line before judging it would exceed the limit checked at
    // the end.
    std::filesystem::resize_file(path, 256u << 20);  // sparse: no disk space taken
    const long before = PeakMemoryKb(true);
    const IntervalFileResult r = ReadIntervalFile(*doc, path);
    const long after = PeakMemoryKb(false);
    EXPECT_EQ(r.status, IntervalFileStatus::NotANumber);
    EXPECT_EQ(r.line, 1);
    EXPECT_TRUE(r.intervals.empty());
    EXPECT_EQ(LastMessage(), "Error parsing interval file at line 1 : RIFF\x01\x02\x03\x04" "AVI LIST");
    // Placed after the checks on the result, so that those still count where the memory cannot be
    // measured.
    if (before < 0 || after < 0)
        GTEST_SKIP() << "the peak memory of the process cannot be told here";
    // The limit is 32 MiB, an eighth of the file size, which leaves room for ordinary allocations.
    EXPECT_LT(after - before, 32 * 1024) << "kB more at the peak";
}

TEST_F(OccurrenceGenerationTest, PeriodicityStatisticsAndGaps)
{
    // The differences are 1, 1, 1 and 2 s, averaging 1.25 s. The deviation divides by the number
    // of differences: sqrt(0.75 / 4) = 0.433.
    const CMarker* m = WithTimes("Licks", MT_TIME, {0, 40000, 80000, 120000, 200000});
    const PeriodicityStats s = ComputePeriodicity(*doc, *m, 0.1);
    ASSERT_TRUE(s.computed);
    const std::vector<std::string> want = {
        "5 pairs", "avg = 1.250000",        "stddev = 0.433000", "min = 1.000000", "max = 2.000000",
        "",        "non-gap avg = 1.000000"};
    EXPECT_EQ(s.statsLines, want);
    // The unit is the average enlarged by the tolerance, 50000 * 1.1 = 55000 ticks. 40000 / 55000
    // falls in bin 0 and 80000 / 55000 in bin 1; anything beyond bin 0 is a gap. A gap is named by
    // the index of the occurrence before it, here 3, and the non-gap average uses the other three
    // differences.
    EXPECT_EQ(s.gaps, (std::vector<int> {3}));
    EXPECT_EQ(s.nonGapAverage, 40000);
    ASSERT_EQ(s.gapLines.size(), 21u);
    EXPECT_EQ(s.gapLines[0], "0 : 3");
    EXPECT_EQ(s.gapLines[1], "1 : 1");
    EXPECT_EQ(s.gapLines[20], ">20 : 0");

    // With tolerance 0 the unit is the average itself: every regular step lands in bin 1.
    const CMarker* periodic = WithTimes("Periodic", MT_TIME, {0, 100, 200, 300});
    const PeriodicityStats p = ComputePeriodicity(*doc, *periodic, 0.0);
    EXPECT_EQ(p.statsLines[2], "stddev = 0.000000");
    EXPECT_EQ(p.gaps, (std::vector<int> {0, 1, 2}));
    // All three differences count as gaps, so nothing remains to average and the result is 0. A
    // tolerance of 0.5 raises the unit to 150, and the same differences of 100 become regular.
    EXPECT_EQ(p.nonGapAverage, 0);
    EXPECT_EQ(ComputePeriodicity(*doc, *periodic, 0.5).nonGapAverage, 100);

    const CMarker* two = WithTimes("Two", MT_TIME, {0, 100});
    const PeriodicityStats t = ComputePeriodicity(*doc, *two, 0.1);
    // Two occurrences give a single difference, which is too little; the explanation takes the
    // place of the statistics.
    EXPECT_FALSE(t.computed);
    EXPECT_EQ(t.statsLines,
              (std::vector<std::string> {"Only 2 occurrences.", "Cannot determine periodicity."}));
}

TEST_F(OccurrenceGenerationTest, PeriodicityWithoutAPositiveUnitFindsNoGaps)
{
    // An average of 1 tick: a tolerance of -0.5 truncates the unit to 0.
    const CMarker* m = WithTimes("Licks", MT_TIME, {0, 1, 2, 3, 5});
    // The other two values give a unit of 0 and a negative one. The statistics are still computed,
    // but no difference is put in a bin, which also avoids dividing by zero.
    for (const double tolerance : {-1.0, -2.5, -0.5}) {
        SCOPED_TRACE(tolerance);
        const PeriodicityStats s = ComputePeriodicity(*doc, *m, tolerance);
        EXPECT_TRUE(s.computed);
        EXPECT_TRUE(s.gaps.empty());
        EXPECT_EQ(s.nonGapAverage, 0);
        EXPECT_EQ(s.bins, (std::array<int, 21> {}));
        EXPECT_EQ(s.gapLines.size(), 21u);
    }
    // Differences near 1e10 ticks would overflow a 64-bit sum of squares.
    const CMarker* far = WithTimes("Far", MT_TIME, {0, 10'000'000'000, 20'000'000'000, 30'000'000'000});
    const PeriodicityStats f = ComputePeriodicity(*doc, *far, 0.1);
    EXPECT_EQ(f.statsLines[2], "stddev = 0.000000");
}

TEST_F(OccurrenceGenerationTest, LoopChoices)
{
    doc->SetDataEnd(400000);
    EXPECT_EQ(InitialLoopMode(*doc), LOOP_ENTIRE_FILE);
    CMarker* trials = WithTimes("Trials", MT_INTERVAL, {40000, 200000});
    trials->m_endTimes = {80000, 240000};
    CMarker* empty = AddMarker("Empty", MT_INTERVAL);
    (void)empty;

    LoopChoice c;
    c.mode = LOOP_INTERVAL_MARKER;
    c.marker = "Trials";
    // The choice is left at its default, which picks the occurrence nearest to the given time.
    // 210000 lies in the second interval, 200000 to 240000, that is 5 to 6 s.
    ApplyLoopChoice(*doc, c, 210000);
    EXPECT_EQ(doc->GetLoopMarker(), 0);
    EXPECT_EQ(doc->GetLoopStart(), 5.0);
    EXPECT_EQ(doc->GetLoopEnd(), 6.0);
    EXPECT_EQ(InitialLoopMode(*doc), LOOP_INTERVAL_MARKER);

    // Nearest on a marker without occurrences: the marker is taken, the interval stays.
    c.marker = "Empty";
    ApplyLoopChoice(*doc, c, 0);
    EXPECT_EQ(doc->GetLoopMarker(), 1);
    EXPECT_EQ(doc->GetLoopStart(), 5.0);
    EXPECT_EQ(doc->GetLoopEnd(), 6.0);

    // "Use Selected Occurrence" without a selection clears the interval, keeps the marker.
    c.marker = "Trials";
    c.occurrenceChoice = LOOP_SELECTED;
    c.selectedOccurrence = -1;
    ApplyLoopChoice(*doc, c, 0);
    EXPECT_EQ(doc->GetLoopMarker(), 0);
    EXPECT_EQ(doc->GetLoopStart(), 0.0);
    // A cleared interval reads as the whole file: 400000 ticks are 10 s.
    EXPECT_EQ(doc->GetLoopEnd(), 10.0);

    // Resetting the choice drops the marker name and the occurrence selection left from the steps
    // above.
    c = {};
    c.mode = LOOP_ARBITRARY;
    c.start = 1.5;
    c.end = 2.5;
    ApplyLoopChoice(*doc, c, 0);
    EXPECT_EQ(doc->GetLoopMarker(), -1);
    EXPECT_EQ(InitialLoopMode(*doc), LOOP_ARBITRARY);
    // The start and end of 1.5 and 2.5 are still set in the choice; this mode must ignore them.
    c.mode = LOOP_ENTIRE_FILE;
    ApplyLoopChoice(*doc, c, 0);
    EXPECT_EQ(InitialLoopMode(*doc), LOOP_ENTIRE_FILE);
}

}  // namespace
