// Marker Occurrences panes through their widgets: columns and texts by marker type, value
// formats, clicks that select occurrences (also in a pane pinned to another marker), scrolling
// to a selection made elsewhere, and deletion of highlighted rows.

#include "markup/ui/MarkerOccsPane.h"
#include "GridPaneFixture.h"
#include "markup/model/OccurrenceCells.h"
#include "tools/testsupport/Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>

namespace {

// Shows occurrence panes on the fixture's document and compares their model with what the document
// holds. A pane is created on first use through View or NewView, registered with the frame, and
// then kept up to date by hints. Tests often write occurrences straight into a marker, so they
// must call BroadcastHint before reading the pane; selections made through the document arrive
// without that call. Cell and Header count from one as on screen, while ClickCell, SelectRange and
// the model count from zero.
class MarkerOccsPaneTest : public GridPaneTest {
protected:
    // The frame gets a plain pointer and the caller the ownership, so the pane must leave
    // frame.views before it is destroyed. It is registered ahead of OnInitialUpdate and sized
    // before it is shown, which gives the scrolling tests a fixed height.
    std::unique_ptr<CMarkerOccsView> NewView()
    {
        auto v = std::make_unique<CMarkerOccsView>();
        frame.views.push_back(v.get());
        v->resize(260, 300);
        v->OnInitialUpdate();
        v->show();
        return v;
    }
    // The frame's pointers go first, then the panes they refer to, and the fixture last, so no
    // hint can reach a destroyed pane.
    void TearDown() override
    {
        frame.views.clear();
        views.clear();
        GridPaneTest::TearDown();
    }
    // Creates the pane at the first call, so whatever the document holds by then is what the pane
    // first loads. Later calls return the same one.
    CMarkerOccsView& View()
    {
        if (views.empty())
            views.push_back(NewView());
        return *views.front();
    }
    std::string Cell(CMarkerOccsView& v, int row, int col)
    {
        return v.Model()->index(row - 1, col - 1).data().toString().toStdString();
    }
    // Expected time texts go through the document's own tick conversion and carry six decimals,
    // for example 12.500000.
    std::string Seconds(int64_t ticks)
    {
        return QString::asprintf("%f", doc->TicksToSeconds(ticks)).toStdString();
    }
    QString Header(CMarkerOccsView& v, int section, Qt::Orientation o)
    {
        return v.Model()->headerData(section - 1, o, Qt::DisplayRole).toString();
    }
    // Fills the times directly at 1000, 2000, 3000 and so on. This sends no hint, so callers
    // select the marker or create the pane afterwards.
    CMarker* TimeMarker(const std::string& name, int count)
    {
        CMarker* m = Add(name, MT_TIME);
        for (int i = 0; i < count; ++i)
            m->m_startTimes.push_back(1000 * (i + 1));
        return m;
    }
    // Builds a new menu for the question, since the enabled states depend on the current marker.
    // An unknown id is reported as a failure; a silent false would pass wherever a disabled
    // command is expected.
    bool MenuEnabled(CMarkerOccsView& v, int id)
    {
        std::unique_ptr<QMenu> menu(v.CreateContextMenu(nullptr));
        for (QAction* a : menu->actions())
            if (a->data().toInt() == id)
                return a->isEnabled();
        ADD_FAILURE() << "no command " << id;
        return false;
    }
    std::vector<std::unique_ptr<CMarkerOccsView>> views;
};

TEST_F(MarkerOccsPaneTest, WithoutAMarkerThePaneAsksForOne)
{
    CMarkerOccsView& v = View();
    EXPECT_EQ(v.Model()->rowCount(), 32);
    EXPECT_EQ(v.Model()->columnCount(), 1);
    // The prompt is spread over the first four rows, one word in each, and the fifth of the 32
    // rows is already blank.
    const char* words[] = {"Please", "Select", "A", "Marker", ""};
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(Cell(v, r, 1), words[r - 1]);
    EXPECT_EQ(v.GetTitle(), "Marker Occurrences");
    sink.shown.clear();
    for (int id : {ID_OCCS_GO_TO_SELECTED, ID_OCCS_DELETE_SELECTED, ID_OCCS_EDIT_SELECTED, ID_OCCS_ADD_NEW}) {
        if (!MenuEnabled(v, id))
            continue;  // the dialog commands need the occurrence dialog
        v.ExecuteMenuCommand(id);
    }
    for (const auto& shown : sink.shown)
        EXPECT_EQ(shown.text, "Please select a Marker first.");
    // Go-to and delete need no dialog, so at least two messages must appear. Without this count
    // the loop above would also pass on an empty list.
    EXPECT_GE(sink.shown.size(), 2u);
}

TEST_F(MarkerOccsPaneTest, ColumnsAndTextsFollowTheMarkerType)
{
    struct Case {
        int type;
        std::vector<const char*> headers;
        // The word "end" is a placeholder for the end time, which is formatted later because the
        // conversion needs the document.
        std::vector<std::string> row1;  // after the time
        bool formats;
    };
    const Case cases[] = {
        {MT_TIME, {"Time"}, {}, false},
        {MT_FRAME, {"Time"}, {}, false},
        {MT_SCALAR, {"Time", "Value"}, {"-1"}, true},
        {MT_COORDINATES, {"Time", "X", "Y"}, {"-1", "7"}, false},
        {MT_INTERVAL, {"Start Time", "End Time"}, {"end"}, false},
        {MT_LEVEL_INTERVAL, {"Start Time", "End Time"}, {"end"}, false},
        {MT_ZONE_INTERVAL, {"Start Time", "End Time"}, {"end"}, false},
    };
    CMarkerOccsView& v = View();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Leaves M as the single marker, so index 0 is right in every round.
        doc->DeleteAllMarkers();
        CMarker* m = Add("M", c.type);
        if (c.type == MT_SCALAR)
            m->InsertScalar(1000, -1);
        else if (c.type == MT_COORDINATES)
            m->InsertCoordinates(1000, -1, 7);
        else if (IsIntervalMarkerType(c.type))
            m->InsertInterval(1000, 2500);
        else
            m->m_startTimes.push_back(1000);
        doc->SelectMarker(0);
        BroadcastHint(HINT_MARKER_DEFS_CHANGED);
        std::vector<std::string> row1 {Seconds(1000)};
        for (const std::string& text : c.row1)
            row1.push_back(text == "end" ? Seconds(2500) : text);
        // These two assertions stop the test before the loop below would index cells or row1 on a
        // wrong column count.
        ASSERT_EQ(v.Model()->columnCount(), static_cast<int>(c.headers.size()));
        ASSERT_EQ(v.Model()->rowCount(), 1);
        for (size_t i = 0; i < c.headers.size(); ++i) {
            EXPECT_EQ(Header(v, static_cast<int>(i) + 1, Qt::Horizontal), c.headers[i]);
            EXPECT_EQ(Cell(v, 1, static_cast<int>(i) + 1), row1[i]);
        }
        EXPECT_EQ(v.GetTitle(), "'M' Marker Occurrences");
        // Decimal, hex and tracking word apply to scalar values, so these commands are enabled for
        // that type alone.
        for (int id : {ID_OCCS_SHOW_DECIMAL, ID_OCCS_SHOW_HEX, ID_OCCS_SHOW_TRACKING_WORD})
            EXPECT_EQ(MenuEnabled(v, id), c.formats) << id;
    }
}

TEST_F(MarkerOccsPaneTest, TimesAndValuesFitTheirColumns)
{
    // Times of ten seconds and more, and the widest values.
    CMarker* trial = Add("Trial", MT_INTERVAL);
    trial->InsertInterval(doc->SecondsToTicks(12.5), doc->SecondsToTicks(1234.75));
    CMarker* speed = Add("Speed", MT_SCALAR);
    // -32768 is the longest text a 16-bit value can give, with six characters.
    speed->InsertScalar(doc->SecondsToTicks(3.0), -32768);
    CMarker* place = Add("Place", MT_COORDINATES);
    place->InsertCoordinates(doc->SecondsToTicks(99.0), -32768, -32768);
    CMarkerOccsView& v = View();
    // Qt's item delegate leaves the focus frame margin plus one pixel on both sides of a text.
    const int margin = v.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &v) + 1;
    // True when the text, its two margins and the one-pixel grid line fit. With a margin of 3 and
    // a text 60 pixels wide, the column needs at least 67 pixels: 60 + 6 <= 67 - 1.
    auto fits = [&](int row, int col) {
        const QString text = QString::fromStdString(Cell(v, row, col));
        return QFontMetrics(v.font()).horizontalAdvance(text) + 2 * margin <= v.columnWidth(col - 1) - 1;
    };
    for (CMarker* m : {trial, speed, place}) {
        SCOPED_TRACE(m->m_name);
        doc->SelectMarker(doc->GetMarkerIndex(m));
        BroadcastHint(HINT_MARKER_SELECTED);
        for (int col = 1; col <= v.Model()->columnCount(); ++col)
            EXPECT_TRUE(fits(1, col)) << Cell(v, 1, col) << " in " << v.columnWidth(col - 1) << " pixels";
    }
    // A later, longer time widens the column as it comes in.
    doc->SelectMarker(doc->GetMarkerIndex(speed));
    BroadcastHint(HINT_MARKER_SELECTED);
    // 54321.000000 has twelve characters where 3.000000 has eight, so the width set at selection
    // may no longer do. The occurrence hint must measure again.
    speed->InsertScalar(doc->SecondsToTicks(54321.0), 1);
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
    EXPECT_TRUE(fits(2, 1)) << Cell(v, 2, 1);
    v.resize(400, 200);
    testsupport::SaveScreenshot(&v, "marker_occurrences_long_times");
}

TEST_F(MarkerOccsPaneTest, ScalarValuesInTheThreeFormats)
{
    CMarker* m = Add("S", MT_SCALAR);
    m->InsertScalar(10, -1);
    // 0x4C05 is 19461. As a tracking word it splits into bit 15 (0), bit 14 (1), bits 10 to 13 (3)
    // and the low ten bits (5).
    m->InsertScalar(20, 0x4C05);
    doc->SelectMarker(0);
    CMarkerOccsView& v = View();
    struct Case {
        int command;
        const char* first;
        const char* second;
    };
    // -1 is widened to 32 bits with its sign, hence eight F digits in hex. Decimal comes last, so
    // the round also proves that a pane can return from the other formats.
    for (const Case& c : {Case {ID_OCCS_SHOW_HEX, "FFFFFFFF", "4C05"},
                          Case {ID_OCCS_SHOW_TRACKING_WORD, "1,1,15,1023", "0,1,3,5"},
                          Case {ID_OCCS_SHOW_DECIMAL, "-1", "19461"}}) {
        EXPECT_TRUE(v.ExecuteMenuCommand(c.command));
        EXPECT_EQ(Cell(v, 1, 2), c.first);
        EXPECT_EQ(Cell(v, 2, 2), c.second);
    }
    // A refresh that lags behind a change shows nothing beyond the marker's end.
    m->RemoveOccurrence(1);
    // No hint was sent, so the model still counts two rows while the marker has one occurrence.
    // The cell must come out empty instead of reading past the end.
    EXPECT_EQ(Cell(v, 2, 2), "");
}

TEST_F(MarkerOccsPaneTest, AClickSelectsWithoutScrollingASelectionElsewhereScrolls)
{
    TimeMarker("T", 200);
    doc->SelectMarker(0);
    CMarkerOccsView& v = View();
    // Puts model row 50 at the top, so that the click on row 52 lands on a visible row and any
    // scrolling would show in the bar's value.
    v.scrollTo(v.Model()->index(50, 0), QAbstractItemView::PositionAtTop);
    const int top = v.verticalScrollBar()->value();
    ClickCell(v, 52, 0);
    EXPECT_EQ(doc->GetSelectedOccurrence(), 52);
    EXPECT_EQ(v.verticalScrollBar()->value(), top) << "a click does not scroll";
    // The header counts from one, so model row 52 is headed 53, and the selected row has a leading
    // '>'.
    EXPECT_EQ(Header(v, 53, Qt::Vertical), ">53");
    EXPECT_EQ(Header(v, 52, Qt::Vertical), "52");

    doc->SelectOccurrence(120);
    // A selection made through the document brings row 120 into view with row 118 at the top.
    EXPECT_EQ(v.rowAt(0), 120 - 2) << "two rows above the selected one";
    EXPECT_EQ(v.currentIndex().row(), 120);
    doc->SelectOccurrence(0);
    // Row 0 has no rows above it, so the view stops at the top.
    EXPECT_EQ(v.rowAt(0), 0);
}

TEST_F(MarkerOccsPaneTest, APinnedPaneActsOnItsOwnMarker)
{
    TimeMarker("A", 10);
    TimeMarker("B", 10);
    doc->SelectMarker(0);
    CMarkerOccsView& follow = View();
    // The vector may move its pointers when it grows, but the pane behind follow stays where it
    // is, so that reference remains valid.
    views.push_back(NewView());
    CMarkerOccsView& pinned = *views.back();
    // False turns off following the selected marker, and the name fixes the pane to B.
    pinned.ApplyProperties(false, "B", VF_DECIMAL);
    EXPECT_EQ(pinned.GetTitle(), "'B' Marker Occurrences");
    EXPECT_EQ(follow.GetTitle(), "'A' Marker Occurrences");
    doc->SelectOccurrence(3);
    EXPECT_EQ(Header(follow, 4, Qt::Vertical), ">4");
    EXPECT_EQ(Header(pinned, 4, Qt::Vertical), "4") << "B is not the selected marker";

    ClickCell(pinned, 6, 0);
    // The click first has to make B the selected marker, because an occurrence selection belongs
    // to the selected marker.
    EXPECT_EQ(doc->GetSelectedMarker()->m_name, "B");
    EXPECT_EQ(doc->GetSelectedOccurrence(), 6);
    EXPECT_EQ(pinned.currentIndex().row(), 6) << "the pane comes back to the clicked row";
    EXPECT_EQ(Header(pinned, 7, Qt::Vertical), ">7");
    EXPECT_EQ(follow.GetTitle(), "'B' Marker Occurrences");
}

TEST_F(MarkerOccsPaneTest, DeleteHighlightedRemovesTheIntendedOccurrences)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> ranges;  // model rows, in the order picked
        std::vector<int64_t> left;
    };
    // Rows count once however often they are picked, and removing one must not shift the rest.
    // With rows 1 and 2 picked, taking out 2000 first moves 4000 into row 2, where 3000 was meant
    // to go.
    const Case cases[] = {
        {"rows picked bottom-up", {{2, 2}, {1, 1}}, {1000, 4000, 5000}},
        {"overlapping ranges", {{0, 2}, {1, 3}}, {5000}},
        {"the same row twice", {{4, 4}, {4, 4}}, {1000, 2000, 3000, 4000}},
    };
    CMarker* m = Add("T", MT_TIME);
    doc->SelectMarker(0);
    CMarkerOccsView& v = View();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->m_startTimes = {1000, 2000, 3000, 4000, 5000};
        // The times were replaced behind the pane's back; the hint brings it to five rows before
        // any are picked.
        BroadcastHint(HINT_OCCURRENCES_CHANGED);
        v.clearSelection();
        for (auto [top, bottom] : c.ranges)
            SelectRange(v, top, bottom, 0, 0);
        v.ExecuteMenuCommand(ID_OCCS_DELETE_HIGHLIGHTED);
        EXPECT_EQ(m->m_startTimes, c.left);
        EXPECT_EQ(v.Model()->rowCount(), static_cast<int>(c.left.size()));
    }
    v.clearSelection();
    // The current cell is cleared along with the selection, so that no row is left for the command
    // to act on.
    v.setCurrentIndex(QModelIndex());
    sink.shown.clear();
    v.ExecuteMenuCommand(ID_OCCS_DELETE_HIGHLIGHTED);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Please select some Marker Occurrences first.");
}

TEST_F(MarkerOccsPaneTest, SelectAllOnTheFrameMarkerGivesOneBoxAndRemovesNothing)
{
    CMarker* frameMarker = Add("Frame Marker", MT_FRAME);
    for (int i = 0; i < 5000; ++i)
        frameMarker->m_startTimes.push_back(i * 33);
    doc->SelectMarker(0);
    CMarkerOccsView& v = View();
    EXPECT_TRUE(v.ExecuteMenuCommand(ID_GRID_SELECT_ALL));
    EXPECT_EQ(v.HighlightedRows().size(), 5000u);
    sink.shown.clear();
    v.ExecuteMenuCommand(ID_OCCS_DELETE_HIGHLIGHTED);
    // One message for the whole command, not one for each of the 5000 highlighted rows.
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Frame Markers cannot be deleted.");
    EXPECT_EQ(frameMarker->GetOccurrenceCount(), 5000);
    EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(MarkerOccsPaneTest, PropertiesDialogPinsAMarkerAndPicksTheFormat)
{
    Add("A", MT_TIME);
    Add("B", MT_SCALAR);
    CMarkerOccsViewPropsDlg dlg({"A", "B"});
    dlg.m_follow = true;
    dlg.m_markerName = "A";
    // Carries the three fields into the widgets, so they must be set before it is called.
    dlg.UpdateControls();
    EXPECT_FALSE(dlg.m_markers->isEnabled());
    dlg.m_useSelected->setChecked(false);
    EXPECT_TRUE(dlg.m_markers->isEnabled()) << "the list follows the check box at once";
    dlg.m_markers->setCurrentIndex(1);
    dlg.m_formats[VF_TRACKING_WORD]->setChecked(true);
    // Accepting copies the widgets back into the fields, which until then still hold follow and A.
    dlg.accept();
    EXPECT_FALSE(dlg.m_follow);
    EXPECT_EQ(dlg.m_markerName, "B");
    EXPECT_EQ(dlg.m_format, VF_TRACKING_WORD);
}

TEST_F(MarkerOccsPaneTest, CopyAndScreenshot)
{
    CMarker* m = Add("Lever", MT_COORDINATES);
    for (int i = 0; i < 40; ++i)
        m->InsertCoordinates(1000 * (i + 1), static_cast<int16_t>(100 + i), static_cast<int16_t>(200 + i));
    doc->SelectMarker(0);
    CMarkerOccsView& v = View();
    SelectRange(v, 1, 2, 0, 2);
    // Cells are separated by tabs, and the last row ends with a line break too. Model rows 1 and 2
    // are the second and third occurrences, hence 2000 and 101.
    EXPECT_EQ(v.SelectedText().toStdString(),
              Seconds(2000) + "\t101\t201\n" + Seconds(3000) + "\t102\t202\n");
    doc->SelectOccurrence(5);
    QImage shot;
    EXPECT_FALSE(testsupport::SaveScreenshot(&v, "marker_occurrences_pane", &shot).isEmpty());
    // visualRect counts from the viewport, while the picture includes the headers, so the cell is
    // moved by the viewport's position.
    EXPECT_GT(testsupport::TextPixels(
                  shot, v.visualRect(v.Model()->index(6, 1)).translated(v.viewport()->pos()), &v),
              0);
}

}  // namespace
