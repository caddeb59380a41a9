// The zones and levels editors through their widgets: zones drawn with the mouse over the
// drawing, typed coordinates and levels checked, markers added and deleted through the marker
// dialog and the question, and occurrences generated.

#include "GridPaneFixture.h"
#include "markup/ui/LevelEditorDlg.h"
#include "markup/ui/MarkerDialogs.h"
#include "markup/ui/ZoneEditorDlg.h"
#include "markup/ui/tests/WhenOpen.h"
#include "tools/testsupport/Screenshot.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using V = std::vector<int64_t>;
using P = std::vector<LevelPoint>;

// The event goes out through sendEvent, so the widget's handler has finished when this returns and
// its effect can be checked on the next line.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton)
{
    // A press reports its button as held and a release no longer does, as Qt itself delivers them.
    // Moves carry no held button even in the middle of a drag, so a widget driven this way has to
    // remember its own press.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class EditorsTest : public GridPaneTest {
protected:
    void SetUp() override
    {
        GridPaneTest::SetUp();
        // The document code gets a pointer to a member of this fixture, so TearDown has to take it
        // back before the fixture is destroyed.
        SetDocumentServices(&services);
    }
    void TearDown() override
    {
        SetDocumentServices(nullptr);
        GridPaneTest::TearDown();
    }
    // Gives the latest message only, or an empty text when none was shown. Older messages stay in
    // the sink, so a check that expects the same text twice cannot tell a new message from the
    // previous one.
    std::string Message() { return sink.shown.empty() ? std::string() : sink.shown.back().text; }
    CMarkupMarkerServicesQt services;
};

class ZoneEditorTest : public EditorsTest {
protected:
    // A click on the drawing at a tracking point: a move there, then the release.
    void ClickAt(CZoneEditorDlg& dlg, int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        int wx = 0, wy = 0;
        // The position is given in tracking units and turned into pixels by the widget's current
        // mapping. The tests that click therefore resize and show the dialog and process events
        // first.
        dlg.m_video->Mapping().ToWindow(x, y, wx, wy);
        Mouse(dlg.m_video, QEvent::MouseMove, QPoint(wx, wy));
        Mouse(dlg.m_video, QEvent::MouseButtonPress, QPoint(wx, wy), button);
        Mouse(dlg.m_video, QEvent::MouseButtonRelease, QPoint(wx, wy), button);
    }
};

TEST_F(ZoneEditorTest, DrawAZoneAndGenerateItsIntervals)
{
    doc->SetDataEnd(5000);
    CMarker* track = Add("Position", MT_COORDINATES);
    // The samples fall at 100, 200, 300 and 400 and lie in turn inside and outside the square
    // drawn below, which spans 10 to 200 both ways.
    const std::pair<int16_t, int16_t> samples[] = {{50, 50}, {300, 300}, {60, 60}, {500, 500}};
    for (size_t i = 0; i < std::size(samples); ++i)
        track->InsertCoordinates(static_cast<int64_t>(i + 1) * 100, samples[i].first, samples[i].second);

    CZoneEditorDlg dlg(doc);
    // The dialog is not run modally here, so its initialisation is called by hand before it is
    // shown.
    dlg.OnInitDialog();
    dlg.resize(1100, 700);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.m_coordinates, track);
    EXPECT_FALSE(dlg.m_generateAll->isEnabled()) << "no zone yet";

    // "Add..." defines the marker through the marker dialog, then vertex entry starts at once.
    WhenOpen<CMarkerDlg>([](CMarkerDlg& m) {
        EXPECT_EQ(m.m_nameEdit->text(), "Inside Zone #1");
        m.accept();
    });
    // This call stays in the marker dialog's own event loop until that dialog closes. The action
    // for it must be queued beforehand, or nothing would ever accept it.
    dlg.m_addZone->click();
    ASSERT_EQ(dlg.m_zones.size(), 1u);
    CMarker* zone = dlg.m_selectedZone;
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->GetType(), MT_ZONE_INTERVAL);
    EXPECT_EQ(dlg.m_video->Entry().Mode(), VEM_ADDING);
    for (const auto& [x, y] : {std::pair {10, 10}, {200, 10}, {200, 200}})
        ClickAt(dlg, x, y);
    ClickAt(dlg, 10, 200);
    Mouse(dlg.m_video, QEvent::MouseMove, QPoint(5, 5));  // the rubber band
    // The release of the right button alone ends the entry, without a press before it. Its
    // position is not stored: four clicks give four corners, and the fifth point is the copy of
    // the first that closes the polygon.
    Mouse(dlg.m_video, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton);
    EXPECT_EQ(dlg.m_video->Entry().Mode(), VEM_NONE);
    const P square = {{10, 10}, {200, 10}, {200, 200}, {10, 200}, {10, 10}};
    // The window maps pixels to whole tracking units; allow for a unit of rounding.
    ASSERT_EQ(zone->m_levelDefinition.size(), square.size());
    for (size_t i = 0; i < square.size(); ++i) {
        EXPECT_NEAR(zone->m_levelDefinition[i].x, square[i].x, 2) << i;
        EXPECT_NEAR(zone->m_levelDefinition[i].y, square[i].y, 2) << i;
    }
    EXPECT_EQ(dlg.m_vertexGrid->rowCount(), 5);
    EXPECT_FALSE(testsupport::SaveScreenshot(&dlg, "dialog_zones_editor").isEmpty());

    dlg.m_generateAll->click();
    // An interval starts at the first sample inside and ends at the first one outside: in at 100,
    // out at 200, in again at 300, out at 400.
    EXPECT_EQ(zone->m_startTimes, (V {100, 300}));
    EXPECT_EQ(zone->m_endTimes, (V {200, 400}));
    EXPECT_EQ(dlg.m_status->text(), "Created 2 Zone Interval Occurrences");

    // Typed coordinates: out of range refused, the first corner moves the closing point.
    EXPECT_FALSE(dlg.OnVertexCellTyped(0, 0, "2000"));
    EXPECT_EQ(Message(), "X: Please enter a number between 0 and 1024");
    EXPECT_FALSE(dlg.OnVertexCellTyped(0, 1, "x"));
    EXPECT_EQ(Message(), "Y: Please enter a number between 0 and 768");
    // Zero is the lower limit itself and is accepted. Row 0 is the first corner, so the same value
    // must also appear in the last point or the polygon would open.
    EXPECT_TRUE(dlg.OnVertexCellTyped(0, 0, "0"));
    EXPECT_EQ(zone->m_levelDefinition.front().x, 0);
    EXPECT_EQ(zone->m_levelDefinition.back().x, 0);
    QApplication::processEvents();

    // Deleting the closing point, then Done: a copy of the first corner closes it again and
    // no real corner is lost.
    dlg.SelectVertex(4);
    dlg.m_deleteVertex->click();
    ASSERT_EQ(zone->m_levelDefinition.size(), 4u);
    // Taken by value, because Done appends a point and the vector may move its elements, which
    // would leave a reference dangling.
    const LevelPoint corner = zone->m_levelDefinition[3];
    dlg.m_done->click();
    ASSERT_EQ(zone->m_levelDefinition.size(), 5u);
    EXPECT_EQ(zone->m_levelDefinition[3], corner);
    EXPECT_EQ(zone->m_levelDefinition[4], zone->m_levelDefinition[0]);
}

TEST_F(ZoneEditorTest, EditsThatShortenThePolygonEndVertexEntry)
{
    Add("Position", MT_COORDINATES);
    CMarker* zone = Add("Zone", MT_ZONE_INTERVAL);
    zone->m_levelDefinition = {{10, 10}, {100, 10}, {100, 100}, {10, 10}};
    CZoneEditorDlg dlg(doc);
    dlg.OnInitDialog();
    dlg.resize(1100, 700);
    dlg.show();
    QApplication::processEvents();
    ASSERT_EQ(dlg.m_selectedZone, zone);

    // Each of these, while adding, ends the entry; the next moves never write past the points.
    const std::function<void()> shorten[] = {
        [&] { dlg.m_clear->click(); },
        [&] {
            // The index is worked out when the action runs, since the number of points differs
            // from one round to the next.
            dlg.SelectVertex(static_cast<int>(zone->m_levelDefinition.size()) - 1);
            dlg.m_deleteVertex->click();
        },
        [&] { dlg.SelectZone(0); },
    };
    for (const auto& act : shorten) {
        // If the action before left fewer than two points, the triangle is put back directly in
        // the marker, so that the next action again has something to shorten.
        if (zone->m_levelDefinition.size() < 2)
            zone->m_levelDefinition = {{10, 10}, {100, 10}, {100, 100}};
        dlg.m_addVertex->click();
        ASSERT_EQ(dlg.m_video->Entry().Mode(), VEM_ADDING);
        act();
        EXPECT_EQ(dlg.m_video->Entry().Mode(), VEM_NONE);
        // Counted after the action, so the comparison covers only what the later click and move
        // do. If entry were still on, the click would add a point.
        const size_t before = zone->m_levelDefinition.size();
        ClickAt(dlg, 500, 500);
        Mouse(dlg.m_video, QEvent::MouseMove, QPoint(30, 30));
        EXPECT_EQ(zone->m_levelDefinition.size(), before);
    }
    // Editing a vertex, then the vertex is deleted: the entry ends.
    zone->m_levelDefinition = {{10, 10}, {100, 10}, {100, 100}};
    // Vertex 2 is the last of three. Once it is deleted, an edit still in progress would point
    // past the end of the two that remain.
    dlg.SelectVertex(2);
    dlg.m_editVertex->click();
    EXPECT_EQ(dlg.m_video->Entry().Mode(), VEM_EDITING);
    dlg.m_deleteVertex->click();
    EXPECT_EQ(dlg.m_video->Entry().Mode(), VEM_NONE);
    ClickAt(dlg, 700, 700);
    // The points themselves are compared, not just their number, because a leftover edit would
    // overwrite a vertex without changing the count.
    EXPECT_EQ(zone->m_levelDefinition, (P {{10, 10}, {100, 10}}));

    // Deleting the zone asks first; No keeps it, Yes removes it and undo brings it back.
    sink.answers = {platform::IDNO};
    dlg.m_deleteZone->click();
    EXPECT_EQ(Message(), "Delete this Marker?");
    EXPECT_EQ(doc->FindMarkerByName("Zone"), zone);
    sink.answers = {platform::IDYES};
    dlg.m_deleteZone->click();
    EXPECT_EQ(doc->FindMarkerByName("Zone"), nullptr);
    EXPECT_TRUE(dlg.m_zones.empty());
    EXPECT_EQ(dlg.m_selectedZone, nullptr);
    dlg.m_deleteZone->click();
    // The handler is also called directly, so the message is checked whether or not the button
    // still takes clicks with nothing selected.
    dlg.OnDeleteZone();
    EXPECT_EQ(Message(), "Select a Zone/Interval first");
    dlg.m_done->click();
    doc->Undo();
    // Looked up by name, since the pointer from before the deletion need not be valid after the
    // undo.
    EXPECT_NE(doc->FindMarkerByName("Zone"), nullptr);
}

TEST_F(ZoneEditorTest, ASelectedZoneWithoutPointsCannotBeGenerated)
{
    // One coordinate sample is present, so the refusal below can only come from the zone having no
    // points.
    Add("Position", MT_COORDINATES)->InsertCoordinates(100, 5, 5);
    Add("Empty", MT_ZONE_INTERVAL);
    CZoneEditorDlg dlg(doc);
    dlg.OnInitDialog();
    dlg.m_generateSelected->click();
    EXPECT_EQ(Message(), "No zone is defined for the selected Zone Interval Marker.");
    // "Add..." cancelled in the marker dialog: no marker.
    WhenOpen<CMarkerDlg>([](CMarkerDlg& m) { m.reject(); });
    dlg.m_addZone->click();
    // Still the two markers added above: cancelling leaves neither a marker in the document nor a
    // zone in the dialog's list.
    EXPECT_EQ(doc->GetMarkerCount(), 2);
    EXPECT_EQ(dlg.m_zones.size(), 1u);
}

TEST_F(ZoneEditorTest, TheGridSpacingStartsWithinTheBoxsRange)
{
    Add("Position", MT_COORDINATES);
    const struct {
        int option;
        int spacing;
    } cases[] = {{1, 2}, {2, 2}, {40, 40}, {512, 512}, {999, 512}};
    for (const auto& c : cases) {
        // The option is set before the dialog is built, and each case gets a new dialog. Values
        // outside 2 to 512 move to the nearer limit: 1 becomes 2 and 999 becomes 512, while 2, 40
        // and 512 stay.
        app->m_video.GridSpacing = c.option;
        CZoneEditorDlg dlg(doc);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.m_gridSpacing, c.spacing) << c.option;
        EXPECT_EQ(dlg.m_spacing->text(), QString::number(c.spacing)) << c.option;
    }
}

class LevelEditorTest : public EditorsTest {
protected:
    // A Scalar marker rising from 0 to 1000 over data 600 ticks long.
    CMarker* RisingScalar()
    {
        doc->SetDataEnd(600);
        CMarker* speed = Add("Speed", MT_SCALAR);
        // The values run from 0 to 1000, so centring a level on them gives 500, the number the
        // tests below look for.
        speed->InsertScalar(100, 0);
        speed->InsertScalar(200, 1000);
        return speed;
    }
    CMarker* LevelMarker(const std::string& name)
    {
        CMarker* m = Add(name, MT_LEVEL_INTERVAL);
        // The default definition is set here because the tests read and change both levels without
        // going through the dialog that adds a marker.
        m->m_levelDefinition = CMarker::DefaultLevelDefinition();
        return m;
    }
};

TEST_F(LevelEditorTest, TypedLevelsNamesAndChoicesAreChecked)
{
    doc->SetDataEnd(600);
    CMarker* speed = Add("Speed", MT_SCALAR);
    const int16_t values[] = {50, 150, 150, 50, 150};
    for (int i = 0; i < 5; ++i)
        speed->InsertScalar((i + 1) * 100, values[i]);
    CMarker* fast = Add("Fast", MT_LEVEL_INTERVAL);
    fast->m_levelDefinition = CMarker::DefaultLevelDefinition();
    // This marker is here for its name, which the rename below must refuse as a duplicate.
    Add("Slow", MT_LEVEL_INTERVAL);

    CLevelEditorDlg dlg(doc);
    dlg.OnInitDialog();
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.m_scalar, speed);
    EXPECT_EQ(dlg.m_selected, fast);
    ASSERT_EQ(dlg.m_grid->rowCount(), 2);
    // The row of the selected marker is shown by ">>" before its number.
    EXPECT_EQ(dlg.m_grid->verticalHeaderItem(0)->text(), ">>1");

    // Refused entries must not leave an undo step behind, so the count is taken before them and
    // compared after.
    const int steps = UndoSteps();
    EXPECT_FALSE(dlg.OnCellTyped(0, 3, "40000"));
    EXPECT_EQ(Message(), "Level 1: Please enter a number between -32767 and 32767");
    // The range is symmetric: -32768 would fit a signed 16-bit number but is refused, while -32767
    // is accepted. Column 3 holds the first level and column 6 the second.
    EXPECT_FALSE(dlg.OnCellTyped(0, 6, "-32768"));
    EXPECT_EQ(Message(), "Level 2: Please enter a number between -32767 and 32767");
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_TRUE(dlg.OnCellTyped(0, 6, "-32767"));
    EXPECT_EQ(fast->GetLevel2(), -32767);
    EXPECT_TRUE(dlg.OnCellTyped(0, 3, "100"));
    EXPECT_EQ(fast->GetLevel1(), 100);
    EXPECT_FALSE(dlg.OnCellTyped(0, 0, "Slow"));
    EXPECT_EQ(Message(), "The Event Name you have entered is already in use.\nPlease choose another.");
    // A blank name is no error: the call succeeds and the old name stays. A real name is stored
    // without the spaces around it.
    EXPECT_TRUE(dlg.OnCellTyped(0, 0, "  "));
    EXPECT_EQ(fast->m_name, "Fast");
    EXPECT_TRUE(dlg.OnCellTyped(0, 0, " Quick "));
    EXPECT_EQ(fast->m_name, "Quick");

    // The operator's box: chosen, stored, and the grid refilled after the box's own signal.
    auto* op = qobject_cast<QComboBox*>(dlg.m_grid->cellWidget(0, 4));
    ASSERT_NE(op, nullptr);
    op->setCurrentIndex(1);
    // Setting the index from code does not make Qt emit activated, so the signal of a user's
    // choice is sent by hand.
    emit op->activated(1);
    EXPECT_EQ(fast->GetLevelOperator(), LO_AND);
    // The refill runs here and may replace the cell widgets, so the box must not be used after
    // this line.
    QApplication::processEvents();
    // Without an operator only the first level counts, and the -32767 typed into the second has no
    // influence on the generated intervals.
    fast->SetLevelOperator(LO_NONE);

    dlg.m_generateSelected->click();
    // With level 1 at 100 the values 50, 150, 150, 50, 150 are above it at 200 and 300, fall below
    // at 400 and rise again at 500. The last run has no sample below to end it, so it ends at its
    // own last sample, not at the data end of 600.
    EXPECT_EQ(fast->m_startTimes, (V {200, 500}));
    EXPECT_EQ(fast->m_endTimes, (V {400, 500}));
    EXPECT_FALSE(testsupport::SaveScreenshot(&dlg, "dialog_levels_editor").isEmpty());
    doc->Undo();
    // The marker is still found as "Quick", so this one undo took back the occurrences and left
    // the typed name alone.
    EXPECT_EQ(doc->FindMarkerByName("Quick")->GetOccurrenceCount(), 0);
}

TEST_F(LevelEditorTest, DraggedLevelsStayInTheTypedRange)
{
    RisingScalar();
    CMarker* band = LevelMarker("Band");
    CLevelEditorDlg dlg(doc);
    dlg.OnInitDialog();
    dlg.resize(760, 600);
    dlg.show();
    QApplication::processEvents();
    dlg.m_center1->click();
    EXPECT_EQ(band->GetLevel1(), 500);
    // Counted after the centring, which has already taken the undo step for this selection.
    const int steps = UndoSteps();

    CThreshWnd* w = dlg.m_drawing;
    // The scale is brought up to date first, because LevelToY has to give the pixel where the
    // level line lies now. A press anywhere else would not start the drag.
    w->ComputeScale();
    const QPoint on(w->width() / 2, w->LevelToY(500));
    Mouse(w, QEvent::MouseMove, on);
    Mouse(w, QEvent::MouseButtonPress, on, Qt::LeftButton);
    ASSERT_EQ(w->Dragging(), 1);
    // Far above the window while the mouse is held: limited, never wrapped round.
    Mouse(w, QEvent::MouseMove, QPoint(on.x(), -100000));
    EXPECT_EQ(band->GetLevel1(), 32767);
    // The release also applies its own position before the drag ends, so the level goes from the
    // upper limit straight to the lower one.
    Mouse(w, QEvent::MouseButtonRelease, QPoint(on.x(), 100000), Qt::LeftButton);
    EXPECT_EQ(band->GetLevel1(), -32767);
    EXPECT_EQ(w->Dragging(), 0);
    EXPECT_EQ(UndoSteps(), steps) << "one step per selection, taken by the centring";
    dlg.m_done->click();
}

TEST_F(LevelEditorTest, AClickOnAChoiceCellSelectsItsRowsMarker)
{
    RisingScalar();
    CMarker* fast = LevelMarker("Fast");
    CMarker* slow = LevelMarker("Slow");
    CLevelEditorDlg dlg(doc);
    dlg.OnInitDialog();
    dlg.show();
    QApplication::processEvents();
    ASSERT_EQ(dlg.m_selected, fast);

    // The widths of the name, colour, sense, level, operator, sense and level columns.
    const int widths[] = {200, 70, 60, 70, 60, 60, 70};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(dlg.m_grid->columnWidth(c), widths[c]) << c;
    // "Above" and "Below" still show whole in the sense boxes.
    auto* sense = qobject_cast<QComboBox*>(dlg.m_grid->cellWidget(0, 2));
    ASSERT_NE(sense, nullptr);
    QStyleOptionComboBox opt;
    opt.initFrom(sense);
    // initFrom fills in only the state common to all widgets. The frame and the subcontrols belong
    // to the combo box and are set here, so that the style computes the real text field.
    opt.frame = sense->hasFrame();
    opt.subControls = QStyle::SC_All;
    const QRect field =
        sense->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, sense);
    for (const char* choice : {"Above", "Below"})
        EXPECT_LE(sense->fontMetrics().horizontalAdvance(QString::fromLatin1(choice)), field.width())
            << choice;

    // A click into the second row's operator box: that row's marker is the one acted on.
    auto* op = qobject_cast<QComboBox*>(dlg.m_grid->cellWidget(1, 4));
    ASSERT_NE(op, nullptr);
    const QPoint mid = op->rect().center();
    // The click goes to the box inside the cell and not to the table, so the row has to become
    // selected through the box.
    Mouse(op, QEvent::MouseButtonPress, mid, Qt::LeftButton);
    Mouse(op, QEvent::MouseButtonRelease, mid, Qt::LeftButton);
    op->hidePopup();
    // Lets the refresh after the click run, and with it the new row header.
    QApplication::processEvents();
    EXPECT_EQ(dlg.m_selected, slow);
    EXPECT_EQ(dlg.m_grid->verticalHeaderItem(1)->text(), ">>2");
    dlg.m_center1->click();
    EXPECT_EQ(slow->GetLevel1(), 500);
    // Centring on the wrong row would have put 500 here instead.
    EXPECT_NE(fast->GetLevel1(), 500);
    dlg.m_generateSelected->click();
    // The value is 0 at 100 and 1000 at 200, so 200 is the first sample above the level of 500.
    EXPECT_EQ(slow->m_startTimes, (V {200}));
    EXPECT_TRUE(fast->m_startTimes.empty());
}

TEST_F(LevelEditorTest, AddAndDeleteLevelMarkers)
{
    CMarker* speed = Add("Speed", MT_SCALAR);
    speed->InsertScalar(100, 10);
    speed->InsertScalar(200, 30);
    CLevelEditorDlg dlg(doc);
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.m_generateAll->isEnabled());
    WhenOpen<CMarkerDlg>([](CMarkerDlg& m) {
        EXPECT_EQ(m.m_nameEdit->text(), "Level Interval #1");
        m.accept();
    });
    dlg.m_add->click();
    ASSERT_EQ(dlg.m_levels.size(), 1u);
    CMarker* added = dlg.m_selected;
    ASSERT_NE(added, nullptr);
    // Both levels of a new marker start at the middle of the scalar's values: halfway between 10
    // and 30 is 20.
    EXPECT_EQ(added->GetLevel1(), 20);
    EXPECT_EQ(added->GetLevel2(), 20);
    EXPECT_TRUE(dlg.m_generateAll->isEnabled());
    sink.answers = {platform::IDYES};
    dlg.m_delete->click();
    EXPECT_TRUE(dlg.m_levels.empty());
    EXPECT_EQ(dlg.m_selected, nullptr);
    EXPECT_EQ(doc->GetMarkerCount(), 1);
}

// A single click on a cell and typing: the text goes to the clicked cell of the clicked row,
// whichever row was selected before.
TEST_F(LevelEditorTest, TextTypedAfterAClickGoesToTheClickedCell)
{
    RisingScalar();
    CMarker* fast = LevelMarker("Fast");
    CMarker* slow = LevelMarker("Slow");
    CLevelEditorDlg dlg(doc);
    dlg.OnInitDialog();
    dlg.show();
    dlg.activateWindow();
    // The key presses below are sent to the focus widget, and there is one only while a window of
    // the application is active.
    QApplication::setActiveWindow(&dlg);
    QApplication::processEvents();
    ASSERT_EQ(dlg.m_selected, fast);

    // Each case names the cell to click, the text to type and how to read the result back from the
    // marker. The rows alternate, so that every click also has to change the selection.
    const struct {
        int row, column;
        const char* typed;
        CMarker* marker;
        std::function<std::string(const CMarker&)> read;
        std::string expected;
    } cases[] = {
        {0, 3, "5", fast, [](const CMarker& m) { return std::to_string(m.GetLevel1()); }, "5"},
        {1, 3, "-7", slow, [](const CMarker& m) { return std::to_string(m.GetLevel1()); }, "-7"},
        {0, 6, "12", fast, [](const CMarker& m) { return std::to_string(m.GetLevel2()); }, "12"},
        {1, 0, "Trot", slow, [](const CMarker& m) { return m.m_name; }, "Trot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Taken anew for each case, because the last one renames a marker on purpose.
        const std::string fastName = fast->m_name, slowName = slow->m_name;
        // The rectangle is in viewport coordinates, so the click is sent to the viewport and not
        // to the table itself.
        const QRect cell = dlg.m_grid->visualItemRect(dlg.m_grid->item(c.row, c.column));
        QTest::mouseClick(dlg.m_grid->viewport(), Qt::LeftButton, {}, cell.center());
        QApplication::processEvents();  // the refresh after the click
        EXPECT_EQ(dlg.m_selected, c.marker);
        if (!QApplication::focusWidget())
            GTEST_SKIP() << "the platform gives no keyboard focus";
        // Each key goes where the keyboard's focus is then: the first one opens the cell.
        for (const char* k = c.typed; *k; ++k) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), *k);
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(c.read(*c.marker), c.expected);
        // Text meant for a level must not end up in the name column. Only the case that types a
        // name may change one.
        if (c.column != 0) {
            EXPECT_EQ(fast->m_name, fastName);
            EXPECT_EQ(slow->m_name, slowName);
        }
        EXPECT_TRUE(sink.shown.empty()) << Message();
    }
    // The first case's value has survived the later edits of the other cells.
    EXPECT_EQ(fast->GetLevel1(), 5);
}

}  // namespace
