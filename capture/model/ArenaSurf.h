/*
 * Keeps zones, the polygon derived from them and the drawing style in one base class, which owns
 * the zones. Callers address zones by their position in the list, and the hit tests report their
 * finds as such positions. Hit tests and drawing are const, so they leave the list and the style
 * as they are. VDX_ArenaSurf adds only its own constructor, and CArenaBackup owns at most one such
 * arena and lends out a plain pointer to it.
 */
#pragma once
// The arena: its ordered zones (list position = the zone's index in the tracking filter), the
// arena polygon combined from them, and its drawing into the overlay.

#include "capture/model/OverlayRaster.h"
#include "capture/model/PolygonSet.h"
#include "capture/model/ZoneSurf.h"

#include <memory>
#include <vector>

class VDX_BasicZOISurf {
public:
    VDX_BasicZOISurf();
    virtual ~VDX_BasicZOISurf() = default;
    // The zones are held by unique_ptr, so a member-wise copy is impossible.
    VDX_BasicZOISurf(const VDX_BasicZOISurf&) = delete;
    VDX_BasicZOISurf& operator=(const VDX_BasicZOISurf&) = delete;

    int GetKind() const { return m_kind; }
    bool GetOutline() const { return m_outline; }
    void SetOutline(bool on) { m_outline = on; }
    bool GetFill() const { return m_fill; }
    void SetFill(bool on) { m_fill = on; }
    void GetOutlineColor(int& r, int& g, int& b) const;
    void GetFillColor(int& r, int& g, int& b) const;
    void SetOutlineColor(int r, int g, int b);
    void SetFillColor(int r, int g, int b);
    void SetTransparency(int alpha);
    // Answers from the outline colour's alpha alone; a different alpha set through FillBgra() does
    // not show here.
    int GetTransparency() const { return m_outlineColor.a; }
    int GetThickness() const { return m_thickness; }
    int GetHighlighted() const { return m_highlighted; }
    void SetHighlighted(int index) { m_highlighted = index; }
    const OverlayBgra& OutlineBgra() const { return m_outlineColor; }
    const OverlayBgra& FillBgra() const { return m_fillColor; }
    OverlayBgra& OutlineBgra() { return m_outlineColor; }
    OverlayBgra& FillBgra() { return m_fillColor; }

    // The zone list. Adding appends; the caller decides what becomes selected.
    int AddZone(std::unique_ptr<VDX_ZoneSurf> zone);
    int GetZoneCount() const { return int(m_zones.size()); }
    // The zone stays owned by m_zones, so the caller must not delete it.
    VDX_ZoneSurf* GetZone(int index) const;
    void RemoveAllZones();

    void RebuildPolygon();
    void RemoveZone(int index);
    void DeselectAll();
    bool FindZoneAt(float x, float y, int& index) const;
    bool FindOutlineHit(int x, int y, int& index) const;
    int FindHandleHit(int x, int y, int zone) const;
    int FindVertexHit(float x, float y, int zone) const;

    const PolygonSet& Polygon() const { return m_polygon; }

    void Draw(const OverlayCanvas& canvas) const;
    void DrawWhileEntering(const OverlayCanvas& canvas, bool showEndMarker) const;
    void DrawWithVertex(const OverlayCanvas& canvas, int zone, int vertex) const;

protected:
    void Reset(int kind);
    void FillArena(const OverlayCanvas& canvas) const;
    void DrawSelectedHandles(const OverlayCanvas& canvas, int skipFrom) const;

    int m_kind = 4;
    int m_thickness = 4;
    // -1 matches no list position, so it can stand for no highlighted zone.
    int m_highlighted = -1;
    bool m_outline = true;
    bool m_fill = false;
    // Each zone is allocated on its own, so its address survives when the list grows.
    std::vector<std::unique_ptr<VDX_ZoneSurf>> m_zones;
    PolygonSet m_polygon;
    OverlayBgra m_outlineColor;
    OverlayBgra m_fillColor;
};

class VDX_ArenaSurf : public VDX_BasicZOISurf {
public:
    VDX_ArenaSurf();
};

// Keeps the look of the arena (flags, colours, transparency; no zones) while the panes are
// rebuilt.
class CArenaBackup {
public:
    CArenaBackup() = default;

    void Clear() { m_held.reset(); }
    VDX_ArenaSurf* Backup(const VDX_BasicZOISurf& arena);
    // Null while nothing is held; Clear destroys the arena, so a pointer taken earlier must not be
    // used afterwards.
    VDX_ArenaSurf* Held() const { return m_held.get(); }

private:
    std::unique_ptr<VDX_ArenaSurf> m_held;
};
