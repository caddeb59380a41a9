#include "markup/ui/ScanningVideoDlg.h"

#include "video/AviReader.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

CScanningVideoDlg::CScanningVideoDlg(double* frameTimes, QWidget* parent)
    : CScanningVideoDlg(frameTimes, TheAviReader(), parent)
{
}

CScanningVideoDlg::CScanningVideoDlg(double* frameTimes, AviReader& reader, QWidget* parent)
    : QDialog(parent),
      m_reader(reader),
      m_frameTimes(frameTimes)
{
    setWindowTitle(QStringLiteral("Scanning Video"));
    setObjectName(QStringLiteral("IDD_%1").arg(IDD));
    setModal(true);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("IDC_%1").arg(IDC_SCAN_PROGRESS));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setMinimumWidth(280);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_progress);
    layout->addWidget(buttons);

    m_timer = new QTimer(this);
    m_timer->setInterval(kProgressTimerMs);
    connect(m_timer, &QTimer::timeout, this, &CScanningVideoDlg::OnTimer);
}

CScanningVideoDlg::~CScanningVideoDlg()
{
    // A worker still running (DoModal never reached its join) is cancelled and joined here.
    m_worker.reset();
}

void CScanningVideoDlg::OnTimer() { m_progress->setValue(static_cast<int>(m_reader.GetScanProgress())); }

void CScanningVideoDlg::OnScanFinished()
{
    // Only while the dialog is still up; after a cancel the posted end is stale.
    if (isVisible())
        accept();
}

int CScanningVideoDlg::DoModal()
{
    m_success.store(false);
    m_progress->setValue(0);
    // The worker never touches widgets: it only posts the accept, which is
    // delivered even when posted before exec() runs its loop.
    m_worker = std::make_unique<ScanFrameTimesThread>(
        m_reader, m_frameTimes,
        [this](int result) {
            m_success.store(result == 0);
            QMetaObject::invokeMethod(this, "OnScanFinished", Qt::QueuedConnection);
        },
        std::chrono::milliseconds(100));
    m_worker->SetStartGate(m_workerStartGate);
    m_worker->Start();
    m_timer->start();
    const int result = exec();
    m_timer->stop();
    if (result != QDialog::Accepted)
        m_worker->Cancel();
    m_worker->Join();
    m_worker.reset();
    OnTimer();
    return result == QDialog::Accepted ? kResultOk : kResultCancel;
}
