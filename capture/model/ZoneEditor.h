#pragma once
// The video view's arena and zone editing without widgets: the fit of the video into the view,
// the scale between view and frame pixels, the zone surfaces rebuilt from the tracking filter,
// and the mouse editing (draw, select, move, resize, reshape) that keeps the view's surfaces and
// the filter's zones alike. The widget forwards its events here and supplies the host.
#include "capture/model/ArenaSurf.h"
#include "capture/model/OverlayRaster.h"
#include "platform/tracker/TrackerFilter.h"

#include <memory>

// Cursor shapes the editing asks for.
enum class EditCursor { Arrow, Cross, SizeAll, SizeNWSE, SizeNS, SizeNESW, SizeWE };

// The cursor of a resize handle (0..7).
EditCursor HandleCursor(int handle);

// What the editing needs from the program around it.
class IZoneEditorHost {
public:
    virtual ~IZoneEditorHost() = default;
    // The tracking filter; null when there is no capture graph.
    virtual platform::TrackerFilter* Filter() = 0;
    virtual bool IsArmed() const { return false; }
    virtual bool IsRecording() const { return false; }
    virtual void SetEditCursor(EditCursor) { }
    // The overlay to draw into; false when there is none (the redraw is skipped).
    virtual bool BeginOverlay(OverlayCanvas& canvas) = 0;
    // Hands the drawn overlay to the picture.
    virtual void EndOverlay() = 0;
    // The arena pane's items follow the arena (when that pane is open).
    virtual void RefreshArenaItems() { }
    // One of the arena pane's items 1000..1003 is selected.
    virtual bool IsArenaItemSelected() const { return false; }
};

// The size of the video window for a view of cx by cy: mode 0 fills it, mode 1 takes the
// largest 4:3 rectangle; any other mode keeps the last size.
void FitVideoSize(int mode, int cx, int cy, int& width, int& height);

class CZoneEditor {
public:
    explicit CZoneEditor(IZoneEditorHost& host);
    CZoneEditor(const CZoneEditor&) = delete;
    CZoneEditor& operator=(const CZoneEditor&) = delete;

    // --- Arena ---
    // The filter starts a new arena and the view a new, empty surface.
    void CreateArena();
    // A new, empty surface without telling the filter (the view's initial update).
    void NewArenaSurface();
    bool IsArenaDefined();
    // Empties the view's arena (the filter is not told) and ends any entry or drag under way.
    void DeleteArena();
    void DeselectZone();
    // No zone chosen, no drag, no tool, arena mode off (arming and recording; they refuse
    // while a polygon is being entered, so none is cut short here).
    void LeaveEditing();
    bool IsCreatingPolygon() const { return m_polygonEntry; }
    void RebuildZonesFromFilter();
    // Adds a zone surface in view pixels and makes it the selected zone; the new index.
    int AddZoneSurface(int shape, float cx, float cy, float halfWidth, float halfHeight, float angle,
                       int attribute);
    void RedrawOverlay();
    // Clears the overlay and hands it on (colour picking).
    void HideOverlay();
    void ReinitTracking();
    void DeleteSelectedZone();
    void SelectZone(int index) { m_selectedZone = index; }
    int GetSelectedZone() const { return m_selectedZone; }
    VDX_ArenaSurf* GetArena() const { return m_arena.get(); }

    // --- Fit and scale ---
    // The video window's new size for a client size of cx by cy (the widget moves it).
    void FitVideo(int cx, int cy);
    // Scales from the video size and the filter's frame format; the zones rebuilt when defined.
    void UpdateScale();
    void SetVideoSizeMode(int mode) { m_videoSizeMode = mode; }
    int GetVideoSizeMode() const { return m_videoSizeMode; }
    int GetVideoWidth() const { return m_videoWidth; }
    int GetVideoHeight() const { return m_videoHeight; }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    int GetFrameWidth() const { return m_frameWidth; }
    int GetFrameHeight() const { return m_frameHeight; }

    // --- Tool and mode ---
    bool GetArenaMode() const { return m_arenaMode; }
    void SetArenaMode(bool on) { m_arenaMode = on; }
    int GetTool() const { return m_tool; }
    void SetTool(int tool) { m_tool = tool; }

    // --- Mouse (view pixels) ---
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnRButtonUp(int x, int y);
    // The Delete key's release.
    void OnDeleteKey();

    // --- Context menu ---
    // Whether a context menu may open now; clears the swallow flag it consumes.
    bool TakeContextMenuRequest();
    // After the menu closed: the click that dismissed it must not edit.
    void ContextMenuClosed() { m_swallowLeftPress = true; }
    bool CanDeleteArena() const;
    bool CanClearTrajectory();
    void OnDeleteArenaCommand();
    void OnClearTrajectoryCommand();

    // --- Editing operations ---
    void BeginShape(int x, int y);
    void PressOnZones(int x, int y);
    void AddPolygonVertex(int x, int y);
    void ClosePolygonEntry();
    void FinishShape();
    void CommitSelectedZone();
    // Moves by the pointer's travel, the pointer held on the picture.
    void MoveSelectedZone(int x, int y);
    void DragVertex(int x, int y);
    void DropVertex(int x, int y);
    void ResizeSelectedZone(int x, int y);

    // State, for the widget and tests.
    bool IsDragActive() const { return m_dragActive; }
    bool IsMoving() const { return m_moving; }
    bool IsResizing() const { return m_resizing; }
    bool IsVertexDrag() const { return m_vertexDrag; }
    int GetActiveHandle() const { return m_activeHandle; }
    bool IsSwallowingLeftPress() const { return m_swallowLeftPress; }

private:
    void ClampToPicture(int& x, int& y) const;
    VDX_ZoneSurf* Selected() const;
    VDX_FreehandZoneSurf* SelectedFreehand() const;
    bool HasToolShape() const;
    void EndEntryAndDrags();
    void AfterZoneDeleted();
    int ZoneCountInFilter();

    IZoneEditorHost& m_host;
    bool m_dragActive = false;
    bool m_moving = false;
    bool m_resizing = false;
    bool m_vertexDrag = false;
    int m_draggedVertex = -1;
    int m_selectedZone = -1;
    int m_activeHandle = -1;
    bool m_polygonEntry = false;
    bool m_swallowContextMenu = false;
    int m_lastX = 0;
    int m_lastY = 0;
    int m_videoSizeMode = 0;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    bool m_arenaMode = false;
    int m_tool = kToolNone;
    std::unique_ptr<VDX_ArenaSurf> m_arena;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    bool m_swallowLeftPress = false;
};
