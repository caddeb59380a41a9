/*
 * Start launches one worker that waits, passes the gate, scans timestamps into the caller's array,
 * then publishes the result and runs the callback. Cancellation and progress travel through the
 * reader's atomics, so reader and array must outlive the worker.
 */
#include "video/ScanFrameTimesThread.h"

#include "video/AviReader.h"

ScanFrameTimesThread::ScanFrameTimesThread(AviReader& reader, double* times, DoneCallback onDone,
                                           std::chrono::milliseconds startDelay)
    : m_reader(reader),
      m_times(times),
      m_onDone(std::move(onDone)),
      m_startDelay(startDelay)
{
}

ScanFrameTimesThread::~ScanFrameTimesThread()
{
    if (m_thread.joinable()) {
        Cancel();
        m_thread.join();
    }
}

void ScanFrameTimesThread::Start()
{
    // A pass that has ended still counts as joinable, so Join must come before another Start.
    if (m_thread.joinable())
        return;
    // Reset here, before the worker runs, so a cancel that comes early is kept.
    m_reader.SetScanCancel(false);
    m_cancelRequested.store(false);
    m_result.store(-1);
    m_finished.store(false);
    m_thread = std::thread([this] {
        if (m_startDelay.count() > 0)
            std::this_thread::sleep_for(m_startDelay);
        int result = 0;
        try {
            if (m_startGate)
                m_startGate(*this);
            result = m_reader.ScanFrameTimestamps(m_times);
        } catch (...) {
            // Same value as AVI_SCAN_NO_TIMESTAMP.
            result = 2;
        }
        // Stored before m_finished, so whoever sees Finished() true also sees the final result.
        m_result.store(result);
        m_finished.store(true);
        if (m_onDone) {
            try {
                m_onDone(result);
            } catch (...) {
            }
        }
    });
}

void ScanFrameTimesThread::Cancel()
{
    m_cancelRequested.store(true);
    m_reader.SetScanCancel(true);
}

void ScanFrameTimesThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

double ScanFrameTimesThread::Progress() const { return m_reader.GetScanProgress(); }
