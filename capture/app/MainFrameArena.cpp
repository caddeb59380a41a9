// The capture frame's side of the arena pane: the pane's host (the video view and the
// recording state), its View command, and Text Below Toolbar Icons reaching the pane's toolbar.
#include "capture/app/MainFrame.h"
#include "capture/model/CodedMessages.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/CapturePanes.h"

namespace {

// Asks the frame that exists now, so a pane never holds on to a frame that went.
class CaptureArenaHost : public IArenaPaneHost {
public:
    IArenaView* GetArenaView() override
    {
        auto* frame = dynamic_cast<CMainFrame*>(CZentMainFrame::GetMainFrame());
        return frame ? frame->GetArenaView() : nullptr;
    }
    bool IsRecording() const override
    {
        auto* frame = dynamic_cast<CMainFrame*>(CZentMainFrame::GetMainFrame());
        platform::TrackerFilter* filter = frame ? frame->GetFilter() : nullptr;
        return filter && filter->IsRecording();
    }
};

CaptureArenaHost g_arenaHost;

}  // namespace

IArenaView* CMainFrame::GetArenaView()
{
    CVideoView* view = GetVideoView();
    return view && view->GetArena() ? view : nullptr;
}

void CMainFrame::KeepArenaLook()
{
    ArenaBackup().Clear();
    if (CVideoView* view = GetVideoView())
        view->BackupArena();
}

std::unique_ptr<CZentPane> CMainFrame::CreateArenaPane()
{
    return std::make_unique<CArenaZonesPropPane>(&g_arenaHost);
}

CArenaZonesPropPane* CMainFrame::GetArenaPane() const
{
    return dynamic_cast<CArenaZonesPropPane*>(FindPane(IDP_CAPTURE_ARENA));
}

void CMainFrame::OnTextBelowIcons()
{
    SetTextBelowIcons(!GetTextBelowIcons());
    CArenaZonesPropPane* pane = GetArenaPane();
    if (pane && pane->GetPropWnd())
        pane->ApplyFrameOption();
}

void CMainFrame::RegisterArenaCommands()
{
    CCommandTable& t = GetCommandTable();
    t.Register({.id = IDP_CAPTURE_ARENA,
                .text = "&Area",
                .handler =
                    [this] {
                        OnShowPane(IDP_CAPTURE_ARENA);
                        LogCaptureCode(kTagMainFrm, __LINE__, "C122", "%s",
                                       FindCaptureMessageCode("C122")->logText);
                    },
                .statusTip = "Show view with arena and zones properties"});
    t.Register({.id = ID_TEXT_BELOW_ICONS,
                .text = "&Text Below Toolbar Icons",
                .handler = [this] { OnTextBelowIcons(); },
                .checked = [this] { return GetTextBelowIcons(); },
                .statusTip = "Show text below toolbar icons"});
}
