// The report list: the comparison of its sort column, sorting with the row records in step,
// row moves and deletions, typed cell texts.
#include "capture/ui/VDXListCtrlEx.h"

#include "capture/model/LibraryFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Reads the cells from top to bottom, so comparing the result with a literal list checks both the
// order and the number of rows.
std::vector<std::string> Column(const VDXListCtrlEx& list, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.rowCount(); ++row)
        texts.push_back(list.GetItemText(row, column));
    return texts;
}

// Every row's record must hold exactly the texts its cells show.
void ExpectRecordsInStep(const VDXListCtrlEx& list)
{
    // A fatal assertion leaves only this helper, not the calling test. The record pointer and the
    // text count are checked first because the inner loop relies on both.
    for (int row = 0; row < list.rowCount(); ++row) {
        const VDXListCtrlEx::RowRecord* r = list.GetRowRecord(row);
        ASSERT_NE(r, nullptr) << row;
        ASSERT_EQ(r->texts.size(), static_cast<size_t>(list.GetColumnCount()));
        for (int c = 0; c < list.GetColumnCount(); ++c)
            EXPECT_EQ(r->texts[static_cast<size_t>(c)], list.GetItemText(row, c)) << row << "," << c;
    }
}

// All three columns exist before the first row is added, so each record starts with three texts.
struct ThreeColumns : ::testing::Test {
    VDXListCtrlEx list;
    ThreeColumns()
    {
        list.InsertColumn(0, "Name");
        list.InsertColumn(1, "Date Modified");
        list.InsertColumn(2, "Size", LVCFMT_RIGHT);
    }
    // Appends at the end and tags the row with a number. The tag is not shown in a cell, so it
    // identifies the row after sorting even when the texts are equal.
    void Add(const std::string& a, const std::string& b, const std::string& c, int32_t data)
    {
        const int row = list.AddItem(list.rowCount(), a, {b, c});
        list.SetItemData(row, data);
    }
};

TEST(ReportCompare, KindComesFromTheFirstText)
{
    // Several pairs would come out differently as text. "12" is below "3" by bytes, "Feb 01" is
    // below "Jan 31", and "1023,999 KB" reads as 1023999 once the comma is dropped, which is less
    // than 1536000. If the second text does not fit the kind of the first, bytes decide: "J" comes
    // before "n", so the date precedes "not a date".
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"9 KB", "10 KB", -1},  // sizes, not text order
        {"1,024 KB", "10 KB", 1},
        {"1023,999 KB", "1,536,000 KB", -1},
        {"-5", "3", -1},  // numbers
        {"12", "3", 1},
        {"+1+2", "11", 1},  // plus signs anywhere: 12
        {"1.5", "1.25", 1},  // a point makes text: "1.5" > "1.25" as text too
        {"-", "3", -1},  // a lone minus is text
        {"", "0", -1},  // empty sorts first as plain text
        {"  abc ", "abc", 0},  // trimmed
        {"C", "a", -1},  // byte order, case-sensitive
        {"B", "a", 0},  // "B" alone is a size text: both read as 0
        {"Jan 05, 2026 10:00", "Dec 31, 2025 23:59", 1},  // dates in the library's form
        {"Feb 01, 2026 08:00", "Jan 31, 2026 08:00", 1},
        {"Jan 05, 2026 10:00", "not a date", -1},  // date against text: text comparison
        {"2026-01-05T10:00:00", "2026-01-04T23:00:00", 1},  // other date forms through QDateTime
    };
    for (const auto& c : cases) {
        const int r = CompareReportTexts(c.a, c.b);
        // Reduced to its sign, because only the direction of the result matters and not its size.
        EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, c.sign) << c.a << " vs " << c.b;
    }
    // A minus counts only in front of a digit. Of the units tried here only KB makes a size, so a
    // text in MB is not compared by its amount.
    EXPECT_TRUE(IsNumberText("-5"));
    EXPECT_FALSE(IsNumberText("-"));
    EXPECT_FALSE(IsNumberText("3-"));
    EXPECT_TRUE(IsSizeText("1,024 KB"));
    EXPECT_FALSE(IsSizeText("1,024 MB"));
}

TEST_F(ThreeColumns, SortsEachColumnWithRecordsAndDataInStep)
{
    // The tags 1 to 3 follow the sizes, so the right order by size reads 1, 2, 3. The dates are
    // one day after and forty days before the first row.
    Add("ABC002.AVI", FormatLibraryDate(1767280440), "10 KB", 2);
    Add("ABC001.AVI", FormatLibraryDate(1767280440 + 86400), "9 KB", 1);
    Add("ABC001.DVT", FormatLibraryDate(1767280440 - 3600 * 24 * 40), "1,024 KB", 3);

    // Byte order would give exactly the reverse, "1,024 KB", "10 KB", "9 KB", so this passes only
    // if the amounts are compared.
    list.SortItems(2, true);
    EXPECT_EQ(Column(list, 2), (std::vector<std::string> {"9 KB", "10 KB", "1,024 KB"}));
    EXPECT_EQ(list.GetItemData(0), 1);
    EXPECT_EQ(list.GetItemData(2), 3);
    ExpectRecordsInStep(list);

    // The oldest row falls in November 2025 and the other two in January 2026. Sorted as text,
    // "Nov" would come last instead of first.
    list.SortItems(1, true);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string> {"ABC001.DVT", "ABC002.AVI", "ABC001.AVI"}));
    // Descending by name: "ABC002" beats "ABC001" at the sixth character, and between the two
    // ABC001 files ".DVT" beats ".AVI".
    list.SortItems(0, false);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string> {"ABC002.AVI", "ABC001.DVT", "ABC001.AVI"}));
    EXPECT_EQ(list.GetItemData(0), 2);
    ExpectRecordsInStep(list);
}

TEST_F(ThreeColumns, ColumnClicksToggleAndEqualKeysKeepTheirOrder)
{
    // Dates and sizes are equal in all four rows, so only the first column can tell them apart.
    Add("-5", "same", "1 KB", 10);
    Add("12", "same", "1 KB", 11);
    Add("3", "same", "1 KB", 12);
    Add("", "same", "1 KB", 13);

    list.OnColumnClick(0);
    EXPECT_TRUE(list.GetSortAscending());
    EXPECT_EQ(Column(list, 0), (std::vector<std::string> {"", "-5", "3", "12"}));
    // A second click on the same column turns the direction round, and a third turns it back.
    list.OnColumnClick(0);
    EXPECT_FALSE(list.GetSortAscending());
    EXPECT_EQ(Column(list, 0), (std::vector<std::string> {"12", "3", "-5", ""}));
    list.OnColumnClick(0);
    EXPECT_TRUE(list.GetSortAscending());

    // Equal dates and sizes: the order they had, in either direction, every time.
    const std::vector<std::string> before = Column(list, 0);
    // A descending sort must not simply reverse the ascending one, since that would also reverse
    // rows with equal keys.
    for (int column : {1, 2}) {
        list.SortItems(column, true);
        EXPECT_EQ(Column(list, 0), before);
        list.SortItems(column, false);
        EXPECT_EQ(Column(list, 0), before);
    }
    list.OnColumnClick(1);  // a new column starts ascending
    EXPECT_EQ(list.GetSortColumn(), 1);
    EXPECT_TRUE(list.GetSortAscending());
    // With three columns, index 7 does not exist. The call must leave the remembered sort column
    // at 1.
    list.SortItems(7, true);  // out of range: ignored
    EXPECT_EQ(list.GetSortColumn(), 1);
}

TEST_F(ThreeColumns, MixedKindsSortWithoutLosingRows)
{
    // No strict order exists over these: every row must still be there once, records and all.
    const std::vector<std::string> texts = {"abc",  "10",   "",   "Jan 05, 2026 10:00",
                                            "5 KB", "-1",   "zz", "Dec 01, 2025 10:00",
                                            "7",    "3 KB", " ",  "1,000 KB"};
    // Forty rows from twelve texts: the first four texts appear four times and the others three.
    // The round number is the tag, so equal texts can still be told apart.
    for (int round = 0; round < 40; ++round) {
        Add(texts[static_cast<size_t>(round) % texts.size()], "", "", round);
    }
    // The kind of comparison depends on the texts, so these keys can contradict each other, and
    // std::sort has undefined behaviour with such an order. Column 0 is sorted twice to begin from
    // two different arrangements.
    for (int column : {0, 0, 1}) {
        list.SortItems(column, true);
        list.SortItems(column, false);
    }
    std::vector<int32_t> data;
    for (int row = 0; row < list.rowCount(); ++row)
        data.push_back(list.GetItemData(row));
    // Only the tags are sorted here, plain integers with a proper order. Finding 0 to 39 shows
    // that no row was lost or doubled.
    std::sort(data.begin(), data.end());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(data[static_cast<size_t>(i)], i);
    ExpectRecordsInStep(list);
}

TEST_F(ThreeColumns, SelectionFollowsItsRowThroughSortsAndMoves)
{
    list.EnableFullRowSelect(true);
    Add("c", "", "", 3);
    Add("a", "", "", 1);
    Add("b", "", "", 2);
    list.SelectItem(0);  // "c"
    list.SortItems(0, true);
    // Passing -1 starts the search before the first row. "c" was selected at row 0 and has moved
    // to row 2, and the count of 1 shows that the selection did not stay behind as well.
    EXPECT_EQ(list.GetNextSelectedRow(-1), 2);
    EXPECT_EQ(list.GetSelectedCount(), 1);

    // The rows in between shift down by one. Swapping with the top row would have given "c", "b",
    // "a".
    list.MoveRowToTop(2);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string> {"c", "a", "b"}));
    EXPECT_TRUE(list.IsItemSelected(0));
    EXPECT_EQ(list.GetItemData(0), 3);
    list.MoveRowToBottom(0);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string> {"a", "b", "c"}));
    EXPECT_TRUE(list.IsItemSelected(2));
    EXPECT_FALSE(list.MoveRowDown(2, 1));  // past the end
    // One step up with a negative count is one step down, so "a" and "b" change places.
    EXPECT_TRUE(list.MoveRowUp(0, -1));  // negative steps go down
    EXPECT_EQ(Column(list, 0), (std::vector<std::string> {"b", "a", "c"}));
    // Three rows make 2 the last valid index, so the swap is refused and nothing moves.
    EXPECT_FALSE(list.SwapRows(0, 3));
    ExpectRecordsInStep(list);

    // Only "c" at row 2 was selected, so afterwards rows 0 and 1 are, and row 2 is the first one
    // without a selection.
    EXPECT_TRUE(list.InvertSelection());
    EXPECT_EQ(list.GetSelectedCount(), 2);
    EXPECT_EQ(list.GetNextUnselectedRow(-1), 2);
    EXPECT_FALSE(list.SelectItem(9));
    // With the second argument set, an index past the end falls back to the last row instead of
    // failing.
    EXPECT_TRUE(list.SelectItem(9, true));
    EXPECT_TRUE(list.IsItemSelected(2));
}

TEST_F(ThreeColumns, DeletionsHonourTheFilterAndFreeTheRecords)
{
    list.EnableCheckBoxes(true);
    for (int i = 0; i < 6; ++i)
        Add("row" + std::to_string(i), "", "", i);
    // The checked rows are not neighbours. If removing row 1 shifted the index wrongly, row4 would
    // survive or row5 would go.
    list.SetCheck(1);
    list.SetCheck(4);
    EXPECT_EQ(list.GetCheckedCount(), 2);
    EXPECT_EQ(list.DeleteCheckedItems(), 2);
    EXPECT_EQ(Column(list, 0), (std::vector<std::string> {"row0", "row2", "row3", "row5"}));

    // True means the row may be deleted. The tags left at this point are 0, 2, 3 and 5.
    auto evenOnly = [](int32_t data) { return data % 2 == 0; };
    list.SelectAll();
    EXPECT_EQ(list.DeleteSelectedItems(evenOnly), 2);  // stops at row3, which the filter keeps
    EXPECT_EQ(Column(list, 0), (std::vector<std::string> {"row3", "row5"}));
    // Once row3 is gone, row5 moves up to index 0 and has to be the selected row.
    EXPECT_TRUE(list.DeleteItem(0, true));
    EXPECT_TRUE(list.IsItemSelected(0));
    EXPECT_FALSE(list.DeleteItem(5));
    // The row itself stays but has no record: its data reads as 0, setting data fails, and
    // DeleteAllItems() must still count and remove it.
    list.ClearRowRecord(0);
    EXPECT_EQ(list.GetRowRecord(0), nullptr);
    EXPECT_EQ(list.GetItemData(0), 0);
    EXPECT_FALSE(list.SetItemData(0, 7));
    EXPECT_EQ(list.DeleteAllItems(), 1);
    EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(ThreeColumns, TypedTextsAndColumnChangesReachTheRecords)
{
    Add("x", "", "", 0);
    EXPECT_TRUE(list.SetItemText(0, 1, 1.5, 3));
    EXPECT_EQ(list.GetItemText(0, 1), "1.500");
    // A negative number of decimals empties the cell and still counts as success.
    EXPECT_TRUE(list.SetItemText(0, 1, 1.5, -1));
    EXPECT_EQ(list.GetItemText(0, 1), "");
    EXPECT_TRUE(list.SetItemText(0, 2, -42));
    EXPECT_EQ(list.GetItemText(0, 2), "-42");
    // The value passes through a signed 32-bit integer, where 4294967295 has the bit pattern of
    // -1.
    EXPECT_TRUE(list.SetItemText(0, 2, 4294967295u));
    EXPECT_EQ(list.GetItemText(0, 2), "-1");
    // A char is stored as the letter, not as its code 75, which the "K" read back further down
    // confirms.
    EXPECT_TRUE(list.SetItemText(0, 2, 'K'));
    EXPECT_FALSE(list.SetItemText(0, 3, "no column"));
    ExpectRecordsInStep(list);

    // The new column pushes the later ones to the right. The former column 1, emptied above, is
    // now column 2, and "K" moves from column 2 to column 3.
    list.InsertColumn(1, "Comment");
    EXPECT_EQ(list.GetItemText(0, 2), "");
    EXPECT_EQ(list.GetItemText(0, 3), "K");
    ExpectRecordsInStep(list);
    EXPECT_TRUE(list.DeleteColumn(0));
    ExpectRecordsInStep(list);
    list.DeleteAllColumns();
    EXPECT_EQ(list.GetColumnCount(), 0);
    // A row needs at least one column, so inserting into a list without any gives -1 instead of a
    // row index.
    EXPECT_EQ(list.InsertItem(0, "nothing to hold it"), -1);
}

}  // namespace
