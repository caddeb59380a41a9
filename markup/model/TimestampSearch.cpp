#include "markup/model/TimestampSearch.h"

#include <algorithm>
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
// The samples are kept in breadth-first order (the children of entry k at 2k and 2k + 1), so
// the entries a search reads three levels further down share one cache line, fetched while
// the levels above are compared. The bracket is checked against the array itself, so an index
// gone stale (the array edited in place, or another array at the same address) only costs the
// ordinary search.
struct SampledIndex {
    static constexpr int kStride = 32;
    static constexpr int kMinSize = 1 << 14;  // smaller arrays stay in the cache anyway
    static constexpr int kUsesBeforeBuilding = 16;  // an array grown one entry at a time never gets one
    static constexpr size_t kLine = 64 / sizeof(int64_t);  // entries per cache line
    const int64_t* array = nullptr;
    int size = 0;
    int uses = 0;
    size_t count = 0;  // samples
    std::vector<int64_t> storage;  // the tree, from tree[1], tree + kLine * k on a line start
    int64_t* tree = nullptr;
    int depth = 0;
    bool ready = false;  // looked at since the array was last seen: tree built unless even
    bool even = false;  // an interpolation guess lands near the answer: no need for the index

    // True when the samples lie close to the line between the first and the last, so that a
    // guess made from the ends is never far off.
    static bool IsEven(const int64_t* a, int n)
    {
        const int m = 64;
        const double first = static_cast<double>(a[0]);
        const double range = static_cast<double>(a[n - 1]) - first;
        if (!(range > 0))
            return false;
        for (int k = 0; k < m; ++k) {
            const int i = static_cast<int>(static_cast<int64_t>(n - 1) * k / m);
            const double guess = (static_cast<double>(a[i]) - first) / range * static_cast<double>(n - 1);
            if (std::abs(guess - static_cast<double>(i)) > static_cast<double>(n) / 256)
                return false;
        }
        return true;
    }

    // The samples fill a perfect tree of depth levels, the places past the last sample hold
    // the largest time: every search takes the same number of steps, and a node's rank among
    // the samples follows from its number alone.
    void Build(const int64_t* a, int n)
    {
        count = static_cast<size_t>((n + kStride - 1) / kStride);
        depth = 1;
        while ((size_t {1} << depth) - 1 < count)
            ++depth;
        const size_t nodes = (size_t {1} << depth) - 1;
        storage.assign(nodes + 1 + kLine, std::numeric_limits<int64_t>::max());
        // tree + kLine * k must start a cache line for every k: tree itself on a line start.
        const uintptr_t addr = reinterpret_cast<uintptr_t>(storage.data());
        tree = storage.data() + (64 - addr % 64) % 64 / sizeof(int64_t);
        for (size_t k = 1; k <= nodes; ++k) {
            const size_t r = Rank(k);
            if (r < count)
                tree[k] = a[r * kStride];
        }
    }

    // In-order rank of node k (k >= 1) of the perfect tree.
    size_t Rank(size_t k) const
    {
        const int level = 63 - __builtin_clzll(k);
        const size_t offset = k - (size_t {1} << level);
        return ((2 * offset + 1) << (depth - 1 - level)) - 1;
    }

    // Number of the first sample >= t, count when none.
    size_t FirstSampleAtLeast(int64_t t) const
    {
        size_t k = 1;
        // Three levels down, the eight grandchildren's grandchildren share one cache line.
        int level = 0;
        for (; level + 3 < depth; ++level) {
            __builtin_prefetch(tree + kLine * k);
            k = 2 * k + static_cast<size_t>(tree[k] < t);  // no branch: the comparison is the step
        }
        for (; level < depth; ++level)
            k = 2 * k + static_cast<size_t>(tree[k] < t);
        // The last left turn names the answer: drop the right turns taken after it.
        k >>= __builtin_ctzll(~k) + 1;
        return k == 0 ? count : std::min(Rank(k), count);
    }

    // True with a[lo] < t <= a[hi] bracketing the answer.
    bool Bracket(const int64_t* a, int n, int64_t t, int& lo, int& hi)
    {
        if (a != array || n != size) {
            array = a;
            size = n;
            uses = 0;
            count = 0;
            tree = nullptr;
            storage.clear();
            ready = false;
            even = false;
        }
        if (!ready) {
            if (++uses < kUsesBeforeBuilding)
                return false;
            ready = true;
            even = IsEven(a, n);
            if (!even)
                Build(a, n);
        }
        if (even)
            return false;
        const size_t j = FirstSampleAtLeast(t);
        if (j == 0)
            return false;  // a[0] >= t: stale
        const int l = static_cast<int>(j - 1) * kStride;
        const int h = j < count ? static_cast<int>(j) * kStride : n - 1;
        if (h >= n)
            return false;
        // The bracket's few cache lines, fetched side by side before any is read: the lookup
        // then waits on memory once.
        for (int i = l; i < h; i += 8)
            __builtin_prefetch(a + i);
        __builtin_prefetch(a + h);
        if (!(a[l] < t) || !(a[h] >= t)) {
            array = nullptr;  // built for other times: built again after some more uses
            return false;
        }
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
