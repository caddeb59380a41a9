/*
 * Declares a widget that paints one marker's value, the pane that carries its title, and the
 * dialog that edits its settings. The settings travel as one ScalarViewProperties: GetProperties
 * returns a copy, the dialog keeps its own in m_values, and ApplyProperties takes a set back into
 * the view. The view also keeps the value, the range and the displayed bounds as separate members
 * with read-only accessors.
 */
#pragma once
// The scalar pane: the current value of one Scalar marker as an arrow along a bar whose range
// grows with the values met, the levels of shown Level Interval markers across it, and entry of
// a value by clicking on the bar.

#include "framework/widgets/ZentPane.h"
#include "markup/model/ScalarRange.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CMarker;
class CScalarPane;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QRadioButton;

inline constexpr int ID_SCALAR_PANE = 33218;
inline constexpr int IDR_SCALAR_MENU = 209;

// Unscoped with int as its base, so the values convert implicitly wherever a plain int command id
// is expected.
enum ScalarViewCommand : int {
    ID_SCALAR_REVERSE_ARROW = 33260,
    ID_SCALAR_RESET_RANGE = 33262,
    ID_SCALAR_PROPERTIES = 33108,
};

// What the properties dialog edits.
struct ScalarViewProperties {
    bool followSelection = true;
    std::string markerName;
    int layout = 0;  // 0 automatic, 1 horizontal, 2 vertical
    bool reverseArrow = false;
    bool fixedRange = false;
    // The default limits are the whole int16_t range, the same as the initial displayed bounds of
    // the view.
    int16_t minimum = -32768;
    int16_t maximum = 32767;
};

// QWidget must stay the first base, because moc expects the QObject-derived class to lead the
// list.
class CScalarView : public QWidget, public CZentView {
    Q_OBJECT
public:
    explicit CScalarView(QWidget* parent = nullptr);
    static const CZentViewClass ViewClass;

    // Only stores the pointer; the view does not own the pane, and m_pane is null until this is
    // called.
    void SetPane(CScalarPane* pane) { m_pane = pane; }
    void OnInitialUpdate() override;
    void OnUpdate(CZentView* sender, int hint, intptr_t extra) override;

    void SetMarker(const std::string& name);
    void ChooseMarker();
    void ResetValue();
    void UpdatePaneTitle();
    bool IsHorizontal() const;
    bool IsEntryActive() const;
    // The value a release at y would enter; none when the view has no bar.
    std::optional<int16_t> ValueAtY(int y) const;

    void OnReverseArrow();
    void OnResetRange();
    void OnProperties();
    ScalarViewProperties GetProperties() const;
    void ApplyProperties(const ScalarViewProperties& p);
    QMenu* CreateContextMenu(QWidget* parent);

    QString PaneTitle() const;
    int16_t CurrentValue() const { return m_value; }
    const ScalarRange& Range() const { return m_range; }
    int16_t DisplayMinimum() const { return m_displayMin; }
    int16_t DisplayMaximum() const { return m_displayMax; }
    const std::string& MarkerName() const { return m_markerName; }
    // m_entryPending is an int read as a flag: every non-zero value counts as pending.
    bool IsEntryPending() const { return m_entryPending != 0; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // Sees only events of objects on which this view was installed as a filter.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeValue(int16_t v);
    void SyncDisplayBounds();
    void Render(QPainter& p);
    void DrawBarAndArrow(QPainter& p, int v);
    void DrawLevelLines(QPainter& p);
    CMarker* ShownMarker() const;

    CScalarPane* m_pane = nullptr;
    int m_entryPending = 0;
    int16_t m_value = 0;
    ScalarRange m_range;
    int16_t m_displayMin = -32768;
    int16_t m_displayMax = 32767;
    std::string m_markerName;
    bool m_follow = true;
    int m_layout = 0;
    bool m_reverse = false;
    bool m_fixedRange = false;
    bool m_mouseInside = false;
    int m_mouseX = 0;
    int m_mouseY = 0;
    bool m_initialised = false;
    QImage m_image;
};

class CScalarPane : public CZentPane {
public:
    CScalarPane();
    QString GetTitle() const override { return m_title; }
    // Fifty wide and five hundred high, so the default shape is upright.
    QSize GetDefaultSize() const override { return QSize(50, 500); }
    void SetClientWindow(QWidget* window) override;
    void SetTitle(const QString& title);

private:
    QString m_title = QStringLiteral("Scalar");
};

class CScalarViewPropsDlg : public QDialog {
    Q_OBJECT
public:
    CScalarViewPropsDlg(const std::vector<std::string>& scalarMarkers, const ScalarViewProperties& values,
                        QWidget* parent = nullptr);
    void accept() override;
    // Re-enables the combo box and the range edits from the controls.
    void UpdateEnabling();

    // Public without an accessor, so callers read the dialog's values straight from here.
    ScalarViewProperties m_values;
    // The control pointers from here on have no initialisers, so the constructor must set them
    // before UpdateEnabling or accept can use them.
    QCheckBox* m_useSelected;
    QComboBox* m_markers;
    // Three buttons for the three layout values 0 to 2.
    QRadioButton* m_layouts[3];
    QCheckBox* m_reverse;
    QRadioButton* m_auto;
    QRadioButton* m_fixed;
    QLineEdit* m_minimum;
    QLineEdit* m_maximum;
};
