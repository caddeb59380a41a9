#pragma once
// Base of every docking pane. A pane object exists before its window: the frame creates the
// pane's frame window (an inner QMainWindow, so the pane's own toolbar can dock on any side)
// and its view or client window when the dock is shown for the first time.
#include <QDialog>
#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QToolBar>

#include <cstdint>
#include <memory>
#include <string>

class CZentMainFrame;
class QListWidget;
class QMenu;
class QTreeWidget;
class CZentPane;
class CZentSettingsNode;

// What a pane creates as its view: a named factory, compared by address like a run-time class.
struct CZentViewClass {
    const char* name;
    QWidget* (*create)(QWidget* parent);
};

// Interface of the views that panes host: the initial update once the window exists, and the
// update hints the pane passes on.
class CZentView {
public:
    virtual ~CZentView() = default;
    virtual void OnInitialUpdate() { }
    virtual void OnUpdate(CZentView* sender, int hint, intptr_t extra)
    {
        (void)sender, (void)hint, (void)extra;
    }
};

// The pane's frame window: forwards keys typed while it holds the focus to the client window.
class CZentPaneFrame : public QMainWindow {
    Q_OBJECT
public:
    CZentPaneFrame(CZentPane* pane, QWidget* parent);
    CZentPane* GetPane() const { return m_pane; }
    QSize sizeHint() const override;
    // The toolbar menu of the pane's own bars, with Customize... (35001) last.
    QMenu* createPopupMenu() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    CZentPane* m_pane;
};

// The Customize sheet of a pane's own command bars: its toolbar, and the toolbar's commands
// listed under the toolbar's title.
class CZentPaneCustomizeSheet : public QDialog {
    Q_OBJECT
public:
    explicit CZentPaneCustomizeSheet(CZentPane* pane, QWidget* parent = nullptr);
    // Takes over what the user chose.
    void Apply();
    void SetToolbarShown(bool shown);
    QTreeWidget* GetCommands() const { return m_commands; }

private:
    QPointer<QToolBar> m_toolbar;
    QListWidget* m_bars = nullptr;
    QTreeWidget* m_commands = nullptr;
};

class CZentPane {
public:
    // What the pane saves in the settings file.
    class Options {
    public:
        virtual ~Options() = default;
        virtual void DoPropExchange(CZentSettingsNode& node);
        bool m_bShowToolbar = false;
        int m_eToolbarPos = 0;  // 0 top, 1 bottom, 2 left, 3 right
    };

    explicit CZentPane(int kind);
    virtual ~CZentPane();
    CZentPane(const CZentPane&) = delete;
    CZentPane& operator=(const CZentPane&) = delete;

    // Base: passes the hint to the view when the pane has one.
    virtual void OnBroadcast(CZentPane* sender, int hint, intptr_t extra);
    // False: the pane is dropped after a layout is loaded.
    virtual bool IsRelevant() const { return true; }
    virtual QString GetTitle() const = 0;
    virtual QSize GetMinSize() const { return QSize(30, 30); }
    virtual QSize GetMaxSize() const { return QSize(32000, 32000); }
    virtual QSize GetDefaultSize() const { return QSize(400, 400); }
    virtual void SetClientWindow(QWidget* window);
    // Panes without a view class make their client window here.
    virtual QWidget* CreateClientWindow(QWidget* parent);
    virtual void DoPropExchange(CZentSettingsNode& node);
    // Fills the pane's own toolbar for its toolbar resource; false fails the pane's creation.
    virtual bool LoadToolbar(QToolBar* toolbar, int resourceId);

    // The frame window with the view of the view class; returns the view (also the client).
    QWidget* CreateFrame(CZentMainFrame* frame);
    // The frame window without a view.
    bool CreateFrameNoView(CZentMainFrame* frame);
    // Shows the own toolbar when hidden, hides it when shown.
    void ToggleToolbar();
    // Command 35001 of a pane with its own toolbar: the Customize sheet of its bars, modal.
    virtual void RunCustomize();
    // Caption menu button that toggles the own toolbar.
    void AddMenuButtonOption();
    // Own toolbar: resource id (0 = none) and title; set before the pane window is created.
    void SetToolbar(int resourceId, const QString& title = QString());
    // Docks the own toolbar: 0 top, 1 bottom, 2 left, 3 right, anything else top.
    void DockToolbar(int position);
    int GetToolbarPosition() const;

    int GetKind() const { return m_nKind; }
    int GetPaneId() const { return m_nKind; }
    QDockWidget* GetDockingPane() const { return m_pDockingPane; }
    void SetDockingPane(QDockWidget* dock) { m_pDockingPane = dock; }
    const CZentViewClass* GetViewClass() const { return m_pViewClass; }
    QWidget* GetClientWindow() const { return m_pClientWindow; }
    CZentPaneFrame* GetFrameWindow() const { return m_pFrameWnd; }
    QToolBar* GetToolbar() const { return m_pToolbar; }
    int GetToolbarResourceId() const { return m_nToolbarId; }
    const QString& GetToolbarTitle() const { return m_strToolbarTitle; }
    Options* GetOptions() const { return m_pOptions.get(); }
    bool HasMenuButton() const { return m_bMenuButton; }

    // Sends key events to the client window, as if it had the focus.
    // Sends a copy of a key that reached the pane's frame to the client view, at most once; true
    // when the view took it.
    bool ForwardKey(QKeyEvent* e);
    // True (and the key accepted) for the forwarded copy coming back up from a view that
    // ignored it.
    bool TakeBouncedKey(QKeyEvent* e);

protected:
    // Creation of the frame window's own parts: the own toolbar; -1 on failure.
    virtual int OnCreate();

    QPointer<QDockWidget> m_pDockingPane;
    const CZentViewClass* m_pViewClass = nullptr;
    QPointer<QWidget> m_pClientWindow;
    bool m_forwardingKey = false;
    bool m_keyBounced = false;
    std::unique_ptr<Options> m_pOptions;
    int m_nKind;
    int m_nToolbarId = 0;
    QString m_strToolbarTitle;
    QPointer<QToolBar> m_pToolbar;

private:
    bool MakeFrameWindow(CZentMainFrame* frame);

    QPointer<CZentPaneFrame> m_pFrameWnd;
    bool m_bMenuButton = false;
    bool m_bOptionsLoaded = false;
};

// Maps a saved toolbar position to a toolbar area: 0 top, 1 bottom, 2 left, 3 right, else top.
Qt::ToolBarArea ToolbarAreaFromPosition(int position);
int ToolbarPositionFromArea(Qt::ToolBarArea area);
