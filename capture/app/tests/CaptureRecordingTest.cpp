// Recording through the capture frame's own commands with the synthetic camera: the DVR
// commands' states, the files, the filter's reports reaching the status bar, and the folder and
// equipment choices.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/CapturePanes.h"
#include "framework/widgets/PropertyGrid.h"
#include "tools/testsupport/Screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>

#include <filesystem>

namespace {

struct FixedClock : CaptureClock {
    LocalDateTime Now() const override { return {2026, 12, 17, 14, 5, 9, 0}; }
};

using capturetest::StoreCodes;

// Recordings wait for the camera's frames and the files' first seconds: more time than the default.
template <typename Pred> bool WaitFor(Pred pred) { return capturetest::WaitFor(pred, 10000); }

bool Has(const std::vector<std::string>& codes, const char* code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

class CaptureRecordingTest : public capturetest::CaptureFrameFixture {
protected:
    CaptureRecordingTest() { std::filesystem::create_directories(folder); }

    std::unique_ptr<CMainFrame> MakeFrame()
    {
        CMainFrame::Services s = Services();
        s.clock = std::make_shared<FixedClock>();
        auto frame = StartFrame(s, QSize(1100, 700));
        frame->OnDataFoldersChosen(folder, "");
        frame->GetFilter()->SetFreeDiskBytes(int64_t(10) << 30);
        EXPECT_TRUE(WaitFor([&] { return frame->GetFilter()->GetFrameFormat().has_value(); }));
        frame->UpdateCommandUI();
        return frame;
    }
    static bool Enabled(CMainFrame& frame, int id)
    {
        frame.UpdateCommandUI();
        return frame.GetCommandTable().Find(id)->isEnabled();
    }

    std::string folder = home.path() + "rec/";
};

TEST_F(CaptureRecordingTest, RecordAndStopThroughTheCommandsWithTheStatusBarFollowing)
{
    auto frame = MakeFrame();
    EXPECT_TRUE(Enabled(*frame, ID_DVR_RECORD));
    EXPECT_TRUE(Enabled(*frame, ID_DVR_ARM));
    EXPECT_FALSE(Enabled(*frame, ID_DVR_PAUSE));
    EXPECT_FALSE(Enabled(*frame, ID_DVR_STOP));
    EXPECT_EQ(frame->GetNextFileName(), "001");

    frame->GetCommandTable().Execute(ID_DVR_RECORD);
    platform::TrackerFilter* filter = frame->GetFilter();
    ASSERT_TRUE(filter->IsRecording());
    CCaptureStatusBar* bar = frame->GetCaptureStatusBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(WaitFor([&] { return bar->Pane(STATUS_PROGRESS)->isVisible(); }));
    EXPECT_FALSE(bar->Pane(STATUS_MESSAGE)->isVisible());
    EXPECT_TRUE(Enabled(*frame, ID_DVR_STOP));
    EXPECT_FALSE(Enabled(*frame, ID_DVR_ARM));
    EXPECT_TRUE(frame->GetCommandTable().Find(ID_DVR_RECORD)->isChecked());

    ASSERT_TRUE(WaitFor([&] { return filter->GetRecordedSeconds() >= 1.0; }));
    frame->RefreshStatus();
    EXPECT_EQ(bar->TextPane(STATUS_DVR)->GetText(), QStringLiteral("Recording 001.AVI"));
    EXPECT_EQ(bar->TextPane(STATUS_CLOCK)->GetText(), QStringLiteral("02:05:09 PM"));
    EXPECT_TRUE(bar->TextPane(STATUS_PROGRESS)->GetText().contains(QStringLiteral("recorded - est.")));
    EXPECT_EQ(bar->Picture()->GetBitmapId(), IDB_RECORDING);
    // The framework's own maker pane gave way to the capture program's.
    EXPECT_FALSE(frame->GetOwnerPane()->isVisible());
    QImage shot;
    testsupport::SaveScreenshot(frame->statusBar(), QStringLiteral("capture-status-recording"), &shot);
    // Something is drawn in the bar: the light green bar of a recording, the texts, the picture.
    EXPECT_GT(testsupport::CountColours(shot, shot.rect()), 10);
    EXPECT_GT(testsupport::CountPixelsNear(shot, shot.rect(), QColor(128, 255, 128)), 100);

    frame->GetCommandTable().Execute(ID_DVR_STOP);
    ASSERT_TRUE(WaitFor([&] { return !bar->Pane(STATUS_PROGRESS)->isVisible(); }));
    EXPECT_FALSE(filter->IsRecording());
    EXPECT_GT(std::filesystem::file_size(folder + "001.AVI"), 0u);
    EXPECT_TRUE(std::filesystem::exists(folder + "001.DVT"));
    EXPECT_EQ(frame->GetNextFileName(), "002");
    const auto codes = StoreCodes();
    for (const char* code : {"C118", "C134", "C141", "C142"})
        EXPECT_TRUE(Has(codes, code)) << code;
    EXPECT_TRUE(sink.shown.empty());
    frame->close();
}

TEST_F(CaptureRecordingTest, ArmedFrameRecordsFromTheRemoteLine)
{
    auto frame = MakeFrame();
    frame->OnShowPane(IDP_CAPTURE_ARENA);
    auto* arenaPane = dynamic_cast<CArenaZonesPropPane*>(frame->FindPane(IDP_CAPTURE_ARENA));
    ASSERT_NE(arenaPane, nullptr);
    ASSERT_NE(arenaPane->GetPropWnd(), nullptr);
    auto outline = [&] {
        return dynamic_cast<CVDXCustomColorCheckBoxItem*>(
            arenaPane->GetPropWnd()->FindItem(ID_ARENA_OUTLINE));
    };
    ASSERT_NE(outline(), nullptr);
    EXPECT_TRUE(outline()->IsColorEnabled());
    frame->GetCommandTable().Execute(ID_DVR_ARM);
    ASSERT_TRUE(frame->IsArmed());
    // The arena's colours must not change while armed.
    EXPECT_FALSE(outline()->IsColorEnabled());
    EXPECT_TRUE(frame->GetCommandTable().Find(ID_DVR_ARM)->isChecked());
    EXPECT_FALSE(Enabled(*frame, ID_DVR_RECORD));
    EXPECT_FALSE(Enabled(*frame, ID_DVR_PAUSE));
    EXPECT_TRUE(frame->GetCaptureStatusBar()->Pane(STATUS_DVR)->isVisible());

    platform::TrackerFilter* filter = frame->GetFilter();
    filter->SetRemoteRecordLine(true);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C137"); }));
    ASSERT_TRUE(WaitFor([&] { return filter->GetRecordedSeconds() >= 0.5; }));
    EXPECT_FALSE(Enabled(*frame, ID_DVR_STOP));  // the equipment stops it
    filter->SetRemoteRecordLine(false);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C140"); }));
    EXPECT_TRUE(frame->IsArmed());
    EXPECT_TRUE(std::filesystem::exists(folder + "001.AVI"));

    frame->GetCommandTable().Execute(ID_DVR_ARM);
    EXPECT_FALSE(frame->IsArmed());
    EXPECT_TRUE(Has(StoreCodes(), "C136"));
    EXPECT_TRUE(outline()->IsColorEnabled());
    frame->close();
}

TEST_F(CaptureRecordingTest, EquipmentAndFolderChoices)
{
    auto frame = MakeFrame();
    frame->OnExternalEquipmentChosen("Other equipment controlled by Capture");
    EXPECT_EQ(frame->GetFilter()->GetEquipmentMode(), 3);
    EXPECT_FALSE(Enabled(*frame, ID_DVR_ARM));
    EXPECT_TRUE(Enabled(*frame, ID_DVR_RECORD));
    EXPECT_EQ(ZentLog::Instance().GetMessageText(ZentLog::Instance().GetCounter()),
              "External equipment now configured as \"Other equipment controlled by Capture\"");
    CaptureConfig written;
    ASSERT_EQ(ReadConfigFile(home.file("Config.txt"), written), ConfigReadResult::Read);
    EXPECT_EQ(written.equipment, "Other equipment controlled by Capture");
    EXPECT_EQ(written.recordingFolder, folder);

    // Missing folders are reported before the library opens; it opens anyway.
    frame->OnDataFoldersChosen(home.path() + "gone/", home.path() + "gone too/");
    sink.shown.clear();
    frame->CheckLibraryFolders();
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[0].text, "C900 Recording folder doesn't exist. Please choose another folder.");
    EXPECT_EQ(sink.shown[1].text, "C903 Archive folder doesn't exist. Please choose another folder.");
    EXPECT_EQ(ZentLog::Instance().GetCode(ZentLog::Instance().GetCounter()), "C126");
    frame->close();
}

}  // namespace
