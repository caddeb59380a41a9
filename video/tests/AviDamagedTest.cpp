// Damaged and foreign files: every one gives a result code, never a crash,
// an overrun or an allocation the size of a garbage field.
#include "video/tests/AviTestUtil.h"

#include <cstring>
#include <functional>

using avifixture::IndexKind;
using avifixture::Options;
using namespace avitest;

namespace {

// Opens, then decodes and scans whatever the reader says is there.
int OpenAndExercise(const std::string& path)
{
    AviReader reader;
    AviFileInfo info;
    const int rc = reader.OpenAviFile(path, info);
    if (rc != 0) {
        EXPECT_EQ(reader.FrameCount(), 0);
        EXPECT_FALSE(reader.IsOpen());
        return rc;
    }
    EXPECT_GE(info.frameCount, 0);
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    for (int f = 0; f < info.frameCount; ++f) {
        const int d = reader.DecodeAviFrame(f, dib.data());
        EXPECT_TRUE(d == 0 || d == 4 || d == 5) << d;
    }
    const int c = reader.CheckFrameTimestampChunks();
    EXPECT_TRUE(c == 0 || c == AVI_SCAN_NO_TIMESTAMP) << c;
    std::vector<double> times(static_cast<size_t>(info.frameCount) + 1);
    const int s = reader.ReadFrameTimestamps(times.data());
    EXPECT_TRUE(s == 0 || s == 2) << s;
    return rc;
}

TEST(AviOpen, FailureCodes)
{
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::function<void(Options&)> setup;
        int expected;
    };
    const std::vector<Case> cases = {
        {"plain", [](Options&) {}, 0},
        {"otherCodec", [](Options& o) { o.handler = "XVID"; }, AVI_OPEN_NOT_MJPG},
        {"noIndexFlag", [](Options& o) { o.hasIndexFlag = false; }, AVI_OPEN_NO_INDEX},
        // No idx1 after the movi list: the frames are found in the movi list.
        {"missingIndex", [](Options& o) { o.index = IndexKind::None; }, 0},
        {"noFrames",
         [](Options& o) {
             o.index = IndexKind::OpenDml;
             o.frameCount = 0;
         },
         AVI_OPEN_BAD_HEADERS},
    };
    for (const Case& c : cases) {
        Options o;
        o.frameCount = 3;
        c.setup(o);
        const std::string path = MakeAvi(dir, std::string(c.name) + ".avi", o);
        AviReader reader;
        AviFileInfo info;
        EXPECT_EQ(reader.OpenAviFile(path, info), c.expected) << c.name;
    }

    AviReader reader;
    AviFileInfo info;
    EXPECT_EQ(reader.OpenAviFile(dir.file("nothing-here.avi"), info), AVI_OPEN_CANNOT_OPEN);
    EXPECT_EQ(reader.OpenAviFile(dir.path(), info), AVI_OPEN_CANNOT_OPEN);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("empty.avi"), ""));
    EXPECT_EQ(reader.OpenAviFile(dir.file("empty.avi"), info), AVI_OPEN_BAD_HEADERS);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("text.avi"), "RIFX but not really an AVI file at all"));
    EXPECT_EQ(reader.OpenAviFile(dir.file("text.avi"), info), AVI_OPEN_BAD_HEADERS);
}

// After a failed parse nothing of the old or the broken file is left to walk.
TEST(AviOpen, FailedOpenLeavesTheReaderClosed)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 5;
    const std::string good = MakeAvi(dir, "good.avi", o);
    // Cut inside the stream header: nothing to walk.
    const std::string bad = dir.file("bad.avi");
    ASSERT_TRUE(testsupport::WriteFileBytes(bad, testsupport::ReadFileBytes(good).substr(0, 100)));

    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(good, info), 0);
    ASSERT_EQ(reader.OpenAviFile(bad, info), AVI_OPEN_BAD_HEADERS);
    std::vector<uint8_t> dib(40 + DibPitch(o.width) * o.height);
    EXPECT_EQ(reader.DecodeAviFrame(0, dib.data()), AVI_DECODE_NOT_OPEN);
    EXPECT_EQ(reader.CheckFrameTimestampChunks(), AVI_SCAN_NOT_OPEN);
    double t[5];
    EXPECT_EQ(reader.ReadFrameTimestamps(t), AVI_SCAN_NOT_OPEN);
}

// Header fields that would size the bitmap absurdly or wrongly are refused.
TEST(AviOpen, ImpossibleDimensionsAreRefused)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 2;
    avifixture::Layout layout;
    const std::string path = MakeAvi(dir, "dim.avi", o, {}, &layout);
    const std::string original = testsupport::ReadFileBytes(path);
    const struct {
        uint32_t width, height;
        int expected;
    } cases[] = {
        {0, 48, AVI_OPEN_BAD_HEADERS},
        {64, 0, AVI_OPEN_BAD_HEADERS},
        {0x80000000u, 48, AVI_OPEN_BAD_HEADERS},
        {64, 0xFFFFFFFFu, AVI_OPEN_BAD_HEADERS},
        {70000, 48, AVI_OPEN_BAD_HEADERS},
        {40000, 40000, AVI_OPEN_BAD_HEADERS},  // DIB past 2 GB
        {600, 48, 0},
    };
    for (const auto& c : cases) {
        std::string bytes = original;
        PutU32(bytes, layout.avihPos + 8 + 32, c.width);
        PutU32(bytes, layout.avihPos + 8 + 36, c.height);
        ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
        AviReader reader;
        AviFileInfo info;
        ASSERT_EQ(reader.OpenAviFile(path, info), c.expected) << c.width << "x" << c.height;
        if (c.expected == 0) {
            // A plausible header that disagrees with the frames: the frame is refused, not overrun.
            std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
            EXPECT_EQ(reader.DecodeAviFrame(0, dib.data()), AVI_DECODE_BAD_PARAMETERS);
        }
    }
}

// A frame whose JPEG is larger than the header says must not be decoded into
// the header-sized bitmap.
TEST(AviDecode, FrameOfAnotherSizeGivesParameterError)
{
    testsupport::TempDir dir;
    Options o;
    o.width = 32;
    o.height = 24;
    o.frameCount = 3;
    const std::string path = MakeAvi(dir, "size.avi", o, [](int f, avifixture::FrameContent& c) {
        if (f == 1) {
            std::vector<uint8_t> big;
            avifixture::FillTestPattern(f, 64, 48, big);
            c.jpeg = avifixture::EncodeJpeg(big.data(), 64, 48, 80, avifixture::Subsampling::S420);
        }
    });
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    EXPECT_EQ(reader.DecodeAviFrame(0, dib.data()), 0);
    EXPECT_EQ(reader.DecodeAviFrame(1, dib.data()), AVI_DECODE_BAD_PARAMETERS);
    EXPECT_EQ(reader.DecodeAviFrame(2, dib.data()), 0);
}

TEST(AviDecode, CorruptJpegFrames)
{
    testsupport::TempDir dir;
    Options o;
    o.width = 48;
    o.height = 32;
    o.frameCount = 4;
    std::vector<uint8_t> good;
    {
        std::vector<uint8_t> rgb;
        avifixture::FillTestPattern(0, o.width, o.height, rgb);
        good = avifixture::EncodeJpeg(rgb.data(), o.width, o.height, 90, avifixture::Subsampling::S420);
    }
    // Find the frame header (SOF0) and the scan.
    size_t sof = 0, sos = 0;
    for (size_t i = 0; i + 1 < good.size(); ++i) {
        if (good[i] == 0xFF && good[i + 1] == 0xC0 && !sof)
            sof = i;
        if (good[i] == 0xFF && good[i + 1] == 0xDA && !sos)
            sos = i;
    }
    ASSERT_TRUE(sof && sos);
    const std::string path = MakeAvi(dir, "corrupt.avi", o, [&](int f, avifixture::FrameContent& c) {
        c.jpeg = good;
        if (f == 1)  // frame header with 0 components
            c.jpeg[sof + 9] = 0;
        if (f == 2)  // scan data cut short
            c.jpeg.resize(sos + 20);
        if (f == 3)  // scan data overwritten with noise
            for (size_t i = sos + 14; i < c.jpeg.size() - 2; ++i)
                c.jpeg[i] = static_cast<uint8_t>(i * 37);
    });
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    EXPECT_EQ(reader.DecodeAviFrame(0, dib.data()), 0);
    EXPECT_EQ(reader.DecodeAviFrame(1, dib.data()), AVI_DECODE_BAD_PARAMETERS);
    // Damaged entropy data still yields a whole picture (libjpeg only warns).
    const int cut = reader.DecodeAviFrame(2, dib.data());
    EXPECT_TRUE(cut == 0 || cut == AVI_DECODE_FAILED) << cut;
    const int noise = reader.DecodeAviFrame(3, dib.data());
    EXPECT_TRUE(noise == 0 || noise == AVI_DECODE_FAILED) << noise;
    EXPECT_EQ(reader.DecodeAviFrame(0, dib.data()), 0);
}

// A chunk size far past the end of the file is an error code, not an
// allocation failure or an exit.
TEST(AviDecode, ChunkSizePastTheEnd)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 12;
    avifixture::Layout layout;
    const std::string path = MakeAvi(dir, "huge.avi", o, {}, &layout);
    std::string bytes = testsupport::ReadFileBytes(path);
    PutU32(bytes, layout.framePos[2] + 4, 0xFFFFFFF0u);
    PutU32(bytes, layout.framePos[11] + 4, static_cast<uint32_t>(bytes.size()));  // just past the end
    ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));

    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    EXPECT_EQ(reader.DecodeAviFrame(1, dib.data()), 0);
    EXPECT_EQ(reader.DecodeAviFrame(2, dib.data()), AVI_DECODE_FAILED);
    EXPECT_EQ(reader.DecodeAviFrame(11, dib.data()), AVI_DECODE_FAILED);
    EXPECT_EQ(reader.DecodeAviFrame(3, dib.data()), 0);
    EXPECT_EQ(reader.CheckFrameTimestampChunks(), AVI_SCAN_NO_TIMESTAMP);
    std::vector<double> times(static_cast<size_t>(info.frameCount));
    EXPECT_EQ(reader.ReadFrameTimestamps(times.data()), AVI_SCAN_NO_TIMESTAMP);
}

// The index and the header disagree about the frame count: the smaller wins,
// so decode, check and the caller's timestamp array agree.
TEST(AviIndex, FrameCountIsWhatBothHeaderAndIndexHave)
{
    struct Case {
        IndexKind kind;
        int perSegment;
        int64_t headerFrames;
        int expected;
    };
    const Case cases[] = {
        {IndexKind::Idx1, 0, 20, 10},  {IndexKind::Idx1, 0, 6, 6},    {IndexKind::OpenDml, 4, 25, 10},
        {IndexKind::OpenDml, 4, 6, 6}, {IndexKind::OpenDml, 0, 0, 0},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        Options o;
        o.frameCount = 10;
        o.index = c.kind;
        o.framesPerSegment = c.perSegment;
        o.headerFrameCount = c.headerFrames;
        const std::string path = MakeAvi(dir, "n.avi", o);
        AviReader reader;
        AviFileInfo info;
        ASSERT_EQ(reader.OpenAviFile(path, info), 0);
        EXPECT_EQ(info.frameCount, c.expected);
        std::vector<double> times(static_cast<size_t>(c.expected));
        EXPECT_EQ(reader.ReadFrameTimestamps(times.data()), 0);
        if (c.expected > 0) {
            EXPECT_DOUBLE_EQ(times.back(), 1.0 + (c.expected - 1) * 0.033333);
        }
        std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
        EXPECT_EQ(reader.DecodeAviFrame(c.expected, dib.data()), AVI_DECODE_BAD_FRAME_NUMBER);
    }
}

TEST(AviIndex, SuperIndexLimits)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 6;
    o.index = IndexKind::OpenDml;
    o.framesPerSegment = 2;
    avifixture::Layout layout;
    const std::string path = MakeAvi(dir, "s.avi", o, {}, &layout);
    const std::string original = testsupport::ReadFileBytes(path);
    ASSERT_EQ(OpenAndExercise(path), 0);
    for (uint32_t entries : {0u, 1023u, 0xFFFFFFFFu, 4u}) {
        std::string bytes = original;
        PutU32(bytes, layout.indxPos + 12, entries);
        ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
        EXPECT_EQ(OpenAndExercise(path), AVI_OPEN_BAD_HEADERS) << entries;
    }
    // A standard index that lists fewer frames than its segment claims: the frames after it
    // cannot be numbered, so the count ends there.
    std::string bytes = original;
    PutU32(bytes, layout.stdIndexPos[1] + 12, 1);
    ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    EXPECT_EQ(info.frameCount, 3);
    // A standard index offset beyond the file.
    bytes = original;
    PutU32(bytes, layout.indxPos + 32 + 16 + 4, 0x7FFFFFFF);
    ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
    EXPECT_EQ(OpenAndExercise(path), AVI_OPEN_BAD_HEADERS);
}

// Every truncation of a file opens with a code or with fewer frames, and the
// frames it claims decode or fail cleanly.
TEST(AviDamaged, EveryTruncation)
{
    for (IndexKind kind : {IndexKind::Idx1, IndexKind::OpenDml}) {
        testsupport::TempDir dir;
        Options o;
        o.width = 24;
        o.height = 16;
        o.frameCount = 6;
        o.index = kind;
        o.framesPerSegment = 3;
        o.oddFrameChunks = true;
        const std::string full = testsupport::ReadFileBytes(MakeAvi(dir, "full.avi", o));
        const std::string path = dir.file("cut.avi");
        int opened = 0;
        for (size_t cut = 0; cut < full.size(); cut += (cut < 400 ? 1 : 7)) {
            ASSERT_TRUE(testsupport::WriteFileBytes(path, full.substr(0, cut)));
            const int rc = OpenAndExercise(path);
            EXPECT_TRUE(rc == 0 || rc == AVI_OPEN_BAD_HEADERS) << cut << " " << rc;
            opened += rc == 0;
        }
        // A cut inside the last index keeps the frames listed before it.
        EXPECT_GT(opened, 0);
    }
}

// Bytes flipped all over the headers and indexes: codes only.
TEST(AviDamaged, ScrambledHeaderFields)
{
    for (IndexKind kind : {IndexKind::Idx1, IndexKind::OpenDml}) {
        testsupport::TempDir dir;
        Options o;
        o.width = 24;
        o.height = 16;
        o.frameCount = 5;
        o.index = kind;
        o.framesPerSegment = 2;
        avifixture::Layout layout;
        const std::string full = testsupport::ReadFileBytes(MakeAvi(dir, "full.avi", o, {}, &layout));
        const std::string path = dir.file("bad.avi");
        std::vector<int64_t> targets;
        for (int64_t i = 0; i < 400 && i < static_cast<int64_t>(full.size()); ++i)
            targets.push_back(i);
        for (int64_t p : layout.stdIndexPos)
            for (int i = 0; i < 48; ++i)
                targets.push_back(p + i);
        if (layout.idx1Pos >= 0)
            for (int i = 0; i < 48; ++i)
                targets.push_back(layout.idx1Pos + i);
        for (int64_t t : targets) {
            if (t >= static_cast<int64_t>(full.size()))
                continue;
            for (uint8_t v : {uint8_t {0x00}, uint8_t {0xFF}, uint8_t {0x7F}}) {
                std::string bytes = full;
                bytes[static_cast<size_t>(t)] = static_cast<char>(v);
                ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
                OpenAndExercise(path);
            }
        }
    }
}

}  // namespace

namespace {

// OpenDML files pass 4 GB: the second piece (its frames, zqxn chunks and
// standard index) is moved beyond 5 GB in a sparse file.
TEST(AviIndex, FramesBeyondFourGigabytes)
{
    testsupport::TempDir dir;
    Options o;
    o.width = 40;
    o.height = 30;
    o.frameCount = 6;
    o.index = IndexKind::OpenDml;
    o.framesPerSegment = 3;
    std::vector<double> stamps;
    avifixture::Layout layout;
    const std::string path = MakeAvi(
        dir, "big.avi", o,
        [&](int f, avifixture::FrameContent& c) {
            c.timestamp = 100.0 + f;
            stamps.push_back(c.timestamp);
        },
        &layout);
    ASSERT_EQ(layout.stdIndexPos.size(), 2u);
    std::string bytes = testsupport::ReadFileBytes(path);
    const int64_t from = layout.framePos[3];
    const int64_t to = static_cast<int64_t>(bytes.size());
    const int64_t delta = (int64_t {5} << 30) - from;
    // The moved standard index's base offset and the super index's entry follow the move.
    const int64_t ix = layout.stdIndexPos[1];
    uint64_t base = 0;
    std::memcpy(&base, &bytes[static_cast<size_t>(ix + 20)], 8);
    base += static_cast<uint64_t>(delta);
    std::memcpy(&bytes[static_cast<size_t>(ix + 20)], &base, 8);
    const uint64_t moved = static_cast<uint64_t>(ix + delta);
    std::memcpy(&bytes[static_cast<size_t>(layout.indxPos + 32 + 16)], &moved, 8);

    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, static_cast<size_t>(from), f), static_cast<size_t>(from));
    const bool placed = fseeko(f, from + delta, SEEK_SET) == 0 &&
        std::fwrite(bytes.data() + from, 1, static_cast<size_t>(to - from), f) ==
            static_cast<size_t>(to - from);
    std::fclose(f);
    if (!placed)
        GTEST_SKIP() << "no room for a sparse file past 4 GB here";

    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    ASSERT_EQ(info.frameCount, 6);
    EXPECT_GT(reader.FrameIndex().segments[1].positions[0], int64_t {1} << 32);
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(reader.DecodeAviFrame(k, dib.data()), 0) << k;
    std::vector<double> times(6);
    ASSERT_EQ(reader.ReadFrameTimestamps(times.data()), 0);
    EXPECT_EQ(times, stamps);
}

}  // namespace
