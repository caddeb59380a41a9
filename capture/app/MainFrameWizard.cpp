// The setup wizard in the main frame: opening it in its own layout, the host the wizard's steps
// work through, and finishing it.
#include "capture/app/MainFrame.h"
#include "capture/model/CodedMessages.h"
#include "capture/ui/ArenaPane.h"
#include "capture/ui/CapturePanes.h"
#include "capture/ui/SettingsPane.h"
#include "capture/ui/VideoView.h"
#include "capture/ui/WizardView.h"
#include "framework/widgets/MessagesPane.h"
#include "platform/MessageSink.h"

#include <QDockWidget>

namespace {

// A pane's grid as the wizard's steps reach it; the pane's window is looked up on every call,
// since panes come and go with the layouts.
template <class Wnd> class CPaneWizardGrid : public CWizardGrid {
public:
    // `category` is written only when the item exists, so a caller may read it only after a true
    // return.
    bool FindItem(unsigned item, bool& category) override
    {
        CPropertyGridItem* i = Item(item);
        if (i)
            category = i->IsCategory();
        return i != nullptr;
    }
    void ClearSelection() override
    {
        if (Wnd* w = Wnd::Instance())
            w->ClearSelection();
    }
    void HighlightItem(unsigned item, bool on) override
    {
        // Two unrelated casts are tried because both item classes have their own SetHighlight. An
        // item of another kind is just redrawn, and a missing item fails both casts and is
        // skipped.
        CPropertyGridItem* i = Item(item);
        if (auto* custom = dynamic_cast<CVDXCustomGridItem*>(i))
            custom->SetHighlight(on);
        else if (auto* choice = dynamic_cast<CVDXCustomEnumItem*>(i))
            choice->SetHighlight(on);
        if (i)
            i->Redraw();
    }
    void SelectItem(unsigned item) override
    {
        if (CPropertyGridItem* i = Item(item))
            i->Select();
    }
    void SelectParent(unsigned item) override
    {
        // The parent may be missing or may not be a grid item; the cast then gives null and the
        // selection stays as it was.
        CPropertyGridItem* i = Item(item);
        if (auto* parent = i ? dynamic_cast<CPropertyGridItem*>(i->parent()) : nullptr)
            parent->Select();
    }
    void Redraw() override
    {
        if (Wnd* w = Wnd::Instance())
            w->Redraw();
    }
    void CheckItem(unsigned item, bool checked) override
    {
        // An item that is missing or is not a check box fails the cast, so the call does nothing.
        if (auto* check = dynamic_cast<CVDXCustomCheckBoxItem*>(Item(item)))
            check->SetCheck(checked);
    }
    void SetItemValue(unsigned item, int value) override
    {
        if (auto* slider = dynamic_cast<CVDXCustomSliderItem*>(Item(item)))
            slider->SetValue(value);
    }

private:
    // The one lookup behind the item methods. It gives null both when the pane's window does not
    // exist and when the grid has no such item, so the callers need a single null check. The
    // pointer must not be kept between calls.
    static CPropertyGridItem* Item(unsigned item)
    {
        Wnd* w = Wnd::Instance();
        return w ? w->FindItem(static_cast<int>(item)) : nullptr;
    }
};

class CFrameWizardHost : public CWizardHost {
public:
    // The host registers itself as the wizard view's default for as long as it lives.
    explicit CFrameWizardHost(CMainFrame& frame) : m_frame(frame) { CWizardView::SetDefaultHost(this); }
    ~CFrameWizardHost() override
    {
        // Cleared only if this host is still the registered one, so a host that took its place
        // stays registered.
        if (CWizardView::GetDefaultHost() == this)
            CWizardView::SetDefaultHost(nullptr);
    }

    // Returns false, with nothing changed, while the frame or the filter is armed or a file is
    // being recorded. Otherwise it returns true, even without a filter; in that case only the open
    // flag and the view's arena mode have been touched.
    bool ResetForWizard(int mode) override
    {
        // A reset would delete the arena and change the tracking in the middle of a file.
        platform::TrackerFilter* f = m_frame.GetFilter();
        if (m_frame.IsArmed() || (f && (f->IsArmed() || f->IsRecording())))
            return false;
        // Set after the refusal check, so a refused reset leaves the flag alone. FinishWizard
        // clears it.
        m_frame.SetWizardOpen(true);
        CVideoView* view = m_frame.GetVideoView();
        if (view)
            view->SetArenaMode(false);
        if (!f)
            return true;
        // The source thread takes this lock once per frame, so no frame is processed between the
        // factory reset and the deletion of the arena. Nothing done under the lock may stop the
        // graph, because that joins the source thread.
        f->Lock();
        m_frame.ResetFilterAndCameraToFactory();
        f->DeleteArena();
        if (view) {
            view->DeleteArena();
            // The arena's colours as a new arena has them: red outline, green fill, opaque.
            if (VDX_BasicZOISurf* arena = view->GetArena()) {
                // The bytes run blue, green, red, alpha: {0, 0, 255, 255} is opaque red, and {0,
                // 255, 0, 255} below is opaque green.
                arena->OutlineBgra() = OverlayBgra {0, 0, 255, 255};
                arena->FillBgra() = OverlayBgra {0, 255, 0, 255};
            }
        }
        f->Unlock();
        m_frame.SetTrackerModeLocked(mode);
        // The panes are refreshed last, so they read the values left by the reset and the new
        // mode. Either window may be absent.
        if (CPropWnd* props = CPropWnd::Instance()) {
            props->RefreshAll();
            props->ApplyTrackingMode(mode);
        }
        if (CArenaZonesPropWnd* arenaPane = CArenaZonesPropWnd::Instance())
            arenaPane->RefreshArenaItems();
        return true;
    }

    bool IsGridOpen(const std::string& target) override { return m_frame.GetWizardGrid(target) != nullptr; }
    void OpenGrid(const std::string& target) override
    {
        // Any target other than kWizardTargetProp opens the arena pane.
        m_frame.OnShowPane(target == kWizardTargetProp ? IDP_CAPTURE_PROPERTIES : IDP_CAPTURE_ARENA);
    }
    bool FindItem(const std::string& target, unsigned item, bool& category) override
    {
        // An unknown target and a closed pane both give a null grid, and `category` is then left
        // untouched.
        CWizardGrid* grid = m_frame.GetWizardGrid(target);
        return grid && grid->FindItem(item, category);
    }
    void ClearSelection(const std::string& target) override
    {
        if (CWizardGrid* grid = m_frame.GetWizardGrid(target))
            grid->ClearSelection();
    }
    void HighlightItem(const std::string& target, unsigned item, bool on) override
    {
        if (CWizardGrid* grid = m_frame.GetWizardGrid(target))
            grid->HighlightItem(item, on);
    }
    void SelectItem(const std::string& target, unsigned item) override
    {
        if (CWizardGrid* grid = m_frame.GetWizardGrid(target))
            grid->SelectItem(item);
    }
    void SelectParent(const std::string& target, unsigned item) override
    {
        if (CWizardGrid* grid = m_frame.GetWizardGrid(target))
            grid->SelectParent(item);
    }
    void Redraw(const std::string& target) override
    {
        if (CWizardGrid* grid = m_frame.GetWizardGrid(target))
            grid->Redraw();
    }
    void CheckItem(unsigned item, bool checked) override
    {
        // Takes no target: check boxes and values are set in the settings grid only.
        if (CWizardGrid* grid = m_frame.GetWizardGrid(kWizardTargetProp))
            grid->CheckItem(item, checked);
    }
    void SetItemValue(unsigned item, int value) override
    {
        if (CWizardGrid* grid = m_frame.GetWizardGrid(kWizardTargetProp))
            grid->SetItemValue(item, value);
    }
    void ArenaModeOff() override
    {
        if (CVideoView* view = m_frame.GetVideoView())
            view->SetArenaMode(false);
    }
    void SetAutoContrast(bool on) override
    {
        if (CVidarraGraph* g = m_frame.GetGraph()) {
            // This only stores the flag; ApplyContrastMode is what sends it to the camera, so the
            // two calls belong together in this order.
            g->SetAutoContrast(on);
            g->ApplyContrastMode();
        }
    }
    void HideContourInFilter() override
    {
        platform::TrackerFilter* f = m_frame.GetFilter();
        if (!f)
            return;
        // One lock covers all the changes, so a frame cannot be processed with only some of them
        // made. The colour is read, given full alpha and written back, which keeps its red, green
        // and blue.
        f->Lock();
        f->SetShowContour(false);
        f->SetFillContour(false);
        platform::Rgba contour = f->GetContourColorRGBA();
        contour.a = 255;
        f->SetContourColorRGBA(contour);
        f->Unlock();
    }
    // The frame is the context object of the queued call, so Qt drops the call if the frame is
    // destroyed first. The lambda holds the frame's address and not the host's.
    void PostFinished() override
    {
        // The message is posted, so the button's own click is over before the pane goes.
        QMetaObject::invokeMethod(
            &m_frame, [frame = &m_frame] { frame->FinishWizard(); }, Qt::QueuedConnection);
    }

private:
    CMainFrame& m_frame;
};

}  // namespace

// May be called again: the host is made once, and the grid getters are simply set anew.
void CMainFrame::MakeWizardHost()
{
    if (!m_wizardHost)
        m_wizardHost = std::make_unique<CFrameWizardHost>(*this);
    // The adapters hold no state, so one static object of each kind is enough, and the lambdas can
    // return its address without a capture. A getter gives null while its pane's window does not
    // exist, which is how IsGridOpen tells an open grid from a closed one.
    static CPaneWizardGrid<CPropWnd> propGrid;
    static CPaneWizardGrid<CArenaZonesPropWnd> arenaGrid;
    SetWizardGrid(kWizardTargetProp, [] { return CPropWnd::Instance() ? &propGrid : nullptr; });
    SetWizardGrid(kWizardTargetArena, [] { return CArenaZonesPropWnd::Instance() ? &arenaGrid : nullptr; });
}

// Called by ResetForWizard with the filter's lock held. Without a filter the camera is not reset
// either.
void CMainFrame::ResetFilterAndCameraToFactory()
{
    if (platform::TrackerFilter* f = GetFilter())
        ::RestoreFactoryDefaults(*f, SettingsCamera());
}

void CMainFrame::UpdateWizardStart(const CaptureCommandState& s)
{
    if (CWizardView* view = CWizardView::GetWizardView())
        if (QWidget* start = view->Control(IDC_WIZARD_START))
            start->setEnabled(!s.recording && !s.filterArmed && !s.frameArmed);
}

// The stored getter runs on every lookup, so the answer follows the panes as they open and close.
// Callers should ask again instead of keeping the pointer.
CWizardGrid* CMainFrame::GetWizardGrid(const std::string& target) const
{
    auto it = m_wizardGrids.find(target);
    return it == m_wizardGrids.end() ? nullptr : it->second();
}

bool CMainFrame::IsWizardPaneOpen() const
{
    auto* pane = dynamic_cast<CWizardPane*>(FindPane(IDP_CAPTURE_WIZARD));
    // A wizard pane whose view has not been made yet does not count as open.
    return pane && pane->GetView();
}

// Works as a toggle: with a wizard pane present it finishes the wizard, otherwise it asks and, on
// Yes alone, replaces the whole layout.
void CMainFrame::OnWizard()
{
    if (FindPane(IDP_CAPTURE_WIZARD)) {
        FinishWizard();
        return;
    }
    if (platform::ShowMessage(kCaptureBoxTitle, kWizardLayoutQuestion, platform::MsgIcon::Question,
                              platform::MsgButtons::YesNo) != platform::IDYES)
        return;
    // The video window goes with the panes; the graph waits unbound for the new one.
    KeepArenaLook();
    // Must come before RemoveAllPanes: it joins the source thread and detaches the frame slot
    // while the video widget still exists. The camera and the filter stay in the graph. The
    // filter's lock must not be held here.
    if (m_graph)
        m_graph->UnbindWindow();
    RemoveAllPanes();
    BuildWizardLayout();
    RebindVideoWindow();
    update();
    LogCaptureCode(kTagMainFrm, __LINE__, "C163", "%s", FindCaptureMessageCode("C163")->logText);
    UpdateCommandUI();
}

void CMainFrame::BuildWizardLayout()
{
    // Either pane may come back null. The order matters, since later panes are placed against the
    // docks of earlier ones.
    std::unique_ptr<CZentPane> props = CreatePaneById(IDP_CAPTURE_PROPERTIES, 0);
    std::unique_ptr<CZentPane> arena = CreatePaneById(IDP_CAPTURE_ARENA, 0);
    QDockWidget* propsDock = props ? AddPane(std::move(props), 0) : nullptr;
    QDockWidget* arenaDock = nullptr;
    if (arena)
        arenaDock = propsDock ? AddPane(std::move(arena), 1, propsDock) : AddPane(std::move(arena), 0);
    // Placed against the settings dock, or the arena dock if there is no settings pane; with
    // neither, the reference is null.
    AddPane(std::make_unique<CMessagesPane>(true), 3, propsDock ? propsDock : arenaDock);
    QDockWidget* video = AddPane(CreatePaneById(IDP_CAPTURE_VIDEO, 0), 1);
    AddPane(CreatePaneById(IDP_CAPTURE_WIZARD, 0), 2, video);
    KeepFixedPanesDocked();
    if (CZentPane* pane = FindPane(IDP_CAPTURE_WIZARD))
        ShowPane(pane);
    HoldDockWidths(propsDock, 250, arenaDock, 300);
}

// Reached from the wizard command and, queued, from the host's PostFinished. It closes the wizard
// pane alone; the other panes of the wizard layout stay.
void CMainFrame::FinishWizard()
{
    // The step's target is reset while the view still exists, before its pane is closed.
    if (CWizardView* view = CWizardView::GetWizardView())
        view->ResetStepTarget();
    if (CZentPane* pane = FindPane(IDP_CAPTURE_WIZARD))
        ClosePane(pane);
    // Cleared before UpdateCommandUI, so the commands are refreshed with the flag already off.
    m_wizardOpen = false;
    LogCaptureCode(kTagMainFrm, __LINE__, "C164", "%s", FindCaptureMessageCode("C164")->logText);
    UpdateCommandUI();
}
