/*
 * Draws a grid of fixed colours as a popup, and the button that opens it and shows the result. The
 * button hands its colour to a new popup; the pointer or the arrow keys move the popup's hot cell,
 * and a click, Enter or Space emits colorChosen and closes it. The button then stores the colour,
 * repaints and emits colorChanged. Colours travel as 24-bit COLORREF values and are turned into
 * Qt's byte order only for painting.
 */
#include "framework/widgets/ColorPicker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "platform/ColorRef.h"

namespace {

// COLORREF has red in the low byte and QRgb has blue there, so the two are swapped: orange (255,
// 102, 0) arrives as 0x000066FF and becomes 0xFFFF6600.
QColor ToQColor(uint32_t colorRef) { return QColor::fromRgb(platform::SwapRB(colorRef) | 0xFF000000u); }

}  // namespace

const std::vector<CXTColorPopupEx::NamedColor>& CXTColorPopupEx::StandardColors()
{
    using platform::RGBtoColorRef;
    // Built on first use. The position in the list is the place in the grid, so reordering moves
    // cells; the 40 entries fill five rows of eight exactly, which the Up and Down keys count on.
    static const std::vector<NamedColor> colors = {
        {RGBtoColorRef(0, 0, 0), "Black"},
        {RGBtoColorRef(153, 51, 0), "Brown"},
        {RGBtoColorRef(51, 51, 0), "Olive Green"},
        {RGBtoColorRef(0, 51, 0), "Dark Green"},
        {RGBtoColorRef(0, 51, 102), "Dark Teal"},
        {RGBtoColorRef(0, 0, 128), "Dark Blue"},
        {RGBtoColorRef(51, 51, 153), "Indigo"},
        {RGBtoColorRef(51, 51, 51), "Gray-80%"},
        {RGBtoColorRef(128, 0, 0), "Dark Red"},
        {RGBtoColorRef(255, 102, 0), "Orange"},
        {RGBtoColorRef(128, 128, 0), "Dark Yellow"},
        {RGBtoColorRef(0, 128, 0), "Green"},
        {RGBtoColorRef(0, 128, 128), "Teal"},
        {RGBtoColorRef(0, 0, 255), "Blue"},
        {RGBtoColorRef(102, 102, 153), "Blue-Gray"},
        {RGBtoColorRef(128, 128, 128), "Gray-50%"},
        {RGBtoColorRef(255, 0, 0), "Red"},
        {RGBtoColorRef(255, 153, 0), "Light Orange"},
        {RGBtoColorRef(153, 204, 0), "Lime"},
        {RGBtoColorRef(51, 153, 102), "Sea Green"},
        {RGBtoColorRef(51, 204, 204), "Aqua"},
        {RGBtoColorRef(51, 102, 255), "Light Blue"},
        {RGBtoColorRef(128, 0, 128), "Violet"},
        {RGBtoColorRef(153, 153, 153), "Gray-40%"},
        {RGBtoColorRef(255, 0, 255), "Pink"},
        {RGBtoColorRef(255, 204, 0), "Gold"},
        {RGBtoColorRef(255, 255, 0), "Yellow"},
        {RGBtoColorRef(0, 255, 0), "Bright Green"},
        {RGBtoColorRef(0, 255, 255), "Turquoise"},
        {RGBtoColorRef(0, 204, 255), "Sky Blue"},
        {RGBtoColorRef(153, 51, 102), "Plum"},
        {RGBtoColorRef(192, 192, 192), "Gray-25%"},
        {RGBtoColorRef(255, 153, 204), "Rose"},
        {RGBtoColorRef(255, 204, 153), "Tan"},
        {RGBtoColorRef(255, 255, 153), "Light Yellow"},
        {RGBtoColorRef(204, 255, 204), "Light Green"},
        {RGBtoColorRef(204, 255, 255), "Light Turquoise"},
        {RGBtoColorRef(153, 204, 255), "Pale Blue"},
        {RGBtoColorRef(204, 153, 255), "Lavender"},
        {RGBtoColorRef(255, 255, 255), "White"},
    };
    return colors;
}

// The top byte is masked off so that the colour can equal a table entry, which has zero there.
CXTColorPopupEx::CXTColorPopupEx(uint32_t currentColor, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      m_current(currentColor & 0x00FFFFFFu)
{
    // Closing deletes the popup, which clears the picker's QPointer and lets ShowPopup() make a
    // new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    // Without tracking, move events arrive only while a button is held and the hot cell would not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    const auto& colors = StandardColors();
    // The hot cell starts on the current colour, so the arrow keys go on from there; a colour
    // outside the table leaves it at -1.
    for (int i = 0; i < static_cast<int>(colors.size()); ++i)
        if (colors[static_cast<size_t>(i)].colorRef == m_current)
            m_hot = i;
    resize(sizeHint());
}

int CXTColorPopupEx::Rows() const
{
    // Rounds up, so a partly filled last row counts: 40 colours give 5 rows, 41 would give 6.
    return (static_cast<int>(StandardColors().size()) + kColumns - 1) / kColumns;
}

QRect CXTColorPopupEx::CellRect(int index) const
{
    int row = index / kColumns, column = index % kColumns;
    // Cells repeat every 21 pixels (18 plus 3) after the margin: index 10 is row 1, column 2, at x
    // = 6 + 42 = 48 and y = 6 + 21 = 27.
    return QRect(kMargin + column * (kCellSize + kSpacing), kMargin + row * (kCellSize + kSpacing), kCellSize,
                 kCellSize);
}

int CXTColorPopupEx::IndexAt(const QPoint& pos) const
{
    const int count = static_cast<int>(StandardColors().size());
    // Each cell is grown by a pixel on every side, which leaves one dead pixel in a gap: cell 0
    // answers for x 5 to 24, cell 1 from 26 on, and 25 hits neither.
    for (int i = 0; i < count; ++i)
        if (CellRect(i).adjusted(-1, -1, 1, 1).contains(pos))
            return i;
    return -1;
}

QSize CXTColorPopupEx::sizeHint() const
{
    // With 40 colours this is 12 + 144 + 21 = 177 wide and 12 + 90 + 12 = 114 high.
    return QSize(2 * kMargin + kColumns * kCellSize + (kColumns - 1) * kSpacing,
                 2 * kMargin + Rows() * kCellSize + (Rows() - 1) * kSpacing);
}

void CXTColorPopupEx::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const auto& colors = StandardColors();
    for (int i = 0; i < static_cast<int>(colors.size()); ++i) {
        QRect cell = CellRect(i);
        uint32_t color = colors[static_cast<size_t>(i)].colorRef;
        // The marker reaches two pixels beyond the cell and must come before the swatch, which
        // covers its middle and leaves a border showing.
        if (i == m_hot || color == m_current) {
            painter.setPen(palette().color(QPalette::Highlight));
            painter.setBrush(i == m_hot ? palette().color(QPalette::Highlight).lighter(170) : Qt::NoBrush);
            painter.drawRect(cell.adjusted(-2, -2, 1, 1));
        }
        painter.setPen(QColor(128, 128, 128));
        painter.setBrush(ToQColor(color));
        // An outlined rectangle is drawn one pixel wider and higher than its size, hence the -1 to
        // stay within the cell.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }
}

void CXTColorPopupEx::mouseMoveEvent(QMouseEvent* event)
{
    int index = IndexAt(event->position().toPoint());
    // Over a gap or the margin the last hot cell stays, so Enter still has a target.
    if (index >= 0 && index != m_hot) {
        m_hot = index;
        setToolTip(StandardColors()[static_cast<size_t>(index)].name);
        update();
    }
}

void CXTColorPopupEx::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int index = IndexAt(event->position().toPoint());
    if (index >= 0)
        Choose(index);
}

void CXTColorPopupEx::keyPressEvent(QKeyEvent* event)
{
    const int count = static_cast<int>(StandardColors().size());
    // With no hot cell the move counts from cell 0, so a first Right lands on cell 1.
    int hot = m_hot < 0 ? 0 : m_hot;
    switch (event->key()) {
    case Qt::Key_Left:
        hot = (hot + count - 1) % count;
        break;
    case Qt::Key_Right:
        hot = (hot + 1) % count;
        break;
    case Qt::Key_Up:
        // Adding count before the modulo keeps the value from going negative: Up from 3 gives (3 -
        // 8 + 40) % 40 = 35, the same column in the last row.
        hot = (hot - kColumns + count) % count;
        break;
    case Qt::Key_Down:
        hot = (hot + kColumns) % count;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_hot >= 0)
            Choose(m_hot);
        return;
    case Qt::Key_Escape:
        // Closes without emitting, so the button keeps its colour.
        close();
        return;
    default:
        QFrame::keyPressEvent(event);
        return;
    }
    m_hot = hot;
    update();
}

void CXTColorPopupEx::Choose(int index)
{
    if (m_chosen)
        return;  // one choice per popup, however the events arrive
    // Set before the signal goes out, so a slot that lets further events in cannot cause a second
    // choice.
    m_chosen = true;
    emit colorChosen(StandardColors()[static_cast<size_t>(index)].colorRef);
    close();
}

CZentColorPicker::CZentColorPicker(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QToolButton::clicked, this, &CZentColorPicker::ShowPopup);
}

void CZentColorPicker::SetColor(uint32_t colorRef)
{
    m_color = colorRef & 0x00FFFFFFu;
    update();
}

void CZentColorPicker::ShowPopup()
{
    if (m_popup)
        return;
    m_popup = new CXTColorPopupEx(m_color, this);
    connect(m_popup, &CXTColorPopupEx::colorChosen, this, &CZentColorPicker::OnChosen);
    // Below the button, as the toolkit's own drop-down.
    QRect button(mapToGlobal(QPoint(0, 0)), size());
    // QRect::bottom() is the last pixel row inside the button, so one more puts the popup directly
    // under it.
    m_popup->move(button.left(), button.bottom() + 1);
    m_popup->show();
    m_popup->setFocus();
}

void CZentColorPicker::OnChosen(uint32_t colorRef)
{
    SetColor(colorRef);
    // Emitted after the colour is stored, so a slot that calls GetColor() already gets the new
    // one.
    emit colorChanged(m_color);
}

QSize CZentColorPicker::sizeHint() const { return QSize(56, 24); }

void CZentColorPicker::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.features |= QStyleOptionToolButton::HasMenu;
    option.icon = QIcon();
    option.text.clear();
    painter.drawPrimitive(QStyle::PE_PanelButtonTool, option);

    const int arrowWidth = 12;
    // At the hinted 56 by 24 this leaves a 34 by 14 swatch, with room for the arrow on its right.
    QRect swatch = rect().adjusted(5, 5, -(5 + arrowWidth), -5);
    painter.setPen(isEnabled() ? QColor(64, 64, 64) : QColor(160, 160, 160));
    painter.setBrush(isEnabled() ? ToQColor(m_color) : palette().color(QPalette::Button));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));

    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = QRect(width() - arrowWidth - 4, 0, arrowWidth, height());
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
}
