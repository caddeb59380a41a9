// Loading a large .zqx file against a plain sequential read of the same file and the
// filling of fresh memory of the loaded result's size, and decoding strobed tracking words
// against the same decoding into markers whose memory is kept. The files (about 520 MB
// each: one dense in spikes, one with a typical mix of spikes and continuous samples) are
// generated once in $VIDARRA_BENCH_DIR (default: the system temporary folder) and removed
// at exit. "--fresh" measures the load, the read and the fill each in a fresh process.

#include "bench/BenchTable.h"
#include "markup/model/Channel.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/Marker.h"
#include "markup/model/VTDataProcessor.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/model/ZqxBlockReader.h"
#include "platform/MemoryReuse.h"
#include "platform/MessageSink.h"
#include "tools/zqxfixture/ZqxWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// spikesPerStep spikes every 40 ms over 16 channels, 16 continuous channels at 1 kHz,
// one tracking frame of two words, an event now and then.
class BenchFile {
public:
    explicit BenchFile(int spikesPerStep, uint64_t bytes = uint64_t {520} << 20)
    {
        const char* dir = std::getenv("VIDARRA_BENCH_DIR");
        m_path = (dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path()) /
            ("zqx-bench-" + std::to_string(::getpid()) + "-" + std::to_string(spikesPerStep) + "-" +
             std::to_string(bytes) + ".zqx");
        zqxfixture::ZqxWriter w;
        for (int c = 1; c <= 16; ++c)
            w.AddSpikeChannel({.name = "sig" + std::to_string(c), .channel = c});
        w.AddEventChannel({.name = "Strobed", .channel = 257});
        w.AddEventChannel({.name = "Reward", .channel = 3});
        for (int c = 0; c < 16; ++c)
            w.AddSlowChannel({.name = "AD" + std::to_string(c), .channel = c, .samplingFrequency = 1000});
        if (!w.Open(m_path.string()))
            return;
        std::vector<int16_t> wave(32);
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = static_cast<int16_t>(i * 100);
        std::vector<int16_t> samples(512);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(i);
        // Per 40 ms (1600 ticks): the spikes, one tracking frame, 16 x 40 continuous samples
        // in blocks of 512 (one block per channel every 512 ms).
        int64_t t = 0;
        uint64_t step = 0;
        while (w.BlockBytes() < bytes) {
            for (int s = 0; s < spikesPerStep; ++s)
                w.AddSpike(1 + s % 16, s % 4, t + s * 1600 / spikesPerStep, wave);
            w.AddStrobedWords(t,
                              {zqxfixture::TrackingWord(0x5400, 100), zqxfixture::TrackingWord(0x5800, 200)});
            if (step % 25 == 0)
                w.AddEvent(3, t + 7);
            if (step % 13 == 0)
                for (int c = 0; c < 16; ++c)
                    w.AddContinuous(c, t, samples);
            t += 1600;
            ++step;
        }
        m_dataStart = w.DataStart();
        m_ok = w.Close();
        m_size = m_ok ? static_cast<int64_t>(std::filesystem::file_size(m_path)) : 0;
    }
    ~BenchFile()
    {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    const std::string Path() const { return m_path.string(); }
    int64_t Size() const { return m_size; }
    size_t DataStart() const { return m_dataStart; }
    bool Ok() const { return m_ok; }

private:
    std::filesystem::path m_path;
    int64_t m_size = 0;
    size_t m_dataStart = 0;
    bool m_ok = false;
};

// Spike-dense: 2000 spikes/s (80-byte blocks are 94% of the file).
BenchFile& File()
{
    static BenchFile file(80);
    return file;
}

// A typical mix: 500 spikes/s over 16 channels, so half the bytes are continuous samples.
BenchFile& MixedFile()
{
    static BenchFile file(20);
    return file;
}

void SetMBps(benchmark::State& state, int64_t bytesPerIteration)
{
    state.SetBytesProcessed(state.iterations() * bytesPerIteration);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytesPerIteration) / 1048576.0,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

BenchFile& FileOf(const benchmark::State& state) { return state.range(1) == 0 ? File() : MixedFile(); }

void BM_PlainSequentialRead(benchmark::State& state)
{
    BenchFile& file = FileOf(state);
    if (!file.Ok()) {
        state.SkipWithError("could not write the benchmark file");
        return;
    }
    std::vector<char> buf(16u << 20);
    for (auto _ : state) {
        const int fd = ::open(file.Path().c_str(), O_RDONLY);
        int64_t total = 0;
        for (ssize_t r; (r = ::read(fd, buf.data(), buf.size())) > 0;)
            total += r;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    SetMBps(state, file.Size());
}

void BM_ZqxLoad(benchmark::State& state)
{
    BenchFile& file = FileOf(state);
    if (!file.Ok()) {
        state.SkipWithError("could not write the benchmark file");
        return;
    }
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    CVidarraApp app;
    app.m_readBufferMB = static_cast<int>(state.range(0));  // the File Import page's reading buffer
    {
        // One load first, untimed: "repeated" means after a load, even when a slow machine
        // makes a single iteration reach the minimum time.
        CVidarraDoc doc;
        if (!CLoaderZQX(&doc).Load(file.Path(), true, true, false)) {
            state.SkipWithError("load failed");
            return;
        }
    }
    for (auto _ : state) {
        CVidarraDoc doc;
        CLoaderZQX loader(&doc);
        if (!loader.Load(file.Path(), true, true, false) || !sink.shown.empty()) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(doc.GetChannelSlot(0)->m_timestamps.data());
    }
    SetMBps(state, file.Size());
}

// The block walk alone, without filling the document.
void BM_ZqxBlockWalk(benchmark::State& state)
{
    BenchFile& file = FileOf(state);
    const size_t buffer = ZqxBlockReader::BufferSize(static_cast<int>(state.range(0)), file.Size());
    for (auto _ : state) {
        ZqxBlockReader reader;
        if (!reader.Open(file.Path(), static_cast<int64_t>(file.DataStart()), buffer)) {
            state.SkipWithError("cannot open the benchmark file");
            break;
        }
        ZqxBlockWalk walk(reader, static_cast<int64_t>(file.DataStart()), file.Size());
        ZqxBlock b;
        int64_t blocks = 0;
        while (walk.Next(b) == ZqxWalkStatus::Block)
            ++blocks;
        benchmark::DoNotOptimize(blocks);
    }
    SetMBps(state, file.Size());
}

// Bytes of the spike arrays and markers a load of the file fills.
int64_t ResultBytes(const std::string& path)
{
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    CVidarraApp app;
    CVidarraDoc doc;
    CLoaderZQX loader(&doc);
    if (!loader.Load(path, true, true, false))
        return 0;
    int64_t bytes = 0;
    for (int i = 0; i < CVidarraDoc::MaxChannels; ++i) {
        const CChannel* c = doc.GetChannelSlot(i);
        bytes +=
            static_cast<int64_t>(c->m_timestamps.size() * 8 + c->m_units.size() * 2 + c->m_valid.size() / 8 +
                                 c->m_fragmentStarts.size() * 8 + c->m_fragmentFirstSamples.size() * 4);
    }
    for (int i = 0; i < doc.GetMarkerCount(); ++i)
        bytes += static_cast<int64_t>(doc.GetMarker(i)->m_startTimes.size() * 8 +
                                      doc.GetMarker(i)->m_values1.size() * 2);
    return bytes;
}

// Filling fresh memory of the loaded result's size: what a load pays however it reads.
void BM_FillResult(benchmark::State& state)
{
    BenchFile& file = FileOf(state);
    static int64_t bytes[2] = {-1, -1};
    int64_t& n = bytes[state.range(1)];
    if (n < 0)
        n = ResultBytes(file.Path());
    for (auto _ : state)
        benchtable::FillFresh(static_cast<size_t>(n));
    SetMBps(state, n);
}

const CMarker& StrobeWords()
{
    static const CMarker strobe = [] {
        constexpr size_t kWords = 10'000'000;
        CMarker m("Strobed", MT_SCALAR);
        m.m_startTimes.reserve(kWords);
        m.m_values1.reserve(kWords);
        // Three-LED frames of six words, one frame every 1333 ticks.
        const uint16_t codes[6] = {0x5400, 0x5800, 0x5C00, 0x6000, 0x6400, 0x6800};
        for (size_t i = 0; i < kWords; ++i) {
            const int64_t frame = static_cast<int64_t>(i / 6);
            m.m_startTimes.push_back(frame * 1333 + static_cast<int64_t>(i % 6));
            m.m_values1.push_back(
                static_cast<int16_t>(codes[i % 6] | ((frame + static_cast<int64_t>(i)) % 1000 + 1)));
        }
        return m;
    }();
    return strobe;
}

// The same decoding into markers that keep their memory from one run to the next: the
// decoder's own speed, without the price of fresh memory.
void BM_DecodeTrackingWordsKept(benchmark::State& state)
{
    const CMarker& strobe = StrobeWords();
    const size_t kWords = strobe.m_startTimes.size();
    CMarker p1("Position 1", MT_COORDINATES), p2("Position 2", MT_COORDINATES),
        p3("Position 3", MT_COORDINATES);
    for (auto _ : state) {
        for (CMarker* p : {&p1, &p2, &p3}) {
            p->m_startTimes.clear();
            p->m_values1.clear();
            p->m_values2.clear();
        }
        CVTDataProcessor processor;
        processor.ProcessStrobes(&strobe, nullptr, nullptr, &p1, &p2, &p3, false);
        benchmark::DoNotOptimize(p3.m_startTimes.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWords));
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(kWords), benchmark::Counter::kIsIterationInvariantRate);
}

// Filling fresh memory of the decoded markers' size: what decoding into new markers pays.
void BM_FillStrobeResult(benchmark::State& state)
{
    CMarker p1("Position 1", MT_COORDINATES), p2("Position 2", MT_COORDINATES),
        p3("Position 3", MT_COORDINATES);
    CVTDataProcessor processor;
    processor.ProcessStrobes(&StrobeWords(), nullptr, nullptr, &p1, &p2, &p3, false);
    size_t bytes = 0;
    for (const CMarker* p : {&p1, &p2, &p3})
        bytes += p->m_startTimes.size() * 8 + p->m_values1.size() * 2 + p->m_values2.size() * 2;
    for (auto _ : state)
        benchtable::FillFresh(bytes);
    SetMBps(state, static_cast<int64_t>(bytes));
}

void BM_DecodeTrackingWords(benchmark::State& state)
{
    const CMarker& strobe = StrobeWords();
    const size_t kWords = strobe.m_startTimes.size();
    for (auto _ : state) {
        CMarker p1("Position 1", MT_COORDINATES), p2("Position 2", MT_COORDINATES),
            p3("Position 3", MT_COORDINATES);
        CVTDataProcessor processor;
        processor.ProcessStrobes(&strobe, nullptr, nullptr, &p1, &p2, &p3, false);
        benchmark::DoNotOptimize(p3.m_startTimes.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWords));
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(kWords), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Arguments: reading buffer in MB (the File Import setting, 16 by default), file (0 spike-dense, 1 mixed).
BENCHMARK(BM_PlainSequentialRead)->Args({16, 0})->Args({16, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZqxLoad)
    ->Args({16, 0})
    ->Args({1, 0})
    ->Args({16, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ZqxBlockWalk)
    ->Args({16, 0})
    ->Args({1, 0})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FillResult)->Args({16, 0})->Args({16, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTrackingWords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTrackingWordsKept)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillStrobeResult)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

void Rows(const benchtable::Reporter& r)
{
    const char* names[2] = {"spike-dense", "mixed"};
    for (int f = 0; f < 2; ++f) {
        const std::string args = "/16/" + std::to_string(f) + "/real_time";
        const double load = r.Ms("BM_ZqxLoad" + args);
        const double read = r.Ms("BM_PlainSequentialRead" + args);
        const double fill = r.Ms("BM_FillResult" + args);
        const std::string op = std::string("ZQX load, 520 MB ") + names[f] + ", repeated";
        benchtable::TimeRow(op.c_str(), load, read, "plain read", 0.5, ">= 0.5 x read");
        benchtable::TimeRow(op.c_str(), load, read + fill, "read + fill", 0.5, ">= 0.5 x (read + fill)");
        // The walk over the block headers alone, filling nothing: what bounds the load. Each
        // header's place follows from the one before it, so the walk is one chain of loads.
        const double walk = r.Ms("BM_ZqxBlockWalk" + args);
        if (walk > 0 && read > 0) {
            const std::string bound = std::string("ZQX block walk alone, 520 MB ") + names[f] + ", repeated";
            benchtable::Row(bound.c_str(), benchtable::Ms(walk), "plain read " + benchtable::Ms(read),
                            read / walk, "report (bounds the load)", true);
        }
    }
    const double ms = r.Ms("BM_DecodeTrackingWords/real_time");
    const double kept = r.Ms("BM_DecodeTrackingWordsKept/real_time");
    if (ms > 0 && kept > 0) {
        const double words = static_cast<double>(StrobeWords().m_startTimes.size());
        const double rate = words / ms / 1e3;  // M words/s
        char figure[64], limit[64];
        std::snprintf(figure, sizeof figure, "%.0f M words/s", rate);
        std::snprintf(limit, sizeof limit, "memory kept %.0f M words/s", words / kept / 1e3);
        benchtable::Row("strobe decoding (tracking words)", figure, limit, kept / ms, ">= 150 M words/s",
                        rate >= 150);
        benchtable::TimeRow("strobe decoding, 10 M words into new markers", ms,
                            kept + r.Ms("BM_FillStrobeResult/real_time"), "memory kept + fill", 0.5,
                            ">= 0.5 x (kept + fill)");
    }
}

// One measurement in this process: "load PATH", "read PATH" or "fill BYTES"; prints ms.
int Once(const std::string& what, const std::string& arg)
{
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    CVidarraApp app;
    auto doc = std::make_unique<CVidarraDoc>();
    return benchtable::MeasureOnce(
        what, arg, "load",
        [&doc](const std::string& path) { return CLoaderZQX(doc.get()).Load(path, true, true, false); },
        16u << 20);
}

// The load, the read and the fill of each file, each in a fresh process, the median of five.
void FreshRows()
{
    const char* names[2] = {"spike-dense", "mixed"};
    for (int f = 0; f < 2; ++f) {
        BenchFile& file = f == 0 ? File() : MixedFile();
        if (!file.Ok())
            continue;
        const std::string path = "'" + file.Path() + "'";
        const double load = benchtable::MedianFresh("--once load " + path);
        const double read = benchtable::MedianFresh("--once read " + path);
        const double fill =
            benchtable::MedianFresh("--once fill " + std::to_string(ResultBytes(file.Path())));
        const std::string op = std::string("ZQX load, 520 MB ") + names[f] + ", fresh process";
        benchtable::TimeRow(op.c_str(), load, read, "plain read", 0.5, ">= 0.5 x read");
        benchtable::TimeRow(op.c_str(), load, read + fill, "read + fill", 0.5, ">= 0.5 x (read + fill)");
    }
}

// Loads of the mixed file at four sizes spanning 100 x, each in a fresh process: time per MB
// and peak memory should stay flat.
void ScalingRows()
{
    for (uint64_t mb : {5, 50, 150, 500}) {
        BenchFile file(20, mb << 20);
        if (!file.Ok())
            continue;
        double load = 1e300;
        double peak = 0;
        for (int i = 0; i < 3; ++i) {
            const std::vector<double> v = benchtable::RunFreshNumbers("--once load '" + file.Path() + "'");
            if (v.size() == 2 && v[0] < load) {
                load = v[0];
                peak = v[1];
            }
        }
        char op[64];
        std::snprintf(op, sizeof op, "ZQX load, mixed, %d MB", static_cast<int>(mb));
        if (load < 1e300)
            benchtable::ScaleRow(op, static_cast<double>(file.Size()) / 1e6, load, peak);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    platform::KeepFreedMemoryForReuse();  // as the program does at start
    if (argc == 4 && std::string(argv[1]) == "--once")
        return Once(argv[2], argv[3]);
    if (argc == 2 && std::string(argv[1]) == "--fresh") {
        FreshRows();
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--scaling") {
        ScalingRows();
        return 0;
    }
    return benchtable::Main(argc, argv, Rows);
}
