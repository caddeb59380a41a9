// Writing and reading back 1,000,000 data records, next to a plain
// sequential write and read of a file of the same size in the same run.
#include "bench/BenchTable.h"
#include "records/DataFileReader.h"
#include "records/KDPFileWriter.h"
#include "records/OutputFileGuard.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times the record library against raw system calls that move the same number of bytes.
// WriteContainer makes the file for the writer benchmark and also, before their timed loops, for
// both read benchmarks, so the read pair does not depend on the write pair having run. The files
// share one temporary folder, made at the first call of Folder and removed at the end of main.
// ContainerBytes sizes the plain write and the throughput figures, so it has to change together
// with the records WriteContainer writes.
constexpr int kRecords = 1000000;
constexpr uint16_t kWords = 12;  // 24 payload bytes: 48-byte records, 48 MB in all

std::string Folder()
{
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/records-bench-XXXXXX";
        std::vector<char> name(templ.begin(), templ.end());
        // mkdtemp replaces the X's in place and needs a writable, terminated string; the range
        // copy above leaves the terminator out.
        name.push_back('\0');
        return std::string(mkdtemp(name.data())) + "/";
    }();
    return folder;
}

// The three opening records take 16 bytes each and the data records 48, so the total is 48 +
// 1,000,000 * 48 = 48,000,048 bytes.
uint64_t ContainerBytes() { return 16u * 3 + uint64_t {kRecords} * KDPRecordSize(kWords); }

bool WriteContainer(const std::string& path)
{
    OutputFileGuard guard;
    if (!guard.Open(path))
        return false;
    KDPFileWriter w;
    w.WriteVersion(guard.Stream());
    w.WriteStateDumpMarker(guard.Stream(), true);
    w.WriteRecordingStartStop(guard.Stream(), true, 0);
    // One buffer of 24 bytes serves all the data records: type and source are set once, and the
    // loop changes only the first eight payload bytes.
    KDPRecordBuffer buffer(2 * kWords);
    buffer.Header().SetType(KDP_DigitalLong);
    buffer.Header().SetSource(1);
    for (int i = 0; i < kRecords; ++i) {
        bytecodec::Store<int64_t>(buffer.Payload(), i);
        w.WriteHeader(guard.Stream(), buffer.Header());
        w.WritePayload(guard.Stream(), buffer.Payload(), 2 * kWords);
    }
    return guard.Close();
}

void BM_RecordWriter(benchmark::State& state)
{
    const std::string path = Folder() + "records.vkj";
    for (auto _ : state)
        if (!WriteContainer(path))
            state.SkipWithError("write failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ContainerBytes()));
}

void BM_PlainWrite(benchmark::State& state)
{
    const std::string path = Folder() + "plain.bin";
    std::vector<uint8_t> chunk(64 * 1024, 0x5A);
    for (auto _ : state) {
        // Opening, truncating, syncing and closing are all inside the timed loop, so the figure
        // covers more than the copy into the page cache.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        uint64_t left = ContainerBytes();
        while (left) {
            // The last piece is shorter: 732 full chunks make 47,972,352 bytes, which leaves
            // 27,696.
            size_t n = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
            if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n))
                break;
            left -= n;
        }
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ContainerBytes()));
}

void BM_RecordReader(benchmark::State& state)
{
    const std::string path = Folder() + "records.vkj";
    // Written ahead of the loop, so it is not timed; the plain read prepares its file the same
    // way, which leaves both readers with a freshly written file.
    if (!WriteContainer(path))
        state.SkipWithError("write failed");
    for (auto _ : state) {
        ZT2FileReader reader(path, 8192);
        int64_t sum = 0, count = 0;
        while (KDPRecordView r = reader.ReadNext()) {
            // Only the data records carry the counter that WriteContainer stored, so the opening
            // records add 0; summing makes the loop really load each payload.
            sum += r.Type() == KDP_DigitalLong ? bytecodec::Load<int64_t>(r.Payload()) : 0;
            ++count;
        }
        benchmark::DoNotOptimize(sum);
        // The 3 are the version, state dump and start records written ahead of the data, so a
        // complete read counts 1,000,003.
        if (count != kRecords + 3)
            state.SkipWithError("record count differs");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ContainerBytes()));
}

void BM_PlainRead(benchmark::State& state)
{
    const std::string path = Folder() + "records.vkj";
    if (!WriteContainer(path))
        state.SkipWithError("write failed");
    std::vector<uint8_t> chunk(64 * 1024);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        uint64_t offset = 0, sum = 0;
        ssize_t n;
        // pread takes its position from offset, which grows by what was really read, so short
        // reads are handled; 0 at the end of the file or -1 on an error ends the loop.
        while ((n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(offset))) > 0) {
            sum += chunk[0];
            offset += static_cast<uint64_t>(n);
        }
        benchmark::DoNotOptimize(sum);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ContainerBytes()));
}

}  // namespace

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordReader)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    const int rc = benchtable::Main(argc, argv, [](const benchtable::Reporter& r) {
        benchtable::TimeRow("record library write, 1 M records", r.Ms("BM_RecordWriter/real_time"),
                            r.Ms("BM_PlainWrite/real_time"), "plain write", 0.5, ">= 0.5");
        benchtable::TimeRow("record library read, 1 M records", r.Ms("BM_RecordReader/real_time"),
                            r.Ms("BM_PlainRead/real_time"), "plain read", 0.5, ">= 0.5");
    });
    // rmdir removes only an empty folder, so both files go first. If a filter left out every
    // benchmark, this call creates the folder just for it to be removed again.
    std::string folder = Folder();
    ::unlink((folder + "records.vkj").c_str());
    ::unlink((folder + "plain.bin").c_str());
    ::rmdir(folder.c_str());
    return rc;
}
