/*
 * Mouse and key events go from Qt to the zone editor, and the editor calls back here for the
 * filter, cursor, overlay and program state, which are fetched from the installed host at each
 * call; without a host these answer null or false. OnInitialUpdate binds the video window to the
 * graph, creates the arena surface and then fits the picture, and every resize fits it again.
 * While a colour pick runs, mouse events go to the pick instead of the editor until EndColorPick
 * restores the normal state.
 */
#include "capture/ui/VideoView.h"

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Neither pointer owns its object. The view's destructor clears g_view, while g_host stays as it
// is until SetInstance changes it.
CVideoViewHost* g_host = nullptr;
CVideoView* g_view = nullptr;

Qt::CursorShape ShapeOf(EditCursor c)
{
    switch (c) {
    case EditCursor::Cross:
        return Qt::CrossCursor;
    case EditCursor::SizeAll:
        return Qt::SizeAllCursor;
    case EditCursor::SizeNWSE:
        return Qt::SizeFDiagCursor;
    case EditCursor::SizeNS:
        return Qt::SizeVerCursor;
    case EditCursor::SizeNESW:
        return Qt::SizeBDiagCursor;
    case EditCursor::SizeWE:
        return Qt::SizeHorCursor;
    case EditCursor::Arrow:
        break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

CVideoViewHost* CVideoViewHost::Instance() { return g_host; }
void CVideoViewHost::SetInstance(CVideoViewHost* host) { g_host = host; }

bool CVideoViewHost::IsRecording()
{
    platform::TrackerFilter* f = GetFilter();
    // No filter counts as not recording.
    return f && f->IsRecording();
}

CArenaBackup& ArenaBackup()
{
    static CArenaBackup backup;
    return backup;
}

CVideoView* CVideoView::Current() { return g_view; }
void CVideoView::SetCurrent(CVideoView* view) { g_view = view; }

void CVideoView::MakeCurrent()
{
    g_view = this;
    if (CVideoViewHost* host = CVideoViewHost::Instance())
        host->SetSettingsArena(this);
}

const CZentViewClass CVideoView::ViewClass = {
    "CVideoView", [](QWidget* parent) -> QWidget* { return new CVideoView(parent); }};

CVideoView::CVideoView(QWidget* parent) : QWidget(parent), m_editor(*this)
{
    setObjectName(QStringLiteral("videoView"));
    // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is held, and the editor could not
    // follow the bare pointer.
    setMouseTracking(true);
    // Qt would ask for the menu on the right press, before the release that closes a polygon.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(64, 48);
    m_video = new VideoSurfaceWidget(this);
    // The view edits; the video window only shows, and lies at the view's origin so both share
    // their coordinates.
    m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The video window stays empty until FitVideo first finds a graph and a camera.
    m_video->setGeometry(0, 0, 0, 0);
    m_menuRunner = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
}

CVideoView::~CVideoView()
{
    // A running pick is ended while the members still exist, so the filter leaves pick mode, the
    // mouse is released and the waiting caller hears of the cancel.
    if (m_picking)
        EndColorPick(false);
    // Only the current view unregisters itself. When a new view has already taken over, the old
    // one's end must not clear its successor's registration.
    if (g_view == this) {
        g_view = nullptr;
        if (CVideoViewHost* host = CVideoViewHost::Instance())
            host->SetSettingsArena(nullptr);
    }
}

void CVideoView::OnInitialUpdate()
{
    CVideoViewHost* host = CVideoViewHost::Instance();
    // A graph that already has its window ends the set-up here, so a repeated call creates no
    // second arena surface.
    if (!host || !host->HasGraph() || host->IsGraphWindowBound())
        return;
    host->BindGraphWindow(m_video);
    m_editor.SetVideoSizeMode(host->GetVideoSizeMode());
    m_editor.NewArenaSurface();
    // The look saved by BackupArena is copied into the new surface and then dropped, so it is
    // applied once and not again to a later view.
    if (VDX_ArenaSurf* held = ArenaBackup().Held()) {
        VDX_ArenaSurf* arena = m_editor.GetArena();
        arena->SetOutline(held->GetOutline());
        arena->SetFill(held->GetFill());
        arena->OutlineBgra() = held->OutlineBgra();
        arena->FillBgra() = held->FillBgra();
        ArenaBackup().Clear();
    }
    host->OnViewBound();
    // The first fit may have come with the window's first show, before there was an arena to
    // rebuild; a new layout's view takes its zones from the filter here.
    FitToClient();
}

void CVideoView::ZonesRead()
{
    m_editor.RebuildZonesFromFilter();
    m_editor.SetArenaMode(false);
    RefreshArenaItems();
    if (CArenaZonesPropWnd* wnd = CArenaZonesPropWnd::Instance())
        wnd->ClearSelection();
}

void CVideoView::BackupArena()
{
    if (VDX_ArenaSurf* arena = m_editor.GetArena())
        ArenaBackup().Backup(*arena);
}

void CVideoView::FitVideo(int cx, int cy)
{
    CVideoViewHost* host = CVideoViewHost::Instance();
    // Without a graph or a camera nothing is fitted and the video window keeps its last geometry.
    if (!host || !host->HasGraph() || !host->HasCamera() || !m_video)
        return;
    // The editor's fit comes first because the video window takes its size from the result; the
    // overlay follows the window's size and so is resized after setGeometry.
    m_editor.FitVideo(cx, cy);
    m_video->setGeometry(0, 0, m_editor.GetVideoWidth(), m_editor.GetVideoHeight());
    m_video->update();
    host->ResizeOverlay();
    m_editor.UpdateScale();
}

void CVideoView::GetArenaOutlineColor(int& r, int& g, int& b) const
{
    // Set beforehand, so that a caller gets black instead of untouched variables when there is no
    // arena.
    r = g = b = 0;
    if (VDX_ArenaSurf* a = m_editor.GetArena())
        a->GetOutlineColor(r, g, b);
}

void CVideoView::SetArenaOutlineColor(int r, int g, int b)
{
    if (VDX_ArenaSurf* a = m_editor.GetArena())
        a->SetOutlineColor(r, g, b);
}

void CVideoView::GetArenaFillColor(int& r, int& g, int& b) const
{
    r = g = b = 0;
    if (VDX_ArenaSurf* a = m_editor.GetArena())
        a->GetFillColor(r, g, b);
}

void CVideoView::SetArenaFillColor(int r, int g, int b)
{
    if (VDX_ArenaSurf* a = m_editor.GetArena())
        a->SetFillColor(r, g, b);
}

int CVideoView::GetArenaTransparency() const
{
    VDX_ArenaSurf* a = m_editor.GetArena();
    return a ? a->GetTransparency() : 0;
}

void CVideoView::SetArenaTransparency(int alpha)
{
    // Values out of range are pulled to the nearest end: 300 becomes 255 and -5 becomes 0.
    if (VDX_ArenaSurf* a = m_editor.GetArena())
        a->SetTransparency(std::clamp(alpha, 0, 255));
}

// --- Host side for the editor ---

platform::TrackerFilter* CVideoView::Filter()
{
    CVideoViewHost* host = CVideoViewHost::Instance();
    return host ? host->GetFilter() : nullptr;
}

bool CVideoView::IsArmed() const
{
    CVideoViewHost* host = CVideoViewHost::Instance();
    return host && host->IsArmed();
}

bool CVideoView::IsRecording() const
{
    CVideoViewHost* host = CVideoViewHost::Instance();
    return host && host->IsRecording();
}

void CVideoView::SetEditCursor(EditCursor c)
{
    const Qt::CursorShape shape = ShapeOf(c);
    // Comparing first means that repeated calls with the same shape set nothing.
    if (cursor().shape() != shape)
        setCursor(shape);
    if (m_video && m_video->cursor().shape() != shape)
        m_video->setCursor(shape);
}

bool CVideoView::BeginOverlay(OverlayCanvas& canvas)
{
    CVideoViewHost* host = CVideoViewHost::Instance();
    QImage* overlay = host ? host->GetOverlay() : nullptr;
    // The canvas is written as 32-bit pixels, so an image in another format is refused. On false
    // the canvas is left untouched and EndOverlay has nothing to push.
    if (!overlay || overlay->isNull() || overlay->format() != QImage::Format_ARGB32)
        return false;
    canvas.bits = reinterpret_cast<uint32_t*>(overlay->bits());
    // The pitch counts bytes, not pixels: an overlay 640 wide has 2560 bytes to a row.
    canvas.pitch = int(overlay->bytesPerLine());
    canvas.width = overlay->width();
    canvas.height = overlay->height();
    m_lockedOverlay = overlay;
    return true;
}

void CVideoView::EndOverlay()
{
    m_lockedOverlay = nullptr;
    if (CVideoViewHost* host = CVideoViewHost::Instance())
        host->PushOverlay();
}

void CVideoView::RefreshArenaItems()
{
    if (CVideoViewHost* host = CVideoViewHost::Instance())
        host->RefreshArenaItems();
}

bool CVideoView::IsArenaItemSelected() const
{
    CVideoViewHost* host = CVideoViewHost::Instance();
    return host && host->IsArenaItemSelected();
}

// --- Events ---

void CVideoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void CVideoView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FitVideo(width(), height());
}

void CVideoView::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (m_picking) {
        // Accepting on the press ends the pick at once, so the release that follows reaches the
        // editor as an ordinary OnLButtonUp.
        if (e->button() == Qt::LeftButton)
            EndColorPick(true);
        return;
    }
    if (e->button() == Qt::LeftButton)
        m_editor.OnLButtonDown(p.x(), p.y());
    // The view's presses, drags and releases stay with it: passed up, a drag that draws a
    // zone would pull the video pane out of the frame.
    e->accept();
}

void CVideoView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (m_picking) {
        SamplePickColor(p);
        return;
    }
    m_editor.OnMouseMove(p.x(), p.y());
    e->accept();
}

void CVideoView::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (m_picking) {
        // Cancelling waits for the release. Had the press ended the pick, this release would go on
        // to the editor and could bring up the context menu.
        if (e->button() == Qt::RightButton)
            EndColorPick(false);
        return;
    }
    if (e->button() == Qt::LeftButton) {
        m_editor.OnLButtonUp(p.x(), p.y());
    } else if (e->button() == Qt::RightButton) {
        // The polygon logic first: the release that closes a polygon brings no menu.
        m_editor.OnRButtonUp(p.x(), p.y());
        if (m_editor.TakeContextMenuRequest())
            RunContextMenu(e->globalPosition().toPoint());
    }
    e->accept();
}

void CVideoView::keyReleaseEvent(QKeyEvent* e)
{
    // X11 repeats releases with a held key; the deletion happens once.
    if (e->key() == Qt::Key_Delete && !e->isAutoRepeat() && !m_picking) {
        m_editor.OnDeleteKey();
        e->accept();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

QMenu* CVideoView::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("videoContextMenu"));
    QAction* del = menu->addAction(QStringLiteral("Delete Arena"));
    del->setData(ID_VIDEO_DELETE_ARENA);
    del->setEnabled(m_editor.CanDeleteArena());
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear Trajectory"));
    clear->setData(ID_VIDEO_CLEAR_TRAJECTORY);
    clear->setEnabled(m_editor.CanClearTrajectory());
    return menu;
}

void CVideoView::RunContextMenu(const QPoint& globalPos)
{
    QMenu* menu = BuildContextMenu();
    QAction* chosen = m_menuRunner ? m_menuRunner(*menu, globalPos) : nullptr;
    // A dismissed menu, a missing runner and a disabled entry all give 0, which matches neither
    // command.
    const int id = chosen && chosen->isEnabled() ? chosen->data().toInt() : 0;
    menu->deleteLater();
    // The click that closed the menu must not act on the zones; either command clears this.
    m_editor.ContextMenuClosed();
    if (id == ID_VIDEO_DELETE_ARENA)
        m_editor.OnDeleteArenaCommand();
    else if (id == ID_VIDEO_CLEAR_TRAJECTORY)
        m_editor.OnClearTrajectoryCommand();
}

// --- Colour picking ---

bool CVideoView::BeginColorPick(ColorSample onSample, ColorPickEnd onEnd)
{
    // A second request is refused before anything is stored, so the running pick keeps its own
    // callbacks.
    if (m_picking)
        return false;
    m_picking = true;
    m_pickSample = std::move(onSample);
    m_pickEnd = std::move(onEnd);
    // The grab also brings moves from outside the view, which SamplePickColor needs to pull the
    // cursor back.
    grabMouse(Qt::CrossCursor);
    setCursor(Qt::CrossCursor);
    m_editor.HideOverlay();
    if (platform::TrackerFilter* f = Filter()) {
        platform::FilterLock lock(*f);
        // The position is put outside the frame before the mode goes on, so no pixel from an
        // earlier pick is left marked.
        f->SetPickerPosition(-1, -1);
        f->SetColorPickMode(true);
    }
    return true;
}

void CVideoView::EndColorPick(bool accepted)
{
    if (!m_picking)
        return;
    // Cleared first, so a nested call returns at once and onEnd cannot run twice.
    m_picking = false;
    if (platform::TrackerFilter* f = Filter()) {
        platform::FilterLock lock(*f);
        f->SetColorPickMode(false);
    }
    setCursor(Qt::ArrowCursor);
    releaseMouse();
    m_editor.RedrawOverlay();
    // The callback is taken out and both members are emptied before it runs. It may therefore
    // start a new pick, whose callbacks would otherwise be wiped here.
    ColorPickEnd end = std::move(m_pickEnd);
    m_pickSample = nullptr;
    m_pickEnd = nullptr;
    if (end)
        end(accepted);
}

void CVideoView::SamplePickColor(const QPoint& pos)
{
    const int left = 0, top = 0;
    const int w = m_editor.GetVideoWidth(), h = m_editor.GetVideoHeight();
    const int x = std::clamp(pos.x(), left, left + std::max(w, 0));
    const int y = std::clamp(pos.y(), top, top + std::max(h, 0));
    // The cursor is moved back to the edge, but sampling goes on with the clamped point without
    // waiting for another move.
    if (x != pos.x() || y != pos.y())
        QCursor::setPos(mapToGlobal(QPoint(x, y)));
    // An empty video rectangle has no pixels and would divide by zero below.
    if (w < 1 || h < 1)
        return;
    platform::TrackerFilter* f = Filter();
    if (!f)
        return;
    int frameW = m_editor.GetFrameWidth(), frameH = m_editor.GetFrameHeight();
    // When the editor has no frame size yet, the filter's format supplies it; without a format
    // there is no sample.
    if (frameW <= 0 || frameH <= 0) {
        const auto format = f->GetFrameFormat();
        if (!format)
            return;
        frameW = format->width;
        frameH = format->height;
    }
    // Scales from the window to the frame: with h 240 and frameH 480, y 60 gives row 120.
    // Multiplying in 64 bits before dividing keeps the precision and cannot overflow.
    const int row = int(int64_t(frameH) * (y - top) / h);
    const int col = int(int64_t(frameW) * (x - left) / w);
    // The clamp above includes the far edge, so x can equal w: with w 320 and frameW 640, x 320
    // gives column 640, one past the last, and nothing is reported.
    if (row < 0 || row >= frameH || col < 0 || col >= frameW)
        return;
    platform::Rgb c;
    {
        // The lock covers only the filter calls and is gone before the callback runs. Mind the
        // argument order: the position takes column then row, the colour row then column.
        platform::FilterLock lock(*f);
        f->SetPickerPosition(col, row);
        c = f->GetPixelColor(row, col);
    }
    if (m_pickSample)
        m_pickSample(c);
}
