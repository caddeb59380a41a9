/*
 * Keeps the main frame's panes and the docks that show them in step. The registry owns the pane
 * objects by docking id, the frame owns the docks, and the id stored as a property on a dock leads
 * back to its pane. AddPane places a dock holding only a placeholder; the pane's real window is
 * made in OnDockingPaneNotify when the dock first becomes visible. Closing by the user, focus
 * changes and the toolbar menu choice go through that same function. An auto-hidden pane keeps its
 * dock, hidden, with a tab in an edge strip until the dock is visible again.
 */
#include "framework/widgets/PaneRegistry.h"

#include "framework/base/ZentLog.h"
#include "framework/widgets/ZentMainFrame.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMenu>
#include <QTimer>

namespace {

// Turns an accepted close of the dock into removal of its pane. Hiding a dock sends no close
// event, so an auto-hidden pane is not removed this way.
class CZentDockWidget : public QDockWidget {
public:
    CZentDockWidget(const QString& title, CZentMainFrame* frame) : QDockWidget(title, frame), m_frame(frame)
    {
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        QDockWidget::closeEvent(e);
        if (!e->isAccepted())
            return;
        // Removing the dock inside its own close event is unsafe; do it from the event loop.
        QPointer<QDockWidget> self(this);
        // Both pointers are guarded because the dock or the frame may be deleted before the queued
        // call runs.
        QPointer<CZentMainFrame> frame(m_frame);
        QTimer::singleShot(0, m_frame, [self, frame]() {
            if (self && frame)
                frame->OnDockingPaneNotify(XTP_DPN_ACTION, self, XTP_PANE_ACTION_CLOSED);
        });
    }

private:
    CZentMainFrame* m_frame;
};

// Stands in the dock until the pane's window is created on the first show.
class CPanePlaceholder : public QWidget {
public:
    // The size hint is the pane's default size, so the dock layout has a sensible size to work
    // with before the real window exists.
    CPanePlaceholder(QSize size, QWidget* parent) : QWidget(parent), m_size(size) { }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

// Directions are 0 left, 1 right, 2 top, 3 bottom; any other value also means left.
Qt::DockWidgetArea AreaFromDirection(int direction)
{
    switch (direction) {
    case 1:
        return Qt::RightDockWidgetArea;
    case 2:
        return Qt::TopDockWidgetArea;
    case 3:
        return Qt::BottomDockWidgetArea;
    default:
        return Qt::LeftDockWidgetArea;
    }
}
}  // namespace

// Centres a pane's default size in the client rectangle, with 20 added to the width. For 500x200
// in a 1000x600 client at the origin, the centre is (500, 300) and the half sizes are 260 and 100,
// so the result spans x 240 to 759 and y 200 to 399.
QRect FloatingPaneRect(QSize defaultSize, QRect client)
{
    int w = defaultSize.width(), h = defaultSize.height();
    int cx = client.left() + client.width() / 2;
    int cy = client.top() + client.height() / 2;
    int hw = (w + 20) / 2, hh = h / 2;
    int left = cx - hw, right = cx + hw, top = cy - hh, bottom = cy + hh;
    if (top < 10) {
        top = 10;
        bottom += 10;
    }
    // QRect's corner constructor takes an inclusive bottom right corner, hence the -1 on both
    // values.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// ---------------------------------------------------------------------------------------------
// Registry

void CZentPaneRegistry::Link(uint32_t id, std::unique_ptr<CZentPane> pane) { m_panes[id] = std::move(pane); }

// Hands ownership of the pane to the caller, or returns null when the registry does not hold it.
// The active pointer is cleared as well, since the caller may destroy the pane at once.
std::unique_ptr<CZentPane> CZentPaneRegistry::Take(const CZentPane* pane)
{
    std::unique_ptr<CZentPane> owned;
    for (auto it = m_panes.begin(); it != m_panes.end(); ++it)
        if (it->second.get() == pane) {
            owned = std::move(it->second);
            m_panes.erase(it);
            break;
        }
    if (m_pActive == pane)
        m_pActive = nullptr;
    return owned;
}

// Swaps the map out first, so the registry is already empty and has no active pane while the
// caller destroys the panes.
std::map<uint32_t, std::unique_ptr<CZentPane>> CZentPaneRegistry::TakeAll()
{
    std::map<uint32_t, std::unique_ptr<CZentPane>> panes;
    panes.swap(m_panes);
    m_pActive = nullptr;
    return panes;
}

CZentPane* CZentPaneRegistry::FindByDockingId(uint32_t id) const
{
    auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second.get();
}

// Walks the panes in ascending docking id, so when several match, the one with the lowest id is
// returned. The searches by kind, title and view class inherit this order.
CZentPane* CZentPaneRegistry::FindIf(const std::function<bool(const CZentPane&)>& test) const
{
    for (const auto& [id, pane] : m_panes)
        if (test(*pane))
            return pane.get();
    return nullptr;
}

CZentPane* CZentPaneRegistry::FindByKind(int kind) const
{
    return FindIf([kind](const CZentPane& p) { return p.GetKind() == kind; });
}

CZentPane* CZentPaneRegistry::FindByTitle(const QString& title) const
{
    return FindIf([&title](const CZentPane& p) { return p.GetTitle() == title; });
}

CZentPane* CZentPaneRegistry::FindByViewClass(const CZentViewClass* viewClass) const
{
    return FindIf([viewClass](const CZentPane& p) { return p.GetViewClass() == viewClass; });
}

// A copy that stays iterable while panes are added or removed. Its pointers are not owning, so
// after any call that may remove a pane an entry must be checked by id before it is used.
std::map<uint32_t, CZentPane*> CZentPaneRegistry::Snapshot() const
{
    std::map<uint32_t, CZentPane*> out;
    for (const auto& [id, pane] : m_panes)
        out.emplace(id, pane.get());
    return out;
}

// ---------------------------------------------------------------------------------------------
// The frame's panes

int CZentMainFrame::DockingIdOf(const QDockWidget* dock)
{
    if (!dock)
        return -1;
    bool ok = false;
    int id = dock->property("zentDockingId").toInt(&ok);
    return ok ? id : -1;
}

// Expects a real docking id: -1 would match any dock in the list that carries no id.
bool IsPaneInList(int dockingId, const QList<QDockWidget*>& docks)
{
    return std::any_of(docks.begin(), docks.end(), [dockingId](const QDockWidget* d) {
        return CZentMainFrame::DockingIdOf(d) == dockingId;
    });
}

// Builds the dock but neither places it nor links the pane; the caller does both. A null pane
// gives an untitled, empty dock that carries only its id and name.
QDockWidget* CZentMainFrame::NewDock(uint32_t id, CZentPane* pane)
{
    auto* dock = new CZentDockWidget(pane ? pane->GetTitle() : QString(), this);
    // QMainWindow matches docks by object name when it saves and restores its state, so the name
    // must be unique in the frame; the docking id makes it so.
    dock->setObjectName(QStringLiteral("pane_%1").arg(id));
    dock->setProperty("zentDockingId", int(id));
    if (pane) {
        // The data word: the pane's kind, from which a saved layout recreates the pane.
        if (pane->GetKind() != 0)
            dock->setProperty("zentKind", pane->GetKind());
        dock->setMinimumSize(pane->GetMinSize());
        dock->setMaximumSize(pane->GetMaxSize());
        auto* holder = new CPanePlaceholder(pane->GetDefaultSize(), dock);
        // OnDockingPaneNotify looks for this mark to tell a pane whose window is still to be
        // created from one that has it.
        holder->setProperty("zentPlaceholder", true);
        dock->setWidget(holder);
    }
    // An empty widget replaces the native title bar; passing null would bring the native one back.
    if (m_bHideTitleBars)
        dock->setTitleBarWidget(new QWidget(dock));
    ConnectDock(dock);
    return dock;
}

// Routes the dock's visibility changes and its context menu to the frame. The menu is offered only
// for panes with a menu button, and its tick shows whether the toolbar is visible now.
void CZentMainFrame::ConnectDock(QDockWidget* dock)
{
    connect(dock, &QDockWidget::visibilityChanged, this,
            [this, dock](bool visible) { OnDockVisibilityChanged(dock, visible); });
    dock->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dock, &QWidget::customContextMenuRequested, this, [this, dock](const QPoint& pt) {
        CZentPane* pane = FindPaneOfDock(dock);
        if (!pane || !pane->HasMenuButton())
            return;
        QMenu menu(dock);
        QAction* toggle = menu.addAction(QStringLiteral("Toolbar"));
        toggle->setCheckable(true);
        toggle->setChecked(pane->GetToolbar() && !pane->GetToolbar()->isHidden());
        if (menu.exec(dock->mapToGlobal(pt)) == toggle)
            OnDockingPaneNotify(XTP_DPN_CONTEXTMENU, dock);
    });
}

// Ties the pane and dock together in both directions. FindPaneOfDock needs both links, so it finds
// nothing for a new dock until this has run.
CZentPane* CZentMainFrame::LinkPane(uint32_t id, std::unique_ptr<CZentPane> pane, QDockWidget* dock)
{
    CZentPane* linked = pane.get();
    linked->SetDockingPane(dock);
    m_panes.Link(id, std::move(pane));
    return linked;
}

// Takes ownership of the raw pointer. A pane that is already in the registry must not be passed,
// or it would have two owners.
QDockWidget* CZentMainFrame::AddPane(CZentPane* pane, int direction, QDockWidget* neighbour)
{
    return AddPane(std::unique_ptr<CZentPane>(pane), direction, neighbour);
}

// Places a new dock beside the neighbour if that is docked in this frame, otherwise at the frame's
// edge given by the direction. A null pane gives null.
QDockWidget* CZentMainFrame::AddPane(std::unique_ptr<CZentPane> pane, int direction, QDockWidget* neighbour)
{
    if (!pane)
        return nullptr;
    uint32_t id = m_panes.NextId();
    QDockWidget* dock = NewDock(id, pane.get());
    Qt::DockWidgetArea area = AreaFromDirection(direction);
    Qt::Orientation orient = (direction == 2 || direction == 3) ? Qt::Vertical : Qt::Horizontal;
    if (neighbour && neighbour->parentWidget() == this && dockWidgetArea(neighbour) != Qt::NoDockWidgetArea) {
        // The new dock must be in the layout before the split, because for left and top it is the
        // first argument of splitDockWidget. With direction 2 it ends up above the neighbour, with
        // direction 3 below it.
        addDockWidget(dockWidgetArea(neighbour), dock);
        if (direction == 1 || direction == 3)
            splitDockWidget(neighbour, dock, orient);
        else
            splitDockWidget(dock, neighbour, orient);
    } else {
        addDockWidget(area, dock);
    }
    QSize size = pane->GetDefaultSize();
    if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea)
        resizeDocks({dock}, {size.width()}, Qt::Horizontal);
    else
        resizeDocks({dock}, {size.height()}, Qt::Vertical);
    // Ownership moves to the registry last, since the pane is still read above for its default
    // size.
    LinkPane(id, std::move(pane), dock);
    return dock;
}

// Brings a pane on screen whatever its state: one without a dock is added at the left first, one
// with a place in the layout is shown there, and one with no place is floated.
void CZentMainFrame::ShowPane(CZentPane* pane)
{
    if (!pane)
        return;
    if (!pane->GetDockingPane())
        AddPane(pane, 0, nullptr);
    QDockWidget* dock = pane->GetDockingPane();
    if (!dock)
        return;
    // The tab goes before the dock is shown, so the pane is never both on screen and waiting in a
    // strip.
    ForgetAutoHidden(dock);
    bool placed = dock->isFloating() || dockWidgetArea(dock) != Qt::NoDockWidgetArea;
    if (placed) {
        dock->show();
        dock->raise();
        return;
    }
    // Never docked: float it centred on the frame.
    QRect client = centralWidget() ? centralWidget()->geometry() : rect();
    // The rectangle is computed as if the client area began at the origin; its offset in the frame
    // is added next, and the sum is mapped to screen coordinates, which a floating dock needs.
    QRect r = FloatingPaneRect(pane->GetDefaultSize(), QRect(QPoint(0, 0), client.size()));
    r.moveTopLeft(mapToGlobal(r.topLeft() + client.topLeft()));
    // Floating comes before the geometry, because only then is the dock a window of its own,
    // positioned in screen coordinates.
    dock->setFloating(true);
    dock->setGeometry(r);
    dock->show();
    dock->raise();
}

CZentPane* CZentMainFrame::FindPane(int kind) const { return m_panes.FindByKind(kind); }

CZentPane* CZentMainFrame::FindPaneByViewClass(const CZentViewClass* viewClass) const
{
    return m_panes.FindByViewClass(viewClass);
}

CZentPane* CZentMainFrame::FindPaneByTitle(const QString& title) const { return m_panes.FindByTitle(title); }

CZentPane* CZentMainFrame::FindPaneByDockingId(uint32_t id) const { return m_panes.FindByDockingId(id); }

// Checks the link both ways. Docking ids can be reused, so the pane found under the id must also
// point back to this very dock.
CZentPane* CZentMainFrame::FindPaneOfDock(const QDockWidget* dock) const
{
    int id = DockingIdOf(dock);
    if (id < 0)
        return nullptr;
    CZentPane* pane = FindPaneByDockingId(uint32_t(id));
    return (pane && pane->GetDockingPane() == dock) ? pane : nullptr;
}

// Recomputes the active pane from the keyboard focus. The old value is dropped first, so with no
// focus, or focus outside the panes' contents, none is active afterwards.
CZentPane* CZentMainFrame::FindFocusedPane()
{
    m_panes.SetActive(nullptr);
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    CZentPane* pane = m_panes.FindIf([focus](const CZentPane& p) {
        QDockWidget* dock = p.GetDockingPane();
        QWidget* w = dock ? dock->widget() : nullptr;
        return w && (w == focus || w->isAncestorOf(focus));
    });
    m_panes.SetActive(pane);
    return pane;
}

// The remembered pane wins; the focus is looked up only when none is remembered.
CZentPane* CZentMainFrame::GetActivePane()
{
    return m_panes.GetActive() ? m_panes.GetActive() : FindFocusedPane();
}

void CZentMainFrame::SetActivePane(CZentPane* pane) { m_panes.SetActive(pane); }

void CZentMainFrame::RemovePane(CZentPane* pane)
{
    if (!pane || !pane->GetDockingPane())
        return;
    // The dock pointer must be read now, because the pane is destroyed two steps further on while
    // the dock is still needed.
    QDockWidget* dock = pane->GetDockingPane();
    ForgetAutoHidden(dock);
    m_panes.Take(pane).reset();
    // The name goes first: a later dock may take the same docking id before this one is gone.
    dock->setObjectName(QString());
    dock->setProperty("zentDockingId", QVariant());
    removeDockWidget(dock);
    dock->deleteLater();
}

// Empties the registry and then discards the docks that carry a docking id; other dock widgets of
// the frame stay.
void CZentMainFrame::RemoveAllPanes()
{
    // Numbering starts over, so new panes can get ids that docks still awaiting deletion had. That
    // is why name and id are cleared on each dock below.
    m_panes.SetCounter(0);
    m_panes.TakeAll().clear();
    for (QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!dock->property("zentDockingId").isValid())
            continue;
        ForgetAutoHidden(dock);
        dock->setObjectName(QString());
        dock->setProperty("zentDockingId", QVariant());
        removeDockWidget(dock);
        dock->deleteLater();
    }
}

// Hides the dock and puts a tab for it in the strip at its edge. A pane that already has a tab is
// only hidden again, so it gets no second one.
void CZentMainFrame::AutoHidePane(CZentPane* pane)
{
    QDockWidget* dock = pane ? pane->GetDockingPane() : nullptr;
    if (!dock)
        return;
    if (IsPaneAutoHidden(pane)) {
        dock->hide();
        return;
    }
    // A floating or unplaced dock has no edge of its own and goes to the right strip.
    Qt::DockWidgetArea area = dock->isFloating() ? Qt::NoDockWidgetArea : dockWidgetArea(dock);
    if (area == Qt::NoDockWidgetArea)
        area = Qt::RightDockWidgetArea;
    // The map creates an empty entry on first use, and the guarded pointer turns null if the strip
    // is deleted; either way the strip is built again below.
    QPointer<CAutoHideBar>& bar = m_autoHideBars[static_cast<int>(area)];
    if (!bar) {
        // Dock and toolbar areas share their values.
        const auto edge = static_cast<Qt::ToolBarArea>(static_cast<int>(area));
        bar = new CAutoHideBar(edge, [this](QDockWidget* d) { OnAutoHideTabClicked(d); }, this);
        addToolBar(edge, bar);
    }
    dock->hide();
    bar->AddTab(dock, pane->GetTitle());
    bar->SyncVisibility();
}

bool CZentMainFrame::IsPaneAutoHidden(const CZentPane* pane) const
{
    const QDockWidget* dock = pane ? pane->GetDockingPane() : nullptr;
    if (!dock)
        return false;
    for (const auto& [area, bar] : m_autoHideBars)
        if (bar && bar->HasTab(dock))
            return true;
    return false;
}

// Uses isHidden rather than isVisible, so the answer depends on the dock's own state and not on
// whether the frame itself is on screen.
bool CZentMainFrame::IsPaneShown(const CZentPane* pane) const
{
    const QDockWidget* dock = pane ? pane->GetDockingPane() : nullptr;
    return dock && !dock->isHidden() && !IsPaneAutoHidden(pane);
}

// Null also when a strip exists but has no tabs.
CAutoHideBar* CZentMainFrame::GetAutoHideBar(Qt::DockWidgetArea area) const
{
    auto it = m_autoHideBars.find(static_cast<int>(area));
    return it == m_autoHideBars.end() || !it->second || it->second->TabCount() == 0 ? nullptr : it->second.data();
}

void CZentMainFrame::ForgetAutoHidden(const QDockWidget* dock)
{
    for (const auto& [area, bar] : m_autoHideBars)
        if (bar)
            bar->RemoveTab(dock);
}

// A tab whose dock no longer leads to a pane is simply dropped.
void CZentMainFrame::OnAutoHideTabClicked(QDockWidget* dock)
{
    CZentPane* pane = FindPaneOfDock(dock);
    if (!pane) {
        ForgetAutoHidden(dock);
        return;
    }
    // The frame's command for the pane shows it the way the View menu does.
    QAction* command = pane->GetKind() != 0 ? m_commands.Find(pane->GetKind()) : nullptr;
    // The pane's kind doubles as its command id. If the command shows the dock, the visibility
    // signal removes the tab; if the tab is still there afterwards, or there was no usable
    // command, ShowPane does the work.
    if (command && command->isEnabled())
        command->trigger();
    if (IsPaneAutoHidden(pane))
        ShowPane(pane);
    UpdateCommandUI();
}

// Ids without a pane are skipped. Each strip is chosen from the dock's current area, so the docks
// must already be in their restored places.
void CZentMainFrame::RestoreAutoHideTabs(const std::vector<uint32_t>& dockingIds)
{
    for (uint32_t id : dockingIds)
        if (CZentPane* pane = FindPaneByDockingId(id))
            AutoHidePane(pane);
    // A restored toolbar state may show a strip that has no tabs.
    for (const auto& [area, bar] : m_autoHideBars)
        if (bar)
            bar->SyncVisibility();
}

// Puts the first pane in a tab group with the neighbour. The neighbour is docked first if it
// floats; nothing happens if either has no dock or both are the same.
void CZentMainFrame::AttachPaneTo(CZentPane* pane, CZentPane* neighbour)
{
    QDockWidget* a = pane ? pane->GetDockingPane() : nullptr;
    QDockWidget* b = neighbour ? neighbour->GetDockingPane() : nullptr;
    if (!a || !b || a == b)
        return;
    if (b->isFloating())
        b->setFloating(false);
    tabifyDockWidget(b, a);
}

// Moves a docked or floating pane to a side of the frame, or re-adds it within the area it is in.
// For a pane at the left with direction 2, the plain form moves it to the top area, while the
// relative form keeps it at the left and adds it with a vertical split.
void CZentMainFrame::DockPaneAt(CZentPane* pane, int direction, bool relativeToItself)
{
    QDockWidget* dock = pane ? pane->GetDockingPane() : nullptr;
    if (!dock)
        return;
    dock->setFloating(false);
    Qt::DockWidgetArea area = AreaFromDirection(direction);
    if (relativeToItself && dockWidgetArea(dock) != Qt::NoDockWidgetArea) {
        // Within its own area: the side decides the orientation of the split.
        area = dockWidgetArea(dock);
        Qt::Orientation orient = (direction == 2 || direction == 3) ? Qt::Vertical : Qt::Horizontal;
        addDockWidget(area, dock, orient);
    } else {
        addDockWidget(area, dock);
    }
    dock->show();
}

// Closes each pane that says it is no longer relevant and puts their titles in the report, one per
// line. Returns whether any was closed; the report's former content is lost.
bool CZentMainFrame::RemoveIrrelevantPanes(std::string& report)
{
    report.clear();
    bool removed = false;
    // Closing a pane may close others: each id is looked up again.
    for (const auto& entry : m_panes.Snapshot()) {
        CZentPane* pane = FindPaneByDockingId(entry.first);
        if (!pane || pane->IsRelevant())
            continue;
        // The title is copied before the close, after which the pane may no longer exist.
        std::string title = pane->GetTitle().toStdString();
        ZentLog::Instance().SetContext("ZentMainFrm", __LINE__, 0);
        ZentLog::Instance().Log("'%s' pane is no longer relevant, removing", title.c_str());
        report += title + "\n";
        ClosePane(pane);
        removed = true;
    }
    return removed;
}

// Switches the bits as a group, not one by one: if any of them is set, all are cleared. With
// options 1 and bits 5 the result is 0; with options 0 and bits 5 it is 5, which leaves existing
// docks movable only.
void CZentMainFrame::ToggleDefaultPaneOptions(unsigned bits)
{
    if (m_nDefaultPaneOptions & bits)
        m_nDefaultPaneOptions &= ~bits;
    else
        m_nDefaultPaneOptions |= bits;
    // Bit 1: panes cannot be closed; bit 4: panes cannot float.
    for (auto& [id, pane] : m_panes.Snapshot()) {
        QDockWidget* dock = pane->GetDockingPane();
        if (!dock)
            continue;
        QDockWidget::DockWidgetFeatures f = QDockWidget::DockWidgetMovable;
        if (!(m_nDefaultPaneOptions & 1))
            f |= QDockWidget::DockWidgetClosable;
        if (!(m_nDefaultPaneOptions & 4))
            f |= QDockWidget::DockWidgetFloatable;
        dock->setFeatures(f);
    }
}

// Sends a hint to the panes other than the sender. Panes added by a handler during the walk do not
// get it.
void CZentMainFrame::BroadcastToPanes(int hint, CZentPane* sender, intptr_t extra)
{
    // Handlers may add or remove panes: walk a snapshot of the ids and skip those gone.
    for (auto& [id, pane] : m_panes.Snapshot()) {
        // Compares the pointer too, since the id could by now belong to a different pane.
        if (m_panes.FindByDockingId(id) != pane)
            continue;
        if (pane == sender)
            continue;
        pane->OnBroadcast(sender, hint, extra);
    }
}

// Hiding needs no action here. Becoming visible is what triggers the first creation of the pane's
// window.
void CZentMainFrame::OnDockVisibilityChanged(QDockWidget* dock, bool visible)
{
    if (!visible)
        return;
    // However it came back, a pane on screen has no tab waiting.
    ForgetAutoHidden(dock);
    OnDockingPaneNotify(XTP_DPN_SHOWWINDOW, dock);
}

// Central handler for dock events; returns 1 when handled and 0 for an unknown code. An action or
// menu event whose dock has no pane also gives 0, but a show event gives 1.
int CZentMainFrame::OnDockingPaneNotify(int code, QDockWidget* dock, int action)
{
    switch (code) {
    case XTP_DPN_SHOWWINDOW: {
        CZentPane* pane = FindPaneOfDock(dock);
        if (!pane)
            return 1;
        QWidget* current = dock->widget();
        // The real window is already in place, so the pane is only told. It is called directly,
        // because BroadcastToPanes would skip it as the sender.
        if (current && !current->property("zentPlaceholder").toBool()) {
            pane->OnBroadcast(pane, HINT_PANE_SHOWN_AGAIN, 0);
            return 1;
        }
        // Creating the window can make the dock report visibility again; the flag stops a nested
        // call from creating a second one.
        if (dock->property("zentCreating").toBool())
            return 1;
        dock->setProperty("zentCreating", true);
        pane->SetDockingPane(dock);
        QWidget* attached = nullptr;
        CZentView* viewToInit = nullptr;
        // Three forms of content: a view inside a pane frame, a client window inside a pane frame
        // with a toolbar, or a bare client window placed directly in the dock.
        if (pane->GetViewClass()) {
            QWidget* view = pane->CreateFrame(this);
            if (view) {
                pane->SetClientWindow(view);
                attached = pane->GetFrameWindow();
                viewToInit = dynamic_cast<CZentView*>(view);
            }
        } else if (pane->GetToolbarResourceId() != 0) {
            if (pane->CreateFrameNoView(this)) {
                CZentPaneFrame* frameWnd = pane->GetFrameWindow();
                QWidget* client = pane->CreateClientWindow(frameWnd);
                if (client) {
                    frameWnd->setCentralWidget(client);
                    // Set only if CreateClientWindow has not already registered a client window
                    // itself.
                    if (!pane->GetClientWindow())
                        pane->SetClientWindow(client);
                }
                attached = frameWnd;
            }
        } else {
            QWidget* client = pane->CreateClientWindow(dock);
            if (client) {
                if (!pane->GetClientWindow())
                    pane->SetClientWindow(client);
                attached = client;
            }
        }
        // If creation gave nothing, the placeholder stays in the dock and the next show tries
        // again.
        if (attached) {
            QWidget* old = dock->widget();
            dock->setWidget(attached);
            // A widget put into a dock that is already visible must be shown explicitly.
            attached->show();
            if (old && old != attached)
                old->deleteLater();
            if (pane->GetToolbarResourceId() != 0)
                pane->AddMenuButtonOption();
            // The view gets its first update only once it sits in the dock and has been shown.
            if (viewToInit)
                viewToInit->OnInitialUpdate();
            SetActivePane(pane);
        }
        dock->setProperty("zentCreating", false);
        return 1;
    }
    case XTP_DPN_CLOSEPANE:
        return 1;
    case XTP_DPN_ACTION: {
        CZentPane* pane = FindPaneOfDock(dock);
        if (!pane)
            return 0;
        if (action == XTP_PANE_ACTION_ACTIVATED) {
            if (pane != m_panes.GetActive())
                SetActivePane(pane);
        } else if (action == XTP_PANE_ACTION_CLOSED) {
            RemovePane(pane);
        }
        return 1;
    }
    case XTP_DPN_CONTEXTMENU: {
        CZentPane* pane = FindPaneOfDock(dock);
        if (!pane)
            return 0;
        pane->ToggleToolbar();
        return 1;
    }
    default:
        return 0;
    }
}

// Makes the pane around the newly focused widget active. When focus leaves the application or
// lands outside the docks, the last active pane is kept. A dialog opened from a pane is a window
// of its own, so isAncestorOf does not count it as part of the dock.
void CZentMainFrame::OnFocusChanged(QWidget* /*old*/, QWidget* now)
{
    if (!now)
        return;
    CZentPane* pane = m_panes.FindIf([now](const CZentPane& p) {
        QDockWidget* dock = p.GetDockingPane();
        return dock && dock->isAncestorOf(now);
    });
    if (pane)
        OnDockingPaneNotify(XTP_DPN_ACTION, pane->GetDockingPane(), XTP_PANE_ACTION_ACTIVATED);
}
