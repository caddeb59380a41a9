/*
 * Keeps two copies of each zone alike: a surface in m_arena, in view pixels, for drawing and hit
 * tests, and the tracking filter's zone, in frame pixels. Both copies are addressed by the same
 * index, so zones must be added and removed on both sides in the same order. View pixels are frame
 * pixels times m_scaleX and m_scaleY, and a new scale has the surfaces rebuilt from the filter. A
 * left press chooses the kind of drag and sets its flags, moves apply it step by step, and the
 * release commits the geometry and restarts tracking.
 */
#include "capture/model/ZoneEditor.h"

#include "capture/model/CodedMessages.h"
#include "capture/model/TrackerReset.h"
#include "platform/MessageSink.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Floor for a half extent in view pixels, so a drag past the centre cannot leave it zero or
// negative: 3.2 and -7 both give 4, 10 stays 10.
float AtLeast4(float v) { return v <= 4.0f ? 4.0f : v; }

// A ratio the resize may divide by.
float UsableRatio(float r) { return std::isfinite(r) && r > 0.0f ? r : 1.0f; }

void WarnBox(const char* text)
{
    platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
}

// Every pixel transparent, row by row: the pitch may be wider than the picture.
void ClearCanvas(const OverlayCanvas& canvas)
{
    // The pitch counts bytes, hence the byte cast before the offset; four bytes are cleared per
    // pixel and any padding at the row's end is left alone.
    for (int y = 0; y < canvas.height; ++y)
        std::memset(reinterpret_cast<uint8_t*>(canvas.bits) + size_t(y) * size_t(canvas.pitch), 0,
                    size_t(canvas.width) * 4);
}

}  // namespace

// Handles run clockwise from the top left corner: 0 top left, 1 top, 2 top right, 3 right, 4
// bottom right, 5 bottom, 6 bottom left, 7 left. So n and n + 4 lie opposite each other and share
// a cursor; -1, no handle, gets the arrow. ResizeSelectedZone() relies on the same numbering.
EditCursor HandleCursor(int handle)
{
    switch (handle) {
    case 0:
    case 4:
        return EditCursor::SizeNWSE;
    case 1:
    case 5:
        return EditCursor::SizeNS;
    case 2:
    case 6:
        return EditCursor::SizeNESW;
    case 3:
    case 7:
        return EditCursor::SizeWE;
    default:
        return EditCursor::Arrow;
    }
}

void FitVideoSize(int mode, int cx, int cy, int& width, int& height)
{
    if (mode == 0) {
        width = cx;
        height = cy;
    } else if (mode == 1) {
        // The side that runs out first sets the size. A view of 400 by 600 is too tall and gives
        // 400 by 300; one of 1000 by 600 is limited by its height and gives 800 by 600.
        if (double(cy) > double(cx) * 0.75) {
            width = cx;
            height = TruncToInt(double(cx) * 0.75);
        } else {
            height = cy;
            width = TruncToInt(double(cy) * 1.3333333333333333);
        }
    }
}

CZoneEditor::CZoneEditor(IZoneEditorHost& host) : m_host(host) { }

// Callers take null to mean that no zone is chosen. With an arena present GetZone() is asked even
// for index -1, so it has to bear that index.
VDX_ZoneSurf* CZoneEditor::Selected() const { return m_arena ? m_arena->GetZone(m_selectedZone) : nullptr; }

// The cast gives null for no selection as well as for a circle, ellipse or rectangle, so one test
// covers both.
VDX_FreehandZoneSurf* CZoneEditor::SelectedFreehand() const
{
    return dynamic_cast<VDX_FreehandZoneSurf*>(Selected());
}

// The tools whose zone is sized by a single press and drag. Freehand is left out because it is
// entered click by click.
bool CZoneEditor::HasToolShape() const
{
    return m_tool == kToolCircle || m_tool == kToolRectangle || m_tool == kToolEllipse;
}

// Without a filter the count is 0, so the tests for a defined arena fail then too.
int CZoneEditor::ZoneCountInFilter()
{
    platform::TrackerFilter* f = m_host.Filter();
    return f ? f->GetZoneCount() : 0;
}

// Resets only the state of the editing. Surfaces, filter zones, the selection, arena mode and the
// two swallow flags stay as they are, and callers deal with those themselves.
void CZoneEditor::EndEntryAndDrags()
{
    m_polygonEntry = false;
    m_dragActive = false;
    m_moving = false;
    m_resizing = false;
    m_vertexDrag = false;
    m_draggedVertex = -1;
    m_activeHandle = -1;
    m_tool = kToolNone;
}

// --- Arena ---

void CZoneEditor::CreateArena()
{
    if (platform::TrackerFilter* f = m_host.Filter())
        f->CreateArena();
    NewArenaSurface();
}

// Assigning the new arena destroys the old one with its surfaces, so a pointer taken from
// GetArena() must not be kept across this call.
void CZoneEditor::NewArenaSurface()
{
    EndEntryAndDrags();
    m_arena = std::make_unique<VDX_ArenaSurf>();
    m_selectedZone = -1;
}

bool CZoneEditor::IsArenaDefined() { return m_arena && ZoneCountInFilter() > 0; }

void CZoneEditor::DeleteArena()
{
    // Done while the surfaces still exist, because it clears the selected flag on one of them.
    DeselectZone();
    // A polygon half entered or a drag under way would otherwise act on a zone that is gone.
    EndEntryAndDrags();
    if (!m_arena)
        return;
    // The arena object itself stays, only emptied, so RebuildZonesFromFilter() can add zones to it
    // right afterwards.
    m_arena->RemoveAllZones();
    m_selectedZone = -1;
    m_arena->RebuildPolygon();
    HideOverlay();
}

void CZoneEditor::DeselectZone()
{
    if (!m_arena || m_selectedZone < 0)
        return;
    // The flag lives on the surface, so it has to be cleared before m_selectedZone forgets which
    // surface that was.
    if (VDX_ZoneSurf* z = Selected())
        z->SetSelected(false);
    m_activeHandle = -1;
    m_selectedZone = -1;
    RedrawOverlay();
}

void CZoneEditor::LeaveEditing()
{
    DeselectZone();
    // During a polygon entry the entry and drag flags are kept, while the selection, the tool and
    // arena mode are dropped in either case.
    if (!m_polygonEntry)
        EndEntryAndDrags();
    m_tool = kToolNone;
    m_arenaMode = false;
}

// Returns -1, with the selection unchanged, when there is no arena or the shape is unknown. The
// filter is not told: the caller adds the matching filter zone or, in a rebuild, already has it. A
// freehand surface ignores centre and size and gets its points later.
int CZoneEditor::AddZoneSurface(int shape, float cx, float cy, float halfWidth, float halfHeight, float angle,
                                int attribute)
{
    if (!m_arena)
        return -1;
    std::unique_ptr<VDX_ZoneSurf> zone;
    switch (shape) {
    case kZoneCircle:
        zone = std::make_unique<VDX_CircleZoneSurf>(cx, cy, halfWidth, halfHeight, angle, attribute);
        break;
    case kZoneEllipse:
        zone = std::make_unique<VDX_EllipseZoneSurf>(cx, cy, halfWidth, halfHeight, angle, attribute);
        break;
    case kZoneRectangle:
        zone = std::make_unique<VDX_RectangleZoneSurf>(cx, cy, halfWidth, halfHeight, angle, attribute);
        break;
    case kZoneFreehand:
        zone = std::make_unique<VDX_FreehandZoneSurf>(angle, attribute);
        break;
    default:
        return -1;
    }
    m_selectedZone = m_arena->AddZone(std::move(zone));
    return m_selectedZone;
}

// Throws the surfaces away and makes them again from the filter, which holds the zones
// independently of the view's size. The user's selection is lost on the way.
void CZoneEditor::RebuildZonesFromFilter()
{
    DeleteArena();
    platform::TrackerFilter* f = m_host.Filter();
    if (!f || !m_arena)
        return;
    const int count = f->GetZoneCount();
    const int first = m_arena->GetZoneCount();
    for (int i = 0; i < count; ++i) {
        const int shape = f->GetZoneShape(i);
        const int attribute = f->GetZoneAttribute(i);
        if (shape == kZoneCircle || shape == kZoneEllipse || shape == kZoneRectangle) {
            const auto pos = f->GetZonePosition(i);
            const double angle = f->GetZoneAngle(i);
            const auto size = shape == kZoneCircle ? f->GetCircleSize(i)
                : shape == kZoneEllipse            ? f->GetEllipseSize(i)
                                                   : f->GetRectangleSize(i);
            // Frame to view pixels: with a scale of 1.25 a centre at 100 lands on 125. Half sizes
            // scale the same way, each by its own axis.
            AddZoneSurface(shape, float(pos[0]) * m_scaleX, float(pos[1]) * m_scaleY,
                           float(size[0]) * m_scaleX, float(size[1]) * m_scaleY, float(angle), attribute);
        } else if (shape == kZoneFreehand) {
            const int index = AddZoneSurface(kZoneFreehand, 0, 0, 0, 0, 0.0f, attribute);
            auto* s = dynamic_cast<VDX_FreehandZoneSurf*>(m_arena->GetZone(index));
            const int n = f->GetPolygonPointCount(i, 0);
            // A polygon without points keeps its empty surface, so the zones after it are not
            // shifted against the filter's indices.
            if (s && n > 0) {
                for (int j = 0; j < n; ++j) {
                    const auto p = f->GetPolygonPoint(i, 0, j);
                    s->AddPoint(float(p[0]) * m_scaleX, float(p[1]) * m_scaleY);
                }
                s->Close();
                s->Rebuild();
                m_arena->RebuildPolygon();
                f->ZonesChanged();
            }
        }
    }
    // Polygons were rebuilt above once their points were in, so only the other shapes are rebuilt
    // here. Each surface loses its selected flag, to agree with the selection being reset below.
    for (int k = first; k < m_arena->GetZoneCount(); ++k) {
        VDX_ZoneSurf* z = m_arena->GetZone(k);
        if (z->GetShape() != kZoneFreehand) {
            z->Rebuild();
            m_arena->RebuildPolygon();
        }
        z->SetSelected(false);
    }
    m_activeHandle = -1;
    // Adding made the last zone the selected one; nobody chose it.
    m_selectedZone = -1;
    RedrawOverlay();
}

void CZoneEditor::RedrawOverlay()
{
    OverlayCanvas canvas;
    // EndOverlay() is owed only after a successful BeginOverlay(), so this return must come before
    // any drawing.
    if (!m_host.BeginOverlay(canvas))
        return;
    ClearCanvas(canvas);
    // With nothing to draw, the cleared canvas is still handed on below, which is what removes the
    // previous drawing.
    if (m_arena && (m_arena->GetOutline() || m_arena->GetFill())) {
        // In arena mode the surfaces are drawn whatever the filter holds; outside it they show
        // only while the filter has a zone.
        if (m_arenaMode) {
            if (m_tool == kToolFreehand)
                m_arena->DrawWhileEntering(canvas, m_polygonEntry);
            else
                m_arena->Draw(canvas);
        } else if (ZoneCountInFilter() > 0) {
            if (m_vertexDrag)
                m_arena->DrawWithVertex(canvas, m_selectedZone, m_draggedVertex);
            else
                m_arena->Draw(canvas);
        }
    }
    m_host.EndOverlay();
}

void CZoneEditor::HideOverlay()
{
    OverlayCanvas canvas;
    if (!m_host.BeginOverlay(canvas))
        return;
    ClearCanvas(canvas);
    m_host.EndOverlay();
}

void CZoneEditor::ReinitTracking()
{
    // The leading colons reach the free function of the same name; without them the call would
    // find this method, which takes no argument.
    if (platform::TrackerFilter* f = m_host.Filter())
        ::ReinitTracking(*f);
}

void CZoneEditor::DeleteSelectedZone()
{
    platform::TrackerFilter* f = m_host.Filter();
    if (!m_arena || !f || f->GetZoneCount() <= 0 || !Selected())
        return;
    // Deleting the zone being entered or dragged ends that too.
    const bool wasEntering = m_polygonEntry;
    m_dragActive = m_moving = m_resizing = m_vertexDrag = false;
    m_draggedVertex = -1;
    m_polygonEntry = false;
    // The tool is dropped only with an entry that was under way; otherwise the chosen tool stays
    // ready for the next shape.
    if (wasEntering)
        m_tool = kToolNone;
    // Surface and filter zone are removed by the same index, so m_selectedZone may be reset only
    // after both are gone.
    m_arena->RemoveZone(m_selectedZone);
    {
        // The deletion and the tracker's reset share one lock, so nobody else taking it sees the
        // one without the other. The block releases it before the redraw.
        platform::FilterLock lock(*f);
        f->DeleteZone(m_selectedZone);
        InitModeTracker(*f);
    }
    m_selectedZone = -1;
    m_activeHandle = -1;
    RedrawOverlay();
    LogCaptureCode(kTagVideoView, __LINE__, "C157", "%s", FindCaptureMessageCode("C157")->logText);
}

// --- Fit and scale ---

void CZoneEditor::FitVideo(int cx, int cy)
{
    // The size members are passed by reference, so a mode that sets nothing keeps the old size.
    // The scales still belong to the old size until UpdateScale() runs.
    FitVideoSize(m_videoSizeMode, cx, cy, m_videoWidth, m_videoHeight);
}

// A 640 by 480 frame shown at 800 by 600 gives a scale of 1.25 both ways. With no filter, no
// format or an empty frame the scale is 1, which avoids a division by zero and treats view pixels
// as frame pixels.
void CZoneEditor::UpdateScale()
{
    platform::TrackerFilter* f = m_host.Filter();
    const std::optional<platform::FrameFormat> format = f ? f->GetFrameFormat() : std::nullopt;
    if (format && format->width > 0 && format->height > 0) {
        m_frameWidth = format->width;
        m_frameHeight = format->height;
        m_scaleX = float(m_videoWidth) / float(format->width);
        m_scaleY = float(m_videoHeight) / float(format->height);
    } else {
        m_frameWidth = m_frameHeight = 0;
        m_scaleX = m_scaleY = 1.0f;
    }
    // A half-entered polygon is not closed under the user's hands by a resize.
    if (IsArenaDefined() && !m_polygonEntry)
        RebuildZonesFromFilter();
}

// --- Mouse ---

void CZoneEditor::OnLButtonDown(int x, int y)
{
    // Stored before any branch, since moves and resizes measure the pointer's travel from here.
    m_lastX = x;
    m_lastY = y;
    if (m_arenaMode) {
        // Arena mode entered while armed stays on when the equipment starts a recording; the
        // arena the recording is tracked in does not change under it.
        if (!m_arena || m_host.IsRecording())
            return;
        if (HasToolShape())
            BeginShape(x, y);
        else if (m_tool == kToolFreehand) {
            // The first click creates the polygon and each later one fixes a corner.
            if (m_polygonEntry)
                AddPolygonVertex(x, y);
            else
                BeginShape(x, y);
        }
        return;
    }
    if (!m_arena || ZoneCountInFilter() <= 0 || m_host.IsRecording() || m_host.IsArmed())
        return;
    // OnLButtonUp() clears both flags, so finding one set means the release never arrived. This
    // press ends the old drag instead of starting another, and its own release clears the flags.
    if (m_moving || m_resizing)
        CommitSelectedZone();
    else if (m_swallowLeftPress)
        m_swallowLeftPress = false;
    else
        PressOnZones(x, y);
}

void CZoneEditor::BeginShape(int x, int y)
{
    platform::TrackerFilter* f = m_host.Filter();
    // Drawing starts only in an empty arena; a press with a tool changes nothing while a zone
    // exists.
    if (!m_arena || !f || m_arena->GetZoneCount() > 0)
        return;
    const float px = float(x), py = float(y);
    const double fx = double(px / m_scaleX), fy = double(py / m_scaleY);
    if (HasToolShape()) {
        if (m_tool == kToolCircle) {
            // Both copies start with a half size of 4, each in its own pixels. The first resize of
            // the drag writes the scaled size to the filter.
            AddZoneSurface(kZoneCircle, px, py, 4, 4, 0, kClipUnion);
            f->AddCircleZone(fx, fy, 4, 4, 0, kClipUnion);
        } else if (m_tool == kToolRectangle) {
            AddZoneSurface(kZoneRectangle, px, py, 4, 4, 0, kClipUnion);
            f->AddRectangleZone(fx, fy, 4, 4, 0, kClipUnion);
        } else {
            AddZoneSurface(kZoneEllipse, px, py, 4, 4, 0, kClipUnion);
            f->AddEllipseZone(fx, fy, 4, 4, 0, kClipUnion);
        }
        RedrawOverlay();
    } else if (m_tool == kToolFreehand) {
        AddZoneSurface(kZoneFreehand, 0, 0, 0, 0, 0, kClipUnion);
        f->AddFreehandZone(0.0, kClipUnion);
        VDX_FreehandZoneSurf* s = SelectedFreehand();
        // The point goes in twice: the first is the fixed corner, the second a loose end that
        // follows the pointer until the next click fixes it. The filter gets the same two points,
        // so the point indices agree.
        s->AddPoint(px, py);
        s->AddPoint(px, py);
        f->AddZonePoint(m_selectedZone, fx, fy);
        f->AddZonePoint(m_selectedZone, fx, fy);
        m_lastX = x;
        m_lastY = y;
        m_polygonEntry = true;
    } else {
        return;
    }
    // For a circle, rectangle or ellipse the moves that follow now resize the new zone. For a
    // polygon this only lasts until the release, as the loose end follows the pointer while no
    // drag is active.
    m_dragActive = true;
}

void CZoneEditor::PressOnZones(int x, int y)
{
    if (!m_arena)
        return;
    // The tests run in order of precedence: a vertex of the selected zone, an outline, a zone's
    // inside, a resize handle, and last empty ground, which deselects.
    const int vertex = m_arena->FindVertexHit(float(x), float(y), m_selectedZone);
    m_draggedVertex = vertex;
    if (vertex >= 0) {
        m_lastX = x;
        m_lastY = y;
        m_dragActive = true;
        m_vertexDrag = true;
        m_moving = m_resizing = false;
        // The commit redraws, and the redraw chooses the vertex view by m_vertexDrag and
        // m_draggedVertex, so both are set before it.
        CommitSelectedZone();
        return;
    }
    int k = -1;
    const bool onOutline = m_arena->FindOutlineHit(x, y, k);
    if (onOutline || m_arena->FindZoneAt(float(x), float(y), k)) {
        m_arena->SetHighlighted(k);
        m_selectedZone = k;
        m_dragActive = true;
        // A press on the outline only selects the zone; a press inside also starts a move.
        m_moving = !onOutline;
        m_resizing = false;
        m_lastX = x;
        m_lastY = y;
        m_arena->GetZone(k)->SetSelected(true);
        RedrawOverlay();
        return;
    }
    const int handle = m_arena->FindHandleHit(x, y, m_selectedZone);
    m_activeHandle = handle;
    if (handle >= 0) {
        m_resizing = m_selectedZone >= 0;
        m_dragActive = true;
        m_moving = false;
        m_lastX = x;
        m_lastY = y;
        m_host.SetEditCursor(HandleCursor(handle));
        return;
    }
    m_selectedZone = -1;
    m_arena->DeselectAll();
    RedrawOverlay();
}

void CZoneEditor::ClampToPicture(int& x, int& y) const
{
    // Valid positions end at width - 1: in a width of 640, 700 becomes 639 and -5 becomes 0. A
    // size of zero is skipped because std::clamp must not get an upper bound below the lower one.
    if (m_videoWidth > 0)
        x = std::clamp(x, 0, m_videoWidth - 1);
    if (m_videoHeight > 0)
        y = std::clamp(y, 0, m_videoHeight - 1);
}

void CZoneEditor::OnMouseMove(int x, int y)
{
    // A move stops at the picture's edges, as a resize does: the point that holds the zone stays
    // on the picture, so a zone is never dropped wholly outside it (tracking would find nothing
    // there), and what the pointer did outside is not made up when it comes back.
    if (m_dragActive && m_moving && !HasToolShape())
        ClampToPicture(x, y);
    if (m_arena && (m_arenaMode || IsArenaDefined())) {
        if (m_tool != kToolNone)
            m_host.SetEditCursor(EditCursor::Cross);
        if (m_arena->GetZoneCount() >= 1) {
            if (m_dragActive) {
                if (HasToolShape())
                    ResizeSelectedZone(x, y);
                else if (m_selectedZone >= 0) {
                    if (m_moving) {
                        m_host.SetEditCursor(EditCursor::SizeAll);
                        MoveSelectedZone(x, y);
                    } else if (m_vertexDrag) {
                        DragVertex(x, y);
                    } else if (m_resizing) {
                        m_host.SetEditCursor(HandleCursor(m_activeHandle));
                        ResizeSelectedZone(x, y);
                    }
                }
            } else {
                // With no drag active a move changes only the cursor or the loose end of a
                // polygon.
                const int handle = m_arena->FindHandleHit(x, y, m_selectedZone);
                VDX_FreehandZoneSurf* s = SelectedFreehand();
                if (handle >= 0) {
                    m_host.SetEditCursor(HandleCursor(handle));
                } else if (m_tool == kToolFreehand && m_polygonEntry && s && !s->Points().empty()) {
                    // Only the surface follows the pointer; the filter's copy of this point waits
                    // for AddPolygonVertex().
                    s->Points().back() = ZonePoint {float(x), float(y)};
                    RedrawOverlay();
                } else {
                    m_host.SetEditCursor(EditCursor::Arrow);
                }
            }
        }
    }
    // Stored last because the handlers above measure from the previous position. For a zone move
    // these are the clamped coordinates, so travel outside the picture is not counted.
    m_lastX = x;
    m_lastY = y;
}

void CZoneEditor::OnLButtonUp(int x, int y)
{
    if (!m_dragActive)
        return;
    // A press on an outline or a polygon click starts a drag of no particular kind; it matches no
    // branch, so its flags are cleared without restarting the tracking.
    if (m_vertexDrag) {
        DropVertex(x, y);
        ReinitTracking();
    } else if (HasToolShape()) {
        m_host.SetEditCursor(EditCursor::Arrow);
        m_tool = kToolNone;
        FinishShape();
        m_host.RefreshArenaItems();
        LogCaptureCode(kTagVideoView, __LINE__, "C156", "%s", FindCaptureMessageCode("C156")->logText);
        ReinitTracking();
    } else if (m_moving || m_resizing) {
        m_host.SetEditCursor(EditCursor::Arrow);
        CommitSelectedZone();
        ReinitTracking();
    }
    m_activeHandle = -1;
    m_draggedVertex = -1;
    m_dragActive = m_moving = m_resizing = m_vertexDrag = false;
}

void CZoneEditor::OnRButtonUp(int, int)
{
    if (m_tool != kToolFreehand || !m_polygonEntry)
        return;
    VDX_FreehandZoneSurf* s = SelectedFreehand();
    if (!s) {
        EndEntryAndDrags();
        return;
    }
    const CaptureMessageCode* c909 = FindCaptureMessageCode("C909");
    const CaptureMessageCode* c910 = FindCaptureMessageCode("C910");
    // The count includes the loose end, so 4 points mean 3 fixed corners: the first click stores 2
    // points and each further one adds 1. After this warning or the next the entry stays open and
    // the user can go on.
    if (s->Points().size() < 4) {
        WarnBox(c909->boxText);
        return;
    }
    if (s->ClosingWouldCross()) {
        WarnBox(c910->boxText);
        return;
    }
    ClosePolygonEntry();
    RedrawOverlay();
    ReinitTracking();
    m_host.RefreshArenaItems();
    m_dragActive = false;
    // The same right click would otherwise open the context menu on the polygon it has just
    // closed.
    m_swallowContextMenu = true;
    m_arenaMode = false;
}

void CZoneEditor::OnDeleteKey()
{
    // A zone chosen while armed stays chosen when the equipment starts a recording.
    if (m_host.IsRecording())
        return;
    DeleteSelectedZone();
    m_host.RefreshArenaItems();
    // With arena mode back on, the next press with a tool draws a new shape instead of looking for
    // a zone to select.
    if (m_host.IsArenaItemSelected())
        m_arenaMode = true;
}

// --- Context menu ---

bool CZoneEditor::TakeContextMenuRequest()
{
    // The flag holds back one request only. While a polygon is being entered the right button
    // belongs to the entry, so no menu opens then either.
    if (m_swallowContextMenu) {
        m_swallowContextMenu = false;
        return false;
    }
    return !m_polygonEntry;
}

bool CZoneEditor::CanDeleteArena() const
{
    return m_arena && m_selectedZone >= 0 && !(m_host.IsArmed() && m_host.IsRecording());
}

bool CZoneEditor::CanClearTrajectory()
{
    platform::TrackerFilter* f = m_host.Filter();
    if (!f)
        return false;
    (void)f->GetShowWholeTrack();
    return f->GetShowTrack() && f->GetTrackerMode() != 0;
}

void CZoneEditor::OnDeleteArenaCommand()
{
    DeleteSelectedZone();
    m_host.RefreshArenaItems();
    // A command was chosen, so no dismissing click is left to swallow; with the flag still set,
    // the next real press on a zone would be lost.
    m_swallowLeftPress = false;
    if (m_host.IsArenaItemSelected())
        m_arenaMode = true;
}

void CZoneEditor::OnClearTrajectoryCommand()
{
    if (platform::TrackerFilter* f = m_host.Filter()) {
        // All the resets happen under one lock, so no other holder of it meets a half-cleared
        // track.
        platform::FilterLock lock(*f);
        f->ResetTracking();
        f->ResetTrackHistory();
        f->ClearTrajectory1();
        f->ClearTrajectory2();
        f->ClearTrajectory3();
    }
    m_swallowLeftPress = false;
}

// --- Editing operations ---

void CZoneEditor::AddPolygonVertex(int x, int y)
{
    VDX_FreehandZoneSurf* s = SelectedFreehand();
    platform::TrackerFilter* f = m_host.Filter();
    if (!s || !f || s->Points().empty())
        return;
    // Checked before anything changes, so a refused click leaves both copies of the polygon as
    // they were.
    if (s->SegmentWouldCross(x, y)) {
        WarnBox(FindCaptureMessageCode("C910")->boxText2);
        m_lastX = x;
        m_lastY = y;
        return;
    }
    // The last point, n - 1, is the loose end. It is fixed at the click and a new loose end is
    // added on top: A, A clicked at B becomes A, B, B, and the filter takes the same two steps.
    const int n = int(s->Points().size());
    const float px = float(x), py = float(y);
    s->Points().back() = ZonePoint {px, py};
    f->SetZonePoint(m_selectedZone, n - 1, double(px / m_scaleX), double(py / m_scaleY));
    s->AddPoint(px, py);
    f->AddZonePoint(m_selectedZone, double(px / m_scaleX), double(py / m_scaleY));
    m_lastX = x;
    m_lastY = y;
}

void CZoneEditor::ClosePolygonEntry()
{
    // The entry ends even when the surface or the filter turns out to be missing below.
    m_polygonEntry = false;
    m_dragActive = false;
    m_tool = kToolNone;
    VDX_FreehandZoneSurf* s = SelectedFreehand();
    platform::TrackerFilter* f = m_host.Filter();
    if (!s || !f || s->Points().empty())
        return;
    // The last point is the loose end and no corner: A, B, C, P closes as A, B, C.
    s->Points().pop_back();
    s->Close();
    f->FinishPolygon(m_selectedZone);
    s->Rebuild();
    f->UpdateZone(m_selectedZone);
    m_arena->RebuildPolygon();
    f->ZonesChanged();
    m_activeHandle = -1;
    m_arena->DeselectAll();
    s->SetSelected(true);
}

void CZoneEditor::FinishShape()
{
    VDX_ZoneSurf* z = Selected();
    if (!z)
        return;
    // An unfinished polygon is only redrawn; it is completed by ClosePolygonEntry().
    if (!m_polygonEntry) {
        m_arena->DeselectAll();
        z->SetSelected(true);
        z->Rebuild();
        if (platform::TrackerFilter* f = m_host.Filter()) {
            f->UpdateZone(m_selectedZone);
            m_arena->RebuildPolygon();
            f->ZonesChanged();
        } else {
            m_arena->RebuildPolygon();
        }
        m_activeHandle = -1;
        m_arenaMode = false;
    }
    RedrawOverlay();
}

// Brings both copies to their final geometry: first the zone on each side, then the arena's
// combined polygon, then the filter's notice that its zones changed. It neither clears the drag
// flags nor restarts the tracking; OnLButtonUp() does both.
void CZoneEditor::CommitSelectedZone()
{
    VDX_ZoneSurf* z = Selected();
    if (!z)
        return;
    z->SetSelected(true);
    z->Rebuild();
    platform::TrackerFilter* f = m_host.Filter();
    if (f)
        f->UpdateZone(m_selectedZone);
    m_arena->RebuildPolygon();
    if (f)
        f->ZonesChanged();
    m_activeHandle = -1;
    m_arenaMode = false;
    RedrawOverlay();
}

void CZoneEditor::MoveSelectedZone(int x, int y)
{
    // OnMouseMove() has clamped already, but this method is public and keeps the rule for direct
    // calls too.
    ClampToPicture(x, y);
    VDX_ZoneSurf* z = Selected();
    if (!z)
        return;
    float cx, cy;
    z->GetCenter(cx, cy);
    // The centre moves by the pointer's travel, so the zone does not jump to the pointer: with the
    // centre at 200, a move from 210 to 215 puts it at 205.
    cx += float(x - m_lastX);
    cy += float(y - m_lastY);
    z->SetCenter(cx, cy);
    z->Rebuild();
    m_lastX = x;
    m_lastY = y;
    if (platform::TrackerFilter* f = m_host.Filter())
        f->MoveZone(m_selectedZone, double(cx / m_scaleX), double(cy / m_scaleY));
    RedrawOverlay();
}

void CZoneEditor::DragVertex(int x, int y)
{
    VDX_ZoneSurf* z = Selected();
    if (!z || m_draggedVertex < 0)
        return;
    // Only a preview on the surface; the filter's point stays where it was until DropVertex().
    z->SetOutlineVertex(m_draggedVertex, double(x), double(y));
    RedrawOverlay();
}

void CZoneEditor::DropVertex(int x, int y)
{
    m_dragActive = false;
    VDX_FreehandZoneSurf* s = SelectedFreehand();
    platform::TrackerFilter* f = m_host.Filter();
    if (s && m_draggedVertex >= 0) {
        s->MoveVertex(x, y, m_draggedVertex);
        // The filter is given whole frame pixels: at a scale of 1.25, view position 101 is 80.8
        // and is stored as 80.
        if (f)
            f->MoveZonePoint(m_selectedZone, m_draggedVertex, TruncToInt(double(float(x) / m_scaleX)),
                             TruncToInt(double(float(y) / m_scaleY)));
        s->Rebuild();
        if (f)
            f->UpdateZone(m_selectedZone);
        m_arena->RebuildPolygon();
        if (f)
            f->ZonesChanged();
    }
    m_vertexDrag = false;
    m_draggedVertex = -1;
    RedrawOverlay();
}

void CZoneEditor::ResizeSelectedZone(int x, int y)
{
    // Positions outside the picture are ignored, so the zone keeps the size of the last step
    // inside it.
    if (x < 0 || x >= m_videoWidth || y < 0 || y >= m_videoHeight)
        return;
    VDX_ZoneSurf* z = Selected();
    if (!z)
        return;
    const bool circle = z->GetShape() == kZoneCircle;
    float cx, cy;
    z->GetCenter(cx, cy);
    float a = z->GetHalfWidth(), b = z->GetHalfHeight();
    // The height to width ratio is read before the step changes anything, and 1 stands in for an
    // unusable one. The unchecked cast requires every surface with shape kZoneCircle to be a
    // VDX_EllipseZoneSurf.
    const float r =
        circle ? UsableRatio(static_cast<VDX_EllipseZoneSurf*>(z)->GetAspect()) : UsableRatio(b / a);
    const float dx = float(x - m_lastX), dy = float(y - m_lastY);
    switch (m_activeHandle) {
    // No handle: a new shape is being drawn. The centre takes half the travel and the half size is
    // its distance to the pointer, so the starting corner stays put: pressed at 100 and dragged to
    // 120, the centre is 110 and the half width 10. A circle takes its size from the horizontal
    // distance alone.
    case -1:
        cx += dx / 2;
        cy += dy / 2;
        a = AtLeast4(std::fabs(cx - float(x)));
        b = circle ? a : AtLeast4(std::fabs(cy - float(y)));
        break;
    // At a corner only the horizontal travel counts, and the height follows by the ratio. For
    // handle 0 with half sizes 40 and 20, a dx of -10 gives 45 and 22.5 and moves the centre by -5
    // and -2.5, so the opposite corner stays in place.
    case 0:
    case 6:
        cx += dx / 2;
        a -= dx / 2;
        cy += m_activeHandle == 0 ? r * dx / 2 : -(r * dx / 2);
        a = AtLeast4(a);
        b = r * a;
        break;
    case 2:
    case 4:
        cx += dx / 2;
        a += dx / 2;
        cy += m_activeHandle == 2 ? -(r * dx / 2) : r * dx / 2;
        a = AtLeast4(a);
        b = r * a;
        break;
    // Centre and half width each take half the travel, which holds the opposite edge: a zone from
    // 50 to 150 dragged by 10 runs from 50 to 160. A circle also changes its height, with the top
    // edge held.
    case 3:
        cx += dx / 2;
        a = AtLeast4(a + dx / 2);
        if (circle) {
            cy += r * dx / 2;
            b = r * a;
        }
        break;
    case 7:
        cx += dx / 2;
        a = AtLeast4(a - dx / 2);
        if (circle) {
            cy -= r * dx / 2;
            b = r * a;
        }
        break;
    case 1:
    // Here the vertical travel leads. For a circle the half height is therefore floored first and
    // the half width derived from it: with a ratio of 0.8, a half height of 3 becomes 4 and the
    // half width 5.
    case 5: {
        const float half = dy / 2;
        cy += half;
        b = m_activeHandle == 1 ? b - half : b + half;
        if (circle) {
            cx += m_activeHandle == 1 ? -(r * half) : r * half;
            if (b > 4.0f) {
                a = b / r;
            } else {
                b = 4.0f;
                a = 4.0f / r;
            }
        } else {
            b = AtLeast4(b);
        }
        break;
    }
    default:
        return;
    }
    z->SetCenter(cx, cy);
    z->SetHalfWidth(a);
    z->SetHalfHeight(b);
    z->Rebuild();
    // The filter receives the whole new geometry and not the step, so rounding differences between
    // the two copies do not add up over a long drag.
    if (platform::TrackerFilter* f = m_host.Filter()) {
        const double fcx = double(cx / m_scaleX), fcy = double(cy / m_scaleY);
        const double fa = double(a / m_scaleX), fb = double(b / m_scaleY);
        switch (z->GetShape()) {
        case kZoneCircle:
            f->ResizeCircleZone(m_selectedZone, fcx, fcy, fa, fb);
            break;
        case kZoneRectangle:
            f->ResizeRectangleZone(m_selectedZone, fcx, fcy, fa, fb);
            break;
        case kZoneEllipse:
            f->ResizeEllipseZone(m_selectedZone, fcx, fcy, fa, fb);
            break;
        default:
            f->ResizeFreehandZone(m_selectedZone, fcx, fcy, fa, fb);
            break;
        }
    }
    RedrawOverlay();
}
