#pragma once
// Runs the timestamp pass of an open AviReader on a worker thread. The scanning
// dialog polls Progress() from its timer, calls Cancel() when the user cancels,
// and joins after its modal loop; `onDone` runs on the worker thread when the
// pass ends (the dialog posts its accept from there, never touching widgets).

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class AviReader;

class ScanFrameTimesThread {
public:
    using DoneCallback = std::function<void(int result)>;
    // Runs on the worker after the start delay and before the first frame is
    // read; a test sets one to hold the pass there (e.g. until it has cancelled).
    using StartGate = std::function<void(const ScanFrameTimesThread&)>;

    // `times` must hold the reader's frame count doubles.
    ScanFrameTimesThread(AviReader& reader, double* times, DoneCallback onDone = {},
                         std::chrono::milliseconds startDelay = std::chrono::milliseconds(0));
    ~ScanFrameTimesThread();  // cancels and joins a pass still running
    ScanFrameTimesThread(const ScanFrameTimesThread&) = delete;
    ScanFrameTimesThread& operator=(const ScanFrameTimesThread&) = delete;

    // Set before Start(); none by default.
    void SetStartGate(StartGate gate) { m_startGate = std::move(gate); }
    void Start();
    void Cancel();
    // True once Cancel() was called for the current pass.
    bool CancelRequested() const { return m_cancelRequested.load(); }
    void Join();
    // Percent of the frames read, 0 to 100 (the reader's scan progress).
    double Progress() const;
    bool Finished() const { return m_finished.load(); }
    // The pass's result code (valid after Join); -1 before it ended.
    int Result() const { return m_result.load(); }
    bool Succeeded() const { return m_result.load() == 0; }

private:
    AviReader& m_reader;
    double* m_times;
    DoneCallback m_onDone;
    std::chrono::milliseconds m_startDelay;
    StartGate m_startGate;
    std::thread m_thread;
    std::atomic<int> m_result {-1};
    std::atomic<bool> m_finished {false};
    std::atomic<bool> m_cancelRequested {false};
};
