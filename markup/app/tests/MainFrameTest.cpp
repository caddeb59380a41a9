// The markup main frame on the offscreen platform, driven together with the document:
// default layout, toolbars and combos, status texts, pane commands and key entry.

#include "markup/app/MainFrame.h"
#include "markup/model/DocumentServices.h"
#include "markup/model/OccurrenceDialogs.h"
#include "markup/model/tests/MarkupTestSupport.h"
#include "tools/testsupport/PictureChecks.h"
#include "tools/testsupport/Screenshot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace {

using markuptest::Isolated;

// A view that prints, counting each kind of print it was asked for.
class CountingPrintView : public QWidget, public CPrintableView {
public:
    explicit CountingPrintView(QWidget* parent) : QWidget(parent) { }
    void OnFilePrint() override { ++print; }
    void OnFilePrintDirect() override { ++direct; }
    void OnFilePrintPreview() override { ++preview; }
    int print = 0;
    int direct = 0;
    int preview = 0;
};

// A pane whose client window is a CountingPrintView, so a test can make it active and see which
// print call reached the view. It borrows the IDP_VIDEO kind, so it needs no pane id of its own.
class PrintingPane : public CZentPane {
public:
    PrintingPane() : CZentPane(IDP_VIDEO) { }
    QString GetTitle() const override { return QStringLiteral("Printing"); }
    QWidget* CreateClientWindow(QWidget* parent) override
    {
        view = new CountingPrintView(parent);
        return view;
    }
    // Null until CreateClientWindow has run, which is why the test asserts on it before reading
    // the counters. The widget itself belongs to its Qt parent.
    CountingPrintView* view = nullptr;
};

// Gives each test a shown main frame on top of a fresh application object, with no document yet.
// Tests that need one call OpenDocument and then add markers directly, without going through the
// dialogs.
class MainFrameTest : public ::testing::Test, public Isolated {
protected:
    void SetUp() override
    {
        frame = std::make_unique<CMainFrame>();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // frame without checking it.
        ASSERT_EQ(frame->Create(), 0);
        frame->resize(1280, 800);
        frame->show();
        // Lets Qt handle the pending show and layout events; visibility and widths read before
        // that would not be the final ones.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The frame goes first and the events left over are handled while the application object
        // still exists.
        frame.reset();
        QApplication::processEvents();
    }

    // Opens a new document with sixty seconds of data. The end is set before the hint goes out, so
    // whatever reacts to HINT_DATA_LOADED finds a document that has a length. Returns null when
    // OnFileNew gives no document.
    CVidarraDoc* OpenDocument()
    {
        CVidarraDoc* doc = app.OnFileNew();
        if (doc) {
            doc->SetDataEnd(doc->SecondsToTicks(60.0));
            BroadcastHint(HINT_DATA_LOADED);
        }
        return doc;
    }
    // Appends a marker straight to the document, which takes ownership; the returned pointer is
    // for the test to fill in times. The key defaults to 0 for tests that send no keystrokes.
    // CountIntervalMarkers runs after the append so that the new marker is included in the count.
    CMarker* AddMarker(CVidarraDoc* doc, const std::string& name, int type, int key = 0)
    {
        auto m = std::make_unique<CMarker>(name, type);
        m->m_key = key;
        CMarker* p = doc->AppendMarker(std::move(m));
        doc->CountIntervalMarkers();
        return p;
    }
    // Gives null both when the pane is absent and when it has no docking pane, so the tests assert
    // on it before using the result.
    QDockWidget* DockOf(int paneId) const
    {
        CZentPane* pane = frame->FindPane(paneId);
        return pane ? pane->GetDockingPane() : nullptr;
    }
    // Counts by kind, not by map key: two panes of the same kind have different keys in the map,
    // so two Scalar panes give 2 here.
    int PaneCount(int paneId) const
    {
        int n = 0;
        for (const auto& [id, pane] : frame->GetPaneMap())
            if (pane->GetKind() == paneId)
                ++n;
        return n;
    }
    // Reads the action as it stands. After changing the selection or the dialog providers, a test
    // calls UpdateCommandUI so that the enabled rules are run again.
    bool Enabled(int id) { return frame->GetCommand(id)->isEnabled(); }

    // Declared before the frame because members are destroyed in reverse order: the application
    // object must outlive the frame.
    CVidarraApp app;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, DefaultLayoutToolbarsAndCombos)
{
    EXPECT_EQ(GetMarkupFrame(), frame.get());
    for (int id : {IDP_MARKERS, IDP_MARKER_OCCS, IDP_VIDEO, IDP_ACTIVITY, IDP_INPUT, IDP_CHANNELS}) {
        ASSERT_NE(DockOf(id), nullptr) << id;
        EXPECT_TRUE(DockOf(id)->isVisible()) << id;
    }
    for (int id : {IDP_AUDIO, IDP_FILE_INFO, IDP_MESSAGES}) {
        ASSERT_NE(DockOf(id), nullptr) << id;
        // These three panes exist from the start but are not visible, so the dock is checked for
        // being there, hidden and in the right-hand area.
        EXPECT_FALSE(DockOf(id)->isVisible()) << id;  // waiting at the right edge
        EXPECT_EQ(frame->dockWidgetArea(DockOf(id)), Qt::RightDockWidgetArea);
    }
    EXPECT_EQ(frame->dockWidgetArea(DockOf(IDP_MARKERS)), Qt::LeftDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(DockOf(IDP_ACTIVITY)), Qt::BottomDockWidgetArea);
    EXPECT_EQ(DockOf(IDP_VIDEO)->windowTitle(), "Video");
    EXPECT_EQ(DockOf(IDP_MARKER_OCCS)->windowTitle(), "Marker Occurrences");
    EXPECT_EQ(frame->GetActivePane(), frame->FindPane(IDP_MARKERS));

    QStringList bars;
    for (QToolBar* bar : frame->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->isVisible())
            bars << bar->objectName();
    for (const char* name : {"Edit", "Animate", "Looping", "Find", "Tools"})
        EXPECT_TRUE(bars.contains(name)) << name;
    // The contains checks above are needed for this: indexOf gives -1 for a missing bar, and -1
    // would pass as smaller than a real position.
    EXPECT_LT(bars.indexOf("Edit"), bars.indexOf("Animate"));
    EXPECT_LT(bars.indexOf("Looping"), bars.indexOf("Find"));
    EXPECT_FALSE(bars.contains("View"));

    QComboBox* speed = frame->GetSpeedCombo();
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->width(), 60);
    // Seventeen entries from 1/256 to 256 fit steps of doubling, from 2 to the power -8 up to 2 to
    // the power 8. That puts 1 X at index 8 and 4 X at index 10.
    EXPECT_EQ(speed->count(), 17);
    EXPECT_EQ(speed->itemText(0), "1/256 X");
    EXPECT_EQ(speed->itemText(16), "256 X");
    EXPECT_EQ(speed->currentText(), "1 X");
    EXPECT_EQ(frame->GetLoopCombo()->width(), 110);
    EXPECT_EQ(frame->GetFindCombo()->width(), 110);
    EXPECT_FALSE(frame->GetLoopCombo()->isEnabled());  // no document yet

    EXPECT_EQ(frame->GetCommand(IDM_SHIFT_OCCURRENCES)->text(), "Shift Marker Occurrences...");
    // The ampersand is Qt's mark for the mnemonic letter and stays part of the action's text, so
    // it has to be in the expected string.
    EXPECT_EQ(frame->GetCommand(IDP_MESSAGES)->text(), "Messa&ges");
    EXPECT_EQ(frame->GetCommand(IDM_LOCK_TO_VIDEO_FRAMES)->text(), "Lock to Video Frames");
    EXPECT_TRUE(frame->GetCommand(IDM_LOCK_TO_VIDEO_FRAMES)->isChecked());
    EXPECT_TRUE(frame->GetCommand(IDM_TOGGLE_LOOPING)->isChecked());
    EXPECT_FALSE(Enabled(IDM_ANIMATE_PLAY));
    // The leading 4 is the number of tools. The home folder is read from the environment at run
    // time, and an unset HOME becomes an empty text because adding a null pointer to a std::string
    // is undefined.
    EXPECT_EQ(frame->GetToolsText(),
              std::string("4 : (ZentUtil,,ZentUtil,) (Lumsift,,lumsift,) (NeuroExplorer,,nex,) (Explorer,") +
                  (std::getenv("HOME") ? std::getenv("HOME") : "") + ",xdg-open,) ");

    // An empty path means that no picture was written.
    const QString path = testsupport::SaveScreenshot(frame.get(), "markup_main_frame_default");
    EXPECT_FALSE(path.isEmpty());
    // The picture shows the menus, every toolbar's buttons, the visible panes' titles and the
    // status panes' texts.
    const QImage shot = frame->grab().toImage();
    picturecheck::ExpectMenuTitlesDrawn(shot, *frame);
    for (const char* name : {"Standard", "Edit", "Animate", "Looping", "Find", "Tools"})
        picturecheck::ExpectToolbarDrawn(shot, *frame, frame->findChild<QToolBar*>(name));
    for (int id : {IDP_MARKERS, IDP_MARKER_OCCS, IDP_VIDEO, IDP_ACTIVITY, IDP_INPUT, IDP_CHANNELS})
        picturecheck::ExpectDockTitleDrawn(shot, *frame, DockOf(id));
    for (int id :
         std::initializer_list<int> {ID_INDICATOR_OWNER, ID_INDICATOR_MARKER, ID_INDICATOR_OCCURRENCE,
                                     ID_INDICATOR_MOUSE_TIME, ID_INDICATOR_MEMORY, ID_INDICATOR_DROPPED})
        picturecheck::ExpectLabelDrawn(
            shot, *frame, frame->statusBar()->findChild<QLabel*>(QStringLiteral("indicator_%1").arg(id)));
}

TEST_F(MainFrameTest, StatusTexts)
{
    // Without a document or a selection the panes show their captions with no values.
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_MARKER), "Marker:");
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_OCCURRENCE), "idx:    t:");
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_MOUSE_TIME), "Mouse t:");
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_DROPPED), "Dropped: None");
    EXPECT_TRUE(frame->StatusText(ID_INDICATOR_MEMORY).startsWith("Free Mem: "));
    frame->SetMouseTime(1.25);
    // Times are shown with three decimals, so 1.25 becomes 1.250; the kNoMouseTime value below
    // takes the number away again.
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_MOUSE_TIME), "Mouse t: 1.250");
    frame->SetMouseTime(kNoMouseTime);
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_MOUSE_TIME), "Mouse t:");

    CVidarraDoc* doc = OpenDocument();
    CMarker* lick = AddMarker(doc, "Lick", MT_TIME);
    // Markers hold their times in ticks while the status bar shows seconds: 2.5 is converted to
    // ticks here and comes back as 2.500 in the occurrence text.
    lick->m_startTimes = {doc->SecondsToTicks(2.5), doc->SecondsToTicks(4.0)};
    AddMarker(doc, "Cue", MT_TIME);
    doc->SelectMarker(0);
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_MARKER), "Marker: Lick");
    doc->SelectOccurrence(0);
    // The status text counts occurrences from one, the document from zero, so occurrence 0 is
    // shown as idx 1.
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_OCCURRENCE), "idx: 1  t: 2.500");
    doc->SelectMarker(1);  // another marker: the occurrence pane goes blank
    EXPECT_EQ(frame->StatusText(ID_INDICATOR_OCCURRENCE), "idx:    t:");

    auto* label =
        frame->statusBar()->findChild<QLabel*>(QStringLiteral("indicator_%1").arg(ID_INDICATOR_MARKER));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Marker: Cue");
    // The label reserves room for a long name whatever it shows now, so a short name such as Cue
    // does not make it narrower.
    EXPECT_GE(label->minimumWidth(),
              label->fontMetrics().horizontalAdvance("Marker: XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"));

    // A load's progress bar comes and goes; every status pane stays in place.
    frame->BeginProgress("Loading");
    frame->EndProgress();
    for (int id : {ID_INDICATOR_MARKER, ID_INDICATOR_OCCURRENCE, ID_INDICATOR_MOUSE_TIME, ID_INDICATOR_MEMORY,
                   ID_INDICATOR_DROPPED}) {
        auto* pane = frame->statusBar()->findChild<QLabel*>(QStringLiteral("indicator_%1").arg(id));
        ASSERT_NE(pane, nullptr) << id;
        EXPECT_TRUE(pane->isVisible()) << id;
    }
}

TEST_F(MainFrameTest, CombosFollowTheDocument)
{
    CVidarraDoc* doc = OpenDocument();
    QComboBox* loop = frame->GetLoopCombo();
    EXPECT_TRUE(loop->isEnabled());
    ASSERT_EQ(loop->count(), 1);
    // The whole file is the first loop choice and the only one while the document has no markers.
    EXPECT_EQ(loop->itemText(0), "Entire File");
    EXPECT_EQ(loop->currentIndex(), 0);

    AddMarker(doc, "Lick", MT_TIME);
    CMarker* trials = AddMarker(doc, "Trials", MT_INTERVAL);
    trials->InsertInterval(doc->SecondsToTicks(1.0), doc->SecondsToTicks(2.0));
    AddMarker(doc, "Zone A", MT_ZONE_INTERVAL);
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    // The Find combo takes all three markers, the Loop combo the whole file and the two interval
    // kinds. Lick is a time marker with no intervals to loop over, so it is left out. Zone A is
    // listed although it has no occurrences.
    EXPECT_EQ(frame->GetFindCombo()->count(), 3);
    ASSERT_EQ(loop->count(), 3);
    EXPECT_EQ(loop->itemText(1), "Trials");
    EXPECT_EQ(loop->itemText(2), "Zone A");
    // Maps the combo's rows after the first to marker indexes: row 1 is marker 1 and row 2 is
    // marker 2. Marker 0, Lick, has no row.
    EXPECT_EQ(frame->GetLoopComboMarkers(), (std::vector<int> {1, 2}));

    app.SetTimeWindow(1.0, 2.0, false);
    frame->GetClock().OnLoopComboSelect(1, "Trials");
    EXPECT_EQ(loop->currentIndex(), 1);
    // The loop marker is cleared first, so that the combo has only the interval to go by in the
    // checks that follow.
    doc->SetLoopMarker(-1);
    doc->SetLoopInterval(0.5, 0.7);  // neither a marker nor the whole data
    EXPECT_EQ(loop->currentIndex(), -1);
    // The pair -1, -1 stands for the whole data, which selects row 0 again.
    doc->SetLoopInterval(-1, -1);
    EXPECT_EQ(loop->currentIndex(), 0);

    doc->SelectMarker(2);
    EXPECT_EQ(frame->GetFindCombo()->currentIndex(), 2);
    // Emits the signal a user's pick would send, without changing the combo's own index, so this
    // checks the road from the combo to the clock.
    frame->GetSpeedCombo()->activated(10);  // 4 X
    EXPECT_DOUBLE_EQ(frame->GetClock().GetSpeed(), 4.0);
    // Speed 3.0 lies between 2 X and 4 X and matches no entry; the text expected then is that of
    // the last entry.
    frame->GetClock().SetSpeed(3.0);
    frame->UpdateCommandUI();
    EXPECT_EQ(frame->GetSpeedCombo()->currentText(), "256 X");
}

TEST_F(MainFrameTest, ViewCommandsAndEnabledStates)
{
    EXPECT_EQ(PaneCount(IDP_MARKERS), 1);
    frame->ExecuteCommand(IDP_MARKERS);  // shows the existing one
    EXPECT_EQ(PaneCount(IDP_MARKERS), 1);
    frame->ExecuteCommand(IDP_MESSAGES);
    EXPECT_TRUE(DockOf(IDP_MESSAGES)->isVisible());
    const int occs = PaneCount(IDP_MARKER_OCCS);
    frame->ExecuteCommand(IDP_MARKER_OCCS);
    // Run twice on purpose: this command adds a pane each time, whereas the Markers command above
    // leaves the count at one.
    frame->ExecuteCommand(IDP_MARKER_OCCS);
    EXPECT_EQ(PaneCount(IDP_MARKER_OCCS), occs + 2);
    EXPECT_NE(frame->FindMarkerOccsPane(), nullptr);
    // An id that belongs to no pane gives null.
    EXPECT_EQ(frame->CreatePaneById(12345, 0), nullptr);

    CVidarraDoc* doc = OpenDocument();
    // Added first, so the Frame marker has index 0 and Lick below gets index 1; the selections
    // that follow rely on this order.
    CMarker* frames = markuptest::AddFrames(*doc, {0, 1600, 3200});
    (void)frames;
    AddMarker(doc, "Lick", MT_TIME)->m_startTimes = {100};
    doc->SelectMarker(0);
    doc->SelectOccurrence(0);
    frame->UpdateCommandUI();
    // The Frame marker has three occurrences and one is selected, so its type alone disables the
    // two delete commands. Add and Edit also lack their dialog at this point.
    for (int id :
         {IDM_ADD_OCCURRENCE, IDM_EDIT_OCCURRENCE, IDM_DELETE_OCCURRENCE, IDM_DELETE_ALL_OCCURRENCES})
        EXPECT_FALSE(Enabled(id)) << id;  // the Frame marker
    doc->SelectMarker(1);
    doc->SelectOccurrence(0);
    frame->UpdateCommandUI();
    // Lick has one occurrence, selected, and is no Frame marker. Deleting needs no dialog, so both
    // commands are enabled with no provider installed.
    for (int id : {IDM_DELETE_OCCURRENCE, IDM_DELETE_ALL_OCCURRENCES})
        EXPECT_TRUE(Enabled(id)) << id;
    // A command whose dialog the program has not installed is disabled, never silent.
    for (int id :
         {IDM_ADD_OCCURRENCE, IDM_EDIT_OCCURRENCE, IDM_DEFINE_NEW_MARKER, IDM_EDIT_SELECTED_MARKER,
          IDM_SHIFT_OCCURRENCES, IDM_SNAP_OCCURRENCES, IDM_INTERPOLATE_MISSING, IDM_FIND_MARKER_OCCURRENCES,
          IDM_SELECT_LOOP_INTERVAL, IDM_LEVELS_EDITOR, IDM_ZONES_EDITOR, IDM_TOOLS_OPTIONS, IDM_APP_ABOUT})
        EXPECT_FALSE(Enabled(id)) << id;
    // The quick reference needs nothing installed.
    EXPECT_TRUE(Enabled(IDM_QUICK_REFERENCE));
    struct AllDialogs : IOccurrenceDialogs {
        bool Offers(Dialog) const override { return true; }
    } occurrenceDialogs;
    struct AllServices : IDocumentServices {
        bool Offers(Dialog) const override { return true; }
    } services;
    SetOccurrenceDialogs(&occurrenceDialogs);
    SetDocumentServices(&services);
    frame->UpdateCommandUI();
    // The options command is not in this list: its rule looks at the application's showOptions
    // seam, which these two providers do not fill.
    for (int id :
         {IDM_ADD_OCCURRENCE, IDM_EDIT_OCCURRENCE, IDM_DEFINE_NEW_MARKER, IDM_EDIT_SELECTED_MARKER,
          IDM_SHIFT_OCCURRENCES, IDM_SNAP_OCCURRENCES, IDM_INTERPOLATE_MISSING, IDM_FIND_MARKER_OCCURRENCES,
          IDM_SELECT_LOOP_INTERVAL, IDM_QUICK_REFERENCE, IDM_LEVELS_EDITOR, IDM_ZONES_EDITOR})
        EXPECT_TRUE(Enabled(id)) << id;
    // The providers are locals of this test, so the global pointers must be cleared before they go
    // out of scope. From here on the commands that need a dialog are disabled again.
    SetOccurrenceDialogs(nullptr);
    SetDocumentServices(nullptr);
    frame->UpdateCommandUI();
    EXPECT_FALSE(Enabled(IDM_INTERVAL_OPERATIONS));
    EXPECT_TRUE(Enabled(IDM_ANIMATE_PLAY));
    EXPECT_FALSE(Enabled(IDM_ANIMATE_PAUSE));  // never started

    // Marker 1 is still selected and this command needs no provider, so it takes the count from 1
    // to 0, and undo brings it back to 1.
    frame->ExecuteCommand(IDM_DELETE_ALL_OCCURRENCES);
    EXPECT_EQ(doc->GetMarker(1)->GetOccurrenceCount(), 0);
    frame->ExecuteCommand(IDM_EDIT_UNDO);
    EXPECT_EQ(doc->GetMarker(1)->GetOccurrenceCount(), 1);

    // The keystroke mode starts out as IM_FIND, so a single run gives IM_INSERT and ticks the
    // command.
    frame->ExecuteCommand(IDM_KEYSTROKE_INSERTS);
    EXPECT_EQ(app.GetKeystrokeMode(), IM_INSERT);
    EXPECT_TRUE(frame->GetCommand(IDM_KEYSTROKE_INSERTS)->isChecked());
    frame->ExecuteCommand(IDM_LEFT_CLICK_INSERTS);
    EXPECT_EQ(app.GetClickMode(), IM_INSERT);
    // A second run goes back to IM_SELECT, the click's own resting mode, and not to IM_FIND.
    frame->ExecuteCommand(IDM_LEFT_CLICK_INSERTS);
    EXPECT_EQ(app.GetClickMode(), IM_SELECT);

    // Nothing is updated here: the document is still open, so the command only shows a message,
    // which the test reads from the sink.
    frame->ExecuteCommand(IDM_WEB_UPDATE);
    ASSERT_FALSE(sink.shown.empty());
    EXPECT_EQ(sink.shown.back().text,
              "Please save all your work, close all the data files\nand select this menu item again.");
}

TEST_F(MainFrameTest, PanesShownAtTheRightEdgeTakeTheirWidthFromTheVideoPane)
{
    // The size the end-to-end road runs at, where the Input pane's two button columns fill
    // the left column.
    frame->resize(1440, 900);
    QApplication::processEvents();
    OpenDocument();
    QApplication::processEvents();
    const int markers = DockOf(IDP_MARKERS)->width();
    const int occs = DockOf(IDP_MARKER_OCCS)->width();
    const int input = DockOf(IDP_INPUT)->width();
    // Not const, unlike the other three widths: it is lowered after each pane, so the video pane
    // is compared with its last width and not with the first one.
    int video = DockOf(IDP_VIDEO)->width();
    struct Shown {
        int command;
        int pane;
    };
    for (const Shown& shown : {Shown {IDP_FILE_INFO, IDP_FILE_INFO}, Shown {IDP_AUDIO, IDP_AUDIO},
                               Shown {IDP_SCALAR, IDP_SCALAR}}) {
        frame->ExecuteCommand(shown.command);
        QApplication::processEvents();
        QDockWidget* dock = DockOf(shown.pane);
        ASSERT_NE(dock, nullptr) << shown.pane;
        EXPECT_TRUE(dock->isVisible()) << shown.pane;
        // Allows a pane to be up to a fifth narrower than its default: a default width of 250
        // would need at least 200.
        EXPECT_GE(dock->width(), frame->FindPane(shown.pane)->GetDefaultSize().width() * 4 / 5) << shown.pane;
        // The panes outside the right edge may move by two pixels at most; the room must come from
        // the video pane.
        EXPECT_NEAR(DockOf(IDP_MARKERS)->width(), markers, 2) << shown.pane;
        EXPECT_NEAR(DockOf(IDP_MARKER_OCCS)->width(), occs, 2) << shown.pane;
        EXPECT_NEAR(DockOf(IDP_INPUT)->width(), input, 2) << shown.pane;
        EXPECT_LE(DockOf(IDP_VIDEO)->width(), video) << shown.pane;
        video = DockOf(IDP_VIDEO)->width();
    }
    testsupport::SaveScreenshot(frame.get(), "markup_main_frame_right_edge_panes");
}

TEST_F(MainFrameTest, EditMenuMarksAllWaveformsValidAndPrintSetupIsAlwaysOffered)
{
    frame->UpdateCommandUI();
    EXPECT_FALSE(Enabled(IDM_MARK_ALL_WAVEFORMS_VALID));  // no project
    EXPECT_TRUE(Enabled(IDM_FILE_PRINT_SETUP));
    EXPECT_EQ(frame->GetCommand(IDM_MARK_ALL_WAVEFORMS_VALID)->text(), "Mark All Waveforms As &Valid");

    CVidarraDoc* doc = OpenDocument();
    ASSERT_NE(doc, nullptr);
    doc->SetChannelCount(1);
    // One flag for each waveform. The single false one gives the command something to change, and
    // the mix lets undo be told from clearing all the flags.
    doc->GetChannel(0)->m_valid = {false, true};
    frame->UpdateCommandUI();
    ASSERT_TRUE(Enabled(IDM_MARK_ALL_WAVEFORMS_VALID));
    frame->ExecuteCommand(IDM_MARK_ALL_WAVEFORMS_VALID);
    EXPECT_EQ(doc->GetChannel(0)->m_valid, (std::vector<bool> {true, true}));
    frame->ExecuteCommand(IDM_EDIT_UNDO);
    // Undo must bring back the exact flags, false and true, not one value for both.
    EXPECT_EQ(doc->GetChannel(0)->m_valid, (std::vector<bool> {false, true}));
}

TEST_F(MainFrameTest, PlaybackRunsOnTheFrameTimer)
{
    CVidarraDoc* doc = OpenDocument();
    (void)doc;
    frame->ExecuteCommand(IDM_ANIMATE_PLAY);
    EXPECT_TRUE(frame->IsPlaying());
    EXPECT_TRUE(frame->GetCommand(IDM_ANIMATE_PLAY)->isChecked());
    // Stepping is disabled while playback runs.
    EXPECT_FALSE(Enabled(IDM_STEP_FORWARD));
    const double start = app.GetWindowStart();
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    // A local event loop runs for 300 milliseconds so that the frame's timer can fire; merely
    // sleeping would block the timer and the window would not move.
    loop.exec();
    EXPECT_GT(app.GetWindowStart(), start);  // the window moved with real time
    frame->ExecuteCommand(IDM_ANIMATE_PAUSE);
    EXPECT_FALSE(frame->IsPlaying());
    // A true result means the frame handled the media key. Fast forward takes the speed from 1 X
    // to 2 X, even while paused.
    EXPECT_TRUE(frame->OnAppCommand(APPCOMMAND_FAST_FORWARD));
    EXPECT_DOUBLE_EQ(frame->GetClock().GetSpeed(), 2.0);
}

TEST_F(MainFrameTest, KeyPressInAPaneEntersAnOccurrence)
{
    CVidarraDoc* doc = OpenDocument();
    CMarker* lick = AddMarker(doc, "Lick", MT_TIME, 'L');
    CMarker* trial = AddMarker(doc, "Trial", MT_INTERVAL, 'T');
    app.SetKeystrokeMode(IM_INSERT);
    // Occurrences are entered at the middle of the time window, so a window from 2 to 3 seconds
    // gives 2.5 in the checks below.
    app.SetTimeWindow(2.0, 3.0, false);

    CZentPane* markers = frame->FindPane(IDP_MARKERS);
    ASSERT_NE(markers, nullptr);
    QWidget* client = markers->GetClientWindow();
    ASSERT_NE(client, nullptr);
    // Key entry depends on the focused widget, so the frame is made active before the pane's
    // client window asks for the focus. Where the platform gives no focus, the test is skipped,
    // not failed.
    frame->activateWindow();
    QApplication::setActiveWindow(frame.get());
    client->setFocus();
    QApplication::processEvents();
    if (QApplication::focusWidget() != client)
        GTEST_SKIP() << "the platform gives no keyboard focus";

    // Sends a full key stroke, down and up, straight to the client window. sendEvent returns after
    // delivery, so the events can live on the stack and the result can be checked at once.
    auto press = [&](int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(client, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(client, &up);
    };
    press(Qt::Key_L, "l");
    EXPECT_EQ(lick->m_startTimes, (std::vector<int64_t> {doc->SecondsToTicks(2.5)}));
    // For an interval marker the first key press opens the interval and the second closes it. With
    // the window moved to 4 to 5 seconds in between, the interval runs from 2.5 to 4.5.
    press(Qt::Key_T, "t");
    app.SetTimeWindow(4.0, 5.0, false);
    press(Qt::Key_T, "t");
    EXPECT_EQ(trial->m_startTimes, (std::vector<int64_t> {doc->SecondsToTicks(2.5)}));
    EXPECT_EQ(trial->m_endTimes, (std::vector<int64_t> {doc->SecondsToTicks(4.5)}));
    // The space bar starts playback and Return stops it; the media keys below must do the same.
    press(Qt::Key_Space, " ");
    EXPECT_TRUE(frame->IsPlaying());
    press(Qt::Key_Return, "\r");
    EXPECT_FALSE(frame->IsPlaying());
    press(Qt::Key_MediaPlay);
    EXPECT_TRUE(frame->IsPlaying());
    press(Qt::Key_MediaStop);
    EXPECT_FALSE(frame->IsPlaying());

    // Keys stored by Windows projects: the keypad's own numbers and the function keys.
    CMarker* pad = AddMarker(doc, "Pad 5", MT_TIME, 0x65);
    CMarker* f2 = AddMarker(doc, "F2", MT_TIME, 0x71);
    // The character '5' is 0x35, the digit above the letters, while the Pad 5 marker has 0x65, the
    // keypad's own Windows key code.
    CMarker* five = AddMarker(doc, "Five", MT_TIME, '5');
    // Qt reports Key_5 for both fives and tells them apart only by the keypad modifier. With it
    // the stroke belongs to Pad 5, so that marker gets one occurrence and Five gets none.
    press(Qt::Key_5, "5", Qt::KeypadModifier);
    press(Qt::Key_F2);
    EXPECT_EQ(pad->GetOccurrenceCount(), 1);
    EXPECT_EQ(f2->GetOccurrenceCount(), 1);
    EXPECT_EQ(five->GetOccurrenceCount(), 0);

    // Typing into a text field is not marker input.
    auto* edit = new QLineEdit(markers->GetFrameWindow() ? static_cast<QWidget*>(markers->GetFrameWindow())
                                                         : static_cast<QWidget*>(markers->GetDockingPane()));
    edit->show();
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, "l");
    QApplication::sendEvent(edit, &typed);
    // The count is still 1 from the first L stroke, and the letter has gone into the text field.
    EXPECT_EQ(lick->GetOccurrenceCount(), 1);
    EXPECT_EQ(edit->text(), "l");
    // Deleting a child widget by hand also removes it from its parent, so the parent will not
    // delete it again.
    delete edit;

    // Nor are the arrows of a list that is no markup view, such as the messages pane's.
    frame->ExecuteCommand(IDP_MESSAGES);
    QApplication::processEvents();
    auto* list = frame->FindPane(IDP_MESSAGES)->GetDockingPane()->findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    list->setFocus();
    QApplication::processEvents();
    // Some platforms may not give the list the focus; the arrow checks are then left out and the
    // rest of the test still counts.
    if (QApplication::focusWidget() == list) {
        // The speed is noted first so that a Down key which wrongly reached the playback controls
        // would show as a changed speed or a started playback.
        const double speed = frame->GetClock().GetSpeed();
        ASSERT_FALSE(frame->IsPlaying());
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &down);
        EXPECT_FALSE(frame->IsPlaying());
        EXPECT_DOUBLE_EQ(frame->GetClock().GetSpeed(), speed);
    }
}

TEST_F(MainFrameTest, PrintCommandsGoToTheActiveViewWhenItPrints)
{
    QStringList fileMenu;
    // Collects the texts of the File menu's items; they are printed with the failure message if an
    // item is not found.
    for (QAction* a : frame->menuBar()->actions())
        if (a->text() == "&File")
            for (QAction* item : a->menu()->actions())
                fileMenu << item->text();
    EXPECT_TRUE(fileMenu.contains("&Print...")) << fileMenu.join('|').toStdString();
    EXPECT_TRUE(fileMenu.contains("Print Pre&view...")) << fileMenu.join('|').toStdString();
    EXPECT_EQ(frame->GetCommand(IDM_FILE_PRINT)->shortcut(), QKeySequence("Ctrl+P"));

    // The Markers placeholder is active: nothing prints.
    frame->UpdateCommandUI();
    for (int id : {IDM_FILE_PRINT, IDM_FILE_PRINT_DIRECT, IDM_FILE_PRINT_PREVIEW})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(frame->GetActivePrintableView(), nullptr);

    auto* pane = new PrintingPane();
    frame->AddPane(pane, 1);
    frame->ShowPane(pane);
    QApplication::processEvents();
    // The view is made with the pane's client window, so it can be checked only once the pane has
    // been added and shown.
    ASSERT_NE(pane->view, nullptr);
    frame->SetActivePane(pane);
    frame->UpdateCommandUI();
    for (int id : {IDM_FILE_PRINT, IDM_FILE_PRINT_DIRECT, IDM_FILE_PRINT_PREVIEW})
        EXPECT_TRUE(Enabled(id)) << id;
    frame->ExecuteCommand(IDM_FILE_PRINT);
    frame->ExecuteCommand(IDM_FILE_PRINT_DIRECT);
    frame->ExecuteCommand(IDM_FILE_PRINT_PREVIEW);
    // Preview is run twice so that its count differs from the others; a preview wired to another
    // print call would give wrong totals.
    frame->ExecuteCommand(IDM_FILE_PRINT_PREVIEW);
    EXPECT_EQ(pane->view->print, 1);
    EXPECT_EQ(pane->view->direct, 1);
    EXPECT_EQ(pane->view->preview, 2);
    EXPECT_EQ(frame->GetActivePane(), pane);

    // The printing pane still exists but is no longer active. Running the command now must leave
    // its count at 1, since print commands follow the active view and do not look for one that can
    // print.
    frame->SetActivePane(frame->FindPane(IDP_MARKERS));
    frame->ExecuteCommand(IDM_FILE_PRINT);
    EXPECT_EQ(pane->view->print, 1);
    EXPECT_FALSE(Enabled(IDM_FILE_PRINT));
}

TEST_F(MainFrameTest, SavedLayoutComesBackWithEveryPaneInItsPlace)
{
    // Several panes of the kinds that may have more than one, and a changed arrangement.
    frame->ExecuteCommand(IDP_MARKER_OCCS);
    frame->ExecuteCommand(IDP_SCALAR);
    frame->ExecuteCommand(IDP_SCALAR);
    frame->ExecuteCommand(IDP_MESSAGES);
    QDockWidget* video = DockOf(IDP_VIDEO);
    ASSERT_NE(video, nullptr);
    // A floating window, a hidden pane and a shown Messages pane all differ from the default
    // layout, so a restore that fell back on the default would be noticed.
    video->setFloating(true);
    video->setGeometry(200, 150, 420, 330);
    DockOf(IDP_CHANNELS)->hide();
    QApplication::processEvents();

    std::map<int, int> counts;
    for (const auto& [id, pane] : frame->GetPaneMap())
        ++counts[pane->GetKind()];
    // Keyed by object name, since the widgets are destroyed below and Qt also uses the object name
    // to find a dock when it restores a saved state.
    std::map<QString, bool> shown;
    for (const auto& [id, pane] : frame->GetPaneMap())
        shown[pane->GetDockingPane()->objectName()] = pane->GetDockingPane()->isVisible();
    const std::string path = frame->GetSettingsFilePath();
    ASSERT_FALSE(path.empty());
    // Saved by an explicit call because the frame is destroyed next and not closed by a user.
    ASSERT_TRUE(frame->SaveSettingsFile(path));

    frame.reset();
    QApplication::processEvents();
    frame = std::make_unique<CMainFrame>();
    // Creating the frame restores the last layout, so the new frame reads the settings file
    // written above.
    ASSERT_EQ(frame->Create(), 0);
    frame->resize(1280, 800);
    frame->show();
    QApplication::processEvents();

    std::map<int, int> restored;
    for (const auto& [id, pane] : frame->GetPaneMap()) {
        ++restored[pane->GetKind()];
        QDockWidget* dock = pane->GetDockingPane();
        ASSERT_NE(dock, nullptr);
        // The name is looked up before the index operator is used: for an unknown name the
        // operator would add an entry with false, and a hidden stray pane would pass.
        ASSERT_TRUE(shown.count(dock->objectName())) << dock->objectName().toStdString();
        EXPECT_EQ(dock->isVisible(), shown[dock->objectName()]) << dock->objectName().toStdString();
    }
    EXPECT_EQ(restored, counts);
    // Both Scalar panes come from the two commands at the start of the test.
    EXPECT_EQ(restored[IDP_SCALAR], 2);
    ASSERT_NE(DockOf(IDP_VIDEO), nullptr);
    EXPECT_TRUE(DockOf(IDP_VIDEO)->isFloating());
    EXPECT_FALSE(DockOf(IDP_CHANNELS)->isVisible());
    EXPECT_TRUE(DockOf(IDP_MESSAGES)->isVisible());
    EXPECT_EQ(frame->dockWidgetArea(DockOf(IDP_ACTIVITY)), Qt::BottomDockWidgetArea);
    EXPECT_EQ(frame->dockWidgetArea(DockOf(IDP_MARKERS)), Qt::LeftDockWidgetArea);
    // The toolbars are where they were.
    for (const char* name : {"Edit", "Animate", "Looping", "Find", "Tools"}) {
        auto* bar = frame->findChild<QToolBar*>(name);
        ASSERT_NE(bar, nullptr) << name;
        EXPECT_TRUE(bar->isVisible()) << name;
    }
}

// The icon ids of the Run menu's items as the menu shows them.
std::vector<int> RunMenuIconIds(const CMainFrame& frame)
{
    std::vector<int> ids;
    for (const CToolRec& tool : frame.GetTools())
        ids.push_back(tool.m_nIconId);
    return ids;
}

TEST_F(MainFrameTest, DefaultToolsHaveTheirIconsAtFirstStartAndAfterAFailedLayout)
{
    // The default tools' programs are installed: each has an icon to show.
    const std::string bin = dir.file("bin/");
    std::filesystem::create_directories(bin);
    for (const char* program : {"ZentUtil", "lumsift", "nex", "xdg-open"}) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it gets its permissions. The owner's execute right makes it count as a program.
        std::ofstream(bin + program) << "#!/bin/sh\n";
        std::filesystem::permissions(bin + program, std::filesystem::perms::owner_all);
    }
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    // Puts PATH back in its destructor, so it is restored even when a failed ASSERT leaves the
    // test early.
    struct RestorePath {
        std::string path;
        ~RestorePath() { setenv("PATH", path.c_str(), 1); }
    } restore {oldPath};

    // Started with no settings file: the default tools, with the icons a refresh gives them.
    ASSERT_FALSE(std::filesystem::exists(frame->GetSettingsFilePath()));
    // SetUp made its frame before PATH was changed, so a new one is needed to look the tools up in
    // the test's folder.
    frame.reset();
    frame = std::make_unique<CMainFrame>();
    ASSERT_EQ(frame->Create(), 0);
    const std::vector<int> first = RunMenuIconIds(*frame);
    ASSERT_EQ(first.size(), 4u);
    frame->RefreshToolIcons();
    const std::vector<int> refreshed = RunMenuIconIds(*frame);
    ASSERT_EQ(refreshed, (std::vector<int> {8000, 8001, 8002, 8003}));
    // The icons given at creation must equal those of an explicit refresh; otherwise the menu
    // would lack icons until something refreshed them.
    EXPECT_EQ(first, refreshed);
    QMenu* run = frame->menuBar()->findChild<QMenu*>("RunMenu");
    ASSERT_NE(run, nullptr);
    // Emitted by hand to let the menu prepare its items as if it were about to open, without
    // showing a popup.
    emit run->aboutToShow();
    int withIcon = 0;
    // Each action with a real icon adds one. The total is compared with the number of non-zero
    // icon ids, so id 0 counts as a tool without an icon.
    for (QAction* a : run->actions())
        withIcon += !a->icon().isNull();
    EXPECT_EQ(withIcon,
              static_cast<int>(std::count_if(first.begin(), first.end(), [](int id) { return id != 0; })));

    // Every tool removed, then a layout that cannot be read: the defaults come back with icons.
    frame->SetTools({});
    const std::string broken = dir.file("broken.xml");
    std::ofstream(broken) << "<Settings><not closed";
    // The text breaks off inside a tag, so the file cannot be parsed and false is expected. As the
    // tool list was emptied before, the four icon ids checked next can only come from defaults put
    // back by this call.
    EXPECT_FALSE(frame->ApplyLayoutFile(broken));
    EXPECT_EQ(RunMenuIconIds(*frame), refreshed);
}

}  // namespace
