// Arming and recording against the stand-in filter, driven frame by frame: the commands, the
// filter's reports as the frame would deliver them, the codes logged and the boxes shown.
#include "capture/model/RecordingControl.h"

#include "capture/model/CaptureConfig.h"
#include "framework/base/ZentLog.h"
#include "platform/MessageSink.h"
#include "platform/tracker/SyntheticCamera.h"
#include "tools/testsupport/FileSizeLimit.h"
#include "tools/testsupport/OwnDisk.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// Stores the filter's messages instead of handling them, so a test can look at the state between
// the moment something happens in the filter and the moment Pump tells the control about it.
struct PostedMessages : ITrackerNotifySink {
    std::vector<std::pair<int, intptr_t>> messages;
    void Post(int message, intptr_t wParam) override { messages.emplace_back(message, wParam); }
};

// The queries return fields that a test sets, and the commands count or store their calls. The
// defaults put nothing in the way of a start: a camera is there, no polygon is being drawn and the
// wizard is closed.
struct FakeFrame : IRecordingFrame {
    bool camera = true, polygon = false, wizard = false, shrunk = false;
    // The equipment name decides whether arming is offered; the tests that arm run with this one.
    std::string equipment = "Zentor HNQ";
    int locks = 0, unlocks = 0, selectionsCleared = 0, redraws = 0;
    std::vector<std::string> nextNames;
    std::vector<bool> backgrounds;
    bool HasCamera() const override { return camera; }
    bool IsCreatingPolygon() const override { return polygon; }
    bool IsWizardOpen() const override { return wizard; }
    bool IsShrunkLayout() const override { return shrunk; }
    const std::string& GetEquipment() const override { return equipment; }
    void LockSettingsPanes() override { ++locks; }
    void UnlockSettingsPanes() override { ++unlocks; }
    void ClearZoneSelection() override { ++selectionsCleared; }
    void ShowNextFileName(const std::string& name) override { nextNames.push_back(name); }
    void OnBackgroundReady(bool valid) override { backgrounds.push_back(valid); }
    void RedrawStatusBar() override { ++redraws; }
};

// True for a directory as well as a file; a failed stat of any kind gives false.
bool Exists(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0;
}

// Leaves an empty file, and empties one that is already there. A failed open is passed over in
// silence, so the test's own checks have to notice it.
void Touch(const std::string& path)
{
    if (FILE* f = std::fopen(path.c_str(), "w"))
        std::fclose(f);
}

// The filter fed by the synthetic camera, the control with a fake frame, boxes and log entries
// recorded.
class RecordingControlTest : public ::testing::Test {
public:
    // The tracker gets a function that returns the filter rather than the filter itself. The
    // notify sink is set before processing starts, so messages posted by the start are already
    // collected.
    RecordingControlTest() : tracker([this] { return &filter; }), control(tracker, frame), boxes(&sink)
    {
        ZentLog::Instance().Clear();
        ZentLog::Instance().SetEnabled(true);
        filter.Initialize();
        filter.SetNotifyWindow(&posted);
        filter.SetOutputDvt(true);  // both files
        filter.SetRecordingFolder(dir.path());
        // 10 GiB, far above what the takes need, so the disk reserve plays no part until a test
        // lowers the figure. The cast comes before the shift because 10 << 30 does not fit a
        // 32-bit int.
        filter.SetFreeDiskBytes(int64_t(10) << 30);
        // A fixed date keeps names and date checks independent of the day the test runs.
        filter.SetDateSource([] { return LocalDate {2026, 12, 17}; });
        filter.StartProcessing();
        // One frame goes through and its messages are delivered before the log position is noted,
        // so entries caused by the set-up stay out of what Logged returns.
        Feed(1);
        Pump();
        firstEntry = ZentLog::Instance().GetCounter();
    }

    // Time in these tests is the camera's: the filter is given the time stamp that comes with the
    // image, and 30 frames stand for one second. Messages posted on the way stay queued until
    // Pump.
    void Feed(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            int64_t ms = 0;
            camera.Grab(image, ms);
            filter.ProcessFrame(image, ms);
        }
    }
    // Delivers the filter's messages as the frame's event loop does, including those posted
    // while handling them.
    void Pump()
    {
        // Goes by index and asks for the size on each round because a handler may post again. That
        // can move the vector's storage, which would break iterators, and the new message has to
        // be reached in this same pass.
        for (size_t i = 0; i < posted.messages.size(); ++i) {
            // Copies the entry, since a reference into the vector could dangle once a handler
            // posts.
            const auto [message, w] = posted.messages[i];
            // A message that matches none of these branches is dropped without notice.
            if (message == WM_DVR_EVENT)
                control.OnDvrEvent(w);
            else if (message == WM_CLOCK_STATUS)
                control.OnClockStatus(w);
            else if (message == WM_REMOTE_IGNORED)
                control.OnRemoteIgnored(w);
            else if (message == WM_BACKGROUND_READY)
                control.OnBackgroundReady();
            else if (message == WM_FILE_NAME_CHANGED)
                control.OnFileNameChanged();
        }
        // Emptied after the loop, so the index stays valid while handlers append.
        posted.messages.clear();
    }
    // Code and text of every log store entry since the fixture was set up.
    std::vector<std::pair<std::string, std::string>> Logged() const
    {
        // Entry numbers start one above the noted position and run up to and including the
        // counter: with firstEntry 1 and a counter of 3, entries 2 and 3 are returned.
        const ZentLog& store = ZentLog::Instance();
        std::vector<std::pair<std::string, std::string>> out;
        for (int n = firstEntry + 1; n <= store.GetCounter(); ++n)
            out.emplace_back(store.GetCode(n), store.GetMessageText(n));
        return out;
    }
    // Keeps order and repeats, so comparing the whole list also proves that nothing else was
    // logged in between.
    std::vector<std::string> LoggedCodes() const
    {
        std::vector<std::string> out;
        for (const auto& [code, text] : Logged())
            out.push_back(code);
        return out;
    }
    // The texts of the boxes in the order they were shown; an empty list means the user saw none.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> out;
        for (const auto& b : sink.shown)
            out.push_back(b.text);
        return out;
    }
    // Moves the log mark forward and leaves the store as it is. Queued messages and the frame's
    // counters are untouched, so Pump has to run first, or entries from earlier steps turn up
    // after the clearing.
    void ClearLogsAndBoxes()
    {
        firstEntry = ZentLog::Instance().GetCounter();
        sink.shown.clear();
    }
    // The texts of a code logged since the fixture was set up (or last cleared).
    std::vector<std::string> TextsOf(const std::string& code) const
    {
        std::vector<std::string> out;
        for (const auto& [c, text] : Logged())
            if (c == code)
                out.push_back(text);
        return out;
    }

    // The order of these members matters, as they are built from top to bottom and destroyed in
    // reverse. The tracker uses the filter, the control uses the tracker and the frame, and the
    // scoped sink points at the recording one, so each stands below what it needs.
    testsupport::TempDir dir;
    PostedMessages posted;
    TrackerFilter filter;
    SyntheticCamera camera;
    RgbFrame image;
    FakeFrame frame;
    CDvrTracker tracker;
    CRecordingControl control;
    RecordingMessageSink sink;
    ScopedMessageSink boxes;
    int firstEntry = 0;
};

TEST_F(RecordingControlTest, LocalRecordingPausesResumesAndStops)
{
    // The lock, the path and the first two panes are checked before Pump: they have to be right
    // when the command returns, without waiting for a report from the filter.
    control.OnRecord();
    ASSERT_TRUE(filter.IsRecording());
    const std::string avi = dir.file("001.AVI");
    EXPECT_EQ(control.GetCurrentAviPath(), avi);
    EXPECT_EQ(frame.locks, 1);
    EXPECT_TRUE(control.Status().IsVisible(STATUS_DVR));
    EXPECT_TRUE(control.Status().IsVisible(STATUS_RATE));
    EXPECT_EQ(control.Status().Pane(STATUS_RATE).text, "30.0 fps");
    Pump();
    EXPECT_TRUE(control.Status().IsVisible(STATUS_PROGRESS));
    EXPECT_TRUE(control.Status().IsVisible(STATUS_FRAMES));
    EXPECT_FALSE(control.Status().IsVisible(STATUS_MESSAGE));

    // During a local take the user may pause or stop it, while arming and the commands meant for
    // an idle program are off.
    DvrCommandStates states = control.GetCommandStates();
    EXPECT_FALSE(states.armEnabled);
    EXPECT_TRUE(states.pauseEnabled);
    EXPECT_TRUE(states.stopEnabled);
    EXPECT_TRUE(states.recordChecked);
    EXPECT_FALSE(states.idleOnlyEnabled);

    Feed(30);
    // Pause is a toggle: the first call halts the take and the second one resumes it.
    control.OnPause();
    EXPECT_TRUE(filter.IsPaused());
    EXPECT_TRUE(control.GetCommandStates().pauseChecked);
    control.OnPause();
    EXPECT_FALSE(filter.IsPaused());
    Feed(30);
    // Stopping also takes effect before any message is delivered: the recording pane is gone and
    // the settings panes are unlocked once.
    control.OnStop();
    EXPECT_FALSE(filter.IsRecording());
    EXPECT_FALSE(control.Status().IsVisible(STATUS_DVR));
    EXPECT_EQ(frame.unlocks, 1);
    Pump();
    EXPECT_TRUE(control.Status().IsVisible(STATUS_MESSAGE));
    EXPECT_FALSE(control.Status().IsVisible(STATUS_PROGRESS));
    EXPECT_TRUE(Exists(avi));
    EXPECT_TRUE(Exists(dir.file("001.DVT")));
    // The frame may be told a name several times during a take, so the last one counts. It is 002
    // because 001 now exists.
    ASSERT_FALSE(frame.nextNames.empty());
    EXPECT_EQ(frame.nextNames.back(), "002");

    const auto logged = Logged();
    // Asserted, not just expected, because the lines below index into the list and a shorter one
    // would be read past its end. The start, pause and stop entries are at 1, 2 and 4; C144 at 3
    // is the resume.
    ASSERT_EQ(LoggedCodes(), (std::vector<std::string> {"C134", "C141", "C143", "C144", "C142"}));
    EXPECT_EQ(logged[1].second, "Recording \"" + avi + "\" started locally");
    EXPECT_EQ(logged[2].second, "Recording \"" + avi + "\" paused locally");
    EXPECT_EQ(logged[4].second, "Recording \"" + avi + "\" stopped locally (0 delayed / 0 dropped frame(s))");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RecordingControlTest, ArmedProgramRecordsWhileTheRemoteLineIsOn)
{
    // The armed state is held by the filter, the control and the status layout, and all three have
    // to follow the one command.
    control.OnArm();
    ASSERT_TRUE(filter.IsArmed());
    EXPECT_TRUE(control.IsArmed());
    EXPECT_EQ(frame.locks, 1);
    EXPECT_TRUE(control.Status().IsArmedLayout());
    EXPECT_TRUE(control.GetCommandStates().armChecked);
    EXPECT_FALSE(control.GetCommandStates().recordEnabled);

    // While armed, the line takes the place of the Record and Stop commands: raising it starts a
    // take and dropping it ends that take.
    filter.SetRemoteRecordLine(true);
    Pump();
    ASSERT_TRUE(filter.IsRecording());
    // Pause and Stop belong to the equipment while armed.
    EXPECT_FALSE(control.GetCommandStates().pauseEnabled);
    EXPECT_FALSE(control.GetCommandStates().stopEnabled);
    Feed(30);
    filter.SetRemoteRecordLine(false);
    Pump();
    EXPECT_FALSE(filter.IsRecording());
    EXPECT_TRUE(control.IsArmed());  // waits for the next remote start

    // A second rise starts file 002 without arming again.
    filter.SetRemoteRecordLine(true);
    Pump();
    EXPECT_EQ(control.GetCurrentAviPath(), dir.file("002.AVI"));
    filter.SetRemoteRecordLine(false);
    Pump();

    const auto logged = Logged();
    // C135 for arming comes once, then each take adds C134, C137 and C140: 1 + 2 x 3 = 7 entries.
    // Indexes 2 and 3 are the start and stop of the first take.
    ASSERT_EQ(LoggedCodes(),
              (std::vector<std::string> {"C135", "C134", "C137", "C140", "C134", "C137", "C140"}));
    EXPECT_EQ(logged[2].second, "Recording \"" + dir.file("001.AVI") + "\" started by external equipment");
    EXPECT_EQ(logged[3].second,
              "Recording \"" + dir.file("001.AVI") +
                  "\" stopped by external equipment (0 delayed / 0 dropped frame(s))");

    // Disarming hands back the number reserved for the next remote recording.
    const int reserved = filter.GetCurrentFileNumber();
    // The same command that armed the program disarms it. The file number has to be read before
    // this call, because the call lowers it by one.
    control.OnArm();
    EXPECT_FALSE(filter.IsArmed());
    EXPECT_FALSE(control.IsArmed());
    EXPECT_EQ(filter.GetCurrentFileNumber(), reserved - 1);
    EXPECT_EQ(LoggedCodes().back(), "C136");
    EXPECT_FALSE(control.Status().IsVisible(STATUS_DVR));
    EXPECT_TRUE(BoxTexts().empty());
}

// Runs both ways to start, arming and recording, against four obstacles, and expects one box and
// an unchanged state from each of the eight cases.
TEST_F(RecordingControlTest, RefusalsShowTheirBoxesAndChangeNothing)
{
    struct Case {
        const char* what;
        // Puts one obstacle in place. The lambdas reach the fixture through a plain reference,
        // which is why its members are public: protected ones could not be used that way from a
        // test class.
        std::function<void(RecordingControlTest&)> setUp;
        bool arm;
        std::string box;
    };
    // A folder that is not created anywhere in this test. The closing slash belongs to the
    // expected text, because the box repeats the folder as it was set.
    const std::string gone = dir.file("gone/");
    // The wording differs between arming and recording for the polygon, wizard and folder cases,
    // if only by "another folder" and "another one", so the whole text is compared.
    const Case cases[] = {
        {"polygon, arm", [](auto& t) { t.frame.polygon = true; }, true,
         "C905 Can not be armed for remote recording before arena definition is finished."},
        {"polygon, record", [](auto& t) { t.frame.polygon = true; }, false,
         "C905 Can not start recording before arena definition is finished"},
        {"wizard, arm", [](auto& t) { t.frame.wizard = true; }, true,
         "C914 Can not be armed for remote recording until Wizard is exited."},
        {"wizard, record", [](auto& t) { t.frame.wizard = true; }, false,
         "C915 Can not start recording until Wizard is exited."},
        {"no folder, arm", [](auto& t) { t.filter.SetRecordingFolder(t.dir.file("gone/")); }, true,
         "C900 Recording folder doesn't exist. Please choose another folder.\n" + gone},
        {"no folder, record", [](auto& t) { t.filter.SetRecordingFolder(t.dir.file("gone/")); }, false,
         "C900 Recording folder doesn't exist. Please choose another one.\n" + gone},
        {"no space, arm", [](auto& t) { t.filter.SetFreeDiskBytes(1000); }, true,
         "C162 Can not start recording due to low disk space."},
        {"no space, record", [](auto& t) { t.filter.SetFreeDiskBytes(1000); }, false,
         "C162 Can not start recording due to low disk space."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned in place because the control was built with this very object. It clears the
        // previous case's obstacle and sets the lock counters back to zero.
        frame = FakeFrame();
        filter.SetRecordingFolder(dir.path());
        filter.SetFreeDiskBytes(int64_t(10) << 30);
        c.setUp(*this);
        // Whatever the set-up itself posts is handled and cleared first, so the boxes and codes
        // compared below come from the command alone.
        Pump();
        ClearLogsAndBoxes();
        c.arm ? control.OnArm() : control.OnRecord();
        Pump();
        EXPECT_EQ(BoxTexts(), std::vector<std::string> {c.box});
        EXPECT_FALSE(filter.IsArmed());
        EXPECT_FALSE(filter.IsRecording());
        EXPECT_FALSE(control.IsArmed());
        // Holds whether the refusal comes before the panes are locked (0 and 0) or after (1 and
        // 1); what may not happen is that they stay locked.
        EXPECT_EQ(frame.locks, frame.unlocks);
        // Nothing is reported as started; the low-space refusal logs the file the start would
        // have written, though none was recorded before.
        if (c.box.rfind("C162", 0) == 0) {
            EXPECT_EQ(LoggedCodes(), (std::vector<std::string> {"C162", "C171"}));
            // The counter is the number of the last entry, C171, so one less is the C162 entry
            // that names the file.
            EXPECT_EQ(ZentLog::Instance().GetMessageText(ZentLog::Instance().GetCounter() - 1),
                      "Can not start recording \"" + dir.file("001.AVI") + "\" due to low disk space.");
        } else {
            EXPECT_TRUE(LoggedCodes().empty());
        }
    }
}

TEST_F(RecordingControlTest, DisarmingWorksWithAFullDiskOrALostFolder)
{
    control.OnArm();
    ASSERT_TRUE(control.IsArmed());
    // Either of these two would refuse an arm, as the refusal cases show. Disarming has to skip
    // those checks, or the user could not leave the armed mode.
    filter.SetFreeDiskBytes(1000);
    filter.SetRecordingFolder(dir.file("gone/"));
    Pump();
    ClearLogsAndBoxes();
    control.OnArm();
    EXPECT_FALSE(filter.IsArmed());
    EXPECT_FALSE(control.IsArmed());
    EXPECT_EQ(LoggedCodes(), std::vector<std::string> {"C136"});
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RecordingControlTest, ArmIsOfferedOnlyWhenTheEquipmentControlsCapture)
{
    // Arming means waiting for a start from outside, so it is not offered for equipment that the
    // program controls itself.
    for (const char* equipment : kEquipmentTypes) {
        frame.equipment = equipment;
        EXPECT_EQ(control.GetCommandStates().armEnabled, !IsEquipmentControlledByCapture(equipment))
            << equipment;
    }
    // Makes sure the rule has a name it applies to; with a function that returned false
    // throughout, the loop above could still pass.
    EXPECT_TRUE(IsEquipmentControlledByCapture("Other equipment controlled by Capture"));
    // Back to the fixture's equipment, so the checks below do not depend on the name the loop
    // ended with.
    frame.equipment = "Zentor HNQ";
    frame.camera = false;
    EXPECT_FALSE(control.GetCommandStates().armEnabled);
    EXPECT_FALSE(control.GetCommandStates().recordEnabled);
    frame.camera = true;
    // With neither kind of file to write, both ways to start are off although the camera is there
    // again.
    filter.SetOutputAvi(false);
    filter.SetOutputDvt(false);
    EXPECT_FALSE(control.GetCommandStates().armEnabled);
    EXPECT_FALSE(control.GetCommandStates().recordEnabled);
}

TEST_F(RecordingControlTest, NumberLimitRefusesTheStartAndUnlocks)
{
    // Takes up all the three-digit numbers. The names end in .avi while the recorder writes .AVI,
    // so the search for a free number has to ignore case.
    for (int n = 1; n <= 999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.avi", n);
        Touch(dir.file(name));
    }
    EXPECT_EQ(control.GetNextFileName(), "N/A");
    control.OnRecord();
    Pump();
    EXPECT_FALSE(filter.IsRecording());
    // The panes were locked before the missing number was noticed, so the refusal has to undo it.
    // More than one unlock does no harm, hence the check for at least one.
    EXPECT_EQ(frame.locks, 1);
    EXPECT_GE(frame.unlocks, 1);
    EXPECT_EQ(LoggedCodes(), std::vector<std::string> {"C161"});
    ASSERT_EQ(BoxTexts().size(), 1u);
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // "begins with". The rest of the box text is left open.
    EXPECT_EQ(BoxTexts()[0].rfind("C161 Can not start recording. File number can not exceed 999.", 0), 0u);
    EXPECT_EQ(frame.nextNames.back(), "N/A");
    EXPECT_FALSE(control.Status().IsVisible(STATUS_DVR));
}

TEST_F(RecordingControlTest, NextFileNameFollowsPrefixDateAndFreeNumbers)
{
    filter.SetDateSource([] { return LocalDate {2026, 12, 14}; });
    filter.SetFileNamePrefix("abc");
    // Format 1 writes month, day and year with two digits each: December 14, 2026 becomes 121426,
    // between the prefix and the number.
    filter.SetDatePrefixFormat(1);
    filter.SetFileNumber(5);
    for (const char* name : {"abc121426005.AVI", "abc121426006.dvt", "abc121426007.Avi"})
        Touch(dir.file(name));
    // The search starts at 5 and passes over 5, 6 and 7: a file of either kind takes its number,
    // in whatever case the extension is written.
    EXPECT_EQ(control.GetNextFileName(), "abc121426008");
    filter.SetFileNumber(0);  // the factory value counts as 1
    filter.SetDatePrefixFormat(0);
    // The files made above do not count here: without the date the candidate is abc001, and no
    // file has that name.
    EXPECT_EQ(control.GetNextFileName(), "abc001");
    // The prediction is the name the recording takes.
    control.OnRecord();
    EXPECT_EQ(control.GetCurrentAviPath(), dir.file("abc001.AVI"));
    control.OnStop();
}

TEST_F(RecordingControlTest, ClockLossOfTwoSecondsStopsTheRecording)
{
    control.OnRecord();
    Pump();
    Feed(30);
    ClearLogsAndBoxes();
    filter.SetClockPresent(false);
    Feed(59);  // 1.97 s
    // Delivered before the check, so a stop waiting in the queue would be seen here.
    Pump();
    EXPECT_TRUE(filter.IsRecording());
    // 59 + 2 = 61 frames make 2.03 s, just past the two seconds.
    Feed(2);
    Pump();
    EXPECT_FALSE(filter.IsRecording());
    EXPECT_FALSE(tracker.IsClockPresent());
    const auto logged = Logged();
    // The loss gives two entries, C130 for the clock and C131 for the file it cost, but a single
    // box.
    ASSERT_EQ(LoggedCodes(), (std::vector<std::string> {"C130", "C131"}));
    EXPECT_EQ(logged[1].second, "Recording \"" + dir.file("001.AVI") + "\" stopped due to loss of clock");
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].rfind("C130 RECORDING STOPPED AND/OR DISABLED!", 0), 0u);
    EXPECT_NE(BoxTexts()[0].find(std::string("contact Zentor at ") + kSupportAddress), std::string::npos);
    // Without a clock neither kind of start is offered; the first frame after its return brings
    // recording back.
    EXPECT_FALSE(control.GetCommandStates().recordEnabled);
    EXPECT_FALSE(control.GetCommandStates().armEnabled);

    filter.SetClockPresent(true);
    Feed(1);
    Pump();
    EXPECT_EQ(LoggedCodes().back(), "C132");
    EXPECT_TRUE(control.GetCommandStates().recordEnabled);
}

TEST_F(RecordingControlTest, ClockLossWhileArmedDisarms)
{
    control.OnArm();
    filter.SetRemoteRecordLine(true);
    Pump();
    ASSERT_TRUE(filter.IsRecording());
    filter.SetClockPresent(false);
    // 70 frames are 2.33 s, past the limit. The remote line is left on throughout, which is what
    // the second half of the test depends on.
    Feed(70);
    Pump();
    EXPECT_FALSE(control.IsArmed());
    EXPECT_FALSE(filter.IsArmed());
    EXPECT_FALSE(filter.IsRecording());
    // With the line still on, the clock's return finds the two out of synch.
    ClearLogsAndBoxes();
    filter.SetClockPresent(true);
    Feed(1);
    Pump();
    // The returning clock is logged first and the mismatch after it, and the mismatch alone brings
    // up a box.
    EXPECT_EQ(LoggedCodes(), (std::vector<std::string> {"C132", "C133"}));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].rfind("C133 External equipment and Vidarra Capture out of synch.", 0), 0u);
}

TEST_F(RecordingControlTest, RemoteCommandsWhileNotArmedAreReported)
{
    // Three changes of the lines, three reports in the same order. The codes are out of sequence
    // because C129 is the pause, which comes between start (C127) and stop (C128).
    filter.SetRemoteRecordLine(true);
    filter.SetRemotePauseLine(true);
    filter.SetRemoteRecordLine(false);
    Pump();
    EXPECT_FALSE(filter.IsRecording());
    EXPECT_EQ(LoggedCodes(), (std::vector<std::string> {"C127", "C129", "C128"}));
    ASSERT_EQ(BoxTexts().size(), 3u);
    // One text is compared in full, with its blanks before the line breaks; for the other two the
    // beginning is enough to tell them apart.
    EXPECT_EQ(BoxTexts()[0],
              "C127 Unexpected remote start command received and discarded. Vidarra Capture is not \n"
              "in armed mode so no actions are taken when receiving remote commands. Please check \n"
              "your experimental setup to ensure that video and/or neural data are not lost unexpectedly.");
    EXPECT_EQ(BoxTexts()[1].rfind("C129 Unexpected remote pause command", 0), 0u);
    EXPECT_EQ(BoxTexts()[2].rfind("C128 Unexpected remote stop command", 0), 0u);
}

TEST_F(RecordingControlTest, FilterReportsOfStopsAndDates)
{
    control.OnRecord();
    Pump();
    ClearLogsAndBoxes();
    // The events are handed straight to the control, and nothing has happened in the filter. So if
    // the recording ends, the control ended it. A change of date is logged and the take goes on.
    control.OnDvrEvent(DVR_EVENT_DATE_CHANGED);
    EXPECT_EQ(LoggedCodes(), std::vector<std::string> {"C167"});
    EXPECT_TRUE(filter.IsRecording());

    control.OnDvrEvent(DVR_EVENT_FAT32_LIMIT);
    EXPECT_EQ(LoggedCodes().back(), "C158");
    EXPECT_TRUE(filter.IsRecording());  // the filter's own stop follows

    ClearLogsAndBoxes();
    // Here the control itself has to stop the filter, which knows nothing of a low disk. C159
    // stands alone in the log: no entry for a stop by the user is added.
    control.OnDvrEvent(DVR_EVENT_LOW_DISK_STOP);
    Pump();
    EXPECT_FALSE(filter.IsRecording());
    EXPECT_EQ(LoggedCodes(), std::vector<std::string> {"C159"});
    EXPECT_EQ(BoxTexts(), std::vector<std::string> {"C159 Recording stopped due to low disk space."});
    EXPECT_GE(frame.unlocks, 1);
}

// Used where a text goes on with counts or other parts that the test leaves open.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Gives -1 when the path cannot be read, which tells a missing file from an empty one with size 0.
int64_t SizeOf(const std::string& path)
{
    struct stat st { };
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

const std::string kLowDiskBox = "C159 Recording stopped due to low disk space.";

// A take whose file cannot be written for another reason than a full disk (here a file-size
// limit) ends with C159 naming the file and the system's reason: a lab told of low disk space
// would look at a disk with room. The next take, ended at the disk reserve, is told as low disk
// space again.
TEST_F(RecordingControlTest, AStopForAFailedWriteTellsTheFileAndTheReason)
{
    control.OnRecord();
    ASSERT_TRUE(filter.IsRecording());
    // Some frames have to be in the file before its size is taken as the base for the limit.
    Feed(5);
    Pump();
    ClearLogsAndBoxes();
    const std::string avi = dir.file("001.AVI");
    {
        // Ten bytes of room are too few for another frame, so one of the next writes fails. The
        // limit lives in its own block and is gone before the messages are handled.
        testsupport::FileSizeLimit limit(SizeOf(avi) + 10);
        Feed(3);
    }
    Pump();
    EXPECT_FALSE(filter.IsRecording());
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string> {"C159 Recording stopped: the file \"" + avi +
                                        "\" cannot be written: File too large."});
    // The log names the file as the subject of the sentence, and the system's reason is followed
    // by the frame counts in brackets, so its start and the counts are checked apart.
    const std::vector<std::string> stopped = TextsOf("C159");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_TRUE(
        StartsWith(stopped[0], "Recording \"" + avi + "\" stopped: it cannot be written: File too large ("))
        << stopped[0];
    EXPECT_NE(stopped[0].find(" delayed / "), std::string::npos) << stopped[0];
    EXPECT_GE(frame.unlocks, 1);

    filter.SetOutputDvt(false);  // the video alone: the reserve ends the take
    ClearLogsAndBoxes();
    control.OnRecord();
    ASSERT_TRUE(filter.IsRecording());
    // The failed take keeps its number, so the new one is 002.
    const std::string next = dir.file("002.AVI");
    ASSERT_EQ(control.GetCurrentAviPath(), next);
    Feed(3);
    Pump();
    // One byte under the reserve ends the take by the filter's own count, with no write refused.
    // The box must then speak of low disk space and must not repeat the failure of the take
    // before.
    filter.SetFreeDiskBytes(TrackerFilter::kDefaultReserve - 1);
    Feed(1);
    Pump();
    EXPECT_FALSE(filter.IsRecording());
    EXPECT_EQ(BoxTexts(), std::vector<std::string> {kLowDiskBox});
    ASSERT_EQ(TextsOf("C159").size(), 1u);
    EXPECT_TRUE(StartsWith(TextsOf("C159")[0], "Recording \"" + next + "\" stopped due to low disk space ("))
        << TextsOf("C159")[0];

    // A limit set below the video's size leaves its whole frames where no index can reach them:
    // the file is kept as it is and told as cut, in the box and in the log.
    filter.SetFreeDiskBytes(int64_t(10) << 30);
    ClearLogsAndBoxes();
    control.OnRecord();
    ASSERT_TRUE(filter.IsRecording());
    const std::string third = dir.file("003.AVI");
    Feed(3);
    Pump();
    {
        testsupport::FileSizeLimit limit(1000);
        Feed(2);
    }
    Pump();
    EXPECT_FALSE(filter.IsRecording());
    // The same sentence is expected twice: as the second line of the box and as a log entry of its
    // own.
    const std::string cut = "The video file \"" + third +
        "\" is cut: it cannot be made whole: File too large. It is left as it is and opens as a recovered "
        "take.";
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string> {"C159 Recording stopped: the file \"" + third +
                                        "\" cannot be written: File too large.\n" + cut});
    // The first C159 entry tells of the stop, and the second one of the state the file is left in.
    ASSERT_EQ(TextsOf("C159").size(), 2u);
    EXPECT_EQ(TextsOf("C159")[1], cut);
}

// A disk that really fills during a take (the write refused with "No space left on device", the
// reserve not reached by the filter's count) is told as low disk space, as it always was.
TEST_F(RecordingControlTest, AFullDiskIsToldAsLowDiskSpace)
{
    const std::string disk = dir.file("disk");
    // The directory has to exist before a disk can be mounted on it.
    ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
    // The work on the small disk reports by number instead of by EXPECT, and the numbers are
    // spelled out in the message at the end. The fixture's 10 GiB still count as free, so the
    // reserve does not end the take first.
    const int result = testsupport::WithOwnDisk(disk, "1m", [&] {
        filter.SetRecordingFolder(disk + "/");
        control.OnRecord();
        if (!filter.IsRecording())
            return 1;
        // Feeds until a write has failed. The bound of 500 frames ends the loop even if none does,
        // and the next check then returns 2.
        for (int i = 0; i < 500 && filter.GetWriteFailure().path.empty(); ++i)
            Feed(1);
        Pump();
        // The failure has to be a full disk and no other error, or the wording checked below would
        // prove nothing.
        if (filter.GetWriteFailure().error != ENOSPC)
            return 2;
        if (filter.IsRecording() || BoxTexts() != std::vector<std::string> {kLowDiskBox})
            return 3;
        const std::vector<std::string> stopped = TextsOf("C159");
        if (stopped.size() != 1 ||
            !StartsWith(stopped[0], "Recording \"" + disk + "/001.AVI\" stopped due to low disk space ("))
            return 4;
        return 0;
    });
    // Mounting needs rights that a test machine may not give. That is no fault of the code under
    // test, so the test is skipped.
    if (result == testsupport::kNotPermitted)
        GTEST_SKIP() << "no right to mount a small disk here";
    EXPECT_EQ(result, 0)
        << "1: no take; 2: no write refused for space; 3: not stopped with the low disk box; "
           "4: not logged as low disk space";
}

TEST_F(RecordingControlTest, BackgroundReadyResetsTracking)
{
    // The request is met by the next frame, and its message then leads the control to tell the
    // frame that the background is valid.
    filter.CaptureBackground();
    Feed(1);
    Pump();
    EXPECT_EQ(frame.backgrounds, std::vector<bool> {true});
}

TEST_F(RecordingControlTest, StatusAfterAMinuteOfRecording)
{
    filter.SetRecordingRate(1);  // one written frame a second keeps the test quick
    control.OnRecord();
    Pump();
    // 1800 frames at 30 a second make one minute of camera time. The progress text counts that
    // time, not the frames written.
    Feed(30 * 60);
    // Two lost frames show as the second figure in "0 / 2 DFC", in red.
    filter.DropFrames(2);
    // The time is handed in, so the clock pane can be checked exactly: 14:05:09 is shown as
    // 02:05:09 PM.
    struct tm t { };
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    control.RefreshStatus(t);
    const CStatusModel& s = control.Status();
    EXPECT_EQ(s.Pane(STATUS_DVR).text, "Recording 001.AVI");
    // The size and the minutes left depend on how well the frames compress, so only the fixed
    // parts are compared. The 10.0 GB are the fixture's 10 GiB of free space.
    const std::string progress = s.Pane(STATUS_PROGRESS).text;
    EXPECT_EQ(progress.rfind("00:01:00 (", 0), 0u) << progress;
    EXPECT_NE(progress.find(" MB) recorded - est. "), std::string::npos) << progress;
    EXPECT_NE(progress.find(" min (10.0 GB) remaining"), std::string::npos) << progress;
    EXPECT_EQ(s.Pane(STATUS_FRAMES).text, "0 / 2 DFC");
    EXPECT_TRUE(s.Pane(STATUS_FRAMES).red);
    // The camera's rate, which stays at 30 although one frame a second is written.
    EXPECT_EQ(s.Pane(STATUS_FPS).text, "30.0 fps");
    EXPECT_FALSE(s.Pane(STATUS_FPS).red);
    EXPECT_EQ(s.Pane(STATUS_CLOCK).text, "02:05:09 PM");
    EXPECT_EQ(s.GetBitmap(), IDB_RECORDING);
    EXPECT_TRUE(s.IsBarShown());
    EXPECT_EQ(s.GetPercent(), 0);  // a minute against hours of room
    control.OnStop();
}

TEST_F(RecordingControlTest, TooLargeObjectsDisableRecordingUntilTheyShrink)
{
    // The flag takes effect with the next frame, and the control learns of it when the message is
    // delivered, so both steps come before the checks.
    filter.SetAreaTooLarge(true);
    Feed(1);
    Pump();
    EXPECT_FALSE(tracker.IsRecordingEnabled());
    EXPECT_FALSE(control.GetCommandStates().recordEnabled);
    EXPECT_FALSE(control.GetCommandStates().armEnabled);
    struct tm t { };
    control.RefreshStatus(t);
    EXPECT_EQ(control.Status().Pane(STATUS_MESSAGE).text, kRecordingDisabledText);
    EXPECT_TRUE(control.Status().Pane(STATUS_MESSAGE).red);

    // Clearing the flag needs the same two steps. The message pane changes its text when the
    // status is refreshed.
    filter.SetAreaTooLarge(false);
    Feed(1);
    Pump();
    EXPECT_TRUE(control.GetCommandStates().recordEnabled);
    control.RefreshStatus(t);
    EXPECT_EQ(control.Status().Pane(STATUS_MESSAGE).text, kRecordingEnabledText);
}

TEST_F(RecordingControlTest, TrackerModeReachesTheFilter)
{
    // Ends with 0, so the filter's mode is known when the value 7 is tried below.
    for (int mode : {1, 2, 3, 0}) {
        tracker.SetMode(mode);
        EXPECT_EQ(tracker.GetMode(), mode);
        EXPECT_EQ(filter.GetTrackerMode(), mode);
    }
    tracker.SetMode(7);  // kept, but the filter stays as it was
    EXPECT_EQ(tracker.GetMode(), 7);
    EXPECT_EQ(filter.GetTrackerMode(), 0);
}

}  // namespace
