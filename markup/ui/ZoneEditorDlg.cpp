/*
 * Edits the polygons of zone markers on top of the current video frame and generates zone
 * occurrences from a coordinates marker. CVideoWnd paints and turns mouse positions into tracking
 * points for its vertex entry object, while CZoneEditorDlg holds the selection, the options and
 * the undo flag that the pane reads through m_dlg. Polygons are changed in place inside the
 * marker, and Refresh then rebuilds both tables, the buttons and the picture from them.
 * OnInitDialog has to run after construction, because it loads the markers and attaches the pane.
 */
#include "markup/ui/ZoneEditorDlg.h"

#include "markup/model/Marker.h"
#include "markup/model/UndoStore.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/DialogFields.h"
#include "markup/ui/MarkerGridParts.h"
#include "markup/ui/VideoView.h"
#include "platform/MessageSink.h"
#include "video/AviReader.h"

#include <QApplication>
#include <QCheckBox>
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
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <new>

using namespace dialog_fields;

namespace {

// COLORREF keeps red in the lowest byte: 0x00C800 becomes red 0, green 200, blue 0.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QTableWidgetItem* StaticItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drawing

CVideoWnd::CVideoWnd(QWidget* parent) : QWidget(parent)
{
    // Moves without a button drive the rubber band and the coordinate readout.
    setMouseTracking(true);
    // The pane has no menu of its own, since a right click here belongs to vertex entry.
    setContextMenuPolicy(Qt::NoContextMenu);
    // Qt no longer erases the background with this attribute, so paintEvent has to cover the whole
    // widget. Both of its paths fill rect() before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(420, 320);
}

// Drops the old buffer and allocates one for the document's current video. Without a video or
// enough memory the buffer stays null, and DrawFrame then leaves only the background under the
// grid and zones.
void CVideoWnd::Attach(CZoneEditorDlg* dlg)
{
    m_dlg = dlg;
    m_frameBuffer.reset();
    m_frameBufferSize = 0;
    const CVidarraDoc* doc = dlg ? dlg->m_doc : nullptr;
    if (!doc || doc->m_videoInfo.dibSize <= 0)
        return;
    // With nothrow a failed allocation gives null instead of an exception, so the editor still
    // opens. The trailing parentheses zero the bytes, so no random pixels show before the first
    // decode.
    m_frameBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(doc->m_videoInfo.dibSize)]());
    if (m_frameBuffer) {
        // Size and dimensions are stored together with the buffer they describe. DrawFrame
        // compares this size with the reader's before it decodes.
        m_frameBufferSize = doc->m_videoInfo.dibSize;
        m_width = doc->m_videoInfo.width;
        m_height = doc->m_videoInfo.height;
    }
}

void CVideoWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The cursor follows the entry mode only when the pane repaints, so code that starts or ends
    // entry has to call update() or Refresh.
    setCursor(m_entry.Mode() != VEM_NONE ? Qt::CrossCursor : Qt::ArrowCursor);
    const ZoneWindowMapping m = Mapping();
    if (!m_dlg || !m.Valid()) {
        const CVidarraApp* app = GetVidarraApp();
        p.fillRect(rect(), ToQColor(app ? app->m_colors.Backgr : 0));
        return;
    }
    // The layers go from back to front: frame, grid, tail, zones. The polygons being edited
    // therefore stay visible over the rest.
    DrawFrame(p);
    if (m_dlg->m_showGrid && m_dlg->m_gridSpacing > 0)
        DrawGrid(p, m);
    if (m_dlg->m_showCompleteTail && m_dlg->m_coordinates)
        DrawCompleteTail(p, m);
    DrawZones(p, m);
}

void CVideoWnd::DrawFrame(QPainter& p)
{
    const CVidarraApp* app = GetVidarraApp();
    const QColor backgr = ToQColor(app ? app->m_colors.Backgr : 0);
    p.fillRect(rect(), backgr);
    if (!m_frameBuffer || !app)
        return;
    // A video reopened at another size would be decoded past the buffer's end.
    if (TheAviReader().Info().dibSize == m_frameBufferSize)
        (void)DecodeAviFrame(app->GetCurrentFrame(), m_frameBuffer.get());
    // The image wraps the member buffer without copying it. If decoding was skipped because the
    // sizes differ, the picture decoded earlier is still in there and is drawn again.
    const QImage image = WrapDibImage(m_frameBuffer.get(), m_frameBufferSize, m_width, m_height);
    if (image.isNull())
        return;
    // Five pixels on each side stay in the background colour.
    const QRect target(5, 5, width() - 10, height() - 10);
    // The rows run bottom-up: drawn mirrored.
    p.save();
    // Turns the picture over within its own rectangle. In a pane 320 pixels high the target has
    // top 5 and height 310, so the shift is 320 and y becomes 320 - y: 5 goes to 315 and 315 to 5.
    p.translate(0, 2 * target.top() + target.height());
    p.scale(1, -1);
    p.drawImage(target, image);
    // Without the restore, the grid, tail and zones drawn next would be upside down as well.
    p.restore();
}

void CVideoWnd::DrawGrid(QPainter& p, const ZoneWindowMapping& m)
{
    const CVidarraApp* app = GetVidarraApp();
    p.setPen(QPen(ToQColor(app ? app->m_video.GridColor : 0x00C800), 1));
    // Used as a divisor below. paintEvent calls this method only with a spacing above 0.
    const int spacing = m_dlg->m_gridSpacing;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // With spacing 256 this draws x = 0, 256, 512 and 768. The right edge at 1024 is not part of
    // the loop and is added after it.
    for (int i = 0; i < 1024 / spacing; ++i) {
        m.ToWindow(i * spacing, 0, x0, y0);
        m.ToWindow(i * spacing, 768, x1, y1);
        p.drawLine(x0, y0, x1, y1);
    }
    // Rows are counted from the top edge down: spacing 256 gives y = 768, 512 and 256, and the
    // bottom edge at 0 is drawn last.
    for (int j = 0; j < 768 / spacing; ++j) {
        m.ToWindow(0, 768 - j * spacing, x0, y0);
        m.ToWindow(1024, 768 - j * spacing, x1, y1);
        p.drawLine(x0, y0, x1, y1);
    }
    m.ToWindow(1024, 0, x0, y0);
    m.ToWindow(1024, 768, x1, y1);
    p.drawLine(x0, y0, x1, y1);
    m.ToWindow(0, 0, x0, y0);
    m.ToWindow(1024, 0, x1, y1);
    p.drawLine(x0, y0, x1, y1);
}

void CVideoWnd::DrawCompleteTail(QPainter& p, const ZoneWindowMapping& m)
{
    const CMarker* c = m_dlg->m_coordinates;
    // Uses the shortest of the three lists, so no index runs past the end when their lengths
    // differ.
    const size_t n = std::min({c->m_startTimes.size(), c->m_values1.size(), c->m_values2.size()});
    QPolygon line;
    line.reserve(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) {
        int x = 0, y = 0;
        m.ToWindow(c->m_values1[i], c->m_values2[i], x, y);
        line << QPoint(x, y);
    }
    p.setPen(QPen(ToQColor(c->m_color), 1));
    p.drawPolyline(line);
}

void CVideoWnd::DrawZone(QPainter& p, const ZoneWindowMapping& m, const CMarker& zone)
{
    const std::vector<LevelPoint>& points = zone.m_levelDefinition;
    // A single vertex has no edge to draw, so it shows nothing, not even the selection circle.
    if (points.size() < 2)
        return;
    QPolygon line;
    for (const LevelPoint& pt : points) {
        int x = 0, y = 0;
        m.ToWindow(pt.x, pt.y, x, y);
        line << QPoint(x, y);
    }
    const QPen pen(ToQColor(zone.m_color), 2);
    p.setPen(pen);
    // drawPolyline adds no closing edge. The outline looks closed only when the last point repeats
    // the first.
    p.drawPolyline(line);
    const int v = m_dlg->m_selectedVertex;
    // The index is checked against this polygon, since the selected vertex is stored apart from
    // the points. The circle is 8 pixels wide and centred on the vertex.
    if (&zone == m_dlg->m_selectedZone && v >= 0 && v < line.size()) {
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(line[v].x() - 4, line[v].y() - 4, 8, 8));
        p.setBrush(Qt::NoBrush);
    }
}

void CVideoWnd::DrawZones(QPainter& p, const ZoneWindowMapping& m)
{
    if (m_dlg->m_showAllZones) {
        // Zones are drawn in list order, so a later one can cover the selected one.
        for (const CMarker* z : m_dlg->m_zones)
            DrawZone(p, m, *z);
    } else if (m_dlg->m_selectedZone) {
        DrawZone(p, m, *m_dlg->m_selectedZone);
    }
}

void CVideoWnd::mouseMoveEvent(QMouseEvent* e)
{
    const ZoneWindowMapping m = Mapping();
    if (!m_dlg || !m.Valid())
        return;
    const LevelPoint at = m.ToTracking(e->position().toPoint().x(), e->position().toPoint().y());
    m_dlg->ShowMouseCoordinates(at.x, at.y);
    std::vector<LevelPoint>* points = m_dlg->SelectedPolygon();
    // Refresh rebuilds both tables, so it runs only when Move reports true and not on each mouse
    // move. The coordinate readout above is updated either way.
    if (points && m_entry.Move(*points, at))
        m_dlg->Refresh();
}

void CVideoWnd::mouseReleaseEvent(QMouseEvent* e)
{
    const ZoneWindowMapping m = Mapping();
    std::vector<LevelPoint>* points = m_dlg ? m_dlg->SelectedPolygon() : nullptr;
    // Outside entry mode a click on the picture does nothing; vertices are selected in the table.
    if (!m.Valid() || !points || m_entry.Mode() == VEM_NONE)
        return;
    if (e->button() == Qt::LeftButton) {
        const LevelPoint at = m.ToTracking(e->position().toPoint().x(), e->position().toPoint().y());
        const int selected = m_entry.LeftClick(*points, at);
        // A negative result leaves the selected vertex as it was.
        if (selected >= 0)
            m_dlg->m_selectedVertex = selected;
    } else if (e->button() == Qt::RightButton) {
        m_entry.RightClick(*points);
    }
    // Checked after both buttons because either click can finish the entry. EndVertexEntry then
    // removes the prompt from the status line.
    if (m_entry.Mode() == VEM_NONE)
        m_dlg->EndVertexEntry();
    m_dlg->Refresh();
}

void CVideoWnd::leaveEvent(QEvent*)
{
    if (m_dlg)
        m_dlg->ClearMouseCoordinates();
}

// ---------------------------------------------------------------------------------------------
// Dialog

CZoneEditorDlg::CZoneEditorDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    // Only builds and connects the controls, with the tables on the left and the picture and
    // options on the right. No marker is read before OnInitDialog.
    setWindowTitle(QStringLiteral("Zones Editor"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    layout->addLayout(left, 0);
    layout->addLayout(right, 1);

    auto* coordsRow = new QHBoxLayout;
    m_coordinatesList = new QComboBox(this);
    coordsRow->addWidget(new QLabel(QStringLiteral("Coordinates Marker to use :"), this));
    coordsRow->addWidget(m_coordinatesList, 1);
    left->addLayout(coordsRow);
    auto* generateRow = new QHBoxLayout;
    m_generateAll = new QPushButton(QStringLiteral("Generate All"), this);
    m_generateSelected = new QPushButton(QStringLiteral("Generate Selected"), this);
    generateRow->addWidget(m_generateAll);
    generateRow->addWidget(m_generateSelected);
    left->addLayout(generateRow);

    auto* zonesBox = new QGroupBox(QStringLiteral("Zone Intervals"), this);
    auto* zonesLayout = new QVBoxLayout(zonesBox);
    m_zonesGrid = new QTableWidget(0, 2, zonesBox);
    m_zonesGrid->setHorizontalHeaderLabels({QStringLiteral("Zone Interval Marker"), QStringLiteral("Color")});
    m_zonesGrid->verticalHeader()->setDefaultSectionSize(22);
    m_zonesGrid->setColumnWidth(0, 160);
    m_zonesGrid->setColumnWidth(1, 50);
    m_zonesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_zonesGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_zonesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    zonesLayout->addWidget(m_zonesGrid);
    auto* zoneButtons = new QHBoxLayout;
    m_addZone = new QPushButton(QStringLiteral("Add..."), zonesBox);
    m_deleteZone = new QPushButton(QStringLiteral("Delete"), zonesBox);
    zoneButtons->addWidget(m_addZone);
    zoneButtons->addWidget(m_deleteZone);
    zonesLayout->addLayout(zoneButtons);
    left->addWidget(zonesBox, 1);

    auto* vertexBox = new QGroupBox(QStringLiteral("Coordinates of the Selected Zone"), this);
    auto* vertexLayout = new QVBoxLayout(vertexBox);
    m_vertexGrid = new QTableWidget(0, 2, vertexBox);
    m_vertexGrid->setHorizontalHeaderLabels({QStringLiteral("X"), QStringLiteral("Y")});
    m_vertexGrid->verticalHeader()->setDefaultSectionSize(22);
    m_vertexGrid->setColumnWidth(0, 75);
    m_vertexGrid->setColumnWidth(1, 75);
    m_vertexGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double-click is left out of the edit triggers because it starts picking the vertex on the
    // picture, connected further down.
    m_vertexGrid->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Typed text is handed to OnVertexCellTyped. The table does not take ownership of a delegate,
    // so the table is passed as its parent to get it deleted.
    m_vertexGrid->setItemDelegate(new CCheckedCellDelegate(
        [this](int row, int column, const QString& text) { return OnVertexCellTyped(row, column, text); },
        m_vertexGrid));
    vertexLayout->addWidget(m_vertexGrid);
    auto* vertexButtons = new QHBoxLayout;
    m_clear = new QPushButton(QStringLiteral("Clear"), vertexBox);
    m_addVertex = new QPushButton(QStringLiteral("Add"), vertexBox);
    m_editVertex = new QPushButton(QStringLiteral("Edit"), vertexBox);
    m_deleteVertex = new QPushButton(QStringLiteral("Delete"), vertexBox);
    for (QPushButton* b : {m_clear, m_addVertex, m_editVertex, m_deleteVertex})
        vertexButtons->addWidget(b);
    vertexLayout->addLayout(vertexButtons);
    left->addWidget(vertexBox, 1);

    m_video = new CVideoWnd(this);
    right->addWidget(m_video, 1);
    m_status = new QLineEdit(this);
    m_status->setReadOnly(true);
    right->addWidget(m_status);
    auto* options = new QGridLayout;
    m_gridCheck = new QCheckBox(QStringLiteral("Show Grid every"), this);
    m_spacing = new QLineEdit(this);
    m_spacing->setMaximumWidth(60);
    m_tailCheck = new QCheckBox(QStringLiteral("Show Complete Tail"), this);
    m_showSelected = new QRadioButton(QStringLiteral("Show Selected Zone"), this);
    m_showAll = new QRadioButton(QStringLiteral("Show All Zones"), this);
    m_x = new QLineEdit(this);
    m_y = new QLineEdit(this);
    m_x->setReadOnly(true);
    m_y->setReadOnly(true);
    m_x->setMaximumWidth(60);
    m_y->setMaximumWidth(60);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    options->addWidget(m_gridCheck, 0, 0);
    options->addWidget(m_spacing, 0, 1);
    options->addWidget(m_tailCheck, 0, 2);
    options->addWidget(m_showSelected, 1, 0);
    options->addWidget(m_showAll, 1, 2);
    options->addWidget(new QLabel(QStringLiteral("Coordinates :  X "), this), 2, 0, Qt::AlignRight);
    options->addWidget(m_x, 2, 1);
    auto* yRow = new QHBoxLayout;
    yRow->addWidget(new QLabel(QStringLiteral("Y :"), this));
    yRow->addWidget(m_y);
    yRow->addStretch(1);
    options->addLayout(yRow, 2, 2);
    options->addWidget(m_done, 2, 3);
    right->addLayout(options);

    connect(m_coordinatesList, &QComboBox::currentIndexChanged, this, &CZoneEditorDlg::OnCoordinatesChanged);
    connect(m_generateAll, &QPushButton::clicked, this, &CZoneEditorDlg::OnGenerateAll);
    connect(m_generateSelected, &QPushButton::clicked, this, &CZoneEditorDlg::OnGenerateSelected);
    connect(m_addZone, &QPushButton::clicked, this, &CZoneEditorDlg::OnAddZone);
    connect(m_deleteZone, &QPushButton::clicked, this, &CZoneEditorDlg::OnDeleteZone);
    connect(m_clear, &QPushButton::clicked, this, &CZoneEditorDlg::OnClear);
    connect(m_addVertex, &QPushButton::clicked, this, &CZoneEditorDlg::OnAddVertex);
    connect(m_editVertex, &QPushButton::clicked, this, &CZoneEditorDlg::OnEditVertex);
    connect(m_deleteVertex, &QPushButton::clicked, this, &CZoneEditorDlg::OnDeleteVertex);
    connect(m_done, &QPushButton::clicked, this, &CZoneEditorDlg::OnDone);
    connect(m_zonesGrid, &QTableWidget::cellClicked, this, &CZoneEditorDlg::OnZoneCellClicked);
    connect(m_vertexGrid, &QTableWidget::cellClicked, this, [this](int row, int) {
        SelectVertex(row);
        // The refresh is queued because it replaces the table items while the table is still
        // handling this click.
        QueueRefresh();
    });
    connect(m_vertexGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        SelectVertex(row);
        OnEditVertex();
    });
    // clicked is emitted for the user's clicks but not for setChecked. With toggled, OnInitDialog
    // setting the first box would run ReadOptions and overwrite m_showCompleteTail from a box that
    // is not set yet.
    for (QCheckBox* c : {m_gridCheck, m_tailCheck})
        connect(c, &QCheckBox::clicked, this, [this] {
            ReadOptions();
            m_video->update();
        });
    // textEdited likewise ignores setText, so filling in the initial spacing does not come back
    // through here.
    connect(m_spacing, &QLineEdit::textEdited, this, [this] {
        ReadOptions();
        m_video->update();
    });
    for (QRadioButton* r : {m_showSelected, m_showAll})
        connect(r, &QRadioButton::clicked, this, [this] {
            ReadOptions();
            Refresh();
        });
    resize(1000, 560);
}

void CZoneEditorDlg::OnInitDialog()
{
    const CVidarraApp* app = GetVidarraApp();
    // The Options page allows spacings the spacing box refuses.
    m_gridSpacing = std::clamp(app ? app->m_video.GridSpacing : 32, 2, 512);
    // Filling the list changes its current index, which would run OnCoordinatesChanged while the
    // markers are still being loaded.
    const QSignalBlocker block(m_coordinatesList);
    EditorMarkers markers = ListEditorMarkers(m_doc, MT_COORDINATES, MT_ZONE_INTERVAL, m_coordinatesList);
    m_zones = std::move(markers.intervals);
    m_coordinates = markers.source;
    m_selectedZone = markers.selected;
    // The first change after opening gets an undo step of its own.
    m_undoSaved = false;
    m_video->Attach(this);
    m_gridCheck->setChecked(m_showGrid);
    m_spacing->setText(QString::number(m_gridSpacing));
    m_tailCheck->setChecked(m_showCompleteTail);
    (m_showAllZones ? m_showAll : m_showSelected)->setChecked(true);
    Refresh();
}

// Returns a pointer into the selected marker, so writing through it edits the document directly.
// It is null without a selected zone and must not be kept across a change of selection or a
// delete.
std::vector<LevelPoint>* CZoneEditorDlg::SelectedPolygon()
{
    return m_selectedZone ? &m_selectedZone->m_levelDefinition : nullptr;
}

// Typing 100 passes through 1, which is refused and keeps the old spacing, then 10 and 100, which
// both take effect at once.
void CZoneEditorDlg::ReadOptions()
{
    m_showGrid = m_gridCheck->isChecked();
    m_showCompleteTail = m_tailCheck->isChecked();
    m_showAllZones = m_showAll->isChecked();
    // The spacing keeps its last good value while the text is out of range.
    if (const std::optional<long long> v = ReadInteger(m_spacing->text(), 2, 512))
        m_gridSpacing = static_cast<int>(*v);
}

void CZoneEditorDlg::FillZonesGrid()
{
    // Updates are held back so the table repaints once and not after each cell.
    m_zonesGrid->setUpdatesEnabled(false);
    m_zonesGrid->setRowCount(static_cast<int>(m_zones.size()));
    for (size_t i = 0; i < m_zones.size(); ++i) {
        const int row = static_cast<int>(i);
        const bool selected = m_zones[i] == m_selectedZone;
        // The table owns its items and deletes the one being replaced, so filling it repeatedly
        // leaks nothing.
        m_zonesGrid->setVerticalHeaderItem(row, new QTableWidgetItem(EditorRowHeader(row + 1, selected)));
        m_zonesGrid->setItem(row, 0, StaticItem(QString::fromStdString(m_zones[i]->m_name)));
        m_zonesGrid->setItem(row, 1, MarkerColorItem(m_zones[i]->m_color));
        if (selected)
            m_zonesGrid->selectRow(row);
    }
    m_zonesGrid->setUpdatesEnabled(true);
}

// The row number is the vertex index. SelectVertex and OnVertexCellTyped rely on this, so the rows
// must not be sorted or filtered.
void CZoneEditorDlg::FillVertexGrid()
{
    const std::vector<LevelPoint>* points = SelectedPolygon();
    const int n = points ? static_cast<int>(points->size()) : 0;
    m_vertexGrid->setUpdatesEnabled(false);
    m_vertexGrid->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        const LevelPoint& p = (*points)[static_cast<size_t>(r)];
        m_vertexGrid->setVerticalHeaderItem(
            r, new QTableWidgetItem(EditorRowHeader(r + 1, r == m_selectedVertex)));
        m_vertexGrid->setItem(r, 0, new QTableWidgetItem(QString::number(p.x)));
        m_vertexGrid->setItem(r, 1, new QTableWidgetItem(QString::number(p.y)));
    }
    m_vertexGrid->setUpdatesEnabled(true);
}

// Brings the tables, buttons and picture in line with the markers and the selection, without
// changing either. It has to follow any change to a polygon or a selection.
void CZoneEditorDlg::Refresh()
{
    FillVertexGrid();
    FillZonesGrid();
    m_video->update();
    // The handlers test these conditions again, because some are also reached without the button:
    // a double-click on a vertex row calls OnEditVertex.
    m_generateAll->setEnabled(m_coordinates && !m_zones.empty());
    m_generateSelected->setEnabled(m_coordinates && m_selectedZone);
    m_deleteZone->setEnabled(m_selectedZone != nullptr);
    const std::vector<LevelPoint>* points = SelectedPolygon();
    const bool vertex =
        points && m_selectedVertex >= 0 && static_cast<size_t>(m_selectedVertex) < points->size();
    m_editVertex->setEnabled(vertex);
    m_deleteVertex->setEnabled(vertex);
    m_clear->setEnabled(m_selectedZone != nullptr);
    m_addVertex->setEnabled(m_selectedZone != nullptr);
}

// Runs Refresh from the event loop, after the current table handler has returned, so no cell is
// replaced while the table is still using it.
void CZoneEditorDlg::QueueRefresh()
{
    QMetaObject::invokeMethod(this, &CZoneEditorDlg::Refresh, Qt::QueuedConnection);
}

// Saves the zone before its first change and then stays quiet until SelectZone or OnInitDialog
// resets the flag. Moving three vertices in a row is therefore one undo step. It has to be called
// before the change, or the step would hold the new points.
void CZoneEditorDlg::SaveUndoOnce()
{
    if (!m_undoSaved && m_doc && m_selectedZone) {
        m_doc->SaveUndoStep(UK_EDIT_MARKER, m_selectedZone);
        m_undoSaved = true;
    }
}

void CZoneEditorDlg::CloseSelectedZone()
{
    if (std::vector<LevelPoint>* points = SelectedPolygon()) {
        ZoneVertexEntry& entry = m_video->Entry();
        // Set before the call because Close gets the polygon by reference and may change it.
        entry.beforeChange = [this] { SaveUndoOnce(); };
        entry.Close(*points);
    }
    EndVertexEntry();
}

// An index outside the list is ignored and the current zone stays selected. Choosing the same zone
// again keeps its selected vertex but lets the next change start a new undo step.
void CZoneEditorDlg::SelectZone(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_zones.size())
        return;
    // Entry ends first, since it works on the polygon of the zone that is about to be left.
    EndVertexEntry();
    if (m_zones[static_cast<size_t>(index)] != m_selectedZone) {
        m_selectedZone = m_zones[static_cast<size_t>(index)];
        // The old index belonged to the other zone's polygon.
        m_selectedVertex = -1;
    }
    m_undoSaved = false;
}

void CZoneEditorDlg::SelectVertex(int index)
{
    const std::vector<LevelPoint>* points = SelectedPolygon();
    // Any index outside the polygon becomes -1, which means no vertex is selected.
    m_selectedVertex = points && index >= 0 && static_cast<size_t>(index) < points->size() ? index : -1;
}

// Stops the entry without calling Close on the polygon, which CloseSelectedZone does first. It
// also clears the status line, so a caller that has a message to show must set it afterwards.
void CZoneEditorDlg::EndVertexEntry()
{
    m_video->Entry().End();
    m_status->clear();
    m_video->update();
}

void CZoneEditorDlg::ShowMouseCoordinates(int x, int y)
{
    m_x->setText(QString::number(x));
    m_y->setText(QString::number(y));
}

void CZoneEditorDlg::ClearMouseCoordinates()
{
    m_x->clear();
    m_y->clear();
}

void CZoneEditorDlg::OnCoordinatesChanged(int index)
{
    EndVertexEntry();
    // An empty list reports index -1, which gives no marker and disables both Generate buttons.
    // The items hold the markers as void pointers, so what is stored there must be exactly a
    // CMarker pointer.
    m_coordinates =
        index >= 0 ? static_cast<CMarker*>(m_coordinatesList->itemData(index).value<void*>()) : nullptr;
    Refresh();
}

void CZoneEditorDlg::OnGenerateAll()
{
    if (!m_doc || !m_coordinates)
        return;
    // Override cursors are stacked, so each one set needs its restore before the method returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int total = 0;
    for (CMarker* z : m_zones)
        total += GenerateZoneIntervals(*m_doc, *z, *m_coordinates);
    QApplication::restoreOverrideCursor();
    char text[96];
    std::snprintf(text, sizeof text, "Created %d Zone Interval Occurrences", total);
    // Refresh leaves the status line alone, so this message stays visible.
    m_status->setText(QString::fromLatin1(text));
    Refresh();
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
}

void CZoneEditorDlg::OnGenerateSelected()
{
    if (!m_doc || !m_coordinates || !m_selectedZone)
        return;
    // Generate Selected stops with a message when the zone has no points, whereas Generate All
    // passes such zones on with the others.
    if (m_selectedZone->m_levelDefinition.empty()) {
        platform::AppMessage("No zone is defined for the selected Zone Interval Marker.");
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int n = GenerateZoneIntervals(*m_doc, *m_selectedZone, *m_coordinates);
    QApplication::restoreOverrideCursor();
    char text[96];
    std::snprintf(text, sizeof text, "Created %d Zone Interval Occurrences", n);
    m_status->setText(QString::fromLatin1(text));
    Refresh();
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
}

void CZoneEditorDlg::OnAddZone()
{
    if (!m_doc)
        return;
    EndVertexEntry();
    char name[64];
    // With two zones in the list the suggested name is "Inside Zone #3".
    std::snprintf(name, sizeof name, "Inside Zone #%d", static_cast<int>(m_zones.size()) + 1);
    CMarker* added = AddMarkerByDialog(*m_doc, std::make_unique<CMarker>(name, MT_ZONE_INTERVAL));
    // Without a new marker the list and the selection stay as they were.
    if (!added)
        return;
    m_zones.push_back(added);
    // The new zone has to be selected before OnAddVertex, which starts drawing on the selected
    // polygon.
    SelectZone(static_cast<int>(m_zones.size()) - 1);
    FillZonesGrid();
    OnAddVertex();
}

void CZoneEditorDlg::OnDeleteZone()
{
    if (!m_selectedZone) {
        platform::AppMessage("Select a Zone/Interval first");
        return;
    }
    const auto it = std::find(m_zones.begin(), m_zones.end(), m_selectedZone);
    if (it == m_zones.end() || !m_doc)
        return;
    // The question comes before anything is changed, so refusing it leaves the entry and the
    // selection untouched.
    if (!ConfirmMarkerDelete())
        return;
    EndVertexEntry();
    CMarker* doomed = m_selectedZone;
    // Out of our list first: the document frees the marker.
    m_zones.erase(it);
    // The selection is dropped before the delete too. A repaint or refresh during the delete then
    // finds no pointer to the freed marker.
    m_selectedZone = nullptr;
    m_selectedVertex = -1;
    m_doc->DeleteMarker(doomed, true);
    Refresh();
}

void CZoneEditorDlg::OnClear()
{
    std::vector<LevelPoint>* points = SelectedPolygon();
    if (!points)
        return;
    EndVertexEntry();
    // The undo step is taken while the old points are still there.
    SaveUndoOnce();
    points->clear();
    m_selectedVertex = -1;
    Refresh();
}

void CZoneEditorDlg::OnAddVertex()
{
    std::vector<LevelPoint>* points = SelectedPolygon();
    if (!points)
        return;
    ReadOptions();
    m_status->setText(QStringLiteral("Left-Click on the view to add a new coordinate; Right-Click to end"));
    ZoneVertexEntry& entry = m_video->Entry();
    // Set before StartAdding, which receives the polygon itself, so an undo step can be saved
    // ahead of any change made there.
    entry.beforeChange = [this] { SaveUndoOnce(); };
    m_selectedVertex = entry.StartAdding(*points);
    Refresh();
}

void CZoneEditorDlg::OnEditVertex()
{
    std::vector<LevelPoint>* points = SelectedPolygon();
    if (!points)
        return;
    ReadOptions();
    ZoneVertexEntry& entry = m_video->Entry();
    entry.beforeChange = [this] { SaveUndoOnce(); };
    // When no editing starts, the method leaves before the prompt is shown.
    if (!entry.StartEditing(*points, m_selectedVertex))
        return;
    m_status->setText(
        QStringLiteral("Left-Click on the view to enter the new coordinate, right-click to cancel"));
    Refresh();
}

void CZoneEditorDlg::OnDeleteVertex()
{
    std::vector<LevelPoint>* points = SelectedPolygon();
    if (!points || m_selectedVertex < 0 || static_cast<size_t>(m_selectedVertex) >= points->size())
        return;
    EndVertexEntry();
    SaveUndoOnce();
    points->erase(points->begin() + m_selectedVertex);
    // Selects the last remaining vertex: deleting one of four selects index 2, and deleting the
    // only one gives -1. Pressing Delete repeatedly removes the rest from the end.
    m_selectedVertex = static_cast<int>(points->size()) - 1;
    Refresh();
}

void CZoneEditorDlg::OnZoneCellClicked(int row, int column)
{
    // The row is selected first, so a click in the color column changes the zone that was clicked.
    SelectZone(row);
    if (column == 1 && m_selectedZone && m_doc && ChooseMarkerColor(*m_doc, *m_selectedZone))
        BroadcastHint(HINT_DISPLAY_OPTIONS_CHANGED);
    QueueRefresh();
}

// Returns false only for text that is not a number in range, after telling the user. A row without
// a vertex returns true and changes nothing.
bool CZoneEditorDlg::OnVertexCellTyped(int row, int column, const QString& text)
{
    std::vector<LevelPoint>* points = SelectedPolygon();
    if (!m_doc || !points || row < 0 || static_cast<size_t>(row) >= points->size())
        return true;
    // Both limits are included: x may be 1024 and y may be 768, the full tracking space.
    const long long top = column == 0 ? 1024 : 768;
    const std::optional<long long> v = ReadInteger(text, 0, top);
    if (!v) {
        platform::AppMessage(column == 0 ? "X: Please enter a number between 0 and 1024"
                                         : "Y: Please enter a number between 0 and 768");
        return false;
    }
    SaveUndoOnce();
    // Works on a copy of the whole point, so the coordinate that was not typed keeps its value.
    LevelPoint p = (*points)[static_cast<size_t>(row)];
    (column == 0 ? p.x : p.y) = static_cast<int32_t>(*v);
    SetZoneVertex(*points, row, p);
    QueueRefresh();
    return true;
}

void CZoneEditorDlg::OnDone()
{
    // The polygon is finished while the zone is still selected, before the dialog closes.
    CloseSelectedZone();
    accept();
}

// Escape and the window's close button end here. Edits are kept just as with Done; nothing is
// rolled back, and going back is left to the saved undo step.
void CZoneEditorDlg::reject()
{
    CloseSelectedZone();
    QDialog::reject();
}
