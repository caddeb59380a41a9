#pragma once
// The strip of tabs along an edge of the frame where auto-hidden panes wait: one tab a pane,
// titled like it; a click on the tab brings the pane back. Qt's docks have no auto-hide state
// of their own, so an auto-hidden pane is a hidden dock with a tab here.

#include <QAction>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <vector>

class QDockWidget;

// A tab of the strip; on the left and right edges its text runs from top to bottom.
class CAutoHideTab : public QToolButton {
    Q_OBJECT
public:
    CAutoHideTab(QDockWidget* dock, const QString& title, QWidget* parent);
    QDockWidget* Dock() const { return m_dock; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool Vertical() const;
    QPointer<QDockWidget> m_dock;
};

class CAutoHideBar : public QToolBar {
    Q_OBJECT
public:
    // clicked: what a click on a dock's tab does (the frame shows the pane).
    CAutoHideBar(Qt::ToolBarArea area, std::function<void(QDockWidget*)> clicked, QWidget* parent);

    Qt::ToolBarArea Area() const { return m_area; }
    // Adds the dock's tab (once) and shows the strip.
    void AddTab(QDockWidget* dock, const QString& title);
    // Takes the dock's tab away; the strip hides when it has none left.
    void RemoveTab(const QDockWidget* dock);
    bool HasTab(const QDockWidget* dock) const;
    CAutoHideTab* TabOf(const QDockWidget* dock) const;
    int TabCount() const { return static_cast<int>(m_tabs.size()); }
    // Shown exactly when it holds tabs (a restored toolbar state may say otherwise).
    void SyncVisibility();

private:
    struct Tab {
        QPointer<CAutoHideTab> button;
        QPointer<QAction> action;
    };
    // Takes the tab out of the strip; the button goes once its own click is over.
    static void Drop(const Tab& tab);

    Qt::ToolBarArea m_area;
    std::function<void(QDockWidget*)> m_clicked;
    std::vector<Tab> m_tabs;
};
