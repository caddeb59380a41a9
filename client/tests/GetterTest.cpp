#include "client/tests/ClientFixture.h"

#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <string>

namespace clienttest {
namespace {

using platform::AcqServerStandin;
using ::testing::Each;
using ::testing::ElementsAre;

// Every field a getter reads gets a value of its own: the byte offset plus one million.
int32_t Mark(size_t at) { return static_cast<int32_t>(1000000 + at); }

// A getter that reads the wrong offset returns another field's mark and gives itself away: offset
// 20 holds 1000020, offset 24 holds 1000024. The bound is inclusive because
// ZT_GetNIDAQChannelBlocks reads offset 128.
void MarkGlobals(AcqServerStandin& s)
{
    for (size_t at = 0; at <= 128; at += 4)
        s.SetParamInt(at, Mark(at));
}

TEST_F(ClientTest, ScalarGettersReadTheirFields)
{
    Connected(MarkGlobals);
    struct Case {
        const char* name;
        int32_t (*get)();
        size_t at;
    };
    const Case cases[] = {
        {"TimeStampTick", ZT_GetTimeStampTick, 20},        {"IsQualsortRunning", ZT_IsQualsortRunning, 36},
        {"IsVuClientRunning", ZT_IsVuClientRunning, 40},   {"IsNIDAQEnabled", ZT_IsNIDAQEnabled, 44},
        {"IsDSPProgramLoaded", ZT_IsDSPProgramLoaded, 52}, {"ActiveChannel", ZT_GetActiveChannel, 68},
        {"NIDAQNumChannels", ZT_GetNIDAQNumChannels, 92},  {"SWHStatus", ZT_SWHStatus, 80},
        {"PollingInterval", ZT_GetPollingInterval, 84},    {"TIMClockFreq", ZT_GetTIMClockFreq, 112},
        {"NIDAQBandwidth", ZT_GetNIDAQBandwidth, 116},     {"IsNidaqServer", ZT_IsNidaqServer, 120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.get(), Mark(c.at)) << c.name;
    EXPECT_TRUE(Messages().empty());

    // Without a client and without a parameter view: the defaults.
    ZT_CloseClient();
    // Same order as cases, so a new case needs its default at the same index here. SWHStatus and
    // PollingInterval give -1, the clock frequency and the bandwidth give working values, and the
    // rest give 0.
    const int32_t noClient[] = {0, 0, 0, 0, 0, 0, 0, -1, -1, 40000, 1250000, 0};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].get(), noClient[i]) << cases[i].name;
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ClientTest, GettersWithoutAParameterViewReportAndKeepTheirOutputs)
{
    platform::StandinOptions options;
    options.noPars = true;
    StartServer({}, options);
    // The connection returns 0 without the parameter view, yet a client remains: ZT_IsNidaqServer
    // gives -1 below, where it gives 0 with no client at all.
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 3), 0);
    // Drops what the connection itself reported, so the checks below count only messages from
    // getters.
    Messages().clear();
    EXPECT_EQ(ZT_IsNidaqServer(), -1);
    EXPECT_THAT(Messages(), ElementsAre("Parameter buffer is not opened"));
    // The client has shown its two boxes: the rest stay quiet.
    EXPECT_EQ(ZT_GetTIMClockFreq(), 40000);
    EXPECT_EQ(ZT_SWHStatus(), -1);
    EXPECT_EQ(Messages().size(), 1u);
    std::array<int32_t, 128> out;
    // An array getter has no default to return, so it must leave the caller's buffer alone; the 7s
    // would show any write.
    out.fill(7);
    ZT_GetSIG(out.data());
    EXPECT_THAT(out, Each(7));
}

TEST_F(ClientTest, MultiFieldGettersReadTheirFieldsInOrder)
{
    Connected(MarkGlobals);
    int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
    ZT_GetGlobalPars(&a, &b, &c, &d);
    EXPECT_THAT((std::array {a, b, c, d}), ElementsAre(Mark(0), Mark(24), Mark(28), Mark(32)));
    ZT_GetGlobalParsEx(&a, &b, &c, &d, &e);
    EXPECT_EQ(e, Mark(64));
    // Outputs follow the argument order, not the offsets: the second one comes from offset 0, the
    // field ZT_GetGlobalPars returns first.
    ZT_GetChannelInfo(&a, &b, &c);
    EXPECT_THAT((std::array {a, b, c}), ElementsAre(Mark(4), Mark(0), Mark(8)));
    ZT_GetNIDAQChannelBlocks(&a, &b, &c, &d);
    EXPECT_THAT((std::array {a, b, c, d}), ElementsAre(Mark(128), Mark(0), Mark(124), Mark(12)));
    ZT_GetOUTInfo(&a, &b);
    EXPECT_THAT((std::array {a, b}), ElementsAre(Mark(72), Mark(76)));
    ZT_GetNumNIDAQCards(&a);
    EXPECT_EQ(a, Mark(88));
    int32_t flags[4] = {};
    ZT_GetNIDAQCardSlow4(flags);
    EXPECT_THAT(flags, ElementsAre(Mark(96), Mark(100), Mark(104), Mark(108)));
}

// Offsets 92 and 96 hold values, but offset 44, which ZT_IsNIDAQEnabled reads, is not set. The
// channel count is then 0 instead of 16, and the card flags keep their 5s.
TEST_F(ClientTest, NidaqGettersDependOnTheEnabledFlag)
{
    Connected([](AcqServerStandin& s) {
        s.SetParamInt(92, 16);
        s.SetParamInt(96, 1);
    });
    EXPECT_EQ(ZT_GetNIDAQNumChannels(), 0);
    int32_t flags[4] = {5, 5, 5, 5};
    ZT_GetNIDAQCardSlow4(flags);
    EXPECT_THAT(flags, ElementsAre(5, 5, 5, 5));
}

TEST_F(ClientTest, ChannelArraysReadEachSpikeBlock)
{
    Connected([](AcqServerStandin& s) {
        // The value names both block and field, and fields stay below 1000, so no two are equal.
        // Block 2, field 80 lies at 340 + 2040 + 80 = 2460 and holds 2080.
        for (size_t k = 0; k < 128; ++k)
            for (size_t field : {72, 80, 84, 88, 92, 96, 760})
                s.SetParamInt(340 + 1020 * k + field, static_cast<int32_t>(k * 1000 + field));
    });
    struct Case {
        void (*get)(int32_t*);
        size_t field;
    };
    for (const Case& c :
         {Case {ZT_GetSIG, 72}, Case {ZT_GetGain, 80}, Case {ZT_GetFilter, 84}, Case {ZT_GetThreshold, 88},
          Case {ZT_GetMethod, 92}, Case {ZT_GetNumUnits, 96}, Case {ZT_GetNPointsSort, 760}}) {
        std::array<int32_t, 128> out {};
        c.get(out.data());
        for (size_t k = 0; k < 128; ++k)
            ASSERT_EQ(out[k], static_cast<int32_t>(k * 1000 + c.field)) << c.field << " " << k;
    }
}

// An older server's parameter map ends after the slow-channel blocks its version has; the
// library takes it, reads those blocks and never past them.
TEST_F(ClientTest, OlderServersShorterParameterMapsAreEnough)
{
    struct Case {
        int32_t version;
        int blocks;
    };
    for (const Case& c : {Case {100, 32}, Case {110, 64}, Case {120, 256}}) {
        SCOPED_TRACE(c.version);
        platform::StandinOptions options;
        options.version = c.version;
        Connected(
            [&](AcqServerStandin& s) {
                // Values are given for all 256 blocks whatever the version, and those past the
                // version's count must not turn up in the results.
                for (size_t k = 0; k < 256; ++k) {
                    s.SetParamInt(282452 + 296 * k + 40, static_cast<int32_t>(2000 + k));
                    s.SetParamInt(282452 + 296 * k + 44, static_cast<int32_t>(3000 + k));
                }
                s.SetParamText(282452 + 296 * static_cast<size_t>(c.blocks - 1), "last");
            },
            options);
        // For version 100 this is 282452 + 296 * 32 = 291924 bytes.
        EXPECT_EQ(ShmBytes(platform::acq::kParsMapBase).size(), 282452u + 296u * static_cast<size_t>(c.blocks));
        int32_t freqs[4] = {};
        std::array<int32_t, 256> first {}, second {};
        ZT_GetSlowInfo256(freqs, first.data(), second.data());
        for (int k = 0; k < 256; ++k) {
            // The first array comes from offset 44 of a block and the second from offset 40.
            // Blocks the version lacks give 0 and 1: with 32 blocks, entry 31 is 3031 and 2031,
            // entry 32 is 0 and 1.
            ASSERT_EQ(first[static_cast<size_t>(k)], k < c.blocks ? 3000 + k : 0) << k;
            ASSERT_EQ(second[static_cast<size_t>(k)], k < c.blocks ? 2000 + k : 1) << k;
        }
        // The last block's name is read; a block past the map's end is refused.
        char out[32];
        std::memset(out, '#', sizeof out);
        ZT_GetSlowChanName(c.blocks - 1, out);
        EXPECT_STREQ(out, "last");
        if (c.blocks < 256) {
            std::memset(out, '#', sizeof out);
            ZT_GetSlowChanName(c.blocks, out);
            EXPECT_EQ(std::string(out, sizeof out), std::string(32, '#'));
        }
        ZT_CloseClient();
        server.reset();
    }
}

TEST_F(ClientTest, NameGettersCopyThirtyOneCharactersOfTheirBlock)
{
    const std::string longName(40, 'L');
    Connected([&](AcqServerStandin& s) {
        s.SetParamText(340, "first spike");
        s.SetParamText(340 + 1020 * 127, longName);
        s.SetParamText(130900, "event 1");
        s.SetParamText(130900 + 296 * 511, "event 512");
        s.SetParamText(282452, "slow 0");
        s.SetParamText(282452 + 296 * 255, "slow 255");
    });
    struct Case {
        void (*get)(int32_t, char*);
        int32_t index;
        std::string expected;  // empty: refused, output untouched
    };
    // Spike and event names count from 1, slow channels from 0. Spike name 128 is therefore block
    // 127, at 340 + 1020 * 127 = 129880, and index 0 is refused there but valid for a slow
    // channel.
    const Case cases[] = {
        {ZT_GetName, 1, "first spike"},
        {ZT_GetName, 128, longName.substr(0, 31)},
        {ZT_GetName, 0, ""},
        {ZT_GetName, 129, ""},
        {ZT_GetEventName, 1, "event 1"},
        {ZT_GetEventName, 512, "event 512"},
        {ZT_GetEventName, 513, ""},
        {ZT_GetSlowChanName, 0, "slow 0"},
        {ZT_GetSlowChanName, 255, "slow 255"},
        {ZT_GetSlowChanName, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        char out[40];
        std::memset(out, '#', sizeof out);
        c.get(c.index, out);
        if (c.expected.empty()) {
            EXPECT_EQ(std::string(out, sizeof out), std::string(40, '#'));
            continue;
        }
        // Compared by length because a name of 31 characters or more leaves no terminator: the
        // getter fills bytes 0 to 30 and does not touch out[31], so a caller has to end the string
        // itself.
        EXPECT_EQ(std::string(out, c.expected.size()), c.expected);
        // Zeros up to 31, nothing written past it.
        for (size_t k = c.expected.size(); k < 31; ++k)
            EXPECT_EQ(out[k], '\0') << k;
        EXPECT_EQ(out[31], '#');
    }
}

TEST_F(ClientTest, SlowInfoReadsTheBlocksTheVersionHas)
{
    struct Case {
        int32_t version;
        int read64;
        int read256;
    };
    // Version 120 has 256 blocks, but the 64-entry getter stops at the size of its arrays.
    for (const Case& c : {Case {100, 32, 32}, Case {110, 64, 64}, Case {120, 64, 256}}) {
        SCOPED_TRACE(c.version);
        Connected([&](AcqServerStandin& s) {
            s.SetHeaderInt(0, c.version);
            s.SetParamInt(48, 1000);
            s.SetParamInt(20, 25);
            s.SetParamInt(96, 1);
            for (size_t k = 0; k < 256; ++k) {
                s.SetParamInt(282452 + 296 * k + 40, static_cast<int32_t>(2000 + k));
                s.SetParamInt(282452 + 296 * k + 44, static_cast<int32_t>(3000 + k));
            }
        });
        int32_t freq = 0;
        std::array<int32_t, 16> f16 {}, s16 {};
        ZT_GetSlowInfo(&freq, f16.data(), s16.data());
        EXPECT_EQ(freq, 1000);
        EXPECT_EQ(f16[15], 3015);
        EXPECT_EQ(s16[15], 2015);

        std::array<int32_t, 64> f64 {}, s64 {};
        ZT_GetSlowInfo64(&freq, f64.data(), s64.data());
        for (int k = 0; k < 64; ++k) {
            ASSERT_EQ(f64[static_cast<size_t>(k)], k < c.read64 ? 3000 + k : 0) << k;
            ASSERT_EQ(s64[static_cast<size_t>(k)], k < c.read64 ? 2000 + k : 1) << k;
        }
        int32_t freqs[4] = {};
        std::array<int32_t, 256> f256 {}, s256 {};
        ZT_GetSlowInfo256(freqs, f256.data(), s256.data());
        // The flag set at offset 96 makes entry 0 take the value at offset 48, which is 1000. The
        // other entries depend on the tick at offset 20: 1000000 / 25 = 40000.
        EXPECT_THAT(freqs, ElementsAre(1000, 40000, 40000, 40000));
        for (int k = 0; k < 256; ++k) {
            ASSERT_EQ(f256[static_cast<size_t>(k)], k < c.read256 ? 3000 + k : 0) << k;
            ASSERT_EQ(s256[static_cast<size_t>(k)], k < c.read256 ? 2000 + k : 1) << k;
        }
        ZT_CloseClient();
        server.reset();
    }
}

// A tick of 0 must not be divided by. The flag at offset 100 belongs to entry 1, which still gets
// 500 from offset 48, while the others are written as 0 over their starting 9s.
TEST_F(ClientTest, SlowInfo256WithATickOfZeroGivesFrequencyZero)
{
    Connected([](AcqServerStandin& s) {
        s.SetParamInt(20, 0);
        s.SetParamInt(48, 500);
        s.SetParamInt(100, 1);
    });
    int32_t freqs[4] = {9, 9, 9, 9};
    std::array<int32_t, 256> first {}, second {};
    ZT_GetSlowInfo256(freqs, first.data(), second.data());
    EXPECT_THAT(freqs, ElementsAre(0, 500, 0, 0));
}

}  // namespace
}  // namespace clienttest
