/*
 * Finds where a time falls in an ascending list of ticks, and turns doubles into integers. The
 * search narrows a bracket around the caller's hint, then closes it by interpolation and
 * bisection. The conversions test the range before casting, because an out-of-range cast from
 * double is undefined in C++.
 */
#include "TimestampSearch.h"

#include <cmath>
#include <limits>

// Returns the first index whose value is at least t, or n when all are smaller. For {10, 20, 20,
// 30}, t = 20 gives 1 and t = 31 gives 4. The hint changes only the speed, and one outside 0..n-1
// is ignored.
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
            int step = 2;
            for (;;) {
                int l = hi - step;
                if (l < 1) {
                    lo = 0;
                    break;
                }
                if (a[l] >= t) {
                    hi = l;
                    step *= 2;
                } else {
                    lo = l;
                    break;
                }
            }
        } else {
            // a[h] < t, so h < n - 1 since a[n-1] >= t.
            if (a[h + 1] >= t)
                return h + 1;
            lo = h + 1;
            int step = 2;
            for (;;) {
                // Held in 64 bits, since lo + step can pass the int range before it is compared
                // with n.
                long long i = static_cast<long long>(lo) + step;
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

    while (hi - lo > 1) {
        int mid;
        const int span = hi - lo;
        if (span < 17) {
            mid = lo + span / 2;
        } else {
            // Guess by proportion: with values 0 to 1000 across 100 entries, t = 250 tries entry
            // 25.
            const double num = static_cast<double>(t - a[lo]);
            const double den = static_cast<double>(a[hi] - a[lo]);
            double kd = num / den * span;
            long long k = static_cast<long long>(kd);
            // Keeping k in 1..span-1 puts mid strictly inside the bracket, so each pass shrinks it
            // and the loop ends.
            if (k < 1)
                k = 1;
            if (k > span - 1)
                k = span - 1;
            mid = lo + static_cast<int>(k);
        }
        if (a[mid] >= t)
            hi = mid;  // equal values: keep narrowing so the first equal entry is found
        else
            lo = mid;
    }
    return hi;
}

// Halves go towards plus infinity: 2.5 gives 3 and -2.5 gives -2.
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
