#include "capture/ui/CapturePanes.h"

CVideoPane::CVideoPane() : CZentPane(IDP_CAPTURE_VIDEO) { }

QWidget* CVideoPane::CreateClientWindow(QWidget* parent)
{
    m_video = new VideoSurfaceWidget(parent);
    return m_video;
}
