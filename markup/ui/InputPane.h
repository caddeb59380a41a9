#pragma once
// The Input pane: one push button per marker (the first excepted) that enters the marker at the
// current time in the button mode, and the radio buttons of the three insert modes.

#include "framework/widgets/ZentPane.h"
#include "markup/model/InputLayout.h"

#include <QFont>
#include <QWidget>

#include <vector>

class QFrame;
class QGroupBox;
class QPushButton;
class QRadioButton;

inline constexpr int ID_INPUT_PANE = 33185;
inline constexpr int kInputButtonLimit = 300;
inline constexpr const char* kTooManyButtonsFormat =
    "A maximum of %d buttons can be displayed. Some Markers will not have buttons.";

class CInputView : public QWidget, public CZentView {
    Q_OBJECT
public:
    explicit CInputView(QWidget* parent = nullptr);
    static const CZentViewClass ViewClass;

    void OnInitialUpdate() override;
    void OnUpdate(CZentView* sender, int hint, intptr_t extra) override;

    void RebuildButtons();
    void LayOutButtons();
    // Sets the radio buttons from the application's modes.
    void SetModeButtons();
    // Marker button i (1-based marker index).
    void OnMarkerButton(int i);

    const std::vector<QPushButton*>& Buttons() const { return m_buttons; }
    const InputButtonLayout& ButtonLayout() const { return m_layout; }
    QGroupBox* ModeGroup() const { return m_group; }
    // The client width from which the buttons beside the mode group stand in that many columns.
    int WidthForButtonColumns(int columns) const;
    static QFont ButtonFont();
    QFrame* ButtonFrame() const { return m_frame; }
    QRadioButton* ModeButton(int id) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void WatchKeys(QWidget* w);

    QGroupBox* m_group;
    QFrame* m_frame;
    QRadioButton* m_keyFind;
    QRadioButton* m_keyInsert;
    QRadioButton* m_buttonFind;
    QRadioButton* m_buttonInsert;
    QRadioButton* m_clickSelect;
    QRadioButton* m_clickInsert;
    std::vector<QPushButton*> m_buttons;
    InputButtonLayout m_layout;
    bool m_initialised = false;
    const QEvent* m_lastKey = nullptr;
};

class CInputPane : public CZentPane {
public:
    CInputPane();
    QString GetTitle() const override { return QStringLiteral("Input"); }
    QSize GetDefaultSize() const override { return QSize(400, 250); }
};
