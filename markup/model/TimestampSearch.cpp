#include "markup/model/TimestampSearch.h"

#include <cmath>
#include <limits>

int FindTimestampIndex(const int64_t* a, int n, int64_t t, int hint)
{
    if (a == nullptr || n <= 0)
        return 0;
    if (a[0] >= t)
        return 0;
    if (a[n - 1] < t)
        return n;

    // Invariant from here: a[lo] < t <= a[hi].
    int lo = 0;
    int hi = n - 1;
    if (hint >= 0 && hint < n) {
        const int h = hint;
        if (a[h] >= t) {
            // An equal entry may have equal neighbours below it: the bracket search finds the first.
            // h > 0 here, since a[0] < t.
            if (a[h - 1] < t) {
                return h;
            }
            hi = h - 1;
            long long step = 2;
            for (;;) {
                const long long l = hi - step;
                if (l < 1) {
                    lo = 0;
                    break;
                }
                if (a[l] >= t) {
                    hi = static_cast<int>(l);
                    step *= 2;
                } else {
                    lo = static_cast<int>(l);
                    break;
                }
            }
        } else {
            // a[h] < t, so h < n - 1 since a[n-1] >= t.
            if (a[h + 1] >= t)
                return h + 1;
            lo = h + 1;
            long long step = 2;
            for (;;) {
                const long long i = lo + step;
                if (i >= n) {
                    hi = n - 1;
                    break;
                }
                if (a[i] >= t) {
                    hi = static_cast<int>(i);
                    break;
                }
                lo = static_cast<int>(i);
                step *= 2;
            }
        }
    }

    // Narrow the bracket. Each round interpolates a guess and then gallops from it: on evenly
    // spread times the guess lands next to the answer and a few probes close the bracket. A
    // guess alone moves one end by as little as one entry per round, which on a burst beside a
    // long gap, or on long runs of equal times, walks the array entry by entry; the gallop and
    // the switch to halving after a few rounds keep every search O(log n).
    int rounds = 0;
    while (hi - lo >= 17) {
        const int span = hi - lo;
        if (rounds >= 4) {
            const int mid = lo + span / 2;
            if (a[mid] >= t)
                hi = mid;
            else
                lo = mid;
            continue;
        }
        ++rounds;
        // In floating point: the differences of arbitrary 64-bit times may not fit int64.
        const double kd = (static_cast<double>(t) - static_cast<double>(a[lo])) /
            (static_cast<double>(a[hi]) - static_cast<double>(a[lo])) * span;
        int k = 1;  // also when the quotient is not a number
        if (kd >= span - 1)
            k = span - 1;
        else if (kd >= 1.0)
            k = static_cast<int>(kd);
        const int mid = lo + k;
        if (a[mid] >= t) {
            hi = mid;  // equal values: keep narrowing so the first equal entry is found
            for (long long step = 8; hi - lo > step; step *= 2) {
                const int i = hi - static_cast<int>(step);
                if (a[i] < t) {
                    lo = i;
                    break;
                }
                hi = i;
            }
        } else {
            lo = mid;
            for (long long step = 8; hi - lo > step; step *= 2) {
                const int i = lo + static_cast<int>(step);
                if (a[i] >= t) {
                    hi = i;
                    break;
                }
                lo = i;
            }
        }
    }
    // At most 15 entries between the ends: count those below t, with no branch to mispredict.
    int result = lo + 1;
    for (int i = lo + 1; i < hi; ++i)
        result += a[i] < t ? 1 : 0;
    return result;
}

double RoundHalfUp(double x)
{
    const double f = std::floor(x);
    return (x - f < 0.5) ? f : f + 1.0;
}

int32_t ClampToInt32(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

int64_t ClampToInt64(double x)
{
    if (std::isnan(x))
        return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (x >= 9223372036854775808.0)
        return std::numeric_limits<int64_t>::max();
    if (x < -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

int RoundToInt(double x) { return ClampToInt32(RoundHalfUp(x)); }
