/*
 * Attaching a client window makes its video view the current one; destroying the pane clears that,
 * and the host's settings arena, only while its own view is still current.
 */
#include "capture/ui/CapturePanes.h"

CVideoPane::CVideoPane() : CZentPane(IDP_CAPTURE_VIDEO) { m_pViewClass = &CVideoView::ViewClass; }

CVideoPane::~CVideoPane()
{
    if (m_view && CVideoView::Current() == m_view) {
        CVideoView::SetCurrent(nullptr);
        if (CVideoViewHost* host = CVideoViewHost::Instance())
            host->SetSettingsArena(nullptr);
    }
}

void CVideoPane::SetClientWindow(QWidget* window)
{
    CZentPane::SetClientWindow(window);
    m_view = qobject_cast<CVideoView*>(window);
    if (m_view)
        m_view->MakeCurrent();
}
