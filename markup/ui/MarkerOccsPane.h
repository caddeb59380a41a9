#pragma once
// Marker Occurrences panes: the occurrences of one marker (the selected one, or one pinned by
// name), a row an occurrence. The model computes each cell when the grid asks, so a marker
// with one occurrence per video frame opens at once.

#include "framework/widgets/ZentPane.h"
#include "markup/ui/ZqxGridView.h"

#include <QDialog>

#include <string>

class CMarker;
class CMarkerOccsPane;
class QCheckBox;
class QComboBox;
class QRadioButton;

inline constexpr int ID_MARKER_OCCS_PANE = 33209;
inline constexpr int IDR_MARKER_OCCS_MENU = 208;

enum MarkerOccsViewCommand : int {
    ID_OCCS_GO_TO_SELECTED = 33309,
    ID_OCCS_ADD_NEW = 33241,
    ID_OCCS_EDIT_SELECTED = 33239,
    ID_OCCS_DELETE_SELECTED = 33214,
    ID_OCCS_DELETE_HIGHLIGHTED = 33298,
    ID_OCCS_SHOW_DECIMAL = 33294,
    ID_OCCS_SHOW_HEX = 33292,
    ID_OCCS_SHOW_TRACKING_WORD = 33291,
    ID_OCCS_PROPERTIES = 33108,
};

class CMarkerOccsView;

class CMarkerOccsModel : public CZqxGridModel {
    Q_OBJECT
public:
    explicit CMarkerOccsModel(CMarkerOccsView* view);
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The shape changes through these so the view's selection follows.
    void Reset(int rows, int columns);
    void SetRowCount(int rows);
    int Rows() const { return m_rows; }

protected:
    QString HeaderText(int section, Qt::Orientation orientation) const override;

private:
    CMarkerOccsView* m_view;
    int m_columns = 1;
};

class CMarkerOccsView : public CZqxGridView {
    Q_OBJECT
public:
    explicit CMarkerOccsView(QWidget* parent = nullptr);
    static const CZentViewClass ViewClass;

    void OnInitialUpdate() override;
    void OnUpdate(CZentView* sender, int hint, intptr_t extra) override;

    void SetPane(CMarkerOccsPane* pane) { m_pane = pane; }
    // The selected marker when following, else the marker of the stored name; may be none.
    CMarker* GetDisplayedMarker() const;
    void Rebuild();
    void RefreshRows();
    void ScrollToSelectedOccurrence();
    void SetDisplayedMarkerByName(const std::string& name);
    // What OK of the properties dialog hands over.
    void ApplyProperties(bool follow, const std::string& name, int format);

    // Cell and header texts, grid rows and columns (1-based).
    QString CellText(int row, int col) const;
    QString RowHeaderText(int row) const;
    QString ColumnHeaderText(int col) const;

    // Context-menu commands.
    void OnGoToSelectedOccurrenceTime();
    void OnAddNewOccurrence();
    void OnEditSelectedOccurrence();
    void OnDeleteSelectedOccurrence();
    void OnDeleteHighlightedOccurrences();
    void OnProperties();

    bool GetFollowSelection() const { return m_followSelection; }
    const std::string& GetMarkerName() const { return m_markerName; }
    int GetValueFormat() const { return m_valueFormat; }
    void SetValueFormat(int format);
    QString GetTitle() const;
    CMarkerOccsModel* Model() const { return m_model; }

protected:
    std::vector<GridMenuItem> MenuItems() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void SelectClickedRow(const QPoint& pos);
    void UpdateTitle();
    void ApplyColumnWidths();

    CMarkerOccsModel* m_model;
    CMarkerOccsPane* m_pane = nullptr;
    int m_columnCount = 1;
    int m_rowCount = 0;
    std::string m_markerName;
    bool m_followSelection = true;
    bool m_clickSelection = false;
    int m_valueFormat = 0;
};

class CMarkerOccsPane : public CZentPane {
public:
    CMarkerOccsPane();
    QString GetTitle() const override { return m_title; }
    QSize GetDefaultSize() const override { return QSize(150, 500); }
    void SetClientWindow(QWidget* window) override;
    void SetTitle(const QString& title);

private:
    QString m_title = QStringLiteral("Marker Occurrences");
};

// Which marker a pane shows and how it shows Scalar values.
class CMarkerOccsViewPropsDlg : public QDialog {
    Q_OBJECT
public:
    CMarkerOccsViewPropsDlg(const std::vector<std::string>& markerNames, QWidget* parent = nullptr);
    // Fills the controls from the members.
    void UpdateControls();
    // OK: reads the controls back and closes.
    void accept() override;

    bool m_follow = true;
    std::string m_markerName;
    int m_format = 0;

    QCheckBox* m_useSelected;
    QComboBox* m_markers;
    QRadioButton* m_formats[3];
};
