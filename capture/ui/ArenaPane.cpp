/*
 * Builds the pane in which the arena is drawn and styled: a property grid for outline, fill and
 * transparency, and a toolbar with four drawing tools. Grid changes arrive in OnGridNotify, go to
 * the arena of the host's current view and redraw the overlay; RefreshArenaItems carries the
 * values the other way. A tool click passes from the pane's toolbar to the window's OnToolCommand,
 * and the buttons are then set from the view's state, which a timer also polls. The view and its
 * arena can be absent, and the handlers test for that.
 */
#include "capture/ui/ArenaPane.h"

#include "capture/model/ArenaSurf.h"
#include "capture/model/MessageCodes.h"
#include "framework/widgets/PropertyGridTheme.h"
#include "framework/widgets/ZentMainFrame.h"
#include "platform/ColorRef.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The window most recently registered by CreateClientWindow. It is a plain pointer without
// ownership, cleared by the window's destructor.
CArenaZonesPropWnd* g_pArenaPropWnd = nullptr;

struct ToolDef {
    int command;
    int tool;
    const char* tip;
};
// The position in this table is also the index into m_actions: LoadToolbar fills the actions in
// this order and UpdateToolCommands reads both by the same index.
constexpr ToolDef kTools[4] = {
    {ID_DRAW_CIRCLE, kToolCircle, "Draw Circle"},
    {ID_DRAW_ELLIPSE, kToolEllipse, "Draw Ellipse"},
    {ID_DRAW_RECTANGLE, kToolRectangle, "Draw Rectangle"},
    {ID_DRAW_POLYGON, kToolFreehand, "Draw Polygon"},
};

// The circle's box has no code; the other tools show C911's.
constexpr const char* kArenaExistsText = "The arena exists already. Please delete it to create a new one";

// The tool pictures, 24 by 24.
QIcon ToolIcon(int tool)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0x20, 0x40, 0x90), 2));
    p.setBrush(QColor(0xA8, 0xC8, 0xF0));
    switch (tool) {
    case kToolCircle:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        break;
    case kToolEllipse:
        p.drawEllipse(QRectF(1, 6, 22, 12));
        break;
    case kToolRectangle:
        p.drawRect(QRectF(3, 5, 18, 14));
        break;
    // Freehand, and any value not listed above, gets a five-cornered polygon.
    default: {
        const QPointF pts[] = {{3, 8}, {11, 2}, {21, 7}, {18, 20}, {7, 21}};
        p.drawPolygon(pts, 5);
        break;
    }
    }
    return QIcon(pm);
}

}  // namespace

// A command outside the table gives kToolNone.
int ZoneToolOfCommand(int commandId)
{
    for (const ToolDef& t : kTools)
        if (t.command == commandId)
            return t.tool;
    return kToolNone;
}

// Turns an alpha of 255 (opaque) to 0 into slider steps 0 to 10, cutting off the fraction: alpha
// 128 gives 127 / 255 * 10 = 4.98 and so step 4.
int TransparencyOfAlpha(int alpha) { return static_cast<int>(std::trunc((255.0 - alpha) / 255.0 * 10.0)); }

// The reverse, also cut off: step 3 gives 178.5 and so 178. Each step from 0 to 10 comes back
// unchanged through TransparencyOfAlpha, as 178 gives 3.02 and so 3. An alpha between steps does
// not: 128 shows as step 4, which writes 153.
int AlphaOfTransparency(int transparency)
{
    return static_cast<int>(std::trunc((1.0 - transparency / 10.0) * 255.0));
}

// ---- CArenaZonesPropWnd -------------------------------------------------------------------

CArenaZonesPropWnd::CArenaZonesPropWnd(IArenaPaneHost* host, QWidget* parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("arenaPropWnd"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new CPropertyGrid(this);
    m_grid->setObjectName(QStringLiteral("arenaGrid"));
    m_grid->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_grid);
    // The callback holds this window's pointer, so the destructor has to take it away again.
    m_grid->SetOwner([this](int code, CPropertyGridItem* item) { OnGridNotify(code, item); });

    // Painting is held back until the items are in place, so the grid is not redrawn for each one.
    m_grid->setUpdatesEnabled(false);
    CPropertyGridCategory* arena = m_grid->AddCategory(QStringLiteral("Arena"));
    m_category = arena;
    arena->SetID(ID_ARENA_CATEGORY);
    arena->setStatusTip(0, QStringLiteral("Arena"));
    auto* outline = arena->AddChildItem(new CVDXCustomColorCheckBoxItem(QStringLiteral("Outline")));
    outline->SetID(ID_ARENA_OUTLINE);
    outline->setStatusTip(0, QStringLiteral("Arena Outline"));
    auto* fill = arena->AddChildItem(new CVDXCustomColorCheckBoxItem(QStringLiteral("Fill")));
    fill->SetID(ID_ARENA_FILL);
    fill->setStatusTip(0, QStringLiteral("Arena Fill"));
    auto* transparency = arena->AddChildItem(new CVDXCustomSliderItem(QStringLiteral("Transparency"), 0, 10));
    transparency->SetID(ID_ARENA_TRANSPARENCY);
    transparency->setStatusTip(0, QStringLiteral("Arena Transparency"));
    transparency->SetPageSize(1);
    arena->setExpanded(true);
    m_grid->setUpdatesEnabled(true);
    ApplyTheme();

    // The view can change its mode, its tool or its arena without telling this window, so the
    // buttons are brought up to date five times a second.
    m_updateTimer.setInterval(200);
    connect(&m_updateTimer, &QTimer::timeout, this, &CArenaZonesPropWnd::UpdateToolCommands);
    m_updateTimer.start();
}

// The grid is a child widget, deleted by the QWidget base after this body has run and the window's
// own members are gone. The callback must be removed before that.
CArenaZonesPropWnd::~CArenaZonesPropWnd()
{
    m_updateTimer.stop();
    // Handlers must not run while the grid goes.
    m_grid->SetOwner(nullptr);
    // Cleared only if it still points here, so that a window registered later keeps its place.
    if (g_pArenaPropWnd == this)
        g_pArenaPropWnd = nullptr;
}

CArenaZonesPropWnd* CArenaZonesPropWnd::Instance() { return g_pArenaPropWnd; }

void CArenaZonesPropWnd::SetInstance(CArenaZonesPropWnd* wnd) { g_pArenaPropWnd = wnd; }

// Asked of the host at each use and not stored, so a change of view takes effect at once. Callers
// must allow for nullptr.
IArenaView* CArenaZonesPropWnd::View() const { return m_host ? m_host->GetArenaView() : nullptr; }

CPropertyGridItem* CArenaZonesPropWnd::FindItem(int id) const
{
    // The grid's own search skips categories; the wizard highlights this one too.
    if (id == ID_ARENA_CATEGORY)
        return m_category;
    return m_grid->FindItem(id);
}

// Without a main frame the grid keeps the look it has.
void CArenaZonesPropWnd::ApplyTheme()
{
    const CZentMainFrame* frame = CZentMainFrame::GetMainFrame();
    if (!frame)
        return;
    ApplyPropertyGridTheme(m_grid, GridThemeForFrameTheme(frame->GetTheme()));
}

void CArenaZonesPropWnd::RefreshArenaItems()
{
    IArenaView* view = View();
    if (!view)
        return;
    auto* outline = dynamic_cast<CVDXCustomColorCheckBoxItem*>(FindItem(ID_ARENA_OUTLINE));
    auto* fill = dynamic_cast<CVDXCustomColorCheckBoxItem*>(FindItem(ID_ARENA_FILL));
    auto* transparency = dynamic_cast<CVDXCustomSliderItem*>(FindItem(ID_ARENA_TRANSPARENCY));
    if (!outline || !fill || !transparency)
        return;
    const bool defined = view->IsArenaDefined();
    outline->SetEnabled(defined);
    fill->SetEnabled(defined);
    transparency->SetEnabled(defined);
    // Setting a check or the slider notifies as the user would, so each value is written back.
    if (!defined) {
        // With no arena the grid shows outline on and fill off, and the slider keeps its last
        // position. The notices this causes find no arena to write to if the view has none.
        outline->SetCheck(true);
        fill->SetCheck(false);
    } else if (VDX_BasicZOISurf* arena = view->GetArena()) {
        int r = 0, g = 0, b = 0;
        arena->GetOutlineColor(r, g, b);
        outline->SetColor(r, g, b);
        outline->SetCheck(arena->GetOutline());
        arena->GetFillColor(r, g, b);
        fill->SetColor(r, g, b);
        fill->SetCheck(arena->GetFill());
        transparency->SetValue(TransparencyOfAlpha(arena->GetTransparency()));
    }
    m_grid->viewport()->update();
    // update() above only queues a paint of the grid; repaint() paints this window immediately.
    repaint();
}

// In arena mode the selection is kept. Otherwise both calls are needed, because Qt tracks the
// current item separately from the selected ones.
void CArenaZonesPropWnd::ClearSelection()
{
    IArenaView* view = View();
    if (!view || view->IsArenaMode())
        return;
    m_grid->setCurrentItem(nullptr);
    m_grid->clearSelection();
}

// Locks the colour choice only; the check boxes and the slider are left as they are.
// UnlockAfterRecording undoes exactly this.
void CArenaZonesPropWnd::LockForRecording()
{
    for (int id : {ID_ARENA_OUTLINE, ID_ARENA_FILL})
        if (auto* item = dynamic_cast<CVDXCustomColorCheckBoxItem*>(FindItem(id)))
            item->EnableColor(false);
}

void CArenaZonesPropWnd::UnlockAfterRecording()
{
    for (int id : {ID_ARENA_OUTLINE, ID_ARENA_FILL})
        if (auto* item = dynamic_cast<CVDXCustomColorCheckBoxItem*>(FindItem(id)))
            item->EnableColor(true);
}

// Relies on the arena ids forming one unbroken range, with the category lowest and the
// transparency highest. OnSelectionChanged uses the same range, so a new arena item needs an id
// inside it.
bool CArenaZonesPropWnd::IsArenaItemSelected() const
{
    const CPropertyGridItem* item = m_grid->GetSelectedItem();
    return item && item->GetID() >= ID_ARENA_CATEGORY && item->GetID() <= ID_ARENA_TRANSPARENCY;
}

void CArenaZonesPropWnd::Redraw() { m_grid->viewport()->update(); }

// A notice without an item, such as a cleared selection, only leads to a redraw.
void CArenaZonesPropWnd::OnGridNotify(int code, CPropertyGridItem* item)
{
    if (code == kGridItemValueChanged && item)
        OnItemValueChanged(item);
    else if (code == kGridSelectionChanged && item)
        OnSelectionChanged(item);
    m_grid->viewport()->update();
}

// The dialog starts from the arena's own colour if there is an arena, else from the item's. A
// choice goes to both, so that grid and picture agree; a cancelled dialog returns no value and
// changes neither.
void CArenaZonesPropWnd::ChooseColor(CVDXCustomColorCheckBoxItem* item, bool outline)
{
    IArenaView* view = View();
    VDX_BasicZOISurf* arena = view ? view->GetArena() : nullptr;
    platform::COLORREF initial = item->GetColor();
    if (arena) {
        int r = 0, g = 0, b = 0;
        outline ? arena->GetOutlineColor(r, g, b) : arena->GetFillColor(r, g, b);
        initial = platform::RGBtoColorRef(r, g, b);
    }
    if (const std::optional<uint32_t> chosen = platform::Dialogs().ChooseColor(initial)) {
        const int r = platform::GetRValue(*chosen), g = platform::GetGValue(*chosen),
                  b = platform::GetBValue(*chosen);
        if (arena) {
            if (outline)
                arena->SetOutlineColor(r, g, b);
            else
                arena->SetFillColor(r, g, b);
        }
        item->SetColor(r, g, b);
        item->RedrawNow();
    }
    // Redrawn, chosen or not: the dialog may have covered the picture.
    if (view)
        view->RedrawOverlay();
}

void CArenaZonesPropWnd::OnItemValueChanged(CPropertyGridItem* item)
{
    IArenaView* view = View();
    VDX_BasicZOISurf* arena = view ? view->GetArena() : nullptr;
    switch (item->GetID()) {
    case ID_ARENA_OUTLINE:
    case ID_ARENA_FILL: {
        // The cast is unchecked and rests on the constructor giving these two ids to colour check
        // box items.
        auto* check = static_cast<CVDXCustomColorCheckBoxItem*>(item);
        const bool outline = item->GetID() == ID_ARENA_OUTLINE;
        // A click on the colour and a change of the check arrive as the same notice, and this flag
        // tells them apart. It is reset before the dialog opens, or the next change of the check
        // would open the dialog again.
        if (check->IsColorClicked()) {
            check->SetColorClicked(false);
            ChooseColor(check, outline);
            break;
        }
        if (arena) {
            if (outline)
                arena->SetOutline(check->GetCheck());
            else
                arena->SetFill(check->GetCheck());
        }
        if (view)
            view->RedrawOverlay();
        break;
    }
    case ID_ARENA_TRANSPARENCY:
        if (arena)
            arena->SetTransparency(AlphaOfTransparency(static_cast<CVDXCustomSliderItem*>(item)->GetValue()));
        if (view)
            view->RedrawOverlay();
        break;
    default:
        break;
    }
}

void CArenaZonesPropWnd::OnSelectionChanged(CPropertyGridItem* item)
{
    // During a recording a click in the grid must neither switch the mode nor change the selected
    // zone.
    if (m_host && m_host->IsRecording())
        return;
    if (item->GetID() < ID_ARENA_CATEGORY || item->GetID() > ID_ARENA_TRANSPARENCY)
        return;
    IArenaView* view = View();
    if (!view)
        return;
    if (view->IsArenaDefined()) {
        // "Delete Arena" and the Delete key then act on the arena's base zone.
        view->SelectZone(0);
        view->RedrawOverlay();
    } else {
        // With no arena yet, selecting an arena item starts arena mode, which is what enables the
        // drawing tools.
        view->SetArenaMode(true);
    }
    // Called directly so that the buttons react now and not at the next timer tick.
    UpdateToolCommands();
}

void CArenaZonesPropWnd::OnToolCommand(int commandId)
{
    IArenaView* view = View();
    const int tool = ZoneToolOfCommand(commandId);
    if (view && view->IsArenaMode()) {
        // Tested before the check for an existing arena, so putting down the active tool shows no
        // warning.
        if (view->GetTool() == tool) {
            view->SetTool(kToolNone);  // a second click lays the tool down
        } else if (view->IsArenaDefined()) {
            const std::string text = commandId == ID_DRAW_CIRCLE
                ? std::string(kArenaExistsText)
                : std::string(FindCaptureMessageCode("C911")->boxText);
            platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::Warning,
                                  platform::MsgButtons::Ok);
            view->SetTool(kToolNone);
        } else {
            view->SetTool(tool);
        }
    }
    // Runs in every case, also outside arena mode, because the click handler has just turned the
    // button's check back and it must match the view again.
    UpdateToolCommands();
}

void CArenaZonesPropWnd::UpdateToolCommands()
{
    IArenaView* view = View();
    for (size_t i = 0; i < m_actions.size(); ++i) {
        QAction* action = m_actions[i];
        // Entries stay empty until the toolbar has been loaded, while the timer may already be
        // running.
        if (!action)
            continue;
        if (!view)
            continue;  // without a view the buttons stay as they are
        // Only one arena can exist, so the tools are off once it is defined.
        action->setEnabled(view->IsArenaMode() && !view->IsArenaDefined());
        // setChecked does not emit triggered, so this cannot come back as a tool command.
        action->setChecked(view->GetTool() == kTools[i].tool);
    }
}

// ---- CArenaZonesPropPane ------------------------------------------------------------------

CArenaZonesPropPane::CArenaZonesPropPane(IArenaPaneHost* host) : CZentPane(903), m_host(host)
{
    // The same id is the only one LoadToolbar accepts.
    SetToolbar(IDR_ARENA_TOOLS, QStringLiteral("Tools"));
}

CArenaZonesPropPane::~CArenaZonesPropPane() = default;

bool CArenaZonesPropPane::LoadToolbar(QToolBar* toolbar, int resourceId)
{
    if (resourceId != IDR_ARENA_TOOLS)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        const ToolDef& t = kTools[i];
        QAction* a = toolbar->addAction(ToolIcon(t.tool), QString::fromLatin1(t.tip));
        a->setObjectName(QStringLiteral("arenaTool_%1").arg(t.command));
        a->setToolTip(QString::fromLatin1(t.tip));
        a->setCheckable(true);
        a->setData(t.command);
        const int command = t.command;
        // Qt has already flipped the check when triggered arrives, so it is flipped back before
        // the command runs. The action is also the connection's context, which ends the connection
        // when the action is deleted.
        QObject::connect(a, &QAction::triggered, a, [this, a, command](bool checked) {
            // The check follows the view's tool, not the click.
            a->setChecked(!checked);
            if (m_wnd)
                m_wnd->OnToolCommand(command);
        });
        m_actions[i] = a;
    }
    // Toolbar and client window may be created in either order: whichever comes second hands the
    // actions over, here or in CreateClientWindow.
    if (m_wnd)
        m_wnd->SetToolActions(m_actions);
    return true;
}

QAction* CArenaZonesPropPane::GetToolAction(int commandId) const
{
    for (size_t i = 0; i < 4; ++i)
        if (kTools[i].command == commandId)
            return m_actions[i];
    return nullptr;
}

int CArenaZonesPropPane::OnCreate()
{
    if (CZentPane::OnCreate() == -1)
        return -1;
    if (QToolBar* bar = GetToolbar()) {
        // Large icons on, text below them off until the frame's option says otherwise.
        bar->setIconSize(QSize(24, 24));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // Comes after the defaults above so that the frame's option, if there is a frame, has the last
    // word.
    ApplyFrameOption();
    return 0;
}

void CArenaZonesPropPane::ApplyFrameOption()
{
    const CZentMainFrame* frame = CZentMainFrame::GetMainFrame();
    QToolBar* bar = GetToolbar();
    if (!frame || !bar)
        return;
    bar->setToolButtonStyle(frame->GetTextBelowIcons() ? Qt::ToolButtonTextUnderIcon
                                                       : Qt::ToolButtonIconOnly);
    // Text under the icons changes the toolbar's height, so the surrounding layout is told to
    // measure again.
    if (CZentPaneFrame* wnd = GetFrameWindow())
        wnd->updateGeometry();
}

QWidget* CArenaZonesPropPane::CreateClientWindow(QWidget* parent)
{
    auto* wnd = new CArenaZonesPropWnd(m_host, parent);
    m_wnd = wnd;
    SetClientWindow(wnd);
    CArenaZonesPropWnd::SetInstance(wnd);
    // The actions must be handed over before UpdateToolCommands below, which would otherwise find
    // no buttons to set.
    wnd->SetToolActions(m_actions);
    wnd->RefreshArenaItems();
    wnd->UpdateToolCommands();
    return wnd;
}

void CArenaZonesPropPane::OnBroadcast(CZentPane* sender, int hint, intptr_t)
{
    // The pane ignores its own broadcasts, and those that come before its client window exists.
    if (sender == this || !m_wnd)
        return;
    if (hint == HINT_THEME_CHANGED)
        m_wnd->ApplyTheme();
    else if (hint == HINT_PANE_SHOWN_AGAIN)
        m_wnd->GetGrid()->setFocus();
}
