#include "markup/model/TimestampSearch.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace {

int Search(const int64_t* a, int n, int64_t t, int hint, bool useIndex);

// Index of the first entry >= t in p[0..len-1], len when none: halving without branches to
// mispredict, each step fetching both entries the next step may read.
size_t LowerBound(const int64_t* p, size_t len, int64_t t)
{
    if (len == 0)
        return 0;
    const int64_t* base = p;
    while (len > 1) {
        const size_t half = len / 2;
        const size_t next = (len - half) / 2;
        __builtin_prefetch(base + next);
        __builtin_prefetch(base + half + next);
        base += static_cast<size_t>(base[half - 1] < t) * half;  // no branch: a multiply
        len -= half;
    }
    return static_cast<size_t>(base - p) + (*base < t ? 1 : 0);
}

// Every kStride-th time of the array searched last, when it is searched again and again (the
// views drawing, a lookup per row): the index lies in the cache and brackets the answer in
// kStride entries, where a search of the whole array misses the cache at nearly every step.
// The bracket is checked against the array itself, so an index gone stale (the array edited
// in place, or another array at the same address) only costs the ordinary search.
struct SampledIndex {
    static constexpr int kStride = 32;
    static constexpr int kMinSize = 1 << 14;  // smaller arrays stay in the cache anyway
    static constexpr int kUsesBeforeBuilding = 16;  // an array grown one entry at a time never gets one
    const int64_t* array = nullptr;
    int size = 0;
    int uses = 0;
    std::vector<int64_t> samples;
    bool even = false;  // an interpolation guess lands near the answer: no need for the index

    // True when the samples lie close to the line between the first and the last, so that a
    // guess made from the ends is never far off.
    bool IsEven() const
    {
        const size_t m = samples.size();
        const double first = static_cast<double>(samples.front());
        const double range = static_cast<double>(samples.back()) - first;
        if (m < 64 || !(range > 0))
            return false;
        for (size_t k = 0; k < m; k += m / 64) {
            const double guess =
                (static_cast<double>(samples[k]) - first) / range * static_cast<double>(m - 1);
            if (std::abs(guess - static_cast<double>(k)) > static_cast<double>(m) / 256)
                return false;
        }
        return true;
    }

    // True with a[lo] < t <= a[hi] bracketing the answer.
    bool Bracket(const int64_t* a, int n, int64_t t, int& lo, int& hi)
    {
        if (a != array || n != size) {
            array = a;
            size = n;
            uses = 0;
            samples.clear();
            even = false;
        }
        if (samples.empty()) {
            if (++uses < kUsesBeforeBuilding)
                return false;
            samples.reserve(static_cast<size_t>(n / kStride + 1));
            for (int i = 0; i < n; i += kStride)
                samples.push_back(a[i]);
            even = IsEven();
        }
        if (even)
            return false;
        const size_t j = LowerBound(samples.data(), samples.size(), t);
        if (j == 0)
            return false;  // a[0] >= t: stale
        const int l = static_cast<int>(j - 1) * kStride;
        const int h = j < samples.size() ? static_cast<int>(j) * kStride : n - 1;
        if (h >= n)
            return false;
        // The bracket's few cache lines, fetched side by side before any is read: the lookup
        // then waits on memory once.
        for (int i = l; i < h; i += 8)
            __builtin_prefetch(a + i);
        __builtin_prefetch(a + h);
        if (!(a[l] < t) || !(a[h] >= t))
            return false;
        lo = l;
        hi = h;
        return true;
    }
};

thread_local SampledIndex t_index;

}  // namespace

int FindTimestampIndex(const int64_t* a, int n, int64_t t, int hint) { return Search(a, n, t, hint, true); }

namespace {

int Search(const int64_t* a, int n, int64_t t, int hint, bool useIndex)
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
    if (useIndex && (hint < 0 || hint >= n) && n >= SampledIndex::kMinSize &&
        t_index.Bracket(a, n, t, lo, hi))
        return lo + 1 + static_cast<int>(LowerBound(a + lo + 1, static_cast<size_t>(hi - lo), t));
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
    // the switch to halving after a round that narrowed too little keep every search O(log n).
    for (int rounds = 0; hi - lo >= 17 && rounds < 4; ++rounds) {
        const int span = hi - lo;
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
        if (hi - lo > span / 16)
            break;  // the times are too uneven for the guess to pay
    }
    if (hi - lo >= 17)
        return lo + 1 + static_cast<int>(LowerBound(a + lo + 1, static_cast<size_t>(hi - lo), t));
    // At most 15 entries between the ends: count those below t, with no branch to mispredict.
    int result = lo + 1;
    for (int i = lo + 1; i < hi; ++i)
        result += a[i] < t ? 1 : 0;
    return result;
}

}  // namespace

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
