// Cost of the client's ring reads against a stand-in server in this process: a poll that finds
// nothing new and a read of 64 new records, beside plain preads of the same bytes of the same map.
#include "bench/BenchTable.h"
#include "client/ZentClient.h"
#include "platform/AcqServerLink.h"
#include "platform/AcqServerStandin.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace platform::acq;

constexpr int kRecords = 64;
constexpr int32_t kRecordSize = 128;

void Quiet(const char*, const char*) { }

// A private runtime folder, key store and shm prefix; a server publishing its window; a client
// connected to it.
class Connection {
public:
    Connection()
    {
        char pattern[] = "/tmp/zc-bench-XXXXXX";
        if (const char* dir = ::mkdtemp(pattern))
            m_folder = std::string(dir) + "/";
        ::setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
        ::setenv("ZENT_REGISTRY_ROOT", (m_folder + "reg").c_str(), 1);
        ::setenv("ZENT_SHM_PREFIX", ("zcb" + std::to_string(::getpid()) + "-").c_str(), 1);
        ZentClient_SetMessageSink(Quiet);
        platform::StandinOptions options;
        options.path = "/bin/false";  // never started: the server is already there
        server = std::make_unique<platform::AcqServerStandin>(options);
        server->SetDataLayout(kRecordSize, 65536);
        std::string error;
        if (!server->Start(&error))
            return;
        server->StartThread();
        for (int i = 0; i < 500 && !server->Published(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        connected = ZT_InitClientEx3(0, 0, 0) == 1;
        map = ::shm_open(ShmName(kDataMapBase).c_str(), O_RDONLY | O_CLOEXEC, 0);
    }
    ~Connection()
    {
        if (map >= 0)
            ::close(map);
        ZT_CloseClient();
        server.reset();
        ZentClient_SetMessageSink(nullptr);
        std::error_code ec;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ec);
    }

    std::unique_ptr<platform::AcqServerStandin> server;
    bool connected = false;
    int map = -1;

private:
    std::string m_folder;
};

void BM_PollNothingNew(benchmark::State& state)
{
    Connection c;
    if (!c.connected) {
        state.SkipWithError("no connection");
        return;
    }
    ZT_TimeStampStructure buf[kRecords];
    for (auto _ : state) {
        int32_t n = kRecords;
        ZT_GetTimeStampStructures(&n, buf);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PollNothingNew)->UseRealTime();

// The count the poll reads, with one plain pread.
void BM_PlainPreadOfTheCount(benchmark::State& state)
{
    Connection c;
    if (!c.connected || c.map < 0) {
        state.SkipWithError("no connection");
        return;
    }
    int32_t written = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::pread(c.map, &written, sizeof written, kWrittenAt));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainPreadOfTheCount)->UseRealTime();

void BM_Read64Records(benchmark::State& state)
{
    Connection c;
    if (!c.connected) {
        state.SkipWithError("no connection");
        return;
    }
    ZT_WaveFormStructure buf[kRecords];
    int32_t written = 0;
    for (auto _ : state) {
        written += kRecords;
        c.server->SetRecordsWritten(written);
        int32_t n = kRecords;
        ZT_GetWaveFormStructures(&n, buf);
        if (n != kRecords) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_Read64Records)->UseRealTime();

// The same count and 64 records' bytes, with plain preads.
void BM_PlainPreadOf64Records(benchmark::State& state)
{
    Connection c;
    if (!c.connected || c.map < 0) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<uint8_t> bytes(kRecords * kRecordSize);
    int32_t written = 0, slot = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::pread(c.map, &written, sizeof written, kWrittenAt));
        benchmark::DoNotOptimize(
            ::pread(c.map, bytes.data(), bytes.size(), 64 + static_cast<off_t>(slot) * kRecordSize));
        slot = (slot + kRecords) % 65536;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainPreadOf64Records)->UseRealTime();

double PerSecond(double ms) { return ms > 0 ? 1000.0 / ms : 0; }

}  // namespace

int main(int argc, char** argv)
{
    return benchtable::Main(argc, argv, [](const benchtable::Reporter& r) {
        // The poll makes two system calls (the map's size, the count) where the limit makes one;
        // the read four (size, count, records, the count again) where the limit makes two, and
        // copies the records twice: a third of the limit's rate is the aim of each.
        const double poll = PerSecond(r.Ms("BM_PollNothingNew/real_time"));
        const double pollLimit = PerSecond(r.Ms("BM_PlainPreadOfTheCount/real_time"));
        benchtable::RateRow("ZentClient poll, nothing new", poll, pollLimit, "calls/s",
                            "plain pread of the count", ">= 0.33", poll >= pollLimit / 3);
        const double read = PerSecond(r.Ms("BM_Read64Records/real_time"));
        const double readLimit = PerSecond(r.Ms("BM_PlainPreadOf64Records/real_time"));
        benchtable::RateRow("ZentClient read of 64 records", read, readLimit, "calls/s",
                            "plain pread of the count and the records", ">= 0.33", read >= readLimit / 3);
    });
}
