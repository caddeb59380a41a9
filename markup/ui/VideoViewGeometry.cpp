/*
 * Places the video picture in the client area, converts points between tracking units and window
 * pixels, and does the arithmetic for tails. Layout has to run first, because both conversions
 * read the origin, scale and client height it stores. The tail helpers need no layout.
 */
#include "markup/ui/VideoViewGeometry.h"

#include <algorithm>
#include <cmath>

void VideoLayout::Layout(int W, int H, bool fit, int videoWidth, int videoHeight)
{
    clientWidth = W;
    clientHeight = H;
    originX = 0;
    originY = 0;
    width = W;
    height = H;
    if (!fit && videoWidth > 0 && videoHeight > 0) {
        width = videoWidth;
        height = videoHeight;
        // A 640-pixel-wide video in a 400-pixel pane gets originX -120, which cuts 120 pixels from
        // each side.
        originX = (W - videoWidth) / 2;
        originY = (H - videoHeight) / 2;
    }
    scaleX = static_cast<double>(width) / kTrackingWidth;
    scaleY = static_cast<double>(height) / kTrackingHeight;
    anchorX = W / 2;
    anchorY = H - 20;
}

VideoWindowPoint VideoLayout::TrackingToWindow(int x, int y) const
{
    VideoWindowPoint p;
    p.x = static_cast<int>(std::trunc(x * scaleX + originX));
    // Subtracting from clientHeight turns y over. With height 768, scaleY 0.5 and originY 192, y 0
    // lands on 576 and y 768 on 192.
    p.y = clientHeight - static_cast<int>(std::trunc(y * scaleY + originY));
    return p;
}

bool VideoLayout::WindowToTracking(int mouseX, int mouseY, VideoTrackingPoint& out) const
{
    if (scaleX <= 0.0 || scaleY <= 0.0)
        return false;
    const double x = std::trunc((static_cast<double>(mouseX) - originX) / scaleX);
    const double y = std::trunc((static_cast<double>(clientHeight) - originY - mouseY) / scaleY);
    out.x = static_cast<int16_t>(std::clamp(x, 0.0, static_cast<double>(kTrackingWidth)));
    out.y = static_cast<int16_t>(std::clamp(y, 0.0, static_cast<double>(kTrackingHeight)));
    return true;
}

VideoTrackingPoint EnteredPoint(VideoTrackingPoint p)
{
    if (p.x == 0 && p.y == 0)
        return VideoTrackingPoint {1, 1};
    return p;
}

void CVideoTail::Append(VideoTrackingPoint p, int maxLength)
{
    m_points.push_back(p);
    ++m_counter;
    const size_t keep = static_cast<size_t>(SafeTailLength(maxLength));
    // A loop, because a lowered limit can drop several points at once. With limit 0 the new point
    // is counted and then dropped.
    while (m_points.size() > keep)
        m_points.pop_front();
}

void CVideoTail::Clear()
{
    m_points.clear();
    m_counter = 0;
}

COLORREF FadeTailColor(COLORREF from, COLORREF to, int i, int n)
{
    if (n <= 0)
        return from;
    auto component = [&](int f, int t) {
        // Fading 200 to 100 with n 4 gives 175 at i 1.
        const double v = f - static_cast<double>(i) * (f - t) / n;
        return static_cast<int>(std::clamp(std::trunc(v), 0.0, 255.0));
    };
    return platform::RGBtoColorRef(component(platform::GetRValue(from), platform::GetRValue(to)),
                                   component(platform::GetGValue(from), platform::GetGValue(to)),
                                   component(platform::GetBValue(from), platform::GetBValue(to)));
}

int SafeTailLength(int tailLength) { return std::clamp(tailLength, 0, kMaxTailLength); }

int SafeTailDrawEvery(int drawEvery) { return drawEvery < 1 ? 1 : drawEvery; }

bool TailHasDot(int counter, int i, int drawEvery)
{
    // The sum is widened so that a large counter plus i cannot overflow an int.
    const long long every = SafeTailDrawEvery(drawEvery);
    return (static_cast<long long>(counter) + i) % every == 0;
}
