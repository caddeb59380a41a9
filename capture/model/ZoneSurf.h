#pragma once
// Drawable zones of the arena in overlay pixels: a unit shape placed by centre, half sizes and
// angle, its outline polygon, eight resize handles and the hit tests the video view asks.

#include "capture/model/OverlayRaster.h"
#include "capture/model/PolygonSet.h"

#include <array>
#include <vector>

enum ZoneShape : int {
    kZoneCircle = 0,
    kZoneEllipse = 1,
    kZoneRectangle = 2,
    kZoneFreehand = 3,
};

enum ZoneTool : int {
    kToolNone = 0,
    kToolCircle = 1,
    kToolRectangle = 2,
    kToolEllipse = 3,
    kToolFreehand = 4,
};

// How a zone enters the arena polygon.
enum ZoneAttribute : int {
    kClipDifference = 0,
    kClipIntersection = 1,
    kClipXor = 2,
    kClipUnion = 3,
};

// Half sizes never go below this before something divides by them, so a flat polygon keeps
// finite vertices.
constexpr float kMinHalfSize = 0.5f;

class VDX_ZoneSurf {
public:
    virtual ~VDX_ZoneSurf() = default;
    VDX_ZoneSurf(const VDX_ZoneSurf&) = delete;
    VDX_ZoneSurf& operator=(const VDX_ZoneSurf&) = delete;

    virtual void DrawOutline(const OverlayCanvas& canvas, int thickness, uint32_t color) const;
    virtual void Rebuild() = 0;

    void DrawHandles(const OverlayCanvas& canvas, uint8_t alpha) const;

    bool Contains(int x, int y) const;
    bool HitOutline(int x, int y) const;
    int HitHandle(int x, int y) const;
    int HitVertex(float x, float y) const;

    int GetShape() const { return m_shape; }
    void GetCenter(float& x, float& y) const
    {
        x = m_cx;
        y = m_cy;
    }
    void SetCenter(float x, float y)
    {
        m_cx = x;
        m_cy = y;
    }
    float GetAngle() const { return m_angle; }
    void SetAngle(float a) { m_angle = a; }
    float GetHalfWidth() const { return m_halfWidth; }
    void SetHalfWidth(float v) { m_halfWidth = v; }
    float GetHalfHeight() const { return m_halfHeight; }
    void SetHalfHeight(float v) { m_halfHeight = v; }
    int GetAttribute() const { return m_attribute; }
    void SetAttribute(int a) { m_attribute = a; }
    bool IsSelected() const { return m_selected; }
    void SetSelected(bool s) { m_selected = s; }
    int GetVertexCount() const { return m_vertexCount; }
    const PolygonSet& Outline() const { return m_outline; }
    // Moves one outline vertex alone (a vertex dragged before the shape takes it).
    void SetOutlineVertex(int index, double x, double y);
    const std::array<Point3, 8>& Handles() const { return m_handles; }

protected:
    VDX_ZoneSurf(int shape, float cx, float cy, float halfWidth, float halfHeight, float angle,
                 int attribute);

    // Places the unit points with scale, rotation and translation and the handles with
    // rotation and translation only.
    void Place(const Point3* unit, int count);
    // The outline's one contour, `count` vertices (values come with the next Rebuild).
    void MakeContour(int count);

    int m_shape;
    float m_cx;
    float m_cy;
    float m_angle;
    PolygonSet m_outline;
    int m_vertexCount = 0;
    std::array<Point3, 8> m_handles {};
    bool m_selected = false;
    float m_halfWidth;
    float m_halfHeight;
    int m_attribute;
};

class VDX_EllipseZoneSurf : public VDX_ZoneSurf {
public:
    VDX_EllipseZoneSurf(float cx, float cy, float halfWidth, float halfHeight, float angle, int attribute);
    void Rebuild() override;

    float GetAspect() const { return m_aspect; }
    void SetAspect(float a) { m_aspect = a; }

protected:
    VDX_EllipseZoneSurf(int shape, float cx, float cy, float halfWidth, float halfHeight, float angle,
                        int attribute);
    void Build();

    float m_aspect = 1.0f;
    Point3 m_unit[32];
};

class VDX_CircleZoneSurf : public VDX_EllipseZoneSurf {
public:
    VDX_CircleZoneSurf(float cx, float cy, float halfWidth, float halfHeight, float angle, int attribute);
    void Rebuild() override;
};

class VDX_RectangleZoneSurf : public VDX_ZoneSurf {
public:
    VDX_RectangleZoneSurf(float cx, float cy, float halfWidth, float halfHeight, float angle, int attribute);
    void Rebuild() override;

protected:
    VDX_RectangleZoneSurf(int shape, float angle, int attribute);

    Point3 m_unit[4];
};

struct ZonePoint {
    float x = 0.0f;
    float y = 0.0f;
};

class VDX_FreehandZoneSurf : public VDX_RectangleZoneSurf {
public:
    VDX_FreehandZoneSurf(float angle, int attribute);
    void Rebuild() override;

    void AddPoint(float x, float y);
    bool SegmentWouldCross(int x, int y) const;
    bool ClosingWouldCross() const;
    void Close();
    void MoveVertex(int x, int y, int index);

    const std::vector<ZonePoint>& Points() const { return m_points; }
    std::vector<ZonePoint>& Points() { return m_points; }

private:
    void FitToBox(const std::vector<ZonePoint>& raw);

    std::vector<ZonePoint> m_points;
};
