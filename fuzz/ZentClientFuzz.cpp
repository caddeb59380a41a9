// The client library over whatever the server's maps hold: a stand-in server in this process
// publishes the input as its data and parameter maps, the library connects through its real
// road (registry, socket, shm), then every reader polls while the live count moves and every
// getter runs. Nothing may read outside a map or write outside a caller's buffer.
//
// Input: flags (1 byte: bit 0 pads the parameter map to its full size, bits 1-3 pick the
// readers' buffer size), three int32 LE counts written before each poll, the uint32 LE size of
// the data map, the data map, then the parameter map.
#include "client/ZentClient.h"
#include "fuzz/FuzzSupport.h"
#include "platform/AcqServerLink.h"
#include "platform/AcqServerStandin.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint8_t kCanary = 0xA5;
constexpr size_t kGuard = 64;

void QuietSink(const char*, const char*) { }

void Setup()
{
    static const bool done = [] {
        const std::string& folder = fuzzsupport::ProcessFolder();
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        ::setenv("ZENT_REGISTRY_ROOT", (folder + "reg").c_str(), 1);
        ::setenv("ZENT_SHM_PREFIX", ("zfuzz" + std::to_string(::getpid()) + "-").c_str(), 1);
        ZentClient_SetMessageSink(QuietSink);
        return true;
    }();
    (void)done;
}

// A buffer of slots with a guard on each side that must stay untouched.
struct Guarded {
    explicit Guarded(size_t bytes) : data(bytes + 2 * kGuard, kCanary) { }
    uint8_t* slots() { return data.data() + kGuard; }
    bool intact(size_t used) const
    {
        for (size_t k = 0; k < kGuard; ++k)
            if (data[k] != kCanary || data[data.size() - 1 - k] != kCanary)
                return false;
        (void)used;
        return true;
    }
    std::vector<uint8_t> data;
};

int32_t Le32(const uint8_t* p) { return platform::acq::LoadLE32(p); }

void PollAll(int32_t capacity)
{
    const auto cap = static_cast<size_t>(capacity);
    {
        Guarded g(cap * 16);
        int32_t n = capacity;
        ZT_GetTimeStampStructures(&n, reinterpret_cast<ZT_TimeStampStructure*>(g.slots()));
        FUZZ_CHECK(n >= 0 && n <= capacity);
        FUZZ_CHECK(g.intact(cap * 16));
    }
    {
        Guarded g(cap * 128);
        int32_t n = capacity, count = 0, skipped = 0, p56 = 0, p60 = 0;
        ZT_GetWaveFormStructuresEx2(&n, reinterpret_cast<ZT_WaveFormStructure*>(g.slots()), &count, &skipped,
                                    &p56, &p60);
        FUZZ_CHECK(n >= 0 && n <= capacity);
        FUZZ_CHECK(skipped >= 0);
        FUZZ_CHECK(g.intact(cap * 128));
    }
    {
        Guarded g(cap * 256);
        int32_t n = capacity, count = 0, skipped = 0;
        ZT_GetLongWaveFormStructures(&n, reinterpret_cast<ZT_LongWaveFormStructure*>(g.slots()), &count,
                                     &skipped);
        FUZZ_CHECK(n >= 0 && n <= capacity);
        FUZZ_CHECK(g.intact(cap * 256));
    }
    {
        std::vector<int16_t> type(cap + 1), channel(cap + 1), unit(cap + 1);
        std::vector<int32_t> ts(cap + 1);
        int32_t n = capacity;
        ZT_GetTimeStampArrays(&n, type.data(), channel.data(), unit.data(), ts.data());
        FUZZ_CHECK(n >= 0 && n <= capacity);
    }
}

void GetAll()
{
    std::array<int32_t, 256> a {}, b {};
    int32_t x = 0, y = 0, z = 0, w = 0, v = 0;
    for (auto get : {ZT_GetSIG, ZT_GetGain, ZT_GetFilter, ZT_GetThreshold, ZT_GetMethod, ZT_GetNumUnits,
                     ZT_GetNPointsSort})
        get(a.data());
    char name[32];
    for (int32_t i : {-1, 0, 1, 128, 129, 255, 256, 512, 513}) {
        ZT_GetName(i, name);
        ZT_GetEventName(i, name);
        ZT_GetSlowChanName(i, name);
    }
    ZT_GetGlobalParsEx(&x, &y, &z, &w, &v);
    ZT_GetNIDAQChannelBlocks(&x, &y, &z, &w);
    ZT_GetSlowInfo(&x, a.data(), b.data());
    ZT_GetSlowInfo64(&x, a.data(), b.data());
    std::array<int32_t, 4> freqs {};
    ZT_GetSlowInfo256(freqs.data(), a.data(), b.data());
    ZT_GetNIDAQCardSlow4(freqs.data());
    (void)ZT_GetNIDAQNumChannels();
    (void)ZT_IsLongWaveMode();
    (void)ZT_IsNidaqServer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (size < 17)
        return 0;
    const uint8_t flags = data[0];
    const int32_t written[3] = {Le32(data + 1), Le32(data + 5), Le32(data + 9)};
    size_t dataSize = static_cast<uint32_t>(Le32(data + 13));
    data += 17;
    size -= 17;
    if (dataSize > size)
        dataSize = size;
    std::vector<uint8_t> dataMap(data, data + dataSize);
    std::vector<uint8_t> parsMap(data + dataSize, data + size);
    if ((flags & 1) && parsMap.size() < platform::acq::kParsMapSize)
        parsMap.resize(platform::acq::kParsMapSize, 0);
    if (dataMap.empty() || parsMap.empty())
        return 0;  // a zero-sized shm object has no view to give
    const int32_t capacity = ((flags >> 1) & 7) * 3;

    platform::AcqServerStandin server;
    server.SetDataMapBytes(std::move(dataMap));
    server.SetParsMapBytes(std::move(parsMap));
    std::string error;
    if (!server.Start(&error))
        fuzzsupport::Fail(error.c_str(), __FILE__, __LINE__);
    server.StartThread();
    while (!server.Published())
        std::this_thread::sleep_for(std::chrono::microseconds(100));

    (void)ZT_InitClientEx3(0, 0, 1);
    for (int32_t w : written) {
        server.SetHeaderInt(platform::acq::kWrittenAt, w);
        PollAll(capacity);
    }
    GetAll();
    ZT_InitDataTransfer();
    PollAll(capacity);
    ZT_CloseClient();
    server.Stop();
    return 0;
}
