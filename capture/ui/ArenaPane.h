#pragma once
// Pane 903 "Area Properties": the "Tools" toolbar with the four drawing tools of the video view,
// and a grid with the arena's outline, fill and transparency. The arena's look is the program's
// own (kept in the settings file); the tracking filter is never told of it.
#include "capture/model/ZoneSurf.h"
#include "framework/widgets/PropertyGrid.h"
#include "framework/widgets/ZentPane.h"

#include <QAction>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>

class VDX_BasicZOISurf;

inline constexpr int IDR_ARENA_TOOLS = 197;

// Tool commands of toolbar 197.
enum ArenaToolCommand : int {
    ID_DRAW_CIRCLE = 32844,
    ID_DRAW_ELLIPSE = 32845,
    ID_DRAW_RECTANGLE = 32846,
    ID_DRAW_POLYGON = 32848,
};

// Items of the arena grid.
enum ArenaItemId : int {
    ID_ARENA_CATEGORY = 1000,
    ID_ARENA_OUTLINE = 1001,
    ID_ARENA_FILL = 1002,
    ID_ARENA_TRANSPARENCY = 1003,
};

// The tool a command chooses (ZoneTool); kToolNone for any other id.
int ZoneToolOfCommand(int commandId);
// Transparency steps (0 opaque .. 10 clear) and the alpha byte, both ways truncated toward zero.
int TransparencyOfAlpha(int alpha);
int AlphaOfTransparency(int transparency);

// What the pane needs of the video view. The frame hands out the current view (null while
// there is none or it has no window yet).
class IArenaView {
public:
    virtual ~IArenaView() = default;
    virtual bool IsArenaDefined() const = 0;
    virtual bool IsArenaMode() const = 0;
    virtual void SetArenaMode(bool on) = 0;
    virtual int GetTool() const = 0;
    virtual void SetTool(int tool) = 0;
    // The view's arena surface; null when it has none.
    virtual VDX_BasicZOISurf* GetArena() = 0;
    virtual void SelectZone(int index) = 0;
    virtual void RedrawOverlay() = 0;
};

// The program around the pane.
class IArenaPaneHost {
public:
    virtual ~IArenaPaneHost() = default;
    virtual IArenaView* GetArenaView() = 0;
    virtual bool IsRecording() const = 0;
};

class CArenaZonesPropWnd : public QWidget {
    Q_OBJECT
public:
    CArenaZonesPropWnd(IArenaPaneHost* host, QWidget* parent);
    ~CArenaZonesPropWnd() override;

    // The one window whose grid exists; null when there is none.
    static CArenaZonesPropWnd* Instance();
    static void SetInstance(CArenaZonesPropWnd* wnd);

    void RefreshArenaItems();
    // Outside arena mode the grid shows no selected row.
    void ClearSelection();
    // The swatches grey while armed or recording; checks and swatch clicks stay active.
    void LockForRecording();
    void UnlockAfterRecording();
    bool IsArenaItemSelected() const;
    CPropertyGridItem* FindItem(int id) const;
    void Redraw();
    void ApplyTheme();

    // The tool commands and their update rule.
    void OnToolCommand(int commandId);
    void UpdateToolCommands();
    // The toolbar's actions, so the update rule can set them.
    void SetToolActions(const std::array<QPointer<QAction>, 4>& actions) { m_actions = actions; }

    CPropertyGrid* GetGrid() const { return m_grid; }
    void OnGridNotify(int code, CPropertyGridItem* item);

private:
    void OnItemValueChanged(CPropertyGridItem* item);
    void OnSelectionChanged(CPropertyGridItem* item);
    void ChooseColor(CVDXCustomColorCheckBoxItem* item, bool outline);
    IArenaView* View() const;

    IArenaPaneHost* m_host;
    CPropertyGrid* m_grid = nullptr;
    CPropertyGridItem* m_category = nullptr;
    std::array<QPointer<QAction>, 4> m_actions;
    // The toolbar follows the view's state as an idle update would.
    QTimer m_updateTimer;
};

class CArenaZonesPropPane : public CZentPane {
public:
    explicit CArenaZonesPropPane(IArenaPaneHost* host);
    ~CArenaZonesPropPane() override;

    QString GetTitle() const override { return QStringLiteral("Area Properties"); }
    QSize GetDefaultSize() const override { return QSize(300, 500); }
    void OnBroadcast(CZentPane* sender, int hint, intptr_t extra) override;
    QWidget* CreateClientWindow(QWidget* parent) override;
    bool LoadToolbar(QToolBar* toolbar, int resourceId) override;

    // The pane's toolbar shows text below its icons when the main toolbars do.
    void ApplyFrameOption();
    CArenaZonesPropWnd* GetPropWnd() const { return m_wnd; }
    QAction* GetToolAction(int commandId) const;

protected:
    int OnCreate() override;

private:
    IArenaPaneHost* m_host;
    QPointer<CArenaZonesPropWnd> m_wnd;
    std::array<QPointer<QAction>, 4> m_actions;
};
