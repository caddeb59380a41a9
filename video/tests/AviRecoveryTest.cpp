// Takes whose program died: the index is missing or cut short, the RIFF and movi sizes are stale
// or 0 and the file may end inside a chunk. The reader takes the whole frames that are there,
// with their timestamps, and says so.
#include "video/tests/AviTestUtil.h"

#include <functional>

using avifixture::IndexKind;
using avifixture::Layout;
using avifixture::Options;
using namespace avitest;

namespace {

constexpr int kFrames = 8;

double TimeOf(int frame) { return 1.0 + frame * 0.033333; }

TEST(AviRecovery, CutTakesOpenWithTheWholeFramesAndTheirTimes)
{
    struct Case {
        const char* name;
        IndexKind index;
        // Damages the written bytes; the layout tells where things are.
        std::function<void(std::string&, const Layout&)> damage;
        int frames;
        bool recovered;
    };
    const std::vector<Case> cases = {
        {"whole", IndexKind::Idx1, [](std::string&, const Layout&) {}, kFrames, false},
        {"cutInTheIndex", IndexKind::Idx1,
         [](std::string& b, const Layout& l) { b.resize(static_cast<size_t>(l.idx1Pos + 8 + 16 * 3 + 5)); },
         kFrames, true},
        {"cutAtTheIndex", IndexKind::Idx1,
         [](std::string& b, const Layout& l) { b.resize(static_cast<size_t>(l.idx1Pos + 3)); }, kFrames, true},
        {"noIndex", IndexKind::None, [](std::string&, const Layout&) {}, kFrames, true},
        // As a take is left when its program dies before the first header update.
        {"riffAndMoviSizeAndTotalsZero", IndexKind::None,
         [](std::string& b, const Layout& l) {
             PutU32(b, 4, 0);
             PutU32(b, l.moviPos[0] - 4, 0);
             PutU32(b, l.avihPos + 8 + 16, 0);
         },
         kFrames, true},
        {"cutInAFrame", IndexKind::None,
         [](std::string& b, const Layout& l) {
             b.resize(static_cast<size_t>(l.framePos[5] + 8 + l.frameSize[5] / 2));
         },
         5, true},
        {"cutInAFrameHeader", IndexKind::Idx1,
         [](std::string& b, const Layout& l) { b.resize(static_cast<size_t>(l.framePos[6] + 5)); }, 6, true},
        {"cutInATimestamp", IndexKind::Idx1,
         [](std::string& b, const Layout& l) { b.resize(static_cast<size_t>(l.zqxnPos[5] + 12)); }, 5, true},
        {"cutBeforeATimestamp", IndexKind::None,
         [](std::string& b, const Layout& l) { b.resize(static_cast<size_t>(l.zqxnPos[5])); }, 5, true},
        // A power cut can leave zeros where the last writes were.
        {"zerosAfterTheFrames", IndexKind::None,
         [](std::string& b, const Layout& l) {
             b.resize(static_cast<size_t>(l.framePos[7]));
             b.append(4096, '\0');
         },
         7, true},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        Options o;
        o.frameCount = kFrames;
        o.index = c.index;
        o.oddFrameChunks = true;
        Layout layout;
        const std::string path = MakeAvi(dir, "take.avi", o, {}, &layout);
        std::string bytes = testsupport::ReadFileBytes(path);
        c.damage(bytes, layout);
        ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));

        AviReader reader;
        AviFileInfo info;
        ASSERT_EQ(reader.OpenAviFile(path, info), AVI_OPEN_OK) << c.name;
        EXPECT_EQ(info.frameCount, c.frames) << c.name;
        EXPECT_EQ(info.recovered, c.recovered) << c.name;
        EXPECT_EQ(reader.CheckFrameTimestampChunks(), AVI_SCAN_OK) << c.name;
        std::vector<double> times(static_cast<size_t>(info.frameCount), -1.0);
        ASSERT_EQ(reader.ReadFrameTimestamps(times.data()), AVI_SCAN_OK) << c.name;
        for (int f = 0; f < info.frameCount; ++f)
            EXPECT_DOUBLE_EQ(times[static_cast<size_t>(f)], TimeOf(f)) << c.name << " " << f;

        // The last frame kept is the picture that was written.
        std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
        const int last = info.frameCount - 1;
        ASSERT_EQ(reader.DecodeAviFrame(last, dib.data()), AVI_DECODE_OK) << c.name;
        std::vector<uint8_t> expected;
        avifixture::FillTestPattern(last, o.width, o.height, expected);
        EXPECT_LT(Compare(DibToRgb(dib, o.width, o.height), expected).mean, 4.0) << c.name;
        EXPECT_EQ(reader.DecodeAviFrame(info.frameCount, dib.data()), AVI_DECODE_BAD_FRAME_NUMBER) << c.name;
    }
}

// An index written before the take's last frames (the program died while bringing it up to date):
// the header already counts them and the movi list holds them.
TEST(AviRecovery, IndexOlderThanTheHeaderGivesWayToTheMoviList)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = kFrames;
    Layout layout;
    const std::string path = MakeAvi(dir, "take.avi", o, {}, &layout);
    std::string bytes = testsupport::ReadFileBytes(path);
    PutU32(bytes, layout.idx1Pos + 4, 16 * 3);
    ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));

    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), AVI_OPEN_OK);
    EXPECT_EQ(info.frameCount, kFrames);
    EXPECT_TRUE(info.recovered);
}

// What cannot be walked stays refused, and nothing is allocated for what a garbage size claims.
TEST(AviRecovery, NothingToWalkIsRefused)
{
    testsupport::TempDir dir;
    Options o;
    o.frameCount = kFrames;
    o.index = IndexKind::None;
    Layout layout;
    const std::string path = MakeAvi(dir, "take.avi", o, {}, &layout);
    const std::string whole = testsupport::ReadFileBytes(path);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string hugeFirst = whole;
    PutU32(hugeFirst, layout.framePos[0] + 4, 0xFFFFFFF0u);
    std::string garbageFirst = whole;
    PutU32(garbageFirst, layout.framePos[0], 0x01020304u);
    const Case cases[] = {
        {"endsAtTheMoviCode", whole.substr(0, static_cast<size_t>(layout.moviPos[0] + 4))},
        {"endsInTheFirstFrame", whole.substr(0, static_cast<size_t>(layout.framePos[0] + 20))},
        {"firstFrameClaimsFourGigabytes", hugeFirst},
        {"garbageWhereTheFirstFrameIs", garbageFirst},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.bytes));
        AviReader reader;
        AviFileInfo info;
        EXPECT_EQ(reader.OpenAviFile(path, info), AVI_OPEN_BAD_HEADERS) << c.name;
        EXPECT_FALSE(reader.IsOpen()) << c.name;
    }
}

}  // namespace
