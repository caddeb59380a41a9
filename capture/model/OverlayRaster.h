#pragma once
// The overlay's software rasteriser: plain 32-bit A8R8G8B8 words (bytes B, G, R, A in memory,
// the layout of QImage::Format_ARGB32), written straight into the buffer without blending.
// The view wraps the buffer; nothing here knows about Qt.

#include <cstdint>
#include <vector>

// The locked overlay as every primitive receives it.
struct OverlayCanvas {
    uint32_t* bits = nullptr;  // pixel (0, 0)
    int pitch = 0;  // bytes per row
    int width = 0;
    int height = 0;
};

// An overlay of its own, for the view and for tests: rows packed, pitch = 4 * width.
class OverlayBuffer {
public:
    OverlayBuffer() = default;
    OverlayBuffer(int width, int height);

    OverlayCanvas Canvas();
    void Clear(uint32_t value = 0);
    uint32_t Pixel(int x, int y) const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const uint32_t* Data() const { return m_pixels.data(); }
    uint32_t* Data() { return m_pixels.data(); }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

struct OverlayPoint {
    int x = 0;
    int y = 0;
};

struct Point3 {
    float x = 0.0f;
    float y = 0.0f;
    float w = 1.0f;
};

// Column by column: m[6], m[7] hold the translation.
struct Matrix3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// Every float-to-int conversion of the geometry: NaN gives 0, the value is clamped to
// +-2^30 and then truncated towards zero, so a wild coordinate can never be undefined.
int TruncToInt(double v);
int FloorToInt(double v);

// A8R8G8B8 word from the four bytes the surfaces keep.
constexpr uint32_t MakeOverlayColor(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

struct OverlayBgra {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    uint8_t a = 0;
    uint32_t Word() const { return MakeOverlayColor(b, g, r, a); }
};

// Drawing constants read by the handle markers and the arena fill. One instance for the
// program; the arena writes its alpha into the handle colours before drawing handles.
class VDX_VisualizStruct {
public:
    VDX_VisualizStruct();
    virtual ~VDX_VisualizStruct() = default;

    Point3 unitCircle[16];
    OverlayBgra handleOutline;
    OverlayBgra handleFill;
    uint32_t holeColor = 0;
};

VDX_VisualizStruct& Visualiz();

void DrawLine(int x0, int y0, int x1, int y1, const OverlayCanvas& canvas, uint32_t color);
void ClipLine(OverlayPoint& p0, OverlayPoint& p1, int width, int height);
void DrawThickLine(int x0, int y0, int x1, int y1, const OverlayCanvas& canvas, int thickness,
                   uint32_t color);
void FillPolygon(int n, const OverlayPoint* points, const OverlayCanvas& canvas, uint32_t color);
void DrawHandleDisc(double cx, double cy, const OverlayCanvas& canvas, uint32_t outlineColor);

Matrix3 MakeTranslation(float tx, float ty);
Matrix3 MakeScale(float sx, float sy);
Matrix3 MakeRotation(float angle);
// B·A: transforming with the result applies A first, then B.
Matrix3 MultiplyMatrix(const Matrix3& a, const Matrix3& b);
Point3 TransformPoint(const Matrix3& m, const Point3& p);
