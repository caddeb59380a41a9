/*
 * Turns the pixels of an overlay into sets of (x, y) pairs, so a test can compare what was drawn
 * with an expected set, or its bounding box alone, by plain equality.
 */
#pragma once
// Small helpers for checking overlay pixels.

#include "capture/model/OverlayRaster.h"

#include <set>
#include <utility>

using PixelSet = std::set<std::pair<int, int>>;

inline PixelSet PixelsOf(const OverlayBuffer& img, uint32_t color)
{
    PixelSet out;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            if (img.Pixel(x, y) == color)
                out.insert({x, y});
    return out;
}

inline PixelSet NonZeroPixels(const OverlayBuffer& img)
{
    PixelSet out;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            if (img.Pixel(x, y) != 0)
                out.insert({x, y});
    return out;
}

// Both corners belong to the set: Rect(0, 0, 2, 1) gives 3 x 2 = 6 pixels, and x1 < x0 gives none.
inline PixelSet Rect(int x0, int y0, int x1, int y1)
{
    PixelSet out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            out.insert({x, y});
    return out;
}

struct Box {
    // Starts inside out, so the first pixel replaces all four edges; an empty set keeps these
    // values.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    bool operator==(const Box&) const = default;
};

inline Box BoundsOf(const PixelSet& s)
{
    Box b;
    for (auto [x, y] : s) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
    }
    return b;
}
