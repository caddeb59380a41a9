// AVI/MJPEG reader: open and index, timestamp scan, frame decode (sequential
// and random) next to libjpeg-turbo decoding the very same frames from memory.
#include "bench/BenchTable.h"
#include "video/AviReader.h"
#include "video/writer/AviFixtureWriter.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Generates MJPEG recordings of kFrames frames each, on first use, and shares them between the
// benchmarks through function-local statics, so making them stays outside the timed loops. The
// layout the writer fills in says where frames and index lie; the copy without an index and the
// libjpeg-turbo baseline use it to reach the bytes without the reader. The table in main then sets
// both decode orders against that one baseline.
constexpr int kFrames = 3000;

// A generated recording kept for the whole run and removed at exit.
struct BenchFile {
    std::string folder;
    std::string path;
    avifixture::Layout layout;
    int width = 0;
    int height = 0;

    BenchFile(int w, int h) : width(w), height(h)
    {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vidarra-bench-avi-XXXXXX";
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // writable buffer.
        if (!mkdtemp(tmpl.data()))
            std::abort();
        folder = tmpl;
        path = folder + "/bench.avi";
        avifixture::Options o;
        o.width = w;
        o.height = h;
        o.frameCount = kFrames;
        o.quality = 90;
        o.oddFrameChunks = true;
        std::string error;
        if (!avifixture::WriteAviFixture(path, o, avifixture::CameraNoise(12345), &layout, &error)) {
            std::fprintf(stderr, "bench_avi: %s\n", error.c_str());
            std::abort();
        }
    }
    ~BenchFile()
    {
        // Takes no-index.avi along too, as that copy is made in the same folder. The error_code
        // overload reports a failed removal without throwing out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

BenchFile& Vga()
{
    static BenchFile file(640, 480);
    return file;
}

BenchFile& Small()
{
    static BenchFile file(64, 48);
    return file;
}

// Maps a benchmark's Arg to its recording: 0 is 640x480, any other value 64x48.
BenchFile& FileFor(int64_t which) { return which == 0 ? Vga() : Small(); }

void BM_OpenAndIndex(benchmark::State& state)
{
    BenchFile& f = Vga();
    AviReader reader;
    AviFileInfo info;
    for (auto _ : state) {
        if (reader.OpenAviFile(f.path, info) != 0)
            state.SkipWithError("open failed");
        reader.CloseAviFile();
    }
}
BENCHMARK(BM_OpenAndIndex)->Unit(benchmark::kMillisecond);

// A take whose program died before its index was written: the frames are found by walking the
// movi list, one chunk header at a time, like the timestamp scan reads them.
void BM_OpenWithoutIndex(benchmark::State& state)
{
    BenchFile& f = Vga();
    const std::string cut = f.folder + "/no-index.avi";
    std::error_code ec;
    // The library may call this function several times while it settles the iteration count, so
    // the copy must be allowed to replace the one from the call before.
    std::filesystem::copy_file(f.path, cut, std::filesystem::copy_options::overwrite_existing, ec);
    // Drops everything from the index onward; the bytes before it, headers included, stay as they
    // were written.
    std::filesystem::resize_file(cut, static_cast<uintmax_t>(f.layout.idx1Pos), ec);
    if (ec) {
        state.SkipWithError("no copy without its index");
        return;
    }
    AviReader reader;
    AviFileInfo info;
    for (auto _ : state) {
        // Success alone is not enough: the reader must also report a recovery and find all 3000
        // frames, or the time would belong to some other work.
        if (reader.OpenAviFile(cut, info) != 0 || !info.recovered || info.frameCount != kFrames)
            state.SkipWithError("open failed");
        reader.CloseAviFile();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OpenWithoutIndex)->Unit(benchmark::kMillisecond);

// Arg 0: 640x480 frames, arg 1: 64x48 frames; the scan reads chunk headers
// only, so the two should take about the same time.
void BM_TimestampScan(benchmark::State& state)
{
    BenchFile& f = FileFor(state.range(0));
    AviReader reader;
    AviFileInfo info;
    if (reader.OpenAviFile(f.path, info) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    // The scan gets a bare pointer, so the buffer needs one slot for each frame the open reported.
    std::vector<double> times(static_cast<size_t>(info.frameCount));
    for (auto _ : state) {
        if (reader.ReadFrameTimestamps(times.data()) != 0)
            state.SkipWithError("scan failed");
    }
    state.SetItemsProcessed(state.iterations() * info.frameCount);
    state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height));
}
BENCHMARK(BM_TimestampScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Shared by both decode benchmarks. The order must not be empty, because the index wraps modulo
// its size; opening the file and allocating the picture stay untimed.
void DecodeFrames(benchmark::State& state, const std::vector<int>& order)
{
    BenchFile& f = Vga();
    AviReader reader;
    AviFileInfo info;
    if (reader.OpenAviFile(f.path, info) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    size_t i = 0;
    for (auto _ : state) {
        if (reader.DecodeAviFrame(order[i], dib.data()) != 0)
            state.SkipWithError("decode failed");
        // Starts over when there are more iterations than frames: after entry 2999 comes (2999 +
        // 1) % 3000 = 0.
        i = (i + 1) % order.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeSequential(benchmark::State& state)
{
    std::vector<int> order(kFrames);
    for (int k = 0; k < kFrames; ++k)
        order[k] = k;
    DecodeFrames(state, order);
}
BENCHMARK(BM_DecodeSequential)->Unit(benchmark::kMicrosecond);

void BM_DecodeRandom(benchmark::State& state)
{
    std::vector<int> order(kFrames);
    for (int k = 0; k < kFrames; ++k)
        order[k] = k;
    // A shuffle visits each frame once per pass, so this decodes the same pictures as the
    // sequential run and only the order differs. The fixed seed repeats that order from run to
    // run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    DecodeFrames(state, order);
}
BENCHMARK(BM_DecodeRandom)->Unit(benchmark::kMicrosecond);

// libjpeg-turbo alone on the same frame bytes, already in memory, into the
// same bottom-up BGR layout: the rate the reader is measured against.
void BM_LibjpegTurboDecode(benchmark::State& state)
{
    BenchFile& f = Vga();
    std::FILE* in = std::fopen(f.path.c_str(), "rb");
    if (!in) {
        state.SkipWithError("cannot read the file");
        return;
    }
    std::vector<std::vector<uint8_t>> frames(kFrames);
    for (int k = 0; k < kFrames; ++k) {
        frames[k].resize(f.layout.frameSize[k]);
        // Skips the 8-byte RIFF chunk header, a four-byte id and a four-byte size, to land on the
        // JPEG data.
        if (fseeko(in, f.layout.framePos[k] + 8, SEEK_SET) != 0 ||
            std::fread(frames[k].data(), 1, frames[k].size(), in) != frames[k].size()) {
            std::fclose(in);
            state.SkipWithError("cannot read a frame");
            return;
        }
    }
    std::fclose(in);
    // Rounds a row up to a multiple of 4 bytes, as a DIB needs: width 640 gives 1923 & ~3 = 1920,
    // width 641 would give 1926 & ~3 = 1924.
    const int pitch = (3 * f.width + 3) & ~3;
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * f.height);
    tjhandle tj = tjInitDecompress();
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& jpeg = frames[i];
        int w = 0, h = 0, ss = 0, cs = 0;
        // The header call supplies the w and h that the decode uses, so it must come first. The
        // pixel buffer is sized from the recording's dimensions, which each frame has to match.
        if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &ss, &cs) != 0 ||
            tjDecompress2(tj, jpeg.data(), jpeg.size(), pixels.data(), w, pitch, h, TJPF_BGR,
                          TJFLAG_BOTTOMUP) != 0)
            state.SkipWithError(tjGetErrorStr2(tj));
        i = (i + 1) % frames.size();
    }
    tjDestroy(tj);
    state.SetItemsProcessed(state.iterations());
    // The size of the first frame only, not a mean.
    state.counters["frame_bytes"] = static_cast<double>(frames[0].size());
}
BENCHMARK(BM_LibjpegTurboDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchtable::Main(argc, argv, [](const benchtable::Reporter& r) {
        // Names must match the registered ones exactly; a benchmark that was filtered out yields 0
        // and TimeRow then prints no row.
        const double turbo = r.Ms("BM_LibjpegTurboDecode");
        // The ratio is turbo time over reader time: 2.0 ms against 2.4 ms gives 0.83 and meets the
        // aim, against 2.6 ms it gives 0.77 and does not.
        benchtable::TimeRow("AVI frame decode, sequential", r.Ms("BM_DecodeSequential"), turbo,
                            "libjpeg-turbo alone", 0.8, ">= 0.8");
        benchtable::TimeRow("AVI frame decode, random", r.Ms("BM_DecodeRandom"), turbo, "libjpeg-turbo alone",
                            0.8, ">= 0.8");
    });
}
