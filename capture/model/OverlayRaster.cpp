/*
 * Draws lines, filled polygons and round handles into a caller's 32-bit pixel buffer by
 * overwriting words, and supplies the 3x3 matrices that place shapes. A thick line becomes
 * parallel one-pixel lines, and each goes through ClipLine before DrawLine, which drops a line
 * with an end outside the canvas instead of clipping it. FillPolygon does its own clipping while
 * it walks the scanlines from top to bottom. DrawHandleDisc joins both: it transforms the shared
 * unit circle, fills it and then outlines it.
 */
#include "capture/model/OverlayRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kIntLimit = 1073741824.0;  // 2^30

inline void Plot(const OverlayCanvas& c, int x, int y, uint32_t color)
{
    // The pitch is in bytes and the pointer steps in words, hence the shift by 2: with pitch 400
    // and y 3, 1200 >> 2 gives 300 words. Nothing is checked here, so callers must have tested the
    // point.
    c.bits[x + ((int64_t(y) * c.pitch) >> 2)] = color;
}

// Column 0 and row 0 count as outside, which is why ClipLine moves points to 1 and not to 0.
inline bool Inside(int x, int y, int w, int h) { return x > 0 && x < w && y > 0 && y < h; }

struct ActiveEdge {
    int start = 0;
    int end = 0;
    double x = 0.0;
    double dxdy = 0.0;
    int dir = 1;
};

// Walks from vertex `from` in direction `dir`, skipping horizontal steps. False when the walk
// turns upwards (the edge leaves) or the ring is flat.
bool MakeEdge(const OverlayPoint* p, int n, int from, int dir, ActiveEdge& e)
{
    int cur = from;
    for (int steps = 0; steps < n; ++steps) {
        // Adding n keeps the remainder from going negative: from vertex 0 with dir -1 and n 5 it
        // gives 4.
        const int next = (cur + dir + n) % n;
        if (p[next].y == p[cur].y) {
            cur = next;
            continue;
        }
        if (p[next].y < p[cur].y)
            return false;
        e.start = cur;
        e.end = next;
        e.x = p[cur].x;
        e.dxdy = (double(p[next].x) - double(p[cur].x)) / (double(p[next].y) - double(p[cur].y));
        e.dir = dir;
        return true;
    }
    return false;
}

void InsertEdge(std::vector<ActiveEdge>& table, const ActiveEdge& e)
{
    // Sorts by the x one scanline further down, because two sides that leave the same vertex share
    // their x: from x 10 with slopes -1 and 1 the keys are 9 and 11, so the left side comes first.
    const double key = e.x + e.dxdy;
    auto pos =
        std::find_if(table.begin(), table.end(), [&](const ActiveEdge& t) { return t.x + t.dxdy > key; });
    table.insert(pos, e);
}

}  // namespace

OverlayBuffer::OverlayBuffer(int width, int height)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(size_t(m_width) * size_t(m_height), 0u)
{
}

OverlayCanvas OverlayBuffer::Canvas()
{
    return OverlayCanvas {m_pixels.data(), m_width * 4, m_width, m_height};
}

void OverlayBuffer::Clear(uint32_t value) { std::fill(m_pixels.begin(), m_pixels.end(), value); }

uint32_t OverlayBuffer::Pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
}

int TruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::clamp(v, -kIntLimit, kIntLimit);
    return static_cast<int>(v);
}

int FloorToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return TruncToInt(std::floor(v));
}

VDX_VisualizStruct::VDX_VisualizStruct()
{
    double theta = 0.0;
    for (auto& p : unitCircle) {
        p = Point3 {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 1.0f};
        theta += 0.39269909262657166;
    }
    handleOutline = OverlayBgra {0, 90, 0, 255};
    handleFill = OverlayBgra {255, 255, 255, 255};
    holeColor = 0;
}

VDX_VisualizStruct& Visualiz()
{
    static VDX_VisualizStruct instance;
    return instance;
}

void DrawLine(int x0, int y0, int x1, int y1, const OverlayCanvas& canvas, uint32_t color)
{
    const int w = canvas.width, h = canvas.height;
    if (!canvas.bits || !Inside(x0, y0, w, h) || !Inside(x1, y1, w, h))
        return;
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    int x = x0, y = y0;
    Plot(canvas, x, y, color);
    if (dy <= dx) {
        // The sign of e decides whether the minor axis steps too. From (1,1) to (5,3), dx is 4, dy
        // is 2 and e starts at 0, which gives (1,1), (2,1), (3,2), (4,2), (5,3).
        int e = 2 * dy - dx;
        for (int i = 0; i < dx; ++i) {
            x += sx;
            if (e > 0) {
                y += sy;
                e += 2 * (dy - dx);
            } else {
                e += 2 * dy;
            }
            Plot(canvas, x, y, color);
        }
    } else {
        int e = 2 * dx - dy;
        for (int i = 0; i < dy; ++i) {
            y += sy;
            if (e > 0) {
                x += sx;
                e += 2 * (dx - dy);
            } else {
                e += 2 * dx;
            }
            Plot(canvas, x, y, color);
        }
    }
}

void ClipLine(OverlayPoint& p0, OverlayPoint& p1, int w, int h)
{
    if ((p0.x < 1 && p1.x < 1) || (p0.y < 1 && p1.y < 1) || (p0.x >= w - 1 && p1.x >= w - 1) ||
        (p0.y >= h - 1 && p1.y >= h - 1)) {
        // DrawLine rejects a line at -1, so this marks it as not visible.
        p0 = p1 = OverlayPoint {-1, -1};
        return;
    }
    if (Inside(p0.x, p0.y, w, h) && Inside(p1.x, p1.y, w, h))
        return;

    const bool left = (p0.x < 1) != (p1.x < 1);
    const bool right = (p0.x >= w) != (p1.x >= w);
    if (left || right) {
        // The line is y = m*x + b, so x 1 gives b + m: (-3,2) to (5,10) has m 1 and b 5 and now
        // starts at (1,6). This runs before the rows are looked at because it changes y.
        const double m = p1.x == p0.x ? 1.0 : (double(p1.y) - p0.y) / (double(p1.x) - p0.x);
        const double b = p0.y - double(p0.x) * m;
        for (OverlayPoint* p : {&p0, &p1})
            if (p->x < 1)
                *p = OverlayPoint {1, FloorToInt(b + m)};
        for (OverlayPoint* p : {&p0, &p1})
            if (p->x >= w)
                *p = OverlayPoint {w - 1, FloorToInt(b + (w - 1) * m)};
    }

    auto inRows = [h](int y) { return y >= 1 && y < h; };
    if ((p0.y < 1 && p1.y < 1) || (p0.y >= h && p1.y >= h) || (inRows(p0.y) && inRows(p1.y)))
        return;
    const double m = p1.y == p0.y ? 1.0 : (double(p1.x) - p0.x) / (double(p1.y) - p0.y);
    const double b = p0.x - double(p0.y) * m;
    for (OverlayPoint* p : {&p0, &p1})
        if (p->y < 1)
            *p = OverlayPoint {FloorToInt(b + m), 1};
    for (OverlayPoint* p : {&p0, &p1})
        if (p->y >= h)
            *p = OverlayPoint {FloorToInt(b + (h - 1) * m), h - 1};
}

void DrawThickLine(int x0, int y0, int x1, int y1, const OverlayCanvas& canvas, int thickness, uint32_t color)
{
    const int64_t adx = std::llabs(int64_t(x1) - x0), ady = std::llabs(int64_t(y1) - y0);
    for (int i = 0; i < thickness; ++i) {
        OverlayPoint a {x0, y0}, b {x1, y1};
        // Shifts across the longer axis, to the right-hand side as seen along the line: going
        // right, a thickness of 3 adds rows at y + 1 and y + 2, and going left at y - 1 and y - 2.
        if (adx > ady) {
            const int s = x1 >= x0 ? i : -i;
            a.y += s;
            b.y += s;
        } else {
            const int s = y1 >= y0 ? -i : i;
            a.x += s;
            b.x += s;
        }
        ClipLine(a, b, canvas.width, canvas.height);
        DrawLine(a.x, a.y, b.x, b.y, canvas, color);
    }
}

void FillPolygon(int n, const OverlayPoint* p, const OverlayCanvas& canvas, uint32_t color)
{
    const int w = canvas.width, h = canvas.height;
    if (n < 3 || !p || !canvas.bits || w < 2 || h < 2)
        return;

    int ymin = p[0].y, ymax = p[0].y;
    for (int i = 1; i < n; ++i) {
        ymin = std::min(ymin, p[i].y);
        ymax = std::max(ymax, p[i].y);
    }

    // Local minima: the last vertex of a flat run entered from above and left upwards.
    std::vector<int> minima;
    // In the square (1,1), (5,1), (5,5), (1,5), vertex 1 qualifies: the ring goes down after it,
    // and backwards over the flat side it comes to (1,5), which is lower on the screen too. Two
    // sides start there, one in each direction.
    for (int i = 0; i < n; ++i) {
        if (p[(i + 1) % n].y <= p[i].y)
            continue;
        int j = (i - 1 + n) % n;
        for (int steps = 0; steps < n && p[j].y == p[i].y; ++steps)
            j = (j - 1 + n) % n;
        if (p[j].y > p[i].y)
            minima.push_back(i);
    }
    for (size_t i = 0; i < minima.size(); ++i)
        for (size_t j = i + 1; j < minima.size(); ++j)
            if (p[minima[j]].y < p[minima[i]].y)
                std::swap(minima[i], minima[j]);

    std::vector<ActiveEdge> table;
    size_t nextMin = 0;
    const int64_t last = std::min<int64_t>(ymax, h - 1);  // no later scanline can draw
    for (int64_t y = ymin; y <= last; ++y) {
        while (nextMin < minima.size() && p[minima[nextMin]].y == y) {
            ActiveEdge e;
            if (MakeEdge(p, n, minima[nextMin], -1, e))
                InsertEdge(table, e);
            if (MakeEdge(p, n, minima[nextMin], +1, e))
                InsertEdge(table, e);
            ++nextMin;
        }

        if (y > 0 && y < h) {
            uint32_t* row = canvas.bits + ((int64_t(y - 1) * canvas.pitch) >> 2);
            // Pairs of neighbours enclose the inside. The order is set by InsertEdge and not
            // sorted again, so this relies on sides that do not cross.
            for (size_t k = 0; k + 1 < table.size(); k += 2) {
                const int xl = std::clamp(TruncToInt(table[k].x), 1, w - 1);
                const int xr = std::clamp(TruncToInt(table[k + 1].x), 1, w - 1);
                for (int x = xl; x <= xr; ++x)
                    row[x] = color;
            }
        }

        for (size_t k = 0; k < table.size();) {
            ActiveEdge& e = table[k];
            e.x += e.dxdy;
            if (p[e.end].y == y) {
                ActiveEdge next;
                // Follows the ring to the next side that goes down. If there is none the edge is
                // finished, and k stays because erase has moved the next edge into its place.
                if (!MakeEdge(p, n, e.end, e.dir, next)) {
                    table.erase(table.begin() + k);
                    continue;
                }
                e = next;
            }
            ++k;
        }

        // Far above the surface nothing is drawn: jump to the next event instead of walking
        // up to 2^30 empty scanlines.
        const int64_t ny = y + 1;
        if (ny < 0) {
            int64_t event = nextMin < minima.size() ? p[minima[nextMin]].y : int64_t(ymax);
            for (const ActiveEdge& e : table)
                event = std::min<int64_t>(event, p[e.end].y);
            const int64_t target = std::min<int64_t>(event, 0);
            const int64_t steps = target - ny;
            // With sides from y -100000 to 50, the first pass gives ny -99999, target 0 and 99999
            // steps, so x moves by that many slopes at once and y becomes -1 for the loop to raise
            // to 0. The target never passes a vertex where an edge starts or ends.
            if (steps > 0 && (table.empty() || steps > 65536)) {
                for (ActiveEdge& e : table)
                    e.x += e.dxdy * double(steps);
                y = target - 1;
            }
        }
    }
}

void DrawHandleDisc(double cx, double cy, const OverlayCanvas& canvas, uint32_t outlineColor)
{
    const VDX_VisualizStruct& vs = Visualiz();
    // Scales first and then moves: for cx 100 the rightmost point lands at 104. In the other order
    // the centre would be scaled as well, giving 404.
    const Matrix3 m = MultiplyMatrix(MakeScale(4, 4), MakeTranslation(float(cx), float(cy)));
    OverlayPoint pts[16];
    for (int k = 0; k < 16; ++k) {
        const Point3 q = TransformPoint(m, vs.unitCircle[k]);
        pts[k] = OverlayPoint {TruncToInt(q.x), TruncToInt(q.y)};
    }
    FillPolygon(16, pts, canvas, vs.handleFill.Word());
    for (int k = 0; k < 16; ++k) {
        const OverlayPoint& a = pts[k];
        const OverlayPoint& b = pts[(k + 1) % 16];
        DrawThickLine(a.x, a.y, b.x, b.y, canvas, 1, outlineColor);
    }
}

Matrix3 MakeTranslation(float tx, float ty) { return Matrix3 {{1, 0, 0, 0, 1, 0, tx, ty, 1}}; }

Matrix3 MakeScale(float sx, float sy) { return Matrix3 {{sx, 0, 0, 0, sy, 0, 0, 0, 1}}; }

Matrix3 MakeRotation(float angle)
{
    const float c = static_cast<float>(std::cos(double(angle)));
    const float s = static_cast<float>(std::sin(double(angle)));
    return Matrix3 {{c, s, 0, -s, c, 0, 0, 0, 1}};
}

Matrix3 MultiplyMatrix(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += b.m[k * 3 + row] * a.m[col * 3 + k];
            r.m[col * 3 + row] = sum;
        }
    return r;
}

Point3 TransformPoint(const Matrix3& m, const Point3& p)
{
    // The translation is multiplied by w, so a point with w 0 is turned and scaled but not moved.
    // No division by w follows.
    Point3 r;
    r.x = m.m[0] * p.x + m.m[3] * p.y + m.m[6] * p.w;
    r.y = m.m[1] * p.x + m.m[4] * p.y + m.m[7] * p.w;
    r.w = m.m[2] * p.x + m.m[5] * p.y + m.m[8] * p.w;
    return r;
}
