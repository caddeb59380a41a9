// The capture program's video view offscreen, in the real frame with the synthetic camera:
// zones drawn with mouse events land in the filter in frame pixels, the context menu and the
// Delete key act on the chosen zone only, colour picking samples the picture, and the arena of
// three zones is drawn over the live picture (screenshot).
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/ui/CapturePanes.h"
#include "tools/testsupport/MouseEvents.h"
#include "tools/testsupport/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <cstdlib>
#include <tuple>

namespace {

using capturetest::WaitFor;

void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button)
{
    testsupport::SendMouse(w, type, p, button);
}

void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    Mouse(w, QEvent::MouseButtonPress, p, b);
}
void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    Mouse(w, QEvent::MouseButtonRelease, p, b);
}
void Move(QWidget* w, QPoint p, Qt::MouseButton held = Qt::NoButton) { Mouse(w, QEvent::MouseMove, p, held); }
void Click(QWidget* w, QPoint p)
{
    Move(w, p);
    Press(w, p);
    Release(w, p);
}

class VideoViewTest : public capturetest::CaptureFrameFixture {
protected:
    VideoViewTest()
    {
        frame = StartFrame(QSize(1000, 760));
        view = frame->GetVideoView();
        filter = frame->GetFilter();
        // The docks take their sizes once the events run; the view fits itself then.
        EXPECT_TRUE(WaitFor([&] { return view && view->width() > 400 && view->height() > 300; }));
        QApplication::processEvents();
        // A context menu would wait for a person; tests say which entry is chosen.
        if (view)
            view->SetMenuRunner([](QMenu&, const QPoint&) -> QAction* { return nullptr; });
    }
    ~VideoViewTest() override
    {
        frame->close();
        frame.reset();
    }

    // A frame pixel's place in the view.
    QPoint ViewPoint(double fx, double fy) const
    {
        return QPoint(int(fx * view->GetScaleX()), int(fy * view->GetScaleY()));
    }

    std::unique_ptr<CMainFrame> frame;
    CVideoView* view = nullptr;
    platform::TrackerFilter* filter = nullptr;
};

TEST_F(VideoViewTest, TheVideoFillsTheViewOrItsLargest4by3Rectangle)
{
    ASSERT_NE(view, nullptr);
    ASSERT_NE(filter, nullptr);
    VideoSurfaceWidget* video = view->GetVideoWindow();
    EXPECT_EQ(video->geometry(), QRect(QPoint(0, 0), view->size()));
    EXPECT_FLOAT_EQ(view->GetScaleX(), float(view->width()) / 640.0f);
    EXPECT_FLOAT_EQ(view->GetScaleY(), float(view->height()) / 480.0f);
    EXPECT_EQ(frame->GetGraph()->GetOverlay().size(), video->size() + QSize(1, 1));

    view->SetVideoSizeMode(1);
    view->FitToClient();
    const QSize s = video->size();
    EXPECT_TRUE(s.width() == view->width() || s.height() == view->height());
    EXPECT_LE(std::abs(s.width() * 3 - s.height() * 4), 4) << s.width() << "x" << s.height();
    EXPECT_FLOAT_EQ(view->GetScaleX(), float(s.width()) / 640.0f);
}

TEST_F(VideoViewTest, MouseDrawnShapesEndUpInTheFilterInFramePixels)
{
    ASSERT_NE(view, nullptr);
    const float sx = view->GetScaleX(), sy = view->GetScaleY();
    struct Case {
        int tool, shape;
    };
    for (const Case c : {Case {kToolRectangle, kZoneRectangle}, Case {kToolEllipse, kZoneEllipse}}) {
        SCOPED_TRACE(c.tool);
        view->DeleteArena();
        filter->DeleteArena();
        view->SetArenaMode(true);
        view->SetTool(c.tool);
        const QPoint p0(100, 80), p1(260, 200);
        Move(view, p0);
        EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
        Press(view, p0);
        Move(view, QPoint(180, 140), Qt::LeftButton);
        Move(view, p1, Qt::LeftButton);
        Release(view, p1);
        ASSERT_EQ(filter->GetZoneCount(), 1);
        EXPECT_EQ(filter->GetZoneShape(0), c.shape);
        EXPECT_EQ(filter->GetZoneAttribute(0), 3);
        const auto pos = filter->GetZonePosition(0);
        const auto size = filter->GetRectangleSize(0);
        EXPECT_NEAR(pos[0], 180.0 / sx, 1e-3);
        EXPECT_NEAR(pos[1], 140.0 / sy, 1e-3);
        EXPECT_NEAR(size[0], 80.0 / sx, 1e-3);
        EXPECT_NEAR(size[1], 60.0 / sy, 1e-3);
        EXPECT_FALSE(view->GetArenaMode());
        EXPECT_EQ(view->GetTool(), kToolNone);
    }

    // A freehand triangle: three clicks and the right button; no context menu comes with it.
    view->DeleteArena();
    filter->DeleteArena();
    int menus = 0;
    view->SetMenuRunner([&](QMenu&, const QPoint&) -> QAction* {
        ++menus;
        return nullptr;
    });
    view->SetArenaMode(true);
    view->SetTool(kToolFreehand);
    const QPoint corners[3] = {ViewPoint(100, 100), ViewPoint(400, 120), ViewPoint(250, 400)};
    for (QPoint p : corners)
        Click(view, p);
    Move(view, corners[2] + QPoint(5, 5));
    Press(view, corners[2] + QPoint(5, 5), Qt::RightButton);
    Release(view, corners[2] + QPoint(5, 5), Qt::RightButton);
    EXPECT_EQ(menus, 0);
    EXPECT_FALSE(view->IsCreatingPolygon());
    ASSERT_EQ(filter->GetZoneCount(), 1);
    EXPECT_TRUE(filter->IsPolygonClosed(0));
    ASSERT_EQ(filter->GetPolygonPointCount(0), 3);
    for (int i = 0; i < 3; ++i) {
        const auto p = filter->GetPolygonPoint(0, 0, i);
        EXPECT_NEAR(p[0], corners[i].x() / sx, 1e-3) << i;
        EXPECT_NEAR(p[1], corners[i].y() / sy, 1e-3) << i;
    }
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(VideoViewTest, ContextMenuAndDeleteKeyActOnTheChosenZoneOnly)
{
    ASSERT_NE(view, nullptr);
    filter->AddRectangleZone(320, 240, 100, 60, 0, 3);
    view->RebuildZonesFromFilter();
    EXPECT_EQ(view->GetSelectedZone(), -1);

    // Nothing chosen: "Delete Arena" is greyed and the Delete key deletes nothing.
    std::unique_ptr<QMenu> menu(view->BuildContextMenu());
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete Arena");
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    EXPECT_EQ(menu->actions()[2]->text(), "Clear Trajectory");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
    EXPECT_EQ(filter->GetZoneCount(), 1);

    // A press on the zone chooses it; the menu's first entry deletes it.
    const QPoint inside = ViewPoint(320, 240);
    Press(view, inside);
    Release(view, inside);
    EXPECT_EQ(view->GetSelectedZone(), 0);
    view->SetMenuRunner([](QMenu& m, const QPoint&) { return m.actions()[0]; });
    Press(view, inside, Qt::RightButton);
    Release(view, inside, Qt::RightButton);
    EXPECT_EQ(filter->GetZoneCount(), 0);
    EXPECT_FALSE(view->IsArenaDefined());

    // A held Delete key repeats its release; only the real one deletes.
    filter->AddRectangleZone(100, 100, 30, 30, 0, 3);
    filter->AddRectangleZone(400, 300, 30, 30, 0, 3);
    view->RebuildZonesFromFilter();
    view->SelectZone(0);
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(view, &repeat);
    EXPECT_EQ(filter->GetZoneCount(), 2);
    QApplication::sendEvent(view, &release);
    EXPECT_EQ(filter->GetZoneCount(), 1);
    EXPECT_EQ(filter->GetZonePosition(0), (std::array<double, 2> {400, 300}));
}

TEST_F(VideoViewTest, ColourPickingSamplesThePictureUntilLeftPressOrRightRelease)
{
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->GetVideoWindow()->ShownFrames() >= 2; }));
    frame->GetGraph()->Stop();  // a still picture, so the sample can be compared
    std::vector<platform::Rgb> samples;
    std::vector<bool> ends;
    ASSERT_TRUE(view->BeginColorPick([&](platform::Rgb c) { samples.push_back(c); },
                                     [&](bool accepted) { ends.push_back(accepted); }));
    EXPECT_FALSE(view->BeginColorPick(nullptr, nullptr));
    EXPECT_TRUE(view->IsPickingColor());
    EXPECT_TRUE(filter->GetColorPickMode());
    // The overlay is off the picture while picking.
    EXPECT_EQ(frame->GetGraph()->GetOverlay().pixel(5, 5), 0u);
    // The sampled pixel is the frame pixel under the cursor: row = frame height * y / height.
    const QPoint at(123, 77);
    const int w = view->GetVideoWidth(), h = view->GetVideoHeight();
    Move(view, at);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0], filter->GetPixelColor(480 * at.y() / h, 640 * at.x() / w));
    // Outside the video nothing is sampled (the cursor is kept inside).
    Move(view, QPoint(w, h));
    EXPECT_EQ(samples.size(), 1u);
    Press(view, ViewPoint(10, 10), Qt::RightButton);  // a right press alone does not end it
    EXPECT_TRUE(view->IsPickingColor());
    Press(view, ViewPoint(10, 10));
    EXPECT_FALSE(view->IsPickingColor());
    EXPECT_FALSE(filter->GetColorPickMode());
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0]);
    // Editing is back: the pick's press made no zone.
    EXPECT_EQ(filter->GetZoneCount(), 0);

    ASSERT_TRUE(view->BeginColorPick(nullptr, [&](bool accepted) { ends.push_back(accepted); }));
    Release(view, ViewPoint(20, 20), Qt::RightButton);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_FALSE(ends[1]);

    // A view that goes away ends its pick.
    auto* other = new CVideoView;
    bool ended = false;
    ASSERT_TRUE(other->BeginColorPick(nullptr, [&](bool accepted) { ended = !accepted; }));
    delete other;
    EXPECT_TRUE(ended);
    EXPECT_FALSE(filter->GetColorPickMode());
}

TEST_F(VideoViewTest, ArenaOfThreeZonesIsDrawnOverTheLivePicture)
{
    ASSERT_NE(view, nullptr);
    filter->AddEllipseZone(320, 240, 240, 180, 0, 3);
    filter->AddRectangleZone(320, 240, 60, 40, 0.4, 0);  // a hole in the middle
    const int z = filter->AddFreehandZone(0, 3);
    for (auto [x, y] : {std::pair {520.0, 60.0}, {630.0, 90.0}, {600.0, 200.0}, {500.0, 150.0}})
        filter->AddZonePoint(z, x, y);
    filter->ClosePolygon(z);
    VDX_BasicZOISurf* arena = view->GetArena();
    arena->SetFill(true);
    arena->SetOutline(true);
    view->SetArenaFillColor(40, 160, 255);
    view->SetArenaOutlineColor(255, 230, 0);
    view->SetArenaTransparency(150);
    view->RebuildZonesFromFilter();
    ASSERT_EQ(arena->GetZoneCount(), 3);
    EXPECT_EQ(view->GetSelectedZone(), -1);

    ASSERT_TRUE(WaitFor([&] { return view->GetVideoWindow()->ShownFrames() >= 3; }));
    QApplication::processEvents();
    QImage shot;
    const QString path =
        testsupport::SaveScreenshot(frame.get(), QStringLiteral("capture-arena-three-zones"), &shot);
    EXPECT_FALSE(path.isEmpty());
    const QImage picture = testsupport::Grab(view->GetVideoWindow());
    // Outline and fill blended at alpha 150 over the light floor, and the untouched picture
    // outside the arena and in the hole.
    const QRect all = picture.rect();
    EXPECT_GT(testsupport::CountPixelsNear(picture, all, QColor(232, 218, 82), 30), 200);
    const QPoint c = ViewPoint(200, 240);  // inside the ellipse, outside the hole
    const QColor filled = picture.pixelColor(c);
    EXPECT_GT(filled.blue(), filled.red() + 40) << filled.name().toStdString();
    const QPoint hole = ViewPoint(320, 240);
    const QColor inHole = picture.pixelColor(hole);
    EXPECT_LT(std::abs(inHole.blue() - inHole.red()), 40) << inHole.name().toStdString();
}

}  // namespace

namespace {

TEST_F(VideoViewTest, ANewViewTakesTheArenaLookFromTheBackupAndTheZonesFromTheFilter)
{
    ASSERT_NE(view, nullptr);
    filter->AddRectangleZone(320, 240, 80, 50, 0, 3);
    view->RebuildZonesFromFilter();
    view->SetArenaOutlineColor(10, 20, 30);
    view->SetArenaTransparency(99);
    view->GetArena()->SetFill(true);

    // A second view while the graph is bound to the first takes nothing.
    {
        CVideoView idle;
        idle.OnInitialUpdate();
        EXPECT_EQ(idle.GetArena(), nullptr);
    }

    // A layout change: the arena's look is kept, the window unbound, a new view made.
    view->BackupArena();
    frame->GetGraph()->UnbindWindow();
    auto next = std::make_unique<CVideoView>();
    next->resize(640, 480);
    next->show();
    next->OnInitialUpdate();
    ASSERT_NE(next->GetArena(), nullptr);
    EXPECT_EQ(ArenaBackup().Held(), nullptr);
    EXPECT_EQ(next->GetArena()->GetZoneCount(), 1);
    EXPECT_EQ(next->GetSelectedZone(), -1);
    int r, g, b;
    next->GetArenaOutlineColor(r, g, b);
    EXPECT_EQ(std::tuple(r, g, b), std::tuple(10, 20, 30));
    EXPECT_EQ(next->GetArenaTransparency(), 99);
    EXPECT_TRUE(next->GetArena()->GetFill());
    EXPECT_TRUE(frame->GetGraph()->IsWindowBound());
    float cx, cy;
    next->GetArena()->GetZone(0)->GetCenter(cx, cy);
    EXPECT_FLOAT_EQ(cx, 320.0f);  // 640 x 480 over the 640 x 480 frame
    EXPECT_FLOAT_EQ(cy, 240.0f);
    frame->GetGraph()->UnbindWindow();
}

}  // namespace

namespace {

TEST_F(VideoViewTest, SettingsLoadedMidPolygonEntryEndItAndRebuildTheZonesUnselected)
{
    ASSERT_NE(view, nullptr);
    filter->AddEllipseZone(320, 240, 200, 150, 0, 3);
    filter->AddRectangleZone(320, 240, 40, 30, 0, 0);
    view->RebuildZonesFromFilter();
    view->GetArena()->SetOutlineColor(9, 99, 199);
    const std::string path = home.file("Zones.txt");
    ASSERT_TRUE(frame->SaveTrackerSettings(path, home.file("Zones.bin")));

    view->DeleteArena();
    filter->DeleteArena();
    view->CreateArena();
    view->SetArenaMode(true);
    view->SetTool(kToolFreehand);
    Click(view, QPoint(50, 50));
    Click(view, QPoint(150, 60));
    ASSERT_TRUE(view->IsCreatingPolygon());

    frame->LoadTrackerSettings(path, home.file("Zones.bin"), false);
    EXPECT_FALSE(view->IsCreatingPolygon());
    EXPECT_EQ(view->GetTool(), kToolNone);
    EXPECT_FALSE(view->GetArenaMode());
    ASSERT_EQ(filter->GetZoneCount(), 2);
    ASSERT_EQ(view->GetArena()->GetZoneCount(), 2);
    EXPECT_EQ(view->GetSelectedZone(), -1);
    EXPECT_EQ(view->GetArena()->GetZone(1)->GetAttribute(), 0);
    int r, g, b;
    view->GetArenaOutlineColor(r, g, b);
    EXPECT_EQ(std::tuple(r, g, b), std::tuple(9, 99, 199));
    // The mouse after the load touches nothing that is gone.
    Click(view, QPoint(300, 200));
    Release(view, QPoint(300, 200), Qt::RightButton);
    EXPECT_EQ(filter->GetZoneCount(), 2);
}

}  // namespace
