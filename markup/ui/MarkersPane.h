#pragma once
// The Markers pane: every marker of the project in a grid (name, type, count, key, show flag,
// display colour), where the current marker is chosen and the marker commands are reached.

#include "framework/widgets/ZentPane.h"
#include "markup/ui/ZqxGridView.h"

#include <string>

class CMarker;

inline constexpr int ID_MARKERS_PANE = 33208;
inline constexpr int IDR_MARKERS_MENU = 201;

enum MarkersViewCommand : int {
    ID_MARKERS_DEFINE_NEW = 33165,
    ID_MARKERS_EDIT_SELECTED = 33174,
    ID_MARKERS_DELETE_SELECTED = 33166,
    ID_MARKERS_DELETE_HIGHLIGHTED = 33306,
    ID_MARKERS_DELETE_ALL_OCCURRENCES = 33176,
    ID_MARKERS_COPY_SELECTED = 33271,
    ID_MARKERS_SET_AS_TOP_ROW = 33027,
    ID_MARKERS_RANDOMIZE_COLORS = 33066,
};

// Grid columns (column 0 is the row header).
enum MarkersColumn : int {
    MC_NAME = 1,
    MC_TYPE = 2,
    MC_COUNT = 3,
    MC_KEY = 4,
    MC_SHOW = 5,
    MC_COLOR = 6,
};

// The name of a virtual key as the key table names it; "-" for no key (0).
QString MarkerKeyName(int vk);

class CMarkersView;

// Reads each cell from the document when the grid asks.
class CMarkersModel : public CZqxGridModel {
    Q_OBJECT
public:
    explicit CMarkersModel(CMarkersView* view);
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Text of a grid cell as the grid holds it ("%d" of a toggled show flag until the refill).
    QString CellText(int row, int col) const;

protected:
    QString HeaderText(int section, Qt::Orientation orientation) const override;

private:
    CMarker* MarkerAt(int modelRow) const;
};

class CMarkersView : public CZqxGridView {
    Q_OBJECT
public:
    explicit CMarkersView(QWidget* parent = nullptr);
    static const CZentViewClass ViewClass;

    void OnInitialUpdate() override;
    void OnUpdate(CZentView* sender, int hint, intptr_t extra) override;
    void FillGrid();
    void OnModifyCell(int row, int col) override;
    // A click on a colour cell: the colour chooser for that row's marker.
    void OnColorCellClicked(int row);

    // Context-menu commands.
    void OnDefineNewMarker();
    void OnEditSelectedMarker();
    void OnDeleteSelectedMarker();
    void OnDeleteHighlightedMarkers();
    void OnDeleteAllOccurrences();
    void OnCopySelectedMarker();
    void OnSetAsTopRow();
    void OnRandomizeColors();

    CMarkersModel* Model() const { return m_model; }

protected:
    std::vector<GridMenuItem> MenuItems() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void SelectClickedRow(const QPoint& pos);
    CMarkersModel* m_model;
};

class CMarkersPane : public CZentPane {
public:
    CMarkersPane();
    QString GetTitle() const override { return QStringLiteral("Markers"); }
    QSize GetDefaultSize() const override { return QSize(300, 250); }
};
