/*
 * Draws a moving test picture in software and answers the picture controls from memory, so the
 * capture path can run without a device. Each grab renders the frame for a running index and takes
 * its time from the same index. The picture depends on that index alone: control values are
 * clamped, stored and read back, but drawing does not use them.
 */
#include "platform/tracker/SyntheticCamera.h"

#include <cmath>
#include <cstdlib>

namespace platform {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

SyntheticCamera::SyntheticCamera()
{
    // Slots follow the order of CameraControl, and these start values must match the defaults
    // QueryControl reports.
    for (int i = 0; i < 5; ++i) {
        m_values[i] = i == static_cast<int>(CameraControl::Exposure) ? -5 : 512;
        m_auto[i] = true;
    }
}

// The index wraps before conversion, so frame 600 repeats frame 0. At k = 150, t is pi/2 and the
// centre lies 220 left of and about 113 above the middle.
void SyntheticCamera::DiscCentre(int64_t k, double& x, double& y)
{
    // A 3:2 Lissajous figure that stays well inside the picture; one period is 20 s.
    const double t = static_cast<double>(k % 600) / 600.0 * 2.0 * kPi;
    x = kWidth / 2.0 + 220.0 * std::sin(3.0 * t);
    y = kHeight / 2.0 + 160.0 * std::sin(2.0 * t + kPi / 4.0);
}

void SyntheticCamera::Render(int64_t k, RgbFrame& frame)
{
    // A frame that already fits keeps its buffer; every pixel is overwritten below.
    if (frame.width != kWidth || frame.height != kHeight || frame.rgb.size() != size_t(kWidth) * kHeight * 3)
        frame.Resize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = frame.Pixel(0, y);
        for (int x = 0; x < kWidth; ++x, p += 3) {
            // Light grey with a fine fixed texture, so JPEG and motion see some detail.
            const int v = 200 +
                static_cast<int>((static_cast<unsigned>(x * 7 + y * 13) ^ static_cast<unsigned>(x * y)) %
                                 17) -
                8;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
        }
    }
    double cx = 0, cy = 0;
    DiscCentre(k, cx, cy);
    const int r = kDiscRadius;
    // The box has a margin around the disc because the centre is fractional; the distance test
    // trims it.
    const int x0 = static_cast<int>(std::floor(cx)) - r - 1, y0 = static_cast<int>(std::floor(cy)) - r - 1;
    for (int y = y0; y <= y0 + 2 * r + 3; ++y) {
        for (int x = x0; x <= x0 + 2 * r + 3; ++x) {
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
                continue;
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy > double(r) * r)
                continue;
            uint8_t* p = frame.Pixel(x, y);
            p[0] = p[1] = p[2] = 30;
            // Three spots of radius 5 on the disc: red ahead, green and blue behind.
            const double spots[3][2] = {{0.0, -11.0}, {-10.0, 7.0}, {10.0, 7.0}};
            // Spot centres are at least 20 apart, so no pixel falls in two.
            for (int s = 0; s < 3; ++s) {
                const double sx = dx - spots[s][0], sy = dy - spots[s][1];
                if (sx * sx + sy * sy <= 25.0) {
                    p[0] = s == 0 ? 255 : 0;
                    p[1] = s == 1 ? 255 : 0;
                    p[2] = s == 2 ? 255 : 0;
                }
            }
        }
    }
}

bool SyntheticCamera::Grab(RgbFrame& frame, int64_t& cameraMs)
{
    Render(m_next, frame);
    cameraMs = CameraMs(m_next);
    ++m_next;
    return true;
}

bool SyntheticCamera::QueryControl(CameraControl control, ControlRange& range)
{
    if (control == CameraControl::Exposure)
        range = {-11, -5, -5};
    else
        range = {0, 1023, 512};
    return true;
}

bool SyntheticCamera::GetControl(CameraControl control, int& value, bool& automatic)
{
    value = m_values[static_cast<int>(control)];
    automatic = m_auto[static_cast<int>(control)];
    return true;
}

bool SyntheticCamera::SetControl(CameraControl control, int value, bool automatic)
{
    ControlRange range;
    QueryControl(control, range);
    // Out-of-range values are clamped, not refused: brightness 2000 becomes 1023, exposure 0
    // becomes -5.
    if (value < range.minimum)
        value = range.minimum;
    if (value > range.maximum)
        value = range.maximum;
    m_values[static_cast<int>(control)] = value;
    m_auto[static_cast<int>(control)] = automatic;
    return true;
}

}  // namespace platform
