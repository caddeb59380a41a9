// The Channels, File Info, Input and Scalar panes over a small document: rows and cells from the
// document, the show flags, the comment edit with its undo, marker buttons in the insert modes,
// and the scalar bar's value entry by mouse.

#include "markup/ui/tests/GridPaneFixture.h"

#include "framework/widgets/ZentPane.h"
#include "markup/model/Channel.h"
#include "markup/model/UndoStore.h"
#include "markup/ui/ChannelsPane.h"
#include "markup/ui/FileSumPane.h"
#include "markup/ui/InputPane.h"
#include "markup/ui/ScalarPane.h"
#include "markup/ui/tests/WhenOpen.h"
#include "tools/testsupport/Screenshot.h"

#include <QAbstractItemModelTester>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

class PlayFrame : public GridFakeFrame {
public:
    int playCalls = 0;
    bool started = false;
    bool IsAnimationStarted() const override { return started; }
    void OnAnimatePlay() override
    {
        ++playCalls;
        started = true;
    }
};

class SidePanesTest : public GridPaneTest {
protected:
    void SetUp() override
    {
        GridPaneTest::SetUp();
        SetMarkupFrame(&playFrame);
    }
    void TearDown() override
    {
        playFrame.views.clear();
        GridPaneTest::TearDown();
    }
    // sp1 (2 sorted units, 3 spikes, one invalid), sp2 (no spikes, hidden), ad1 (continuous).
    void MakeChannels()
    {
        doc->SetChannelCount(3);
        CChannel* a = doc->GetChannel(0);
        a->SetName("sp1");
        a->m_unitCount = 2;
        a->m_timestamps = {10, 20, 30};
        a->m_units = {0, 1, 2};
        a->m_valid = {true, false, true};
        doc->m_waveformTotals[0] = 3;
        doc->UnitCount(1, 0) = 1;
        doc->UnitCount(1, 1) = 1;
        doc->UnitCount(1, 2) = 1;
        doc->GetChannel(1)->SetName("sp2");
        CChannel* c = doc->GetChannel(2);
        c->SetName("ad1");
        c->m_kind = CK_CONTINUOUS;
        c->m_sampleCount = 500;
        c->m_enabled = false;
        doc->CountChannelKinds();
    }
    template <class View> std::unique_ptr<View> Open(int w = 600, int h = 400)
    {
        auto v = std::make_unique<View>();
        v->resize(w, h);
        v->show();
        v->OnInitialUpdate();
        playFrame.views.push_back(v.get());
        QApplication::processEvents();
        return v;
    }
    PlayFrame playFrame;
};

}  // namespace

TEST_F(SidePanesTest, ChannelsGridShowsKindsCountsAndUnits)
{
    MakeChannels();
    auto view = Open<CChannelsView>();
    QAbstractItemModelTester tester(view->Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    CChannelsModel* m = view->Model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->CellText(1, CC_NAME), QStringLiteral("sp1"));
    EXPECT_EQ(m->CellText(1, CC_TYPE), QStringLiteral("Spikes"));
    EXPECT_EQ(m->CellText(3, CC_TYPE), QStringLiteral("Continuous"));
    EXPECT_EQ(m->CellText(1, CC_COUNT), QStringLiteral("3"));
    EXPECT_EQ(m->CellText(3, CC_COUNT), QStringLiteral("500"));
    EXPECT_EQ(m->CellText(1, CC_INVALID), QStringLiteral(" 1"));
    EXPECT_EQ(m->CellText(1, CC_UNSORTED), QStringLiteral("1"));
    EXPECT_EQ(m->CellText(1, CC_UNIT_A + 1), QStringLiteral("1"));
    EXPECT_EQ(m->CellText(1, CC_UNIT_A + 2), QStringLiteral("-"));
    EXPECT_EQ(m->headerData(CC_UNIT_A - 1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Unit a"));
    EXPECT_EQ(m->headerData(CC_LAST - 1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Unit z"));
    doc->SelectChannel(1);
    EXPECT_EQ(m->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral(">>2"));
    testsupport::SaveScreenshot(view.get(), QStringLiteral("channels_pane"));

    // Show All Channels With Spikes hides a spike channel without spikes and leaves the hidden
    // continuous channel hidden.
    ASSERT_TRUE(view->ExecuteMenuCommand(ID_CHANNELS_SHOW_WITH_SPIKES));
    EXPECT_TRUE(doc->GetChannel(0)->m_enabled);
    EXPECT_FALSE(doc->GetChannel(1)->m_enabled);
    EXPECT_FALSE(doc->GetChannel(2)->m_enabled);
    EXPECT_EQ(playFrame.hints.back(), HINT_CHANNEL_DISPLAY_CHANGED);
    ASSERT_TRUE(view->ExecuteMenuCommand(ID_CHANNELS_SHOW_CONTINUOUS));
    EXPECT_TRUE(doc->GetChannel(2)->m_enabled);
    ASSERT_TRUE(view->ExecuteMenuCommand(ID_CHANNELS_UNSHOW_ALL));
    EXPECT_FALSE(doc->GetChannel(0)->m_enabled || doc->GetChannel(1)->m_enabled ||
                 doc->GetChannel(2)->m_enabled);

    // The Show check box: toggled, then the document follows once the event loop runs.
    ClickCell(*view, 0, CC_SHOW - 1);
    m->setData(m->index(0, CC_SHOW - 1), Qt::Checked, Qt::CheckStateRole);
    QApplication::processEvents();
    EXPECT_TRUE(doc->GetChannel(0)->m_enabled);

    // The invalid count of the selected channel follows the validity hint alone.
    doc->SelectChannel(0);
    doc->GetChannel(0)->m_valid = {false, false, false};
    view->OnUpdate(nullptr, HINT_WAVEFORM_VALIDITY_CHANGED, 0);
    EXPECT_EQ(m->CellText(1, CC_INVALID), QStringLiteral(" 3"));
}

TEST_F(SidePanesTest, PrintedChannelsGridPutsTheColumnsThatDoNotFitOnFurtherPages)
{
    MakeChannels();
    auto view = Open<CChannelsView>();
    doc->GetChannel(0)->m_enabled = true;
    BroadcastHint(HINT_CHANNEL_DISPLAY_CHANGED);
    int pages = 0;
    QImage all;
    WhenOpen<QPrintPreviewDialog>([&](QPrintPreviewDialog& dialog) {
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        dialog.resize(1200, 700);
        preview->setViewMode(QPrintPreviewWidget::AllPagesView);
        QApplication::processEvents();
        pages = preview->pageCount();
        testsupport::SaveScreenshot(preview, QStringLiteral("channels_print_preview"), &all);
    });
    view->OnFilePrintPreview();
    // 32 columns, most 50 pixels wide, are some 1600 pixels: three pages of a sheet across.
    int wide = view->verticalHeader()->width();
    for (int c = 0; c < view->Model()->columnCount(); ++c)
        wide += view->columnWidth(c);
    EXPECT_GT(wide, 1500);
    EXPECT_GE(pages, 3);
    EXPECT_LE(pages, 5);
}

TEST(GridPrintPages, RowsGoDownThenColumnsAcross)
{
    using P = GridPrintPage;
    struct Case {
        int rows, rowsPerPage;
        std::vector<int> widths;
        int room;
        std::vector<P> pages;
    };
    const Case cases[] = {
        // Everything fits: one page.
        {3, 10, {50, 50}, 200, {{0, 3, 0, 2}}},
        // Rows past a page go below, then the columns that did not fit, down again.
        {25, 10, {60, 60, 60}, 130, {{0, 10, 0, 2}, {10, 20, 0, 2}, {20, 25, 0, 2}, {0, 10, 2, 3}, {10, 20, 2, 3}, {20, 25, 2, 3}}},
        // A column wider than the page gets a page of its own; hidden columns cost nothing.
        {2, 10, {40, 500, 0, 40}, 100, {{0, 2, 0, 1}, {0, 2, 1, 3}, {0, 2, 3, 4}}},
        // No rows: the headers still print.
        {0, 10, {50}, 100, {{0, 0, 0, 1}}},
        // A page too low for one row still takes one.
        {2, 0, {50}, 100, {{0, 1, 0, 1}, {1, 2, 0, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitGridPages(c.rows, c.rowsPerPage, c.widths, c.room), c.pages)
            << c.rows << " rows, " << c.widths.size() << " columns";
}

TEST_F(SidePanesTest, SetAsTopRowCopiesTheShowFlagOnlyWithTheShowColumn)
{
    MakeChannels();
    auto view = Open<CChannelsView>();
    SelectRange(*view, 0, 2, CC_NAME - 1, CC_NAME - 1);
    view->OnSetAsTopRow();
    EXPECT_FALSE(doc->GetChannel(2)->m_enabled);
    view->clearSelection();
    SelectRange(*view, 0, 2, CC_SHOW - 1, CC_SHOW - 1);
    view->OnSetAsTopRow();
    EXPECT_TRUE(doc->GetChannel(2)->m_enabled);
}

TEST_F(SidePanesTest, FileInfoRowsAndTheCommentEdit)
{
    MakeChannels();
    doc->SetComment("first line\nsecond line");
    auto view = Open<CFileSumView>(560, 700);
    CFileSumModel* m = view->Model();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(m->CellText(2, 1), QStringLiteral("Vidarra Project File:"));
    EXPECT_EQ(m->CellText(4, 2), QStringLiteral("first line second line"));
    EXPECT_EQ(m->CellText(20, 1), QStringLiteral("Channels: "));
    EXPECT_EQ(m->CellText(20, 2), QStringLiteral("2"));
    EXPECT_EQ(m->CellText(25, 1), QStringLiteral("Cont. Channels: "));
    EXPECT_EQ(m->CellText(28, 1), QStringLiteral("Total Number of Units:"));
    testsupport::SaveScreenshot(view.get(), QStringLiteral("file_info_pane"));

    // With a format version the statistics move down a row; without continuous channels the
    // unit rows move up by three.
    doc->m_formatVersion = "1.2";
    doc->SetChannelCount(2);
    view->OnUpdate(nullptr, HINT_DATA_LOADED, 0);
    EXPECT_EQ(m->CellText(20, 1), QStringLiteral("Format Version:"));
    EXPECT_EQ(m->CellText(21, 1), QStringLiteral("Channels: "));
    EXPECT_EQ(m->CellText(26, 1), QStringLiteral("Total Number of Units:"));

    // Visiting the comment without a change keeps both lines.
    const QModelIndex comment = m->index(3, 1);
    EXPECT_TRUE(m->flags(comment) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(2, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->setData(comment, QStringLiteral("first line second line"), Qt::EditRole));
    EXPECT_EQ(doc->GetComment(), "first line\nsecond line");
    EXPECT_FALSE(doc->IsModified());

    // A real edit is project data: modified and undoable.
    EXPECT_TRUE(m->setData(comment, QStringLiteral("new comment"), Qt::EditRole));
    EXPECT_EQ(doc->GetComment(), "new comment");
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->CanUndo());
    doc->Undo();
    EXPECT_EQ(doc->GetComment(), "first line\nsecond line");
}

TEST_F(SidePanesTest, InputButtonsEnterMarkersInTheButtonMode)
{
    Add("Frame Marker", MT_FRAME, 'F');
    CMarker* lever = Add("Lever", MT_TIME, 'L');
    Add("Trial", MT_INTERVAL, 'T');
    auto view = Open<CInputView>(400, 250);
    ASSERT_EQ(view->Buttons().size(), 2u);
    EXPECT_EQ(view->Buttons()[0]->text(), QStringLiteral("Lever"));
    EXPECT_TRUE(view->ButtonFrame()->isVisible());
    testsupport::SaveScreenshot(view.get(), QStringLiteral("input_pane"));

    // Find mode finds; Insert mode enters at the current time.
    view->Buttons()[0]->click();
    EXPECT_EQ(lever->GetOccurrenceCount(), 0);
    view->ModeButton(1449)->click();
    EXPECT_EQ(app->GetButtonMode(), IM_INSERT);
    app->SetTimeWindow(1.0, 3.0, false);
    view->Buttons()[0]->click();
    ASSERT_EQ(lever->GetOccurrenceCount(), 1);
    EXPECT_EQ(lever->m_startTimes[0], app->GetCurrentTime());

    // The radio buttons follow the modes set elsewhere.
    app->SetClickMode(IM_INSERT);
    EXPECT_TRUE(view->ModeButton(1446)->isChecked());
    EXPECT_FALSE(view->ModeButton(1445)->isChecked());

    // Space on a focused button plays and does not press it; arrows never flip a mode.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(view->Buttons()[0], &space);
    EXPECT_EQ(playFrame.playCalls, 1);
    EXPECT_EQ(lever->GetOccurrenceCount(), 1);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(view->ModeButton(1446), &down);
    EXPECT_EQ(app->GetClickMode(), IM_INSERT);

    // One marker only: no buttons, no frame.
    doc->DeleteMarker(lever, false);
    doc->DeleteMarker(doc->GetMarker(1), false);
    view->OnUpdate(nullptr, HINT_MARKERS_RESET, 0);
    EXPECT_TRUE(view->Buttons().empty());
    EXPECT_FALSE(view->ButtonFrame()->isVisible());
}

TEST_F(SidePanesTest, InputButtonWithALongNameShowsTheStartOfIt)
{
    Add("Frame Marker", MT_FRAME, 'F');
    Add("Approach to the left feeder from the start box", MT_TIME);
    auto view = Open<CInputView>(400, 250);
    ASSERT_EQ(view->Buttons().size(), 1u);
    QPushButton* long_ = view->Buttons()[0];
    EXPECT_EQ(long_->text(), QStringLiteral("Approach to the left feeder from the start box"));
    ASSERT_GT(long_->fontMetrics().horizontalAdvance(long_->text()), long_->width());
    testsupport::SaveScreenshot(view.get(), QStringLiteral("input_pane_long_name"));

    // It looks like a button of the same size that shows the start of the name cut at the
    // right (a plain button shows the middle of the name, cut at both ends).
    const QImage shown = long_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPushButton cut(view.get());
    cut.setFont(long_->font());
    cut.setGeometry(long_->geometry());
    bool matches = false;
    for (int room = 10; room <= long_->width() && !matches; ++room) {
        cut.setText(long_->fontMetrics().elidedText(long_->text(), Qt::ElideRight, room));
        matches = cut.grab().toImage().convertToFormat(QImage::Format_RGB32) == shown;
    }
    EXPECT_TRUE(matches);
}

TEST_F(SidePanesTest, InputPaneWarnsOnceAfterTheBroadcastBeyondThreeHundredMarkers)
{
    for (int i = 0; i < 301; ++i)
        Add("m" + std::to_string(i), MT_TIME);
    auto view = Open<CInputView>(400, 250);
    EXPECT_EQ(view->Buttons().size(), 299u);
    EXPECT_EQ(view->Buttons().back()->text(), QStringLiteral("m299"));
    // The box waits for the event loop: it never runs inside the hint broadcast.
    sink.shown.clear();
    view->OnUpdate(nullptr, HINT_MARKERS_RESET, 0);
    EXPECT_TRUE(sink.shown.empty());
    QApplication::processEvents();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "A maximum of 300 buttons can be displayed. Some Markers will not have buttons.");
}

TEST_F(SidePanesTest, ScalarViewEntersAClampedValueByMouse)
{
    CMarker* level = Add("Level", MT_SCALAR);
    level->InsertScalar(doc->SecondsToTicks(1.0), 123);
    auto view = Open<CScalarView>(60, 500);
    EXPECT_EQ(view->MarkerName(), "Level");
    EXPECT_EQ(view->PaneTitle(), QStringLiteral("'Level' Value"));
    app->SetTimeWindow(1.0, 3.0, false);
    EXPECT_EQ(view->CurrentValue(), 123);
    // Seeded with 0, then 123: 0..200.
    EXPECT_EQ(view->Range().minimum, 0);
    EXPECT_EQ(view->Range().maximum, 200);
    testsupport::SaveScreenshot(view.get(), QStringLiteral("scalar_pane"));

    ScalarViewProperties p = view->GetProperties();
    p.fixedRange = true;
    p.minimum = -32768;
    p.maximum = 32767;
    view->ApplyProperties(p);
    doc->SelectMarker(0);
    app->SetClickMode(IM_INSERT);
    app->SetTimeWindow(2.0, 4.0, false);
    // A release on the very top edge enters the maximum, never a wrapped number.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 0), QPointF(30, 0), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(30, 0), QPointF(30, 0), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &release);
    ASSERT_EQ(level->GetOccurrenceCount(), 2);
    EXPECT_EQ(level->m_values1[1], 32767);
    EXPECT_EQ(view->ValueAtY(497), -32768);
    EXPECT_EQ(view->ValueAtY(3000), -32768);

    // A view too low for a bar takes no entry.
    view->resize(60, 6);
    EXPECT_EQ(view->ValueAtY(3), std::nullopt);
}

TEST_F(SidePanesTest, ScalarRangeResetAndSeparatePanes)
{
    Add("A", MT_SCALAR);
    CMarker* b = Add("B", MT_SCALAR);
    b->InsertScalar(0, -123);
    auto first = Open<CScalarView>(60, 300);
    auto second = Open<CScalarView>(60, 300);
    ScalarViewProperties p = second->GetProperties();
    p.followSelection = false;
    p.markerName = "B";
    second->ApplyProperties(p);
    EXPECT_EQ(first->MarkerName(), "A");
    EXPECT_EQ(second->MarkerName(), "B");
    // A marker without occurrences draws on 0..10.
    EXPECT_EQ(first->Range().maximum, 10);
    EXPECT_EQ(second->PaneTitle(), QStringLiteral("'B' Value"));
    EXPECT_EQ(second->CurrentValue(), -123);
    second->OnResetRange();
    EXPECT_EQ(second->Range().minimum, -200);
    EXPECT_EQ(second->Range().maximum, -100);
}
