#include "viewer/model/VistrelDoc.h"
#include "platform/AcqServerLink.h"
#include "platform/AcqServerStandin.h"
#include "platform/AtomicFile.h"
#include "platform/MessageSink.h"
#include "platform/Rand15.h"
#include "platform/Registry.h"
#include "platform/WalkingAnimal.h"
#include "viewer/model/MotionSampler.h"
#include "tools/testsupport/TempDir.h"
#include "viewer/model/tests/StandinEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vistrel {
namespace {

using ::testing::ElementsAre;

struct Readouts {
    int x = 0, y = 0, second = 0, y2 = 0, x3 = 0, y3 = 0;
};

class RecordingFrame : public VistrelFrameLink {
public:
    void UpdateModeTexts() override { ++modeTextUpdates; }
    void SetPositions(int x1, int y1, int x2, int y2, int x3, int y3) override
    {
        if (x1 != -1)
            r.x = x1, r.y = y1;
        if (x2 != -1)
            r.second = x2, r.y2 = y2;
        if (x3 != -1)
            r.x3 = x3, r.y3 = y3;
    }
    void SetPositionAndMotion(int x, int y, int motion) override
    {
        r.x = x;
        r.y = y;
        if (motion != -1)
            r.second = motion;
    }
    void AddMotionSample(int value, double seconds) override { motion.emplace_back(value, seconds); }
    void UpdateAllViews() override { ++updates; }
    void InvalidateView() override { }
    void ShowMessage(const char* text) override { messages.push_back(text); }
    uint32_t MainWindowId() const override { return 77; }
    void ConnectionChanged() override { ++connectionChanges; }

    Readouts r;
    int connectionChanges = 0;
    int modeTextUpdates = 0;
    int updates = 0;
    std::vector<std::pair<int, double>> motion;
    std::vector<std::string> messages;
};

std::vector<TailPoint> Points(const Tail& t) { return {t.begin(), t.end()}; }

class DocTest : public ::testing::Test {
protected:
    DocTest() : doc(settings) { doc.SetFrame(&frame); }
    VistrelSettings settings;
    RecordingFrame frame;
    CVistrelDoc doc;
};

// Which groups decode, to which mode and points.
TEST_F(DocTest, WordGroupsDecodeByTheirFirstCode)
{
    struct Case {
        std::vector<uint16_t> words;
        bool decodes;
        int mode;
        std::vector<TailPoint> p1, p2, p3;
    };
    const Case cases[] = {
        {{0x4064, 0x44C8}, true, 1, {{100, 200}}, {}, {}},
        {{0x4064, 0x44C8, 0x5005}, true, 2, {{100, 200}}, {}, {}},
        {{0x5401, 0x5802}, true, 3, {{1, 2}}, {}, {}},
        {{0x5401, 0x5802, 0x4000}, true, 3, {{1, 2}}, {}, {}},
        {{0x5401, 0x5802, 0x6403, 0x6804}, true, 7, {{1, 2}}, {}, {{3, 4}}},
        {{0x5401, 0x5802, 0x5C03, 0x6004}, true, 6, {{1, 2}}, {{3, 4}}, {}},
        {{0x5401, 0x5802, 0x5C03, 0x6004, 0x6405, 0x6806}, true, 9, {{1, 2}}, {{3, 4}}, {{5, 6}}},
        {{0x5C01, 0x6002}, true, 4, {}, {{1, 2}}, {}},
        {{0x5C01, 0x6002, 0x6403, 0x6804}, true, 8, {}, {{1, 2}}, {{3, 4}}},
        {{0x6401, 0x6802}, true, 5, {}, {}, {{1, 2}}},
        {{0x4800, 0x1234}, true, 0, {}, {}, {}},
        {{0x7C00, 0x4400}, true, 0, {}, {}, {}},
        {{0x5C01, 0x6002, 0x6403}, false, -1, {}, {}, {}},
        {{0x4400, 0x4000}, false, -1, {}, {}, {}},
        {{0x4001, 0x5000}, false, -1, {}, {}, {}},
        {{0x4001, 0x4402, 0x5003, 0x5004}, false, -1, {}, {}, {}},
        {{0x6801, 0x6402}, false, -1, {}, {}, {}},
        {{0x4001}, false, -1, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        doc.SetTrackingMode(5);
        doc.AddPoint3(9, 9);
        EXPECT_EQ(doc.DecodeWordGroup(c.words, 40000), c.decodes);
        if (!c.decodes) {
            EXPECT_EQ(doc.mode(), 5);
            EXPECT_EQ(doc.tail3().size(), 1u);
            continue;
        }
        EXPECT_EQ(doc.mode(), c.mode);
        if (c.mode == 5) {
            EXPECT_THAT(Points(doc.tail3()), ElementsAre(TailPoint {9, 9}, TailPoint {1, 2}));
            continue;
        }
        EXPECT_EQ(Points(doc.tail1()), c.p1);
        EXPECT_EQ(Points(doc.tail2()), c.p2);
        EXPECT_EQ(Points(doc.tail3()), c.p3);
    }
}

TEST_F(DocTest, ZeroPositionsCountButAddNothing)
{
    doc.SetTrackingMode(1);
    frame.r.x = 5;
    ASSERT_TRUE(doc.DecodeWordGroup({0x4000, 0x4400}, 1));
    EXPECT_TRUE(doc.tail1().empty());
    EXPECT_EQ(frame.r.x, 0);
    EXPECT_EQ(doc.pointCount(), 1);

    doc.SetTrackingMode(2);
    frame.r = Readouts {};
    frame.r.x = 5;
    ASSERT_TRUE(doc.DecodeWordGroup({0x4000, 0x4400, 0x5010}, 1));
    EXPECT_EQ(frame.r.x, 5);
    EXPECT_EQ(doc.pointCount(), 0);
    EXPECT_TRUE(frame.motion.empty());

    ASSERT_TRUE(doc.DecodeWordGroup({0x4001, 0x4402, 0x5010}, 80000));
    EXPECT_THAT(frame.motion, ElementsAre(std::pair<int, double> {16, 2.0}));
    EXPECT_EQ(frame.r.second, 16);
}

TEST_F(DocTest, ChangingModeClearsEveryTail)
{
    ASSERT_TRUE(doc.DecodeWordGroup({0x5401, 0x5802, 0x5C03, 0x6004}, 1));
    ASSERT_TRUE(doc.DecodeWordGroup({0x5401, 0x5802, 0x5C03, 0x6004}, 2));
    EXPECT_EQ(doc.tail2().size(), 2u);
    ASSERT_TRUE(doc.DecodeWordGroup({0x5C05, 0x6006}, 3));
    EXPECT_EQ(doc.mode(), 4);
    EXPECT_TRUE(doc.tail1().empty());
    EXPECT_THAT(Points(doc.tail2()), ElementsAre(TailPoint {5, 6}));
}

TEST_F(DocTest, TrimKeepsTheNewestPoints)
{
    for (int limit : {3, 0, -4}) {
        settings.MaxTailLength = limit;
        doc.ClearTails();
        for (int i = 1; i <= 5; ++i)
            doc.AddPoint1(i, i);
        doc.TrimTails();
        std::vector<TailPoint> expected;
        for (int i = std::max(1, 6 - std::max(limit, 0)); i <= 5 && limit > 0; ++i)
            expected.push_back({i, i});
        EXPECT_EQ(Points(doc.tail1()), expected) << limit;
    }
}

TEST_F(DocTest, DemoWalksWhileConnectedAndStopsAgain)
{
    ResetDemoWalk();
    doc.OnConnect(true, false, false);
    EXPECT_TRUE(doc.demo());
    EXPECT_TRUE(doc.connected());
    EXPECT_EQ(doc.mode(), 2);
    for (int i = 0; i < 5; ++i)
        doc.Poll();
    EXPECT_EQ(doc.tail1().size(), 5u);
    EXPECT_EQ(frame.motion.size(), 5u);
    EXPECT_EQ(frame.updates, 5);
    for (const auto& p : doc.tail1()) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 1023);
    }
    doc.TogglePaused();
    doc.Poll();
    EXPECT_EQ(doc.tail1().size(), 5u);
    doc.TogglePaused();
    doc.OnConnect(false, false, true);  // stops, whatever the modifier
    EXPECT_FALSE(doc.connected());
    EXPECT_FALSE(doc.demo());
    doc.Poll();
    EXPECT_EQ(frame.updates, 5);
}

// With the stand-in server: the words' timing decides the groups.
class PollTest : public DocTest {
protected:
    void SetUp() override
    {
        server = &env.StartServer(options);
        doc.ToggleConnection();
        ASSERT_TRUE(doc.connected());
        ASSERT_EQ(server->Clients().size(), 1u);
        EXPECT_EQ(server->Clients()[0].mainWnd, 77u);
    }
    void Word(uint64_t ts, uint16_t w) { server->AppendRecord(4, ts, 257, w); }

    StandinEnv env;
    platform::StandinOptions options;
    platform::AcqServerStandin* server = nullptr;
};

// A frame whose words are split between two polls is decoded all the same, once.
TEST_F(PollTest, EveryFrameIsDecodedOnceWhateverThePollBoundaries)
{
    constexpr int kFrames = 60;
    uint64_t base = 100000;
    for (int wordsPerPoll : {1, 2, 3, 5, 7, 1000}) {
        SCOPED_TRACE(wordsPerPoll);
        doc.ClearTails();
        std::vector<TailPoint> expected;
        int words = 0;
        for (int k = 0; k < kFrames; ++k) {
            // 30 frames a second of 40000 ticks; the words of a frame 10 ticks apart.
            const uint64_t ts = base + static_cast<uint64_t>(k) * 1333;
            const int x = 1 + (k * 7) % 1000, y = 1 + (k * 5) % 700;
            for (const uint16_t w : {static_cast<uint16_t>(0x4000 | x), static_cast<uint16_t>(0x4400 | y)}) {
                Word(ts + 10 * static_cast<uint64_t>(words % 2), w);
                if (++words % wordsPerPoll == 0)
                    doc.Poll();
            }
            // The last frame stays open: no later word has closed it yet.
            if (k + 1 < kFrames)
                expected.push_back({x, y});
        }
        doc.Poll();
        EXPECT_EQ(Points(doc.tail1()), expected);
        base += kFrames * 1333 + 100000;
    }
}

// The walk the stand-in plays at 30 frames a second, read at uneven intervals: the tail is the
// walk itself, frame after frame, none missing and none twice.
class WalkPollTest : public PollTest {
protected:
    WalkPollTest()
    {
        options.mode = platform::StandinOptions::Mode::Walk;
        options.trackingMode = 1;
        options.seed = 11;
    }
};

TEST_F(WalkPollTest, TheTailIsTheWalkFrameByFrame)
{
    platform::Rand15 rand(11);
    platform::WalkingAnimal animal;
    std::vector<TailPoint> walk;
    for (int k = 0; k < 2000; ++k) {
        animal.Step(rand);
        walk.push_back({std::clamp(animal.x, 0, 1023), std::clamp(animal.y, 0, 767)});
    }
    const int pauses[] = {5, 120, 33, 80, 1, 47, 150, 20};
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauses[i % 8]));
        doc.Poll();
    }
    const std::vector<TailPoint> tail = Points(doc.tail1());
    ASSERT_GE(tail.size(), 40u);
    auto from = std::search(walk.begin(), walk.end(), tail.begin(), tail.end());
    EXPECT_NE(from, walk.end()) << "the tail is not a run of the walk's frames";
}

TEST_F(PollTest, ServerConnectionEndedByTheDemoUnregisters)
{
    doc.OnConnect(true, false, false);
    EXPECT_FALSE(doc.connected());
    EXPECT_FALSE(doc.demo());
    const auto commands = server->ReceivedCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().code, 43);
    EXPECT_TRUE(server->Clients().empty());
    // The next Ctrl+Connect starts the demo, with no client of the library left.
    doc.OnConnect(true, false, false);
    EXPECT_TRUE(doc.demo());
    EXPECT_EQ(ZT_GetTimeStampTick(), 0);
}

// The server stops while the viewer reads it: the next poll tells the user once and the viewer
// counts itself disconnected.
TEST_F(PollTest, AServerThatWentAwayEndsTheConnectionWithOneMessage)
{
    Word(1000, 0x4064);
    Word(1010, 0x44C8);
    doc.Poll();
    server->Stop();
    doc.Poll();
    doc.Poll();
    EXPECT_FALSE(doc.connected());
    EXPECT_EQ(frame.connectionChanges, 1);
    EXPECT_THAT(LibraryMessages(), ElementsAre("Cannot send command to server. Server is closed?"));
}

// The server stopped with SIGSTOP (Ctrl+Z in its terminal) takes no connection: the viewer's
// polls go on without waiting for it, far beyond its socket's backlog, and it still counts as
// there. Run on a thread with a generous watchdog: a poll that blocks never returns.
TEST_F(DocTest, PollsGoOnWhileTheServerIsStopped)
{
    StandinEnv env;
    ASSERT_TRUE(platform::Registry::SetString(platform::RegRoot::HKCU, platform::acq::kServerKey,
                                              platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
    ::setenv("ZENT_STANDIN_ARGS", "--mode=walk --tracking-mode=1", 1);
    doc.ToggleConnection();
    ::unsetenv("ZENT_STANDIN_ARGS");
    ASSERT_TRUE(doc.connected()) << (LibraryMessages().empty() ? "" : LibraryMessages().front());
    const auto handle = platform::Registry::GetString(platform::RegRoot::HKCU, platform::acq::kServerKey,
                                                      platform::acq::kHandleValue);
    const pid_t pid = static_cast<pid_t>(std::atol(handle.value_or("0").c_str()));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    std::atomic<bool> done {false};
    std::thread polls([&] {
        for (int i = 0; i < 100; ++i)
            doc.Poll();
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool returned = done;
    ::kill(pid, SIGCONT);  // lets a blocked poll go on, so the test can end
    polls.join();
    EXPECT_TRUE(returned) << "a poll waited for the stopped server";
    EXPECT_TRUE(doc.connected());
    EXPECT_TRUE(LibraryMessages().empty());
    doc.ToggleConnection();
    ::kill(pid, SIGTERM);
}

// A failed start is told once, by its reason; the viewer's own clean-up adds nothing.
TEST_F(DocTest, AConnectionThatFailsLeavesTheViewerDisconnected)
{
    // A program that keeps running without ever becoming a server.
    const std::string silent =
        (std::filesystem::temp_directory_path() / ("zv-silent-" + std::to_string(::getpid()))).string();
    {
        std::ofstream script(silent);
        script << "#!/bin/sh\nexec sleep 5\n";
    }
    std::filesystem::permissions(silent, std::filesystem::perms::owner_all);
    const std::string silentMessage =
        "Could not start the server \"" + silent + "\": the program did not open its window within 3 seconds";
    struct Case {
        const char* path;  // nullptr: no "Path"
        const char* message;
    } cases[] = {
        {nullptr, "Could not find server path"},
        {"/bin/true", "Could not start the server \"/bin/true\": the program ended at once with exit status 0"},
        {silent.c_str(), silentMessage.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        StandinEnv env;  // no server
        if (c.path) {
            ASSERT_TRUE(platform::Registry::SetString(platform::RegRoot::HKCU, platform::acq::kServerKey,
                                                      platform::acq::kPathValue, c.path));
        }
        doc.ToggleConnection();
        EXPECT_FALSE(doc.connected());
        EXPECT_THAT(LibraryMessages(), ElementsAre(c.message));
        doc.Poll();
        EXPECT_EQ(frame.updates, 0);
    }
    std::filesystem::remove(silent);
}

TEST_F(PollTest, AGroupDecodesWhenTheNextFrameBegins)
{
    Word(1000, 0x4064);
    Word(1010, 0x44C8);
    Word(2400, 0x4065);
    doc.Poll();
    EXPECT_EQ(doc.mode(), 1);
    EXPECT_THAT(Points(doc.tail1()), ElementsAre(TailPoint {100, 200}));
    EXPECT_EQ(doc.lastTs(), 2400);
}

TEST_F(PollTest, WordsSplitAt380Ticks)
{
    // 379 apart: one group of two; 380 apart: two lone words, both dropped.
    Word(1000, 0x4001);
    Word(1379, 0x4402);
    Word(5000, 0x4003);
    Word(5380, 0x4404);
    Word(9000, 0x4005);
    doc.Poll();
    EXPECT_THAT(Points(doc.tail1()), ElementsAre(TailPoint {1, 2}));
}

TEST_F(PollTest, OtherRecordsAndBoardsAreSkipped)
{
    settings.WhichDI = 1;
    server->AppendRecord(1, 1000, 257, 0x4064);  // not a digital-input event
    server->AppendRecord(4, 1001, 12, 0x4064);  // another channel
    Word(1002, 0xC011);  // second board
    Word(1003, 0x0064);  // no tracking bit
    Word(1004, 0x4064);
    Word(1005, 0x44C8);
    Word(3000, 0x4001);
    doc.Poll();
    EXPECT_THAT(Points(doc.tail1()), ElementsAre(TailPoint {100, 200}));

    settings.WhichDI = 2;
    Word(5000, 0xC00A);
    Word(5001, 0xC40B);
    Word(5002, 0x440C);
    Word(8000, 0xC00D);
    doc.Poll();
    EXPECT_THAT(Points(doc.tail1()), ElementsAre(TailPoint {100, 200}, TailPoint {10, 11}));
}

TEST(MotionSamplerTest, InterpolatesFromThePreviousValue)
{
    std::vector<double> points;
    MotionSampler s([&](double v) { points.push_back(v); });
    s.SetSamplesPerSecond(10);
    s.AddMotionSample(500, 1.0);  // only the time
    EXPECT_TRUE(points.empty());
    s.AddMotionSample(100, 1.5);  // from 0
    EXPECT_THAT(points, ElementsAre(0, 20, 40, 60, 80));
    points.clear();
    s.AddMotionSample(200, 1.55);  // shorter than a point: nothing moves
    s.AddMotionSample(200, 2.0);
    EXPECT_THAT(points, ElementsAre(100, 120, 140, 160, 180));

    // A clock that goes back (the demo after a server connection) starts again from there.
    points.clear();
    s.AddMotionSample(300, 3600.0);
    points.clear();
    s.AddMotionSample(500, 0.5);  // earlier: only the time
    EXPECT_TRUE(points.empty());
    s.AddMotionSample(500, 1.5);
    EXPECT_THAT(points, ElementsAre(300, 320, 340, 360, 380, 400, 420, 440, 460, 480));

    // A long gap makes no more points than the chart shows.
    points.clear();
    s.SetMaxPointsPerSample(7);
    s.AddMotionSample(0, 1.0e9);
    EXPECT_EQ(points.size(), 7u);

    s.SetTimeRange(30, 300);
    EXPECT_EQ(s.samplesPerSecond(), 10);
    s.SetTimeRange(0, 300);  // kept
    EXPECT_EQ(s.samplesPerSecond(), 10);
}

// A long range on a narrow chart gives less than a point a second, and still plots.
TEST(MotionSamplerTest, FewerPointsThanSecondsStillPlot)
{
    std::vector<double> points;
    MotionSampler s([&](double v) { points.push_back(v); });
    s.SetTimeRange(400, 390);
    EXPECT_DOUBLE_EQ(s.samplesPerSecond(), 0.975);
    s.AddMotionSample(100, 1.0);
    s.AddMotionSample(100, 2.0);  // 0.975 of a point
    EXPECT_TRUE(points.empty());
    s.AddMotionSample(100, 3.1);
    EXPECT_THAT(points, ElementsAre(0, 50));
}

TEST(VistrelSettingsTest, DefaultsRoundTripAndDamagedValues)
{
    char tmpl[] = "/tmp/zvs-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string folder = std::string(tmpl) + "/";
    ::setenv("ZENT_REGISTRY_ROOT", folder.c_str(), 1);

    VistrelSettings s;
    s.Load();
    EXPECT_EQ(s.MaxTailLength, 200);
    EXPECT_EQ(s.MotionRangeSecs, 30.0);
    const WindowPlacementValues p0 = LoadWindowPlacement();
    EXPECT_EQ(p0.left, 10);
    EXPECT_EQ(p0.bottom, 590);

    s.MaxTailLength = 17;
    s.Fade = false;
    s.Color2 = 0x123456;
    s.MotionRangeSecs = 12.5;
    ASSERT_TRUE(s.Save());
    EXPECT_EQ(platform::Registry::GetString(platform::RegRoot::HKCU, "Software\\Zentor Inc\\Vistrel\\General",
                                            "MotionRangeSecs"),
              "12.500000000000");
    VistrelSettings back;
    back.Load();
    EXPECT_EQ(back.MaxTailLength, 17);
    EXPECT_FALSE(back.Fade);
    EXPECT_EQ(back.Color2, 0x123456u);
    EXPECT_EQ(back.MotionRangeSecs, 12.5);

    ASSERT_TRUE(platform::Registry::SetString(
        platform::RegRoot::HKCU, "Software\\Zentor Inc\\Vistrel\\General", "MotionRangeSecs", "abc"));
    VistrelSettings damaged;
    damaged.Load();
    EXPECT_EQ(damaged.MotionRangeSecs, 30.0);
    // Under a second the chart would show nothing: the default.
    for (const char* text : {"0.000000000000", "0.5", "-3", "nan"}) {
        ASSERT_TRUE(platform::Registry::SetString(
            platform::RegRoot::HKCU, "Software\\Zentor Inc\\Vistrel\\General", "MotionRangeSecs", text));
        VistrelSettings low;
        low.Load();
        EXPECT_EQ(low.MotionRangeSecs, 30.0) << text;
    }

    WindowPlacementValues p {-20, 5, 1200, 900, true};
    ASSERT_TRUE(SaveWindowPlacement(p));
    EXPECT_EQ(FormatRect(-20, 5, 1200, 900), "-020 0005 1200 0900");
    const WindowPlacementValues back2 = LoadWindowPlacement();
    EXPECT_EQ(back2.left, -20);
    EXPECT_EQ(back2.top, 5);
    EXPECT_EQ(back2.right, 1200);
    EXPECT_EQ(back2.bottom, 900);

    // A window on a screen left of the primary one: five characters a number.
    ASSERT_TRUE(SaveWindowPlacement({-1920, 10, -1280, 590, false}));
    EXPECT_EQ(platform::Registry::GetString(platform::RegRoot::HKCU, "Software\\Zentor Inc\\Vistrel\\Window Size",
                                            "Rect"),
              "-1920 0010 -1280 0590");
    const WindowPlacementValues left = LoadWindowPlacement();
    EXPECT_EQ(left.left, -1920);
    EXPECT_EQ(left.top, 10);
    EXPECT_EQ(left.right, -1280);
    EXPECT_EQ(left.bottom, 590);
    ASSERT_TRUE(platform::Registry::SetString(platform::RegRoot::HKCU,
                                              "Software\\Zentor Inc\\Vistrel\\Window Size", "Rect", "12 34"));
    EXPECT_EQ(LoadWindowPlacement().right, 790);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Settings whose key store file is a FIFO, a device or a folder cannot be saved at exit: that
// is told once, naming each such file with its reason, and the files stay as they were.
TEST(VistrelSettingsTest, SettingsThatCannotBeSavedAtExitAreToldNamingTheFile)
{
    const std::string general = "General", colors = "Colors", window = "Window Size";
    auto fifo = [](const std::string& f) { return ::mkfifo(f.c_str(), 0600) == 0; };
    auto device = [](const std::string& f) { return ::symlink("/dev/null", f.c_str()) == 0; };  // a link
    auto folder = [](const std::string& f) { return ::mkdir(f.c_str(), 0700) == 0; };
    const struct {
        std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> blocked;
        bool placementSaved;
    } cases[] = {
        {{}, true},
        {{}, false},
        {{{general, fifo}}, true},
        {{{colors, device}}, true},
        {{{window, folder}}, false},
        {{{general, fifo}, {colors, device}, {window, folder}}, false},
    };
    for (const auto& c : cases) {
        StandinEnv env;
        platform::RecordingMessageSink sink;
        platform::ScopedMessageSink scoped(&sink);
        std::vector<std::string> files;
        for (const auto& [key, make] : c.blocked) {
            const std::string folder = env.folder + "reg/HKCU/Software/Zentor Inc/Vistrel/" + key + "/";
            ASSERT_TRUE(std::filesystem::create_directories(folder));
            ASSERT_TRUE(make(folder + "%values"));
            files.push_back(folder + "%values");
        }
        SCOPED_TRACE(files.empty() ? "nothing in the way" : files.back());
        VistrelSettings settings;
        settings.Load();
        SaveAtExit(settings, c.placementSaved);
        if (files.empty()) {
            // Only the frame's own save failed: the store is named, no file of it is to blame.
            if (c.placementSaved)
                EXPECT_TRUE(sink.shown.empty());
            else
                EXPECT_THAT(sink.shown,
                            ElementsAre(::testing::Field(&platform::RecordingMessageSink::Shown::text,
                                                         "The settings could not be saved in the key store " +
                                                             platform::Registry::RootFolder() + ".")));
            continue;
        }
        ASSERT_EQ(sink.shown.size(), 1u);
        const std::string& text = sink.shown[0].text;
        for (const std::string& f : files) {
            const bool link = f.find("/Colors/") != std::string::npos;
            EXPECT_NE(text.find(f + (link ? ": it is a symbolic link." : ": it is not a regular file.")),
                      std::string::npos)
                << text;
            struct stat st { };
            EXPECT_EQ(::lstat(f.c_str(), &st), 0);
            EXPECT_FALSE(S_ISREG(st.st_mode));
        }
        EXPECT_NE(text.find(files.size() == 1
                                ? "Until it is removed, Vistrel starts with the default values of "
                                  "the settings kept in it."
                                : "Until they are removed, Vistrel starts with the default values "
                                  "of the settings kept in them."),
                  std::string::npos)
            << text;
    }
}

// Settings that the disk refuses at exit (full, or past the file-size limit): told in one
// message, naming each values file with the system's reason; the files stay whole.
TEST(VistrelSettingsTest, SettingsThatTheDiskRefusesAtExitAreToldNamingEachFile)
{
    StandinEnv env;
    const std::string keys = env.folder + "reg/HKCU/Software/Zentor Inc/Vistrel/";
    VistrelSettings settings;
    ASSERT_TRUE(settings.Save());
    ASSERT_TRUE(SaveWindowPlacement({}));
    std::vector<std::string> files, before;
    for (const char* key : {"General", "Colors", "Window Size"}) {
        files.push_back(keys + key + "/%values");
        before.push_back(testsupport::ReadFileBytes(files.back()));
    }
    (void)platform::Registry::TakeUnwritableFiles();

    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    settings.MaxTailLength = 77;
    platform::SetAtomicFileFullDiskForTesting(true);
    const bool placementSaved = SaveWindowPlacement({20, 20, 500, 400, false});  // as the frame does
    SaveAtExit(settings, placementSaved);
    platform::SetAtomicFileFullDiskForTesting(false);

    ASSERT_EQ(sink.shown.size(), 1u);
    const std::string reason = std::strerror(ENOSPC);
    EXPECT_EQ(sink.shown[0].text, "The settings could not be saved in these files:\n" + files[2] + ": " + reason +
                                      ".\n" + files[0] + ": " + reason + ".\n" + files[1] + ": " + reason +
                                      ".\nChanges to the settings are not kept.");
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(testsupport::ReadFileBytes(files[i]), before[i]) << files[i];
}

// Values files that cannot be used at start (random bytes, far too large) are told at once, in
// one message naming each with its reason, and replaced at exit without another word. One left
// as it is (a FIFO) is told once, at exit, when the settings cannot be saved in it.
TEST(VistrelSettingsTest, ValuesFilesThatCannotBeUsedAreToldAtStartAndReplacedAtExit)
{
    using namespace std::string_literals;
    StandinEnv env;
    const std::string keys = env.folder + "reg/HKCU/Software/Zentor Inc/Vistrel/";
    for (const char* key : {"General", "Colors", "Window Size"})
        ASSERT_TRUE(std::filesystem::create_directories(keys + key));
    const std::string general = keys + "General/%values", colors = keys + "Colors/%values";
    ASSERT_TRUE(testsupport::WriteFileBytes(general, "\x8f\x01<\xfe\x00Zq\x17\n\x93"s));
    ASSERT_TRUE(testsupport::WriteFileBytes(colors, ""));
    ASSERT_EQ(::truncate(colors.c_str(), off_t {100} << 20), 0);  // sparse
    const std::string fifo = keys + "Window Size/%values";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    VistrelSettings settings;
    settings.Load();
    TellSettingsNotRead();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "The settings cannot be read from these files:\n" + general +
                                      ": it is not a values file of the key store.\n" + colors +
                                      ": it is larger than 67108864 bytes.\nVistrel starts with the default values "
                                      "of the settings kept in them; the files are replaced when Vistrel ends.");
    EXPECT_EQ(settings.MaxTailLength, VistrelSettings {}.MaxTailLength);

    SaveAtExit(settings, SaveWindowPlacement({}));
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[1].text, "The settings could not be saved in the file " + fifo +
                                      ": it is not a regular file.\nUntil it is removed, Vistrel starts with the "
                                      "default values of the settings kept in it.");
    EXPECT_EQ(platform::Registry::GetDword(platform::RegRoot::HKCU, "Software\\Zentor Inc\\Vistrel\\Colors",
                                           "Color1"),
              std::optional<uint32_t>(settings.Color1));
    EXPECT_LT(std::filesystem::file_size(colors), 4096u);
}

// A placement on a screen that is gone comes back whole onto one that is there.
TEST(VistrelSettingsTest, PlacementIsMovedOntoAScreen)
{
    const std::vector<ScreenArea> screens = {{0, 0, 1920, 1050}, {1920, 0, 3200, 1024}};
    struct Case {
        WindowPlacementValues in, out;
    } cases[] = {
        {{10, 10, 790, 590}, {10, 10, 790, 590}},  // on the first screen: kept
        {{2000, 100, 2600, 500}, {2000, 100, 2600, 500}},  // on the second: kept
        {{-1920, 10, -1280, 590}, {0, 10, 640, 590}},  // a screen on the left that is gone
        {{1800, 20, 2200, 400}, {1920, 20, 2320, 400}},  // across both: onto the one showing most
        {{3000, 900, 3800, 1400}, {2400, 524, 3200, 1024}},  // half off the second: moved into it
        {{5000, 5000, 9000, 9000}, {0, 0, 1920, 1050}},  // larger than any screen: fills the first
    };
    for (const Case& c : cases) {
        const WindowPlacementValues p = OntoScreens(c.in, screens);
        EXPECT_EQ(std::vector<int>({p.left, p.top, p.right, p.bottom}),
                  std::vector<int>({c.out.left, c.out.top, c.out.right, c.out.bottom}))
            << c.in.left << "," << c.in.top;
    }
    const WindowPlacementValues none = OntoScreens({-5, -5, 10, 10}, {});
    EXPECT_EQ(none.left, -5);
}

}  // namespace
}  // namespace vistrel
