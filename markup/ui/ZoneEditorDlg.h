#pragma once
// The zones editor: zones drawn over the current video frame, one polygon for each Zone Interval
// marker, and zone-interval occurrences generated from a Coordinates marker. The geometry and
// the vertex entry are plain code (markup/model/ZoneGeometry.h); these widgets forward to it.

#include "markup/model/ZoneGeometry.h"

#include <QDialog>
#include <QWidget>

#include <memory>
#include <vector>

class CMarker;
class CVidarraDoc;
class CZoneEditorDlg;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The drawing: the current frame, the grid, the complete tail and the zones.
class CVideoWnd : public QWidget {
    Q_OBJECT
public:
    explicit CVideoWnd(QWidget* parent = nullptr);
    void Attach(CZoneEditorDlg* dlg);
    ZoneVertexEntry& Entry() { return m_entry; }
    ZoneWindowMapping Mapping() const { return ZoneWindowMapping(width(), height()); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void DrawFrame(QPainter& p);
    void DrawGrid(QPainter& p, const ZoneWindowMapping& m);
    void DrawCompleteTail(QPainter& p, const ZoneWindowMapping& m);
    void DrawZone(QPainter& p, const ZoneWindowMapping& m, const CMarker& zone);
    void DrawZones(QPainter& p, const ZoneWindowMapping& m);

    CZoneEditorDlg* m_dlg = nullptr;
    ZoneVertexEntry m_entry;
    std::unique_ptr<uint8_t[]> m_frameBuffer;
    int64_t m_frameBufferSize = 0;
    int m_width = 0;
    int m_height = 0;
};

class CZoneEditorDlg : public QDialog {
    Q_OBJECT
public:
    CZoneEditorDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void Refresh();
    // Refresh from the event loop, for callers inside a grid's own signals.
    void QueueRefresh();
    void SaveUndoOnce();
    void CloseSelectedZone();
    void SelectZone(int index);
    void SelectVertex(int index);
    void EndVertexEntry();
    void ShowMouseCoordinates(int x, int y);
    void ClearMouseCoordinates();

    void OnCoordinatesChanged(int index);
    void OnGenerateAll();
    void OnGenerateSelected();
    void OnAddZone();
    void OnDeleteZone();
    void OnClear();
    void OnAddVertex();
    void OnEditVertex();
    void OnDeleteVertex();
    void OnZoneCellClicked(int row, int column);
    bool OnVertexCellTyped(int row, int column, const QString& text);
    void OnDone();
    void reject() override;

    std::vector<LevelPoint>* SelectedPolygon();

    CVidarraDoc* m_doc;
    std::vector<CMarker*> m_zones;
    CMarker* m_coordinates = nullptr;
    CMarker* m_selectedZone = nullptr;
    int m_selectedVertex = -1;
    bool m_showGrid = false;
    int m_gridSpacing = 32;
    bool m_showCompleteTail = false;
    bool m_showAllZones = false;
    bool m_undoSaved = false;

    QComboBox* m_coordinatesList;
    QTableWidget* m_zonesGrid;
    QTableWidget* m_vertexGrid;
    CVideoWnd* m_video;
    QLineEdit* m_status;
    QLineEdit* m_x;
    QLineEdit* m_y;
    QCheckBox* m_gridCheck;
    QLineEdit* m_spacing;
    QCheckBox* m_tailCheck;
    QRadioButton* m_showSelected;
    QRadioButton* m_showAll;
    QPushButton* m_generateAll;
    QPushButton* m_generateSelected;
    QPushButton* m_addZone;
    QPushButton* m_deleteZone;
    QPushButton* m_clear;
    QPushButton* m_addVertex;
    QPushButton* m_editVertex;
    QPushButton* m_deleteVertex;
    QPushButton* m_done;

private:
    void FillZonesGrid();
    void FillVertexGrid();
    void ReadOptions();
};
