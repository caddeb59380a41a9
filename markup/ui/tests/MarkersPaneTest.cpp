// The Markers pane through its widgets: cells read from the document, the show check box and
// colour cell change it (one undo step each), the context commands act on highlighted rows.

#include "markup/ui/MarkersPane.h"
#include "GridPaneFixture.h"
#include "framework/base/VirtualKeys.h"
#include "markup/model/DocumentServices.h"
#include "markup/ui/tests/WhenOpen.h"
#include "platform/ColorRef.h"
#include "tools/testsupport/Screenshot.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>

namespace {

class MarkersPaneTest : public GridPaneTest {
protected:
    // The fixture comes first because the pane needs its document and frame. The pane is
    // registered with the frame before its first update.
    void SetUp() override
    {
        GridPaneTest::SetUp();
        view = std::make_unique<CMarkersView>();
        frame.views.push_back(view.get());
        view->resize(420, 260);
        view->OnInitialUpdate();
        view->show();
    }
    // Takes the pane out of the frame's list before destroying it, and leaves the fixture until
    // last.
    void TearDown() override
    {
        frame.views.clear();
        view.reset();
        GridPaneTest::TearDown();
    }
    QString Cell(int row, int col) { return view->Model()->index(row - 1, col - 1).data().toString(); }
    QString RowHeader(int row)
    {
        return view->Model()->headerData(row - 1, Qt::Vertical, Qt::DisplayRole).toString();
    }

    // Takes a one-based row. On return the change has reached the document, because the events
    // queued by the click have been processed.
    void ClickCheckBox(int row)
    {
        // The check box sits in the middle of its cell.
        ClickCell(*view, row - 1, MC_SHOW - 1);
        QApplication::processEvents();  // the cell-modified hook runs queued
    }

    std::unique_ptr<CMarkersView> view;
};

TEST_F(MarkersPaneTest, PrintPreviewShowsTheShowBoxesAndTheColours)
{
    const QColor green(0, 160, 0);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        CMarker* m = Add(name, MT_TIME);
        m->m_color = platform::RGBtoColorRef(green.red(), green.green(), green.blue());
        m->m_show = true;
    }
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    QImage shown, hidden;
    int pages = 0;
    // Registered before the preview is opened, since the dialog runs inside OnFilePrintPreview.
    // The two pictures and the page count are captured by reference to be compared after it
    // closes.
    WhenOpen<QPrintPreviewDialog>([&](QPrintPreviewDialog& dialog) {
        // A failed assertion inside the closure leaves only the closure. pages then stays 0, and
        // the page check after the preview fails too.
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        dialog.resize(900, 1000);
        preview->fitToWidth();
        QApplication::processEvents();
        pages = preview->pageCount();
        testsupport::SaveScreenshot(preview, QStringLiteral("markers_print_preview"), &shown);
        // The same page with every Show box cleared.
        for (int i = 0; i < doc->GetMarkerCount(); ++i)
            doc->GetMarker(i)->m_show = false;
        // The flags were cleared directly in the markers, so the pane has to reload before the
        // preview asks it to paint again.
        BroadcastHint(HINT_MARKER_DEFS_CHANGED);
        preview->updatePreview();
        QApplication::processEvents();
        hidden = testsupport::Grab(preview);
    });
    view->OnFilePrintPreview();
    EXPECT_EQ(pages, 1);
    // Colour cells print their colour; the Show boxes print their state.
    EXPECT_GT(testsupport::CountPixelsNear(shown, shown.rect(), green, 40), 100);
    // Pictures of different sizes would be unequal whatever they show, so the sizes must match
    // before the comparison means anything.
    ASSERT_EQ(shown.size(), hidden.size());
    // Between the two pictures only the Show flags were changed, so a difference comes from the
    // printed boxes.
    EXPECT_NE(shown, hidden);
}

TEST_F(MarkersPaneTest, CellsShowEveryMarkerAndFollowTheSelection)
{
    CMarker* a = Add("Alpha", MT_TIME, 'A');
    Add("Beta", MT_INTERVAL, 0);
    CMarker* c = Add("Gamma", MT_SCALAR, VK_F5);
    // Two insertions give Alpha the count 2 that the cell must show.
    a->InsertTime(10, false);
    a->InsertTime(20, false);
    c->m_show = true;
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    ASSERT_EQ(view->Model()->rowCount(), 3);
    EXPECT_EQ(view->Model()->headerData(MC_NAME - 1, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    EXPECT_EQ(view->Model()->headerData(MC_COLOR - 1, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Display Color");
    EXPECT_EQ(Cell(1, MC_NAME), "Alpha");
    EXPECT_EQ(Cell(2, MC_TYPE), "I");
    EXPECT_EQ(Cell(1, MC_COUNT), "2");
    EXPECT_EQ(Cell(1, MC_KEY), "A");
    // Key 0 means that no key is assigned, and it is shown as a dash.
    EXPECT_EQ(Cell(2, MC_KEY), "-");
    EXPECT_EQ(Cell(3, MC_KEY), "F5");
    EXPECT_EQ(view->Model()->index(2, MC_SHOW - 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // Add leaves the default colour 255. The low byte is red in this colour format, so the cell
    // must be pure red.
    EXPECT_EQ(view->Model()->index(0, MC_COLOR - 1).data(Qt::BackgroundRole).value<QColor>(),
              QColor(255, 0, 0));
    EXPECT_EQ(MarkerKeyName('?'), "?");

    // Index 1 is the second row, which is why RowHeader(2) gets the mark.
    doc->SelectMarker(1);
    EXPECT_EQ(RowHeader(2), ">>");
    EXPECT_EQ(RowHeader(1), "");
    // A click on a single row makes its marker the selected one.
    ClickCell(*view, 2, MC_NAME - 1);
    EXPECT_EQ(doc->GetSelectedMarkerIndex(), 2);
    EXPECT_EQ(RowHeader(3), ">>");
    // Reloading sets the Show cells from code. If that were taken for a user's click, undo steps
    // would appear here.
    EXPECT_EQ(UndoSteps(), 0) << "refilling the grid records nothing";
}

TEST_F(MarkersPaneTest, ShowCheckBoxRecordsOneUndoStepAndUndoes)
{
    CMarker* m = Add("Alpha", MT_TIME);
    m->m_show = false;
    BroadcastHint(HINT_MARKERS_RESET);
    // Drops the hints sent during the preparation, so that the comparison below sees those of the
    // click alone.
    frame.hints.clear();
    ClickCheckBox(1);
    EXPECT_TRUE(m->m_show);
    EXPECT_EQ(UndoSteps(), 1);
    // The list must hold exactly one entry: a single click causes a single reset.
    EXPECT_EQ(frame.hints, std::vector<int> {HINT_MARKERS_RESET});
    EXPECT_EQ(view->Model()->index(0, MC_SHOW - 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    doc->Undo();
    EXPECT_FALSE(doc->GetMarker(0)->m_show);
    EXPECT_EQ(view->Model()->index(0, MC_SHOW - 1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST_F(MarkersPaneTest, ColourCellOpensTheChooserAndCancelChangesNothing)
{
    CMarker* m = Add("Alpha", MT_TIME);
    m->m_color = 0x0000FF;
    BroadcastHint(HINT_MARKERS_RESET);
    platform::ScriptedDialogProvider dialogs;
    platform::ScopedDialogProvider scoped(&dialogs);
    // The answers are used in order: the first click is cancelled, the second picks green.
    dialogs.colorAnswers = {std::nullopt, 0x00FF00u};

    frame.hints.clear();
    ClickCell(*view, 0, MC_COLOR - 1);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    // The chooser opens with the marker's present colour, here red.
    EXPECT_EQ(dialogs.calls[0].initialColor, 0x0000FFu);
    EXPECT_EQ(m->m_color, 0x0000FFu);
    EXPECT_EQ(UndoSteps(), 0);
    // Looks for the colour hint by name instead of expecting an empty list, since a click on a row
    // may send hints for the selection as well.
    EXPECT_TRUE(std::find(frame.hints.begin(), frame.hints.end(), HINT_DISPLAY_OPTIONS_CHANGED) ==
                frame.hints.end());

    ClickCell(*view, 0, MC_COLOR - 1);
    EXPECT_EQ(m->m_color, 0x00FF00u);
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(frame.hints.back(), HINT_DISPLAY_OPTIONS_CHANGED);
    EXPECT_EQ(view->Model()->index(0, MC_COLOR - 1).data(Qt::BackgroundRole).value<QColor>(),
              QColor(0, 255, 0));
    doc->Undo();
    // Undo takes back the accepted choice and returns to red; the cancelled one left no step
    // behind.
    EXPECT_EQ(doc->GetMarker(0)->m_color, 0x0000FFu);
}

TEST_F(MarkersPaneTest, DeleteHighlightedDeletesTheIntendedMarkers)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> ranges;  // model rows, in the order the user picked them
        std::vector<std::string> left;
    };
    // The rows count as a set: ranges 0 to 2 and 1 to 3 cover rows 0 to 3 and leave M4. Row 3
    // picked twice removes M3 and must not take M4, which moves into its place.
    const Case cases[] = {
        {"rows picked bottom-up", {{2, 2}, {1, 1}}, {"M0", "M3", "M4"}},
        {"overlapping ranges", {{0, 2}, {1, 3}}, {"M4"}},
        {"the same row twice", {{3, 3}, {3, 3}}, {"M0", "M1", "M2", "M4"}},
        {"a range", {{1, 3}}, {"M0", "M4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with five new markers, so row n is again marker Mn.
        doc->DeleteAllMarkers();
        for (int i = 0; i < 5; ++i)
            Add("M" + std::to_string(i), MT_TIME);
        BroadcastHint(HINT_MARKERS_RESET);
        view->clearSelection();
        for (auto [top, bottom] : c.ranges)
            SelectRange(*view, top, bottom, 0, 0);
        EXPECT_TRUE(view->ExecuteMenuCommand(ID_MARKERS_DELETE_HIGHLIGHTED));
        EXPECT_EQ(Names(), c.left);
        EXPECT_EQ(view->Model()->rowCount(), static_cast<int>(c.left.size()));
    }
    view->clearSelection();
    // Clears the current cell too, so that the command finds no row at all and has to say so.
    view->setCurrentIndex(QModelIndex());
    sink.shown.clear();
    view->ExecuteMenuCommand(ID_MARKERS_DELETE_HIGHLIGHTED);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Please select some Markers first.");
}

TEST_F(MarkersPaneTest, CommandsWithoutASelectedMarkerSayWhatIsMissing)
{
    // The marker and its occurrence are there to be lost: a command that went ahead despite the
    // missing selection would change the name list or the count checked below.
    Add("Alpha", MT_TIME)->InsertTime(5, false);
    BroadcastHint(HINT_MARKERS_RESET);
    doc->SelectMarker(-1);
    for (int id : {ID_MARKERS_EDIT_SELECTED, ID_MARKERS_DELETE_SELECTED, ID_MARKERS_DELETE_ALL_OCCURRENCES,
                   ID_MARKERS_COPY_SELECTED}) {
        SCOPED_TRACE(id);
        sink.shown.clear();
        // The edit command needs the marker dialog.
        if (id == ID_MARKERS_EDIT_SELECTED && !DocumentServices().Offers(IDocumentServices::Marker))
            continue;
        view->ExecuteMenuCommand(id);
        // An assertion, because the next line reads the first message and there would be none to
        // read.
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text, "Please select a Marker first.");
        EXPECT_EQ(Names(), std::vector<std::string> {"Alpha"});
        EXPECT_EQ(doc->GetMarker(0)->GetOccurrenceCount(), 1);
    }
}

TEST_F(MarkersPaneTest, SetAsTopRowCopiesShowAndColourOfTheTopRow)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> rows;  // model rows picked, in order
        int left, right;  // model columns
        bool changes;
    };
    // The top row is the highest one on screen, not the first one picked: rows 2 and 0 give Top's
    // values to Bottom. Highlighting the name column alone covers nothing to copy, and a single
    // row has no other row to receive anything.
    const Case cases[] = {
        {"show and colour, picked bottom-up", {{2, 2}, {0, 0}}, MC_SHOW - 1, MC_COLOR - 1, true},
        {"name column only", {{0, 2}}, MC_NAME - 1, MC_NAME - 1, false},
        {"one row", {{0, 0}}, 0, MC_COLOR - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc->DeleteAllMarkers();
        CMarker* top = Add("Top", MT_TIME);
        Add("Middle", MT_TIME);
        CMarker* bottom = Add("Bottom", MT_TIME);
        top->m_show = true;
        top->m_color = 0x123456;
        bottom->m_show = false;
        bottom->m_color = 0x654321;
        BroadcastHint(HINT_MARKERS_RESET);
        view->clearSelection();
        for (auto [r0, r1] : c.rows)
            SelectRange(*view, r0, r1, c.left, c.right);
        view->ExecuteMenuCommand(ID_MARKERS_SET_AS_TOP_ROW);
        EXPECT_EQ(bottom->m_show, c.changes);
        EXPECT_EQ(bottom->m_color, c.changes ? 0x123456u : 0x654321u);
        // Row 1 lies between the two picked rows but is not part of the selection, so it keeps the
        // default colour 255.
        EXPECT_EQ(doc->GetMarker(1)->m_color, 255u) << "the middle row was not highlighted";
        // Bottom's show flag and colour take one step each, which makes 2. The next case expects
        // 0, so the count has to start again when the markers are rebuilt.
        EXPECT_EQ(UndoSteps(), c.changes ? 2 : 0);
    }
}

TEST_F(MarkersPaneTest, KeysGoToTheDocumentAndNeverMoveTheCurrentCell)
{
    Add("Alpha", MT_TIME);
    Add("Beta", MT_TIME);
    BroadcastHint(HINT_MARKERS_RESET);
    view->setCurrentIndex(view->Model()->index(0, 0));
    // In a plain Qt table these four keys would move the current cell away from the first one.
    for (int key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Tab, Qt::Key_End}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &e);
        EXPECT_EQ(view->currentIndex(), view->Model()->index(0, 0)) << key;
    }
}

TEST_F(MarkersPaneTest, ContextMenuAndScreenshot)
{
    CMarker* a = Add("Alpha", MT_TIME, 'A');
    a->m_show = true;
    a->InsertTime(1, false);
    Add("Interval", MT_INTERVAL, 'I')->m_color = 0x00C000;
    // The high byte is blue in this colour format, so 0xC00000 is the dark blue looked for in the
    // picture below.
    Add("Scalar", MT_SCALAR, 0)->m_color = 0xC00000;
    doc->SelectMarker(0);
    BroadcastHint(HINT_MARKERS_RESET);
    // Highlights the second and third rows across their columns, so the blue colour cell is drawn
    // as selected.
    SelectRange(*view, 1, 2, 0, MC_COLOR - 1);

    std::unique_ptr<QMenu> menu(view->CreateContextMenu(nullptr));
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    // The texts are compared in order and separators were skipped, so a new, renamed or moved
    // command has to be entered here.
    EXPECT_EQ(texts,
              QStringList({"Define New Marker...", "Edit Selected Marker...", "Delete Selected Marker",
                           "Delete All Highlighted Markers", "Delete All Occurrences of Selected Marker",
                           "Make Copy of Selected Marker", "Set As Top Row", "Randomize Display Colors"}));
    EXPECT_EQ(view->GetContextMenuId(), IDR_MARKERS_MENU);

    QImage shot;
    EXPECT_FALSE(testsupport::SaveScreenshot(view.get(), "markers_pane", &shot).isEmpty());
    // Selected colour cells keep their marker colour.
    const QRect colour = view->visualRect(view->Model()->index(2, MC_COLOR - 1))
                             .translated(view->viewport()->pos())
                             .adjusted(3, 3, -3, -3);
    // The rectangle was shrunk by three pixels on all sides to leave out grid and frame lines.
    // More than half of what remains must be near blue, which a selection colour painted over the
    // cell would prevent.
    EXPECT_GT(testsupport::CountPixelsNear(shot, colour, QColor(0, 0, 0xC0), 10),
              colour.width() * colour.height() / 2);
    EXPECT_GT(testsupport::TextPixels(
                  shot, view->visualRect(view->Model()->index(0, 0)).translated(view->viewport()->pos()),
                  view.get()),
              0);
}

}  // namespace
