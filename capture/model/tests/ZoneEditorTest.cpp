// The video view's zone editing without widgets: mouse sequences in view pixels end up in the
// tracking filter in frame pixels; selection, moves, resizes and vertex drags; the fit; and the
// rebuilding from the filter, which must leave no zone selected and no polygon entry behind.
#include "capture/model/ZoneEditor.h"

#include "capture/model/MessageCodes.h"
#include "framework/base/ZentLog.h"
#include "platform/MessageSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using platform::TrackerFilter;

namespace {

// A filter that has seen one 640 x 480 frame, and an overlay of the view's size.
struct Host : IZoneEditorHost {
    TrackerFilter filter;
    OverlayBuffer overlay;
    bool armed = false;
    bool recording = false;
    EditCursor cursor = EditCursor::Arrow;
    int pushes = 0;
    int arenaRefreshes = 0;
    bool arenaItemSelected = false;

    Host()
    {
        filter.Initialize();
        platform::RgbFrame frame;
        frame.width = 640;
        frame.height = 480;
        frame.rgb.assign(size_t(640) * 480 * 3, 200);
        filter.ProcessFrame(frame, 0);
    }
    TrackerFilter* Filter() override { return &filter; }
    bool IsArmed() const override { return armed; }
    bool IsRecording() const override { return recording; }
    void SetEditCursor(EditCursor c) override { cursor = c; }
    bool BeginOverlay(OverlayCanvas& canvas) override
    {
        if (overlay.Width() == 0)
            return false;
        canvas = overlay.Canvas();
        return true;
    }
    void EndOverlay() override { ++pushes; }
    void RefreshArenaItems() override { ++arenaRefreshes; }
    bool IsArenaItemSelected() const override { return arenaItemSelected; }
};

// A view of 1280 x 960 over the 640 x 480 frame: two view pixels per frame pixel.
class ZoneEditorTest : public ::testing::Test {
protected:
    ZoneEditorTest()
    {
        ZentLog::Instance().Clear();
        editor.SetVideoSizeMode(0);
        editor.FitVideo(1280, 960);
        host.overlay = OverlayBuffer(1281, 961);
        editor.UpdateScale();
        editor.CreateArena();
    }

    void Drag(int tool, int x0, int y0, std::vector<std::pair<int, int>> moves)
    {
        editor.SetArenaMode(true);
        editor.SetTool(tool);
        editor.OnLButtonDown(x0, y0);
        int x = x0, y = y0;
        for (auto [mx, my] : moves) {
            editor.OnMouseMove(mx, my);
            x = mx;
            y = my;
        }
        editor.OnLButtonUp(x, y);
    }
    void Click(int x, int y)
    {
        editor.OnMouseMove(x, y);
        editor.OnLButtonDown(x, y);
        editor.OnLButtonUp(x, y);
    }
    bool Logged(const char* code) const
    {
        const ZentLog& log = ZentLog::Instance();
        for (int i = 0; i <= log.GetCounter(); ++i)
            if (log.GetCode(i) == code)
                return true;
        return false;
    }

    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped {&sink};
    Host host;
    CZoneEditor editor {host};
};

TEST(ZoneEditorFit, FullAndRationalSizes)
{
    struct Case {
        int mode, cx, cy, width, height;
    };
    const Case cases[] = {
        {1, 640, 480, 640, 480}, {1, 641, 480, 640, 480}, {1, 800, 480, 640, 480},
        {1, 640, 600, 640, 480}, {1, 401, 999, 401, 300}, {0, 641, 333, 641, 333},
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        FitVideoSize(c.mode, c.cx, c.cy, w, h);
        EXPECT_EQ(w, c.width) << c.mode << " " << c.cx << "x" << c.cy;
        EXPECT_EQ(h, c.height) << c.mode << " " << c.cx << "x" << c.cy;
    }
    int w = 12, h = 34;
    FitVideoSize(7, 640, 480, w, h);  // an unknown mode keeps the last size
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 34);
}

TEST(ZoneEditorFit, ScaleComesFromTheFrameFormatOrIsOne)
{
    Host host;
    CZoneEditor editor(host);
    editor.FitVideo(1280, 720);
    editor.UpdateScale();
    EXPECT_FLOAT_EQ(editor.GetScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(editor.GetScaleY(), 1.5f);

    struct NoFormat : Host {
        TrackerFilter empty;  // never saw a frame: no format
        TrackerFilter* Filter() override { return &empty; }
    } noFormat;
    CZoneEditor other(noFormat);
    other.FitVideo(1280, 720);
    other.UpdateScale();
    EXPECT_FLOAT_EQ(other.GetScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(other.GetScaleY(), 1.0f);
}

// Dragging from the press point to the cursor makes the shape between them; the filter gets the
// same zone in frame pixels, attribute 3 (union).
TEST_F(ZoneEditorTest, DraggedShapesReachTheFilterInFramePixels)
{
    struct Case {
        int tool, shape;
        double hw, hh;
    };
    const Case cases[] = {
        {kToolRectangle, kZoneRectangle, 25, 15},
        {kToolEllipse, kZoneEllipse, 25, 15},
        {kToolCircle, kZoneCircle, 25, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        editor.DeleteArena();
        host.filter.DeleteArena();
        ZentLog::Instance().Clear();
        Drag(c.tool, 200, 200, {{230, 210}, {260, 240}, {300, 260}});
        ASSERT_EQ(host.filter.GetZoneCount(), 1);
        EXPECT_EQ(host.filter.GetZoneShape(0), c.shape);
        EXPECT_EQ(host.filter.GetZoneAttribute(0), kClipUnion);
        const auto pos = host.filter.GetZonePosition(0);
        EXPECT_DOUBLE_EQ(pos[0], 125.0);
        EXPECT_DOUBLE_EQ(pos[1], 115.0);
        const auto size = host.filter.GetRectangleSize(0);
        EXPECT_DOUBLE_EQ(size[0], c.hw);
        EXPECT_DOUBLE_EQ(size[1], c.hh);
        // The view holds the same zone in view pixels, selected, and the drawing has ended.
        VDX_ZoneSurf* z = editor.GetArena()->GetZone(0);
        ASSERT_NE(z, nullptr);
        float cx, cy;
        z->GetCenter(cx, cy);
        EXPECT_FLOAT_EQ(cx, 250.0f);
        EXPECT_FLOAT_EQ(cy, 230.0f);
        EXPECT_FLOAT_EQ(z->GetHalfWidth(), float(c.hw * 2));
        EXPECT_TRUE(z->IsSelected());
        EXPECT_EQ(editor.GetSelectedZone(), 0);
        EXPECT_EQ(editor.GetTool(), kToolNone);
        EXPECT_FALSE(editor.GetArenaMode());
        EXPECT_FALSE(editor.GetArena()->Polygon().Empty());
        EXPECT_TRUE(Logged("C156"));
    }
}

TEST_F(ZoneEditorTest, AClickWithoutMoveGivesHalfSizesFourUnscaledInTheFilter)
{
    Drag(kToolCircle, 100, 80, {});
    ASSERT_EQ(host.filter.GetZoneCount(), 1);
    EXPECT_EQ(host.filter.GetCircleSize(0), (std::array<double, 2> {4, 4}));
    EXPECT_EQ(host.filter.GetZonePosition(0), (std::array<double, 2> {50, 40}));
    EXPECT_FLOAT_EQ(editor.GetArena()->GetZone(0)->GetHalfWidth(), 4.0f);
}

TEST_F(ZoneEditorTest, ANewShapeIsDrawnOnlyIntoAnEmptyArena)
{
    Drag(kToolRectangle, 100, 100, {{140, 140}});
    Drag(kToolEllipse, 500, 500, {{560, 560}});
    EXPECT_EQ(host.filter.GetZoneCount(), 1);
    EXPECT_EQ(editor.GetArena()->GetZoneCount(), 1);
    EXPECT_EQ(host.filter.GetZoneShape(0), kZoneRectangle);
}

TEST_F(ZoneEditorTest, FreehandPolygonIsEnteredAndClosedWithTheRightButton)
{
    editor.SetArenaMode(true);
    editor.SetTool(kToolFreehand);
    Click(100, 100);
    EXPECT_TRUE(editor.IsCreatingPolygon());
    editor.OnMouseMove(250, 120);  // the rubber band follows in the view only
    EXPECT_EQ(host.filter.GetPolygonPointCount(0), 2);
    Click(300, 100);
    // Two fixed points: closing is refused with C909 and the entry goes on.
    editor.OnRButtonUp(300, 100);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "C909 Polygon can not have less than 3 points.");
    EXPECT_EQ(sink.shown[0].title, kCaptureBoxTitle);
    EXPECT_TRUE(editor.IsCreatingPolygon());
    Click(200, 300);
    editor.OnMouseMove(210, 310);
    editor.OnRButtonUp(210, 310);
    EXPECT_FALSE(editor.IsCreatingPolygon());
    EXPECT_EQ(editor.GetTool(), kToolNone);
    EXPECT_FALSE(editor.GetArenaMode());
    // The release that closed the polygon brings no context menu; the next one does.
    EXPECT_FALSE(editor.TakeContextMenuRequest());
    EXPECT_TRUE(editor.TakeContextMenuRequest());

    ASSERT_EQ(host.filter.GetZoneCount(), 1);
    EXPECT_EQ(host.filter.GetZoneShape(0), kZoneFreehand);
    EXPECT_EQ(host.filter.GetZoneAttribute(0), kClipUnion);
    EXPECT_TRUE(host.filter.IsPolygonClosed(0));
    ASSERT_EQ(host.filter.GetPolygonPointCount(0), 3);
    const std::array<double, 2> want[3] = {{50, 50}, {150, 50}, {100, 150}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(host.filter.GetPolygonPoint(0, 0, i), want[i]) << i;
    EXPECT_EQ(editor.GetArena()->GetZone(0)->GetVertexCount(), 3);
    EXPECT_FALSE(Logged("C156"));  // a closed polygon logs nothing
}

TEST_F(ZoneEditorTest, CrossingEdgesAreRefusedWithC910)
{
    editor.SetArenaMode(true);
    editor.SetTool(kToolFreehand);
    Click(100, 100);
    Click(300, 100);
    Click(300, 300);
    Click(400, 300);
    // From (400, 300) to (200, 50) crosses the edge at x = 300.
    Click(200, 50);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "C910 Can not create self-intersecting polygons");
    EXPECT_EQ(host.filter.GetPolygonPointCount(0), 5);  // four fixed and the rubber band
    // (400, 200) is fine, but closing back to (100, 100) would cross the same edge.
    Click(400, 200);
    editor.OnRButtonUp(400, 200);
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[1].text, "C910 Can not create self-intersecting polygons.");
    EXPECT_TRUE(editor.IsCreatingPolygon());
    EXPECT_FALSE(host.filter.IsPolygonClosed(0));
}

TEST_F(ZoneEditorTest, SelectMoveAndResizeAreRegisteredWithTheFilter)
{
    Drag(kToolRectangle, 200, 200, {{300, 260}});  // view centre 250,230, half 50,30
    editor.DeselectZone();
    ASSERT_EQ(editor.GetSelectedZone(), -1);

    // A press inside moves the zone.
    editor.OnLButtonDown(250, 230);
    EXPECT_TRUE(editor.IsMoving());
    EXPECT_EQ(editor.GetSelectedZone(), 0);
    editor.OnMouseMove(270, 250);
    EXPECT_EQ(host.cursor, EditCursor::SizeAll);
    editor.OnLButtonUp(270, 250);
    EXPECT_EQ(host.filter.GetZonePosition(0), (std::array<double, 2> {135, 125}));
    EXPECT_FALSE(editor.IsMoving());

    // The bottom-right corner handle (3 px out from the corner) keeps the aspect ratio.
    editor.OnMouseMove(325, 285);
    EXPECT_EQ(host.cursor, EditCursor::SizeNWSE);
    editor.OnLButtonDown(325, 285);
    EXPECT_TRUE(editor.IsResizing());
    EXPECT_EQ(editor.GetActiveHandle(), 4);
    editor.OnMouseMove(345, 285);  // dx 20: cx += 10, a += 10, cy += 0.6 * 10, b = 0.6 a
    editor.OnLButtonUp(345, 285);
    const auto pos = host.filter.GetZonePosition(0);
    const auto size = host.filter.GetRectangleSize(0);
    EXPECT_NEAR(pos[0], 140.0, 1e-4);
    EXPECT_NEAR(pos[1], 128.0, 1e-4);
    EXPECT_NEAR(size[0], 30.0, 1e-4);
    EXPECT_NEAR(size[1], 18.0, 1e-4);

    // A press on empty ground deselects.
    editor.OnLButtonDown(1000, 900);
    EXPECT_EQ(editor.GetSelectedZone(), -1);
    EXPECT_FALSE(editor.GetArena()->GetZone(0)->IsSelected());
}

TEST_F(ZoneEditorTest, ResizeClampsAndIgnoresMovesOutsideTheVideo)
{
    Drag(kToolEllipse, 200, 200, {{300, 260}});
    // The left edge handle pulled far right: the half width stops at 4.
    editor.OnLButtonDown(194, 230);  // left edge handle at cx - a - 3 = 197; 3 px further out
    ASSERT_EQ(editor.GetActiveHandle(), 7);
    editor.OnMouseMove(400, 230);
    EXPECT_FLOAT_EQ(editor.GetArena()->GetZone(0)->GetHalfWidth(), 4.0f);
    const auto before = host.filter.GetEllipseSize(0);
    editor.OnMouseMove(1300, 230);  // outside the 1280 x 960 video: nothing changes
    EXPECT_EQ(host.filter.GetEllipseSize(0), before);
    editor.OnLButtonUp(1300, 230);
    EXPECT_GE(host.filter.GetEllipseSize(0)[0] * 2, 4.0);
}

TEST_F(ZoneEditorTest, AMoveStopsAtThePicturesEdges)
{
    Drag(kToolRectangle, 200, 200, {{300, 260}});  // view centre 250,230, half 50,30
    editor.DeselectZone();
    // Dragged far past each edge and dropped there: the zone keeps the point it was held by on
    // the picture, and what went on outside is not made up when the pointer comes back.
    struct Case {
        int x, y;
    };
    for (const Case c : {Case {3000, 230}, Case {-900, 230}, Case {250, 4000}, Case {250, -700}, Case {5000, 5000}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const auto before = host.filter.GetZonePosition(0);
        const int hx = int(before[0] * 2), hy = int(before[1] * 2);  // the centre in view pixels
        editor.OnLButtonDown(hx, hy);
        ASSERT_TRUE(editor.IsMoving());
        editor.OnMouseMove(std::clamp(c.x, 0, 1279), std::clamp(c.y, 0, 959));  // to the edge
        editor.OnMouseMove(c.x, c.y);
        editor.OnLButtonUp(c.x, c.y);
        const auto after = host.filter.GetZonePosition(0);
        EXPECT_GE(after[0], 0.0);
        EXPECT_LT(after[0], 640.0);
        EXPECT_GE(after[1], 0.0);
        EXPECT_LT(after[1], 480.0);
    }
    // Moves inside the picture still follow the pointer exactly.
    const auto before = host.filter.GetZonePosition(0);
    const int hx = int(before[0] * 2), hy = int(before[1] * 2);
    editor.OnLButtonDown(hx, hy);
    editor.OnMouseMove(hx + 2000, hy);  // outside: ignored
    editor.OnMouseMove(hx - 20, hy - 10);
    editor.OnLButtonUp(hx - 20, hy - 10);
    EXPECT_EQ(host.filter.GetZonePosition(0), (std::array<double, 2> {before[0] - 10, before[1] - 5}));
}

TEST_F(ZoneEditorTest, CircleEdgeHandlesKeepItRound)
{
    Drag(kToolCircle, 300, 300, {{340, 300}});  // centre 320,300, radius 20
    VDX_ZoneSurf* z = editor.GetArena()->GetZone(0);
    float cx, cy;
    z->GetCenter(cx, cy);
    // The bottom handle, pulled up past the centre: half height 4, half width 4 / r.
    const int hx = int(cx), hy = int(cy + z->GetHalfHeight() + 3);
    editor.OnLButtonDown(hx, hy + 3);
    ASSERT_EQ(editor.GetActiveHandle(), 5);
    editor.OnMouseMove(hx, hy - 200);
    EXPECT_FLOAT_EQ(z->GetHalfHeight(), 4.0f);
    EXPECT_FLOAT_EQ(z->GetHalfWidth(), 4.0f);
    editor.OnLButtonUp(hx, hy - 200);
    EXPECT_EQ(host.filter.GetCircleSize(0), (std::array<double, 2> {2, 2}));
}

TEST_F(ZoneEditorTest, AVertexDragMovesOnePolygonPointAtTheRelease)
{
    editor.SetArenaMode(true);
    editor.SetTool(kToolFreehand);
    Click(100, 100);
    Click(300, 100);
    Click(200, 300);
    editor.OnRButtonUp(200, 300);
    ASSERT_EQ(host.filter.GetPolygonPointCount(0), 3);
    ASSERT_EQ(editor.GetSelectedZone(), 0);
    editor.OnLButtonDown(300, 100);
    ASSERT_TRUE(editor.IsVertexDrag());
    editor.OnMouseMove(340, 121);
    // The filter hears of it only at the release.
    EXPECT_EQ(host.filter.GetPolygonPoint(0, 0, 1), (std::array<double, 2> {150, 50}));
    editor.OnLButtonUp(341, 121);
    EXPECT_EQ(host.filter.GetPolygonPoint(0, 0, 1), (std::array<double, 2> {170, 60}));  // truncated
    EXPECT_FALSE(editor.IsVertexDrag());
}

TEST_F(ZoneEditorTest, EditingPressesAreIgnoredWhileArmedOrRecording)
{
    Drag(kToolRectangle, 200, 200, {{300, 260}});
    editor.DeselectZone();
    for (bool armed : {true, false}) {
        host.armed = armed;
        host.recording = !armed;
        editor.OnLButtonDown(250, 230);
        EXPECT_EQ(editor.GetSelectedZone(), -1);
        EXPECT_FALSE(editor.IsDragActive());
    }
}

TEST_F(ZoneEditorTest, RebuildFromTheFilterSelectsNothing)
{
    host.filter.AddEllipseZone(320, 240, 50, 30, 0.5, kClipUnion);
    host.filter.AddRectangleZone(100, 100, 20, 10, 0, kClipDifference);
    const int z = host.filter.AddFreehandZone(0, kClipUnion);
    for (auto [x, y] : {std::pair {10.0, 10.0}, {60.0, 10.0}, {30.0, 50.0}})
        host.filter.AddZonePoint(z, x, y);
    host.filter.ClosePolygon(z);

    editor.RebuildZonesFromFilter();
    VDX_ArenaSurf* arena = editor.GetArena();
    ASSERT_EQ(arena->GetZoneCount(), 3);
    EXPECT_EQ(editor.GetSelectedZone(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(arena->GetZone(i)->IsSelected()) << i;
    float cx, cy;
    arena->GetZone(0)->GetCenter(cx, cy);
    EXPECT_FLOAT_EQ(cx, 640.0f);
    EXPECT_FLOAT_EQ(cy, 480.0f);
    EXPECT_FLOAT_EQ(arena->GetZone(0)->GetHalfHeight(), 60.0f);
    EXPECT_EQ(arena->GetZone(1)->GetAttribute(), kClipDifference);
    EXPECT_EQ(arena->GetZone(2)->GetVertexCount(), 3);
    const PolygonVertex v1 = arena->GetZone(2)->Outline().contours[0].vertices[1];
    EXPECT_NEAR(v1.x, 120.0, 1e-3);
    EXPECT_NEAR(v1.y, 20.0, 1e-3);

    // Nobody chose a zone, so Delete and "Delete Arena" delete nothing.
    EXPECT_FALSE(editor.CanDeleteArena());
    editor.OnDeleteKey();
    EXPECT_EQ(host.filter.GetZoneCount(), 3);
    EXPECT_FALSE(Logged("C157"));

    // A chosen zone is deleted in both places and logged.
    editor.SelectZone(1);
    EXPECT_TRUE(editor.CanDeleteArena());
    editor.OnDeleteKey();
    EXPECT_EQ(host.filter.GetZoneCount(), 2);
    EXPECT_EQ(arena->GetZoneCount(), 2);
    EXPECT_EQ(host.filter.GetZoneShape(1), kZoneFreehand);
    EXPECT_TRUE(Logged("C157"));
    EXPECT_EQ(editor.GetSelectedZone(), -1);
}

TEST_F(ZoneEditorTest, DeleteArenaEndsAPolygonEntry)
{
    editor.SetArenaMode(true);
    editor.SetTool(kToolFreehand);
    Click(100, 100);
    Click(300, 100);
    ASSERT_TRUE(editor.IsCreatingPolygon());
    // A settings load in the middle of the entry.
    editor.DeleteArena();
    host.filter.DeleteArena();
    editor.CreateArena();
    EXPECT_FALSE(editor.IsCreatingPolygon());
    EXPECT_EQ(editor.GetTool(), kToolNone);
    EXPECT_FALSE(editor.IsDragActive());
    // What the mouse does next touches no zone that is gone.
    editor.OnMouseMove(200, 200);
    editor.OnRButtonUp(200, 200);
    editor.OnLButtonDown(200, 200);
    editor.OnLButtonUp(200, 200);
    EXPECT_EQ(host.filter.GetZoneCount(), 0);
    EXPECT_EQ(editor.GetArena()->GetZoneCount(), 0);
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ZoneEditorTest, AFitDuringEntryKeepsTheHalfEnteredPolygon)
{
    editor.SetArenaMode(true);
    editor.SetTool(kToolFreehand);
    Click(100, 100);
    Click(300, 100);
    editor.FitVideo(1280, 960);
    editor.UpdateScale();
    EXPECT_TRUE(editor.IsCreatingPolygon());
    Click(200, 300);
    editor.OnRButtonUp(200, 300);
    EXPECT_TRUE(host.filter.IsPolygonClosed(0));
    EXPECT_EQ(host.filter.GetPolygonPointCount(0), 3);
}

TEST_F(ZoneEditorTest, DeletingTheZoneBeingEnteredEndsTheEntry)
{
    editor.SetArenaMode(true);
    editor.SetTool(kToolFreehand);
    Click(100, 100);
    Click(300, 100);
    editor.OnDeleteKey();
    EXPECT_EQ(host.filter.GetZoneCount(), 0);
    EXPECT_FALSE(editor.IsCreatingPolygon());
    editor.OnLButtonDown(200, 300);
    editor.OnRButtonUp(200, 300);
    EXPECT_EQ(host.filter.GetZoneCount(), 0);
}

TEST_F(ZoneEditorTest, TheClickThatClosesTheContextMenuDoesNotEdit)
{
    Drag(kToolRectangle, 200, 200, {{300, 260}});
    editor.DeselectZone();
    ASSERT_TRUE(editor.TakeContextMenuRequest());
    editor.ContextMenuClosed();
    editor.OnLButtonDown(250, 230);
    EXPECT_EQ(editor.GetSelectedZone(), -1);
    editor.OnLButtonDown(250, 230);
    EXPECT_EQ(editor.GetSelectedZone(), 0);
}

TEST_F(ZoneEditorTest, DeleteArenaIsDisabledOnlyWhileArmedAndRecordingAtOnce)
{
    Drag(kToolRectangle, 200, 200, {{300, 260}});
    struct Case {
        bool armed, recording, enabled;
    };
    for (const Case& c : {Case {false, false, true}, Case {true, false, true}, Case {false, true, true},
                          Case {true, true, false}}) {
        host.armed = c.armed;
        host.recording = c.recording;
        EXPECT_EQ(editor.CanDeleteArena(), c.enabled) << c.armed << c.recording;
    }
    host.armed = host.recording = false;
    host.arenaItemSelected = true;
    editor.OnDeleteArenaCommand();
    EXPECT_EQ(host.filter.GetZoneCount(), 0);
    EXPECT_FALSE(editor.IsArenaDefined());
    EXPECT_TRUE(editor.GetArenaMode());  // the arena pane's item is selected: draw again
}

TEST_F(ZoneEditorTest, OverlayShowsTheArenaAndIsEmptyWithoutIt)
{
    Drag(kToolRectangle, 200, 200, {{300, 260}});
    editor.DeselectZone();
    const uint32_t outline = editor.GetArena()->OutlineBgra().Word();
    EXPECT_EQ(host.overlay.Pixel(200, 230), outline);  // the left edge
    EXPECT_EQ(host.overlay.Pixel(250, 230), 0u);  // inside, no fill
    editor.SelectZone(0);
    editor.DeleteSelectedZone();
    for (int y = 0; y < host.overlay.Height(); y += 7)
        for (int x = 0; x < host.overlay.Width(); x += 7)
            ASSERT_EQ(host.overlay.Pixel(x, y), 0u) << x << "," << y;
}

}  // namespace
