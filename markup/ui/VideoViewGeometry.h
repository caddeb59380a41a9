#pragma once
// Geometry of the video view without widgets: where the picture lies in the pane,
// the conversions between tracking space (1024 x 768, origin bottom left, y up)
// and window pixels, the tails of recent points and their fade colours.

#include "platform/ColorRef.h"

#include <cstddef>
#include <cstdint>
#include <deque>

using platform::COLORREF;

constexpr int kTrackingWidth = 1024;
constexpr int kTrackingHeight = 768;
// Tail slots, and the most points a tail keeps.
constexpr int kVideoTailSlots = 10;
constexpr int kMaxTailLength = 200;

struct VideoWindowPoint {
    int x = 0;
    int y = 0;
};

struct VideoTrackingPoint {
    int16_t x = 0;
    int16_t y = 0;
};

// Picture placement inside a client area of W x H pixels.
struct VideoLayout {
    int clientWidth = 0;
    int clientHeight = 0;
    int originX = 0;  // client position of the picture's top-left corner
    int originY = 0;
    int width = 0;  // picture size in pixels
    int height = 0;
    double scaleX = 0.0;  // picture pixels per tracking unit
    double scaleY = 0.0;
    int anchorX = 0;  // top centre of the entry status text
    int anchorY = 0;

    // Fit: the picture covers the whole client area. Otherwise it keeps the
    // video's pixel size, centred (negative origins crop a large picture evenly).
    void Layout(int W, int H, bool fit, int videoWidth, int videoHeight);

    VideoWindowPoint TrackingToWindow(int x, int y) const;

    // Window position to tracking space, clamped to 0..1024 and 0..768 before it is
    // narrowed (so a release far outside cannot wrap). False when the pane has no
    // picture (a scale of 0) and there is nothing to convert.
    bool WindowToTracking(int mouseX, int mouseY, VideoTrackingPoint& out) const;
};

// What a click enters: (0, 0) means "no position" everywhere else in the program,
// so a click at the picture's bottom-left corner enters (1, 1), one tracking unit
// away. A single zero coordinate is a real position and stays.
VideoTrackingPoint EnteredPoint(VideoTrackingPoint p);

// One tail slot: recent points of one marker, oldest first, and the count of
// points ever appended (keeps the dots on the same samples as the tail moves).
class CVideoTail {
public:
    // Appends p, counts it, and drops the oldest points beyond maxLength.
    void Append(VideoTrackingPoint p, int maxLength);
    void Clear();
    int Size() const { return static_cast<int>(m_points.size()); }
    const VideoTrackingPoint& At(int i) const { return m_points[static_cast<size_t>(i)]; }
    int Counter() const { return m_counter; }

private:
    std::deque<VideoTrackingPoint> m_points;
    int m_counter = 0;
};

// Colour of tail position i of n, fading from `from` (i = 0, the oldest) toward `to`:
// per component truncate(F - i * (F - T) / n), in doubles.
COLORREF FadeTailColor(COLORREF from, COLORREF to, int i, int n);

// Stored settings come from a file users can edit: a negative length would never
// shrink the tail, and a dot interval below 1 divides by zero.
int SafeTailLength(int tailLength);
int SafeTailDrawEvery(int drawEvery);

// Whether tail position i (of a tail with counter c) carries a dot.
bool TailHasDot(int counter, int i, int drawEvery);
