// Where the capture frame calls its video view, arena pane and wizard, driven through the real
// frame with its real panes and the synthetic camera: the arena's look kept across layouts, arming
// and recording ending the view's editing, the wizard's refusals and reset, the arena pane
// following the view, the video size, Shrink's status panes and a restored layout's fixed panes.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/model/MessageCodes.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/CapturePanes.h"
#include "capture/ui/SettingsPane.h"
#include "capture/ui/WizardView.h"
#include "platform/ColorRef.h"
#include "platform/DialogProvider.h"
#include "tools/testsupport/MouseEvents.h"
#include "tools/testsupport/Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

using capturetest::Logged;

// Recordings wait for the camera's frames: more time than the default.
template <typename Pred> bool WaitFor(Pred pred) { return capturetest::WaitFor(pred, 10000); }

// The move without a button comes before the press, as a real pointer has to arrive at a point
// before it can press there. The callers get both points from ViewPoint, so they are in the
// widget's own coordinates.
void Drag(QWidget* w, QPoint from, QPoint to)
{
    testsupport::SendMouse(w, QEvent::MouseMove, from, Qt::NoButton);
    testsupport::DragMouse(w, from, to);
}

// Move, press and release at one point. The default left button places a polygon corner in the
// arena tests, and the right button ends the entry.
void Click(QWidget* w, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    testsupport::SendMouse(w, QEvent::MouseMove, p, Qt::NoButton);
    testsupport::SendMouse(w, QEvent::MouseButtonPress, p, button);
    testsupport::SendMouse(w, QEvent::MouseButtonRelease, p, button);
}

// sendEvent hands the key straight to w whatever has the focus and returns once it is handled, so
// a test can check the zone count on the next line. It does not take ownership, which is why the
// events can live on the stack.
void PressDelete(QWidget* w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Holds the one frame of a test and the filter borrowed from it. A test that restarts the program
// closes and resets the frame, then starts again; home and sink stay, so the second start finds
// the files the first one left.
class FrameSeamsTest : public capturetest::CaptureFrameFixture {
protected:
    // Runs after a failed ASSERT too, so a recording may still be going here. It is stopped before
    // the frame closes, and the frame goes before the base fixture's parts do.
    ~FrameSeamsTest() override
    {
        if (frame) {
            if (filter && filter->IsRecording()) {
                filter->StopRecording();
                // Stopping takes a while, so the state is polled for up to ten seconds. The result
                // is dropped because a destructor cannot use a fatal assertion.
                WaitFor([&] { return !filter->IsRecording(); });
            }
            frame->close();
            frame.reset();
        }
    }

    // An ASSERT that fails in here leaves this function but not the test that called it, so the
    // later steps of the test still run.
    void Start(const CMainFrame::Services& s)
    {
        frame = StartFrame(s, QSize(1100, 760));
        filter = frame->GetFilter();
        // The docks settle after the window is shown. ViewPoint scales by the view, so pointer
        // positions worked out before the view has its real width would not fit it later.
        ASSERT_TRUE(WaitFor([&] { return View() && View()->width() > 300; }));
        QApplication::processEvents();
    }
    void Start() { Start(Services()); }
    // Arming and recording need a folder, disk space and the camera's frame format.
    void ReadyToRecord()
    {
        // The name is appended without a separator, so home.path() has to end in a slash itself.
        // The folder is created before the frame is told of it.
        const std::string folder = home.path() + "rec/";
        std::filesystem::create_directories(folder);
        frame->OnDataFoldersChosen(folder, "");
        // 10 << 30 is 10737418240 bytes, too much for a 32-bit int, hence the cast before the
        // shift. Setting the figure by hand keeps the tests independent of the machine's disk.
        filter->SetFreeDiskBytes(int64_t(10) << 30);
        // The format is empty until the camera has delivered a frame.
        ASSERT_TRUE(WaitFor([&] { return filter->GetFrameFormat().has_value(); }));
    }

    // Arm and Record, each refused with its box; nothing starts.
    void ExpectArmAndRecordRefused(const char* armBox, const char* recordBox)
    {
        // Boxes from earlier steps are dropped first, so that index 0 is the box of Arm and index
        // 1 that of Record.
        sink.shown.clear();
        Run(ID_DVR_ARM);
        Run(ID_DVR_RECORD);
        // Fatal on purpose: with fewer than two boxes the indexing below would run past the end.
        ASSERT_EQ(sink.shown.size(), 2u);
        EXPECT_EQ(sink.shown[0].text, armBox);
        EXPECT_EQ(sink.shown[1].text, recordBox);
        EXPECT_FALSE(frame->IsArmed());
        // The frame and the filter keep the armed state separately, so both are checked; a refusal
        // must not leave one of them armed.
        EXPECT_FALSE(filter->IsArmed());
        EXPECT_FALSE(filter->IsRecording());
    }

    // Looked up on each call because a layout change makes a new view. A pointer kept from before
    // such a change must not be used after it, except to compare it.
    CVideoView* View() const { return frame->GetVideoView(); }
    // Goes by the command's number, as a menu or toolbar would, and the handler has run when this
    // returns. Greyed commands run as well, which the test of Start during a recording makes use
    // of.
    void Run(int id) { frame->GetCommandTable().Execute(id); }
    void DefineArena()
    {
        // The zone goes straight into the filter, which does not tell the view; the rebuild makes
        // the view's shapes match. The drawing test samples the frame point (320, 240) and so
        // relies on this zone covering it.
        filter->AddRectangleZone(320, 240, 100, 80, 0, 3);
        View()->RebuildZonesFromFilter();
    }
    QPoint ViewPoint(double fx, double fy) const
    {
        // Frame coordinates times the view's present scale, cut to whole pixels: at a scale of 1.5
        // the point (320, 240) becomes (480, 360). The scale is read at the time of the call, so a
        // point must be worked out again after a resize or a new layout.
        return QPoint(int(fx * View()->GetScaleX()), int(fy * View()->GetScaleY()));
    }
    // A click on the arena pane's "Arena" row: the arena's zone chosen, or arena mode without one.
    void ChooseArenaInPane()
    {
        ASSERT_NE(ArenaItem(ID_ARENA_CATEGORY), nullptr);
        // Another row is selected first, so that choosing the "Arena" row is a change of selection
        // even when that row was the current one.
        ArenaItem(ID_ARENA_TRANSPARENCY)->Select();
        ArenaItem(ID_ARENA_CATEGORY)->Select();
    }
    CPropertyGridItem* ArenaItem(int id) const
    {
        // The pane's window is found afresh because a layout change replaces it. Null comes back
        // when no arena pane exists.
        CArenaZonesPropWnd* wnd = CArenaZonesPropWnd::Instance();
        return wnd ? wnd->FindItem(id) : nullptr;
    }
    CVDXCustomColorCheckBoxItem* Swatch(int id) const
    {
        // A dynamic_cast of null is null, so one check by the caller covers a missing pane, a
        // missing item and an item of another type.
        return dynamic_cast<CVDXCustomColorCheckBoxItem*>(ArenaItem(id));
    }
    CVDXCustomSliderItem* Transparency() const
    {
        return dynamic_cast<CVDXCustomSliderItem*>(ArenaItem(ID_ARENA_TRANSPARENCY));
    }
    CWizardView* OpenWizard()
    {
        // The command asks a question before it changes the layout, and this Yes is its answer. It
        // must be in place before Run, as the handler asks while it runs.
        sink.answers = {platform::IDYES};
        Run(ID_TRACKER_WIZARD);
        auto* pane = dynamic_cast<CWizardPane*>(frame->FindPane(IDP_CAPTURE_WIZARD));
        // The pane can exist before its view does, so the view is waited for. Null tells the
        // caller that the wizard did not open, and callers assert on it.
        if (!pane || !WaitFor([&] { return pane->GetView() != nullptr; }))
            return nullptr;
        // Drops the question just answered, so a test that counts boxes afterwards sees its own.
        sink.shown.clear();
        return pane->GetView();
    }
    // What Save Settings As writes now, key by key.
    std::map<std::string, std::string> SavedSettings()
    {
        const std::string path = home.file("Seams.txt");
        // Removes the file of an earlier call, so that the existence check below proves that this
        // call wrote one.
        std::filesystem::remove(path);
        platform::ScriptedDialogProvider dialogs;
        // Takes the place of the test's own dialog provider for this call. That one is in force
        // again afterwards with its queue of answers untouched, which the layout loop needs for
        // its next file name.
        platform::ScopedDialogProvider scopedDialogs(&dialogs);
        dialogs.fileAnswers.push_back(path);
        Run(ID_FILE_SAVE_SETTINGS_AS);
        EXPECT_TRUE(std::filesystem::exists(path));
        std::map<std::string, std::string> values;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            // Splits at the first equals sign, so a value may hold more of them. Lines without one
            // are skipped, and of a repeated key the first value is kept.
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                values.emplace(line.substr(0, eq), line.substr(eq + 1));
        }
        return values;
    }

    std::unique_ptr<CMainFrame> frame;
    // Borrowed from the frame and fetched again after a restart; between frame.reset() and that
    // moment it must not be used.
    platform::TrackerFilter* filter = nullptr;
};

// The arena's look lives in the view, which each of these layout changes replaces, so it has to be
// carried over. Each round sets a look, changes the layout, then checks three places: the new
// view, the saved settings and the new arena pane.
TEST_F(FrameSeamsTest, TheArenaLookSurvivesEveryLayoutChangeAndThePaneShowsIt)
{
    Start();
    DefineArena();
    platform::ScriptedDialogProvider dialogs;
    platform::ScopedDialogProvider scopedDialogs(&dialogs);
    // Apply Layout 1 and Load Layout From File need something to read, so both sources are stored
    // before the loop.
    Run(ID_LAYOUT_SAVE1);
    const std::string layoutFile = home.file("Layout.xml");
    ASSERT_TRUE(frame->SaveSettingsFile(layoutFile));

    struct Change {
        const char* what;
        std::function<void()> run;
    };
    // The wizard's layout comes last because it stays in force until FinishWizard at the end.
    const Change changes[] = {
        {"Reset to Default Layout", [&] { Run(ID_LAYOUT_RESET); }},
        {"Apply Layout 1", [&] { Run(ID_LAYOUT_APPLY1); }},
        {"Load Layout From File",
         [&] {
             dialogs.fileAnswers.push_back(layoutFile);
             Run(ID_LAYOUT_LOAD_FILE);
         }},
        {"the wizard's layout", [&] { ASSERT_NE(OpenWizard(), nullptr); }},
    };
    int k = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // The round number goes into the colours, so a value left over from the round before
        // cannot pass. With k from 1 to 4 the outline's red is 10 to 40 and the fill's green 50 to
        // 200, all within a byte.
        ++k;
        CVideoView* before = View();
        ASSERT_NE(before, nullptr);
        VDX_BasicZOISurf* arena = before->GetArena();
        // Outline off and fill on are the reverse of what the pane shows without an arena, so a
        // look that was reset instead of kept is noticed.
        arena->SetOutline(false);
        arena->SetFill(true);
        before->SetArenaOutlineColor(10 * k, 20, 30);
        before->SetArenaFillColor(40, 50 * k, 60);
        before->SetArenaTransparency(102);

        change.run();
        QApplication::processEvents();
        CVideoView* after = View();
        ASSERT_NE(after, nullptr);
        // The old pointer is compared and not followed, since its view may be gone. If the layout
        // had kept the view, the checks below would prove nothing.
        EXPECT_NE(after, before) << "the layout made no new view";
        // The video graph draws into a window, and the old one went with the old view, so the
        // graph has to be attached to the new one.
        EXPECT_TRUE(frame->GetGraph()->IsWindowBound());

        const std::map<std::string, std::string> saved = SavedSettings();
        // A key missing from the file makes at() throw, which the test framework reports as a
        // failure.
        EXPECT_EQ(saved.at("ArenaDefined"), "1");
        EXPECT_EQ(saved.at("OutlineArena"), "0");
        EXPECT_EQ(saved.at("FillArena"), "1");
        EXPECT_EQ(saved.at("ArenaTranspar"), "102");
        EXPECT_EQ(saved.at("ArenaOutlineColorR"), std::to_string(10 * k));
        EXPECT_EQ(saved.at("ArenaOutlineColorG"), "20");
        EXPECT_EQ(saved.at("ArenaFillColorG"), std::to_string(50 * k));
        EXPECT_EQ(saved.at("ArenaFillColorB"), "60");

        // The new layout's arena pane shows the arena as it is, and lets it be edited.
        ASSERT_NE(Swatch(ID_ARENA_OUTLINE), nullptr);
        EXPECT_FALSE(Swatch(ID_ARENA_OUTLINE)->GetCheck());
        EXPECT_EQ(Swatch(ID_ARENA_OUTLINE)->GetColor(), platform::RGBtoColorRef(10 * k, 20, 30));
        EXPECT_TRUE(Swatch(ID_ARENA_FILL)->GetCheck());
        EXPECT_EQ(Swatch(ID_ARENA_FILL)->GetColor(), platform::RGBtoColorRef(40, 50 * k, 60));
        // Alpha 102 is shown in tenths of transparency: (255 - 102) * 10 / 255 = 6.
        EXPECT_EQ(Transparency()->GetValue(), 6);
        for (int id : {ID_ARENA_OUTLINE, ID_ARENA_FILL, ID_ARENA_TRANSPARENCY})
            EXPECT_FALSE(ArenaItem(id)->GetReadOnly()) << id;
    }
    frame->FinishWizard();
}

TEST_F(FrameSeamsTest, EveryNewLayoutDrawsTheArenaAtOnce)
{
    Start();
    DefineArena();
    // An opaque fill of a colour the camera never shows: the zone's middle is that colour on
    // screen exactly when the overlay holds the arena.
    VDX_BasicZOISurf* arena = View()->GetArena();
    arena->SetOutline(true);
    arena->SetFill(true);
    View()->SetArenaFillColor(255, 0, 255);
    View()->SetArenaTransparency(255);
    // Drawn by hand here to get the starting picture. No such call follows the layout changes
    // below, so each new layout has to draw the arena itself.
    View()->RedrawOverlay();
    platform::ScriptedDialogProvider dialogs;
    platform::ScopedDialogProvider scopedDialogs(&dialogs);
    Run(ID_LAYOUT_SAVE1);
    const std::string layoutFile = home.file("Drawn.xml");
    ASSERT_TRUE(frame->SaveSettingsFile(layoutFile));
    auto drawnInZone = [&] {
        // Lets pending paints run, then reads one pixel. The view is fetched inside the lambda, so
        // after a layout change the new one is examined. The point is in the view's coordinates
        // and is read from the video window's picture, which fits because that window fills the
        // view.
        QApplication::processEvents();
        VideoSurfaceWidget* video = View()->GetVideoWindow();
        const QImage picture = video->grab().toImage();
        return picture.pixelColor(ViewPoint(320, 240)) == QColor(255, 0, 255);
    };
    // Shows that the probe finds the colour before any layout change; otherwise a failure later
    // could not be blamed on the layout.
    ASSERT_TRUE(drawnInZone());

    struct Change {
        const char* what;
        std::function<void()> run;
    };
    const Change changes[] = {
        {"Apply Layout 1", [&] { Run(ID_LAYOUT_APPLY1); }},
        {"Load Layout From File",
         [&] {
             dialogs.fileAnswers.push_back(layoutFile);
             Run(ID_LAYOUT_LOAD_FILE);
         }},
        {"Reset to Default Layout", [&] { Run(ID_LAYOUT_RESET); }},
        {"the wizard's layout", [&] { ASSERT_NE(OpenWizard(), nullptr); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        CVideoView* before = View();
        change.run();
        ASSERT_NE(View(), before) << "the layout made no new view";
        // No resize comes to help: the picture is right as soon as the layout is in place.
        EXPECT_TRUE(drawnInZone());
        EXPECT_TRUE(frame->GetGraph()->IsWindowBound());
    }
    frame->FinishWizard();
}

// Two program runs in one home folder: the first stores a look that differs from the pane's
// initial one in each value, the second must show it without any help.
TEST_F(FrameSeamsTest, TheArenaPaneShowsTheArenaAtStartAndIsReadOnlyWithoutOne)
{
    // Without an arena: Outline checked, Fill not, and nothing to edit.
    Start();
    ASSERT_NE(Swatch(ID_ARENA_OUTLINE), nullptr);
    EXPECT_TRUE(Swatch(ID_ARENA_OUTLINE)->GetCheck());
    EXPECT_FALSE(Swatch(ID_ARENA_FILL)->GetCheck());
    for (int id : {ID_ARENA_OUTLINE, ID_ARENA_FILL, ID_ARENA_TRANSPARENCY})
        EXPECT_TRUE(ArenaItem(id)->GetReadOnly()) << id;

    // An arena with red outline off, blue fill on, a little transparent, saved as the user
    // does, so Config.txt names the file for the next start.
    DefineArena();
    View()->GetArena()->SetOutline(false);
    View()->GetArena()->SetFill(true);
    View()->SetArenaOutlineColor(255, 0, 0);
    View()->SetArenaFillColor(0, 0, 200);
    View()->SetArenaTransparency(204);
    {
        // The scripted dialogs are in force for this block, so the answer cannot be taken by a
        // later dialog.
        platform::ScriptedDialogProvider dialogs;
        platform::ScopedDialogProvider scopedDialogs(&dialogs);
        dialogs.fileAnswers.push_back(home.file("Arena.txt"));
        frame->SaveSettingsAs();
    }
    // The next start finds the settings through this entry, so without it the second half would
    // test a start with no arena.
    ASSERT_EQ(frame->GetConfig().settingsFile, home.file("Arena.txt"));
    frame->close();
    frame.reset();

    Start();
    ASSERT_EQ(filter->GetZoneCount(), 1);
    ASSERT_NE(Swatch(ID_ARENA_OUTLINE), nullptr);
    EXPECT_FALSE(Swatch(ID_ARENA_OUTLINE)->GetCheck());
    EXPECT_EQ(Swatch(ID_ARENA_OUTLINE)->GetColor(), platform::RGBtoColorRef(255, 0, 0));
    EXPECT_TRUE(Swatch(ID_ARENA_FILL)->GetCheck());
    EXPECT_EQ(Swatch(ID_ARENA_FILL)->GetColor(), platform::RGBtoColorRef(0, 0, 200));
    // Alpha 204 reads back as (255 - 204) * 10 / 255 = 2 tenths.
    EXPECT_EQ(Transparency()->GetValue(), 2);
    for (int id : {ID_ARENA_OUTLINE, ID_ARENA_FILL, ID_ARENA_TRANSPARENCY})
        EXPECT_FALSE(ArenaItem(id)->GetReadOnly()) << id;
}

// Two corners leave a polygon open. Both commands must be refused without touching it, which is
// shown by finishing the same polygon afterwards.
TEST_F(FrameSeamsTest, AnEntryUnderWayRefusesArmingAndRecording)
{
    Start();
    ReadyToRecord();
    CVideoView* view = View();
    view->SetArenaMode(true);
    view->SetTool(kToolFreehand);
    Click(view, ViewPoint(100, 100));
    Click(view, ViewPoint(400, 120));
    ASSERT_TRUE(view->IsCreatingPolygon());

    ExpectArmAndRecordRefused("C905 Can not be armed for remote recording before arena definition is finished.",
                              "C905 Can not start recording before arena definition is finished");
    // The entry goes on where it was.
    EXPECT_TRUE(view->IsCreatingPolygon());
    EXPECT_TRUE(view->IsArenaMode());
    // The third corner joins the two placed before the refusals, and the right click ends the
    // entry. One zone in the filter shows that the commands did not discard the corners.
    Click(view, ViewPoint(250, 400));
    Click(view, ViewPoint(250, 400), Qt::RightButton);
    EXPECT_FALSE(view->IsCreatingPolygon());
    EXPECT_EQ(filter->GetZoneCount(), 1);
}

TEST_F(FrameSeamsTest, ArmingAndRecordingEndTheEditingInTheVideoView)
{
    Start();
    ReadyToRecord();
    // Arming and recording are separate paths in the frame, so the same editing state is built and
    // checked for each. Each branch at the end removes the arena or leaves none, so that the next
    // DefineArena gives zone 0 again.
    for (const int command : {ID_DVR_ARM, ID_DVR_RECORD}) {
        SCOPED_TRACE(command);
        CVideoView* view = View();
        // An arena chosen from the arena pane, and arena mode with a tool as if drawing began.
        DefineArena();
        ChooseArenaInPane();
        ASSERT_EQ(view->GetSelectedZone(), 0);
        view->SetArenaMode(true);
        view->SetTool(kToolRectangle);

        Run(command);
        // Being armed is asked of the frame and recording of the filter, as each of them holds
        // that state.
        ASSERT_TRUE(command == ID_DVR_ARM ? frame->IsArmed() : filter->IsRecording());
        EXPECT_EQ(view->GetSelectedZone(), -1);
        EXPECT_FALSE(view->IsArenaMode());
        EXPECT_EQ(view->GetTool(), kToolNone);
        // An empty list means the editing ended silently: no refusal and no question.
        EXPECT_TRUE(sink.shown.empty());

        if (command == ID_DVR_RECORD) {
            // Nothing to delete, and the arena pane cannot start a new arena.
            PressDelete(view);
            EXPECT_EQ(filter->GetZoneCount(), 1);
            // The arena is removed through the filter because the view refuses to. With no zone
            // left, the "Arena" row would enter arena mode if no recording were running.
            filter->DeleteArena();
            view->RebuildZonesFromFilter();
            ChooseArenaInPane();
            EXPECT_FALSE(view->IsArenaMode());
            Drag(view, ViewPoint(100, 100), ViewPoint(300, 300));
            EXPECT_EQ(filter->GetZoneCount(), 0);
            Run(ID_DVR_STOP);
            // The stop is not immediate, and the fixture should find no recording running.
            ASSERT_TRUE(WaitFor([&] { return !filter->IsRecording(); }));
        } else {
            // The same command disarms when the frame is armed.
            Run(ID_DVR_ARM);
            ASSERT_FALSE(frame->IsArmed());
            filter->DeleteArena();
            view->RebuildZonesFromFilter();
        }
    }
}

// Here the recording starts from the remote line and not from the Record command, so the editing
// state set up while armed is still there when it begins. The view has to refuse the edit itself.
TEST_F(FrameSeamsTest, ARecordingStartedByTheEquipmentKeepsTheArena)
{
    Start();
    ReadyToRecord();
    CVideoView* view = View();
    Run(ID_DVR_ARM);
    ASSERT_TRUE(frame->IsArmed());
    // While armed the arena pane still chooses the arena; then the equipment starts.
    DefineArena();
    ChooseArenaInPane();
    ASSERT_EQ(view->GetSelectedZone(), 0);
    filter->SetRemoteRecordLine(true);
    // The line's change is acted upon later, with the camera's frames, so the start is waited for.
    ASSERT_TRUE(WaitFor([&] { return filter->IsRecording(); }));
    PressDelete(view);
    EXPECT_EQ(filter->GetZoneCount(), 1);

    // Nor is an arena drawn during it in arena mode entered before.
    filter->SetRemoteRecordLine(false);
    ASSERT_TRUE(WaitFor([&] { return !filter->IsRecording(); }));
    filter->DeleteArena();
    view->RebuildZonesFromFilter();
    ChooseArenaInPane();
    // Between the recordings arena mode can be entered. This is the state the next recording must
    // find.
    ASSERT_TRUE(view->IsArenaMode());
    view->SetTool(kToolRectangle);
    filter->SetRemoteRecordLine(true);
    ASSERT_TRUE(WaitFor([&] { return filter->IsRecording(); }));
    Drag(view, ViewPoint(100, 100), ViewPoint(300, 300));
    EXPECT_EQ(filter->GetZoneCount(), 0);
    filter->SetRemoteRecordLine(false);
    ASSERT_TRUE(WaitFor([&] { return !filter->IsRecording(); }));
    // The frame stays armed between the recordings, as the second start by the line alone shows.
    // This disarms it.
    Run(ID_DVR_ARM);
}

// The open wizard pane is enough to block both commands, even though no wizard run has begun.
TEST_F(FrameSeamsTest, TheWizardPaneRefusesArmingAndRecordingBeforeStart)
{
    Start();
    ReadyToRecord();
    CWizardView* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_FALSE(frame->IsWizardOpen());  // the run begins with Start
    ExpectArmAndRecordRefused("C914 Can not be armed for remote recording until Wizard is exited.",
                              "C915 Can not start recording until Wizard is exited.");
    // Once finished, recording starts.
    frame->FinishWizard();
    Run(ID_DVR_RECORD);
    EXPECT_TRUE(filter->IsRecording());
    Run(ID_DVR_STOP);
}

TEST_F(FrameSeamsTest, WizardStartIsRefusedDuringARecording)
{
    Start();
    ReadyToRecord();
    DefineArena();
    filter->SetFileNamePrefix("abc");
    Run(ID_DVR_RECORD);
    ASSERT_TRUE(filter->IsRecording());
    // The wizard's command is greyed then; its layout may still come from elsewhere.
    CWizardView* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    // Button states are refreshed by this call; made by hand, it spares the test from waiting for
    // the frame to do it.
    frame->UpdateCommandUI();
    EXPECT_FALSE(wizard->Control(IDC_WIZARD_START)->isEnabled());
    // Called directly, past the disabled button, so the handler's own refusal is tested. Had it
    // gone ahead, it would have reset the prefix, as the next test shows.
    wizard->OnStart();
    EXPECT_EQ(wizard->GetController().GetPage(), CWizardController::Page::Mode);
    EXPECT_FALSE(frame->IsWizardOpen());
    EXPECT_EQ(filter->GetZoneCount(), 1);
    EXPECT_EQ(filter->GetFileNamePrefix(), "abc");
    Run(ID_DVR_STOP);
    ASSERT_TRUE(WaitFor([&] { return !filter->IsRecording(); }));
    frame->UpdateCommandUI();
    EXPECT_TRUE(wizard->Control(IDC_WIZARD_START)->isEnabled());
    frame->FinishWizard();
}

// Each setting is first given a value other than the one expected, so an item left out of the
// reset would show.
TEST_F(FrameSeamsTest, WizardStartPutsTheTrackerSettingsBackToTheirFactoryValues)
{
    Start();
    // Start resets as Restore Factory Settings does: DVT off, AVI on, the LEDs' automatic pure
    // colours on, whatever the filter's own defaults are.
    filter->SetFileNamePrefix("abc");
    filter->SetFileNumber(7);
    filter->SetOutputDvt(true);
    filter->SetOutputAvi(false);
    filter->SetRecordingRate(5);
    filter->SetTimeCodeVisible(true);
    filter->SetTimeCodeColor(platform::Rgb {1, 2, 3});
    filter->SetUseAutoColorsLed(false);
    CWizardView* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    wizard->OnStart();
    ASSERT_TRUE(frame->IsWizardOpen());
    EXPECT_EQ(filter->GetFileNamePrefix(), "");
    EXPECT_EQ(filter->GetFileNumber(), 0);
    EXPECT_FALSE(filter->GetOutputDvt());
    EXPECT_TRUE(filter->GetOutputAvi());
    EXPECT_EQ(filter->GetRecordingRate(), 30);
    EXPECT_FALSE(filter->GetTimeCodeVisible());
    // The inner parentheses keep the macro from splitting its arguments at the commas within the
    // braces.
    EXPECT_EQ(filter->GetTimeCodeColor(), (platform::Rgb {0, 255, 0}));
    EXPECT_TRUE(filter->GetUseAutoColorsLed());
    frame->FinishWizard();
}

TEST_F(FrameSeamsTest, LeavingTheWizardsArenaStepTurnsArenaModeOff)
{
    Start();
    CWizardView* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    wizard->OnStart();
    // Steps 2 to 5 are the camera's; step 6 engages the arena pane's "Arena".
    for (int i = 0; i < 5; ++i)
        wizard->OnNext();
    ASSERT_EQ(wizard->GetController().GetCurrentStep()->item, unsigned(ID_ARENA_CATEGORY));
    ASSERT_TRUE(View()->IsArenaMode());
    wizard->OnNext();
    EXPECT_FALSE(View()->IsArenaMode());
    frame->FinishWizard();
}

TEST_F(FrameSeamsTest, VideoSizeRefitsTheVideoAtOnce)
{
    Start();
    CVideoView* view = View();
    VideoSurfaceWidget* video = view->GetVideoWindow();
    ASSERT_EQ(video->size(), view->size());
    // On a view of exactly 4:3 both sizes would be equal and the test could not tell them apart.
    ASSERT_NE(view->width() * 3, view->height() * 4);
    Run(ID_VIEW_VIDEO_SIZE);
    ASSERT_EQ(frame->GetVideoSizeMode(), 1);
    const QSize rational = video->size();
    EXPECT_TRUE(rational.width() == view->width() || rational.height() == view->height());
    // Cross-multiplied to compare the ratio in whole numbers. One pixel off in width changes the
    // difference by 3 and one in height by 4: a height of 500 gives a width of 666, so 1998
    // against 2000.
    EXPECT_LE(std::abs(rational.width() * 3 - rational.height() * 4), 4)
        << rational.width() << "x" << rational.height();
    Run(ID_VIEW_VIDEO_SIZE);
    EXPECT_EQ(video->size(), view->size());
}

TEST_F(FrameSeamsTest, ShrinkHidesTheClockPanesAndAShrunkStartHasNone)
{
    Start();
    CCaptureStatusBar* bar = frame->GetCaptureStatusBar();
    const int clockPanes[] = {STATUS_CLOCK, STATUS_PAUSE_LINE, STATUS_MAKER};
    // isHidden tells whether the pane itself was hidden, while isVisible would also depend on the
    // window around it.
    for (int i : clockPanes)
        EXPECT_FALSE(bar->Pane(i)->isHidden()) << i;
    frame->Shrink();
    for (int i : clockPanes)
        EXPECT_TRUE(bar->Pane(i)->isHidden()) << i;
    frame->Expand();
    for (int i : clockPanes)
        EXPECT_FALSE(bar->Pane(i)->isHidden()) << i;
    frame->Shrink();
    frame->close();
    frame.reset();

    // Config.txt says "Shrinked" now.
    Start();
    ASSERT_TRUE(frame->IsShrunk());
    // The old bar went with the old frame, so it is fetched from the new one.
    bar = frame->GetCaptureStatusBar();
    for (int i : clockPanes)
        EXPECT_TRUE(bar->Pane(i)->isHidden()) << i;
}

TEST_F(FrameSeamsTest, AShrunkRestartHasSmallIconsAndExpandGivesThePanesBackTheirWidths)
{
    Start();
    // The width including the window's border, measured the same way after the restart.
    const int normalWidth = frame->frameGeometry().width();
    frame->Shrink();
    frame->close();
    frame.reset();

    // As the program starts: the saved placement, then the start-up sequence.
    frame = std::make_unique<CMainFrame>(Services());
    // The frame is built by hand and not through Start, which gives the window a size of its own
    // and would hide what the saved placement does.
    ASSERT_EQ(frame->Create(), 0);
    frame->ShowWithSavedPlacement(1);
    ASSERT_TRUE(frame->RunStartupSequence());
    filter = frame->GetFilter();
    QApplication::processEvents();
    ASSERT_TRUE(frame->IsShrunk());
    EXPECT_EQ(frame->frameGeometry().size(), QSize(445, 460));
    for (int id : {IDR_TOOLBAR_FILE, IDR_TOOLBAR_DVR, IDR_TOOLBAR_TRACKER})
        EXPECT_EQ(frame->GetCaptureToolbar(id)->iconSize(), QSize(16, 16)) << id;

    frame->Expand();
    QApplication::processEvents();
    // The program was closed while shrunk, yet the normal width must have been saved as well, or
    // Expand would have nothing to return to.
    EXPECT_EQ(frame->frameGeometry().width(), normalWidth);
    for (int id : {IDR_TOOLBAR_FILE, IDR_TOOLBAR_DVR, IDR_TOOLBAR_TRACKER})
        EXPECT_EQ(frame->GetCaptureToolbar(id)->iconSize(), QSize(24, 24)) << id;
    const struct {
        int pane, width;
    } docks[] = {{IDP_CAPTURE_PROPERTIES, 300}, {IDP_CAPTURE_ARENA, 250}};
    for (const auto& d : docks) {
        QDockWidget* dock = frame->FindPane(d.pane)->GetDockingPane();
        EXPECT_TRUE(dock->isVisible()) << d.pane;
        EXPECT_NEAR(dock->width(), d.width, 6) << d.pane;
    }
}

TEST_F(FrameSeamsTest, ALayoutFileThatCannotBeReadFallsBackToTheDefaultLayoutAsResetMakesIt)
{
    Start();
    // The placement as the program shows its window at start, then the window made smaller.
    frame->ShowWithSavedPlacement(1);
    // A size the file could not bring by chance, so the last check can tell whether the failed
    // load moved the window.
    frame->resize(1000, 700);
    QApplication::processEvents();
    auto widths = [&] {
        QApplication::processEvents();
        std::vector<int> w;
        for (int id : {IDP_CAPTURE_PROPERTIES, IDP_CAPTURE_ARENA, IDP_CAPTURE_VIDEO, IDP_CAPTURE_MESSAGES})
            w.push_back(frame->FindPane(id)->GetDockingPane()->width());
        return w;
    };
    // The widths after a plain reset are the measure for the fallback.
    Run(ID_LAYOUT_RESET);
    const std::vector<int> reset = widths();

    const std::string broken = home.file("Broken.xml");
    // The text breaks off inside a tag, so no parser can take it as complete XML.
    ASSERT_TRUE(testsupport::WriteFileBytes(broken, "<Settings><DockingPane><Pane"));
    platform::ScriptedDialogProvider dialogs;
    platform::ScopedDialogProvider scopedDialogs(&dialogs);
    dialogs.fileAnswers.push_back(broken);
    sink.shown.clear();
    Run(ID_LAYOUT_LOAD_FILE);
    ASSERT_EQ(sink.shown.size(), 1u);
    // The expected text comes from the message table by its code, so rewording the message does
    // not break the test.
    EXPECT_EQ(sink.shown[0].text, FindCaptureMessageCode("C913")->boxText2);
    const std::vector<int> fallback = widths();
    ASSERT_EQ(fallback.size(), reset.size());
    for (size_t i = 0; i < reset.size(); ++i)
        EXPECT_NEAR(fallback[i], reset[i], 20) << i;
    // The file brought no placement: the window stays as it is.
    EXPECT_EQ(frame->size(), QSize(1000, 700));
}

TEST_F(FrameSeamsTest, TheWizardsNarrowSettingsPaneShowsItsItemsWhole)
{
    Start();
    CWizardView* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    wizard->OnStart();
    CPropWnd* props = CPropWnd::Instance();
    ASSERT_NE(props, nullptr);
    CPropertyGrid* grid = props->GetGrid();
    QApplication::processEvents();
    // contains asks for the whole row rectangle, so a row cut off at an edge fails.
    auto inView = [&](CPropertyGridItem* item) {
        return grid->viewport()->rect().contains(grid->visualItemRect(item));
    };

    // Every step's item is selected and scrolled into view; the contrast slider, once the
    // wizard leaves contrast to the user, has room beside its value; the background image's
    // buttons stand right of its "No image" or "Ready".
    bool thresholdSeen = false, contrastSeen = false;
    // Walks through the wizard step by step. It ends at the final step or when no step is current;
    // the bound of 40 keeps a wizard that does not advance from looping forever.
    for (int i = 0; i < 40 && wizard->GetController().GetCurrentStep(); ++i) {
        const CWizardStep* step = wizard->GetController().GetCurrentStep();
        QApplication::processEvents();
        // Some steps point at other panes. For those the item stays null and the check of its
        // place is skipped.
        CPropertyGridItem* item = step->target == kWizardTargetProp ? props->FindItem(int(step->item)) : nullptr;
        if (item && !item->IsCategory()) {
            EXPECT_TRUE(inView(item)) << item->GetCaption().toStdString();
        }
        if (step->item == kItemAutoContrast && !contrastSeen) {
            contrastSeen = true;
            auto* contrast = dynamic_cast<CVDXCustomSliderItem*>(props->FindItem(PROP_CONTRAST));
            ASSERT_NE(contrast, nullptr);
            // The slider is looked for after its row has been selected and the events have run, as
            // the row has to be active to show it.
            contrast->Select();
            QApplication::processEvents();
            ASSERT_NE(contrast->GetSlider(), nullptr);
            EXPECT_GE(contrast->GetSlider()->width(), 60);
            testsupport::SaveScreenshot(frame.get(), QStringLiteral("capture_wizard_contrast_step"));
            // Gives the selection back to the wizard's own item, so that the run goes on as if the
            // contrast row had not been touched.
            item->Select();
        }
        if (step->item == kItemBodyThreshold && !thresholdSeen) {
            thresholdSeen = true;
            EXPECT_EQ(grid->GetSelectedItem(), item);
            testsupport::SaveScreenshot(frame.get(), QStringLiteral("capture_wizard_threshold_step"));
        }
        if (step->item == kItemBackgroundImage) {
            auto* bg = dynamic_cast<CVDXCustom3ButtonBoxItem*>(item);
            ASSERT_NE(bg, nullptr);
            const QRect value = grid->ValueRectOf(bg);
            // The text's right edge is the value's left edge plus the text's width in the grid's
            // font: a value starting at 150 with 50 pixels of text puts it at 200, and the first
            // button has to start beyond that.
            const int textRight = value.left() + grid->fontMetrics().horizontalAdvance(bg->GetValue());
            EXPECT_GT(bg->GetButton(1)->x(), textRight) << bg->GetValue().toStdString();
            EXPECT_LE(bg->GetButton(3)->geometry().right(), value.right());
            EXPECT_GE(bg->GetButton(1)->width(), 20);
            testsupport::SaveScreenshot(frame.get(), QStringLiteral("capture_wizard_background_step"));
        }
        if (step->final)
            break;
        wizard->OnNext();
    }
    // The checks inside the loop are skipped when their step does not come up, so these flags
    // prove that the walk reached both.
    EXPECT_TRUE(contrastSeen);
    EXPECT_TRUE(thresholdSeen);
    frame->FinishWizard();
}

TEST_F(FrameSeamsTest, ARestoredLayoutKeepsTheVideoPaneFixed)
{
    Start();
    auto videoDock = [&] { return frame->FindPane(IDP_CAPTURE_VIDEO)->GetDockingPane(); };
    // Exact equality: the dock can be moved but neither closed nor floated.
    ASSERT_EQ(videoDock()->features(), QDockWidget::DockWidgetMovable);
    Run(ID_LAYOUT_SAVE1);
    // Applying the saved layout builds the docks again from stored data, where the restriction
    // could get lost.
    Run(ID_LAYOUT_APPLY1);
    EXPECT_EQ(videoDock()->features(), QDockWidget::DockWidgetMovable);
    // The layout saved at exit comes back the same at the next start.
    frame->close();
    frame.reset();
    Start();
    EXPECT_EQ(videoDock()->features(), QDockWidget::DockWidgetMovable);
}

}  // namespace
