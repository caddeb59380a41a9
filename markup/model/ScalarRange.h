#pragma once
// The scalar view's numbers without widgets: the automatic display range that grows in coarse
// steps as values are met, and the value a mouse position on the bar stands for.

#include <cstdint>
#include <optional>

// Rounds a range bound outward to a coarse step (50000 down to 1); |x| <= 1 is kept.
double RoundRangeBound(double x, bool upper);

struct ScalarRange {
    double minimum = 0.0;
    double maximum = 0.0;
    int count = 0;

    void Reset() { *this = ScalarRange {}; }
    void Set(double lo, double hi)
    {
        minimum = lo;
        maximum = hi;
    }
    void Add(double x);
};

// A bound of the automatic range as a display bound: truncated and held in 16 bits.
int16_t DisplayBound(double x);

// The value at height y of a view H pixels high showing minimum..maximum: the bar spans
// 3..H-3, y is held there and the result within the range. None when the view has no bar.
std::optional<int16_t> ScalarValueAtY(int minimum, int maximum, int H, int y);

// Where value v lies along minimum..maximum, 0..1 unclamped; the middle for an empty range.
double ScalarFraction(double v, double minimum, double maximum);
