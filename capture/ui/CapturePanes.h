#pragma once
// The capture program's docking panes and their identifiers.
#include "capture/model/RecordingControl.h"
#include "capture/ui/VideoView.h"
#include "framework/widgets/ZentPane.h"

#include <QPointer>

inline constexpr int IDP_CAPTURE_PROPERTIES = 901;
inline constexpr int IDP_CAPTURE_VIDEO = 902;
inline constexpr int IDP_CAPTURE_ARENA = 903;
inline constexpr int IDP_CAPTURE_WIZARD = 32823;
inline constexpr int IDP_CAPTURE_MESSAGES = 46063;

// Pane 902: the live picture with the overlay and the arena. Arming and recording reach its view:
// they are refused while a polygon is being entered, and end any editing.
class CVideoPane : public CZentPane, public IRecordingPane {
public:
    CVideoPane();
    ~CVideoPane() override;
    QString GetTitle() const override { return QStringLiteral("Video"); }
    QSize GetDefaultSize() const override { return QSize(500, 400); }
    // The view is made from the view class, so it gets its initial update.
    void SetClientWindow(QWidget* window) override;
    // The view and its video window; null before the pane was first shown.
    CVideoView* GetVideoView() const { return m_view; }
    VideoSurfaceWidget* GetVideoWindow() const { return m_view ? m_view->GetVideoWindow() : nullptr; }

    // --- IRecordingPane ---
    void ClearZoneSelection() override
    {
        if (m_view)
            m_view->LeaveEditing();
    }
    bool IsCreatingPolygon() const override { return m_view && m_view->IsCreatingPolygon(); }

private:
    QPointer<CVideoView> m_view;
};
