// A recording made by the capture program with the stand-in camera, read back with the markup
// program's readers: the AVI's frames and their timestamps agree with the DVT's lines, and the
// tracked positions lie on the animal in the recorded pictures.
#include "capture/app/MainFrame.h"
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/model/CaptureLog.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/CapturePanes.h"
#include "capture/ui/VideoView.h"
#include "framework/base/ZentLog.h"
#include "markup/model/LoaderDVT.h"
#include "markup/model/tests/MarkupTestSupport.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/tracker/SyntheticCamera.h"
#include "tools/testsupport/MouseEvents.h"
#include "tools/testsupport/TempDir.h"
#include "tools/testsupport/WaitFor.h"
#include "video/AviReader.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cmath>
#include <map>

namespace {

using testsupport::WaitFor;

void PumpFor(int ms)
{
    WaitFor([] { return false; }, ms);
}

// Centre of the dark pixels of a decoded bottom-up BGR bitmap, in top-down frame pixels.
bool DarkCentre(const std::vector<uint8_t>& dib, int width, int height, double& cx, double& cy)
{
    const int stride = (3 * width + 3) & ~3;
    double sx = 0, sy = 0;
    int n = 0;
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = dib.data() + kAviDibHeaderSize + static_cast<size_t>(row) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            if (p[0] + p[1] + p[2] < 120) {
                sx += x;
                sy += height - 1 - row;
                ++n;
            }
        }
    }
    if (n < 20)
        return false;
    cx = sx / n;
    cy = sy / n;
    return true;
}

TEST(CaptureRecordingRoundTripTest, FiveSecondsRecordedOpenInTheMarkupReaders)
{
    markuptest::Isolated iso;
    const std::string home = iso.dir.path();
    CMainFrame::Services services;
    services.programFolder = home;
    services.makeCamera = [] { return std::make_unique<platform::SyntheticCamera>(); };
    auto frame = std::make_unique<CMainFrame>(services);
    ASSERT_EQ(frame->Create(), 0);
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(frame->RunStartupSequence());
    platform::TrackerFilter* filter = frame->GetFilter();
    ASSERT_TRUE(WaitFor([&] { return filter->GetFrameFormat().has_value(); }, 5000));
    const platform::FrameFormat format = *filter->GetFrameFormat();

    // Object contour tracking inside an arena over most of the picture, drawn as a person
    // does: the arena pane's "Arena" row, its rectangle tool, then a drag over the video.
    frame->GetCommandTable().Execute(ID_TRACKER_CONTOUR);
    ASSERT_EQ(filter->GetTrackerMode(), 1);
    CArenaZonesPropWnd* arenaWnd = CArenaZonesPropWnd::Instance();
    ASSERT_NE(arenaWnd, nullptr);
    CPropertyGridItem* arenaRow = arenaWnd->FindItem(ID_ARENA_CATEGORY);
    ASSERT_NE(arenaRow, nullptr);
    arenaWnd->GetGrid()->setCurrentItem(arenaRow);
    CVideoView* video = CVideoView::Current();
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->IsArenaMode());
    auto* arenaPane = dynamic_cast<CArenaZonesPropPane*>(frame->FindPane(IDP_CAPTURE_ARENA));
    ASSERT_NE(arenaPane, nullptr);
    arenaWnd->UpdateToolCommands();
    QAction* rectangle = arenaPane->GetToolAction(ID_DRAW_RECTANGLE);
    ASSERT_TRUE(rectangle && rectangle->isEnabled());
    rectangle->trigger();
    const QRect picture = video->rect().adjusted(video->width() / 20, video->height() / 20,
                                                 -video->width() / 20, -video->height() / 20);
    testsupport::DragMouse(video, picture.topLeft(), picture.bottomRight());
    PumpFor(100);
    ASSERT_TRUE(video->IsArenaDefined());
    // The drag drew; it did not pull the video pane out of the frame.
    EXPECT_FALSE(frame->FindPane(IDP_CAPTURE_VIDEO)->GetDockingPane()->isFloating());
    EXPECT_GE(filter->GetZoneCount(), 1);
    EXPECT_TRUE(capturetest::Logged("C156"));

    const std::string folder = home + "rec/";
    ASSERT_TRUE(platform::MakeFolders(folder));
    filter->SetRecordingFolder(folder);
    filter->SetFreeDiskBytes(int64_t(10) << 30);
    filter->SetOutputDvt(true);
    CCommandTable& commands = frame->GetCommandTable();
    ASSERT_TRUE(commands.HasHandler(ID_DVR_RECORD));
    commands.Execute(ID_DVR_RECORD);
    ASSERT_TRUE(WaitFor([&] { return filter->IsRecording(); }, 5000));
    const std::string aviPath = filter->GetCurrentAviPath();
    const std::string dvtPath = filter->GetCurrentDvtPath();
    PumpFor(5000);
    commands.Execute(ID_DVR_STOP);
    ASSERT_TRUE(WaitFor([&] { return !filter->IsRecording(); }, 5000));
    PumpFor(200);
    frame.reset();
    CCaptureLog::Instance().Close();

    AviReader avi;
    AviFileInfo info;
    ASSERT_EQ(avi.OpenAviFile(aviPath, info), AVI_OPEN_OK) << aviPath;
    EXPECT_EQ(info.width, format.width);
    EXPECT_EQ(info.height, format.height);
    // Five seconds of the stand-in's frames, with room for a slow machine.
    EXPECT_GE(info.frameCount, 50);
    std::vector<double> times(static_cast<size_t>(info.frameCount));
    ASSERT_EQ(avi.ReadFrameTimestamps(times.data()), AVI_SCAN_OK);
    EXPECT_NEAR(times.back() - times.front(), 5.0, 1.0);

    CVidarraApp app;
    app.m_doLatencyCorrection = false;
    CVidarraDoc doc;
    CLoaderDVT loader(&doc);
    ASSERT_TRUE(loader.Load(dvtPath, true, true, false)) << dvtPath;
    const CMarker* frames = doc.FindMarkerByName("Frame Marker");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->m_startTimes.size(), times.size());
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(frames->m_startTimes[i] / 40000.0, times[i], 0.0011) << "frame " << i;

    // The tracked positions on the dark animal: the file's space is 1024 x 768 with its origin at
    // the picture's bottom left and y upward, the picture's rows count from the top.
    const CMarker* coords = doc.FindMarkerByName("DVT Coord 1");
    ASSERT_NE(coords, nullptr);
    std::map<int64_t, std::pair<int, int>> byTime;
    for (size_t i = 0; i < coords->m_startTimes.size(); ++i)
        byTime[coords->m_startTimes[i]] = {coords->m_values1[i], coords->m_values2[i]};
    EXPECT_GE(byTime.size(), times.size() * 3 / 4);
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    int compared = 0;
    for (size_t i = 0; i < times.size(); i += 10) {
        auto it = byTime.find(frames->m_startTimes[i]);
        if (it == byTime.end())
            continue;
        ASSERT_EQ(avi.DecodeAviFrame(static_cast<int>(i), dib.data()), AVI_DECODE_OK);
        double cx = 0, cy = 0;
        if (!DarkCentre(dib, info.width, info.height, cx, cy))
            continue;
        const double x = it->second.first * info.width / 1024.0;
        const double y = (768 - it->second.second) * info.height / 768.0;
        EXPECT_NEAR(x, cx, info.width * 0.05) << "frame " << i;
        EXPECT_NEAR(y, cy, info.height * 0.05) << "frame " << i;
        ++compared;
    }
    EXPECT_GE(compared, 3);
}

}  // namespace
