// The video pane inside the markup main frame: made by the pane factory, fed by
// the frame's broadcasts, it shows the frame the application moves to.

#include "markup/app/MainFrame.h"
#include "markup/app/MainFramePanes.h"
#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/VideoPane.h"
#include "markup/ui/VideoView.h"
#include "tools/testsupport/MouseEvents.h"
#include "tools/testsupport/PictureChecks.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"
#include "video/AviReader.h"
#include "video/writer/AviFixtureWriter.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

void Pump(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

TEST(VideoPaneInFrameTest, FactoryMadePaneFollowsTheCurrentFrame)
{
    testsupport::TempDir home;
    setenv("ZENT_HOME", home.path().c_str(), 1);
    setenv("ZENT_REGISTRY_ROOT", (home.path() + "registry").c_str(), 1);
    const auto oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(home.path());
    {
        CVidarraApp app;
        RegisterMarkupPaneFactory(
            IDP_VIDEO, []() -> std::unique_ptr<CZentPane> { return std::make_unique<CVideoPane>(); });
        CMainFrame frame;
        ASSERT_NE(frame.Create(), -1);
        frame.resize(1024, 640);
        frame.show();
        Pump();
        CZentPane* pane = frame.FindPane(IDP_VIDEO);
        ASSERT_NE(pane, nullptr);
        ASSERT_NE(dynamic_cast<CVideoPane*>(pane), nullptr);
        auto* view = dynamic_cast<CVideoView*>(pane->GetClientWindow());
        ASSERT_NE(view, nullptr);

        // File > Print and print preview reach the video view while its pane is active (the
        // Markers grid prints too, so a pane that does not print stands before it).
        frame.SetActivePane(frame.FindPane(IDP_ACTIVITY));
        frame.UpdateCommandUI();
        EXPECT_FALSE(frame.GetCommand(IDM_FILE_PRINT)->isEnabled());
        frame.SetActivePane(pane);
        frame.UpdateCommandUI();
        EXPECT_EQ(frame.GetActivePrintableView(), static_cast<CPrintableView*>(view));
        for (int id : {IDM_FILE_PRINT, IDM_FILE_PRINT_DIRECT, IDM_FILE_PRINT_PREVIEW})
            EXPECT_TRUE(frame.GetCommand(id)->isEnabled()) << id;

        // A project with a 3-frame video whose frames are red, green and blue.
        CVidarraDoc* doc = app.OnFileNew();
        ASSERT_NE(doc, nullptr);
        avifixture::Options o;
        o.width = 64;
        o.height = 48;
        o.frameCount = 3;
        const std::string path = home.file("video.avi");
        ASSERT_TRUE(avifixture::WriteAviFixture(path, o, [](int frame, avifixture::FrameContent& c) {
            for (size_t i = 0; i < c.rgb.size(); i += 3) {
                c.rgb[i] = frame == 0 ? 220 : 20;
                c.rgb[i + 1] = frame == 1 ? 220 : 20;
                c.rgb[i + 2] = frame == 2 ? 220 : 20;
            }
        }));
        ASSERT_EQ(OpenAviFile(path, doc->m_videoInfo), 0);
        auto frames = std::make_unique<CMarker>("Frame", MT_FRAME);
        for (int i = 0; i < 3; ++i)
            frames->InsertTime(i * 1000, false);
        doc->InsertMarkerAt(0, std::move(frames));
        auto position = std::make_unique<CMarker>("Position", MT_COORDINATES);
        position->m_show = true;
        position->m_color = 0x00FFFF;
        for (int i = 0; i < 3; ++i)
            position->InsertCoordinates(i * 1000, static_cast<int16_t>(300 + 200 * i),
                                        static_cast<int16_t>(300 + 100 * i));
        doc->InsertMarkerAt(1, std::move(position));
        BroadcastHint(HINT_DATA_LOADED);
        Pump();
        ASSERT_TRUE(view->HasFrameBuffer());

        const QPoint probe(view->width() / 2, 10);
        const int want[3][3] = {{220, 20, 20}, {20, 220, 20}, {20, 20, 220}};
        for (int f : {1, 2, 0, 1, 2}) {
            app.SetCurrentFrame(f);
            EXPECT_EQ(view->GetLastDecodedFrame(), f);
            const QColor c = view->grab().toImage().pixelColor(probe);
            EXPECT_NEAR(c.red(), want[f][0], 40) << f;
            EXPECT_NEAR(c.green(), want[f][1], 40) << f;
            EXPECT_NEAR(c.blue(), want[f][2], 40) << f;
        }
        Pump();
        EXPECT_FALSE(testsupport::SaveScreenshot(&frame, "video_pane_in_frame").isEmpty());
        // In the frame's picture the video pane, titled, shows the last frame's blue.
        const QImage shot = frame.grab().toImage();
        picturecheck::ExpectMenuTitlesDrawn(shot, frame);
        picturecheck::ExpectDockTitleDrawn(shot, frame, pane->GetDockingPane());
        const QRect shown = picturecheck::AreaIn(shot, &frame, view, QRect(probe, QSize(1, 1)));
        ASSERT_FALSE(shown.isEmpty());
        const QColor c = shot.pixelColor(shown.topLeft());
        EXPECT_NEAR(c.red(), 20, 40);
        EXPECT_NEAR(c.green(), 20, 40);
        EXPECT_NEAR(c.blue(), 220, 40);

        // A key typed into the view acts once, whether the frame or the view takes it.
        frame.activateWindow();
        QApplication::setActiveWindow(&frame);
        view->setFocus();
        Pump();
        if (QApplication::focusWidget() == view) {
            auto press = [&](int key) {
                QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(view, &down);
                QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
                QApplication::sendEvent(view, &up);
            };
            app.SetCurrentFrame(0);
            press(Qt::Key_Right);
            EXPECT_EQ(app.GetCurrentFrame(), 1);
            press(Qt::Key_Left);
            EXPECT_EQ(app.GetCurrentFrame(), 0);
            press(Qt::Key_Up);  // starts playback at double speed
            EXPECT_TRUE(frame.IsPlaying());
            EXPECT_DOUBLE_EQ(frame.GetClock().GetSpeed(), 2.0);
            press(Qt::Key_Space);
            EXPECT_FALSE(frame.IsPlaying());
        }
        // A drag across the picture stays with the view: the pane stays docked.
        const QPoint from(view->width() / 4, view->height() / 4);
        testsupport::DragMouse(view, from, from + QPoint(view->width() / 2, view->height() / 2));
        Pump();
        EXPECT_FALSE(pane->GetDockingPane()->isFloating());
        frame.close();
        CloseAviFile();
    }
    std::filesystem::current_path(oldCwd);
}

}  // namespace
