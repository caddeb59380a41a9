// The grid base: the context menu opens at the pointer + (5, 5) before the table changes the
// selection, Select All and Copy, printing page by page, and combo cells that tell their owner
// whenever the list closes.

#include "markup/ui/ZqxGridView.h"
#include "GridPaneFixture.h"
#include "markup/ui/MarkersPane.h"

#include <QClipboard>
#include <QMenu>
#include <QPrinter>
#include <QStandardItemModel>
#include <QTimer>

namespace {

// Counts the notifications, so a test can tell one close from two or from none.
class RecordingOwner : public CZqxComboBoxOwner {
public:
    int closes = 0;
    void OnComboCloseUp() override { ++closes; }
};

using ZqxGridViewTest = GridPaneTest;

TEST_F(ZqxGridViewTest, RightClickOpensTheMenuBesideThePointerAndKeepsTheSelection)
{
    for (int i = 0; i < 4; ++i)
        Add("M" + std::to_string(i), MT_TIME);
    CMarkersView view;
    // The frame keeps a pointer to this local view, so the list is emptied at the end of the test,
    // before the view is destroyed.
    frame.views.push_back(&view);
    view.resize(400, 200);
    view.OnInitialUpdate();
    view.show();
    SelectRange(view, 1, 2, 0, 0);

    // Row 3 lies outside the selected rows 1 and 2, so a click that moved the selection would
    // show.
    const QPoint local = view.visualRect(view.Model()->index(3, 0)).center();
    QPoint shownAt;
    QStringList texts;
    // Queued before the press, because the menu runs its own event loop inside the press handler.
    // Closing the menu here is what lets sendEvent return.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        shownAt = menu->pos();
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        menu->close();
    });
    const QPoint global = view.viewport()->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &press);
    EXPECT_EQ(shownAt, global + QPoint(5, 5));
    EXPECT_EQ(texts.first(), "Define New Marker...");
    // HighlightedRows counts from 1, so model rows 1 and 2 come back as 2 and 3.
    EXPECT_EQ(view.HighlightedRows(), (std::set<int> {2, 3})) << "the click did not move the selection";
    frame.views.clear();
}

TEST_F(ZqxGridViewTest, SelectAllCopyAndPrinting)
{
    CZqxGridView empty;
    QStandardItemModel none(0, 0);
    empty.setModel(&none);
    empty.OnInitialUpdate();
    // With no rows at all, Select All has to leave the selection empty.
    empty.OnSelectAll();
    EXPECT_TRUE(empty.HighlightedRows().empty());

    CZqxGridView grid;
    QStandardItemModel model(150, 2);
    for (int r = 0; r < 150; ++r)
        for (int c = 0; c < 2; ++c)
            model.setItem(r, c, new QStandardItem(QStringLiteral("%1,%2").arg(r).arg(c)));
    grid.setModel(&model);
    grid.OnInitialUpdate();
    SelectRange(grid, 3, 4, 0, 1);
    SelectRange(grid, 1, 1, 1, 1);
    // The second range adds to the first, and the text follows the order of the rows, not that of
    // selecting. A cell that is not selected leaves no empty place: row 1 starts directly with
    // "1,1", without a tab.
    EXPECT_EQ(grid.SelectedText(), "1,1\n3,0\t3,1\n4,0\t4,1\n");
    grid.OnEditCopy();
    EXPECT_EQ(QApplication::clipboard()->text(), grid.SelectedText());
    grid.OnSelectAll();
    EXPECT_EQ(grid.HighlightedRows().size(), 150u);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = dir.path() + "grid.pdf";
    printer.setOutputFileName(QString::fromStdString(pdf));
    grid.PrintGrid(printer);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // The size shows only that something was printed, not how the pages look.
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
}

TEST_F(ZqxGridViewTest, ComboCellTellsItsOwnerOfEveryClose)
{
    RecordingOwner owner;
    QStandardItemModel model(1, 1);
    // The cell stores the choice as a number counted from 1 in the list: "2" is "Below", and
    // choosing index 0 later writes "1" back.
    model.setData(model.index(0, 0), QStringLiteral("2"), Qt::EditRole);
    model.setData(model.index(0, 0), QStringLiteral("Above\nBelow"), CZqxComboDelegate::kChoiceListRole);
    CZqxComboDelegate delegate(&owner);
    QWidget parent;
    // The editor is declared after its parent and so is destroyed first, which takes it off the
    // parent's list of children. In the other order it would be deleted twice.
    std::unique_ptr<QWidget> editor(
        delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
    auto* combo = qobject_cast<CZqxComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetOwner(), &owner);
    delegate.setEditorData(combo, model.index(0, 0));
    EXPECT_EQ(combo->currentText(), "Below");
    combo->hidePopup();  // closed without a choice
    EXPECT_EQ(owner.closes, 1);
    combo->setCurrentIndex(0);
    delegate.setModelData(combo, &model, model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString(), "1");
    combo->hidePopup();
    EXPECT_EQ(owner.closes, 2);

    CZqxComboBox plain;
    plain.addItems({"N/A", "AND"});
    plain.hidePopup();  // no owner: a plain list
    EXPECT_EQ(plain.GetOwner(), nullptr);
}

}  // namespace
