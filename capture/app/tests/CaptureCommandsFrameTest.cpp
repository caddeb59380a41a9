// The capture frame's menus, toolbars and commands offscreen: enabled states in idle, armed and
// recording states, greyed commands whose feature is missing, tracker modes, video size, shrink
// and expand, layouts, manual, update, date and time, and a wizard run for each tracking mode.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/CapturePanes.h"
#include "capture/ui/SettingsPane.h"
#include "capture/ui/UpdateDlg.h"
#include "capture/ui/VideoView.h"
#include "capture/ui/WizardView.h"
#include "platform/DialogProvider.h"
#include "platform/Registry.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/StartedSignals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <fstream>
#include <sstream>

namespace {

using capturetest::Logged;
using capturetest::WaitFor;

// Drives the capture frame by executing commands by id and checks what they leave in the filter,
// the panes, the log store, the message sink and Config.txt. The fixture's constructor starts a
// shown frame over the synthetic camera, so a test body begins with a running graph and a filter.
// Answers to questions and file dialogs must be queued before the command runs, because the
// command asks while it executes. What arrives later, such as video frames, the wizard's view or a
// started program's output, is polled for while events are processed. ReadFile returns an empty
// string for a file that cannot be opened, so a wait can poll a file that does not exist yet.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Members of this class are destroyed before those of the fixture, so the frame goes while the
// message sink and the test's folder still exist, and before the fixture closes the capture log.
class CaptureCommandsFrameTest : public capturetest::CaptureFrameFixture {
protected:
    // StartFrame checks with EXPECT, so a failed start marks the test as failed but the body still
    // runs. Without a camera the filter would be null here.
    CaptureCommandsFrameTest()
    {
        frame = StartFrame(QSize(1100, 760));
        filter = frame->GetFilter();
    }

    // Tests dereference the result directly where the command is known to exist; Enabled is the
    // one that allows for a null.
    QAction* Action(int id) { return frame->GetCommandTable().Find(id); }
    // Refreshes the command states first, because the enabled flag of an action is the one from
    // the last refresh. An id without an action reads as disabled, so a check for false also
    // passes when the command does not exist at all.
    bool Enabled(int id)
    {
        frame->UpdateCommandUI();
        QAction* a = Action(id);
        return a && a->isEnabled();
    }
    // Compares the raw text with its ampersand: "&File" matches and "File" gives null.
    QMenu* TopMenu(const QString& title)
    {
        for (QAction* a : frame->menuBar()->actions())
            if (a->text() == title)
                return a->menu();
        return nullptr;
    }
    // Turns a menu into numbers so that order and separators can be compared in one go: 0 is a
    // separator, -1 a submenu, anything else the command id kept in the action's data. Two
    // submenus, a separator and command 46004 give {-1, -1, 0, 46004}.
    std::vector<int> MenuIds(QMenu* menu)
    {
        std::vector<int> ids;
        for (QAction* a : menu->actions())
            ids.push_back(a->isSeparator() ? 0 : a->menu() ? -1 : a->data().toInt());
        return ids;
    }
    // Goes to the command table and not through the QAction, so the run does not depend on whether
    // the menu item is enabled. Tests that care about greying ask Enabled as well.
    void Run(int id) { frame->GetCommandTable().Execute(id); }
    // The wizard opened in its layout (the question answered Yes) and started: a run under way.
    CWizardView* StartWizardRun()
    {
        sink.answers = {platform::IDYES};
        Run(ID_TRACKER_WIZARD);
        auto* pane = dynamic_cast<CWizardPane*>(frame->FindPane(IDP_CAPTURE_WIZARD));
        // The view can appear later than its pane, so events are processed until it is there. A
        // null result tells the caller that no run began.
        if (!pane || !WaitFor([&] { return pane->GetView() != nullptr; }))
            return nullptr;
        // No mode is picked beforehand, so the run takes whatever the mode page has selected.
        pane->GetView()->OnStart();
        return pane->GetView();
    }

    std::unique_ptr<CMainFrame> frame;
    // Borrowed from the frame and not owned; it must not be used once the frame is gone.
    platform::TrackerFilter* filter = nullptr;
};

TEST_F(CaptureCommandsFrameTest, MenusAndToolbarsHoldTheCommandsInOrder)
{
    QStringList titles;
    for (QAction* a : frame->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList {"&File", "&View", "&DVR", "&Tracker", "&Window", "&Help", "&Shrink"}));
    // The ids are plain numbers, so a command that is renumbered fails here, which a comparison
    // through the ID_ constants would not notice.
    EXPECT_EQ(
        MenuIds(TopMenu("&File")),
        (std::vector<int> {32777, 0, 32773, 32774, 0, 32775, 32776, 0, 32829, 32830, 0, 32898, 0, 57665}));
    EXPECT_EQ(MenuIds(TopMenu("&View")), (std::vector<int> {902, 901, 903, 46063, 0, 32837}));
    EXPECT_EQ(MenuIds(TopMenu("&DVR")), (std::vector<int> {32812, 32813, 32814, 32815}));
    EXPECT_EQ(MenuIds(TopMenu("&Tracker")), (std::vector<int> {32820, 32821, 32822, 0, 32823}));
    EXPECT_EQ(MenuIds(TopMenu("&Help")), (std::vector<int> {32891, 32892, 0, 57664}));
    EXPECT_EQ(MenuIds(TopMenu("&Window")), (std::vector<int> {-1, -1, 0, 46004}));
    for (const char* t : {"&File", "&View", "&DVR", "&Tracker"})
        EXPECT_TRUE(TopMenu(t)->isTearOffEnabled()) << t;
    EXPECT_EQ(Action(ID_VIEW_ARENA)->text(), "&Area");
    EXPECT_EQ(Action(ID_FILE_DATE_TIME)->toolTip(), "Adjust date and timen");
    EXPECT_EQ(Action(ID_FILE_SAVE_SETTINGS_AS)->iconText(), " Save Settings As");

    QStringList bars;
    // Limited to direct children of the frame, so a toolbar inside a pane does not count as one of
    // the frame's bars.
    for (QToolBar* bar : frame->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        bars << bar->windowTitle();
    EXPECT_TRUE(bars.contains("File") && bars.contains("DVR") && bars.contains("Tracker"))
        << bars.join(",").toStdString();
    EXPECT_FALSE(bars.contains("Standard"));
    EXPECT_FALSE(bars.contains("View"));
    QToolBar* file = frame->GetCaptureToolbar(IDR_TOOLBAR_FILE);
    ASSERT_NE(file, nullptr);
    // QToolBar::actions includes separators, so adding or removing one changes this number just as
    // a button does.
    EXPECT_EQ(file->actions().size(), 9);
    // This is the icon size of the normal layout; shrinking changes it to 16 by 16 and expanding
    // brings it back.
    EXPECT_EQ(file->iconSize(), QSize(24, 24));
}

// Checks one direction: an enabled command must have a handler. A command without one passes as
// long as it is greyed, which is how a missing feature is meant to appear.
TEST_F(CaptureCommandsFrameTest, NoCommandInTheMenusIsEnabledWithoutAHandler)
{
    frame->UpdateCommandUI();
    std::vector<QMenu*> menus;
    for (QAction* a : frame->menuBar()->actions())
        if (a->menu())
            menus.push_back(a->menu());
    // The list grows while it is walked, as submenus are appended and visited later. An index
    // stays valid when push_back reallocates the vector; an iterator would not.
    for (size_t i = 0; i < menus.size(); ++i)
        for (QAction* a : menus[i]->actions()) {
            // An action that opens a submenu stands for no command, so it is queued and not looked
            // up as an id.
            if (a->menu()) {
                menus.push_back(a->menu());
                continue;
            }
            if (a->isSeparator())
                continue;
            const int id = a->data().toInt();
            if (a->isEnabled()) {
                EXPECT_TRUE(frame->GetCommandTable().HasHandler(id)) << id << " " << a->text().toStdString();
            }
        }
}

TEST_F(CaptureCommandsFrameTest, EnabledStatesFollowIdleArmedAndRecording)
{
    // One command with the state expected in each phase. ID_TRACKER_CONTOUR, for example, is
    // {true, true, false}: usable when idle and when armed, greyed while recording. ID_APP_EXIT is
    // the row that stays enabled throughout.
    struct Row {
        int id;
        bool idle, armed, recording;
    };
    // Commands of this frame whose handlers are here; the filter is armed, the frame is not.
    const Row rows[] = {
        {ID_VIEW_VIDEO, true, false, false},      {ID_VIEW_MESSAGES, true, false, false},
        {ID_VIEW_VIDEO_SIZE, true, false, false}, {ID_TRACKER_CONTOUR, true, true, false},
        {ID_TRACKER_WIZARD, true, true, false},   {ID_CAPTURE_APP_ABOUT, true, false, false},
        {ID_LAYOUT_RESET, true, false, false},    {ID_THEME_ICY_GREY, true, false, false},
        {ID_CUSTOMIZE_TOOLS, true, false, false}, {ID_FILE_DATE_TIME, true, false, false},
        {ID_APP_EXIT, true, true, true},          {ID_HELP_MANUAL, true, false, false},
        {ID_HELP_UPDATE, true, false, false},     {ID_FILE_SAVE_SETTINGS, true, false, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Enabled(r.id), r.idle) << "idle " << r.id;
    filter->SetArmed(true);
    // If arming had not taken hold, the armed column would be compared with an idle filter and the
    // failures would point at the wrong place.
    ASSERT_TRUE(filter->IsArmed());
    for (const Row& r : rows)
        EXPECT_EQ(Enabled(r.id), r.armed) << "armed " << r.id;
    // The arm is taken back first so that the last column is measured in a plain recording and not
    // in a mix of both states.
    filter->CancelArm();
    filter->SetRecordingFolder(home.path());
    // 10 GiB, that is 10 * 2^30 = 10737418240 bytes. The cast matters: the product does not fit a
    // 32-bit int, so shifting a plain 10 would overflow.
    filter->SetFreeDiskBytes(int64_t(10) << 30);
    // The frame format is known once the camera has delivered a picture, so recording is not
    // started before that.
    ASSERT_TRUE(WaitFor([&] { return filter->GetFrameFormat().has_value(); }));
    filter->StartRecording();
    ASSERT_TRUE(filter->IsRecording());
    for (const Row& r : rows)
        EXPECT_EQ(Enabled(r.id), r.recording) << "recording " << r.id;
    filter->StopRecording();
    // Stopping has to bring the idle state back at once; there is no wait before this check.
    EXPECT_TRUE(Enabled(ID_VIEW_VIDEO));
}

TEST_F(CaptureCommandsFrameTest, TrackerModeCommandsSwitchOnAndOff)
{
    // One tracker command, the mode it sets, and the log codes for switching it on and off.
    struct Case {
        int id, mode;
        const char *on, *off;
    };
    for (const Case& c :
         {Case {ID_TRACKER_CONTOUR, 1, "C145", "C146"}, Case {ID_TRACKER_LED, 2, "C148", "C149"},
          Case {ID_TRACKER_COLORS, 3, "C151", "C152"}}) {
        // Emptied for each command, so that the codes found below come from this round.
        ZentLog::Instance().Clear();
        Run(c.id);
        EXPECT_EQ(filter->GetTrackerMode(), c.mode);
        EXPECT_TRUE(Logged(c.on));
        // The check mark is brought up to date by the refresh and not read straight after the
        // command.
        frame->UpdateCommandUI();
        EXPECT_TRUE(Action(c.id)->isChecked());
        // The same command is its own off switch. For ID_TRACKER_LED the first run gives mode 2
        // and C148, the second gives mode 0 and C149.
        Run(c.id);
        EXPECT_EQ(filter->GetTrackerMode(), 0);
        EXPECT_TRUE(Logged(c.off));
        frame->UpdateCommandUI();
        EXPECT_FALSE(Action(c.id)->isChecked());
    }
}

TEST_F(CaptureCommandsFrameTest, VideoSizeTogglesItsTextAndIsWrittenToConfig)
{
    frame->UpdateCommandUI();
    // The text names the size the command would switch to, not the present one: mode 0 offers
    // Rational, mode 1 offers Full.
    EXPECT_EQ(Action(ID_VIEW_VIDEO_SIZE)->text(), "&Rational Video Window");
    Run(ID_VIEW_VIDEO_SIZE);
    EXPECT_EQ(frame->GetVideoSizeMode(), 1);
    EXPECT_TRUE(Logged("C124"));
    // Read without a refresh in between, so the new text must be in place when the command
    // returns.
    EXPECT_EQ(Action(ID_VIEW_VIDEO_SIZE)->text(), "&Full Video Window");
    // The setting is in the file while the frame is still open, so it does not depend on an
    // orderly close.
    EXPECT_NE(ReadFile(home.path() + "Config.txt").find("Video Size=Rational"), std::string::npos);
    Run(ID_VIEW_VIDEO_SIZE);
    EXPECT_EQ(frame->GetVideoSizeMode(), 0);
    EXPECT_TRUE(Logged("C125"));
}

TEST_F(CaptureCommandsFrameTest, DefaultLayoutKeepsTheVideoPaneDocked)
{
    ASSERT_NE(frame->FindPane(IDP_CAPTURE_MESSAGES), nullptr);
    CZentPane* video = frame->FindPane(IDP_CAPTURE_VIDEO);
    ASSERT_NE(video, nullptr);
    QDockWidget* dock = video->GetDockingPane();
    // The video pane can be neither closed nor floated by the user, so both feature bits must be
    // absent.
    EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetClosable);
    EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetFloatable);
    frame->UpdateCommandUI();
    // Lets the pending layout work finish before the picture is taken and the widths are read.
    QApplication::processEvents();
    testsupport::SaveScreenshot(frame.get(), QStringLiteral("capture-default-layout"));
    // The properties and arena panes keep the widths the layout gives them; the video takes
    // the rest of the frame rather than squeezing them.
    QDockWidget* props = frame->FindPane(IDP_CAPTURE_PROPERTIES)->GetDockingPane();
    QDockWidget* arena = frame->FindPane(IDP_CAPTURE_ARENA)->GetDockingPane();
    EXPECT_NEAR(props->width(), 300, 4);
    EXPECT_NEAR(arena->width(), 250, 4);
    // The frame is 1100 wide; less 300 for the properties and 250 for the arena that leaves 550.
    // The margin of 50 covers separators and borders.
    EXPECT_GE(dock->width(), 500);
    // Reset builds it again and hands the video window back to the graph, whose frames go on
    // at once however long the camera ran before.
    QElapsedTimer ran;
    ran.start();
    // Events are processed instead of sleeping, so the camera's frames really are shown during
    // these 2.5 seconds.
    while (ran.elapsed() < 2500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    Run(ID_LAYOUT_RESET);
    // Looked up again, because the reset builds the panes anew; the pointers taken before it are
    // not used from here on.
    EXPECT_NE(frame->FindPane(IDP_CAPTURE_VIDEO), nullptr);
    EXPECT_TRUE(frame->GetGraph()->IsWindowBound());
    VideoSurfaceWidget* window = frame->GetVideoPane()->GetVideoWindow();
    ASSERT_NE(window, nullptr);
    QElapsedTimer after;
    after.start();
    // The limit is shorter than the 2500 ms run before the reset. A window that held new frames
    // back by that earlier running time would still be short of five frames after 1500 ms.
    while (window->ShownFrames() < 5 && after.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(window->ShownFrames(), 5);
}

TEST_F(CaptureCommandsFrameTest, SavedLayoutsMissingOrDamagedAreReported)
{
    // Nothing has been saved in this test's own store yet, so applying the first slot must report
    // it and leave the present layout alone.
    Run(ID_LAYOUT_APPLY1);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "C912 Saved layout does not exist!");
    EXPECT_TRUE(Logged("C912"));
    EXPECT_NE(frame->FindPane(IDP_CAPTURE_VIDEO), nullptr);

    Run(ID_LAYOUT_SAVE1);
    Run(ID_LAYOUT_APPLY1);
    // Still the one box from the first attempt: saving the slot and applying it again adds none.
    EXPECT_EQ(sink.shown.size(), 1u);
    EXPECT_NE(frame->FindPane(IDP_CAPTURE_VIDEO), nullptr);
    // Applying a layout must also give the video window back to the graph, or the pane would be
    // there without a picture.
    EXPECT_TRUE(frame->GetGraph()->IsWindowBound());

    const std::string damaged = home.path() + "damaged.xml";
    // The temporary stream is closed at the end of this statement, so the unfinished XML is on
    // disk before the command reads it.
    std::ofstream(damaged) << "<Settings><broken";
    platform::ScriptedDialogProvider dialogs;
    dialogs.fileAnswers.push_back(damaged);
    // Declared after the provider it points to, so it is undone first and no dangling provider
    // stays installed.
    platform::ScopedDialogProvider scopedDialogs(&dialogs);
    Run(ID_LAYOUT_LOAD_FILE);
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[1].text, "C913 Unable to load the requested layout!");
    EXPECT_TRUE(Logged("C913"));
    // A layout that fails to load must not cost the user the panes already there.
    EXPECT_NE(frame->FindPane(IDP_CAPTURE_VIDEO), nullptr);
}

TEST_F(CaptureCommandsFrameTest, MissingManualNamesItsPath)
{
    const std::string path = CMainFrame::ManualPath();
    // The beginning of the path is left open and its end is fixed. The box must then show the very
    // same string, and the test relies on no manual lying at that path.
    EXPECT_NE(path.find("/Manual/VidarraV2Manual.pdf"), std::string::npos);
    Run(ID_HELP_MANUAL);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "C907 Cannot find the manual at: " + path);
}

TEST_F(CaptureCommandsFrameTest, UpdateAsksForTheFolderInItsDialog)
{
    ASSERT_TRUE(Enabled(ID_HELP_UPDATE));
    bool asked = false;
    // Queued before the command runs, because the command blocks inside the dialog's own event
    // loop. The timer fires within that loop, finds the dialog as the active modal widget and
    // rejects it, which lets Run return.
    QTimer::singleShot(0, [&asked] {
        auto* dlg = qobject_cast<CUpdateDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        asked = true;
        dlg->reject();
    });
    const size_t boxes = sink.shown.size();
    Run(ID_HELP_UPDATE);
    EXPECT_TRUE(asked);
    // Cancelling the folder dialog ends the command quietly: no question, no error box, and the
    // frame stays open.
    EXPECT_EQ(sink.shown.size(), boxes);
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(CaptureCommandsFrameTest, UpdateRunsTheScriptByPathInItsFolder)
{
    // A folder whose name a shell would split and expand.
    const std::string folder = home.path() + "up date; touch hacked $(x)/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string marker = home.path() + "ran.txt";
    std::optional<std::string> answer = folder;
    frame->SetUpdateFolderDialog([&answer](const std::string&) { return answer; });
    ASSERT_TRUE(Enabled(ID_HELP_UPDATE));

    // Without the script: the box names the missing file; the folder is kept.
    Run(ID_HELP_UPDATE);
    ASSERT_EQ(sink.shown.size(), 1u);
    // The folder appears in the message unchanged, with its blank, semicolon and dollar sign.
    EXPECT_EQ(sink.shown[0].text, "The folder selected is missing file " + folder + "InstallUpdate.sh");
    EXPECT_NE(ReadFile(home.path() + "Config.txt").find(folder), std::string::npos);

    // The file is written without a #! line and without execute permission, so it cannot simply be
    // executed as it stands. It records the folder it runs in, which is checked below.
    std::ofstream(folder + "InstallUpdate.sh") << "pwd > '" << marker << "'\n";
    sink.answers = {platform::IDNO};
    Run(ID_HELP_UPDATE);
    // Answering No leaves the program open even though the script now exists.
    EXPECT_TRUE(frame->isVisible());
    sink.answers = {platform::IDYES};
    Run(ID_HELP_UPDATE);
    EXPECT_EQ(sink.shown.back().text, "Are you sure you want to update Vidarra Capture?");
    // Waits for content and not for the file, because the shell creates the redirected file empty
    // before pwd writes into it.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(marker).size() > 0; }));
    // pwd prints no trailing slash but adds a newline, so the folder's last character is dropped
    // and "\n" appended. Equality shows that the script ran in its own folder, with the odd name
    // intact.
    EXPECT_EQ(ReadFile(marker), folder.substr(0, folder.size() - 1) + "\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.path() + "hacked")));
    // Once the update is confirmed and started, the frame closes itself.
    EXPECT_FALSE(frame->isVisible());

    // Cancel in the dialog does nothing.
    answer.reset();
    const size_t boxes = sink.shown.size();
    Run(ID_HELP_UPDATE);
    EXPECT_EQ(sink.shown.size(), boxes);
}

// The date and time command and the update script begin with SIGXFSZ and SIGPIPE at their
// default and nothing blocked, though the program ignores and blocks them for itself, and
// keeps them so.
TEST_F(CaptureCommandsFrameTest, ProgramsTheFrameStartsBeginWithDefaultSignals)
{
    // The configured command is split at blanks, so this path must not contain one.
    const std::string tool = home.path() + "date-time";
    ASSERT_TRUE(testsupport::WriteSignalReporter(tool));
    ASSERT_TRUE(platform::Registry::SetString(
        platform::RegRoot::HKCU, "Software\\Zentor Inc\\Vidarra Capture", "DateTimeCommand", tool));
    const std::string folder = home.path() + "update/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    ASSERT_TRUE(testsupport::WriteSignalReporter(folder + "InstallUpdate.sh"));
    frame->SetUpdateFolderDialog(
        [&folder](const std::string&) { return std::optional<std::string>(folder); });
    // The reporter learns where to write through the environment, which a started program
    // inherits, so the variable is set before either command runs.
    const std::string report = home.path() + "signals";
    ::setenv("SIGNALS_REPORT", report.c_str(), 1);
    // Stays in scope for both rounds. Ignored signals and the blocked mask survive exec, so
    // without a reset in the started program both would be handed on to it.
    testsupport::ProgramSignals own;
    // The update comes last because confirming it closes the frame.
    for (const int id : {ID_FILE_DATE_TIME, ID_HELP_UPDATE}) {
        SCOPED_TRACE(id);
        sink.answers = {platform::IDYES};
        Run(id);
        const testsupport::StartedSignals started = testsupport::WaitForSignalReport(report);
        EXPECT_TRUE(testsupport::StartedWithOwnSignalsBack(started))
            << started.reported << " blocked " << started.blocked << " ignored " << started.ignored;
        // The reset must happen on the started program's side; this process keeps its own signal
        // settings.
        EXPECT_TRUE(testsupport::ProgramSignals::StillIgnoredHere());
    }
    ::unsetenv("SIGNALS_REPORT");
}

TEST_F(CaptureCommandsFrameTest, DateTimeCommandComesFromTheKeyStore)
{
    // With no value in the key store the built-in command applies. The store lies in the test's
    // folder, so the user's own settings play no part.
    EXPECT_EQ(DateTimeCommandLine(), (std::vector<std::string> {"gnome-control-center", "datetime"}));
    ASSERT_TRUE(platform::Registry::SetString(platform::RegRoot::HKCU,
                                              "Software\\Zentor Inc\\Vidarra Capture", "DateTimeCommand",
                                              "  timedatectl   status "));
    // Runs of blanks separate the words, and blanks at either end add no empty ones: "
    // timedatectl   status " becomes two arguments.
    EXPECT_EQ(DateTimeCommandLine(), (std::vector<std::string> {"timedatectl", "status"}));
}

TEST_F(CaptureCommandsFrameTest, ShrinkAndExpandMoveTheWindowAndHideThePanes)
{
    // The shrunk window is 445 by 460 in the lower right corner, with 30 pixels left free below
    // it: x = 1280 - 445 = 835 and y = 1024 - 30 - 460 = 534.
    EXPECT_EQ(ShrunkPlacement(1280, 1024, 30), QRect(835, 534, 445, 460));
    // Shrinking needs a recordable picture: output on and the clock there.
    filter->SetClockPresent(false);
    EXPECT_TRUE(WaitFor([&] { return !Enabled(ID_SHRINK_EXPAND); }));
    filter->SetClockPresent(true);
    filter->SetOutputAvi(true);
    ASSERT_TRUE(WaitFor([&] { return Enabled(ID_SHRINK_EXPAND); }));
    QDockWidget* props = frame->FindPane(IDP_CAPTURE_PROPERTIES)->GetDockingPane();
    QDockWidget* arena = frame->FindPane(IDP_CAPTURE_ARENA)->GetDockingPane();
    // Taken before shrinking. The same dock widgets are measured again after expanding, so
    // shrinking must hide them and not rebuild them.
    const int propsWidth = props->width(), arenaWidth = arena->width();
    Run(ID_SHRINK_EXPAND);
    EXPECT_TRUE(frame->IsShrunk());
    EXPECT_TRUE(Logged("C165"));
    EXPECT_FALSE(frame->FindPane(IDP_CAPTURE_MESSAGES)->GetDockingPane()->isVisible());
    // The text names the next action, so it changes together with the state.
    EXPECT_EQ(Action(ID_SHRINK_EXPAND)->text(), "&Expand");
    EXPECT_EQ(frame->GetCaptureToolbar(IDR_TOOLBAR_FILE)->iconSize(), QSize(16, 16));
    EXPECT_NE(ReadFile(home.path() + "Config.txt").find("Layout Type=Shrinked"), std::string::npos);
    // Expanding stays possible when the clock goes.
    filter->SetClockPresent(false);
    // The clock is needed for shrinking but not for expanding; otherwise the user could be stuck
    // in the small window.
    EXPECT_TRUE(Enabled(ID_SHRINK_EXPAND));
    Run(ID_SHRINK_EXPAND);
    EXPECT_FALSE(frame->IsShrunk());
    EXPECT_TRUE(Logged("C166"));
    EXPECT_TRUE(frame->FindPane(IDP_CAPTURE_MESSAGES)->GetDockingPane()->isVisible());
    EXPECT_EQ(frame->GetCaptureToolbar(IDR_TOOLBAR_FILE)->iconSize(), QSize(24, 24));
    // The panes come back at the widths they had, not squeezed by the small window.
    WaitFor([&] { return std::abs(props->width() - propsWidth) <= 4; });
    // The wait before this does not report a timeout itself; these checks do, and they show the
    // actual width.
    EXPECT_NEAR(props->width(), propsWidth, 4);
    EXPECT_NEAR(arena->width(), arenaWidth, 4);
}

TEST_F(CaptureCommandsFrameTest, WizardCommandAsksBeforeChangingTheLayout)
{
    sink.answers = {platform::IDNO};
    Run(ID_TRACKER_WIZARD);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "This will change current layout to the default wizard layout. Continue?");
    // Answering No must leave no trace: no wizard pane and no log line for its opening.
    EXPECT_EQ(frame->FindPane(IDP_CAPTURE_WIZARD), nullptr);
    EXPECT_FALSE(Logged("C163"));
}

// Some item of the settings or arena grid is highlighted.
bool AnyHighlighted()
{
    // Searches an item and everything below it. Two item classes carry a highlight, so each is
    // tried by its own cast. It is a std::function because a lambda held in auto could not call
    // itself by name here.
    std::function<bool(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* i) {
        if (auto* custom = dynamic_cast<CVDXCustomGridItem*>(i); custom && custom->GetHighlight())
            return true;
        if (auto* choice = dynamic_cast<CVDXCustomEnumItem*>(i); choice && choice->GetHighlight())
            return true;
        for (int k = 0; k < i->childCount(); ++k)
            if (walk(i->child(k)))
                return true;
        return false;
    };
    // Either window may not exist at the moment; its grid is then null and the loop condition
    // skips it.
    for (CPropertyGrid* grid :
         {CPropWnd::Instance() ? CPropWnd::Instance()->GetGrid() : nullptr,
          CArenaZonesPropWnd::Instance() ? CArenaZonesPropWnd::Instance()->GetGrid() : nullptr})
        for (int k = 0; grid && k < grid->topLevelItemCount(); ++k)
            if (walk(grid->topLevelItem(k)))
                return true;
    return false;
}

TEST_F(CaptureCommandsFrameTest, WizardRunForEachModeSetsTheModeAndFinishes)
{
    for (int mode = 1; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        ZentLog::Instance().Clear();
        sink.answers = {platform::IDYES};
        Run(ID_TRACKER_WIZARD);
        EXPECT_TRUE(Logged("C163"));
        auto* pane = dynamic_cast<CWizardPane*>(frame->FindPane(IDP_CAPTURE_WIZARD));
        ASSERT_NE(pane, nullptr);
        // The pane has no close button, so the wizard is ended through its own Done or through the
        // command.
        EXPECT_FALSE(pane->GetDockingPane()->features() & QDockWidget::DockWidgetClosable);
        ASSERT_TRUE(WaitFor([&] { return pane->GetView() != nullptr; }));
        EXPECT_TRUE(frame->IsWizardPaneOpen());
        EXPECT_TRUE(frame->GetGraph()->IsWindowBound());
        CWizardView* view = pane->GetView();
        // Before the start the mode page shows Start and hides Next; starting the run brings Next
        // up.
        EXPECT_TRUE(view->Control(IDC_WIZARD_START)->isVisible());
        EXPECT_FALSE(view->Control(IDC_WIZARD_NEXT)->isVisible());
        QApplication::processEvents();
        if (mode == 1)
            testsupport::SaveScreenshot(frame.get(), QStringLiteral("capture-wizard-mode-page"));
        // Relies on the three radio buttons having consecutive ids in the order of the modes: mode
        // 2 clicks IDC_WIZARD_CONTOUR + 1.
        static_cast<QRadioButton*>(view->Control(IDC_WIZARD_CONTOUR + mode - 1))->click();
        // Puts the filter and the arena into a state that Start has to replace: mode 0, arena mode
        // on and an outline colour of 1, 2, 3. Without it the checks below could pass on values
        // that were there already.
        filter->SetTrackerMode(0);
        filter->SetShowContour(true);
        CVideoView* video = CVideoView::Current();
        ASSERT_NE(video, nullptr);
        video->SetArenaMode(true);
        video->GetArena()->SetOutlineColor(1, 2, 3);
        view->OnStart();
        EXPECT_EQ(filter->GetTrackerMode(), mode);
        // Start begins from no arena, in its first colours, outside arena mode.
        EXPECT_FALSE(video->IsArenaMode());
        EXPECT_EQ(video->GetArena()->GetZoneCount(), 0);
        int r = 0, g = 0, b = 0;
        video->GetArena()->GetOutlineColor(r, g, b);
        EXPECT_EQ(std::tuple(r, g, b), std::tuple(255, 0, 0));
        EXPECT_TRUE(frame->IsWizardOpen());
        // Most commands are greyed during the run; Save Settings' rule and the wizard are not.
        EXPECT_FALSE(Enabled(ID_VIEW_MESSAGES));
        EXPECT_FALSE(Enabled(ID_TRACKER_LED));
        EXPECT_FALSE(Enabled(ID_LAYOUT_RESET));
        EXPECT_FALSE(Enabled(ID_CAPTURE_APP_ABOUT));
        EXPECT_TRUE(Enabled(ID_TRACKER_WIZARD));
        EXPECT_TRUE(view->Control(IDC_WIZARD_NEXT)->isVisible());
        EXPECT_EQ(static_cast<QLabel*>(view->Control(IDC_WIZARD_TITLE))->text().toStdString(),
                  WizardTitleOf(mode));
        EXPECT_EQ(static_cast<QLabel*>(view->Control(IDC_WIZARD_STEP_TITLE))->text(), "Camera Positioning");
        EXPECT_TRUE(static_cast<QPlainTextEdit*>(view->Control(IDC_WIZARD_STEP_TEXT))
                        ->toPlainText()
                        .startsWith("\nPosition the camera"));
        view->OnNext();
        QApplication::processEvents();
        testsupport::SaveScreenshot(frame.get(), QStringLiteral("capture-wizard-%1").arg(mode));
        // The steps point at the settings and arena panes' items.
        bool highlighted = AnyHighlighted();
        // Next disappears at the last step, which is what ends this loop.
        while (view->Control(IDC_WIZARD_NEXT)->isVisible()) {
            view->OnNext();
            highlighted = highlighted || AnyHighlighted();
        }
        EXPECT_TRUE(highlighted);
        EXPECT_TRUE(view->Control(IDC_WIZARD_DONE)->isVisible());
        view->OnDone();
        // The pane goes later than the call to OnDone, so its removal is waited for. Neither the
        // view nor the pane is touched after this.
        ASSERT_TRUE(WaitFor([&] { return frame->FindPane(IDP_CAPTURE_WIZARD) == nullptr; }));
        EXPECT_FALSE(frame->IsWizardOpen());
        EXPECT_TRUE(Logged("C164"));
        EXPECT_TRUE(Enabled(ID_VIEW_MESSAGES));
        // Finishing keeps the mode that the wizard has set.
        EXPECT_EQ(filter->GetTrackerMode(), mode);
    }
}

TEST_F(CaptureCommandsFrameTest, SettingsCanBeSavedDuringAWizardRun)
{
    ASSERT_NE(StartWizardRun(), nullptr);
    ASSERT_TRUE(frame->IsWizardOpen());
    EXPECT_TRUE(Enabled(ID_FILE_SAVE_SETTINGS));
    EXPECT_TRUE(Enabled(ID_FILE_SAVE_SETTINGS_AS));
    // Loading and the factory reset would change what the wizard is setting up.
    EXPECT_FALSE(Enabled(ID_FILE_LOAD_SETTINGS));
    EXPECT_FALSE(Enabled(ID_FILE_FACTORY_SETTINGS));
    // The toolbar's button follows the menu command.
    QToolBar* file = frame->GetCaptureToolbar(IDR_TOOLBAR_FILE);
    ASSERT_NE(file, nullptr);
    // The toolbar holds the very same QAction as the menu, so one enabled state serves both.
    EXPECT_TRUE(file->actions().contains(Action(ID_FILE_SAVE_SETTINGS_AS)));

    const std::string path = home.path() + "During the wizard.txt";
    platform::ScriptedDialogProvider dialogs;
    dialogs.fileAnswers.push_back(path);
    platform::ScopedDialogProvider scopedDialogs(&dialogs);
    Run(ID_FILE_SAVE_SETTINGS_AS);
    // rfind with position 0 can match at the start alone, so this means "begins with". A missing
    // file reads as empty and fails too.
    EXPECT_EQ(ReadFile(path).rfind("Version=5\nMode=", 0), 0u);
    EXPECT_TRUE(frame->IsWizardOpen());
}

TEST_F(CaptureCommandsFrameTest, WizardLayoutHoldsItsPaneWidths)
{
    // Wide enough that both side panes fit at full width: 1400 - 250 - 300 leaves 850 for the
    // rest.
    frame->resize(1400, 900);
    QApplication::processEvents();
    sink.answers = {platform::IDYES};
    Run(ID_TRACKER_WIZARD);
    // Fetched after the command, since the wizard's layout replaces the default one. The widths
    // are the other way round from the default: 250 for the properties, 300 for the arena.
    QDockWidget* props = frame->FindPane(IDP_CAPTURE_PROPERTIES)->GetDockingPane();
    QDockWidget* arena = frame->FindPane(IDP_CAPTURE_ARENA)->GetDockingPane();
    WaitFor([&] { return std::abs(props->width() - 250) <= 4 && std::abs(arena->width() - 300) <= 4; });
    EXPECT_NEAR(props->width(), 250, 4);
    EXPECT_NEAR(arena->width(), 300, 4);
    // Finishing the wizard leaves the panes as they are.
    Run(ID_TRACKER_WIZARD);
    // Gives a late layout pass the chance to change the widths before they are checked again.
    QApplication::processEvents();
    EXPECT_NEAR(props->width(), 250, 4);
    EXPECT_NEAR(arena->width(), 300, 4);
}

TEST_F(CaptureCommandsFrameTest, WizardCommandFinishesAnOpenWizardWithoutAsking)
{
    CWizardView* view = StartWizardRun();
    ASSERT_NE(view, nullptr);
    // Back at the first step returns to the mode page; the run stays open.
    view->OnBack();
    EXPECT_TRUE(view->Control(IDC_WIZARD_START)->isVisible());
    EXPECT_TRUE(frame->IsWizardOpen());
    Run(ID_TRACKER_WIZARD);
    // This one box is the question StartWizardRun answered; finishing has added none.
    EXPECT_EQ(sink.shown.size(), 1u);
    // No wait here: when the command returns, the pane must already be gone.
    EXPECT_EQ(frame->FindPane(IDP_CAPTURE_WIZARD), nullptr);
    EXPECT_FALSE(frame->IsWizardOpen());
    EXPECT_TRUE(Logged("C164"));
}

}  // namespace
