/*
 * Tests whether tracked samples lie inside a zone and turns mouse input into zone corners. The
 * inside test sends a ray from the sample to the right and counts the polygon edges it crosses, an
 * odd count meaning inside; interval generation passes that test to the sample scan as a callback.
 * Corner entry is a small state machine, a mode plus the index being placed, over a point list
 * that the caller owns and may change between calls, so the index is checked against the list
 * before it is used.
 */
#include "markup/model/ZoneGeometry.h"

#include "markup/model/SampleIntervals.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>
#include <cmath>

int SideOfLine(const LevelPoint& p0, const LevelPoint& p1, const LevelPoint& p2)
{
    // Project files carry 32-bit points: the products need 64 bits.
    const int64_t a = (int64_t {p1.x} - p0.x) * (int64_t {p2.y} - p0.y);
    const int64_t b = (int64_t {p1.y} - p0.y) * (int64_t {p2.x} - p0.x);
    // A point on the line gives -1, there is no 0. For the line (0, 0) -> (10, 0), the point (5,
    // 3) gives 30 > 0 and so 1, while (5, 0) gives 0 > 0 and so -1.
    return a > b ? 1 : -1;
}

bool SegmentsCross(const LevelPoint& a0, const LevelPoint& a1, const LevelPoint& b0, const LevelPoint& b1)
{
    return SideOfLine(a0, a1, b0) != SideOfLine(a0, a1, b1) &&
        SideOfLine(b0, b1, a0) != SideOfLine(b0, b1, a1);
}

namespace {

ZoneBounds BoundsOf(const LevelPoint* points, size_t count)
{
    // Needs at least one point; PointInBounds and PointInPolygon turn an empty list away first.
    ZoneBounds b {points[0].x, points[0].y, points[0].x, points[0].y};
    for (size_t i = 1; i < count; ++i) {
        b.left = std::min<int64_t>(b.left, points[i].x);
        b.right = std::max<int64_t>(b.right, points[i].x);
        b.top = std::min<int64_t>(b.top, points[i].y);
        b.bottom = std::max<int64_t>(b.bottom, points[i].y);
    }
    return b;
}

}  // namespace

bool PointInBounds(const LevelPoint* points, size_t count, int32_t x, int32_t y, const ZoneBounds* bounds)
{
    if (!bounds && count == 0)
        return false;
    const ZoneBounds b = bounds ? *bounds : BoundsOf(points, count);
    return b.left <= x && x < b.right && b.top <= y && y < b.bottom;
}

bool PointInPolygon(const LevelPoint* points, size_t count, int32_t x, int32_t y, const ZoneBounds* bounds)
{
    if (count == 0 || !PointInBounds(points, count, x, y, bounds))
        return false;
    const ZoneBounds b = bounds ? *bounds : BoundsOf(points, count);
    const LevelPoint from {x, y};
    // The ray must end to the right of the corners, or edges beyond its end go uncounted. With the
    // tracking bounds it ends at 1024 + 50 = 1074.
    const LevelPoint to {static_cast<int32_t>(std::min<int64_t>(b.right + 50, INT32_MAX)), y};
    size_t crossings = 0;
    // A corner exactly on the ray counts as lying on its -1 side. A boundary that passes through
    // the ray there is counted once, and one that only touches it twice or not at all, so the
    // parity holds.
    for (size_t i = 0; i + 1 < count; ++i)
        if (SegmentsCross(from, to, points[i], points[i + 1]))
            ++crossings;
    // The edge from the last point back to the first. When the list already repeats its first
    // point at the end, this edge has no length, both side tests agree and nothing is added.
    if (SegmentsCross(from, to, points[count - 1], points[0]))
        ++crossings;
    return crossings % 2 == 1;
}

int GenerateZoneIntervals(CVidarraDoc& doc, CMarker& zone, const CMarker& coordinates)
{
    const std::vector<LevelPoint>& polygon = zone.m_levelDefinition;
    if (polygon.empty()) {
        doc.DeleteAllOccurrences(&zone);
        return 0;
    }
    const size_t n = coordinates.m_startTimes.size();
    auto inside = [&](int i) {
        const size_t k = static_cast<size_t>(i);
        if (k >= coordinates.m_values1.size() || k >= coordinates.m_values2.size() || k >= n)
            return false;
        return PointInPolygon(polygon.data(), polygon.size(), coordinates.m_values1[k],
                              coordinates.m_values2[k], &kTrackingBounds);
    };
    return GenerateSampleIntervals(doc, zone, coordinates, inside, OpenIntervalEnd::DataEnd);
}

ZoneWindowMapping::ZoneWindowMapping(int clientWidth, int clientHeight)
    : m_clientHeight(clientHeight),
      m_width(clientWidth - 10),
      m_height(clientHeight - 10)
{
    // Without a picture area the scales stay 1.0, so there is no zero or negative divisor. A 522 x
    // 394 window has a 512 x 384 picture and scales of 0.5: pixel (261, 197) maps to (512, 384),
    // and ToWindow maps that back to the same pixel.
    if (Valid()) {
        m_scaleX = m_width / 1024.0;
        m_scaleY = m_height / 768.0;
    }
}

LevelPoint ZoneWindowMapping::ToTracking(int mouseX, int mouseY) const
{
    if (!Valid())
        return {};
    auto limit = [](double v, int top) {
        const double t = std::trunc(v);
        if (!(t > 0.0))
            return 0;
        return t > top - 1 ? top : static_cast<int32_t>(t);
    };
    return {limit((mouseX - 5) / m_scaleX, 1024), limit((m_clientHeight - 5 - mouseY) / m_scaleY, 768)};
}

void ZoneWindowMapping::ToWindow(int32_t x, int32_t y, int& wx, int& wy) const
{
    wx = static_cast<int>(std::trunc(x * m_scaleX + 5));
    wy = m_clientHeight - static_cast<int>(std::trunc(y * m_scaleY + 5));
}

int ZoneVertexEntry::StartAdding(std::vector<LevelPoint>& points)
{
    if (points.empty()) {
        Changing();
        points.push_back({0, 0});
    }
    m_mode = VEM_ADDING;
    m_placing = static_cast<int>(points.size()) - 1;
    return m_placing;
}

bool ZoneVertexEntry::StartEditing(std::vector<LevelPoint>& points, int i)
{
    if (i < 0 || static_cast<size_t>(i) >= points.size())
        return false;
    m_mode = VEM_EDITING;
    m_placing = i;
    m_saved = points[static_cast<size_t>(i)];
    return true;
}

bool ZoneVertexEntry::Move(std::vector<LevelPoint>& points, LevelPoint p)
{
    if (m_mode == VEM_NONE || !InRange(points))
        return false;
    Changing();
    // Editing moves a shared first and last corner together. Adding must not: after the first
    // click at P the list is P, P, and a tied move would drag the placed corner along with the
    // rubber band.
    if (m_mode == VEM_EDITING)
        SetZoneVertex(points, m_placing, p);
    else
        points[static_cast<size_t>(m_placing)] = p;
    return true;
}

int ZoneVertexEntry::LeftClick(std::vector<LevelPoint>& points, LevelPoint p)
{
    if (m_mode == VEM_NONE)
        return -1;
    if (!InRange(points)) {
        End();
        return -1;
    }
    Changing();
    if (m_mode == VEM_EDITING) {
        SetZoneVertex(points, m_placing, p);
        End();
        return -1;
    }
    points[static_cast<size_t>(m_placing)] = p;
    points.push_back(p);
    m_placing = static_cast<int>(points.size()) - 1;
    return m_placing;
}

void ZoneVertexEntry::RightClick(std::vector<LevelPoint>& points)
{
    if (m_mode == VEM_ADDING) {
        if (points.size() >= 3 && InRange(points)) {
            Changing();
            points[static_cast<size_t>(m_placing)] = points.front();
        }
    } else if (m_mode == VEM_EDITING && InRange(points)) {
        Changing();
        SetZoneVertex(points, m_placing, m_saved);
    }
    End();
}

void ZoneVertexEntry::End()
{
    m_mode = VEM_NONE;
    m_placing = -1;
}

void ZoneVertexEntry::Close(std::vector<LevelPoint>& points)
{
    if (points.size() >= 3 && points.back() != points.front()) {
        Changing();
        // While adding, the last point is only the rubber band; otherwise it is a real corner.
        if (m_mode == VEM_ADDING && static_cast<size_t>(m_placing) + 1 == points.size())
            points.back() = points.front();
        else
            points.push_back(points.front());
    }
    End();
}

bool SetZoneVertex(std::vector<LevelPoint>& points, int i, LevelPoint p)
{
    if (i < 0 || static_cast<size_t>(i) >= points.size())
        return false;
    const size_t k = static_cast<size_t>(i);
    const size_t last = points.size() - 1;
    // Has to be known before the write below, which makes the ends differ. A single point is not
    // tied to itself.
    const bool tied = last > 0 && points.front() == points.back();
    points[k] = p;
    if (tied && k == 0)
        points[last] = p;
    else if (tied && k == last)
        points[0] = p;
    return true;
}
