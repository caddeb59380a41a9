// The capture graph's camera controls over the synthetic camera (0..1023, exposure -11..-5),
// and a start whose saved layout has no video pane.
#include "capture/app/VidarraGraph.h"
#include "capture/app/MainFrame.h"
#include "capture/ui/CapturePanes.h"
#include "platform/tracker/SyntheticCamera.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

using platform::CameraControl;

// Reads the controls straight from the device, so a check does not rest on the graph's own
// scaling. The pointer owns nothing: the camera belongs to the graph once Build has taken it.
struct Probe {
    platform::SyntheticCamera* camera;
    int Value(CameraControl c)
    {
        int v = 0;
        bool a = false;
        camera->GetControl(c, v, a);
        return v;
    }
    bool Auto(CameraControl c)
    {
        int v = 0;
        bool a = false;
        camera->GetControl(c, v, a);
        return a;
    }
};

TEST(VidarraGraphTest, PictureControlsScaleOverTheDeviceRange)
{
    CVidarraGraph graph;
    auto camera = std::make_unique<platform::SyntheticCamera>();
    // Taken before the move below, which leaves camera null.
    Probe probe {camera.get()};
    ASSERT_EQ(graph.Build(nullptr, nullptr, std::move(camera)), CVidarraGraph::BuildResult::Ok);
    graph.Stop();
    // Defaults in automatic mode after the build.
    EXPECT_EQ(probe.Value(CameraControl::Contrast), 512);
    EXPECT_TRUE(probe.Auto(CameraControl::Contrast));
    // Exposure is not scaled to 0..255 like the picture controls: it stays in the device's own
    // steps, so the -8 set further down reads back as -8.
    EXPECT_EQ(graph.GetExposure(), -5);

    // To the nearest both ways: 128 is 513.5 of 1023, and reads 128 again.
    graph.SetBrightness(128, false);
    // On the way back 514 * 255 / 1023 is 128.1. Truncating in both directions would store 513 and
    // read 127.
    EXPECT_EQ(probe.Value(CameraControl::Brightness), 514);
    EXPECT_FALSE(probe.Auto(CameraControl::Brightness));
    EXPECT_EQ(graph.GetBrightness(), 128);
    graph.SetContrast(255, true);
    EXPECT_EQ(graph.GetContrast(), 255);
    EXPECT_TRUE(probe.Auto(CameraControl::Contrast));
    graph.SetSaturation(0);
    EXPECT_EQ(graph.GetSaturation(), 0);
    EXPECT_FALSE(probe.Auto(CameraControl::Saturation));  // always manual
    graph.SetExposure(-8, false);
    EXPECT_EQ(graph.GetExposure(), -8);

    // Auto contrast drives contrast and exposure; brightness follows its own flag.
    graph.SetAutoContrast(true);
    graph.SetAutoBrightness(false);
    graph.ApplyContrastMode();
    graph.ApplyExposureMode();
    graph.ApplyBrightnessMode();
    EXPECT_TRUE(probe.Auto(CameraControl::Contrast));
    // Exposure was left manual above, so its change to automatic comes from the auto contrast
    // flag. The switch must keep the value, hence -8 again below.
    EXPECT_TRUE(probe.Auto(CameraControl::Exposure));
    EXPECT_FALSE(probe.Auto(CameraControl::Brightness));
    EXPECT_EQ(graph.GetExposure(), -8);

    // A reset restores the device default and automatic mode together, even though the auto
    // brightness flag was set to false just before.
    graph.ResetBrightness();
    EXPECT_EQ(probe.Value(CameraControl::Brightness), 512);
    EXPECT_TRUE(probe.Auto(CameraControl::Brightness));

    // Without a video window there is no overlay, and pushing it does nothing.
    EXPECT_TRUE(graph.GetOverlay().isNull());
    graph.PushOverlay();
    graph.Teardown();
    EXPECT_EQ(graph.GetFilter(), nullptr);
    // Before the teardown this would read 128, from the default 512 (512 * 255 / 1023 is 127.6).
    // Afterwards the getter answers 0.
    EXPECT_EQ(graph.GetBrightness(), 0);
    graph.Teardown();  // twice is harmless
}

TEST(VidarraGraphTest, PumpedFramesGoThroughTheFilterIntoTheSlot)
{
    CVidarraGraph graph;
    ASSERT_EQ(graph.Build(nullptr, nullptr, std::make_unique<platform::SyntheticCamera>()),
              CVidarraGraph::BuildResult::Ok);
    graph.Stop();
    graph.GetFilter()->StartProcessing();
    graph.GetFilter()->SetTrackerMode(1);
    // With the graph stopped, this call carries one frame through before it returns, so the slot
    // can be read at once without waiting.
    ASSERT_TRUE(graph.PumpFrame());
    platform::RgbFrame frame;
    ASSERT_TRUE(graph.GetFrameSlot().Take(frame));
    EXPECT_EQ(frame.width, 640);
    double x, y;
    // The frame in the slot does not show that it was tracked; a position for index 0 does.
    EXPECT_TRUE(graph.GetFilter()->GetTrackedPosition(0, x, y));
}

TEST(CaptureStartTest, LayoutWithoutVideoPaneGetsOneBeforeTheGraph)
{
    testsupport::TempDir home;
    CMainFrame::Services s;
    s.programFolder = home.path();
    s.makeCamera = [] { return std::make_unique<platform::SyntheticCamera>(); };
    CMainFrame frame(s);
    ASSERT_EQ(frame.Create(), 0);
    frame.show();
    // The pane goes after Create and before the startup sequence. The null check that follows
    // ensures that the pane found at the end was made by that sequence.
    frame.RemovePane(frame.FindPane(IDP_CAPTURE_VIDEO));
    ASSERT_EQ(frame.GetVideoPane(), nullptr);
    ASSERT_TRUE(frame.RunStartupSequence());
    ASSERT_NE(frame.GetVideoPane(), nullptr);
    EXPECT_NE(frame.GetVideoPane()->GetVideoWindow(), nullptr);
    EXPECT_TRUE(frame.GetGraph()->IsWindowBound());
    frame.close();
}

}  // namespace
