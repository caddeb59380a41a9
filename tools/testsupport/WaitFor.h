#pragma once
// Waiting in GUI tests for what the event loop or another thread brings about (frames from the
// camera, posted messages, docks taking their sizes) without sleeping a fixed time.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

// Runs the event loop until `pred` holds or `ms` milliseconds pass; false when time ran out.
template <typename Pred> bool WaitFor(Pred pred, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace testsupport
