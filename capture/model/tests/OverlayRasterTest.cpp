/*
 * Draws lines, polygons and handle discs into small off-screen buffers and compares the exact
 * pixels set with worked-out shapes. Each drawing call writes through the buffer's Canvas(), and
 * the helpers then read the buffer back as sets of coordinates. This relies on an empty buffer
 * being all zero and on drawing colours that are not, so a buffer used twice is cleared in
 * between. Number conversion, line clipping, default colours and matrix order are checked on their
 * own.
 */
#include "capture/model/OverlayRaster.h"
#include "capture/model/tests/OverlayTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Opaque red. It is not zero, so each pixel drawn with it stands out from the cleared background.
constexpr uint32_t kRed = 0xFFFF0000u;

TEST(OverlayRaster, PixelWordIsArgb32ByteOrder)
{
    OverlayBuffer img(4, 4);
    // Pixel (1, 2) of a buffer 4 wide has index 1 + 2 * 4 = 9 and so starts at byte 36.
    img.Canvas().bits[1 + 2 * 4] = MakeOverlayColor(0x11, 0x22, 0x33, 0x44);
    const auto* bytes = reinterpret_cast<const uint8_t*>(img.Data()) + (2 * 4 + 1) * 4;
    EXPECT_EQ(bytes[0], 0x11);  // blue first in memory, alpha last
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x33);
    EXPECT_EQ(bytes[3], 0x44);
}

// Converting a double that does not fit into an int is undefined in C++, so large values are held
// at plus or minus 2^30 and NaN becomes 0. In range, one function cuts towards zero and the other
// rounds down.
TEST(OverlayRaster, ConversionToIntNeverOverflows)
{
    EXPECT_EQ(TruncToInt(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(TruncToInt(1e300), 1 << 30);
    EXPECT_EQ(TruncToInt(-1e300), -(1 << 30));
    EXPECT_EQ(TruncToInt(-2.7), -2);
    EXPECT_EQ(FloorToInt(-2.2), -3);
    EXPECT_EQ(TruncToInt(std::numeric_limits<double>::infinity()), 1 << 30);
}

TEST(OverlayRaster, LineHasBothEndsAndStepsByBresenham)
{
    OverlayBuffer img(10, 8);
    // 6 columns and 3 rows: y goes up on every second step. At x = 2 the exact y is 1.5, and the
    // tie stays on row 1.
    DrawLine(1, 1, 7, 4, img.Canvas(), kRed);
    EXPECT_EQ(NonZeroPixels(img), (PixelSet {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}}));

    img.Clear();
    DrawLine(7, 4, 1, 1, img.Canvas(), kRed);  // backwards: same length, minor step waits at e = 0
    // Only the length and the two ends are checked here, because ties on the way back can fall on
    // other pixels than on the way out.
    EXPECT_EQ(NonZeroPixels(img).size(), 7u);
    EXPECT_TRUE(PixelsOf(img, kRed).count({7, 4}) && PixelsOf(img, kRed).count({1, 1}));

    img.Clear();
    DrawLine(3, 1, 3, 6, img.Canvas(), kRed);
    EXPECT_EQ(NonZeroPixels(img), Rect(3, 1, 3, 6));
}

TEST(OverlayRaster, LineWithAnEndOnTheBorderDrawsNothing)
{
    struct Case {
        int x0, y0, x1, y1;
    };
    // Ends on column 0 or row 0 and ends just past the buffer, x = 10 or y = 8, all reject the
    // whole line: DrawLine does not shorten it.
    for (const Case& c : {Case {0, 3, 5, 3}, Case {3, 0, 3, 5}, Case {2, 3, 10, 3}, Case {3, 2, 3, 8}}) {
        OverlayBuffer img(10, 8);
        DrawLine(c.x0, c.y0, c.x1, c.y1, img.Canvas(), kRed);
        EXPECT_TRUE(NonZeroPixels(img).empty()) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST(OverlayRaster, ClipLineMovesEndsOntoTheSurface)
{
    struct Case {
        OverlayPoint a, b, wantA, wantB;
    };
    // The surface for clipping starts at column 1 and row 1 and ends at W - 1 and H - 1. In the
    // first case the slope is 0.5 and y at x = 0 is 4.5, so at x = 1 y is 5. A line with nothing
    // to draw gets (-1, -1) for both ends.
    const Case cases[] = {
        {{-5, 2}, {5, 7}, {1, 5}, {5, 7}},  // from the left: y = floor(b + m)
        {{5, 2}, {15, 7}, {5, 2}, {9, 4}},  // to the right: x = W - 1
        {{3, -4}, {3, 6}, {3, 1}, {3, 6}},  // from the top
        {{4, 5}, {4, 20}, {4, 5}, {4, 9}},  // through the bottom
        {{9, 1}, {9, 8}, {-1, -1}, {-1, -1}},  // wholly on column W - 1
        {{2, 9}, {8, 9}, {-1, -1}, {-1, -1}},  // wholly on row H - 1
        {{-3, 2}, {0, 8}, {-1, -1}, {-1, -1}},  // left of the surface
        {{2, 2}, {8, 8}, {2, 2}, {8, 8}},  // inside: unchanged
    };
    for (const Case& c : cases) {
        // ClipLine changes its points in place; the copies keep the originals for the messages.
        OverlayPoint a = c.a, b = c.b;
        ClipLine(a, b, 10, 10);
        EXPECT_EQ(a.x, c.wantA.x) << c.a.x << "," << c.a.y;
        EXPECT_EQ(a.y, c.wantA.y) << c.a.x << "," << c.a.y;
        EXPECT_EQ(b.x, c.wantB.x) << c.b.x << "," << c.b.y;
        EXPECT_EQ(b.y, c.wantB.y) << c.b.x << "," << c.b.y;
    }
}

TEST(OverlayRaster, ThickLineGrowsToTheRightOfTravelAndClipsAtTheEdge)
{
    OverlayBuffer img(10, 10);
    // The thickness includes the line itself: 3 gives rows 2, 3 and 4.
    DrawThickLine(2, 2, 7, 2, img.Canvas(), 3, kRed);  // rightwards: grows down
    EXPECT_EQ(NonZeroPixels(img), Rect(2, 2, 7, 4));

    img.Clear();
    DrawThickLine(7, 2, 2, 2, img.Canvas(), 3, kRed);  // leftwards: grows up, row 0 is dropped
    EXPECT_EQ(NonZeroPixels(img), Rect(2, 1, 7, 2));

    img.Clear();
    DrawThickLine(2, 2, 6, 6, img.Canvas(), 2, kRed);  // 45 degrees: sideways in x
    PixelSet want;
    for (int i = 0; i <= 4; ++i) {
        want.insert({2 + i, 2 + i});
        // The second strand lies one column to the left, which is the right-hand side when
        // travelling down and to the right.
        want.insert({1 + i, 2 + i});
    }
    EXPECT_EQ(NonZeroPixels(img), want);

    img.Clear();
    DrawThickLine(-3, 5, 6, 5, img.Canvas(), 1, kRed);  // clipped first, then drawn from x = 1
    EXPECT_EQ(NonZeroPixels(img), Rect(1, 5, 6, 5));
    img.Clear();
    // The same ends without clipping: DrawLine finds x = -3 off the surface and draws nothing.
    DrawLine(-3, 5, 6, 5, img.Canvas(), kRed);
    EXPECT_TRUE(NonZeroPixels(img).empty());
}

TEST(OverlayRaster, ThickLineFarOutsideDrawsNothingAndStaysInBounds)
{
    OverlayBuffer img(16, 16);
    // The ends are 2^31 apart in x, one more than an int can hold, so the slope cannot be worked
    // out in plain int arithmetic.
    DrawThickLine(-(1 << 30), 5, 1 << 30, 9, img.Canvas(), 4, kRed);
    for (auto [x, y] : NonZeroPixels(img)) {
        EXPECT_GE(x, 1);
        EXPECT_LE(x, 15);
        EXPECT_GE(y, 1);
    }
}

TEST(OverlayRaster, FillSetsRowsShiftedUpByOne)
{
    OverlayBuffer img(32, 32);
    const OverlayPoint square[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    FillPolygon(4, square, img.Canvas(), kRed);
    EXPECT_EQ(NonZeroPixels(img), Rect(10, 9, 20, 19));

    // The top edge runs from the last vertex over vertex 0 to vertex 1.
    img.Clear();
    // The same square, but the outline starts in the middle of the top edge, so that edge is split
    // between the end and the start of the list.
    const OverlayPoint wrapped[] = {{15, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
    FillPolygon(5, wrapped, img.Canvas(), kRed);
    EXPECT_EQ(NonZeroPixels(img), Rect(10, 9, 20, 19));

    img.Clear();
    // The part left of the surface is cut off at column 1, not at column 0.
    const OverlayPoint leftOut[] = {{-5, 5}, {8, 5}, {8, 12}, {-5, 12}};
    FillPolygon(4, leftOut, img.Canvas(), kRed);
    EXPECT_EQ(NonZeroPixels(img), Rect(1, 4, 8, 11));
}

TEST(OverlayRaster, FillOfANotchFollowsItsSlopedEdges)
{
    // A square with a notch cut up from the bottom to an apex at (7, 8); slopes of 1.25.
    OverlayBuffer img(16, 16);
    const OverlayPoint notch[] = {{2, 2}, {12, 2}, {12, 12}, {7, 8}, {2, 12}};
    FillPolygon(5, notch, img.Canvas(), kRed);
    PixelSet want = Rect(2, 1, 12, 7);
    // Adds two spans to one row, both ends included: the parts left and right of the notch.
    auto row = [&](int y, int a0, int a1, int b0, int b1) {
        for (int x = a0; x <= a1; ++x)
            want.insert({x, y});
        for (int x = b0; x <= b1; ++x)
            want.insert({x, y});
    };
    // Row 8 shows the polygon at y = 9, one below the apex. The notch edges are then at 7 - 1.25 =
    // 5.75 and 7 + 1.25 = 8.25, both rounded down, so the fill stops at 5 and resumes at 8.
    row(8, 2, 5, 8, 12);
    row(9, 2, 4, 9, 12);
    row(10, 2, 3, 10, 12);
    row(11, 2, 2, 12, 12);
    EXPECT_EQ(NonZeroPixels(img), want);
}

TEST(OverlayRaster, FillEdgeCasesDrawNothingOutside)
{
    OverlayBuffer img(16, 16);
    // All points lie on one row, so the shape has no height to fill.
    const OverlayPoint flat[] = {{2, 5}, {9, 5}, {12, 5}};
    FillPolygon(3, flat, img.Canvas(), kRed);
    EXPECT_TRUE(NonZeroPixels(img).empty());

    // Many minima in one contour (a comb) need more room than a small fixed table.
    std::vector<OverlayPoint> comb;
    // 60 teeth with tips at y = 2 and gaps reaching down to y = 10; the two points added after the
    // loop close the comb with a solid band down to y = 14.
    for (int i = 0; i < 60; ++i) {
        comb.push_back({1 + 4 * i, 10});
        comb.push_back({3 + 4 * i, 2});
    }
    comb.push_back({240, 14});
    comb.push_back({1, 14});
    OverlayBuffer wide(256, 16);
    FillPolygon(int(comb.size()), comb.data(), wide.Canvas(), kRed);
    EXPECT_EQ(wide.Pixel(120, 12), kRed);
    EXPECT_EQ(wide.Pixel(3, 1), kRed);  // a tooth tip, one row up
    EXPECT_EQ(wide.Pixel(5, 3), 0u);  // between two teeth

    // Vertices far outside finish at once and fill only what lies on the surface.
    OverlayBuffer small(8, 8);
    const OverlayPoint huge[] = {
        {-(1 << 30), -(1 << 30)}, {1 << 30, -(1 << 30)}, {1 << 30, 1 << 30}, {-(1 << 30), 1 << 30}};
    FillPolygon(4, huge, small.Canvas(), kRed);
    // Clipping leaves rows 1 to 7, and the shift by one turns them into 0 to 6, so row 7 and
    // column 0 stay empty.
    EXPECT_EQ(NonZeroPixels(small), Rect(1, 0, 7, 6));
}

TEST(OverlayRaster, HandleDiscCoversNinePixelsAcross)
{
    OverlayBuffer img(200, 200);
    const uint32_t outline = Visualiz().handleOutline.Word();
    DrawHandleDisc(100, 100, img.Canvas(), outline);
    // 96 to 104 is the centre plus and minus 4, hence nine pixels.
    EXPECT_EQ(BoundsOf(PixelsOf(img, outline)), (Box {96, 96, 104, 104}));
    EXPECT_EQ(img.Pixel(100, 100), Visualiz().handleFill.Word());
    EXPECT_EQ(img.Pixel(100, 95), Visualiz().handleFill.Word());  // fill rows sit one row up
}

TEST(OverlayRaster, VisualizDefaults)
{
    const VDX_VisualizStruct vs;
    EXPECT_EQ(vs.handleOutline.Word(), 0xFF005A00u);
    EXPECT_EQ(vs.handleFill.Word(), 0xFFFFFFFFu);
    EXPECT_EQ(vs.holeColor, 0u);
    // Entry 4 is a quarter turn and entry 8 a half turn, starting from the positive x axis.
    EXPECT_FLOAT_EQ(vs.unitCircle[4].y, 1.0f);
    EXPECT_FLOAT_EQ(vs.unitCircle[8].x, -1.0f);
}

TEST(OverlayRaster, MatrixProductAppliesTheFirstArgumentFirst)
{
    const Point3 p {1, 0, 1};
    // Scaling first gives 1 * 2 + 10 = 12; with the arguments swapped below, moving first gives (1
    // + 10) * 2 = 22.
    const Point3 a = TransformPoint(MultiplyMatrix(MakeScale(2, 2), MakeTranslation(10, 0)), p);
    EXPECT_FLOAT_EQ(a.x, 12.0f);
    EXPECT_FLOAT_EQ(a.y, 0.0f);
    EXPECT_FLOAT_EQ(a.w, 1.0f);
    const Point3 b = TransformPoint(MultiplyMatrix(MakeTranslation(10, 0), MakeScale(2, 2)), p);
    EXPECT_FLOAT_EQ(b.x, 22.0f);

    const Point3 r = TransformPoint(MakeRotation(float(M_PI / 2)), Point3 {1, 0, 1});
    // A float cannot hold a quarter turn exactly, so the cosine is only close to zero and a
    // tolerance is needed.
    EXPECT_NEAR(r.x, 0.0f, 1e-6);
    EXPECT_NEAR(r.y, 1.0f, 1e-6);  // y grows downwards: a quarter turn clockwise on screen
}

}  // namespace
