#pragma once
// The "Scanning Video" dialog: runs the timestamp pass of the open video on a
// worker thread and shows its progress; the document reads Succeeded() after
// DoModal, not the dialog result.

#include "video/ScanFrameTimesThread.h"

#include <QDialog>

#include <atomic>
#include <memory>

class AviReader;
class QProgressBar;
class QTimer;

class CScanningVideoDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 251;
    static constexpr int IDC_SCAN_PROGRESS = 1546;
    static constexpr int kProgressTimerId = 142;
    static constexpr int kProgressTimerMs = 100;
    // Dialog results as DoModal returns them.
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    // `frameTimes` must hold the open video's frame count doubles.
    explicit CScanningVideoDlg(double* frameTimes, QWidget* parent = nullptr);
    CScanningVideoDlg(double* frameTimes, AviReader& reader, QWidget* parent = nullptr);
    ~CScanningVideoDlg() override;

    // Starts the worker, runs the dialog, cancels the pass when the dialog was
    // cancelled, waits for the worker and returns kResultOk or kResultCancel.
    int DoModal();
    // True when every timestamp was read.
    bool Succeeded() const { return m_success.load(); }

    QProgressBar* ProgressBar() const { return m_progress; }
    // For tests: handed to the worker of each DoModal (see ScanFrameTimesThread).
    void SetWorkerStartGate(ScanFrameTimesThread::StartGate gate) { m_workerStartGate = std::move(gate); }

private slots:
    void OnTimer();
    void OnScanFinished();

private:
    AviReader& m_reader;
    double* m_frameTimes;
    QProgressBar* m_progress = nullptr;
    QTimer* m_timer = nullptr;
    std::atomic<bool> m_success {false};
    std::unique_ptr<ScanFrameTimesThread> m_worker;
    ScanFrameTimesThread::StartGate m_workerStartGate;
};
