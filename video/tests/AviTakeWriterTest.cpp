// The recording writer keeps a take readable while it is written: the bytes on disk at any moment
// (what a program killed then would leave) open in our reader and in ffprobe with every frame
// written so far and its time; at every refresh and at the close they are a whole AVI file.
#include "tools/testsupport/FileSizeLimit.h"
#include "tools/testsupport/OwnDisk.h"
#include "video/tests/AviTestUtil.h"
#include "video/writer/MjpegAviWriter.h"

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using avifixture::MjpegAviWriter;
using namespace avitest;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

double TimeOf(int frame) { return 100.0 + frame * 0.04; }

void AddFrames(MjpegAviWriter& writer, int from, int count)
{
    std::vector<uint8_t> rgb;
    for (int f = from; f < from + count; ++f) {
        avifixture::FillTestPattern(f, kWidth, kHeight, rgb);
        ASSERT_TRUE(writer.AddRgbFrame(rgb.data(), 85, TimeOf(f))) << f;
    }
}

struct Opened {
    int frames = -1;
    bool recovered = false;
};

// The file as our reader sees it; every frame's time checked.
Opened ReadTake(const std::string& path)
{
    Opened result;
    AviReader reader;
    AviFileInfo info;
    if (reader.OpenAviFile(path, info) != AVI_OPEN_OK)
        return result;
    result.frames = info.frameCount;
    result.recovered = info.recovered;
    EXPECT_EQ(reader.CheckFrameTimestampChunks(), AVI_SCAN_OK);
    std::vector<double> times(static_cast<size_t>(info.frameCount));
    EXPECT_EQ(reader.ReadFrameTimestamps(times.data()), AVI_SCAN_OK);
    for (int f = 0; f < info.frameCount; ++f)
        EXPECT_DOUBLE_EQ(times[static_cast<size_t>(f)], TimeOf(f)) << f;
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    if (info.frameCount > 0) {
        EXPECT_EQ(reader.DecodeAviFrame(info.frameCount - 1, dib.data()), AVI_DECODE_OK);
    }
    return result;
}

// Copies the bytes on disk now, without closing the writer.
std::string CopyNow(const testsupport::TempDir& dir, const std::string& path, const std::string& name)
{
    const std::string copy = dir.file(name);
    EXPECT_TRUE(testsupport::WriteFileBytes(copy, testsupport::ReadFileBytes(path)));
    return copy;
}

TEST(AviTakeWriter, BytesOnDiskMidTakeOpenWithTheirFramesAndTimes)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("take.avi");
    MjpegAviWriter writer;
    ASSERT_TRUE(writer.Open(path, kWidth, kHeight, 40000));
    writer.SetRefreshInterval(std::chrono::hours(1));

    AddFrames(writer, 0, 5);
    const std::string beforeRefresh = CopyNow(dir, path, "before-refresh.avi");
    ASSERT_TRUE(writer.Refresh());
    const std::string atRefresh = CopyNow(dir, path, "at-refresh.avi");
    AddFrames(writer, 5, 7);
    const std::string afterRefresh = CopyNow(dir, path, "after-refresh.avi");
    ASSERT_TRUE(writer.Close());

    struct Case {
        std::string path;
        int frames;
        bool recovered;
    };
    const Case cases[] = {
        {beforeRefresh, 5, true},
        {atRefresh, 5, false},
        {afterRefresh, 12, true},
        {path, 12, false},
    };
    for (const Case& c : cases) {
        const Opened opened = ReadTake(c.path);
        EXPECT_EQ(opened.frames, c.frames) << c.path;
        EXPECT_EQ(opened.recovered, c.recovered) << c.path;
    }

    if (!HaveProgram("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    // An independent reader sees every frame too, between refreshes as at them.
    for (const Case& c : cases)
        EXPECT_EQ(ProbeVideo(c.path), "mjpeg,64,48," + std::to_string(c.frames) + "\n") << c.path;
}

// The index and the totals are brought up to date by the clock, not only at the close.
TEST(AviTakeWriter, RefreshesEveryInterval)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("take.avi");
    MjpegAviWriter writer;
    ASSERT_TRUE(writer.Open(path, kWidth, kHeight, 40000));
    writer.SetRefreshInterval(std::chrono::milliseconds(50));
    AddFrames(writer, 0, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    AddFrames(writer, 3, 1);
    const Opened opened = ReadTake(CopyNow(dir, path, "copy.avi"));
    EXPECT_EQ(opened.frames, 4);
    EXPECT_FALSE(opened.recovered);

    // With an interval of 0 every frame leaves a whole file.
    writer.SetRefreshInterval(std::chrono::milliseconds(0));
    AddFrames(writer, 4, 2);
    const Opened each = ReadTake(CopyNow(dir, path, "each.avi"));
    EXPECT_EQ(each.frames, 6);
    EXPECT_FALSE(each.recovered);
}

// A file the caller has just made (exclusively) is written as one the writer made itself, and
// its descriptor is the writer's from the call on: closed with the file, and at once when the
// writer refuses it.
TEST(AviTakeWriter, WritesIntoAFileTheCallerMadeAndOwnsItsDescriptor)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("take.avi");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    {
        MjpegAviWriter writer;
        ASSERT_TRUE(writer.Open(fd, path, kWidth, kHeight, 40000));
        EXPECT_EQ(writer.Descriptor(), fd);
        EXPECT_TRUE(writer.IsAtItsName());
        AddFrames(writer, 0, 3);
        EXPECT_TRUE(writer.Close());
        EXPECT_EQ(writer.Descriptor(), -1);
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(ReadTake(path).frames, 3);

    const std::string refused = dir.file("refused.avi");
    const int other = ::open(refused.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    MjpegAviWriter writer;
    EXPECT_FALSE(writer.Open(other, refused, 0, kHeight, 40000));
    EXPECT_EQ(::fcntl(other, F_GETFD), -1);
}

// A take whose file is no longer at its name (removed, renamed, replaced by another file, its
// disk unmounted) goes nowhere anyone can reach: the refresh says so and the writer takes no
// more frames.
TEST(AviTakeWriter, AFileNoLongerAtItsNameFailsTheRefresh)
{
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
    };
    const Case cases[] = {
        {"removed", [](const std::string& path) { std::remove(path.c_str()); }},
        {"renamed", [](const std::string& path) { std::rename(path.c_str(), (path + ".moved").c_str()); }},
        {"replaced",
         [](const std::string& path) {
             std::rename(path.c_str(), (path + ".old").c_str());
             ASSERT_TRUE(testsupport::WriteFileBytes(path, "other"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string path = dir.file("take.avi");
        MjpegAviWriter writer;
        ASSERT_TRUE(writer.Open(path, kWidth, kHeight, 40000));
        writer.SetRefreshInterval(std::chrono::hours(1));
        AddFrames(writer, 0, 3);
        EXPECT_TRUE(writer.IsAtItsName());
        ASSERT_TRUE(writer.Refresh());
        c.change(path);
        EXPECT_FALSE(writer.IsAtItsName());
        EXPECT_FALSE(writer.Refresh());
        EXPECT_TRUE(writer.LostItsName());
        std::vector<uint8_t> rgb;
        avifixture::FillTestPattern(3, kWidth, kHeight, rgb);
        EXPECT_FALSE(writer.AddRgbFrame(rgb.data(), 85, TimeOf(3)));
    }
}

// What an independent decoder says of the file: "" when it reads every frame without a word.
std::string FfmpegErrors(const std::string& path)
{
    return RunAndCapture("timeout 60 ffmpeg -nostdin -threads 1 -v error -i '" + path + "' -f null - 2>&1");
}

int64_t SizeOf(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Where each frame ends in the file (frame k at [k]; [0] the start of the movi data) and the file
// size that k frames and their index take: the frames are pure functions of their number.
std::vector<int64_t> FrameEnds(const testsupport::TempDir& dir, int count)
{
    MjpegAviWriter writer;
    EXPECT_TRUE(writer.Open(dir.file("dry.avi"), kWidth, kHeight, 40000));
    writer.SetRefreshInterval(std::chrono::hours(1));
    std::vector<int64_t> ends {writer.BytesWritten()};
    std::vector<uint8_t> rgb;
    for (int f = 0; f < count; ++f) {
        avifixture::FillTestPattern(f, kWidth, kHeight, rgb);
        EXPECT_TRUE(writer.AddRgbFrame(rgb.data(), 85, TimeOf(f)));
        ends.push_back(writer.BytesWritten());
    }
    writer.Close();
    return ends;
}

int64_t WholeSize(const std::vector<int64_t>& ends, int k)
{
    return ends[static_cast<size_t>(k)] + 8 + 16 * k;
}

// A write that fails part-way into a take (a file-size limit reached at any point after the last
// whole frame: inside the next frame, inside the index, at a refresh) leaves a whole AVI file up
// to its last whole frame whose index fits in the room there is: not a recovered take, and read
// by ffmpeg without an error.
TEST(AviTakeWriter, AFailedWriteLeavesAWholeFileUpToItsLastWholeFrame)
{
    testsupport::TempDir dir;
    constexpr int kFrames = 40;
    const std::vector<int64_t> ends = FrameEnds(dir, kFrames + 10);
    const int64_t index = 8 + 16 * kFrames;
    ASSERT_GT(ends[kFrames + 1] - ends[kFrames], 200) << "a frame must be larger than the margins below";
    struct Margin {
        const char* what;
        int64_t bytes;  // past the end of frame kFrames
        int frames;  // frames of the whole file; -1: whatever the rule gives
    };
    const Margin margins[] = {
        {"none", 0, -1},
        {"a few bytes", 5, -1},
        {"a few kilobytes", 3000, -1},
        {"one byte less than the index", index - 1, kFrames - 1},
        {"just the index", index, kFrames},
        {"more than the index", index + 100, kFrames},
    };
    for (const bool refreshEachFrame : {false, true}) {
        for (const Margin& m : margins) {
            SCOPED_TRACE(std::string(m.what) + (refreshEachFrame ? ", refreshed at every frame" : ""));
            const std::string path =
                dir.file(std::string("take-") + m.what + (refreshEachFrame ? "-r" : "") + ".avi");
            const int64_t limit = ends[kFrames] + m.bytes;
            // The rule: the most frames whose chunks and index fit under the limit.
            int expected = 0;
            while (expected + 1 <= kFrames + 10 && WholeSize(ends, expected + 1) <= limit)
                ++expected;
            if (m.frames >= 0) {
                ASSERT_EQ(expected, m.frames);
            }
            MjpegAviWriter writer;
            ASSERT_TRUE(writer.Open(path, kWidth, kHeight, 40000));
            writer.SetRefreshInterval(refreshEachFrame ? std::chrono::milliseconds(0)
                                                       : std::chrono::hours(1));
            bool failed = false;
            {
                testsupport::FileSizeLimit fsize(limit);
                std::vector<uint8_t> rgb;
                for (int f = 0; f < kFrames + 10 && !failed; ++f) {
                    avifixture::FillTestPattern(f, kWidth, kHeight, rgb);
                    failed = !writer.AddRgbFrame(rgb.data(), 85, TimeOf(f));
                }
                ASSERT_TRUE(failed);
                EXPECT_EQ(writer.Error(), EFBIG);
                EXPECT_FALSE(writer.Close());  // a write failed, and the caller hears it
            }
            EXPECT_FALSE(writer.IsCut()) << writer.CutReason();
            EXPECT_EQ(writer.FrameCount(), expected);
            EXPECT_EQ(SizeOf(path), WholeSize(ends, expected));
            const Opened opened = ReadTake(path);
            EXPECT_EQ(opened.frames, expected);
            EXPECT_FALSE(opened.recovered);
            if (HaveProgram("ffmpeg")) {
                EXPECT_EQ(FfmpegErrors(path), "");
                EXPECT_EQ(ProbeVideo(path), "mjpeg,64,48," + std::to_string(expected) + "\n");
            }
        }
    }
}

// A real disk that fills during a take (each write may land in part) ends the same way: small
// frames, so the index is far larger than what a cut frame leaves.
TEST(AviTakeWriter, ADiskThatFillsDuringATakeLeavesAWholeFile)
{
    testsupport::TempDir dir;
    const std::string disk = dir.file("disk");
    ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
    const std::string copy = dir.file("copy.avi");
    enum : int {
        kWhole = 0,
        kNoFailure = 10,
        kNotClosedAsFailed = 11,
        kCut = 12,
        kNoCopy = 13,
        kNoOpen = 14
    };
    const int status = testsupport::WithOwnDisk(disk, "1m", [&]() -> int {
        MjpegAviWriter writer;
        if (!writer.Open(disk + "/take.avi", kWidth, kHeight, 40000))
            return kNoOpen;
        std::vector<uint8_t> rgb;
        bool failed = false;
        for (int f = 0; f < 100000 && !failed; ++f) {
            avifixture::FillTestPattern(f, kWidth, kHeight, rgb);
            failed = !writer.AddRgbFrame(rgb.data(), 85, TimeOf(f));
        }
        if (!failed)
            return kNoFailure;
        if (writer.Close() || writer.Error() != ENOSPC)
            return kNotClosedAsFailed;
        if (writer.IsCut())
            return kCut;
        // Out of the disk, which goes with this process's namespace.
        const std::string bytes = testsupport::ReadFileBytes(disk + "/take.avi");
        return testsupport::WriteFileBytes(copy, bytes) ? kWhole : kNoCopy;
    });
    if (status == testsupport::kNotPermitted)
        GTEST_SKIP() << "no right to mount a disk of the test's own";
    ASSERT_EQ(status, kWhole);
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(copy, info), AVI_OPEN_OK);
    EXPECT_FALSE(info.recovered);
    EXPECT_GT(info.frameCount, 100);
    reader.CloseAviFile();
    const Opened opened = ReadTake(copy);
    EXPECT_EQ(opened.frames, info.frameCount);
    if (HaveProgram("ffmpeg")) {
        EXPECT_EQ(FfmpegErrors(copy), "");
    }
}

}  // namespace
