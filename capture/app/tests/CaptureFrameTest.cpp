// VidarraCapture's main frame offscreen: start-up with the synthetic camera and without one,
// the filter's posted messages, the day-change rule, the display rate lines and closing while
// a recording runs.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/model/MessageCodes.h"
#include "capture/ui/CapturePanes.h"
#include "framework/base/ZentLog.h"
#include "tools/testsupport/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Starts the capture frame with a clock and a display under the test's control and checks its log
// lines, its Config.txt, its video and the way it closes. Building the frame already logs the
// version, date and display rate, so both fakes must be set before that. MakeFrame then creates
// and shows the frame, and RunStartupSequence, called by the test, brings in camera, graph, filter
// and timers. Timer rules are tested by moving the clock and calling OnTimer directly. Log lines
// go to the in-memory store and mostly also to a file in the test's folder.
struct FakeClock : CaptureClock {
    LocalDateTime now {2026, 12, 17, 10, 0, 0, 0};
    LocalDateTime Now() const override { return now; }
};

// A display whose rate the test sets and which either accepts or refuses the change to 70 Hz. A
// refusal leaves the rate as it was.
struct FakeDisplay : DisplayService {
    int rate = 75;
    bool accept = false;
    int CurrentRefreshRate() override { return rate; }
    bool SwitchTo70Hz() override
    {
        if (accept)
            rate = 70;
        return accept;
    }
};

using capturetest::StoreCodes;
using capturetest::WaitFor;

// The fakes are shared with the frame, so a test can move the clock while the frame is running on
// it.
class CaptureFrameTest : public capturetest::CaptureFrameFixture {
protected:
    CaptureFrameTest()
    {
        clock = std::make_shared<FakeClock>();
        display = std::make_shared<FakeDisplay>();
    }

    // Shows the frame but does not run its start-up, so a test can look at the state in between.
    // Without a camera the factory returns null, which the frame has to take as "not found".
    std::unique_ptr<CMainFrame> MakeFrame(bool withCamera = true)
    {
        CMainFrame::Services s = Services();
        s.clock = clock;
        s.display = display;
        if (!withCamera)
            s.makeCamera = []() -> std::unique_ptr<platform::ICameraSource> { return nullptr; };
        return ShowFrame(s, QSize(900, 700));
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeDisplay> display;
};

TEST_F(CaptureFrameTest, StartsWithTheSyntheticCameraAndShowsMovingFrames)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->RunStartupSequence());
    EXPECT_TRUE(frame->RunStartupSequence());  // the second call changes nothing
    CVideoPane* pane = frame->GetVideoPane();
    ASSERT_NE(pane, nullptr);
    VideoSurfaceWidget* video = pane->GetVideoWindow();
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(frame->GetFilter()->IsProcessing());
    // The three timers that drive the status refresh and the day-change rule must be running after
    // the start.
    for (unsigned id : {TIMER_STATUS, TIMER_HOUR, TIMER_MINUTE})
        EXPECT_TRUE(frame->IsTimerRunning(id)) << id;
    // The overlay is one pixel larger than the video window each way.
    EXPECT_EQ(frame->GetGraph()->GetOverlay().size(), video->size() + QSize(1, 1));

    ASSERT_TRUE(WaitFor([&] { return video->ShownFrames() >= 2; }));
    // The first picture is taken before the count is noted, so at least five further frames lie
    // between the two pictures and the disc has time to move.
    QImage first = testsupport::Grab(video);
    const int64_t shown = video->ShownFrames();
    ASSERT_TRUE(WaitFor([&] { return video->ShownFrames() >= shown + 5; }));
    QImage later;
    testsupport::SaveScreenshot(frame.get(), QStringLiteral("capture-synthetic-camera"));
    later = testsupport::Grab(video);
    // Images of different sizes also compare as unequal, so the sizes must match before a
    // difference can mean movement.
    ASSERT_EQ(first.size(), later.size());
    EXPECT_NE(first, later);  // the disc moved
    // Dark disc on light floor: both show in the video window.
    EXPECT_GT(testsupport::CountPixelsNear(later, later.rect(), QColor(30, 30, 30), 12), 100);
    EXPECT_GT(testsupport::CountPixelsNear(later, later.rect(), QColor(200, 200, 200), 10), 1000);

    // The start's coded lines, in both logs.
    const std::vector<std::string> codes = StoreCodes();
    // Stops here when lines are missing, because the next checks index the first three.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], "C100");
    EXPECT_EQ(codes[1], "C101");
    EXPECT_EQ(codes[2], "C103");
    // The date is written month.day.year: the clock's {2026, 12, 17} becomes 12.17.2026.
    EXPECT_EQ(ZentLog::Instance().GetMessageText(1), "Current date: 12.17.2026");
    EXPECT_EQ(ZentLog::Instance().GetMessageText(2), "Current display frequency 75 Hz");
    const std::string capture = testsupport::ReadFileBytes(home.file("VDXCaptureLog1.txt"));
    // The columns of the file are separated by tabs. The version number is left open, so a new
    // version does not fail the test.
    EXPECT_NE(capture.find("\tC100\tVidarra Capture version "), std::string::npos) << capture;
    EXPECT_NE(capture.find("\tC101\tCurrent date: 12.17.2026\n"), std::string::npos) << capture;
    EXPECT_NE(capture.find("\tC103\tCurrent display frequency 75 Hz\n"), std::string::npos) << capture;
    EXPECT_TRUE(sink.shown.empty());
    frame->close();
    // Closing stops the graph, while the frame object lives on and can still be asked.
    EXPECT_FALSE(frame->GetGraph()->IsRunning());
}

TEST_F(CaptureFrameTest, WithoutCameraShowsC899AndClosesWithAFailure)
{
    auto frame = MakeFrame(false);
    EXPECT_FALSE(frame->RunStartupSequence());
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].title, "Vidarra Capture");
    EXPECT_EQ(sink.shown[0].text, FindCaptureMessageCode("C899")->boxText);
    EXPECT_EQ(sink.shown[0].icon, platform::MsgIcon::Warning);
    const std::vector<std::string> codes = StoreCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), "C899");
    EXPECT_EQ(ZentLog::Instance().GetMessageText(ZentLog::Instance().GetCounter()),
              "Camera is not connected properly. Video will not be available.");
    // The missing camera is recorded in the store but not in the capture log file.
    EXPECT_EQ(testsupport::ReadFileBytes(home.file("VDXCaptureLog1.txt")).find("C899"), std::string::npos);
    // The window closes through the event loop and not inside the start-up call, so it is waited
    // for.
    ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
    EXPECT_NE(frame->GetExitCode(), 0);
    EXPECT_EQ(frame->GetFilter(), nullptr);
}

// Without a camera the window has nothing of the user's to show (no filter, no settings): the box
// comes over no window, so that zeros behind it are never read as lost settings. The program
// looks before it shows the window; a start on a window already shown takes the window away first.
TEST_F(CaptureFrameTest, CameraNotFoundIsToldOverNoWindow)
{
    // Both orders of a start are covered: looking for the camera before the window exists, and
    // finding it missing once the window is shown.
    for (const bool beforeWindow : {true, false}) {
        SCOPED_TRACE(beforeWindow ? "looked for before the window" : "found missing at the first activation");
        CMainFrame::Services s = Services();
        s.makeCamera = []() -> std::unique_ptr<platform::ICameraSource> { return nullptr; };
        capturetest::LookingSink looking;
        platform::ScopedMessageSink scopedLooking(&looking);
        std::unique_ptr<CMainFrame> frame;
        std::vector<bool> visible;
        // Runs while the box is up and notes whether the frame is visible then. It holds the frame
        // by reference, so the frame assigned below is the one it sees.
        looking.look = [&](const std::string&) { visible.push_back(frame->isVisible()); };
        if (beforeWindow) {
            frame = std::make_unique<CMainFrame>(s);
            ASSERT_EQ(frame->Create(), 0);
            EXPECT_FALSE(frame->FindCameraBeforeWindow());
        } else {
            frame = ShowFrame(s, QSize(900, 700));
            EXPECT_FALSE(frame->RunStartupSequence());
        }
        // Comparing the whole list also shows that the message comes exactly once.
        EXPECT_EQ(looking.texts, std::vector<std::string> {FindCaptureMessageCode("C899")->boxText});
        EXPECT_EQ(visible, std::vector<bool> {false});
        EXPECT_NE(frame->GetExitCode(), 0);
        EXPECT_EQ(StoreCodes().back(), "C899");
    }
}

// With the camera found before the window, the start-up uses that camera and finds no other.
TEST_F(CaptureFrameTest, CameraFoundBeforeTheWindowIsTheOneTheStartUses)
{
    CMainFrame::Services s = Services();
    // Counts the factory's calls; a second call during the start-up would mean that the camera
    // found earlier was dropped.
    int made = 0;
    s.makeCamera = [&made]() -> std::unique_ptr<platform::ICameraSource> {
        ++made;
        return std::make_unique<platform::SyntheticCamera>();
    };
    auto frame = std::make_unique<CMainFrame>(s);
    ASSERT_EQ(frame->Create(), 0);
    ASSERT_TRUE(frame->FindCameraBeforeWindow());
    frame->show();
    ASSERT_TRUE(frame->RunStartupSequence());
    EXPECT_EQ(made, 1);
    EXPECT_NE(frame->GetFilter(), nullptr);
    EXPECT_TRUE(sink.shown.empty());
    frame->close();
}

// Records the handlers' calls.
class RecordingFrame : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    // Message and parameter in the order the handlers were called.
    std::vector<std::pair<int, intptr_t>> received;
    // This handler also runs the frame's own reaction; the other four just record, so their normal
    // effect does not take place in this test.
    void OnDvrEvent(intptr_t w) override
    {
        received.emplace_back(platform::WM_DVR_EVENT, w);
        CMainFrame::OnDvrEvent(w);
    }
    void OnBackgroundReady(intptr_t w) override { received.emplace_back(platform::WM_BACKGROUND_READY, w); }
    void OnClockStatus(intptr_t w) override { received.emplace_back(platform::WM_CLOCK_STATUS, w); }
    void OnRemoteIgnored(intptr_t w) override { received.emplace_back(platform::WM_REMOTE_IGNORED, w); }
    void OnFileNameChanged(intptr_t w) override { received.emplace_back(platform::WM_FILE_NAME_CHANGED, w); }
};

TEST_F(CaptureFrameTest, EveryPostedFilterMessageReachesItsHandlerInOrder)
{
    // No camera factory is given and the start-up is not run, so the posted messages are the ones
    // this test sends.
    CMainFrame::Services s;
    s.clock = clock;
    s.display = display;
    s.programFolder = home.path();
    RecordingFrame frame(s);
    std::vector<std::pair<int, intptr_t>> sent;
    for (int i = 0; i < 200; ++i) {
        // Relies on the five message ids being consecutive from WM_DVR_EVENT.
        const int message = platform::WM_DVR_EVENT + i % 5;
        // Gives -1 to 7. As 5 and 9 have no common factor, message and value pair up differently
        // for 45 posts, so 200 posts cover every combination.
        sent.emplace_back(message, (i % 9) - 1);  // -1 included
    }
    // From another thread, as the capture thread posts.
    std::thread poster([&] {
        for (const auto& [m, w] : sent)
            frame.Post(m, w);
    });
    // Everything has been posted before the wait begins; the event loop then turns on this thread
    // to deliver it.
    poster.join();
    ASSERT_TRUE(WaitFor([&] { return frame.received.size() >= sent.size(); }));
    EXPECT_EQ(frame.received, sent);
}

TEST_F(CaptureFrameTest, DateChangeIsLoggedAtTheFirstRefreshAfterMidnight)
{
    // Set before the frame is built, because whether midnight is less than an hour away is already
    // worked out by the time it is shown. At 23:30 the hour is near and the minute is not.
    clock->now = {2026, 12, 17, 23, 30, 0, 0};
    auto frame = MakeFrame();
    EXPECT_TRUE(frame->IsNearHour());
    EXPECT_FALSE(frame->IsNearMinute());
    frame->OnTimer(TIMER_STATUS);
    // At 23:59 the minute timer finds the last minute before midnight.
    clock->now.minute = 59;
    frame->OnTimer(TIMER_MINUTE);
    EXPECT_TRUE(frame->IsNearMinute());
    ZentLog::Instance().Clear();
    frame->OnTimer(TIMER_STATUS);  // still the same day
    // The counter is the index of the last line, so -1 means an empty store and 0 means one line.
    EXPECT_EQ(ZentLog::Instance().GetCounter(), -1);
    clock->now = {2026, 12, 18, 0, 0, 1, 0};
    frame->OnTimer(TIMER_STATUS);
    ASSERT_EQ(ZentLog::Instance().GetCounter(), 0);
    EXPECT_EQ(ZentLog::Instance().GetCode(0), "C102");
    EXPECT_EQ(ZentLog::Instance().GetMessageText(0), "Date changed. Current date: 12.18.2026");
    const std::string capture = testsupport::ReadFileBytes(home.file("VDXCaptureLog1.txt"));
    // The file has "Changed" where the store has "changed", and both comparisons are
    // case-sensitive.
    EXPECT_NE(capture.find("\tC102\tDate Changed. Current date: 12.18.2026\n"), std::string::npos);
    frame->OnTimer(TIMER_STATUS);
    EXPECT_EQ(ZentLog::Instance().GetCounter(), 0);  // once
    // An hour past midnight the hour timer ends the watch and takes back both flags.
    clock->now.hour = 1;
    frame->OnTimer(TIMER_HOUR);
    EXPECT_FALSE(frame->IsNearHour());
    EXPECT_FALSE(frame->IsNearMinute());
    clock->now.minute = 0;
    frame->OnTimer(TIMER_MINUTE);  // only within the near hour
    EXPECT_FALSE(frame->IsNearMinute());
}

TEST_F(CaptureFrameTest, DisplayRateLines)
{
    struct Case {
        int rate;
        bool accept;
        std::vector<std::string> texts;
    };
    for (const Case& c :
         {Case {60,
                true,
                {"Current display frequency 60 Hz", "Display frequency successfully changed to 70 Hz"}},
          Case {60, false, {"Current display frequency 60 Hz"}},
          Case {70, true, {"Current display frequency 70 Hz"}}}) {
        ZentLog::Instance().Clear();
        display->rate = c.rate;
        display->accept = c.accept;
        CMainFrame::Services s;
        s.clock = clock;
        s.display = display;
        s.programFolder = home.path();
        // Constructing the frame is enough for these lines; it is neither created nor started.
        CMainFrame frame(s);
        std::vector<std::string> texts;
        // Skips the version and date lines at indexes 0 and 1. What remains is the rate found and,
        // after an accepted change, the success line. At 60 Hz refused and at 70 Hz that is one
        // line.
        for (int i = 2; i <= ZentLog::Instance().GetCounter(); ++i)
            texts.push_back(ZentLog::Instance().GetMessageText(i));
        EXPECT_EQ(texts, c.texts) << c.rate;
    }
}

TEST_F(CaptureFrameTest, StartReadsConfigSetsTheEquipmentAndRewritesTheFile)
{
    // The folder name contains an equals sign, so the line must be split at its first one for the
    // path to survive.
    const std::string rec = home.file("rec=1/");
    ASSERT_TRUE(testsupport::WriteFileBytes(
        home.file("Config.txt"),
        "Version=2\r\nEquipment=Zentor Archivon 2.3 or later + QBRK\r\nRecording Dir=" + rec +
            "\r\nArchive Dir=\r\nUpdate Dir=\r\n"));
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->RunStartupSequence());
    EXPECT_EQ(frame->GetFilter()->GetEquipmentMode(), 3);
    EXPECT_EQ(frame->GetFilter()->GetRecordingFolder(), rec);
    const std::vector<std::string> codes = StoreCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), "C105"), codes.end());
    CaptureConfig written;
    ASSERT_EQ(ReadConfigFile(home.file("Config.txt"), written), ConfigReadResult::Read);
    // After the start the file and the settings in memory must agree.
    EXPECT_EQ(written, frame->GetConfig());
    EXPECT_EQ(written.equipment, "Zentor Archivon 2.3 or later + QBRK");
    // Not given in the file written above, so this value was filled in by the start.
    EXPECT_EQ(written.normalWidth, 640);
    EXPECT_GT(written.previewWidth, 0);
    frame->close();

    // Without Config.txt the start writes one with the default equipment.
    ASSERT_EQ(std::remove(home.file("Config.txt").c_str()), 0);
    auto second = MakeFrame();
    ASSERT_TRUE(second->RunStartupSequence());
    EXPECT_EQ(second->GetFilter()->GetEquipmentMode(), 0);
    ASSERT_EQ(ReadConfigFile(home.file("Config.txt"), written), ConfigReadResult::Read);
    EXPECT_EQ(written.equipment, "Zentor HNQ");
    second->close();
}

TEST_F(CaptureFrameTest, CloseWhileRecordingWaitsForTheStop)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->RunStartupSequence());
    platform::TrackerFilter* filter = frame->GetFilter();
    filter->SetRecordingFolder(home.path());
    // Room for the recording: 10 * 2^30 bytes, computed in 64 bits because the value does not fit
    // a 32-bit int.
    filter->SetFreeDiskBytes(int64_t(10) << 30);
    ASSERT_TRUE(WaitFor([&] { return filter->GetFrameFormat().has_value(); }));
    filter->StartRecording();
    ASSERT_TRUE(filter->IsRecording());
    frame->close();
    // Closing stops the recording at once but holds the close itself back; the window goes after
    // the stop has been dealt with.
    EXPECT_TRUE(frame->IsClosePending());
    EXPECT_FALSE(filter->IsRecording());
    ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
    EXPECT_FALSE(frame->IsClosePending());
    EXPECT_FALSE(frame->GetGraph()->IsRunning());
    // A close during a recording is a normal end with code 0, unlike the start without a camera.
    EXPECT_EQ(frame->GetExitCode(), 0);
}

}  // namespace
