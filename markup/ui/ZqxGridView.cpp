/*
 * Shows rows from the document in a table that takes no typed edits, copies the selection as text,
 * and prints the table over as many pages as it needs. Keys go to the document as virtual key
 * codes, while menu commands are looked up by id in a list that also decides whether they are
 * enabled or checked. The model holds a ticked check box only until its next Reset and reports the
 * change to the view through a queued call, so a refill never runs inside setData. Combo cells
 * open a list editor whose choice is committed before the editor is closed from the event loop.
 * OnInitialUpdate has to run before the view paints.
 */
#include "markup/ui/ZqxGridView.h"

#include "framework/base/QtVirtualKeys.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <map>

CZqxGridView::CZqxGridView(QWidget* parent) : QTableView(parent)
{
    // Every cell mirrors the document: nothing is typed into cells, and keys go to the document.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next widget instead of stepping from cell to cell.
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    // One height fits every row, taken from the font. PrintGrid relies on this: it takes the
    // default section size as the height of each printed row.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The cells mirror the document except the drop-down lists: a click on one opens its list.
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { OpenComboCell(index); });
}

// Needs both the editable flag from the model and a CZqxComboDelegate on the cell.
// CZqxGridModel::flags never sets the editable flag, so a model with combo cells has to add it.
bool CZqxGridView::IsComboCell(const QModelIndex& index) const
{
    return index.isValid() && (index.flags() & Qt::ItemIsEditable) &&
        qobject_cast<CZqxComboDelegate*>(itemDelegateForIndex(index)) != nullptr;
}

// Returns false when the cell is no combo cell or an editor is already open. keyPressEvent uses
// the result to decide whether Alt+Down or Alt+Up was consumed.
bool CZqxGridView::OpenComboCell(const QModelIndex& index)
{
    if (!IsComboCell(index) || state() == QAbstractItemView::EditingState)
        return false;
    setCurrentIndex(index);
    // The grid takes no typed edits; this opening is the one way into a combo cell.
    edit(index);
    return true;
}

CVidarraDoc* CZqxGridView::Document() const
{
    CVidarraApp* app = GetVidarraApp();
    return app ? app->GetDocument() : nullptr;
}

// Until this has run, paintEvent draws nothing, because it tests m_initialised.
void CZqxGridView::OnInitialUpdate()
{
    // Header cells in a normal-weight font, centred both ways.
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        QFont font = header->font();
        font.setWeight(QFont::Normal);
        header->setFont(font);
        header->setDefaultAlignment(Qt::AlignCenter);
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_initialised = true;
}

std::vector<GridMenuItem> CZqxGridView::MenuItems()
{
    return {{ID_GRID_EDIT_COPY, "Copy", [this] { OnEditCopy(); }, {}, {}}};
}

// Rebuilds m_menuItems and gives each action just its id. A triggered action goes back through
// ExecuteMenuCommand, which finds the entry again and repeats the enabled test.
QMenu* CZqxGridView::CreateContextMenu(QWidget* parent)
{
    m_menuItems = MenuItems();
    auto* menu = new QMenu(parent);
    for (const GridMenuItem& item : m_menuItems) {
        // Id 0 marks a separator. The lookups skip id 0 because a separator action carries no data
        // and its id therefore also reads as 0.
        if (item.id == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setData(item.id);
        // An entry is checkable exactly when it supplies a checked callback.
        action->setCheckable(static_cast<bool>(item.checked));
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { ExecuteMenuCommand(id); });
    }
    // The states are recomputed at each showing, so a menu that is kept and reopened follows the
    // grid. The direct call below makes them right before the first showing too.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    UpdateMenu(menu);
    return menu;
}

void CZqxGridView::UpdateMenu(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        const int id = action->data().toInt();
        for (const GridMenuItem& item : m_menuItems)
            if (item.id == id && id != 0) {
                // An entry without an enabled callback is always enabled.
                action->setEnabled(!item.enabled || item.enabled());
                if (item.checked)
                    action->setChecked(item.checked());
            }
    }
}

// Returns true once an enabled entry with this id is found, even if it has no handler. An unknown
// or disabled id returns false.
bool CZqxGridView::ExecuteMenuCommand(int id)
{
    // Lets a command run by id before any context menu has been built.
    if (m_menuItems.empty())
        m_menuItems = MenuItems();
    // The handler may refill the grid: run a copy, not the entry.
    for (const GridMenuItem& item : m_menuItems)
        if (item.id == id && id != 0) {
            if (item.enabled && !item.enabled())
                return false;
            // The return after the call also matters: the handler may rebuild m_menuItems, so the
            // loop must not go on with it.
            std::function<void()> handler = item.handler;
            if (handler)
                handler();
            return true;
        }
    return false;
}

// Row numbers are 1-based: model rows 2 to 4 come back as 3, 4 and 5. The set merges overlapping
// ranges, and rows past the model's end are dropped. With nothing selected, the current cell's row
// stands in.
std::set<int> CZqxGridView::HighlightedRows() const
{
    std::set<int> rows;
    if (!model() || !selectionModel())
        return rows;
    const int count = model()->rowCount();
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (r >= 0 && r < count)
                rows.insert(r + 1);
    if (rows.empty() && currentIndex().isValid() && currentIndex().row() < count)
        rows.insert(currentIndex().row() + 1);
    return rows;
}

// Works as HighlightedRows does, with 1-based columns and the current cell as fallback, but does
// not check against the model's column count.
std::set<int> CZqxGridView::HighlightedColumns() const
{
    std::set<int> cols;
    if (!selectionModel())
        return cols;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int c = range.left(); c <= range.right(); ++c)
            cols.insert(c + 1);
    if (cols.empty() && currentIndex().isValid())
        cols.insert(currentIndex().column() + 1);
    return cols;
}

void CZqxGridView::OnSelectAll()
{
    if (model() && model()->rowCount() > 0 && model()->columnCount() > 0)
        selectAll();
}

// Cells are joined by tabs and every row ends in a newline, the last one included. Unselected
// columns leave no empty field: picking "a" in column 0 and "c" in column 2 gives "a", one tab,
// "c".
QString CZqxGridView::SelectedText() const
{
    if (!model() || !selectionModel())
        return QString();
    // Cells keyed by row, then column, so ranges picked in any order come out in grid order.
    std::map<int, std::map<int, QString>> cells;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            for (int c = range.left(); c <= range.right(); ++c)
                cells[r][c] = model()->index(r, c).data(Qt::DisplayRole).toString();
    QString text;
    for (const auto& [row, cols] : cells) {
        QStringList line;
        for (const auto& [col, value] : cols)
            line << value;
        text += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

bool CZqxGridView::CanCopy() const { return selectionModel() && selectionModel()->hasSelection(); }

void CZqxGridView::OnEditCopy()
{
    // With nothing selected the text is empty and the clipboard keeps what it had.
    const QString text = SelectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void CZqxGridView::OnModifyCell(int /*row*/, int /*col*/) { }

// Runs OnModifyCell from the event loop, with 1-based row and column. If the grid is destroyed
// first, the pending call is dropped with it.
void CZqxGridView::PostModifyCell(int row, int col)
{
    QMetaObject::invokeMethod(
        this, [this, row, col] { OnModifyCell(row, col); }, Qt::QueuedConnection);
}

void CZqxGridView::keyPressEvent(QKeyEvent* e)
{
    // An open cell editor keeps its own keys.
    if (state() == QAbstractItemView::EditingState) {
        QTableView::keyPressEvent(e);
        return;
    }
    // The clipboard keys are the grid's own commands, never marker keys for the document
    // (the key C enters an occurrence in keystroke insert mode). The cells mirror the
    // document: there is nothing to cut or paste.
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste)) {
        // Cut and Paste are swallowed without effect, so they reach neither the document nor a
        // parent widget.
        if (e->matches(QKeySequence::Copy))
            OnEditCopy();
        e->accept();
        return;
    }
    // Alt+Down and Alt+Up open a drop-down list cell, as they open any drop-down list. Alt
    // keys are the menus' and the system's: none of them is a playback or marker key.
    if (e->modifiers() & Qt::AltModifier) {
        if ((e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && OpenComboCell(currentIndex())) {
            e->accept();
            return;
        }
        // Ignoring the event passes it on to the parent widget.
        e->ignore();
        return;
    }
    if (CVidarraDoc* doc = Document()) {
        // A key with no virtual key code gives 0 and is not sent to the document, though it is
        // still accepted below.
        const int vk = QtKeyToVirtualKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
        if (vk != 0)
            doc->HandleKey(vk);
    }
    // The grid's own keyboard handling (moving the current cell) never runs.
    e->accept();
}

void CZqxGridView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        // Before the table sees the press: the commands act on the rows the user highlighted.
        QMenu* menu = CreateContextMenu(this);
        // exec blocks until the menu closes, and a chosen command has run by then, so the menu can
        // be deleted right after.
        menu->exec(e->globalPosition().toPoint() + QPoint(5, 5));
        delete menu;
        e->accept();
        return;
    }
    QTableView::mousePressEvent(e);
}

void CZqxGridView::paintEvent(QPaintEvent* e)
{
    if (!m_initialised)
        return;
    QTableView::paintEvent(e);
}

void CZqxGridView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Printing

std::vector<GridPrintPage> SplitGridPages(int rows, int rowsPerPage, const std::vector<int>& widths,
                                          int columnRoom)
{
    // PrintGrid can pass zero or less when the header fills the page. Without this minimum the row
    // loop below would never advance.
    rowsPerPage = std::max(rowsPerPage, 1);
    const int columns = static_cast<int>(widths.size());
    // Each band is a half-open range of columns that fit side by side. Widths 100, 80, 0 and 60 in
    // a room of 200 give columns 0 to 2 (180 used) and then column 3, since 180 + 60 is too wide.
    std::vector<std::pair<int, int>> bands;
    for (int first = 0; first < columns;) {
        int end = first, used = 0;
        // A column wider than the room still gets a page of its own; hidden ones take no room.
        while (end < columns) {
            // The end > first test below makes each band take at least one column, so the outer
            // loop always moves on.
            const int w = std::max(widths[static_cast<size_t>(end)], 0);
            if (end > first && w > 0 && used + w > columnRoom)
                break;
            used += w;
            ++end;
        }
        bands.emplace_back(first, end);
        first = end;
    }
    // A grid without columns still gets one empty band, and so at least one page.
    if (bands.empty())
        bands.emplace_back(0, 0);
    // All rows of one band come before the next band. With 25 rows at 10 a page, each band gives
    // rows 0-9, 10-19 and 20-24. The do loop runs once even for zero rows, which yields a page
    // with headers only.
    std::vector<GridPrintPage> pages;
    for (const auto& [firstColumn, endColumn] : bands) {
        int first = 0;
        do {
            const int end = std::min(rows, first + rowsPerPage);
            pages.push_back({first, std::max(end, first), firstColumn, endColumn});
            first = end;
        } while (first < rows);
    }
    return pages;
}

// Prints nothing when there is no model or the painter cannot start on the printer.
void CZqxGridView::PrintGrid(QPrinter& printer)
{
    QAbstractItemModel* m = model();
    QPainter p;
    if (!m || !p.begin(&printer))
        return;
    const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
    // The page is laid out in screen pixels and scaled to the paper's resolution.
    const double scale = printer.resolution() / static_cast<double>(std::max(logicalDpiX(), 1));
    // With a 600 dpi printer and a 96 dpi screen the scale is 6.25, so a printable width of 4800
    // pixels is laid out as 768.
    const int pageWidth = static_cast<int>(paper.width() / scale);
    const int pageHeight = static_cast<int>(paper.height() / scale);
    // At least 1, because the page height is divided by it below.
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    const int headerHeight = std::max(horizontalHeader()->height(), rowHeight);
    const int headerWidth = verticalHeader()->isHidden() ? 0 : std::max(verticalHeader()->width(), 20);
    // Hidden columns stay in the list with width 0, so a position in it is still the model's
    // column number.
    std::vector<int> widths;
    for (int c = 0; c < m->columnCount(); ++c)
        widths.push_back(isColumnHidden(c) ? 0 : columnWidth(c));
    const std::vector<GridPrintPage> pages = SplitGridPages(
        m->rowCount(), (pageHeight - headerHeight) / rowHeight, widths, pageWidth - headerWidth);
    p.scale(scale, scale);
    for (size_t i = 0; i < pages.size(); ++i) {
        // Starting the painter already opened the first page.
        if (i > 0)
            printer.newPage();
        PaintGridPage(p, pages[i], widths, headerWidth, headerHeight, rowHeight);
    }
    p.end();
}

void CZqxGridView::PaintGridPage(QPainter& p, const GridPrintPage& page, const std::vector<int>& widths,
                                 int headerWidth, int headerHeight, int rowHeight)
{
    QAbstractItemModel* m = model();
    // Draws a header cell through the header's own style, at any rectangle, without the header
    // widget having to paint itself.
    auto header = [&](const QRect& r, const QString& text, Qt::Orientation orientation, int section) {
        QHeaderView* h = orientation == Qt::Horizontal ? horizontalHeader() : verticalHeader();
        QStyleOptionHeader opt;
        opt.initFrom(h);
        opt.state = QStyle::State_Enabled | QStyle::State_Raised;
        opt.rect = r;
        opt.text = text;
        opt.textAlignment = h->defaultAlignment();
        opt.orientation = orientation;
        opt.section = section;
        opt.position = QStyleOptionHeader::Middle;
        h->style()->drawControl(QStyle::CE_Header, &opt, &p, h);
    };
    const QPen gridPen(palette().color(QPalette::Mid));
    if (headerWidth > 0)
        header(QRect(0, 0, headerWidth, headerHeight), QString(), Qt::Horizontal, -1);
    int x = headerWidth;
    for (int c = page.firstColumn; c < page.endColumn; ++c) {
        const int w = widths[static_cast<size_t>(c)];
        if (w > 0)
            header(QRect(x, 0, w, headerHeight), m->headerData(c, Qt::Horizontal).toString(), Qt::Horizontal, c);
        x += w;
    }
    for (int r = page.firstRow; r < page.endRow; ++r) {
        // Rows are placed relative to the page's first row. With a header of 24 and rows of 20,
        // row 25 on a page starting at row 20 lands at 24 + 5 * 20 = 124.
        const int y = headerHeight + (r - page.firstRow) * rowHeight;
        if (headerWidth > 0)
            header(QRect(0, y, headerWidth, rowHeight), m->headerData(r, Qt::Vertical).toString(), Qt::Vertical,
                   r);
        x = headerWidth;
        for (int c = page.firstColumn; c < page.endColumn; ++c) {
            const int w = widths[static_cast<size_t>(c)];
            if (w <= 0)
                continue;
            const QRect cell(x, y, w, rowHeight);
            const QModelIndex index = m->index(r, c);
            QStyleOptionViewItem opt;
            initViewItemOption(&opt);
            opt.rect = cell;
            opt.state = QStyle::State_Enabled;  // printed without selection or focus
            // The save and restore keep the clip, and whatever the delegate changes on the
            // painter, away from the grid lines and the next cell.
            p.save();
            p.setClipRect(cell);
            itemDelegateForIndex(index)->paint(&p, opt, index);
            p.restore();
            p.setPen(gridPen);
            // drawRect reaches one pixel past the width and height it is given, so the rectangle
            // is shrunk to keep the line inside the cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            x += w;
        }
    }
}

void CZqxGridView::OnFilePrint()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintGrid(printer);
}

// Prints on a default-constructed QPrinter without asking the user.
void CZqxGridView::OnFilePrintDirect()
{
    QPrinter printer;
    PrintGrid(printer);
}

void CZqxGridView::OnFilePrintPreview()
{
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, this);
    // The preview asks for the pages again whenever it needs them, for instance after a change of
    // page setup, so each request runs the whole layout anew.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) { PrintGrid(*pr); });
    preview.exec();
}

// ---------------------------------------------------------------------------------------------
// Models

CZqxGridModel::CZqxGridModel(CZqxGridView* view, int checkColumn)
    : QAbstractTableModel(view),
      m_grid(view),
      m_checkColumn(checkColumn)
{
}

// A valid parent has no rows: this is a flat table, not a tree.
int CZqxGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant CZqxGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return HeaderText(section, orientation);
}

// m_checkColumn is 1-based and 0 means no check column, hence the + 1 on the model's column.
Qt::ItemFlags CZqxGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_checkColumn != 0 && index.column() + 1 == m_checkColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Accepts nothing but the check state of the check column; Qt::EditRole is refused, so a model
// with combo cells has to store their choice itself.
bool CZqxGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (m_checkColumn == 0 || !index.isValid() || role != Qt::CheckStateRole ||
        index.column() + 1 != m_checkColumn)
        return false;
    // One row is held at a time: ticking another row before the next Reset replaces the held one.
    m_heldCheckRow = index.row();
    m_heldCheck = value.toInt() == Qt::Checked ? 1 : 0;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // A user action: the hook runs after this returns (it refills the grid).
    m_grid->PostModifyCell(index.row() + 1, m_checkColumn);
    return true;
}

// Gives "1" or "0" for the cell just ticked and nothing for other cells, so the caller can fall
// back on the row data. Row and col are 1-based while the held row is 0-based: row 4 matches a
// held 3.
std::optional<QString> CZqxGridModel::HeldCheckText(int row, int col) const
{
    if (m_checkColumn != 0 && row - 1 == m_heldCheckRow && col == m_checkColumn)
        return QString::number(m_heldCheck);
    return std::nullopt;
}

// The rows are read between the begin and end calls, so attached views are told of the reset
// before the data changes and query it again after. The held tick is dropped here, as the fresh
// rows replace it.
void CZqxGridModel::Reset(int rows)
{
    beginResetModel();
    m_rows = rows;
    m_heldCheckRow = -1;
    ReadRows();
    endResetModel();
}

void CZqxGridModel::RowHeadersChanged()
{
    // An empty model has no header section to report; the last section would be -1.
    if (m_rows > 0)
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
}

// ---------------------------------------------------------------------------------------------
// Combo cells

CZqxComboBox::CZqxComboBox(QWidget* parent) : QComboBox(parent) { }

// listClosed goes out before the owner is told, so the delegate has already committed the combo's
// current line when OnComboCloseUp runs.
void CZqxComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit listClosed();
    if (m_owner)
        m_owner->OnComboCloseUp();
}

namespace {
// Set on a combo cell's editor once its edit has ended.
constexpr const char* kEditEnded = "zqxEditEnded";
}  // namespace

CZqxComboDelegate::CZqxComboDelegate(CZqxComboBoxOwner* owner, QObject* parent)
    : QStyledItemDelegate(parent),
      m_owner(owner)
{
}

QWidget* CZqxComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                         const QModelIndex& index) const
{
    auto* combo = new CZqxComboBox(parent);
    // A list ends with its line end: no empty line to choose after the last.
    combo->addItems(index.data(kChoiceListRole).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    // createEditor is const, but the signals have to be emitted from a non-const delegate.
    auto* self = const_cast<CZqxComboDelegate*>(this);
    combo->SetOwner(m_owner);
    // A drop-down list cell opens straight onto its list, and its edit ends when the list
    // closes. The list closes before the line picked in it becomes the choice: the choice is
    // stored when made, and the editor goes after that, from the event loop. Hiding the
    // editor closes the list once more: that close ends nothing.
    connect(combo, &QComboBox::activated, this, [self, combo] {
        if (!combo->property(kEditEnded).toBool())
            emit self->commitData(combo);
    });
    connect(combo, &CZqxComboBox::listClosed, this, [self, combo] {
        if (combo->property(kEditEnded).toBool())
            return;
        // The combo may still hold the old line at this point. If a new one was picked, the
        // activated handler commits again before the queued close below runs.
        emit self->commitData(combo);
        QMetaObject::invokeMethod(
            self,
            [self, editor = QPointer<QWidget>(combo)] {
                if (editor && !editor->property(kEditEnded).toBool()) {
                    // Set before closeEditor, because closing hides the editor and that calls
                    // hidePopup again; the flag stops a second commit and close. The QPointer
                    // covers an editor destroyed while the call was queued.
                    editor->setProperty(kEditEnded, true);
                    emit self->closeEditor(editor);
                }
            },
            Qt::QueuedConnection);
    });
    // Queued so that the view can first place the editor and fill it through setEditorData. If the
    // combo is gone by then, the call is dropped.
    QMetaObject::invokeMethod(
        combo, [combo] { combo->showPopup(); }, Qt::QueuedConnection);
    return combo;
}

// The cell stores the choice as a 1-based number: "3" selects list index 2. Empty or non-numeric
// text, or a number outside the list, selects nothing.
void CZqxComboDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = static_cast<QComboBox*>(editor);
    bool ok = false;
    const int value = index.data(Qt::EditRole).toString().toInt(&ok);
    combo->setCurrentIndex(ok && value >= 1 && value <= combo->count() ? value - 1 : -1);
}

// The reverse of setEditorData: index 2 is stored as "3". With no line selected the model is left
// alone, so opening and closing a list on an unset cell does not overwrite it.
void CZqxComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const
{
    auto* combo = static_cast<QComboBox*>(editor);
    if (combo->currentIndex() >= 0)
        model->setData(index, QString::number(combo->currentIndex() + 1), Qt::EditRole);
}
