#pragma once
// Colours are stored as COLORREF (0x00BBGGRR) everywhere; Qt's QRgb is 0xAARRGGBB.
#include <cstdint>

namespace platform {

using COLORREF = uint32_t;

constexpr COLORREF RGBtoColorRef(int r, int g, int b)
{
    return (static_cast<uint32_t>(r) & 0xFF) | ((static_cast<uint32_t>(g) & 0xFF) << 8) |
        ((static_cast<uint32_t>(b) & 0xFF) << 16);
}

constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// The one conversion between COLORREF and QRgb: swaps the red and blue bytes and keeps
// the top byte, so callers add the alpha (| 0xFF000000) or strip it (& 0x00FFFFFF).
constexpr uint32_t SwapRB(uint32_t c)
{
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

}  // namespace platform
