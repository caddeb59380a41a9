// Placement of the picture, conversions between tracking space and the window,
// tails and their fade colours, without widgets.

#include "markup/ui/VideoViewGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoLayoutTest, FitCoversTheClientAreaAndNativeSizeIsCentred)
{
    VideoLayout L;
    L.Layout(800, 600, true, 320, 240);
    EXPECT_EQ(L.originX, 0);
    EXPECT_EQ(L.originY, 0);
    EXPECT_EQ(L.width, 800);
    EXPECT_EQ(L.height, 600);
    EXPECT_DOUBLE_EQ(L.scaleX, 800.0 / 1024);
    EXPECT_EQ(L.anchorX, 400);
    EXPECT_EQ(L.anchorY, 580);

    L.Layout(801, 601, false, 320, 240);
    EXPECT_EQ(L.originX, 240);
    EXPECT_EQ(L.originY, 180);
    EXPECT_EQ(L.width, 320);

    // Without a video size native layout falls back to the whole area.
    L.Layout(200, 100, false, 0, 0);
    EXPECT_EQ(L.width, 200);
    EXPECT_EQ(L.originX, 0);
}

TEST(VideoLayoutTest, LargerVideoIsCroppedEvenlyAndPointsFollowTheOrigin)
{
    VideoLayout L;
    L.Layout(301, 200, false, 640, 480);
    // Truncation toward zero: (301 - 640) / 2 = -169, (200 - 480) / 2 = -140.
    EXPECT_EQ(L.originX, -169);
    EXPECT_EQ(L.originY, -140);
    // Tracking centre is the picture centre, which lies in the middle of the pane.
    const VideoWindowPoint c = L.TrackingToWindow(512, 384);
    EXPECT_EQ(c.x, 151);
    EXPECT_EQ(c.y, 200 - 100);
    VideoTrackingPoint t;
    ASSERT_TRUE(L.WindowToTracking(c.x, c.y, t));
    EXPECT_EQ(t.x, 512);
    EXPECT_EQ(t.y, 384);
}

struct ConversionCase {
    const char* what;
    int W, H;
    bool fit;
    int mx, my;
    int wantX, wantY;
};

TEST(VideoLayoutTest, WindowToTrackingClampsBeforeNarrowing)
{
    const ConversionCase cases[] = {
        {"top pixel row of a fitted picture", 512, 384, true, 100, 0, 200, 768},
        {"leftmost column", 512, 384, true, 0, 100, 0, 568},
        {"right of a tiny pane wraps no more", 4, 3, true, 133, 1, 1024, 512},
        {"far right and above", 4, 3, true, 40000, -40000, 1024, 768},
        {"far left and below", 4, 3, true, -40000, 40000, 0, 0},
        {"exactly the right edge", 512, 384, true, 512, 384, 1024, 0},
    };
    for (const ConversionCase& c : cases) {
        VideoLayout L;
        L.Layout(c.W, c.H, c.fit, 0, 0);
        VideoTrackingPoint t;
        ASSERT_TRUE(L.WindowToTracking(c.mx, c.my, t)) << c.what;
        EXPECT_EQ(t.x, c.wantX) << c.what;
        EXPECT_EQ(t.y, c.wantY) << c.what;
    }
}

TEST(VideoLayoutTest, AnEmptyPaneConvertsNothing)
{
    VideoLayout L;
    L.Layout(0, 0, true, 64, 48);
    VideoTrackingPoint t {7, 7};
    EXPECT_FALSE(L.WindowToTracking(10, 10, t));
    EXPECT_EQ(t.x, 7);
}

TEST(VideoLayoutTest, EnteredPointNeverIsTheNoPositionPoint)
{
    EXPECT_EQ(EnteredPoint({0, 0}).x, 1);
    EXPECT_EQ(EnteredPoint({0, 0}).y, 1);
    EXPECT_EQ(EnteredPoint({0, 5}).x, 0);
    EXPECT_EQ(EnteredPoint({0, 5}).y, 5);
    EXPECT_EQ(EnteredPoint({9, 0}).y, 0);
}

TEST(VideoTailTest, KeepsTheNewestPointsAndCountsEveryAppend)
{
    CVideoTail tail;
    for (int i = 0; i < 5; ++i)
        tail.Append({static_cast<int16_t>(i), 0}, 3);
    EXPECT_EQ(tail.Size(), 3);
    EXPECT_EQ(tail.Counter(), 5);
    EXPECT_EQ(tail.At(0).x, 2);
    EXPECT_EQ(tail.At(2).x, 4);
    tail.Append({9, 9}, -1);  // a negative length empties, never loops
    EXPECT_EQ(tail.Size(), 0);
    tail.Append({9, 9}, 100000);
    EXPECT_EQ(tail.Size(), 1);
    tail.Clear();
    EXPECT_EQ(tail.Size(), 0);
    EXPECT_EQ(tail.Counter(), 0);
}

TEST(VideoTailTest, FadeRunsFromTheFadeColourTowardTheMarkerColour)
{
    const COLORREF from = platform::RGBtoColorRef(0, 100, 200);
    const COLORREF to = platform::RGBtoColorRef(200, 100, 0);
    EXPECT_EQ(FadeTailColor(from, to, 0, 4), from);
    EXPECT_EQ(FadeTailColor(from, to, 2, 4), platform::RGBtoColorRef(100, 100, 100));
    // The newest point stays one step short of the marker colour.
    EXPECT_EQ(FadeTailColor(from, to, 3, 4), platform::RGBtoColorRef(150, 100, 50));
    // Truncation toward zero: 255 - 1 * 255 / 3 = 170; 0 - 1 * (0 - 10) / 3 = 3.33.
    EXPECT_EQ(FadeTailColor(platform::RGBtoColorRef(255, 0, 0), platform::RGBtoColorRef(0, 10, 0), 1, 3),
              platform::RGBtoColorRef(170, 3, 0));
}

TEST(VideoTailTest, DotsStayOnTheSameSamplesAsTheTailAdvances)
{
    // Every third sample: with counter c the dotted positions i satisfy (c + i) % 3 == 0.
    EXPECT_TRUE(TailHasDot(3, 0, 3));
    EXPECT_FALSE(TailHasDot(3, 1, 3));
    EXPECT_TRUE(TailHasDot(4, 2, 3));  // one more point: the dot moved one position back
    EXPECT_TRUE(TailHasDot(5, 7, 0));  // an interval below 1 counts as 1
    EXPECT_EQ(SafeTailDrawEvery(-4), 1);
    EXPECT_EQ(SafeTailLength(-1), 0);
    EXPECT_EQ(SafeTailLength(201), 200);
}

}  // namespace
