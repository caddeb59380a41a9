// One Excel marker export of 1,000,000 rows, each in a fresh process: its time and peak memory
// with the read-back that checks every cell before the workbook replaces anything, beside the
// same export without the read-back (the limit it is measured against). Aim: the read-back adds
// at most half the export's time and a tenth of its peak memory. The ratio is the time's.

#include "bench/BenchTable.h"
#include "markup/model/Marker.h"
#include "markup/model/MarkerExport.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MemoryReuse.h"
#include "platform/MessageSink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1000000;

// Markers of the common kinds, kRows occurrences in all.
std::unique_ptr<CVidarraDoc> MakeDocument(std::vector<const CMarker*>& markers)
{
    auto doc = std::make_unique<CVidarraDoc>();
    const struct {
        const char* name;
        int type;
    } specs[] = {{"Trials", MT_INTERVAL}, {"Lever", MT_TIME}, {"Speed", MT_SCALAR}, {"Nose", MT_COORDINATES}};
    for (const auto& s : specs) {
        auto m = std::make_unique<CMarker>(s.name, s.type);
        const int count = kRows / 4;
        for (int i = 0; i < count; ++i) {
            m->m_startTimes.push_back(1333LL * i + 7);
            if (IsIntervalMarkerType(s.type))
                m->m_endTimes.push_back(1333LL * i + 500);
            if (s.type == MT_SCALAR || s.type == MT_COORDINATES)
                m->m_values1.push_back(static_cast<int16_t>(i % 1024));
            if (s.type == MT_COORDINATES)
                m->m_values2.push_back(static_cast<int16_t>(i % 768));
        }
        m->m_startEventId = 20;
        markers.push_back(doc->AppendMarker(std::move(m)));
    }
    return doc;
}

// One export in this process: "excel" with the read-back, "excel-unchecked" without; prints
// milliseconds and the peak memory in MB.
int Once(const std::string& what)
{
    if (what != "excel" && what != "excel-unchecked")
        return 1;
    std::string folder = (fs::temp_directory_path() / "vidarra-bench-export-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    std::vector<const CMarker*> markers;
    const auto doc = MakeDocument(markers);
    markerexport::SetExcelReadBackForBenchmark(what == "excel");
    MarkerExportOptions o;
    o.fileType = MEF_EXCEL;
    o.headers = true;
    bool ok = false;
    const double ms =
        benchtable::TimeOnce([&] { ok = markerexport::Export(*doc, markers, folder + "/out.xlsx", o); });
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (!ok)
        return 1;
    std::printf("%.3f %.3f\n", ms, static_cast<double>(benchtable::PeakRssBytes()) / 1e6);
    return 0;
}

// One run of the export in a fresh process (0 without the read-back, 1 with it); its time is
// the run's, its peak memory a counter.
void BM_ExcelExport(benchmark::State& state)
{
    const bool readBack = state.range(0) != 0;
    for (auto _ : state) {
        const std::vector<double> v =
            benchtable::RunFreshNumbers(std::string("--once ") + (readBack ? "excel" : "excel-unchecked"));
        if (v.size() != 2) {
            state.SkipWithError("the export failed");
            return;
        }
        state.SetIterationTime(v[0] / 1e3);
        state.counters["peak_MB"] = v[1];
    }
}

BENCHMARK(BM_ExcelExport)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One row: the export's time and peak memory with the read-back beside the same without it.
void Rows(const benchtable::Reporter& r)
{
    const std::string with = "BM_ExcelExport/1/iterations:1/manual_time";
    const std::string without = "BM_ExcelExport/0/iterations:1/manual_time";
    const double ms = r.Ms(with);
    const double limitMs = r.Ms(without);
    const double peak = r.Counter(with, "peak_MB");
    const double limitPeak = r.Counter(without, "peak_MB");
    if (ms <= 0 || limitMs <= 0 || peak <= 0 || limitPeak <= 0)
        return;  // not run (filtered out) or failed
    const double ratio = limitMs / ms;
    char figure[96], limit[128];
    std::snprintf(figure, sizeof figure, "%.0f ms, %.0f MB peak", ms, peak);
    std::snprintf(limit, sizeof limit, "without read-back %.0f ms, %.0f MB peak", limitMs, limitPeak);
    benchtable::Row("Excel export with read-back, 1 M rows, fresh process", figure, limit, ratio,
                    "time >= 0.67, peak <= 1.1 x", ratio >= 1 / 1.5 && peak <= 1.1 * limitPeak);
}

}  // namespace

int main(int argc, char** argv)
{
    platform::KeepFreedMemoryForReuse();  // as the program does at start
    platform::RecordingMessageSink sink;  // no boxes in a benchmark
    platform::SetMessageSink(&sink);
    int rc = 0;
    if (argc == 3 && std::string(argv[1]) == "--once")
        rc = Once(argv[2]);
    else
        rc = benchtable::Main(argc, argv, Rows);
    platform::SetMessageSink(nullptr);
    return rc;
}
