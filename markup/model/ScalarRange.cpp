/*
 * Widens an automatic range outward as values arrive, and converts between values and positions on
 * a bar.
 */
#include "markup/model/ScalarRange.h"

#include <algorithm>
#include <cmath>

double RoundRangeBound(double x, bool upper)
{
    static constexpr double kSteps[] = {50000, 10000, 5000, 1000, 500, 100, 50, 10, 5, 1};
    const double c = std::fabs(x);
    for (double s : kSteps) {
        if (!(c > s))
            continue;
        // The largest step below |x| sets the coarseness: 120 uses 100 and gives 100 as lower and
        // 200 as upper bound, -120 gives -200 and -100. A positive upper bound already on a
        // multiple still moves on: 200 becomes 300.
        const double k = std::trunc(c / s);
        if (x > 0)
            return upper ? (k + 1) * s : k * s;
        return upper ? -k * s : -(k + 1) * s;
    }
    return x;
}

void ScalarRange::Add(double x)
{
    // The first value replaces both bounds and then passes both tests below, so 120 alone gives
    // 100..200.
    if (count == 0)
        minimum = maximum = x;
    ++count;
    if (x <= minimum)
        minimum = RoundRangeBound(x, false);
    if (x >= maximum)
        maximum = RoundRangeBound(x, true);
}

int16_t DisplayBound(double x)
{
    if (std::isnan(x))
        return 0;
    return static_cast<int16_t>(std::clamp(std::trunc(x), -32768.0, 32767.0));
}

std::optional<int16_t> ScalarValueAtY(int minimum, int maximum, int H, int y)
{
    if (H <= 6)
        return std::nullopt;
    const double yy = std::clamp(y, 3, H - 3);
    // With H = 106 and a range of 0..100, y = 53 gives 50.
    const double v =
        minimum + std::trunc(static_cast<double>(maximum - minimum) / (H - 6) * (H - 3 - yy) + 0.5);
    const double lo = std::min(minimum, maximum), hi = std::max(minimum, maximum);
    return static_cast<int16_t>(std::clamp(v, std::max(lo, -32768.0), std::min(hi, 32767.0)));
}

double ScalarFraction(double v, double minimum, double maximum)
{
    if (!(maximum - minimum > 0))
        return 0.5;
    return (v - minimum) / (maximum - minimum);
}
