/*
 * Builds the inner window of a docking pane, with an optional toolbar and a view, passes keys on
 * to the view and keeps the toolbar's place and visibility in the settings. Both ways of creating
 * the frame go through MakeFrameWindow, which calls OnCreate for the toolbar, so SetToolbar has to
 * come before them. Settings may be loaded before or after the window exists, and whichever step
 * comes second applies them to the toolbar. The frame's key handlers and the pane share two flags
 * that keep a forwarded key from going round in a loop.
 */
#include "framework/widgets/ZentPane.h"

#include "framework/base/GuiSettings.h"
#include "framework/widgets/ZentMainFrame.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

Qt::ToolBarArea ToolbarAreaFromPosition(int position)
{
    switch (position) {
    case 1:
        return Qt::BottomToolBarArea;
    case 2:
        return Qt::LeftToolBarArea;
    case 3:
        return Qt::RightToolBarArea;
    default:
        return Qt::TopToolBarArea;
    }
}

// Inverse of ToolbarAreaFromPosition for the four sides: left gives 2, and 2 gives left again. Any
// other area, Qt::NoToolBarArea included, becomes 0, which reads back as top.
int ToolbarPositionFromArea(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::BottomToolBarArea:
        return 1;
    case Qt::LeftToolBarArea:
        return 2;
    case Qt::RightToolBarArea:
        return 3;
    default:
        return 0;
    }
}

CZentPaneFrame::CZentPaneFrame(CZentPane* pane, QWidget* parent)
    : QMainWindow(parent, Qt::Widget),
      m_pane(pane)
{
    // Lets the frame take the focus by click or Tab, so keys can arrive here with no child focused
    // and still be forwarded to the view.
    setFocusPolicy(Qt::StrongFocus);
}

QSize CZentPaneFrame::sizeHint() const { return m_pane ? m_pane->GetDefaultSize() : QMainWindow::sizeHint(); }

QMenu* CZentPaneFrame::createPopupMenu()
{
    // The base class returns null when it has nothing to list, so a menu is made below in that
    // case. A pane without a toolbar gets the base menu unchanged.
    QMenu* menu = QMainWindow::createPopupMenu();
    if (!m_pane || !m_pane->GetToolbar())
        return menu;
    if (!menu)
        menu = new QMenu(this);
    else
        menu->addSeparator();
    CZentPane* pane = m_pane;
    QAction* customize = menu->addAction(QStringLiteral("Customize..."));
    customize->setData(int(ID_CUSTOMIZE));
    // RunCustomize is virtual, so a pane that overrides it is reached from here too. With the
    // frame as context object, the connection ends when the frame is destroyed.
    QObject::connect(customize, &QAction::triggered, this, [pane] { pane->RunCustomize(); });
    return menu;
}

void CZentPaneFrame::keyPressEvent(QKeyEvent* e)
{
    // The bounce check comes before forwarding, because the copy sent by ForwardKey climbs back to
    // this handler when the view ignores it. Base handling then runs for the original key once
    // ForwardKey has returned false.
    if (m_pane && m_pane->TakeBouncedKey(e))
        return;
    if (!m_pane || !m_pane->ForwardKey(e))
        QMainWindow::keyPressEvent(e);
}

void CZentPaneFrame::keyReleaseEvent(QKeyEvent* e)
{
    if (m_pane && m_pane->TakeBouncedKey(e))
        return;
    if (!m_pane || !m_pane->ForwardKey(e))
        QMainWindow::keyReleaseEvent(e);
}

void CZentPane::Options::DoPropExchange(CZentSettingsNode& node)
{
    node.ExchangeBool("m_bShowToolbar", m_bShowToolbar, false);
    node.ExchangeInt("m_eToolbarPos", m_eToolbarPos, 0);
}

CZentPane::CZentPane(int kind) : m_nKind(kind) { }

// The window members are QPointers, so a window that Qt has already destroyed through its parent
// reads as null and is not deleted twice. A client window is deleted on its own only when there is
// no frame and no parent to own it.
CZentPane::~CZentPane()
{
    // The frame window lives inside the dock; it goes with the pane.
    if (m_pFrameWnd)
        delete m_pFrameWnd.data();
    else if (m_pClientWindow && !m_pClientWindow->parent())
        delete m_pClientWindow.data();
}

void CZentPane::OnBroadcast(CZentPane* /*sender*/, int hint, intptr_t extra)
{
    // A cross-cast from QWidget: it succeeds only for a client that also derives from CZentView.
    // Any other client, or none, makes the broadcast a no-op.
    if (auto* view = dynamic_cast<CZentView*>(m_pClientWindow.data()))
        view->OnUpdate(nullptr, hint, extra);
}

void CZentPane::SetClientWindow(QWidget* window) { m_pClientWindow = window; }

QWidget* CZentPane::CreateClientWindow(QWidget* /*parent*/) { return nullptr; }

bool CZentPane::LoadToolbar(QToolBar* /*toolbar*/, int /*resourceId*/) { return true; }

void CZentPane::SetToolbar(int resourceId, const QString& title)
{
    m_nToolbarId = resourceId;
    m_strToolbarTitle = title;
}

bool CZentPane::MakeFrameWindow(CZentMainFrame* frame)
{
    // Repeated calls keep the first window and report success.
    if (m_pFrameWnd)
        return true;
    auto* wnd = new CZentPaneFrame(this, frame);
    wnd->setObjectName(QStringLiteral("paneframe_%1").arg(m_nKind));
    // OnCreate uses m_pFrameWnd as the toolbar's parent, so the member must be set before the
    // call.
    m_pFrameWnd = wnd;
    if (OnCreate() == -1) {
        delete wnd;
        m_pFrameWnd = nullptr;
        return false;
    }
    return true;
}

int CZentPane::OnCreate()
{
    if (m_nToolbarId == 0)
        return 0;
    auto* bar = new QToolBar(m_strToolbarTitle, m_pFrameWnd);
    bar->setObjectName(QStringLiteral("panetoolbar_%1").arg(m_nToolbarId));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    bar->setFloatable(true);
    bar->setMovable(true);
    // A toolbar that cannot be filled fails the whole window: the -1 makes MakeFrameWindow delete
    // the frame again.
    if (!LoadToolbar(bar, m_nToolbarId)) {
        delete bar;
        return -1;
    }
    m_pFrameWnd->addToolBar(Qt::TopToolBarArea, bar);
    m_pToolbar = bar;
    // Options loaded before the window existed take effect now.
    if (m_bOptionsLoaded && m_pOptions) {
        DockToolbar(m_pOptions->m_eToolbarPos);
        m_pToolbar->setVisible(m_pOptions->m_bShowToolbar);
    }
    return 0;
}

QWidget* CZentPane::CreateFrame(CZentMainFrame* frame)
{
    // A failure after this step leaves the frame window in place, and a later call reuses it.
    if (!MakeFrameWindow(frame))
        return nullptr;
    if (!m_pViewClass || !m_pViewClass->create)
        return nullptr;
    QWidget* view = m_pClientWindow;
    if (!view) {
        view = m_pViewClass->create(m_pFrameWnd);
        if (!view)
            return nullptr;
        m_pFrameWnd->setCentralWidget(view);
    }
    SetClientWindow(view);
    return view;
}

bool CZentPane::CreateFrameNoView(CZentMainFrame* frame) { return MakeFrameWindow(frame); }

void CZentPane::ToggleToolbar()
{
    if (!m_pToolbar)
        return;
    // isHidden tells whether the toolbar itself was hidden. isVisible would also be false while
    // only the surrounding dock is hidden, and the toggle would then go the wrong way.
    m_pToolbar->setVisible(m_pToolbar->isHidden());
}

void CZentPane::AddMenuButtonOption()
{
    // Takes effect only once the dock is set and SetToolbar has given a nonzero id; an earlier
    // call changes nothing.
    if (m_pDockingPane && m_nToolbarId != 0)
        m_bMenuButton = true;
}

void CZentPane::DockToolbar(int position)
{
    if (!m_pToolbar || !m_pFrameWnd)
        return;
    // The shown state is read before the move and set again after it, so docking a hidden toolbar
    // leaves it hidden.
    bool visible = !m_pToolbar->isHidden();
    m_pFrameWnd->addToolBar(ToolbarAreaFromPosition(position), m_pToolbar);
    m_pToolbar->setVisible(visible);
}

int CZentPane::GetToolbarPosition() const
{
    if (!m_pToolbar || !m_pFrameWnd)
        return 0;
    return ToolbarPositionFromArea(m_pFrameWnd->toolBarArea(m_pToolbar));
}

void CZentPane::DoPropExchange(CZentSettingsNode& node)
{
    if (!m_pOptions)
        return;
    // Storing copies the live toolbar state into the options before the exchange; loading applies
    // the options to the toolbar after it. Swapping either order would save or show old values.
    if (node.IsStoring()) {
        m_pOptions->m_eToolbarPos = m_pToolbar ? GetToolbarPosition() : 0;
        m_pOptions->m_bShowToolbar = m_pToolbar ? !m_pToolbar->isHidden() : false;
    }
    m_pOptions->DoPropExchange(node);
    if (node.IsLoading())
        m_bOptionsLoaded = true;
    if (node.IsLoading() && m_pToolbar) {
        // A floating toolbar (or any unknown place) comes back docked at the top.
        DockToolbar(m_pOptions->m_eToolbarPos);
        m_pToolbar->setVisible(m_pOptions->m_bShowToolbar);
    }
}

bool CZentPane::ForwardKey(QKeyEvent* e)
{
    QWidget* client = m_pClientWindow;
    // A client that has the focus saw the key first and ignored it, so sending it again would
    // deliver it twice.
    if (!client || client == QApplication::focusWidget() || m_forwardingKey)
        return false;
    QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                   e->nativeModifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
    m_forwardingKey = true;
    m_keyBounced = false;
    // For an ignored key event Qt tries the parents in turn before this call returns, so
    // m_keyBounced is already settled on the next lines.
    QCoreApplication::sendEvent(client, &copy);
    m_forwardingKey = false;
    // A key the view leaves goes on to the frame's own handling, once.
    return copy.isAccepted() && !m_keyBounced;
}

bool CZentPane::TakeBouncedKey(QKeyEvent* e)
{
    if (!m_forwardingKey)
        return false;
    // Qt hands a key the view ignored on to the view's parents, which lead back here: the copy
    // stops, and the frame handles the original key itself.
    m_keyBounced = true;
    // Accepting ends the climb, but it also marks the copy as accepted. That is why ForwardKey
    // checks m_keyBounced as well before it reports the key as taken.
    e->accept();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Customize sheet of a pane's own bars

void CZentPane::RunCustomize()
{
    if (!m_pToolbar)
        return;
    CZentPaneCustomizeSheet sheet(this, m_pFrameWnd);
    // The toolbar changes only on OK; Cancel discards the ticks.
    if (sheet.exec() == QDialog::Accepted)
        sheet.Apply();
}

CZentPaneCustomizeSheet::CZentPaneCustomizeSheet(CZentPane* pane, QWidget* parent)
    : QDialog(parent),
      m_toolbar(pane->GetToolbar())
{
    setWindowTitle(QStringLiteral("Customize"));
    auto* tabs = new QTabWidget(this);

    m_bars = new QListWidget;
    m_commands = new QTreeWidget;
    m_commands->setHeaderHidden(true);
    if (m_toolbar) {
        auto* item = new QListWidgetItem(m_toolbar->windowTitle(), m_bars);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(m_toolbar->isHidden() ? Qt::Unchecked : Qt::Checked);

        auto* category = new QTreeWidgetItem(m_commands, {pane->GetToolbarTitle()});
        for (QAction* action : m_toolbar->actions()) {
            // Separators and actions without text have nothing to show in the list. Mnemonic marks
            // are stripped from the others, so "&Open" appears as "Open".
            if (action->isSeparator() || action->text().isEmpty())
                continue;
            new QTreeWidgetItem(category, {action->text().remove(QLatin1Char('&'))});
        }
        category->setExpanded(true);
    }
    tabs->addTab(m_bars, QStringLiteral("Toolbars"));
    tabs->addTab(m_commands, QStringLiteral("Commands"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(360, 320);
}

void CZentPaneCustomizeSheet::SetToolbarShown(bool shown)
{
    // Moves only the tick; the toolbar follows when Apply runs. The list is empty when the pane
    // had no toolbar.
    if (m_bars->count() > 0)
        m_bars->item(0)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}

void CZentPaneCustomizeSheet::Apply()
{
    // m_toolbar is a QPointer, so a toolbar destroyed while the sheet was open is skipped. Row 0
    // is the one row the constructor adds.
    if (m_toolbar && m_bars->count() > 0)
        m_toolbar->setVisible(m_bars->item(0)->checkState() == Qt::Checked);
}
