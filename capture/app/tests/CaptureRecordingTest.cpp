// Recording through the capture frame's own commands with the synthetic camera: the DVR
// commands' states, the files, the filter's reports reaching the status bar, and the folder and
// equipment choices.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/CapturePanes.h"
#include "capture/ui/SettingsPane.h"
#include "framework/widgets/MessagesPane.h"
#include "framework/widgets/PropertyGrid.h"
#include "tools/testsupport/FileSizeLimit.h"
#include "tools/testsupport/Screenshot.h"
#include "video/AviReader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

struct FixedClock : CaptureClock {
    LocalDateTime Now() const override { return {2026, 12, 17, 14, 5, 9, 0}; }
};

// A clock the test moves on: the day, and the minute of that day.
struct SettableClock : CaptureClock {
    std::atomic<int> day {17};
    std::atomic<int> minute {23 * 60 + 59};
    LocalDateTime Now() const override { return {2026, 12, day, minute / 60, minute % 60, 30, 0}; }
};

// The message texts of a code in the log store, oldest first.
std::vector<std::string> TextsOf(const char* code)
{
    std::vector<std::string> out;
    const ZentLog& log = ZentLog::Instance();
    for (int i = 0; i <= log.GetCounter(); ++i) {
        if (log.GetCode(i) == code)
            out.push_back(log.GetMessageText(i));
    }
    return out;
}

using capturetest::PaneRows;
using capturetest::StoreCodes;

bool PaneShows(CMainFrame& frame, const std::string& row)
{
    const std::vector<std::string> rows = PaneRows(frame);
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// The messages pane's newest row lies within its visible part.
bool PaneShowsNewestRow(CMainFrame& frame)
{
    auto* pane = dynamic_cast<CMessagesPane*>(frame.FindPane(IDP_CAPTURE_MESSAGES));
    CLogMessagesCtl* ctl = pane ? pane->GetControl() : nullptr;
    if (!ctl || ctl->Model()->rowCount() == 0)
        return false;
    const QRect row = ctl->visualRect(ctl->Model()->index(ctl->Model()->rowCount() - 1, 0));
    return !row.isEmpty() && ctl->viewport()->rect().contains(row);
}

// Recordings wait for the camera's frames and the files' first seconds: more time than the default.
template <typename Pred> bool WaitFor(Pred pred) { return capturetest::WaitFor(pred, 10000); }

bool Has(const std::vector<std::string>& codes, const char* code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

class CaptureRecordingTest : public capturetest::CaptureFrameFixture {
protected:
    CaptureRecordingTest() { std::filesystem::create_directories(folder); }

    std::unique_ptr<CMainFrame> MakeFrame(std::shared_ptr<CaptureClock> clock = std::make_shared<FixedClock>())
    {
        CMainFrame::Services s = Services();
        s.clock = std::move(clock);
        auto frame = StartFrame(s, QSize(1100, 700));
        frame->OnDataFoldersChosen(folder, "");
        frame->GetFilter()->SetFreeDiskBytes(int64_t(10) << 30);
        frame->GetFilter()->SetOutputDvt(true);  // both files, as most labs record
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

TEST_F(CaptureRecordingTest, ArmedStatusNamesTheFileTheNextStartWrites)
{
    // 001 is there already (recorded on another day, or copied back from the archive).
    std::ofstream(folder + "001.AVI") << "old";
    std::ofstream(folder + "001.DVT") << "old";
    auto frame = MakeFrame();
    platform::TrackerFilter* filter = frame->GetFilter();
    ASSERT_TRUE(filter->GetOutputAvi());
    CCaptureStatusBar* bar = frame->GetCaptureStatusBar();
    frame->GetCommandTable().Execute(ID_DVR_ARM);
    ASSERT_TRUE(frame->IsArmed());
    frame->RefreshStatus();
    EXPECT_EQ(bar->TextPane(STATUS_DVR)->GetText(), QStringLiteral("Ready to record 002.AVI"));
    EXPECT_EQ(frame->GetNextFileName(), "002");

    // A recording from the equipment's line takes that name; the next one is shown after it.
    filter->SetRemoteRecordLine(true);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C137"); }));
    frame->RefreshStatus();
    EXPECT_EQ(bar->TextPane(STATUS_DVR)->GetText(), QStringLiteral("Recording 002.AVI"));
    filter->SetRemoteRecordLine(false);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C140"); }));
    frame->RefreshStatus();
    EXPECT_EQ(bar->TextPane(STATUS_DVR)->GetText(), QStringLiteral("Ready to record 003.AVI"));
    // The stop's log line names the file that was recorded.
    const ZentLog& log = ZentLog::Instance();
    bool named = false;
    for (int i = 0; i <= log.GetCounter(); ++i)
        named = named || (log.GetCode(i) == "C140" && log.GetMessageText(i).find("002.AVI") != std::string::npos);
    EXPECT_TRUE(named);
    frame->GetCommandTable().Execute(ID_DVR_ARM);
    EXPECT_FALSE(frame->IsArmed());
    frame->close();
}

TEST_F(CaptureRecordingTest, ChangingOnlyTheDateFormatIsNoDateChange)
{
    platform::LocalDate today {2026, 12, 17};
    auto frame = MakeFrame();
    platform::TrackerFilter* filter = frame->GetFilter();
    filter->SetDateSource([&today] { return today; });
    auto recordOnce = [&] {
        frame->GetCommandTable().Execute(ID_DVR_RECORD);
        ASSERT_TRUE(filter->IsRecording());
        frame->GetCommandTable().Execute(ID_DVR_STOP);
        // The filter's reports of the start and the stop are handled.
        capturetest::WaitFor([] { return false; }, 300);
    };
    recordOnce();
    ZentLog::Instance().Clear();
    // The settings pane's "Date" choice, as the user changes it.
    filter->SetDatePrefixFormat(1);
    recordOnce();
    EXPECT_TRUE(Has(StoreCodes(), "C141"));
    EXPECT_FALSE(Has(StoreCodes(), "C167"));
    // A local start numbers from the FileNum setting again, under the new name.
    EXPECT_TRUE(std::filesystem::exists(folder + "121726001.AVI"));
    // A new day does restart the numbering, and says so.
    today = {2026, 12, 18};
    frame->GetCommandTable().Execute(ID_DVR_RECORD);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C167"); }));
    frame->GetCommandTable().Execute(ID_DVR_STOP);
    EXPECT_TRUE(std::filesystem::exists(folder + "121826001.AVI"));
    EXPECT_TRUE(Has(StoreCodes(), "C141"));
    frame->close();
}

// The disk fills during a take with both files: the AVI closes at the reserve, the DVT goes on,
// and when a DVT line cannot be written (here past a file-size limit) the take ends with C159 and
// its box, both naming the DVT and the system's reason, the status bar no longer says
// "Recording", and the DVT ends with its last whole line.
TEST_F(CaptureRecordingTest, AFailedDvtWriteEndsTheTakeNamingTheFileAndTheReason)
{
    auto frame = MakeFrame();
    platform::TrackerFilter* filter = frame->GetFilter();
    ASSERT_TRUE(filter->GetOutputDvt());
    frame->GetCommandTable().Execute(ID_DVR_RECORD);
    ASSERT_TRUE(filter->IsRecording());
    ASSERT_TRUE(WaitFor([&] { return filter->GetRecordedSeconds() >= 0.3; }));
    filter->SetFreeDiskBytes(platform::TrackerFilter::kDefaultReserve - 1);
    ASSERT_TRUE(WaitFor([&] { return !filter->IsAviActive(); }));
    const std::string dvt = folder + "001.DVT";
    const auto grown = std::filesystem::file_size(dvt) + 60;
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::file_size(dvt) > grown; }));
    {
        testsupport::FileSizeLimit full(static_cast<int64_t>(std::filesystem::file_size(dvt)) + 10);
        ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C159"); }));
    }
    ASSERT_TRUE(WaitFor([&] { return !filter->IsRecording(); }));
    const std::vector<std::string> c159 = TextsOf("C159");
    ASSERT_EQ(c159.size(), 1u);
    const std::string logged = "Recording \"" + dvt + "\" stopped: it cannot be written: File too large (";
    EXPECT_EQ(c159[0].rfind(logged, 0), 0u) << c159[0];
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "C159 Recording stopped: the file \"" + dvt + "\" cannot be written: File too large.");
    frame->RefreshStatus();
    CCaptureStatusBar* bar = frame->GetCaptureStatusBar();
    EXPECT_FALSE(bar->Pane(STATUS_DVR)->isVisible());
    EXPECT_FALSE(bar->Pane(STATUS_PROGRESS)->isVisible());
    EXPECT_TRUE(Enabled(*frame, ID_DVR_RECORD));
    std::ifstream in(dvt, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    frame->close();
}

// The disk falls under the reserve during a take with both files: the video ends while the DVT
// goes on, and the lab reads so in the messages pane and the capture log, not only in the status
// bar; the take's later stop is told as before.
TEST_F(CaptureRecordingTest, AVideoEndedForLowSpaceIsLoggedAndShownWhileTheTakeGoesOn)
{
    auto frame = MakeFrame();
    frame->OnShowPane(IDP_CAPTURE_MESSAGES);
    platform::TrackerFilter* filter = frame->GetFilter();
    frame->GetCommandTable().Execute(ID_DVR_RECORD);
    ASSERT_TRUE(filter->IsRecording());
    ASSERT_TRUE(WaitFor([&] { return filter->GetRecordedSeconds() >= 0.3; }));
    filter->SetFreeDiskBytes(platform::TrackerFilter::kDefaultReserve - 1);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C170"); }));
    EXPECT_TRUE(filter->IsRecording());
    EXPECT_TRUE(filter->IsDvtActive());
    const int frames = filter->GetAviFrameCount();
    EXPECT_GT(frames, 0);
    const std::string text = "Video file \"" + folder + "001.AVI\" ended after " + std::to_string(frames) +
        " frame(s) due to low disk space; recording goes on in \"" + folder + "001.DVT\" without video";
    EXPECT_EQ(TextsOf("C170"), std::vector<std::string> {text});
    EXPECT_TRUE(WaitFor([&] { return PaneShows(*frame, "C170 " + text); }));
    EXPECT_TRUE(PaneShowsNewestRow(*frame));
    EXPECT_NE(testsupport::ReadFileBytes(home.file("VDXCaptureLog1.txt")).find("\tC170\t" + text + "\n"),
              std::string::npos);
    EXPECT_TRUE(sink.shown.empty());
    frame->RefreshStatus();
    EXPECT_EQ(frame->GetCaptureStatusBar()->TextPane(STATUS_PROGRESS)->GetText(),
              QStringLiteral("No free space - Video recording disabled"));
    frame->GetCommandTable().Execute(ID_DVR_STOP);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C142"); }));
    EXPECT_EQ(TextsOf("C170").size(), 1u);
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(folder + "001.AVI", info), AVI_OPEN_OK);
    EXPECT_EQ(info.frameCount, frames);
    frame->close();
}

// The take's folder swapped for another of the same name (a disk unmounted under it, a folder
// renamed and made again): the take's files can no longer be reached, so the take ends as for a
// lost folder instead of recording on into nowhere.
TEST_F(CaptureRecordingTest, AFolderReplacedDuringATakeEndsItAsALostFolder)
{
    auto frame = MakeFrame();
    frame->OnShowPane(IDP_CAPTURE_MESSAGES);
    platform::TrackerFilter* filter = frame->GetFilter();
    frame->GetCommandTable().Execute(ID_DVR_RECORD);
    ASSERT_TRUE(WaitFor([&] { return filter->GetRecordedSeconds() >= 0.3; }));
    const std::string away = home.path() + "rec.away";
    std::filesystem::rename(folder, away);
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C168"); }));
    ASSERT_TRUE(WaitFor([&] { return !filter->IsRecording(); }));
    EXPECT_FALSE(Has(StoreCodes(), "C159"));
    const std::string text = "Recording \"" + folder + "001.AVI\" stopped since the recording folder \"" +
        folder + "\" is missing or can not be written";
    ASSERT_EQ(TextsOf("C168").size(), 1u);
    EXPECT_EQ(TextsOf("C168")[0].substr(0, text.size()), text);
    EXPECT_TRUE(WaitFor([&] { return PaneShows(*frame, "C168 " + TextsOf("C168")[0]); }));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "C168 Recording stopped since the recording folder \"" + folder + "\" is missing or can not be written.");
    // What was written before is whole in the folder it went to.
    AviReader reader;
    AviFileInfo info;
    EXPECT_EQ(reader.OpenAviFile(away + "/001.AVI", info), AVI_OPEN_OK);
    frame->close();
}

// A take stopped or paused soon after its folder was swapped for another of the same name (as a
// lazily unmounted disk leaves it), before the filter's next look at the names: it ends as a lost
// folder with its box, never as a plain stop; a paused take is told while it waits.
TEST_F(CaptureRecordingTest, AStopOrAPauseSoonAfterTheFolderLeftEndsAsALostFolder)
{
    struct Case {
        const char* what;
        bool remote;
        bool pause;
        bool stop;
    };
    const Case cases[] = {
        {"stopped at once", false, false, true},
        {"paused, stopped at once", false, true, true},
        {"paused, told while paused", false, true, false},
        {"stopped by the equipment", true, false, true},
    };
    const std::string away = home.path() + "rec.away";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZentLog::Instance().Clear();
        std::filesystem::remove_all(away);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto frame = MakeFrame();
        platform::TrackerFilter* filter = frame->GetFilter();
        if (c.remote) {
            frame->GetCommandTable().Execute(ID_DVR_ARM);
            filter->SetRemoteRecordLine(true);
        } else {
            frame->GetCommandTable().Execute(ID_DVR_RECORD);
        }
        ASSERT_TRUE(WaitFor([&] { return filter->GetRecordedSeconds() >= 0.3; }));
        if (c.pause)
            frame->GetCommandTable().Execute(ID_DVR_PAUSE);
        sink.shown.clear();
        std::filesystem::rename(folder, away);
        std::filesystem::create_directories(folder);
        if (c.stop && c.remote)
            filter->SetRemoteRecordLine(false);
        else if (c.stop)
            frame->GetCommandTable().Execute(ID_DVR_STOP);
        ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C168"); }));
        ASSERT_TRUE(WaitFor([&] { return !filter->IsRecording() && !sink.shown.empty(); }));
        QApplication::processEvents();
        EXPECT_FALSE(Has(StoreCodes(), "C142"));
        EXPECT_FALSE(Has(StoreCodes(), "C140"));
        ASSERT_EQ(TextsOf("C168").size(), 1u);
        EXPECT_EQ(TextsOf("C168")[0].rfind("Recording \"" + folder + "001.AVI\" stopped since the recording folder", 0),
                  0u)
            << TextsOf("C168")[0];
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text,
                  "C168 Recording stopped since the recording folder \"" + folder + "\" is missing or can not be written.");
        EXPECT_FALSE(frame->IsArmed());
        // What was written is whole where it went.
        AviReader reader;
        AviFileInfo info;
        EXPECT_EQ(reader.OpenAviFile(away + "/001.AVI", info), AVI_OPEN_OK);
        frame->close();
    }
}

// The equipment's start refused by the filter for low disk space: the capture log says that a
// start was refused, beside how much space there is.
TEST_F(CaptureRecordingTest, AnArmedStartRefusedForLowSpaceIsInTheCaptureLog)
{
    auto frame = MakeFrame();
    frame->GetCommandTable().Execute(ID_DVR_ARM);
    ASSERT_TRUE(frame->IsArmed());
    frame->GetFilter()->SetFreeDiskBytes(1000);
    sink.shown.clear();
    frame->GetFilter()->SetRemoteRecordLine(true);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C171") && !sink.shown.empty(); }));
    EXPECT_EQ(sink.shown[0].text, "C162 Can not start recording due to low disk space.");
    EXPECT_EQ(TextsOf("C162"), std::vector<std::string> {"Can not start recording due to low disk space."});
    const std::string log = testsupport::ReadFileBytes(home.file("VDXCaptureLog1.txt"));
    const size_t refusal = log.find("\tC162\tCan not start recording due to low disk space.\n");
    ASSERT_NE(refusal, std::string::npos) << log;
    EXPECT_NE(log.find("\tC171\t", refusal), std::string::npos) << log;
    EXPECT_FALSE(frame->IsArmed());
    frame->GetFilter()->SetRemoteRecordLine(false);
    frame->close();
}

// Where the folder is to blame, the message says so and names it: deleted during a take; missing
// or not writable at Record and Arm; deleted while armed, then started by the equipment.
TEST_F(CaptureRecordingTest, AMissingOrUnwritableFolderIsNamedInsteadOfTheDisk)
{
    {
        auto frame = MakeFrame();
        platform::TrackerFilter* filter = frame->GetFilter();
        frame->GetCommandTable().Execute(ID_DVR_RECORD);
        ASSERT_TRUE(WaitFor([&] { return filter->GetRecordedSeconds() >= 0.3; }));
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C168"); }));
        ASSERT_TRUE(WaitFor([&] { return !filter->IsRecording(); }));
        EXPECT_FALSE(Has(StoreCodes(), "C159"));
        EXPECT_NE(TextsOf("C168")[0].find("\"" + folder + "\""), std::string::npos) << TextsOf("C168")[0];
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text,
                  "C168 Recording stopped since the recording folder \"" + folder +
                      "\" is missing or can not be written.");
        frame->close();
    }
    const std::string unwritable = "/proc/self/";
    const std::string refusedBox = "C169 Can not start recording since the recording folder \"" + unwritable +
        "\" is missing or can not be written. Please choose another folder.";
    struct Case {
        const char* what;
        bool missing;  // else not writable
        int command;
        const char* box;  // followed by the folder; null: refusedBox
    };
    const Case cases[] = {
        {"missing, Record", true, ID_DVR_RECORD, "C900 Recording folder doesn't exist. Please choose another one.\n"},
        {"missing, Arm", true, ID_DVR_ARM, "C900 Recording folder doesn't exist. Please choose another folder.\n"},
        {"not writable, Record", false, ID_DVR_RECORD, nullptr},
        {"not writable, Arm", false, ID_DVR_ARM, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZentLog::Instance().Clear();
        std::filesystem::create_directories(folder);
        auto frame = MakeFrame();
        if (c.missing)
            std::filesystem::remove_all(folder);
        else
            frame->OnDataFoldersChosen(unwritable, "");
        sink.shown.clear();
        frame->GetCommandTable().Execute(c.command);
        EXPECT_FALSE(frame->GetFilter()->IsRecording());
        EXPECT_FALSE(frame->IsArmed());
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text, c.box ? c.box + folder : refusedBox);
        EXPECT_FALSE(Has(StoreCodes(), "C162"));
        frame->close();
    }
    // Armed, then the folder goes; the equipment's start names the folder instead of C160.
    ZentLog::Instance().Clear();
    std::filesystem::create_directories(folder);
    auto frame = MakeFrame();
    frame->GetCommandTable().Execute(ID_DVR_ARM);
    ASSERT_TRUE(frame->IsArmed());
    std::filesystem::remove_all(folder);
    sink.shown.clear();
    frame->GetFilter()->SetRemoteRecordLine(true);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C169"); }));
    EXPECT_FALSE(Has(StoreCodes(), "C160"));
    ASSERT_TRUE(WaitFor([&] { return !sink.shown.empty(); }));
    EXPECT_EQ(sink.shown[0].text, "C169 Can not start recording since the recording folder \"" + folder +
                                      "\" is missing or can not be written. Please choose another folder.");
    EXPECT_FALSE(frame->IsArmed());
    frame->GetFilter()->SetRemoteRecordLine(false);
    frame->close();
}

// A start refused for low disk space names the file it would have written, not the last take's.
TEST_F(CaptureRecordingTest, ALowDiskRefusalNamesTheNextFile)
{
    auto frame = MakeFrame();
    platform::TrackerFilter* filter = frame->GetFilter();
    frame->GetCommandTable().Execute(ID_DVR_RECORD);
    ASSERT_TRUE(filter->IsRecording());
    frame->GetCommandTable().Execute(ID_DVR_STOP);
    ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C142"); }));
    filter->SetFreeDiskBytes(1000);
    for (int command : {ID_DVR_RECORD, ID_DVR_ARM}) {
        sink.shown.clear();
        frame->GetCommandTable().Execute(command);
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text, "C162 Can not start recording due to low disk space.");
    }
    const std::vector<std::string> c162 = TextsOf("C162");
    const std::string want = "Can not start recording \"" + folder + "002.AVI\" due to low disk space.";
    EXPECT_EQ(c162, (std::vector<std::string> {want, want}));
    // With each refusal, how much there is and how much a take needs.
    const std::string space = "1.0 KB of disk space free on the recording drive; recording needs at least 100.0 MB";
    EXPECT_EQ(TextsOf("C171"), (std::vector<std::string> {space, space}));
    EXPECT_NE(testsupport::ReadFileBytes(home.file("VDXCaptureLog1.txt")).find("\tC171\t" + space + "\n"),
              std::string::npos);
    frame->close();
}

// Across midnight with dated names: C102 brings the new day's first name to "Next Available"
// before any take; the new day's first take is 001 (C167) and the next one 002.
TEST_F(CaptureRecordingTest, FileNumbersAcrossMidnight)
{
    auto clock = std::make_shared<SettableClock>();
    auto frame = MakeFrame(clock);
    platform::TrackerFilter* filter = frame->GetFilter();
    frame->OnShowPane(IDP_CAPTURE_PROPERTIES);
    ASSERT_NE(CPropWnd::Instance(), nullptr);
    filter->SetFileNamePrefix("ab");
    filter->SetDatePrefixFormat(1);
    filter->SetFileNumber(5);
    auto next = [] { return CPropWnd::Instance()->FindItem(PROP_NEXT_AVAILABLE)->GetValue().toStdString(); };
    auto take = [&] {
        frame->GetCommandTable().Execute(ID_DVR_RECORD);
        EXPECT_TRUE(filter->IsRecording());
        const std::string name = filter->GetCurrentAviTitle();
        frame->GetCommandTable().Execute(ID_DVR_STOP);
        capturetest::WaitFor([] { return false; }, 300);
        return name;
    };
    EXPECT_EQ(take(), "ab121726005.AVI");
    EXPECT_EQ(next(), "ab121726006");
    clock->day = 18;
    clock->minute = 0;
    frame->CheckDateChange();
    EXPECT_TRUE(Has(StoreCodes(), "C102"));
    EXPECT_EQ(next(), "ab121826001");
    EXPECT_EQ(take(), "ab121826001.AVI");
    EXPECT_TRUE(Has(StoreCodes(), "C167"));
    EXPECT_EQ(next(), "ab121826002");
    // The Number item shows the number the new day put back.
    EXPECT_EQ(CPropWnd::Instance()->FindItem(PROP_NUMBER)->GetValue(), QStringLiteral("001"));
    EXPECT_EQ(take(), "ab121826002.AVI");
    frame->close();
}

// A new user: no Config.txt, or one whose recording folder is blank. The data folder in the
// home folder is made and used, so arming and recording work at once.
TEST_F(CaptureRecordingTest, AFirstStartRecordsIntoTheDataFolderAtOnce)
{
    for (const bool withConfig : {false, true}) {
        SCOPED_TRACE(withConfig ? "blank Recording Dir" : "no Config.txt");
        const std::string data = home.path() + "ZentorData/";
        std::filesystem::remove_all(data);
        std::filesystem::remove(home.file("Config.txt"));
        if (withConfig) {
            ASSERT_TRUE(testsupport::WriteFileBytes(home.file("Config.txt"),
                                                    "Version=2\nEquipment=Zentor HNQ\nRecording Dir=  \n"));
        }
        sink.shown.clear();
        auto frame = StartFrame(QSize(1100, 700));
        platform::TrackerFilter* filter = frame->GetFilter();
        EXPECT_TRUE(std::filesystem::is_directory(data));
        EXPECT_EQ(frame->GetConfig().recordingFolder, data);
        EXPECT_EQ(filter->GetRecordingFolder(), data);
        CaptureConfig written;
        ASSERT_EQ(ReadConfigFile(home.file("Config.txt"), written), ConfigReadResult::Read);
        EXPECT_EQ(written.recordingFolder, data);

        filter->SetFreeDiskBytes(int64_t(10) << 30);
        ASSERT_TRUE(WaitFor([&] { return filter->GetFrameFormat().has_value(); }));
        ASSERT_TRUE(Enabled(*frame, ID_DVR_ARM));
        frame->GetCommandTable().Execute(ID_DVR_ARM);
        EXPECT_TRUE(sink.shown.empty()) << (sink.shown.empty() ? "" : sink.shown[0].text);
        ASSERT_TRUE(frame->IsArmed());
        filter->SetRemoteRecordLine(true);
        ASSERT_TRUE(WaitFor([&] { return filter->GetRecordedSeconds() >= 0.5; }));
        filter->SetRemoteRecordLine(false);
        ASSERT_TRUE(WaitFor([&] { return Has(StoreCodes(), "C140"); }));
        frame->GetCommandTable().Execute(ID_DVR_ARM);
        EXPECT_GT(std::filesystem::file_size(data + "001.AVI"), 0u);
        frame->close();
        ZentLog::Instance().Clear();
    }
}

TEST_F(CaptureRecordingTest, AThemeChangeRecoloursTheStatusPanes)
{
    auto frame = MakeFrame();
    CCaptureStatusBar* bar = frame->GetCaptureStatusBar();
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    struct Case {
        int command;
        bool vista;
    };
    for (const Case c : {Case {ID_THEME_ZENTOR_BLUE_VISTA, true}, Case {ID_THEME_ICY_GREY, false},
                         Case {ID_THEME_ZENTOR_BLUE_VISTA, true}, Case {ID_THEME_ZENTOR_BLUE, false}}) {
        SCOPED_TRACE(c.command);
        frame->GetCommandTable().Execute(c.command);
        // Vista's colour is its own paint's; the other two take the system's button face.
        const QColor expected = c.vista ? frame->palette().color(QPalette::Window) : buttonFace;
        for (int pane : {STATUS_DVR, STATUS_MESSAGE, STATUS_CLOCK})
            EXPECT_EQ(bar->TextPane(pane)->GetBackgroundColor(), expected) << pane;
    }
    ASSERT_NE(frame->palette().color(QPalette::Window), buttonFace);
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
