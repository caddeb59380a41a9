/*
 * Gives the video view access to the capture frame through the CVideoViewHost interface, so the
 * view does not need CMainFrame's own type. Calls go to the frame, and through it to the graph, or
 * to the arena pane's current instance. Graph and arena pane are looked up again at each call,
 * because either may be absent: queries then answer false or null, and actions do nothing.
 */
#include "capture/app/CaptureVideoHost.h"

#include "capture/app/MainFrame.h"
#include "capture/ui/ArenaPane.h"

namespace {

class CCaptureVideoHost : public CVideoViewHost {
public:
    explicit CCaptureVideoHost(CMainFrame& frame) : m_frame(frame) { }

    platform::TrackerFilter* GetFilter() override { return m_frame.GetFilter(); }
    bool HasGraph() override { return m_frame.GetGraph() != nullptr; }
    bool HasCamera() override { return m_frame.GetGraph() && m_frame.GetGraph()->HasCamera(); }
    bool IsGraphWindowBound() override { return m_frame.GetGraph() && m_frame.GetGraph()->IsWindowBound(); }
    void BindGraphWindow(VideoSurfaceWidget* video) override
    {
        if (CVidarraGraph* g = m_frame.GetGraph())
            g->BindWindow(&m_frame, video);
    }
    void ResizeOverlay() override
    {
        if (CVidarraGraph* g = m_frame.GetGraph())
            g->ResizeOverlay();
    }
    // The pointer leads into the graph's own image, so it must not be kept beyond the graph's
    // life.
    QImage* GetOverlay() override { return m_frame.GetGraph() ? &m_frame.GetGraph()->GetOverlay() : nullptr; }
    void PushOverlay() override
    {
        if (CVidarraGraph* g = m_frame.GetGraph())
            g->PushOverlay();
    }
    int GetVideoSizeMode() override { return m_frame.GetVideoSizeMode(); }
    bool IsArmed() override { return m_frame.IsArmed(); }
    void SetSettingsArena(ISettingsArena* arena) override { m_frame.SetSettingsArena(arena); }
    void RefreshArenaItems() override
    {
        if (CArenaZonesPropWnd* wnd = CArenaZonesPropWnd::Instance())
            wnd->RefreshArenaItems();
    }
    void OnViewBound() override
    {
        // A new layout's panes may have been made before the view: they show its state now.
        m_frame.RefreshSettingsPane(m_frame.GetDvrTracker().GetMode());
        RefreshArenaItems();
    }
    bool IsArenaItemSelected() override
    {
        CArenaZonesPropWnd* wnd = CArenaZonesPropWnd::Instance();
        return wnd && wnd->IsArenaItemSelected();
    }

private:
    // A plain reference: the host must not be used after the frame. CMainFrame owns its host in
    // m_videoHost.
    CMainFrame& m_frame;
};

}  // namespace

std::unique_ptr<CVideoViewHost> MakeCaptureVideoHost(CMainFrame& frame)
{
    return std::make_unique<CCaptureVideoHost>(frame);
}
