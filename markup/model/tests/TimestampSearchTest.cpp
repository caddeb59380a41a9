/*
 * Runs the timestamp search on hand-picked edge cases and on seeded random arrays, and compares
 * each random answer with std::lower_bound. The expected index depends on the array and the time
 * alone, so a hint must not change the result. The later tests stress what a fast search could get
 * wrong: uneven spacing, differences beyond 64 bits, and an array rewritten under an index kept
 * between calls. A separate table checks the rounding helpers at halves and at the int32 limits.
 */
#include "markup/model/TimestampSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace {

// Gives the first index whose element is not less than t, or a.size() when all are smaller. The
// array must be sorted: in {10, 20, 30, 40}, 25 gives 2.
int Reference(const std::vector<int64_t>& a, int64_t t)
{
    return static_cast<int>(std::lower_bound(a.begin(), a.end(), t) - a.begin());
}

}  // namespace

TEST(FindTimestampIndex, EdgesOfTheArray)
{
    const std::vector<int64_t> a = {10, 20, 30, 40};
    // Hints -1, 4 and 99 lie outside the array's 0 to 3, yet 25 must still give 2 with each. The
    // answer 4 for 41 is one past the last element, so a caller has to check it before indexing.
    const struct {
        int64_t t;
        int hint;
        int expected;
    } cases[] = {
        {5, 0, 0},  {10, 0, 0},  {11, 0, 1}, {40, 0, 3}, {41, 0, 4}, {40, 3, 3}, {41, 3, 4}, {25, -1, 2},
        {25, 4, 2}, {25, 99, 2}, {20, 1, 1}, {20, 3, 1}, {35, 0, 3}, {35, 2, 3}, {15, 3, 1}, {30, 2, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindTimestampIndex(a.data(), 4, c.t, c.hint), c.expected)
            << "t=" << c.t << " hint=" << c.hint;

    const int64_t one[] = {7};
    EXPECT_EQ(FindTimestampIndex(one, 1, 8, 0), 1);
    EXPECT_EQ(FindTimestampIndex(one, 1, 7, 0), 0);
    EXPECT_EQ(FindTimestampIndex(one, 1, 6, 0), 0);
}

TEST(FindTimestampIndex, EmptyArrayGivesZeroWhateverThePointer)
{
    std::vector<int64_t> v;
    v.reserve(4);  // non-null data() with no elements
    EXPECT_EQ(FindTimestampIndex(v.data(), 0, 100, 0), 0);
    EXPECT_EQ(FindTimestampIndex(nullptr, 0, 100, 0), 0);
    // A null pointer with a positive count, like the negative count below, must give 0 without
    // reading an element.
    EXPECT_EQ(FindTimestampIndex(nullptr, 5, 100, 0), 0);
    const int64_t a[] = {1, 2};
    EXPECT_EQ(FindTimestampIndex(a, -3, 100, 0), 0);
}

TEST(FindTimestampIndex, EqualTimestampsGiveTheFirstOne)
{
    // After the insert the run of 50 fills indexes 3 to 202 and 99 sits at 203. The hints start
    // before, at the front of, inside, at the end of and after the run; each must lead back to 3.
    std::vector<int64_t> a(200, 50);
    a.insert(a.begin(), {1, 2, 3});
    a.push_back(99);
    for (int hint : {0, 3, 50, 150, 202, 203})
        EXPECT_EQ(FindTimestampIndex(a.data(), static_cast<int>(a.size()), 50, hint), 3) << hint;
}

TEST(FindTimestampIndex, MatchesLowerBoundOnRandomArraysAndHints)
{
    std::mt19937_64 rng(12345);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + static_cast<int>(rng() % 300);
        std::vector<int64_t> a(static_cast<size_t>(n));
        int64_t t = static_cast<int64_t>(rng() % 100);
        for (auto& x : a) {
            // Bursts, long gaps and repeats.
            const int kind = static_cast<int>(rng() % 10);
            // t only grows or stays, so the array comes out sorted without a sort call.
            t += kind < 2  ? 0
                : kind < 8 ? static_cast<int64_t>(rng() % 5)
                           : static_cast<int64_t>(rng() % 100000);
            x = t;
        }
        for (int q = 0; q < 50; ++q) {
            // t now holds the last element, so the probes run from -5 to t + 4 and can miss the
            // array on both sides.
            const int64_t probe = static_cast<int64_t>(rng() % static_cast<uint64_t>(t + 10)) - 5;
            // Ranges from -1 to n, one step outside the valid indexes at each end.
            const int hint = static_cast<int>(rng() % static_cast<uint64_t>(n + 2)) - 1;
            ASSERT_EQ(FindTimestampIndex(a.data(), n, probe, hint), Reference(a, probe))
                << "n=" << n << " t=" << probe << " hint=" << hint;
        }
    }
}

// Long arrays whose spacing defeats a plain interpolation guess: a dense burst beside a huge
// gap, exponentially growing gaps, long runs of equal times, and times at the ends of the
// 64-bit range (their differences do not fit int64).
TEST(FindTimestampIndex, MatchesLowerBoundOnLongUnevenArrays)
{
    const int n = 200000;
    std::mt19937_64 rng(777);
    const struct {
        const char* name;
        std::function<int64_t(int)> make;
    } shapes[] = {
        {"burst then gap",
         [&](int i) {
             return i < n / 2 ? static_cast<int64_t>(rng() % 1000)
                              : 1000000000000 + static_cast<int64_t>(rng() % 1000000);
         }},
        {"growing gaps",
         [&](int) {
             return static_cast<int64_t>(std::exp(static_cast<double>(rng() % 1000000) / 1e6 * 40.0));
         }},
        {"few distinct times", [&](int) { return static_cast<int64_t>(rng() % 7) * 1000; }},
        {"both ends of the range",
         [&](int i) {
             return i % 2 ? INT64_MAX - static_cast<int64_t>(rng() % 100)
                          : INT64_MIN + static_cast<int64_t>(rng() % 100);
         }},
    };
    for (const auto& shape : shapes) {
        std::vector<int64_t> a(n);
        for (int i = 0; i < n; ++i)
            a[static_cast<size_t>(i)] = shape.make(i);
        std::sort(a.begin(), a.end());
        for (int q = 0; q < 3000; ++q) {
            const int64_t near = a[rng() % static_cast<uint64_t>(n)];
            // The probe is an element or a neighbour one away. Close to the int64 limits nothing
            // is added, because signed overflow would be undefined.
            const int64_t probe = near +
                (near > INT64_MIN + 1 && near < INT64_MAX - 1 ? static_cast<int64_t>(rng() % 3) - 1 : 0);
            const int hint = q % 3 == 0 ? 0 : static_cast<int>(rng() % static_cast<uint64_t>(n));
            ASSERT_EQ(FindTimestampIndex(a.data(), n, probe, hint), Reference(a, probe))
                << shape.name << " t=" << probe << " hint=" << hint;
        }
    }
}

TEST(Rounding, HalfGoesUpAlsoForNegatives)
{
    // Halves go towards plus infinity: 2.5 gives 3 but -2.5 gives -2. 0.49999999999999994 is the
    // largest double below 0.5; adding 0.5 to it rounds to 1.0, so a plain floor(x + 0.5) would
    // give 1 instead of 0.
    const struct {
        double x;
        double expected;
    } cases[] = {
        {0.5, 1.0},
        {-0.5, 0.0},
        {2.4999, 2.0},
        {-2.5, -2.0},
        {-2.6, -3.0},
        {2.5, 3.0},
        {0.49999999999999994, 0.0},
        {-0.0, 0.0},
        {1e15 + 0.5, 1e15 + 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfUp(c.x), c.expected) << c.x;
    EXPECT_EQ(RoundToInt(0.5), 1);
    EXPECT_EQ(RoundToInt(-0.5), 0);
    EXPECT_EQ(RoundToInt(2.4999), 2);
    // Values outside int32 must stop at its limits; casting such a double directly would be
    // undefined.
    EXPECT_EQ(RoundToInt(1e300), INT32_MAX);
    EXPECT_EQ(RoundToInt(-1e300), INT32_MIN);
}

// Searches without a hint on a long array, again and again, use an index of the array kept
// between calls; it must never answer from an array that changed in place since.
TEST(FindTimestampIndex, RepeatedSearchesStayRightWhenTheArrayChangesInPlace)
{
    const int n = 100000;
    std::mt19937_64 rng(4242);
    std::vector<int64_t> a(n);
    // The last two shapes cover 0 to 3999999 and 5000000 to 8999999. These ranges do not overlap,
    // so positions kept from the first would be wrong for the second.
    const struct {
        const char* name;
        std::function<int64_t(int)> make;
    } shapes[] = {
        {"burst then gap",
         [&](int i) {
             return i < n / 2 ? static_cast<int64_t>(rng() % 1000)
                              : 1000000000000 + static_cast<int64_t>(rng() % 1000000);
         }},
        {"growing gaps",
         [&](int) {
             return static_cast<int64_t>(std::exp(static_cast<double>(rng() % 1000000) / 1e6 * 40.0));
         }},
        {"even", [&](int) { return static_cast<int64_t>(rng() % 4000000); }},
        {"even, shifted", [&](int) { return 5000000 + static_cast<int64_t>(rng() % 4000000); }},
    };
    // The same storage, refilled shape after shape: same address, same size.
    for (const auto& shape : shapes) {
        for (int i = 0; i < n; ++i)
            a[static_cast<size_t>(i)] = shape.make(i);
        std::sort(a.begin(), a.end());
        for (int q = 0; q < 2000; ++q) {
            const int64_t probe = q % 2
                ? a[rng() % static_cast<uint64_t>(n)] + static_cast<int64_t>(rng() % 3) - 1
                : static_cast<int64_t>(rng() % 10000000000000);
            ASSERT_EQ(FindTimestampIndex(a.data(), n, probe, -1), Reference(a, probe))
                << shape.name << " t=" << probe;
        }
    }
}
