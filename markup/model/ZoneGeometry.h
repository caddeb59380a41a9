#pragma once
// Zones in the 1024 x 768 tracking space (y up): the inside test, zone-interval generation,
// the mapping between a drawing window and tracking space, and vertex entry on a zone's point
// list. Plain code, so the zones editor's widgets only forward to it.

#include "markup/model/Marker.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CVidarraDoc;

struct ZoneBounds {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
};

inline constexpr ZoneBounds kTrackingBounds {0, 0, 1024, 768};

// +1 when p2 lies left of p0 -> p1 (positive cross product), else -1.
int SideOfLine(const LevelPoint& p0, const LevelPoint& p1, const LevelPoint& p2);
bool SegmentsCross(const LevelPoint& a0, const LevelPoint& a1, const LevelPoint& b0, const LevelPoint& b1);
// left <= x < right and top <= y < bottom, in the given bounds or the points' own.
bool PointInBounds(const LevelPoint* points, size_t count, int32_t x, int32_t y, const ZoneBounds* bounds);
bool PointInPolygon(const LevelPoint* points, size_t count, int32_t x, int32_t y, const ZoneBounds* bounds);

// Replaces zone's occurrences by the intervals during which the coordinates marker's samples
// lie inside its polygon; one still inside at the last sample ends at the data end.
int GenerateZoneIntervals(CVidarraDoc& doc, CMarker& zone, const CMarker& coordinates);

// A drawing window showing tracking space with a 5-pixel margin on every side.
class ZoneWindowMapping {
public:
    ZoneWindowMapping(int clientWidth, int clientHeight);
    // False while the picture has no area: nothing is drawn or mapped then.
    bool Valid() const { return m_width > 0 && m_height > 0; }
    int PictureWidth() const { return m_width; }
    int PictureHeight() const { return m_height; }
    // Window pixel to tracking point, limited to 0..1024 and 0..768.
    LevelPoint ToTracking(int mouseX, int mouseY) const;
    // Tracking point to window pixel.
    void ToWindow(int32_t x, int32_t y, int& wx, int& wy) const;

private:
    int m_clientHeight;
    int m_width;
    int m_height;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
};

enum VertexEntryMode : int { VEM_NONE = 0, VEM_ADDING = 1, VEM_EDITING = 2 };

// Vertex entry on one zone's points. beforeChange runs before every change of the points (the
// editor records its undo step there). An index that no longer names a point is never used.
class ZoneVertexEntry {
public:
    std::function<void()> beforeChange;

    int Mode() const { return m_mode; }
    int PlacingIndex() const { return m_placing; }
    // Starts adding vertices: the last point is the one placed, or (0, 0) is appended to an
    // empty polygon. Returns the vertex to select.
    int StartAdding(std::vector<LevelPoint>& points);
    // Starts moving vertex i; false when i names no point.
    bool StartEditing(std::vector<LevelPoint>& points, int i);
    // The rubber band: the vertex being placed follows the mouse.
    bool Move(std::vector<LevelPoint>& points, LevelPoint p);
    // Left click: sets the vertex; editing ends, adding continues with a new vertex. Returns
    // the vertex to select (-1: unchanged).
    int LeftClick(std::vector<LevelPoint>& points, LevelPoint p);
    // Right click: adding ends (closing a polygon of 3 or more points), editing is undone.
    void RightClick(std::vector<LevelPoint>& points);
    // Ends any entry without touching the points.
    void End();
    // Closes the polygon when the editor closes: the rubber-band vertex while adding becomes the
    // first point; otherwise a copy of the first point is appended when the ends differ.
    void Close(std::vector<LevelPoint>& points);

private:
    bool InRange(const std::vector<LevelPoint>& points) const
    {
        return m_placing >= 0 && static_cast<size_t>(m_placing) < points.size();
    }
    void Changing()
    {
        if (beforeChange)
            beforeChange();
    }
    int m_mode = VEM_NONE;
    int m_placing = -1;
    LevelPoint m_saved;
};

// Sets point i (a typed or dragged value); the first and last points move together when
// they were one corner before. False when i names no point.
bool SetZoneVertex(std::vector<LevelPoint>& points, int i, LevelPoint p);
