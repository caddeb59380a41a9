#pragma once
// For tests of readers that must never block on a FIFO: after a grace time, opens the writer's
// end of each FIFO again and again, so a reader stuck on one goes on (it reads an empty file)
// and the test fails instead of hanging. Fired() tells whether that was needed.
// With Side::Writers it watches for writers instead: it holds the reading end open and drains
// it, so a writer stuck opening or writing goes on; Fired() tells whether anything came.
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

class FifoWatchdog {
public:
    enum class Side { Readers, Writers };

    explicit FifoWatchdog(std::vector<std::string> fifos,
                          std::chrono::milliseconds grace = std::chrono::seconds(10),
                          Side side = Side::Readers)
        : m_fifos(std::move(fifos)),
          m_grace(grace),
          m_side(side),
          m_thread([this] { Run(); })
    {
    }
    ~FifoWatchdog()
    {
        m_done = true;
        m_thread.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    bool Fired() const { return m_fired; }

private:
    void Run()
    {
        const auto until = std::chrono::steady_clock::now() + m_grace;
        while (!m_done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (m_side == Side::Writers) {
            DrainUntilDone();
            return;
        }
        while (!m_done) {
            for (const std::string& fifo : m_fifos) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_fired = true;
                    ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    void DrainUntilDone()
    {
        std::vector<int> fds;
        for (const std::string& fifo : m_fifos)
            fds.push_back(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        char buffer[65536];
        while (!m_done) {
            for (int fd : fds)
                if (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0)
                    m_fired = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }

    std::vector<std::string> m_fifos;
    std::chrono::milliseconds m_grace;
    Side m_side;
    std::atomic<bool> m_done {false};
    std::atomic<bool> m_fired {false};
    std::thread m_thread;
};

}  // namespace testsupport
