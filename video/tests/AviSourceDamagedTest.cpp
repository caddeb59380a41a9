// Damaged AVI files read from memory through the readable source: every truncation and random
// flipped bytes open with a code or with the frames that are there, and those frames decode and
// scan with a code; never a read outside the bytes (run under ASan), a hang, or an allocation
// sized by a garbage field.
#include "video/io/ReadableSource.h"
#include "video/tests/AviTestUtil.h"
#include "video/tests/LargestAllocation.h"

#include <random>

namespace {

using avifixture::IndexKind;
using avifixture::Options;

// Bitmaps of headers that claim more than this are not decoded: the bitmap is the caller's.
constexpr int kLargestDibDecoded = 16 << 20;

std::vector<uint8_t> Fixture(IndexKind kind)
{
    testsupport::TempDir dir;
    Options o;
    o.width = 24;
    o.height = 16;
    o.frameCount = 6;
    o.index = kind;
    o.framesPerSegment = 3;
    o.oddFrameChunks = true;
    const std::string bytes = testsupport::ReadFileBytes(avitest::MakeAvi(dir, "full.avi", o));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Opens the bytes, then decodes and scans whatever the reader says is there; the open code.
int ReadAll(const std::vector<uint8_t>& bytes)
{
    // An exact-size copy, so any read beyond the end is caught.
    MemorySource source {std::vector<uint8_t>(bytes)};
    AviReader reader;
    AviFileInfo info;
    AviOpenResult rc;
    {
        LargestAllocation watch;
        rc = reader.OpenAviSource(source, info);
        // The index and its entries are the only things sized from the bytes, and never beyond them.
        EXPECT_LE(watch.Bytes(), bytes.size() + 64 * 1024);
    }
    if (rc != AVI_OPEN_OK) {
        EXPECT_TRUE(rc == AVI_OPEN_NOT_MJPG || rc == AVI_OPEN_NO_INDEX || rc == AVI_OPEN_BAD_HEADERS) << rc;
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.FrameCount(), 0);
        return rc;
    }
    EXPECT_GE(info.frameCount, 0);
    EXPECT_LE(static_cast<size_t>(info.frameCount), bytes.size() / 8);
    if (info.dibSize <= kLargestDibDecoded) {
        std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
        LargestAllocation watch;
        for (int f = 0; f < info.frameCount; ++f) {
            const AviDecodeResult d = reader.DecodeAviFrame(f, dib.data());
            EXPECT_TRUE(d == AVI_DECODE_OK || d == AVI_DECODE_BAD_PARAMETERS || d == AVI_DECODE_FAILED) << d;
        }
        EXPECT_LE(watch.Bytes(), bytes.size() + 64 * 1024);
    }
    const AviScanResult c = reader.CheckFrameTimestampChunks();
    EXPECT_TRUE(c == AVI_SCAN_OK || c == AVI_SCAN_NO_TIMESTAMP) << c;
    std::vector<double> times(static_cast<size_t>(info.frameCount) + 1);
    const AviScanResult s = reader.ReadFrameTimestamps(times.data());
    EXPECT_TRUE(s == AVI_SCAN_OK || s == AVI_SCAN_NO_TIMESTAMP) << s;
    return rc;
}

TEST(AviSourceDamaged, ReadingFromMemoryMatchesReadingTheFile)
{
    for (IndexKind kind : {IndexKind::Idx1, IndexKind::OpenDml}) {
        const std::vector<uint8_t> good = Fixture(kind);
        testsupport::TempDir dir;
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("a.avi"), std::string(good.begin(), good.end())));
        AviReader fromFile, fromMemory;
        AviFileInfo fileInfo, memoryInfo;
        MemorySource source {std::vector<uint8_t>(good)};
        ASSERT_EQ(fromFile.OpenAviFile(dir.file("a.avi"), fileInfo), AVI_OPEN_OK);
        ASSERT_EQ(fromMemory.OpenAviSource(source, memoryInfo), AVI_OPEN_OK);
        EXPECT_EQ(memoryInfo.frameCount, 6);
        EXPECT_EQ(memoryInfo.frameCount, fileInfo.frameCount);
        EXPECT_EQ(memoryInfo.dibSize, fileInfo.dibSize);
        std::vector<double> a(6), b(6);
        ASSERT_EQ(fromFile.ReadFrameTimestamps(a.data()), AVI_SCAN_OK);
        ASSERT_EQ(fromMemory.ReadFrameTimestamps(b.data()), AVI_SCAN_OK);
        EXPECT_EQ(a, b);
        std::vector<uint8_t> da(static_cast<size_t>(fileInfo.dibSize)), db(da.size());
        for (int f = 0; f < 6; ++f) {
            ASSERT_EQ(fromFile.DecodeAviFrame(f, da.data()), AVI_DECODE_OK);
            ASSERT_EQ(fromMemory.DecodeAviFrame(f, db.data()), AVI_DECODE_OK);
            EXPECT_EQ(da, db) << f;
        }
        EXPECT_EQ(ReadAll(good), AVI_OPEN_OK);
    }
}

TEST(AviSourceDamaged, EveryTruncation)
{
    for (IndexKind kind : {IndexKind::Idx1, IndexKind::OpenDml}) {
        const std::vector<uint8_t> good = Fixture(kind);
        int opened = 0;
        for (size_t cut = 0; cut < good.size(); ++cut) {
            const int rc =
                ReadAll(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
            EXPECT_TRUE(rc == AVI_OPEN_OK || rc == AVI_OPEN_BAD_HEADERS) << cut << " " << rc;
            opened += rc == AVI_OPEN_OK;
            if (HasFailure()) {
                ADD_FAILURE() << "cut at " << cut;
                return;
            }
        }
        // A cut inside the last index keeps the frames listed before it.
        EXPECT_GT(opened, 0);
    }
}

TEST(AviSourceDamaged, RandomlyFlippedBytes)
{
    std::mt19937 random(20261217);
    for (IndexKind kind : {IndexKind::Idx1, IndexKind::OpenDml}) {
        const std::vector<uint8_t> good = Fixture(kind);
        for (int round = 0; round < 2000; ++round) {
            std::vector<uint8_t> bytes = good;
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips; ++f) {
                // Half of the damage in the headers, where every field steers the parse.
                const size_t range = round % 2 ? std::min<size_t>(400, bytes.size()) : bytes.size();
                bytes[random() % range] = static_cast<uint8_t>(random());
            }
            if (random() % 3 == 0)
                bytes.resize(random() % (bytes.size() + 1));
            ReadAll(bytes);
            if (HasFailure()) {
                ADD_FAILURE() << "round " << round;
                return;
            }
        }
    }
}

}  // namespace
