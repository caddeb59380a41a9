#pragma once
// The capture program's docking panes and their identifiers.
#include "capture/ui/VideoSurfaceWidget.h"
#include "framework/widgets/ZentPane.h"

#include <QPointer>

inline constexpr int IDP_CAPTURE_PROPERTIES = 901;
inline constexpr int IDP_CAPTURE_VIDEO = 902;
inline constexpr int IDP_CAPTURE_ARENA = 903;
inline constexpr int IDP_CAPTURE_WIZARD = 32823;
inline constexpr int IDP_CAPTURE_MESSAGES = 46063;

// Pane 902: the live picture with the overlay.
class CVideoPane : public CZentPane {
public:
    CVideoPane();
    QString GetTitle() const override { return QStringLiteral("Video"); }
    QSize GetDefaultSize() const override { return QSize(660, 500); }
    QWidget* CreateClientWindow(QWidget* parent) override;
    // The video window; null before the pane was first shown.
    VideoSurfaceWidget* GetVideoWindow() const { return m_video; }

private:
    QPointer<VideoSurfaceWidget> m_video;
};
