// Whole-marker operations of the document: the Frame marker from the video timestamps,
// position markers from the strobed words, and the Tools commands that shift, snap,
// interpolate and combine occurrences with intervals.

#include "markup/model/OccurrenceDialogs.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VTDataProcessor.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

#include "framework/base/ZentLog.h"
#include "platform/MessageSink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

// 2^48 - 1 ticks: the distance SnapTime gives to a neighbour that does not exist, so that the
// existing one compares as nearer. This relies on real distances staying below it.
constexpr int64_t kFarAway = (int64_t {1} << 48) - 1;

// Does nothing when there is no frame, so the Apply commands can call it unconditionally once they
// have succeeded.
void EnsureFramePaneActive()
{
    if (IMarkupFrame* frame = GetMarkupFrame())
        frame->EnsureActivePane();
}

bool LatencyCorrectionOn(double& seconds)
{
    // The seconds are written even when correction is switched off, so a caller must go by the
    // return value and not by whether the time is zero.
    const CVidarraApp* app = GetVidarraApp();
    seconds = app ? app->m_latencyCorrectionTime : 0.0;
    return app && app->m_doLatencyCorrection;
}

// Companion arrays the marker's type keeps beside its start times, sized to them.
void PairValueArrays(CMarker& m)
{
    // Arrays are only lengthened, with zeros, and never cut. ApplyInterpolateMissing needs this
    // before it appends: with 5 start times and 3 values, the next pushed value would land at
    // index 3 while its time lands at index 5.
    const size_t n = m.m_startTimes.size();
    if (m.GetType() == MT_SCALAR || m.GetType() == MT_COORDINATES)
        if (m.m_values1.size() < n)
            m.m_values1.resize(n, 0);
    if (m.GetType() == MT_COORDINATES)
        if (m.m_values2.size() < n)
            m.m_values2.resize(n, 0);
}

// Value at u between occurrences o and o + 1 of source: linear or held from o.
int16_t InterpolateValue(int16_t w0, int16_t w1, int64_t s0, int64_t s1, int64_t u, bool linear)
{
    // Equal start times would divide by zero below, so they take the held value as well.
    const int64_t g = s1 - s0;
    if (!linear || g == 0)
        return w0;
    // 32-bit difference: values far apart must not wrap and run the wrong way.
    const int32_t d = static_cast<int32_t>(w1) - static_cast<int32_t>(w0);
    // The product of a tick distance and a 17-bit difference can pass 64 bits, hence the wider
    // type. Example: values 100 and 200 at ticks 1000 and 2000, u = 1250, give 250 * 100 / 1000 =
    // 25.
    const __int128 step = static_cast<__int128>(u - s0) * d / g;
    // For u within s0..s1 the sum lies between w0 and w1, so narrowing to 16 bits loses nothing.
    // The division drops the fraction, which rounds the result towards w0.
    return static_cast<int16_t>(static_cast<int32_t>(w0) + static_cast<int32_t>(step));
}

// Appends u to marker with the values interpolated between source occurrences o and o + 1.
void AppendInterpolated(CMarker& marker, const CMarker& source, int o, int64_t u, bool linear,
                        bool clampToField)
{
    // The caller must have checked that both o and o + 1 are occurrences of source; neither index
    // is tested against the start times here.
    const size_t a = static_cast<size_t>(o);
    const size_t b = a + 1;
    const int64_t s0 = source.m_startTimes[a];
    const int64_t s1 = source.m_startTimes[b];
    auto value = [&](const std::vector<int16_t>& v) -> int16_t {
        // A source without a value for the later occurrence gives 0, so the new occurrence still
        // gets an entry and the arrays stay in step.
        if (b >= v.size())
            return 0;
        int16_t w = InterpolateValue(v[a], v[b], s0, s1, u, linear);
        // Interpolating between two values in 0..1023 stays inside that range, so the clamp only
        // matters when a source value itself lies outside it.
        if (clampToField)
            w = static_cast<int16_t>(std::clamp<int>(w, 0, 1023));
        return w;
    };
    // Each supported type pushes exactly one entry to every array it keeps, so an index still
    // means the same occurrence in all of them. The new entries go to the end; the caller sorts
    // once it has finished.
    switch (marker.GetType()) {
    case MT_TIME:
        marker.m_startTimes.push_back(u);
        break;
    case MT_SCALAR:
        marker.m_values1.push_back(value(source.m_values1));
        marker.m_startTimes.push_back(u);
        break;
    case MT_COORDINATES:
        marker.m_values1.push_back(value(source.m_values1));
        marker.m_values2.push_back(value(source.m_values2));
        marker.m_startTimes.push_back(u);
        break;
    default:
        break;  // interval markers get nothing added
    }
}

// The closed intervals of a marker, merged, for "a <= t <= b of any interval" in log time.
class IntervalSet {
public:
    explicit IntervalSet(const CMarker& intervals)
    {
        // A start without an end has no partner here and is left out of the set.
        const size_t n = std::min(intervals.m_startTimes.size(), intervals.m_endTimes.size());
        std::vector<std::pair<int64_t, int64_t>> all;
        all.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const int64_t a = intervals.m_startTimes[i];
            const int64_t b = intervals.m_endTimes[i];
            // An interval stored end before start contains no time.
            if (a <= b)
                all.emplace_back(a, b);
        }
        // Sorting by start lets the merge below compare each interval with the last merged one
        // only.
        std::sort(all.begin(), all.end());
        for (const auto& iv : all) {
            // Both ends belong to the interval, so 10..20 and 20..30 merge into 10..30, while
            // 10..20 and 21..30 stay apart. Taking the larger end keeps a nested interval from
            // shortening its host: 10..50 followed by 20..30 remains 10..50.
            if (!m_merged.empty() && iv.first <= m_merged.back().second)
                m_merged.back().second = std::max(m_merged.back().second, iv.second);
            else
                m_merged.push_back(iv);
        }
    }
    bool Contains(int64_t t) const
    {
        // Pairing t with the largest end makes the search pass an interval that starts exactly at
        // t, so one step back gives the last interval starting at or before t. With 10..20 and
        // 40..50, t = 40 finds 40..50 and is inside; t = 30 finds 10..20 and is outside.
        auto it = std::upper_bound(m_merged.begin(), m_merged.end(), std::make_pair(t, INT64_MAX));
        if (it == m_merged.begin())
            return false;
        --it;
        return it->first <= t && t <= it->second;
    }

private:
    // Sorted by start and free of overlaps after construction. Contains depends on both, since it
    // examines a single candidate.
    std::vector<std::pair<int64_t, int64_t>> m_merged;
};

const char* const kUnclosedInterval = "There is an un-closed Interval present for this Marker.\nPlease close "
                                      "all Intervals before running this tool.";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Markers made while a project is created

void CVidarraDoc::CreateFrameMarkerFromVideo()
{
    ZENT_LOG("Creating Frame Markers from timestamps in .avi file");
    // Without a frame count or scanned times no marker is made, and the scanned times are left as
    // they were.
    if (m_videoInfo.frameCount <= 0 || m_scannedFrameTimes.empty())
        return;
    auto marker = std::make_unique<CMarker>("Frame Marker", MT_FRAME);
    marker->m_startEventId = FrameEventId;
    // The lesser of the two counts, so the loop never reads past the scanned times.
    const size_t n = std::min(static_cast<size_t>(m_videoInfo.frameCount), m_scannedFrameTimes.size());
    marker->m_startTimes.reserve(n);
    int64_t latency = 0;
    double correction = 0.0;
    if (LatencyCorrectionOn(correction)) {
        latency = SecondsToTicks(correction);
        ZENT_LOG("Correcting Frame Marker for latency by -%d ticks", static_cast<int>(latency));
    }
    for (size_t i = 0; i < n; ++i) {
        const int64_t t = SecondsToTicks(m_scannedFrameTimes[i]);
        // Times earlier than the latency are held at 0 instead of turning negative. With a latency
        // of 40 ticks, 100 becomes 60 and 25 becomes 0, so several early frames can share time 0.
        marker->m_startTimes.push_back(t < latency ? 0 : t - latency);
    }
    // Ownership passes to the document here; the returned pointer is what the frame times are
    // bound to.
    CMarker* frames = InsertMarkerAt(0, std::move(marker));
    BindFrameTimes(frames);
    // The scanned times are used up. A second call finds them empty and returns at the check
    // above, so it cannot add another frame marker.
    m_scannedFrameTimes.clear();
    m_scannedFrameTimes.shrink_to_fit();
}

bool CVidarraDoc::CreateCoordinateMarkersFromStrobes(bool fake)
{
    ZENT_LOG("Creating coordinate markers from strobed events");
    CVTDataProcessor processor;
    const CMarker* strobe = nullptr;
    // The mode used for generated data; real strobes replace it with what the processor detects.
    int mode = TM_LED1;
    if (!fake) {
        strobe = FindMarkerByEventId(StrobedEventId);
        if (!strobe)
            return false;
        mode = processor.DetectTrackingMode(strobe);
        if (mode == TM_UNDETERMINED)
            return false;
    }

    // Only the markers the mode calls for are created. The rest stay null and are passed to the
    // processor as null pointers.
    std::unique_ptr<CMarker> centroid, motion, position[3];
    auto make = [this](const char* name, int type, int eventId) {
        auto m = std::make_unique<CMarker>(MakeUniqueMarkerName(name), type);
        m->m_startEventId = eventId;
        return m;
    };
    // Each combined mode switches on every LED it names: TM_LED13 gives true, false, true, so
    // positions 1 and 3 are made with event ids 247 and 249.
    const bool led[3] = {mode == TM_LED1 || mode == TM_LED12 || mode == TM_LED13 || mode == TM_LED123,
                         mode == TM_LED2 || mode == TM_LED12 || mode == TM_LED23 || mode == TM_LED123,
                         mode == TM_LED3 || mode == TM_LED13 || mode == TM_LED23 || mode == TM_LED123};
    if (mode == TM_CENTROID || mode == TM_CENTROID_MOTION)
        centroid = make("Centroid Position", MT_COORDINATES, 245);
    if (mode == TM_CENTROID_MOTION)
        motion = make("Centroid Motion", MT_SCALAR, 246);
    static const char* const kPositionNames[3] = {"Position 1", "Position 2", "Position 3"};
    for (int k = 0; k < 3; ++k)
        if (led[k])
            position[k] = make(kPositionNames[k], MT_COORDINATES, 247 + k);

    const bool filled = fake
        ? processor.GenerateRandomWalk(mode, GetDataEnd(), centroid.get(), motion.get(), position[0].get(),
                                       position[1].get(), position[2].get())
        : processor.ProcessStrobes(strobe, centroid.get(), motion.get(), position[0].get(), position[1].get(),
                                   position[2].get(), false);
    // Nothing has been added to the document yet, so the new markers are simply destroyed with
    // their owners.
    if (!filled)
        return false;

    double correction = 0.0;
    double offset = 0.0;
    if (LatencyCorrectionOn(correction)) {
        // Negative because the correction moves times earlier, as CreateFrameMarkerFromVideo does
        // with the frame times.
        offset = -correction;
        ZENT_LOG("Correcting markers from strobes by %.4f secs", offset);
    }
    const CVidarraApp* app = GetVidarraApp();
    const CMarker* frames = FindFrameMarker();
    const bool snap = app && app->m_doCoordsSnapToFrame && frames;
    if (snap)
        ZENT_LOG("Performing snap-to previous on markers from strobes");

    // The shift has to come before the snap. Frame times made from the video already carry the
    // latency correction, so snapping first and shifting afterwards would pull the occurrences off
    // the frames again. Each marker is appended only after both steps.
    for (std::unique_ptr<CMarker>* m : {&centroid, &motion, &position[0], &position[1], &position[2]}) {
        if (!*m)
            continue;
        if (offset != 0.0)
            ShiftMarkerTimes(m->get(), offset);
        // Mode 0 takes the frame at or before each time. No undo step is recorded, as the marker
        // is not yet part of the document.
        if (snap)
            SnapOccurrences(m->get(), frames, 0, false, false);
        AppendMarker(std::move(*m));
    }
    return true;
}

void CVidarraDoc::ShiftMarkerTimes(CMarker* marker, double seconds)
{
    // Unlike ShiftOccurrences, this moves start times only, records no undo step and sends no
    // hint, which suits markers that have not been appended yet.
    if (!marker)
        return;
    for (int64_t& s : marker->m_startTimes) {
        // A time that would fall before 0 is held at 0. The data end is only ever raised here,
        // even when all times move earlier.
        s = SecondsToTicks(std::max(TicksToSeconds(s) + seconds, 0.0));
        if (s > m_dataEnd)
            m_dataEnd = s;
    }
}

// ---------------------------------------------------------------------------------------------
// Shift and snap

void CVidarraDoc::ShiftOccurrences(CMarker* marker, double seconds)
{
    if (!marker)
        return;
    // A pending occurrence is cancelled before the undo step is saved and before any time changes.
    if (marker == m_pendingMarker)
        CancelPendingOccurrence();
    SaveUndoStep(UK_EDIT_OCCURRENCE, marker);
    for (int64_t& s : marker->m_startTimes) {
        // Clamping at 0 makes the shift irreversible by an opposite shift: with -2 s, starts at 1,
        // 3 and 5 s become 0, 1 and 3 s, and +2 s would give 2, 3 and 5 s. The order of the times
        // is kept, so no sort follows.
        s = SecondsToTicks(std::max(TicksToSeconds(s) + seconds, 0.0));
        m_dataEnd = std::max(m_dataEnd, s);
    }
    if (IsIntervalMarkerType(marker->GetType())) {
        // Ends are clamped like starts, so no end falls before its start.
        for (int64_t& e : marker->m_endTimes) {
            e = SecondsToTicks(std::max(TicksToSeconds(e) + seconds, 0.0));
            m_dataEnd = std::max(m_dataEnd, e);
        }
    }
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
}

int64_t CVidarraDoc::SnapTime(const CMarker* target, int64_t t, int mode) const
{
    // Whenever there is nothing to snap to (no target, no occurrences, no neighbour on the wanted
    // side, or an unknown mode), the time comes back unchanged. SnapOccurrences then counts it as
    // not moved.
    if (!target)
        return t;
    const std::vector<int64_t>& S = target->m_startTimes;
    const int n = static_cast<int>(S.size());
    if (n == 0)
        return t;
    // p is the neighbour at or before t and q the one after it. Either can fall outside the array,
    // before the first or past the last occurrence, so each is checked before use.
    const int p = FindOccurrenceAtOrBefore(target, t);
    const int q = p + 1;
    const bool pValid = p >= 0 && p < n;
    const bool qValid = q >= 0 && q < n;
    switch (mode) {
    case 0:
        return pValid ? S[static_cast<size_t>(p)] : t;
    case 1:
        return qValid ? S[static_cast<size_t>(q)] : t;
    case 2: {
        if (!pValid && !qValid)
            return t;
        // A missing neighbour counts as very far away, so the other one wins. A tie goes to the
        // later one: with targets 100 and 200, t = 140 gives 100 because 40 < 60, and t = 150
        // gives 200.
        const int64_t dp = pValid ? std::llabs(S[static_cast<size_t>(p)] - t) : kFarAway;
        const int64_t dq = qValid ? std::llabs(S[static_cast<size_t>(q)] - t) : kFarAway;
        return dp < dq ? S[static_cast<size_t>(p)] : S[static_cast<size_t>(q)];
    }
    default:
        return t;
    }
}

int CVidarraDoc::SnapOccurrences(CMarker* marker, const CMarker* target, int mode, bool endsIndependently,
                                 bool recordUndo)
{
    if (!marker || !target)
        return 0;
    if (marker == m_pendingMarker)
        CancelPendingOccurrence();
    if (recordUndo)
        SaveUndoStep(UK_EDIT_OCCURRENCE, marker);
    ZENT_LOG("Starting Snap-to operation");
    // Counts occurrences, not times: an interval whose start and end both move adds one.
    int moved = 0;
    const bool interval = IsIntervalMarkerType(marker->GetType());
    std::vector<int64_t>& S = marker->m_startTimes;
    const int n = static_cast<int>(S.size());
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        const int64_t s = S[k];
        const int64_t ns = SnapTime(target, s, mode);
        int64_t last = ns;
        const bool startMoved = ns != s;
        if (startMoved) {
            ++moved;
            // Snapping backwards can put two occurrences on one target time. The previous one is
            // then moved a target earlier if the marker has nothing there. With targets 100, 200,
            // 300 and starts 10, 20, 210, 250, the third becomes 200, the fourth wants 200 too, so
            // the third moves to 100. Where that is not possible, the duplicate stays.
            if (mode == 0 && i > 0 && ns == S[k - 1]) {
                ZENT_LOG("Snap-to would duplicate timestamp at index %d time %f", i, TicksToSeconds(ns));
                if (i > 2) {
                    const int j = target->FindOccurrenceByTime(ns);
                    // Index 0 has no earlier target time to move to, and a negative result means
                    // the time was not found.
                    if (j > 0) {
                        const int64_t previous = target->m_startTimes[static_cast<size_t>(j) - 1];
                        if (marker->FindOccurrenceByTime(previous) < 0) {
                            S[k - 1] = previous;
                            ZENT_LOG("...adjusted previous snapto to fix");
                        }
                    }
                }
            }
            S[k] = ns;
        }
        // An interval that is still open has no end at this index; only its start is snapped.
        if (interval && k < marker->m_endTimes.size()) {
            int64_t& end = marker->m_endTimes[k];
            if (endsIndependently) {
                const int64_t ne = SnapTime(target, end, mode);
                // The end stays where it is if snapping would put it on the new start and leave
                // the interval without length.
                if (ne != end && ne != ns) {
                    end = ne;
                    if (!startMoved)
                        ++moved;
                }
                last = ne;
            } else {
                // The end follows the start by the same distance, which keeps the length: a start
                // going from 250 to 200 takes an end of 400 to 350.
                end += ns - s;
                last = end;
            }
        }
        if (last > m_dataEnd)
            m_dataEnd = last;
    }
    // Sorting waits for the loop to finish, because the loop pairs starts and ends by index and
    // compares each start with the one before it.
    marker->SortOccurrences();
    BroadcastHint(HINT_OCCURRENCES_CHANGED);
    return moved;
}

// ---------------------------------------------------------------------------------------------
// Tools commands

void CVidarraDoc::OnShiftOccurrences()
{
    const CMarker* selected = GetSelectedMarker();
    if (!selected)
        return;
    // The selection only provides the dialog's first proposal. ApplyShift looks up the marker by
    // the name in the choice, and a dialog closed without a choice changes nothing.
    if (auto choice = OccurrenceDialogs().ShiftDialog(*this, selected->m_name))
        ApplyShift(*choice);
}

bool CVidarraDoc::ApplyShift(const ShiftChoice& choice)
{
    // Every check comes before ShiftOccurrences, so a refused choice leaves no undo step and no
    // changed time behind.
    CMarker* marker = FindMarkerByName(choice.marker);
    if (!marker) {
        platform::AppMessage("Unknown Marker Name!");
        return false;
    }
    if (marker->m_startTimes.empty()) {
        platform::AppMessage("Cannot shift this Marker - no Occurrences!");
        return false;
    }
    const int64_t first = marker->m_startTimes.front();
    double offset = 0.0;
    switch (choice.mode) {
    case SHIFT_FIRST_TO_TIME:
        // The first occurrence lands on the chosen time and the others keep their distance to it,
        // apart from the clamp at 0.
        offset = choice.seconds - TicksToSeconds(first);
        break;
    case SHIFT_FIRST_TO_MARKER: {
        const CMarker* to = FindMarkerByName(choice.shiftToMarker);
        if (!to) {
            platform::AppMessage("Unknown Shift-To Marker Name!");
            return false;
        }
        if (to->m_startTimes.empty()) {
            platform::AppMessage("Cannot shift using this Shift-To Marker!");
            return false;
        }
        // The occurrence number is 1-based, so the valid range is 1 to the count and one is
        // subtracted for the index.
        if (choice.occurrence < 1 || choice.occurrence > to->GetOccurrenceCount()) {
            platform::AppMessage("Bad Shift-To Marker Occurrence index specified!");
            return false;
        }
        // If the marker starts at 2 s and the chosen occurrence is at 5.5 s, the offset is 3.5 s
        // for the whole marker.
        offset = TicksToSeconds(to->m_startTimes[static_cast<size_t>(choice.occurrence) - 1] - first);
        break;
    }
    // Other modes take the seconds directly as the offset; a negative value shifts earlier.
    default:
        offset = choice.seconds;
        break;
    }
    ShiftOccurrences(marker, offset);
    EnsureFramePaneActive();
    return true;
}

void CVidarraDoc::OnSnapToOccurrences()
{
    const CMarker* selected = GetSelectedMarker();
    if (!selected)
        return;
    // The proposed target is the name CreateFrameMarkerFromVideo gives its marker.
    if (auto choice = OccurrenceDialogs().SnapToDialog(*this, selected->m_name, "Frame Marker"))
        ApplySnapTo(*choice);
}

bool CVidarraDoc::ApplySnapTo(const SnapToChoice& choice)
{
    CMarker* marker = FindMarkerByName(choice.marker);
    if (!marker) {
        platform::AppMessage("Unknown Marker Name!");
        return false;
    }
    if (marker->m_startTimes.empty()) {
        platform::AppMessage("Cannot use this Marker - no Occurrences!");
        return false;
    }
    const CMarker* target = FindMarkerByName(choice.target);
    if (!target) {
        platform::AppMessage("Unknown Snap-To Marker Name!");
        return false;
    }
    if (target->m_startTimes.empty()) {
        platform::AppMessage("Cannot use this Snap-To Marker!");
        return false;
    }
    // SnapOccurrences rewrites the marker while reading the target, so the two must be different
    // markers.
    if (target == marker) {
        platform::AppMessage("Cannot use the same Marker!");
        return false;
    }
    const int moved = SnapOccurrences(marker, target, choice.mode, choice.endsIndependently);
    char text[128];
    std::snprintf(text, sizeof text, "Moved %d out of %d Marker Occurrences.", moved,
                  marker->GetOccurrenceCount());
    platform::AppMessage(text, platform::MsgIcon::Information);
    EnsureFramePaneActive();
    return true;
}

void CVidarraDoc::OnInterpolateMissing()
{
    std::string name;
    if (CMarker* selected = GetSelectedMarker()) {
        // Sorted before the dialog opens, because the gaps in its choice are occurrence indices
        // and must still fit when ApplyInterpolateMissing uses them. Without a selection the
        // dialog opens with an empty name.
        selected->SortOccurrences();
        name = selected->m_name;
    }
    if (auto choice = OccurrenceDialogs().InterpMissingDialog(*this, name))
        ApplyInterpolateMissing(*choice);
}

bool CVidarraDoc::ApplyInterpolateMissing(const InterpMissingChoice& choice)
{
    ZENT_LOG("Interpolating missing timestamps");
    CMarker* marker = FindMarkerByName(choice.marker);
    if (!marker)
        return false;
    if (marker->GetType() == MT_FRAME) {
        platform::AppMessage("Cannot interpolate frame markers.");
        return false;
    }
    // A period of 0 would append without end.
    if (choice.assumePeriodicity && choice.period <= 0) {
        platform::AppMessage("Cannot interpolate with a period of zero. Please check the tolerance.");
        return false;
    }
    if (marker == m_pendingMarker)
        CancelPendingOccurrence();

    SaveUndoStep(UK_EDIT_OCCURRENCE, marker);
    CMarker* added = nullptr;
    if (choice.generateTimeMarker) {
        auto m = std::make_unique<CMarker>(MakeUniqueMarkerName("Interpolated " + marker->m_name), MT_TIME);
        m->m_show = true;
        m->m_key = NextFreeKey();
        m->m_startEventId = NextFreeEventId();
        // The end id must be free too: start + 1 may be another marker's id or a reserved one.
        int endId = m->m_startEventId + 1;
        while (IsEventIdInUse(endId))
            ++endId;
        m->m_endEventId = endId;
        added = AddMarker(std::move(m));  // records its own undo step and announces it
    }

    // Done before the copy is taken, so that both the marker and the copy have a value for every
    // start time.
    PairValueArrays(*marker);
    const CMarker original = *marker;  // indices and values as before anything is appended
    const int n = original.GetOccurrenceCount();
    // Interval markers receive no occurrences, and since append returns early for them, an added
    // time marker stays empty too.
    const bool appendsValues = !IsIntervalMarkerType(marker->GetType());
    auto append = [&](int o, int64_t u, bool clampToField) {
        if (!appendsValues)
            return;
        AppendInterpolated(*marker, original, o, u, choice.linear, clampToField);
        // The new time marker collects just the inserted times, not those the marker already had.
        if (added)
            added->m_startTimes.push_back(u);
    };

    if (choice.useFrameTimes) {
        if (const CMarker* frames = FindFrameMarker()) {
            const bool clamp = marker->GetType() == MT_COORDINATES;
            for (const int64_t u : frames->m_startTimes) {
                const int o = FindOccurrenceAtOrBefore(&original, u);
                // Only frame times strictly between existing occurrences are used: there must be
                // one on each side to interpolate from, and an existing time is not repeated.
                // Occurrences at 100 and 400 with frames at 50, 100, 200, 300, 400 and 500 gain
                // 200 and 300.
                if (o < 0 || o >= n - 1 || original.FindOccurrenceByTime(u) >= 0)
                    continue;
                append(o, u, clamp);
            }
        }
    }
    if (choice.assumePeriodicity) {
        const int64_t P = choice.period;
        // The margin keeps the last step from landing just short of the next real occurrence. With
        // a period of 100 and a tolerance of 0.2 it is 20 ticks: between 1000 and 1310, the times
        // 1100 and 1200 are added, but 1300 is not below 1290.
        const int64_t margin = static_cast<int64_t>(std::trunc(static_cast<double>(P) * choice.tolerance));
        for (const int o : choice.gaps) {
            // A gap index needs an occurrence after it, so the last index and anything outside the
            // marker are passed over.
            if (o < 0 || o >= n - 1)
                continue;
            const int64_t s0 = original.m_startTimes[static_cast<size_t>(o)];
            const int64_t s1 = original.m_startTimes[static_cast<size_t>(o) + 1];
            for (int64_t u = s0 + P; u < s1 - margin; u += P)
                append(o, u, false);
        }
    }

    // Interpolated times were appended at the end, after the existing ones, so the order has to be
    // restored before anyone searches the marker.
    marker->SortOccurrences();
    if (added)
        added->SortOccurrences();
    BroadcastHint(HINT_MARKERS_RESET);
    EnsureFramePaneActive();
    return true;
}

void CVidarraDoc::OnIntervalOperations()
{
    CountIntervalMarkers();
    if (GetIntervalMarkerCount() == 0) {
        platform::AppMessage("There are no Markers of type 'Interval'. You cannot use this tool now.");
        return;
    }
    if (auto choice = OccurrenceDialogs().IntervalOpsDialog(*this))
        ApplyIntervalOperation(*choice);
}

bool CVidarraDoc::ApplyIntervalOperation(const IntervalOpsChoice& choice)
{
    const CMarker* q = FindMarkerByName(choice.intervalMarker);
    if (!q || !IsIntervalMarkerType(q->GetType()))
        return false;
    if (choice.operation == IOP_INVALIDATE_WAVEFORMS) {
        // An open interval is refused here, before the undo step; IntervalSet would otherwise
        // leave it out without notice.
        if (q->m_endTimes.size() != q->m_startTimes.size()) {
            platform::AppMessage(kUnclosedInterval);
            return false;
        }
        SaveUndoStep(UK_MARK_ALL_VALID, nullptr);
        const IntervalSet set(*q);
        for (int c = 0; c < GetChannelCount(); ++c) {
            CChannel* ch = GetChannel(c);
            if (!ch || ch->m_kind == CK_CONTINUOUS)
                continue;
            const size_t count = std::min(ch->m_timestamps.size(), ch->m_valid.size());
            // Without negate, timestamps inside the intervals become invalid and the others keep
            // their flags. With negate, everything is cleared first and those inside become valid,
            // even if they were invalid before. For 5, 15, 25 and the interval 10..20, the first
            // invalidates 15 and the second leaves only 15 valid.
            if (choice.negate)
                std::fill(ch->m_valid.begin(), ch->m_valid.end(), false);
            for (size_t i = 0; i < count; ++i)
                if (set.Contains(ch->m_timestamps[i]))
                    ch->m_valid[i] = choice.negate;
        }
        BroadcastHint(HINT_WAVEFORM_VALIDITY_CHANGED);
    } else if (choice.operation == IOP_REMOVE_OCCURRENCES) {
        CMarker* m = FindMarkerByName(choice.targetMarker);
        if (!m)
            return false;
        // Ends past the end-time array would be read otherwise.
        if (q->m_endTimes.size() != q->m_startTimes.size()) {
            platform::AppMessage(kUnclosedInterval);
            return false;
        }
        if (m == m_pendingMarker)
            CancelPendingOccurrence();
        SaveUndoStep(UK_REMOVE_OCCURRENCE, m);
        // The set holds its own copy of the intervals, so the test stays the same during removal
        // even if the target is the interval marker itself.
        const IntervalSet set(*q);
        // Runs from the last occurrence down, so that a removal does not move the ones still to be
        // tested.
        for (int i = m->GetOccurrenceCount() - 1; i >= 0; --i) {
            const bool inside = set.Contains(m->m_startTimes[static_cast<size_t>(i)]);
            // Removes what lies inside the intervals, or with negate what lies outside. Only the
            // start time is tested, also for interval markers.
            if (inside != choice.negate)
                m->RemoveOccurrence(i);
        }
        BroadcastHint(HINT_OCCURRENCES_CHANGED);
    } else {
        return false;
    }
    EnsureFramePaneActive();
    return true;
}
