/*
 * Edits level interval markers against the values of one scalar marker, through a grid and through
 * lines dragged in a drawing. The dialog holds the shared state: the scalar, the list of level
 * markers and the selected one, all plain pointers to markers. The drawing reads and changes that
 * state through its dialog pointer. OnInitDialog has to run before the dialog is used, since it
 * fills that state. An edit saves an undo step, writes straight into the marker and then refreshes
 * grid, drawing and buttons, at once or from the event loop. The Generate buttons turn the stored
 * levels into occurrences and broadcast the change.
 */
#include "markup/ui/LevelEditorDlg.h"

#include "markup/model/Marker.h"
#include "markup/model/UndoStore.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/DialogFields.h"
#include "markup/ui/MarkerGridParts.h"
#include "platform/MessageSink.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace dialog_fields;

namespace {

// A COLORREF keeps red in its lowest byte, the reverse of the usual RGB order: 0x00FF8040 becomes
// red 64, green 128, blue 255.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The values are the grid's column numbers, so they must stay in step with the header labels and
// the widths array in the dialog's constructor.
enum LevelColumn : int {
    COL_NAME = 0,
    COL_COLOR = 1,
    COL_SENSE1 = 2,
    COL_LEVEL1 = 3,
    COL_OPERATOR = 4,
    COL_SENSE2 = 5,
    COL_LEVEL2 = 6,
};

// The grid column a level box sits in.
constexpr const char* kComboColumn = "levelColumn";

// The table takes ownership of the item on setItem and deletes the one it replaces, so FillGrid
// can make new items on every pass.
QTableWidgetItem* Item(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drawing

CThreshWnd::CThreshWnd(CLevelEditorDlg* dlg, QWidget* parent) : QWidget(parent), m_dlg(dlg)
{
    // The value readout and the cursor over the lines need moves without a button.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(400, 220);
}

// The scale depends on the chosen scalar and on the window height, and both can change between
// events. Code that converts between levels and pixels therefore calls this first.
void CThreshWnd::ComputeScale() { m_scale = ComputeLevelScale(m_dlg->m_scalar, height()); }

// The scale's minimum sits at the bottom edge and levels grow upward. With a height of 200, a
// minimum of -100 and 0.5 pixels per level, level 100 lands on 200 - 200 * 0.5 = 100. Level 400
// would give -50 and is held at 0, so a level outside the scale shows at the edge.
int CThreshWnd::LevelToY(int level) const
{
    const int H = height();
    const double y = H - (level - m_scale.minimum) * m_scale.vertical;
    return static_cast<int>(std::clamp(y, 0.0, static_cast<double>(H)));
}

// The reverse of LevelToY. With the same numbers y 100 gives 100 / 0.5 - 100 = 100, and one pixel
// higher gives 102, so a drag can step over levels when the scale is coarse. A drag beyond the
// window gives values outside the scale, which ClampLevel limits.
int16_t CThreshWnd::YToLevel(int y) const
{
    // A zero scale would mean a division by zero, so each height then stands for the minimum.
    if (m_scale.vertical == 0.0)
        return ClampLevel(m_scale.minimum);
    return ClampLevel(std::trunc((height() - y) / m_scale.vertical) + m_scale.minimum);
}

// A line can be grabbed from three pixels above it to three pixels below.
bool CThreshWnd::Near(int y, int level) const { return std::abs(y - LevelToY(level)) <= 3; }

void CThreshWnd::DrawLevel(QPainter& p, int level, int sense, const QString& label, const QColor& color)
{
    const int W = width(), H = height();
    const int y = LevelToY(level);
    p.setPen(QPen(color, 1));
    p.drawLine(0, y, W, y);
    const QFontMetrics fm = p.fontMetrics();
    // drawText wants a baseline, hence the ascent. In the lower half the label moves above its
    // line so that it stays in the window: with a height of 200, a line at 180 has its label top
    // at 164, and a line at 50 has it at 50.
    p.drawText(QPoint(0, (y > H / 2 ? y - 16 : y) + fm.ascent()), label);
    // The tip of the two arrowheads lies 10 pixels above the line for LS_ABOVE and 10 below
    // otherwise. Near an edge it is cut to the window, so the arrow gets flatter.
    const int a = std::clamp(sense == LS_ABOVE ? y - 10 : y + 10, 0, H);
    p.drawPolyline(QPolygon({QPoint(W - 15, y), QPoint(W - 10, a), QPoint(W - 5, y)}));
    p.drawPolyline(QPolygon({QPoint(10, y), QPoint(15, a), QPoint(20, y)}));
}

void CThreshWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const CVidarraApp* app = GetVidarraApp();
    p.fillRect(rect(), ToQColor(app ? app->m_colors.Backgr : 0));
    ComputeScale();
    const CVidarraDoc* doc = m_dlg->m_doc;
    const CMarker* scalar = m_dlg->m_scalar;
    const int W = width(), H = height();
    // No trace without data or values: the range would be upside down.
    if (doc && scalar && doc->GetDataEnd() > 0 && !m_scale.empty) {
        // Pixels per unit of time, with the whole data fitted to the window: 400 pixels for a data
        // end of 8000 give 0.05, so a value at time 2000 is drawn at x 100. The test above keeps
        // the divisor positive.
        const double horizontal = static_cast<double>(W) / static_cast<double>(doc->GetDataEnd());
        // The shorter list sets the count, so neither is read past its end.
        const size_t n = std::min(scalar->m_startTimes.size(), scalar->m_values1.size());
        QPolygon line;
        for (size_t i = 0; i < n; ++i) {
            const double x = std::trunc(static_cast<double>(scalar->m_startTimes[i]) * horizontal);
            // Stopping at the first point past the right edge relies on start times in ascending
            // order.
            if (x > W)
                break;
            line << QPoint(static_cast<int>(x),
                           static_cast<int>(H - (scalar->m_values1[i] - m_scale.minimum) * m_scale.vertical));
        }
        p.setPen(QPen(ToQColor(scalar->m_color), 1));
        p.drawPolyline(line);
    }
    if (const CMarker* m = m_dlg->m_selected) {
        const QColor color = ToQColor(m->m_color);
        DrawLevel(p, m->GetLevel1(), m->GetLevel1Sense(), QStringLiteral("1"), color);
        if (m->GetLevelOperator() != LO_NONE)
            DrawLevel(p, m->GetLevel2(), m->GetLevel2Sense(), QStringLiteral("2"), color);
    }
}

// The undo step has to come before the change, or it would hold the new level. Moves and the
// release both pass through here, and RecordUndoOnce keeps them to a single step.
void CThreshWnd::SetDraggedLevel(int16_t v)
{
    CMarker* m = m_dlg->m_selected;
    if (!m)
        return;
    m_dlg->RecordUndoOnce();
    if (m_drag == 1)
        m->SetLevel1(v);
    else if (m_drag == 2)
        m->SetLevel2(v);
}

void CThreshWnd::mouseMoveEvent(QMouseEvent* e)
{
    ComputeScale();
    const int y = e->position().toPoint().y();
    const int16_t v = YToLevel(y);
    // The readout follows the mouse even when no marker is selected.
    m_dlg->m_value->setText(QString::number(v));
    const CMarker* m = m_dlg->m_selected;
    if (m_drag != 0 && m) {
        SetDraggedLevel(v);
        update();
        // The drawing is repainted directly, while the grid's numbers follow from the event loop,
        // after this mouse event is done.
        m_dlg->QueueRefresh();
    }
    const bool nearLine =
        m && (Near(y, m->GetLevel1()) || (m->GetLevelOperator() != LO_NONE && Near(y, m->GetLevel2())));
    setCursor(m_drag != 0 || nearLine ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void CThreshWnd::mousePressEvent(QMouseEvent* e)
{
    const CMarker* m = m_dlg->m_selected;
    if (e->button() != Qt::LeftButton || !m)
        return;
    ComputeScale();
    const int y = e->position().toPoint().y();
    // Level 1 is tested first, so it wins where both lines lie together, as they do on a newly
    // added marker. Level 2 can be grabbed only when an operator is set, since otherwise its line
    // is not drawn.
    if (Near(y, m->GetLevel1()))
        m_drag = 1;
    else if (m->GetLevelOperator() != LO_NONE && Near(y, m->GetLevel2()))
        m_drag = 2;
    else
        m_drag = 0;
    if (m_drag != 0)
        setCursor(Qt::SizeVerCursor);
}

void CThreshWnd::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || m_drag == 0)
        return;
    ComputeScale();
    // The release position is stored before m_drag is cleared, because SetDraggedLevel uses m_drag
    // to choose the level.
    SetDraggedLevel(YToLevel(e->position().toPoint().y()));
    m_drag = 0;
    m_dlg->Refresh();
}

void CThreshWnd::leaveEvent(QEvent*) { m_dlg->m_value->clear(); }

// ---------------------------------------------------------------------------------------------
// Dialog

CLevelEditorDlg::CLevelEditorDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Levels Editor"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_scalarList = new QComboBox(this);
    m_generateAll = new QPushButton(QStringLiteral("Generate All"), this);
    m_generateSelected = new QPushButton(QStringLiteral("Generate Selected"), this);
    top->addWidget(new QLabel(QStringLiteral("Scalar Marker To Use :"), this));
    top->addWidget(m_scalarList, 1);
    top->addWidget(m_generateAll);
    top->addWidget(m_generateSelected);
    layout->addLayout(top);

    auto* box = new QGroupBox(QStringLiteral("Level Intervals"), this);
    auto* boxLayout = new QVBoxLayout(box);
    m_grid = new QTableWidget(0, 7, box);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Level Interval Marker"), QStringLiteral("Color"),
                                       QStringLiteral("Abv/Blw"), QStringLiteral("Level 1"),
                                       QStringLiteral("Oper"), QStringLiteral("Abv/Blw"),
                                       QStringLiteral("Level 2")});
    const int widths[7] = {200, 70, 60, 70, 60, 60, 70};
    for (int c = 0; c < 7; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    m_grid->verticalHeader()->setDefaultSectionSize(24);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // Typed text goes to OnCellTyped, which checks it and stores it in the marker. The cells are a
    // copy that FillGrid writes anew.
    m_grid->setItemDelegate(new CCheckedCellDelegate(
        [this](int row, int column, const QString& text) { return OnCellTyped(row, column, text); }, m_grid));
    boxLayout->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("Add..."), box);
    m_delete = new QPushButton(QStringLiteral("Delete"), box);
    m_center1 = new QPushButton(QStringLiteral("Center Lev1"), box);
    m_center2 = new QPushButton(QStringLiteral("Center Lev2"), box);
    for (QPushButton* b : {m_add, m_delete, m_center1, m_center2})
        buttons->addWidget(b);
    buttons->addStretch(1);
    boxLayout->addLayout(buttons);
    layout->addWidget(box);

    m_drawing = new CThreshWnd(this, this);
    layout->addWidget(m_drawing, 1);
    auto* bottom = new QHBoxLayout;
    m_value = new QLineEdit(this);
    m_value->setReadOnly(true);
    m_value->setMaximumWidth(90);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    bottom->addWidget(new QLabel(QStringLiteral("Value :"), this));
    bottom->addWidget(m_value);
    bottom->addStretch(1);
    bottom->addWidget(m_done);
    layout->addLayout(bottom);

    connect(m_scalarList, &QComboBox::currentIndexChanged, this, &CLevelEditorDlg::OnScalarChanged);
    connect(m_generateAll, &QPushButton::clicked, this, &CLevelEditorDlg::OnGenerateAll);
    connect(m_generateSelected, &QPushButton::clicked, this, &CLevelEditorDlg::OnGenerateSelected);
    connect(m_add, &QPushButton::clicked, this, &CLevelEditorDlg::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CLevelEditorDlg::OnDelete);
    connect(m_center1, &QPushButton::clicked, this, [this] { OnCenter(1); });
    connect(m_center2, &QPushButton::clicked, this, [this] { OnCenter(2); });
    // Each edit is already in its marker by now, so closing the dialog has nothing left to store.
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_grid, &QTableWidget::cellClicked, this, &CLevelEditorDlg::OnCellClicked);
    resize(760, 600);
}

void CLevelEditorDlg::OnInitDialog()
{
    {
        // Filling the list changes its current index, which would call OnScalarChanged before the
        // level list and the selection are set. The block ends with this scope, and the handler is
        // then called once by hand.
        const QSignalBlocker block(m_scalarList);
        EditorMarkers markers = ListEditorMarkers(m_doc, MT_SCALAR, MT_LEVEL_INTERVAL, m_scalarList);
        m_levels = std::move(markers.intervals);
        m_scalar = markers.source;
        m_selected = markers.selected;
    }
    m_undoRecorded = false;
    OnScalarChanged(m_scalarList->currentIndex());
}

// Row i shows m_levels[i], and the click, typing and combo handlers rely on that match. Text items
// are replaced on each pass, while the combo boxes are made once per row and reused.
void CLevelEditorDlg::FillGrid()
{
    m_grid->setUpdatesEnabled(false);
    // A smaller count drops the last rows with their boxes. The remaining rows are rewritten
    // below, so it does not matter which marker was deleted.
    m_grid->setRowCount(static_cast<int>(m_levels.size()));
    for (size_t i = 0; i < m_levels.size(); ++i) {
        const int row = static_cast<int>(i);
        const CMarker* m = m_levels[i];
        const bool selected = m == m_selected;
        m_grid->setVerticalHeaderItem(row, new QTableWidgetItem(EditorRowHeader(row + 1, selected)));
        m_grid->setItem(row, COL_NAME, Item(QString::fromStdString(m->m_name), true));
        m_grid->setItem(row, COL_LEVEL1, Item(QString::number(m->GetLevel1()), true));
        m_grid->setItem(row, COL_LEVEL2, Item(QString::number(m->GetLevel2()), true));
        m_grid->setItem(row, COL_COLOR, MarkerColorItem(m->m_color));
        const struct {
            int column;
            QStringList choices;
            int value;
        } combos[] = {
            {COL_SENSE1, {QStringLiteral("Above"), QStringLiteral("Below")}, m->GetLevel1Sense()},
            {COL_OPERATOR,
             {QStringLiteral("N/A"), QStringLiteral("AND"), QStringLiteral("OR")},
             m->GetLevelOperator()},
            {COL_SENSE2, {QStringLiteral("Above"), QStringLiteral("Below")}, m->GetLevel2Sense()},
        };
        for (const auto& c : combos) {
            auto* box = qobject_cast<QComboBox*>(m_grid->cellWidget(row, c.column));
            if (!box) {
                box = new QComboBox(m_grid);
                // The columns are narrow: a slimmer arrow leaves "Above" and "Below" whole.
                box->setStyleSheet(QStringLiteral("QComboBox { padding-left: 2px; padding-right: 0px; }"
                                                  "QComboBox::drop-down { width: 12px; }"));
                box->addItems(c.choices);
                const int column = c.column;
                // The activated signal comes from a choice by the user and not from
                // setCurrentIndex, so refilling the box is not taken for an edit.
                connect(box, &QComboBox::activated, this, [this, box, column](int index) {
                    const int r = CellWidgetRow(box, column);
                    if (r >= 0)
                        OnComboChosen(r, column, index);
                });
                // A click on the box selects its row like a click on any other cell.
                box->installEventFilter(this);
                box->setProperty(kComboColumn, column);
                m_grid->setCellWidget(row, c.column, box);
            }
            const QSignalBlocker block(box);
            // Stored values count from 1 and box entries from 0: operator 3 selects entry 2, "OR".
            // A value outside the list is moved to the nearest entry, so 0 shows the first one.
            box->setCurrentIndex(std::clamp(c.value, 1, static_cast<int>(c.choices.size())) - 1);
        }
        // The row shows as selected, and the current cell stays in the column the user
        // clicked: typed text goes to that cell, never to the name.
        if (selected)
            m_grid->setCurrentCell(row, std::max(m_grid->currentColumn(), 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_grid->setUpdatesEnabled(true);
}

int CLevelEditorDlg::CellWidgetRow(const QWidget* box, int column) const
{
    // The row of the box now, not when it was made.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        if (m_grid->cellWidget(r, column) == box)
            return r;
    return -1;
}

bool CLevelEditorDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // Only the level boxes carry this property. It marks the widget as a box, which makes the
        // cast below valid, and names its column.
        const QVariant column = watched->property(kComboColumn);
        if (column.isValid()) {
            const int row = CellWidgetRow(static_cast<QWidget*>(watched), column.toInt());
            if (row >= 0) {
                SelectRow(row);
                // The press is still on its way to the box, so the grid is rewritten later. The
                // event then goes on to the base class and the box opens as usual.
                QueueRefresh();
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Expects m_selected to be null or an entry of m_levels. Buttons are enabled by what their
// handlers need: both Generate buttons need a scalar, and Delete and the Center buttons need a
// selection.
void CLevelEditorDlg::Refresh()
{
    FillGrid();
    m_drawing->update();
    m_generateAll->setEnabled(m_scalar && !m_levels.empty());
    m_generateSelected->setEnabled(m_scalar && m_selected);
    m_delete->setEnabled(m_selected != nullptr);
    m_center1->setEnabled(m_selected != nullptr);
    m_center2->setEnabled(m_selected != nullptr);
}

// For callers that run inside a signal or event of a widget that FillGrid rewrites. Qt drops the
// queued call if the dialog is destroyed first.
void CLevelEditorDlg::QueueRefresh()
{
    QMetaObject::invokeMethod(this, &CLevelEditorDlg::Refresh, Qt::QueuedConnection);
}

void CLevelEditorDlg::SelectRow(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= m_levels.size())
        return;
    m_selected = m_levels[static_cast<size_t>(row)];
    // A new selection, even of the same row, starts a new undo step for the next drag or
    // centering. An invalid row leaves both selection and flag as they were.
    m_undoRecorded = false;
}

// Drags and centerings on one selection share a step: select a row, drag level 1, then center
// level 2, and one undo step covers both. Typed and combo edits save their own step each time
// instead.
void CLevelEditorDlg::RecordUndoOnce()
{
    if (!m_undoRecorded && m_doc && m_selected) {
        m_doc->SaveUndoStep(UK_EDIT_MARKER, m_selected);
        m_undoRecorded = true;
    }
}

void CLevelEditorDlg::OnScalarChanged(int index)
{
    // The marker pointer travels in the item's data as void*. An empty list gives index -1 and so
    // no scalar, which disables both Generate buttons.
    m_scalar = index >= 0 ? static_cast<CMarker*>(m_scalarList->itemData(index).value<void*>()) : nullptr;
    m_drawing->ComputeScale();
    Refresh();
}

void CLevelEditorDlg::OnAdd()
{
    if (!m_doc)
        return;
    char name[64];
    // The proposed number is the list size plus one, so with two levels listed the name is "Level
    // Interval #3".
    std::snprintf(name, sizeof name, "Level Interval #%d", static_cast<int>(m_levels.size()) + 1);
    auto marker = std::make_unique<CMarker>(name, MT_LEVEL_INTERVAL);
    marker->m_levelDefinition = CMarker::DefaultLevelDefinition();
    // Ownership of the marker goes into this call. A null result means nothing was added, and the
    // list and the selection stay as they are.
    CMarker* added = AddMarkerByDialog(*m_doc, std::move(marker));
    if (!added)
        return;
    m_selected = added;
    m_undoRecorded = false;
    m_drawing->ComputeScale();
    // Both levels start in the middle of the current scale, so the lines are in view whatever the
    // range of the scalar's values. The scale has to be computed first.
    const int16_t centre = CenteredLevel(m_drawing->Scale());
    added->SetLevel1(centre);
    added->SetLevel2(centre);
    m_levels.push_back(added);
    Refresh();
}

void CLevelEditorDlg::OnDelete()
{
    if (!m_selected) {
        platform::AppMessage("Select a Level/Interval first");
        return;
    }
    if (!ConfirmMarkerDelete())
        return;
    CMarker* doomed = m_selected;
    // Out of our list first: the document frees the marker.
    m_levels.erase(std::remove(m_levels.begin(), m_levels.end(), doomed), m_levels.end());
    // The drawing and RecordUndoOnce follow this pointer, so it is cleared before the marker goes
    // away.
    m_selected = nullptr;
    if (m_doc)
        m_doc->DeleteMarker(doomed, true);
    Refresh();
}

void CLevelEditorDlg::OnGenerateSelected()
{
    if (!m_doc || !m_scalar || !m_selected)
        return;
    // Override cursors are stacked in Qt, so each one set needs its own restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    GenerateLevelIntervals(*m_doc, *m_selected, *m_scalar);
    QApplication::restoreOverrideCursor();
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
}

void CLevelEditorDlg::OnGenerateAll()
{
    if (!m_doc || !m_scalar)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (CMarker* m : m_levels)
        GenerateLevelIntervals(*m_doc, *m, *m_scalar);
    QApplication::restoreOverrideCursor();
    // One broadcast after the loop covers all the markers, so the listeners do not update once per
    // level.
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
}

void CLevelEditorDlg::OnCenter(int level)
{
    if (!m_selected)
        return;
    m_drawing->ComputeScale();
    // The step is saved before the level changes, and shares the flag used for dragging.
    RecordUndoOnce();
    const int16_t centre = CenteredLevel(m_drawing->Scale());
    if (level == 1)
        m_selected->SetLevel1(centre);
    else
        m_selected->SetLevel2(centre);
    Refresh();
}

void CLevelEditorDlg::OnCellClicked(int row, int column)
{
    // The row is selected first, so the color chosen below goes to the marker that was clicked and
    // not to the one selected before.
    SelectRow(row);
    if (column == COL_COLOR && m_selected && m_doc && ChooseMarkerColor(*m_doc, *m_selected))
        BroadcastHint(HINT_DISPLAY_OPTIONS_CHANGED);
    QueueRefresh();
}

// Returns false for text that is refused and true otherwise, including for a column that stores
// nothing. The undo step is saved after the check, so refused text leaves no step behind.
bool CLevelEditorDlg::OnCellTyped(int row, int column, const QString& text)
{
    // Nothing to store into: the old value stays.
    if (!m_doc || row < 0 || static_cast<size_t>(row) >= m_levels.size())
        return true;
    CMarker* m = m_levels[static_cast<size_t>(row)];
    if (column == COL_NAME) {
        std::string name;
        switch (CheckMarkerRename(*m_doc, *m, text.toStdString(), name)) {
        case NameEdit::Refuse:
            return false;
        case NameEdit::Rename:
            m_doc->SaveUndoStep(UK_EDIT_MARKER, m);
            m->m_name = name;
            break;
        case NameEdit::Keep:
            break;
        }
        QueueRefresh();
        return true;
    }
    if (column == COL_LEVEL1 || column == COL_LEVEL2) {
        // Text that is no number and a number outside the limits both come back empty. The check
        // also makes the later casts to int16_t lossless.
        const std::optional<long long> v = ReadInteger(text, -kLevelLimit, kLevelLimit);
        if (!v) {
            platform::AppMessage(column == COL_LEVEL1
                                     ? "Level 1: Please enter a number between -32767 and 32767"
                                     : "Level 2: Please enter a number between -32767 and 32767");
            return false;
        }
        m_doc->SaveUndoStep(UK_EDIT_MARKER, m);
        if (column == COL_LEVEL1)
            m->SetLevel1(static_cast<int16_t>(*v));
        else
            m->SetLevel2(static_cast<int16_t>(*v));
        QueueRefresh();
        return true;
    }
    return true;
}

void CLevelEditorDlg::OnComboChosen(int row, int column, int index)
{
    if (!m_doc || row < 0 || static_cast<size_t>(row) >= m_levels.size())
        return;
    CMarker* m = m_levels[static_cast<size_t>(row)];
    m_doc->SaveUndoStep(UK_EDIT_MARKER, m);
    // The reverse of the step in FillGrid: "Below" is entry 1 and is stored as 2, "OR" is entry 2
    // and is stored as 3. The order of the choices there is therefore part of the stored meaning.
    const int value = index + 1;
    if (column == COL_SENSE1)
        m->SetLevel1Sense(value);
    else if (column == COL_OPERATOR)
        m->SetLevelOperator(value);
    else if (column == COL_SENSE2)
        m->SetLevel2Sense(value);
    // The box that called is refilled from the event loop, never inside its own signal.
    QueueRefresh();
}
