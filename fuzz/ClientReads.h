#pragma once
// What the client targets feed the client library and how they read it back: the input split
// into the server's two maps and the counts the server writes, then every reader polled with
// guarded buffers and every getter called. Nothing may read outside a map or write outside a
// caller's buffer.
//
// Input: flags (1 byte: bit 0 pads the parameter map to its full size, bits 1-3 pick the
// readers' buffer size), three int32 LE counts written before each poll, the uint32 LE size of
// the data map, the data map, then the parameter map.
#include "client/ZentClient.h"
#include "fuzz/FuzzSupport.h"
#include "platform/AcqServerLink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace fuzzsupport {

// Once per process: the runtime folder, key store and shm names of this process, and no boxes.
inline void SetUpClientProcess()
{
    static const bool done = [] {
        const std::string& folder = ProcessFolder();
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        ::setenv("ZENT_REGISTRY_ROOT", (folder + "reg").c_str(), 1);
        ::setenv("ZENT_SHM_PREFIX", ("zfuzz" + std::to_string(::getpid()) + "-").c_str(), 1);
        ZentClient_SetMessageSink([](const char*, const char*) { });
        // The lock files the server and the library make beside the maps go with the process.
        std::atexit([] {
            ::shm_unlink(platform::acq::ShmName(platform::acq::kServerLockBase).c_str());
            ::shm_unlink(platform::acq::ShmName(platform::acq::kStartLockBase).c_str());
        });
        return true;
    }();
    (void)done;
}

struct ClientInput {
    int32_t written[3] = {};
    // The maps' bytes in the input; the parameter map may be longer, padded with zeros.
    const uint8_t* dataMap = nullptr;
    size_t dataSize = 0;
    const uint8_t* parsMap = nullptr;
    size_t parsBytes = 0;
    size_t parsSize = 0;
    int32_t capacity = 0;  // slots of the readers' buffers
};

// False for an input that gives no map to view (too short, or a map of no bytes).
inline bool ParseClientInput(const uint8_t* data, size_t size, ClientInput& in)
{
    if (size < 17)
        return false;
    const uint8_t flags = data[0];
    for (int k = 0; k < 3; ++k)
        in.written[k] = platform::acq::LoadLE32(data + 1 + 4 * k);
    size_t dataSize = static_cast<uint32_t>(platform::acq::LoadLE32(data + 13));
    data += 17;
    size -= 17;
    if (dataSize > size)
        dataSize = size;
    in.dataMap = data;
    in.dataSize = dataSize;
    in.parsMap = data + dataSize;
    in.parsBytes = size - dataSize;
    in.parsSize = in.parsBytes;
    if ((flags & 1) && in.parsSize < platform::acq::kParsMapSize)
        in.parsSize = platform::acq::kParsMapSize;
    in.capacity = ((flags >> 1) & 7) * 3;
    // A zero-sized shm object has no view to give.
    return in.dataSize > 0 && in.parsSize > 0;
}

namespace clientreads {

constexpr uint8_t kCanary = 0xA5;
constexpr size_t kGuard = 64;

// A buffer of slots with a guard on each side that must stay untouched.
struct Guarded {
    explicit Guarded(size_t bytes) : data(bytes + 2 * kGuard, kCanary) { }
    uint8_t* slots() { return data.data() + kGuard; }
    bool intact() const
    {
        for (size_t k = 0; k < kGuard; ++k)
            if (data[k] != kCanary || data[data.size() - 1 - k] != kCanary)
                return false;
        return true;
    }
    std::vector<uint8_t> data;
};

}  // namespace clientreads

// Every reader once, with buffers of capacity slots.
inline void PollAllReaders(int32_t capacity)
{
    using clientreads::Guarded;
    const auto cap = static_cast<size_t>(capacity);
    {
        Guarded g(cap * 16);
        int32_t n = capacity;
        ZT_GetTimeStampStructures(&n, reinterpret_cast<ZT_TimeStampStructure*>(g.slots()));
        FUZZ_CHECK(n >= 0 && n <= capacity);
        FUZZ_CHECK(g.intact());
    }
    {
        Guarded g(cap * 128);
        int32_t n = capacity, count = 0, skipped = 0, p56 = 0, p60 = 0;
        ZT_GetWaveFormStructuresEx2(&n, reinterpret_cast<ZT_WaveFormStructure*>(g.slots()), &count, &skipped,
                                    &p56, &p60);
        FUZZ_CHECK(n >= 0 && n <= capacity);
        FUZZ_CHECK(skipped >= 0);
        FUZZ_CHECK(g.intact());
    }
    {
        Guarded g(cap * 256);
        int32_t n = capacity, count = 0, skipped = 0;
        ZT_GetLongWaveFormStructures(&n, reinterpret_cast<ZT_LongWaveFormStructure*>(g.slots()), &count,
                                     &skipped);
        FUZZ_CHECK(n >= 0 && n <= capacity);
        FUZZ_CHECK(g.intact());
    }
    {
        std::vector<int16_t> type(cap + 1), channel(cap + 1), unit(cap + 1);
        std::vector<int32_t> ts(cap + 1);
        int32_t n = capacity;
        ZT_GetTimeStampArrays(&n, type.data(), channel.data(), unit.data(), ts.data());
        FUZZ_CHECK(n >= 0 && n <= capacity);
    }
}

// Every getter of the parameter map, with indices on and past each table's edges.
inline void CallAllGetters()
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

}  // namespace fuzzsupport
