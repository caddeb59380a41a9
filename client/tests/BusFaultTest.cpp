// The library in a lab's program that handles SIGBUS its own way: each case runs the program in
// a child of its own, against a server in this process, and looks at how the child ended and at
// what it said.
#include "client/tests/ClientFixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace clienttest {
namespace {

using platform::acq::kDataMapBase;

constexpr int kBusError = 1000 + SIGBUS;

struct Ran {
    int outcome = -1;  // exit code, 1000 + the signal that ended it, or -1 when it hung
    std::vector<std::string> lines;

    size_t Count(const std::string& start) const
    {
        size_t n = 0;
        for (const std::string& line : lines)
            n += line.rfind(start, 0) == 0;
        return n;
    }
};

class BusFaultTest : public ClientTest {
protected:
    // Runs the program with the disposition, the place of its bus error and, when asked, the
    // library unloaded before it; the server gives it three records before its first read and
    // three more (or, for a cut of the server's map, the whole ring) before its bus error.
    Ran Run(const std::string& disposition, const std::string& place, bool unload = false)
    {
        auto& s = StartServer();
        const std::string out = env.folder() + "out-" + disposition + "-" + place;
        const std::string scratch = env.folder() + "own-" + disposition + "-" + place;
        std::vector<std::string> args = {ZENT_BUS_FAULTS_PROGRAM, ZENT_CLIENT_LIBRARY, disposition, place, scratch,
                                         platform::acq::ShmName(kDataMapBase)};
        if (unload)
            args.push_back("unload");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int input[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, input[0], 0);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        ::close(input[0]);
        Ran ran;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << spawned;
            ::close(input[1]);
            return ran;
        }
        auto said = [&out](const std::string& line) {
            std::ifstream in(out);
            for (std::string l; std::getline(in, l);)
                if (l == line)
                    return true;
            return false;
        };
        auto go = [&] { EXPECT_EQ(::write(input[1], "go\n", 3), 3); };
        if (WaitFor([&] { return said("connected"); }, 10000)) {
            s.AppendFrame(100, {0x4001, 0x4402, 0x4403});
            go();
            if (WaitFor([&] { return said("ready"); }, 10000)) {
                if (place == "server")
                    s.SetRecordsWritten(3 + 65536);
                else
                    s.AppendFrame(200, {0x4001, 0x4402, 0x4403});
                go();
            }
        }
        int status = 0;
        if (WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20000))
            ran.outcome = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        else {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(input[1]);
        std::ifstream in(out);
        for (std::string l; std::getline(in, l) && ran.lines.size() < 50;)
            ran.lines.push_back(l);
        server.reset();
        return ran;
    }
};

std::string Shown(const Ran& ran)
{
    std::string text = "outcome " + std::to_string(ran.outcome) + ", said:";
    for (const std::string& l : ran.lines)
        text += "\n  " + l;
    return text;
}

// A bus error of the program's own (its mapped file cut, a buffer of that file handed to a
// reader, a SIGBUS sent to it) goes where the program sends it, as if the library were not
// there; a cut of the server's map during a read is a lost server, told once, whatever the
// program set up, before or after the library's first read.
TEST_F(BusFaultTest, TheProgramsBusErrorsAreItsOwnAndACutServerMapIsALostServer)
{
    struct Expected {
        int outcome;
        size_t handlerRuns;
        bool livesOn;
    };
    // What each disposition does with a fault of the program's own and with a sent SIGBUS.
    const struct {
        const char* disposition;
        Expected fault;
        Expected sent;
    } cases[] = {
        {"none", {kBusError, 0, false}, {kBusError, 0, false}},
        {"handler", {42, 1, false}, {42, 1, false}},
        {"oneshot", {kBusError, 1, false}, {0, 1, true}},
        {"reraise", {kBusError, 1, false}, {kBusError, 1, false}},
        {"ignore", {kBusError, 0, false}, {0, 0, true}},  // a fault cannot be ignored
        {"late", {42, 1, false}, {42, 1, false}},
    };
    for (const auto& c : cases) {
        for (const char* place : {"own", "buffer", "sent", "server"}) {
            SCOPED_TRACE(std::string(c.disposition) + " / " + place);
            const Ran ran = Run(c.disposition, place);
            ASSERT_EQ(ran.Count("first 3"), 1u) << Shown(ran);
            if (std::string(place) == "server") {
                EXPECT_EQ(ran.outcome, 0) << Shown(ran);
                EXPECT_EQ(ran.Count("handler"), 0u) << Shown(ran);
                EXPECT_EQ(ran.Count("message: Lost the server: its shared memory " +
                                    platform::acq::ShmName(kDataMapBase)),
                          1u)
                    << Shown(ran);
                EXPECT_EQ(ran.Count("message: "), 1u) << Shown(ran);
                EXPECT_THAT(ran.lines, ::testing::Contains(::testing::AnyOf("records 0 0", "records 65536 0")))
                    << Shown(ran);
                continue;
            }
            const Expected& e = std::string(place) == "sent" ? c.sent : c.fault;
            EXPECT_EQ(ran.outcome, e.outcome) << Shown(ran);
            EXPECT_EQ(ran.Count("handler"), e.handlerRuns) << Shown(ran);
            EXPECT_EQ(ran.Count("after"), e.livesOn ? 1u : 0u) << Shown(ran);
            EXPECT_EQ(ran.Count("message: "), 0u) << Shown(ran);
        }
    }
}

// Closed and unloaded, the library leaves nothing behind: the program's bus error reaches the
// handler it had before loading it, or ends it as the default does.
TEST_F(BusFaultTest, AnUnloadedLibraryLeavesNothingInTheWay)
{
    const struct {
        const char* disposition;
        int outcome;
        size_t handlerRuns;
    } cases[] = {{"handler", 42, 1}, {"none", kBusError, 0}, {"oneshot", kBusError, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disposition);
        const Ran ran = Run(c.disposition, "own", true);
        ASSERT_EQ(ran.Count("unloaded"), 1u) << Shown(ran);
        EXPECT_EQ(ran.outcome, c.outcome) << Shown(ran);
        EXPECT_EQ(ran.Count("handler"), c.handlerRuns) << Shown(ran);
    }
}

}  // namespace
}  // namespace clienttest
