/*
 * Checks how the binary data file is decoded, first the headers from hand-set bytes and then the
 * walk over the data blocks. The walk tests write a temporary file with ZqxWriter, run it through
 * WalkFile, which opens the reader and asks the walk for blocks until one is not delivered, and
 * compare the collected blocks with the final status and message. Block positions count from the
 * start of the data, not from the start of the file.
 */
#include "markup/model/ZqxBlockReader.h"
#include "markup/model/ZqxFormat.h"

#include "tools/testsupport/TempDir.h"
#include "tools/zqxfixture/ZqxWriter.h"

#include <gtest/gtest.h>

using zqxfixture::RawBlock;
using zqxfixture::ZqxWriter;

namespace {

// What one complete walk produced: the blocks delivered before it stopped, their words copied out,
// and the reason for stopping.
struct WalkResult {
    std::vector<ZqxBlock> blocks;  // data pointers not kept
    std::vector<std::vector<int16_t>> words;
    ZqxWalkStatus last = ZqxWalkStatus::End;
    std::string error;
    int64_t errorBlockStart = -1;
};

WalkResult WalkFile(const std::string& path, int64_t dataStart, size_t bufferSize = 1 << 20)
{
    ZqxBlockReader reader;
    EXPECT_TRUE(reader.Open(path, dataStart, bufferSize));
    ZqxBlockWalk walk(reader, dataStart, reader.FileLength());
    WalkResult r;
    ZqxBlock b;
    // The final status is kept in the result because it tells a normal end from damage. The words
    // are copied inside the loop, as the reader may refill its buffer on the next call.
    while ((r.last = walk.Next(b)) == ZqxWalkStatus::Block) {
        std::vector<int16_t> w;
        for (int32_t i = 0; i < b.words; ++i)
            w.push_back(b.Word(i));
        // The pointer leads into memory of the reader, which is gone once this function returns,
        // so it is cleared before the block is stored.
        b.data = nullptr;
        r.blocks.push_back(b);
        r.words.push_back(w);
    }
    r.error = walk.ErrorMessage();
    r.errorBlockStart = walk.ErrorBlockStart();
    return r;
}

}  // namespace

TEST(ZqxFormat, ParsesEveryHeaderFieldFromKnownBytes)
{
    // Fields are little-endian and start as zero, so only the nonzero bytes are set below. For
    // example, 0x40 and 0x9C at 136 make 0x9C40, which is 40000.
    std::vector<uint8_t> h(zqx::kFileHeaderSize, 0);
    std::memcpy(h.data(), "ZENT", 4);
    h[4] = 0x6A;  // version 106
    std::memcpy(h.data() + 8, "caf\xE9", 4);  // Latin-1 comment
    h[136] = 0x40;
    h[137] = 0x9C;  // 40000 Hz
    h[140] = 2;
    h[144] = 3;
    h[148] = 4;
    h[152] = 0x00;
    h[153] = 0x02;  // 512 points
    h[160] = 0xEA;
    h[161] = 0x07;  // year 2026
    h[164] = 12;
    h[199] = 0x40;
    // 10.0 is 0x4024000000000000 as a double, so only its two highest bytes, at 198 and 199, are
    // nonzero.
    h[198] = 0x24;  // double 10.0 at 192
    h[200] = 4;
    h[202] = 12;
    h[203] = 0xF4;  // tetrode, 12 bits, -12 bits
    h[204] = 0xB8;
    h[205] = 0x0B;  // 3000 mV
    h[206] = 0x88;
    h[207] = 0x13;  // 5000 mV
    h[208] = 0xE8;
    h[209] = 0x03;  // gain 1000
    // The counts are 4 bytes each from offset 5456, so this is the lowest byte of count 257.
    h[5456 + 4 * 257] = 9;
    h[5456 + 4 * 511 + 3] = 0x80;  // most negative count
    ZqxFileHeader fh;
    fh.Parse(h.data());
    EXPECT_TRUE(fh.magicOk);
    EXPECT_EQ(fh.version, 106);
    // The Latin-1 byte E9 is not valid UTF-8 by itself and is converted to the pair C3 A9.
    EXPECT_EQ(fh.comment, "caf\xC3\xA9");
    EXPECT_EQ(fh.timestampFrequency, 40000);
    EXPECT_EQ(fh.numSpikeHeaders, 2);
    EXPECT_EQ(fh.numEventHeaders, 3);
    EXPECT_EQ(fh.numSlowHeaders, 4);
    EXPECT_EQ(fh.numPointsWave, 512);
    EXPECT_EQ(fh.date[0], 2026);
    EXPECT_EQ(fh.date[1], 12);
    EXPECT_EQ(fh.lastTimestamp, 10.0);
    EXPECT_EQ(fh.electrodeType, 4);
    EXPECT_EQ(fh.spikeBits, 12);
    // The byte 0xF4 is read as signed, which gives -12 and not 244.
    EXPECT_EQ(fh.slowBits, -12);
    EXPECT_EQ(fh.spikePeakV, 3000);
    EXPECT_EQ(fh.slowPeakV, 5000);
    EXPECT_EQ(fh.preampGain, 1000);
    EXPECT_EQ(fh.counts[257], 9);
    EXPECT_EQ(fh.counts[511], INT32_MIN);
    EXPECT_EQ(fh.raw[4], 0x6A);

    // The time is stored with its upper 16 bits first, 0x1234 at offset 2, followed by the lower
    // 32 bits at offset 4. Parsing accepts the negative channel and unit as they are; rejecting
    // such values is left to the walk.
    uint8_t b[16] = {5, 0, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 1, 0x80, 1, 0, 0x00, 0x02};
    ZqxDataBlockHeader bh;
    bh.Parse(b);
    EXPECT_EQ(bh.type, 5);
    EXPECT_EQ(bh.Timestamp(), (int64_t {0x1234} << 32) | 0x12345678);
    EXPECT_EQ(bh.channel, -1);
    EXPECT_EQ(bh.unit, static_cast<int16_t>(0x8001));
    EXPECT_EQ(bh.waveforms, 1);
    EXPECT_EQ(bh.wordsPerWaveform, 512);
    uint8_t back[16];
    bh.Write(back);
    EXPECT_EQ(std::memcmp(back, b, 16), 0);
}

TEST(ZqxFormat, TextFieldsStopAtNulAndKeepValidUtf8)
{
    const uint8_t utf8[8] = {'M', 0xC3, 0xBC, 'n', 0, 'x', 'x', 'x'};
    EXPECT_EQ(zqx::GetText(utf8, 8), "M\xC3\xBCn");
    const uint8_t full[4] = {'a', 'b', 'c', 'd'};  // no NUL inside the field
    EXPECT_EQ(zqx::GetText(full, 4), "abcd");
    uint8_t out[4];
    // The field needs a final NUL, so only three of the four text bytes would fit. The third is
    // half of a two-byte character, so the text is cut back to "ab".
    zqx::PutText(out, 4, "ab\xC3\xBC");  // the cut would split the last character
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "ab");
}

TEST(ZqxBlockWalk, WalksBlocksAcrossBufferRefills)
{
    testsupport::TempDir dir;
    ZqxWriter w;
    std::vector<int16_t> wave(40);
    for (int i = 0; i < 40; ++i)
        wave[static_cast<size_t>(i)] = static_cast<int16_t>(i - 20);
    // A block takes 16 + 80 = 96 bytes, and 1 MiB is no multiple of that, so blocks fall across
    // the buffer's end. Times start at 2^33 so that the upper part of the timestamp is used too.
    for (int i = 0; i < 40000; ++i)  // about 2.2 MB: three refills of a 1 MiB buffer
        w.AddSpike(1 + i % 4, i % 3, int64_t {i} * 100 + (int64_t {1} << 33), wave);
    ASSERT_TRUE(w.Write(dir.file("a.zqx")));
    const WalkResult r = WalkFile(dir.file("a.zqx"), static_cast<int64_t>(w.DataStart()));
    EXPECT_EQ(r.last, ZqxWalkStatus::End);
    ASSERT_EQ(r.blocks.size(), 40000u);
    EXPECT_EQ(r.blocks[39999].timestamp, 3999900 + (int64_t {1} << 33));
    EXPECT_EQ(r.blocks[39999].header.channel, 4);
    EXPECT_EQ(r.words[39999], wave);
    // The second block starts after one header of 16 bytes and 40 words of 2 bytes.
    EXPECT_EQ(r.blocks[1].start, 16 + 80);
}

TEST(ZqxBlockWalk, StopsAtDamagedBlocksWithTheirMessages)
{
    struct Case {
        const char* what;
        RawBlock bad;
        ZqxWalkStatus status;
        const char* message;
    };
    // The good event fills bytes 0 to 15 and the bad header 16 to 31, so the messages name
    // position 32, just behind the bad header. The buffer size is waveforms times words, 2 * 300 =
    // 600. In the last case 100 words are claimed while only the 16 bytes of the following event
    // remain.
    const std::vector<Case> cases = {
        {"negative waveforms",
         {.type = 1, .channel = 1, .waveforms = -1},
         ZqxWalkStatus::InvalidData,
         "Invalid data at file position 32\nSkipping the rest of the file!"},
        {"negative channel",
         {.type = 4, .channel = -3},
         ZqxWalkStatus::InvalidData,
         "Invalid data at file position 32\nSkipping the rest of the file!"},
        {"negative unit in a spike",
         {.type = 2, .channel = 1, .unit = -1},
         ZqxWalkStatus::InvalidData,
         "Invalid data at file position 32\nSkipping the rest of the file!"},
        {"negative words per waveform",
         {.type = 1, .channel = 1, .waveforms = 2, .wordsPerWaveform = -300},
         ZqxWalkStatus::InvalidData,
         "Invalid data at file position 32\nSkipping the rest of the file!"},
        {"time beyond 40 bits",
         {.type = 4, .timestamp = int64_t {1} << 40, .channel = 3},
         ZqxWalkStatus::InvalidData,
         "Invalid data at file position 32\nSkipping the rest of the file!"},
        {"too many words",
         {.type = 5, .channel = 0, .waveforms = 2, .wordsPerWaveform = 300},
         ZqxWalkStatus::InvalidBufferSize,
         "Invalid buffer size 600 at file position 32\nSkipping the rest of the file!"},
        {"words beyond the file",
         {.type = 5, .channel = 0, .waveforms = 1, .wordsPerWaveform = 100},
         ZqxWalkStatus::InvalidBufferSize,
         "Invalid buffer size 100 at file position 32\nSkipping the rest of the file!"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        ZqxWriter w;
        w.AddEvent(3, 10);
        w.AddBlock(c.bad);  // words are not written: the header lies about them
        w.AddEvent(3, 30);
        ASSERT_TRUE(w.Write(dir.file("bad.zqx")));
        const WalkResult r = WalkFile(dir.file("bad.zqx"), static_cast<int64_t>(w.DataStart()));
        // Only the event before the damage is delivered; the walk does not look for the intact one
        // behind it.
        EXPECT_EQ(r.blocks.size(), 1u) << c.what;
        EXPECT_EQ(r.last, c.status) << c.what;
        EXPECT_EQ(r.error, c.message) << c.what;
        EXPECT_EQ(r.errorBlockStart, 16) << c.what;
    }
}

// Sixteen zero bytes are no block: the walk stops there and names the place in the file, while a
// block of type 0 that holds anything else is passed over as other unknown types are.
TEST(ZqxBlockWalk, ZeroBytesWhereABlockShouldBeEndTheWalk)
{
    testsupport::TempDir dir;
    ZqxWriter w;
    w.AddEvent(3, 10);
    w.AddBlock({.type = 0, .channel = 2});
    w.AddEvent(3, 20);
    // Two events and the empty block of type 0 take 16 bytes each, so the zeros begin 48 bytes
    // into the data. This message gives the place in the whole file, which is why DataStart is
    // added, while errorBlockStart stays at 48.
    const size_t zerosAt = w.DataStart() + 48;
    w.AppendRawBytes(std::string(64, '\0'));
    w.AddEvent(3, 30);
    ASSERT_TRUE(w.Write(dir.file("zeros.zqx")));
    const WalkResult r = WalkFile(dir.file("zeros.zqx"), static_cast<int64_t>(w.DataStart()));
    EXPECT_EQ(r.blocks.size(), 3u);
    EXPECT_EQ(r.last, ZqxWalkStatus::ZeroBytes);
    EXPECT_EQ(r.errorBlockStart, 48);
    EXPECT_EQ(r.error, "The data file holds zero bytes, not a data block, at file position " +
                           std::to_string(zerosAt) + ".\nOnly the data before them was read.");
}

TEST(ZqxBlockWalk, AShortTailEndsTheWalkQuietly)
{
    testsupport::TempDir dir;
    ZqxWriter w;
    w.AddEvent(3, 10);
    w.AddEvent(4, 20);
    // Ten bytes are too few for a 16-byte header, so they count as the normal end and leave no
    // message.
    w.AppendRawBytes(std::string(10, '\x01'));
    ASSERT_TRUE(w.Write(dir.file("tail.zqx")));
    const WalkResult r = WalkFile(dir.file("tail.zqx"), static_cast<int64_t>(w.DataStart()));
    EXPECT_EQ(r.blocks.size(), 2u);
    EXPECT_EQ(r.last, ZqxWalkStatus::End);
    EXPECT_EQ(r.error, "");
}

TEST(ZqxBlockWalk, PositionsBeyondTwoGiBArePrintedWhole)
{
    // 5 * 2^31 is 10737418240, which would lose its upper bits if it were printed as a 32-bit
    // number.
    EXPECT_EQ(zqx::FormatInvalidChannel(0, int64_t {5} << 31),
              "Invalid channel number 0 at file position 10737418240\nSkipping the rest of the file!");
}

TEST(ZqxBlockReader, BufferSizeFollowsTheSettingAndTheFile)
{
    // The setting is in MiB and the file length in bytes. The buffer is no larger than the file
    // needs, so 3 MiB of data get 3 MiB, but it never drops below 1 MiB in these cases, neither
    // for a 5000-byte file nor for a negative setting.
    EXPECT_EQ(ZqxBlockReader::BufferSize(16, int64_t {100} << 20), size_t {16} << 20);
    EXPECT_EQ(ZqxBlockReader::BufferSize(16, int64_t {3} << 20), size_t {3} << 20);
    EXPECT_EQ(ZqxBlockReader::BufferSize(16, 5000), size_t {1} << 20);
    EXPECT_EQ(ZqxBlockReader::BufferSize(-4, int64_t {100} << 20), size_t {1} << 20);
}
