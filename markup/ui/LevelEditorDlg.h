#pragma once
// The levels editor: Level Interval markers listed with their levels, senses and operator,
// the chosen Scalar marker drawn over the whole recording with the selected marker's level
// lines (dragged with the mouse), and level-interval occurrences generated from it.

#include "markup/model/LevelIntervals.h"

#include <QDialog>
#include <QWidget>

#include <vector>

class CLevelEditorDlg;
class CMarker;
class CVidarraDoc;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CThreshWnd : public QWidget {
    Q_OBJECT
public:
    explicit CThreshWnd(CLevelEditorDlg* dlg, QWidget* parent = nullptr);
    void ComputeScale();
    // The pixel row of a level, limited to the drawing.
    int LevelToY(int level) const;
    // The level at a pixel row, limited to the typed range.
    int16_t YToLevel(int y) const;
    int Dragging() const { return m_drag; }
    const LevelScale& Scale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void DrawLevel(QPainter& p, int level, int sense, const QString& label, const QColor& color);
    bool Near(int y, int level) const;
    void SetDraggedLevel(int16_t v);

    CLevelEditorDlg* m_dlg;
    LevelScale m_scale;
    int m_drag = 0;  // 0 none, 1 level 1, 2 level 2
};

class CLevelEditorDlg : public QDialog {
    Q_OBJECT
public:
    CLevelEditorDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void Refresh();
    void QueueRefresh();
    void SelectRow(int row);
    // One undo step per selected marker for drags and centring.
    void RecordUndoOnce();

    void OnScalarChanged(int index);
    void OnAdd();
    void OnDelete();
    void OnGenerateSelected();
    void OnGenerateAll();
    void OnCenter(int level);
    void OnCellClicked(int row, int column);
    bool OnCellTyped(int row, int column, const QString& text);
    void OnComboChosen(int row, int column, int index);

    CVidarraDoc* m_doc;
    std::vector<CMarker*> m_levels;
    CMarker* m_scalar = nullptr;
    CMarker* m_selected = nullptr;
    bool m_undoRecorded = false;

    QComboBox* m_scalarList;
    QTableWidget* m_grid;
    CThreshWnd* m_drawing;
    QLineEdit* m_value;
    QPushButton* m_generateAll;
    QPushButton* m_generateSelected;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_center1;
    QPushButton* m_center2;
    QPushButton* m_done;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillGrid();
    int CellWidgetRow(const QWidget* box, int column) const;
};
