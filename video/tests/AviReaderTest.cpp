/*
 * Checks AviReader on AVI files built by the tests themselves: header values, decoding to a DIB
 * and to 32-bit pixels, timestamp scans, the scan thread and the free functions around one shared
 * reader. A test usually sets Options, lets MakeAvi write the file, opens it and sizes its buffers
 * from the AviFileInfo it gets back. A callback given to MakeAvi sees each frame's content before
 * it is written and can keep the picture, replace the JPEG or change the timestamp, which gives
 * the later comparison its expected values. Opening has to come first: decode and scan calls on a
 * closed reader return a not-open code.
 */
#include "video/ScanFrameTimesThread.h"
#include "video/tests/AviTestUtil.h"

#include <turbojpeg.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using avifixture::IndexKind;
using avifixture::Options;
using namespace avitest;

namespace {

// Decodes a JPEG (with whatever tables it carries) straight with libjpeg-turbo,
// top row first.
std::vector<uint8_t> DecodeDirect(const std::vector<uint8_t>& jpeg, int width, int height)
{
    // The pitch of 0 means rows without padding, and the flags of 0 select the library's default
    // decoding. Tests compare the result byte for byte with the reader's pixels, so other flags
    // here would break them. The return code is checked with EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    tjhandle tj = tjInitDecompress();
    const int rc = tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0);
    tjDestroy(tj);
    EXPECT_EQ(rc, 0);
    return rgb;
}

// One file to write and what opening it must report. Width, height and frames serve as both input
// and expected value; fps and segments are expectations only, while the other settings only shape
// the file.
struct HeaderCase {
    const char* name;
    IndexKind index;
    int framesPerSegment;
    uint32_t strhSize;
    const char* handler;
    int width, height, frames;
    uint32_t microsecondsPerFrame;
    float fps;
    int segments;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class AviHeaders : public ::testing::TestWithParam<HeaderCase> { };

TEST_P(AviHeaders, OpenReportsTheHeaderValues)
{
    const HeaderCase& c = GetParam();
    testsupport::TempDir dir;
    Options o;
    o.index = c.index;
    o.framesPerSegment = c.framesPerSegment;
    o.strhSize = c.strhSize;
    o.handler = c.handler;
    o.width = c.width;
    o.height = c.height;
    o.frameCount = c.frames;
    o.microsecondsPerFrame = c.microsecondsPerFrame;
    const std::string path = MakeAvi(dir, "h.avi", o);

    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.frameCount, c.frames);
    EXPECT_FLOAT_EQ(info.framesPerSecond, c.fps);
    // A DIB is a 40-byte header followed by rows padded to a multiple of four bytes. The 33 x 17
    // case has 99 bytes of pixels per row, padded to 100, so the size is 40 + 100 x 17 = 1740.
    EXPECT_EQ(info.dibSize, 40 + DibPitch(c.width) * c.height);
    // Ten frames at four per segment give segments of 4, 4 and 2, hence three. A file with idx1,
    // or with framesPerSegment 0, counts as one segment.
    EXPECT_EQ(reader.FrameIndex().segmentCount, c.segments);
    EXPECT_EQ(reader.FrameCount(), c.frames);
}

// Besides plain files, the cases cover a longer stream header, a codec name in lower case and a
// frame duration of zero. That last one must report 0 frames per second, not the result of a
// division by zero.
INSTANTIATE_TEST_SUITE_P(
    Files, AviHeaders,
    ::testing::Values(HeaderCase {"idx1", IndexKind::Idx1, 0, 56, "MJPG", 64, 48, 12, 40000, 25.0f, 1},
                      HeaderCase {"strh64", IndexKind::Idx1, 0, 64, "MJPG", 33, 17, 5, 33333,
                                  1000000.0f / 33333, 1},
                      HeaderCase {"lowercase", IndexKind::Idx1, 0, 56, "mjpg", 16, 16, 3, 100000, 10.0f, 1},
                      HeaderCase {"opendml", IndexKind::OpenDml, 0, 56, "MJPG", 48, 32, 9, 20000, 50.0f, 1},
                      HeaderCase {"opendml3", IndexKind::OpenDml, 4, 64, "MJPG", 48, 32, 10, 20000, 50.0f, 3},
                      HeaderCase {"zeroRate", IndexKind::Idx1, 0, 56, "MJPG", 16, 8, 2, 0, 0.0f, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Odd widths need row padding; every frame must decode to exactly what
// libjpeg-turbo makes of the complete JPEG (so the inserted tables are right),
// and stay close to the picture that was encoded.
TEST(AviDecode, FramesMatchTheirPicturesBottomUp)
{
    for (IndexKind kind : {IndexKind::Idx1, IndexKind::OpenDml}) {
        testsupport::TempDir dir;
        Options o;
        // A row of 37 pixels takes 111 bytes and is padded to 112, so a decoder that ignores the
        // padding would shift each row after the first.
        o.width = 37;
        o.height = 29;
        o.frameCount = 6;
        o.index = kind;
        o.framesPerSegment = 4;
        o.oddFrameChunks = true;
        std::vector<std::vector<uint8_t>> pictures, fullJpegs;
        const std::string path = MakeAvi(dir, "d.avi", o, [&](int, avifixture::FrameContent& c) {
            // Frames are appended in the order of the calls, and the loop below uses the frame
            // number as index, so the callback has to run once per frame in ascending order. The
            // second encoding uses the same quality and subsampling as the file, otherwise the
            // exact comparison could not hold.
            pictures.push_back(c.rgb);
            fullJpegs.push_back(
                avifixture::EncodeJpeg(c.rgb.data(), o.width, o.height, o.quality, o.subsampling));
        });

        AviReader reader;
        AviFileInfo info;
        ASSERT_EQ(reader.OpenAviFile(path, info), 0);
        // The fill keeps header bytes that the first decode fails to write from passing as valid
        // zeros.
        std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize), 0xEE);
        for (int f = o.frameCount - 1; f >= 0; --f) {  // backwards: random access, not a stream
            ASSERT_EQ(reader.DecodeAviFrame(f, dib.data()), 0) << f;
            // The first three 32-bit fields of the bitmap header are its own size, the width and
            // the height. Copying them out avoids reading integers through a byte pointer.
            uint32_t hdr[3];
            std::memcpy(hdr, dib.data(), sizeof hdr);
            EXPECT_EQ(hdr[0], 40u);
            EXPECT_EQ(hdr[1], 37u);
            EXPECT_EQ(hdr[2], 29u);  // positive height: bottom row first
            // Low bytes of the 16-bit plane count, at offset 12, and of the bits per pixel, at
            // offset 14.
            EXPECT_EQ(dib[12], 1);
            EXPECT_EQ(dib[14], 24);
            const std::vector<uint8_t> got = DibToRgb(dib, o.width, o.height);
            // Two checks of different strength: equality with libjpeg-turbo catches wrong tables
            // or misplaced rows, and the loose comparison with the source picture catches an error
            // that both decodes would share.
            EXPECT_EQ(got, DecodeDirect(fullJpegs[f], o.width, o.height)) << "frame " << f;
            const Difference d = Compare(got, pictures[f]);
            EXPECT_LT(d.mean, 6.0) << f;  // JPEG loss at q90 with 4:2:0 chroma
        }
    }
}

// A frame that brings its own (optimised) tables must be decoded with them.
TEST(AviDecode, FrameWithItsOwnTablesKeepsThem)
{
    testsupport::TempDir dir;
    Options o;
    o.width = 64;
    o.height = 48;
    o.frameCount = 2;
    std::vector<std::vector<uint8_t>> jpegs;
    const std::string path = MakeAvi(dir, "own.avi", o, [&](int, avifixture::FrameContent& c) {
        tjhandle tj = tjInitCompress();
        // A null pointer and a size of 0 let TurboJPEG allocate the output buffer itself. It must
        // be released with tjFree, after the bytes have been copied into the frame.
        unsigned char* buf = nullptr;
        unsigned long size = 0;
        // Progressive coding always writes optimised Huffman tables.
        ASSERT_EQ(tjCompress2(tj, c.rgb.data(), o.width, 0, o.height, TJPF_RGB, &buf, &size, TJSAMP_420, 90,
                              TJFLAG_PROGRESSIVE),
                  0);
        c.jpeg.assign(buf, buf + size);
        tjFree(buf);
        tjDestroy(tj);
        jpegs.push_back(c.jpeg);
    });
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(reader.DecodeAviFrame(f, dib.data()), 0);
        // The expected picture comes from the very bytes stored in the file, so inserting standard
        // tables over the frame's own would show up as different pixels.
        EXPECT_EQ(DibToRgb(dib, o.width, o.height), DecodeDirect(jpegs[f], o.width, o.height));
    }
}

TEST(AviDecode, ArgumentErrors)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 3;
    const std::string path = MakeAvi(dir, "a.avi", o);
    AviReader reader;
    // Sized from the options, because the first call is made before any file is open and there is
    // no AviFileInfo yet.
    std::vector<uint8_t> dib(40 + DibPitch(o.width) * o.height);
    EXPECT_EQ(reader.DecodeAviFrame(0, dib.data()), AVI_DECODE_NOT_OPEN);
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    EXPECT_EQ(reader.DecodeAviFrame(0, nullptr), AVI_DECODE_NO_OUTPUT);
    // With three frames the valid numbers are 0 to 2, so this is the first one past the end; the
    // next call tries the other side of the range.
    EXPECT_EQ(reader.DecodeAviFrame(3, dib.data()), AVI_DECODE_BAD_FRAME_NUMBER);
    EXPECT_EQ(reader.DecodeAviFrame(-1, dib.data()), AVI_DECODE_BAD_FRAME_NUMBER);
    EXPECT_EQ(reader.DecodeAviFrame(2, dib.data()), AVI_DECODE_OK);
    // Closing must also reset the frame count, so no frame number stays valid afterwards.
    reader.CloseAviFile();
    EXPECT_EQ(reader.DecodeAviFrame(0, dib.data()), AVI_DECODE_NOT_OPEN);
    EXPECT_EQ(reader.FrameCount(), 0);
}

// A chunk without a start-of-scan marker is skipped: success, bitmap untouched.
TEST(AviDecode, ChunkWithoutScanLeavesTheBitmap)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 2;
    const std::string path = MakeAvi(dir, "nosos.avi", o, [](int f, avifixture::FrameContent& c) {
        // The bytes begin and end like a JPEG but hold no FF DA marker, so there is no picture
        // data to decode.
        if (f == 1)
            c.jpeg = {0xFF, 0xD8, 0x00, 0x11, 0x22, 0xFF, 0xD9};
    });
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    // The fill covers the 40 header bytes too, so the comparison at the end also proves that no
    // bitmap header was written for the skipped frame.
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize), 0x5A);
    EXPECT_EQ(reader.DecodeAviFrame(1, dib.data()), 0);
    EXPECT_EQ(dib, std::vector<uint8_t>(static_cast<size_t>(info.dibSize), 0x5A));
}

// The 32-bit top-down decode the video view paints holds the DIB's pixels, row for row,
// whether the frames carry their own tables or not and whatever the row padding.
TEST(AviDecode, Rgb32PixelsMatchTheDib)
{
    // The output pitch is 4 x width + extraPitch: 256 and 148 for the first two cases and 212 for
    // the last, where twelve bytes follow the 200 bytes of pixels in each row.
    struct Case {
        const char* name;
        int width, height;
        bool ownTables;
        int extraPitch;
    } cases[] = {
        {"standard tables", 64, 48, false, 0},
        {"own tables, odd width", 37, 21, true, 0},
        {"padded rows", 50, 30, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        Options o;
        o.width = c.width;
        o.height = c.height;
        o.frameCount = 3;
        const std::string path = MakeAvi(dir, "rgb32.avi", o, [&](int, avifixture::FrameContent& f) {
            // Leaving the content as it is keeps the JPEG that the fixture makes for the frame;
            // the other path replaces it with a progressive one that carries its own tables.
            if (!c.ownTables)
                return;
            tjhandle tj = tjInitCompress();
            unsigned char* buf = nullptr;
            unsigned long size = 0;
            ASSERT_EQ(tjCompress2(tj, f.rgb.data(), o.width, 0, o.height, TJPF_RGB, &buf, &size, TJSAMP_420,
                                  90, TJFLAG_PROGRESSIVE),
                      0);
            f.jpeg.assign(buf, buf + size);
            tjFree(buf);
            tjDestroy(tj);
        });
        AviReader reader;
        AviFileInfo info;
        ASSERT_EQ(reader.OpenAviFile(path, info), 0);
        std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
        const int pitch = 4 * c.width + c.extraPitch;
        // The value 0xEE marks bytes not yet written, which the check of the row padding depends
        // on.
        std::vector<uint8_t> px(static_cast<size_t>(pitch) * c.height, 0xEE);
        for (int f = 0; f < 3; ++f) {
            ASSERT_EQ(reader.DecodeAviFrame(f, dib.data()), AVI_DECODE_OK);
            ASSERT_EQ(reader.DecodeAviFrameRgb32(f, px.data(), pitch), AVI_DECODE_OK);
            const std::vector<uint8_t> rgb = DibToRgb(dib, c.width, c.height);
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x) {
                    // Row y starts at y x pitch without any flip, since this output has its top
                    // row first, and so has the RGB copy made from the DIB.
                    const uint8_t* q = &px[static_cast<size_t>(y) * pitch + 4 * x];
                    const uint8_t* r = &rgb[(static_cast<size_t>(y) * c.width + x) * 3];
                    // The 32-bit pixels are stored blue, green, red, so the bytes are swapped to
                    // match the RGB copy. The fourth byte is not compared. The extra parentheses
                    // keep the commas in the braces from splitting the macro's arguments.
                    ASSERT_EQ((std::array<int, 3> {q[2], q[1], q[0]}),
                              (std::array<int, 3> {r[0], r[1], r[2]}))
                        << "frame " << f << " at " << x << "," << y;
                }
                // The padding past the row is left alone.
                for (int k = 4 * c.width; k < pitch; ++k)
                    ASSERT_EQ(px[static_cast<size_t>(y) * pitch + k], 0xEE);
            }
        }
    }
}

TEST(AviDecode, Rgb32ArgumentErrorsAndChunkWithoutScan)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 2;
    const std::string path = MakeAvi(dir, "a.avi", o, [](int f, avifixture::FrameContent& c) {
        if (f == 1)
            c.jpeg = {0xFF, 0xD8, 0x00, 0x11, 0x22, 0xFF, 0xD9};
    });
    AviReader reader;
    const int pitch = 4 * o.width;
    std::vector<uint8_t> px(static_cast<size_t>(pitch) * o.height, 0x5A);
    // The buffer and pitch are valid here, so the closed reader is the one reason for the error.
    EXPECT_EQ(reader.DecodeAviFrameRgb32(0, px.data(), pitch), AVI_DECODE_NOT_OPEN);
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    EXPECT_EQ(reader.DecodeAviFrameRgb32(0, nullptr, pitch), AVI_DECODE_NO_OUTPUT);
    // Rows shorter than the picture would be written past.
    EXPECT_EQ(reader.DecodeAviFrameRgb32(0, px.data(), pitch - 1), AVI_DECODE_NO_OUTPUT);
    EXPECT_EQ(reader.DecodeAviFrameRgb32(2, px.data(), pitch), AVI_DECODE_BAD_FRAME_NUMBER);
    // Frame 1 has no scan, so the call succeeds and the fill must survive. Decoding frame 0 into
    // the same buffer afterwards must change it, which shows that the first comparison was able to
    // fail.
    EXPECT_EQ(reader.DecodeAviFrameRgb32(1, px.data(), pitch), AVI_DECODE_OK);
    EXPECT_EQ(px, std::vector<uint8_t>(px.size(), 0x5A));
    EXPECT_EQ(reader.DecodeAviFrameRgb32(0, px.data(), pitch), AVI_DECODE_OK);
    EXPECT_NE(px, std::vector<uint8_t>(px.size(), 0x5A));
}

TEST(AviTimestamps, EveryFrameAfterOddChunksAndAcrossSegments)
{
    struct Case {
        IndexKind kind;
        int perSegment;
    };
    for (const Case c :
         {Case {IndexKind::Idx1, 0}, Case {IndexKind::OpenDml, 5}, Case {IndexKind::OpenDml, 0}}) {
        testsupport::TempDir dir;
        Options o;
        // Thirteen frames at five per segment split into 5, 5 and 3, so the timestamps also have
        // to be found in a last segment that is not full.
        o.frameCount = 13;
        o.index = c.kind;
        o.framesPerSegment = c.perSegment;
        o.oddFrameChunks = true;
        avifixture::Layout layout;
        // Subtracting f % 3 makes the times run backwards: frames 0 to 3 get 1234.5, 1233.5333,
        // 1232.5666 and 1234.5999. The reader must hand them over in frame order, without sorting
        // or smoothing, and exactly as stored.
        const std::string path = MakeAvi(
            dir, "t.avi", o,
            [](int f, avifixture::FrameContent& fc) { fc.timestamp = 1234.5 + f * 0.0333 - (f % 3); },
            &layout);
        // Makes sure the fixture really produced odd sizes. RIFF adds a pad byte after an odd
        // chunk that its size field does not count, so a reader that skips just the stated size
        // would miss the following chunk by one byte.
        for (uint32_t size : layout.frameSize)
            ASSERT_EQ(size % 2, 1u);

        AviReader reader;
        AviFileInfo info;
        ASSERT_EQ(reader.OpenAviFile(path, info), 0);
        EXPECT_EQ(reader.CheckFrameTimestampChunks(), 0);
        // The -1.0 stands out from the expected times, so an entry the scan skipped cannot pass.
        std::vector<double> times(static_cast<size_t>(info.frameCount), -1.0);
        ASSERT_EQ(reader.ReadFrameTimestamps(times.data()), 0);
        for (int f = 0; f < o.frameCount; ++f)
            EXPECT_EQ(times[f], 1234.5 + f * 0.0333 - (f % 3)) << f;
        EXPECT_DOUBLE_EQ(reader.GetScanProgress(), 100.0);
    }
}

TEST(AviTimestamps, MissingOrShortChunk)
{
    struct Case {
        const char* name;
        int missingFrame;  // frame without zqxn, -1 none
        bool shortChunk;  // frame 4's zqxn cut to 4 bytes
        int check, scan;
    };
    // The last two columns differ for frame 14 alone: it lies outside frames 0 to 9 that the quick
    // check covers, so the check returns 0, while the full pass reaches the frame and returns 2.
    const Case cases[] = {
        {"none", -1, false, 0, 0},
        {"frame3", 3, false, 2, 2},
        {"frame14", 14, false, 0, 2},  // the check looks at the first ten only
        {"short", -1, true, 2, 2},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        Options o;
        o.frameCount = 16;
        avifixture::Layout layout;
        std::string path = MakeAvi(
            dir, "m.avi", o,
            [&](int f, avifixture::FrameContent& fc) { fc.writeTimestamp = f != c.missingFrame; }, &layout);
        if (c.shortChunk) {
            std::string bytes = testsupport::ReadFileBytes(path);
            // A chunk starts with a four-byte id, followed by its size with the low byte first.
            // Changing the byte at offset 4 is therefore enough for a small size, and the data
            // after it stays where it was.
            const int64_t z = layout.zqxnPos[4];
            bytes[z + 4] = 4;  // size 4: fewer bytes than a double
            ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
        }
        AviReader reader;
        AviFileInfo info;
        ASSERT_EQ(reader.OpenAviFile(path, info), 0) << c.name;
        EXPECT_EQ(reader.CheckFrameTimestampChunks(), c.check) << c.name;
        std::vector<double> times(static_cast<size_t>(info.frameCount));
        EXPECT_EQ(reader.ReadFrameTimestamps(times.data()), c.scan) << c.name;
    }
}

TEST(AviTimestamps, NotOpen)
{
    AviReader reader;
    double t = 0;
    EXPECT_EQ(reader.CheckFrameTimestampChunks(), AVI_SCAN_NOT_OPEN);
    EXPECT_EQ(reader.ReadFrameTimestamps(&t), AVI_SCAN_NOT_OPEN);
}

TEST(AviTimestamps, CancelStopsAtTheNextFrame)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 8;
    const std::string path = MakeAvi(dir, "c.avi", o);
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    std::vector<double> times(8, -1.0);
    // ScanFrameTimestamps honours a cancel set before it starts, whereas ReadFrameTimestamps
    // clears it, as the last call shows. The flag takes effect after a frame is stored: entry 0 is
    // filled, entry 1 keeps its -1.0, and progress stands at one frame of eight, 12.5 percent.
    reader.SetScanCancel(true);
    EXPECT_EQ(reader.ScanFrameTimestamps(times.data()), AVI_SCAN_CANCELLED);
    EXPECT_NE(times[0], -1.0);
    EXPECT_EQ(times[1], -1.0);
    EXPECT_DOUBLE_EQ(reader.GetScanProgress(), 100.0 / 8);
    // A fresh pass starts uncancelled.
    EXPECT_EQ(reader.ReadFrameTimestamps(times.data()), AVI_SCAN_OK);
}

TEST(AviScanThread, RunsThePassAndReportsTheEnd)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 30;
    const std::string path = MakeAvi(dir, "s.avi", o);
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    // The worker writes into this array, so it has to outlive the thread object and may be read
    // only after the join.
    std::vector<double> times(30);
    // Starts at a value that differs from the expected 0, so a callback that never ran is noticed.
    // It is atomic because the callback may run on the worker thread.
    std::atomic<int> doneResult {-7};
    {
        // The inner block destroys the thread object before the callback's result is checked, so
        // the callback must have been called by then.
        ScanFrameTimesThread scan(reader, times.data(), [&](int r) { doneResult.store(r); });
        scan.Start();
        scan.Join();
        EXPECT_TRUE(scan.Finished());
        EXPECT_TRUE(scan.Succeeded());
        EXPECT_DOUBLE_EQ(scan.Progress(), 100.0);
    }
    EXPECT_EQ(doneResult.load(), 0);
    // Default timestamps start at 1.0 and grow by 0.033333 per frame, so the last of thirty is
    // 1.966657.
    EXPECT_DOUBLE_EQ(times[29], 1.0 + 29 * 0.033333);
}

// A cancel that comes before the worker has begun is not lost.
TEST(AviScanThread, EarlyCancelReturnsCancelled)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 30;
    const std::string path = MakeAvi(dir, "s.avi", o);
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    std::vector<double> times(30);
    // No callback is given, so an empty one must be accepted. The delay gives Cancel time to
    // arrive before the pass begins; for this to work, the thread must not clear the cancel flag
    // once Start has returned.
    ScanFrameTimesThread scan(reader, times.data(), {}, std::chrono::milliseconds(100));
    scan.Start();
    scan.Cancel();
    scan.Join();
    EXPECT_EQ(scan.Result(), AVI_SCAN_CANCELLED);
    EXPECT_FALSE(scan.Succeeded());
}

TEST(AviProcessReader, FreeFunctionsShareOneReader)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = 4;
    const std::string path = MakeAvi(dir, "p.avi", o);
    AviFileInfo info;
    // The free functions act on the reader that TheAviReader returns, so a file opened here is
    // visible through it and stays open for the whole process until CloseAviFile.
    ASSERT_EQ(OpenAviFile(path, info), 0);
    EXPECT_EQ(TheAviReader().FrameCount(), 4);
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    EXPECT_EQ(DecodeAviFrame(3, dib.data()), 0);
    EXPECT_EQ(CheckFrameTimestampChunks(), 0);
    std::vector<double> times(4);
    EXPECT_EQ(ReadFrameTimestamps(times.data()), 0);
    // Resetting the cancel flag after a finished pass must leave the reported progress alone.
    SetScanCancel(false);
    EXPECT_DOUBLE_EQ(GetScanProgress(), 100.0);
    // Closes the shared reader so that no open file is carried over into another test in the same
    // process.
    CloseAviFile();
    EXPECT_EQ(DecodeAviFrame(0, dib.data()), AVI_DECODE_NOT_OPEN);
}

}  // namespace
