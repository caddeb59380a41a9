// The zones block: its exact text, the round trip through the filter, the C locale whatever the
// user's is, the separators the reader accepts, and hand-edited blocks with bad zones, counts
// past the caps and lines that end or break the block.
#include "capture/model/ZonesBlock.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

namespace {

using platform::TrackerFilter;

// Holds the reader's return value beside the reports it appended, so a test can tell a skipped
// zone from one that was never reached.
struct ReadOutcome {
    int registered = 0;
    std::vector<std::string> problems;
};

// Feeds the block to the reader one line at a time. The callback returns false when the text runs
// out, which is how the reader learns of the end.
ReadOutcome Read(const std::string& block, TrackerFilter& f)
{
    std::istringstream in(block);
    ReadOutcome out;
    out.registered = ReadZonesBlock(
        [&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); }, 113, f, out.problems);
    return out;
}

std::string Write(TrackerFilter& f)
{
    std::string text;
    WriteZonesBlock(text, f);
    return text;
}

// The block opens with the zone count. Each zone then has its shape, its attribute and its
// geometry. The ellipse takes three lines; the freehand zone takes seven: shape, attribute,
// polygon count, point count and three points. With the count that makes eleven.
TEST(ZonesBlockTest, AnEllipseAndATriangleGiveTheElevenLinesOfTheFormat)
{
    TrackerFilter f;
    f.CreateArena();
    f.AddEllipseZone(320, 240, 50, 30, 0, 3);
    const int p = f.AddFreehandZone(0.0, 3);
    f.AddZonePoint(p, 100, 100);
    f.AddZonePoint(p, 200, 100);
    f.AddZonePoint(p, 150, 180);
    f.ClosePolygon(p);
    EXPECT_EQ(Write(f),
              "2\n1\n3\n320.000000\t240.000000\t50.000000\t30.000000\t0.000000\n"
              "3\n3\n1\n3\n100.000000\t100.000000\n200.000000\t100.000000\n150.000000\t180.000000\n");
}

TEST(ZonesBlockTest, ZonesReadBackWithTheirShapesAttributesAndNumbers)
{
    TrackerFilter written;
    const int c = written.AddCircleZone(10.125, 20.5, 8, 6.25, 0.5, 3);
    written.SetZoneAttribute(c, 1);
    written.AddEllipseZone(300.333333, 200.666667, 40.5, 20.25, -0.785398, 3);
    const int r = written.AddRectangleZone(100, 50, 30, 12.5, 1.2, 3);
    written.SetZoneAttribute(r, 0);
    const int p = written.AddFreehandZone(0.0, 3);
    written.AddZonePoint(p, 1.5, 2.5);
    // Gives (10, 7), (20, 28) and so on to (50, 175), which with the first point makes six.
    for (int i = 1; i < 6; ++i)
        written.AddZonePoint(p, 10.0 * i, 7.0 * i * i);
    written.ClosePolygon(p);
    written.SetZoneAttribute(p, 2);
    const std::string text = Write(written);

    TrackerFilter read;
    const ReadOutcome out = Read(text, read);
    EXPECT_TRUE(out.problems.empty());
    EXPECT_EQ(out.registered, 4);
    ASSERT_EQ(read.GetZoneCount(), 4);
    // Comparing the text written again covers the numbers not checked singly below. The inputs
    // have at most six decimals, the precision of the format, so nothing is lost in rounding.
    EXPECT_EQ(Write(read), text);
    EXPECT_EQ(read.GetZoneShape(0), platform::ZONE_CIRCLE);
    EXPECT_EQ(read.GetZoneAttribute(0), 1);
    EXPECT_DOUBLE_EQ(read.GetCircleSize(0)[1], 6.25);
    EXPECT_DOUBLE_EQ(read.GetZoneAngle(0), 0.5);
    EXPECT_EQ(read.GetZoneAttribute(3), 2);
    // The block holds no mark for a closed polygon, so the reader has to close it itself.
    EXPECT_TRUE(read.IsPolygonClosed(3));
    EXPECT_EQ(read.GetPolygonPointCount(3), 6);
}

TEST(ZonesBlockTest, HugeNumbersAreWrittenWhole)
{
    TrackerFilter written;
    // In fixed notation 1e300 takes 301 digits before the point. Cutting the text short would
    // change the value, so the checks below compare exactly.
    written.AddRectangleZone(1e300, -1e300, 1e300, 1e299, 0, 3);
    const std::string text = Write(written);
    TrackerFilter read;
    const ReadOutcome out = Read(text, read);
    EXPECT_TRUE(out.problems.empty());
    ASSERT_EQ(read.GetZoneCount(), 1);
    EXPECT_EQ(read.GetZonePosition(0)[1], -1e300);
    EXPECT_EQ(read.GetRectangleSize(0)[1], 1e299);
}

TEST(ZonesBlockTest, NumbersUseAPointUnderADecimalCommaLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A copy is needed because later setlocale calls may overwrite the string that the returned
    // pointer refers to.
    const std::string saved = previous ? previous : "C";
    bool found = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            found = true;
            break;
        }
    }
    // A failed setlocale leaves the locale unchanged, so there is nothing to restore before
    // skipping.
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    TrackerFilter f;
    f.AddEllipseZone(1.5, 2.25, 3, 4, 0.5, 3);
    const std::string text = Write(f);
    TrackerFilter read;
    const ReadOutcome out = Read(text, read);
    // The locale belongs to the whole process, so it is put back once writing and reading are done
    // and before the results are checked.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(text.find("1.500000\t2.250000"), std::string::npos) << text;
    EXPECT_TRUE(out.problems.empty());
    EXPECT_DOUBLE_EQ(read.GetZonePosition(0)[0], 1.5);
}

TEST(ZonesBlockTest, AnySingleSeparatorAndRunsOfBlanksAreAccepted)
{
    TrackerFilter f;
    const ReadOutcome out =
        Read("3\n0\n3\n5;6;7;7;0\n2\n3\n  1   2\t\t3  4 0.5\n3\n3\n1\n3\n1,1\n9 1\n5x9\n", f);
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(out.problems.empty()) << out.problems.front();
    ASSERT_EQ(f.GetZoneCount(), 3);
    EXPECT_DOUBLE_EQ(f.GetZonePosition(0)[1], 6);
    EXPECT_DOUBLE_EQ(f.GetZoneAngle(1), 0.5);
    // The third point is written as 5x9: a letter serves as a separator too, and 9 is its y.
    EXPECT_DOUBLE_EQ(f.GetPolygonPoint(2, 0, 2)[1], 9);
}

// Each hand edit sits between two good zones; the good ones stay and keep their order.
TEST(ZonesBlockTest, BadZonesAreSkippedAndReportedAndTheRestKept)
{
    const std::string good1 = "1\n3\n50.0\t60.0\t10.0\t5.0\t0.0\n";
    const std::string good2 = "2\n3\n70.0\t80.0\t4.0\t3.0\t0.0\n";
    // A bad zone must still use up exactly its own lines, or the zone after it would be read from
    // the wrong place. An unknown shape ends after its attribute and a polygon count of 0 ends the
    // zone, while a polygon with a bad point or attribute is read to its last point.
    const struct {
        const char* what;
        std::string zone;
    } cases[] = {
        {"attribute outside 0..3", "0\n7\n1.0\t1.0\t1.0\t1.0\t0.0\n"},
        {"negative attribute", "2\n-1\n1.0\t1.0\t1.0\t1.0\t0.0\n"},
        {"half width 0", "1\n3\n1.0\t1.0\t0.0\t1.0\t0.0\n"},
        {"circle with half height 0", "0\n3\n1.0\t1.0\t5.0\t0\t0.0\n"},
        {"not a number", "2\n3\nnan\t1.0\t1.0\t1.0\t0.0\n"},
        {"infinite", "1\n3\n1.0\t1.0\tinf\t1.0\t0.0\n"},
        {"too large for a double", "1\n3\n1.0\t1e999\t1.0\t1.0\t0.0\n"},
        {"unknown shape", "9\n3\n"},  // its attribute line is still read
        {"no polygon", "3\n3\n0\n"},
        {"polygon without points", "3\n3\n1\n0\n"},
        {"polygon point not finite", "3\n3\n1\n3\n1\t1\nnan\t2\n3\t3\n"},
        {"polygon attribute outside 0..3", "3\n4\n1\n3\n1\t1\n2\t2\n3\t1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackerFilter f;
        const ReadOutcome out = Read("3\n" + good1 + c.zone + good2, f);
        EXPECT_EQ(out.registered, 2);
        ASSERT_EQ(f.GetZoneCount(), 2);
        EXPECT_DOUBLE_EQ(f.GetZonePosition(0)[0], 50);
        EXPECT_DOUBLE_EQ(f.GetZonePosition(1)[0], 70);
        // One report per bad zone, counted from 1 as a user would count them in the file.
        ASSERT_EQ(out.problems.size(), 1u);
        EXPECT_NE(out.problems[0].find("Zone 2"), std::string::npos) << out.problems[0];
    }
}

TEST(ZonesBlockTest, AFreehandZoneWithSeveralPolygonsKeepsTheFirstAndTheFollowingZones)
{
    TrackerFilter f;
    const ReadOutcome out =
        Read("2\n3\n3\n2\n3\n0\t0\n10\t0\n0\t10\n2\n5\t5\n6\t6\n1\n3\n70\t80\t4\t3\t0\n", f);
    ASSERT_EQ(f.GetZoneCount(), 2);
    EXPECT_EQ(f.GetPolygonPointCount(0), 3);
    EXPECT_EQ(f.GetZoneShape(1), platform::ZONE_ELLIPSE);
    ASSERT_EQ(out.problems.size(), 1u);
}

TEST(ZonesBlockTest, AFreehandZoneOfFewerThanThreePointsIsTakenAsItIs)
{
    TrackerFilter f;
    const ReadOutcome out = Read("1\n3\n3\n1\n2\n4\t4\n8\t4\n", f);
    EXPECT_TRUE(out.problems.empty());
    ASSERT_EQ(f.GetZoneCount(), 1);
    EXPECT_EQ(f.GetPolygonPointCount(0), 2);
    EXPECT_TRUE(f.IsPolygonClosed(0));
}

// Blocks that end or break: the zones before stay, reading stops with one report.
TEST(ZonesBlockTest, ReadingStopsAtTheEndOrAtALineThatDoesNotParse)
{
    // Here the reader cannot tell where the next zone would begin, so it gives up instead of
    // skipping. The zone it was in is not registered even in part: the polygon that promises nine
    // points and has two leaves no trace.
    const struct {
        const char* what;
        std::string block;
        int zones;
    } cases[] = {
        {"count larger than the zones there", "5\n1\n3\n1\t2\t3\t4\t0\n", 1},
        {"ends inside a zone", "2\n1\n3\n1\t2\t3\t4\t0\n2\n3\n", 1},
        {"ends inside a polygon", "2\n1\n3\n1\t2\t3\t4\t0\n3\n3\n1\n9\n1\t1\n2\t2\n", 1},
        {"geometry with four numbers", "2\n1\n3\n1\t2\t3\t4\t0\n1\n3\n1\t2\t3\t4\n", 1},
        {"shape line is text", "2\n1\n3\n1\t2\t3\t4\t0\nellipse\n3\n1\t2\t3\t4\t0\n", 1},
        {"point count above the cap", "2\n1\n3\n1\t2\t3\t4\t0\n3\n3\n1\n100001\n1\t1\n", 1},
        {"count is text", "two\n", 0},
        {"empty block", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackerFilter f;
        const ReadOutcome out = Read(c.block, f);
        EXPECT_EQ(f.GetZoneCount(), c.zones);
        EXPECT_EQ(out.problems.size(), 1u);
    }
}

TEST(ZonesBlockTest, ACountOfZeroOrLessReadsNothingAndSaysNothing)
{
    // The negative count is followed by a complete zone, which must stay unread. Unlike a count
    // that is text, a count of zero or less is no error and gives no report.
    for (const char* block : {"0\n", "-4\n1\n3\n1\t2\t3\t4\t0\n"}) {
        TrackerFilter f;
        const ReadOutcome out = Read(block, f);
        EXPECT_EQ(f.GetZoneCount(), 0);
        EXPECT_TRUE(out.problems.empty());
    }
}

TEST(ZonesBlockTest, AZoneCountAboveTheCapReadsTheFirstThousand)
{
    std::string block = "2000000000\n";
    // Five zones more than the cap are supplied, so it is the cap that stops the reading and not
    // the end of the text.
    for (int i = 0; i < kMaxZonesInBlock + 5; ++i)
        block += "1\n3\n" + std::to_string(i) + "\t1\t2\t3\t0\n";
    TrackerFilter f;
    const ReadOutcome out = Read(block, f);
    EXPECT_EQ(f.GetZoneCount(), kMaxZonesInBlock);
    ASSERT_EQ(out.problems.size(), 1u);
    EXPECT_NE(out.problems[0].find("1000"), std::string::npos);
}

}  // namespace
