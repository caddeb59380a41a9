/*
 * Checks how an arena merges its zones into one polygon, answers hit tests and draws itself, by
 * comparing areas, indexes and single pixels. Tests hand zones over as unique pointers, call
 * RebuildPolygon() where they need the merged shape, then read Polygon() or draw into an
 * OverlayBuffer. Shapes are compared by covered area, so neither the starting vertex nor the
 * contour order matters. Pixel checks use 0 for untouched and otherwise compare whole colour
 * words, with alpha in the top byte.
 */
#include "capture/model/ArenaSurf.h"
#include "capture/model/tests/OverlayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Shoelace formula: sums the cross products of neighbouring vertices and halves the result. The
// sign follows the direction in which the contour runs, so AreaOf() takes the magnitude. Fewer
// than three vertices give 0.
double SignedArea(const PolygonContour& c)
{
    double a = 0;
    const auto& v = c.vertices;
    for (size_t i = 0; i < v.size(); ++i) {
        const auto& p = v[i];
        // The modulo joins the last vertex back to the first, so contours need no repeated closing
        // point.
        const auto& q = v[(i + 1) % v.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Covered area: outer contours add, holes take away.
double AreaOf(const PolygonSet& s)
{
    double a = 0;
    // Only the hole flag decides the sign here; the vertex direction is dropped by fabs.
    for (const auto& c : s.contours)
        a += c.hole ? -std::fabs(SignedArea(c)) : std::fabs(SignedArea(c));
    return a;
}

// Takes opposite corners and converts them to the centre and half sizes the zone wants: 20, 20,
// 60, 50 becomes centre (40, 35) with half sizes 20 and 15.
std::unique_ptr<VDX_ZoneSurf> Rect(float x0, float y0, float x1, float y1, int attribute)
{
    return std::make_unique<VDX_RectangleZoneSurf>((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2,
                                                   0.0f, attribute);
}

TEST(ArenaSurf, StartingValues)
{
    const VDX_ArenaSurf arena;
    EXPECT_EQ(arena.GetKind(), 5);
    EXPECT_EQ(VDX_BasicZOISurf().GetKind(), 4);
    EXPECT_EQ(arena.GetThickness(), 4);
    EXPECT_TRUE(arena.GetOutline());
    EXPECT_FALSE(arena.GetFill());
    EXPECT_EQ(arena.OutlineBgra().Word(), 0xFFFF0000u);
    EXPECT_EQ(arena.FillBgra().Word(), 0xFF00FF00u);
    EXPECT_EQ(arena.GetHighlighted(), -1);
    EXPECT_EQ(arena.GetTransparency(), 255);
}

TEST(ArenaSurf, OneZoneIsItsOwnOutlineAndFillsGreen)
{
    VDX_ArenaSurf arena;
    arena.AddZone(Rect(20, 20, 60, 50, kClipUnion));
    // Adding a zone is followed by an explicit rebuild before the polygon is read.
    arena.RebuildPolygon();
    ASSERT_EQ(arena.Polygon().contours.size(), 1u);
    EXPECT_FALSE(arena.Polygon().contours[0].hole);
    EXPECT_DOUBLE_EQ(AreaOf(arena.Polygon()), 40.0 * 30.0);

    arena.SetFill(true);
    arena.SetOutline(false);
    arena.SetTransparency(200);
    OverlayBuffer img(100, 100);
    arena.Draw(img.Canvas());
    // MakeOverlayColor takes blue, green, red, alpha, so this is the default green with the
    // transparency as its alpha. The other pixel lies 10 to the right of the zone's edge at 60.
    EXPECT_EQ(img.Pixel(40, 35), MakeOverlayColor(0, 255, 0, 200));
    EXPECT_EQ(img.Pixel(70, 35), 0u);
}

TEST(ArenaSurf, SmallCircleCutOutOfALargeOneLeavesATransparentHole)
{
    VDX_ArenaSurf arena;
    arena.AddZone(std::make_unique<VDX_CircleZoneSurf>(100, 100, 60, 60, 0.0f, kClipUnion));
    arena.AddZone(std::make_unique<VDX_CircleZoneSurf>(100, 100, 20, 20, 0.0f, kClipDifference));
    arena.RebuildPolygon();
    ASSERT_EQ(arena.Polygon().contours.size(), 2u);
    // One contour must be the hole and the other not; which comes first is left open.
    EXPECT_NE(arena.Polygon().contours[0].hole, arena.Polygon().contours[1].hole);

    arena.SetFill(true);
    OverlayBuffer img(200, 200);
    arena.Draw(img.Canvas());
    // Distances from the centre (100, 100) explain the points below: 40 and 45 lie between the
    // radii 20 and 60, while 70 lies outside both. The red points at 58 and 18 are 2 inside each
    // circle, within the outline's thickness of 4.
    const uint32_t green = arena.FillBgra().Word(), red = arena.OutlineBgra().Word();
    EXPECT_EQ(img.Pixel(100, 100), 0u);  // the hole
    EXPECT_EQ(img.Pixel(100, 60), green);  // the ring
    EXPECT_EQ(img.Pixel(100, 145), green);
    EXPECT_EQ(img.Pixel(100, 170), 0u);  // outside
    EXPECT_EQ(img.Pixel(158, 100), red);  // both outlines are drawn
    EXPECT_EQ(img.Pixel(118, 100), red);
}

TEST(ArenaSurf, ZonesCombineInListOrder)
{
    // The two attributes belong to zones 1 and 2, applied in that order to the result so far. For
    // union then intersection, zones 0 and 1 make 80 x 40, and zone 2 keeps the 20 x 40 strip from
    // x 60 to 80, an area of 800.
    struct Case {
        const char* what;
        int attribute1, attribute2;
        double area;
    };
    // Zone 0: 30..70 x 30..70; zone 1: 70..110 x 30..70; zone 2: 60..80 x 10..90.
    const Case cases[] = {
        {"union, then intersection", kClipUnion, kClipIntersection, 20.0 * 40.0},
        {"union, union", kClipUnion, kClipUnion, 80.0 * 40.0 + 2 * 20.0 * 20.0},
        {"union, then difference", kClipUnion, kClipDifference, 80.0 * 40.0 - 20.0 * 40.0},
        {"union, then xor", kClipUnion, kClipXor, 80.0 * 40.0 - 20.0 * 40.0 + 2 * 20.0 * 20.0},
        {"intersection of two touching squares is empty, then union", kClipIntersection, kClipUnion,
         20.0 * 80.0},
        {"difference leaves zone 0", kClipDifference, kClipIntersection, 10.0 * 40.0},
        {"bad attribute on zone 1 is left out", 7, kClipUnion, 40.0 * 40.0 + 20.0 * 80.0 - 10.0 * 40.0},
        {"bad attribute on zone 2 is left out", kClipUnion, -1, 80.0 * 40.0},
    };
    for (const Case& c : cases) {
        VDX_ArenaSurf arena;
        arena.AddZone(Rect(30, 30, 70, 70, 99));  // zone 0's own attribute plays no part
        arena.AddZone(Rect(70, 30, 110, 70, c.attribute1));
        arena.AddZone(Rect(60, 10, 80, 90, c.attribute2));
        arena.RebuildPolygon();
        EXPECT_NEAR(AreaOf(arena.Polygon()), c.area, 1e-6) << c.what;
    }
}

TEST(ArenaSurf, RemovingZoneZeroMakesTheNextTheBase)
{
    VDX_ArenaSurf arena;
    arena.AddZone(Rect(0, 0, 100, 100, kClipUnion));
    arena.AddZone(Rect(20, 20, 40, 40, kClipDifference));
    arena.AddZone(Rect(200, 0, 240, 40, kClipUnion));
    arena.RebuildPolygon();
    EXPECT_NEAR(AreaOf(arena.Polygon()), 10000.0 - 400.0 + 1600.0, 1e-6);

    // No RebuildPolygon() follows: removal has to refresh the polygon itself. The former zone 1
    // becomes the base, so its 20 x 20 square now counts as area instead of being cut out.
    arena.RemoveZone(0);
    ASSERT_EQ(arena.GetZoneCount(), 2);
    EXPECT_NEAR(AreaOf(arena.Polygon()), 400.0 + 1600.0, 1e-6);  // its difference no longer matters

    // Indexes outside the list are ignored and leave the count alone.
    arena.RemoveZone(5);
    arena.RemoveZone(-1);
    EXPECT_EQ(arena.GetZoneCount(), 2);
    // The higher index goes first, so index 0 still names a zone afterwards. Removing the last one
    // must also empty the polygon.
    arena.RemoveZone(1);
    arena.RemoveZone(0);
    EXPECT_TRUE(arena.Polygon().Empty());
}

TEST(ArenaSurf, FreehandZoneJoinsTheArena)
{
    VDX_ArenaSurf arena;
    auto f = std::make_unique<VDX_FreehandZoneSurf>(0.0f, kClipUnion);
    for (auto [x, y] : {std::pair {10, 10}, {50, 10}, {50, 50}, {10, 50}})
        f->AddPoint(float(x), float(y));
    // The points become a usable contour through Close() and then Rebuild(), both done before the
    // zone is moved into the arena, since f is null after the move.
    f->Close();
    f->Rebuild();
    arena.AddZone(std::move(f));
    arena.RebuildPolygon();
    EXPECT_NEAR(AreaOf(arena.Polygon()), 1600.0, 1e-6);
}

TEST(ArenaSurf, HitTestsFindTheFirstZone)
{
    VDX_ArenaSurf arena;
    arena.AddZone(Rect(10, 10, 50, 50, kClipUnion));
    arena.AddZone(Rect(30, 30, 90, 90, kClipUnion));
    int index = -1;
    // This point lies in both rectangles, so the lower index wins. The polygon is never rebuilt in
    // this test, so the answers must come from the zones themselves.
    EXPECT_TRUE(arena.FindZoneAt(40.9f, 40.9f, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(arena.FindZoneAt(80, 80, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(arena.FindZoneAt(95, 20, index));
    // One pixel below zone 1's bottom edge at 90 still counts as a hit, whereas (70, 70) is 20
    // away from the nearest edge.
    EXPECT_TRUE(arena.FindOutlineHit(70, 91, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(arena.FindOutlineHit(70, 70, index));

    // Handles only of a selected zone; vertices only of a freehand zone.
    EXPECT_EQ(arena.FindHandleHit(7, 7, 0), -1);
    arena.GetZone(0)->SetSelected(true);
    // The top-left handle sits 3 outside the corner (10, 10) on both axes. The last argument is
    // the zone index and the result is the handle index; -1 stands for no hit, including a zone
    // index that does not exist.
    EXPECT_EQ(arena.FindHandleHit(7, 7, 0), 0);
    EXPECT_EQ(arena.FindHandleHit(7, 7, 2), -1);
    EXPECT_EQ(arena.FindHandleHit(7, 7, -1), -1);
    EXPECT_EQ(arena.FindVertexHit(50, 50, 0), -1);
    EXPECT_EQ(arena.FindVertexHit(50, 50, -1), -1);
    EXPECT_EQ(arena.FindVertexHit(50, 50, 9), -1);
    auto f = std::make_unique<VDX_FreehandZoneSurf>(0.0f, kClipUnion);
    for (auto [x, y] : {std::pair {100, 100}, {140, 100}, {120, 130}})
        f->AddPoint(float(x), float(y));
    f->Close();
    f->Rebuild();
    arena.AddZone(std::move(f));
    // The point is off by 1 and 2 from the vertex (120, 130) and still finds it. The argument 2 is
    // the zone, the result 2 the vertex.
    EXPECT_EQ(arena.FindVertexHit(121, 128, 2), 2);

    arena.DeselectAll();
    EXPECT_FALSE(arena.GetZone(0)->IsSelected());
}

TEST(ArenaSurf, OutlineOnlyDrawsHandlesOfSelectedZonesAndNoFill)
{
    VDX_ArenaSurf arena;
    arena.AddZone(Rect(40, 40, 120, 120, kClipUnion));
    arena.AddZone(Rect(80, 80, 160, 160, kClipUnion));
    arena.GetZone(1)->SetSelected(true);
    arena.RebuildPolygon();
    OverlayBuffer img(200, 200);
    arena.Draw(img.Canvas());
    const uint32_t red = arena.OutlineBgra().Word();
    EXPECT_EQ(img.Pixel(100, 100), 0u);  // the overlap is not filled
    EXPECT_EQ(img.Pixel(100, 40), red);
    // Handle discs of zone 1 only: its top-left handle at (77, 77), none at zone 0's (37, 37).
    const auto& h = arena.GetZone(1)->Handles();
    for (const Point3& p : h)
        EXPECT_EQ(img.Pixel(int(p.x), int(p.y)), Visualiz().handleFill.Word()) << p.x << "," << p.y;
    EXPECT_EQ(img.Pixel(37, 37), 0u);
}

// Parts that overlap must replace pixels, not blend: two layers of alpha 128 blended over each
// other would give an alpha near 192.
TEST(ArenaSurf, TransparencyReachesOutlineFillAndHandles)
{
    VDX_ArenaSurf arena;
    arena.AddZone(Rect(40, 40, 120, 120, kClipUnion));
    arena.GetZone(0)->SetSelected(true);
    arena.RebuildPolygon();
    arena.SetFill(true);
    arena.SetTransparency(128);
    OverlayBuffer img(200, 200);
    arena.Draw(img.Canvas());
    const PixelSet drawn = NonZeroPixels(img);
    // Without this check an empty drawing would pass the loop below unnoticed.
    ASSERT_FALSE(drawn.empty());
    for (auto [x, y] : drawn)
        ASSERT_EQ(img.Pixel(x, y) >> 24, 128u) << x << "," << y;
    EXPECT_EQ(img.Pixel(80, 80), MakeOverlayColor(0, 255, 0, 128));
    EXPECT_EQ(img.Pixel(60, 40), MakeOverlayColor(0, 0, 255, 128));
    EXPECT_EQ(img.Pixel(37, 37), MakeOverlayColor(255, 255, 255, 128));
}

// The freehand zone is added without Close() or Rebuild(), as its points are still being entered.
TEST(ArenaSurf, DrawingWhileEnteringShowsTheOpenPolyline)
{
    VDX_ArenaSurf arena;
    arena.AddZone(Rect(10, 10, 30, 30, kClipUnion));
    auto f = std::make_unique<VDX_FreehandZoneSurf>(0.0f, kClipUnion);
    f->AddPoint(50.7f, 50.2f);
    f->AddPoint(150.2f, 50.9f);
    f->AddPoint(150.0f, 150.0f);  // the moving end
    arena.AddZone(std::move(f));
    arena.SetFill(true);  // no fill while entering
    OverlayBuffer img(200, 200);
    arena.DrawWhileEntering(img.Canvas(), true);
    const uint32_t red = arena.OutlineBgra().Word();
    EXPECT_EQ(img.Pixel(100, 50), red);
    EXPECT_EQ(img.Pixel(150, 100), red);  // second segment
    // This point lies on the diagonal from the last point back to the first, so a closing line
    // would colour it.
    EXPECT_EQ(img.Pixel(100, 100), 0u);  // not closed, not filled
    EXPECT_EQ(img.Pixel(20, 10), red);  // the finished zone
    // The point is 3 to the right of the line at x 150, beyond half the thickness of 4, so only
    // the marker can reach it. With the flag false it stays empty while the line itself remains.
    EXPECT_NE(img.Pixel(153, 148), 0u);  // end marker beside the line's end

    img.Clear();
    arena.DrawWhileEntering(img.Canvas(), false);
    EXPECT_EQ(img.Pixel(153, 148), 0u);
    EXPECT_EQ(img.Pixel(150, 146), red);

    // Nothing half entered (the last zone is not freehand): everything is drawn whole.
    VDX_ArenaSurf plain;
    plain.AddZone(Rect(10, 10, 30, 30, kClipUnion));
    img.Clear();
    plain.DrawWhileEntering(img.Canvas(), true);
    EXPECT_EQ(img.Pixel(20, 10), red);
    VDX_ArenaSurf empty;
    // With no zones there is no last zone to look at; the call only has to return.
    empty.DrawWhileEntering(img.Canvas(), true);
}

TEST(ArenaSurf, DrawingWithAPickedVertex)
{
    VDX_ArenaSurf arena;
    auto f = std::make_unique<VDX_FreehandZoneSurf>(0.0f, kClipUnion);
    for (auto [x, y] : {std::pair {50, 50}, {150, 50}, {100, 150}})
        f->AddPoint(float(x), float(y));
    f->Close();
    f->Rebuild();
    arena.AddZone(std::move(f));
    OverlayBuffer img(200, 200);
    // Arguments are the zone and the vertex. Vertex 1 is at (150, 50), and the pixel checked is 2
    // above it, inside the marker.
    arena.DrawWithVertex(img.Canvas(), 0, 1);
    EXPECT_EQ(img.Pixel(150, 48), Visualiz().handleFill.Word());
    img.Clear();
    // Vertex 3 is one past the last and zone 4 does not exist. Both calls draw into the same
    // cleared buffer, so one check covers them.
    arena.DrawWithVertex(img.Canvas(), 0, 3);
    arena.DrawWithVertex(img.Canvas(), 4, 0);
    EXPECT_EQ(img.Pixel(150, 48), 0u);
}

TEST(ArenaSurf, BackupKeepsTheLookButNoZones)
{
    VDX_ArenaSurf arena;
    arena.AddZone(Rect(10, 10, 30, 30, kClipUnion));
    arena.SetOutline(false);
    arena.SetFill(true);
    arena.SetOutlineColor(255, 0, 0);
    arena.SetFillColor(0, 0, 255);
    arena.SetTransparency(100);
    CArenaBackup backup;
    EXPECT_EQ(backup.Held(), nullptr);
    // The returned pointer is the one Held() reports. Clear() makes Held() null, so copy is not
    // used after that.
    const VDX_ArenaSurf* copy = backup.Backup(arena);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, backup.Held());
    EXPECT_FALSE(copy->GetOutline());
    EXPECT_TRUE(copy->GetFill());
    // The setters take red, green, blue, while MakeOverlayColor starts with blue, hence the
    // swapped order. The transparency of 100 shows up as alpha in both colours.
    EXPECT_EQ(copy->OutlineBgra().Word(), MakeOverlayColor(0, 0, 255, 100));
    EXPECT_EQ(copy->FillBgra().Word(), MakeOverlayColor(255, 0, 0, 100));
    EXPECT_EQ(copy->GetZoneCount(), 0);
    int r, g, b;
    copy->GetFillColor(r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(b, 255);
    backup.Clear();
    EXPECT_EQ(backup.Held(), nullptr);
}

}  // namespace
