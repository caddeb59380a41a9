/*
 * Shows one marker's occurrences in a grid whose model stores nothing but its row and column
 * counts and asks the view for each text. The view finds the marker afresh on each request, by the
 * document's selection or by a stored name, so no marker pointer is kept between calls. Document
 * hints drive it: some lead to a full rebuild, others to a change of row count or a scroll. Clicks
 * travel the other way, setting the document's selected marker and occurrence. The pane receives
 * the title from the view, and the properties dialog edits copies of the view's settings that are
 * applied on OK.
 */
#include "markup/ui/MarkerOccsPane.h"

#include "markup/model/Marker.h"
#include "markup/model/OccurrenceCells.h"
#include "markup/model/OccurrenceDialogs.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/SelectedMarker.h"
#include "platform/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Model

CMarkerOccsModel::CMarkerOccsModel(CMarkerOccsView* view) : CZqxGridModel(view), m_view(view) { }

// A valid parent is a cell, and cells have no children in a flat table, so it gets zero columns.
int CMarkerOccsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant CMarkerOccsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Qt counts rows and columns from 0 while the view's text methods count from 1, so the cell at
    // index (0, 0) asks for CellText(1, 1).
    if (role == Qt::DisplayRole)
        return m_view->CellText(index.row() + 1, index.column() + 1);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QString CMarkerOccsModel::HeaderText(int section, Qt::Orientation orientation) const
{
    return orientation == Qt::Horizontal ? m_view->ColumnHeaderText(section + 1)
                                         : m_view->RowHeaderText(section + 1);
}

// Replaces the whole shape at once, which makes attached views drop their selection. A negative
// row count becomes 0, and the column count is held within 1 to 3.
void CMarkerOccsModel::Reset(int rows, int columns)
{
    beginResetModel();
    m_rows = std::max(rows, 0);
    m_columns = std::clamp(columns, 1, 3);
    endResetModel();
}

// Grows or shrinks at the bottom instead of resetting, so the selection and scroll position of the
// remaining rows survive. Going from 5 rows to 8 announces rows 5 to 7 as inserted; going back
// announces the same range as removed. An equal count does nothing.
void CMarkerOccsModel::SetRowCount(int rows)
{
    rows = std::max(rows, 0);
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
}

// ---------------------------------------------------------------------------------------------
// View

const CZentViewClass CMarkerOccsView::ViewClass = {
    "CMarkerOccsView", [](QWidget* parent) -> QWidget* { return new CMarkerOccsView(parent); }};

CMarkerOccsView::CMarkerOccsView(QWidget* parent) : CZqxGridView(parent), m_model(new CMarkerOccsModel(this))
{
    m_contextMenu = IDR_MARKER_OCCS_MENU;
    setObjectName(QStringLiteral("MarkerOccsView"));
    setModel(m_model);
}

// Callers must expect null: there may be no document, no selected marker, or no marker that bears
// the stored name.
CMarker* CMarkerOccsView::GetDisplayedMarker() const
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return nullptr;
    return m_followSelection ? doc->GetSelectedMarker() : doc->FindMarkerByName(m_markerName);
}

QString CMarkerOccsView::CellText(int row, int col) const
{
    CVidarraDoc* doc = Document();
    // The row is checked against the view's own count, which is why RefreshRows and Rebuild update
    // m_rowCount before they change the model.
    if (!doc || row > m_rowCount)
        return QString();
    return QString::fromStdString(OccurrenceCellText(*doc, GetDisplayedMarker(), row, col, m_valueFormat));
}

// Occurrences count from 0 and rows from 1, so selected occurrence 4 marks row 5. A pane pinned to
// another marker shows no mark, even where the row number would match.
QString CMarkerOccsView::RowHeaderText(int row) const
{
    CVidarraDoc* doc = Document();
    const CMarker* marker = GetDisplayedMarker();
    // The mark only belongs to the selected marker's own rows.
    const bool selected =
        doc && marker && marker == doc->GetSelectedMarker() && row == doc->GetSelectedOccurrence() + 1;
    return QString::fromStdString(OccurrenceRowHeader(row, selected));
}

QString CMarkerOccsView::ColumnHeaderText(int col) const
{
    return QString::fromStdString(OccurrenceColumnHeader(GetDisplayedMarker(), col));
}

QString CMarkerOccsView::GetTitle() const
{
    return QString::fromStdString(OccurrencePaneTitle(GetDisplayedMarker()));
}

void CMarkerOccsView::UpdateTitle()
{
    if (m_pane)
        m_pane->SetTitle(GetTitle());
}

void CMarkerOccsView::OnInitialUpdate()
{
    CZqxGridView::OnInitialUpdate();
    Rebuild();
}

// Gives each column the larger of its preset width and its widest text in the current font.
// Without a document the preset width stands alone. It has to run again whenever the marker, the
// value format or the row count changes, since all three feed the widths.
void CMarkerOccsView::ApplyColumnWidths()
{
    const CMarker* marker = GetDisplayedMarker();
    CVidarraDoc* doc = Document();
    // The widths are a small font's; a column also takes its widest text in ours, with the
    // margins the cells draw it within.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
    const QFontMetrics metrics(font());
    for (int c = 1; c <= m_columnCount; ++c) {
        int width = OccurrenceColumnWidth(marker, c, m_valueFormat);
        if (doc)
            width = std::max(width,
                             metrics.horizontalAdvance(QString::fromStdString(
                                 OccurrenceWidestText(*doc, marker, c, m_valueFormat))) +
                                 margins);
        setColumnWidth(c - 1, width);
    }
    verticalHeader()->setFixedWidth(OccurrenceRowHeaderWidth(m_rowCount));
}

// The light update for when occurrences change but the displayed marker does not: the title,
// column count, highlight and scroll position are left alone. The repaint is unconditional because
// times or values can change while the number of rows stays the same.
void CMarkerOccsView::RefreshRows()
{
    const CMarker* marker = GetDisplayedMarker();
    const int rows = marker ? marker->GetOccurrenceCount() : 0;
    if (rows != m_rowCount) {
        m_rowCount = rows;
        m_model->SetRowCount(rows);
    }
    // A later time may be wider than the column.
    ApplyColumnWidths();
    viewport()->update();
    verticalHeader()->viewport()->update();
}

// Sets the grid up from nothing for one of three cases: no document gives an empty column, a
// marker gives its own shape, and a document without a marker to show gives kNoMarkerRows rows.
// Highlight and scroll position are lost, so use RefreshRows when the marker is unchanged.
void CMarkerOccsView::Rebuild()
{
    CVidarraDoc* doc = Document();
    const CMarker* marker = GetDisplayedMarker();
    if (!doc) {
        m_columnCount = 1;
        m_rowCount = 0;
    } else if (marker) {
        // The name is stored even while following the selection, so a pane that stops following
        // has the last shown marker to stay on. With no marker found, the old name is kept and can
        // match again later.
        m_markerName = marker->m_name;
        m_columnCount = OccurrenceColumnCount(marker);
        m_rowCount = marker->GetOccurrenceCount();
    } else {
        m_columnCount = 1;
        m_rowCount = kNoMarkerRows;
    }
    UpdateTitle();
    m_model->Reset(m_rowCount, m_columnCount);
    ApplyColumnWidths();
    clearSelection();
    scrollToTop();
    viewport()->update();
}

// Does nothing when the pane shows a marker other than the document's selected one, because the
// selected occurrence number then belongs to different rows.
void CMarkerOccsView::ScrollToSelectedOccurrence()
{
    CVidarraDoc* doc = Document();
    const CMarker* marker = GetDisplayedMarker();
    if (!doc || !marker || marker != doc->GetSelectedMarker())
        return;
    const int s = doc->GetSelectedOccurrence();
    // The number is tested against the model's rows, as the grid may hold fewer rows than the
    // marker has occurrences until the next refresh.
    if (s < 0 || s >= m_model->Rows())
        return;
    clearSelection();
    const QModelIndex cell = m_model->index(s, 0);
    // Making the cell current as well as selected lets keyboard movement continue from this row.
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    // Two rows above the selected one show when there are enough.
    scrollTo(m_model->index(std::max(s - 1, 1) - 1, 0), QAbstractItemView::PositionAtTop);
    viewport()->update();
    verticalHeader()->viewport()->update();
}

// Picks the cheapest response to each hint. Hints that may change which marker is shown, or its
// columns, need Rebuild; a change in occurrences needs RefreshRows. Hints that come before the
// first OnInitialUpdate are dropped, since that call builds the grid anyway.
void CMarkerOccsView::OnUpdate(CZentView* /*sender*/, int hint, intptr_t /*extra*/)
{
    if (!m_initialised)
        return;
    switch (hint) {
    case HINT_MARKERS_RESET:
    case HINT_OCCURRENCES_CHANGED:
        // Also sent as a project closes: then no marker is left to name.
        if (Document())
            RefreshRows();
        else
            Rebuild();
        break;
    case HINT_DATA_LOADED:
    case HINT_MARKER_DEFS_CHANGED:
    case HINT_MARKER_SELECTED:
        Rebuild();
        break;
    case HINT_OCCURRENCE_SELECTED:
        // The flag is used up by one hint: a selection made by clicking here skips the scroll, and
        // the next one from elsewhere scrolls again.
        if (!m_clickSelection)
            ScrollToSelectedOccurrence();
        m_clickSelection = false;
        verticalHeader()->viewport()->update();
        break;
    case HINT_REPAINT:
        viewport()->update();
        break;
    default:
        break;
    }
}

// An unknown name or the current one is ignored, so the pane does not lose what it shows. This
// does not turn following off: while following, Rebuild stores the selected marker's name over the
// one given here.
void CMarkerOccsView::SetDisplayedMarkerByName(const std::string& name)
{
    CVidarraDoc* doc = Document();
    if (!doc || name == m_markerName || !doc->FindMarkerByName(name))
        return;
    m_markerName = name;
    Rebuild();
}

void CMarkerOccsView::ApplyProperties(bool follow, const std::string& name, int format)
{
    m_followSelection = follow;
    m_valueFormat = std::clamp(format, 0, 2);
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    const CMarker* selected = doc->GetSelectedMarker();
    // While following, the selected marker's name wins over the one from the dialog; the dialog's
    // name counts when pinned or when no marker is selected.
    const std::string wanted = follow && selected ? selected->m_name : name;
    // A new name that exists goes through a full rebuild, which already covers title and widths.
    // Otherwise the columns stay and the lighter steps below suffice for a changed format.
    if (wanted != m_markerName && doc->FindMarkerByName(wanted)) {
        SetDisplayedMarkerByName(wanted);
        return;
    }
    UpdateTitle();
    ApplyColumnWidths();
    viewport()->update();
}

void CMarkerOccsView::SetValueFormat(int format)
{
    // Formats run from 0 to 2, the same numbers as the dialog's radio buttons, so a 5 is stored as
    // 2.
    m_valueFormat = std::clamp(format, 0, 2);
    ApplyColumnWidths();
    viewport()->update();
}

// Turns a click into a document selection, but only when exactly one row is highlighted. Extending
// the highlight to several rows therefore leaves the selected occurrence alone, so rows can be
// gathered for a bulk delete.
void CMarkerOccsView::SelectClickedRow(const QPoint& pos)
{
    CVidarraDoc* doc = Document();
    CMarker* marker = GetDisplayedMarker();
    if (!doc || !marker || !indexAt(pos).isValid())
        return;
    const std::set<int> rows = HighlightedRows();
    if (rows.size() != 1 || *rows.begin() > marker->GetOccurrenceCount())
        return;
    const int r = *rows.begin();
    const int index = doc->GetMarkerIndex(marker);
    if (index != doc->GetSelectedMarkerIndex()) {
        // A pinned pane selects its own marker first; the flag stays clear, so the selection
        // hint brings the rebuilt grid back to the clicked row.
        doc->SelectMarker(index);
    } else {
        // The clicked row is already in view, and scrolling would move it from under the pointer.
        // The flag must be set before SelectOccurrence so that it is in place when the hint
        // arrives.
        m_clickSelection = true;
    }
    doc->SelectOccurrence(r - 1);
    viewport()->update();
}

void CMarkerOccsView::mousePressEvent(QMouseEvent* e)
{
    // The base class goes first because SelectClickedRow reads the highlight that this press
    // produces.
    CZqxGridView::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        SelectClickedRow(e->position().toPoint());
}

void CMarkerOccsView::mouseDoubleClickEvent(QMouseEvent* e)
{
    CZqxGridView::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton)
        SelectClickedRow(e->position().toPoint());
}

// The conditions are lambdas rather than values, so they can be evaluated against the marker and
// format of the moment instead of those at the time the list was built.
std::vector<GridMenuItem> CMarkerOccsView::MenuItems()
{
    auto offersDialog = [] { return OccurrenceDialogs().Offers(IOccurrenceDialogs::MarkerOcc); };
    auto isScalar = [this] {
        const CMarker* m = GetDisplayedMarker();
        return m && m->GetType() == MT_SCALAR;
    };
    // Both helpers return a new lambda with its own copy of f, so the entries stay valid after
    // this method returns.
    auto format = [this](int f) { return [this, f] { SetValueFormat(f); }; };
    auto isFormat = [this](int f) { return [this, f] { return m_valueFormat == f; }; };
    return {
        {ID_OCCS_GO_TO_SELECTED,
         "Go to Selected Marker Occurrence Time",
         [this] { OnGoToSelectedOccurrenceTime(); },
         {},
         {}},
        {0, "", {}, {}, {}},
        {ID_OCCS_ADD_NEW, "Add New Marker Occurrence...", [this] { OnAddNewOccurrence(); }, offersDialog, {}},
        {ID_OCCS_EDIT_SELECTED,
         "Edit Selected Marker Occurrence...",
         [this] { OnEditSelectedOccurrence(); },
         offersDialog,
         {}},
        {ID_OCCS_DELETE_SELECTED,
         "Delete Selected Marker Occurrence",
         [this] { OnDeleteSelectedOccurrence(); },
         {},
         {}},
        {ID_OCCS_DELETE_HIGHLIGHTED,
         "Delete Highlighted Marker Occurrences",
         [this] { OnDeleteHighlightedOccurrences(); },
         {},
         {}},
        {0, "", {}, {}, {}},
        {ID_OCCS_SHOW_DECIMAL, "Show Values in Decimal", format(VF_DECIMAL), isScalar, isFormat(VF_DECIMAL)},
        {ID_OCCS_SHOW_HEX, "Show Values in Hex", format(VF_HEX), isScalar, isFormat(VF_HEX)},
        {ID_OCCS_SHOW_TRACKING_WORD, "Show Values as VT Bit Fields", format(VF_TRACKING_WORD), isScalar,
         isFormat(VF_TRACKING_WORD)},
        {0, "", {}, {}, {}},
        {ID_GRID_EDIT_COPY, "Copy", [this] { OnEditCopy(); }, {}, {}},
        {ID_GRID_SELECT_ALL, "Select All", [this] { OnSelectAll(); }, {}, {}},
        {0, "", {}, {}, {}},
        {ID_OCCS_PROPERTIES, "Properties...", [this] { OnProperties(); }, {}, {}},
    };
}

// Works from the document's selected marker, not the displayed one, so in a pinned pane it can go
// to a time that the grid does not list.
void CMarkerOccsView::OnGoToSelectedOccurrenceTime()
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    const CMarker* marker = doc->GetSelectedMarker();
    if (!marker) {
        platform::AppMessage(kSelectMarkerFirst);
        return;
    }
    const int s = doc->GetSelectedOccurrence();
    // With no occurrence selected, or a number past the end, there is no start time to read, so
    // the command quietly does nothing.
    if (s < 0 || s >= marker->GetOccurrenceCount())
        return;
    if (CVidarraApp* app = GetVidarraApp())
        app->SetCurrentTime(marker->m_startTimes[static_cast<size_t>(s)]);
}

// Adds to the displayed marker, which in a pinned pane may differ from the selected marker that
// the edit and delete commands act on.
void CMarkerOccsView::OnAddNewOccurrence()
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    if (CMarker* marker = GetDisplayedMarker())
        doc->AddOccurrenceByDialog(marker);
    else
        platform::AppMessage(kSelectMarkerFirst);
}

void CMarkerOccsView::OnEditSelectedOccurrence()
{
    ForSelectedMarker(Document(), [](CVidarraDoc& doc, CMarker& marker) {
        doc.EditOccurrenceByDialog(&marker, doc.GetSelectedOccurrence());
    });
}

void CMarkerOccsView::OnDeleteSelectedOccurrence()
{
    ForSelectedMarker(Document(), [](CVidarraDoc& doc, CMarker& marker) {
        doc.DeleteOccurrence(&marker, doc.GetSelectedOccurrence());
    });
}

// Deletes from the displayed marker, since the highlighted rows are rows of this grid, whatever
// marker the document has selected.
void CMarkerOccsView::OnDeleteHighlightedOccurrences()
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    const std::set<int> rows = HighlightedRows();
    if (rows.empty()) {
        platform::AppMessage("Please select some Marker Occurrences first.");
        return;
    }
    CMarker* marker = GetDisplayedMarker();
    if (!marker) {
        platform::AppMessage(kSelectMarkerFirst);
        return;
    }
    // Once, not once a row: a Select All on the Frame marker covers every video frame.
    if (marker->GetType() == MT_FRAME) {
        platform::AppMessage("Frame Markers cannot be deleted.");
        return;
    }
    // Sorted and unique, removed from the bottom so the rows above keep their numbers.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        doc->DeleteOccurrence(marker, *it - 1);
}

// Also usable without a document: the marker list is then empty, and ApplyProperties still keeps
// the follow setting and the format.
void CMarkerOccsView::OnProperties()
{
    CVidarraDoc* doc = Document();
    std::vector<std::string> names;
    if (doc)
        for (int i = 0; i < doc->GetMarkerCount(); ++i)
            names.push_back(doc->GetMarker(i)->m_name);
    CMarkerOccsViewPropsDlg dlg(names, this);
    dlg.m_follow = m_followSelection;
    dlg.m_markerName = m_markerName;
    dlg.m_format = m_valueFormat;
    // The dialog's constructor filled its controls from default members, so they must be filled
    // again after the view's settings are copied in.
    dlg.UpdateControls();
    if (dlg.exec() == QDialog::Accepted)
        ApplyProperties(dlg.m_follow, dlg.m_markerName, dlg.m_format);
}

// ---------------------------------------------------------------------------------------------
// Pane

CMarkerOccsPane::CMarkerOccsPane() : CZentPane(ID_MARKER_OCCS_PANE)
{
    m_pViewClass = &CMarkerOccsView::ViewClass;
}

// The cast gives null for a window of another class or for no window. Linking the view back to the
// pane is what lets its UpdateTitle reach SetTitle.
void CMarkerOccsPane::SetClientWindow(QWidget* window)
{
    CZentPane::SetClientWindow(window);
    if (auto* view = qobject_cast<CMarkerOccsView*>(window))
        view->SetPane(this);
}

void CMarkerOccsPane::SetTitle(const QString& title)
{
    // Stored even when there is no dock yet, so that GetTitle can still report it.
    m_title = title;
    if (QDockWidget* dock = GetDockingPane())
        dock->setWindowTitle(title);
}

// ---------------------------------------------------------------------------------------------
// Properties dialog

CMarkerOccsViewPropsDlg::CMarkerOccsViewPropsDlg(const std::vector<std::string>& markerNames, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Marker Occurrences View Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* markerGroup = new QGroupBox(QStringLiteral("Marker To Display"), this);
    auto* markerLayout = new QVBoxLayout(markerGroup);
    m_useSelected = new QCheckBox(QStringLiteral("Use Selected Marker"), markerGroup);
    m_markers = new QComboBox(markerGroup);
    for (const std::string& name : markerNames)
        m_markers->addItem(QString::fromStdString(name));
    markerLayout->addWidget(m_useSelected);
    markerLayout->addWidget(m_markers);
    layout->addWidget(markerGroup);

    auto* formatGroup = new QGroupBox(QStringLiteral("Display Format for Scalar Marker Values "), this);
    auto* formatLayout = new QHBoxLayout(formatGroup);
    auto* radios = new QVBoxLayout;
    const char* texts[] = {"Decimal", "Hex", "Video Tracker"};
    // The position in the array is the format number that UpdateControls and accept use, so the
    // order of the texts must not change on its own.
    for (int i = 0; i < 3; ++i) {
        m_formats[i] = new QRadioButton(QString::fromLatin1(texts[i]), formatGroup);
        radios->addWidget(m_formats[i]);
    }
    formatLayout->addLayout(radios);
    formatLayout->addWidget(new QLabel(QStringLiteral("(Bit15, Bit14, Bits 10-13, Bits 0-9)"), formatGroup),
                            0, Qt::AlignBottom);
    layout->addWidget(formatGroup);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(m_useSelected, &QCheckBox::toggled, this, [this](bool on) { m_markers->setEnabled(!on); });
    UpdateControls();
}

void CMarkerOccsViewPropsDlg::UpdateControls()
{
    m_useSelected->setChecked(m_follow);
    // A name missing from the list gives index -1, which leaves the combo box without a choice;
    // accept then keeps the stored name.
    m_markers->setCurrentIndex(m_markers->findText(QString::fromStdString(m_markerName), Qt::MatchExactly));
    // Set directly because toggled is not emitted when setChecked leaves the box in the state it
    // already had.
    m_markers->setEnabled(!m_follow);
    m_formats[std::clamp(m_format, 0, 2)]->setChecked(true);
}

// The results go into the public members before the base class closes the dialog, since the caller
// reads them as soon as exec returns. On Cancel this does not run and the members keep their old
// values.
void CMarkerOccsViewPropsDlg::accept()
{
    m_follow = m_useSelected->isChecked();
    if (m_markers->currentIndex() >= 0)
        m_markerName = m_markers->currentText().toStdString();
    for (int i = 0; i < 3; ++i)
        if (m_formats[i]->isChecked())
            m_format = i;
    QDialog::accept();
}
