// The stand-in tracking filter driven frame by frame, without threads or sleeps: recordings and
// their files, the posted messages, file naming, tracking of the synthetic camera's disc.
#include "platform/tracker/TrackerFilter.h"
#include "platform/tracker/SyntheticCamera.h"
#include "platform/tracker/V4l2Camera.h"
#include "tools/testsupport/FileSizeLimit.h"
#include "tools/testsupport/OwnDisk.h"
#include "tools/testsupport/TempDir.h"
#include "video/AviReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

struct RecordingSink : ITrackerNotifySink {
    std::vector<std::pair<int, intptr_t>> messages;
    std::function<void(int, intptr_t)> onPost;  // what the program would see at that moment
    void Post(int message, intptr_t wParam) override
    {
        messages.emplace_back(message, wParam);
        if (onPost)
            onPost(message, wParam);
    }
    std::vector<intptr_t> Of(int message) const
    {
        std::vector<intptr_t> out;
        for (const auto& [m, w] : messages) {
            if (m == message)
                out.push_back(w);
        }
        return out;
    }
};

// A filter fed by the synthetic camera, processing, posting to a sink, writing into a folder.
struct Rig {
    testsupport::TempDir dir;
    RecordingSink sink;
    TrackerFilter filter;
    SyntheticCamera camera;
    RgbFrame frame;

    // realDisk: the free space is the disk's own, not a stand-in figure.
    explicit Rig(bool realDisk = false)
    {
        filter.Initialize();
        filter.SetNotifyWindow(&sink);
        filter.SetOutputDvt(true);  // both files, as most labs record
        filter.SetRecordingFolder(dir.path());
        if (!realDisk)
            filter.SetFreeDiskBytes(int64_t(10) << 30);
        filter.SetDateSource([] { return LocalDate {2026, 12, 17}; });
        filter.StartProcessing();
        Feed(1);  // the filter learns the frame format
        sink.messages.clear();
    }
    void Feed(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            int64_t ms = 0;
            camera.Grab(frame, ms);
            filter.ProcessFrame(frame, ms);
        }
    }
};

std::string ReadText(const std::string& path)
{
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

bool HaveProgram(const char* name)
{
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

void Touch(const std::string& path)
{
    if (FILE* f = std::fopen(path.c_str(), "w"))
        std::fclose(f);
}

int64_t FileSize(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Every line of a DVT text ends with its newline and has the given number of fields.
void ExpectWholeLines(const std::string& text, int fields, const char* what)
{
    ASSERT_FALSE(text.empty()) << what;
    EXPECT_EQ(text.back(), '\n') << what;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        int commas = 0;
        for (char c : line)
            commas += c == ',';
        EXPECT_EQ(commas, fields - 1) << what << ": " << line;
    }
}

TEST(TrackerRecording, FiveSecondsAt30FpsGiveMatchingAviAndDvt)
{
    Rig rig;
    rig.filter.SetTrackerMode(1);
    rig.filter.StartRecording();
    ASSERT_EQ(rig.filter.GetStartResult(), DVR_EVENT_STARTED);
    const std::string avi = rig.filter.GetCurrentAviPath();
    const std::string dvt = rig.filter.GetCurrentDvtPath();
    EXPECT_EQ(avi, rig.dir.file("001.AVI"));
    EXPECT_EQ(dvt, rig.dir.file("001.DVT"));
    rig.Feed(150);
    rig.filter.StopRecording();
    EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), (std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_STOPPED}));
    EXPECT_EQ(rig.sink.Of(WM_FILE_NAME_CHANGED).size(), 1u);
    // The names stay after the stop, so the stop's log line can name its file.
    EXPECT_EQ(rig.filter.GetCurrentAviPath(), avi);
    EXPECT_TRUE(rig.filter.IsAviActive());

    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(avi, info), AVI_OPEN_OK);
    ASSERT_EQ(reader.FrameCount(), 150);
    std::vector<double> times(150);
    ASSERT_EQ(reader.ReadFrameTimestamps(times.data()), AVI_SCAN_OK);
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    EXPECT_EQ(reader.DecodeAviFrame(149, dib.data()), AVI_DECODE_OK);

    std::istringstream lines(ReadText(dvt));
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(n, 150);
        int index = -1, x = -1, y = -1;
        double t = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d, %lf, %d, %d", &index, &t, &x, &y), 4) << line;
        EXPECT_EQ(index, n);
        EXPECT_EQ(t, times[static_cast<size_t>(n)]) << "frame " << n;
        EXPECT_GE(x, 1);
        EXPECT_GE(y, 1);
        ++n;
    }
    EXPECT_EQ(n, 150);
    EXPECT_NEAR(times[149] - times[0], 149.0 / 30.0, 0.002);

    if (!HaveProgram("ffprobe")) {
        GTEST_SKIP() << "ffprobe is not installed";
    }
    std::string probe;
    const std::string cmd = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
        avi + "'";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        size_t k;
        while ((k = std::fread(buf, 1, sizeof buf, p)) > 0)
            probe.append(buf, k);
        pclose(p);
    }
    EXPECT_EQ(probe, "mjpeg,640,480,150\n");
}

TEST(TrackerRecording, RecordingRatePicksEveryNthFrameAndPauseWritesNothing)
{
    Rig rig;
    rig.filter.SetRecordingRate(10);
    rig.filter.SetOutputAvi(false);
    rig.filter.StartRecording();
    rig.Feed(30);  // one second: 10 frames
    rig.filter.PauseRecording();
    rig.Feed(30);
    rig.filter.ResumeRecording();
    rig.Feed(3);
    rig.filter.StopRecording();
    const std::string text = ReadText(rig.filter.GetCurrentDvtPath());
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, 11);
    EXPECT_FALSE(rig.filter.IsAviActive());
    EXPECT_EQ(rig.filter.GetCurrentAviPath(), "");
}

TEST(TrackerRecording, DvtLayoutFollowsTheModeAtTheStart)
{
    struct Case {
        int mode;
        bool motion;
        int fields;  // after index and time
    };
    for (const Case c : {Case {0, false, 0}, Case {1, false, 2}, Case {1, true, 3}, Case {2, false, 6},
                         Case {3, false, 4}}) {
        Rig rig;
        rig.filter.SetTrackerMode(c.mode);
        rig.filter.SetMotionMeasure(c.motion);
        rig.filter.SetMarkerActive(1, false);
        rig.filter.SetOutputAvi(false);
        rig.filter.StartRecording();
        rig.Feed(2);
        rig.filter.SetTrackerMode(0);  // later changes leave the file's layout alone
        rig.Feed(1);
        rig.filter.StopRecording();
        std::istringstream lines(ReadText(rig.filter.GetCurrentDvtPath()));
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            int commas = 0;
            for (char ch : line)
                commas += ch == ',';
            EXPECT_EQ(commas, 1 + c.fields) << "mode " << c.mode << ": " << line;
            ++count;
        }
        EXPECT_EQ(count, 3) << "mode " << c.mode;
    }
}

// The DVT's positions lie in the tracking space (1024 x 768, origin bottom left, y upward), and
// the zones limit the search in the frame's own pixels: a zone over the picture's top half finds
// the disc only there, and the DVT then places it in the upper half of the space.
TEST(TrackerRecording, DvtPositionsAreInTheTrackingSpaceWhereTheObjectIsInThePicture)
{
    struct Case {
        int mode;
        double dy;  // the tracked object's row offset from the disc's centre (LED 1: the red spot)
    };
    for (const Case c : {Case {1, 0.0}, Case {2, -11.0}}) {
        Rig rig;
        rig.filter.SetTrackerMode(c.mode);
        rig.filter.SetTotalLeds(1);
        rig.filter.SetOutputAvi(false);
        rig.filter.AddRectangleZone(320, 120, 320, 120, 0, 3);
        rig.filter.ZonesChanged();
        const int64_t first = rig.camera.NextFrameNumber();
        rig.filter.StartRecording();
        rig.Feed(300);
        rig.filter.StopRecording();
        std::istringstream lines(ReadText(rig.filter.GetCurrentDvtPath()));
        std::string line;
        int64_t k = first;
        int inside = 0, outside = 0;
        while (std::getline(lines, line)) {
            int index = 0, x = -1, y = -1;
            double t = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%d, %lf, %d, %d", &index, &t, &x, &y), 4) << line;
            double cx = 0, cy = 0;
            SyntheticCamera::DiscCentre(k++, cx, cy);
            if (cy + SyntheticCamera::kDiscRadius < 235) {
                EXPECT_NEAR(x, cx * 1024 / SyntheticCamera::kWidth, 3) << "mode " << c.mode << ": " << line;
                EXPECT_NEAR(y, (SyntheticCamera::kHeight - cy - c.dy) * 768 / SyntheticCamera::kHeight, 3)
                    << "mode " << c.mode << ": " << line;
                EXPECT_GT(y, 384) << line;
                ++inside;
            } else if (cy - SyntheticCamera::kDiscRadius > 245) {
                EXPECT_EQ(x, 0) << line;
                EXPECT_EQ(y, 0) << line;
                ++outside;
            }
        }
        EXPECT_EQ(k - first, 300) << "mode " << c.mode;
        EXPECT_GT(inside, 20) << "mode " << c.mode;
        EXPECT_GT(outside, 20) << "mode " << c.mode;
    }
}

// A failed DVT write ends the take as a full disk does, and the file keeps only whole lines:
// after the AVI was closed for the reserve, and when both files meet the full disk. The file that
// failed and the system's reason are kept for the program's message until the next take starts.
TEST(TrackerDisk, AFailedWriteEndsTheTakeAndTheDvtEndsWithAWholeLine)
{
    enum class Limit {
        DvtFirst,  // the AVI closed for the reserve before; the DVT meets the limit
        BelowTheAvi,  // set below the AVI's size: its frames cannot be indexed, it is told cut
        PastTheAvi,  // a little past the AVI's size: its next frame fails, it is made whole
    };
    for (const Limit kind : {Limit::DvtFirst, Limit::BelowTheAvi, Limit::PastTheAvi}) {
        const bool aviClosedFirst = kind == Limit::DvtFirst;
        SCOPED_TRACE(static_cast<int>(kind));
        Rig rig;
        rig.filter.SetTrackerMode(1);
        rig.filter.StartRecording();
        rig.Feed(5);
        if (aviClosedFirst) {
            rig.filter.SetFreeDiskBytes(TrackerFilter::kDefaultReserve - 1);
            rig.Feed(3);
            ASSERT_FALSE(rig.filter.IsAviActive());
        }
        const std::string dvt = rig.filter.GetCurrentDvtPath();
        const std::string avi = rig.filter.GetCurrentAviPath();
        const int64_t whole = FileSize(dvt);
        ASSERT_GT(whole, 0);
        // What the program would find in the video when the stop is told.
        struct Seen {
            AviOpenResult result = AVI_OPEN_CANNOT_OPEN;
            AviFileInfo info;
        };
        std::optional<Seen> atStop;
        rig.sink.onPost = [&](int message, intptr_t wParam) {
            if (message != WM_DVR_EVENT || wParam != DVR_EVENT_LOW_DISK_STOP || aviClosedFirst)
                return;
            AviReader reader;
            atStop.emplace();
            atStop->result = reader.OpenAviFile(avi, atStop->info);
        };
        const int64_t aviBefore = FileSize(avi);
        {
            // The AVI is far past the DVT's size, so with it open its next frame fails first.
            testsupport::FileSizeLimit limit(kind == Limit::PastTheAvi ? aviBefore + 2000 : whole + 10);
            rig.Feed(5);
        }
        const std::vector<intptr_t> expected = aviClosedFirst
            ? std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_VIDEO_ENDED, DVR_EVENT_LOW_DISK_STOP}
            : std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_LOW_DISK_STOP};
        EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), expected);
        EXPECT_TRUE(rig.filter.IsRecording());  // until the program stops it
        const int64_t dvtAtStop = FileSize(dvt);
        if (kind != Limit::PastTheAvi) {
            EXPECT_EQ(dvtAtStop, whole);
        }
        rig.Feed(3);  // nothing more is written
        EXPECT_EQ(FileSize(dvt), dvtAtStop);
        EXPECT_TRUE(rig.filter.IsDvtActive());  // the stop's log line names the DVT
        const TakeFiles::WriteFailure failure = rig.filter.GetWriteFailure();
        EXPECT_EQ(failure.path, aviClosedFirst ? dvt : avi);
        EXPECT_EQ(failure.error, EFBIG);
        if (kind == Limit::BelowTheAvi) {
            // Its whole frames lie past the limit: none is given up, the file is named as cut and
            // opens as a recovered take with every frame.
            EXPECT_EQ(failure.cutPath, avi);
            EXPECT_EQ(failure.cutReason, "File too large");
            EXPECT_EQ(FileSize(avi), aviBefore);
        } else {
            EXPECT_TRUE(failure.cutPath.empty()) << failure.cutReason;
        }
        if (!aviClosedFirst) {
            ASSERT_TRUE(atStop.has_value());
            EXPECT_EQ(atStop->result, AVI_OPEN_OK);
            EXPECT_EQ(atStop->info.recovered, kind == Limit::BelowTheAvi);
            EXPECT_GE(atStop->info.frameCount, 5);
            EXPECT_EQ(atStop->info.frameCount, rig.filter.GetAviFrameCount());
        }
        rig.sink.onPost = nullptr;
        rig.filter.StopRecording();
        ExpectWholeLines(ReadText(dvt), 4, aviClosedFirst ? "after the AVI closed" : "both files");
        EXPECT_EQ(rig.filter.GetWriteFailure().error, EFBIG);  // still there for the stop's message
        rig.filter.SetFreeDiskBytes(int64_t(10) << 30);
        rig.filter.StartRecording();
        ASSERT_TRUE(rig.filter.IsRecording());
        EXPECT_TRUE(rig.filter.GetWriteFailure().path.empty());
        EXPECT_EQ(rig.filter.GetWriteFailure().error, 0);
        EXPECT_TRUE(rig.filter.GetWriteFailure().cutPath.empty());
        rig.filter.StopRecording();
    }
}

// A deleted folder is no full disk: during a take it reports a lost folder; a start into a
// folder that is missing or cannot be written reports that.
TEST(TrackerDisk, ALostOrUnwritableFolderIsReportedAsSuch)
{
    {
        Rig rig;
        rig.filter.StartRecording();
        rig.Feed(3);
        std::remove(rig.filter.GetCurrentAviPath().c_str());
        std::remove(rig.filter.GetCurrentDvtPath().c_str());
        ASSERT_EQ(::rmdir(rig.dir.path().c_str()), 0);
        rig.Feed(3);
        EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), (std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_FOLDER_LOST}));
        rig.filter.StopRecording();
        ASSERT_EQ(::mkdir(rig.dir.path().c_str(), 0700), 0);  // for the folder's own clean-up
    }
    // /proc/self is a folder no one can make a file in, root included.
    for (const char* folder : {"missing/", "/proc/self/"}) {
        Rig rig;
        rig.filter.SetRecordingFolder(folder[0] == '/' ? folder : rig.dir.file(folder));
        EXPECT_FALSE(CanWriteInFolder(rig.filter.GetRecordingFolder())) << folder;
        rig.sink.messages.clear();
        rig.filter.StartRecording();
        EXPECT_EQ(rig.filter.GetStartResult(), DVR_EVENT_FOLDER_UNWRITABLE) << folder;
        EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), std::vector<intptr_t> {DVR_EVENT_FOLDER_UNWRITABLE}) << folder;
        EXPECT_FALSE(rig.filter.IsRecording()) << folder;
    }
    testsupport::TempDir writable;
    EXPECT_TRUE(CanWriteInFolder(writable.path()));
    EXPECT_EQ(FindFreeFileNumber(writable.path(), "", 1), 1);  // the probe leaves nothing behind
}

// Feeds frames in real time until the filter posts a recording event after the start, or 6 s
// pass: the files' names are looked at every two seconds.
std::vector<intptr_t> FeedUntilStopReport(Rig& rig)
{
    for (int i = 0; i < 300 && rig.sink.Of(WM_DVR_EVENT).size() < 2; ++i) {
        rig.Feed(1);
        ::usleep(20000);
    }
    return rig.sink.Of(WM_DVR_EVENT);
}

// The take's files no longer at their names (the folder swapped for another of the same name, a
// file removed or replaced) take writes nobody can reach: the take ends as for a lost folder.
TEST(TrackerDisk, FilesNoLongerAtTheirNamesEndTheTakeAsALostFolder)
{
    struct Case {
        const char* what;
        bool avi;
        void (*change)(Rig& rig);
    };
    const Case cases[] = {
        {"folder replaced", true,
         [](Rig& rig) {
             const std::string folder = rig.dir.file("rec");
             ASSERT_EQ(std::rename(folder.c_str(), (folder + ".away").c_str()), 0);
             ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
         }},
        {"video file removed", true,
         [](Rig& rig) { ASSERT_EQ(std::remove(rig.filter.GetCurrentAviPath().c_str()), 0); }},
        {"tracking file replaced", true,
         [](Rig& rig) {
             const std::string dvt = rig.filter.GetCurrentDvtPath();
             ASSERT_EQ(std::rename(dvt.c_str(), (dvt + ".old").c_str()), 0);
             ASSERT_TRUE(testsupport::WriteFileBytes(dvt, ""));
         }},
        {"tracking file removed, no video", false,
         [](Rig& rig) { ASSERT_EQ(std::remove(rig.filter.GetCurrentDvtPath().c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        ASSERT_EQ(::mkdir(rig.dir.file("rec").c_str(), 0700), 0);
        rig.filter.SetRecordingFolder(rig.dir.file("rec"));
        rig.filter.SetOutputAvi(c.avi);
        rig.sink.messages.clear();
        rig.filter.StartRecording();
        ASSERT_TRUE(rig.filter.IsRecording());
        rig.Feed(3);
        c.change(rig);
        EXPECT_EQ(FeedUntilStopReport(rig), (std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_FOLDER_LOST}));
        rig.filter.StopRecording();
    }
}


// A removable disk taken away lazily (umount -l) during a take: the folder's name now leads to
// the folder below the mount, and the take must end all the same: found while writing, and found
// by a stop that comes before the next look at the names.
TEST(TrackerDisk, ALazilyUnmountedDiskEndsTheTakeAsALostFolder)
{
    for (const bool stopAtOnce : {false, true}) {
        SCOPED_TRACE(stopAtOnce ? "stopped at once" : "written on");
        testsupport::TempDir dir;
        const std::string mountPoint = dir.file("disk");
        ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
        const int result = testsupport::WithOwnDisk(mountPoint, "16m", [&] {
            Rig rig;
            rig.filter.SetRecordingFolder(mountPoint);
            rig.sink.messages.clear();
            rig.filter.StartRecording();
            rig.Feed(3);
            if (!rig.filter.IsRecording() || ::umount2(mountPoint.c_str(), MNT_DETACH) != 0)
                return 1;
            if (stopAtOnce) {
                rig.filter.StopRecording();
                return rig.sink.Of(WM_DVR_EVENT) ==
                        std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_FOLDER_LOST, DVR_EVENT_STOPPED} &&
                        rig.filter.GetStopResult() == DVR_EVENT_FOLDER_LOST
                    ? 0
                    : 2;
            }
            const std::vector<intptr_t> events = FeedUntilStopReport(rig);
            rig.filter.StopRecording();
            return events == std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_FOLDER_LOST} ? 0 : 2;
        });
        if (result == testsupport::kNotPermitted)
            GTEST_SKIP() << "no right to mount a small disk here";
        EXPECT_EQ(result, 0) << "1: the take did not start or the disk stayed; 2: no lost-folder report";
    }
}

// A take stopped, or paused, soon after its folder was swapped for another of the same name:
// the stop and the pause look at the names too, so the take ends as a lost folder (once), never
// as a plain stop; a paused take is told while it waits. Files in place stop as before.
TEST(TrackerTake, AStopOrAPauseFindsTheFilesGoneFromTheirNames)
{
    struct Case {
        const char* what;
        bool pause;
        bool waitWhilePaused;  // the report comes during the pause, before the stop
        bool replaceFolder;
    };
    const Case cases[] = {
        {"stopped at once", false, false, true},
        {"paused, stopped at once", true, false, true},
        {"paused, told while paused", true, true, true},
        {"paused, files in place", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        const std::string folder = rig.dir.file("rec");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        rig.filter.SetRecordingFolder(folder);
        rig.sink.messages.clear();
        rig.filter.StartRecording();
        rig.Feed(3);
        if (c.pause)
            rig.filter.PauseRecording();
        if (c.replaceFolder) {
            ASSERT_EQ(std::rename(folder.c_str(), (folder + ".away").c_str()), 0);
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        }
        rig.Feed(3);
        if (c.waitWhilePaused) {
            EXPECT_EQ(FeedUntilStopReport(rig), (std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_FOLDER_LOST}));
            EXPECT_TRUE(rig.filter.IsRecording());  // until the program stops it
        }
        rig.filter.StopRecording();
        const std::vector<intptr_t> expected = c.replaceFolder
            ? std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_FOLDER_LOST, DVR_EVENT_STOPPED}
            : std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_STOPPED};
        EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), expected);
        EXPECT_EQ(rig.filter.GetStopResult(), c.replaceFolder ? DVR_EVENT_FOLDER_LOST : DVR_EVENT_STOPPED);
        // What was written is whole where it went.
        AviReader reader;
        AviFileInfo info;
        EXPECT_EQ(reader.OpenAviFile((c.replaceFolder ? folder + ".away" : folder) + "/001.AVI", info), AVI_OPEN_OK);
        EXPECT_EQ(reader.FrameCount(), c.pause ? 3 : 6);
    }
}

// A disk mounted over the take's folder since the start has little room: that is no reason to
// end the take's video, whose own disk has plenty. The free space is that of the disk the open
// files are on, and the take ends as a lost folder when the names are next looked at.
TEST(TrackerTake, FreeSpaceIsMeasuredOnTheDiskTheFilesAreOn)
{
    testsupport::TempDir dir;
    const std::string mountPoint = dir.file("disk");
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
    constexpr int64_t kReserve = 1 << 20;
    const int result = testsupport::WithOwnDisk(mountPoint, "16m", [&] {
        Rig rig(true);
        rig.filter.SetDiskReserve(kReserve);
        rig.filter.SetRecordingFolder(mountPoint);
        rig.sink.messages.clear();
        rig.filter.StartRecording();
        rig.Feed(3);
        if (!rig.filter.IsRecording() || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            return 1;
        rig.Feed(5);
        const bool videoOn = rig.filter.IsAviActive() && rig.sink.Of(WM_DVR_EVENT).size() == 1;
        const bool room = rig.filter.GetFreeDiskBytes() > 8 * kReserve;
        const std::vector<intptr_t> events = FeedUntilStopReport(rig);
        rig.filter.StopRecording();
        if (!videoOn)
            return 2;
        if (!room)
            return 3;
        return events == std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_FOLDER_LOST} ? 0 : 4;
    });
    if (result == testsupport::kNotPermitted)
        GTEST_SKIP() << "no right to mount a small disk here";
    EXPECT_EQ(result, 0) << "1: no take or no second disk; 2: the video ended for the other disk's space; "
                            "3: free space not the take's disk's; 4: no lost-folder report";
}

// Files gone from their names and a disk that seems full, seen at the same frame: the lost
// folder is told, not a low disk space that the take's own disk may not have.
TEST(TrackerTake, TheNamesAreLookedAtBeforeLowSpaceIsTold)
{
    Rig rig;
    rig.filter.StartRecording();
    rig.Feed(3);
    const std::string dvt = rig.filter.GetCurrentDvtPath();
    ASSERT_EQ(std::rename(dvt.c_str(), (dvt + ".old").c_str()), 0);
    rig.filter.SetFreeDiskBytes(TrackerFilter::kDefaultReserve - 1);
    rig.Feed(1);
    EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), (std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_FOLDER_LOST}));
    rig.filter.StopRecording();
}

// The number is looked for in the folder's listing; whatever stands at the name when the files
// are made (a file or a link that came since, in a folder the lab may write but not list) is
// never opened, emptied or followed: the take takes the next number. Run as a user without the
// rights that pass every check, in a child process.
TEST(TrackerTake, FilesAreMadeNewNeverOverWhatStandsAtTheirNames)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the folders to another user";
    constexpr uid_t kNobody = 65534;
    const std::string labData = "the lab's own bytes";
    struct Case {
        const char* what;
        const char* name;  // at number 001
        bool link;  // a link to `target` instead of a file
        bool targetExists;
    };
    const Case cases[] = {
        {"a file at the video's name", "001.AVI", false, false},
        {"a link at the tracking file's name", "001.DVT", true, true},
        {"a dangling link at the video's name", "001.AVI", true, false},
    };
    testsupport::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    const size_t n = std::size(cases);
    for (size_t i = 0; i < n; ++i) {
        const std::string folder = dir.file("take" + std::to_string(i));
        const std::string target = dir.file("outside" + std::to_string(i));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        if (cases[i].link) {
            ASSERT_EQ(::symlink(target.c_str(), (folder + "/" + cases[i].name).c_str()), 0);
            if (cases[i].targetExists) {
                ASSERT_TRUE(testsupport::WriteFileBytes(target, labData));
            }
        } else {
            ASSERT_TRUE(testsupport::WriteFileBytes(folder + "/" + cases[i].name, labData));
        }
        for (const std::string& path : {folder, folder + "/" + cases[i].name, target})
            ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody) == 0 || errno == ENOENT, true) << path;
        ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);  // written, never listed
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(testsupport::kNotPermitted);
        int failed = 0;
        for (size_t i = 0; i < n; ++i) {
            const std::string folder = dir.file("take" + std::to_string(i)) + "/";
            Rig rig;
            rig.filter.SetRecordingFolder(folder);
            rig.filter.StartRecording();
            rig.Feed(3);
            const bool next = rig.filter.IsRecording() && rig.filter.GetCurrentAviPath() == folder + "002.AVI" &&
                rig.filter.GetCurrentDvtPath() == folder + "002.DVT";
            rig.filter.StopRecording();
            if (!next)
                failed |= 1 << i;
        }
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), testsupport::kNotPermitted);
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string folder = dir.file("take" + std::to_string(i)) + "/";
        const std::string target = dir.file("outside" + std::to_string(i));
        EXPECT_EQ(WEXITSTATUS(status) & (1 << i), 0) << "the take did not go to number 002";
        if (c.link) {
            struct stat st { };
            EXPECT_EQ(::lstat((folder + c.name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            if (c.targetExists)
                EXPECT_EQ(testsupport::ReadFileBytes(target), labData);
            else
                EXPECT_EQ(FileSize(target), -1) << "made through the link";
        } else {
            EXPECT_EQ(testsupport::ReadFileBytes(folder + c.name), labData);
        }
        // The other file of number 001, made before the clash was found, is not left behind.
        for (const char* other : {"001.AVI", "001.DVT"}) {
            struct stat st { };
            if (std::string(other) != c.name) {
                EXPECT_NE(::lstat((folder + other).c_str(), &st), 0) << other;
            }
        }
        AviReader reader;
        AviFileInfo info;
        EXPECT_EQ(reader.OpenAviFile(folder + "002.AVI", info), AVI_OPEN_OK);
    }
}

TEST(TrackerClock, LossAfterTwoSecondsStopsWritingAndIsPostedOncePerChange)
{
    Rig rig;
    rig.filter.SetOutputAvi(false);
    rig.filter.StartRecording();
    rig.Feed(3);
    rig.filter.SetClockPresent(false);
    EXPECT_FALSE(rig.filter.CanRecord());
    rig.Feed(59);  // 1967 ms without the clock
    EXPECT_TRUE(rig.sink.Of(WM_CLOCK_STATUS).empty());
    rig.Feed(2);
    EXPECT_EQ(rig.sink.Of(WM_CLOCK_STATUS), std::vector<intptr_t> {CLOCK_LOST});
    EXPECT_EQ(rig.filter.GetDroppedFrames(), 61);
    EXPECT_TRUE(rig.filter.IsRecording());  // until the program stops it
    rig.filter.SetClockPresent(true);
    rig.Feed(5);
    EXPECT_EQ(rig.sink.Of(WM_CLOCK_STATUS), (std::vector<intptr_t> {CLOCK_LOST, CLOCK_FOUND}));
    rig.filter.StopRecording();
    std::string text = ReadText(rig.filter.GetCurrentDvtPath());
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, 3);  // nothing after the loss
}

TEST(TrackerClock, ShortGapIsNotALoss)
{
    Rig rig;
    rig.filter.SetClockPresent(false);
    rig.Feed(30);
    rig.filter.SetClockPresent(true);
    rig.Feed(1);
    rig.filter.SetClockPresent(false);
    rig.Feed(30);
    EXPECT_TRUE(rig.sink.Of(WM_CLOCK_STATUS).empty());
}

TEST(TrackerRemote, LinesWhileNotArmedAreReportedAsIgnored)
{
    Rig rig;
    rig.filter.SetRemoteRecordLine(true);
    rig.filter.SetRemotePauseLine(true);
    rig.filter.SetRemotePauseLine(false);
    rig.filter.SetRemoteRecordLine(false);
    EXPECT_EQ(rig.sink.Of(WM_REMOTE_IGNORED),
              (std::vector<intptr_t> {REMOTE_IGNORED_START, REMOTE_IGNORED_PAUSE, REMOTE_IGNORED_STOP}));
    EXPECT_FALSE(rig.filter.IsRecording());

    rig.sink.messages.clear();
    rig.filter.SetEquipmentMode(3);
    rig.filter.SetRemoteRecordLine(true);
    rig.filter.SetRemoteRecordLine(false);
    EXPECT_TRUE(rig.sink.messages.empty());
}

TEST(TrackerRemote, ArmedLinesStartPauseAndStopWithReservedNumbers)
{
    Rig rig;
    Touch(rig.dir.file("001.dvt"));
    rig.filter.BeginArmedWait();
    EXPECT_TRUE(rig.filter.IsArmed());
    EXPECT_EQ(rig.filter.GetCurrentFileNumber(), 3);  // 2 is reserved
    // The armed wait names the files the next start will write.
    EXPECT_EQ(rig.filter.GetCurrentAviTitle(), "002.AVI");
    EXPECT_EQ(rig.filter.GetCurrentDvtTitle(), "002.DVT");
    EXPECT_TRUE(rig.filter.IsAviActive());
    rig.filter.SetRemoteRecordLine(true);
    EXPECT_TRUE(rig.filter.IsRecording());
    EXPECT_EQ(rig.filter.GetCurrentAviTitle(), "002.AVI");
    rig.filter.SetRemotePauseLine(true);
    EXPECT_TRUE(rig.filter.IsPaused());
    rig.filter.SetRemotePauseLine(false);
    EXPECT_FALSE(rig.filter.IsPaused());
    rig.Feed(3);
    rig.filter.SetRemoteRecordLine(false);
    EXPECT_FALSE(rig.filter.IsRecording());
    EXPECT_TRUE(rig.filter.IsArmed());
    EXPECT_EQ(rig.filter.GetCurrentFileNumber(), 4);  // 3 reserved for the next one
    EXPECT_EQ(rig.filter.GetCurrentAviTitle(), "003.AVI");
    EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), (std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_STOPPED}));
    rig.filter.SetRemoteRecordLine(true);
    EXPECT_EQ(rig.filter.GetCurrentAviTitle(), "003.AVI");
    rig.filter.SetRemoteRecordLine(false);
    // Disarming hands the reserved number back (the program lowers the current number).
    rig.filter.CancelArm();
    EXPECT_FALSE(rig.filter.IsArmed());
}

TEST(TrackerStart, RefusalsPostOneReasonAndForgetTheLastFile)
{
    struct Case {
        const char* name;
        int expected;
    };
    for (const Case c :
         {Case {"no folder", DVR_EVENT_FOLDER_UNWRITABLE}, Case {"number above 999", DVR_EVENT_NUMBER_LIMIT},
          Case {"low space", DVR_EVENT_LOW_DISK_START}}) {
        Rig rig;
        rig.filter.StartRecording();
        rig.filter.StopRecording();
        ASSERT_TRUE(rig.filter.IsAviActive());
        rig.sink.messages.clear();
        if (c.expected == DVR_EVENT_FOLDER_UNWRITABLE) {
            rig.filter.SetRecordingFolder(rig.dir.file("missing"));
        } else if (c.expected == DVR_EVENT_NUMBER_LIMIT) {
            Touch(rig.dir.file("999.AvI"));
            rig.filter.SetCurrentFileNumber(999);
        } else {
            rig.filter.SetFreeDiskBytes(TrackerFilter::kDefaultReserve - 1);
            EXPECT_FALSE(rig.filter.HasDiskSpace());
        }
        rig.sink.messages.clear();
        rig.filter.StartRecording();
        EXPECT_EQ(rig.filter.GetStartResult(), c.expected) << c.name;
        EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), std::vector<intptr_t> {c.expected}) << c.name;
        EXPECT_FALSE(rig.filter.IsRecording()) << c.name;
        EXPECT_FALSE(rig.filter.IsAviActive()) << c.name;
        EXPECT_EQ(rig.filter.GetCurrentAviPath(), "") << c.name;
    }
}

TEST(TrackerStart, NewDatePartRestartsNumberingAfterPostingSix)
{
    Rig rig;
    LocalDate today {2026, 12, 17};
    rig.filter.SetDateSource([&] { return today; });
    rig.filter.SetDatePrefixFormat(1);
    rig.filter.SetFileNamePrefix("R_");
    rig.filter.StartRecording();
    rig.filter.StopRecording();
    rig.filter.StartRecording();
    rig.filter.StopRecording();
    EXPECT_EQ(rig.filter.GetCurrentAviTitle(), "R_121726002.AVI");
    today = {2026, 12, 18};
    rig.sink.messages.clear();
    rig.filter.StartRecording();
    EXPECT_EQ(rig.filter.GetCurrentAviTitle(), "R_121826001.AVI");
    EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), (std::vector<intptr_t> {DVR_EVENT_DATE_CHANGED, DVR_EVENT_STARTED}));
    rig.filter.StopRecording();
}

// The program starts every take from the FileNum setting: after the new day's 001 the next take
// is 002, because the new day put the file number itself back to 1; the name predicted after
// midnight is the new day's first one before any take is made.
TEST(TrackerStart, ANewDayPutsTheFileNumberBackSoTheNextTakeIsTwo)
{
    Rig rig;
    LocalDate today {2026, 12, 17};
    rig.filter.SetDateSource([&] { return today; });
    rig.filter.SetDatePrefixFormat(1);
    rig.filter.SetFileNamePrefix("ab");
    rig.filter.SetFileNumber(5);
    auto take = [&] {
        rig.filter.SetCurrentFileNumber(rig.filter.GetFileNumber());
        rig.filter.StartRecording();
        rig.filter.StopRecording();
        return rig.filter.GetCurrentAviTitle();
    };
    EXPECT_EQ(take(), "ab121726005.AVI");
    EXPECT_EQ(rig.filter.PredictNextFileStem(rig.filter.GetFileNumber()), "ab121726006");
    today = {2026, 12, 18};
    EXPECT_EQ(rig.filter.PredictNextFileStem(rig.filter.GetFileNumber()), "ab121826001");
    rig.sink.messages.clear();
    EXPECT_EQ(take(), "ab121826001.AVI");
    EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT).front(), DVR_EVENT_DATE_CHANGED);
    EXPECT_EQ(rig.filter.GetFileNumber(), 1);
    EXPECT_EQ(rig.filter.PredictNextFileStem(rig.filter.GetFileNumber()), "ab121826002");
    EXPECT_EQ(take(), "ab121826002.AVI");
}

TEST(TrackerStart, AChangedDateFormatAloneIsNoNewDay)
{
    Rig rig;
    LocalDate today {2026, 12, 17};
    rig.filter.SetDateSource([&] { return today; });
    rig.filter.StartRecording();
    rig.filter.StopRecording();
    // The format chosen between two files of the same day: a new name, numbered on, no event 6.
    for (int format : {1, 3, 0, 2}) {
        rig.filter.SetDatePrefixFormat(format);
        rig.sink.messages.clear();
        rig.filter.StartRecording();
        EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), std::vector<intptr_t> {DVR_EVENT_STARTED}) << format;
        rig.filter.StopRecording();
    }
    EXPECT_EQ(rig.filter.GetCurrentAviTitle(), "171226005.AVI");
    // The next day restarts the numbering of dated names.
    today = {2026, 12, 18};
    rig.sink.messages.clear();
    rig.filter.StartRecording();
    EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), (std::vector<intptr_t> {DVR_EVENT_DATE_CHANGED, DVR_EVENT_STARTED}));
    EXPECT_EQ(rig.filter.GetCurrentAviTitle(), "181226001.AVI");
    rig.filter.StopRecording();
}

TEST(TrackerNaming, DatePartsAndFreeNumbers)
{
    const LocalDate d {2008, 3, 5};
    EXPECT_EQ(FormatDatePart(1, d), "030508");
    EXPECT_EQ(FormatDatePart(2, d), "050308");
    EXPECT_EQ(FormatDatePart(3, d), "03052008");
    EXPECT_EQ(FormatDatePart(4, d), "05032008");
    EXPECT_EQ(FormatDatePart(0, d), "");
    EXPECT_EQ(FormatDatePart(7, d), "");

    testsupport::TempDir dir;
    Touch(dir.file("ab001.AVI"));
    Touch(dir.file("AB002.dvt"));
    Touch(dir.file("ab004.txt"));
    EXPECT_EQ(FindFreeFileNumber(dir.path(), "ab", 0), 3);
    EXPECT_EQ(FindFreeFileNumber(dir.path(), "ab", 1), 3);
    EXPECT_EQ(FindFreeFileNumber(dir.path(), "ab", 4), 4);
    EXPECT_EQ(FindFreeFileNumber(dir.path(), "ab", 1000), -1);

    for (const char* good : {"", "A", "r_1", "a b"})
        EXPECT_TRUE(IsValidFileNamePrefix(good)) << good;
    for (const char* bad : {"abcd", "../", "/", "a:b", ".a", "a*", "a\x01"})
        EXPECT_FALSE(IsValidFileNamePrefix(bad)) << bad;
    TrackerFilter filter;
    filter.SetFileNamePrefix("ok");
    filter.SetFileNamePrefix("../");
    EXPECT_EQ(filter.GetFileNamePrefix(), "ok");
    filter.SetRecordingFolder("/tmp\\x");
    EXPECT_EQ(filter.GetRecordingFolder(), "/tmp/x/");
}

TEST(TrackerDisk, LowSpaceWhileRecording)
{
    {
        // With DVT output the AVI closes and the DVT file goes on; the video's end is reported
        // once, with the frames the video holds.
        Rig rig;
        rig.filter.StartRecording();
        rig.Feed(5);
        rig.filter.SetFreeDiskBytes(TrackerFilter::kDefaultReserve - 1);
        rig.Feed(5);
        EXPECT_FALSE(rig.filter.IsAviActive());
        EXPECT_TRUE(rig.filter.IsDvtActive());
        EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT), (std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_VIDEO_ENDED}));
        EXPECT_EQ(rig.filter.GetAviFrameCount(), 5);
        EXPECT_EQ(rig.filter.GetDiskReserve(), TrackerFilter::kDefaultReserve);
        rig.filter.StopRecording();
        EXPECT_EQ(rig.filter.GetAviFrameCount(), 5);
        AviReader reader;
        AviFileInfo info;
        ASSERT_EQ(reader.OpenAviFile(rig.filter.GetCurrentAviPath(), info), AVI_OPEN_OK);
        EXPECT_EQ(reader.FrameCount(), 5);
    }
    {
        // Without DVT output: event 2, no more frames, still recording until stopped.
        Rig rig;
        rig.filter.SetOutputDvt(false);
        rig.filter.StartRecording();
        rig.Feed(2);
        rig.filter.SetFreeDiskBytes(1000);
        rig.Feed(3);
        EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT),
                  (std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_LOW_DISK_STOP}));
        EXPECT_TRUE(rig.filter.IsRecording());
        rig.filter.StopRecording();
        EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT).back(), DVR_EVENT_STOPPED);
    }
}

TEST(TrackerDisk, Fat32LimitStopsByItself)
{
    Rig rig;
    rig.filter.SetFat32(true);
    rig.filter.SetFat32Limit(200000);
    rig.filter.StartRecording();
    rig.Feed(100);
    EXPECT_FALSE(rig.filter.IsRecording());
    EXPECT_EQ(rig.sink.Of(WM_DVR_EVENT),
              (std::vector<intptr_t> {DVR_EVENT_STARTED, DVR_EVENT_FAT32_LIMIT, DVR_EVENT_STOPPED}));
    struct stat st { };
    ASSERT_EQ(stat(rig.filter.GetCurrentAviPath().c_str(), &st), 0);
    EXPECT_LE(st.st_size, 200000);
    AviReader reader;
    AviFileInfo info;
    EXPECT_EQ(reader.OpenAviFile(rig.filter.GetCurrentAviPath(), info), AVI_OPEN_OK);
}

TEST(TrackerTracking, ModesFindTheSyntheticDiscAndItsSpots)
{
    for (int mode : {1, 2, 3}) {
        Rig rig;
        rig.filter.SetTrackerMode(mode);
        rig.Feed(40);
        double cx = 0, cy = 0;
        SyntheticCamera::DiscCentre(rig.camera.NextFrameNumber() - 1, cx, cy);
        double x = 0, y = 0;
        ASSERT_TRUE(rig.filter.GetTrackedPosition(0, x, y)) << "mode " << mode;
        EXPECT_NEAR(x, cx, mode == 1 ? 2.0 : 13.0) << "mode " << mode;
        EXPECT_NEAR(y, cy, mode == 1 ? 2.0 : 13.0) << "mode " << mode;
        if (mode > 1) {
            ASSERT_TRUE(rig.filter.GetTrackedPosition(2, x, y)) << "mode " << mode;
            EXPECT_NEAR(x, cx + 10, 1.5);
            EXPECT_NEAR(y, cy + 7, 1.5);
        }
    }
}

TEST(TrackerTracking, ArenaMaskLimitsTheSearch)
{
    Rig rig;
    rig.filter.SetTrackerMode(1);
    rig.filter.AddCircleZone(5, 5, 3, 3, 0, 3);  // far from the disc's path
    rig.filter.ZonesChanged();
    rig.Feed(2);
    double x, y;
    EXPECT_FALSE(rig.filter.GetTrackedPosition(0, x, y));
    rig.filter.DeleteZone(0);
    rig.filter.ZonesChanged();
    rig.Feed(1);
    EXPECT_TRUE(rig.filter.GetTrackedPosition(0, x, y));
}

TEST(TrackerZones, PolygonsFollowMovesResizesAndPointMoves)
{
    TrackerFilter f;
    EXPECT_EQ(f.AddEllipseZone(320, 240, 50, 30, 0.25, 2), 0);
    const int z = f.AddFreehandZone(0.0, 3);
    ASSERT_EQ(z, 1);
    for (auto [x, y] : {std::pair {100.0, 100.0}, {200.0, 100.0}, {150.0, 180.0}, {150.0, 180.0}})
        f.AddZonePoint(z, x, y);
    f.FinishPolygon(z);  // the rubber-band point goes
    ASSERT_EQ(f.GetPolygonPointCount(z), 3);
    EXPECT_EQ(f.GetZoneAttribute(0), 2);
    EXPECT_EQ(f.GetZoneAttribute(z), 3);
    EXPECT_DOUBLE_EQ(f.GetZoneAngle(0), 0.25);
    EXPECT_EQ(f.GetZonePosition(z), (std::array<double, 2> {150, 140}));  // the box's centre

    f.MoveZone(z, 160, 150);  // the new centre: every point moves by (10, 10)
    EXPECT_EQ(f.GetPolygonPoint(z, 0, 0), (std::array<double, 2> {110, 110}));
    // Twice the box: half sizes 50, 40 become 100, 80 about the same centre.
    f.ResizeFreehandZone(z, 160, 150, 100, 80);
    EXPECT_EQ(f.GetPolygonPoint(z, 0, 0), (std::array<double, 2> {60, 70}));
    EXPECT_EQ(f.GetPolygonPoint(z, 0, 2), (std::array<double, 2> {160, 230}));
    f.MoveZonePoint(z, 2, 300, 400);
    f.UpdateZone(z);
    EXPECT_EQ(f.GetPolygonPoint(z, 0, 2), (std::array<double, 2> {300, 400}));
    EXPECT_EQ(f.GetZonePosition(z), (std::array<double, 2> {180, 235}));

    // A flat polygon stretches to finite points.
    const int flat = f.AddFreehandZone(0.0, 3);
    f.AddZonePoint(flat, 10, 10);
    f.AddZonePoint(flat, 20, 10);
    f.ClosePolygon(flat);
    f.ResizeFreehandZone(flat, 15, 10, 10, 10);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(std::isfinite(f.GetPolygonPoint(flat, 0, i)[1]));
}

TEST(TrackerTracking, TooLargeAreaDisablesRecordingUntilBack)
{
    Rig rig;
    rig.filter.SetTrackerMode(1);
    rig.filter.SetObjectBgrType(1);  // the light floor now counts as the animal
    rig.Feed(2);
    EXPECT_FALSE(rig.filter.CanRecord());
    rig.filter.SetObjectBgrType(0);
    rig.Feed(2);
    EXPECT_TRUE(rig.filter.CanRecord());
    rig.filter.SetAreaTooLarge(true);
    rig.Feed(1);
    EXPECT_EQ(rig.sink.Of(WM_CLOCK_STATUS),
              (std::vector<intptr_t> {CLOCK_RECORDING_DISABLED, CLOCK_RECORDING_ENABLED,
                                      CLOCK_RECORDING_DISABLED}));
}

TEST(TrackerBackground, CaptureSaveAndLoad)
{
    Rig rig;
    EXPECT_FALSE(rig.filter.IsBackgroundValid());
    rig.filter.CaptureBackground();
    rig.Feed(1);
    EXPECT_EQ(rig.sink.Of(WM_BACKGROUND_READY).size(), 1u);
    ASSERT_TRUE(rig.filter.IsBackgroundValid());
    const std::vector<uint8_t> image = rig.filter.CopyBackgroundImage();
    ASSERT_EQ(image.size(), size_t(640 * 3) * 480);
    EXPECT_EQ(static_cast<int>(image.size()), rig.filter.GetBackgroundDataSize());
    RgbFrame expected;
    SyntheticCamera::Render(1, expected);
    // Bottom-up BGR: the first row of the image is the frame's last.
    EXPECT_EQ(image[0], expected.Pixel(0, 479)[2]);
    const std::string path = rig.dir.file("bg.bin");
    ASSERT_TRUE(rig.filter.SaveBackground(path));
    const std::string bytes = ReadText(path);
    ASSERT_EQ(bytes.size(), 12u + 640 * 480 * 3);
    EXPECT_EQ(bytes.substr(0, 4), "ZBG1");
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]) | (static_cast<uint8_t>(bytes[5]) << 8), 640);

    TrackerFilter other;
    RgbFrame f;
    SyntheticCamera::Render(0, f);
    other.ProcessFrame(f, 0);
    ASSERT_TRUE(other.LoadBackground(path));
    EXPECT_EQ(other.CopyBackgroundImage(), image);
    // Damaged or foreign files fail and keep what was there.
    for (const std::string& bad :
         {bytes.substr(0, 100), std::string("ZBG2") + bytes.substr(4),
          bytes.substr(0, 4) + std::string("\x40\x01\0\0", 4) + bytes.substr(8), bytes + "x"}) {
        ASSERT_TRUE(testsupport::WriteFileBytes(path, bad));
        EXPECT_FALSE(other.LoadBackground(path));
        EXPECT_EQ(other.CopyBackgroundImage(), image);
    }
    EXPECT_FALSE(other.LoadBackground(rig.dir.file("none.bin")));
}

TEST(TrackerSettings, SettersKeepValuesInRange)
{
    TrackerFilter f;
    f.SetBodyThreshold(300);
    EXPECT_EQ(f.GetBodyThreshold(), 255);
    f.SetLedThreshold(-4);
    EXPECT_EQ(f.GetLedThreshold(), 0);
    f.SetTotalLeds(7);
    EXPECT_EQ(f.GetTotalLeds(), 3);
    f.SetTotalLeds(0);
    EXPECT_EQ(f.GetTotalLeds(), 1);
    f.SetMarkerThreshold(3, 10);
    EXPECT_EQ(f.GetMarkerThreshold(3), 0);
    f.SetTrackerMode(2);
    f.SetTrackerMode(4);
    EXPECT_EQ(f.GetTrackerMode(), 2);
    f.SetRecordingRate(15);
    f.SetRecordingRate(12);
    EXPECT_EQ(f.GetRecordingRate(), 15);
    f.SetImageQuality(0);
    EXPECT_EQ(f.GetImageQuality(), 1);
    f.SetLedColor(1, Rgb {1, 2, 3});
    f.SetLedDefaults();
    EXPECT_EQ(f.GetLedColor(1), (Rgb {0, 255, 0}));
}

TEST(TrackerShutdown, ClosesFilesAndPostsNothingAfterwards)
{
    Rig rig;
    rig.filter.StartRecording();
    rig.Feed(3);
    rig.filter.Shutdown();
    rig.sink.messages.clear();
    rig.filter.SetRemoteRecordLine(true);
    rig.Feed(3);
    rig.filter.StopRecording();
    EXPECT_TRUE(rig.sink.messages.empty());
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(rig.dir.file("001.AVI"), info), AVI_OPEN_OK);
    EXPECT_EQ(reader.FrameCount(), 3);
}

TEST(SyntheticCameraTest, FramesArePureFunctionsOfTheirNumber)
{
    SyntheticCamera a, b;
    RgbFrame fa, fb;
    int64_t ms = 0;
    for (int i = 0; i < 4; ++i)
        a.Grab(fa, ms);
    EXPECT_EQ(ms, 100);
    SyntheticCamera::Render(3, fb);
    EXPECT_EQ(fa.rgb, fb.rgb);
    b.Grab(fb, ms);
    EXPECT_NE(fa.rgb, fb.rgb);
    ControlRange r;
    ASSERT_TRUE(a.QueryControl(CameraControl::Exposure, r));
    EXPECT_EQ(r.minimum, -11);
    EXPECT_EQ(r.maximum, -5);
    ASSERT_TRUE(a.QueryControl(CameraControl::Contrast, r));
    EXPECT_EQ(r.maximum, 1023);
    EXPECT_EQ(r.defaultValue, 512);
}

TEST(V4l2CameraTest, ConversionsAndSelection)
{
    // Exposure in 100 us units to the shutter exponent and back.
    EXPECT_EQ(V4l2Camera::ExposureExponent(312), -5);  // 31.2 ms
    EXPECT_EQ(V4l2Camera::ExposureExponent(5), -11);  // 0.5 ms, clamped
    EXPECT_EQ(V4l2Camera::ExposureExponent(10000), -5);  // 1 s, clamped
    EXPECT_EQ(V4l2Camera::ExposureExponent(78), -7);  // 7.8 ms
    EXPECT_EQ(V4l2Camera::ExposureExponent(V4l2Camera::ExposureUnits(-8)), -8);
    // Grey, white and a saturated red in YUYV.
    const uint8_t yuyv[8] = {126, 128, 235, 128, 81, 90, 81, 240};
    uint8_t rgb[12];
    V4l2Camera::YuyvToRgb(yuyv, 4, 1, 8, rgb);
    EXPECT_NEAR(rgb[0], 128, 1);
    EXPECT_NEAR(rgb[1], 128, 1);
    EXPECT_EQ(rgb[3], 255);
    EXPECT_EQ(rgb[5], 255);
    EXPECT_GE(rgb[6], 250);
    EXPECT_LE(rgb[7], 5);
    EXPECT_LE(rgb[8], 5);
    // The synthetic camera by name; a name no device has gives none.
    EXPECT_NE(FindCamera("synthetic"), nullptr);
    EXPECT_EQ(FindCamera("no such camera \x01"), nullptr);
}

}  // namespace
