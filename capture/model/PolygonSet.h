#pragma once
// Polygon record of the zones and the arena: contours of double vertices in overlay pixels,
// each marked as an outer contour or a hole.

#include <vector>

struct PolygonVertex {
    double x = 0.0;
    double y = 0.0;
};

struct PolygonContour {
    std::vector<PolygonVertex> vertices;
    bool hole = false;
};

struct PolygonSet {
    std::vector<PolygonContour> contours;

    void Clear() { contours.clear(); }
    bool Empty() const { return contours.empty(); }
};
