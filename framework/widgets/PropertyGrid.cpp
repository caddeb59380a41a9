/*
 * Draws and edits a two-column tree of captions and values, where the row objects paint their
 * value cells, answer clicks and keys and supply their own editors. The grid offers mouse and key
 * input to the row concerned, and the delegate does the same for painting and editing. A user's
 * change ends in OnValueChanged, which stores the text, asks for a repaint and reaches the owner's
 * callback through Notify. Sliders and buttons are children of the viewport, not parts of a cell,
 * so RelayoutItems must run whenever rows move, appear or vanish. Points and rectangles are in
 * viewport coordinates.
 */
#include "framework/widgets/PropertyGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>
#include <cstdlib>

// A COLORREF keeps red in its low byte, where Qt's packed colour keeps blue, so the two are
// swapped: 0x0000FF, pure red, becomes 0xFFFF0000.
QColor ColorFromRef(platform::COLORREF c) { return QColor::fromRgb(platform::SwapRB(c) | 0xFF000000u); }

namespace {

// Windows-style edges of a rectangle: right and bottom lie just outside it.
inline int RightOf(const QRect& r) { return r.x() + r.width(); }
// For y 10 and height 20 this gives 30, while QRect::bottom() gives 29; mixing the two shifts the
// drawing by a pixel.
inline int BottomOf(const QRect& r) { return r.y() + r.height(); }

}  // namespace

// ---- CPropertyGridItem --------------------------------------------------------------------

CPropertyGridItem::CPropertyGridItem(const QString& caption, const QString& value) : m_value(value)
{
    setText(0, caption);
    // Without the editable flag the tree refuses to open an editor, and editItem in OnLButtonDown
    // would have no effect.
    setFlags(flags() | Qt::ItemIsEditable);
}

CPropertyGridItem::~CPropertyGridItem() = default;

// Sets the text without telling the owner; OnValueChanged is the variant that notifies.
void CPropertyGridItem::SetValue(const QString& value)
{
    m_value = value;
    Redraw();
}

void CPropertyGridItem::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    Redraw();
}

// Hiding a row shifts the ones below it, and their sliders and buttons do not follow by
// themselves, hence the relayout.
void CPropertyGridItem::SetHidden(bool hidden)
{
    setHidden(hidden);
    if (CPropertyGrid* grid = GetGrid())
        grid->RelayoutItems();
}

// True when the row is in a tree, not hidden, and every ancestor is shown and expanded. A row
// scrolled out of sight still counts as visible.
bool CPropertyGridItem::IsVisible() const
{
    if (!treeWidget() || isHidden())
        return false;
    for (const QTreeWidgetItem* p = parent(); p; p = p->parent())
        if (p->isHidden() || !p->isExpanded())
            return false;
    return true;
}

CPropertyGrid* CPropertyGridItem::GetGrid() const { return qobject_cast<CPropertyGrid*>(treeWidget()); }

QWidget* CPropertyGridItem::GetGridView() const
{
    CPropertyGrid* grid = GetGrid();
    return grid ? grid->viewport() : nullptr;
}

// Empty when the item is in no grid or its row is hidden or collapsed away; callers use that as
// the sign that nothing can be placed or hit.
QRect CPropertyGridItem::GetValueRect() const
{
    CPropertyGrid* grid = GetGrid();
    return grid ? grid->ValueRectOf(this) : QRect();
}

void CPropertyGridItem::Redraw() const
{
    if (QWidget* view = GetGridView())
        view->update();
}

// Making the row current runs OnCurrentChanged, and so OnSelect and the owner's notification; the
// test avoids asking for that again on the current row.
void CPropertyGridItem::Select()
{
    if (CPropertyGrid* grid = GetGrid())
        if (grid->currentItem() != this)
            grid->setCurrentItem(this);
}

// Stores the text before notifying, so the owner's handler reads the new value. It does not
// compare old and new: check boxes and buttons pass their unchanged text just to send the
// notification.
void CPropertyGridItem::OnValueChanged(const QString& value)
{
    m_value = value;
    Redraw();
    if (CPropertyGrid* grid = GetGrid())
        grid->Notify(kGridItemValueChanged, this);
}

bool CPropertyGridItem::OnDrawItemValue(QPainter*, const QRect&) { return false; }

// Returns true when the press was accepted, which derived items check before doing their own part.
// On an editable row the first click in the value cell already opens the editor; a click on the
// caption just selects.
bool CPropertyGridItem::OnLButtonDown(Qt::KeyboardModifiers, QPoint point)
{
    CPropertyGrid* grid = GetGrid();
    if (!grid || m_category || !(flags() & Qt::ItemIsSelectable))
        return false;
    Select();
    if (!m_readOnly && (m_flags & (kItemHasEdit | kItemHasComboButton)) && GetValueRect().contains(point))
        grid->editItem(this, 1);
    return true;
}

bool CPropertyGridItem::OnLButtonDblClk(Qt::KeyboardModifiers, QPoint) { return false; }

bool CPropertyGridItem::OnKeyDown(int) { return false; }

QWidget* CPropertyGridItem::CreateEditor(QWidget* parent)
{
    if (m_readOnly || m_category || !(m_flags & kItemHasEdit))
        return nullptr;
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    if (!m_mask.isEmpty())
        edit->setInputMask(m_mask);
    // textEdited fires for typing but not for setText, so filling the editor in SetEditorData
    // sends no notification. The lambda uses the item, which therefore has to outlive the editor.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this] {
        if (CPropertyGrid* grid = GetGrid())
            grid->Notify(kGridEditChanged, this);
    });
    return edit;
}

void CPropertyGridItem::SetEditorData(QWidget* editor) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setText(m_value);
}

// Runs when the delegate commits. Text equal to the stored value is dropped, so opening and
// closing an editor without a change does not notify the owner.
void CPropertyGridItem::OnEditorCommitted(QWidget* editor)
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit || m_readOnly)
        return;
    if (edit->text() != m_value)
        OnValueChanged(edit->text());
}

// ---- CPropertyGridCategory ----------------------------------------------------------------

CPropertyGridCategory::CPropertyGridCategory(const QString& caption) : CPropertyGridItem(caption)
{
    MarkCategory();
    m_flags = 0;
    // Replaces the flags set by the base constructor, which drops the editable one: a heading can
    // be selected but not edited.
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QFont f = font(0);
    f.setBold(true);
    setFont(0, f);
    setBackground(0, QColor(0xE4, 0xE4, 0xE4));
}

// ---- CPropertyGridItemEnum ----------------------------------------------------------------

CPropertyGridItemEnum::CPropertyGridItemEnum(const QString& caption, int value)
    : CPropertyGridItem(caption),
      m_data(value)
{
    m_flags = kItemHasComboButton;
}

// Texts and data are parallel lists, matched by position. The constructor knows the number but not
// its text, so the text is filled in here: an item built with 2 shows "B" once AddConstraint("B",
// 2) is called, provided no text is set yet.
void CPropertyGridItemEnum::AddConstraint(const QString& text, int data)
{
    m_texts.push_back(text);
    m_datas.push_back(data);
    if (data == m_data && m_value.isEmpty())
        m_value = text;
}

void CPropertyGridItemEnum::ClearConstraints()
{
    m_texts.clear();
    m_datas.clear();
}

// Shows the text of the first constraint with this data. If none matches, the number is kept and
// the cell goes blank. The owner is not notified.
void CPropertyGridItemEnum::SetEnum(int data)
{
    m_data = data;
    QString text;
    for (size_t i = 0; i < m_datas.size(); ++i)
        if (m_datas[i] == data) {
            text = m_texts[int(i)];
            break;
        }
    m_value = text;
    Redraw();
}

QWidget* CPropertyGridItemEnum::CreateEditor(QWidget* parent)
{
    if (m_readOnly || m_texts.isEmpty())
        return nullptr;
    auto* combo = new QComboBox(parent);
    combo->addItems(m_texts);
    return combo;
}

// The combo was filled in the order of m_datas, so a position there is also the combo's index.
// Data without a constraint gives -1, which leaves the combo with nothing chosen.
void CPropertyGridItemEnum::SetEditorData(QWidget* editor) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    const auto it = std::find(m_datas.begin(), m_datas.end(), m_data);
    combo->setCurrentIndex(it == m_datas.end() ? -1 : int(it - m_datas.begin()));
}

void CPropertyGridItemEnum::OnEditorCommitted(QWidget* editor)
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo || m_readOnly)
        return;
    const int i = combo->currentIndex();
    // An index of -1, nothing chosen, leaves the value as it was.
    if (i < 0 || i >= int(m_datas.size()))
        return;
    // The number is set before OnValueChanged so that the owner's handler finds number and text in
    // agreement. Unlike the line editor, choosing the same entry again also notifies.
    m_data = m_datas[size_t(i)];
    OnValueChanged(m_texts[i]);
}

// ---- CVDXCustomGridItem -------------------------------------------------------------------

CVDXCustomGridItem::CVDXCustomGridItem(const QString& caption) : CPropertyGridItem(caption)
{
    SetReadOnly(false);
}

void CVDXCustomGridItem::SetEnabled(bool enable) { SetReadOnly(!enable); }

void CVDXCustomGridItem::FillHighlight(QPainter* painter, const QRect& valueRect) const
{
    if (m_highlight)
        painter->fillRect(valueRect, ColorFromRef(kGridHighlight));
}

bool CVDXCustomGridItem::OnDrawItemValue(QPainter* painter, const QRect& valueRect)
{
    FillHighlight(painter, valueRect);
    // False tells the delegate to go on and draw the value text over the highlight.
    return false;
}

// ---- CVDXCustomCheckBoxItem ---------------------------------------------------------------

CVDXCustomCheckBoxItem::CVDXCustomCheckBoxItem(const QString& caption) : CVDXCustomGridItem(caption)
{
    m_flags = 0xFFFFFFF8u;
}

// Notifies the owner even when called from code and even when the state stays the same. A handler
// that answers by calling this on the same item re-enters itself.
void CVDXCustomCheckBoxItem::SetCheck(bool checked)
{
    m_checked = checked;
    OnValueChanged(m_value);
}

// The box reacts within the leftmost 15 pixels of the value cell, or the whole cell if it is
// narrower.
bool CVDXCustomCheckBoxItem::PtInCheckBox(QPoint point) const
{
    QRect strip = GetValueRect();
    strip.setWidth(std::min(strip.width(), 15));
    return strip.contains(point);
}

void CVDXCustomCheckBoxItem::DrawCheckBox(QPainter* painter, const QRect& vr) const
{
    // The vertical middle of the cell: a top of 40 and height of 20 give 50, so the 13-pixel box
    // covers rows 44 to 56.
    const int c = (vr.top() + BottomOf(vr)) / 2;
    QWidget* view = GetGridView();
    QStyleOptionButton opt;
    if (view)
        opt.initFrom(view);
    opt.rect = QRect(vr.left() - 1, c - 6, 13, 13);
    // This assignment discards the state initFrom copied from the view, so the enabled flag has to
    // be added again below.
    opt.state = m_checked ? QStyle::State_On : QStyle::State_Off;
    // Styles grey a box by its palette, not by the missing enabled state alone.
    if (!m_readOnly)
        opt.state |= QStyle::State_Enabled;
    else
        opt.palette.setCurrentColorGroup(QPalette::Disabled);
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, painter, view);
}

bool CVDXCustomCheckBoxItem::OnDrawItemValue(QPainter* painter, const QRect& valueRect)
{
    FillHighlight(painter, valueRect);
    DrawCheckBox(painter, valueRect);
    // True stops the delegate from drawing the value text beside the box.
    return true;
}

bool CVDXCustomCheckBoxItem::OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point)
{
    if (!CPropertyGridItem::OnLButtonDown(flags, point))
        return false;
    // A press inside the box takes the double-click route to toggle it. A double click on the box
    // therefore toggles twice, once for the press and once for the double click, as two single
    // clicks would; elsewhere in the value cell it toggles once.
    if (PtInCheckBox(point) && !m_readOnly)
        OnLButtonDblClk(flags, point);
    return true;
}

bool CVDXCustomCheckBoxItem::OnLButtonDblClk(Qt::KeyboardModifiers flags, QPoint point)
{
    if (GetValueRect().contains(point) && !m_readOnly) {
        Select();
        SetCheck(!m_checked);
        return true;
    }
    return CPropertyGridItem::OnLButtonDblClk(flags, point);
}

bool CVDXCustomCheckBoxItem::OnKeyDown(int key)
{
    if (m_readOnly || key != Qt::Key_Space)
        return false;
    // Space acts as a double click in the middle of the value cell, which passes the contains test
    // there. With a hidden row the rectangle is empty and nothing toggles.
    const QRect vr = GetValueRect();
    OnLButtonDblClk(Qt::NoModifier, QPoint((vr.left() + RightOf(vr)) / 2, (vr.top() + BottomOf(vr)) / 2));
    return true;
}

// ---- CVDXCustomColorCheckBoxItem ----------------------------------------------------------

CVDXCustomColorCheckBoxItem::CVDXCustomColorCheckBoxItem(const QString& caption)
    : CVDXCustomCheckBoxItem(caption)
{
}

void CVDXCustomColorCheckBoxItem::SetCheck(bool checked)
{
    // Cleared before the base call sends its notification, so the owner can tell a change of the
    // box from a click on the colour.
    m_colorClicked = false;
    CVDXCustomCheckBoxItem::SetCheck(checked);
}

void CVDXCustomColorCheckBoxItem::EnableColor(bool enable)
{
    m_colorEnabled = enable;
    Redraw();
}

// Paints at once, where Redraw only queues the paint. It must not be called while the grid is
// painting, as that would recurse.
void CVDXCustomColorCheckBoxItem::RedrawNow()
{
    if (QWidget* view = GetGridView())
        view->repaint();
}

// Leaves 17 pixels for the check box and ends at most 77 pixels from the cell's left. A cell from
// 100 to 300 gives 117 to 177; one from 100 to 140 gives 117 to 137. A cell 18 wide would end at
// 115, left of its start, and the caller then draws no swatch.
QRect CVDXCustomColorCheckBoxItem::SwatchRect(const QRect& vr)
{
    const int l = vr.left(), r = RightOf(vr);
    const int right = r <= 3 ? r : std::min(l + 77, r - 3);
    return QRect(QPoint(l + 17, vr.top() + 2), QPoint(right, BottomOf(vr) - 2));
}

bool CVDXCustomColorCheckBoxItem::OnDrawItemValue(QPainter* painter, const QRect& valueRect)
{
    CVDXCustomCheckBoxItem::OnDrawItemValue(painter, valueRect);
    const QRect s = SwatchRect(valueRect);
    const int left = s.left(), top = s.top(), right = s.right(), bottom = s.bottom();
    if (right <= left || bottom <= top)
        return false;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Stops one pixel short because the frame lines drawn below cover the right and bottom edges.
    // The inner fill starts two pixels in, so a one-pixel white ring stays between frame and
    // colour.
    painter->fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), Qt::white);
    const QRect inner(QPoint(left + 2, top + 2), QPoint(right - 2, bottom - 2));
    if (m_readOnly || !m_colorEnabled) {
        const QColor grey = ColorFromRef(0xBBC8CA);
        painter->setPen(grey);
        const QPoint frame[] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}, {left, top}};
        painter->drawPolyline(frame, 5);
        painter->fillRect(inner, grey);
    } else {
        painter->setPen(ColorFromRef(0x6C6C6C));
        const QPoint lightEdge[] = {{left, bottom}, {left, top}, {right, top}};
        painter->drawPolyline(lightEdge, 3);
        painter->setPen(ColorFromRef(0xACACAC));
        const QPoint darkEdge[] = {{right, top}, {right, bottom}, {left, bottom}};
        painter->drawPolyline(darkEdge, 3);
        painter->fillRect(inner, ColorFromRef(m_color));
    }
    painter->restore();
    return false;
}

bool CVDXCustomColorCheckBoxItem::OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point)
{
    Select();
    if (m_readOnly)
        return false;
    const QRect vr = GetValueRect();
    // Begins at pixel 15, just where the strip of PtInCheckBox ends, and runs almost to the cell's
    // right edge, so the area that answers as the colour is wider than the painted swatch.
    const QRect hit(QPoint(vr.left() + 15, vr.top() + 2), QPoint(RightOf(vr) - 3, BottomOf(vr) - 3));
    if (!hit.contains(point)) {
        m_colorClicked = false;
        return CVDXCustomCheckBoxItem::OnLButtonDown(flags, point);
    }
    if (!CPropertyGridItem::OnLButtonDown(flags, point))
        return false;
    // Set before the notification, because the text passed on is unchanged and this flag is what
    // marks the click as one on the colour.
    m_colorClicked = true;
    OnValueChanged(m_value);
    return true;
}

// ---- CVDXCustomSliderItem -----------------------------------------------------------------

CVDXInplaceSlider::CVDXInplaceSlider(CVDXCustomSliderItem* owner, QWidget* parent)
    : QSlider(Qt::Horizontal, parent),
      m_owner(owner)
{
    // The keyboard focus stays with the grid, whose keyPressEvent hands the arrow keys to the
    // item's OnKeyDown.
    setFocusPolicy(Qt::NoFocus);
    setTickPosition(QSlider::TicksBelow);
    setAutoFillBackground(true);
    connect(this, &QSlider::valueChanged, this, &CVDXInplaceSlider::OnMoved);
}

// A position already reported is ignored. SetValue records positions here as well, so a value set
// from code is not reported a second time as a move.
void CVDXInplaceSlider::OnMoved(int position)
{
    if (position == m_lastPosition)
        return;
    m_lastPosition = position;
    m_owner->SetValue(position);
}

CVDXCustomSliderItem::CVDXCustomSliderItem(const QString& caption, int minimum, int maximum)
    : CVDXCustomGridItem(caption),
      m_minimum(minimum),
      m_maximum(maximum)
{
    m_flags = 0;
}

CVDXCustomSliderItem::~CVDXCustomSliderItem() { DestroySlider(); }

QString CVDXCustomSliderItem::FormatValue(int id, const QString& caption, int v)
{
    if (id == kShutterItemId) {
        // The value is a power of two: 7 shows "1/128 s", and -5 shows "1/32 s" because the sign
        // is dropped. The cap at 30 keeps the shift within a signed int.
        const int e = std::min(std::abs(v), 30);
        return QString::asprintf("1/%d s", 1 << e);
    }
    if (caption.contains(QLatin1String("Transparency"))) {
        // Tenths are shown as a decimal: 7 gives "0.7" and 10 gives "1.0".
        const int r = v % 10, q = v / 10;
        return r > 0 ? QString::asprintf("0.%d", r) : QString::asprintf("%d.0", q);
    }
    return QString::asprintf("%d", v);
}

void CVDXCustomSliderItem::SetValue(int value)
{
    m_nValue = value;
    if (m_slider && m_slider->value() != value) {
        // Without the blocker, setValue would emit valueChanged and come back into this method
        // through OnMoved, notifying the owner twice.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(value);
    }
    if (m_slider)
        m_slider->SetLastPosition(value);
    OnValueChanged(FormatValue(m_id, GetCaption(), value));
}

// Creates the slider on first need, otherwise moves it. The left of the cell, seven letters X
// wide, stays free for the value text: with a text width of 60, a cell from 100 to 250 gets a
// slider from 162 to 250. If no room is left, the slider is removed.
void CVDXCustomSliderItem::PlaceSlider()
{
    CPropertyGrid* grid = GetGrid();
    const QRect vr = GetValueRect();
    if (!grid || m_readOnly || vr.isEmpty()) {
        DestroySlider();
        return;
    }
    m_textWidth = QFontMetrics(grid->viewport()->font()).horizontalAdvance(QStringLiteral("XXXXXXX"));
    const int left = vr.left() + m_textWidth + 2;
    if (left >= RightOf(vr)) {
        DestroySlider();
        return;
    }
    if (!m_slider) {
        m_slider = new CVDXInplaceSlider(this, grid->viewport());
        // Setting the range and start value can emit valueChanged; unblocked, merely selecting the
        // row could be reported to the owner as a change.
        const QSignalBlocker block(m_slider);
        m_slider->setRange(m_minimum, m_maximum);
        m_slider->setPageStep(m_pageSize);
        m_slider->setTickInterval(m_pageSize);
        m_slider->setValue(m_nValue);
        m_slider->SetLastPosition(m_nValue);
    }
    QPalette pal = m_slider->palette();
    pal.setColor(QPalette::Window, m_highlight ? ColorFromRef(kGridHighlight) : grid->GetItemBackground());
    m_slider->setPalette(pal);
    m_slider->setGeometry(left, vr.top(), RightOf(vr) - left, vr.height());
    m_slider->show();
}

// A change handler may disable the row while the slider is still emitting its signal, so the
// slider is hidden now and deleted later by the event loop. The member is cleared first, so later
// calls see no slider.
void CVDXCustomSliderItem::DestroySlider()
{
    if (!m_slider)
        return;
    CVDXInplaceSlider* slider = m_slider;
    m_slider = nullptr;
    slider->hide();
    slider->deleteLater();
}

void CVDXCustomSliderItem::OnSelect() { PlaceSlider(); }

void CVDXCustomSliderItem::OnDeselect() { DestroySlider(); }

// Moves an existing slider but does not create one: the slider belongs to the current row, and
// this is called for every row on a relayout.
void CVDXCustomSliderItem::OnIndexChanged()
{
    if (m_slider)
        PlaceSlider();
}

bool CVDXCustomSliderItem::OnDrawItemValue(QPainter* painter, const QRect& valueRect)
{
    if (m_slider) {
        QPalette pal = m_slider->palette();
        const QColor bg = m_highlight ? ColorFromRef(kGridHighlight) : GetGrid()->GetItemBackground();
        // Setting a palette asks for another repaint, so it is done just when the colour differs;
        // otherwise each paint would trigger the next.
        if (pal.color(QPalette::Window) != bg) {
            pal.setColor(QPalette::Window, bg);
            m_slider->setPalette(pal);
        }
    }
    return CVDXCustomGridItem::OnDrawItemValue(painter, valueRect);
}

// Steps the slider as if the user had moved it, so the value travels through OnMoved and SetValue.
// Returning true keeps the tree from using the arrows for its own navigation.
bool CVDXCustomSliderItem::OnKeyDown(int key)
{
    if (!m_slider || m_readOnly)
        return false;
    if (key == Qt::Key_Left) {
        m_slider->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
    }
    if (key == Qt::Key_Right) {
        m_slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
    }
    return false;
}

void CVDXCustomSliderItem::SetEnabled(bool enable)
{
    // The read-only flag has to change first, because PlaceSlider checks it and would remove the
    // slider from a row still marked read-only.
    CVDXCustomGridItem::SetEnabled(enable);
    CPropertyGrid* grid = GetGrid();
    if (!enable)
        DestroySlider();
    else if (grid && grid->currentItem() == this)
        PlaceSlider();
}

// ---- CVDXCustom3ButtonBoxItem -------------------------------------------------------------

CVDXInplaceButton::CVDXInplaceButton(CVDXCustom3ButtonBoxItem* owner, int number, QWidget* parent)
    : QToolButton(parent),
      m_owner(owner),
      m_number(number)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, &CVDXInplaceButton::OnClicked);
}

void CVDXInplaceButton::SetTooltip(const QString& text, bool activate)
{
    setToolTip(activate ? text : QString());
}

void CVDXInplaceButton::OnClicked()
{
    // The row has to survive its handler: update() runs on this button afterwards, and the row's
    // destructor deletes its buttons immediately.
    m_owner->Pressed(m_number);
    update();
}

CVDXCustom3ButtonBoxItem::CVDXCustom3ButtonBoxItem(const QString& caption) : CVDXCustomGridItem(caption)
{
    m_flags = 0;
}

CVDXCustom3ButtonBoxItem::~CVDXCustom3ButtonBoxItem()
{
    for (Slot& s : m_slots)
        delete s.button.data();
}

void CVDXCustom3ButtonBoxItem::SetButtonCount(int count)
{
    m_count = std::clamp(count, 1, 3);
    // Surplus buttons are hidden here because Layout handles just the first m_count slots.
    for (int i = m_count; i < 3; ++i)
        if (m_slots[i].button)
            m_slots[i].button->hide();
    Layout();
}

// Buttons are numbered from 1 and other numbers are ignored. The state is kept in the slot even
// while no button exists, and Layout applies it on creation.
void CVDXCustom3ButtonBoxItem::EnableButton(int button, bool enable)
{
    if (button < 1 || button > 3)
        return;
    Slot& s = m_slots[button - 1];
    s.enabled = enable;
    if (s.button) {
        s.button->setEnabled(enable);
        Redraw();
    }
}

void CVDXCustom3ButtonBoxItem::SetButtonIcon(int button, const QIcon& icon)
{
    if (button < 1 || button > 3)
        return;
    Slot& s = m_slots[button - 1];
    s.icon = icon;
    if (s.button) {
        s.button->setIcon(icon);
        s.button->setIconSize(m_iconSize);
    }
}

void CVDXCustom3ButtonBoxItem::SetButtonTooltip(int button, const QString& text)
{
    if (button < 1 || button > 3)
        return;
    m_slots[button - 1].tooltip = text;
    if (m_slots[button - 1].button)
        m_slots[button - 1].button->SetTooltip(text, true);
}

// Null for a number outside 1 to 3, and also until Layout has created that button.
CVDXInplaceButton* CVDXCustom3ButtonBoxItem::GetButton(int button) const
{
    if (button < 1 || button > 3)
        return nullptr;
    return m_slots[button - 1].button;
}

// Gives all three buttons the same state, so choices made earlier with EnableButton are
// overwritten.
void CVDXCustom3ButtonBoxItem::SetEnabled(bool enable)
{
    // Through the buttons' own flags, so a button made later (the row shown again) keeps it.
    for (int k = 1; k <= 3; ++k)
        EnableButton(k, enable);
    CVDXCustomGridItem::SetEnabled(enable);
}

void CVDXCustom3ButtonBoxItem::Layout()
{
    CPropertyGrid* grid = GetGrid();
    const QRect vr = grid ? GetValueRect() : QRect();
    if (!m_visible || !grid || vr.isEmpty()) {
        for (int i = 0; i < m_count; ++i)
            if (m_slots[i].button)
                m_slots[i].button->hide();
        return;
    }
    const int l = vr.left(), r = RightOf(vr);
    const int top = vr.top() + 1, h = BottomOf(vr) - 1 - top;
    const int fifth = (r - l) / 5;
    // The buttons start right of the value text ("No image", "Ready") where it is wider than
    // their usual start leaves room for.
    const int text = m_value.isEmpty() ? 0 : grid->viewport()->fontMetrics().horizontalAdvance(m_value) + 6;
    // With no value text, a cell from 100 to 300 has fifths of 40. Three buttons start at 100 + 80
    // + 4 = 184 and are (300 - 184 - 12) / 3 = 34 wide, at 184, 222 and 260. A single button
    // starts at 264 and is 32 wide.
    const int x0 = std::max(l + (m_count == 1 ? 4 : 2) * fifth + 4, l + text);
    const int w = (r - x0 - 4 * m_count) / m_count;
    for (int k = 0; k < m_count; ++k) {
        Slot& s = m_slots[k];
        if (!s.button) {
            s.button = new CVDXInplaceButton(this, k + 1, grid->viewport());
            s.button->setEnabled(s.enabled);
            s.button->setIcon(s.icon);
            s.button->setIconSize(m_iconSize);
        }
        // In a very narrow cell the computed width turns negative; it is held at zero.
        s.button->setGeometry(x0 + k * (w + 4), top, std::max(w, 0), std::max(h, 0));
        s.button->SetTooltip(s.tooltip, true);
        s.button->show();
    }
}

void CVDXCustom3ButtonBoxItem::Pressed(int number)
{
    // Stored before the notification, which carries the item but not the button, so the handler
    // can look up which one was pressed.
    m_pressed = number;
    OnValueChanged(m_value);
}

bool CVDXCustom3ButtonBoxItem::OnDrawItemValue(QPainter* painter, const QRect& valueRect)
{
    // The buttons' start depends on the width of the value text, and a text change leads here
    // through Redraw, so they are placed anew on painting.
    Layout();
    FillHighlight(painter, valueRect);
    return false;
}

void CVDXCustom3ButtonBoxItem::OnVisibilityChanged(bool visible)
{
    m_visible = visible;
    Layout();
}

void CVDXCustom3ButtonBoxItem::OnIndexChanged() { Layout(); }

// ---- CVDXCustomEnumItem -------------------------------------------------------------------

CVDXCustomEnumItem::CVDXCustomEnumItem(const QString& caption, int value)
    : CPropertyGridItemEnum(caption, value)
{
}

bool CVDXCustomEnumItem::OnDrawItemValue(QPainter* painter, const QRect& valueRect)
{
    // This class derives from the enum item, not from CVDXCustomGridItem, and so fills the
    // highlight itself.
    if (m_highlight)
        painter->fillRect(valueRect, ColorFromRef(kGridHighlight));
    return false;
}

// ---- CPropertyGrid ------------------------------------------------------------------------

CPropertyGrid::CPropertyGrid(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
    setItemDelegate(new CPropertyGridDelegate(this));
    // The column widths are set by hand in resizeEvent and SetViewDivider; a stretching last
    // section would override the value column's width.
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(1);
    connect(this, &QTreeWidget::currentItemChanged, this, &CPropertyGrid::OnCurrentChanged);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { OnExpansion(i, true); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) { OnExpansion(i, false); });
}

CPropertyGrid::~CPropertyGrid()
{
    // The base destructor still removes the items after this body. Cutting the callback and the
    // selection signal first keeps it from calling the owner or OnCurrentChanged with items that
    // are going away.
    m_owner = nullptr;
    disconnect(this, &QTreeWidget::currentItemChanged, this, &CPropertyGrid::OnCurrentChanged);
}

CPropertyGridCategory* CPropertyGrid::AddCategory(const QString& caption)
{
    auto* category = new CPropertyGridCategory(caption);
    // The item must be in the tree before it is spanned and expanded, as both settings are held by
    // the view and have no effect on a loose item.
    addTopLevelItem(category);
    category->setFirstColumnSpanned(true);
    category->setExpanded(true);
    return category;
}

// Visits parents before their children, from top to bottom. The function must not delete the item
// it is given, because the walk reads that item's children afterwards.
void CPropertyGrid::ForEachItem(const std::function<void(CPropertyGridItem*)>& fn) const
{
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* i) {
        if (auto* item = dynamic_cast<CPropertyGridItem*>(i))
            fn(item);
        for (int k = 0; k < i->childCount(); ++k)
            walk(i->child(k));
    };
    for (int k = 0; k < topLevelItemCount(); ++k)
        walk(topLevelItem(k));
}

// Returns the first match from the top, so with duplicate ids the later rows are not reachable
// this way. Headings are skipped even if their id matches.
CPropertyGridItem* CPropertyGrid::FindItem(int id) const
{
    CPropertyGridItem* found = nullptr;
    ForEachItem([&](CPropertyGridItem* item) {
        if (!found && !item->IsCategory() && item->GetID() == id)
            found = item;
    });
    return found;
}

CPropertyGridItem* CPropertyGrid::GetSelectedItem() const
{
    return dynamic_cast<CPropertyGridItem*>(currentItem());
}

void CPropertyGrid::Notify(int code, CPropertyGridItem* item)
{
    if (m_owner)
        m_owner(code, item);
}

QRect CPropertyGrid::ValueRectOf(const CPropertyGridItem* item) const
{
    if (!item || item->treeWidget() != this || !item->IsVisible())
        return QRect();
    return visualRect(indexFromItem(item, 1));
}

QWidget* CPropertyGrid::EditorOf(const CPropertyGridItem* item) const
{
    if (!item || item->treeWidget() != this)
        return nullptr;
    return indexWidget(indexFromItem(item, 1));
}

QColor CPropertyGrid::GetItemBackground() const { return palette().color(QPalette::Base); }

// Each item learns its visibility first and then places its widgets accordingly. A relayout
// requested from inside one of these calls, for instance through SetHidden, is dropped by the flag
// instead of recursing.
void CPropertyGrid::RelayoutItems()
{
    if (m_inRelayout)
        return;
    m_inRelayout = true;
    ForEachItem([](CPropertyGridItem* item) {
        item->OnVisibilityChanged(item->IsVisible());
        item->OnIndexChanged();
    });
    m_inRelayout = false;
}

void CPropertyGrid::OnCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // The tree also reports a move between the caption and value cells of one row.
    if (current == previous)
        return;
    // The old row lets go before the new one is set up, so two sliders are not shown together. The
    // owner is told last, with a null item when nothing is selected.
    if (auto* p = dynamic_cast<CPropertyGridItem*>(previous))
        p->OnDeselect();
    auto* c = dynamic_cast<CPropertyGridItem*>(current);
    if (c)
        c->OnSelect();
    Notify(kGridSelectionChanged, c);
}

void CPropertyGrid::OnExpansion(QTreeWidgetItem*, bool)
{
    // Rows below moved; the layout settles first.
    doItemsLayout();
    RelayoutItems();
}

void CPropertyGrid::mousePressEvent(QMouseEvent* e)
{
    // The tree goes first and makes the row current, so OnLButtonDown normally finds the selection
    // already made.
    QTreeWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    if (auto* item = dynamic_cast<CPropertyGridItem*>(itemAt(pos)))
        if (!item->IsCategory())
            item->OnLButtonDown(e->modifiers(), pos);
}

void CPropertyGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    auto* item = dynamic_cast<CPropertyGridItem*>(itemAt(pos));
    // An item that consumes the double click keeps it from the tree, which would otherwise take it
    // as an edit trigger or expand the row.
    if (item && e->button() == Qt::LeftButton && !item->IsCategory() &&
        item->OnLButtonDblClk(e->modifiers(), pos)) {
        e->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(e);
}

void CPropertyGrid::keyPressEvent(QKeyEvent* e)
{
    if (CPropertyGridItem* item = GetSelectedItem())
        if (item->OnKeyDown(e->key())) {
            e->accept();
            return;
        }
    QTreeWidget::keyPressEvent(e);
}

void CPropertyGrid::resizeEvent(QResizeEvent* e)
{
    // The selected row stays in sight when the grid shrinks under it (a longer help text below).
    QTreeWidgetItem* current = currentItem();
    const int lost = e->oldSize().height() - e->size().height();
    // The viewport has already shrunk here, so adding the lost height restores the old area: going
    // from 300 to 220 loses 80 and tests against 300 again. A row that was not wholly in view
    // before is not scrolled to.
    const bool keepCurrent = current && lost > 0 &&
        QRect(QPoint(0, 0), QSize(viewport()->width(), viewport()->height() + lost))
            .contains(visualItemRect(current));
    QTreeWidget::resizeEvent(e);
    if (keepCurrent)
        scrollToItem(current);
    // Caption and value share the width by the divider, however narrow the pane.
    const int w = viewport()->width();
    const int caption = CaptionWidth(w);
    setColumnWidth(0, caption);
    setColumnWidth(1, std::max(w - caption, 1));
    // The row positions must be current before RelayoutItems reads the value rectangles from them.
    doItemsLayout();
    RelayoutItems();
}

void CPropertyGrid::SetViewDivider(double share)
{
    m_divider = std::clamp(share, 0.1, 0.9);
    const int w = viewport()->width();
    const int caption = CaptionWidth(w);
    setColumnWidth(0, caption);
    setColumnWidth(1, std::max(w - caption, 1));
    RelayoutItems();
}

void CPropertyGrid::SetMinimumValueWidth(int width)
{
    m_minValueWidth = std::max(width, 0);
    const int w = viewport()->width();
    const int caption = CaptionWidth(w);
    setColumnWidth(0, caption);
    setColumnWidth(1, std::max(w - caption, 1));
    RelayoutItems();
}

int CPropertyGrid::CaptionWidth(int width) const
{
    // In a narrow grid the values keep their room first; the captions keep at least 35 %.
    const int byDivider = static_cast<int>(width * m_divider);
    // With a divider of 0.5 and a minimum value width of 150, a grid 400 wide gives captions 200.
    // At 240 the values would get just 120, so captions shrink to 90. At 200 they would shrink to
    // 50, but the 35 % floor holds them at 70.
    if (width - byDivider >= m_minValueWidth)
        return byDivider;
    return std::max(width - m_minValueWidth, std::min(byDivider, width * 35 / 100));
}

void CPropertyGrid::scrollContentsBy(int dx, int dy)
{
    QTreeWidget::scrollContentsBy(dx, dy);
    RelayoutItems();
}

// ---- CPropertyGridDelegate ----------------------------------------------------------------

CPropertyGridDelegate::CPropertyGridDelegate(CPropertyGrid* grid)
    : QStyledItemDelegate(grid),
      m_grid(grid) { }

void CPropertyGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    auto* item = dynamic_cast<CPropertyGridItem*>(m_grid->itemFromIndex(index));
    // Captions and headings keep the standard look; the item's own drawing is for the value
    // column.
    if (!item || index.column() != 1 || item->IsCategory()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect vr = option.rect;
    painter->save();
    painter->fillRect(vr, m_grid->GetItemBackground());
    const bool drawn = item->OnDrawItemValue(painter, vr);
    // Undoes whatever pen, font or clipping the item left behind before the text is drawn.
    painter->restore();
    if (drawn)
        return;
    painter->save();
    painter->setPen(item->GetReadOnly() ? CPropertyGrid::ReadOnlyTextColor()
                                        : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(vr.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      item->GetValue());
    painter->restore();
}

QWidget* CPropertyGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const
{
    auto* item = dynamic_cast<CPropertyGridItem*>(m_grid->itemFromIndex(index));
    if (!item || index.column() != 1)
        return nullptr;
    QWidget* editor = item->CreateEditor(parent);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        auto* self = const_cast<CPropertyGridDelegate*>(this);
        // Commits as soon as an entry is picked instead of waiting for the focus to leave. The
        // commit has to come before the close, which disposes of the combo that OnEditorCommitted
        // reads.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
    }
    return editor;
}

void CPropertyGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* item = dynamic_cast<CPropertyGridItem*>(m_grid->itemFromIndex(index)))
        item->SetEditorData(editor);
}

// Nothing is written to the model: the value lives in the item, which is why the model argument is
// unused.
void CPropertyGridDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    if (auto* item = dynamic_cast<CPropertyGridItem*>(m_grid->itemFromIndex(index)))
        item->OnEditorCommitted(editor);
}

void CPropertyGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

QSize CPropertyGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 20 pixels high, which leaves room for the 13-pixel check box even with a
    // small font.
    s.setHeight(std::max(s.height(), 20));
    return s;
}
