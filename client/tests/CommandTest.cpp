/*
 * Checks the bytes that each library call puts on its way to the server. A test connects, notes
 * how many commands the server already has, makes its call and compares what was added with a
 * block built here, which pins down layout, byte order, zero fill and length together. Other tests
 * cover the clock value, the repeat of the last block, refused arguments, a stopped server and
 * calls without a client. The server's list is read without waiting, so the tests rely on a
 * command being recorded by the time the call returns.
 */
#include "client/tests/ClientFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace clienttest {
namespace {

using platform::AcqServerStandin;
using ::testing::ElementsAre;

// Must equal the main window that Connected() registers, because several setters add the client's
// window to their block and the expected bytes are built from this constant.
constexpr int32_t kMain = 99;

// Builds an expected block: the code at byte 0, each value at its byte offset, zeros elsewhere.
// Block(2, {{4, 3}, {8, 1024}}) holds 2, 3 and 1024 in its first 12 bytes and 248 zeros behind
// them. The usual 260 bytes are the code and 256 bytes of arguments. Offsets are not checked, so
// at + 4 must stay within size.
std::vector<uint8_t> Block(int32_t code, std::initializer_list<std::pair<size_t, int32_t>> ints,
                           size_t size = 260)
{
    std::vector<uint8_t> b(size, 0);
    platform::acq::StoreLE32(b.data(), code);
    for (const auto& [at, v] : ints)
        platform::acq::StoreLE32(b.data() + at, v);
    return b;
}

// Writes no terminator; the zero fill of the block supplies it where room is left. The text must
// fit behind the offset: 256 characters at 4 end exactly at byte 260.
std::vector<uint8_t> WithText(std::vector<uint8_t> b, size_t at, const std::string& text)
{
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

// Value k lands at at + 4 * k, so 62 values from offset 12 fill a block up to 12 + 248 = 260. The
// block must already be large enough.
std::vector<uint8_t> WithValues(std::vector<uint8_t> b, size_t at, const std::vector<int32_t>& values)
{
    for (size_t k = 0; k < values.size(); ++k)
        platform::acq::StoreLE32(b.data() + at + 4 * k, values[k]);
    return b;
}

// Consecutive values differ from each other, so a swapped, shifted or missing entry shows in the
// comparison. Numbers(20, -10) runs from -10 to 9.
std::vector<int32_t> Numbers(size_t n, int32_t from)
{
    std::vector<int32_t> v(n);
    std::iota(v.begin(), v.end(), from);
    return v;
}

// Every setter sends exactly these bytes.
TEST_F(ClientTest, EverySetterSendsItsBlock)
{
    auto& s = Connected();
    // The lengths are those the calls take. 62 values are the most that fit behind the 12 bytes of
    // SetPCA, and 256 values need the longer block of 4 + 4 * 256 = 1028 bytes.
    const auto v4 = Numbers(4, 11), v16 = Numbers(16, 100), v20 = Numbers(20, -10), v62 = Numbers(62, 7),
               v64 = Numbers(64, 1000), v256 = Numbers(256, -128);
    // Both signs and both ends of the 16-bit range. 300 is 0x012C and goes out as 2c 01, low byte
    // first. The expected string is given its length of 10 because it contains a zero byte that
    // would otherwise end it.
    const std::vector<int16_t> points = {1, -2, 300, -32768, 32767};
    // Longer than a name may be: the block keeps 31 characters, and as all bytes are compared, the
    // one behind them has to be zero.
    const std::string name40(40, 'n');
    struct Case {
        const char* what;
        std::function<void()> call;
        std::vector<uint8_t> bytes;
    };
    // Percentages scale to 2048 for 100%: 50% gives 1024, and -10.5% gives -215.04, sent as -215.
    // Values out of range stop at the ends of int32_t, and NaN is sent as 0. Some cases sit on a
    // size limit: 122 template points take 16 + 244 = 260 bytes, a configuration name of 255
    // characters leaves one zero at the end, and a serial command of 256 fills the block without
    // one.
    const Case cases[] = {
        {"SetThreshold 50%", [] { ZT_SetThreshold(3, 50.0); }, Block(2, {{4, 3}, {8, 1024}})},
        {"SetThreshold -10.5%", [] { ZT_SetThreshold(3, -10.5); }, Block(2, {{4, 3}, {8, -215}})},
        {"SetThreshold huge", [] { ZT_SetThreshold(1, 1e300); }, Block(2, {{4, 1}, {8, 2147483647}})},
        {"SetThreshold -huge", [] { ZT_SetThreshold(1, -1e300); }, Block(2, {{4, 1}, {8, INT32_MIN}})},
        {"SetThreshold NaN", [] { ZT_SetThreshold(1, std::nan("")); }, Block(2, {{4, 1}})},
        {"SetThresholdAbsolute", [] { ZT_SetThresholdAbsolute(4, -77); }, Block(2, {{4, 4}, {8, -77}})},
        {"SetNPointsWave", [] { ZT_SetNPointsWave(32); }, Block(3, {{4, 32}})},
        {"SetNPrePointsWave", [] { ZT_SetNPrePointsWave(8); }, Block(4, {{4, 8}})},
        {"SetSortMethod", [] { ZT_SetSortMethod(2, 3); }, Block(5, {{4, 2}, {8, 3}})},
        {"SetNumUnits", [] { ZT_SetNumUnits(2, 4); }, Block(6, {{4, 2}, {8, 4}, {12, kMain}})},
        {"SetBox", [&] { ZT_SetBox(1, 2, 3, v4.data()); }, WithValues(Block(7, {{4, 1}, {8, 2}, {12, 3}}), 16, v4)},
        {"LoadTemplate", [&] { ZT_LoadTemplate(5, 1, 5, points.data()); },
         WithText(Block(8, {{4, 5}, {8, 1}, {12, 5}}), 16,
                  std::string("\x01\x00\xfe\xff\x2c\x01\x00\x80\xff\x7f", 10))},
        {"LoadTemplate of 122 points", [&] { std::vector<int16_t> p(122, 0x0101); ZT_LoadTemplate(1, 1, 122, p.data()); },
         WithText(Block(8, {{4, 1}, {8, 1}, {12, 122}}), 16, std::string(244, '\x01'))},
        {"LoadTemplFit", [] { ZT_LoadTemplFit(1, 2, 3); }, Block(9, {{4, 1}, {8, 2}, {12, 3}})},
        {"SetUnit", [] { ZT_SetUnit(6, 2); }, Block(10, {{4, 6}, {8, 2}})},
        {"SelectDSPOUT", [] { ZT_SelectDSPOUT(3); }, Block(11, {{4, 3}})},
        {"DeselectDSPOUT", [] { ZT_DeselectDSPOUT(4); }, Block(12, {{4, 4}})},
        {"SaveConfiguration", [] { ZT_SaveConfiguration("my.cfg"); }, WithText(Block(14, {}), 4, "my.cfg")},
        {"SaveConfiguration of 255", [] { ZT_SaveConfiguration(std::string(255, 'c').c_str()); },
         WithText(Block(14, {}), 4, std::string(255, 'c'))},
        {"SetPCA", [&] { ZT_SetPCA(3, 1, 62, v62.data()); }, WithValues(Block(15, {{4, 3}, {8, 1}}), 12, v62)},
        {"SetValidPCA", [] { ZT_SetValidPCA(3, 1); }, Block(16, {{4, 3}, {8, 1}})},
        {"StartDataPump", [] { ZT_StartDataPump(); }, Block(17, {{4, kMain}})},
        {"SetMinMax", [&] { ZT_SetMinMax(9, v20.data()); }, WithValues(Block(18, {{4, 9}}), 8, v20)},
        {"SetGain", [] { ZT_SetGain(2, 10); }, Block(19, {{4, 2}, {8, 10}, {12, kMain}})},
        {"SetFilter", [] { ZT_SetFilter(2, 1); }, Block(20, {{4, 2}, {8, 1}, {12, kMain}})},
        {"SetName", [] { ZT_SetName(7, "sig007a"); }, WithText(Block(21, {{4, 7}}), 8, "sig007a")},
        {"SetName cut at 31", [&] { ZT_SetName(7, name40.c_str()); }, WithText(Block(21, {{4, 7}}), 8, name40.substr(0, 31))},
        {"WFRateOn", [] { ZT_WFRateOn(); }, Block(22, {})},
        {"WFRateOff", [] { ZT_WFRateOff(); }, Block(23, {})},
        {"SetWFRateGlobal", [] { ZT_SetWFRateGlobal(5); }, Block(24, {{4, 5}})},
        {"SetWFRate", [] { ZT_SetWFRate(2, 6); }, Block(25, {{4, 2}, {8, 6}})},
        {"SetGainGlobal", [] { ZT_SetGainGlobal(8); }, Block(26, {{4, 8}, {8, kMain}})},
        {"SetFilterGlobal", [] { ZT_SetFilterGlobal(1); }, Block(27, {{4, 1}, {8, kMain}})},
        {"SetEventName", [&] { ZT_SetEventName(3, name40.c_str()); }, WithText(Block(28, {{4, 3}}), 8, name40.substr(0, 31))},
        {"SetNPointsSort", [] { ZT_SetNPointsSort(2, 12); }, Block(29, {{4, 2}, {8, 12}})},
        {"XON", [] { ZT_XON(1, 2); }, Block(30, {{4, 1}, {8, 2}, {12, kMain}})},
        {"XOF", [] { ZT_XOF(1); }, Block(31, {{4, 1}, {8, kMain}})},
        {"X64", [] { ZT_X64(); }, Block(32, {})},
        {"OON", [] { ZT_OON(3, 4); }, Block(33, {{4, 3}, {8, 4}})},
        {"OOF", [] { ZT_OOF(3); }, Block(34, {{4, 3}})},
        {"SendSerialCommand", [] { ZT_SendSerialCommand("abcde"); }, WithText(Block(35, {}), 4, "abcde")},
        {"SendSerialCommand of 256", [] { ZT_SendSerialCommand(std::string(256, 's').c_str()); },
         WithText(Block(35, {}), 4, std::string(256, 's'))},
        {"SetMode", [] { ZT_SetMode(2); }, Block(36, {{4, 2}})},
        {"StartRecording", [] { ZT_StartRecording(); }, Block(37, {{4, kMain}})},
        {"SetSlowFreq", [] { ZT_SetSlowFreq(1000); }, Block(38, {{4, 1000}})},
        {"SetSlowChannels", [&] { ZT_SetSlowChannels(v16.data()); }, WithValues(Block(39, {}), 4, v16)},
        {"SetSlowChanGains", [&] { ZT_SetSlowChanGains(v16.data()); }, WithValues(Block(40, {}), 4, v16)},
        {"RestartDataAcq", [] { ZT_RestartDataAcq(); }, Block(41, {{4, kMain}})},
        {"StopDataPump", [] { ZT_StopDataPump(); }, Block(42, {})},
        {"StopRecording", [] { ZT_StopRecording(); }, Block(44, {{4, kMain}})},
        {"SendUserEvent", [] { ZT_SendUserEvent(17); }, Block(45, {{4, 17}})},
        {"SetActiveChannel", [] { ZT_SetActiveChannel(7); }, Block(46, {{4, kMain}, {8, 7}})},
        {"OOF_Ex", [] { ZT_OOF_Ex(5, 6); }, Block(47, {{4, 5}, {8, 6}})},
        {"SetSlowChannels64", [&] { ZT_SetSlowChannels64(v64.data()); }, WithValues(Block(48, {}), 4, v64)},
        {"SetSlowChanGains64", [&] { ZT_SetSlowChanGains64(v64.data()); }, WithValues(Block(49, {}), 4, v64)},
        {"SetSlowChanName", [] { ZT_SetSlowChanName(12, "ai12"); }, WithText(Block(50, {{4, 12}}), 8, "ai12")},
        {"EnableExtLevelStartStop", [] { ZT_EnableExtLevelStartStop(1); }, Block(51, {{4, 1}})},
        {"SetThresholdEnabled", [] { ZT_SetThresholdEnabled(4, 1); }, Block(52, {{4, 4}, {8, 1}})},
        {"SetSlowChannels256", [&] { ZT_SetSlowChannels256(v256.data()); }, WithValues(Block(53, {}, 1028), 4, v256)},
        {"SetSlowChanGains256", [&] { ZT_SetSlowChanGains256(v256.data()); }, WithValues(Block(54, {}, 1028), 4, v256)},
        {"SetNIDAQCardSlow4", [&] { ZT_SetNIDAQCardSlow4(v4.data()); }, WithValues(Block(55, {}), 4, v4)},
        {"SetMEAPreampMonitorChan", [] { ZT_SetMEAPreampMonitorChan(3); }, Block(57, {{4, 3}, {8, kMain}})},
        {"SetMEAPreampNumDIChans", [] { ZT_SetMEAPreampNumDIChans(2); }, Block(58, {{4, 2}, {8, kMain}})},
        {"SendCommand register", [] { EXPECT_EQ(ZT_SendCommand(1), 1); }, Block(1, {})},
        {"SendCommandBuffer", [] {
             // The call is given no length. The 40 bytes beyond 260 show that it sends one block
             // of the fixed size, however long the caller's buffer is.
             std::vector<uint8_t> b(300, 0x5A);
             EXPECT_EQ(ZT_SendCommandBuffer(b.data()), 1);
         },
         std::vector<uint8_t>(260, 0x5A)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so the register command of the connection and the blocks of
        // earlier cases are left out.
        const size_t mark = s.ReceivedCommands().size();
        c.call();
        const auto cmds = CommandsSince(mark);
        // Exactly one command per call; the check also guards the access to cmds[0] below.
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0].size, c.bytes.size());
        EXPECT_EQ(cmds[0].bytes, c.bytes);
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ClientTest, ClockCommandCarriesTheMonotonicClock)
{
    auto& s = Connected();
    // Read before the command goes out, so the value sent cannot be the earlier of the two.
    timespec before {};
    clock_gettime(CLOCK_MONOTONIC, &before);
    EXPECT_EQ(ZT_SendCommand(0), 1);
    const auto cmd = s.ReceivedCommands().back();
    EXPECT_EQ(cmd.code, 0);
    const auto sent = static_cast<uint32_t>(IntAt(cmd.bytes, 4));
    // The block carries only the low 32 bits of the nanoseconds, which start over about every 4.29
    // seconds. Unsigned subtraction bridges that: with 4294967290 before and 10 sent, the
    // difference is 16. A value slightly older than the first reading would give a difference near
    // 2^32 and fail.
    const uint64_t ns =
        static_cast<uint64_t>(before.tv_sec) * 1000000000u + static_cast<uint64_t>(before.tv_nsec);
    EXPECT_LT(static_cast<uint32_t>(sent - static_cast<uint32_t>(ns)), 1000000000u);  // within a second after
}

// Codes 0 and 1 have blocks of their own; the 5 and 2 used here stand for codes without one, which
// send the previous block once more. The last two commands at the server must therefore be equal.
TEST_F(ClientTest, ResendRepeatsTheLastBlockWithItsSize)
{
    auto& s = Connected();
    // Right after the initialisation the block is the register command.
    EXPECT_EQ(ZT_SendCommand(5), 1);
    auto cmds = s.ReceivedCommands();
    // Both of the last two entries are indexed below, so there must be at least two.
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds.back().code, 1);
    EXPECT_EQ(cmds[cmds.size() - 1].bytes, cmds[cmds.size() - 2].bytes);

    ZT_SetGain(2, 10);
    EXPECT_EQ(ZT_SendCommand(5), 1);
    cmds = s.ReceivedCommands();
    ASSERT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[cmds.size() - 1].bytes, cmds[cmds.size() - 2].bytes);

    // A long block as the last one: a repeat with the usual 260 bytes would lose most of the
    // values, so the size has to be kept along with the bytes.
    const auto v256 = Numbers(256, 1);
    ZT_SetSlowChanGains256(v256.data());
    EXPECT_EQ(ZT_SendCommand(2), 1);
    cmds = s.ReceivedCommands();
    EXPECT_EQ(cmds.back().size, 1028u);
    EXPECT_EQ(cmds.back().bytes, cmds[cmds.size() - 2].bytes);
}

// Each count or length is just past what a block holds, or negative: 123 points need 16 + 246 =
// 262 bytes, 63 values need 12 + 252 = 264, a name of 256 characters leaves no room for its zero,
// and 257 serial characters exceed the 256 available.
TEST_F(ClientTest, ArgumentsThatDoNotFitAreRefusedAndNothingIsSent)
{
    auto& s = Connected();
    // The sources are longer than the positive counts passed with them, so the refusal concerns
    // the block and not the caller's array.
    const std::vector<int16_t> points(200, 1);
    const std::vector<int32_t> values(100, 1);
    const std::string config(256, 'c'), serial(257, 's');
    const std::function<void()> calls[] = {
        [&] { ZT_LoadTemplate(1, 1, 123, points.data()); },
        [&] { ZT_LoadTemplate(1, 1, -1, points.data()); },
        [&] { ZT_SetPCA(1, 1, 63, values.data()); },
        [&] { ZT_SetPCA(1, 1, INT32_MIN, values.data()); },
        [&] { ZT_SaveConfiguration(config.c_str()); },
        [&] { ZT_SendSerialCommand(serial.c_str()); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(ZT_InitClientEx3(0, 0, kMain), 1);  // a fresh client has both its boxes
        Messages().clear();
        // Taken after the initialisation, which itself sends an unregister for the previous client
        // and a register for the new one.
        const size_t mark = s.ReceivedCommands().size();
        calls[i]();
        EXPECT_EQ(Messages().size(), 1u);
        EXPECT_TRUE(CommandsSince(mark).empty());
    }
}

TEST_F(ClientTest, CommandsToAGoneServerFailAndSayWhy)
{
    auto& s = Connected();
    // Stops the server but keeps its object, and the client is still initialised, so the failure
    // comes from the send and not from a missing client.
    s.Stop();
    EXPECT_EQ(ZT_SendCommand(1), 0);
    EXPECT_THAT(Messages(), ElementsAre("Cannot send command to server. Server is closed?"));
    std::vector<uint8_t> block(260, 0);
    EXPECT_EQ(ZT_SendCommandBuffer(block.data()), 0);
    EXPECT_EQ(Messages().size(), 1u);  // the buffer variant shows no box
}

// The server is running and nobody has connected, so its empty command list shows that the calls
// stop at the missing client. They do so without a message, unlike a send to a server that has
// gone.
TEST_F(ClientTest, SettersWithoutAClientSendNothing)
{
    auto& s = StartServer();
    const auto v256 = Numbers(256, 1);
    ZT_SetGain(1, 2);
    ZT_SetSlowChannels256(v256.data());
    ZT_SaveConfiguration("x");
    ZT_InitDataTransfer();
    EXPECT_EQ(ZT_SendCommand(0), 0);
    // The array only serves as a buffer here; its 1024 bytes cover the 260 of a block.
    EXPECT_EQ(ZT_SendCommandBuffer(v256.data()), 0);
    EXPECT_TRUE(s.ReceivedCommands().empty());
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace clienttest
