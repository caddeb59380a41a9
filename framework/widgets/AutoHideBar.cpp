/*
 * Shows a strip of buttons along one window edge, one for each dock widget that has been tucked
 * away. Clicking a button passes its dock to the callback given at construction; the bar itself
 * does not show or move docks. Adding and removing tabs both end in the same clean-up, which drops
 * tabs whose dock no longer exists and shows the bar only while tabs remain. Buttons take their
 * orientation from the bar that is their parent.
 */
#include "framework/widgets/AutoHideBar.h"

#include <QAction>
#include <QDockWidget>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <algorithm>

CAutoHideTab::CAutoHideTab(QDockWidget* dock, const QString& title, QWidget* parent)
    : QToolButton(parent),
      m_dock(dock)
{
    setText(title);
    setToolTip(title);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(false);
    setObjectName(QStringLiteral("autohide_%1").arg(dock ? dock->objectName() : QString()));
}

bool CAutoHideTab::Vertical() const
{
    // Asked afresh on each call. A parent that isn't a toolbar counts as horizontal.
    const auto* bar = qobject_cast<const QToolBar*>(parentWidget());
    return bar && bar->orientation() == Qt::Vertical;
}

QSize CAutoHideTab::sizeHint() const
{
    const QSize s = QToolButton::sizeHint();
    // The base hint is for horizontal text, so a hint of 80x24 becomes 24x80 on a side bar.
    return Vertical() ? s.transposed() : s;
}

void CAutoHideTab::paintEvent(QPaintEvent* /*e*/)
{
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    if (Vertical()) {
        // Drawn as a horizontal button turned a quarter clockwise: the text reads downwards.
        p.rotate(90);
        // After the rotation the content would lie left of the widget; this shift brings it back.
        // For a 24x80 tab, the drawing point (0,0) lands at the top right (24,0) and (80,24) at
        // the bottom left (0,80).
        p.translate(0, -width());
        // The style draws in rotated coordinates, so width and height change places.
        opt.rect = QRect(0, 0, height(), width());
    }
    p.drawComplexControl(QStyle::CC_ToolButton, opt);
}

CAutoHideBar::CAutoHideBar(Qt::ToolBarArea area, std::function<void(QDockWidget*)> clicked, QWidget* parent)
    : QToolBar(QStringLiteral("Auto Hide"), parent),
      m_area(area),
      m_clicked(std::move(clicked))
{
    // The area number keeps the names of bars on different edges apart.
    setObjectName(QStringLiteral("AutoHide_%1").arg(static_cast<int>(area)));
    setProperty("zentAutoHideBar", true);
    setMovable(false);
    setFloatable(false);
    setAllowedAreas(area);
    setOrientation(area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea ? Qt::Vertical : Qt::Horizontal);
    // Not one of the user's toolbars: no entry in the frame's toolbar menu.
    toggleViewAction()->setVisible(false);
    // An empty bar takes no room; the first tab brings it up.
    hide();
}

CAutoHideTab* CAutoHideBar::TabOf(const QDockWidget* dock) const
{
    // A tab whose dock is gone never matches, not even when dock is null.
    for (const Tab& tab : m_tabs)
        if (tab.button && tab.button->Dock() && tab.button->Dock() == dock)
            return tab.button;
    return nullptr;
}

bool CAutoHideBar::HasTab(const QDockWidget* dock) const { return dock && TabOf(dock) != nullptr; }

void CAutoHideBar::AddTab(QDockWidget* dock, const QString& title)
{
    // A dock gets at most one tab; a second call leaves the first title in place.
    if (!dock || HasTab(dock))
        return;
    auto* button = new CAutoHideTab(dock, title, this);
    // The guarded pointer turns null when the dock is destroyed, so a late click does nothing.
    QPointer<QDockWidget> target(dock);
    connect(button, &QToolButton::clicked, this, [this, target] {
        if (target && m_clicked)
            m_clicked(target);
    });
    // The action is kept beside the button because a toolbar shows and hides an added widget
    // through its action.
    m_tabs.push_back({button, addWidget(button)});
    SyncVisibility();
}

void CAutoHideBar::Drop(const Tab& tab)
{
    if (tab.action) {
        // Hidden at once, since deleteLater waits for the event loop. Deleting later also matters
        // because the callback runs inside the button's own clicked signal and may remove that
        // very tab.
        tab.action->setVisible(false);
        tab.action->deleteLater();
    }
    if (tab.button)
        tab.button->deleteLater();
}

void CAutoHideBar::RemoveTab(const QDockWidget* dock)
{
    // Partition, not remove_if: the tabs that go must stay whole to be dropped.
    auto gone = std::stable_partition(m_tabs.begin(), m_tabs.end(), [dock](const Tab& t) {
        // Tabs that have lost their button fail this test too and are dropped along with the
        // requested one.
        return t.button && t.button->Dock() != dock;
    });
    // Drop needs the pointers still held in the entries, so it runs before they are erased.
    std::for_each(gone, m_tabs.end(), Drop);
    m_tabs.erase(gone, m_tabs.end());
    SyncVisibility();
}

void CAutoHideBar::SyncVisibility()
{
    // Tabs of docks that are gone go with them.
    auto gone = std::stable_partition(m_tabs.begin(), m_tabs.end(),
                                      [](const Tab& t) { return t.button && t.button->Dock(); });
    std::for_each(gone, m_tabs.end(), Drop);
    m_tabs.erase(gone, m_tabs.end());
    // Runs after the clean-up, so a bar whose last dock was destroyed is hidden as well.
    setVisible(!m_tabs.empty());
}
