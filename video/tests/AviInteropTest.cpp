// Files from and for other programs: an MJPEG AVI made by ffmpeg opens and
// decodes like ffmpeg decodes it, and ffprobe reads what our writer writes.
#include "video/tests/AviTestUtil.h"

#include <cstdio>
#include <sstream>

using avifixture::IndexKind;
using avifixture::Options;
using namespace avitest;

namespace {

// One pixel format for the encoder, with the three limits its decoded frames must keep. They work
// together: the mean shows a shift of the whole picture, the percentile lets one value in a
// hundred stray, and the largest difference bounds those strays. The mean must stay below its
// limit, while the other two may reach theirs.
struct FfmpegCase {
    const char* name;
    const char* pixelFormat;  // what the encoder stores
    double maxMean;  // mean absolute difference per channel
    int maxPercentile99;  // 99th percentile of the absolute differences
    int maxAbs;  // largest difference
};

// GoogleTest finds this overload through the argument's type and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const FfmpegCase& c, std::ostream* os) { *os << c.name; }

class FfmpegFile : public ::testing::TestWithParam<FfmpegCase> { };

TEST_P(FfmpegFile, OpensAndDecodesLikeFfmpeg)
{
    if (!HaveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const FfmpegCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string avi = dir.file("x.avi");
    const std::string raw = dir.file("x.rgb");
    // These numbers repeat the size and frame count written into the command below, so both must
    // change together.
    const int w = 160, h = 120, frames = 8;
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -frames:v 8 "
        "-c:v mjpeg -q:v 3 -pix_fmt " +
        std::string(c.pixelFormat) + " '" + avi + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    // The reference is raw RGB without headers or row padding, one frame directly after another,
    // so a frame can be found by multiplication alone.
    const std::string decode = "ffmpeg -nostdin -v error -y -i '" + avi +
        "' -f rawvideo -pix_fmt rgb24 -sws_flags accurate_rnd+full_chroma_int '" + raw + "'";
    ASSERT_EQ(std::system(decode.c_str()), 0) << decode;
    const std::string reference = testsupport::ReadFileBytes(raw);
    const size_t frameBytes = static_cast<size_t>(w) * h * 3;
    // 160 x 120 x 3 is 57600 bytes per frame, 460800 for all eight. The slices taken in the loop
    // rely on this size, so a mismatch has to end the test here.
    ASSERT_EQ(reference.size(), frameBytes * frames);

    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(avi, info), 0);
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    EXPECT_EQ(info.frameCount, frames);
    EXPECT_FLOAT_EQ(info.framesPerSecond, 10.0f);
    // No timestamp chunks in a file ffmpeg wrote.
    EXPECT_EQ(reader.CheckFrameTimestampChunks(), AVI_SCAN_NO_TIMESTAMP);

    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    for (int f = 0; f < frames; ++f) {
        ASSERT_EQ(reader.DecodeAviFrame(f, dib.data()), 0) << f;
        // The bitmap has its bottom row first, so it is turned into plain top-down RGB before it
        // can be compared byte for byte with ffmpeg's output.
        const std::vector<uint8_t> ours = DibToRgb(dib, w, h);
        const std::vector<uint8_t> theirs(reference.begin() + static_cast<std::ptrdiff_t>(f * frameBytes),
                                          reference.begin() +
                                              static_cast<std::ptrdiff_t>((f + 1) * frameBytes));
        const Difference d = Compare(ours, theirs);
        std::vector<int> diffs(ours.size());
        for (size_t i = 0; i < ours.size(); ++i)
            diffs[i] = std::abs(int(ours[i]) - int(theirs[i]));
        // Puts just the value of that rank in its place, without a full sort. With 57600 values
        // the index is 57024, which leaves 575 values ranked above it.
        std::nth_element(diffs.begin(), diffs.begin() + static_cast<std::ptrdiff_t>(diffs.size() * 99 / 100),
                         diffs.end());
        const int p99 = diffs[diffs.size() * 99 / 100];
        EXPECT_LT(d.mean, c.maxMean) << "frame " << f;
        EXPECT_LE(d.max, c.maxAbs) << "frame " << f;
        EXPECT_LE(p99, c.maxPercentile99) << "frame " << f;
    }
}

// The lambda turns the case name into the test's suffix, and GoogleTest wants such names unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, FfmpegFile,
                         // Full chroma: only IDCT and colour rounding differ. Half chroma: the two
                         // decoders upsample differently at the pattern's sharp colour edges.
                         ::testing::Values(FfmpegCase {"yuvj444p", "yuvj444p", 0.25, 2, 4},
                                           FfmpegCase {"yuvj420p", "yuvj420p", 2.5, 24, 96}),
                         [](const auto& info) { return std::string(info.param.name); });

// What our writer writes, ffprobe reads: frame count, size, codec.
TEST(AviFixtureFiles, OpenInFfprobe)
{
    if (!HaveProgram("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    struct Case {
        const char* name;
        IndexKind kind;
        int perSegment;
        uint32_t strhSize;
    };
    // Twelve frames at seven per segment make one segment of 7 and one of 5, so ffprobe has to
    // follow the index across a segment boundary to count them all. The last case varies just the
    // size of the stream header.
    for (const Case c : {Case {"idx1", IndexKind::Idx1, 0, 56}, Case {"opendml2", IndexKind::OpenDml, 7, 56},
                         Case {"strh64", IndexKind::Idx1, 0, 64}}) {
        testsupport::TempDir dir;
        Options o;
        o.width = 80;
        o.height = 60;
        o.frameCount = 12;
        o.index = c.kind;
        o.framesPerSegment = c.perSegment;
        o.strhSize = c.strhSize;
        o.oddFrameChunks = true;
        const std::string path = MakeAvi(dir, "ours.avi", o);
        // With -count_frames ffprobe counts the frames it reads instead of repeating the header's
        // number. The output is compared whole, including the newline at its end.
        const std::string probe =
            RunAndCapture("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                          "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                          path + "'");
        EXPECT_EQ(probe, "mjpeg,80,60,12\n") << c.name;
    }
}

}  // namespace
