// Damaged .zqx files read from memory through the readable source, as the loader reads them:
// the file header, the channel headers it counts, then the block walk. Every truncation and
// random flipped bytes give a clean stop or valid blocks, never a read outside the bytes (run
// under ASan), a hang, or an allocation sized by a garbage field.
#include "markup/model/ZqxBlockReader.h"
#include "markup/model/ZqxFormat.h"
#include "platform/ReadableSource.h"
#include "tools/testsupport/TempDir.h"
#include "tools/zqxfixture/ZqxWriter.h"
#include "video/tests/LargestAllocation.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using zqxfixture::RawBlock;
using zqxfixture::ZqxWriter;

std::vector<uint8_t> GoodFile()
{
    ZqxWriter w;
    w.AddSpikeChannel({.name = "sig001", .channel = 1});
    w.AddSpikeChannel({.name = "sig002", .channel = 2});
    w.AddEventChannel({.name = "Event003", .channel = 3});
    w.AddEventChannel({.name = "Strobed", .channel = 257});
    w.AddSlowChannel({.name = "AD01", .channel = 0, .samplingFrequency = 1000});
    std::vector<int16_t> wave(32);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<int16_t>(i * 3 - 40);
    std::vector<int16_t> samples(300);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i);
    for (int i = 0; i < 6; ++i) {
        w.AddSpike(1 + i % 2, i % 3, 100 + 40 * i, wave);
        w.AddEvent(3, 120 + 40 * i);
    }
    w.AddStrobedWords(500, {zqxfixture::TrackingWord(0x5400, 100), zqxfixture::TrackingWord(0x5800, 200)});
    w.AddContinuousFragment(0, 600, samples, 40, 128);
    w.AddBlock(RawBlock {.type = 1,
                         .timestamp = 900,
                         .channel = 1,
                         .waveforms = 2,
                         .wordsPerWaveform = 3,
                         .words = {1, 2, 3, 4, 5, 6}});
    const std::string bytes = w.Bytes();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Reads the bytes as the loader does; returns the blocks walked. bufferSize small enough makes
// the walk refill its buffer many times.
int64_t ReadAll(const std::vector<uint8_t>& bytes, size_t bufferSize)
{
    // An exact-size copy, so any read beyond the end is caught.
    MemorySource source {std::vector<uint8_t>(bytes)};
    const int64_t size = static_cast<int64_t>(bytes.size());
    LargestAllocation watch;
    ZqxBlockReader reader;
    reader.Open(source);
    EXPECT_EQ(reader.FileLength(), size);

    std::vector<uint8_t> head(zqx::kFileHeaderSize);
    if (!reader.ReadAt(0, head.data(), head.size())) {
        EXPECT_LT(bytes.size(), zqx::kFileHeaderSize);
        return 0;
    }
    ZqxFileHeader h;
    h.Parse(head.data());
    // The loader's limits on the header counts, before any channel header is read.
    if (h.numSpikeHeaders < 0 || h.numSpikeHeaders > zqx::kMaxDocChannels || h.numEventHeaders < 0 ||
        h.numEventHeaders > zqx::kMaxEventHeaders || h.numSlowHeaders < 0 ||
        h.numSlowHeaders > zqx::kMaxSlowHeaders)
        return 0;
    const int64_t dataStart = static_cast<int64_t>(zqx::kFileHeaderSize) +
        int64_t {h.numSpikeHeaders} * static_cast<int64_t>(zqx::kSpikeHeaderSize) +
        int64_t {h.numEventHeaders} * static_cast<int64_t>(zqx::kEventHeaderSize) +
        int64_t {h.numSlowHeaders} * static_cast<int64_t>(zqx::kSlowHeaderSize);
    if (dataStart > size)
        return 0;
    std::vector<uint8_t> channel(zqx::kSpikeHeaderSize);
    int64_t pos = static_cast<int64_t>(zqx::kFileHeaderSize);
    for (int i = 0; i < h.numSpikeHeaders; ++i, pos += static_cast<int64_t>(zqx::kSpikeHeaderSize)) {
        EXPECT_TRUE(reader.ReadAt(pos, channel.data(), zqx::kSpikeHeaderSize));
        ZqxSpikeChannelHeader s;
        s.Parse(channel.data());
    }

    EXPECT_TRUE(reader.Start(dataStart, bufferSize));
    ZqxBlockWalk walk(reader, dataStart, size);
    ZqxBlock b;
    ZqxWalkStatus status;
    int64_t blocks = 0;
    int64_t previousEnd = 0;
    int64_t sum = 0;
    while ((status = walk.Next(b)) == ZqxWalkStatus::Block) {
        // Forward only, inside the bytes, within the block limit: so the walk ends.
        EXPECT_GE(b.start, previousEnd);
        EXPECT_GT(b.end, b.start);
        EXPECT_LE(dataStart + b.end, size);
        EXPECT_LE(b.words, zqx::kMaxBlockWords);
        previousEnd = b.end;
        for (int32_t i = 0; i < b.words; ++i)
            sum += b.Word(i);
        ++blocks;
        if (blocks > size / static_cast<int64_t>(zqx::kBlockHeaderSize)) {
            ADD_FAILURE() << "more blocks than the bytes can hold";
            break;
        }
    }
    if (status != ZqxWalkStatus::End) {
        EXPECT_FALSE(walk.ErrorMessage().empty());
        EXPECT_EQ(walk.ErrorBlockStart(), previousEnd);
    }
    // Beyond the reading buffer and the header copies, nothing grows with the bytes' claims.
    EXPECT_LE(watch.Bytes(), std::max(bufferSize, zqx::kFileHeaderSize) + 1024);
    (void)sum;
    return blocks;
}

TEST(ZqxDamagedInput, ReadingFromMemoryMatchesReadingTheFile)
{
    const std::vector<uint8_t> good = GoodFile();
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("a.zqx"), std::string(good.begin(), good.end())));
    const int64_t dataStart = static_cast<int64_t>(zqx::kFileHeaderSize + 2 * zqx::kSpikeHeaderSize +
                                                   2 * zqx::kEventHeaderSize + zqx::kSlowHeaderSize);
    ZqxBlockReader file;
    ASSERT_TRUE(file.Open(dir.file("a.zqx"), dataStart, 1 << 20));
    ZqxBlockWalk walk(file, dataStart, file.FileLength());
    ZqxBlock b;
    int64_t blocks = 0;
    while (walk.Next(b) == ZqxWalkStatus::Block)
        ++blocks;
    EXPECT_EQ(blocks, 6 * 2 + 2 + 3 + 1);
    EXPECT_EQ(ReadAll(good, 1 << 20), blocks);
    EXPECT_EQ(ReadAll(good, 2048), blocks);
}

TEST(ZqxDamagedInput, EveryTruncation)
{
    const std::vector<uint8_t> good = GoodFile();
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        const std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        ReadAll(bytes, cut % 2 ? 2048 : 1 << 20);
        if (HasFailure()) {
            ADD_FAILURE() << "cut at " << cut;
            return;
        }
    }
}

TEST(ZqxDamagedInput, RandomlyFlippedBytes)
{
    const std::vector<uint8_t> good = GoodFile();
    const size_t dataStart =
        zqx::kFileHeaderSize + 2 * zqx::kSpikeHeaderSize + 2 * zqx::kEventHeaderSize + zqx::kSlowHeaderSize;
    std::mt19937 random(20261217);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f) {
            // Mostly the blocks; sometimes the header counts (offsets 136..155).
            const size_t at =
                round % 5 == 0 ? 136 + random() % 20 : dataStart + random() % (bytes.size() - dataStart);
            bytes[at] = static_cast<uint8_t>(random());
        }
        if (random() % 3 == 0)
            bytes.resize(random() % (bytes.size() + 1));
        ReadAll(bytes, round % 2 ? 2048 : 1 << 20);
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}

}  // namespace
