#include "framework/widgets/StatusProgress.h"

#include "framework/widgets/ZentMainFrame.h"

#include <QApplication>
#include <QCursor>

// Long operations run on the GUI thread; the wait cursor and a repaint of the bar keep the
// user informed while the event loop is busy.
void CStatusProgress::BeginProgress(const std::string& text)
{
    m_frame->BeginProgress(text);
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++m_depth;
}

void CStatusProgress::SetProgress(int percent) { m_frame->SetProgress(percent); }

void CStatusProgress::EndProgress()
{
    m_frame->EndProgress();
    if (m_depth > 0) {
        --m_depth;
        QApplication::restoreOverrideCursor();
    }
}
