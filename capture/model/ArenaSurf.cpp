/*
 * Combines the outlines of an ordered list of zones into one polygon with holes and draws the
 * zones, the filled arena and the editing marks on an overlay canvas. The arena object owns its
 * zones, and callers address them by list position. Filling reads the cached m_polygon, while
 * outlines and hit tests ask the zones themselves. RemoveZone refreshes that cache, but adding or
 * clearing zones does not, so RebuildPolygon has to follow those before a filled draw. The backup
 * at the end carries only the look of an arena to a later one, not its zones.
 */
#include "capture/model/ArenaSurf.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Clipper works on integers: vertices are kept to 1/1024 pixel.
constexpr double kClipScale = 1024.0;

// Scales and rounds each vertex, so 10.3 becomes 10547 and comes back as about 10.2998. Rounding
// NaN or infinity has no defined integer result, so such a coordinate becomes 0. The clamp keeps
// the scaled value near 1e12, well inside a 64-bit integer.
ClipperLib::Path ToPath(const PolygonContour& contour)
{
    ClipperLib::Path path;
    path.reserve(contour.vertices.size());
    for (const PolygonVertex& v : contour.vertices) {
        const double x = std::isfinite(v.x) ? std::clamp(v.x, -1e9, 1e9) : 0.0;
        const double y = std::isfinite(v.y) ? std::clamp(v.y, -1e9, 1e9) : 0.0;
        path.emplace_back(ClipperLib::cInt(std::llround(x * kClipScale)),
                          ClipperLib::cInt(std::llround(y * kClipScale)));
    }
    return path;
}

ClipperLib::Paths ToPaths(const PolygonSet& set)
{
    ClipperLib::Paths paths;
    for (const PolygonContour& c : set.contours)
        paths.push_back(ToPath(c));
    return paths;
}

// On false, type is left unset, so the caller must skip the zone and not read it.
bool ClipTypeOf(int attribute, ClipperLib::ClipType& type)
{
    switch (attribute) {
    case kClipDifference:
        type = ClipperLib::ctDifference;
        return true;
    case kClipIntersection:
        type = ClipperLib::ctIntersection;
        return true;
    case kClipXor:
        type = ClipperLib::ctXor;
        return true;
    case kClipUnion:
        type = ClipperLib::ctUnion;
        return true;
    default:
        return false;
    }
}

// Returns an empty set when Clipper refuses the input or fails, so no Clipper exception gets out.
// Even-odd filling makes the drawing direction of an outline irrelevant; where an outline overlaps
// itself, the doubly covered part counts as outside.
PolygonSet Clip(ClipperLib::ClipType type, const PolygonSet& subject, const PolygonSet& clip)
{
    PolygonSet result;
    ClipperLib::Clipper clipper;
    ClipperLib::PolyTree tree;
    try {
        clipper.AddPaths(ToPaths(subject), ClipperLib::ptSubject, true);
        clipper.AddPaths(ToPaths(clip), ClipperLib::ptClip, true);
        if (!clipper.Execute(type, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
            return result;
    } catch (const ClipperLib::clipperException&) {
        return result;
    }
    // A PolyTree is used because its nodes know whether they are holes, which a plain path list
    // would not say. GetNext walks the nested nodes too, so the tree ends up as one flat list.
    for (ClipperLib::PolyNode* node = tree.GetFirst(); node; node = node->GetNext()) {
        PolygonContour contour;
        contour.hole = node->IsHole();
        contour.vertices.reserve(node->Contour.size());
        for (const ClipperLib::IntPoint& p : node->Contour)
            contour.vertices.push_back(PolygonVertex {double(p.X) / kClipScale, double(p.Y) / kClipScale});
        result.contours.push_back(std::move(contour));
    }
    return result;
}

}  // namespace

VDX_BasicZOISurf::VDX_BasicZOISurf() { Reset(4); }

// Resets the look and the highlight only; the zones and m_polygon stay as they are.
void VDX_BasicZOISurf::Reset(int kind)
{
    m_kind = kind;
    m_thickness = 4;
    m_highlighted = -1;
    m_outline = true;
    m_fill = false;
    m_outlineColor = OverlayBgra {0, 0, 255, 255};
    m_fillColor = OverlayBgra {0, 255, 0, 255};
}

// The base constructor has already run Reset(4), so this second call changes nothing but the kind.
VDX_ArenaSurf::VDX_ArenaSurf() { Reset(5); }

void VDX_BasicZOISurf::GetOutlineColor(int& r, int& g, int& b) const
{
    r = m_outlineColor.r;
    g = m_outlineColor.g;
    b = m_outlineColor.b;
}

void VDX_BasicZOISurf::GetFillColor(int& r, int& g, int& b) const
{
    r = m_fillColor.r;
    g = m_fillColor.g;
    b = m_fillColor.b;
}

// The casts keep the low eight bits, so 300 would be stored as 44; callers pass 0..255. Alpha is
// left alone, as SetTransparency sets it.
void VDX_BasicZOISurf::SetOutlineColor(int r, int g, int b)
{
    m_outlineColor.r = uint8_t(r);
    m_outlineColor.g = uint8_t(g);
    m_outlineColor.b = uint8_t(b);
}

void VDX_BasicZOISurf::SetFillColor(int r, int g, int b)
{
    m_fillColor.r = uint8_t(r);
    m_fillColor.g = uint8_t(g);
    m_fillColor.b = uint8_t(b);
}

// The value is stored directly as alpha, the same for both colours. Selection handles follow it
// too, since they are drawn with the outline's alpha.
void VDX_BasicZOISurf::SetTransparency(int alpha)
{
    m_outlineColor.a = uint8_t(alpha);
    m_fillColor.a = uint8_t(alpha);
}

// Takes ownership and returns the zone's position, or -1 for null. The position holds only until a
// zone before it is removed.
int VDX_BasicZOISurf::AddZone(std::unique_ptr<VDX_ZoneSurf> zone)
{
    if (!zone)
        return -1;
    m_zones.push_back(std::move(zone));
    return int(m_zones.size()) - 1;
}

VDX_ZoneSurf* VDX_BasicZOISurf::GetZone(int index) const
{
    if (index < 0 || index >= int(m_zones.size()))
        return nullptr;
    return m_zones[size_t(index)].get();
}

void VDX_BasicZOISurf::RemoveAllZones() { m_zones.clear(); }

void VDX_BasicZOISurf::RebuildPolygon()
{
    m_polygon.Clear();
    if (m_zones.empty())
        return;
    // Zone 0 is the base whatever its attribute. A zone with an attribute outside 0..3 is left
    // out, so one bad zone never blanks the arena.
    m_polygon = Clip(ClipperLib::ctUnion, m_zones[0]->Outline(), m_zones[0]->Outline());
    // Zones apply in list order, so a later one can refill a hole. With base A, A minus C then
    // union B gives B whole, while A union B then minus C leaves C empty.
    for (size_t k = 1; k < m_zones.size(); ++k) {
        const VDX_ZoneSurf& zone = *m_zones[k];
        ClipperLib::ClipType type;
        if (!ClipTypeOf(zone.GetAttribute(), type))
            continue;
        // Difference is the one operation where operand order counts: what has been built so far
        // must be the subject and the zone the clip. Union, intersection and xor give the same
        // region either way round.
        if (k == 1)
            m_polygon = Clip(type, m_zones[0]->Outline(), zone.Outline());
        else if (zone.GetAttribute() == kClipDifference)
            m_polygon = Clip(type, m_polygon, zone.Outline());
        else
            m_polygon = Clip(type, zone.Outline(), m_polygon);
    }
}

// Later zones move down by one, so held indexes must be refreshed. If zone 0 goes, the next zone
// becomes the base and its attribute stops counting.
void VDX_BasicZOISurf::RemoveZone(int index)
{
    if (index < 0 || index >= int(m_zones.size()))
        return;
    m_zones.erase(m_zones.begin() + index);
    RebuildPolygon();
}

void VDX_BasicZOISurf::DeselectAll()
{
    for (auto& z : m_zones)
        z->SetSelected(false);
}

// The lowest index wins where zones overlap. On false, index keeps its old value, so the caller
// must test the result first.
bool VDX_BasicZOISurf::FindZoneAt(float x, float y, int& index) const
{
    const int ix = TruncToInt(x), iy = TruncToInt(y);
    for (size_t i = 0; i < m_zones.size(); ++i)
        if (m_zones[i]->Contains(ix, iy)) {
            index = int(i);
            return true;
        }
    return false;
}

bool VDX_BasicZOISurf::FindOutlineHit(int x, int y, int& index) const
{
    for (size_t i = 0; i < m_zones.size(); ++i)
        if (m_zones[i]->HitOutline(x, y)) {
            index = int(i);
            return true;
        }
    return false;
}

// Handles are drawn for selected zones only, so an unselected zone, like a bad index, gives -1
// even at a point where a handle would be.
int VDX_BasicZOISurf::FindHandleHit(int x, int y, int zone) const
{
    const VDX_ZoneSurf* z = GetZone(zone);
    if (!z || !z->IsSelected())
        return -1;
    return z->HitHandle(x, y);
}

int VDX_BasicZOISurf::FindVertexHit(float x, float y, int zone) const
{
    const VDX_ZoneSurf* z = GetZone(zone);
    if (!z || z->GetShape() != kZoneFreehand)
        return -1;
    return z->HitVertex(x, y);
}

// skipFrom is exclusive: zones from that index on get no handles, which keeps a half-entered zone
// out.
void VDX_BasicZOISurf::DrawSelectedHandles(const OverlayCanvas& canvas, int skipFrom) const
{
    for (int i = 0; i < int(m_zones.size()) && i < skipFrom; ++i)
        if (m_zones[size_t(i)]->IsSelected())
            m_zones[size_t(i)]->DrawHandles(canvas, m_outlineColor.a);
}

void VDX_BasicZOISurf::FillArena(const OverlayCanvas& canvas) const
{
    std::vector<OverlayPoint> points;
    // Holes are painted over the fill in their own colour, not cut out of it. They therefore need
    // a second pass, after the solid contours.
    for (bool holes : {false, true}) {
        const uint32_t color = holes ? Visualiz().holeColor : m_fillColor.Word();
        for (const PolygonContour& c : m_polygon.contours) {
            if (c.hole != holes)
                continue;
            points.clear();
            for (const PolygonVertex& v : c.vertices)
                points.push_back(OverlayPoint {TruncToInt(v.x), TruncToInt(v.y)});
            FillPolygon(int(points.size()), points.data(), canvas, color);
        }
    }
}

void VDX_BasicZOISurf::Draw(const OverlayCanvas& canvas) const
{
    const uint32_t outline = m_outlineColor.Word();
    // Without a fill the outlines are drawn whatever m_outline says, so an arena with both flags
    // off stays visible. The flag counts only in the filled case.
    if (!m_fill) {
        for (const auto& z : m_zones)
            z->DrawOutline(canvas, m_thickness, outline);
    } else {
        FillArena(canvas);
        if (m_outline) {
            for (const auto& z : m_zones)
                z->DrawOutline(canvas, m_thickness, outline);
            // Drawn once more so that it lies over its neighbours' outlines. With no highlight the
            // index is -1 and GetZone returns null.
            if (const VDX_ZoneSurf* h = GetZone(m_highlighted))
                h->DrawOutline(canvas, m_thickness, outline);
        }
    }
    DrawSelectedHandles(canvas, int(m_zones.size()));
}

void VDX_BasicZOISurf::DrawWhileEntering(const OverlayCanvas& canvas, bool showEndMarker) const
{
    if (m_zones.empty())
        return;
    const uint32_t outline = m_outlineColor.Word();
    const int lastIndex = int(m_zones.size()) - 1;
    const auto* entering = dynamic_cast<const VDX_FreehandZoneSurf*>(m_zones.back().get());
    // Only a freehand zone can be half entered; anything else is drawn whole.
    const int plain = entering ? lastIndex : lastIndex + 1;
    // With three zones and a freehand one last, plain is 2 and zones 0 and 1 are drawn here. If
    // the last is a rectangle, plain is 3 and the function ends after the handles.
    for (int i = 0; i < plain; ++i)
        m_zones[size_t(i)]->DrawOutline(canvas, m_thickness, outline);
    DrawSelectedHandles(canvas, plain);
    if (!entering)
        return;
    const auto& pts = entering->Points();
    // Joins the points entered so far without a closing edge from last to first. A single point
    // gives no line, so only the end marker can show it.
    for (size_t i = 1; i < pts.size(); ++i)
        DrawThickLine(FloorToInt(pts[i - 1].x), FloorToInt(pts[i - 1].y), FloorToInt(pts[i].x),
                      FloorToInt(pts[i].y), canvas, m_thickness, outline);
    if (showEndMarker && !pts.empty())
        DrawHandleDisc(pts.back().x, pts.back().y, canvas, outline);
}

void VDX_BasicZOISurf::DrawWithVertex(const OverlayCanvas& canvas, int zone, int vertex) const
{
    const uint32_t outline = m_outlineColor.Word();
    for (const auto& z : m_zones)
        z->DrawOutline(canvas, m_thickness, outline);
    DrawSelectedHandles(canvas, int(m_zones.size()));
    const VDX_ZoneSurf* z = GetZone(zone);
    if (!z || z->Outline().contours.empty())
        return;
    const auto& v = z->Outline().contours[0].vertices;
    // The zone's vertex count and its outline's size are separate figures, so the smaller one
    // bounds the index.
    if (vertex < 0 || vertex >= std::min<int>(z->GetVertexCount(), int(v.size())))
        return;
    DrawHandleDisc(TruncToInt(v[size_t(vertex)].x), TruncToInt(v[size_t(vertex)].y), canvas, outline);
}

// Thickness and highlight are not copied and keep the defaults from Reset. The fill takes the
// outline's alpha, so both colours leave with one transparency. The returned pointer stays owned
// by the backup, and the next call destroys what it points to.
VDX_ArenaSurf* CArenaBackup::Backup(const VDX_BasicZOISurf& arena)
{
    auto copy = std::make_unique<VDX_ArenaSurf>();
    copy->SetOutline(arena.GetOutline());
    copy->SetFill(arena.GetFill());
    copy->OutlineBgra() = arena.OutlineBgra();
    OverlayBgra fill = arena.FillBgra();
    fill.a = arena.OutlineBgra().a;
    copy->FillBgra() = fill;
    m_held = std::move(copy);
    return m_held.get();
}
