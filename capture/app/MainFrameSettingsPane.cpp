// The main frame's side of the settings pane (Properties): the pane reaches the capture graph's camera and
// filter through a small host, and command 901 shows the pane.
#include "capture/app/MainFrame.h"
#include "capture/model/CodedMessages.h"
#include "capture/model/MessageCodes.h"
#include "capture/ui/CapturePanes.h"
#include "capture/ui/SettingsPane.h"
#include "capture/ui/ShowBgrImageDialog.h"

#include <QPointer>

#include <algorithm>
#include <cstring>

namespace {

class CFrameSettingsHost : public ISettingsPaneHost {
public:
    explicit CFrameSettingsHost(CMainFrame* frame) : m_frame(frame) { }

    platform::TrackerFilter* GetFilter() override { return m_frame ? m_frame->GetFilter() : nullptr; }

    ICameraSettings* GetCamera() override
    {
        m_camera.graph = m_frame ? m_frame->GetGraph() : nullptr;
        return m_camera.graph && m_camera.graph->GetFilter() ? &m_camera : nullptr;
    }

    int GetTrackerMode() override { return m_frame ? m_frame->GetDvrTracker().GetMode() : 0; }

    QString GetNextFileName() override
    {
        if (!m_frame || !GetFilter())
            return QString();
        return QString::fromStdString(m_frame->GetNextFileName());
    }

    int GetTheme() override { return m_frame ? m_frame->GetTheme() : 0; }

    bool CanShowBackgroundImage() override { return m_frame != nullptr; }
    // Without a valid background the dialog is left unprepared and says no image is ready.
    void ShowBackgroundImage(const BackgroundImage& image) override
    {
        CShowBgrImageDialog dlg(m_frame);
        if (image.dataSize > 0) {
            dlg.SetImageFormat(image.dataSize, image.width, image.height);
            if (uint8_t* buffer = dlg.Buffer())
                std::memcpy(buffer, image.bits.data(), std::min(dlg.BufferSize(), image.bits.size()));
        }
        dlg.exec();
    }

    // Picking on the video picture is the video view's picking state.
    bool IsColorPickAvailable() override
    {
        CVideoView* view = m_frame ? m_frame->GetVideoView() : nullptr;
        return view && !view->IsPickingColor();
    }
    bool StartColorPick(PickSample sample, PickEnd end) override
    {
        CVideoView* view = m_frame ? m_frame->GetVideoView() : nullptr;
        return view && view->BeginColorPick(std::move(sample), std::move(end));
    }
    void CancelColorPick() override
    {
        if (CVideoView* view = m_frame ? m_frame->GetVideoView() : nullptr)
            view->EndColorPick(false);
    }

private:
    QPointer<CMainFrame> m_frame;
    CGraphCameraSettings m_camera;
};

}  // namespace

std::unique_ptr<CZentPane> CMainFrame::CreateSettingsPane()
{
    return std::make_unique<CPropPane>(std::make_shared<CFrameSettingsHost>(this));
}

void CMainFrame::RefreshSettingsPane(int mode)
{
    CPropWnd* wnd = CPropWnd::Instance();
    if (!wnd || !GetFilter())
        return;
    wnd->RefreshAll();
    wnd->ApplyTrackingMode(mode);
    wnd->ClearSelection();
}

void CMainFrame::RegisterSettingsPaneCommands()
{
    GetCommandTable().Register({.id = ID_VIEW_PROPERTIES, .text = "&Properties", .handler = [this] {
                                    OnShowPane(IDP_CAPTURE_PROPERTIES);
                                    LogCaptureCode(kTagMainFrm, __LINE__, "C121", "%s",
                                                   FindCaptureMessageCode("C121")->logText);
                                }});
    // Loaded, reset or read at the start: the open pane shows the new values.
    connect(this, &CMainFrame::settingsApplied, this, &CMainFrame::RefreshSettingsPane, Qt::UniqueConnection);
}
