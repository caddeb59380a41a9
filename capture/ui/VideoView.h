#pragma once
// The video pane's view: a black form with the video window at its origin, fitted to the whole
// view or to its largest 4:3 rectangle, the overlay with the arena drawn over the picture, the
// mouse editing of the arena's zones, its context menu and the Delete key, and a colour-picking
// state on the picture. The editing itself is CZoneEditor's; this class turns Qt's events into
// its calls and supplies the overlay, cursors and filter through CVideoViewHost.
#include "capture/model/SettingsFile.h"
#include "capture/model/ZoneEditor.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/VideoSurfaceWidget.h"
#include "framework/widgets/ZentPane.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

// Command ids of the view's context menu (menu 201).
inline constexpr int ID_VIDEO_DELETE_ARENA = 32881;
inline constexpr int ID_VIDEO_CLEAR_TRAJECTORY = 32883;

// What the view needs from the program: the capture graph with its filter and overlay, the
// frame's state and the panes that follow the arena. The main frame installs one.
class CVideoViewHost {
public:
    virtual ~CVideoViewHost() = default;
    static CVideoViewHost* Instance();
    static void SetInstance(CVideoViewHost* host);

    virtual platform::TrackerFilter* GetFilter() = 0;
    virtual bool HasGraph() = 0;
    virtual bool HasCamera() = 0;
    virtual bool IsGraphWindowBound() = 0;
    virtual void BindGraphWindow(VideoSurfaceWidget* video) = 0;
    // The overlay follows the video window's size.
    virtual void ResizeOverlay() = 0;
    // The overlay image; null or a null image when there is none.
    virtual QImage* GetOverlay() = 0;
    virtual void PushOverlay() = 0;
    virtual int GetVideoSizeMode() { return 0; }
    virtual bool IsArmed() { return false; }
    virtual bool IsRecording();
    // The arena pane, when open: its items follow the arena; one of 1000..1003 selected.
    virtual void RefreshArenaItems() { }
    virtual bool IsArenaItemSelected() { return false; }
    // The view has bound the graph: the settings and arena panes refresh when open.
    virtual void OnViewBound() { }
    // The settings file reads and writes the arena through the current view (null: none).
    virtual void SetSettingsArena(ISettingsArena*) { }
};

// The look of the arena kept while the panes are rebuilt (one for the program).
CArenaBackup& ArenaBackup();

class CVideoView : public QWidget,
                   public CZentView,
                   public IZoneEditorHost,
                   public ISettingsArena,
                   public IArenaView {
    Q_OBJECT
public:
    explicit CVideoView(QWidget* parent = nullptr);
    ~CVideoView() override;
    static const CZentViewClass ViewClass;

    // The process's current video view; null when there is none.
    static CVideoView* Current();
    static void SetCurrent(CVideoView* view);
    // Becomes the current view, through which the settings file reaches the arena.
    void MakeCurrent();

    VideoSurfaceWidget* GetVideoWindow() const { return m_video; }
    CZoneEditor& Editor() { return m_editor; }

    // --- CZentView ---
    void OnInitialUpdate() override;

    // --- Operations other parts of the program call ---
    void CreateArena() override { m_editor.CreateArena(); }
    bool IsArenaDefined() override { return m_editor.IsArenaDefined(); }
    bool IsArenaDefined() const override { return const_cast<CZoneEditor&>(m_editor).IsArenaDefined(); }
    void DeleteArena() override { m_editor.DeleteArena(); }
    VDX_BasicZOISurf* GetArenaSurface() override { return m_editor.GetArena(); }
    // The zones block has been read into the filter: the surfaces follow, nothing selected,
    // arena mode off.
    void ZonesRead() override;
    void DeselectZone() { m_editor.DeselectZone(); }
    // Arming and recording: no zone chosen, no drag, no tool, arena mode off.
    void LeaveEditing() { m_editor.LeaveEditing(); }
    bool IsCreatingPolygon() const { return m_editor.IsCreatingPolygon(); }
    void FitVideo(int cx, int cy);
    // Fits to the current client size (start-up, video size mode changes).
    void FitToClient() { FitVideo(width(), height()); }
    void BackupArena();
    void RebuildZonesFromFilter() { m_editor.RebuildZonesFromFilter(); }
    void RedrawOverlay() override { m_editor.RedrawOverlay(); }
    void HideOverlay() { m_editor.HideOverlay(); }
    void ReinitTracking() { m_editor.ReinitTracking(); }
    void SelectZone(int index) override { m_editor.SelectZone(index); }
    int GetSelectedZone() const { return m_editor.GetSelectedZone(); }
    void DeleteSelectedZone() { m_editor.DeleteSelectedZone(); }
    VDX_BasicZOISurf* GetArena() override { return m_editor.GetArena(); }
    int GetTool() const override { return m_editor.GetTool(); }
    void SetTool(int tool) override { m_editor.SetTool(tool); }
    bool GetArenaMode() const { return m_editor.GetArenaMode(); }
    bool IsArenaMode() const override { return m_editor.GetArenaMode(); }
    void SetArenaMode(bool on) override { m_editor.SetArenaMode(on); }
    void SetVideoSizeMode(int mode) { m_editor.SetVideoSizeMode(mode); }
    int GetVideoSizeMode() const { return m_editor.GetVideoSizeMode(); }
    int GetVideoWidth() const { return m_editor.GetVideoWidth(); }
    int GetVideoHeight() const { return m_editor.GetVideoHeight(); }
    float GetScaleX() const { return m_editor.GetScaleX(); }
    float GetScaleY() const { return m_editor.GetScaleY(); }
    // The arena's look, as the arena pane shows and edits it (colours 0..255, alpha 0..255).
    void GetArenaOutlineColor(int& r, int& g, int& b) const;
    void SetArenaOutlineColor(int r, int g, int b);
    void GetArenaFillColor(int& r, int& g, int& b) const;
    void SetArenaFillColor(int r, int g, int b);
    int GetArenaTransparency() const;
    void SetArenaTransparency(int alpha);

    // --- Colour picking on the picture ---
    // Grabs the mouse with the cross cursor and hides the overlay; every move samples the frame
    // pixel under the cursor (the cursor kept inside the video rectangle) and reports it. A left
    // press accepts, a right release cancels; either, or the view going away, ends the state and
    // calls onEnd once. False when picking is already under way.
    using ColorSample = std::function<void(platform::Rgb)>;
    using ColorPickEnd = std::function<void(bool accepted)>;
    bool BeginColorPick(ColorSample onSample, ColorPickEnd onEnd);
    bool IsPickingColor() const { return m_picking; }
    void EndColorPick(bool accepted);

    // The context menu (201) with its enabled states as of now; the caller owns it.
    QMenu* BuildContextMenu();
    // How the menu runs: QMenu::exec by default; tests choose the entry themselves.
    using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
    void SetMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

    // --- IZoneEditorHost ---
    platform::TrackerFilter* Filter() override;
    bool IsArmed() const override;
    bool IsRecording() const override;
    void SetEditCursor(EditCursor c) override;
    bool BeginOverlay(OverlayCanvas& canvas) override;
    void EndOverlay() override;
    void RefreshArenaItems() override;
    bool IsArenaItemSelected() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void RunContextMenu(const QPoint& globalPos);
    void SamplePickColor(const QPoint& pos);

    CZoneEditor m_editor;
    QPointer<VideoSurfaceWidget> m_video;
    QImage* m_lockedOverlay = nullptr;
    MenuRunner m_menuRunner;
    bool m_picking = false;
    ColorSample m_pickSample;
    ColorPickEnd m_pickEnd;
};
