#pragma once
// The capture program's sortable report list. Beside the table's own cells it keeps a record of
// every row (its column texts and the caller's 32-bit data) in a vector parallel to the rows, so
// rows sort by any column with a comparison that recognises numbers, dates and size texts.
// Rows are added only through the list's own insert operations, which keep the records in step.
#include <QPixmap>
#include <QTableWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Column alignments.
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;

// How CompareRows reads the sort column's texts (chosen from the first operand).
enum class ReportCompareKind { Text, Number, Date, Size };
// A non-empty text of digits, a minus sign first only when longer than one character, plus
// signs anywhere; a point does not make a number text.
bool IsNumberText(const std::string& text);
// Only digits, blanks, commas and the letters B and K.
bool IsSizeText(const std::string& text);
// The library's own date form (C locale) first, then the usual forms of QDateTime.
bool ParseReportDate(const std::string& text, int64_t& secondsSinceEpoch);
// Negative, zero or positive; texts trimmed first; an empty text on either side compares as text.
int CompareReportTexts(const std::string& first, const std::string& second);

class VDXListCtrlEx : public QTableWidget {
    Q_OBJECT
public:
    struct RowRecord {
        std::vector<std::string> texts;  // one per column
        int32_t data = 0;  // the caller's item data
    };
    // Deletions ask it (with the row's caller data) when given; false keeps the row.
    using RowFilter = std::function<bool(int32_t itemData)>;

    explicit VDXListCtrlEx(QWidget* parent = nullptr);
    ~VDXListCtrlEx() override;

    // --- Columns ---
    int InsertColumn(int index, const std::string& heading, int format = LVCFMT_LEFT, int width = -1);
    bool DeleteColumn(int index);
    void DeleteAllColumns();
    int GetColumnCount() const { return columnCount(); }
    void EnableGridLines(bool on);
    void EnableFullRowSelect(bool on);
    void EnableCheckBoxes(bool on);
    // Column icons, sort arrows in the header, the size column right-aligned, the name column
    // taking the list's spare width.
    void SetupReportHeader();

    // --- Rows ---
    // Inserts a row at index (clamped) with the texts of its columns; -1 on failure.
    int AddItem(int index, const std::string& first, const std::vector<std::string>& more = {});
    int InsertItem(int index, const std::string& text, int32_t data = 0);
    bool SetItemText(int row, int column, const std::string& text);
    bool SetItemText(int row, int column, char c);
    bool SetItemText(int row, int column, int value);
    bool SetItemText(int row, int column, unsigned int value);
    bool SetItemText(int row, int column, double value, int precision);
    std::string GetItemText(int row, int column) const;
    bool SetItemData(int row, int32_t data);
    int32_t GetItemData(int row) const;
    // The row's record, or none for a row without one.
    const RowRecord* GetRowRecord(int row) const;
    void ClearRowRecord(int row);

    bool DeleteItem(int row, bool reselect = false, const RowFilter& filter = {});
    int DeleteAllItems(const RowFilter& filter = {});
    int DeleteSelectedItems(const RowFilter& filter = {});
    int DeleteUnselectedItems(const RowFilter& filter = {});
    int DeleteCheckedItems(const RowFilter& filter = {});
    int DeleteUncheckedItems(const RowFilter& filter = {});

    bool SwapRows(int a, int b);
    bool MoveRowUp(int row, int steps = 1);
    bool MoveRowDown(int row, int steps = 1);
    bool MoveRowToTop(int row);
    bool MoveRowToBottom(int row);

    // --- Selection and checks ---
    bool IsValidIndex(int row) const { return row >= 0 && row < rowCount(); }
    bool IsItemSelected(int row) const;
    bool SelectItem(int row, bool clamp = false);
    bool DeselectItem(int row);
    bool SelectAll();
    bool DeselectAll();
    bool InvertSelection();
    int GetSelectedCount() const;
    int GetUnselectedCount() const { return rowCount() - GetSelectedCount(); }
    int GetNextSelectedRow(int after) const;
    int GetNextUnselectedRow(int after) const;
    bool GetCheck(int row) const;
    bool SetCheck(int row, bool checked = true);
    bool ClearCheck(int row) { return SetCheck(row, false); }
    int CheckAll();
    int UncheckAll();
    int InvertChecks();
    int GetCheckedCount() const;
    int GetUncheckedCount() const { return rowCount() - GetCheckedCount(); }
    int GetNextCheckedRow(int after) const;
    int GetNextUncheckedRow(int after) const;
    bool HasVerticalScrollBar() const;

    // --- Sorting ---
    void SortItems(int column, bool ascending);
    void Resort() { SortItems(m_sortColumn, m_sortAscending); }
    int GetSortColumn() const { return m_sortColumn; }
    void SetSortColumn(int column) { m_sortColumn = column; }
    bool GetSortAscending() const { return m_sortAscending; }
    void SetSortAscending(bool ascending) { m_sortAscending = ascending; }
    // A click on a column header: ascending unless the sorted column is clicked while ascending.
    void OnColumnClick(int column);
    // The records' comparison for the current sort column and direction.
    int CompareRows(const RowRecord& a, const RowRecord& b) const;

    // --- Dragging ---
    // One picture of all selected rows (empty when none); hotSpot, when given, receives the
    // cursor's offset in it.
    QPixmap CreateMultiDragImage(QPoint* hotSpot = nullptr) const;
    // Dragging selected rows out starts when the handler allows it; a drop from another list
    // reaches the drop handler, which answers whether it takes rows from that source (drop false)
    // and takes them (drop true).
    void SetDragHandler(std::function<bool(VDXListCtrlEx* list)> handler)
    {
        m_dragHandler = std::move(handler);
    }
    void SetDropHandler(std::function<bool(VDXListCtrlEx* source, bool drop)> handler)
    {
        m_dropHandler = std::move(handler);
    }

protected:
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void RefreshRecords();
    QTableWidgetItem* MakeCell(int column, const std::string& text) const;
    bool AcceptsDropFrom(QObject* source) const;
    void RemoveRow(int row);

    std::vector<std::unique_ptr<RowRecord>> m_records;  // parallel to the rows
    std::vector<int> m_formats;  // alignment of each column
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    bool m_checkBoxes = false;
    std::function<bool(VDXListCtrlEx*)> m_dragHandler;
    std::function<bool(VDXListCtrlEx*, bool)> m_dropHandler;
};
