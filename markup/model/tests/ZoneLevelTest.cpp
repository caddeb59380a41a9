// Zones and levels without widgets: the inside test, zone- and level-interval generation,
// the window mapping of the zones drawing and vertex entry on a zone's points.

#include "markup/model/LevelIntervals.h"
#include "markup/model/ZoneGeometry.h"
#include "markup/model/tests/ClockTestSupport.h"

#include <gtest/gtest.h>

namespace {

using markuptest::ClockFixture;
using V = std::vector<int64_t>;
using P = std::vector<LevelPoint>;

// Both helpers place sample i at (i + 1) * 100 ticks, so the first sample is at 100 and the
// seventh at 700. The expected interval times in the tests below are read off that spacing.
class ZoneLevelTest : public ::testing::Test, public ClockFixture {
protected:
    CMarker* Track(const std::vector<std::pair<int16_t, int16_t>>& xy)
    {
        CMarker* c = AddMarker("Position", MT_COORDINATES);
        for (size_t i = 0; i < xy.size(); ++i)
            c->InsertCoordinates(static_cast<int64_t>(i + 1) * 100, xy[i].first, xy[i].second);
        return c;
    }
    CMarker* Scalar(const std::vector<int16_t>& values)
    {
        CMarker* s = AddMarker("Speed", MT_SCALAR);
        for (size_t i = 0; i < values.size(); ++i)
            s->InsertScalar(static_cast<int64_t>(i + 1) * 100, values[i]);
        return s;
    }
};

// The last point repeats the first, which is what makes a polygon closed for the editing code;
// moving one of these two ends must move the other.
const P kSquare = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};

TEST_F(ZoneLevelTest, InsideASquareAndItsEdges)
{
    struct Case {
        int32_t x, y;
        bool inside;
    };
    // Points exactly on an edge follow a fixed rule: the bottom edge, y = 0, is inside, while the
    // left, right and top edges are outside. Track samples are whole numbers and often land on
    // edges, so a change of comparison here would change the generated intervals.
    const Case cases[] = {
        {50, 50, true},   {150, 50, false}, {0, 50, false},  {100, 50, false},
        {50, 100, false}, {50, 0, true},    {-1, 50, false}, {99, 99, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        EXPECT_EQ(PointInPolygon(kSquare.data(), kSquare.size(), k.x, k.y, &kTrackingBounds), k.inside);
    }
    // The tracking bounds leave out x = 1024 and y = 768.
    const P whole = {{0, 0}, {1024, 0}, {1024, 768}, {0, 768}};
    // This polygon does not repeat its first point, so the inside test joins the last point to the
    // first by itself.
    EXPECT_TRUE(PointInPolygon(whole.data(), whole.size(), 1023, 767, &kTrackingBounds));
    EXPECT_FALSE(PointInPolygon(whole.data(), whole.size(), 1024, 10, &kTrackingBounds));
    EXPECT_FALSE(PointInPolygon(whole.data(), whole.size(), 10, 768, &kTrackingBounds));
    // Two points make a segment: nothing is inside.
    const P segment = {{0, 0}, {100, 100}};
    EXPECT_FALSE(PointInPolygon(segment.data(), segment.size(), 20, 50, &kTrackingBounds));
    // 32-bit points far out: the side products need 64 bits.
    const P tall = {{0, 0}, {1000, 0}, {1000, 2000000000}};
    // At x = 10 the sloping side is at y = 20000000, so (10, 10) lies well inside. A product such
    // as 1000 * 2000000000 does not fit in 32 bits, and a wrapped sign would turn the answer
    // round.
    EXPECT_TRUE(PointInPolygon(tall.data(), tall.size(), 10, 10, &kTrackingBounds));
    EXPECT_FALSE(PointInPolygon(tall.data(), tall.size(), 1010, 10, &kTrackingBounds));
    // Zero points give false, and the bounds may be null.
    EXPECT_FALSE(PointInPolygon(tall.data(), 0, 10, 10, nullptr));
}

TEST_F(ZoneLevelTest, ZoneIntervalsFromATrackCrossingARectangleAndATriangle)
{
    doc->SetDataEnd(5000);
    CMarker* track = Track({{50, 50}, {150, 50}, {50, 50}, {300, 300}, {320, 310}, {600, 600}, {50, 50}});
    CMarker* square = AddMarker("Square", MT_ZONE_INTERVAL);
    square->m_levelDefinition = kSquare;
    // An interval starts at the first sample inside and ends at the first sample outside. The
    // samples at 100, 300 and 700 are inside the square; 200 and 400 end the first two intervals,
    // and the third has no later sample to end it.
    EXPECT_EQ(GenerateZoneIntervals(*doc, *square, *track), 3);
    EXPECT_EQ(square->m_startTimes, (V {100, 300, 700}));
    EXPECT_EQ(square->m_endTimes, (V {200, 400, 5000})) << "inside at the end: closed at the data end";

    CMarker* triangle = AddMarker("Triangle", MT_ZONE_INTERVAL);
    triangle->m_levelDefinition = {{250, 250}, {400, 250}, {250, 400}, {250, 250}};
    // The sloping side is x + y = 650. The samples at 400 and 500 have sums 600 and 630 and are
    // inside, and the one at 600 is out, so both share one interval.
    EXPECT_EQ(GenerateZoneIntervals(*doc, *triangle, *track), 1);
    EXPECT_EQ(triangle->m_startTimes, (V {400}));
    EXPECT_EQ(triangle->m_endTimes, (V {600}));

    // Generating again replaces, and undo gives the previous occurrences back.
    EXPECT_EQ(GenerateZoneIntervals(*doc, *triangle, *track), 1);
    EXPECT_EQ(triangle->GetOccurrenceCount(), 1);
    // A zone without points contains nothing, so generating must remove the old interval and not
    // leave it standing.
    triangle->m_levelDefinition.clear();
    EXPECT_EQ(GenerateZoneIntervals(*doc, *triangle, *track), 0);
    EXPECT_EQ(triangle->GetOccurrenceCount(), 0);
    doc->Undo();
    // The marker is looked up by name again, so the check does not depend on the earlier pointer
    // outliving the undo.
    EXPECT_EQ(doc->FindMarkerByName("Triangle")->m_startTimes, (V {400}));
}

TEST_F(ZoneLevelTest, WindowMappingLimitsToTrackingSpace)
{
    const ZoneWindowMapping m(1034, 778);  // a picture of 1024 x 768
    ASSERT_TRUE(m.Valid());
    // The picture has a margin of 5 pixels on each side, and y is turned over: window y 773 is
    // tracking 0 and window y 5 is tracking 768. So (105, 673) maps to 105 - 5 = 100 and 773 - 673
    // = 100.
    EXPECT_EQ(m.ToTracking(5, 773), (LevelPoint {0, 0}));
    EXPECT_EQ(m.ToTracking(105, 673), (LevelPoint {100, 100}));
    EXPECT_EQ(m.ToTracking(-50, 900), (LevelPoint {0, 0}));
    EXPECT_EQ(m.ToTracking(1029, 5), (LevelPoint {1024, 768}));
    EXPECT_EQ(m.ToTracking(5000, -5000), (LevelPoint {1024, 768}));
    int wx = 0, wy = 0;
    m.ToWindow(100, 100, wx, wy);
    EXPECT_EQ(wx, 105);
    EXPECT_EQ(wy, 673);
    // A side of 10 is used up by the two margins, leaving no picture to scale by. Such a mapping
    // reports itself invalid and answers with the origin.
    for (const auto& [w, h] : {std::pair {10, 100}, {100, 10}, {0, 0}, {-5, 40}}) {
        const ZoneWindowMapping empty(w, h);
        EXPECT_FALSE(empty.Valid());
        EXPECT_EQ(empty.ToTracking(50, 50), (LevelPoint {0, 0}));
    }
}

TEST_F(ZoneLevelTest, AddingVerticesClosesWithARightClick)
{
    P points;
    int changes = 0;
    ZoneVertexEntry e;
    e.beforeChange = [&] { ++changes; };
    // StartAdding appends a vertex at (0, 0) and returns its index. This trailing vertex is the
    // rubber band: Move drags it, and LeftClick fixes it as a corner and appends the next one,
    // which is why the click below returns 1.
    EXPECT_EQ(e.StartAdding(points), 0);
    EXPECT_EQ(points, (P {{0, 0}}));
    e.Move(points, {10, 10});
    EXPECT_EQ(e.LeftClick(points, {10, 10}), 1);
    e.Move(points, {90, 10});
    e.LeftClick(points, {90, 10});
    // Only two corners so far: a right click ends, the polygon stays open.
    ZoneVertexEntry two = e;
    P open = points;
    // Without the rubber band the copied entry points at index 2 of a list of two. The right click
    // must leave both corners alone and only end the mode.
    open.pop_back();
    two.RightClick(open);
    EXPECT_EQ(two.Mode(), VEM_NONE);
    EXPECT_EQ(open, (P {{10, 10}, {90, 10}}));

    e.LeftClick(points, {90, 90});
    e.Move(points, {40, 40});  // the rubber band
    // With three corners fixed, the right click does not drop the rubber band at (40, 40) but
    // turns it into the closing copy of the first corner.
    e.RightClick(points);
    EXPECT_EQ(e.Mode(), VEM_NONE);
    EXPECT_EQ(points, (P {{10, 10}, {90, 10}, {90, 90}, {10, 10}}));
    EXPECT_GT(changes, 0);
}

TEST_F(ZoneLevelTest, EditingTheFirstCornerMovesTheClosingPoint)
{
    P points = kSquare;
    ZoneVertexEntry e;
    ASSERT_TRUE(e.StartEditing(points, 0));
    e.Move(points, {5, 5});
    EXPECT_EQ(points.back(), (LevelPoint {5, 5}));
    e.RightClick(points);  // cancelled: both back
    EXPECT_EQ(points, kSquare);
    // Index 4 is the closing point, so the link works from this end too. When editing, a left
    // click keeps the new place and ends the mode, whereas when adding it goes on to the next
    // vertex.
    ASSERT_TRUE(e.StartEditing(points, 4));
    e.LeftClick(points, {7, 7});
    EXPECT_EQ(points.front(), (LevelPoint {7, 7}));
    EXPECT_EQ(e.Mode(), VEM_NONE);
    // An open polygon's ends are separate corners.
    P open = {{0, 0}, {10, 0}, {10, 10}};
    EXPECT_TRUE(SetZoneVertex(open, 0, {1, 1}));
    EXPECT_EQ(open.back(), (LevelPoint {10, 10}));
    // An index equal to the number of points is already out of range and is refused.
    EXPECT_FALSE(SetZoneVertex(open, 3, {1, 1}));
    EXPECT_FALSE(e.StartEditing(open, -1));
    EXPECT_FALSE(e.StartEditing(open, 3));
}

TEST_F(ZoneLevelTest, AStaleVertexIndexIsNeverUsed)
{
    P points = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    ZoneVertexEntry e;
    e.StartAdding(points);
    points.clear();  // "Clear" while adding
    EXPECT_FALSE(e.Move(points, {9, 9}));
    // The remembered index was 4 and the list is now empty. Move reports false, and the click
    // returns -1, adds no corner and ends the mode.
    EXPECT_EQ(e.LeftClick(points, {9, 9}), -1);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(e.Mode(), VEM_NONE);

    points = {{1, 1}, {2, 2}, {3, 3}};
    ASSERT_TRUE(e.StartEditing(points, 2));
    points.pop_back();  // the vertex deleted while editing
    EXPECT_FALSE(e.Move(points, {9, 9}));
    // Cancelling normally puts the old corner back, but vertex 2 is gone, so nothing may be
    // written.
    e.RightClick(points);
    EXPECT_EQ(points, (P {{1, 1}, {2, 2}}));
}

TEST_F(ZoneLevelTest, ClosingKeepsRealCorners)
{
    // While adding, the rubber-band vertex becomes the closing point.
    P adding = {{0, 0}, {50, 0}, {50, 50}};
    ZoneVertexEntry e;
    e.StartAdding(adding);
    // This click repeats the last corner; the closed polygon below has (50, 50) only once.
    e.LeftClick(adding, {50, 50});
    e.Move(adding, {20, 30});
    e.Close(adding);
    EXPECT_EQ(adding, (P {{0, 0}, {50, 0}, {50, 50}, {0, 0}}));
    // Not adding: a copy of the first point is appended.
    P corners = {{0, 0}, {50, 0}, {50, 50}};
    e.Close(corners);
    EXPECT_EQ(corners, (P {{0, 0}, {50, 0}, {50, 50}, {0, 0}}));
    // Closed, or too few points: unchanged.
    e.Close(corners);
    EXPECT_EQ(corners.size(), 4u);
    P two = {{0, 0}, {5, 5}};
    e.Close(two);
    EXPECT_EQ(two.size(), 2u);
}

TEST_F(ZoneLevelTest, LevelIntervalsAboveOneLevel)
{
    CMarker* speed = Scalar({50, 150, 150, 50, 150});
    CMarker* level = AddMarker("Fast", MT_LEVEL_INTERVAL);
    level->SetLevel1(100);
    level->SetLevel1Sense(LS_ABOVE);
    level->SetLevelOperator(LO_NONE);
    // "Above" is strict and an interval ends at the first sample that fails. Unlike a zone
    // interval, one still open at the end is closed at the last sample's time, not at the data
    // end.
    EXPECT_EQ(GenerateLevelIntervals(*doc, *level, *speed), 2);
    // (t2, t4), and (t5, t5): open at the last sample, which ends it.
    EXPECT_EQ(level->m_startTimes, (V {200, 500}));
    EXPECT_EQ(level->m_endTimes, (V {400, 500}));

    // Open from the third sample to the end of the data: ends at the last sample's time.
    CMarker* rising = AddMarker("Rising", MT_SCALAR);
    // The values are 0, 100, 200, 300 and 400. The 100 at time 200 only equals the level, so the
    // interval starts at 300.
    for (int i = 0; i < 5; ++i)
        rising->InsertScalar((i + 1) * 100, static_cast<int16_t>(i * 100));
    EXPECT_EQ(GenerateLevelIntervals(*doc, *level, *rising), 1);
    EXPECT_EQ(level->m_startTimes, (V {300}));
    EXPECT_EQ(level->m_endTimes, (V {500}));
    doc->Undo();
    EXPECT_EQ(doc->FindMarkerByName("Fast")->m_startTimes, (V {200, 500}));
}

TEST_F(ZoneLevelTest, LevelConditions)
{
    CMarker* m = AddMarker("Band", MT_LEVEL_INTERVAL);
    m->SetLevel1(100);
    m->SetLevel1Sense(LS_ABOVE);
    m->SetLevel2(200);
    m->SetLevel2Sense(LS_BELOW);
    struct Case {
        int op;
        int16_t v;
        bool holds;
    };
    // Above 100 leaves out 100 itself, while below 200 takes in 200, as the AND case with 200
    // shows. LO_NONE looks at the first level only. The operator 7 is none of the known ones and
    // acts as OR: 50 fails the first condition and still holds through the second.
    const Case cases[] = {
        {LO_NONE, 100, false}, {LO_NONE, 101, true},     {LO_AND, 150, true}, {LO_AND, 250, false},
        {LO_AND, 200, true},   {LO_AND, 50, false},      {LO_OR, 50, true},   {LO_OR, 250, true},
        {7, 50, true},         {LO_NONE, -32767, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.op << " " << k.v);
        m->SetLevelOperator(k.op);
        EXPECT_EQ(LevelConditionHolds(*m, k.v), k.holds);
    }
    // With AND, a sample inside only one condition ends an open interval.
    CMarker* s = Scalar({150, 250, 150});
    m->SetLevelOperator(LO_AND);
    EXPECT_EQ(GenerateLevelIntervals(*doc, *m, *s), 2);
    // The 250 at time 200 fails the upper level and ends the first interval. The second opens on
    // the last sample and so both starts and ends at 300.
    EXPECT_EQ(m->m_endTimes, (V {200, 300}));
}

TEST_F(ZoneLevelTest, ScalesCentresAndClampedLevels)
{
    const CMarker* flat = Scalar({7, 7, 7});
    LevelScale s = ComputeLevelScale(flat, 200);
    // All samples are equal, so the range is 0; the scale comes out as the full height, as for a
    // range of 1, and no division by zero arises.
    EXPECT_EQ(s.vertical, 200.0);
    EXPECT_EQ(CenteredLevel(s), 7);
    const CMarker* wide = Scalar({-32767, 32767});
    s = ComputeLevelScale(wide, 100);
    // The range 65534 does not fit in 16 bits, so the difference has to be taken in a wider type.
    EXPECT_EQ(s.maximum - s.minimum, 65534);
    EXPECT_EQ(CenteredLevel(s), 0);
    s = ComputeLevelScale(AddMarker("None", MT_SCALAR), 100);
    EXPECT_TRUE(s.empty);
    // The limits are applied before the conversion to 16 bits, and they are symmetric: the lowest
    // level is -32767, not -32768. Fractions are cut toward zero, so -12.9 gives -12.
    EXPECT_EQ(ClampLevel(40000.7), 32767);
    EXPECT_EQ(ClampLevel(-1e9), -32767);
    EXPECT_EQ(ClampLevel(-12.9), -12);
}

TEST_F(ZoneLevelTest, RenamesAreTrimmedAndUnique)
{
    CMarker* a = AddMarker("Fast", MT_LEVEL_INTERVAL);
    AddMarker("Slow", MT_LEVEL_INTERVAL);
    std::string name;
    EXPECT_EQ(CheckMarkerRename(*doc, *a, "  Quick \t", name), NameEdit::Rename);
    EXPECT_EQ(name, "Quick");
    // Blank input is no error: the current name is handed back for the edit field. A name that
    // trims to the marker's own is also kept and not taken for a duplicate.
    EXPECT_EQ(CheckMarkerRename(*doc, *a, "   ", name), NameEdit::Keep);
    EXPECT_EQ(name, "Fast");
    EXPECT_EQ(CheckMarkerRename(*doc, *a, "Fast ", name), NameEdit::Keep);
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(CheckMarkerRename(*doc, *a, "Slow", name), NameEdit::Refuse);
    ASSERT_FALSE(sink.shown.empty());
    EXPECT_EQ(sink.shown.back().text,
              "The Event Name you have entered is already in use.\nPlease choose another.");
}

}  // namespace
