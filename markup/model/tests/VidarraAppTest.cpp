/*
 * Exercises the application object from start-up to exit: settings kept in the key store, the time
 * window and current frame, temporary undo files, file type registration, and opening projects.
 * Each test runs in its own folder, and the sink and frame helpers of the fixture record messages,
 * hints and player calls instead of showing anything. Settings tests write with one application
 * object or directly to the store and read back with another object or the same one. Start-up
 * tests replace the window and document steps with SeamLog callbacks and check the order in which
 * InitInstance and ExitInstance use them.
 */
#include "framework/base/ZentLog.h"
#include "markup/model/tests/MarkupTestSupport.h"
#include "platform/VersionRecord.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using markuptest::AddFrames;
using markuptest::Isolated;
using platform::Registry;
using platform::RegRoot;
namespace fs = std::filesystem;

namespace {

// The parent of the values that are stored under General; tests use it to plant a value before
// loading or to look at one after saving.
const std::string kGeneral = "Software\\Zentor Inc\\Vidarra Markup\\General";

// Isolated supplies the test's folder, the message sink and the recording frame that the tests use
// by name.
class VidarraAppTest : public ::testing::Test, public Isolated { };

// Every stored field, changed away from its default.
void ChangeEverything(CVidarraApp& app, const std::string& dir)
{
    // Must be kept in step with ExpectSameSettings: a setting changed here but not compared there
    // could be lost in the store without a failure.
    app.m_vkjDir = dir + "projects";
    app.m_vidDir = dir + "videos";
    app.m_neuralDir = dir + "neural";
    app.m_useLastDir = false;
    app.m_fileSaveBehavior = 3;
    // Fractions such as 0.064 and 30000.5 would show a double that is stored as a whole number.
    app.m_chanBufMB = 0.064;
    app.m_defaultFreq = 30000.5;
    app.m_showWelcomeDlg = false;
    app.m_clickAddAdv = 4;
    app.m_colors.Backgr = 0x123456;
    // By default this entry repeats Unit[10], so a value of its own proves that the entry is
    // stored for itself.
    app.m_colors.Unit[26] = 0x010203;
    app.m_printColors.Grid = 0xABCDEF;
    app.m_animTimerIntervalMsec = 20;
    app.m_disableEmptySpikeChs = false;
    app.m_disableContChs = false;
    app.m_hideInvalid = false;
    app.m_showUnitsInAudioView = true;
    app.m_exportMarkerFileType = 2;
    app.m_exportMarkerDelimiter = 1;
    app.m_doCoordsSnapToFrame = false;
    app.m_doLatencyCorrection = false;
    app.m_latencyCorrectionTime = 0.021;
    app.m_video.ExpandToFit = false;
    app.m_video.CrosshairSize = 9;
    app.m_video.GridColor = 0x0000FF;
    app.m_video.DrawGrid = true;
    app.m_video.TailLength = 99;
    app.m_video.FadeToColor = 0x777777;
    app.m_video.DrawTails = false;
}

void ExpectSameSettings(const CVidarraApp& a, const CVidarraApp& b)
{
    // Compared one by one, so that a failure names the setting. The colours and the video settings
    // are compared as whole structures, which covers their members that ChangeEverything leaves
    // alone.
    EXPECT_EQ(a.m_vkjDir, b.m_vkjDir);
    EXPECT_EQ(a.m_vidDir, b.m_vidDir);
    EXPECT_EQ(a.m_neuralDir, b.m_neuralDir);
    EXPECT_EQ(a.m_useLastDir, b.m_useLastDir);
    EXPECT_EQ(a.m_fileSaveBehavior, b.m_fileSaveBehavior);
    EXPECT_DOUBLE_EQ(a.m_chanBufMB, b.m_chanBufMB);
    EXPECT_DOUBLE_EQ(a.m_defaultFreq, b.m_defaultFreq);
    EXPECT_EQ(a.m_showWelcomeDlg, b.m_showWelcomeDlg);
    EXPECT_EQ(a.m_clickAddAdv, b.m_clickAddAdv);
    EXPECT_EQ(a.m_colors, b.m_colors);
    EXPECT_EQ(a.m_printColors, b.m_printColors);
    EXPECT_EQ(a.m_animTimerIntervalMsec, b.m_animTimerIntervalMsec);
    EXPECT_EQ(a.m_disableEmptySpikeChs, b.m_disableEmptySpikeChs);
    EXPECT_EQ(a.m_disableContChs, b.m_disableContChs);
    EXPECT_EQ(a.m_hideInvalid, b.m_hideInvalid);
    EXPECT_EQ(a.m_showUnitsInAudioView, b.m_showUnitsInAudioView);
    EXPECT_EQ(a.m_exportMarkerFileType, b.m_exportMarkerFileType);
    EXPECT_EQ(a.m_exportMarkerDelimiter, b.m_exportMarkerDelimiter);
    EXPECT_EQ(a.m_doCoordsSnapToFrame, b.m_doCoordsSnapToFrame);
    EXPECT_EQ(a.m_doLatencyCorrection, b.m_doLatencyCorrection);
    EXPECT_DOUBLE_EQ(a.m_latencyCorrectionTime, b.m_latencyCorrectionTime);
    EXPECT_EQ(a.m_video, b.m_video);
}

}  // namespace

TEST_F(VidarraAppTest, DefaultsWhenTheKeyStoreIsEmpty)
{
    // Copied before setenv, which may invalidate the pointer from getenv. The check is needed
    // because a std::string must not be built from null.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The default data folder is derived from HOME, so it has to point into the test folder before
    // LoadSettings runs.
    setenv("HOME", (dir.path() + "home").c_str(), 1);
    CVidarraApp app;
    app.m_colors.Backgr = 0x111111;  // must be replaced by the default again
    app.LoadSettings();
    setenv("HOME", oldHome.c_str(), 1);
    const std::string data = dir.path() + "home/ZentorData";
    EXPECT_EQ(app.m_vkjDir, data);
    EXPECT_EQ(app.m_vidDir, data);
    EXPECT_TRUE(app.m_useLastDir);
    EXPECT_DOUBLE_EQ(app.m_chanBufMB, 20.0);
    EXPECT_DOUBLE_EQ(app.m_defaultFreq, 40000.0);
    EXPECT_DOUBLE_EQ(app.m_latencyCorrectionTime, 0.021);
    EXPECT_EQ(app.m_animTimerIntervalMsec, 50);
    EXPECT_EQ(app.m_colors.Backgr, 0x000000u);
    EXPECT_EQ(app.m_colors.Grid, 0x686882u);
    EXPECT_EQ(app.m_printColors.Backgr, 0xFFFFFFu);
    EXPECT_EQ(app.m_printColors.Grid, 0x40406Eu);
    EXPECT_EQ(app.m_colors.Unit[1], 0x00FFFFu);
    // In both entries checked, the colour repeats after 16: 17 takes the colour of 1, and 26 that
    // of 10.
    EXPECT_EQ(app.m_colors.Unit[17], app.m_colors.Unit[1]);
    EXPECT_EQ(app.m_colors.Unit[26], app.m_colors.Unit[10]);
    EXPECT_EQ(app.m_video.GridColor, 0x00C800u);
    EXPECT_EQ(app.m_video.MarkerPointColor, 0xC80000u);
    // Run-time settings.
    EXPECT_EQ(app.m_readBufferMB, 16);
    EXPECT_FALSE(app.m_skipContinuous);
    EXPECT_TRUE(app.m_selectOccurrenceForCurrentTime);
    EXPECT_TRUE(app.m_lockToVideoFrames);
    EXPECT_EQ(app.GetKeystrokeMode(), IM_FIND);
    EXPECT_EQ(app.GetClickMode(), IM_SELECT);
    EXPECT_EQ(app.GetButtonMode(), IM_FIND);
    // The default data folder is not created.
    EXPECT_FALSE(fs::exists(data));
}

TEST_F(VidarraAppTest, FadeToColorDefaultsToTheLoadedBackground)
{
    // Only the background is stored. FadeToColor is missing and falls back to the background just
    // read, not to the built-in black, so the colours must be loaded before the video settings.
    ASSERT_TRUE(Registry::SetDword(RegRoot::HKCU, "Software\\Zentor Inc\\Vidarra Markup\\Colors", "Backgr",
                                   0x00ABCDEF));
    CVidarraApp app;
    app.LoadSettings();
    EXPECT_EQ(app.m_colors.Backgr, 0x00ABCDEFu);
    EXPECT_EQ(app.m_video.FadeToColor, 0x00ABCDEFu);
}

TEST_F(VidarraAppTest, SettingsRoundTripThroughTheKeyStore)
{
    CVidarraApp first;
    ChangeEverything(first, dir.path());
    first.SaveSettings();

    // A second object starts without the changes, so equal values can only have come through the
    // store.
    CVidarraApp second;
    second.LoadSettings();
    ExpectSameSettings(first, second);
    // Doubles are texts with twelve decimals; HideInvalid lives in Display.
    EXPECT_EQ(Registry::GetString(RegRoot::HKCU, "Software\\Zentor Inc\\Vidarra Markup\\Latency",
                                  "LatencyCorrectionTime"),
              std::optional<std::string>("0.021000000000"));
    // False is stored as an explicit 0. An absent value would compare as an empty optional and
    // fail here.
    EXPECT_EQ(
        Registry::GetDword(RegRoot::HKCU, "Software\\Zentor Inc\\Vidarra Markup\\Display", "HideInvalid"),
        std::optional<uint32_t>(0));
}

TEST_F(VidarraAppTest, DoublesIgnoreTheUserLocale)
{
    // The returned text belongs to the C library and may be overwritten by the next setlocale
    // call, so it is copied before the locale changes.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    // Systems spell the encoding in two ways. A failed setlocale changes nothing, so the skip has
    // nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    CVidarraApp app;
    app.WriteProfileDouble("Latency", "LatencyCorrectionTime", 0.021);
    // In this locale the decimal sign is a comma: plain formatting would write 0,021, and plain
    // parsing of 0.021 would stop at the point. The default 5.0 differs from the stored value, so
    // a failed read cannot pass.
    const double back = app.GetProfileDouble("Latency", "LatencyCorrectionTime", 5.0);
    const auto text = Registry::GetString(RegRoot::HKCU, "Software\\Zentor Inc\\Vidarra Markup\\Latency",
                                          "LatencyCorrectionTime");
    // Restored before the checks, so that later tests run in the locale they expect.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_DOUBLE_EQ(back, 0.021);
    EXPECT_EQ(text, std::optional<std::string>("0.021000000000"));
}

TEST_F(VidarraAppTest, UnreadableDoublesGiveTheirDefault)
{
    // Leading blanks are skipped and text after a number is ignored, so "2.5xyz" gives 2.5. Where
    // no number can be read at the start, as in "abc" or ",5", the default 7.5 is returned, a
    // value that none of the readable texts contains.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"abc", 7.5}, {"", 7.5}, {",5", 7.5}, {"  1.25", 1.25}, {"2.5xyz", 2.5}, {"-3", -3.0},
    };
    CVidarraApp app;
    for (const auto& c : cases) {
        ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kGeneral, "ChanBufMB", c.text));
        EXPECT_DOUBLE_EQ(app.GetProfileDouble("General", "ChanBufMB", 7.5), c.expected)
            << '"' << c.text << '"';
    }
    // A value of another type is as good as missing.
    ASSERT_TRUE(Registry::SetDword(RegRoot::HKCU, kGeneral, "ChanBufMB", 3));
    // Neither the new number 3 nor the -3 left by the last case comes back.
    EXPECT_DOUBLE_EQ(app.GetProfileDouble("General", "ChanBufMB", 7.5), 7.5);
}

// A folder at the General key's lock file stops its settings (the project folder the user
// chose) being saved: told once, naming the file and the reason, however often they are saved.
TEST_F(VidarraAppTest, AKeyThatCannotBeSavedIsToldOnce)
{
    // This write must come first: it creates the key's folder and the lock file that is removed
    // next, and it leaves a value whose survival can be checked.
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kGeneral, "VkjDir", dir.path() + "old"));
    const std::string lock = dir.path() + "registry/HKCU/Software/Zentor Inc/Vidarra Markup/General/%lock";
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    // A folder of the same name cannot be opened as a lock file, so every later write to this key
    // fails.
    ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0);
    CVidarraApp app;
    app.m_vkjDir = dir.path() + "chosen";
    // Two full saves and one single write all hit the blocked key, yet only one message may
    // appear.
    app.SaveSettings();
    app.SaveSettings();
    app.WriteProfileInt("General", "ChanBufMB", 3);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "The stored settings cannot be saved: the file " + lock +
                  " cannot be used: it is a folder.\nChanges to these settings are not kept.");
    // The failed saves leave the earlier value in place, and it can still be read.
    EXPECT_EQ(Registry::GetString(RegRoot::HKCU, kGeneral, "VkjDir"),
              std::optional<std::string>(dir.path() + "old"));
}

TEST_F(VidarraAppTest, LoadSettingsMovesIntoTheProjectFolderAndIgnoresAMissingOne)
{
    fs::create_directories(dir.path() + "projects");
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kGeneral, "VkjDir", dir.path() + "projects"));
    CVidarraApp app;
    app.LoadSettings();
    EXPECT_EQ(fs::current_path(), fs::path(dir.path() + "projects"));

    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kGeneral, "VkjDir", dir.path() + "missing"));
    // The working folder stays where the first load put it, and the missing folder is not created.
    app.LoadSettings();
    EXPECT_EQ(fs::current_path(), fs::path(dir.path() + "projects"));
    EXPECT_FALSE(fs::exists(dir.path() + "missing"));
}

TEST_F(VidarraAppTest, PositionWithoutDocumentStoresTheWindowOnly)
{
    CVidarraApp app;
    // Frame sync is requested, but without a document there are no frames to follow; only the two
    // window limits are stored.
    app.SetTimeWindow(2.0, 4.0, true);
    EXPECT_DOUBLE_EQ(app.GetWindowStart(), 2.0);
    EXPECT_DOUBLE_EQ(app.GetWindowEnd(), 4.0);
    app.SetCurrentTime(400000);
    app.StepFrames(3);
    // Although the middle of the window is at 3 s, the time in ticks is reported as 0, and neither
    // SetCurrentTime nor StepFrames has moved the window.
    EXPECT_EQ(app.GetCurrentTime(), 0);
    EXPECT_EQ(app.GetCurrentFrame(), 0);
    EXPECT_DOUBLE_EQ(app.GetWindowStart(), 2.0);
    EXPECT_TRUE(frame.hints.empty());
}

TEST_F(VidarraAppTest, TimeWindowWithFrameSyncFollowsTheFrames)
{
    CVidarraApp app;
    CVidarraDoc* doc = app.OnFileNew();
    ASSERT_NE(doc, nullptr);
    AddFrames(*doc, {4000, 8000, 12000, 16000});  // 0.1 s apart at 40 kHz
    // Creating the document and its frames may announce changes too; only the hints of the calls
    // below are of interest.
    frame.hints.clear();

    app.SetTimeWindow(0.0, 0.5, true);  // current time 0.25 s = 10000 ticks: frame 1
    // The time hint comes before the frame hint. Frame 1, at 8000 ticks, is the last one that
    // starts at or before 10000.
    EXPECT_EQ(frame.hints, (std::vector<int> {HINT_TIME_CHANGED, HINT_FRAME_CHANGED}));
    EXPECT_EQ(app.GetCurrentFrame(), 1);
    EXPECT_EQ(app.GetCurrentTime(), 10000);

    frame.hints.clear();
    app.SetTimeWindow(0.0, 0.5, true);  // same frame: no frame hint
    EXPECT_EQ(frame.hints, (std::vector<int> {HINT_TIME_CHANGED}));

    frame.hints.clear();
    app.SetCursorFraction(0.0);  // current time 0 s: before the first frame gives frame 0
    EXPECT_DOUBLE_EQ(app.GetCursorFraction(), 0.0);
    EXPECT_EQ(frame.hints, (std::vector<int> {HINT_TIME_CHANGED, HINT_FRAME_CHANGED}));
    EXPECT_EQ(app.GetCurrentFrame(), 0);

    frame.hints.clear();
    // The cursor goes back to the middle first. At fraction 0 the window would start at the
    // current time instead of surrounding it.
    app.SetCursorFraction(0.5);
    app.SetCurrentTime(16000);  // keeps the width, cursor at 0.4 s
    // 16000 ticks are 0.4 s, and half the width of 0.5 s lies on each side: 0.15 to 0.65. A frame
    // that starts exactly at the current time counts as reached, so this is frame 3.
    EXPECT_DOUBLE_EQ(app.GetWindowStart(), 0.15);
    EXPECT_DOUBLE_EQ(app.GetWindowEnd(), 0.65);
    EXPECT_EQ(app.GetCurrentFrame(), 3);
}

TEST_F(VidarraAppTest, FrameSyncWithoutFramesKeepsTheFrame)
{
    CVidarraApp app;
    app.OnFileNew();
    // The frame number is accepted although there are no frames, and the sync below must not reset
    // or limit it.
    app.SetCurrentFrame(5);
    frame.hints.clear();
    app.SetTimeWindow(1.0, 2.0, true);
    EXPECT_EQ(app.GetCurrentFrame(), 5);
    EXPECT_EQ(frame.hints, (std::vector<int> {HINT_TIME_CHANGED}));
}

TEST_F(VidarraAppTest, StepFramesClampsAndAlwaysAnnounces)
{
    CVidarraApp app;
    CVidarraDoc* doc = app.OnFileNew();
    AddFrames(*doc, {4000, 8000, 12000});
    // Without sync the current frame stays 0, the starting point of the steps below.
    app.SetTimeWindow(0.0, 1.0, false);
    frame.hints.clear();

    app.StepFrames(-1);  // from frame 0
    EXPECT_EQ(app.GetCurrentFrame(), 0);
    // A step that cannot move still announces both changes. The frame hint comes first here, the
    // reverse of SetTimeWindow.
    EXPECT_EQ(frame.hints, (std::vector<int> {HINT_FRAME_CHANGED, HINT_TIME_CHANGED}));
    // Stepping centres the window on the frame's time, 4000 ticks or 0.1 s, and keeps its width of
    // 1 s. The start becomes -0.4 s; the window may begin before the recording.
    EXPECT_DOUBLE_EQ(app.GetWindowStart(), 0.1 - 0.5);
    EXPECT_DOUBLE_EQ(app.GetWindowEnd(), 0.1 + 0.5);

    app.StepFrames(10);
    EXPECT_EQ(app.GetCurrentFrame(), 2);
    app.StepFrames(1);
    EXPECT_EQ(app.GetCurrentFrame(), 2);
    // Three steps were made since the hints were cleared, and each counts, including the two that
    // stayed on their frame.
    EXPECT_EQ(std::count(frame.hints.begin(), frame.hints.end(), HINT_FRAME_CHANGED), 3);
    EXPECT_DOUBLE_EQ(app.GetCurrentTimeSeconds(), 0.3);
}

TEST_F(VidarraAppTest, StepFramesWithoutVideoDoesNothing)
{
    CVidarraApp app;
    app.OnFileNew();
    // A window away from 0 shows that the step returns before it centres anything.
    app.SetTimeWindow(5.0, 6.0, false);
    frame.hints.clear();
    app.StepFrames(1);
    EXPECT_TRUE(frame.hints.empty());
    EXPECT_EQ(app.GetCurrentFrame(), 0);
    EXPECT_DOUBLE_EQ(app.GetWindowStart(), 5.0);
}

TEST_F(VidarraAppTest, InsertModesAnnounceTheirChange)
{
    CVidarraApp app;
    app.SetKeystrokeMode(IM_INSERT);
    app.SetClickMode(IM_INSERT);
    app.SetButtonMode(IM_INSERT);
    EXPECT_EQ(app.GetKeystrokeMode(), IM_INSERT);
    EXPECT_EQ(app.GetClickMode(), IM_INSERT);
    EXPECT_EQ(app.GetButtonMode(), IM_INSERT);
    // Each of the three setters sends one hint of the same kind. The parentheses matter: with
    // braces the vector would hold the number 3 and one hint.
    EXPECT_EQ(frame.hints, std::vector<int>(3, HINT_INPUT_MODE_CHANGED));
}

TEST_F(VidarraAppTest, ResetViewSizesTheWindowFromTheDataEnd)
{
    // Both windows are centred on time 0, so half of the view lies before the recording. The short
    // recording gets a narrower window than the long one, whose width stays at 1 s.
    const struct {
        int64_t dataEnd;
        double start, end;
    } cases[] = {
        {16000, -0.3, 0.3},  // 0.4 s recording: 0.6 s wide
        {400000, -0.5, 0.5},  // 10 s recording: 1 s wide
    };
    for (const auto& c : cases) {
        CVidarraApp app;
        CVidarraDoc* doc = app.OnFileNew();
        doc->SetDataEnd(c.dataEnd);
        // A frame number left over from earlier work must not survive into the new project.
        app.SetCurrentFrame(7);
        app.ResetViewForProject();
        EXPECT_NEAR(app.GetWindowStart(), c.start, 1e-12);
        EXPECT_NEAR(app.GetWindowEnd(), c.end, 1e-12);
        EXPECT_EQ(app.GetCurrentFrame(), 0);
        EXPECT_FALSE(app.GetInitialFolderFlag());
    }
}

TEST_F(VidarraAppTest, ResetViewTakesTheProjectFolderOnlyWithUseLastDir)
{
    fs::create_directories(dir.path() + "exp");
    for (bool useLastDir : {false, true}) {
        CVidarraApp app;
        // This folder must remain the setting in the pass without useLastDir, even though the
        // project lies elsewhere.
        app.m_vkjDir = "/fixed/folder";
        app.m_useLastDir = useLastDir;
        CVidarraDoc* doc = app.OnFileNew();
        doc->SetPathName(dir.path() + "exp/run.vkj");
        app.ResetViewForProject();
        EXPECT_EQ(app.m_vkjDir, useLastDir ? dir.path() + "exp" : "/fixed/folder");
    }
    // The last pass had useLastDir set, so the working folder has followed the project folder as
    // well.
    EXPECT_EQ(fs::current_path(), fs::path(dir.path() + "exp"));
}

TEST_F(VidarraAppTest, ProjectClosingStopsPlaybackAndResetsTheSpeed)
{
    CVidarraApp app;
    app.OnFileNew();
    // Playback is simulated by setting the flag directly; the recording frame counts the pause
    // that closing asks for.
    frame.playing = true;
    app.CloseOpenProjects();
    EXPECT_EQ(frame.pauseCalls, 1);
    EXPECT_FALSE(frame.playing);
    EXPECT_EQ(frame.speeds, std::vector<double> {1.0});
    EXPECT_EQ(app.GetDocument(), nullptr);
}

TEST_F(VidarraAppTest, UndoFileNamesCarryStepAndProcess)
{
    CVidarraApp app;
    ASSERT_TRUE(app.InitInstance({}));
    // The step number is padded to four digits, and the process number keeps several running
    // instances apart in the shared Temp folder.
    const std::string expected = dir.path() + "Temp/0007_" + std::to_string(getpid()) + ".vkund";
    EXPECT_EQ(app.GetUndoFileName(7), expected);
    EXPECT_EQ(app.GetApplicationDir(), dir.path());
    app.ExitInstance();
}

TEST_F(VidarraAppTest, TempCleanUpLeavesOtherRunningInstancesAlone)
{
    // A process that is gone for sure: a child that has been reaped.
    const pid_t child = fork();
    // The child leaves at once through _exit, which skips the exit handlers and buffered output it
    // inherited from the test program.
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, a finished child still has an entry in the process table and would
    // look alive to the clean-up.
    waitpid(child, nullptr, 0);

    const std::string temp = dir.path() + "Temp/";
    fs::create_directories(temp);
    auto touch = [&](const std::string& name) { std::ofstream(temp + name) << "x"; };
    // A new process has not yet written undo files, so one with its own number was left by an
    // earlier process and may go.
    const std::string ours = "0000_" + std::to_string(getpid()) + ".vkund";
    const std::string dead = "0001_" + std::to_string(child) + ".vkund";
    // The parent is certainly running during the test, so its file belongs to a live instance and
    // must stay.
    const std::string alive = "0000_" + std::to_string(getppid()) + ".vkund";
    for (const std::string& name :
         {ours, dead, alive, std::string("notes.txt"), std::string("0000_abc.vkund"),
          std::string("0000_" + std::to_string(getpid()) + ".vkj")})
        touch(name);

    CVidarraApp app;
    ASSERT_TRUE(app.InitInstance({}));  // the folder exists: clean-up runs at start
    EXPECT_FALSE(fs::exists(temp + ours));
    EXPECT_FALSE(fs::exists(temp + dead));
    EXPECT_TRUE(fs::exists(temp + alive));
    EXPECT_TRUE(fs::exists(temp + "notes.txt"));
    // "abc" is no process number, so the clean-up cannot tell whose file it is and keeps it.
    EXPECT_TRUE(fs::exists(temp + "0000_abc.vkund"));
    app.ExitInstance();
}

TEST_F(VidarraAppTest, TempFolderIsCreatedPrivate)
{
    CVidarraApp app;
    ASSERT_TRUE(app.InitInstance({}));
    // Undo files hold project data, so group and others must have no rights at all, not even to
    // list the folder.
    const auto perms = fs::status(dir.path() + "Temp").permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    app.ExitInstance();
}

TEST_F(VidarraAppTest, FileTypeRegistrationWritesFourKeys)
{
    CVidarraApp app;
    ASSERT_TRUE(app.RegisterFileType("/opt/zentor/bin/VidarraMarkup", ".vkj", "zentor.vkj.1",
                                     "Zentor VKJ Document", 128));
    // A missing key turns into a visible text, so a failed comparison shows what was absent.
    auto get = [](const std::string& key) {
        return Registry::GetString(RegRoot::HKCR, key, "").value_or("<none>");
    };
    EXPECT_EQ(get("zentor.vkj.1"), "Zentor VKJ Document");
    EXPECT_EQ(get("zentor.vkj.1\\DefaultIcon"), "/opt/zentor/bin/VidarraMarkup,-128");
    // Both the program and the %1 placeholder are quoted; otherwise a path with blanks would be
    // split into several arguments.
    EXPECT_EQ(get("zentor.vkj.1\\shell\\open\\command"), "\"/opt/zentor/bin/VidarraMarkup\" \"%1\"");
    EXPECT_EQ(get(".vkj"), "zentor.vkj.1");

    // Registering again replaces the earlier command with the path of the running program.
    ASSERT_TRUE(app.RegisterProjectFileType());
    EXPECT_EQ(get("zentor.vkj.1\\shell\\open\\command"), "\"" + platform::ExecutablePath() + "\" \"%1\"");
}

TEST_F(VidarraAppTest, DesktopFileTypeOnlyOutsideTests)
{
    // Points the desktop files into the test folder before anything is registered, so that the
    // user's own desktop settings are not touched.
    setenv("XDG_DATA_HOME", (dir.path() + "share").c_str(), 1);
    CVidarraApp app;
    app.RegisterProjectFileType();  // ZENT_HOME is set
    EXPECT_FALSE(fs::exists(dir.path() + "share"));

    // With ZENT_HOME absent the desktop files are written. It is set again right after the call,
    // because the rest of the test environment depends on it.
    unsetenv("ZENT_HOME");
    app.RegisterProjectFileType();
    setenv("ZENT_HOME", dir.path().c_str(), 1);
    const std::string desktop =
        testsupport::ReadFileBytes(dir.path() + "share/applications/zentor-vidarra-markup.desktop");
    // %f passes one file name, and the program path is quoted in case it contains blanks.
    EXPECT_NE(desktop.find("Exec=\"" + platform::ExecutablePath() + "\" %f\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("MimeType=application/x-zentor-vkj;"), std::string::npos);
    const std::string mime = testsupport::ReadFileBytes(dir.path() + "share/mime/packages/zentor-vkj.xml");
    EXPECT_NE(mime.find("<glob pattern=\"*.vkj\"/>"), std::string::npos);
    unsetenv("XDG_DATA_HOME");
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

namespace {

// Stands in for the windows and dialogs of start-up and notes the order of the calls. The
// callbacks keep the address of this object, so it must not be moved after Install and must live
// as long as the application may call them. Results such as frameOk and welcome are read at the
// time of the call, so a test may set them before or after Install.
struct SeamLog {
    std::vector<std::string> calls;
    WelcomeResult welcome;
    bool frameOk = true;
    bool openOk = true;
    std::string openedPath;
    std::string cwdWhenOpened;

    void Install(CVidarraApp& app)
    {
        auto& s = app.GetSeams();
        s.createMainFrame = [this] {
            calls.push_back("frame");
            return frameOk;
        };
        s.showMainFrame = [this] { calls.push_back("show"); };
        s.showWelcomeDialog = [this] {
            calls.push_back("welcome");
            return welcome;
        };
        s.openDocument = [this](CVidarraDoc& doc, const std::string& path) {
            calls.push_back("open");
            openedPath = path;
            // Noted at the moment of the call, because the working folder may change again before
            // the test looks at it.
            cwdWhenOpened = fs::current_path().string();
            // Gives the document its path as a real open would, even when openOk makes the open
            // fail.
            doc.SetPathName(path);
            return openOk;
        };
        s.newDocument = [this](CVidarraDoc&) {
            calls.push_back("new");
            return true;
        };
        s.releaseDeviceCatalog = [this] { calls.push_back("catalog"); };
    }
};

}  // namespace

TEST_F(VidarraAppTest, StartUpRunsItsStepsInOrder)
{
    SeamLog log;
    log.welcome.cancelled = false;
    // Choice 1 leads to a new project, as the "new" entry below shows.
    log.welcome.choice = 1;
    CVidarraApp app;
    log.Install(app);
    EXPECT_EQ(app.GetSoundList(), nullptr);
    ASSERT_TRUE(app.InitInstance({}));
    // The whole list is compared, so an extra or repeated step fails as well. The frame is shown
    // before the welcome dialog appears.
    EXPECT_EQ(log.calls, (std::vector<std::string> {"frame", "show", "welcome", "new"}));
    // The sound list starts with the four built-in sounds from the Sounds folder.
    ASSERT_NE(app.GetSoundList(), nullptr);
    ASSERT_EQ(app.GetSoundList()->GetCount(), 4);
    EXPECT_EQ(app.GetSoundList()->GetName(3), "D'oh!");
    EXPECT_EQ(app.GetSoundList()->GetFileName(0), GetSoundsDirectory() + "neuralclick.wav");
    EXPECT_NE(app.GetDocument(), nullptr);
    EXPECT_EQ(frame.ensureActivePaneCalls, 1);
    EXPECT_EQ(platform::AppTitle(), "Vidarra Markup");

    // Emptied so that only the calls made by ExitInstance are left to compare.
    log.calls.clear();
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(log.calls, (std::vector<std::string> {"catalog"}));
    // ExitInstance releases both the sound list and the document, so pointers fetched before it
    // are no longer valid.
    EXPECT_EQ(app.GetSoundList(), nullptr);
    EXPECT_EQ(app.GetDocument(), nullptr);
    EXPECT_EQ(Registry::GetString(RegRoot::HKCU, kGeneral, "ApplicationDir"),
              std::optional<std::string>(dir.path()));
}

TEST_F(VidarraAppTest, StartUpLogsTheThreePartVersion)
{
    ZentLog& log = ZentLog::Instance();
    // The log is shared by the whole process. Without this, messages of earlier tests would take
    // the first two places checked below.
    log.Clear();
    SeamLog seams;
    CVidarraApp app;
    seams.Install(app);
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_GE(log.GetCounter(), 1);
    const platform::VersionRecord& v = platform::CompiledVersionRecord();
    char expected[128];
    // Built from the compiled version record, so the test needs no change when the version does.
    std::snprintf(expected, sizeof expected, "Vidarra Markup version %d.%d.%d Starting...", v.major, v.minor,
                  v.build);
    EXPECT_EQ(log.GetMessageText(0), expected);
    EXPECT_EQ(log.GetMessageText(1), "Using '" + dir.path() + "' as main directory");
    app.ExitInstance();
}

TEST_F(VidarraAppTest, CancelledWelcomeStillStoresItsCheckBox)
{
    SeamLog log;
    log.welcome.cancelled = true;
    log.welcome.doNotShowAgain = true;
    // The choice would create a project, but it is ignored because the dialog was cancelled; only
    // the check box has an effect.
    log.welcome.choice = 1;
    CVidarraApp app;
    log.Install(app);
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_FALSE(app.m_showWelcomeDlg);
    EXPECT_EQ(app.GetDocument(), nullptr);
    app.ExitInstance();

    // A new application object reads the stored setting, so the missing welcome call proves that
    // the check box was saved and not just remembered.
    CVidarraApp again;
    SeamLog log2;
    log2.Install(again);
    ASSERT_TRUE(again.InitInstance({}));
    EXPECT_EQ(std::count(log2.calls.begin(), log2.calls.end(), "welcome"), 0);
    again.ExitInstance();
}

TEST_F(VidarraAppTest, CommandLineProjectOpensWithoutWelcome)
{
    fs::create_directories(dir.path() + "start");
    fs::create_directories(dir.path() + "projects");
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, kGeneral, "VkjDir", dir.path() + "projects"));
    // The working folder has to be set before InitInstance, which moves to the project folder
    // while loading the settings.
    fs::current_path(dir.path() + "start");

    SeamLog log;
    CVidarraApp app;
    log.Install(app);
    // The name must be made absolute before that move; otherwise exp.vkj would be looked up in the
    // project folder.
    ASSERT_TRUE(app.InitInstance({"exp.vkj"}));
    // The relative path names the file of the start folder, not of the project folder.
    EXPECT_EQ(log.openedPath, dir.path() + "start/exp.vkj");
    EXPECT_EQ(log.cwdWhenOpened, dir.path() + "projects");
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "welcome"), 0);
    // The dialog is only passed over for this start; the setting itself stays on for the next one.
    EXPECT_TRUE(app.m_showWelcomeDlg);
    ASSERT_NE(app.GetDocument(), nullptr);
    app.ExitInstance();
}

TEST_F(VidarraAppTest, StartUpFailsWhenTheFrameFailsAndGoesOnWithoutAProjectThatFails)
{
    {
        SeamLog log;
        // Without a main frame InitInstance gives up and returns false.
        log.frameOk = false;
        CVidarraApp app;
        log.Install(app);
        EXPECT_FALSE(app.InitInstance({}));
    }
    {
        // The open said why it failed; the program starts without a project, as if none was named.
        SeamLog log;
        log.openOk = false;
        CVidarraApp app;
        log.Install(app);
        EXPECT_TRUE(app.InitInstance({dir.path() + "missing.vkj"}));
        EXPECT_EQ(app.GetDocument(), nullptr);
        // A project named on the command line is opened before the frame is shown. After the
        // failure no welcome dialog follows, and the frame still appears.
        EXPECT_EQ(log.calls, (std::vector<std::string> {"frame", "open", "show"}));
        app.ExitInstance();
    }
}

TEST_F(VidarraAppTest, OpenDialogStartsInTheProjectFolderOnlyAtFirst)
{
    fs::create_directories(dir.path() + "projects");
    CVidarraApp app;
    // Set directly, without loading any settings, so the initial folder flag still has its
    // starting value.
    app.m_vkjDir = dir.path() + "projects";
    SeamLog log;
    log.Install(app);
    platform::ScriptedDialogProvider dialogs;
    platform::ScopedDialogProvider scoped(&dialogs);
    // The answers are used in order: the first dialog returns a file, the second is cancelled.
    dialogs.fileAnswers.push_back(std::string(dir.path() + "a/first.vkj"));
    dialogs.fileAnswers.push_back(std::nullopt);

    app.OnFileOpen();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].startFolder, dir.path() + "projects");
    EXPECT_EQ(dialogs.calls[0].filter, "Vidarra Project Files (*.vkj)|*.vkj|");
    EXPECT_EQ(app.m_vkjDir, dir.path() + "a");  // UseLastDir
    EXPECT_FALSE(app.GetInitialFolderFlag());

    app.OnFileOpen();  // cancelled
    ASSERT_EQ(dialogs.calls.size(), 2u);
    // The flag was cleared by the first open, so no start folder is given any more, although
    // m_vkjDir now names the folder of the chosen file.
    EXPECT_EQ(dialogs.calls[1].startFolder, "");
    // The active pane is restored after a cancelled dialog too, hence two calls.
    EXPECT_EQ(frame.ensureActivePaneCalls, 2);
}

TEST_F(VidarraAppTest, CancellingTheSaveQuestionKeepsTheOpenProject)
{
    CVidarraApp app;
    SeamLog log;
    log.Install(app);
    CVidarraDoc* first = app.OnFileNew();
    first->SetModifiedFlag(true);
    // Set after Install, which does not fill this callback. False means that the user cancelled
    // the question about unsaved changes.
    app.GetSeams().saveModified = [] { return false; };
    // The question comes before the open project is closed. On cancel the result is null, and the
    // same document object stays open with its changes still marked.
    EXPECT_EQ(app.OpenDocumentFile(dir.path() + "other.vkj"), nullptr);
    EXPECT_EQ(app.GetDocument(), first);
    EXPECT_TRUE(first->IsModified());
}
