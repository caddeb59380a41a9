// Saving and reopening a project with 1,000,000 occurrences, beside a plain write and
// read of the same number of bytes and the filling of fresh memory of the opened
// project's size. Aim: at least half the speed of those limits, repeated in one process
// and in a fresh process ("--fresh" runs each open, read and fill in a process of its own).

#include "bench/BenchTable.h"
#include "markup/model/LoaderVKJ.h"
#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MemoryReuse.h"
#include "platform/MessageSink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kOccurrences = 1000000;

std::string Folder()
{
    static const std::string folder = [] {
        std::string templ = (fs::temp_directory_path() / "vidarra-bench-project-XXXXXX").string();
        const char* made = mkdtemp(templ.data());
        return std::string(made ? made : ".") + "/";
    }();
    return folder;
}

// A project with markers of the common kinds, 1,000,000 occurrences in all (times scale).
std::unique_ptr<CVidarraDoc> MakeProject(double scale = 1.0)
{
    auto doc = std::make_unique<CVidarraDoc>();
    doc->m_neuralPath = "/data/rat1.zqx";
    doc->m_videoPath = "/data/rat1.avi";
    struct Spec {
        const char* name;
        int type;
        int count;
    } specs[] = {{"Frames", MT_FRAME, 400000},
                 {"Trials", MT_INTERVAL, 200000},
                 {"Speed", MT_SCALAR, 200000},
                 {"Nose", MT_COORDINATES, 200000}};
    for (Spec& s : specs) {
        s.count = static_cast<int>(s.count * scale);
        auto m = std::make_unique<CMarker>(s.name, s.type);
        m->m_startTimes.reserve(static_cast<size_t>(s.count));
        for (int i = 0; i < s.count; ++i) {
            m->m_startTimes.push_back(1333LL * i);
            if (IsIntervalMarkerType(s.type))
                m->m_endTimes.push_back(1333LL * i + 600);
            if (s.type == MT_SCALAR || s.type == MT_COORDINATES)
                m->m_values1.push_back(static_cast<int16_t>(i & 0x3FF));
            if (s.type == MT_COORDINATES)
                m->m_values2.push_back(static_cast<int16_t>((i >> 3) & 0x3FF));
        }
        doc->AppendMarker(std::move(m));
    }
    doc->SetDataEnd(1333LL * 400000);
    return doc;
}

CVidarraDoc& Project()
{
    static std::unique_ptr<CVidarraDoc> doc = MakeProject();
    return *doc;
}

uint64_t FileSize(const std::string& path)
{
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

void Report(benchmark::State& state, uint64_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) * state.iterations() / 1.0e6,
                                                benchmark::Counter::kIsRate);
    state.counters["seconds"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["file MB"] = static_cast<double>(bytes) / 1.0e6;
}

void BM_ProjectSave(benchmark::State& state)
{
    CVidarraDoc& doc = Project();
    const std::string path = Folder() + "save.vkj";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
        if (!CLoaderVKJ(&doc).Save(path))
            state.SkipWithError("save failed");
    }
    Report(state, FileSize(path));
}

void BM_ProjectOpen(benchmark::State& state)
{
    const std::string path = Folder() + "open.vkj";
    if (!fs::exists(path) && !CLoaderVKJ(&Project()).Save(path)) {
        state.SkipWithError("save failed");
        return;
    }
    {
        // One open first, untimed: "repeated" means after an open, even when a slow machine
        // makes a single iteration reach the minimum time.
        CVidarraDoc doc;
        if (!CLoaderVKJ(&doc).Load(path, true, true, false)) {
            state.SkipWithError("load failed");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CVidarraDoc>();
        state.ResumeTiming();
        CLoaderVKJ loader(doc.get());
        if (!loader.Load(path, true, true, false) || doc->GetMarkerCount() != 4)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc->GetMarker(0)->m_startTimes.data());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    Report(state, FileSize(path));
}

// The same number of bytes written the way the project is (buffered, synced, renamed).
void BM_PlainWrite(benchmark::State& state)
{
    const std::string reference = Folder() + "open.vkj";
    if (!fs::exists(reference) && !CLoaderVKJ(&Project()).Save(reference)) {
        state.SkipWithError("cannot write the reference project");
        return;
    }
    const uint64_t bytes = FileSize(reference);
    std::vector<char> block(64 * 1024, 'x');
    const std::string path = Folder() + "plain.bin";
    for (auto _ : state) {
        const std::string temp = path + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        uint64_t left = bytes;
        while (fd >= 0 && left > 0) {
            const size_t n = left < block.size() ? static_cast<size_t>(left) : block.size();
            if (::write(fd, block.data(), n) != static_cast<ssize_t>(n))
                break;
            left -= n;
        }
        if (fd < 0 || left != 0 || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        if (fd >= 0)
            ::close(fd);
        std::rename(temp.c_str(), path.c_str());
    }
    Report(state, bytes);
}

void BM_PlainRead(benchmark::State& state)
{
    const std::string path = Folder() + "plain.bin";
    const uint64_t bytes = FileSize(path);
    if (bytes == 0) {
        state.SkipWithError("run the plain write first");
        return;
    }
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        uint64_t total = 0;
        ssize_t n;
        while (fd >= 0 && (n = ::read(fd, block.data(), block.size())) > 0)
            total += static_cast<uint64_t>(n);
        if (fd >= 0)
            ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    Report(state, bytes);
}

// Bytes of the occurrence columns an open fills.
size_t ResultBytes()
{
    CVidarraDoc& doc = Project();
    size_t bytes = 0;
    for (int i = 0; i < doc.GetMarkerCount(); ++i) {
        const CMarker* m = doc.GetMarker(i);
        bytes += m->m_startTimes.size() * 8 + m->m_endTimes.size() * 8 + m->m_values1.size() * 2 +
            m->m_values2.size() * 2;
    }
    return bytes;
}

// Filling fresh memory of the opened project's size: what an open pays however it reads.
void BM_FillResult(benchmark::State& state)
{
    const size_t bytes = ResultBytes();
    for (auto _ : state)
        benchtable::FillFresh(bytes);
    Report(state, bytes);
}

BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillResult)->Unit(benchmark::kMillisecond)->UseRealTime();

void Rows(const benchtable::Reporter& r)
{
    const double open = r.Ms("BM_ProjectOpen/real_time");
    const double save = r.Ms("BM_ProjectSave/real_time");
    const double write = r.Ms("BM_PlainWrite/real_time");
    const double read = r.Ms("BM_PlainRead/real_time");
    const double fill = r.Ms("BM_FillResult/real_time");
    benchtable::TimeRow("project open, 1 M occurrences, repeated", open, read + fill, "read + fill", 0.5,
                        ">= 0.5");
    benchtable::TimeRow("project save + open, 1 M occurrences", save + open, write + read,
                        "write+fsync+rename + read", 0.5, ">= 0.5");
}

// One measurement in this process: "open PATH", "read PATH" or "fill BYTES"; prints ms.
int Once(const std::string& what, const std::string& arg)
{
    auto doc = std::make_unique<CVidarraDoc>();
    return benchtable::MeasureOnce(
        what, arg, "open",
        [&doc](const std::string& path) { return CLoaderVKJ(doc.get()).Load(path, true, true, false); },
        64 * 1024);
}

// Each open, read and fill in a fresh process, the median of five.
void FreshRows()
{
    const std::string path = Folder() + "fresh.vkj";
    if (!CLoaderVKJ(&Project()).Save(path))
        return;
    const double open = benchtable::MedianFresh("--once open '" + path + "'");
    const double read = benchtable::MedianFresh("--once read '" + path + "'");
    const double fill = benchtable::MedianFresh("--once fill " + std::to_string(ResultBytes()));
    benchtable::TimeRow("project open, 1 M occurrences, fresh process", open, read + fill, "read + fill", 0.5,
                        ">= 0.5");
}

// Save and open at four sizes spanning 100 x: time per MB and the open's peak memory (each
// open in a fresh process) should stay flat.
void ScalingRows()
{
    for (double scale : {0.01, 0.1, 0.3, 1.0}) {
        const std::string path = Folder() + "scale.vkj";
        std::error_code ec;
        fs::remove(path, ec);
        auto doc = MakeProject(scale);
        const double save = benchtable::TimeOnce([&] { (void)CLoaderVKJ(doc.get()).Save(path); });
        doc.reset();
        const double mb = static_cast<double>(FileSize(path)) / 1e6;
        if (mb <= 0)
            continue;
        double open = 1e300;
        double peak = 0;
        for (int i = 0; i < 3; ++i) {
            const std::vector<double> v = benchtable::RunFreshNumbers("--once open '" + path + "'");
            if (v.size() == 2 && v[0] < open) {
                open = v[0];
                peak = v[1];
            }
        }
        char op[64];
        std::snprintf(op, sizeof op, "project save, %d occurrences", static_cast<int>(1e6 * scale));
        benchtable::ScaleRow(op, mb, save, -1);
        std::snprintf(op, sizeof op, "project open, %d occurrences", static_cast<int>(1e6 * scale));
        if (open < 1e300)
            benchtable::ScaleRow(op, mb, open, peak);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    platform::KeepFreedMemoryForReuse();  // as the program does at start
    platform::RecordingMessageSink sink;  // no boxes in a benchmark
    platform::SetMessageSink(&sink);
    int rc = 0;
    if (argc == 4 && std::string(argv[1]) == "--once")
        return Once(argv[2], argv[3]);  // the folder belongs to the parent
    if (argc == 2 && std::string(argv[1]) == "--fresh")
        FreshRows();
    else if (argc == 2 && std::string(argv[1]) == "--scaling")
        ScalingRows();
    else
        rc = benchtable::Main(argc, argv, Rows);
    platform::SetMessageSink(nullptr);
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return rc;
}
