/*
 * Lets the user find or enter markers by button or key, and switch the modes that decide which of
 * the two happens. A button holds a marker index, not a marker, and a click looks the marker up
 * again in the document. OnInitialUpdate fills the view first; after that OnUpdate turns broadcast
 * hints into a rebuild, a mode refresh or a repaint, while a resize just moves the existing
 * buttons. The modes live in the application: the radio buttons write to it and are set from it.
 * One event filter offers key presses to the document before the focused widget sees them.
 */
#include "markup/ui/InputPane.h"

#include "framework/base/QtVirtualKeys.h"
#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MessageSink.h"

#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

CVidarraApp* App() { return GetVidarraApp(); }

// The document is fetched on each call rather than stored. The result is null without an
// application or a document, and callers test for that.
CVidarraDoc* Doc()
{
    CVidarraApp* app = App();
    return app ? app->GetDocument() : nullptr;
}

// A marker button whose name may be wider than the button: the start of the name shows, cut
// at the right, where a plain button would show the middle of it cut at both ends.
class CMarkerButton : public QPushButton {
public:
    CMarkerButton(const QString& name, QWidget* parent) : QPushButton(name, parent) { setToolTip(name); }

protected:
    // Only the style option's text is shortened, so the button's own text and its tooltip keep the
    // full name.
    void paintEvent(QPaintEvent* /*e*/) override
    {
        QStylePainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        const QRect label = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
        // The division comes last, so one margin in all is taken off: a label 100 wide with a
        // margin of 8 leaves 100 - 16 / 2 = 92 for the text.
        const int room = label.width() - 2 * style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, this) / 2;
        if (fontMetrics().horizontalAdvance(opt.text) > room)
            opt.text = fontMetrics().elidedText(opt.text, Qt::ElideRight, std::max(room, 0));
        p.drawControl(QStyle::CE_PushButton, opt);
    }
};

}  // namespace

const CZentViewClass CInputView::ViewClass = {
    "CInputView", [](QWidget* parent) -> QWidget* { return new CInputView(parent); }};

CInputView::CInputView(QWidget* parent)
    : QWidget(parent),
      m_group(new QGroupBox(this)),
      m_frame(new QFrame(this))
{
    setObjectName(QStringLiteral("InputView"));
    m_frame->setObjectName(QStringLiteral("InputButtonFrame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->hide();
    // The form's own font, as on its buttons: the mode rows then leave the pane's width to
    // the buttons beside them.
    m_group->setFont(ButtonFont());
    auto* grid = new QGridLayout(m_group);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // Builds one row and hands its two buttons back through the reference parameters, which are
    // bound to the view's members. The object name made from the id is what ModeButton searches
    // for.
    auto row = [this, grid](int r, const char* label, QRadioButton*& a, const char* aText, int aId,
                            QRadioButton*& b, const char* bText, int bId) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), m_group), r, 0);
        a = new QRadioButton(QString::fromLatin1(aText), m_group);
        b = new QRadioButton(QString::fromLatin1(bText), m_group);
        a->setObjectName(QStringLiteral("Mode%1").arg(aId));
        b->setObjectName(QStringLiteral("Mode%1").arg(bId));
        // Each row is a group of its own.
        auto* group = new QButtonGroup(m_group);
        // All the radio buttons share one parent, so without a group per row Qt would let just one
        // of the six be on.
        group->addButton(a);
        group->addButton(b);
        grid->addWidget(a, r, 1);
        grid->addWidget(b, r, 2);
    };
    row(0, "Keystroke :", m_keyFind, "Find", 1451, m_keyInsert, "Insert", 1452);
    row(1, "Button :", m_buttonFind, "Find", 1448, m_buttonInsert, "Insert", 1449);
    row(2, "Left-Click :", m_clickSelect, "Select", 1445, m_clickInsert, "Insert", 1446);
    // The group takes its final size here, after the rows are in; LayOutButtons and
    // WidthForButtonColumns build on that size.
    m_group->adjustSize();
    m_group->move(5, 3);
    // The clicked signal is not sent by setChecked, so SetModeButtons can update the buttons
    // without writing the modes back to the application.
    auto mode = [](QRadioButton* button, void (CVidarraApp::*set)(int), int value) {
        connect(button, &QRadioButton::clicked, button, [set, value] {
            if (CVidarraApp* app = App())
                (app->*set)(value);
        });
    };
    mode(m_keyFind, &CVidarraApp::SetKeystrokeMode, IM_FIND);
    mode(m_keyInsert, &CVidarraApp::SetKeystrokeMode, IM_INSERT);
    mode(m_buttonFind, &CVidarraApp::SetButtonMode, IM_FIND);
    mode(m_buttonInsert, &CVidarraApp::SetButtonMode, IM_INSERT);
    mode(m_clickSelect, &CVidarraApp::SetClickMode, IM_SELECT);
    mode(m_clickInsert, &CVidarraApp::SetClickMode, IM_INSERT);
    setProperty(kOwnKeyRoutingProperty, true);
    WatchKeys(this);
    // This has to follow the row calls, since it finds just the children that exist now. Marker
    // buttons are watched as RebuildButtons makes them.
    for (QWidget* w : m_group->findChildren<QWidget*>())
        WatchKeys(w);
    WatchKeys(m_group);
}

void CInputView::WatchKeys(QWidget* w) { w->installEventFilter(this); }

QFont CInputView::ButtonFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    return font;
}

int CInputView::WidthForButtonColumns(int columns) const
{
    // Beside the mode group the buttons get floor((W - BW) / 120) columns.
    return m_group->width() + 120 * columns;
}

QRadioButton* CInputView::ModeButton(int id) const
{
    return findChild<QRadioButton*>(QStringLiteral("Mode%1").arg(id));
}

void CInputView::OnInitialUpdate()
{
    // Before this flag is set resizeEvent does no layout; RebuildButtons then does the first one.
    m_initialised = true;
    SetModeButtons();
    RebuildButtons();
}

void CInputView::SetModeButtons()
{
    CVidarraApp* app = App();
    if (!app)
        return;
    // Qt ignores setChecked(false) on the checked button of an exclusive group. Going from Find to
    // Insert, the first call changes nothing and the second turns Insert on, which turns Find off.
    m_keyFind->setChecked(app->GetKeystrokeMode() == IM_FIND);
    m_keyInsert->setChecked(app->GetKeystrokeMode() == IM_INSERT);
    m_buttonFind->setChecked(app->GetButtonMode() == IM_FIND);
    m_buttonInsert->setChecked(app->GetButtonMode() == IM_INSERT);
    m_clickSelect->setChecked(app->GetClickMode() == IM_SELECT);
    m_clickInsert->setChecked(app->GetClickMode() == IM_INSERT);
}

// Starts from nothing each time, because a button knows its marker by index and an added or
// removed marker can shift the indexes.
void CInputView::RebuildButtons()
{
    for (QPushButton* b : m_buttons)
        delete b;
    m_buttons.clear();
    CVidarraDoc* doc = Doc();
    if (!doc) {
        m_frame->hide();
        return;
    }
    int n = doc->GetMarkerCount();
    if (n > kInputButtonLimit) {
        char text[128];
        std::snprintf(text, sizeof text, kTooManyButtonsFormat, kInputButtonLimit);
        // This runs inside a hint broadcast: the box waits until the broadcast is over, so its
        // event loop never runs on half-updated panes.
        const std::string message = text;
        // The lambda carries its own string, because the local text array is gone when the timer
        // fires.
        QTimer::singleShot(0, [message] { platform::AppMessage(message); });
        n = kInputButtonLimit;
    }
    const QFont font = ButtonFont();
    // Marker 0 gets no button, so m_buttons[k] belongs to marker k + 1. With one marker or none
    // the list stays empty and the frame is hidden.
    for (int i = 1; i < n; ++i) {
        auto* b = new CMarkerButton(QString::fromStdString(doc->GetMarker(i)->m_name), this);
        b->setObjectName(QStringLiteral("MarkerButton%1").arg(19000 + i));
        b->setFont(font);
        b->setGeometry(0, 0, 100, 100);
        connect(b, &QPushButton::clicked, this, [this, i] { OnMarkerButton(i); });
        WatchKeys(b);
        // A child made while its parent is already on screen stays hidden until it is shown
        // explicitly.
        b->show();
        m_buttons.push_back(b);
    }
    m_frame->setVisible(!m_buttons.empty());
    LayOutButtons();
}

void CInputView::LayOutButtons()
{
    const QRect g = m_group->geometry();
    m_layout = LayOutInputButtons(g.left(), g.width(), g.height(), width(), height(),
                                  static_cast<int>(m_buttons.size()));
    if (m_buttons.empty())
        return;
    m_frame->setGeometry(m_layout.area.x, m_layout.area.y, m_layout.area.w, m_layout.area.h);
    // Frame and buttons are siblings, so the frame goes to the bottom of the stack to stay behind
    // them.
    m_frame->lower();
    for (size_t k = 0; k < m_buttons.size() && k < m_layout.buttons.size(); ++k) {
        const PixelRect& r = m_layout.buttons[k];
        m_buttons[k]->setGeometry(r.x, r.y, r.w, r.h);
    }
}

void CInputView::OnMarkerButton(int i)
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (!doc || !app)
        return;
    // An index past the end of the current marker list is passed on as a null marker.
    CMarker* marker = i < doc->GetMarkerCount() ? doc->GetMarker(i) : nullptr;
    doc->HandleMarkerInput(app->GetButtonMode(), marker, app->GetCurrentTime());
}

void CInputView::OnUpdate(CZentView* /*sender*/, int hint, intptr_t /*extra*/)
{
    switch (hint) {
    case HINT_MARKERS_RESET:
    case HINT_DATA_LOADED:
    case HINT_MARKER_DEFS_CHANGED:
        RebuildButtons();
        break;
    case HINT_INPUT_MODE_CHANGED:
        SetModeButtons();
        break;
    case HINT_REPAINT:
        update();
        break;
    default:
        break;
    }
}

void CInputView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (width() == 0 || height() == 0)
        return;
    if (m_initialised)
        LayOutButtons();
}

// Accepting the event keeps it from travelling up to a parent widget.
void CInputView::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }

bool CInputView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    // A press the first widget left alone travels up to the view: the document had it once.
    if (watched == this && e == m_lastKey)
        return false;
    if (watched != this) {
        m_lastKey = e;
        // The pointer is only compared, and it is dropped on the next turn of the event loop,
        // because a later key event may get the same address.
        QTimer::singleShot(0, this, [this] { m_lastKey = nullptr; });
    }
    CVidarraDoc* doc = Doc();
    const int vk = QtKeyToVirtualKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    // A true result ends the event here, so a key the document used does not also press the
    // focused button.
    bool handled = doc && vk != 0 && doc->HandleKey(vk);
    // The arrows were stepped already; the radio buttons must not flip a mode with them.
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        handled = true;
        break;
    default:
        break;
    }
    return handled;
}

CInputPane::CInputPane() : CZentPane(ID_INPUT_PANE) { m_pViewClass = &CInputView::ViewClass; }
