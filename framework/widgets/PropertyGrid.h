#pragma once
// The property grid: a two-column tree (caption, value) of categories and items on QTreeWidget.
// Items draw their own value area and take mouse and key input there; every value change
// reaches the grid's owner as a direct, synchronous call (never a queued signal), so handlers
// may read and change items while being notified.
#include "platform/ColorRef.h"

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QSlider>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <vector>

class CPropertyGrid;

// Notifications to the grid's owner.
enum PropertyGridNotify : int {
    kGridSelectionChanged = 2,
    kGridItemValueChanged = 3,
    kGridEditChanged = 4,  // the user typed in an in-place edit box (not yet committed)
};

// Item flags: which in-place controls the grid offers.
enum PropertyGridItemFlag : unsigned {
    kItemHasEdit = 1,
    kItemHasExpandButton = 2,
    kItemHasComboButton = 4,
};

// The highlight that marks the item a wizard step is about: red 255, green 255, blue 182.
constexpr platform::COLORREF kGridHighlight = 0xB6FFFF;
QColor ColorFromRef(platform::COLORREF c);

class CPropertyGridItem : public QTreeWidgetItem {
public:
    explicit CPropertyGridItem(const QString& caption, const QString& value = QString());
    ~CPropertyGridItem() override;

    int GetID() const { return m_id; }
    void SetID(int id) { m_id = id; }
    QString GetCaption() const { return text(0); }
    QString GetValue() const { return m_value; }
    // Sets the value text without notifying anyone.
    virtual void SetValue(const QString& value);
    bool GetReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    unsigned GetFlags() const { return m_flags; }
    void SetFlags(unsigned flags) { m_flags = flags; }
    // Input mask of the in-place edit box (QLineEdit's syntax).
    void SetMask(const QString& mask) { m_mask = mask; }
    QString GetMask() const { return m_mask; }
    void SetHidden(bool hidden);
    bool IsCategory() const { return m_category; }
    bool IsVisible() const;

    CPropertyGrid* GetGrid() const;
    QWidget* GetGridView() const;
    // The value area of the item's row in the grid view's coordinates; empty when not shown.
    QRect GetValueRect() const;
    void Redraw() const;
    void Select();

    // Sets the value text, redraws and tells the grid's owner (item-value-changed).
    virtual void OnValueChanged(const QString& value);

    // Draws the value area; false lets the grid draw the value text over it.
    virtual bool OnDrawItemValue(QPainter* painter, const QRect& valueRect);
    virtual void OnVisibilityChanged(bool visible) { (void)visible; }
    virtual void OnIndexChanged() { }
    virtual void OnSelect() { }
    virtual void OnDeselect() { }
    // Mouse and key input in the item's row. The base selects the item; false when the item
    // cannot be selected.
    virtual bool OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point);
    // False: not handled, the grid does its default (expand a category, edit a text).
    virtual bool OnLButtonDblClk(Qt::KeyboardModifiers flags, QPoint point);
    virtual bool OnKeyDown(int key);

    // In-place editor of the value, or none. The base gives an edit box to items with
    // kItemHasEdit that are not read-only.
    virtual QWidget* CreateEditor(QWidget* parent);
    virtual void SetEditorData(QWidget* editor) const;
    // The user committed the editor: the new value text is applied and notified.
    virtual void OnEditorCommitted(QWidget* editor);

protected:
    friend class CPropertyGrid;
    void MarkCategory() { m_category = true; }

    int m_id = 0;
    QString m_value;
    bool m_readOnly = false;
    unsigned m_flags = kItemHasEdit;
    QString m_mask;
    bool m_category = false;
};

// A category row: bold caption over both columns, expandable.
class CPropertyGridCategory : public CPropertyGridItem {
public:
    explicit CPropertyGridCategory(const QString& caption);
    // Adds a child item (the category owns it) and returns it.
    template <class T> T* AddChildItem(T* item)
    {
        addChild(item);
        return item;
    }
};

// A drop-down choice among constraint texts, each with a number.
class CPropertyGridItemEnum : public CPropertyGridItem {
public:
    CPropertyGridItemEnum(const QString& caption, int value = 0);

    void AddConstraint(const QString& text, int data);
    void ClearConstraints();
    const QStringList& GetConstraints() const { return m_texts; }
    // The number of the chosen constraint; shows its text (empty when none matches). Silent.
    void SetEnum(int data);
    int GetEnum() const { return m_data; }

    QWidget* CreateEditor(QWidget* parent) override;
    void SetEditorData(QWidget* editor) const override;
    void OnEditorCommitted(QWidget* editor) override;

private:
    QStringList m_texts;
    std::vector<int> m_datas;
    int m_data = 0;
};

// The item base of the capture program's grids: a highlight and an enable switch.
class CVDXCustomGridItem : public CPropertyGridItem {
public:
    explicit CVDXCustomGridItem(const QString& caption);

    void SetHighlight(bool on) { m_highlight = on; }
    bool GetHighlight() const { return m_highlight; }
    virtual void SetEnabled(bool enable);
    bool IsEnabled() const { return !m_readOnly; }
    bool IsDisabled() const { return m_readOnly; }

    bool OnDrawItemValue(QPainter* painter, const QRect& valueRect) override;

protected:
    void FillHighlight(QPainter* painter, const QRect& valueRect) const;

    bool m_highlight = false;
};

class CVDXCustomCheckBoxItem : public CVDXCustomGridItem {
public:
    explicit CVDXCustomCheckBoxItem(const QString& caption);

    // Stores the state and notifies the owner, also when nothing changed.
    virtual void SetCheck(bool checked);
    bool GetCheck() const { return m_checked; }
    bool PtInCheckBox(QPoint point) const;

    bool OnDrawItemValue(QPainter* painter, const QRect& valueRect) override;
    bool OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point) override;
    bool OnLButtonDblClk(Qt::KeyboardModifiers flags, QPoint point) override;
    bool OnKeyDown(int key) override;

protected:
    void DrawCheckBox(QPainter* painter, const QRect& valueRect) const;

    bool m_checked = false;
};

class CVDXCustomColorCheckBoxItem : public CVDXCustomCheckBoxItem {
public:
    explicit CVDXCustomColorCheckBoxItem(const QString& caption);

    void SetCheck(bool checked) override;
    // Stores the colour without redrawing.
    void SetColor(int red, int green, int blue) { m_color = platform::RGBtoColorRef(red, green, blue); }
    platform::COLORREF GetColor() const { return m_color; }
    int GetRed() const { return platform::GetRValue(m_color); }
    int GetGreen() const { return platform::GetGValue(m_color); }
    int GetBlue() const { return platform::GetBValue(m_color); }
    void EnableColor(bool enable);
    bool IsColorEnabled() const { return m_colorEnabled; }
    void SetColorClicked(bool clicked) { m_colorClicked = clicked; }
    bool IsColorClicked() const { return m_colorClicked; }
    void RedrawNow();
    // The swatch in the grid view's coordinates, as drawn for a value area.
    static QRect SwatchRect(const QRect& valueRect);

    bool OnDrawItemValue(QPainter* painter, const QRect& valueRect) override;
    bool OnLButtonDown(Qt::KeyboardModifiers flags, QPoint point) override;

private:
    platform::COLORREF m_color = 0;
    bool m_colorEnabled = true;
    bool m_colorClicked = false;
};

class CVDXCustomSliderItem;

// The slider beside a slider item's value text; exists while its item is selected.
class CVDXInplaceSlider : public QSlider {
    Q_OBJECT
public:
    CVDXInplaceSlider(CVDXCustomSliderItem* owner, QWidget* parent);
    int GetLastPosition() const { return m_lastPosition; }
    void SetLastPosition(int position) { m_lastPosition = position; }

private:
    void OnMoved(int position);

    CVDXCustomSliderItem* m_owner;
    int m_lastPosition = 0;
};

class CVDXCustomSliderItem : public CVDXCustomGridItem {
public:
    // The camera shutter item: its value is a power of two of a second.
    static constexpr int kShutterItemId = 503;

    CVDXCustomSliderItem(const QString& caption, int minimum, int maximum);
    ~CVDXCustomSliderItem() override;

    void SetPageSize(int page) { m_pageSize = page; }
    int GetPageSize() const { return m_pageSize; }
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }
    int GetValue() const { return m_nValue; }
    // Stores the value, shows it as text and notifies the owner, also when nothing changed.
    void SetValue(int value);
    using CPropertyGridItem::SetValue;
    // The value text of SetValue.
    static QString FormatValue(int id, const QString& caption, int value);
    CVDXInplaceSlider* GetSlider() const { return m_slider; }

    void OnSelect() override;
    void OnDeselect() override;
    bool OnKeyDown(int key) override;
    bool OnDrawItemValue(QPainter* painter, const QRect& valueRect) override;
    void OnIndexChanged() override;
    void SetEnabled(bool enable) override;

private:
    void PlaceSlider();
    void DestroySlider();

    QPointer<CVDXInplaceSlider> m_slider;
    int m_minimum;
    int m_maximum;
    int m_pageSize = 1;
    int m_nValue = 0;
    int m_textWidth = 0;
};

class CVDXCustom3ButtonBoxItem;

class CVDXInplaceButton : public QToolButton {
    Q_OBJECT
public:
    CVDXInplaceButton(CVDXCustom3ButtonBoxItem* owner, int number, QWidget* parent);
    int GetNumber() const { return m_number; }
    void SetTooltip(const QString& text, bool activate);

private:
    void OnClicked();

    CVDXCustom3ButtonBoxItem* m_owner;
    int m_number;
};

class CVDXCustom3ButtonBoxItem : public CVDXCustomGridItem {
public:
    explicit CVDXCustom3ButtonBoxItem(const QString& caption);
    ~CVDXCustom3ButtonBoxItem() override;

    void SetIconSize(int width, int height) { m_iconSize = QSize(width, height); }
    void SetButtonCount(int count);
    int GetButtonCount() const { return m_count; }
    void EnableButton(int button, bool enable);
    void SetButtonIcon(int button, const QIcon& icon);
    void SetButtonTooltip(int button, const QString& text);
    int GetPressedButton() const { return m_pressed; }
    // The button window 1..3, once made.
    CVDXInplaceButton* GetButton(int button) const;

    void SetEnabled(bool enable) override;
    bool OnDrawItemValue(QPainter* painter, const QRect& valueRect) override;
    void OnVisibilityChanged(bool visible) override;
    void OnIndexChanged() override;

private:
    friend class CVDXInplaceButton;
    struct Slot {
        QPointer<CVDXInplaceButton> button;
        bool enabled = true;
        QString tooltip;
        QIcon icon;
    };
    void Layout();
    void Pressed(int number);

    Slot m_slots[3];
    QSize m_iconSize {16, 16};
    int m_count = 3;
    int m_pressed = -1;
    bool m_visible = true;
};

// The capture program's drop-down item with the highlight.
class CVDXCustomEnumItem : public CPropertyGridItemEnum {
public:
    CVDXCustomEnumItem(const QString& caption, int value = 0);

    void SetHighlight(bool on) { m_highlight = on; }
    bool GetHighlight() const { return m_highlight; }
    virtual void SetEnabled(bool enable) { SetReadOnly(!enable); }

    bool OnDrawItemValue(QPainter* painter, const QRect& valueRect) override;

private:
    bool m_highlight = false;
};

class CPropertyGrid : public QTreeWidget {
    Q_OBJECT
public:
    using Owner = std::function<void(int code, CPropertyGridItem* item)>;

    explicit CPropertyGrid(QWidget* parent = nullptr);
    ~CPropertyGrid() override;

    void SetOwner(Owner owner) { m_owner = std::move(owner); }
    CPropertyGridCategory* AddCategory(const QString& caption);
    CPropertyGridItem* FindItem(int id) const;
    CPropertyGridItem* GetSelectedItem() const;
    // Tells the owner synchronously.
    void Notify(int code, CPropertyGridItem* item);
    // Moves the in-place controls after rows moved (expand, collapse, scroll, resize).
    void RelayoutItems();
    // Caption and value background; read-only value text is grey.
    QColor GetItemBackground() const;
    // The value cell of an item's row in viewport coordinates; empty when the row is not shown.
    QRect ValueRectOf(const CPropertyGridItem* item) const;
    // The caption column's share of the width (0.5 at first).
    // The value column's least width while the divider would leave it less (0: none).
    void SetMinimumValueWidth(int width);
    void SetViewDivider(double share);
    double GetViewDivider() const { return m_divider; }
    // The in-place editor open on an item's value, or null.
    QWidget* EditorOf(const CPropertyGridItem* item) const;
    static QColor ReadOnlyTextColor() { return QColor(128, 128, 128); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void OnCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void OnExpansion(QTreeWidgetItem* item, bool expanded);
    void ForEachItem(const std::function<void(CPropertyGridItem*)>& fn) const;

    Owner m_owner;
    bool m_inRelayout = false;
    int CaptionWidth(int width) const;
    double m_divider = 0.5;
    int m_minValueWidth = 0;
};

// Draws the value column through the items and makes their in-place editors.
class CPropertyGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CPropertyGridDelegate(CPropertyGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CPropertyGrid* m_grid;
};
