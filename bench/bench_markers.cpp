// Occurrence insertion and timestamp lookup in one marker; the lookup beside std::lower_bound
// on the same arrays and probes (aim: at least twice as fast on uniform, bursty and
// exponential-gap times).
#include "bench/BenchTable.h"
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

// Sorted times and probes of one kind: 0 uniform random, 1 a dense burst beside a long gap,
// 2 exponentially growing gaps. A plain interpolation guess crawls through the last two one
// entry at a time.
struct LookupCase {
    std::vector<int64_t> a;
    std::vector<int64_t> probes;
};

const LookupCase& Case(int kind)
{
    static LookupCase cases[3];
    LookupCase& c = cases[kind];
    if (!c.a.empty())
        return c;
    const size_t n = 1000000;
    if (kind == 0) {
        c.a = RandomTimes(n, 3);
        std::sort(c.a.begin(), c.a.end());
        c.probes = RandomTimes(n, 4);
        return c;
    }
    std::mt19937_64 rng(6);
    c.a.resize(n);
    for (size_t i = 0; i < n; ++i) {
        if (kind == 1)
            c.a[i] = i < n / 2 ? static_cast<int64_t>(rng() % 1000)
                               : 1000000000000 + static_cast<int64_t>(rng() % 1000000000);
        else
            c.a[i] = static_cast<int64_t>(std::exp(static_cast<double>(rng() % 1000000) / 1e6 * 40.0));
    }
    std::sort(c.a.begin(), c.a.end());
    c.probes.resize(n);
    for (auto& t : c.probes)
        t = c.a[rng() % n] + static_cast<int64_t>(rng() % 3) - 1;
    return c;
}

// Random times, each looked up on its own: with no hint (-1) and with the hint 0 that callers
// pass when they have none (a gallop from the array's start first).
void BM_LookupRandom(benchmark::State& state)
{
    const int hint = static_cast<int>(state.range(0));
    const LookupCase& c = Case(0);
    const int n = static_cast<int>(c.a.size());
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t t : c.probes)
            sum += FindTimestampIndex(c.a.data(), n, t, hint);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.probes.size()));
}

// Uneven times (0 bursty, 1 exponential gaps), no hint.
void BM_LookupRandomUneven(benchmark::State& state)
{
    const LookupCase& c = Case(1 + static_cast<int>(state.range(0)));
    const int n = static_cast<int>(c.a.size());
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t t : c.probes)
            sum += FindTimestampIndex(c.a.data(), n, t, -1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.probes.size()));
}

// The limit the lookup is measured against: std::lower_bound on the same arrays and probes
// (0 uniform, 1 bursty, 2 exponential gaps).
void BM_LookupStdLowerBound(benchmark::State& state)
{
    const LookupCase& c = Case(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int64_t sum = 0;
        for (int64_t t : c.probes)
            sum += std::lower_bound(c.a.begin(), c.a.end(), t) - c.a.begin();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.probes.size()));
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
BENCHMARK(BM_LookupStdLowerBound)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupWalkWithHint)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchtable::Main(argc, argv, [](const benchtable::Reporter& r) {
        const char* names[3] = {"occurrence lookup, uniform times", "occurrence lookup, bursty times",
                                "occurrence lookup, exponential gaps"};
        const std::string ours[3] = {"BM_LookupRandom/-1", "BM_LookupRandomUneven/0",
                                     "BM_LookupRandomUneven/1"};
        for (int k = 0; k < 3; ++k)
            benchtable::TimeRow(names[k], r.Ms(ours[k]), r.Ms("BM_LookupStdLowerBound/" + std::to_string(k)),
                                "std::lower_bound", 2.0, ">= 2 x std::lower_bound");
    });
}
