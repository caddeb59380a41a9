/*
 * Checks zone surfaces against hand-worked pixel positions: outline vertices, handles, hit tests,
 * drawing and freehand entry. Coordinates are screen ones with y growing downwards, so a top edge
 * has the smaller y. A box or ellipse surface has its outline as soon as it is constructed, while
 * later changes of placement show only after Rebuild. A freehand surface goes through AddPoint,
 * Close and Rebuild in that order before it has an outline. Rect100 and Entered build a fresh
 * surface per call, so the tests share no state.
 */
#include "capture/model/ZoneSurf.h"
#include "capture/model/tests/OverlayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;

// Centre (100, 100) with half sizes 20 and 10, so the unrotated box runs from x 80 to 120 and y 90
// to 110. The expected numbers in the tests below come from these edges.
VDX_RectangleZoneSurf Rect100(float angle = 0.0f)
{
    return VDX_RectangleZoneSurf(100, 100, 20, 10, angle, 3);
}

TEST(ZoneSurf, RectangleOutlineAndHandles)
{
    const auto r = Rect100();
    ASSERT_EQ(r.GetVertexCount(), 4);
    ASSERT_EQ(r.Outline().contours.size(), 1u);
    EXPECT_FALSE(r.Outline().contours[0].hole);
    const auto& v = r.Outline().contours[0].vertices;
    // Vertices start at the bottom right corner and go by bottom left and top left to top right.
    // The closing edge is therefore the right side.
    const double want[4][2] = {{120, 110}, {80, 110}, {80, 90}, {120, 90}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(v[size_t(i)].x, want[i][0]) << i;
        EXPECT_DOUBLE_EQ(v[size_t(i)].y, want[i][1]) << i;
    }
    // Handles sit three pixels outside the box: 80 - 3 = 77 and 90 - 3 = 87 for handle 0 at the
    // top left, 123 and 113 for handle 4 at the opposite corner.
    EXPECT_FLOAT_EQ(r.Handles()[0].x, 77);
    EXPECT_FLOAT_EQ(r.Handles()[0].y, 87);
    EXPECT_FLOAT_EQ(r.Handles()[4].x, 123);
    EXPECT_FLOAT_EQ(r.Handles()[4].y, 113);
    EXPECT_EQ(r.GetShape(), kZoneRectangle);
    EXPECT_FALSE(r.IsSelected());
}

TEST(ZoneSurf, RotatedRectangleTurnsOutlineAndHandles)
{
    const auto r = Rect100(float(M_PI / 2));
    const auto& v = r.Outline().contours[0].vertices;
    // Vertex 0 lies at offset (20, 10) from the centre. A quarter turn takes (x, y) to (-y, x),
    // giving (-10, 20) and so (90, 120); a positive angle turns clockwise on screen.
    EXPECT_NEAR(v[0].x, 90, 1e-4);
    EXPECT_NEAR(v[0].y, 120, 1e-4);

    // A long thin bar at 45 degrees: inside along its axis, outside across it.
    const VDX_RectangleZoneSurf bar(100, 100, 40, 5, float(M_PI / 4), 3);
    EXPECT_TRUE(bar.Contains(120, 120));
    EXPECT_TRUE(bar.Contains(80, 80));
    EXPECT_FALSE(bar.Contains(120, 80));
    // The offset (0, 15) splits into about 10.6 along the bar and 10.6 across it, which is more
    // than the half height of 5.
    EXPECT_FALSE(bar.Contains(100, 115));
    EXPECT_EQ(bar.HitHandle(130, 130), 3);  // handle 3 at (a, 0) turned by 45 degrees
    // This is where handle 3 would be without the turn, so a hit here would mean the handles had
    // not followed the angle.
    EXPECT_EQ(bar.HitHandle(143, 100), -1);
}

TEST(ZoneSurf, ContainsCountsTopEdgeButNotBottomEdge)
{
    const auto r = Rect100();
    struct Case {
        int x, y;
        bool inside;
    };
    // The left edge x = 80 counts as inside and the right edge x = 120 as outside, just as with
    // top and bottom. Two upright boxes placed edge to edge thus never both claim a pixel.
    for (const Case& c :
         {Case {100, 100, true}, Case {100, 90, true}, Case {100, 110, false}, Case {80, 100, true},
          Case {120, 100, false}, Case {60, 100, false}, Case {100, 85, false}})
        EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(ZoneSurf, HitOutlineWithinThreePixels)
{
    const auto r = Rect100();
    struct Case {
        int x, y;
        bool hit;
    };
    // The reach is inclusive: (100, 93) is exactly three pixels below the top edge and hits, (100,
    // 114) is four below the bottom edge and misses. The last case shows that an edge is a segment
    // and not an endless line.
    const Case cases[] = {
        {100, 112, true},  // bottom edge
        {100, 93, true},  // near the top edge
        {122, 100, true},  // the closing edge from the last vertex back to the first
        {78, 100, true},  // left edge
        {100, 114, false},  // four pixels off
        {100, 100, false},  // inside, away from the edges
        {130, 90, false},  // beyond the end of the top edge
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.HitOutline(c.x, c.y), c.hit) << c.x << "," << c.y;

    // A sloped edge measures vertically only.
    const VDX_RectangleZoneSurf diamond(100, 100, 20, 20, float(M_PI / 4), 3);
    const auto& v = diamond.Outline().contours[0].vertices;
    const double mx = (v[0].x + v[1].x) / 2, my = (v[0].y + v[1].y) / 2;
    // The edge runs from (100, 128.28) to (71.72, 100), with its middle at (85.86, 114.14). At the
    // truncated x of 85 it has y 113.28, so the probes at y 116 and 120 lie about 2.7 and 6.7
    // below it.
    EXPECT_TRUE(diamond.HitOutline(int(mx), int(my) + 2));
    EXPECT_FALSE(diamond.HitOutline(int(mx), int(my) + 6));
}

TEST(ZoneSurf, HitHandleAtFourPixelsNotFive)
{
    const auto r = Rect100();
    // Four pixels off on both axes still hits, although the straight distance is about 5.7. The
    // reach is thus measured per axis, as a square around the handle.
    EXPECT_EQ(r.HitHandle(77 + 4, 87 - 4), 0);
    EXPECT_EQ(r.HitHandle(77 + 5, 87), -1);
    EXPECT_EQ(r.HitHandle(77, 87 + 5), -1);
    EXPECT_EQ(r.HitHandle(123, 113), 4);
    // Numbering goes clockwise from the top left: 1 is the middle of the top side and 7 the middle
    // of the left side.
    EXPECT_EQ(r.HitHandle(100, 87), 1);
    EXPECT_EQ(r.HitHandle(77, 100), 7);
}

TEST(ZoneSurf, EllipseAndCircleHaveThirtyTwoVertices)
{
    const VDX_EllipseZoneSurf e(50, 50, 30, 10, 0, 3);
    EXPECT_EQ(e.GetShape(), kZoneEllipse);
    EXPECT_EQ(e.GetVertexCount(), 32);
    EXPECT_FLOAT_EQ(e.GetAspect(), 10.0f / 30.0f);
    const auto& v = e.Outline().contours[0].vertices;
    EXPECT_NEAR(v[0].x, 80, 1e-4);
    EXPECT_NEAR(v[8].y, 60, 1e-3);  // a quarter of the way round: straight down on screen
    struct Case {
        int x, y;
        bool inside;
    };
    // (75, 58) is inside the bounding box but outside the ellipse: (25/30)² + (8/10)² is about
    // 1.33, above 1. It fails if the test falls back to the box.
    for (const Case& c : {Case {75, 50, true}, Case {50, 58, true}, Case {50, 62, false},
                          Case {75, 58, false}, Case {25, 50, true}, Case {85, 50, false}})
        EXPECT_EQ(e.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;

    const VDX_CircleZoneSurf c(50, 50, 20, 20, 0, 3);
    EXPECT_EQ(c.GetShape(), kZoneCircle);
    EXPECT_FLOAT_EQ(c.GetAspect(), 1.0f);
    EXPECT_TRUE(c.Contains(50, 69));
    // The offset (15, 15) is about 21.2 from the centre, just beyond the radius of 20.
    EXPECT_FALSE(c.Contains(65, 65));
    EXPECT_TRUE(c.HitOutline(51, 70));
    // A circle's handles stand around its bounding box as a rectangle's do: 50 - 20 - 3 = 27.
    EXPECT_EQ(c.HitHandle(27, 27), 0);

    // The aspect is half height over half width. A half width of 0 gives 1 instead of a division
    // by zero.
    const VDX_EllipseZoneSurf flat(50, 50, 0, 10, 0, 3);
    EXPECT_FLOAT_EQ(flat.GetAspect(), 1.0f);
}

TEST(ZoneSurf, RebuildFollowsChangedPlacement)
{
    VDX_EllipseZoneSurf e(50, 50, 30, 10, 0, 3);
    // The point (60, 25) is 15 above the new centre, within the new half height of 20, but above
    // the old outline, which spans y 40 to 60. It tells the stored placement from the built
    // outline.
    e.SetCenter(60, 40);
    e.SetHalfWidth(10);
    e.SetHalfHeight(20);
    EXPECT_FALSE(e.Contains(60, 25));  // setting alone does not rebuild
    e.Rebuild();
    EXPECT_TRUE(e.Contains(60, 25));
    EXPECT_FLOAT_EQ(e.GetAspect(), 2.0f);
}

TEST(ZoneSurf, OutlineGrowsInwardsWithThickness)
{
    OverlayBuffer img(64, 64);
    const VDX_RectangleZoneSurf r(20, 20, 10, 10, 0, 3);
    // The square runs from 10 to 30 on both axes. Thickness 4 colours rows 27 to 30 at the bottom
    // and columns 10 to 13 at the left, with nothing outside the edge.
    r.DrawOutline(img.Canvas(), 4, kRed);
    EXPECT_EQ(img.Pixel(20, 27), kRed);
    EXPECT_EQ(img.Pixel(20, 30), kRed);
    EXPECT_EQ(img.Pixel(20, 26), 0u);
    EXPECT_EQ(img.Pixel(20, 31), 0u);
    EXPECT_EQ(img.Pixel(13, 20), kRed);
    EXPECT_EQ(img.Pixel(14, 20), 0u);
    EXPECT_EQ(img.Pixel(9, 20), 0u);
    EXPECT_EQ(img.Pixel(20, 20), 0u);
}

TEST(ZoneSurf, HandlesTakeTheGivenAlpha)
{
    OverlayBuffer img(200, 200);
    auto r = Rect100();
    r.DrawHandles(img.Canvas(), 128);
    const PixelSet drawn = NonZeroPixels(img);
    // Without this check the loop below would pass on an empty picture.
    ASSERT_FALSE(drawn.empty());
    for (auto [x, y] : drawn)
        EXPECT_EQ(img.Pixel(x, y) >> 24, 128u);
    EXPECT_EQ(img.Pixel(77, 87) >> 24, 128u);
    EXPECT_EQ(img.Pixel(123, 113) >> 24, 128u);
}

// Leaves the surface open, with neither Close nor Rebuild called. The last point of the list plays
// the part of the end that still follows the mouse, so the crossing tests pass one point more than
// has been entered.
std::unique_ptr<VDX_FreehandZoneSurf> Entered(std::initializer_list<ZonePoint> pts)
{
    auto f = std::make_unique<VDX_FreehandZoneSurf>(0.0f, 3);
    for (const ZonePoint& p : pts)
        f->AddPoint(p.x, p.y);
    return f;
}

TEST(ZoneSurf, FreehandCrossingTests)
{
    // Two entered points and the moving end: nothing to cross yet.
    EXPECT_FALSE(Entered({{10, 10}, {50, 10}, {30, 30}})->SegmentWouldCross(30, -20));

    // Entered 10,10 -> 50,10 -> 50,50, moving end last.
    const auto f = Entered({{10, 10}, {50, 10}, {50, 50}, {50, 50}});
    // From (50, 50) to (30, 0) the segment meets y = 10 at x = 34, which lies on the first edge.
    EXPECT_TRUE(f->SegmentWouldCross(30, 0));  // back through the first edge
    EXPECT_FALSE(f->SegmentWouldCross(10, 50));  // away from it
    EXPECT_TRUE(f->SegmentWouldCross(30, 10));  // touching it exactly counts
    EXPECT_TRUE(f->SegmentWouldCross(10, 10));  // touching the first vertex exactly counts

    // A segment parallel to an earlier edge does not stop the test.
    const auto g = Entered({{0, 0}, {0, 40}, {30, 40}, {30, 10}, {10, 10}, {10, 10}});
    // The new segment runs from (10, 10) down to (10, 50) and meets the second edge, y = 40, at
    // (10, 40). Giving up at the parallel first edge would miss it.
    EXPECT_TRUE(g->SegmentWouldCross(10, 50));  // parallel to the first edge, through the second
    EXPECT_FALSE(g->SegmentWouldCross(20, 30));

    // The closing edge shares its end points with the first and last edges; meeting them there
    // does not count as a crossing.
    EXPECT_FALSE(Entered({{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 50}})->ClosingWouldCross());
    // The closing edge from (60, 30) to (10, 10) runs through the edge 30,0 -> 30,60.
    EXPECT_TRUE(Entered({{10, 10}, {30, 0}, {30, 60}, {60, 60}, {60, 30}, {60, 30}})->ClosingWouldCross());
}

TEST(ZoneSurf, FreehandCloseNormalisesAndKeepsThePoints)
{
    auto f = Entered({{10, 20}, {50, 20}, {50, 60}, {30, 80}});
    EXPECT_EQ(f->GetVertexCount(), 0);
    EXPECT_TRUE(f->Outline().contours.empty());
    f->Close();
    f->Rebuild();
    ASSERT_EQ(f->GetVertexCount(), 4);
    float cx, cy;
    f->GetCenter(cx, cy);
    // The bounding box runs from x 10 to 50 and y 20 to 80, so Close derives the centre (30, 50)
    // and half sizes 20 and 30. The points are then kept relative to these, within -1 to 1: (30,
    // 80) becomes (0, 1).
    EXPECT_FLOAT_EQ(cx, 30);
    EXPECT_FLOAT_EQ(cy, 50);
    EXPECT_FLOAT_EQ(f->GetHalfWidth(), 20);
    EXPECT_FLOAT_EQ(f->GetHalfHeight(), 30);
    for (const ZonePoint& p : f->Points()) {
        EXPECT_LE(std::fabs(p.x), 1.0f);
        EXPECT_LE(std::fabs(p.y), 1.0f);
    }
    const auto& v = f->Outline().contours[0].vertices;
    EXPECT_NEAR(v[3].x, 30, 1e-4);
    EXPECT_NEAR(v[3].y, 80, 1e-4);
    EXPECT_TRUE(f->Contains(40, 40));
    // Vertex 2 is at (50, 60). Two pixels off on both axes hits, four on one axis misses.
    EXPECT_EQ(f->HitVertex(52, 58), 2);
    EXPECT_EQ(f->HitVertex(54, 60), -1);
}

TEST(ZoneSurf, FreehandOnOneLineStaysFinite)
{
    // These points have no height, no width or neither, so normalising would divide by zero. Half
    // sizes held at kMinHalfSize or more keep the division finite and still give the entered
    // positions back.
    for (auto pts : {std::initializer_list<ZonePoint> {{10, 10}, {10, 20}, {10, 30}},
                     std::initializer_list<ZonePoint> {{5, 40}, {25, 40}, {45, 40}},
                     std::initializer_list<ZonePoint> {{7, 7}}}) {
        auto f = Entered(pts);
        f->Close();
        f->Rebuild();
        const auto& v = f->Outline().contours[0].vertices;
        ASSERT_EQ(v.size(), pts.size());
        size_t i = 0;
        for (const ZonePoint& p : pts) {
            EXPECT_NEAR(v[i].x, p.x, 1e-4);
            EXPECT_NEAR(v[i].y, p.y, 1e-4);
            ++i;
        }
        EXPECT_GE(f->GetHalfWidth(), kMinHalfSize);
        EXPECT_GE(f->GetHalfHeight(), kMinHalfSize);
        OverlayBuffer img(64, 64);
        // Drawing has no expectation of its own; it only has to get through an outline without
        // area.
        f->DrawOutline(img.Canvas(), 4, kRed);
        f->MoveVertex(10, 30, 0);
        f->Rebuild();
        for (const auto& q : f->Outline().contours[0].vertices)
            EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
    }
}

TEST(ZoneSurf, FreehandMoveVertexReshapes)
{
    auto f = Entered({{10, 10}, {50, 10}, {50, 50}, {10, 50}});
    f->Close();
    f->Rebuild();
    // Moving a vertex outside the box changes the box: x now runs from 10 to 90, so the centre
    // becomes 50 and the half width 40. The other vertices must be scaled anew to stay where they
    // were on screen.
    f->MoveVertex(90, 90, 2);
    f->Rebuild();
    const auto& v = f->Outline().contours[0].vertices;
    EXPECT_NEAR(v[2].x, 90, 1e-4);
    EXPECT_NEAR(v[2].y, 90, 1e-4);
    EXPECT_NEAR(v[0].x, 10, 1e-4);
    EXPECT_NEAR(v[3].y, 50, 1e-4);
    float cx, cy;
    f->GetCenter(cx, cy);
    EXPECT_FLOAT_EQ(cx, 50);
    EXPECT_FLOAT_EQ(f->GetHalfWidth(), 40);
    // An index outside the vertices, above or below, is ignored and leaves the shape as it was.
    f->MoveVertex(0, 0, 7);  // no such vertex
    f->MoveVertex(0, 0, -1);
    f->Rebuild();
    EXPECT_NEAR(f->Outline().contours[0].vertices[2].x, 90, 1e-4);
}

}  // namespace
