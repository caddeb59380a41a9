// The stand-in server as a separate program, started by the test or by the library.
#include "client/tests/ClientFixture.h"
#include "tools/testsupport/FileSizeLimit.h"

#include "platform/Rand15.h"
#include "platform/Registry.h"
#include "platform/WalkingAnimal.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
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

// The exit code within ms, else -1 (the process is killed).
int WaitExitWithin(pid_t pid, int ms)
{
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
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

// Someone trying the server by hand asks it for its options first.
TEST(StandinProgram, HelpPrintsTheOptionsAndExitsZero)
{
    FILE* p = ::popen((std::string("'") + ZENT_STANDIN_PROGRAM + "' --help 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        text.append(buf, n);
    const int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    for (const char* option : {"--mode=walk|test", "--tracking-mode=1..9", "--di=1|2", "--seed=N",
                               "--handle-delay-ms=N", "--no-pars", "--log=FILE", "--register"})
        EXPECT_THAT(text, HasSubstr(option));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("unknown option")));
}

// The program under a file-size limit smaller than its data map, as on a shared lab machine, with
// the signal such a size raises at its default: it is not killed, it tells the map and "File too
// large", ends with 1, and leaves no map behind.
TEST_F(ClientTest, UnderAFileSizeLimitTheServerTellsAndEnds)
{
    const auto run = testsupport::RunUnderFileSizeLimit({ZENT_STANDIN_PROGRAM, "--mode=test"}, 4096,
                                                        env.folder() + "/standin.err");
    ASSERT_FALSE(WIFSIGNALED(run.status)) << "killed by signal " << WTERMSIG(run.status);
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.errors;
    EXPECT_THAT(run.errors,
                HasSubstr(platform::acq::ShmName(platform::acq::kDataMapBase) + ": File too large"));
    EXPECT_FALSE(ShmExists(platform::acq::kDataMapBase));
    EXPECT_FALSE(ShmExists(platform::acq::kParsMapBase));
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
    // Nor does its lock stay to stand in another login's way.
    EXPECT_FALSE(ShmExists(platform::acq::kServerLockBase));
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

// The signal mask and ignored signals of a process, from /proc.
struct SignalState {
    uint64_t blocked = ~uint64_t {0};
    uint64_t ignored = ~uint64_t {0};
};

SignalState SignalsOf(pid_t pid)
{
    SignalState state;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("SigBlk:", 0) == 0)
            state.blocked = std::stoull(line.substr(7), nullptr, 16);
        else if (line.rfind("SigIgn:", 0) == 0)
            state.ignored = std::stoull(line.substr(7), nullptr, 16);
    }
    return state;
}

uint64_t Bit(int signal) { return uint64_t {1} << (signal - 1); }

// A lab's program that blocks SIGTERM and SIGINT (it takes them through signalfd) and ignores
// SIGHUP and SIGXFSZ has the library start the server: the server has no signal blocked and
// ignores only what it ignores for itself (SIGXFSZ, as every program of the suite, and SIGPIPE,
// as a server of sockets), and SIGTERM ends it, withdrawing its window.
TEST_F(ClientTest, AStartedServerTakesNoneOfItsHostsSignals)
{
    ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
    ::setenv("ZENT_STANDIN_ARGS", "--mode=test", 1);
    FILE* host = ::popen((std::string("'") + ZENT_SERVER_HOST_PROGRAM + "' signals").c_str(), "r");
    ASSERT_NE(host, nullptr);
    char result[16] = {};
    EXPECT_NE(std::fgets(result, sizeof result, host), nullptr);
    EXPECT_EQ(::pclose(host), 0);
    EXPECT_STREQ(result, "1\n");
    const pid_t pid = static_cast<pid_t>(std::atol(HandleValue().c_str()));
    ASSERT_GT(pid, 0);
    const SignalState server = SignalsOf(pid);
    EXPECT_EQ(server.blocked, 0u);
    // Signals 32 up to SIGRTMIN are the C library's own: its posix_spawn leaves them ignored.
    uint64_t libraryOwn = 0;
    for (int sig = 32; sig < SIGRTMIN; ++sig)
        libraryOwn |= Bit(sig);
    EXPECT_EQ(server.ignored & ~libraryOwn, Bit(SIGXFSZ) | Bit(SIGPIPE));
    StopPublishedServer();
}

// A server that ends at once (here under a file-size limit smaller than its map) is told as
// that, with its exit status and the last line it wrote to its standard error, whatever the key
// store held before: no window ("0") or the window of a server that crashed.
TEST_F(ClientTest, AServerThatEndsAtOnceIsToldWithItsStatusAndItsReason)
{
    for (const char* handle : {"0", "123456789"}) {
        SCOPED_TRACE(handle);
        ClientEnv local;
        ASSERT_TRUE(SetServerValue(platform::acq::kHandleValue, handle));
        ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
        ::setenv("ZENT_STANDIN_ARGS", "--mode=test", 1);
        const auto run =
            testsupport::RunUnderFileSizeLimit({ZENT_SERVER_HOST_PROGRAM}, 4096, local.folder() + "host.err");
        ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
        EXPECT_THAT(run.errors,
                    HasSubstr(std::string("ZentClient DLL: Could not start the server \"") +
                              ZENT_STANDIN_PROGRAM +
                              "\": the program ended at once with exit status 1: ZentServerStandin: "));
        EXPECT_THAT(run.errors,
                    HasSubstr(platform::acq::ShmName(platform::acq::kDataMapBase) + ": File too large\n"));
        EXPECT_THAT(run.errors, ::testing::Not(HasSubstr("Could not find the server window")));
    }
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
    // The window the server published later is not looked for again: only a new client finds it.
    EXPECT_EQ(ZT_SendCommand(1), 0);
    ZT_CloseClient();
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 5), 1);
    EXPECT_EQ(ZT_SendCommand(1), 1);
    ZT_CloseClient();
    StopPublishedServer();
}

// The same late server after a crash, when "Handle" still names the window of the server that
// is gone: the call gives 0 and leaves no client, the server it started runs on, and the next
// initialisation connects to it.
TEST_F(ClientTest, ALateServerAfterAStaleHandleGivesZeroAndRunsOnForTheNextClient)
{
    ASSERT_TRUE(SetServerValue(platform::acq::kHandleValue, "123456789"));
    ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
    ::setenv("ZENT_STANDIN_ARGS", "--mode=test --handle-delay-ms=3600", 1);
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 5), 0);
    EXPECT_THAT(Messages(), ElementsAre("Could not find the server window"));
    // No client: everything is quiet.
    EXPECT_EQ(ZT_SendCommand(1), 0);
    EXPECT_EQ(ZT_IsLongWaveMode(), -1);
    EXPECT_EQ(Messages().size(), 1u);

    ASSERT_TRUE(WaitFor([] { return HandleValue() != "123456789"; }, 5000));
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 5), 1);
    EXPECT_EQ(ZT_SendCommand(1), 1);
    ZT_CloseClient();
    StopPublishedServer();
}

// A server started again is another server: the client keeps the maps and the window of the one
// it connected to, so it reads nothing more and its commands fail until it is initialised again.
TEST_F(ClientTest, AClientDoesNotFollowARestartedServer)
{
    ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
    ::setenv("ZENT_STANDIN_ARGS", "--mode=walk", 1);
    ASSERT_EQ(ZT_InitClientEx3(3, 0, 1), 1);
    std::vector<ZT_TimeStampStructure> buf(8000);
    auto read = [&buf] {
        int32_t n = static_cast<int32_t>(buf.size());
        ZT_GetTimeStampStructures(&n, buf.data());
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return read() > 0; }, 5000));
    StopPublishedServer();
    const pid_t second = Spawn({"--mode=walk"});
    ASSERT_TRUE(WaitFor([second] { return HandleValue() == std::to_string(second); }, 5000));
    ::usleep(500 * 1000);  // the new server writes 90 words a second meanwhile
    EXPECT_EQ(read(), 0);
    Messages().clear();
    EXPECT_EQ(ZT_SendCommand(1), 0);
    EXPECT_THAT(Messages(), ElementsAre("Cannot send command to server. Server is closed?"));

    ZT_CloseClient();
    ASSERT_EQ(ZT_InitClientEx3(3, 0, 1), 1);
    EXPECT_EQ(ZT_SendCommand(1), 1);
    EXPECT_TRUE(WaitFor([&] { return read() > 0; }, 5000));
    ZT_CloseClient();
    ASSERT_EQ(::kill(second, SIGTERM), 0);
    EXPECT_EQ(WaitExit(second), 0);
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

// The identity of a shm object of this test's prefix, {0, 0} when there is none.
std::pair<dev_t, ino_t> ShmIdentityOf(const char* base)
{
    struct stat st { };
    if (::stat(("/dev/shm" + platform::acq::ShmName(base)).c_str(), &st) != 0)
        return {0, 0};
    return {st.st_dev, st.st_ino};
}

// Stand-in servers of this test: processes of the program whose environment has its prefix.
std::vector<pid_t> ServersOfThisTest()
{
    const std::string prefix = std::string("ZENT_SHM_PREFIX=") + std::getenv("ZENT_SHM_PREFIX");
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path() / "exe", ec).string() != ZENT_STANDIN_PROGRAM)
            continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string var;
        while (std::getline(environ, var, '\0'))
            if (var == prefix) {
                found.push_back(static_cast<pid_t>(std::stol(name)));
                break;
            }
    }
    return found;
}

// A server that holds the server lock is running, published or not: a second one leaves at
// once and touches neither its maps nor its registration.
TEST_F(ClientTest, ASecondServerLeavesTheFirstOnesMapsAlone)
{
    const pid_t first = Spawn({"--mode=test", "--handle-delay-ms=1500"});
    ASSERT_TRUE(WaitFor([] { return ShmExists(platform::acq::kParsMapBase); }, 5000));
    const auto data = ShmIdentityOf(platform::acq::kDataMapBase);
    const auto pars = ShmIdentityOf(platform::acq::kParsMapBase);
    const pid_t second = Spawn({"--mode=test"});
    EXPECT_EQ(WaitExitWithin(second, 5000), 1);
    EXPECT_EQ(ShmIdentityOf(platform::acq::kDataMapBase), data);
    EXPECT_EQ(ShmIdentityOf(platform::acq::kParsMapBase), pars);
    ASSERT_TRUE(WaitFor([first] { return HandleValue() == std::to_string(first); }, 5000));
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 3), 1);
    ZT_CloseClient();
    ASSERT_EQ(::kill(first, SIGTERM), 0);
    EXPECT_EQ(WaitExit(first), 0);
    EXPECT_FALSE(ShmExists(platform::acq::kDataMapBase));
}

// A server removes the maps it made and no others: maps of the same names that are not its own
// (made after its own were removed) stay when it stops.
TEST_F(ClientTest, AServerRemovesOnlyTheMapsItMade)
{
    auto& s = StartServer();
    for (const char* base : {platform::acq::kDataMapBase, platform::acq::kParsMapBase}) {
        const std::string name = platform::acq::ShmName(base);
        ASSERT_EQ(::shm_unlink(name.c_str()), 0);
        const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    s.Stop();
    EXPECT_TRUE(ShmExists(platform::acq::kDataMapBase));
    EXPECT_TRUE(ShmExists(platform::acq::kParsMapBase));
}

// Two programs that start at the same moment with no server running start one server between
// them, and both are served by it.
TEST_F(ClientTest, TwoClientsStartingTogetherStartOneServer)
{
    ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
    ASSERT_TRUE(SetServerValue(platform::acq::kHandleValue, "0"));
    ::setenv("ZENT_STANDIN_ARGS", "--mode=test", 1);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t clients[2];
    for (pid_t& child : clients) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char c;
            ::close(go[1]);
            (void)!::read(go[0], &c, 1);
            const int32_t connected = ZT_InitClientEx3(0, 0, 1);
            ::_exit(connected == 1 && ZT_SendCommand(1) == 1 ? 0 : 1);
        }
    }
    ::close(go[0]);
    ::close(go[1]);  // both go at once
    for (pid_t child : clients)
        EXPECT_EQ(WaitExitWithin(child, 20000), 0);
    const std::vector<pid_t> servers = ServersOfThisTest();
    EXPECT_EQ(servers.size(), 1u);
    EXPECT_TRUE(ShmExists(platform::acq::kDataMapBase));
    for (pid_t pid : servers)
        if (std::to_string(pid) != HandleValue())
            ::kill(pid, SIGTERM);
    StopPublishedServer();
}

// A login whose runtime folder differs cannot reach the server's socket, but the server it
// cannot see still runs: nothing is started over it and its maps stay.
TEST_F(ClientTest, AnotherRuntimeFolderLeavesTheRunningServerAlone)
{
    ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
    ::setenv("ZENT_STANDIN_ARGS", "--mode=test", 1);
    ASSERT_EQ(ZT_InitClientEx3(0, 0, 1), 1);
    ZT_CloseClient();
    const auto data = ShmIdentityOf(platform::acq::kDataMapBase);
    const std::string handle = HandleValue();

    const std::string other = env.folder() + "other/";
    ASSERT_TRUE(std::filesystem::create_directory(other));
    ::setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 2), 0);
    ZT_CloseClient();
    ::setenv("XDG_RUNTIME_DIR", env.folder().c_str(), 1);
    EXPECT_EQ(ServersOfThisTest().size(), 1u);
    EXPECT_EQ(HandleValue(), handle);
    EXPECT_EQ(ShmIdentityOf(platform::acq::kDataMapBase), data);
    Messages().clear();
    EXPECT_EQ(ZT_InitClientEx3(0, 0, 3), 1);
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    ZT_CloseClient();
    StopPublishedServer();
}

// A server stopped with SIGSTOP (Ctrl+Z in its terminal) accepts nothing: a new client's start
// ends within its time limit and says why instead of waiting for good.
TEST_F(ClientTest, AStoppedServerGivesANewClientAnErrorInsteadOfAHang)
{
    ASSERT_TRUE(SetServerValue(platform::acq::kPathValue, ZENT_STANDIN_PROGRAM));
    ::setenv("ZENT_STANDIN_ARGS", "--mode=test", 1);
    ASSERT_EQ(ZT_InitClientEx3(0, 0, 1), 1);
    const pid_t pid = static_cast<pid_t>(std::atol(HandleValue().c_str()));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // A forked program, so that a start that hangs can be ended by the watchdog. It first fills
    // the server's backlog, as a viewer polling every 80 ms does within seconds.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < 40; ++i)
            (void)platform::acq::IsServerWindow(static_cast<uint32_t>(pid));
        static bool told = false;
        ZentClient_SetMessageSink([](const char*, const char* text) {
            told = told || std::string(text) == "The server does not answer. Is it stopped?";
        });
        const int32_t r = ZT_InitClientEx3(0, 0, 2);
        ::_exit(r == 0 ? (told ? 10 : 2) : 1);
    }
    const int code = WaitExitWithin(child, 25000);
    const bool ended = code != -1;
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(ended) << "the start waited for the stopped server";
    // The message came (10); without it the start returned 0 (2) or connected (1).
    EXPECT_EQ(code, 10);
    ZT_CloseClient();
    StopPublishedServer();
}

}  // namespace
}  // namespace clienttest
