// The stand-in server as a separate program, started by the test or by the library.
#include "client/tests/ClientFixture.h"

#include "platform/Rand15.h"
#include "platform/Registry.h"
#include "platform/WalkingAnimal.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace clienttest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::string program = ZENT_STANDIN_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool SocketExists(pid_t pid)
{
    struct stat st { };
    return ::stat(platform::acq::ServerSocketPath(static_cast<uint32_t>(pid)).c_str(), &st) == 0;
}

// Stops a server that the library started: SIGTERM to the id in "Handle".
void StopPublishedServer()
{
    const std::string handle = HandleValue();
    const pid_t pid = static_cast<pid_t>(std::atol(handle.c_str()));
    ASSERT_GT(pid, 0) << handle;
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_TRUE(WaitFor([] { return HandleValue() == "0"; }, 5000));
    EXPECT_TRUE(WaitFor([pid] { return ::kill(pid, 0) != 0 || !SocketExists(pid); }, 5000));
}

TEST_F(ClientTest, HandleAppearsOnlyAfterBothMapsAndIsWithdrawnAtSigterm)
{
    const pid_t pid = Spawn({"--mode=test", "--handle-delay-ms=150"});
    const std::string mine = std::to_string(pid);
    bool seen = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (HandleValue() != mine)
                return false;
            seen = true;
            EXPECT_TRUE(ShmExists(platform::acq::kDataMapBase));
            EXPECT_TRUE(ShmExists(platform::acq::kParsMapBase));
            return true;
        },
        5000));
    EXPECT_TRUE(seen);
    const auto path = platform::Registry::GetString(platform::RegRoot::HKCU, platform::acq::kServerKey,
                                                    platform::acq::kPathValue);
    EXPECT_EQ(path.value_or(""), ZENT_STANDIN_PROGRAM);
    const auto data = ShmBytes(platform::acq::kDataMapBase);
    EXPECT_EQ(IntAt(data, 0), 120);
    EXPECT_EQ(IntAt(data, 24), 8388672);
    EXPECT_EQ(data.size(), 8388672u);
    EXPECT_EQ(ShmBytes(platform::acq::kParsMapBase).size(), platform::acq::kParsMapSize);

    // A second server refuses to start while the first runs.
    const pid_t second = Spawn({"--mode=test"});
    EXPECT_EQ(WaitExit(second), 1);
    EXPECT_EQ(HandleValue(), mine);

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid), 0);
    EXPECT_EQ(HandleValue(), "0");
    EXPECT_FALSE(ShmExists(platform::acq::kDataMapBase));
    EXPECT_FALSE(ShmExists(platform::acq::kParsMapBase));
    EXPECT_FALSE(SocketExists(pid));
}

// The seeded walk the server plays, frame by frame.
struct WalkFrame {
    int x, y, motion;
};
std::vector<WalkFrame> SeededWalk(uint32_t seed, size_t frames)
{
    platform::Rand15 rand(seed);
    platform::WalkingAnimal animal;
    std::vector<WalkFrame> out;
    for (size_t k = 0; k < frames; ++k) {
        animal.Step(rand);
        const int motion = animal.Motion(rand);
        out.push_back({std::clamp(animal.x, 0, 1023), std::clamp(animal.y, 0, 767), motion});
    }
    return out;
}

TEST_F(ClientTest, TheLibraryStartsTheServerAndReadsTheSeededWalk)
{
    const std::string log = env.folder() + "log";
    ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
    ::setenv("ZENT_STANDIN_ARGS", ("--mode=walk --tracking-mode=2 --seed=7 --log=" + log).c_str(), 1);
    ASSERT_EQ(ZT_InitClientEx3(3, 0, 4242), 1);
    EXPECT_TRUE(Messages().empty());

    // Groups of words less than 380 ticks apart, each a frame of centroid and motion.
    const auto walk = SeededWalk(7, 2000);
    std::vector<ZT_TimeStampStructure> buf(8000);
    std::vector<uint16_t> group;
    uint64_t groupTs = 0, lastTs = 0;
    int decoded = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            int32_t n = 8000;
            ZT_GetTimeStampStructures(&n, buf.data());
            for (int32_t i = 0; i < n; ++i) {
                const auto& r = buf[static_cast<size_t>(i)];
                EXPECT_EQ(r.type, 4);
                EXPECT_EQ(r.channel, 257);
                const uint64_t ts = (uint64_t {r.tsHigh} << 32) | r.ts;
                if (!group.empty() && ts - lastTs >= 380) {
                    // Frame k is stamped 40000 + k * 4000 / 3.
                    const uint64_t k = ((groupTs - 40000) * 3 + 3999) / 4000;
                    EXPECT_EQ(40000 + k * 4000 / 3, groupTs);
                    EXPECT_EQ(group.size(), 3u);
                    if (group.size() == 3 && k < walk.size()) {
                        EXPECT_EQ(group[0], 0x4000 | walk[k].x) << k;
                        EXPECT_EQ(group[1], 0x4400 | walk[k].y) << k;
                        EXPECT_EQ(group[2], 0x5000 | walk[k].motion) << k;
                        ++decoded;
                    }
                    group.clear();
                }
                if (group.empty())
                    groupTs = ts;
                group.push_back(static_cast<uint16_t>(r.unit));
                lastTs = ts;
            }
            return decoded >= 10;
        },
        5000));

    ZT_SetGain(2, 10);
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_THAT(all, HasSubstr("1 260 0100000003000000921000000000000000"));
    EXPECT_THAT(all, HasSubstr("19 260 13000000020000000a00000092100000000000"));

    StopPublishedServer();
    ZT_SetGain(2, 11);
    EXPECT_THAT(Messages(), ElementsAre("Cannot send command to server. Server is closed?"));
}

// The server the library starts keeps none of the caller's descriptors: a pipe the caller
// writes to, as its standard output or any other descriptor, ends when the caller closes it.
TEST_F(ClientTest, AStartedServerInheritsNoDescriptors)
{
    ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
    ::setenv("ZENT_STANDIN_ARGS", "--mode=test", 1);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);  // inheritable, as a caller's descriptors may well be
    std::fflush(stdout);
    const int savedStdout = ::dup(1);
    ASSERT_GE(savedStdout, 0);
    ASSERT_EQ(::dup2(pipeFds[1], 1), 1);
    const int32_t started = ZT_InitClientEx3(0, 0, 7);
    ::dup2(savedStdout, 1);
    ::close(savedStdout);
    ::close(pipeFds[1]);
    EXPECT_EQ(started, 1);
    const pid_t pid = static_cast<pid_t>(std::atol(HandleValue().c_str()));
    ASSERT_GT(pid, 0);

    // The server still runs, and the pipe has reached its end.
    pollfd p {pipeFds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, 3000);
    EXPECT_EQ(ready, 1) << "the started server holds the pipe open";
    char c = 0;
    if (ready == 1) {
        EXPECT_EQ(::read(pipeFds[0], &c, 1), 0);
    }
    EXPECT_EQ(::kill(pid, 0), 0);
    ::close(pipeFds[0]);
    StopPublishedServer();
}

// A server that has not published within the wait still gives a connection through its maps;
// the register command could not reach it.
TEST_F(ClientTest, AServerThatPublishesLateStillGivesItsMaps)
{
    ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
    ::setenv("ZENT_STANDIN_ARGS", "--mode=test --handle-delay-ms=3600", 1);
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 5), 1);
    EXPECT_THAT(HandleValue(), ::testing::AnyOf("", "0"));
    EXPECT_EQ(ZT_SendCommand(1), 0);
    EXPECT_THAT(Messages(), ElementsAre("Cannot send command to server. Server is closed?"));
    ASSERT_TRUE(WaitFor([] { return HandleValue() != "0" && !HandleValue().empty(); }, 5000));
    StopPublishedServer();
}

TEST_F(ClientTest, AProgramInCReadsRecords)
{
    auto& s = StartServer();
    FILE* p = ::popen((std::string("'") + ZENT_C_READER_PROGRAM + "' 3").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256];
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    EXPECT_STREQ(line, "connected\n");
    ASSERT_EQ(s.Clients().size(), 1u);
    EXPECT_EQ(s.Clients()[0].mainWnd, 4242u);
    s.AppendFrame(0x0123456789, {0x4001, 0xC402, 0x5003});
    std::vector<std::string> lines;
    while (std::fgets(line, sizeof line, p))
        lines.push_back(line);
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_THAT(lines,
                ElementsAre("4 257 16385 591751049\n", "4 257 50178 591751050\n", "4 257 20483 591751051\n"));
    EXPECT_TRUE(s.Clients().empty());  // it closed
}

}  // namespace
}  // namespace clienttest
