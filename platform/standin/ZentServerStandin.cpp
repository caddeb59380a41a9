// ZentServerStandin: the stand-in acquisition server as a program.
//
//   ZentServerStandin [--mode=walk|test] [--tracking-mode=1..9] [--di=1|2] [--seed=N]
//                     [--handle-delay-ms=N] [--no-pars] [--log=FILE]
//   ZentServerStandin --register      writes "Path" and exits
//   ZentServerStandin --help          prints the options and exits
//
// Started by a client as {Path, "/Automation"}, it takes its options from $ZENT_STANDIN_ARGS.
// SIGTERM or SIGINT stop it cleanly.
#include "platform/AcqServerLink.h"
#include "platform/AcqServerStandin.h"
#include "platform/FileSizeSignal.h"
#include "platform/Registry.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Shared between main and the signal handler, hence the type; -1 means there is no server to wake.
volatile sig_atomic_t g_wakeFd = -1;

// Does nothing but write one byte to the server's wake descriptor, because few calls are allowed
// in a signal handler. The actual shutdown runs in main after Serve returns.
void OnSignal(int)
{
    const int fd = g_wakeFd;
    if (fd >= 0) {
        const char c = 1;
        (void)!::write(fd, &c, 1);
    }
}

// Cuts at spaces only and drops empty pieces, so "--seed=3  --no-pars" with two spaces gives two
// parts. Null gives an empty list. There is no quoting, so an option value taken from the
// environment cannot contain a space.
std::vector<std::string> SplitSpaces(const char* text)
{
    std::vector<std::string> parts;
    std::string cur;
    for (const char* p = text; p && *p; ++p) {
        if (*p == ' ') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

constexpr const char* kUsage =
    "Usage: ZentServerStandin [options]\n"
    "       ZentServerStandin --register\n"
    "\n"
    "The stand-in acquisition server: it publishes its window in the key store, makes the data\n"
    "and parameter maps and answers the commands of ZentClient until SIGTERM or Ctrl+C.\n"
    "\n"
    "Options:\n"
    "  --mode=walk|test        walk: an animal walking at 30 frames a second (the default);\n"
    "                          test: no frames\n"
    "  --tracking-mode=1..9    the tracking mode whose words it sends (default 2)\n"
    "  --di=1|2                the digital input board of the words (default 1)\n"
    "  --seed=N                seed of the walk (default 1)\n"
    "  --handle-delay-ms=N     publish the window N ms after the maps are made\n"
    "  --no-pars               make no parameter map\n"
    "  --log=FILE              write every command received to FILE\n"
    "  --register              write this program as the server's \"Path\" and exit\n"
    "  --help                  print this text and exit\n"
    "\n"
    "A client that finds no server starts it from \"Path\" with /Automation; it then takes its\n"
    "options from $ZENT_STANDIN_ARGS.\n";

std::string SelfPath()
{
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives an empty string, which --register reports as an error.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

int main(int argc, char** argv)
{
    platform::IgnoreFileSizeSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    bool automation = false;
    // The first --help or --register ends the program at once, before the options are parsed:
    // "--bogus --help" prints the usage and returns 0.
    for (const std::string& a : args) {
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--register") {
            const std::string self = SelfPath();
            if (self.empty() ||
                !platform::Registry::SetString(platform::RegRoot::HKCU, platform::acq::kServerKey,
                                               platform::acq::kPathValue, self)) {
                std::fprintf(stderr, "ZentServerStandin: cannot write the server path\n");
                return 1;
            }
            std::printf("%s\n", self.c_str());
            return 0;
        }
        if (a == platform::acq::kAutomationArg)
            automation = true;
    }
    // Added after the loop above, because growing args inside it would invalidate its iterators. A
    // --help or --register from the variable is therefore not acted on here but goes to
    // ParseStandinOptions like the rest.
    if (automation)
        for (std::string& a : SplitSpaces(std::getenv("ZENT_STANDIN_ARGS")))
            args.push_back(std::move(a));

    platform::StandinOptions options;
    options.mode = platform::StandinOptions::Mode::Walk;
    std::string bad;
    if (!platform::ParseStandinOptions(args, &options, &bad)) {
        std::fprintf(stderr, "ZentServerStandin: unknown option %s\n", bad.c_str());
        // Exit code 2 means a bad option; 1 means that registering or starting failed.
        return 2;
    }

    platform::AcqServerStandin server(options);
    std::string error;
    if (!server.Start(&error)) {
        // A server that already runs is told on standard output rather than as an error, yet the
        // exit code is still 1.
        if (error == "already running")
            std::printf("already running\n");
        else
            std::fprintf(stderr, "ZentServerStandin: %s\n", error.c_str());
        return 1;
    }
    // Set before the handlers are installed, so the first signal they catch already finds a
    // descriptor to write to.
    g_wakeFd = server.WakeFd();
    struct sigaction sa { };
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Writing to a pipe whose reader has gone then fails with EPIPE instead of ending the server.
    std::signal(SIGPIPE, SIG_IGN);

    server.Serve();
    // Cleared before Stop, so a late second signal writes nothing to a descriptor that may no
    // longer be the server's.
    g_wakeFd = -1;
    server.Stop();
    return 0;
}
