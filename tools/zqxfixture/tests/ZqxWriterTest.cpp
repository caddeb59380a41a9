/*
 * Builds small files with ZqxWriter and compares the resulting bytes with hand-computed offsets
 * and values. The first test covers the header fields, the count tables and the block layout, and
 * the second covers deliberately inconsistent blocks and patches. The last writes the same content
 * through Write and through Open/Close and expects identical files. U32 and U16 decode the
 * little-endian fields for all three.
 */
#include "tools/zqxfixture/ZqxWriter.h"

#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zqxfixture;

namespace {

// Starts at the highest byte and shifts down to the lowest, so the result doesn't depend on the
// host's byte order. at() throws when an image is too short instead of reading past its end.
uint32_t U32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b.at(at + static_cast<size_t>(i)));
    return v;
}
uint16_t U16(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) | (static_cast<uint8_t>(b.at(at + 1)) << 8));
}

}  // namespace

TEST(ZqxWriter, LaysOutHeadersAndBlocksAtTheirOffsets)
{
    ZqxWriter w;
    w.info.comment = "rat 7";
    w.AddSpikeChannel({.name = "sig001", .signalName = "s1", .channel = 1, .gain = 3, .units = 2});
    w.AddEventChannel({.name = "Strobed", .channel = 257, .comment = "words"});
    w.AddSlowChannel({.name = "AD01", .channel = 0, .samplingFrequency = 1000});
    // The timestamp needs more than 32 bits, so both halves are exercised: 5 lands in the high
    // field and 7 in the low one.
    w.AddSpike(1, 2, (int64_t {5} << 32) | 7, {10, -10});
    w.AddStrobedWords(100, {TrackingWord(0x5400, 3), TrackingWord(0x5800, 1023, true)});
    w.AddContinuous(0, 200, {1, 2, 3});
    const std::string b = w.Bytes();

    const size_t data = 7504 + 1020 + 296 + 296;
    ASSERT_EQ(w.DataStart(), data);
    // Stops the test on a wrong size, because the raw pointer reads below have no bounds check.
    // The blocks take 20 + 32 + 22 = 74 bytes.
    ASSERT_EQ(b.size(), data + (16 + 4) + 2 * 16 + (16 + 6));
    EXPECT_EQ(b.substr(0, 4), "ZENT");
    EXPECT_EQ(U32(b, 4), 106u);
    EXPECT_STREQ(b.c_str() + 8, "rat 7");
    EXPECT_EQ(U32(b, 136), 40000u);
    EXPECT_EQ(U32(b, 140), 1u);
    EXPECT_EQ(U32(b, 144), 1u);
    EXPECT_EQ(U32(b, 148), 1u);
    double last;
    std::memcpy(&last, b.data() + 192, 8);
    // The spike was added first but has the largest timestamp, so this must be the maximum and not
    // the time of the last block.
    EXPECT_EQ(last, static_cast<double>((int64_t {5} << 32) | 7));
    EXPECT_EQ(U32(b, 5456 + 4 * 257), 2u);  // strobed count
    EXPECT_EQ(U32(b, 5456 + 4 * 300), 3u);  // samples of slow channel 0
    // Each channel has five unit slots, so channel 1 unit 2 is entry 7, at byte 256 + 28 = 284.
    EXPECT_EQ(U32(b, 256 + 4 * (1 * 5 + 2)), 1u);  // spikes of channel 1 unit 2
    EXPECT_EQ(U32(b, 2856 + 4 * (1 * 5 + 2)), 1u);

    EXPECT_STREQ(b.c_str() + 7504, "sig001");
    EXPECT_EQ(U32(b, 7504 + 80), 3u);
    EXPECT_EQ(U32(b, 7504 + 96), 2u);
    EXPECT_EQ(U32(b, 7504 + 1020 + 32), 257u);
    EXPECT_STREQ(b.c_str() + 7504 + 1020 + 36, "words");
    EXPECT_EQ(U32(b, 7504 + 1020 + 296 + 36), 1000u);

    // Spike block: type, high and low timestamp, channel, unit, 1 x 2 words.
    EXPECT_EQ(U16(b, data), 1);
    EXPECT_EQ(U16(b, data + 2), 5);
    EXPECT_EQ(U32(b, data + 4), 7u);
    EXPECT_EQ(U16(b, data + 8), 1);
    EXPECT_EQ(U16(b, data + 10), 2);
    EXPECT_EQ(U16(b, data + 12), 1);
    EXPECT_EQ(U16(b, data + 14), 2);
    EXPECT_EQ(U16(b, data + 18), 0xFFF6);
    // Second strobed word at t + 1 with the board bit.
    const size_t ev2 = data + 20 + 16;
    EXPECT_EQ(U16(b, ev2), 4);
    EXPECT_EQ(U32(b, ev2 + 4), 101u);
    EXPECT_EQ(U16(b, ev2 + 8), 257);
    EXPECT_EQ(U16(b, ev2 + 10), 0x8000 | 0x5800 | 1023);
}

TEST(ZqxWriter, PatchesAndRawBytesBuildDamagedFiles)
{
    ZqxWriter w;
    // The header claims 2 waveforms of -3 words but no words are given, so the block is just its
    // 16 header bytes.
    w.AddBlock({.type = 1, .timestamp = 9, .channel = 2, .unit = 0, .waveforms = 2, .wordsPerWaveform = -3});
    w.AppendRawBytes(std::string(10, '\x7F'));
    w.PatchInt32(140, -1);
    const std::string b = w.Bytes();
    EXPECT_EQ(U32(b, 140), 0xFFFFFFFFu);
    EXPECT_EQ(b.size(), 7504u + 16 + 10);
    EXPECT_EQ(U16(b, 7504 + 14), 0xFFFD);
}

TEST(ZqxWriter, StreamingWritesTheSameFileAsInMemory)
{
    testsupport::TempDir dir;
    // Keep these calls in step with the streaming ones below, which can't share the lambda because
    // Open must come between the channel and the blocks.
    auto fill = [](ZqxWriter& w) {
        w.AddSlowChannel({.name = "AD01", .channel = 3, .samplingFrequency = 1000});
        std::vector<int16_t> samples(2000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(i);
        w.AddContinuousFragment(3, 1000, samples, 40, 512);
        w.AddEvent(5, 77);
    };
    ZqxWriter memory;
    fill(memory);
    ASSERT_TRUE(memory.Write(dir.file("a.zqx")));

    ZqxWriter stream;
    stream.AddSlowChannel({.name = "AD01", .channel = 3, .samplingFrequency = 1000});
    ASSERT_TRUE(stream.Open(dir.file("b.zqx")));
    EXPECT_FALSE(stream.AddSpikeChannel({}));
    std::vector<int16_t> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i);
    stream.AddContinuousFragment(3, 1000, samples, 40, 512);
    stream.AddEvent(5, 77);
    // Must come before b.zqx is read, since the final header and the rename happen here.
    ASSERT_TRUE(stream.Close());

    const std::string a = testsupport::ReadFileBytes(dir.file("a.zqx"));
    EXPECT_EQ(a, memory.Bytes());
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("b.zqx")), a);
    // Four blocks: 512, 512, 512, 464 samples, stamped by their first sample.
    const size_t block4 = memory.DataStart() + 3 * (16 + 1024);
    // The fourth block starts at sample 3 x 512 = 1536, giving timestamp 62440.
    EXPECT_EQ(U32(a, block4 + 4), 1000u + 1536u * 40u);
    EXPECT_EQ(U16(a, block4 + 14), 464);
}
