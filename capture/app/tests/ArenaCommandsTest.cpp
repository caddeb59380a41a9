// The capture frame's arena pane: shown from View > Area with its log line, made again from a
// saved layout, and Text Below Toolbar Icons reaching the pane's own toolbar.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/CapturePanes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QToolBar>

#include <cstdlib>
#include <filesystem>

namespace {

class ArenaCommandsTest : public capturetest::CaptureFrameFixture {
protected:
    // Gives null when the item is not a colour swatch. The pane's window must exist, so the test
    // asserts it before the first call.
    static CVDXCustomColorCheckBoxItem* Swatch(CArenaZonesPropPane* pane, int id)
    {
        return dynamic_cast<CVDXCustomColorCheckBoxItem*>(pane->GetPropWnd()->FindItem(id));
    }

    std::unique_ptr<CMainFrame> MakeFrame() { return ShowFrame(Services(), QSize(900, 700)); }
};

TEST_F(ArenaCommandsTest, ViewAreaShowsThePaneAndTextBelowIconsReachesItsToolbar)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->RunStartupSequence());
    // The default layout holds the arena pane; View > Area shows that one.
    CArenaZonesPropPane* inLayout = frame->GetArenaPane();
    EXPECT_NE(inLayout, nullptr);
    QAction* area = frame->GetCommand(IDP_CAPTURE_ARENA);
    EXPECT_EQ(area->text(), "&Area");
    area->trigger();
    // Lets pending events run, so the pane is checked after the show has been carried out.
    QApplication::processEvents();
    CArenaZonesPropPane* pane = frame->GetArenaPane();
    ASSERT_NE(pane, nullptr);
    // The command must bring forward the pane of the layout and not make a second one.
    EXPECT_EQ(pane, inLayout);
    ASSERT_NE(pane->GetPropWnd(), nullptr);
    EXPECT_EQ(CArenaZonesPropWnd::Instance(), pane->GetPropWnd());
    const ZentLog& log = ZentLog::Instance();
    // The counter points at the newest entry, so this has to be read before anything else writes
    // to the log.
    EXPECT_EQ(log.GetCode(log.GetCounter()), "C122");
    EXPECT_EQ(log.GetMessageText(log.GetCounter()), "Arena view presented");
    const std::string capture = testsupport::ReadFileBytes(home.file("VDXCaptureLog1.txt"));
    EXPECT_NE(capture.find("\tC122\tArena view presented\n"), std::string::npos) << capture;

    QToolBar* bar = pane->GetToolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // Switched on and off again, so the toolbar is seen to follow the command both ways.
    frame->GetCommand(ID_TEXT_BELOW_ICONS)->trigger();
    EXPECT_TRUE(frame->GetTextBelowIcons());
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    frame->GetCommand(ID_TEXT_BELOW_ICONS)->trigger();
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);

    // A second View > Area shows the same pane; closing the frame clears the window pointer.
    area->trigger();
    EXPECT_EQ(frame->GetArenaPane(), pane);
    // No message box came up during the whole run.
    EXPECT_TRUE(sink.shown.empty());
    frame->close();
    // The window pointer is checked only after the frame has been destroyed, not merely closed.
    frame.reset();
    EXPECT_EQ(CArenaZonesPropWnd::Instance(), nullptr);
}

TEST_F(ArenaCommandsTest, SavedLayoutBringsThePaneBackWithItsToolbar)
{
    {
        // The inner block closes and destroys the first frame before the second one starts, so the
        // second finds the layout saved in the same home folder.
        auto frame = MakeFrame();
        ASSERT_TRUE(frame->RunStartupSequence());
        frame->GetCommand(IDP_CAPTURE_ARENA)->trigger();
        ASSERT_NE(frame->GetArenaPane(), nullptr);
        frame->close();
    }
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->RunStartupSequence());
    CArenaZonesPropPane* pane = frame->GetArenaPane();
    ASSERT_NE(pane, nullptr);
    frame->ShowPane(pane);
    QApplication::processEvents();
    // If the pane's window has not been made by the events so far, the show notification is sent
    // by hand.
    if (!pane->GetPropWnd())
        frame->OnDockingPaneNotify(XTP_DPN_SHOWWINDOW, pane->GetDockingPane());
    ASSERT_NE(pane->GetPropWnd(), nullptr);
    ASSERT_NE(pane->GetToolbar(), nullptr);
    EXPECT_EQ(pane->GetToolbar()->actions().size(), 4);
    frame->close();
}

TEST_F(ArenaCommandsTest, ArmingGreysTheSwatchesAndDisarmingBringsThemBack)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->RunStartupSequence());
    const std::string folder = home.path() + "rec/";
    // The folder is made on disk before the frame is told to record into it.
    std::filesystem::create_directories(folder);
    frame->OnDataFoldersChosen(folder, "");
    // 10 << 30 is 10,737,418,240 bytes; the cast is needed because the shift would overflow a
    // 32-bit int.
    frame->GetFilter()->SetFreeDiskBytes(int64_t(10) << 30);
    frame->GetCommand(IDP_CAPTURE_ARENA)->trigger();
    CArenaZonesPropPane* pane = frame->GetArenaPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetPropWnd(), nullptr);
    // Checked before arming, so the disabled state found later is known to be a change.
    for (int id : {ID_ARENA_OUTLINE, ID_ARENA_FILL})
        EXPECT_TRUE(Swatch(pane, id)->IsColorEnabled()) << id;

    // The same command arms and disarms. The asserts on IsArmed end the test if a switch fails, so
    // the swatches are not judged in the wrong state.
    frame->GetCommandTable().Execute(ID_DVR_ARM);
    ASSERT_TRUE(frame->IsArmed());
    for (int id : {ID_ARENA_OUTLINE, ID_ARENA_FILL})
        EXPECT_FALSE(Swatch(pane, id)->IsColorEnabled()) << id;
    frame->GetCommandTable().Execute(ID_DVR_ARM);
    ASSERT_FALSE(frame->IsArmed());
    for (int id : {ID_ARENA_OUTLINE, ID_ARENA_FILL})
        EXPECT_TRUE(Swatch(pane, id)->IsColorEnabled()) << id;
    frame->close();
}

}  // namespace
