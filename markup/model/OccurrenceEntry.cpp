// Entering occurrences by key, button, click and dialog; the pending occurrence that pairs
// an interval's start and end or waits for a value; the searches of Find Forward and Back.

#include "framework/base/VirtualKeys.h"
#include "markup/model/MediaKeys.h"
#include "markup/model/OccurrenceDialogs.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

#include "framework/base/ZentLog.h"
#include "platform/MessageSink.h"

#include <algorithm>

namespace {

// The installer keeps the object alive for as long as this pointer names it; nothing here deletes
// it.
IOccurrenceDialogs* g_dialogs = nullptr;

void EnsureFramePaneActive()
{
    if (IMarkupFrame* frame = GetMarkupFrame())
        frame->EnsureActivePane();
}

// False also when there is no frame, so a true result proves that GetMarkupFrame() returned one.
bool PlaybackRuns()
{
    const IMarkupFrame* frame = GetMarkupFrame();
    return frame && frame->IsPlaying();
}

// Pauses running playback for a dialog; true when it has to be resumed afterwards.
bool PauseForDialog()
{
    IMarkupFrame* frame = GetMarkupFrame();
    if (frame && frame->IsPlaying()) {
        frame->OnAnimatePause();
        return true;
    }
    return false;
}

// OnAnimatePause works as a toggle: the call that paused playback for the dialog also starts it
// again. It is made only while playback still stands, because if playback was restarted in the
// meantime a second toggle would stop it.
void ResumeAfterDialog(bool resume)
{
    IMarkupFrame* frame = GetMarkupFrame();
    if (resume && frame && !frame->IsPlaying())
        frame->OnAnimatePause();
}

// Binary search for the first time not before t, so s must be sorted. With times 100 and 200, t =
// 101 gives 1 and t = 201 gives 2, the size, which callers must rule out before indexing.
int FirstAtOrAfter(const std::vector<int64_t>& s, int64_t t)
{
    return static_cast<int>(std::lower_bound(s.begin(), s.end(), t) - s.begin());
}

// Inserts the dialog's values as an occurrence of the marker's type.
void InsertFromDialog(CVidarraDoc& doc, CMarker& marker, const OccurrenceDlgData& d)
{
    const int64_t t = doc.SecondsToTicks(d.start);
    // Each type reads only its own fields of d, and the end time counts for the three interval
    // types alone. Other types insert nothing; the dialog commands turn frame markers away before
    // they get here.
    switch (marker.GetType()) {
    case MT_TIME:
        marker.InsertTime(t, true);
        break;
    case MT_SCALAR:
        marker.InsertScalar(t, d.value);
        break;
    case MT_COORDINATES:
        marker.InsertCoordinates(t, d.x, d.y);
        break;
    case MT_INTERVAL:
    case MT_LEVEL_INTERVAL:
    case MT_ZONE_INTERVAL:
        marker.InsertInterval(t, doc.SecondsToTicks(d.end));
        break;
    default:
        break;
    }
}

}  // namespace

void SetOccurrenceDialogs(IOccurrenceDialogs* dialogs) { g_dialogs = dialogs; }

IOccurrenceDialogs& OccurrenceDialogs()
{
    // The base class answers every dialog as cancelled, so one static instance serves as the
    // fallback and callers can use the reference without a null test.
    static IOccurrenceDialogs cancelling;
    return g_dialogs ? *g_dialogs : cancelling;
}

// ---------------------------------------------------------------------------------------------
// Searches

int CVidarraDoc::FindIntervalAt(const CMarker* marker, int64_t t) const
{
    if (!marker || marker->m_startTimes.empty())
        return -1;
    // Intervals from data files may be left open: only closed ones count.
    const int closed = static_cast<int>(std::min(marker->m_startTimes.size(), marker->m_endTimes.size()));
    if (closed == 0)
        return -1;
    // The search covers all start times, so its result is limited to the closed intervals before
    // m_endTimes is indexed with it.
    int c = std::min(FindOccurrenceAtOrBefore(marker, t), closed - 1);
    // With at least one closed interval the answer is never -1: a time before the first interval
    // also yields index 0, so callers must compare the times themselves if they need t to lie
    // inside.
    if (c < 1)
        return 0;
    // Only the direct predecessor is checked. With intervals 0-10 and 5-30 and t = 7, c is 1, but
    // the first one ends at 10, after t, so 0 is returned.
    if (marker->m_endTimes[static_cast<size_t>(c) - 1] > t)
        return c - 1;  // an earlier interval still covering t wins
    return c;
}

// Moves the current time to the neighbouring occurrence, and the selection too if the marker is
// the selected one. With times 100 and 200, Find Forward at 100 searches from 101 and reaches 200.
// Find Back at 201 searches below 200 and reaches 100, passing over the occurrence one tick back.
void CVidarraDoc::FindNextOccurrence(CMarker* marker, bool backward)
{
    CVidarraApp* app = GetVidarraApp();
    if (!marker || !app || marker->m_startTimes.empty())
        return;
    const std::vector<int64_t>& S = marker->m_startTimes;
    const int n = static_cast<int>(S.size());
    const int64_t t = app->GetCurrentTime();
    // Backwards the tick just before t is skipped, so repeated Find Back passes an
    // occurrence the current time was set to.
    int i = backward ? FirstAtOrAfter(S, t - 1) - 1 : FirstAtOrAfter(S, t + 1);
    const IMarkupFrame* frame = GetMarkupFrame();
    // While looping, a search that runs off one end continues from the other: forwards from the
    // first occurrence at or after 0, backwards from the last one before the data end. The new
    // index can still be out of range when no occurrence lies there, hence the range check that
    // follows.
    if (frame && frame->IsLooping()) {
        if (i >= n)
            i = FirstAtOrAfter(S, 0);
        else if (i < 0)
            i = FirstAtOrAfter(S, GetDataEnd()) - 1;
    }
    if (i < 0 || i >= n)
        return;
    app->SetCurrentTime(S[static_cast<size_t>(i)]);
    if (marker == GetSelectedMarker())
        SelectOccurrence(i);
}

// ---------------------------------------------------------------------------------------------
// Entry

void CVidarraDoc::HandleMarkerInput(int mode, CMarker* marker, int64_t t)
{
    if (!marker)
        return;
    if (mode == IM_FIND) {
        FindNextOccurrence(marker, false);
        return;
    }
    if (mode != IM_INSERT)
        return;

    // The next Insert input clears the resume flag of an earlier entry.
    m_pendingResume = false;

    // Three kinds of entry follow. A time is complete with one input, an interval needs a second
    // input for its other end, and Scalar and Coordinates wait for a value that arrives through
    // CompletePendingScalar or CompletePendingCoordinates.
    const int type = marker->GetType();
    if (type == MT_TIME) {
        // The undo step is saved before the marker changes, here and in the other commands, so
        // that it holds the state to go back to.
        SaveUndoStep(UK_ADD_OCCURRENCE, marker);
        marker->InsertTime(t, true);
        BroadcastHint(HINT_OCCURRENCES_CHANGED);
        return;
    }

    if (IsIntervalMarkerType(type)) {
        // A pending Scalar or Coordinates entry is no interval: end it first.
        if (m_pendingMarker && m_pendingIndex < 0)
            CancelPendingOccurrence();
        // The pending interval is finished by the next input of any interval marker, not just its
        // own: p receives the end and the marker passed in is left alone.
        CMarker* p = m_pendingMarker;
        if (p) {
            const size_t k = static_cast<size_t>(m_pendingIndex);
            // Membership in the document is tested first, so a marker that has since been removed
            // is not dereferenced by the checks after it.
            const bool valid = GetMarkerIndex(p) >= 0 && IsIntervalMarkerType(p->GetType()) &&
                k < p->m_startTimes.size() && k < p->m_endTimes.size();
            if (!valid) {
                // The pending occurrence no longer exists: start afresh.
                CancelPendingOccurrence();
                p = nullptr;
            }
        }
        if (p) {
            const size_t k = static_cast<size_t>(m_pendingIndex);
            const int64_t s = m_pendingTime;
            // The two inputs may come in either order. With the first at 100 and the second at 60
            // the interval becomes 60-100, and since its start moved, the occurrences are sorted
            // again. No undo step is saved here, because the first input already saved one for the
            // whole entry.
            if (t < s) {
                p->m_startTimes[k] = t;
                p->m_endTimes[k] = s;
                p->SortOccurrences();
            } else {
                p->m_startTimes[k] = s;
                p->m_endTimes[k] = t;
            }
            BroadcastHint(HINT_OCCURRENCES_CHANGED);
            CancelPendingOccurrence();
            return;
        }
        SaveUndoStep(UK_ADD_OCCURRENCE, marker);
        // The interval starts with zero length, both ends at t, so it already exists in the marker
        // while its end is awaited. Playback goes on meanwhile, which is why the resume flag is
        // false.
        const int k = marker->InsertInterval(t, t);
        SetPendingOccurrence(marker, t, k, false);
        BroadcastHint(HINT_OCCURRENCES_CHANGED);
        return;
    }

    if (type == MT_SCALAR || type == MT_COORDINATES) {
        bool resume = false;
        if (PlaybackRuns()) {
            resume = true;
            // PlaybackRuns was true, so the frame exists.
            GetMarkupFrame()->OnAnimatePause();
        }
        // Index -1 means that nothing is inserted yet: only the marker and the time are remembered
        // until the value comes. The interval branch relies on this sign to tell the two kinds of
        // pending entry apart.
        SetPendingOccurrence(marker, t, -1, resume);
        BroadcastHint(type == MT_SCALAR ? HINT_BEGIN_SCALAR_ENTRY : HINT_BEGIN_COORD_ENTRY);
    }
    // Frame markers and markers of no type take no input.
}

void CVidarraDoc::InsertOccurrenceAt(CMarker* marker, int64_t t) { HandleMarkerInput(IM_INSERT, marker, t); }

// Fixed playback keys come first, then the keys assigned to markers. Only Return and Space end the
// handling at once; the other fixed keys do their work and still go through the marker lookup, so
// they return false unless a marker uses them too.
bool CVidarraDoc::HandleKey(int key)
{
    IMarkupFrame* frame = GetMarkupFrame();
    switch (key) {
    case VK_RETURN:
    case VK_SPACE:
        if (frame) {
            if (frame->IsAnimationStarted())
                frame->OnAnimatePause();
            else
                frame->OnAnimatePlay();
        }
        return true;
    // Ends the wait for a value or an interval end; it removes no occurrence itself.
    case VK_ESCAPE:
        if (m_pendingMarker)
            CancelPendingOccurrence();
        break;
    case VK_LEFT:
    case kVkMediaPrevTrack:
        if (frame)
            frame->OnStepBackward();
        break;
    case VK_RIGHT:
    case kVkMediaNextTrack:
        if (frame)
            frame->OnStepForward();
        break;
    case VK_UP:
    case VK_DOWN:
        if (frame) {
            // A speed change needs running playback: it is started if it was not, or taken out of
            // its pause, before the speed is altered.
            if (!frame->IsAnimationStarted())
                frame->OnAnimatePlay();
            else if (!frame->IsPlaying())
                frame->OnAnimatePause();
            if (key == VK_UP)
                frame->OnAnimateFaster();
            else
                frame->OnAnimateSlower();
        }
        break;
    case kVkMediaStop:
        if (frame && frame->IsPlaying())
            frame->OnAnimatePause();
        break;
    default:
        break;
    }
    CMarker* marker = FindMarkerByKey(key);
    if (!marker)
        return false;
    CVidarraApp* app = GetVidarraApp();
    if (!app)
        return false;
    // The keystroke mode decides whether the key inserts an occurrence at the current time or
    // finds the next one.
    HandleMarkerInput(app->GetKeystrokeMode(), marker, app->GetCurrentTime());
    return true;
}

// Moves the free end of the pending interval while the entry stays open; m_pendingTime is the
// fixed anchor. With the anchor at 100, moving to 60 gives 60-100 and then moving to 150 gives
// 100-150. It saves no undo step, since the input that began the interval did.
void CVidarraDoc::SetPendingIntervalEnd(int64_t t)
{
    CMarker* p = m_pendingMarker;
    if (!p || !IsIntervalMarkerType(p->GetType()))
        return;
    // An index of -1 becomes a huge unsigned value here and fails the range check, as does an
    // index that has gone stale.
    const size_t k = static_cast<size_t>(m_pendingIndex);
    if (k >= p->m_startTimes.size() || k >= p->m_endTimes.size())
        return;
    const int64_t s = m_pendingTime;
    if (t < s) {
        p->m_startTimes[k] = t;
        p->m_endTimes[k] = s;
        p->SortOccurrences();
        // The pending index follows the occurrence to its sorted place.
        const int moved = p->FindOccurrenceByTime(t);
        if (moved >= 0)
            m_pendingIndex = moved;
    } else {
        // Dragging back past the anchor and forward again restores the start.
        const int64_t oldStart = p->m_startTimes[k];
        p->m_startTimes[k] = s;
        p->m_endTimes[k] = t;
        if (oldStart != s) {
            p->SortOccurrences();
            const int moved = p->FindOccurrenceByTime(s);
            if (moved >= 0)
                m_pendingIndex = moved;
        }
    }
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
}

// Inserts the awaited value at the time remembered when entry began, not at the current time. The
// undo step is saved only now, so an abandoned entry leaves none behind. Cancelling comes last
// because it clears the pending time used by the insertion.
void CVidarraDoc::CompletePendingScalar(int16_t value)
{
    CMarker* p = m_pendingMarker;
    if (!p || p->GetType() != MT_SCALAR || GetMarkerIndex(p) < 0)
        return;
    SaveUndoStep(UK_ADD_OCCURRENCE, p);
    p->InsertScalar(m_pendingTime, value);
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
    CancelPendingOccurrence();
}

// Works as CompletePendingScalar does, with a pair of values; a pending marker of another type is
// left waiting.
void CVidarraDoc::CompletePendingCoordinates(int16_t x, int16_t y)
{
    CMarker* p = m_pendingMarker;
    if (!p || p->GetType() != MT_COORDINATES || GetMarkerIndex(p) < 0)
        return;
    SaveUndoStep(UK_ADD_OCCURRENCE, p);
    p->InsertCoordinates(m_pendingTime, x, y);
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
    CancelPendingOccurrence();
}

// Closes the pending state after both a completed and an abandoned entry. The resume flag is
// copied before the state is cleared, and playback restarts last, when views have been told that
// value entry is over.
void CVidarraDoc::CancelPendingOccurrence()
{
    const bool resume = m_pendingResume;
    BroadcastHint(HINT_END_VALUE_ENTRY);
    ClearPendingOccurrence();
    if (resume)
        if (IMarkupFrame* frame = GetMarkupFrame())
            frame->OnAnimatePause();
}

void CVidarraDoc::AddScalarOccurrence(CMarker* marker, int64_t t, int16_t value)
{
    if (!marker)
        return;
    // A direct click replaces an entry still waiting on the same marker; one pending on another
    // marker is kept.
    if (marker == m_pendingMarker)
        CancelPendingOccurrence();
    SaveUndoStep(UK_ADD_OCCURRENCE, marker);
    marker->InsertScalar(t, value);
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
    const IMarkupFrame* frame = GetMarkupFrame();
    CVidarraApp* app = GetVidarraApp();
    // Clicking frame after frame tracks a value through the video.
    if (frame && app && frame->IsAnimationStarted() && !frame->IsPlaying())
        app->StepFrames(app->m_clickAddAdv);
}

void CVidarraDoc::AddCoordinatesOccurrence(CMarker* marker, int64_t t, int16_t x, int16_t y)
{
    if (!marker)
        return;
    if (marker == m_pendingMarker)
        CancelPendingOccurrence();
    SaveUndoStep(UK_ADD_OCCURRENCE, marker);
    marker->InsertCoordinates(t, x, y);
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
    const IMarkupFrame* frame = GetMarkupFrame();
    CVidarraApp* app = GetVidarraApp();
    // Steps on only when playback was started and is now paused, so the next click meets a new
    // frame; running playback moves by itself.
    if (frame && app && frame->IsAnimationStarted() && !frame->IsPlaying())
        app->StepFrames(app->m_clickAddAdv);
}

// ---------------------------------------------------------------------------------------------
// Dialogs and deletion

void CVidarraDoc::AddOccurrenceByDialog(CMarker* marker)
{
    if (!marker)
        return;
    if (marker->GetType() == MT_FRAME) {
        platform::AppMessage("Frame Markers cannot be created.");
        return;
    }
    CVidarraApp* app = GetVidarraApp();
    const bool resume = PauseForDialog();
    OccurrenceDlgData data;
    data.start = data.end = app ? app->GetCurrentTimeSeconds() : 0.0;
    // The marker is looked up again after the dialog, as it may have left the document while the
    // dialog was open. A pending entry is cancelled only once the answer is accepted, so a
    // cancelled dialog leaves it as it was.
    if (OccurrenceDialogs().MarkerOccDialog(*this, *marker, false, data) && GetMarkerIndex(marker) >= 0) {
        if (marker == m_pendingMarker)
            CancelPendingOccurrence();
        SaveUndoStep(UK_ADD_OCCURRENCE, marker);
        ZENT_LOG("Creating new Occurrence of Marker '%s'", marker->m_name.c_str());
        InsertFromDialog(*this, *marker, data);
        BroadcastHint(HINT_OCCURRENCES_CHANGED);
    }
    ResumeAfterDialog(resume);
    EnsureFramePaneActive();
}

void CVidarraDoc::EditOccurrenceByDialog(CMarker* marker, int i)
{
    if (!marker)
        return;
    if (marker->GetType() == MT_FRAME) {
        platform::AppMessage("Frame Markers cannot be editted.");
        return;
    }
    if (i < 0 || i >= marker->GetOccurrenceCount())
        return;
    const size_t k = static_cast<size_t>(i);
    const bool resume = PauseForDialog();
    OccurrenceDlgData data;
    data.start = TicksToSeconds(marker->m_startTimes[k]);
    // An occurrence without an end time is shown with its end equal to its start.
    data.end = k < marker->m_endTimes.size() ? TicksToSeconds(marker->m_endTimes[k]) : data.start;
    // Scalar values and x coordinates share m_values1, so both fields are filled and the marker's
    // type decides which one is used on insertion.
    if (k < marker->m_values1.size()) {
        data.value = marker->m_values1[k];
        data.x = marker->m_values1[k];
    }
    if (k < marker->m_values2.size())
        data.y = marker->m_values2[k];
    const OccurrenceDlgData before = data;
    // The index is checked again too, since the number of occurrences may have changed during the
    // dialog.
    if (OccurrenceDialogs().MarkerOccDialog(*this, *marker, true, data) && GetMarkerIndex(marker) >= 0 &&
        i < marker->GetOccurrenceCount()) {
        if (marker == m_pendingMarker)
            CancelPendingOccurrence();
        SaveUndoStep(UK_EDIT_OCCURRENCE, marker);
        ZENT_LOG("Editing Occurrence of Marker '%s'", marker->m_name.c_str());
        // The starts are compared in ticks, both through the same conversion, so a start left
        // untouched in the dialog counts as equal. Only a moved start removes the old occurrence
        // first; otherwise the insertion runs at the time it already has.
        if (SecondsToTicks(data.start) != SecondsToTicks(before.start))
            marker->RemoveOccurrence(i);
        InsertFromDialog(*this, *marker, data);
        BroadcastHint(HINT_OCCURRENCES_CHANGED);
    }
    ResumeAfterDialog(resume);
    EnsureFramePaneActive();
}

void CVidarraDoc::DeleteOccurrence(CMarker* marker, int i)
{
    if (!marker)
        return;
    if (marker->GetType() == MT_FRAME) {
        platform::AppMessage("Frame Markers cannot be deleted.");
        return;
    }
    // A negative index means no selection and is explained to the user, while an index past the
    // end is ignored silently.
    if (i < 0) {
        platform::AppMessage("Select a Marker occurrence first");
        return;
    }
    if (i >= marker->GetOccurrenceCount())
        return;
    if (marker == m_pendingMarker)
        CancelPendingOccurrence();
    ZENT_LOG("Deleting Occurrence of Marker '%s'", marker->m_name.c_str());
    SaveUndoStep(UK_REMOVE_OCCURRENCE, marker);
    marker->RemoveOccurrence(i);
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
}

void CVidarraDoc::DeleteAllOccurrences(CMarker* marker)
{
    if (!marker)
        return;
    if (marker->GetType() == MT_FRAME) {
        platform::AppMessage("Frame Markers cannot be deleted.");
        return;
    }
    // The pending entry refers to an occurrence by index, so it is dropped before the marker is
    // emptied.
    if (marker == m_pendingMarker)
        CancelPendingOccurrence();
    ZENT_LOG("Deleting All Occurrences of Marker '%s'", marker->m_name.c_str());
    SaveUndoStep(UK_REMOVE_ALL_OCCURRENCES, marker);
    marker->RemoveAllOccurrences();
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
}
