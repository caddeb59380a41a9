#pragma once
// Base of the markup program's grid panes: a table view over a model of ours that reads the
// document on demand. Grid row 0 and column 0 are the header sections, so grid row r is model
// row r - 1. Adds the right-button context menu, Select All, Copy, printing and the routing of
// every key to the document.

#include "framework/widgets/PrintableView.h"
#include "framework/widgets/ZentPane.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class CVidarraDoc;
class QMenu;
class QPainter;
class QPrinter;

enum GridViewCommand : int {
    ID_GRID_SELECT_ALL = 33215,
    ID_GRID_FILE_PRINT = 57607,
    ID_GRID_FILE_PRINT_DIRECT = 57608,
    ID_GRID_FILE_PRINT_PREVIEW = 57609,
    ID_GRID_EDIT_COPY = 57634,
};
inline constexpr int IDR_GRID_MENU = 197;

// One item of a grid's context menu: its handler and the rules its update runs.
struct GridMenuItem {
    int id = 0;  // 0: separator
    const char* text = "";
    std::function<void()> handler;
    std::function<bool()> enabled;  // empty: always
    std::function<bool()> checked;  // empty: no check mark
};

// One printed page of a grid: model rows [firstRow, endRow) and columns [firstColumn, endColumn).
struct GridPrintPage {
    int firstRow = 0;
    int endRow = 0;
    int firstColumn = 0;
    int endColumn = 0;
    bool operator==(const GridPrintPage&) const = default;
};

// The pages of a grid of `rows` rows and columns of the given widths: as many rows a page as
// rowsPerPage, as many columns as fit in columnRoom (at least one). Pages run down the rows,
// then across to the next columns. A grid without rows still prints its headers.
std::vector<GridPrintPage> SplitGridPages(int rows, int rowsPerPage, const std::vector<int>& widths,
                                          int columnRoom);

class CZqxGridView : public QTableView, public CZentView, public CPrintableView {
    Q_OBJECT
public:
    explicit CZqxGridView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    // The open document, or null.
    CVidarraDoc* Document() const;
    bool IsInitialised() const { return m_initialised; }
    int GetContextMenuId() const { return m_contextMenu; }

    // The context menu as it opens now (its update run); the caller owns it.
    QMenu* CreateContextMenu(QWidget* parent);
    // Runs the update rules of the menu's items (done as the menu is about to show).
    void UpdateMenu(QMenu* menu);
    // Runs the handler of a context-menu command; false when it is not there or disabled.
    bool ExecuteMenuCommand(int id);

    // Highlighted grid rows (1..row count): the rows of every selected range, or the current
    // cell's row when nothing is selected; sorted and unique.
    std::set<int> HighlightedRows() const;
    // Grid columns (1..) covered by the selection.
    std::set<int> HighlightedColumns() const;

    void OnSelectAll();
    // The selected cells as tab-separated text, LF line ends.
    QString SelectedText() const;
    // Copy has something to copy: cells are highlighted.
    bool CanCopy() const;
    void OnEditCopy();

    void OnFilePrint() override;
    void OnFilePrintDirect() override;
    void OnFilePrintPreview() override;
    // Prints the grid as it shows (check boxes, colours, alignment): the rows that do not fit
    // a page go on the next one, and so do the columns that do not fit beside the row headers.
    void PrintGrid(QPrinter& printer);

    // Called after the user changed a cell (check box toggled, combo list closed); grid row
    // and column.
    virtual void OnModifyCell(int row, int col);
    // Queues OnModifyCell: the hook broadcasts hints that refill this grid, which must not
    // happen inside the model's setData.
    void PostModifyCell(int row, int col);

protected:
    // The subclass's own menu items; the base offers Copy alone.
    virtual std::vector<GridMenuItem> MenuItems();

    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    // A drop-down list cell (its column edited by a CZqxComboDelegate).
    bool IsComboCell(const QModelIndex& index) const;
    // Opens the drop-down list of a combo cell; false for any other cell.
    bool OpenComboCell(const QModelIndex& index);
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    bool m_initialised = false;
    int m_contextMenu = IDR_GRID_MENU;

private:
    // Paints one printed page at screen size: headers, then each cell through its delegate.
    void PaintGridPage(QPainter& p, const GridPrintPage& page, const std::vector<int>& widths,
                       int headerWidth, int headerHeight, int rowHeight);

    std::vector<GridMenuItem> m_menuItems;
};


// Base of the grid panes' models: cells read from the document through the view when the grid
// asks, the header texts, and at most one column of check boxes. A box the user toggled shows
// its new value ("0" or "1" as the cell's text) until the view's hook has stored it and
// refilled the grid.
class CZqxGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // checkColumn: the grid column of the check boxes, 0 for none.
    explicit CZqxGridModel(CZqxGridView* view, int checkColumn = 0);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A toggled check box: held, and handed to the view's OnModifyCell after this returns.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Rebuilds the rows from the document.
    void Reset(int rows);
    void RowHeadersChanged();

protected:
    // Display text of a header section (model section).
    virtual QString HeaderText(int section, Qt::Orientation orientation) const = 0;
    // Runs inside Reset, while the model is being reset.
    virtual void ReadRows() { }
    // The held value of a toggled check box when grid row and column name its cell.
    std::optional<QString> HeldCheckText(int row, int col) const;

    CZqxGridView* m_grid;
    int m_rows = 0;

private:
    int m_checkColumn;
    int m_heldCheckRow = -1;  // model row
    int m_heldCheck = 0;
};

// The owner of a combo cell: told whenever its drop-down list closes.
class CZqxComboBoxOwner {
public:
    virtual ~CZqxComboBoxOwner() = default;
    virtual void OnComboCloseUp() = 0;
};

// Drop-down list cell editor. Its value is the one-based index of the chosen line as decimal
// text; the owner hears of every close of the list, also without a choice.
class CZqxComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CZqxComboBox(QWidget* parent = nullptr);
    void SetOwner(CZqxComboBoxOwner* owner) { m_owner = owner; }
    CZqxComboBoxOwner* GetOwner() const { return m_owner; }
    void hidePopup() override;

signals:
    void listClosed();

private:
    CZqxComboBoxOwner* m_owner = nullptr;
};

// Delegate that edits cells with a CZqxComboBox: the choice list comes from the model's
// kChoiceListRole ("line\nline"), the value is the one-based index as text.
class CZqxComboDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kChoiceListRole = Qt::UserRole + 1;
    CZqxComboDelegate(CZqxComboBoxOwner* owner, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    CZqxComboBoxOwner* m_owner;
};
