/*
 * Shows one Scalar marker's value as an arrow along a scale and lets the user enter values with
 * the mouse. Document hints reach OnUpdate, which changes the value and the automatic range and
 * asks for a repaint; painting then turns values into positions through the display bounds. In the
 * other direction, the pointer's height becomes a value that a left-button release hands to the
 * document. The bounds follow the automatic range unless the user has fixed them in the properties
 * dialog, which edits a copy of the view's settings. The pane ties the view to its dock and
 * carries the title.
 */
#include "markup/ui/ScalarPane.h"

#include "framework/base/QtVirtualKeys.h"
#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MessageSink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A COLORREF keeps red in its lowest byte, so 0x0000FF gives pure red.
QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

CVidarraApp* App() { return GetVidarraApp(); }

// Looked up afresh on each call and null without an application or a document, so callers have to
// test it.
CVidarraDoc* Doc()
{
    CVidarraApp* app = App();
    return app ? app->GetDocument() : nullptr;
}

// Rounds towards zero, so -2.7 gives -2. The clamp comes first because converting a double that
// doesn't fit into an int is undefined.
int Trunc(double x) { return static_cast<int>(std::clamp(std::trunc(x), -1e9, 1e9)); }

}  // namespace

const CZentViewClass CScalarView::ViewClass = {
    "CScalarView", [](QWidget* parent) -> QWidget* { return new CScalarView(parent); }};

CScalarView::CScalarView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ScalarView"));
    // Qt no longer clears the background, so paintEvent has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive with no button down, since the entry preview follows the bare pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(kOwnKeyRoutingProperty, true);
    // The view filters its own events, which lets eventFilter take key presses before QWidget
    // handles them.
    installEventFilter(this);
}

// The view keeps the marker's name and no pointer, so nothing dangles when the document's markers
// change. Null means there is no document, no name yet or no marker found under it.
CMarker* CScalarView::ShownMarker() const
{
    CVidarraDoc* doc = Doc();
    return doc && !m_markerName.empty() ? doc->FindMarkerByName(m_markerName) : nullptr;
}

void CScalarView::OnInitialUpdate()
{
    // Render draws nothing but the background until this is set.
    m_initialised = true;
    ChooseMarker();
    // Opened while a Scalar occurrence waits for its value: this view takes it, for the
    // marker that waits.
    if (CVidarraDoc* doc = Doc()) {
        const CMarker* pending = doc->GetPendingMarker();
        if (pending && pending->GetType() == MT_SCALAR) {
            // Comes after ChooseMarker so that the waiting marker wins over the one chosen there.
            SetMarker(pending->m_name);
            m_entryPending = 1;
        }
    }
    UpdatePaneTitle();
}

// Under a fixed range the bounds belong to ApplyProperties and are left alone.
void CScalarView::SyncDisplayBounds()
{
    if (!m_fixedRange) {
        m_displayMin = DisplayBound(m_range.minimum);
        m_displayMax = DisplayBound(m_range.maximum);
    }
}

// The range takes new values even while a fixed range is in force, so it is up to date when the
// user goes back to automatic. A repeated value costs no repaint.
void CScalarView::TakeValue(int16_t v)
{
    if (v == m_value)
        return;
    m_value = v;
    m_range.Add(v);
    update();
}

void CScalarView::OnUpdate(CZentView* /*sender*/, int hint, intptr_t /*extra*/)
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    switch (hint) {
    case HINT_TIME_CHANGED:
        // A marker found here implies a document, so doc needs no test of its own.
        if (CMarker* m = ShownMarker(); m && app) {
            // With no usable occurrence at this time the last value stays on show.
            const int i = doc->FindOccurrenceAtOrBefore(m, app->GetCurrentTime());
            if (i >= 0 && static_cast<size_t>(i) < m->m_values1.size())
                TakeValue(m->m_values1[static_cast<size_t>(i)]);
        }
        break;
    case HINT_DATA_LOADED:
        // New data may bring other markers. The update below is still needed, because SetMarker
        // returns early when the name stays the same.
        ChooseMarker();
        update();
        break;
    case HINT_MARKER_SELECTED:
        // With following switched off, or with a marker of another type selected, the view keeps
        // what it shows.
        if (CMarker* m = doc ? doc->GetSelectedMarker() : nullptr; m_follow && m && m->GetType() == MT_SCALAR)
            SetMarker(m->m_name);
        break;
    case HINT_OCCURRENCE_SELECTED:
        // A selected occurrence shows its own value whatever the current time is, until the next
        // time change.
        if (CMarker* m = doc ? doc->GetSelectedMarker() : nullptr; m && m == ShownMarker()) {
            const int i = doc->GetSelectedOccurrence();
            if (i >= 0 && static_cast<size_t>(i) < m->m_values1.size())
                TakeValue(m->m_values1[static_cast<size_t>(i)]);
        }
        break;
    case HINT_BEGIN_SCALAR_ENTRY:
        m_entryPending = 1;
        break;
    case HINT_END_VALUE_ENTRY:
        // Ends the entry, and the repaint removes the preview arrow unless insert mode still calls
        // for it.
        m_entryPending = 0;
        update();
        break;
    case HINT_INPUT_MODE_CHANGED:
    case HINT_DISPLAY_OPTIONS_CHANGED:
    case HINT_REPAINT:
        update();
        break;
    default:
        break;
    }
}

// Naming the marker already shown does nothing, so its value and range survive. A name the
// document doesn't know also leaves the view as it was.
void CScalarView::SetMarker(const std::string& name)
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (name == m_markerName || !doc || !app)
        return;
    CMarker* m = doc->FindMarkerByName(name);
    if (!m)
        return;
    m_markerName = name;
    // Clears the former marker's value and range first; if the new marker has no occurrence yet,
    // the value stays 0.
    ResetValue();
    const int i = doc->FindOccurrenceAtOrBefore(m, app->GetCurrentTime());
    if (i >= 0 && static_cast<size_t>(i) < m->m_values1.size())
        m_value = m->m_values1[static_cast<size_t>(i)];
    UpdatePaneTitle();
    update();
}

// A selected Scalar marker comes first, then the first Scalar in document order. If there is
// neither, the present name is kept.
void CScalarView::ChooseMarker()
{
    CVidarraDoc* doc = Doc();
    if (!doc)
        return;
    CMarker* chosen = doc->GetSelectedMarker();
    if (!chosen || chosen->GetType() != MT_SCALAR) {
        chosen = nullptr;
        for (int i = 0; i < doc->GetMarkerCount() && !chosen; ++i)
            if (doc->GetMarker(i)->GetType() == MT_SCALAR)
                chosen = doc->GetMarker(i);
    }
    if (chosen)
        SetMarker(chosen->m_name);
    // A marker without occurrences has no data to set a range from, so it gets 0 to 10, which
    // gives a click a spread of values to choose from.
    if (CMarker* m = ShownMarker(); m && m->GetOccurrenceCount() == 0)
        m_range.Set(0, 10);
}

void CScalarView::ResetValue()
{
    m_value = 0;
    m_range.Reset();
    // An emptied range would leave out the value just set to 0.
    m_range.Add(0);
    SyncDisplayBounds();
}

QString CScalarView::PaneTitle() const
{
    if (m_markerName.empty())
        return QStringLiteral("Scalar Value");
    return QStringLiteral("'%1' Value").arg(QString::fromStdString(m_markerName));
}

// Does nothing until SetPane has been called, which is why SetClientWindow calls it again
// afterwards.
void CScalarView::UpdatePaneTitle()
{
    if (m_pane && Doc())
        m_pane->SetTitle(PaneTitle());
}

// Layout 1 is horizontal and 2 vertical; otherwise the shape decides. A view of 300 by 100 is
// horizontal, and a square one is vertical.
bool CScalarView::IsHorizontal() const
{
    if (m_layout == 1)
        return true;
    if (m_layout == 2)
        return false;
    return height() < width();
}

// Decides whether the preview arrow is drawn. An entry is active when the document waits for a
// value, or in insert mode with a Scalar marker selected, and in both cases only with the pointer
// over the view.
bool CScalarView::IsEntryActive() const
{
    CVidarraApp* app = App();
    CVidarraDoc* doc = Doc();
    if (!app || !doc || !m_mouseInside)
        return false;
    if (m_entryPending)
        return true;
    const CMarker* m = doc->GetSelectedMarker();
    return app->GetClickMode() == IM_INSERT && m && m->GetType() == MT_SCALAR;
}

// Works out the bounds itself, since m_displayMin and m_displayMax catch up with the automatic
// range only when SyncDisplayBounds runs. An empty result means that the position stands for no
// value.
std::optional<int16_t> CScalarView::ValueAtY(int y) const
{
    // The automatic range decides the bounds until the user fixes them.
    const int lo = m_fixedRange ? m_displayMin : DisplayBound(m_range.minimum);
    const int hi = m_fixedRange ? m_displayMax : DisplayBound(m_range.maximum);
    return ScalarValueAtY(lo, hi, height(), y);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CScalarView::paintEvent(QPaintEvent* /*e*/)
{
    if (m_image.size() != size())
        m_image = QImage(size(), QImage::Format_RGB32);
    {
        // Drawing goes to an image first, which avoids flicker. The inner block ends this painter
        // before the image is copied to the widget.
        QPainter ip(&m_image);
        Render(ip);
    }
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

void CScalarView::Render(QPainter& p)
{
    CVidarraApp* app = App();
    const COLORREF backgr = app ? app->m_colors.Backgr : 0;
    p.fillRect(rect(), ToQColor(backgr));
    if (!m_initialised || !Doc())
        return;
    // Goes before the level lines, because it brings up to date the display bounds that they read.
    DrawBarAndArrow(p, m_value);
    DrawLevelLines(p);
    // The preview is a second arrow on top of the current one, at the value a click here would
    // give.
    if (IsEntryActive())
        if (const std::optional<int16_t> v = ValueAtY(m_mouseY))
            DrawBarAndArrow(p, *v);
}

// Draws the frame even when no marker is shown; the arrow and its number need one.
void CScalarView::DrawBarAndArrow(QPainter& p, int v)
{
    CVidarraApp* app = App();
    if (!app)
        return;
    const int W = width(), H = height();
    const int l = 3, r = W - 3, t = 3, b = H - 3;
    p.setPen(ToQColor(app->m_colors.Grid));
    p.setBrush(Qt::NoBrush);
    const bool horizontal = IsHorizontal();
    // Three sides only: the open side is the one opposite the arrow's tip. In the upright layout
    // the tip touches the right side and the left stays open; reversed, it is the other way round.
    QPolygon outline;
    if (horizontal)
        outline = m_reverse ? QPolygon({{l, t}, {l, b}, {r, b}, {r, t}})
                            : QPolygon({{l, b}, {l, t}, {r, t}, {r, b}});
    else
        outline = m_reverse ? QPolygon({{r, t}, {l, t}, {l, b}, {r, b}})
                            : QPolygon({{l, t}, {r, t}, {r, b}, {l, b}});
    p.drawPolyline(outline);

    const CMarker* m = ShownMarker();
    if (!m)
        return;
    // Has to come before the fraction, or a value that has just widened the range would be placed
    // on the old scale.
    SyncDisplayBounds();
    const double u = ScalarFraction(v, m_displayMin, m_displayMax);
    const QColor colour = ToQColor(m->m_color);
    p.setPen(colour);
    p.setBrush(colour);
    QFont font(QStringLiteral("Arial"));
    // Half the view's shorter extent, kept from 1 to 50 pixels: a horizontal view 60 high gets 30,
    // one 200 high gets 50. Qt refuses a pixel size of 0.
    font.setPixelSize(std::max(1, std::min((horizontal ? H : W) / 2, 50)));
    // A GDI weight of 70 draws as normal; a lighter fontconfig pick would look wrong.
    font.setWeight(QFont::Normal);
    p.setFont(font);
    const QFontMetrics fm(font);
    char text[16];
    std::snprintf(text, sizeof text, "%d", v);
    const QString s = QString::fromLatin1(text);
    const int tw = fm.horizontalAdvance(s);
    // Both the arrow's length and half its width. In a view of 300 by 100 it is 50, so the tip
    // sits at y = 3 and the base at y = 53, from x - 50 to x + 50.
    const int A = std::min(H / 2, W / 2);
    if (horizontal) {
        const int x = Trunc(u * (r - l));
        p.setPen(colour);
        if (!m_reverse) {
            p.drawPolygon(QPolygon({{x, t}, {x - A, t + A}, {x + A, t + A}}));
            p.setPen(ToQColor(app->m_colors.Text));
            // The y passed to drawText is the baseline, so adding the ascent puts the top of the
            // digits at the arrow's base.
            p.drawText(x - tw / 2, t + A + fm.ascent(), s);
        } else {
            p.drawPolygon(QPolygon({{x, b}, {x - A, b - A}, {x + A, b - A}}));
            p.setPen(ToQColor(app->m_colors.Text));
            p.drawText(x - tw / 2, b - A - fm.descent(), s);
        }
        return;
    }
    // Screen y grows downwards, so the fraction is taken off the bottom edge. In a view 206 high b
    // is 203, and a fraction of 0.5 gives 203 - 100 = 103.
    const int y = b - Trunc(u * (b - t));
    if (!m_reverse)
        p.drawPolygon(QPolygon({{r, y}, {r - A, y - A}, {r - A, y + A}}));
    else
        p.drawPolygon(QPolygon({{l, y}, {l + A, y - A}, {l + A, y + A}}));
    p.setPen(ToQColor(app->m_colors.Text));
    // The origin moves to the middle of the arrow's base and the text is turned to read upwards.
    // The restore below matters, since the level lines are drawn with the same painter.
    p.save();
    p.translate(m_reverse ? l + A : r - A, y);
    p.rotate(-90);
    // Rotated, the text's foot points right: bottom-centre left of the arrow, top-centre right.
    p.drawText(-tw / 2, m_reverse ? fm.ascent() : -fm.descent(), s);
    p.restore();
}

// Marks both levels of each shown Level Interval marker, on the same scale as the arrow.
void CScalarView::DrawLevelLines(QPainter& p)
{
    CVidarraDoc* doc = Doc();
    if (!doc)
        return;
    const int l = 3, r = width() - 3, t = 3, b = height() - 3;
    const bool horizontal = IsHorizontal();
    for (int i = 0; i < doc->GetMarkerCount(); ++i) {
        const CMarker* m = doc->GetMarker(i);
        if (!m || !m->m_show || m->GetType() != MT_LEVEL_INTERVAL)
            continue;
        p.setPen(ToQColor(m->m_color));
        for (int level : {static_cast<int>(m->GetLevel1()), static_cast<int>(m->GetLevel2())}) {
            const double e = ScalarFraction(level, m_displayMin, m_displayMax);
            if (horizontal) {
                // A level beyond the bounds rests on the nearer edge. In a view 4 pixels wide r is
                // 1 and l is 3; the max keeps the clamp's limits in order, as it requires.
                const int x = std::clamp(Trunc(e * (r - l)), l, std::max(l, r));
                p.drawLine(x, t, x, b);
            } else {
                const int y = std::clamp(b - Trunc(e * (b - t)), std::min(t, b), b);
                p.drawLine(l, y, r, y);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

void CScalarView::mousePressEvent(QMouseEvent* e)
{
    // While an entry is pending Qt's implicit grab keeps the release with us.
    if (e->button() == Qt::RightButton)
        setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(e);
}

void CScalarView::mouseReleaseEvent(QMouseEvent* e)
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (e->button() == Qt::RightButton) {
        // The right button gives up this view's pending entry before the menu opens.
        m_entryPending = 0;
        QMenu* menu = CreateContextMenu(this);
        // popup returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton || !doc || !app)
        return;
    // The value comes from where the button is let go, so the user can press, slide to the wanted
    // height and release.
    const std::optional<int16_t> v = ValueAtY(e->position().toPoint().y());
    // A waiting entry goes before insert mode, so one click never stores two values.
    if (m_entryPending) {
        if (v)
            doc->CompletePendingScalar(*v);
    } else if (CMarker* m = doc->GetSelectedMarker();
               v && app->GetClickMode() == IM_INSERT && m && m->GetType() == MT_SCALAR) {
        // The new value goes to the selected marker, which need not be the one on show when
        // following is off.
        doc->AddScalarOccurrence(m, app->GetCurrentTime(), *v);
    }
    m_entryPending = 0;
}

void CScalarView::mouseMoveEvent(QMouseEvent* e)
{
    m_mouseInside = true;
    m_mouseX = e->position().toPoint().x();
    m_mouseY = e->position().toPoint().y();
    // Paints at once instead of queueing, so that the preview keeps up with the pointer.
    if (IsEntryActive())
        repaint();
}

void CScalarView::leaveEvent(QEvent* e)
{
    // Cleared before the repaint, so the preview arrow is gone from it.
    m_mouseInside = false;
    repaint();
    QWidget::leaveEvent(e);
}

void CScalarView::contextMenuEvent(QContextMenuEvent* e)
{
    // The mouse menu opens on the right button's release.
    if (e->reason() == QContextMenuEvent::Keyboard) {
        QMenu* menu = CreateContextMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(QPoint(5, 5)));
    }
    // Accepted for the mouse as well, or the event would travel on to the parent widget.
    e->accept();
}

bool CScalarView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        CVidarraDoc* doc = Doc();
        // Keypad keys are told apart by their modifier, because Qt gives them the same key codes
        // as the main block.
        const int vk = QtKeyToVirtualKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
        if (doc && vk != 0)
            doc->HandleKey(vk);
        // Swallows each key press, even one without a key code or a document. QWidget therefore
        // never sees Tab, and Tab doesn't move the focus.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Commands

QMenu* CScalarView::CreateContextMenu(QWidget* parent)
{
    // The parent owns the menu, but both callers also have it deleted on close so that menus don't
    // pile up on the view.
    auto* menu = new QMenu(parent);
    QAction* reverse = menu->addAction(QStringLiteral("Reverse Arrow Direction"));
    reverse->setData(ID_SCALAR_REVERSE_ARROW);
    reverse->setCheckable(true);
    reverse->setChecked(m_reverse);
    connect(reverse, &QAction::triggered, this, &CScalarView::OnReverseArrow);
    menu->addSeparator();
    QAction* reset = menu->addAction(QStringLiteral("Reset Automatic Range Adjustment"));
    reset->setData(ID_SCALAR_RESET_RANGE);
    // With a fixed range there is no automatic adjustment to reset.
    reset->setEnabled(!m_fixedRange);
    connect(reset, &QAction::triggered, this, &CScalarView::OnResetRange);
    menu->addSeparator();
    QAction* props = menu->addAction(QStringLiteral("Properties..."));
    props->setData(ID_SCALAR_PROPERTIES);
    connect(props, &QAction::triggered, this, &CScalarView::OnProperties);
    return menu;
}

void CScalarView::OnReverseArrow()
{
    m_reverse = !m_reverse;
    update();
}

void CScalarView::OnResetRange()
{
    if (m_fixedRange)
        return;
    m_range.Reset();
    // The range starts again from the value on show and widens as others arrive.
    m_range.Add(m_value);
    update();
}

// The result fills the properties dialog, so a user who switches to a fixed range starts from the
// bounds now in use.
ScalarViewProperties CScalarView::GetProperties() const
{
    ScalarViewProperties p;
    p.followSelection = m_follow;
    p.markerName = m_markerName;
    p.layout = m_layout;
    p.reverseArrow = m_reverse;
    p.fixedRange = m_fixedRange;
    // The edits show the automatic range while it decides.
    p.minimum = m_fixedRange ? m_displayMin : DisplayBound(m_range.minimum);
    p.maximum = m_fixedRange ? m_displayMax : DisplayBound(m_range.maximum);
    return p;
}

// The range settings are stored before SetMarker runs, because its reset looks at m_fixedRange to
// decide whether to touch the bounds. In automatic mode the bounds stored here last only until the
// next SyncDisplayBounds.
void CScalarView::ApplyProperties(const ScalarViewProperties& p)
{
    m_layout = p.layout;
    m_reverse = p.reverseArrow;
    m_fixedRange = p.fixedRange;
    m_displayMin = p.minimum;
    m_displayMax = p.maximum;
    m_follow = p.followSelection;
    if (CVidarraDoc* doc = Doc()) {
        if (m_follow) {
            if (CMarker* m = doc->GetSelectedMarker(); m && m->GetType() == MT_SCALAR)
                SetMarker(m->m_name);
        } else {
            SetMarker(p.markerName);
        }
    }
    update();
}

// The dialog gets copies, so cancelling leaves the view untouched.
void CScalarView::OnProperties()
{
    std::vector<std::string> names;
    if (CVidarraDoc* doc = Doc())
        for (int i = 0; i < doc->GetMarkerCount(); ++i)
            if (doc->GetMarker(i)->GetType() == MT_SCALAR)
                names.push_back(doc->GetMarker(i)->m_name);
    CScalarViewPropsDlg dlg(names, GetProperties(), this);
    if (dlg.exec() == QDialog::Accepted)
        ApplyProperties(dlg.m_values);
}

// ---------------------------------------------------------------------------------------------
// Pane

CScalarPane::CScalarPane() : CZentPane(ID_SCALAR_PANE) { m_pViewClass = &CScalarView::ViewClass; }

void CScalarPane::SetClientWindow(QWidget* window)
{
    CZentPane::SetClientWindow(window);
    // A window of another class gives null here and is set without a title.
    if (auto* view = qobject_cast<CScalarView*>(window)) {
        view->SetPane(this);
        view->UpdatePaneTitle();
    }
}

void CScalarPane::SetTitle(const QString& title)
{
    // Kept in the pane as well, so the title isn't lost while there is no docking pane.
    m_title = title;
    if (QDockWidget* dock = GetDockingPane())
        dock->setWindowTitle(title);
}

// ---------------------------------------------------------------------------------------------
// Properties dialog

CScalarViewPropsDlg::CScalarViewPropsDlg(const std::vector<std::string>& scalarMarkers,
                                         const ScalarViewProperties& values, QWidget* parent)
    : QDialog(parent),
      m_values(values)
{
    setWindowTitle(QStringLiteral("Scalar View Properties"));
    auto* top = new QVBoxLayout(this);

    auto* markerBox = new QGroupBox(QStringLiteral("Marker To Display"), this);
    auto* markerLayout = new QVBoxLayout(markerBox);
    m_useSelected = new QCheckBox(QStringLiteral("Use Selected Marker"), markerBox);
    m_markers = new QComboBox(markerBox);
    for (const std::string& n : scalarMarkers)
        m_markers->addItem(QString::fromStdString(n));
    // A name that isn't in the list gives index -1 and leaves the box without a choice; accept
    // then keeps the old name.
    m_markers->setCurrentIndex(m_markers->findText(QString::fromStdString(values.markerName)));
    markerLayout->addWidget(m_useSelected);
    markerLayout->addWidget(m_markers);
    top->addWidget(markerBox);

    auto* layoutBox = new QGroupBox(QStringLiteral("Layout"), this);
    auto* layoutLayout = new QHBoxLayout(layoutBox);
    const char* layoutNames[3] = {"Automatic", "Horizontal", "Vertical"};
    for (int i = 0; i < 3; ++i) {
        // Radio buttons exclude each other within one parent. The layout and range buttons sit in
        // separate boxes, so choosing in one group doesn't clear the other.
        m_layouts[i] = new QRadioButton(QString::fromLatin1(layoutNames[i]), layoutBox);
        layoutLayout->addWidget(m_layouts[i]);
    }
    top->addWidget(layoutBox);
    m_reverse = new QCheckBox(QStringLiteral("Reverse Arrow Direction"), this);
    top->addWidget(m_reverse);

    auto* rangeBox = new QGroupBox(QStringLiteral("Range to Plot"), this);
    auto* rangeLayout = new QGridLayout(rangeBox);
    m_auto = new QRadioButton(QStringLiteral("Automatically Set Range from the Data"), rangeBox);
    m_fixed = new QRadioButton(QStringLiteral("Fixed Range"), rangeBox);
    m_minimum = new QLineEdit(rangeBox);
    m_maximum = new QLineEdit(rangeBox);
    rangeLayout->addWidget(m_auto, 0, 0, 1, 2);
    rangeLayout->addWidget(m_fixed, 1, 0, 1, 2);
    rangeLayout->addWidget(new QLabel(QStringLiteral("Minimum : "), rangeBox), 2, 0);
    rangeLayout->addWidget(m_minimum, 2, 1);
    rangeLayout->addWidget(new QLabel(QStringLiteral("Maximum :"), rangeBox), 3, 0);
    rangeLayout->addWidget(m_maximum, 3, 1);
    top->addWidget(rangeBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CScalarViewPropsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);

    m_useSelected->setChecked(values.followSelection);
    // The clamp keeps an unexpected layout number inside the array of three buttons.
    m_layouts[std::clamp(values.layout, 0, 2)]->setChecked(true);
    m_reverse->setChecked(values.reverseArrow);
    (values.fixedRange ? m_fixed : m_auto)->setChecked(true);
    m_minimum->setText(QString::number(values.minimum));
    m_maximum->setText(QString::number(values.maximum));
    connect(m_useSelected, &QCheckBox::toggled, this, &CScalarViewPropsDlg::UpdateEnabling);
    connect(m_auto, &QRadioButton::toggled, this, &CScalarViewPropsDlg::UpdateEnabling);
    connect(m_fixed, &QRadioButton::toggled, this, &CScalarViewPropsDlg::UpdateEnabling);
    // The controls were filled before the signals were connected, so the first enabling has to be
    // done by hand.
    UpdateEnabling();
}

void CScalarViewPropsDlg::UpdateEnabling()
{
    m_markers->setEnabled(!m_useSelected->isChecked());
    m_minimum->setEnabled(m_fixed->isChecked());
    m_maximum->setEnabled(m_fixed->isChecked());
}

// Collects the fields in a copy and hands it to m_values only when the checks have passed.
void CScalarViewPropsDlg::accept()
{
    ScalarViewProperties v = m_values;
    if (m_markers->currentIndex() >= 0)
        v.markerName = m_markers->currentText().toStdString();
    v.followSelection = m_useSelected->isChecked();
    for (int i = 0; i < 3; ++i)
        if (m_layouts[i]->isChecked())
            v.layout = i;
    v.reverseArrow = m_reverse->isChecked();
    v.fixedRange = m_fixed->isChecked();
    // In automatic mode the two fields aren't read, so the previous minimum and maximum stay.
    if (v.fixedRange) {
        bool okMin = false, okMax = false;
        const int lo = m_minimum->text().trimmed().toInt(&okMin);
        const int hi = m_maximum->text().trimmed().toInt(&okMax);
        // The two outer limits are enough: with lo below hi, both then fit 16 bits. Equal bounds
        // such as 5 and 5 are refused, as are an empty field and 3.5, which toInt can't read.
        // Returning without the base call keeps the dialog open.
        if (!okMin || !okMax || lo < -32768 || hi > 32767 || lo >= hi) {
            platform::AppMessage("Please enter a minimum below the maximum, both from -32768 to 32767.");
            return;
        }
        v.minimum = static_cast<int16_t>(lo);
        v.maximum = static_cast<int16_t>(hi);
    }
    m_values = v;
    QDialog::accept();
}
