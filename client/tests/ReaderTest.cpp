#include "client/tests/ClientFixture.h"

#include "client/Client.h"

#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace clienttest {
namespace {

using platform::AcqServerStandin;
using ::testing::ElementsAre;

constexpr int64_t kOffset0 = 64;

// Appends records whose unit field is their number, so a delivered slot says which it is.
void AppendNumbered(AcqServerStandin& s, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        s.AppendRecord(4, 1000 + static_cast<uint64_t>(i), 257, static_cast<uint16_t>(i));
}

std::vector<int> Units(const std::vector<ZT_TimeStampStructure>& buf, int32_t n)
{
    std::vector<int> units;
    for (int32_t i = 0; i < n; ++i)
        units.push_back(static_cast<uint16_t>(buf[static_cast<size_t>(i)].unit));
    return units;
}

std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

TEST_F(ClientTest, AFrameArrivesByteForByteAndOnlyRecordsAfterTheConnection)
{
    auto& s = StartServer();
    s.AppendFrame(5000, {0x4001});  // before the connection: never delivered
    ASSERT_EQ(ZT_InitClientEx3(0, 0, 9), 1);
    const uint64_t ts = (uint64_t {0x7A} << 32) | 0x89ABCDEFu;
    s.AppendFrame(ts, {0x4123, 0x4456, 0xD0FF});

    std::vector<ZT_TimeStampStructure> buf(8);
    int32_t n = 8;
    ZT_GetTimeStampStructures(&n, buf.data());
    ASSERT_EQ(n, 3);
    const std::vector<uint8_t> map = ShmBytes(platform::acq::kDataMapBase);
    ASSERT_GE(map.size(), static_cast<size_t>(kOffset0 + 4 * 128));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* record = map.data() + kOffset0 + (1 + i) * 128;
        EXPECT_EQ(std::memcmp(&buf[static_cast<size_t>(i)], record, 16), 0);
    }
    // The fields as the server wrote them.
    EXPECT_EQ(buf[0].type, 4);
    EXPECT_EQ(buf[0].tsHigh, 0x7A);
    EXPECT_EQ(buf[0].ts, 0x89ABCDEFu);
    EXPECT_EQ(buf[2].ts, 0x89ABCDF1u);
    EXPECT_EQ(buf[1].channel, 257);
    EXPECT_EQ(static_cast<uint16_t>(buf[2].unit), 0xD0FF);

    n = 8;
    ZT_GetTimeStampStructures(&n, buf.data());
    EXPECT_EQ(n, 0);
}

// The reader's rule over the ring: how many records arrive, which, and how many were lost.
TEST_F(ClientTest, ReadersDeliverTheNewestRecordsInOrderAndCountTheLost)
{
    struct Case {
        const char* what;
        int ringCapacity;
        int pending;
        int32_t buffer;
        std::vector<int> units;  // of the delivered records
        int32_t skipped;
    };
    const Case cases[] = {
        {"all fit", 64, 5, 10, Range(0, 5), 0},
        {"buffer short: newest 40 of 100", 256, 100, 40, Range(60, 100), 60},
        {"buffer of 0 drops everything", 256, 7, 0, {}, 7},
        {"negative buffer reads as 0", 256, 7, -3, {}, 7},
        {"ring wrapped once, all but the slots the server may be writing", 64, 64, 64, Range(16, 64), 16},
        {"ring overwritten, buffer larger: each record once", 64, 100, 200, Range(52, 100), 52},
        {"a ring no larger than the margin", 8, 8, 8, {}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connected([&](AcqServerStandin& s) { s.SetDataLayout(128, c.ringCapacity); });
        AppendNumbered(*server, 0, c.pending);
        std::vector<ZT_WaveFormStructure> buf(static_cast<size_t>(std::max(c.buffer, 1)));
        int32_t n = c.buffer, serverCount = -1, skipped = -1;
        ZT_GetWaveFormStructuresEx(&n, buf.data(), &serverCount, &skipped);
        std::vector<int> units;
        for (int32_t i = 0; i < n; ++i)
            units.push_back(buf[static_cast<size_t>(i)].bytes[10] |
                            (buf[static_cast<size_t>(i)].bytes[11] << 8));
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(serverCount, 0);  // records, not frames
        // Everything pending was passed.
        n = 4;
        ZT_GetWaveFormStructuresEx(&n, buf.data(), &serverCount, &skipped);
        EXPECT_EQ(n, 0);
        ZT_CloseClient();
        server.reset();
    }
}

TEST_F(ClientTest, AReaderThatFallsBehindLosesTheOldestAcrossSeveralPolls)
{
    auto& s = Connected([](AcqServerStandin& s) { s.SetDataLayout(16, 32); });
    std::vector<ZT_TimeStampStructure> buf(10);
    int next = 0;
    for (int poll = 0; poll < 5; ++poll) {
        AppendNumbered(s, next, 25);
        next += 25;
        int32_t n = 10;
        ZT_GetTimeStampStructures(&n, buf.data());
        EXPECT_EQ(Units(buf, n), Range(next - 10, next));
    }
}

TEST_F(ClientTest, ARestartedServerIsReadFromItsStartAndANegativeCountIsReported)
{
    auto& s = Connected();
    AppendNumbered(s, 0, 50);
    std::vector<ZT_TimeStampStructure> buf(100);
    int32_t n = 100;
    ZT_GetTimeStampStructures(&n, buf.data());
    ASSERT_EQ(n, 50);

    // The server started again and wrote 3 records: never a negative count.
    s.SetRecordsWritten(0);
    AppendNumbered(s, 0, 3);
    n = 100;
    ZT_GetTimeStampStructures(&n, buf.data());
    EXPECT_EQ(Units(buf, n), Range(0, 3));

    s.SetRecordsWritten(-5);
    n = 100;
    int32_t serverCount = 0, skipped = 77, p56 = 77, p60 = 77;
    ZT_GetWaveFormStructuresEx2(&n, reinterpret_cast<ZT_WaveFormStructure*>(buf.data()), &serverCount,
                                &skipped, &p56, &p60);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(skipped, 77);
    EXPECT_EQ(p56, 77);
    EXPECT_THAT(Messages(), ElementsAre("Incorrect WFNum: -5"));

    // The position survived the bad value.
    s.SetRecordsWritten(3);
    AppendNumbered(s, 3, 2);
    n = 100;
    ZT_GetTimeStampStructures(&n, buf.data());
    EXPECT_EQ(Units(buf, n), Range(3, 5));
}

TEST_F(ClientTest, InitDataTransferSkipsThePendingRecords)
{
    auto& s = Connected();
    AppendNumbered(s, 0, 10);
    const size_t mark = s.ReceivedCommands().size();
    ZT_InitDataTransfer();
    AppendNumbered(s, 10, 2);
    std::vector<ZT_TimeStampStructure> buf(100);
    int32_t n = 100;
    ZT_GetTimeStampStructures(&n, buf.data());
    EXPECT_EQ(Units(buf, n), Range(10, 12));
    const auto cmds = CommandsSince(mark);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].code, 17);
    EXPECT_EQ(IntAt(cmds[0].bytes, 4), 99);
}

TEST_F(ClientTest, InitDataTransferWithoutADataViewStillAsksForTheData)
{
    auto& s = StartServer([](AcqServerStandin& s) { s.SetHeaderInt(16, 0); });
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 8), 0);
    const size_t mark = s.ReceivedCommands().size();
    ZT_InitDataTransfer();
    const auto cmds = CommandsSince(mark);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].code, 17);
}

// How much of a record each slot gets, and that the rest of the slot stays as it was.
TEST_F(ClientTest, SlotsReceiveAtMostTheirSizeOfARecord)
{
    struct Case {
        int32_t recordSize;
        size_t waveBytes;
        size_t longBytes;
        int32_t longMode;
    };
    for (const Case& c :
         {Case {16, 16, 16, 0}, Case {100, 100, 100, 0}, Case {256, 128, 256, 1}, Case {300, 128, 256, 0}}) {
        SCOPED_TRACE(c.recordSize);
        Connected([&](AcqServerStandin& s) { s.SetDataLayout(c.recordSize, 64); });
        server->AppendRecord(4, 0x1122334455, 257, 0xABCD);
        server->AppendRecord(4, 0x1122334456, 257, 0xABCE);
        EXPECT_EQ(ZT_IsLongWaveMode(), c.longMode);

        // Everything the record holds past the head is zero, so mark the slots with 0xEE.
        ZT_WaveFormStructure wave[1];
        std::memset(wave, 0xEE, sizeof wave);
        int32_t n = 1;
        ZT_GetWaveFormStructures(&n, wave);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(wave[0].bytes[10], 0xCE);
        for (size_t k = 16; k < 128; ++k)
            ASSERT_EQ(wave[0].bytes[k], k < c.waveBytes ? 0 : 0xEE) << k;

        server->AppendRecord(4, 7, 257, 1);
        ZT_LongWaveFormStructure longSlot[1];
        std::memset(longSlot, 0xEE, sizeof longSlot);
        n = 1;
        int32_t serverCount = 0, skipped = 0;
        ZT_GetLongWaveFormStructures(&n, longSlot, &serverCount, &skipped);
        ASSERT_EQ(n, 1);
        for (size_t k = 16; k < 256; ++k)
            ASSERT_EQ(longSlot[0].bytes[k], k < c.longBytes ? 0 : 0xEE) << k;
        ZT_CloseClient();
        server.reset();
    }
}

TEST_F(ClientTest, ArraysSplitTheRecordsFields)
{
    auto& s = Connected();
    s.AppendRecord(-1, 0xFF00000010, 300, 0xFFFE);
    s.AppendRecord(4, 0x2A, 257, 0x4400);
    int16_t type[4], channel[4], unit[4];
    int32_t ts[4];
    int32_t n = 4;
    ZT_GetTimeStampArrays(&n, type, channel, unit, ts);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(type[0], -1);
    EXPECT_EQ(channel[0], 300);
    EXPECT_EQ(unit[0], -2);
    EXPECT_EQ(ts[0], 0x10);  // the upper 8 bits are dropped
    EXPECT_EQ(type[1], 4);
    EXPECT_EQ(unit[1], 0x4400);
}

TEST_F(ClientTest, ExReadersGiveTheFrameCounterAndTwoParameters)
{
    auto& s = Connected([](AcqServerStandin& s) {
        s.SetParamInt(56, 1234);
        s.SetParamInt(60, -9);
    });
    s.AppendFrame(100, {0x4001, 0x4402});
    s.AppendFrame(1500, {0x4003, 0x4404});
    ZT_WaveFormStructure buf[4];
    int32_t n = 4, serverCount = 0, skipped = -1, p56 = 0, p60 = 0;
    ZT_GetWaveFormStructuresEx2(&n, buf, &serverCount, &skipped, &p56, &p60);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(serverCount, 2);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(p56, 1234);
    EXPECT_EQ(p60, -9);

    ZT_TimeStampStructure ts[4];
    s.AppendFrame(3000, {0x4005});
    n = 4;
    p56 = p60 = 0;
    ZT_GetTimeStampStructuresEx(&n, ts, &p56, &p60);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(p56, 1234);
}

TEST_F(ClientTest, ParameterOutputsStayUntouchedWithoutAParameterView)
{
    platform::StandinOptions options;
    options.noPars = true;
    auto& s = StartServer({}, options);
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 3), 0);
    Messages().clear();
    s.AppendFrame(100, {0x4001, 0x4402});
    ZT_LongWaveFormStructure buf[2];
    int32_t n = 2, serverCount = 0, skipped = 0, p56 = 77, p60 = 78;
    ZT_GetLongWaveFormStructuresEx2(&n, buf, &serverCount, &skipped, &p56, &p60);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(p56, 77);
    EXPECT_EQ(p60, 78);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(ZT_IsLongWaveMode(), -1);
    EXPECT_THAT(Messages(), ElementsAre("Parameter buffer is not opened"));
}

}  // namespace
}  // namespace clienttest

namespace clienttest {
namespace {

void CutShm(const char* base, off_t size)
{
    const int fd = ::shm_open(platform::acq::ShmName(base).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

// A null buffer (or array) gives a count of 0 and keeps the pending records; a null count does
// nothing; the further outputs are each optional; a negative capacity drops what is pending as
// 0 does. Getters of single values fill those they are given; array getters need all arrays.
TEST_F(ClientTest, NullPointersAndANegativeCapacity)
{
    auto& s = Connected([](AcqServerStandin& server) {
        server.SetParamInt(0, 11);
        server.SetParamInt(28, 33);
        server.SetParamInt(48, 55);
    });
    AppendNumbered(s, 0, 3);
    std::vector<ZT_TimeStampStructure> buf(8);
    int32_t n = 8;
    ZT_GetTimeStampStructures(&n, nullptr);
    EXPECT_EQ(n, 0);
    int16_t type[8], channel[8];
    n = 8;
    ZT_GetTimeStampArrays(&n, type, channel, nullptr, nullptr);
    EXPECT_EQ(n, 0);
    ZT_GetTimeStampStructures(nullptr, buf.data());
    std::vector<ZT_WaveFormStructure> wave(8);
    n = 8;
    ZT_GetWaveFormStructuresEx2(&n, wave.data(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(n, 3);  // still all pending

    AppendNumbered(s, 3, 2);
    n = -5;
    ZT_GetTimeStampStructures(&n, buf.data());
    EXPECT_EQ(n, 0);
    AppendNumbered(s, 5, 1);
    n = 8;
    ZT_GetTimeStampStructures(&n, buf.data());
    EXPECT_EQ(Units(buf, n), Range(5, 6));  // the two before the negative capacity are gone

    int32_t a = -1, c = -1;
    ZT_GetGlobalPars(&a, nullptr, &c, nullptr);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(c, 33);
    int32_t freq = -1, second[16];
    ZT_GetSlowInfo(&freq, nullptr, second);
    EXPECT_EQ(freq, -1);
    EXPECT_TRUE(Messages().empty());
}

// Another process cuts one of the server's maps under a connected client. Touching a page past
// the new end would kill the caller (SIGBUS): instead the client tells the lost server once,
// and every reader and getter after it leaves its outputs as they were.
TEST_F(ClientTest, AMapCutUnderTheClientIsALostServerToldOnce)
{
    using platform::acq::kDataMapBase;
    using platform::acq::kParsMapBase;
    using platform::acq::kParsMapSize;
    const size_t ring = kOffset0 + 65536 * 128;
    const struct {
        const char* base;
        size_t cutTo;
        size_t needed;
    } cases[] = {
        {kDataMapBase, 0, ring},
        {kDataMapBase, 52, ring},
        {kDataMapBase, ring - 1, ring},
        {kParsMapBase, 0, kParsMapSize},
        {kParsMapBase, kParsMapSize - 1, kParsMapSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " cut to " + std::to_string(c.cutTo));
        Messages().clear();
        auto& s = Connected();
        s.AppendFrame(100, {0x4001, 0x4402});
        CutShm(c.base, static_cast<off_t>(c.cutTo));
        const std::string lost = "Lost the server: its shared memory " + platform::acq::ShmName(c.base) +
            " was cut to " + std::to_string(c.cutTo) + " bytes, short of the " + std::to_string(c.needed) +
            " the client reads. Connect again.";

        // The first call that touches the cut map finds it out.
        std::vector<ZT_TimeStampStructure> ts(8);
        int32_t n = 8, p56 = 77, p60 = 78, a = 77, b = 78, cc = 79, d = 80;
        if (c.base == kDataMapBase) {
            ZT_GetTimeStampStructures(&n, ts.data());
            EXPECT_EQ(n, 0);
        } else {
            ZT_GetGlobalPars(&a, &b, &cc, &d);
            EXPECT_EQ(std::vector<int32_t>({a, b, cc, d}), std::vector<int32_t>({77, 78, 79, 80}));
        }
        EXPECT_THAT(Messages(), ElementsAre(lost));

        // After it: nothing read, nothing more said, whatever is called.
        for (int round = 0; round < 2; ++round) {
            n = 8;
            ZT_GetTimeStampStructuresEx(&n, ts.data(), &p56, &p60);
            EXPECT_EQ(n, 0);
            EXPECT_EQ(p56, 77);
            std::vector<ZT_LongWaveFormStructure> wave(2);
            int32_t serverCount = 5, skipped = 6;
            n = 2;
            ZT_GetLongWaveFormStructuresEx2(&n, wave.data(), &serverCount, &skipped, &p56, &p60);
            EXPECT_EQ(n, 0);
            EXPECT_EQ(serverCount, 5);
            EXPECT_EQ(skipped, 6);
            int16_t type[2], channel[2], unit[2];
            int32_t stamp[2];
            n = 2;
            ZT_GetTimeStampArrays(&n, type, channel, unit, stamp);
            EXPECT_EQ(n, 0);
            ZT_InitDataTransfer();
            std::array<int32_t, 128> sig;
            sig.fill(-7);
            ZT_GetSIG(sig.data());
            EXPECT_THAT(sig, ::testing::Each(-7));
            char name[32] = "kept";
            ZT_GetName(1, name);
            EXPECT_STREQ(name, "kept");
            EXPECT_EQ(ZT_GetTIMClockFreq(), 40000);
            EXPECT_EQ(ZT_IsLongWaveMode(), -1);
        }
        ZT_CloseClient();
        EXPECT_THAT(Messages(), ElementsAre(lost));
        server.reset();
    }
}

// The map cut by another process while a reader copies it, after the size check has passed:
// the reader lives on, and the lost server is told once, by that read or the next.
TEST_F(ClientTest, AMapCutDuringALongReadIsALostServerNeverASigbus)
{
    using platform::acq::kDataMapBase;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Messages().clear();
        auto& s = Connected();
        s.SetRecordsWritten(65536);  // the whole ring pending: a copy of 8 MB
        std::atomic<bool> go {false};
        std::thread cutter([&go] {
            while (!go.load())
                std::this_thread::yield();
            CutShm(kDataMapBase, 0);
        });
        std::vector<ZT_WaveFormStructure> slots(65536);
        int32_t n = 65536;
        go = true;
        ZT_GetWaveFormStructures(&n, slots.data());
        cutter.join();
        EXPECT_TRUE(n == 0 || n == 65536 - zentclient::CClient::kUnpublishedRecords) << n;
        n = 8;
        ZT_GetWaveFormStructures(&n, slots.data());
        EXPECT_EQ(n, 0);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_THAT(Messages()[0],
                    ::testing::StartsWith("Lost the server: its shared memory " +
                                          platform::acq::ShmName(kDataMapBase)));
        ZT_CloseClient();
        server.reset();
    }
}

}  // namespace
}  // namespace clienttest

namespace clienttest {
namespace {

// Every word of a record is made from its number, so a record of two (a slot overwritten while
// it was copied) never checks.
uint32_t LapWord(uint32_t record, size_t k) { return record * static_cast<uint32_t>(2 * k + 1); }

// The number of a delivered record, or -1 when its words are not all of one record.
int64_t WholeRecord(const uint8_t* bytes, size_t size)
{
    uint32_t words[64];
    std::memcpy(words, bytes, size);
    for (size_t k = 1; k < size / 4; ++k)
        if (words[k] != LapWord(words[0], k))
            return -1;
    return words[0];
}

// A writer laps the ring as fast as it can, a batch of records at a time before it publishes
// their count, as a server does; the client reads whole rings with every kind of reader. Every
// record delivered is whole, each comes after the one before, and delivered plus skipped
// records add up to what was written.
TEST_F(ClientTest, ReadersOfALappedRingDeliverOnlyWholeRecordsInOrder)
{
    constexpr int32_t kRing = 256;
    constexpr size_t kRecord = 128;
    constexpr int64_t kBatch = zentclient::CClient::kUnpublishedRecords;
    Connected([](AcqServerStandin& s) { s.SetDataLayout(static_cast<int32_t>(kRecord), kRing); });
    const int fd = ::shm_open(platform::acq::ShmName(platform::acq::kDataMapBase).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    const size_t mapSize = static_cast<size_t>(kOffset0) + kRing * kRecord;
    void* mapped = ::mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* map = static_cast<uint8_t*>(mapped);
    auto* written = reinterpret_cast<int32_t*>(map + platform::acq::kWrittenAt);

    std::atomic<bool> stop {false};
    std::atomic<int64_t> laps {0};
    std::thread writer([&] {
        for (uint32_t next = static_cast<uint32_t>(__atomic_load_n(written, __ATOMIC_RELAXED));
             !stop.load(std::memory_order_relaxed) && next < (1u << 30); next += kBatch) {
            for (uint32_t r = next; r < next + kBatch; ++r) {
                auto* words = reinterpret_cast<uint32_t*>(map + kOffset0 + (r % kRing) * kRecord);
                for (size_t k = 0; k < kRecord / 4; ++k)
                    __atomic_store_n(&words[k], LapWord(r, k), __ATOMIC_RELAXED);
            }
            __atomic_store_n(written, static_cast<int32_t>(next + kBatch), __ATOMIC_RELEASE);
            if ((next + kBatch) % kRing == 0)
                laps.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::vector<ZT_WaveFormStructure> wave(kRing);
    std::vector<ZT_LongWaveFormStructure> longWave(kRing);
    std::vector<ZT_TimeStampStructure> heads(kRing);
    int64_t torn = 0, outOfOrder = 0, miscounted = 0, reads = 0, delivered = 0;
    int64_t last = -1;  // the last record delivered
    int64_t position = 0;  // records passed so far (delivered or skipped), -1 when not known
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((reads < 3000 || laps.load() < 3000) && std::chrono::steady_clock::now() < deadline) {
        int32_t n = kRing, serverCount = 0, skipped = -1;
        std::vector<int64_t> got;
        auto take = [&](const uint8_t* bytes, size_t size) {
            const int64_t r = WholeRecord(bytes, size);
            torn += r < 0;
            if (r >= 0) {
                outOfOrder += r <= last;
                last = r;
            }
            got.push_back(r);
        };
        switch (reads % 3) {
        case 0:
            ZT_GetWaveFormStructuresEx(&n, wave.data(), &serverCount, &skipped);
            for (int32_t i = 0; i < n; ++i)
                take(wave[static_cast<size_t>(i)].bytes, 128);
            break;
        case 1:
            ZT_GetLongWaveFormStructures(&n, longWave.data(), &serverCount, &skipped);
            for (int32_t i = 0; i < n; ++i)
                take(longWave[static_cast<size_t>(i)].bytes, kRecord);
            break;
        default:
            ZT_GetTimeStampStructures(&n, heads.data());
            for (int32_t i = 0; i < n; ++i)
                take(reinterpret_cast<const uint8_t*>(&heads[static_cast<size_t>(i)]), 16);
            break;
        }
        ++reads;
        delivered += n;
        // The skipped records come first, then those delivered, one after the other.
        if (skipped >= 0 && position >= 0) {
            for (int32_t i = 0; i < n; ++i)
                miscounted += got[static_cast<size_t>(i)] != position + skipped + i;
            position += skipped + n;
        } else {
            position = n > 0 && got.back() >= 0 ? got.back() + 1 : -1;
        }
    }
    stop = true;
    writer.join();
    ::munmap(mapped, mapSize);
    EXPECT_GE(reads, 3000) << "the reads did not finish in 30 s";
    EXPECT_GT(delivered, 0);
    EXPECT_EQ(torn, 0) << "of " << delivered << " records in " << reads << " reads, " << laps.load()
                       << " laps";
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(miscounted, 0);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace clienttest
