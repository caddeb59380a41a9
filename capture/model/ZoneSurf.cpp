/*
 * Keeps a zone as unit points plus centre, half sizes and angle, and turns these into outline
 * vertices and handle positions in pixels. A constructor or Close makes the contour, Place fills
 * it, and drawing and hit tests read the placed result, so a changed centre, size or angle takes
 * effect with the next Rebuild. A freehand zone starts with raw pixel points, which Close rewrites
 * as unit points. Readers of the outline stop at the smaller of m_vertexCount and the vertices
 * held, because Place can resize the contour without touching the count.
 */
#include "capture/model/ZoneSurf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Segments A (from a0 along da) and B (from b0 along db) cross, ends included; parallel
// segments never do.
bool SegmentsCross(ZonePoint a0, ZonePoint a1, ZonePoint b0, ZonePoint b1)
{
    const float dax = a1.x - a0.x, day = a1.y - a0.y;
    const float dbx = b1.x - b0.x, dby = b1.y - b0.y;
    // Cross product of the two directions. Zero means parallel, or a segment without length, and
    // has to leave before the divisions below.
    const float den = day * dbx - dax * dby;
    if (den == 0.0f)
        return false;
    // u is the position along B and s the one along A, each from 0 at the start to 1 at the end.
    // For A from (0,0) to (2,2) and B from (0,2) to (2,0), den is 8 and both come to 0.5.
    const float u = ((a0.x - b0.x) * day - (a0.y - b0.y) * dax) / den;
    const float s = ((b0.x - a0.x) * dby - (b0.y - a0.y) * dbx) / (-den);
    return u >= 0.0f && u <= 1.0f && s >= 0.0f && s <= 1.0f;
}

}  // namespace

VDX_ZoneSurf::VDX_ZoneSurf(int shape, float cx, float cy, float halfWidth, float halfHeight, float angle,
                           int attribute)
    : m_shape(shape),
      m_cx(cx),
      m_cy(cy),
      m_angle(angle),
      m_halfWidth(halfWidth),
      m_halfHeight(halfHeight),
      m_attribute(attribute)
{
}

// Drops an earlier contour. A count of 0 or less still leaves one contour, without vertices, which
// Place can fill.
void VDX_ZoneSurf::MakeContour(int count)
{
    m_outline.contours.assign(1, PolygonContour {});
    m_outline.contours[0].vertices.resize(size_t(std::max(count, 0)));
    m_vertexCount = std::max(count, 0);
}

// Changes the outline only: unit points, box and handles stay as they were, so the next Rebuild
// overwrites the vertex. An index out of range is ignored.
void VDX_ZoneSurf::SetOutlineVertex(int index, double x, double y)
{
    if (m_outline.contours.empty())
        return;
    auto& v = m_outline.contours[0].vertices;
    if (index >= 0 && index < std::min<int>(m_vertexCount, int(v.size())))
        v[size_t(index)] = PolygonVertex {x, y};
}

void VDX_ZoneSurf::Place(const Point3* unit, int count)
{
    const Matrix3 s = MakeScale(m_halfWidth, m_halfHeight);
    const Matrix3 r = MakeRotation(m_angle);
    const Matrix3 t = MakeTranslation(m_cx, m_cy);
    // The scale comes before the rotation so that the half sizes lie along the zone's own axes;
    // the other way round a turned rectangle would be sheared.
    const Matrix3 m = MultiplyMatrix(MultiplyMatrix(s, r), t);
    // Without a contour only the handles are placed, as happens to a freehand zone before Close.
    if (!m_outline.contours.empty()) {
        auto& vertices = m_outline.contours[0].vertices;
        vertices.resize(size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            const Point3 q = TransformPoint(m, unit[i]);
            vertices[size_t(i)] = PolygonVertex {q.x, q.y};
        }
    }

    const Matrix3 tr = MultiplyMatrix(r, t);
    // The handles take no scale, so their margin stays 3 pixels at any size: a half width of 20
    // puts them 23 from the centre. Even indices are corners, odd ones the middles of the sides.
    const float a = m_halfWidth + 3.0f, b = m_halfHeight + 3.0f;
    const Point3 local[8] = {{-a, -b, 1}, {0, -b, 1}, {a, -b, 1}, {a, 0, 1},
                             {a, b, 1},   {0, b, 1},  {-a, b, 1}, {-a, 0, 1}};
    for (int k = 0; k < 8; ++k)
        m_handles[size_t(k)] = TransformPoint(tr, local[k]);
}

void VDX_ZoneSurf::DrawOutline(const OverlayCanvas& canvas, int thickness, uint32_t color) const
{
    if (m_outline.contours.empty())
        return;
    const auto& v = m_outline.contours[0].vertices;
    const int n = std::min<int>(m_vertexCount, int(v.size()));
    if (n < 2)
        return;
    auto px = [&](int i) { return TruncToInt(v[size_t(i)].x); };
    auto py = [&](int i) { return TruncToInt(v[size_t(i)].y); };
    for (int i = 1; i < n; ++i)
        DrawThickLine(px(i - 1), py(i - 1), px(i), py(i), canvas, thickness, color);
    // Joins the last vertex to the first, since the loop stops at the last one.
    DrawThickLine(px(n - 1), py(n - 1), px(0), py(0), canvas, thickness, color);
}

void VDX_ZoneSurf::DrawHandles(const OverlayCanvas& canvas, uint8_t alpha) const
{
    // This is a reference, so although the method is const, both alpha values stay changed in the
    // style object after the call.
    VDX_VisualizStruct& vs = Visualiz();
    vs.handleOutline.a = alpha;
    vs.handleFill.a = alpha;
    for (const Point3& h : m_handles)
        DrawHandleDisc(h.x, h.y, canvas, vs.handleOutline.Word());
}

// Even-odd rule: counts the edges that a ray to the right of the point crosses. In a square from 0
// to 10, (5,5) crosses only the side at x = 10 and is inside; (10,5) crosses none and is outside.
bool VDX_ZoneSurf::Contains(int x, int y) const
{
    if (m_outline.contours.empty())
        return false;
    const auto& v = m_outline.contours[0].vertices;
    const int n = std::min<int>(m_vertexCount, int(v.size()));
    bool inside = false;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const int64_t xi = TruncToInt(v[size_t(i)].x), yi = TruncToInt(v[size_t(i)].y);
        const int64_t xj = TruncToInt(v[size_t(j)].x), yj = TruncToInt(v[size_t(j)].y);
        // Leaving out the larger y keeps a vertex shared by two edges from counting twice. It also
        // drops horizontal edges, which would divide by zero below.
        if (!(std::min(yi, yj) <= y && y < std::max(yi, yj)))
            continue;
        // The product of two pixel differences can exceed an int, hence the 64-bit values.
        const int64_t crossing = xi + (xj - xi) * (y - yi) / (yj - yi);
        if (x < crossing)
            inside = !inside;
    }
    return inside;
}

bool VDX_ZoneSurf::HitOutline(int x, int y) const
{
    if (m_outline.contours.empty())
        return false;
    const auto& v = m_outline.contours[0].vertices;
    const int n = std::min<int>(m_vertexCount, int(v.size()));
    const float fx = float(x), fy = float(y);
    for (int i = 0; i < n; ++i) {
        const int qx = TruncToInt(v[size_t(i)].x), qy = TruncToInt(v[size_t(i)].y);
        const int px = TruncToInt(v[size_t((i + 1) % n)].x), py = TruncToInt(v[size_t((i + 1) % n)].y);
        // The distance is measured vertically, not at right angles to the edge, so a steep edge
        // catches fewer pixels sideways: at slope 3, one on each side.
        if (px != qx && py != qy) {
            const float k = float(qy - py) / float(qx - px);
            const float yl = k * fx + (float(py) - k * float(px));
            // The end points count only when the next vertex has the smaller or equal y; the
            // branches below treat their ends alike.
            const bool within =
                py <= qy ? (float(py) <= yl && yl <= float(qy)) : (float(qy) < yl && yl < float(py));
            if (std::fabs(yl - fy) <= 3.0f && within)
                return true;
        } else if (py == qy && px != qx) {
            // The slope formula would accept any x on a horizontal edge, so x is checked here. An
            // edge whose ends fall on the same pixel matches no branch.
            const bool within = px <= qx ? (px <= x && x <= qx) : (qx < x && x < px);
            if (std::llabs(int64_t(y) - py) <= 3 && within)
                return true;
        } else if (px == qx && py != qy) {
            const bool within = py <= qy ? (py <= y && y <= qy) : (qy < y && y < py);
            if (std::llabs(int64_t(x) - px) <= 3 && within)
                return true;
        }
    }
    return false;
}

// Each handle answers in a square of 9 by 9 pixels. Where a small zone's handles overlap, the
// lowest index wins.
int VDX_ZoneSurf::HitHandle(int x, int y) const
{
    for (int k = 0; k < 8; ++k) {
        const int64_t hx = TruncToInt(m_handles[size_t(k)].x), hy = TruncToInt(m_handles[size_t(k)].y);
        if (std::llabs(x - hx) <= 4 && std::llabs(y - hy) <= 4)
            return k;
    }
    return -1;
}

// Compares unrounded positions with a strict limit, so a vertex exactly 4 away is missed. The
// first match is returned, or -1.
int VDX_ZoneSurf::HitVertex(float x, float y) const
{
    if (m_outline.contours.empty())
        return -1;
    const auto& v = m_outline.contours[0].vertices;
    const int n = std::min<int>(m_vertexCount, int(v.size()));
    for (int i = 0; i < n; ++i)
        if (std::fabs(v[size_t(i)].x - double(x)) < 4.0 && std::fabs(v[size_t(i)].y - double(y)) < 4.0)
            return i;
    return -1;
}

// Prepares the unit circle and the contour but places nothing; the public constructors call Build
// for that.
VDX_EllipseZoneSurf::VDX_EllipseZoneSurf(int shape, float cx, float cy, float halfWidth, float halfHeight,
                                         float angle, int attribute)
    : VDX_ZoneSurf(shape, cx, cy, halfWidth, halfHeight, angle, attribute)
{
    m_aspect = halfWidth > 0.0f ? halfHeight / halfWidth : 1.0f;
    MakeContour(32);
    float phi = 0.0f;
    for (Point3& p : m_unit) {
        p = Point3 {static_cast<float>(std::cos(double(phi))), static_cast<float>(std::sin(double(phi))),
                    1.0f};
        // 32 of these steps come to about 6.2832, one full turn, so the first point is not
        // repeated at the end.
        phi += 0.19634954631328583f;
    }
}

VDX_EllipseZoneSurf::VDX_EllipseZoneSurf(float cx, float cy, float halfWidth, float halfHeight, float angle,
                                         int attribute)
    : VDX_EllipseZoneSurf(kZoneEllipse, cx, cy, halfWidth, halfHeight, angle, attribute)
{
    Build();
}

void VDX_EllipseZoneSurf::Build()
{
    Place(m_unit, 32);
    // Only an ellipse follows its half sizes here, 40 by 20 giving 0.5; a circle keeps the aspect
    // it was given.
    if (m_shape == kZoneEllipse)
        m_aspect = m_halfWidth > 0.0f ? m_halfHeight / m_halfWidth : 1.0f;
}

void VDX_EllipseZoneSurf::Rebuild() { Build(); }

VDX_CircleZoneSurf::VDX_CircleZoneSurf(float cx, float cy, float halfWidth, float halfHeight, float angle,
                                       int attribute)
    : VDX_EllipseZoneSurf(kZoneCircle, cx, cy, halfWidth, halfHeight, angle, attribute)
{
    Build();
}

void VDX_CircleZoneSurf::Rebuild() { Build(); }

// Makes no contour, so a freehand zone built on this has no outline until Close.
VDX_RectangleZoneSurf::VDX_RectangleZoneSurf(int shape, float angle, int attribute)
    : VDX_ZoneSurf(shape, 0.0f, 0.0f, 0.0f, 0.0f, angle, attribute)
{
    m_unit[0] = Point3 {1, 1, 1};
    m_unit[1] = Point3 {-1, 1, 1};
    m_unit[2] = Point3 {-1, -1, 1};
    m_unit[3] = Point3 {1, -1, 1};
}

VDX_RectangleZoneSurf::VDX_RectangleZoneSurf(float cx, float cy, float halfWidth, float halfHeight,
                                             float angle, int attribute)
    : VDX_RectangleZoneSurf(kZoneRectangle, angle, attribute)
{
    m_cx = cx;
    m_cy = cy;
    m_halfWidth = halfWidth;
    m_halfHeight = halfHeight;
    // The contour must exist before Place, which fills but never creates one.
    MakeContour(4);
    Place(m_unit, 4);
}

void VDX_RectangleZoneSurf::Rebuild() { Place(m_unit, 4); }

VDX_FreehandZoneSurf::VDX_FreehandZoneSurf(float angle, int attribute)
    : VDX_RectangleZoneSurf(kZoneFreehand, angle, attribute)
{
}

// Needs unit values in m_points. Before Close m_vertexCount is 0, so raw pixel points are not
// scaled by mistake.
void VDX_FreehandZoneSurf::Rebuild()
{
    const int n = std::min<int>(m_vertexCount, int(m_points.size()));
    std::vector<Point3> unit(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        unit[size_t(i)] = Point3 {m_points[size_t(i)].x, m_points[size_t(i)].y, 1.0f};
    Place(unit.data(), n);
}

void VDX_FreehandZoneSurf::AddPoint(float x, float y) { m_points.push_back(ZonePoint {x, y}); }

// The new segment starts at the last but one point; the last stored point is not looked at. With 5
// points it runs from point 3 and is tested against 0-1 and 1-2. Segment 2-3 is left out because
// it shares point 3 and touching ends count as a crossing.
bool VDX_FreehandZoneSurf::SegmentWouldCross(int x, int y) const
{
    const size_t n = m_points.size();
    if (n < 4)
        return false;
    const ZonePoint last = m_points[n - 2];
    const ZonePoint end {float(x), float(y)};
    for (size_t i = 0; i + 4 <= n; ++i)
        if (SegmentsCross(m_points[i], m_points[i + 1], last, end))
            return true;
    return false;
}

// Works like SegmentWouldCross, but towards point 0, so segment 0-1 is left out as well. With 5
// points only 1-2 is tested.
bool VDX_FreehandZoneSurf::ClosingWouldCross() const
{
    const size_t n = m_points.size();
    if (n < 4)
        return false;
    const ZonePoint last = m_points[n - 2];
    for (size_t i = 1; i + 4 <= n; ++i)
        if (SegmentsCross(m_points[i], m_points[i + 1], last, m_points[0]))
            return true;
    return false;
}

// Takes centre and half sizes from the box around the points: x from 10 to 30 gives centre 20 and
// half width 10. The centre is set before the minimum applies, so a flat polygon stays centred.
void VDX_FreehandZoneSurf::FitToBox(const std::vector<ZonePoint>& raw)
{
    if (raw.empty())
        return;
    float minX = raw[0].x, maxX = raw[0].x, minY = raw[0].y, maxY = raw[0].y;
    for (const ZonePoint& p : raw) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const float hw = (maxX - minX) * 0.5f, hh = (maxY - minY) * 0.5f;
    m_cx = minX + hw;
    m_cy = minY + hh;
    m_halfWidth = std::max(hw, kMinHalfSize);
    m_halfHeight = std::max(hh, kMinHalfSize);
}

// Expects pixel points and rewrites them in place, so a second call would take unit values for
// pixels. With x from 10 to 30, 30 becomes 1. The outline gets its values from the next Rebuild.
void VDX_FreehandZoneSurf::Close()
{
    const int n = int(m_points.size());
    MakeContour(n);
    if (n == 0)
        return;
    FitToBox(m_points);
    for (ZonePoint& p : m_points)
        p = ZonePoint {(p.x - m_cx) / m_halfWidth, (p.y - m_cy) / m_halfHeight};
}

void VDX_FreehandZoneSurf::MoveVertex(int x, int y, int index)
{
    if (m_outline.contours.empty())
        return;
    auto& v = m_outline.contours[0].vertices;
    const int n = std::min<int>(m_vertexCount, int(v.size()));
    if (index < 0 || index >= n)
        return;
    v[size_t(index)] = PolygonVertex {double(x), double(y)};
    std::vector<ZonePoint> raw(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        raw[size_t(i)] = ZonePoint {float(v[size_t(i)].x), float(v[size_t(i)].y)};
    // One moved vertex can change the box, so all unit points are worked out again. If x ran from
    // 10 to 30 and 30 moves to 50, the point at 20 goes from 0 to -0.5 yet stays on its pixel.
    FitToBox(raw);
    const size_t count = std::min(m_points.size(), raw.size());
    for (size_t i = 0; i < count; ++i)
        m_points[i] = ZonePoint {(raw[i].x - m_cx) / m_halfWidth, (raw[i].y - m_cy) / m_halfHeight};
}
