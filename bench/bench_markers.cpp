// Occurrence insertion and timestamp lookup in one marker.
#include "markup/model/Marker.h"
#include "markup/model/TimestampSearch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<int64_t> RandomTimes(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<int64_t> t(n);
    for (auto& x : t)
        x = static_cast<int64_t>(rng() % (n * 40));
    return t;
}

// Times arriving in order (playback entry, generators): each insert appends.
void BM_InsertInTimeOrder(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        CMarker m("T", MT_TIME);
        for (size_t i = 0; i < n; ++i)
            m.InsertTime(static_cast<int64_t>(i) * 40, false);
        benchmark::DoNotOptimize(m.m_startTimes.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// Times in random order, the loaders' road: append, then one sort.
void BM_InsertRandomAppendAndSort(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<int64_t> times = RandomTimes(n, 1);
    for (auto _ : state) {
        CMarker m("S", MT_SCALAR);
        m.m_startTimes.reserve(n);
        m.m_values1.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            m.m_startTimes.push_back(times[i]);
            m.m_values1.push_back(static_cast<int16_t>(i));
        }
        m.SortOccurrences();
        benchmark::DoNotOptimize(m.m_startTimes.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// Times in random order one at a time (keyed entry): each insert moves the later entries.
void BM_InsertRandomOneByOne(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<int64_t> times = RandomTimes(n, 2);
    for (auto _ : state) {
        CMarker m("T", MT_TIME);
        for (int64_t t : times)
            m.InsertTime(t, false);
        benchmark::DoNotOptimize(m.m_startTimes.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// Random times, each looked up on its own: with no hint (-1) and with the hint 0 that callers
// pass when they have none (a gallop from the array's start first).
void BM_LookupRandom(benchmark::State& state)
{
    const size_t n = 1000000;
    const int hint = static_cast<int>(state.range(0));
    std::vector<int64_t> a = RandomTimes(n, 3);
    std::sort(a.begin(), a.end());
    const std::vector<int64_t> probes = RandomTimes(n, 4);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t t : probes)
            sum += FindTimestampIndex(a.data(), static_cast<int>(n), t, hint);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// Uneven times: a dense burst beside a long gap, then exponentially growing gaps. A plain
// interpolation guess crawls through such arrays one entry at a time.
void BM_LookupRandomUneven(benchmark::State& state)
{
    const size_t n = 1000000;
    std::mt19937_64 rng(6);
    std::vector<int64_t> a(n);
    for (size_t i = 0; i < n; ++i) {
        if (state.range(0) == 0)
            a[i] = i < n / 2 ? static_cast<int64_t>(rng() % 1000)
                             : 1000000000000 + static_cast<int64_t>(rng() % 1000000000);
        else
            a[i] = static_cast<int64_t>(std::exp(static_cast<double>(rng() % 1000000) / 1e6 * 40.0));
    }
    std::sort(a.begin(), a.end());
    std::vector<int64_t> probes(n);
    for (auto& t : probes)
        t = a[rng() % n] + static_cast<int64_t>(rng() % 3) - 1;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t t : probes)
            sum += FindTimestampIndex(a.data(), static_cast<int>(n), t, -1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

// Walking forward through time with the last answer as hint, as the views do while drawing.
void BM_LookupWalkWithHint(benchmark::State& state)
{
    const size_t n = 1000000;
    std::vector<int64_t> a = RandomTimes(n, 5);
    std::sort(a.begin(), a.end());
    for (auto _ : state) {
        int hint = 0;
        int64_t sum = 0;
        for (size_t i = 0; i < n; ++i) {
            hint = FindTimestampIndex(a.data(), static_cast<int>(n), static_cast<int64_t>(i) * 40, hint);
            sum += hint;
            if (hint >= static_cast<int>(n))
                hint = 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

}  // namespace

BENCHMARK(BM_InsertInTimeOrder)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRandomAppendAndSort)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRandomOneByOne)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupRandom)->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupRandomUneven)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupWalkWithHint)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
