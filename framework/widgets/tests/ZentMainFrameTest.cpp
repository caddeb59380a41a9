/*
 * Drives a real main frame through its own calls and through Qt events, then reads the result back
 * from the widgets, the pane records and grabbed pictures. A typical test builds a frame, lets
 * Create() make the bars and the default layout, shows the frame when pane windows are needed, and
 * calls Pump() so that queued events are delivered before the checks. The default layout supplies
 * the panes of kind 1 and 2, which hold docking ids 101 and 102, and TestPane keeps the hints it
 * receives. The main frame pointer and the progress sink belong to the process, not to a frame, so
 * frames are locals that end with their test. Calls such as BroadcastToPanes() and SetTheme() act
 * at once, while posted broadcasts and timers need the event loop.
 */
#include "framework/widgets/tests/FrameTestSupport.h"

#include "framework/widgets/DoNothing.h"
#include "framework/widgets/MessagesPane.h"
#include "framework/widgets/ZentCustomizeSheet.h"
#include "platform/MessageSink.h"
#include "platform/Progress.h"
#include "tools/testsupport/PictureChecks.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/StartedSignals.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace frametest;

namespace {

// A frame whose program folder is the test's own.
class BinFolderFrame : public TestFrame {
public:
    // Set this before asking for the manual or the updater. The frame puts a relative name
    // straight behind it with no separator between, as the expected text in
    // MissingManualAndUpdaterAreReported shows.
    std::string bin;
    std::string GetBinFolder() const override { return bin; }
};

// Google Test builds a new fixture for each test, so the environment is fresh every time. Frames
// are locals of the test body and are destroyed before it, which keeps the test's folder in place
// for as long as a frame may use it.
class FrameTest : public ::testing::Test {
protected:
    FrameEnv env;
};

// What a sheet shows: every tab title, the texts of the list on the current tab, the buttons.
void ExpectSheetDrawn(QDialog& sheet, const QStringList& listTexts)
{
    // grab() paints the sheet and its children off screen, so a sheet that was never shown can be
    // checked too. All areas below are mapped into this one picture.
    const QImage shot = sheet.grab().toImage();
    auto* tabs = sheet.findChild<QTabWidget*>();
    // A failed ASSERT returns from this helper only; the calling test then carries on with its
    // next step.
    ASSERT_NE(tabs, nullptr);
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i)
        EXPECT_GT(picturecheck::InkPixels(shot, picturecheck::AreaIn(shot, &sheet, bar, bar->tabRect(i))), 10)
            << "tab " << bar->tabText(i).toStdString();
    // The current page must itself be the list. A sheet that opens on another tab, or wraps its
    // list in a container, stops here.
    auto* list = qobject_cast<QListWidget*>(tabs->currentWidget());
    ASSERT_NE(list, nullptr);
    for (const QString& text : listTexts) {
        const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
        // Exactly one row may carry the text: a missing row gives 0 and a duplicate gives 2, and
        // both fail before items[0] is used.
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        // visualItemRect() answers in viewport coordinates, which is why the viewport and not the
        // list is the widget handed to AreaIn() below.
        const QRect row = list->visualItemRect(items[0]);
        EXPECT_GT(picturecheck::InkPixels(shot, picturecheck::AreaIn(shot, &sheet, list->viewport(), row)),
                  10)
            << text.toStdString();
    }
    auto* buttons = sheet.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // The limit is strict: 10 ink pixels still fail and 11 pass.
    for (QAbstractButton* button : buttons->buttons())
        EXPECT_GT(picturecheck::InkPixels(shot, picturecheck::AreaIn(shot, &sheet, button)), 10)
            << button->text().toStdString();
}

// A view that records what the pane hands it.
class RecordingView : public QWidget, public CZentView {
public:
    explicit RecordingView(QWidget* parent) : QWidget(parent) { }
    void OnInitialUpdate() override { ++initialUpdates; }
    // Only the hint is kept; tests that care about the sender or the extra value use TestPane,
    // which records all three.
    void OnUpdate(CZentView*, int hint, intptr_t) override { hints.push_back(hint); }
    int initialUpdates = 0;
    std::vector<int> hints;
    std::vector<int> keys;

protected:
    // The base handler is left out on purpose of recording: it would ignore the key, and Qt would
    // then offer the key to the parent widget.
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

// Handed over by address, both to SetViewClass() and to FindPaneByViewClass(), so it has static
// storage and outlasts the panes that refer to it.
const CZentViewClass kRecordingViewClass = {"RecordingView",
                                            [](QWidget* p) -> QWidget* { return new RecordingView(p); }};

TEST_F(FrameTest, CreatesBarsAndDefaultLayoutOnFirstStart)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    // With no layout loaded beforehand, Create() asks for the default layout, and does so once.
    EXPECT_EQ(frame.defaultLayouts, 1);
    EXPECT_EQ(frame.GetToolsText(), "Default tool\n");
    EXPECT_EQ(frame.GetTheme(), THEME_ZENTOR_BLUE);
    ASSERT_NE(frame.GetStandardToolbar(), nullptr);
    EXPECT_EQ(frame.GetStandardToolbar()->windowTitle(), "Standard");
    EXPECT_FALSE(frame.menuBar()->actions().isEmpty());
    ASSERT_NE(frame.GetOwnerPane(), nullptr);
    EXPECT_EQ(frame.GetOwnerPane()->text(), " Zentor, Inc. ");
    // The layout bar only lends its icons; it does not stay.
    EXPECT_EQ(frame.findChild<QToolBar*>("Layout"), nullptr);
    // No placement has been read or stored yet. An unfilled record is one that ApplyTo() refuses,
    // so a first start keeps the frame's own size and position.
    EXPECT_FALSE(frame.GetWindowPlacement().IsFilled());
    EXPECT_EQ(CZentMainFrame::GetMainFrame(), &frame);
}

TEST_F(FrameTest, MainFramePointerIsClearedWithTheFrame)
{
    {
        // Create() is left out here: the constructor alone registers the frame and the destructor
        // takes it back, so even a frame that never got its bars answers to GetMainFrame().
        TestFrame frame;
        EXPECT_EQ(CZentMainFrame::GetMainFrame(), &frame);
    }
    EXPECT_EQ(CZentMainFrame::GetMainFrame(), nullptr);
}

TEST_F(FrameTest, FailingToolbarsFailCreation)
{
    TestFrame frame;
    // Create() hands this result on unchanged and stops before the layout step, which is why no
    // default layout is counted below.
    frame.toolbarsResult = -1;
    EXPECT_EQ(frame.Create(), -1);
    EXPECT_FALSE(frame.IsCreated());
    EXPECT_EQ(frame.defaultLayouts, 0);
}

TEST_F(FrameTest, DockingIdsCountUpAndNeverReuseLoadedOnes)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    // Clearing the panes also puts the counter back to 0. New ids are 100 plus the raised counter,
    // so the next two panes get 101 and 102 again.
    frame.RemoveAllPanes();
    EXPECT_EQ(frame.GetPaneCounter(), 0);
    auto* a = new TestPane(1, "Alpha");
    auto* b = new TestPane(2, "Beta");
    EXPECT_EQ(CZentMainFrame::DockingIdOf(frame.AddPane(a)), 101);
    EXPECT_EQ(CZentMainFrame::DockingIdOf(frame.AddPane(b, 1, a->GetDockingPane())), 102);
    EXPECT_EQ(a->GetDockingPane()->objectName(), "pane_101");
    EXPECT_EQ(a->GetDockingPane()->property("zentKind").toInt(), 1);

    // Loading replaces the panes that were there: three remain, not five. The counter moves to the
    // highest id loaded, not to the number of panes, so after 101, 105 and 103 the next id is 106.
    // Counting entries would give 104 and later run into 105.
    ASSERT_TRUE(frame.LoadLayoutString("<Settings><DockingPane Panes=\"101:1 105:2 103:3\"/></Settings>"));
    EXPECT_EQ(frame.GetPaneMap().size(), 3u);
    EXPECT_NE(frame.FindPaneByDockingId(105), nullptr);
    auto* c = new TestPane(3, "Gamma");
    EXPECT_EQ(CZentMainFrame::DockingIdOf(frame.AddPane(c)), 106);
}

TEST_F(FrameTest, ClosingAPaneDeletesItAndTheNextGetsANewId)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.show();
    Pump();
    TestPane* beta = frame.Pane(2);
    ASSERT_NE(beta, nullptr);
    // The count belongs to the class and keeps growing from test to test, so only the difference
    // from this starting value means anything.
    int destroyed = TestPane::Destroyed();
    beta->GetDockingPane()->close();  // the user's close button
    Pump();
    // The pane object is gone by now, so beta must not be used past this point. The default layout
    // took 101 and 102, and the freed 102 is not given out again: the replacement gets 103.
    EXPECT_EQ(frame.Pane(2), nullptr);
    EXPECT_EQ(TestPane::Destroyed(), destroyed + 1);
    EXPECT_EQ(CZentMainFrame::DockingIdOf(frame.AddPane(new TestPane(2, "Beta"))), 103);
}

TEST_F(FrameTest, PaneWindowsAreCreatedOnFirstShowAndHint18ComesOnLaterShows)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    TestPane* alpha = frame.Pane(1);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetClientWindow(), nullptr);  // no window before it is shown
    frame.show();
    Pump();
    ASSERT_NE(alpha->GetClientWindow(), nullptr);
    // Without a view class the client window sits directly in the dock widget. A pane with one has
    // a frame window in between, as the next test shows.
    EXPECT_EQ(alpha->GetDockingPane()->widget(), alpha->GetClientWindow());
    EXPECT_EQ(alpha->clientsCreated, 1);
    EXPECT_TRUE(alpha->hints.empty());

    // Hidden through the dock widget itself, so the pane keeps its window. ShowPane() then has to
    // bring the same window back and tell the pane by a hint.
    alpha->GetDockingPane()->hide();
    Pump();
    frame.ShowPane(alpha);
    Pump();
    EXPECT_EQ(alpha->clientsCreated, 1);  // no second window
    ASSERT_FALSE(alpha->hints.empty());
    EXPECT_EQ(alpha->hints.back().hint, HINT_PANE_SHOWN_AGAIN);
    // The pane is named as its own sender and still gets the hint, unlike BroadcastToPanes(),
    // which leaves its sender out.
    EXPECT_EQ(alpha->hints.back().sender, alpha);

    // Showing a pane that is already visible only raises it.
    size_t before = alpha->hints.size();
    frame.ShowPane(alpha);
    Pump();
    EXPECT_EQ(alpha->clientsCreated, 1);
    EXPECT_EQ(alpha->hints.size(), before);
}

TEST_F(FrameTest, PaneWithViewClassGetsItsViewAndOneInitialUpdate)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    auto* pane = new TestPane(3, "Gamma");
    // Set before the pane is shown for the first time, because that is when its client window is
    // built.
    pane->SetViewClass(&kRecordingViewClass);
    frame.AddPane(pane, 3);
    frame.show();
    Pump();
    auto* view = dynamic_cast<RecordingView*>(pane->GetClientWindow());
    ASSERT_NE(view, nullptr);
    // One call in spite of the several events that showing a frame brings; a view may do its
    // one-time setup there.
    EXPECT_EQ(view->initialUpdates, 1);
    EXPECT_EQ(frame.FindPaneByViewClass(&kRecordingViewClass), pane);
    EXPECT_EQ(pane->GetDockingPane()->widget(), pane->GetFrameWindow());

    // Broadcasts reach the view through the base pane.
    frame.BroadcastToPanes(107, nullptr, 0);
    ASSERT_FALSE(view->hints.empty());
    EXPECT_EQ(view->hints.back(), 107);

    // Keys typed into the pane's frame reach the view as if it had the focus.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // sendEvent() returns after the key has been handled, so no Pump() is needed. The event goes
    // to the pane's frame window and not to the view, which makes the forwarding the thing tested.
    QCoreApplication::sendEvent(pane->GetFrameWindow(), &key);
    ASSERT_EQ(view->keys.size(), 1u);
    EXPECT_EQ(view->keys[0], Qt::Key_Space);
}

TEST_F(FrameTest, BroadcastSkipsTheSenderAndPostedBroadcastReachesAll)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    TestPane* alpha = frame.Pane(1);
    TestPane* beta = frame.Pane(2);
    // Delivered before the call returns, even though the frame was never shown and the panes have
    // no windows yet.
    frame.BroadcastToPanes(101, alpha, 7);
    EXPECT_TRUE(alpha->hints.empty());
    ASSERT_EQ(beta->hints.size(), 1u);
    EXPECT_EQ(beta->hints[0].hint, 101);
    EXPECT_EQ(beta->hints[0].sender, alpha);
    EXPECT_EQ(beta->hints[0].extra, 7);

    // Message 1175 from another thread: hint = lParam, extra = wParam, no sender.
    std::thread([] { CZentMainFrame::PostBroadcastMessage(5, 112); }).join();
    // The thread was joined first, so 112 is already queued and has to arrive ahead of 120. The
    // byte and the word are packed into one extra value: 2 in the upper half and 3 in the lower
    // give 2 * 65536 + 3 = 131075.
    frame.PostBroadcast(120, 2, 3);
    Pump();
    ASSERT_EQ(alpha->hints.size(), 2u);
    EXPECT_EQ(alpha->hints[0].hint, 112);
    EXPECT_EQ(alpha->hints[0].extra, 5);
    EXPECT_EQ(alpha->hints[0].sender, nullptr);
    EXPECT_EQ(alpha->hints[1].hint, 120);
    EXPECT_EQ(alpha->hints[1].extra, (2 << 16) + 3);
    // One direct broadcast plus two posted ones. alpha has only two because it was the sender of
    // the direct one.
    EXPECT_EQ(beta->hints.size(), 3u);

    // The highest byte and word stay one 32-bit value, never sign-extended or cut.
    frame.PostBroadcast(-1, 0xFF, 0xFFFF);
    Pump();
    ASSERT_EQ(alpha->hints.size(), 3u);
    EXPECT_EQ(alpha->hints[2].hint, -1);
    // 0xFF shifted up by 16 bits, plus 0xFFFF, is 0xFFFFFF or 16777215. The extra stays positive
    // although the hint beside it is -1.
    EXPECT_EQ(alpha->hints[2].extra, intptr_t(0xFFFFFF));
}

// A pane that removes another pane, and adds one, while handling a broadcast.
class MeddlingPane : public TestPane {
public:
    MeddlingPane(CZentMainFrame* f) : TestPane(3, "Gamma"), frame(f) { }
    void OnBroadcast(CZentPane* sender, int hint, intptr_t extra) override
    {
        // Recorded first, so the hint is on file whatever the changes to the pane map below do.
        TestPane::OnBroadcast(sender, hint, extra);
        // Runs while the frame is still going through its panes. On a further broadcast FindPane()
        // gives null and the step is skipped.
        if (CZentPane* victim = frame->FindPane(2))
            frame->RemovePane(victim);
        if (!frame->FindPane(1))
            return;
        frame->AddPane(new TestPane(1, "Alpha again"));
    }
    // Borrowed: the frame keeps the pane, so it is there whenever the pane is called.
    CZentMainFrame* frame;
};

TEST_F(FrameTest, BroadcastSurvivesPanesAddedAndRemovedByHandlers)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    // Removes the default panes so that the ids start at 101 again and the pane doing the removing
    // comes before its victim.
    frame.RemoveAllPanes();
    frame.AddPane(new MeddlingPane(&frame));  // 101: handled first
    frame.AddPane(new TestPane(2, "Beta"));  // 102: removed during the broadcast
    frame.BroadcastToPanes(101, nullptr, 0);
    EXPECT_EQ(frame.FindPane(2), nullptr);
    // One entry is left, the pane that did the removing. The loop in BroadcastToPanes() has to
    // cope with 102 vanishing between two of its steps.
    EXPECT_EQ(frame.GetPaneMap().size(), 1u);
}

TEST_F(FrameTest, ThemesSwitchAndBroadcastHint10)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    TestPane* alpha = frame.Pane(1);
    // The last two cases ask for numbers that are no offered theme: 3 and -1 both end up as 4, the
    // icy grey one, so GetTheme() reports the theme in use and not the one asked for.
    struct Case {
        int asked, shown;
    } cases[] = {{THEME_ICY_GREY, 4}, {THEME_ZENTOR_BLUE_VISTA, 6}, {THEME_ZENTOR_BLUE, 2}, {3, 4}, {-1, 4}};
    for (auto c : cases) {
        // Cleared in each round, so that the size check below proves exactly one hint per switch.
        alpha->hints.clear();
        frame.SetTheme(c.asked);
        EXPECT_EQ(frame.GetTheme(), c.shown) << c.asked;
        ASSERT_EQ(alpha->hints.size(), 1u);
        EXPECT_EQ(alpha->hints[0].hint, HINT_THEME_CHANGED);
        EXPECT_EQ(alpha->hints[0].sender, nullptr);
    }
    // The menu command takes the same path as SetTheme(). The check marks follow the theme, with
    // the old command losing its mark as the new one gains it.
    frame.GetCommand(ID_THEME_ICY_GREY)->trigger();
    EXPECT_EQ(frame.GetTheme(), 4);
    EXPECT_TRUE(frame.GetCommand(ID_THEME_ICY_GREY)->isChecked());
    EXPECT_FALSE(frame.GetCommand(ID_THEME_ZENTOR_BLUE)->isChecked());
    std::string xml;
    frame.SaveLayoutString(xml);
    EXPECT_NE(xml.find("ZentGUITheme=\"4\""), std::string::npos);
}

TEST_F(FrameTest, StoredThemeIsAppliedWhenShown)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    // Written straight into the options, as a loaded setting would be, without going through
    // SetTheme(). Nothing changes until the frame is shown, and the stored 3 is then turned into 4
    // as in the test above.
    frame.GetGUIOptions().m_nTheme = 3;
    frame.GetGUIOptions().m_bHideTitleBars = true;
    frame.ShowWithSavedPlacement(1);
    EXPECT_EQ(frame.GetTheme(), THEME_ICY_GREY);
    EXPECT_TRUE(frame.GetHideTitleBars());
    // Qt draws its own title bar as long as titleBarWidget() is null. Hiding works by setting a
    // substitute widget, and showing again by setting null.
    EXPECT_NE(frame.Pane(1)->GetDockingPane()->titleBarWidget(), nullptr);
    frame.SetHideTitleBars(false);
    EXPECT_EQ(frame.Pane(1)->GetDockingPane()->titleBarWidget(), nullptr);
}

TEST_F(FrameTest, ProgressPaneIsTheProcessProgressSink)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    platform::Progress().BeginProgress("Loading");
    QProgressBar* bar = frame.GetProgressControl();
    // The control exists only between BeginProgress() and EndProgress(). After the end
    // GetProgressControl() is null and bar must not be used any more.
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->width(), 350);
    platform::Progress().SetProgress(40);
    EXPECT_EQ(bar->value(), 40);
    // Values above the maximum are cut to 100 and not ignored; ignoring 250 would leave the bar at
    // 40.
    platform::Progress().SetProgress(250);
    EXPECT_EQ(bar->value(), 100);
    platform::Progress().EndProgress();
    EXPECT_EQ(frame.GetProgressControl(), nullptr);
    platform::Progress().EndProgress();  // a second end is harmless
}

TEST_F(FrameTest, ProgressSinkIsRemovedWithTheFrame)
{
    {
        // The inner block ends the frame while the test goes on. Create() puts the frame in as the
        // process's progress sink, so the destructor has to take it out again.
        TestFrame frame;
        ASSERT_EQ(frame.Create(), 0);
    }
    // The default sink again: calling it must not touch the destroyed frame.
    platform::Progress().BeginProgress("x");
    platform::Progress().SetProgress(5);
    platform::Progress().EndProgress();
}

TEST_F(FrameTest, FrameTimerCallsTheCallback)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    int ticks = 0;
    // The result is the timer's id, the same number that OnTimer() compares before it runs the
    // callback.
    EXPECT_EQ(frame.StartFrameTimer(5,
                                    [&](CZentMainFrame* f) {
                                        EXPECT_EQ(f, &frame);
                                        ++ticks;
                                    }),
              ZENT_FRAME_TIMER);
    frame.OnTimer(999);  // other timers are not ours
    EXPECT_EQ(ticks, 0);
    // Two ticks show that the timer repeats. The loop gives up after 100 rounds of at least 5 ms
    // each, so a dead timer fails after about half a second instead of hanging.
    for (int i = 0; i < 100 && ticks < 2; ++i) {
        QThread::msleep(5);
        Pump(1);
    }
    EXPECT_GE(ticks, 2);
}

TEST(FloatingPaneRectTest, CentredWiderAndKeptBelowTheTop)
{
    // Half the size is taken off and added around the client's centre, and the width then gains 10
    // on each side. For 400 in 1000 that is 500 - 200 - 10 = 290 and 500 + 200 + 10 = 710. In the
    // low frame the height gives 150 - 200 = -50, raised to 10, and 150 + 200 + 10 = 360.
    struct Case {
        QSize size;
        QRect client;
        // This QRect constructor takes the last point inside the rectangle, so a computed right
        // edge of 710 is written as 709 in the cases.
        QRect expected;  // left, top, right+1, bottom+1 as the frame computes them
    } cases[] = {
        {{400, 400}, {0, 0, 1000, 800}, QRect(QPoint(290, 200), QPoint(709, 599))},
        // A low frame: the top stays at 10 and the bottom grows by 10.
        {{400, 400}, {0, 0, 1000, 300}, QRect(QPoint(290, 10), QPoint(709, 359))},
        {{101, 51}, {0, 0, 500, 400}, QRect(QPoint(190, 175), QPoint(309, 224))},
    };
    // The third case fixes the rounding: 101 / 2 is 50 and 51 / 2 is 25, so an odd size loses a
    // pixel. The left edge is 250 - 50 - 10 = 190; halving the remaining space instead, (500 -
    // 101) / 2 - 10, would give 189.
    for (auto& c : cases)
        EXPECT_EQ(FloatingPaneRect(c.size, c.client), c.expected);
}

TEST_F(FrameTest, FindingPanes)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    EXPECT_EQ(frame.FindPane(2)->GetTitle(), "Beta");
    EXPECT_EQ(frame.FindPane(77), nullptr);
    EXPECT_EQ(frame.FindPaneByTitle("Beta"), frame.FindPane(2));
    EXPECT_EQ(frame.FindPaneByTitle("beta"), nullptr);  // case matters
    std::string report;
    // The result tells whether a pane was removed, and the report lists the removed titles, one to
    // a line. With nothing to remove it stays empty.
    EXPECT_FALSE(frame.RemoveIrrelevantPanes(report));
    EXPECT_EQ(report, "");
    frame.Pane(2)->relevant = false;
    EXPECT_TRUE(frame.RemoveIrrelevantPanes(report));
    EXPECT_EQ(report, "Beta\n");
    EXPECT_EQ(frame.FindPane(2), nullptr);
}

TEST_F(FrameTest, ActivePaneFollowsFocusAndClearsOnRemove)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.show();
    // Qt gives a widget the keyboard focus only while its window is active, so the frame is
    // activated before setFocus().
    frame.activateWindow();
    Pump();
    TestPane* beta = frame.Pane(2);
    ASSERT_NE(beta->GetClientWindow(), nullptr);
    beta->GetClientWindow()->setFocus();
    Pump();
    EXPECT_EQ(frame.FindFocusedPane(), beta);
    EXPECT_EQ(frame.GetActivePane(), beta);
    frame.RemovePane(beta);
    // The pointer is only compared here, never followed, since the pane has been removed. The
    // frame must drop its own active pane pointer in the same step.
    EXPECT_NE(frame.GetActivePane(), beta);
}

TEST_F(FrameTest, OwnToolbarDocksByPositionAndToggles)
{
    class BarPane : public TestPane {
    public:
        // The third argument asks for the menu button that HasMenuButton() confirms below. The
        // toolbar is only named here; the id 500 comes back in LoadToolbar() when the bar is
        // built.
        BarPane() : TestPane(3, "Gamma", true) { SetToolbar(500, "Tools"); }
        bool LoadToolbar(QToolBar* bar, int id) override
        {
            EXPECT_EQ(id, 500);
            bar->addAction("One");
            return true;
        }
    };
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    auto* pane = new BarPane;
    frame.AddPane(pane, 1);
    frame.show();
    Pump();
    ASSERT_NE(pane->GetToolbar(), nullptr);
    EXPECT_EQ(pane->GetToolbar()->windowTitle(), "Tools");
    EXPECT_TRUE(pane->HasMenuButton());
    // Positions 0 to 3 are kept as asked. 7, 4 and -2 lie outside that range and end at 0.
    struct Case {
        int asked, got;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {7, 0}, {4, 0}, {-2, 0}};
    for (auto c : cases) {
        pane->DockToolbar(c.asked);
        EXPECT_EQ(pane->GetToolbarPosition(), c.got) << c.asked;
    }
    // isHidden() tells only whether the bar itself was hidden, so the answer does not depend on
    // its parents being visible.
    EXPECT_FALSE(pane->GetToolbar()->isHidden());
    // The dock's context menu notice works as a switch: it hides the shown bar, and
    // ToggleToolbar() afterwards brings it back.
    frame.OnDockingPaneNotify(XTP_DPN_CONTEXTMENU, pane->GetDockingPane());
    EXPECT_TRUE(pane->GetToolbar()->isHidden());
    pane->ToggleToolbar();
    EXPECT_FALSE(pane->GetToolbar()->isHidden());
}

TEST_F(FrameTest, PaneCustomizeSheetListsItsToolbarCommands)
{
    class BarPane : public TestPane {
    public:
        BarPane() : TestPane(3, "Gamma") { SetToolbar(500, "Scalar Tools"); }
        bool LoadToolbar(QToolBar* bar, int) override
        {
            // Three actions go in but two commands are listed: the separator is left out, and the
            // & that marks the shortcut letter is taken off the text.
            bar->addAction("&Zoom In");
            bar->addSeparator();
            bar->addAction("Zoom Out");
            return true;
        }
    };
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    auto* pane = new BarPane;
    auto* plain = new TestPane(4, "Plain");
    frame.AddPane(pane, 1);
    frame.AddPane(plain, 0);
    frame.show();
    Pump();
    ASSERT_NE(pane->GetToolbar(), nullptr);

    // The pane's bar menu offers Customize...; a pane without a toolbar has no bar menu.
    std::unique_ptr<QMenu> menu(pane->GetFrameWindow()->createPopupMenu());
    // createPopupMenu() leaves the new menu to its caller, hence the unique_ptr.
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().last()->text(), "Customize...");
    EXPECT_EQ(menu->actions().last()->data().toInt(), int(ID_CUSTOMIZE));
    // Either outcome is fine for a pane without a toolbar: no frame window, no menu at all, or a
    // menu with no entries.
    if (plain->GetFrameWindow()) {
        std::unique_ptr<QMenu> none(plain->GetFrameWindow()->createPopupMenu());
        EXPECT_TRUE(!none || none->actions().isEmpty());
    }

    // Declared after the frame, so the sheet is destroyed before the pane and the toolbar it works
    // on.
    CZentPaneCustomizeSheet sheet(pane);
    QTreeWidget* commands = sheet.GetCommands();
    ASSERT_EQ(commands->topLevelItemCount(), 1);
    QTreeWidgetItem* category = commands->topLevelItem(0);
    EXPECT_EQ(category->text(0), "Scalar Tools");
    ASSERT_EQ(category->childCount(), 2);
    EXPECT_EQ(category->child(0)->text(0), "Zoom In");
    EXPECT_EQ(category->child(1)->text(0), "Zoom Out");
    EXPECT_FALSE(testsupport::SaveScreenshot(&sheet, "framework_pane_customize").isEmpty());
    ExpectSheetDrawn(sheet, {"Scalar Tools"});

    sheet.SetToolbarShown(false);
    // The choice is carried over to the pane's toolbar by the time Apply() returns, without
    // closing the sheet, so the same sheet can show the bar again right after.
    sheet.Apply();
    EXPECT_TRUE(pane->GetToolbar()->isHidden());
    sheet.SetToolbarShown(true);
    sheet.Apply();
    EXPECT_FALSE(pane->GetToolbar()->isHidden());
}

TEST_F(FrameTest, FailingPaneToolbarAttachesNothing)
{
    class BadBarPane : public TestPane {
    public:
        BadBarPane() : TestPane(3, "Gamma") { SetToolbar(501, "Broken"); }
        // Refusing the toolbar stops the whole build: the pane gets neither a frame window nor a
        // client window, and showing the frame must still go through.
        bool LoadToolbar(QToolBar*, int) override { return false; }
    };
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    auto* pane = new BadBarPane;
    frame.AddPane(pane);
    frame.show();
    Pump();
    EXPECT_EQ(pane->GetFrameWindow(), nullptr);
    EXPECT_EQ(pane->GetClientWindow(), nullptr);
}

TEST(ManualAndUpdateMessagesTest, Texts)
{
    // Codes 2 and 3 share one text, which names the path. A code without a text of its own, such
    // as 8, falls through to a general one with the number in it.
    EXPECT_EQ(ManualErrorMessage(2, "/opt/zentor/bin/M.pdf"),
              "Cannot find the manual at: /opt/zentor/bin/M.pdf");
    EXPECT_EQ(ManualErrorMessage(3, "x"), "Cannot find the manual at: x");
    EXPECT_EQ(ManualErrorMessage(8, "x"), "Error code 8 has occurred while trying to open x");
    EXPECT_EQ(
        ManualErrorMessage(31, "x").rfind("Apparently Adobe Acrobat Reader is not installed on this system."
                                          "This is required to display the help file.",
                                          0),
        0u);
    EXPECT_EQ(WebUpdateErrorMessage(2), "Cannot start Web Update. Cannot find Web Update Client.");
    EXPECT_EQ(WebUpdateErrorMessage(4), "Cannot start Web Update. Too many opened files.");
    EXPECT_EQ(WebUpdateErrorMessage(5), "Cannot start Web Update. Access to 'WiseUpdt.exe' is denied.");
    // 12 has no text of its own either and shows the general form. Codes 2, 4 and 5 above each
    // have their own.
    EXPECT_EQ(WebUpdateErrorMessage(12), "Cannot start Web Update. Error = 12");
}

TEST_F(FrameTest, MissingManualAndUpdaterAreReported)
{
    platform::RecordingMessageSink sink;
    // While this scope lasts, messages land in the sink's list, where they can be counted and
    // compared.
    platform::ScopedMessageSink scope(&sink);
    BinFolderFrame frame;
    frame.bin = env.dir.path();
    ASSERT_EQ(frame.Create(), 0);
    frame.SetManualFileName("Manual/VidarraMarkup.pdf");
    frame.OpenManual();
    frame.RunWebUpdate();
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[0].text,
              "Cannot find the manual at: " + env.dir.path() + "Manual/VidarraMarkup.pdf");
    // A missing updater is noticed before any start is tried, which is why this text differs from
    // WebUpdateErrorMessage(2).
    EXPECT_EQ(sink.shown[1].text, "Cannot find Web Update Client.\n");

    // An updater that cannot be run is reported by its error.
    ASSERT_TRUE(testsupport::WriteFileBytes(env.dir.file("WiseUpdt"), "#!/bin/sh\n"));
    frame.RunWebUpdate();
    ASSERT_EQ(sink.shown.size(), 3u);
    // The file exists but was not made executable, unlike in the test where the updater runs. The
    // start fails and the message is the one for code 5.
    EXPECT_EQ(sink.shown[2].text, "Cannot start Web Update. Access to 'WiseUpdt.exe' is denied.");
}

// Every road by which a frame starts a program (a Run-menu tool, the manual and a mail to
// support through the desktop, the web update) gives it SIGXFSZ and SIGPIPE at their default and
// nothing blocked, though the program ignores and blocks them for itself, and keeps them so.
TEST_F(FrameTest, ProgramsTheFrameStartsBeginWithDefaultSignals)
{
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scope(&sink);
    BinFolderFrame frame;
    frame.bin = env.dir.path();
    ASSERT_EQ(frame.Create(), 0);
    frame.SetManualFileName("Manual/VidarraMarkup.pdf");
    ASSERT_EQ(::mkdir(env.dir.file("Manual").c_str(), 0700), 0);
    // The manual has to exist, or OpenManual() would report it missing and start nothing.
    ASSERT_TRUE(testsupport::WriteFileBytes(env.dir.file("Manual/VidarraMarkup.pdf"), "%PDF"));
    const std::string bin = env.dir.file("bin/");
    ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
    // Put first in PATH below, this stands in for the desktop's opener, so the manual and the mail
    // both end in a program that reports its signals.
    ASSERT_TRUE(testsupport::WriteSignalReporter(bin + "xdg-open"));
    ASSERT_TRUE(testsupport::WriteSignalReporter(env.dir.file("tool")));
    ASSERT_TRUE(testsupport::WriteSignalReporter(env.dir.file("WiseUpdt")));
    // Copied into a string at once, because the pointer from getenv() may no longer be good after
    // setenv().
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    const std::string report = env.dir.file("signals");
    ::setenv("SIGNALS_REPORT", report.c_str(), 1);
    // From here to the end of the test this process ignores and blocks the signals. It comes
    // before the first start, because a child inherits both unless the frame resets them.
    testsupport::ProgramSignals own;
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"Run-menu tool", [&] { frame.RunTool(CToolRec("Tool", env.dir.file("tool"))); }},
        {"manual", [&] { frame.OpenManual(); }},
        {"mail to support", [&] { EXPECT_EQ(SendMailToSupport("log", "text"), 0); }},
        {"web update", [&] { frame.RunWebUpdate(); }},
    };
    for (const auto& [what, start] : roads) {
        SCOPED_TRACE(what);
        start();
        // The roads write to the same report file, so each report is awaited before the next
        // program starts.
        const testsupport::StartedSignals started = testsupport::WaitForSignalReport(report);
        EXPECT_TRUE(testsupport::StartedWithOwnSignalsBack(started))
            << started.reported << " blocked " << started.blocked << " ignored " << started.ignored;
        // Resetting signals for the child must not spill over into the frame's own process, so its
        // settings are looked at again after each start.
        EXPECT_TRUE(testsupport::ProgramSignals::StillIgnoredHere());
    }
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(sink.shown.empty()) << sink.shown.front().text;
    ::setenv("PATH", oldPath.c_str(), 1);
    ::unsetenv("SIGNALS_REPORT");
}

TEST_F(FrameTest, PlaceholderViewDrawsNothing)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    auto* pane = new TestPane(3, "Placeholder");
    pane->SetViewClass(&CDoNothingView::ViewClass);
    frame.AddPane(pane);
    frame.resize(900, 600);
    frame.show();
    Pump();
    auto* view = dynamic_cast<CDoNothingView*>(pane->GetClientWindow());
    ASSERT_NE(view, nullptr);
    // Same size as the picture, so that drawing anywhere in the view would show.
    view->resize(50, 40);
    QImage img(50, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // The empty flags matter: by default render() also paints the window background and the
    // children, and the background alone would fill pixels the view never drew.
    view->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    bool untouched = true;
    // break leaves only the inner loop, so the outer condition has to test the flag as well.
    for (int y = 0; y < img.height() && untouched; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != 0) {
                untouched = false;
                break;
            }
    EXPECT_TRUE(untouched);
    CDoNothingChildFrame child;
    EXPECT_TRUE(child.children().isEmpty());
}

TEST_F(FrameTest, Screenshot)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.resize(1000, 650);
    frame.ShowWithSavedPlacement(1);
    frame.AddPane(new CMessagesPane(), 3);
    Pump(10);
    ZENT_LOG("Frame started");
    // Progress has to be running before expectDrawn() is called, since the control is null
    // otherwise.
    platform::Progress().BeginProgress("Working");
    platform::Progress().SetProgress(60);
    Pump(10);
    // In every theme: the menus, the toolbar's buttons, the panes' titles, the owner pane and
    // the progress bar filled to 60 %.
    auto expectDrawn = [&frame](const char* name) {
        SCOPED_TRACE(name);
        const QImage shot = frame.grab().toImage();
        picturecheck::ExpectMenuTitlesDrawn(shot, frame);
        picturecheck::ExpectToolbarDrawn(shot, frame, frame.GetStandardToolbar());
        for (int kind : {1, 2, int(ID_MESSAGES_PANE)})
            picturecheck::ExpectDockTitleDrawn(shot, frame, frame.FindPane(kind)->GetDockingPane());
        picturecheck::ExpectLabelDrawn(shot, frame, frame.GetOwnerPane());
        // Looked up again on each call, so the check uses the control that exists after the theme
        // switch.
        QProgressBar* bar = frame.GetProgressControl();
        ASSERT_NE(bar, nullptr);
        const QRect r = picturecheck::AreaIn(shot, &frame, bar);
        // With the bar at 60 %, a point at 30 % of its width lies in the filled part and one at 90
        // % in the empty part. On 350 pixels that is 105 and 315, on either side of the fill's end
        // at 210.
        const QColor filled = shot.pixelColor(r.left() + r.width() * 3 / 10, r.center().y());
        const QColor empty = shot.pixelColor(r.left() + r.width() * 9 / 10, r.center().y());
        // The differences of the three colour channels are added up, 765 at the most, so the check
        // asks for a clear contrast and not for a theme's exact colours.
        EXPECT_GT(std::abs(filled.red() - empty.red()) + std::abs(filled.green() - empty.green()) +
                      std::abs(filled.blue() - empty.blue()),
                  80);
    };
    EXPECT_FALSE(testsupport::SaveScreenshot(&frame, "framework_frame").isEmpty());
    expectDrawn("framework_frame");
    frame.SetTheme(THEME_ICY_GREY);
    Pump(5);
    EXPECT_FALSE(testsupport::SaveScreenshot(&frame, "framework_frame_icy_grey").isEmpty());
    expectDrawn("framework_frame_icy_grey");
    frame.SetTheme(THEME_ZENTOR_BLUE_VISTA);
    Pump(5);
    EXPECT_FALSE(testsupport::SaveScreenshot(&frame, "framework_frame_blue_vista").isEmpty());
    expectDrawn("framework_frame_blue_vista");
    platform::Progress().EndProgress();
}

}  // namespace

namespace {

TEST_F(FrameTest, DockingHelpers)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.show();
    Pump();
    TestPane* alpha = frame.Pane(1);
    TestPane* beta = frame.Pane(2);
    frame.AttachPaneTo(beta, alpha);
    EXPECT_TRUE(frame.tabifiedDockWidgets(alpha->GetDockingPane()).contains(beta->GetDockingPane()));
    // Taken out of the tab group and docked alone: position 3 is the bottom, and the auto-hide bar
    // further down is looked for on that same edge.
    frame.DockPaneAt(beta, 3, false);
    EXPECT_EQ(frame.dockWidgetArea(beta->GetDockingPane()), Qt::BottomDockWidgetArea);
    frame.AutoHidePane(beta);
    EXPECT_TRUE(beta->GetDockingPane()->isHidden());
    frame.HidePane(nullptr);  // nothing for no pane
    // Auto-hidden, the pane waits behind a tab on the edge where it was docked.
    EXPECT_TRUE(frame.IsPaneAutoHidden(beta));
    EXPECT_FALSE(frame.IsPaneShown(beta));
    EXPECT_TRUE(frame.IsPaneShown(alpha));
    CAutoHideBar* bar = frame.GetAutoHideBar(Qt::BottomDockWidgetArea);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(frame.toolBarArea(bar), Qt::BottomToolBarArea);
    Pump();
    EXPECT_TRUE(bar->isVisible());
    CAutoHideTab* tab = bar->TabOf(beta->GetDockingPane());
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->isVisible());
    EXPECT_EQ(tab->text(), beta->GetTitle());
    frame.AutoHidePane(beta);  // already auto-hidden: still one tab
    EXPECT_EQ(bar->TabCount(), 1);
    // A click docks the pane again and removes its tab. It was the only one, so the bar for that
    // edge goes as well.
    tab->click();
    Pump();
    EXPECT_TRUE(beta->GetDockingPane()->isVisible());
    EXPECT_FALSE(frame.IsPaneAutoHidden(beta));
    EXPECT_EQ(frame.GetAutoHideBar(Qt::BottomDockWidgetArea), nullptr);
    EXPECT_FALSE(bar->isVisible());

    const QList<QDockWidget*> docks {alpha->GetDockingPane()};
    EXPECT_TRUE(IsPaneInList(CZentMainFrame::DockingIdOf(alpha->GetDockingPane()), docks));
    EXPECT_FALSE(IsPaneInList(CZentMainFrame::DockingIdOf(beta->GetDockingPane()), docks));
    // Id 0 is not found in an empty list, so a caller without panes gets a plain false.
    EXPECT_FALSE(IsPaneInList(0, {}));

    // Any bit set clears all given bits; none set sets them all.
    frame.ToggleDefaultPaneOptions(1);
    EXPECT_EQ(frame.GetDefaultPaneOptions(), 1u);
    // Bit 1 takes away the close button, and the change reaches panes that are already docked, not
    // just later ones.
    EXPECT_FALSE(alpha->GetDockingPane()->features() & QDockWidget::DockWidgetClosable);
    // Bit 1 is still set, so 1 & 5 is not zero and both bits are cleared, giving 0. The next call
    // with the same argument finds neither and sets both: 1 | 4 = 5.
    frame.ToggleDefaultPaneOptions(1 | 4);
    EXPECT_EQ(frame.GetDefaultPaneOptions(), 0u);
    EXPECT_TRUE(alpha->GetDockingPane()->features() & QDockWidget::DockWidgetClosable);
    frame.ToggleDefaultPaneOptions(1 | 4);
    EXPECT_EQ(frame.GetDefaultPaneOptions(), 5u);
}

TEST_F(FrameTest, SavedPlacementIsAppliedOnlyWhenFilledAndStaysOnScreen)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    FrameWindowPlacement never;
    never.rcNormalPosition_x2 = 500;
    never.rcNormalPosition_y2 = 400;
    // The rectangle is usable, but the filled flag decides: without it the record counts as never
    // saved. A null window is refused as well.
    EXPECT_FALSE(never.ApplyTo(&frame));
    FrameWindowPlacement filled = never;
    filled.filled = true;
    EXPECT_FALSE(filled.ApplyTo(nullptr));

    // A placement from a screen that is gone comes back on the screens there are.
    filled.rcNormalPosition_x = 5000;
    filled.rcNormalPosition_y = 4000;
    filled.rcNormalPosition_x2 = 5600;
    filled.rcNormalPosition_y2 = 4450;
    filled.showCmd = 1;
    // GetWindowPlacement() gives a reference, so this writes into the frame's own record, which
    // ShowWithSavedPlacement() reads next.
    frame.GetWindowPlacement() = filled;
    frame.ShowWithSavedPlacement(1);
    Pump();
    QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // Only an overlap is asked for, so the frame may stick out over an edge as long as part of it
    // can be reached.
    EXPECT_TRUE(avail.intersects(frame.geometry()));
    EXPECT_EQ(frame.GetWindowPlacement().showCmd, 1);

    // A filled record whose maximised position is (0, 0) is a real placement all the same.
    FrameWindowPlacement atOrigin = filled;
    atOrigin.ptMaxPosition_x = atOrigin.ptMaxPosition_y = 0;
    // Placed just inside the available area, so that no correction for the screen alters the
    // result. x2 and y2 are exclusive: 410 - 10 = 400 wide and 310 - 10 = 300 high.
    atOrigin.rcNormalPosition_x = avail.left() + 10;
    atOrigin.rcNormalPosition_y = avail.top() + 10;
    atOrigin.rcNormalPosition_x2 = avail.left() + 410;
    atOrigin.rcNormalPosition_y2 = avail.top() + 310;
    EXPECT_TRUE(atOrigin.ApplyTo(&frame));
    Pump();
    EXPECT_EQ(frame.size(), QSize(400, 300));
}

TEST_F(FrameTest, PlacementReadFromAWindowPutsItBack)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    frame.setGeometry(QRect(avail.topLeft() + QPoint(20, 30), QSize(520, 380)));
    frame.show();
    Pump();
    FrameWindowPlacement saved;
    ASSERT_TRUE(saved.ReadFrom(&frame));
    EXPECT_TRUE(saved.IsFilled());
    // The record holds the window's state twice, as this text and as the plain rectangle. The
    // second copy is what the damaged case below relies on.
    EXPECT_FALSE(saved.geometry.empty());
    EXPECT_EQ(saved.showCmd, 1);

    TestFrame other;
    ASSERT_EQ(other.Create(), 0);
    // A different size to start from, so that 520 by 380 can only come from the saved record.
    other.resize(200, 150);
    ASSERT_TRUE(saved.ApplyTo(&other));
    other.show();
    Pump();
    EXPECT_EQ(other.size(), QSize(520, 380));

    // A damaged saved geometry falls back to the rectangle.
    FrameWindowPlacement damaged = saved;
    damaged.geometry = "bm90IGEgZ2VvbWV0cnk=";
    // Made small again, or the size left by the first ApplyTo() would pass the check by itself.
    // The call still answers true, since the rectangle alone is enough.
    other.resize(200, 150);
    ASSERT_TRUE(damaged.ApplyTo(&other));
    Pump();
    EXPECT_EQ(other.size(), QSize(520, 380));

    // A minimised window is kept as normal, a maximised one as maximised.
    frame.showMinimized();
    Pump();
    ASSERT_TRUE(saved.ReadFrom(&frame));
    // showCmd is 1 for a normal window and 3 for a maximised one. Keeping a minimised window as 1
    // means that the next start does not open it out of sight.
    EXPECT_EQ(saved.showCmd, 1);
    frame.showMaximized();
    Pump();
    ASSERT_TRUE(saved.ReadFrom(&frame));
    EXPECT_EQ(saved.showCmd, 3);
    EXPECT_FALSE(saved.ReadFrom(nullptr));
}

}  // namespace

namespace {

TEST_F(FrameTest, CustomizeSheetShowsAndHidesToolbars)
{
    class Frame : public TestFrame {
    public:
        // Called from Create() when the standard toolbar already exists, so the new bar can be
        // placed beside it. Returning 0 lets creation go on; -1 would make it fail.
        int CreateToolbars() override
        {
            auto* bar = new QToolBar(QStringLiteral("Video"), this);
            // The object name is what findChild() looks for below; the title given to the
            // constructor is only what the user sees.
            bar->setObjectName(QStringLiteral("Video"));
            bar->addAction(GetCommand(ID_THEME_ICY_GREY));
            DockRightOf(bar, GetStandardToolbar());
            return 0;
        }
        void AddCustomizeToolsPage(QTabWidget* sheet) override
        {
            ++toolsPages;
            // addTab() makes the tab widget the owner of the page, so nothing here deletes it.
            sheet->addTab(new QWidget, QStringLiteral("Run Menu"));
        }
        int toolsPages = 0;
    } frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.show();
    Pump();
    CZentCustomizeSheet sheet(&frame);
    // The sheet asks for the extra page in its constructor, before it is shown, and asks once.
    EXPECT_EQ(frame.toolsPages, 1);
    sheet.show();
    Pump();
    EXPECT_FALSE(testsupport::SaveScreenshot(&sheet, "framework_customize").isEmpty());
    ExpectSheetDrawn(sheet, {"Standard", "Video"});
    QToolBar* video = frame.findChild<QToolBar*>("Video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(frame.toolBarArea(video), Qt::TopToolBarArea);
    // The number is the row in the sheet's list, counted from 0, so 1 is the Video bar and the
    // Standard bar must stay as it was.
    sheet.SetToolbarShown(1, false);  // Standard, then Video
    sheet.Apply();
    EXPECT_TRUE(video->isHidden());
    EXPECT_FALSE(frame.GetStandardToolbar()->isHidden());
}

}  // namespace

namespace {

TEST_F(FrameTest, DroppedFilesGoToTheHandlerOneByOne)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    EXPECT_FALSE(frame.acceptDrops());
    std::vector<std::string> opened;
    // The handler refers to a local list, so it is taken back with DragAcceptFiles(nullptr) at the
    // end. Setting a handler switches drops on, and clearing it switches them off.
    frame.DragAcceptFiles([&opened](const std::string& path) { opened.push_back(path); });
    EXPECT_TRUE(frame.acceptDrops());

    // Drag events only point to their data, so it has to live until both events have been sent.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/a b.vkj")),
                   QUrl(QStringLiteral("https://x/y.vkj")),
                   QUrl::fromLocalFile(QStringLiteral("/data/c.vkj"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&frame, &drop);
    // The remote address in the middle is passed over without spoiling the drop. The other two
    // arrive in order, as plain paths with the blank in the name kept.
    EXPECT_EQ(opened, (std::vector<std::string> {"/data/a b.vkj", "/data/c.vkj"}));

    // Text or remote links are not files to open.
    QMimeData text;
    text.setText(QStringLiteral("/data/a.vkj"));
    QDragEnterEvent enterText(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that an accepted event afterwards could only be the frame's doing.
    enterText.setAccepted(false);
    QCoreApplication::sendEvent(&frame, &enterText);
    EXPECT_FALSE(enterText.isAccepted());

    frame.DragAcceptFiles(nullptr);
    EXPECT_FALSE(frame.acceptDrops());
}

TEST_F(FrameTest, StartedUpdaterClosesTheFrameThreeSecondsLater)
{
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scope(&sink);
    BinFolderFrame frame;
    frame.bin = env.dir.path();
    ASSERT_EQ(frame.Create(), 0);
    frame.show();
    std::string updater = env.dir.file("WiseUpdt");
    ASSERT_TRUE(testsupport::WriteFileBytes(updater, "#!/bin/sh\nexit 0\n"));
    // The execute permission is what sets this apart from the updater that is refused: the start
    // succeeds and no message is shown.
    ASSERT_EQ(chmod(updater.c_str(), 0755), 0);
    QElapsedTimer clock;
    clock.start();
    frame.RunWebUpdate();
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_TRUE(frame.isVisible());  // the GUI thread does not wait
    // Events have to be handled in small steps here, because the closing depends on the event
    // loop. The limit of 6 seconds ends the wait if the frame never closes.
    while (frame.isVisible() && clock.elapsed() < 6000) {
        QThread::msleep(20);
        Pump(1);
    }
    EXPECT_FALSE(frame.isVisible());
    // The clock started before the updater did. The lower limit leaves 100 ms below the three
    // seconds, because a timer may fire a little early.
    EXPECT_GE(clock.elapsed(), 2900);
}

}  // namespace
