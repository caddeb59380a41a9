/*
 * Lists the document's markers, one per row, and lets the user change their visibility and colour
 * in the grid. The model reads markers live from the document, and a delegate paints the check
 * boxes and colour cells and turns clicks on a box into model edits. Such an edit is held by the
 * model until the view reads it and writes it to the marker after saving an undo step. Changes are
 * then broadcast as hints, and incoming hints make the view refill or repaint. Menu commands act
 * on the document's selected marker or on the highlighted rows, which are separate things.
 */
#include "markup/ui/MarkersPane.h"

#include "framework/base/QtVirtualKeys.h"
#include "markup/model/DocumentServices.h"
#include "markup/model/Marker.h"
#include "markup/model/UndoStore.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/MarkerGridParts.h"
#include "markup/ui/SelectedMarker.h"
#include "platform/MessageSink.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr const char* kSelectMarkersFirst = "Please select some Markers first.";

// Red is the lowest byte of a COLORREF: 0xFF8000 gives red 0, green 128 and blue 255.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

struct ColumnDef {
    const char* header;
    int width;
};
// The order is tied to the MC_ column numbers: headers and widths are looked up here by 0-based
// position, while cell contents are chosen by position plus one. The column count comes from this
// table too.
constexpr ColumnDef kColumns[] = {
    {"Name", 100}, {"Type", 30}, {"Count", 50}, {"Key", 50}, {"Show", 50}, {"Display Color", 80},
};

// Colour cells keep the marker colour when selected; show check boxes sit in the middle of
// their cells; no frame marks the current cell.
class CMarkersDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Painting and hit testing share this rectangle, so the box reacts exactly where it is drawn.
    // An option without a widget falls back to the application's style.
    static QRect CheckRect(const QStyleOptionViewItem& option, const QWidget* widget)
    {
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget);
        return QStyle::alignedRect(option.direction, Qt::AlignCenter, QSize(w, h), option.rect);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // Clearing the focus state on the copied option keeps the style from framing the current
        // cell.
        opt.state &= ~QStyle::State_HasFocus;
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        if (index.column() + 1 == MC_COLOR) {
            // Filling the cell and returning skips the selection background, so a marker's colour
            // can still be judged while its row is highlighted.
            painter->fillRect(opt.rect, index.data(Qt::BackgroundRole).value<QColor>());
            return;
        }
        if (index.column() + 1 == MC_SHOW) {
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
            QStyleOptionViewItem check(opt);
            check.rect = CheckRect(opt, widget);
            // Both check states are cleared before one is set, because the style must not be
            // handed On and Off together.
            check.state &= ~(QStyle::State_On | QStyle::State_Off);
            check.state |=
                index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
            return;
        }
        QStyledItemDelegate::paint(painter, opt, index);
    }

    // A press or double click on the box is merely claimed; the value flips on a left-button
    // release that is also inside the box, so dragging off it before letting go changes nothing.
    // Clicks elsewhere in the cell are left unhandled.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (index.column() + 1 != MC_SHOW)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return CheckRect(option, option.widget)
                .contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton ||
            !CheckRect(option, option.widget).contains(me->position().toPoint()))
            return false;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

}  // namespace

// Code 0 stands for no key and shows as a dash. A code without a Qt counterpart is shown as the
// character with that number, and the rest get the platform's own key name.
QString MarkerKeyName(int vk)
{
    if (vk == 0)
        return QStringLiteral("-");
    const int qtKey = VirtualKeyToQtKey(vk);
    if (qtKey == 0)
        return QString(QChar(vk));
    return QKeySequence(qtKey).toString(QKeySequence::NativeText);
}

// ---------------------------------------------------------------------------------------------
// Model

CMarkersModel::CMarkersModel(CMarkersView* view) : CZqxGridModel(view, MC_SHOW) { }

int CMarkersModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(std::size(kColumns));
}

// Takes the 0-based model row, which is also the marker's index in the document. Gives null when
// there is no document.
CMarker* CMarkersModel::MarkerAt(int modelRow) const
{
    CVidarraDoc* doc = m_grid ? m_grid->Document() : nullptr;
    return doc ? doc->GetMarker(modelRow) : nullptr;
}

QString CMarkersModel::CellText(int row, int col) const
{
    // A check box edit not yet written to the marker takes precedence. OnModifyCell depends on
    // this: it reads the new value through CellText while m_show is still the old one.
    if (const std::optional<QString> held = HeldCheckText(row, col))
        return *held;
    const CMarker* m = MarkerAt(row - 1);
    if (!m)
        return QString();
    switch (col) {
    case MC_NAME:
        return QString::fromStdString(m->m_name);
    case MC_TYPE:
        return QString::fromLatin1(m->GetTypeLetter());
    case MC_COUNT:
        return QString::number(m->GetOccurrenceCount());
    case MC_KEY:
        return MarkerKeyName(m->m_key);
    case MC_SHOW:
        return QString::number(m->m_show ? 1 : 0);
    default:
        return QString();
    }
}

QVariant CMarkersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column() + 1;
    const CMarker* m = MarkerAt(index.row());
    if (!m)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The show and colour columns have no display text, since the delegate draws them from
        // their check state and background instead.
        return col == MC_SHOW || col == MC_COLOR ? QVariant() : QVariant(CellText(index.row() + 1, col));
    case Qt::CheckStateRole:
        if (col == MC_SHOW)
            return CellText(index.row() + 1, col).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        return col == MC_COLOR ? QVariant(ToQColor(m->m_color)) : QVariant();
    case Qt::TextAlignmentRole:
        return col == MC_SHOW || col == MC_COLOR ? int(Qt::AlignCenter)
                                                 : int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

// Row headers carry no number, just the mark on the selected marker. They are computed on request,
// so moving the mark needs a header refresh and no stored text.
QString CMarkersModel::HeaderText(int section, Qt::Orientation orientation) const
{
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? QString::fromLatin1(kColumns[section].header)
                                                       : QString();
    CVidarraDoc* doc = m_grid ? m_grid->Document() : nullptr;
    return doc && doc->GetSelectedMarkerIndex() == section ? QStringLiteral(">>") : QString();
}

// ---------------------------------------------------------------------------------------------
// View

const CZentViewClass CMarkersView::ViewClass = {
    "CMarkersView", [](QWidget* parent) -> QWidget* { return new CMarkersView(parent); }};

CMarkersView::CMarkersView(QWidget* parent) : CZqxGridView(parent), m_model(new CMarkersModel(this))
{
    m_contextMenu = IDR_MARKERS_MENU;
    setObjectName(QStringLiteral("MarkersView"));
    setModel(m_model);
    setItemDelegate(new CMarkersDelegate(this));
    verticalHeader()->setMinimumWidth(20);
}

// Widths are set here and not in FillGrid, so columns the user has resized are not put back each
// time the markers change.
void CMarkersView::OnInitialUpdate()
{
    CZqxGridView::OnInitialUpdate();
    for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c)
        setColumnWidth(c, kColumns[c].width);
    FillGrid();
}

// Rereads just the number of markers, or 0 without a document; names, counts and colours are
// fetched when cells are drawn.
void CMarkersView::FillGrid()
{
    CVidarraDoc* doc = Document();
    m_model->Reset(doc ? doc->GetMarkerCount() : 0);
}

void CMarkersView::OnUpdate(CZentView* /*sender*/, int hint, intptr_t /*extra*/)
{
    switch (hint) {
    case HINT_DATA_LOADED:  // a project opened after the pane was first shown
    case HINT_MARKERS_RESET:
    case HINT_MARKER_DEFS_CHANGED:
    case HINT_OCCURRENCES_CHANGED:
        FillGrid();
        break;
    case HINT_MARKER_SELECTED:
        // No cell depends on which marker is selected, only the mark in the row header, so the
        // grid is not refilled.
        m_model->RowHeadersChanged();
        break;
    case HINT_REPAINT:
        viewport()->update();
        break;
    default:
        break;
    }
}

// Completes a check box edit. Unchecking a shown marker makes CellText return the held 0, which
// becomes m_show = false. Other columns and rows outside the grid are ignored.
void CMarkersView::OnModifyCell(int row, int col)
{
    CVidarraDoc* doc = Document();
    if (!doc || col != MC_SHOW || row < 1 || row > m_model->rowCount())
        return;
    CMarker* m = doc->GetMarker(row - 1);
    bool ok = false;
    // A text that is not a number leaves ok false, and the marker is then left untouched with no
    // undo step saved.
    const int value = m_model->CellText(row, col).toInt(&ok);
    if (!m || !ok)
        return;
    // Saved before m_show changes, so that the step records the old visibility.
    doc->SaveUndoStep(UK_EDIT_MARKER, m);
    m->m_show = value != 0;
    BroadcastHint(HINT_MARKERS_RESET);
}

void CMarkersView::OnColorCellClicked(int row)
{
    CVidarraDoc* doc = Document();
    // The row is checked before the marker is fetched; row 1 is marker index 0. ChooseMarkerColor
    // saves its own undo step, so none is needed here.
    CMarker* m = doc && row >= 1 && row <= m_model->rowCount() ? doc->GetMarker(row - 1) : nullptr;
    if (!m || !ChooseMarkerColor(*doc, *m))
        return;
    FillGrid();
    BroadcastHint(HINT_DISPLAY_OPTIONS_CHANGED);
}

// Selects a marker in the document only when one row is highlighted, so building up a highlight of
// several rows does not change the selected marker.
void CMarkersView::SelectClickedRow(const QPoint& pos)
{
    CVidarraDoc* doc = Document();
    if (!doc || !indexAt(pos).isValid())
        return;
    const std::set<int> rows = HighlightedRows();
    if (rows.size() == 1)
        doc->SelectMarker(*rows.begin() - 1);
}

void CMarkersView::mousePressEvent(QMouseEvent* e)
{
    CZqxGridView::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    // The cell is looked up before the selection changes, because the hints that follow may alter
    // the grid, while the colour chooser must open for the cell that was clicked.
    const QModelIndex hit = indexAt(e->position().toPoint());
    SelectClickedRow(e->position().toPoint());
    if (hit.isValid() && hit.column() + 1 == MC_COLOR)
        OnColorCellClicked(hit.row() + 1);
}

void CMarkersView::mouseDoubleClickEvent(QMouseEvent* e)
{
    CZqxGridView::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton)
        SelectClickedRow(e->position().toPoint());
}

// Defining and editing are tied to a condition that asks whether a marker dialog is offered at
// all; the other commands need no such dialog and have no condition.
std::vector<GridMenuItem> CMarkersView::MenuItems()
{
    return {
        {ID_MARKERS_DEFINE_NEW,
         "Define New Marker...",
         [this] { OnDefineNewMarker(); },
         [] { return DocumentServices().Offers(IDocumentServices::Marker); },
         {}},
        {ID_MARKERS_EDIT_SELECTED,
         "Edit Selected Marker...",
         [this] { OnEditSelectedMarker(); },
         [] { return DocumentServices().Offers(IDocumentServices::Marker); },
         {}},
        {ID_MARKERS_DELETE_SELECTED, "Delete Selected Marker", [this] { OnDeleteSelectedMarker(); }, {}, {}},
        {ID_MARKERS_DELETE_HIGHLIGHTED,
         "Delete All Highlighted Markers",
         [this] { OnDeleteHighlightedMarkers(); },
         {},
         {}},
        {ID_MARKERS_DELETE_ALL_OCCURRENCES,
         "Delete All Occurrences of Selected Marker",
         [this] { OnDeleteAllOccurrences(); },
         {},
         {}},
        {ID_MARKERS_COPY_SELECTED,
         "Make Copy of Selected Marker",
         [this] { OnCopySelectedMarker(); },
         {},
         {}},
        {0, "", {}, {}, {}},
        {ID_MARKERS_SET_AS_TOP_ROW, "Set As Top Row", [this] { OnSetAsTopRow(); }, {}, {}},
        {ID_MARKERS_RANDOMIZE_COLORS, "Randomize Display Colors", [this] { OnRandomizeColors(); }, {}, {}},
    };
}

void CMarkersView::OnDefineNewMarker()
{
    if (CVidarraDoc* doc = Document())
        doc->NewMarkerByDialog();
}

void CMarkersView::OnEditSelectedMarker()
{
    if (CVidarraDoc* doc = Document())
        doc->OnEditSelectedMarker();
}

void CMarkersView::OnDeleteSelectedMarker()
{
    if (CVidarraDoc* doc = Document())
        doc->OnDeleteSelectedMarker();
}

// With rows 2 and 5 highlighted, index 4 is deleted first and then index 1. Going downwards, the
// first deletion would shift row 5 to index 3 and the wrong marker would go.
void CMarkersView::OnDeleteHighlightedMarkers()
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    const std::set<int> rows = HighlightedRows();
    if (rows.empty()) {
        platform::AppMessage(kSelectMarkersFirst);
        return;
    }
    // Sorted and unique, deleted from the bottom so the rows above keep their numbers.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (CMarker* m = doc->GetMarker(*it - 1))
            doc->DeleteMarker(m, true);
}

void CMarkersView::OnDeleteAllOccurrences()
{
    ForSelectedMarker(Document(), [](CVidarraDoc& doc, CMarker& m) { doc.DeleteAllOccurrences(&m); });
}

void CMarkersView::OnCopySelectedMarker()
{
    if (CVidarraDoc* doc = Document())
        doc->OnCopySelectedMarker();
}

// Copies from the uppermost highlighted row to the other highlighted rows, and only for the show
// and colour columns that are highlighted too. Fewer than two rows leave nothing to copy to.
void CMarkersView::OnSetAsTopRow()
{
    CVidarraDoc* doc = Document();
    const std::set<int> rows = HighlightedRows();
    if (!doc || rows.size() < 2)
        return;
    CMarker* top = doc->GetMarker(*rows.begin() - 1);
    if (!top)
        return;
    for (int col : HighlightedColumns()) {
        if (col != MC_SHOW && col != MC_COLOR)
            continue;
        // Starts at the second row, since the set is sorted and its first row is the source.
        for (auto it = std::next(rows.begin()); it != rows.end(); ++it) {
            CMarker* target = doc->GetMarker(*it - 1);
            if (!target)
                continue;
            // Saved once per target and column: three rows with both columns highlighted save 2 *
            // 2 = 4 steps.
            doc->SaveUndoStep(UK_EDIT_MARKER, target);
            if (col == MC_SHOW)
                target->m_show = top->m_show;
            else
                target->m_color = top->m_color;
        }
    }
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
}

void CMarkersView::OnRandomizeColors()
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    for (int i = 0; i < doc->GetMarkerCount(); ++i) {
        CMarker* m = doc->GetMarker(i);
        // Saved per marker before its colour is replaced, so recolouring ten markers saves ten
        // steps.
        doc->SaveUndoStep(UK_EDIT_MARKER, m);
        m->m_color = RandomColor();
    }
    viewport()->update();
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
}

// ---------------------------------------------------------------------------------------------
// Pane

CMarkersPane::CMarkersPane() : CZentPane(ID_MARKERS_PANE) { m_pViewClass = &CMarkersView::ViewClass; }
