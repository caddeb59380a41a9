/*
 * Titles the pane and sets the class its view comes from.
 */
#include "markup/ui/VideoPane.h"

#include "markup/ui/VideoView.h"

CVideoPane::CVideoPane() : CZentPane(ID_VIDEO_PANE) { m_pViewClass = &CVideoView::ViewClass; }

QString CVideoPane::GetTitle() const { return QStringLiteral("Video"); }
