// The arena pane in a frame, offscreen, over a stand-in video view: items written into the arena,
// the colour dialog, selection entering arena mode, the tools and their states, greyed swatches.
#include "capture/ui/ArenaPane.h"
#include "capture/model/ArenaSurf.h"
#include "framework/widgets/ZentMainFrame.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <memory>

namespace {

// Runs several passes because handling one event, such as a show, can post further ones that a
// single pass might leave waiting.
void Pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The video view as the pane sees it: a real arena surface, a zone count and what was asked.
class FakeView : public IArenaView {
public:
    // Tests define or delete the arena just by changing zones; the surface itself is the same
    // object either way.
    bool IsArenaDefined() const override { return zones > 0; }
    bool IsArenaMode() const override { return arenaMode; }
    void SetArenaMode(bool on) override { arenaMode = on; }
    int GetTool() const override { return tool; }
    void SetTool(int t) override { tool = t; }
    // Hands out the surface even with no zone defined, which lets a test see what the pane writes
    // into it in that state.
    VDX_BasicZOISurf* GetArena() override { return &arena; }
    void SelectZone(int index) override { selected = index; }
    void RedrawOverlay() override { ++redraws; }

    VDX_ArenaSurf arena;
    int zones = 0;
    bool arenaMode = false;
    int tool = kToolNone;
    // Starts at -1 so that selecting zone 0 can be told from selecting nothing.
    int selected = -1;
    int redraws = 0;
};

class FakeHost : public IArenaPaneHost {
public:
    // Clearing hasView makes the pane see no video view, while the test can still inspect the view
    // member for unwanted changes.
    IArenaView* GetArenaView() override { return hasView ? &view : nullptr; }
    bool IsRecording() const override { return recording; }
    FakeView view;
    bool hasView = true;
    bool recording = false;
};

// A main frame whose only pane is kind 903, the arena pane; any other kind yields null. The host
// is borrowed and must outlive the frame.
class ArenaFrame : public CZentMainFrame {
public:
    explicit ArenaFrame(FakeHost* host) : CZentMainFrame(128), m_host(host) { }
    void CreateDefaultLayout(bool) override { AddPane(CreatePaneById(903, 0), 0); }
    std::unique_ptr<CZentPane> CreatePaneById(int kind, int) override
    {
        if (kind != 903)
            return nullptr;
        return std::make_unique<CArenaZonesPropPane>(m_host);
    }

private:
    FakeHost* m_host;
};

class ArenaPaneTest : public ::testing::Test {
protected:
    // The scopes take the addresses of sink and dialogs, so those are declared before them and
    // destroyed after them.
    ArenaPaneTest() : sinkScope(&sink), dialogScope(&dialogs)
    {
        // Set before SetUp creates the frame, so that settings looked up through these variables
        // land in the test's own temporary directory.
        setenv("ZENT_HOME", dir.path().c_str(), 1);
        setenv("ZENT_REGISTRY_ROOT", (dir.path() + "registry").c_str(), 1);
    }
    void SetUp() override
    {
        frame = std::make_unique<ArenaFrame>(&host);
        // A fatal failure in SetUp keeps the test body from running, so the tests use pane and wnd
        // without checking them again.
        ASSERT_EQ(frame->Create(), 0);
        frame->resize(500, 600);
        frame->show();
        pane = dynamic_cast<CArenaZonesPropPane*>(frame->FindPane(903));
        ASSERT_NE(pane, nullptr);
        frame->ShowPane(pane);
        Pump();
        // If showing the pane has not produced its property window, the docking notice is sent by
        // hand to have it created.
        if (!pane->GetPropWnd())
            frame->OnDockingPaneNotify(XTP_DPN_SHOWWINDOW, pane->GetDockingPane());
        Pump();
        wnd = pane->GetPropWnd();
        ASSERT_NE(wnd, nullptr);
        ASSERT_EQ(CArenaZonesPropWnd::Instance(), wnd);
    }
    void TearDown() override
    {
        // Destroys the frame while host, dialogs and sink still exist. The check after it makes
        // sure the window's static instance is cleared, so the next test does not find a stale
        // one.
        frame.reset();
        EXPECT_EQ(CArenaZonesPropWnd::Instance(), nullptr);
    }

    // Null when the id is unknown or belongs to another kind of item.
    CVDXCustomColorCheckBoxItem* Colour(int id) const
    {
        return dynamic_cast<CVDXCustomColorCheckBoxItem*>(wnd->FindItem(id));
    }
    CVDXCustomSliderItem* Slider() const
    {
        return dynamic_cast<CVDXCustomSliderItem*>(wnd->FindItem(ID_ARENA_TRANSPARENCY));
    }
    // A press on the item's swatch, as the user clicks it.
    void ClickSwatch(int id)
    {
        CVDXCustomColorCheckBoxItem* item = Colour(id);
        ASSERT_NE(item, nullptr);
        // The rectangle is in viewport coordinates, which is why the events go to the viewport and
        // not to the grid.
        const QPoint p = CVDXCustomColorCheckBoxItem::SwatchRect(item->GetValueRect()).center();
        QWidget* vp = wnd->GetGrid()->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(vp->mapToGlobal(p)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &press);
        // On a release, the list of held buttons no longer includes the one let go, hence NoButton
        // here against LeftButton in the press.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(vp->mapToGlobal(p)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &release);
    }
    // The refresh is needed as well: changing the zone count alone tells the items nothing. It may
    // also write to the arena and redraw, so tests that count redraws reset the counter
    // afterwards.
    void DefineArena()
    {
        host.view.zones = 1;
        wnd->RefreshArenaItems();
    }

    testsupport::TempDir dir;
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink sinkScope;
    platform::ScriptedDialogProvider dialogs;
    platform::ScopedDialogProvider dialogScope;
    FakeHost host;
    std::unique_ptr<ArenaFrame> frame;
    CArenaZonesPropPane* pane = nullptr;
    CArenaZonesPropWnd* wnd = nullptr;
};

TEST(ArenaTransparency, StepsAndAlphasTruncateTowardZero)
{
    // Index is the slider step. Step 1 would be 229.5 and becomes 229. Step 8 is 50 although an
    // exact fifth of 255 is 51, so a change to pure integer arithmetic would fail here.
    const int alphas[11] = {255, 229, 204, 178, 153, 127, 102, 76, 50, 25, 0};
    for (int v = 0; v <= 10; ++v)
        EXPECT_EQ(AlphaOfTransparency(v), alphas[v]) << v;
    struct Case {
        // The way back truncates as well: 229 is 26 below 255, just over one step of 25.5, and
        // shows 1; 230 is 25 below and still shows 0. Likewise 25 shows 9 but 26 only 8.
        int alpha, shown;
    } cases[] = {{255, 0}, {0, 10}, {200, 2}, {229, 1}, {230, 0}, {26, 8}, {25, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(TransparencyOfAlpha(c.alpha), c.shown) << c.alpha;
}

TEST(ArenaTools, CommandsChooseTheViewsToolNumbers)
{
    EXPECT_EQ(ZoneToolOfCommand(ID_DRAW_CIRCLE), kToolCircle);
    // The literals pin the numbers themselves: rectangle is 2 and ellipse 3, the reverse of their
    // order in the toolbar.
    EXPECT_EQ(ZoneToolOfCommand(ID_DRAW_ELLIPSE), 3);
    EXPECT_EQ(ZoneToolOfCommand(ID_DRAW_RECTANGLE), 2);
    EXPECT_EQ(ZoneToolOfCommand(ID_DRAW_POLYGON), 4);
    // A command that is not a drawing tool maps to no tool.
    EXPECT_EQ(ZoneToolOfCommand(32847), kToolNone);
}

TEST_F(ArenaPaneTest, PaneHasItsTitleToolbarAndItems)
{
    EXPECT_EQ(pane->GetTitle(), "Area Properties");
    EXPECT_EQ(pane->GetDefaultSize(), QSize(300, 500));
    EXPECT_EQ(pane->GetDockingPane()->windowTitle(), "Area Properties");
    QToolBar* bar = pane->GetToolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), "Tools");
    EXPECT_EQ(bar->iconSize(), QSize(24, 24));
    const char* tips[] = {"Draw Circle", "Draw Ellipse", "Draw Rectangle", "Draw Polygon"};
    const int ids[] = {ID_DRAW_CIRCLE, ID_DRAW_ELLIPSE, ID_DRAW_RECTANGLE, ID_DRAW_POLYGON};
    // Fatal, because the loop below indexes the actions. It also checks that the buttons stand in
    // the order of the ids.
    ASSERT_EQ(bar->actions().size(), 4);
    for (int i = 0; i < 4; ++i) {
        QAction* a = pane->GetToolAction(ids[i]);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(bar->actions()[i], a);
        EXPECT_EQ(a->toolTip(), tips[i]);
        EXPECT_TRUE(a->isCheckable());
        EXPECT_FALSE(a->icon().isNull());
    }
    CPropertyGridItem* category = wnd->FindItem(ID_ARENA_CATEGORY);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->GetCaption(), "Arena");
    EXPECT_TRUE(category->isExpanded());
    // Exactly the outline, fill and transparency items, whose captions are checked next.
    ASSERT_EQ(category->childCount(), 3);
    EXPECT_EQ(Colour(ID_ARENA_OUTLINE)->GetCaption(), "Outline");
    EXPECT_EQ(Colour(ID_ARENA_FILL)->GetCaption(), "Fill");
    EXPECT_EQ(Slider()->GetCaption(), "Transparency");
    EXPECT_EQ(Slider()->GetMinimum(), 0);
    EXPECT_EQ(Slider()->GetMaximum(), 10);
    EXPECT_EQ(Slider()->GetPageSize(), 1);
}

TEST_F(ArenaPaneTest, RefreshWithoutArenaLocksItemsAndSwitchesOutlineOnFillOff)
{
    // Both start opposite to the expected result, so the arena checks below pass only if the
    // refresh writes through to the surface.
    host.view.arena.SetOutline(false);
    host.view.arena.SetFill(true);
    wnd->RefreshArenaItems();
    for (int id : {ID_ARENA_OUTLINE, ID_ARENA_FILL, ID_ARENA_TRANSPARENCY})
        EXPECT_TRUE(wnd->FindItem(id)->GetReadOnly()) << id;
    EXPECT_TRUE(Colour(ID_ARENA_OUTLINE)->GetCheck());
    EXPECT_FALSE(Colour(ID_ARENA_FILL)->GetCheck());
    // The checks notify as a user's change does, so the arena follows.
    EXPECT_TRUE(host.view.arena.GetOutline());
    EXPECT_FALSE(host.view.arena.GetFill());
    // One redraw for each of the two checks at least; the counter has been running since SetUp, so
    // no exact number is expected.
    EXPECT_GE(host.view.redraws, 2);
}

TEST_F(ArenaPaneTest, RefreshWithArenaShowsItsLookAndRoundsTheAlphaToTenths)
{
    struct Case {
        // The refresh changes the arena too: 200 shows as step 2, and step 2 is then stored as
        // 204. The end values 255 and 0 survive unchanged.
        int alpha, shown, kept;
    } cases[] = {{255, 0, 255}, {0, 10, 0}, {200, 2, 204}};
    for (const Case& c : cases) {
        // The whole look is set again in each pass, so nothing from the previous pass can satisfy
        // the checks.
        host.view.arena.SetOutline(false);
        host.view.arena.SetFill(true);
        host.view.arena.SetOutlineColor(10, 20, 30);
        host.view.arena.SetFillColor(40, 50, 60);
        host.view.arena.SetTransparency(c.alpha);
        DefineArena();
        EXPECT_EQ(Slider()->GetValue(), c.shown) << c.alpha;
        EXPECT_EQ(host.view.arena.GetTransparency(), c.kept) << c.alpha;
        // The rounded value must also reach the colour used for filling, not just the stored
        // transparency.
        EXPECT_EQ(host.view.arena.FillBgra().a, c.kept) << c.alpha;
        EXPECT_FALSE(Colour(ID_ARENA_OUTLINE)->GetCheck());
        EXPECT_TRUE(Colour(ID_ARENA_FILL)->GetCheck());
        EXPECT_EQ(Colour(ID_ARENA_OUTLINE)->GetColor(), platform::RGBtoColorRef(10, 20, 30));
        EXPECT_EQ(Colour(ID_ARENA_FILL)->GetColor(), platform::RGBtoColorRef(40, 50, 60));
        for (int id : {ID_ARENA_OUTLINE, ID_ARENA_FILL, ID_ARENA_TRANSPARENCY})
            EXPECT_FALSE(wnd->FindItem(id)->GetReadOnly()) << id;
    }
}

TEST_F(ArenaPaneTest, EachItemEditsTheArenaAndRedrawsTheOverlay)
{
    DefineArena();
    // Drops the redraws caused by defining the arena, so the three edits below account for exactly
    // three.
    host.view.redraws = 0;
    Colour(ID_ARENA_OUTLINE)->SetCheck(false);
    EXPECT_FALSE(host.view.arena.GetOutline());
    Colour(ID_ARENA_FILL)->SetCheck(true);
    EXPECT_TRUE(host.view.arena.GetFill());
    Slider()->SetValue(8);
    // Step 8 gives alpha 50, and the one slider sets it for outline and fill alike.
    EXPECT_EQ(host.view.arena.OutlineBgra().a, 50);
    EXPECT_EQ(host.view.arena.FillBgra().a, 50);
    EXPECT_EQ(host.view.redraws, 3);

    // Space on the selected outline item toggles it back, through the grid.
    Colour(ID_ARENA_OUTLINE)->Select();
    // The outline was unchecked above, so one toggle must leave it on. The key goes to the grid
    // itself, unlike the mouse events, which go to its viewport.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(wnd->GetGrid(), &space);
    EXPECT_TRUE(host.view.arena.GetOutline());
}

TEST_F(ArenaPaneTest, SwatchClickChoosesTheColourFromTheArenasOwn)
{
    DefineArena();
    // Set on the surface after the refresh, so the items have not been told of these colours. The
    // dialog can only open with them if the pane asks the arena at the moment of the click.
    host.view.arena.SetOutlineColor(255, 0, 0);
    host.view.arena.SetFillColor(0, 255, 0);
    // Not the alpha of any slider step (step 6 is 102), so finding 100 again later shows that
    // choosing a colour does not pass through the slider's rounding.
    host.view.arena.SetTransparency(100);
    // Selected first: selecting an arena item redraws as well.
    Colour(ID_ARENA_OUTLINE)->Select();
    host.view.redraws = 0;

    // Answers are used up one per dialog; with none left the dialog counts as cancelled, which the
    // second click below relies on.
    dialogs.colorAnswers.push_back(platform::RGBtoColorRef(1, 2, 3));
    ClickSwatch(ID_ARENA_OUTLINE);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "color");
    EXPECT_EQ(dialogs.calls[0].initialColor, platform::RGBtoColorRef(255, 0, 0));
    int r = 0, g = 0, b = 0;
    host.view.arena.GetOutlineColor(r, g, b);
    // Packs the three channels into one number, 66051 for (1, 2, 3), so that one comparison also
    // catches swapped channels.
    EXPECT_EQ(r * 65536 + g * 256 + b, 1 * 65536 + 2 * 256 + 3);
    EXPECT_EQ(host.view.arena.OutlineBgra().a, 100);  // the colour keeps the transparency
    EXPECT_EQ(Colour(ID_ARENA_OUTLINE)->GetColor(), platform::RGBtoColorRef(1, 2, 3));
    EXPECT_TRUE(host.view.arena.GetOutline());  // a swatch click is not a check change
    EXPECT_EQ(host.view.redraws, 1);

    // Cancelled: nothing changes, the overlay is redrawn all the same.
    Colour(ID_ARENA_FILL)->Select();
    // Starts from 1 again after the selection's own redraw, so 2 below means a single redraw for
    // the cancelled dialog.
    host.view.redraws = 1;
    ClickSwatch(ID_ARENA_FILL);
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].initialColor, platform::RGBtoColorRef(0, 255, 0));
    host.view.arena.GetFillColor(r, g, b);
    // Still the green set at the start of the test.
    EXPECT_EQ(g, 255);
    EXPECT_EQ(host.view.redraws, 2);

    dialogs.colorAnswers.push_back(platform::RGBtoColorRef(0, 0, 200));
    ClickSwatch(ID_ARENA_FILL);
    host.view.arena.GetFillColor(r, g, b);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(g, 0);
    // Choosing a fill colour does not switch the fill on.
    EXPECT_FALSE(host.view.arena.GetFill());
}

TEST_F(ArenaPaneTest, SelectingAnArenaItemEntersArenaModeOrSelectsTheBaseZone)
{
    // Recording: selecting does nothing.
    host.recording = true;
    // With arenaMode still false afterwards, the recording check must come before the mode is
    // entered.
    wnd->FindItem(ID_ARENA_TRANSPARENCY)->Select();
    EXPECT_FALSE(host.view.arenaMode);
    host.recording = false;

    // The category counts as an arena item too. The fill item is covered further down, with the
    // arena defined.
    for (int id : {ID_ARENA_CATEGORY, ID_ARENA_OUTLINE, ID_ARENA_TRANSPARENCY}) {
        host.view.arenaMode = false;
        // Each pass starts with nothing selected and the mode off, so the mode seen afterwards
        // comes from this pass's selection.
        wnd->ClearSelection();
        EXPECT_FALSE(wnd->IsArenaItemSelected());
        wnd->FindItem(id)->Select();
        EXPECT_TRUE(host.view.arenaMode) << id;
        EXPECT_TRUE(wnd->IsArenaItemSelected());
    }

    // With the arena defined, zone 0 is selected for "Delete Arena" and the Delete key.
    host.view.arenaMode = false;
    DefineArena();
    wnd->ClearSelection();
    host.view.redraws = 0;
    wnd->FindItem(ID_ARENA_FILL)->Select();
    // The index went from -1 to 0: the existing zone is selected instead of arena mode being
    // entered.
    EXPECT_EQ(host.view.selected, 0);
    EXPECT_FALSE(host.view.arenaMode);
    EXPECT_EQ(host.view.redraws, 1);

    // In arena mode the selection stays.
    host.view.arenaMode = true;
    // The clear is refused while arena mode is on, so the fill item selected above remains
    // selected.
    wnd->ClearSelection();
    EXPECT_TRUE(wnd->IsArenaItemSelected());
}

TEST_F(ArenaPaneTest, ToolsChooseSwitchAndLayDownTheViewsTool)
{
    QAction* circle = pane->GetToolAction(ID_DRAW_CIRCLE);
    QAction* ellipse = pane->GetToolAction(ID_DRAW_ELLIPSE);
    QAction* rectangle = pane->GetToolAction(ID_DRAW_RECTANGLE);
    QAction* polygon = pane->GetToolAction(ID_DRAW_POLYGON);

    // Outside arena mode the tools are disabled and do nothing.
    wnd->UpdateToolCommands();
    EXPECT_FALSE(circle->isEnabled());
    // Calls the handler directly, since a disabled QAction ignores trigger(). The handler must
    // refuse on its own, not rely on the grey button.
    wnd->OnToolCommand(ID_DRAW_CIRCLE);
    EXPECT_EQ(host.view.tool, kToolNone);

    host.view.arenaMode = true;
    wnd->UpdateToolCommands();
    for (QAction* a : {circle, ellipse, rectangle, polygon})
        EXPECT_TRUE(a->isEnabled());
    // trigger() acts like a click: it flips the check mark and then runs the command.
    circle->trigger();
    EXPECT_EQ(host.view.tool, kToolCircle);
    EXPECT_TRUE(circle->isChecked());
    ellipse->trigger();
    EXPECT_EQ(host.view.tool, kToolEllipse);
    // Choosing another tool releases the previous button, so the check marks follow the one tool
    // the view holds.
    EXPECT_FALSE(circle->isChecked());
    EXPECT_TRUE(ellipse->isChecked());
    rectangle->trigger();
    EXPECT_EQ(host.view.tool, kToolRectangle);
    polygon->trigger();
    EXPECT_EQ(host.view.tool, kToolFreehand);
    polygon->trigger();  // a second click lays it down
    EXPECT_EQ(host.view.tool, kToolNone);
    EXPECT_FALSE(polygon->isChecked());
    // None of these choices may bring up a message box.
    EXPECT_TRUE(sink.shown.empty());

    // The view finished a shape: the tools grey on the next update.
    host.view.zones = 1;
    // Arena mode is still on here, so the existing arena alone is enough to disable the tools.
    wnd->UpdateToolCommands();
    for (QAction* a : {circle, ellipse, rectangle, polygon})
        EXPECT_FALSE(a->isEnabled());
}

TEST_F(ArenaPaneTest, ToolChosenWhileTheArenaExistsIsRefusedWithItsBox)
{
    host.view.arenaMode = true;
    host.view.zones = 1;
    // The texts are compared in full: circle's box has no "C911" prefix, while the other three do.
    // Merging them into one shared message would fail here.
    struct Case {
        int command;
        const char* text;
    } cases[] = {
        {ID_DRAW_CIRCLE, "The arena exists already. Please delete it to create a new one"},
        {ID_DRAW_ELLIPSE, "C911 The arena exists already. Please delete it to create a new one"},
        {ID_DRAW_RECTANGLE, "C911 The arena exists already. Please delete it to create a new one"},
        {ID_DRAW_POLYGON, "C911 The arena exists already. Please delete it to create a new one"},
    };
    for (const Case& c : cases) {
        sink.shown.clear();
        host.view.tool = kToolNone;
        // Called directly because the buttons are grey in this state, as the previous test shows.
        wnd->OnToolCommand(c.command);
        // The list is emptied for each case, so exactly one box per refused command is required,
        // and fatally, since element 0 is read next.
        ASSERT_EQ(sink.shown.size(), 1u) << c.command;
        EXPECT_EQ(sink.shown[0].title, "Vidarra Capture");
        EXPECT_EQ(sink.shown[0].text, c.text);
        EXPECT_EQ(sink.shown[0].icon, platform::MsgIcon::Warning);
        EXPECT_EQ(host.view.tool, kToolNone);
    }
}

TEST_F(ArenaPaneTest, WithoutAViewNothingIsTouched)
{
    host.hasView = false;
    QAction* circle = pane->GetToolAction(ID_DRAW_CIRCLE);
    // Enabled by hand, because trigger() does nothing on a disabled action and the test would then
    // prove nothing.
    circle->setEnabled(true);
    circle->trigger();
    EXPECT_FALSE(circle->isChecked());  // the click alone chooses nothing
    EXPECT_TRUE(circle->isEnabled());  // and the buttons stay as they were
    // With a view but no arena, the refresh would switch the outline on, so its staying off shows
    // that the surface was not reached.
    host.view.arena.SetOutline(false);
    wnd->RefreshArenaItems();
    EXPECT_FALSE(host.view.arena.GetOutline());
    wnd->FindItem(ID_ARENA_CATEGORY)->Select();
    // Selecting the category would enter arena mode if the view were there.
    EXPECT_FALSE(host.view.arenaMode);
}

TEST_F(ArenaPaneTest, ArmedGreysTheSwatchesYetTheirClicksStillChoose)
{
    DefineArena();
    host.view.arena.SetOutlineColor(255, 0, 0);
    // Brings the red into the item, so that an ungreyed swatch would show up in the pixel count
    // below.
    wnd->RefreshArenaItems();
    wnd->LockForRecording();
    EXPECT_FALSE(Colour(ID_ARENA_OUTLINE)->IsColorEnabled());
    EXPECT_FALSE(Colour(ID_ARENA_FILL)->IsColorEnabled());
    Pump();
    QImage shot;
    testsupport::SaveScreenshot(wnd, QStringLiteral("capture-arena-pane-armed"), &shot);
    // The swatch is measured in the viewport but the picture is of the whole window, so the
    // rectangle is moved by the viewport's place in it.
    const QPoint origin = testsupport::RectIn(wnd->GetGrid()->viewport(), wnd).topLeft();
    const QRect swatch =
        CVDXCustomColorCheckBoxItem::SwatchRect(Colour(ID_ARENA_OUTLINE)->GetValueRect()).translated(origin);
    // No red may be left; the next check asks for more than 20 grey pixels, which rules out
    // passing on an empty or misplaced rectangle.
    EXPECT_EQ(testsupport::CountPixelsNear(shot, swatch, QColor(255, 0, 0), 10), 0);
    EXPECT_GT(testsupport::CountPixelsNear(shot, swatch, QColor(0xCA, 0xC8, 0xBB), 4), 20);

    // The check still works, and so does a click on the grey swatch.
    Colour(ID_ARENA_FILL)->SetCheck(true);
    EXPECT_TRUE(host.view.arena.GetFill());
    dialogs.colorAnswers.push_back(platform::RGBtoColorRef(0, 0, 255));
    ClickSwatch(ID_ARENA_OUTLINE);
    // The dialog opened although the swatch is grey: the lock changes how the swatch looks, not
    // what a click does.
    EXPECT_EQ(dialogs.calls.size(), 1u);

    wnd->UnlockAfterRecording();
    EXPECT_TRUE(Colour(ID_ARENA_OUTLINE)->IsColorEnabled());
    EXPECT_TRUE(Colour(ID_ARENA_FILL)->IsColorEnabled());
}

TEST_F(ArenaPaneTest, ToolbarFollowsTheFramesTextBelowIconsAndThemes)
{
    QToolBar* bar = pane->GetToolbar();
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    frame->SetTextBelowIcons(true);
    // Changing the frame's option is followed by this call, through which the pane takes the new
    // button style over.
    pane->ApplyFrameOption();
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    frame->SetTextBelowIcons(false);
    pane->ApplyFrameOption();
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);

    // A theme change reaches the grid; the pane ignores its own notices.
    frame->SetTheme(THEME_ICY_GREY);
    // Lets the theme change arrive before the colour is read. Only a difference between the two
    // themes is checked, not a particular shade.
    Pump();
    const QColor grey = wnd->FindItem(ID_ARENA_CATEGORY)->background(0).color();
    frame->SetTheme(THEME_ZENTOR_BLUE);
    Pump();
    EXPECT_NE(wnd->FindItem(ID_ARENA_CATEGORY)->background(0).color(), grey);
}

TEST_F(ArenaPaneTest, Screenshot)
{
    host.view.arena.SetFill(true);
    // The alpha of step 4 in the table above, so the refresh has nothing to round.
    host.view.arena.SetTransparency(153);
    DefineArena();
    wnd->UpdateToolCommands();
    wnd->FindItem(ID_ARENA_TRANSPARENCY)->Select();
    Pump();
    // The picture is taken of the pane's own frame window, so that the toolbar and the grid are
    // both in it.
    CZentPaneFrame* paneFrame = pane->GetFrameWindow();
    ASSERT_NE(paneFrame, nullptr);
    QImage shot;
    EXPECT_FALSE(
        testsupport::SaveScreenshot(paneFrame, QStringLiteral("capture-arena-pane"), &shot).isEmpty());
    // The toolbar's buttons and the grid's captions are drawn.
    const QRect barRect = testsupport::RectIn(pane->GetToolbar(), paneFrame);
    // A blank bar would show only a few colours; more than four means the icons were painted.
    EXPECT_GT(testsupport::CountColours(shot, barRect), 4);
    const QRect gridRect = testsupport::RectIn(wnd->GetGrid()->viewport(), paneFrame);
    // Counts the pixels of drawn text, so a grid that has a background but no captions fails.
    EXPECT_GT(testsupport::TextPixels(shot, gridRect, wnd->GetGrid()), 50);
}

}  // namespace
