#pragma once
// The table every benchmark program prints after its runs: each operation's figure beside
// the limit measured in the same run (plain I/O of the same bytes, filling fresh memory of
// the result's size, the same code with its memory kept), their ratio and the aim. Lines
// start with "TABLE|" so that scripts/bench can gather them from every program.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace benchtable {

// Keeps the mean real time (ms) of every benchmark that ran (the fastest repetition) and its counters.
class Reporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: the table lines must start their line in a log.
    Reporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) { }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration || r.iterations <= 0)
                continue;
            // With --benchmark_repetitions the fastest repetition counts: on a shared machine the
            // slower ones measure the neighbours.
            const std::string name = r.benchmark_name();
            const double ms = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e3;
            const auto it = m_ms.find(name);
            if (it == m_ms.end() || ms < it->second)
                m_ms[name] = ms;
            for (const auto& [key, counter] : r.counters)
                m_counters[name][key] = counter.value;
        }
    }
    // Mean real time in ms of the named run (as printed, with "/real_time"), 0 when it did not run.
    double Ms(const std::string& name) const
    {
        const auto it = m_ms.find(name);
        return it == m_ms.end() ? 0.0 : it->second;
    }
    double Counter(const std::string& name, const std::string& key) const
    {
        const auto it = m_counters.find(name);
        if (it == m_counters.end())
            return 0.0;
        const auto c = it->second.find(key);
        return c == it->second.end() ? 0.0 : c->second;
    }

private:
    std::map<std::string, double> m_ms;
    std::map<std::string, std::map<std::string, double>> m_counters;
};

// One line of the table. For times the ratio is limit / figure (1 is at the limit);
// for rates it is figure / limit.
inline void Row(const char* operation, const std::string& figure, const std::string& limit, double ratio,
                const char* aim, bool met)
{
    char r[32] = "-";  // a figure with an aim but no limit has no ratio
    if (ratio >= 0)
        std::snprintf(r, sizeof r, "%.2f", ratio);
    std::printf("TABLE|%s|%s|%s|%s|%s|%s\n", operation, figure.c_str(), limit.c_str(), r, aim,
                met ? "met" : "NOT met");
}

inline std::string Ms(double ms)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, ms < 10 ? "%.2f ms" : "%.1f ms", ms);
    return buf;
}

// Time rows: figure and limit in ms; the aim is met when limit / figure >= aimRatio.
inline void TimeRow(const char* operation, double figureMs, double limitMs, const std::string& limitText,
                    double aimRatio, const char* aim)
{
    if (figureMs <= 0 || limitMs <= 0)
        return;  // not run (filtered out)
    const double ratio = limitMs / figureMs;
    Row(operation, Ms(figureMs), limitText + " " + Ms(limitMs), ratio, aim, ratio >= aimRatio);
}

// Rate rows: figure and limit as "<rate> <unit>", the limit after its text; the ratio is
// figure / limit.
inline void RateRow(const char* operation, double figure, double limit, const char* unit,
                    const char* limitText, const char* aim, bool met)
{
    if (figure <= 0 || limit <= 0)
        return;  // not run (filtered out)
    char f[64], l[160];
    std::snprintf(f, sizeof f, "%.0f %s", figure, unit);
    std::snprintf(l, sizeof l, "%s %.0f %s", limitText, limit, unit);
    Row(operation, f, l, figure / limit, aim, met);
}

// Runs the registered benchmarks with the table reporter, then prints the rows.
inline int Main(int argc, char** argv, const std::function<void(const Reporter&)>& rows)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    rows(reporter);
    benchmark::Shutdown();
    return 0;
}

// ---- the limits, measured where the figure is --------------------------------------------

// Reads the whole file with plain read(2) calls into a reused buffer; the bytes read.
inline int64_t PlainRead(const std::string& path, std::vector<char>& buf)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    int64_t total = 0;
    for (ssize_t r; (r = ::read(fd, buf.data(), buf.size())) > 0;)
        total += r;
    ::close(fd);
    return total;
}

// Maps bytes of fresh memory and writes every byte once, as a loader filling its result
// does, then gives it back: every page is faulted in anew each time, whatever the heap holds.
inline void FillFresh(size_t bytes)
{
    const size_t n = bytes / 8 + 1;
    void* p = ::mmap(nullptr, n * 8, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return;
    uint64_t* q = static_cast<uint64_t*>(p);
    for (size_t i = 0; i < n; ++i)
        q[i] = i;
    benchmark::DoNotOptimize(q);
    benchmark::ClobberMemory();
    ::munmap(p, n * 8);
}

// Milliseconds f takes, once.
template <typename F> double TimeOnce(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Peak resident memory of this process in bytes.
inline int64_t PeakRssBytes()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    int64_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::strtoll(line + 6, nullptr, 10);
    std::fclose(f);
    return kb * 1024;
}

// Runs this program again as "<program> <args>" (a fresh process: no warm heap, no cached
// buffers of an earlier run) and returns the numbers it prints, none when it fails.
inline std::vector<double> RunFreshNumbers(const std::string& args)
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    exe[n] = '\0';
    const std::string command = std::string("'") + exe + "' " + args;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return {};
    std::vector<double> values;
    for (double x; std::fscanf(p, "%lf", &x) == 1;)
        values.push_back(x);
    return ::pclose(p) == 0 ? values : std::vector<double> {};
}

// One scaling line: size, time per MB and peak memory, for scripts/bench's second table.
inline void ScaleRow(const char* operation, double mb, double ms, double peakMB)
{
    if (peakMB > 0)
        std::printf("SCALE|%s|%.1f MB|%.1f ms|%.2f ms/MB|%.0f MB peak|%.2f peak/size\n", operation, mb, ms,
                    ms / mb, peakMB, peakMB / mb);
    else
        std::printf("SCALE|%s|%.1f MB|%.1f ms|%.2f ms/MB|-|-\n", operation, mb, ms, ms / mb);
}

// The first number of RunFreshNumbers, -1 when it fails.
inline double RunFresh(const std::string& args)
{
    const std::vector<double> v = RunFreshNumbers(args);
    return v.empty() ? -1 : v[0];
}

// The median of a few fresh runs.
inline double MedianFresh(const std::string& args, int runs = 5)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        if (const double x = RunFresh(args); x >= 0)
            v.push_back(x);
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One measurement of a fresh process, printed for its parent: `verb PATH` runs the loader on
// the file (and prints the peak memory after the time, for the scaling table), "read PATH" a
// plain read of it through a buffer of readBytes, "fill BYTES" a fill of fresh memory. Prints
// milliseconds; 1 when the loader fails or the request is unknown.
inline int MeasureOnce(const std::string& what, const std::string& arg, const char* verb,
                       const std::function<bool(const std::string&)>& load, size_t readBytes)
{
    double ms = -1;
    if (what == verb) {
        bool ok = false;
        ms = TimeOnce([&] { ok = load(arg); });
        if (!ok)
            return 1;
        std::printf("%.3f %.3f\n", ms, static_cast<double>(PeakRssBytes()) / 1e6);
        return 0;
    } else if (what == "read") {
        std::vector<char> buf(readBytes);
        ms = TimeOnce([&] { PlainRead(arg, buf); });
    } else if (what == "fill") {
        ms = TimeOnce([&] { FillFresh(std::stoull(arg)); });
    } else {
        return 1;
    }
    std::printf("%.3f\n", ms);
    return 0;
}

}  // namespace benchtable
