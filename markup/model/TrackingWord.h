#pragma once
// Tracking words: the video tracker sends positions to the neural acquisition
// equipment as strobed 16-bit words (bit 15 the input board, bit 14 always set,
// bits 10..14 the field code, bits 0..9 the value). Words less than 380 ticks
// apart belong to one video frame. This header holds the code table, the masks
// and the decoding of one frame's group, free of any document class.

#include <cstddef>
#include <cstdint>

namespace tracking {

constexpr uint16_t kBoardBit = 0x8000;
constexpr uint16_t kTrackingBit = 0x4000;
constexpr uint16_t kCodeMask = 0x7C00;
constexpr uint16_t kValueMask = 0x03FF;

// Field codes (word AND 0x7C00 after bit 15 is cleared).
constexpr uint16_t kCentroidX = 0x4000;
constexpr uint16_t kCentroidY = 0x4400;
constexpr uint16_t kMotion = 0x5000;
constexpr uint16_t kLed1X = 0x5400;
constexpr uint16_t kLed1Y = 0x5800;
constexpr uint16_t kLed2X = 0x5C00;
constexpr uint16_t kLed2Y = 0x6000;
constexpr uint16_t kLed3X = 0x6400;
constexpr uint16_t kLed3Y = 0x6800;

// Words at least this many ticks after the previous word start a new group.
constexpr int64_t kGroupGapTicks = 380;

// Tracking space.
constexpr int kSpaceWidth = 1024;
constexpr int kSpaceHeight = 768;

}  // namespace tracking

enum TrackingMode : int {
    TM_UNDETERMINED = 0,
    TM_CENTROID = 1,
    TM_CENTROID_MOTION = 2,
    TM_LED1 = 3,
    TM_LED2 = 4,
    TM_LED3 = 5,
    TM_LED12 = 6,
    TM_LED13 = 7,
    TM_LED23 = 8,
    TM_LED123 = 9,
};

namespace tracking {

// The word as stored in an int16 value array, with bit 15 cleared.
inline uint16_t StripBoard(int16_t stored)
{
    return static_cast<uint16_t>(static_cast<uint16_t>(stored) & static_cast<uint16_t>(~kBoardBit));
}
inline bool IsTrackingWord(uint16_t w) { return (w & kTrackingBit) != 0; }
inline uint16_t Code(uint16_t w) { return static_cast<uint16_t>(w & kCodeMask); }
inline int16_t Value(uint16_t w) { return static_cast<int16_t>(w & kValueMask); }

// What one group decodes to: the mode and the values it carries (x, y pairs of
// centroid and LEDs 1..3, motion); only those of the mode are meaningful.
struct DecodedGroup {
    int mode = TM_UNDETERMINED;
    int16_t centroidX = 0, centroidY = 0, motion = 0;
    int16_t led[3][2] = {};
};

// Decodes the n words of one group (bit 15 already cleared). False when the
// sequence is not a valid group; true with mode 0 for the codes that carry
// nothing this program decodes.
inline bool DecodeWords(const uint16_t* w, size_t n, DecodedGroup& out)
{
    if (n == 0)
        return false;
    DecodedGroup g;
    auto code = [&](size_t i) { return Code(w[i]); };
    auto led = [&](int which, size_t i) {
        g.led[which][0] = Value(w[i]);
        g.led[which][1] = Value(w[i + 1]);
    };
    switch (code(0)) {
    case kCentroidX:
        if (n < 2 || code(1) != kCentroidY)
            return false;
        g.centroidX = Value(w[0]);
        g.centroidY = Value(w[1]);
        if (n == 2) {
            g.mode = TM_CENTROID;
        } else if (n == 3 && code(2) == kMotion) {
            g.motion = Value(w[2]);
            g.mode = TM_CENTROID_MOTION;
        } else {
            return false;
        }
        break;
    case kLed1X:
        if (n < 2 || code(1) != kLed1Y)
            return false;
        led(0, 0);
        if (n == 2) {
            g.mode = TM_LED1;
        } else if (n == 4 && code(2) == kLed2X && code(3) == kLed2Y) {
            led(1, 2);
            g.mode = TM_LED12;
        } else if (n == 4 && code(2) == kLed3X && code(3) == kLed3Y) {
            led(2, 2);
            g.mode = TM_LED13;
        } else if (n == 6 && code(2) == kLed2X && code(3) == kLed2Y && code(4) == kLed3X &&
                   code(5) == kLed3Y) {
            led(1, 2);
            led(2, 4);
            g.mode = TM_LED123;
        } else {
            return false;
        }
        break;
    case kLed2X:
        if (n < 2 || code(1) != kLed2Y)
            return false;
        led(1, 0);
        if (n == 2) {
            g.mode = TM_LED2;
        } else if (n == 4 && code(2) == kLed3X && code(3) == kLed3Y) {
            led(2, 2);
            g.mode = TM_LED23;
        } else {
            return false;
        }
        break;
    case kLed3X:
        if (n != 2 || code(1) != kLed3Y)
            return false;
        led(2, 0);
        g.mode = TM_LED3;
        break;
    case 0x4800:
    case 0x4C00:
    case 0x6C00:
    case 0x7000:
    case 0x7400:
    case 0x7800:
    case 0x7C00:
        g.mode = TM_UNDETERMINED;
        break;
    default:  // a Y, motion or unknown first code
        return false;
    }
    out = g;
    return true;
}

// Groups tracking words by their timestamps. Feed the words in order with Add;
// each closed group of two or more words is handed to the sink as
// sink(words, count, firstTimestamp) -> bool (false stops the walk). Only the
// first kKeep words of a group are kept: no valid group is longer than six.
class StrobeGrouper {
public:
    static constexpr size_t kKeep = 8;

    template <class Sink> bool Add(int16_t stored, int64_t t, Sink&& sink)
    {
        const uint16_t w = StripBoard(stored);
        if (!IsTrackingWord(w))
            return true;
        bool go = true;
        if (!m_started) {
            m_started = true;
            m_prev = t;
            m_first = t;
        }
        if (t - m_prev > kGroupGapTicks - 1) {
            go = Close(sink);
            m_first = t;
        }
        if (m_count < kKeep)
            m_words[m_count] = w;
        ++m_count;
        m_prev = t;
        return go;
    }

    // Closes the open group (at the end of the words).
    template <class Sink> bool Finish(Sink&& sink) { return Close(sink); }

private:
    template <class Sink> bool Close(Sink& sink)
    {
        const size_t n = m_count;
        m_count = 0;
        if (n < 2)
            return true;
        return sink(static_cast<const uint16_t*>(m_words), n, m_first);
    }

    uint16_t m_words[kKeep] = {};
    size_t m_count = 0;
    bool m_started = false;
    int64_t m_prev = -1;
    int64_t m_first = 0;
};

}  // namespace tracking
