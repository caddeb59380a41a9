/*
 * A report list on top of QTableWidget that keeps one record per row, with the cell texts and a
 * 32-bit value, in m_records. Rows, records and the column formats in m_formats are parallel by
 * index, so every insertion, removal, swap or sort has to change both sides together. Sorting
 * compares the records' texts, guessing from the text whether it is a number, a date or a size.
 * Dragging between two lists carries no data: the source list's selection is the payload, and the
 * drag and drop handlers decide what happens.
 */
#include "capture/ui/VDXListCtrlEx.h"

#include "capture/model/LibraryFiles.h"

#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace {

// The drag's own format: the rows travel as the selection of the source list.
constexpr const char* kRowsMime = "application/x-vidarra-report-rows";

// Text of nothing but blanks becomes empty, which CompareReportTexts then handles as plain text.
std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Reduces the result to -1, 0 or 1, as std::string::compare promises only the sign.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int CompareText(const std::string& a, const std::string& b) { return Sign(a.compare(b)); }

template <typename T> int CompareValues(T a, T b) { return a < b ? -1 : b < a ? 1 : 0; }

// Leading decimal number after removing plus signs (which the number text allows anywhere).
double NumberOf(const std::string& text)
{
    // "+1+2" is read as 12, and a text without leading digits as 0.
    std::string digits;
    for (char c : text) {
        if (c != '+')
            digits += c;
    }
    return std::strtod(digits.c_str(), nullptr);
}

// Skips the blanks, commas and unit letters that IsSizeText allows: "1,024 KB" becomes 1024. The
// unit does not scale the value, so "2 KB" is less than "10 B". Reading stops at the first other
// character.
unsigned long long SizeOf(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != ',' && c != 'B' && c != 'K')
            digits += c;
    }
    return std::strtoull(digits.c_str(), nullptr, 10);
}

Qt::Alignment AlignmentOf(int format)
{
    const Qt::Alignment h = format == LVCFMT_RIGHT ? Qt::AlignRight
        : format == LVCFMT_CENTER                  ? Qt::AlignHCenter
                                                   : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
}

}  // namespace

// Accepts digits, plus signs at any place and one leading minus that something follows. A decimal
// point is not accepted, so "3.5" is no number here, and neither is "-" alone.
bool IsNumberText(const std::string& text)
{
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            continue;
        if (c == '+')
            continue;
        if (c == '-' && i == 0 && text.size() > 1)
            continue;
        return false;
    }
    return true;
}

// Checks the characters only, not their order. Plain digits pass too, but CompareReportTexts has
// taken those as a number before it asks here.
bool IsSizeText(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == ' ' || c == ',' || c == 'B' || c == 'K'))
            return false;
    }
    return true;
}

// Tries the library's own date form first, then three Qt forms in turn; the first that parses
// wins. On failure seconds keeps its old value.
bool ParseReportDate(const std::string& text, int64_t& seconds)
{
    time_t t = 0;
    if (ParseLibraryDate(text, t)) {
        seconds = static_cast<int64_t>(t);
        return true;
    }
    const QString q = QString::fromStdString(text);
    for (Qt::DateFormat f : {Qt::ISODate, Qt::RFC2822Date, Qt::TextDate}) {
        const QDateTime d = QDateTime::fromString(q, f);
        if (d.isValid()) {
            seconds = d.toSecsSinceEpoch();
            return true;
        }
    }
    return false;
}

// Returns -1, 0 or 1. The first text picks the kind, tried in the order number, date, size, plain
// text. The second text is checked only for dates; in a number comparison "abc" simply counts as
// 0, so "5" comes after it.
int CompareReportTexts(const std::string& firstText, const std::string& secondText)
{
    const std::string a = Trimmed(firstText);
    const std::string b = Trimmed(secondText);
    // An empty text compares as plain text and therefore comes before any other, rather than
    // counting as the number 0.
    if (a.empty() || b.empty())
        return CompareText(a, b);
    if (IsNumberText(a))
        return CompareValues(NumberOf(a), NumberOf(b));
    int64_t da = 0, db = 0;
    if (ParseReportDate(a, da))
        return ParseReportDate(b, db) ? CompareValues(da, db) : CompareText(a, b);
    if (IsSizeText(a))
        return CompareValues(SizeOf(a), SizeOf(b));
    return CompareText(a, b);
}

VDXListCtrlEx::VDXListCtrlEx(QWidget* parent) : QTableWidget(parent)
{
    setSortingEnabled(false);  // the list sorts its rows itself, records and all
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &VDXListCtrlEx::OnColumnClick);
}

VDXListCtrlEx::~VDXListCtrlEx() = default;

// Builds a cell without the editable flag, since the list is read-only for the user. The alignment
// comes from m_formats, so the column's format must be there before its cells are made; a column
// without a format keeps the default alignment.
QTableWidgetItem* VDXListCtrlEx::MakeCell(int column, const std::string& text) const
{
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                   (column == 0 && m_checkBoxes ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
    if (column == 0 && m_checkBoxes)
        item->setCheckState(Qt::Unchecked);
    if (column >= 0 && column < static_cast<int>(m_formats.size()))
        item->setTextAlignment(AlignmentOf(m_formats[static_cast<size_t>(column)]));
    return item;
}

// Reads the records' texts back from the cells after the columns have shifted, as the old texts
// would stand under the wrong column index and spoil the sort. Rows whose record was cleared are
// skipped.
void VDXListCtrlEx::RefreshRecords()
{
    const int columns = columnCount();
    for (int row = 0; row < rowCount(); ++row) {
        std::unique_ptr<RowRecord>& r = m_records[static_cast<size_t>(row)];
        if (!r)
            continue;
        r->texts.resize(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            r->texts[static_cast<size_t>(c)] = GetItemText(row, c);
    }
}

// Clamps the index and returns the one really used: 99 in a list of three columns gives 3. A
// negative width leaves the header's default. Existing rows get no cells here; SetItemText creates
// them when needed.
int VDXListCtrlEx::InsertColumn(int index, const std::string& heading, int format, int width)
{
    index = std::clamp(index, 0, columnCount());
    insertColumn(index);
    // m_formats has one entry per column and must move along with every column change, or later
    // cells take a neighbour's alignment.
    m_formats.insert(m_formats.begin() + index, format);
    auto* header = new QTableWidgetItem(QString::fromStdString(heading));
    header->setTextAlignment(AlignmentOf(format));
    setHorizontalHeaderItem(index, header);
    if (width >= 0)
        setColumnWidth(index, width);
    RefreshRecords();
    return index;
}

bool VDXListCtrlEx::DeleteColumn(int index)
{
    if (index < 0 || index >= columnCount())
        return false;
    removeColumn(index);
    m_formats.erase(m_formats.begin() + index);
    RefreshRecords();
    return true;
}

// Removes the columns only: the rows stay, with empty texts in their records.
void VDXListCtrlEx::DeleteAllColumns()
{
    while (columnCount() > 0) {
        if (!DeleteColumn(0))
            break;
    }
}

void VDXListCtrlEx::EnableGridLines(bool on) { setShowGrid(on); }

void VDXListCtrlEx::EnableFullRowSelect(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

// Switching on clears all checks, even when the boxes were on already.
void VDXListCtrlEx::EnableCheckBoxes(bool on)
{
    m_checkBoxes = on;
    for (int row = 0; row < rowCount(); ++row) {
        QTableWidgetItem* cell = item(row, 0);
        if (!cell)
            continue;
        if (on) {
            cell->setFlags(cell->flags() | Qt::ItemIsUserCheckable);
            cell->setCheckState(Qt::Unchecked);
        } else {
            cell->setFlags(cell->flags() & ~Qt::ItemIsUserCheckable);
            // Removing the flag only stops the user from toggling. The view draws a box as long as
            // the cell has a check state, so that value has to go too.
            cell->setData(Qt::CheckStateRole, QVariant());
        }
    }
}

// Expects its columns to exist already: it gives icons to at most the first three, right-aligns
// the third and lets the first stretch.
void VDXListCtrlEx::SetupReportHeader()
{
    const QStyle::StandardPixmap icons[3] = {QStyle::SP_FileIcon, QStyle::SP_FileDialogDetailedView,
                                             QStyle::SP_DriveHDIcon};
    for (int c = 0; c < 3 && c < columnCount(); ++c) {
        if (QTableWidgetItem* h = horizontalHeaderItem(c))
            h->setIcon(style()->standardIcon(icons[c]));
    }
    if (columnCount() > 2) {
        // The stored format changes along with the existing cells, so that cells made later are
        // right-aligned as well.
        m_formats[2] = LVCFMT_RIGHT;
        if (QTableWidgetItem* h = horizontalHeaderItem(2))
            h->setTextAlignment(AlignmentOf(LVCFMT_RIGHT));
        for (int row = 0; row < rowCount(); ++row) {
            if (QTableWidgetItem* cell = item(row, 2))
                cell->setTextAlignment(AlignmentOf(LVCFMT_RIGHT));
        }
    }
    horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 means that no column shows a sort arrow until the first sort.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // A wider list shows more of the names; date and size keep the width they need.
    horizontalHeader()->setStretchLastSection(false);
    if (columnCount() > 0)
        horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Texts in more belong to the columns from 1 on: more[0] goes to column 1. Missing ones give empty
// cells and surplus ones are ignored. Returns the row, or -1 when there are no columns.
int VDXListCtrlEx::AddItem(int index, const std::string& first, const std::vector<std::string>& more)
{
    const int row = InsertItem(index, first);
    if (row < 0)
        return row;
    for (int c = 1; c < columnCount(); ++c) {
        const size_t i = static_cast<size_t>(c - 1);
        SetItemText(row, c, i < more.size() ? more[i] : std::string());
    }
    return row;
}

// Clamps the index, so a large one appends, and returns the row really used. A list without
// columns refuses the row with -1, since the text would have no cell to go to.
int VDXListCtrlEx::InsertItem(int index, const std::string& text, int32_t data)
{
    if (columnCount() == 0)
        return -1;
    const int row = std::clamp(index, 0, rowCount());
    insertRow(row);
    for (int c = 0; c < columnCount(); ++c)
        setItem(row, c, MakeCell(c, c == 0 ? text : std::string()));
    auto record = std::make_unique<RowRecord>();
    record->texts.assign(static_cast<size_t>(columnCount()), std::string());
    record->texts[0] = text;
    record->data = data;
    // The record goes in at the same index as the row; otherwise all rows below would answer with
    // a neighbour's data.
    m_records.insert(m_records.begin() + row, std::move(record));
    return row;
}

// Writes the cell and the record together, because the display uses the one and the sort the
// other. Text set directly on a cell would not be seen by SortItems. A row with a cleared record
// still gets its cell text.
bool VDXListCtrlEx::SetItemText(int row, int column, const std::string& text)
{
    if (!IsValidIndex(row) || column < 0 || column >= columnCount())
        return false;
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = MakeCell(column, text);
        setItem(row, column, cell);
    } else {
        cell->setText(QString::fromStdString(text));
    }
    if (RowRecord* r = m_records[static_cast<size_t>(row)].get())
        r->texts[static_cast<size_t>(column)] = text;
    return true;
}

// A separate overload so that a char appears as the character itself and not as its code.
bool VDXListCtrlEx::SetItemText(int row, int column, char c)
{
    return SetItemText(row, column, std::string(1, c));
}

bool VDXListCtrlEx::SetItemText(int row, int column, int value)
{
    return SetItemText(row, column, std::to_string(value));
}

bool VDXListCtrlEx::SetItemText(int row, int column, unsigned int value)
{
    // Widened to 32 bits and printed signed, as every integer overload is.
    return SetItemText(row, column, std::to_string(static_cast<int32_t>(value)));
}

bool VDXListCtrlEx::SetItemText(int row, int column, double value, int precision)
{
    // A negative precision asks for an empty cell.
    if (precision < 0)
        return SetItemText(row, column, std::string());
    char text[512];
    // With 100 decimals at most, the largest double needs 309 digits, a sign, a point and the
    // decimals, 411 characters in all, which fits the 512 bytes.
    std::snprintf(text, sizeof text, "%.*f", std::min(precision, 100), value);
    return SetItemText(row, column, std::string(text));
}

std::string VDXListCtrlEx::GetItemText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text().toStdString() : std::string();
}

bool VDXListCtrlEx::SetItemData(int row, int32_t data)
{
    if (!IsValidIndex(row) || !m_records[static_cast<size_t>(row)])
        return false;
    m_records[static_cast<size_t>(row)]->data = data;
    return true;
}

// 0 also comes back for an invalid row or a cleared record, so it cannot be told from a stored 0.
int32_t VDXListCtrlEx::GetItemData(int row) const
{
    const RowRecord* r = GetRowRecord(row);
    return r ? r->data : 0;
}

const VDXListCtrlEx::RowRecord* VDXListCtrlEx::GetRowRecord(int row) const
{
    return IsValidIndex(row) ? m_records[static_cast<size_t>(row)].get() : nullptr;
}

// Empties the slot but keeps it, so the indexes of the other rows still match. The row then sorts
// as if its texts were empty, and SetItemData refuses it.
void VDXListCtrlEx::ClearRowRecord(int row)
{
    if (IsValidIndex(row))
        m_records[static_cast<size_t>(row)].reset();
}

// Does not check the row; the caller must pass a valid one.
void VDXListCtrlEx::RemoveRow(int row)
{
    removeRow(row);
    m_records.erase(m_records.begin() + row);
}

// The filter receives the row's data value and keeps the row by returning false; an empty filter
// lets it go. With reselect, the row that moved up is selected, or the new last one: deleting row
// 4 of 5 selects row 3.
bool VDXListCtrlEx::DeleteItem(int row, bool reselect, const RowFilter& filter)
{
    if (!IsValidIndex(row) || (filter && !filter(GetItemData(row))))
        return false;
    RemoveRow(row);
    if (reselect && rowCount() > 0)
        SelectItem(std::min(row, rowCount() - 1));
    return true;
}

// Always takes row 0 and stops at the first row the filter refuses, since that row would come up
// again forever. Rows after it stay as well. The result is the number deleted.
int VDXListCtrlEx::DeleteAllItems(const RowFilter& filter)
{
    int deleted = 0;
    while (rowCount() > 0 && DeleteItem(0, false, filter))
        ++deleted;
    return deleted;
}

int VDXListCtrlEx::DeleteSelectedItems(const RowFilter& filter)
{
    int deleted = 0;
    // The search restarts from the top after each deletion because the rows below have moved up. A
    // refused row ends the loop, as in DeleteAllItems.
    for (int row = GetNextSelectedRow(-1); row >= 0 && DeleteItem(row, false, filter);
         row = GetNextSelectedRow(-1))
        ++deleted;
    return deleted;
}

int VDXListCtrlEx::DeleteUnselectedItems(const RowFilter& filter)
{
    int deleted = 0;
    for (int row = GetNextUnselectedRow(-1); row >= 0 && DeleteItem(row, false, filter);
         row = GetNextUnselectedRow(-1))
        ++deleted;
    return deleted;
}

int VDXListCtrlEx::DeleteCheckedItems(const RowFilter& filter)
{
    int deleted = 0;
    for (int row = GetNextCheckedRow(-1); row >= 0 && DeleteItem(row, false, filter);
         row = GetNextCheckedRow(-1))
        ++deleted;
    return deleted;
}

int VDXListCtrlEx::DeleteUncheckedItems(const RowFilter& filter)
{
    int deleted = 0;
    for (int row = GetNextUncheckedRow(-1); row >= 0 && DeleteItem(row, false, filter);
         row = GetNextUncheckedRow(-1))
        ++deleted;
    return deleted;
}

// Exchanges cells, records, checks and selection of two rows. An invalid index changes nothing;
// equal indexes count as success.
bool VDXListCtrlEx::SwapRows(int a, int b)
{
    if (!IsValidIndex(a) || !IsValidIndex(b))
        return false;
    if (a == b)
        return true;
    // Read before the cells are taken out, as both queries look at the cell in column 0.
    const bool selA = IsItemSelected(a), selB = IsItemSelected(b);
    const bool checkA = GetCheck(a), checkB = GetCheck(b);
    QList<QTableWidgetItem*> rowA, rowB;
    for (int c = 0; c < columnCount(); ++c) {
        // Both rows are emptied first: setItem deletes the cell it replaces and does not accept
        // one that still belongs to the table.
        rowA.append(takeItem(a, c));
        rowB.append(takeItem(b, c));
    }
    for (int c = 0; c < columnCount(); ++c) {
        setItem(a, c, rowB[c]);
        setItem(b, c, rowA[c]);
    }
    std::swap(m_records[static_cast<size_t>(a)], m_records[static_cast<size_t>(b)]);
    // The check and selection states go with the rows' contents.
    if (m_checkBoxes) {
        SetCheck(a, checkB);
        SetCheck(b, checkA);
    }
    // The selection belongs to positions and not to cells, so it would stay behind without this
    // step.
    selB ? SelectItem(a) : DeselectItem(a);
    selA ? SelectItem(b) : DeselectItem(b);
    return true;
}

// Moves by swapping neighbours, so the rows passed keep their order. When the edge is reached
// early the steps already done remain: row 2 with 5 steps ends at row 0 and returns false.
// Negative steps move down.
bool VDXListCtrlEx::MoveRowUp(int row, int steps)
{
    if (steps < 0)
        return MoveRowDown(row, -steps);
    for (int i = 0; i < steps; ++i, --row) {
        if (!SwapRows(row, row - 1))
            return false;
    }
    return true;
}

bool VDXListCtrlEx::MoveRowDown(int row, int steps)
{
    if (steps < 0)
        return MoveRowUp(row, -steps);
    for (int i = 0; i < steps; ++i, ++row) {
        if (!SwapRows(row, row + 1))
            return false;
    }
    return true;
}

bool VDXListCtrlEx::MoveRowToTop(int row) { return IsValidIndex(row) && MoveRowUp(row, row); }

bool VDXListCtrlEx::MoveRowToBottom(int row)
{
    // With 5 rows, row 1 needs 5 - 1 - 1 = 3 steps.
    return IsValidIndex(row) && MoveRowDown(row, rowCount() - row - 1);
}

// Column 0 stands for the whole row: without full row selection, a cell selected in another column
// does not count.
bool VDXListCtrlEx::IsItemSelected(int row) const
{
    if (!IsValidIndex(row))
        return false;
    const QTableWidgetItem* cell = item(row, 0);
    return cell && cell->isSelected();
}

// Adds the row to the selection and leaves other selected rows alone. With clamp an index out of
// range goes to the nearest row; an empty list still gives false.
bool VDXListCtrlEx::SelectItem(int row, bool clamp)
{
    if (!IsValidIndex(row)) {
        if (!clamp || rowCount() == 0)
            return false;
        row = std::clamp(row, 0, rowCount() - 1);
    }
    for (int c = 0; c < columnCount(); ++c) {
        if (QTableWidgetItem* cell = item(row, c))
            cell->setSelected(true);
    }
    return true;
}

bool VDXListCtrlEx::DeselectItem(int row)
{
    if (!IsValidIndex(row))
        return false;
    for (int c = 0; c < columnCount(); ++c) {
        if (QTableWidgetItem* cell = item(row, c))
            cell->setSelected(false);
    }
    return true;
}

bool VDXListCtrlEx::SelectAll()
{
    bool ok = true;
    for (int row = 0; row < rowCount(); ++row)
        ok = SelectItem(row) && ok;
    return ok;
}

bool VDXListCtrlEx::DeselectAll()
{
    bool ok = true;
    for (int row = 0; row < rowCount(); ++row)
        ok = DeselectItem(row) && ok;
    return ok;
}

bool VDXListCtrlEx::InvertSelection()
{
    bool ok = true;
    for (int row = 0; row < rowCount(); ++row)
        ok = (IsItemSelected(row) ? DeselectItem(row) : SelectItem(row)) && ok;
    return ok;
}

int VDXListCtrlEx::GetSelectedCount() const
{
    int n = 0;
    for (int row = 0; row < rowCount(); ++row)
        n += IsItemSelected(row) ? 1 : 0;
    return n;
}

// Returns the first selected row after the given one, or -1. Starting with -1 and passing each
// result back in visits them all, as CreateMultiDragImage does.
int VDXListCtrlEx::GetNextSelectedRow(int after) const
{
    for (int row = std::max(after + 1, 0); row < rowCount(); ++row) {
        if (IsItemSelected(row))
            return row;
    }
    return -1;
}

int VDXListCtrlEx::GetNextUnselectedRow(int after) const
{
    for (int row = std::max(after + 1, 0); row < rowCount(); ++row) {
        if (!IsItemSelected(row))
            return row;
    }
    return -1;
}

bool VDXListCtrlEx::GetCheck(int row) const
{
    const QTableWidgetItem* cell = IsValidIndex(row) ? item(row, 0) : nullptr;
    return cell && cell->checkState() == Qt::Checked;
}

// Refuses while check boxes are off, because setting a state would make the view draw a box.
bool VDXListCtrlEx::SetCheck(int row, bool checked)
{
    QTableWidgetItem* cell = IsValidIndex(row) ? item(row, 0) : nullptr;
    if (!cell || !m_checkBoxes)
        return false;
    cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return true;
}

// Returns the number of rows, not of changed checks, even when check boxes are off.
int VDXListCtrlEx::CheckAll()
{
    for (int row = 0; row < rowCount(); ++row)
        SetCheck(row, true);
    return rowCount();
}

int VDXListCtrlEx::UncheckAll()
{
    for (int row = 0; row < rowCount(); ++row)
        SetCheck(row, false);
    return rowCount();
}

int VDXListCtrlEx::InvertChecks()
{
    for (int row = 0; row < rowCount(); ++row)
        SetCheck(row, !GetCheck(row));
    return rowCount();
}

int VDXListCtrlEx::GetCheckedCount() const
{
    int n = 0;
    for (int row = 0; row < rowCount(); ++row)
        n += GetCheck(row) ? 1 : 0;
    return n;
}

int VDXListCtrlEx::GetNextCheckedRow(int after) const
{
    for (int row = std::max(after + 1, 0); row < rowCount(); ++row) {
        if (GetCheck(row))
            return row;
    }
    return -1;
}

int VDXListCtrlEx::GetNextUncheckedRow(int after) const
{
    for (int row = std::max(after + 1, 0); row < rowCount(); ++row) {
        if (!GetCheck(row))
            return row;
    }
    return -1;
}

bool VDXListCtrlEx::HasVerticalScrollBar() const { return verticalScrollBar()->isVisible(); }

// A missing text counts as empty. Descending order exchanges the operands, so the text that picks
// the kind of comparison is then the one from b.
int VDXListCtrlEx::CompareRows(const RowRecord& a, const RowRecord& b) const
{
    const size_t c = static_cast<size_t>(m_sortColumn);
    const std::string empty;
    const std::string& ta = c < a.texts.size() ? a.texts[c] : empty;
    const std::string& tb = c < b.texts.size() ? b.texts[c] : empty;
    return m_sortAscending ? CompareReportTexts(ta, tb) : CompareReportTexts(tb, ta);
}

// Sorts row indexes first and then moves cells, records, selection and current row to match. A
// column out of range leaves everything unchanged.
void VDXListCtrlEx::SortItems(int column, bool ascending)
{
    if (column < 0 || column >= columnCount())
        return;
    m_sortColumn = column;
    m_sortAscending = ascending;
    horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);

    const int rows = rowCount();
    const int columns = columnCount();
    // order[r] is the old row that goes to place r: the texts "b", "a" in ascending order give {1,
    // 0}.
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    // The comparison reads its kind from the first operand, so it is no strict weak order over
    // mixed texts: a merge sort stays within its ranges whatever it answers, and equal keys
    // keep their order in both directions.
    const RowRecord none;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const RowRecord* rx = m_records[static_cast<size_t>(x)].get();
        const RowRecord* ry = m_records[static_cast<size_t>(y)].get();
        return CompareRows(rx ? *rx : none, ry ? *ry : none) < 0;
    });

    struct Row {
        QList<QTableWidgetItem*> cells;
        bool selected = false;
        std::unique_ptr<RowRecord> record;
    };
    // All rows are taken out before any goes back, since setItem would delete a cell still waiting
    // at its target.
    std::vector<Row> taken(static_cast<size_t>(rows));
    const int current = currentRow();
    int newCurrent = -1;
    for (int r = 0; r < rows; ++r) {
        Row& row = taken[static_cast<size_t>(r)];
        row.selected = IsItemSelected(r);
        for (int c = 0; c < columns; ++c)
            row.cells.append(takeItem(r, c));
        row.record = std::move(m_records[static_cast<size_t>(r)]);
    }
    // Keeps the list's own signals back while its rows are only partly filled.
    const QSignalBlocker block(this);
    // The selection still marks the old positions; it is rebuilt below from the saved flags.
    clearSelection();
    for (int r = 0; r < rows; ++r) {
        const int from = order[static_cast<size_t>(r)];
        Row& row = taken[static_cast<size_t>(from)];
        for (int c = 0; c < columns; ++c)
            setItem(r, c, row.cells[c]);
        m_records[static_cast<size_t>(r)] = std::move(row.record);
        if (from == current)
            newCurrent = r;
    }
    for (int r = 0; r < rows; ++r) {
        if (taken[static_cast<size_t>(order[static_cast<size_t>(r)])].selected)
            SelectItem(r);
    }
    if (newCurrent >= 0)
        setCurrentCell(newCurrent, std::max(currentColumn(), 0), QItemSelectionModel::NoUpdate);
}

// A new column starts ascending; a click on the current sort column reverses its direction.
void VDXListCtrlEx::OnColumnClick(int column)
{
    SortItems(column, column != m_sortColumn || !m_sortAscending);
}

// Draws the visible parts of the selected rows into one picture, with gaps where unselected rows
// lie between. The result is null when no selected row is in view. The hot spot is the mouse
// position relative to the picture's corner.
QPixmap VDXListCtrlEx::CreateMultiDragImage(QPoint* hotSpot) const
{
    QRect bounds;
    std::vector<QRect> rects;
    for (int row = GetNextSelectedRow(-1); row >= 0; row = GetNextSelectedRow(row)) {
        QRect r;
        for (int c = 0; c < columnCount(); ++c)
            r |= visualRect(model()->index(row, c));
        r &= viewport()->rect();
        if (r.isEmpty())
            continue;
        rects.push_back(r);
        bounds |= r;
    }
    if (bounds.isEmpty())
        return QPixmap();
    QPixmap image(bounds.size());
    // Pure green serves as the transparent colour: whatever the rows do not cover is masked out
    // below.
    image.fill(QColor(0, 255, 0));
    {
        // The inner block ends the painter before the mask is made from the finished picture.
        QPainter p(&image);
        for (const QRect& r : rects)
            p.drawPixmap(r.topLeft() - bounds.topLeft(), viewport()->grab(r));
    }
    image.setMask(image.createMaskFromColor(QColor(0, 255, 0)));
    if (hotSpot)
        *hotSpot = viewport()->mapFromGlobal(QCursor::pos()) - bounds.topLeft();
    return image;
}

// Starts only with a selected row and the drag handler's consent; without a handler the list
// cannot be dragged from.
void VDXListCtrlEx::startDrag(Qt::DropActions)
{
    if (GetSelectedCount() == 0 || !m_dragHandler || !m_dragHandler(this))
        return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The empty data only marks the drag as one of these lists; the target finds the rows through
    // the event's source.
    mime->setData(QString::fromLatin1(kRowsMime), QByteArray());
    drag->setMimeData(mime);
    QPoint hotSpot;
    const QPixmap image = CreateMultiDragImage(&hotSpot);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
    }
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

// Asks the drop handler with false, which is the question; dropEvent passes true to carry it out.
// A drag from another program has no source object and is refused, as is one from this same list.
bool VDXListCtrlEx::AcceptsDropFrom(QObject* source) const
{
    auto* list = qobject_cast<VDXListCtrlEx*>(source);
    return list && list != this && m_dropHandler && m_dropHandler(list, false);
}

void VDXListCtrlEx::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasFormat(QString::fromLatin1(kRowsMime)) && AcceptsDropFrom(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void VDXListCtrlEx::dragMoveEvent(QDragMoveEvent* e)
{
    if (e->mimeData()->hasFormat(QString::fromLatin1(kRowsMime)) && AcceptsDropFrom(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void VDXListCtrlEx::dropEvent(QDropEvent* e)
{
    auto* list = qobject_cast<VDXListCtrlEx*>(e->source());
    // Asked again here, as the handler's answer may have changed since the last move event.
    if (!e->mimeData()->hasFormat(QString::fromLatin1(kRowsMime)) || !AcceptsDropFrom(list)) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);  // the files move; no row is removed by the view itself
    // Plain accept keeps the copy action just set; acceptProposedAction would bring the proposed
    // one back.
    e->accept();
    m_dropHandler(list, true);
}
