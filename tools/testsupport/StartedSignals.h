#pragma once
// What a program the suite starts begins with: its blocked signals and the signals it ignores.
// A reporter script stands in for the started program (a tool, xdg-open, lsblk, an updater); it
// writes its /proc status lines to the file named by $SIGNALS_REPORT. ProgramSignals sets in the
// test process what every program sets for itself (SIGXFSZ and SIGPIPE ignored) beside a signal
// that is not ours (SIGHUP ignored, as under nohup), blocks SIGUSR2 in the calling thread, and
// puts all of it back at the end.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace testsupport {

// A shell script at path that reports its signals, then prints output (as lsblk prints its table).
inline bool WriteSignalReporter(const std::string& path, const std::string& output = "NAME")
{
    {
        std::ofstream script(path);
        script << "#!/bin/sh\n"
                  "grep -E '^Sig(Blk|Ign):' /proc/self/status > \"$SIGNALS_REPORT.part\" &&\n"
                  "  mv \"$SIGNALS_REPORT.part\" \"$SIGNALS_REPORT\"\n"
                  "echo '"
               << output << "'\n";
        if (!script)
            return false;
    }
    return ::chmod(path.c_str(), 0755) == 0;
}

struct StartedSignals {
    bool reported = false;
    uint64_t blocked = ~uint64_t {0};
    uint64_t ignored = ~uint64_t {0};
};

inline uint64_t SignalBit(int signal) { return uint64_t {1} << (signal - 1); }

// Waits (a bounded time) for the report at path and reads it; the report is removed.
inline StartedSignals WaitForSignalReport(const std::string& path, int ms = 20000)
{
    StartedSignals s;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    struct stat st { };
    while (::stat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > end)
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("SigBlk:", 0) == 0)
            s.blocked = std::stoull(line.substr(7), nullptr, 16);
        else if (line.rfind("SigIgn:", 0) == 0)
            s.ignored = std::stoull(line.substr(7), nullptr, 16);
    }
    s.reported = true;
    std::remove(path.c_str());
    return s;
}

class ProgramSignals {
public:
    ProgramSignals()
    {
        for (int i = 0; i < 3; ++i) {
            struct sigaction ignore { };
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(kSignals[i], &ignore, &m_old[i]);
        }
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR2);
        ::pthread_sigmask(SIG_BLOCK, &block, &m_oldMask);
    }
    ~ProgramSignals()
    {
        ::pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr);
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &m_old[i], nullptr);
    }
    ProgramSignals(const ProgramSignals&) = delete;
    ProgramSignals& operator=(const ProgramSignals&) = delete;

    // The test process itself still ignores all three.
    static bool StillIgnoredHere()
    {
        for (int sig : kSignals) {
            struct sigaction now { };
            if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_IGN)
                return false;
        }
        return true;
    }

private:
    static constexpr int kSignals[3] = {SIGXFSZ, SIGPIPE, SIGHUP};
    struct sigaction m_old[3] {};
    sigset_t m_oldMask {};
};

// The started program begins with nothing blocked and SIGXFSZ and SIGPIPE at their default.
inline bool StartedWithOwnSignalsBack(const StartedSignals& s)
{
    return s.reported && s.blocked == 0 && (s.ignored & (SignalBit(SIGXFSZ) | SignalBit(SIGPIPE))) == 0;
}

}  // namespace testsupport
