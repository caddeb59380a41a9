#pragma once
// The colour button of the dialogs: shows its colour, drops down a grid of colours and
// reports each choice once. Colours are COLORREF (0x00BBGGRR).
#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <cstdint>
#include <vector>

// The drop-down: the grid of standard colours, without a strip below it. It deletes itself
// when it closes.
class CXTColorPopupEx : public QFrame {
    Q_OBJECT
public:
    struct NamedColor {
        uint32_t colorRef;
        const char* name;
    };
    static constexpr int kColumns = 8;
    static constexpr int kCellSize = 18;
    static constexpr int kSpacing = 3;
    static constexpr int kMargin = 6;
    static const std::vector<NamedColor>& StandardColors();

    CXTColorPopupEx(uint32_t currentColor, QWidget* parent = nullptr);

    int Rows() const;
    // The cell rectangle of colour index i in the popup's coordinates.
    QRect CellRect(int index) const;
    int IndexAt(const QPoint& pos) const;
    int HotIndex() const { return m_hot; }

    QSize sizeHint() const override;

signals:
    void colorChosen(uint32_t colorRef);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Choose(int index);

    uint32_t m_current;
    int m_hot = -1;
    bool m_chosen = false;
};

class CZentColorPicker : public QToolButton {
    Q_OBJECT
public:
    explicit CZentColorPicker(QWidget* parent = nullptr);

    // Sets the shown colour without notifying.
    void SetColor(uint32_t colorRef);
    uint32_t GetColor() const { return m_color; }

    // Opens the drop-down below the button and gives it the focus.
    void ShowPopup();
    // The open drop-down, or null.
    CXTColorPopupEx* Popup() const { return m_popup; }

    QSize sizeHint() const override;

signals:
    // Once for every colour the user chooses.
    void colorChanged(uint32_t colorRef);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnChosen(uint32_t colorRef);

    uint32_t m_color = 0;
    // Cleared by Qt when the popup goes, also while the picker itself is being destroyed.
    QPointer<CXTColorPopupEx> m_popup;
};
