/*
 * Holds the document's channels, markers, selection, loop and video frame state, and carries out
 * the commands that change them. Markers live in one ordered list of owning pointers. The
 * selected, find and loop markers are indices into that list, so code that inserts or erases must
 * adjust them. Most changes follow one path: alter the list, push an undo step, recount interval
 * markers, then broadcast a hint to the views. Dialogs and editors are reached through a
 * replaceable services object, and file loaders through factories registered by data kind. The
 * frame table is read directly from the first Frame marker.
 */
#include "markup/model/VidarraDoc.h"

#include "framework/base/ZentLog.h"
#include "markup/model/DocumentServices.h"
#include "markup/model/TimestampSearch.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VTDataProcessor.h"
#include "markup/model/VidarraApp.h"
#include "platform/MessageSink.h"
#include "platform/Rand15.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <system_error>

namespace {

const char* const kSelectMarkerFirst = "Please select a Marker first.";

// The map is built on the first call, so a factory can be registered from another static
// initializer without depending on the order in which source files are initialized.
std::map<int, LoaderFactory>& LoaderFactories()
{
    static std::map<int, LoaderFactory> factories;
    return factories;
}

// One generator is shared by all callers and starts from seed 1, so the colour sequence repeats
// from run to run until SeedRandomColor changes it.
platform::Rand15& ColorRandom()
{
    static platform::Rand15 generator(1);
    return generator;
}

IDocumentServices* g_services = nullptr;

void EnsureActivePane()
{
    if (IMarkupFrame* frame = GetMarkupFrame())
        frame->EnsureActivePane();
}

// Starting the reverse search at position 0 lets it match only there, so the rest of the string is
// not scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// The pointer is kept but not owned, so the object must outlive its use here. Passing null brings
// back the built-in fallback.
void SetDocumentServices(IDocumentServices* services) { g_services = services; }

// Callers get a usable reference even when no services were set, because a plain IDocumentServices
// object stands in. That is why the calls in this code carry no null check.
IDocumentServices& DocumentServices()
{
    static IDocumentServices cancelling;
    return g_services ? *g_services : cancelling;
}

// A second registration for the same kind replaces the first.
void RegisterLoaderFactory(int kind, LoaderFactory factory) { LoaderFactories()[kind] = std::move(factory); }

// Each component scales a draw from 0..32767 to 0..255 and drops the fraction: 16384 gives 127,
// and only 32767 reaches 255. Red sits in the lowest byte and blue in the third.
platform::COLORREF RandomColor()
{
    platform::Rand15& r = ColorRandom();
    // The three draws are separate statements so that their order is fixed. Inside one expression
    // the compiler could choose the order, and the same seed could give different colours.
    const int red = static_cast<int>(std::trunc(r.Next() * 255.0 / 32767.0));
    const int green = static_cast<int>(std::trunc(r.Next() * 255.0 / 32767.0));
    const int blue = static_cast<int>(std::trunc(r.Next() * 255.0 / 32767.0));
    return static_cast<platform::COLORREF>(red | (green << 8) | (blue << 16));
}

void SeedRandomColor(uint32_t seed) { ColorRandom().Seed(seed); }

// The type value is the number of wires in the electrode group, which is why 3 has no name and
// ends up as "Unknown".
const char* GetElectrodeTypeName(int type)
{
    switch (type) {
    case 1:
        return "Single";
    case 2:
        return "Stereotrode";
    case 4:
        return "Tetrode";
    default:
        return "Unknown";
    }
}

// ---------------------------------------------------------------------------------------------

CVidarraDoc::CVidarraDoc()
    : m_channels(new CChannel[MaxChannels]),
      m_unitCounts(static_cast<size_t>(MaxChannels + 1) * UnitSlots, 0),
      m_analog(MaxAnalogVariables),
      m_undo(this)
{
    // Without an application object both frequencies keep the values they were initialized with.
    // The timestamp frequency is a divisor in TicksToSeconds, so it must not be zero.
    if (const CVidarraApp* app = GetVidarraApp()) {
        m_timestampFrequency = app->m_defaultFreq;
        m_adFrequency = app->m_defaultFreq;
    }
    for (int i = 0; i < MaxChannels; ++i) {
        CChannel& ch = m_channels[i];
        ch.m_index = i;
        char name[32];
        // Default names are filled in only where the channel has none. Numbering starts at one, so
        // slot 0 becomes "dsp001" and "sig001".
        if (ch.m_name[0] == '\0') {
            std::snprintf(name, sizeof name, "dsp%03d", i + 1);
            ch.SetName(name);
        }
        if (ch.m_signalName[0] == '\0') {
            std::snprintf(name, sizeof name, "sig%03d", i + 1);
            ch.SetSignalName(name);
        }
        // Slots count from 0 but channel numbers from 1, so slot 0 carries number 1. The unit
        // count table is indexed by the number, hence its MaxChannels + 1 rows.
        ch.m_channelNumber = i + 1;
        ch.m_signalNumber = i + 1;
    }
}

CVidarraDoc::~CVidarraDoc()
{
    // Markers go first: nothing may reach a marker through the pending entry afterwards.
    ClearPendingOccurrence();
    Close();
    m_markers.clear();
    m_undo.Clear();
}

// ---------------------------------------------------------------------------------------------
// Time

double CVidarraDoc::TicksToSeconds(int64_t t) const { return static_cast<double>(t) / m_timestampFrequency; }

// Adding one half before truncating rounds a non-negative time to the nearest tick: at 1000 ticks
// per second, 1.2346 s becomes 1234.6, then 1235.1, then 1235. The clamp handles products beyond
// the int64 range, where a plain cast would be undefined.
int64_t CVidarraDoc::SecondsToTicks(double x) const
{
    return ClampToInt64(std::trunc(x * m_timestampFrequency + 0.5));
}

// A negative stored bound means "not set": the start then reads as 0 and the end as the end of the
// data. An unset loop end therefore follows m_dataEnd when that grows.
double CVidarraDoc::GetLoopStart() const { return m_loopStart < 0.0 ? 0.0 : m_loopStart; }

double CVidarraDoc::GetLoopEnd() const { return m_loopEnd < 0.0 ? TicksToSeconds(m_dataEnd) : m_loopEnd; }

void CVidarraDoc::SetLoopInterval(double start, double end)
{
    m_loopStart = start;
    m_loopEnd = end;
    BroadcastHint(HINT_LOOP_CHANGED);
}

void CVidarraDoc::SetLoopMarker(int i)
{
    // Only the upper bound is checked, so -1 passes and means that there is no loop marker, the
    // same value DeleteMarker stores.
    if (i < GetMarkerCount())
        m_loopMarker = i;
}

// ---------------------------------------------------------------------------------------------
// Video frames

int CVidarraDoc::GetFrameCount() const
{
    const CMarker* frames = FindFrameMarker();
    return frames ? frames->GetOccurrenceCount() : 0;
}

// Returns -1 both without a Frame marker and for an index outside the table. The unsigned cast
// folds the two range checks into one, since a negative index turns into a very large number.
int64_t CVidarraDoc::GetFrameTime(int i) const
{
    const CMarker* frames = FindFrameMarker();
    if (!frames || static_cast<unsigned>(i) >= static_cast<unsigned>(frames->GetOccurrenceCount()))
        return -1;
    return frames->m_startTimes[static_cast<size_t>(i)];
}

// Finds the last frame that starts at or before t; the frame times must be ascending. A time
// before the first frame gives frame 0 rather than -1, so -1 means only that there is no frame
// table. The last answer is remembered as the starting point for the next call.
int CVidarraDoc::FindFrameAtTicks(int64_t t)
{
    const CMarker* frames = FindFrameMarker();
    // A Frame marker without occurrences is no frame table.
    if (!frames || frames->m_startTimes.empty()) {
        m_frameSearchHint = -1;
        return -1;
    }
    const std::vector<int64_t>& T = frames->m_startTimes;
    const int n = static_cast<int>(T.size());
    if (t < T[0]) {
        m_frameSearchHint = 0;
        return 0;
    }
    int result = -1;
    // Nearby frames first: playback asks for times close to the last answer.
    const int h = m_frameSearchHint;
    if (h >= 0 && h < n) {
        // The window reaches six frames to each side of the hint and is used only if it is sure to
        // contain the answer. With hint 100 in a long table, that means T[94] <= t < T[107].
        // Because the times themselves are checked, a stale hint costs a full search but cannot
        // give a wrong frame.
        const int lo = std::max(h - 6, 0);
        const int hi = std::min(h + 6, n - 1);
        if (T[static_cast<size_t>(lo)] <= t && (hi == n - 1 || t < T[static_cast<size_t>(hi) + 1])) {
            for (int k = hi; k >= lo; --k) {
                if (T[static_cast<size_t>(k)] <= t) {
                    result = k;
                    break;
                }
            }
        }
    }
    if (result < 0) {
        // Last frame with T[k] <= t.
        const auto it = std::upper_bound(T.begin(), T.end(), t);
        // upper_bound points to the first frame later than t, so the one before it is the answer.
        // T[0] <= t holds here, so the result is at least 0.
        result = static_cast<int>(it - T.begin()) - 1;
    }
    m_frameSearchHint = result;
    return result;
}

int CVidarraDoc::FindFrameAtTime(double seconds) { return FindFrameAtTicks(SecondsToTicks(seconds)); }

// Prepares the document for a new frame table: the search hint is dropped because it refers to the
// old one, and the data end is extended where needed. The times are not copied; lookups go on
// reading them from the marker.
void CVidarraDoc::BindFrameTimes(CMarker* frameMarker)
{
    m_frameSearchHint = -1;
    if (!frameMarker || frameMarker->m_startTimes.empty())
        return;
    const int64_t last = frameMarker->m_startTimes.back();
    // The data end is one tick past the last frame, short of the largest time.
    if (last > m_dataEnd)
        m_dataEnd = last < std::numeric_limits<int64_t>::max() ? last + 1 : last;
}

int CVidarraDoc::FindOccurrenceAtFrame(CMarker* marker, int i)
{
    const int64_t t = GetFrameTime(i);
    if (t == -1)
        return -1;
    return FindOccurrenceAtOrBefore(marker, t);
}

// Start times must be ascending. For times 10, 20, 20, 30 a search for 20 gives index 2, the later
// of the two equal entries, and a search for 5 gives -1. A null or empty marker also gives -1.
int CVidarraDoc::FindOccurrenceAtOrBefore(const CMarker* marker, int64_t t) const
{
    if (!marker || marker->m_startTimes.empty())
        return -1;
    const std::vector<int64_t>& s = marker->m_startTimes;
    const auto it = std::upper_bound(s.begin(), s.end(), t);
    return static_cast<int>(it - s.begin()) - 1;
}

// ---------------------------------------------------------------------------------------------
// Channels

CChannel* CVidarraDoc::GetChannel(int i)
{
    // The limit is the number of channels in use, not the number allocated. With 16 in use, index
    // 20 gives null here, while GetChannelSlot still returns that slot.
    if (i < 0 || i >= m_channelsInUse)
        return nullptr;
    return &m_channels[i];
}

CChannel* CVidarraDoc::GetChannelSlot(int i)
{
    if (i < 0 || i >= MaxChannels)
        return nullptr;
    return &m_channels[i];
}

// The count is clamped to the allocated slots. If the selected channel falls outside the new
// count, the selection returns to channel 0; with a count of 0, GetChannel(0) then returns null.
void CVidarraDoc::SetChannelCount(int n)
{
    m_channelsInUse = std::clamp(n, 0, static_cast<int>(MaxChannels));
    if (m_selectedChannel >= m_channelsInUse)
        SelectChannel(0);
}

void CVidarraDoc::SelectChannel(int i)
{
    // Selecting the current channel again sends no hint. A negative current value means nothing is
    // selected yet, so the first selection is announced.
    if (m_selectedChannel < 0 || i != m_selectedChannel) {
        m_selectedChannel = i;
        BroadcastHint(HINT_CHANNEL_SELECTED);
    }
}

void CVidarraDoc::CountChannelKinds()
{
    m_spikeChannels = 0;
    m_continuousChannels = 0;
    for (int i = 0; i < m_channelsInUse; ++i) {
        if (m_channels[i].m_kind == CK_SPIKES)
            ++m_spikeChannels;
        else if (m_channels[i].m_kind == CK_CONTINUOUS)
            ++m_continuousChannels;
    }
}

int CVidarraDoc::GetTotalWaveformCount() const
{
    // The sum is kept in 64 bits because several int32 totals can exceed the int32 range together;
    // the result is then limited to that range instead of wrapping.
    int64_t sum = 0;
    for (int32_t v : m_waveformTotals)
        sum += v;
    return ClampToInt32(static_cast<double>(sum));
}

// Returns a writable reference into the flat table, one row of UnitSlots entries per channel
// number. Out-of-range arguments are clamped to the nearest row or slot, so the reference stays
// inside the table, but such a write lands in a neighbour's count.
int32_t& CVidarraDoc::UnitCount(int channelNumber, int unit)
{
    channelNumber = std::clamp(channelNumber, 0, static_cast<int>(MaxChannels));
    unit = std::clamp(unit, 0, UnitSlots - 1);
    return m_unitCounts[static_cast<size_t>(channelNumber) * UnitSlots + static_cast<size_t>(unit)];
}

void CVidarraDoc::ClearUnitCounts()
{
    // One memset: a load clears all 27,675 counts, whatever the file holds.
    std::memset(m_unitCounts.data(), 0, m_unitCounts.size() * sizeof(int32_t));
}

// Counts pairs of channel and unit with at least one entry. Row 0 and unit 0 are left out. If
// channel 1 has entries in units 0, 1 and 3, it adds 2 here but only 1 in
// GetChannelsWithUnitsCount.
int CVidarraDoc::GetSortedUnitCount() const
{
    int count = 0;
    for (int ch = 1; ch <= MaxChannels; ++ch)
        for (int u = 1; u < UnitSlots; ++u)
            if (m_unitCounts[static_cast<size_t>(ch) * UnitSlots + static_cast<size_t>(u)] > 0)
                ++count;
    return count;
}

int CVidarraDoc::GetChannelsWithUnitsCount() const
{
    int count = 0;
    for (int ch = 1; ch <= MaxChannels; ++ch) {
        for (int u = 1; u < UnitSlots; ++u) {
            if (m_unitCounts[static_cast<size_t>(ch) * UnitSlots + static_cast<size_t>(u)] > 0) {
                ++count;
                break;
            }
        }
    }
    return count;
}

void CVidarraDoc::MarkAllWaveformsValid()
{
    // The step is pushed before the flags are overwritten, while the old validity is still there
    // to be recorded. No marker is involved, hence the null.
    SaveUndoStep(UK_MARK_ALL_VALID, nullptr);
    for (int i = 0; i < m_channelsInUse; ++i) {
        CChannel& ch = m_channels[i];
        if (ch.m_kind != CK_CONTINUOUS)
            std::fill(ch.m_valid.begin(), ch.m_valid.end(), true);
    }
    BroadcastHint(HINT_WAVEFORM_VALIDITY_CHANGED);
}

// ---------------------------------------------------------------------------------------------
// Markers and selection

CMarker* CVidarraDoc::GetMarker(int i) const
{
    if (i < 0 || i >= GetMarkerCount())
        return nullptr;
    return m_markers[static_cast<size_t>(i)].get();
}

// Selecting the marker that is already selected does nothing, so code that needs a fresh selection
// at the same index must first set m_selectedMarker to -1, as GenerateMarker does. The occurrence
// is reset because its index belongs to the previous marker, and the hint goes out last so that
// views read the finished state.
void CVidarraDoc::SelectMarker(int i)
{
    if (i < 0 || i >= GetMarkerCount() || i == m_selectedMarker)
        return;
    m_selectedMarker = i;
    if (m_findFollowsSelection)
        m_findMarker = i;
    m_selectedOccurrence = -1;
    BroadcastHint(HINT_MARKER_SELECTED);
}

void CVidarraDoc::SelectOccurrence(int i)
{
    const CMarker* marker = GetSelectedMarker();
    if (!marker || i < 0 || i >= marker->GetOccurrenceCount())
        return;
    m_selectedOccurrence = i;
    BroadcastHint(HINT_OCCURRENCE_SELECTED);
}

void CVidarraDoc::SelectOccurrenceAtCurrentTime()
{
    const CMarker* marker = GetSelectedMarker();
    if (!marker)
        return;
    const CVidarraApp* app = GetVidarraApp();
    const int64_t now = app ? app->GetCurrentTime() : 0;
    int c = FindOccurrenceAtOrBefore(marker, now);
    // A time before the first occurrence selects the first one. For a marker without occurrences
    // the 0 is turned down by SelectOccurrence, so the selection stays as it was.
    if (c == -1)
        c = 0;
    if (c != m_selectedOccurrence)
        SelectOccurrence(c);
}

void CVidarraDoc::SetFindMarker(int i)
{
    if (i >= 0 && i < GetMarkerCount())
        m_findMarker = i;
}

void CVidarraDoc::SetFindFollowsSelection(bool on)
{
    m_findFollowsSelection = on;
    // Switching the option on takes over the current selection at once, including -1 when nothing
    // is selected.
    if (on)
        m_findMarker = m_selectedMarker;
}

// Recounts from scratch, so it has to run after every change to the list and before the hint that
// makes views read the number.
void CVidarraDoc::CountIntervalMarkers()
{
    m_intervalMarkerCount = 0;
    for (const auto& m : m_markers)
        if (IsIntervalMarkerType(m->GetType()))
            ++m_intervalMarkerCount;
}

// ---------------------------------------------------------------------------------------------
// Lookups and uniqueness

int CVidarraDoc::GetMarkerIndex(const CMarker* marker) const
{
    // Compares addresses only. Null gives -1 because the list takes no null entries, which lets
    // DeleteMarker and EditMarker use this as their argument check.
    for (size_t i = 0; i < m_markers.size(); ++i)
        if (m_markers[i].get() == marker)
            return static_cast<int>(i);
    return -1;
}

CMarker* CVidarraDoc::FindMarkerByName(const std::string& name) const
{
    for (const auto& m : m_markers)
        if (m->m_name == name)
            return m.get();
    return nullptr;
}

CMarker* CVidarraDoc::FindMarkerByKey(int key) const
{
    // '?' is what markers get once the automatic keys run out: it belongs to no key press.
    if (key == '?')
        return nullptr;
    for (const auto& m : m_markers)
        if (m->m_key == key)
            return m.get();
    return nullptr;
}

CMarker* CVidarraDoc::FindMarkerByEventId(int id) const
{
    for (const auto& m : m_markers)
        if (m->m_startEventId == id)
            return m.get();
    return nullptr;
}

CMarker* CVidarraDoc::FindMarkerByEndEventId(int id) const
{
    for (const auto& m : m_markers)
        if (m->m_endEventId == id)
            return m.get();
    return nullptr;
}

// The first Frame marker in list order supplies the frame table. GenerateMarker inserts a new one
// at index 0, so it takes precedence over an older one.
CMarker* CVidarraDoc::FindFrameMarker() const
{
    for (const auto& m : m_markers)
        if (m->GetType() == MT_FRAME)
            return m.get();
    return nullptr;
}

// Ids 257 to 261 count as taken even when no marker carries them, so automatic numbering steps
// over them. Start and end ids share one number space.
bool CVidarraDoc::IsEventIdInUse(int id) const
{
    if (id >= 257 && id <= 261)
        return true;
    for (const auto& m : m_markers)
        if (m->m_startEventId == id || m->m_endEventId == id)
            return true;
    return false;
}

int CVidarraDoc::NextFreeEventId() const
{
    int id = 11;
    while (IsEventIdInUse(id))
        ++id;
    return id;
}

// The counter is a member and only moves forward here, so successive calls do not offer the same
// key twice. Values 1 to 9 give '1' to '9' and 10 to 35 give 'A' to 'Z'; keys already on a marker
// are skipped. Beyond 35 the result is '?', which several markers may share.
int CVidarraDoc::NextFreeKey()
{
    int key = 0;
    do {
        ++m_nextKeyCounter;
        if (m_nextKeyCounter >= 1 && m_nextKeyCounter <= 9)
            key = '0' + m_nextKeyCounter;
        else if (m_nextKeyCounter >= 10 && m_nextKeyCounter <= 35)
            key = 'A' + m_nextKeyCounter - 10;
        else
            return '?';
    } while (FindMarkerByKey(key) != nullptr);
    return key;
}

std::string CVidarraDoc::MakeUniqueMarkerName(const std::string& name) const
{
    std::string result = name;
    // The suffix piles up until the name is free: with "Spike" and "Spike_1" taken, "Spike"
    // becomes "Spike_1_1".
    while (FindMarkerByName(result) != nullptr)
        result += "_1";
    return result;
}

namespace {

// Splits off a trailing run of digits; false when there is none or it does not fit int64.
bool TrailingNumber(const std::string& s, std::string& prefix, int64_t& value)
{
    // Walks back over the digits at the end. "Trial 07" splits into "Trial " and 7, so leading
    // zeros are lost when the name is put together again. The prefix is written only on success.
    size_t start = s.size();
    while (start > 0 && s[start - 1] >= '0' && s[start - 1] <= '9')
        --start;
    if (start == s.size())
        return false;
    auto [ptr, err] = std::from_chars(s.data() + start, s.data() + s.size(), value);
    if (err != std::errc() || ptr != s.data() + s.size())
        return false;
    prefix = s.substr(0, start);
    return true;
}

}  // namespace

void CVidarraDoc::MakeUniqueCopyName(CMarker* marker) const
{
    // The marker itself is left out of the comparison, so the method works whether or not it is
    // already in the list.
    auto takenByOther = [&](const std::string& name) {
        for (const auto& m : m_markers)
            if (m.get() != marker && m->m_name == name)
                return true;
        return false;
    };
    // Each round rewrites the name once and tests it again. "Trial 7" becomes "Trial 8", "Trial"
    // becomes "Trial 1", and "Copy of A" becomes "Copy 2 of A", then "Copy 3 of A". The number of
    // rounds is limited, so the loop ends in any case.
    for (int round = 0; round < 1002 && takenByOther(marker->m_name); ++round) {
        std::string& name = marker->m_name;
        if (!StartsWith(name, "Copy ")) {
            std::string prefix;
            int64_t value = 0;
            // The largest int64 is excluded because adding 1 to it would overflow; such a name
            // gets " 1" appended instead.
            if (TrailingNumber(name, prefix, value) && value < INT64_MAX)
                name = prefix + std::to_string(value + 1);
            else
                name += " 1";
        } else if (StartsWith(name, "Copy of ")) {
            name = "Copy 2 of " + name.substr(8);
        } else {
            // "Copy <digits> of <rest>"?
            size_t p = 5;
            while (p < name.size() && name[p] >= '0' && name[p] <= '9')
                ++p;
            int64_t number = 0;
            bool numbered = false;
            // At least one digit must follow "Copy ", and " of " must come directly after the
            // digits. "Copy 7" fails this and becomes "Another Copy of Copy 7", which no longer
            // starts with "Copy " and is numbered at its end in later rounds.
            if (p > 5 && name.compare(p, 4, " of ") == 0) {
                auto [ptr, err] = std::from_chars(name.data() + 5, name.data() + p, number);
                numbered = err == std::errc() && ptr == name.data() + p && number < INT64_MAX;
            }
            if (numbered)
                name = "Copy " + std::to_string(number + 1) + " of " + name.substr(p + 4);
            else
                name = "Another Copy of " + name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Changes of the marker list

CMarker* CVidarraDoc::AppendMarker(std::unique_ptr<CMarker> marker)
{
    if (!marker)
        return nullptr;
    // The list owns the marker through a unique_ptr, so the returned address stays valid when the
    // list grows or shifts, until the marker is erased. No undo step, recount or hint happens
    // here; those are left to the caller.
    m_markers.push_back(std::move(marker));
    return m_markers.back().get();
}

CMarker* CVidarraDoc::AddMarker(std::unique_ptr<CMarker> marker)
{
    CMarker* m = AppendMarker(std::move(marker));
    if (!m)
        return nullptr;
    // Recorded once the marker exists, so undo removes exactly this marker.
    SaveUndoStep(UK_ADD_MARKER, m);
    CountIntervalMarkers();
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    return m;
}

CMarker* CVidarraDoc::InsertMarkerAt(int index, std::unique_ptr<CMarker> marker)
{
    if (!marker)
        return nullptr;
    index = std::clamp(index, 0, GetMarkerCount());
    CMarker* m = marker.get();
    m_markers.insert(m_markers.begin() + index, std::move(marker));
    // Indices behind the insertion keep naming the same markers.
    for (int32_t* i : {&m_selectedMarker, &m_findMarker, &m_loopMarker})
        if (*i >= index)
            ++*i;
    CountIntervalMarkers();
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    return m;
}

// Removes and destroys the marker; the pointer passed in is invalid after the erase. Everything
// that needs the live object, meaning the log line, the undo step and the pending entry check,
// therefore comes first. A pointer that is not in the list is ignored.
void CVidarraDoc::DeleteMarker(CMarker* marker, bool recordUndo)
{
    const int index = GetMarkerIndex(marker);
    if (index < 0)
        return;
    ZENT_LOG("Deleting Marker '%s'", marker->m_name.c_str());
    if (recordUndo)
        SaveUndoStep(UK_REMOVE_MARKER, marker);
    if (m_pendingMarker == marker) {
        ClearPendingOccurrence();
        BroadcastHint(HINT_END_VALUE_ENTRY);
    }
    m_markers.erase(m_markers.begin() + index);
    const int count = GetMarkerCount();

    // Deleting marker 2 while 2 is selected leaves the index at 2, which now names the former
    // marker 3. Deleting the last marker leaves nothing selected. If the selection lies further
    // back, it moves down by one and keeps its marker and occurrence.
    if (m_selectedMarker == index) {
        // The selection passes to the following marker, without an occurrence of the old one.
        if (m_selectedMarker >= count)
            m_selectedMarker = -1;
        m_selectedOccurrence = -1;
        BroadcastHint(HINT_MARKER_SELECTED);
    } else if (m_selectedMarker > index) {
        --m_selectedMarker;
    }
    if (m_findMarker > index || m_findMarker >= count)
        m_findMarker = -1;
    // The following marker need not be an interval marker.
    if (m_loopMarker >= index)
        m_loopMarker = -1;

    CountIntervalMarkers();
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
}

void CVidarraDoc::DeleteAllMarkers()
{
    ClearPendingOccurrence();
    m_markers.clear();
}

CMarker* CVidarraDoc::CopyMarker(CMarker* marker)
{
    if (!marker)
        return nullptr;
    ZENT_LOG("Copying Marker '%s'", marker->m_name.c_str());
    // A copy of a Frame marker is requested as a Time marker, so that copying does not add a
    // second frame table.
    std::unique_ptr<CMarker> copy =
        CMarker::CreateCopyOf(*marker, marker->GetType() == MT_FRAME ? MT_TIME : -1);
    copy->m_key = NextFreeKey();
    copy->m_startEventId = NextFreeEventId();
    // The end id must be free and differ from the start id.
    int endId = copy->m_startEventId + 1;
    // The copy is not in the list yet, so IsEventIdInUse does not know its new start id. Starting
    // one above it keeps the two apart: with start id 11, the search for the end id begins at 12.
    while (IsEventIdInUse(endId))
        ++endId;
    copy->m_endEventId = endId;
    MakeUniqueCopyName(copy.get());
    CMarker* m = AppendMarker(std::move(copy));
    SaveUndoStep(UK_ADD_MARKER, m);
    CountIntervalMarkers();
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    return m;
}

// Returns false without changing anything if the marker is not in the list or the dialog gives no
// data.
bool CVidarraDoc::EditMarker(CMarker* marker, bool recordUndo, bool option)
{
    if (GetMarkerIndex(marker) < 0)
        return false;
    std::optional<MarkerDlgData> data = DocumentServices().MarkerDialog(*this, marker, option);
    if (!data)
        return false;
    ZENT_LOG("Editing Marker '%s'", marker->m_name.c_str());
    if (data->zoneOption && marker->GetType() == MT_ZONE_INTERVAL)
        DocumentServices().ZoneEditorForMarker(*this, *marker);
    if (recordUndo)
        SaveUndoStep(UK_EDIT_MARKER, marker);
    marker->m_endEventId = data->endEventId;
    marker->m_key = data->key;
    marker->m_startEventId = data->startEventId;
    marker->m_show = data->show;
    marker->m_color = data->color;
    marker->m_name = data->name;
    marker->m_comment = data->comment;
    CountIntervalMarkers();
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    EnsureActivePane();
    return true;
}

CMarker* CVidarraDoc::NewMarkerByDialog()
{
    std::optional<MarkerDlgData> data = DocumentServices().MarkerDialog(*this, nullptr, false);
    if (!data)
        return nullptr;
    const std::string name = MakeUniqueMarkerName(data->name);
    ZENT_LOG("Creating new Marker '%s'", name.c_str());
    // The dialog's choice counts from 0 and marker types from 1: choice 0 gives type 1, and
    // anything above 6 is held at type 7.
    const int type = std::clamp(data->typeChoice, 0, 6) + 1;
    CMarker* marker = nullptr;
    if (data->generateOccurrences) {
        marker = GenerateMarker(type, name);
    } else {
        marker = AppendMarker(std::make_unique<CMarker>(name, type));
        SelectMarker(GetMarkerIndex(marker));
    }
    if (marker) {
        // These values also replace the ids, key and colour that GenerateMarker may have set. The
        // name is not assigned again, so a generated marker keeps the one it was given there.
        marker->m_startEventId = data->startEventId;
        marker->m_endEventId = data->endEventId;
        marker->m_key = data->key;
        marker->m_color = data->color;
        marker->m_show = data->show;
        marker->m_comment = data->comment;
        // Recorded once the marker exists, so undo removes exactly this marker.
        SaveUndoStep(UK_ADD_MARKER, marker);
        CountIntervalMarkers();
        BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    }
    EnsureActivePane();
    return marker;
}

// Returns the new marker, already in the list, or null if the user or a service declined. No undo
// step is recorded for the new marker; NewMarkerByDialog does that once the remaining fields are
// filled.
CMarker* CVidarraDoc::GenerateMarker(int type, const std::string& name)
{
    ZENT_LOG("Generating Occurrences for Marker '%s'", name.c_str());
    IDocumentServices& services = DocumentServices();
    CMarker* result = nullptr;
    switch (type) {
    case MT_TIME: {
        auto marker = std::make_unique<CMarker>(name, MT_TIME);
        // The marker is filled before it joins the list, so if the service refuses, it is simply
        // destroyed and neither list nor selection changes.
        if (services.GenerateMarkerOccurrences(*this, *marker)) {
            result = AppendMarker(std::move(marker));
            SelectMarker(GetMarkerIndex(result));
        }
        break;
    }
    case MT_FRAME: {
        auto marker = std::make_unique<CMarker>("Frame Marker", MT_FRAME);
        marker->m_startEventId = FrameEventId;
        marker->m_key = 'F';
        marker->m_color = 0xFF0000;
        if (services.GenerateMarkerOccurrences(*this, *marker)) {
            // Find and loop marker indices move along, so they keep naming the same markers.
            CMarker* m = InsertMarkerAt(0, std::move(marker));
            BindFrameTimes(m);
            // Marker 0 is now a different marker: select it afresh.
            m_selectedMarker = -1;
            SelectMarker(0);
            result = m;
        }
        break;
    }
    case MT_INTERVAL: {
        // Here the marker joins the list and is selected before its occurrences are generated. A
        // refusal therefore has to take it out again, without an undo step because the user never
        // had it.
        CMarker* m = AppendMarker(std::make_unique<CMarker>(name, MT_INTERVAL));
        SelectMarker(GetMarkerIndex(m));
        if (services.GenerateIntervalOccurrences(*this, *m))
            result = m;
        else
            DeleteMarker(m, false);
        break;
    }
    case MT_SCALAR: {
        if (platform::AppMessage("This will generate some random, fake Scalar data.",
                                 platform::MsgIcon::Warning,
                                 platform::MsgButtons::OkCancel) != platform::IDOK)
            break;
        auto marker = std::make_unique<CMarker>(MakeUniqueMarkerName("Faked Scalar"), MT_SCALAR);
        // The walk's motion values make the scalar.
        CVTDataProcessor walker;
        // A refused walk (it has said why) adds no marker.
        if (!walker.GenerateRandomWalk(2, m_dataEnd, nullptr, marker.get(), nullptr, nullptr, nullptr))
            break;
        result = AppendMarker(std::move(marker));
        SelectMarker(GetMarkerIndex(result));
        break;
    }
    case MT_COORDINATES: {
        if (platform::AppMessage("This will generate some random, fake Coordinate data.",
                                 platform::MsgIcon::Warning,
                                 platform::MsgButtons::OkCancel) != platform::IDOK)
            break;
        // Only a marker that this call created; never one that was there before.
        const int before = GetMarkerCount();
        // The count is compared as well as the result, since success alone does not prove that a
        // marker was added. The last marker in the list is taken as the new one.
        if (services.CreateCoordinateMarkersFromStrobes(*this, true) && GetMarkerCount() > before)
            result = GetMarker(GetMarkerCount() - 1);
        break;
    }
    case MT_LEVEL_INTERVAL: {
        // The marker must be in the list before the editor opens, as the editor receives only the
        // document. It stays there even if the editor cannot run for lack of a Scalar marker.
        result = AppendMarker(std::make_unique<CMarker>(name, MT_LEVEL_INTERVAL));
        SelectMarker(GetMarkerIndex(result));
        OnLevelsEditor();
        break;
    }
    case MT_ZONE_INTERVAL: {
        result = AppendMarker(std::make_unique<CMarker>(name, MT_ZONE_INTERVAL));
        SelectMarker(GetMarkerIndex(result));
        OnZonesEditor();
        break;
    }
    default:
        break;
    }
    if (result)
        result->m_show = true;
    return result;
}

// The start event id decides the colour, with a random one for ids not listed. Red is the lowest
// byte, so 0x0000FF is red and 0xFF0000 is blue. 'F' is assigned directly for the frame event,
// without using up an automatic key.
void CVidarraDoc::AssignKeysAndColors()
{
    for (const auto& m : m_markers) {
        m->m_show = true;
        switch (m->m_startEventId) {
        case FrameEventId:
            m->m_key = 'F';
            m->m_color = 0xFF0000;
            break;
        case 247:
        case 259:
            m->m_key = NextFreeKey();
            m->m_color = 0x0000FF;
            break;
        case 248:
        case 258:
            m->m_key = NextFreeKey();
            m->m_color = 0x00FF00;
            break;
        case 249:
            m->m_key = NextFreeKey();
            m->m_color = 0xFF0000;
            break;
        default:
            m->m_key = NextFreeKey();
            m->m_color = RandomColor();
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

void CVidarraDoc::OnEditSelectedMarker()
{
    if (CMarker* m = GetSelectedMarker())
        EditMarker(m, true, false);
    else
        platform::AppMessage(kSelectMarkerFirst);
}

void CVidarraDoc::OnDeleteSelectedMarker()
{
    if (CMarker* m = GetSelectedMarker())
        DeleteMarker(m, true);
    else
        platform::AppMessage(kSelectMarkerFirst);
}

void CVidarraDoc::OnCopySelectedMarker()
{
    if (CMarker* m = GetSelectedMarker())
        CopyMarker(m);
    else
        platform::AppMessage(kSelectMarkerFirst);
}

void CVidarraDoc::OnLevelsEditor()
{
    // The editor needs at least one Scalar marker to work on; otherwise a message takes its place.
    // The hint is sent in both cases.
    const bool anyScalar = std::any_of(m_markers.begin(), m_markers.end(),
                                       [](const auto& m) { return m->GetType() == MT_SCALAR; });
    if (anyScalar)
        DocumentServices().LevelEditor(*this);
    else
        platform::AppMessage("There are no Scalar Markers. The Level Editor only works with Scalar Markers.");
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    EnsureActivePane();
}

void CVidarraDoc::OnZonesEditor()
{
    const bool anyCoords = std::any_of(m_markers.begin(), m_markers.end(),
                                       [](const auto& m) { return m->GetType() == MT_COORDINATES; });
    if (anyCoords)
        DocumentServices().ZonesEditor(*this);
    else
        platform::AppMessage(
            "There are no Coordinate Markers. The Zones Editor only works with Coordinate Markers.");
    BroadcastHint(HINT_MARKER_DEFS_CHANGED);
    EnsureActivePane();
}

std::string CVidarraDoc::GetUndoMenuText() const
{
    if (!m_undo.CanUndo())
        return "Undo";
    return "Undo " + m_undo.GetUndoText();
}

void CVidarraDoc::Undo()
{
    ZENT_LOG("Undoing");
    m_undo.Undo();
    // Frame times are always read from the Frame marker; only the search hint may be stale.
    m_frameSearchHint = -1;
    // Undo can remove the marker that the pending entry points to, so the entry is dropped before
    // views are told to rebuild.
    ClearPendingOccurrence();
    BroadcastHint(HINT_MARKERS_RESET);
    SetModifiedFlag(true);
}

// ---------------------------------------------------------------------------------------------
// Bookkeeping

void CVidarraDoc::SaveUndoStep(int kind, CMarker* marker)
{
    // Any undoable step marks the document as modified, so callers need not set the flag
    // themselves.
    SetModifiedFlag(true);
    m_undo.Push(kind, marker);
}

void CVidarraDoc::SaveUndoStepAddedMarkers(const std::vector<CMarker*>& markers)
{
    // An empty list leaves the document unmodified and adds no empty step to the undo history.
    if (markers.empty())
        return;
    SetModifiedFlag(true);
    m_undo.PushAddedMarkers(markers);
}

void CVidarraDoc::ClearAnalogVariables()
{
    // The entries themselves stay and only their contents go, so indices into m_analog remain
    // valid.
    for (AnalogVariable& v : m_analog) {
        v.fragmentStarts.clear();
        v.fragmentFirstSamples.clear();
        v.samples.clear();
        v.filled = 0;
    }
}

// The marker pointer is borrowed, not owned. DeleteMarker, DeleteAllMarkers and Undo clear the
// entry so that it does not outlive its marker.
void CVidarraDoc::SetPendingOccurrence(CMarker* marker, int64_t time, int index, bool resume)
{
    m_pendingMarker = marker;
    m_pendingTime = time;
    m_pendingIndex = index;
    m_pendingResume = resume;
}

void CVidarraDoc::ClearPendingOccurrence()
{
    m_pendingMarker = nullptr;
    m_pendingTime = -1;
    m_pendingIndex = -1;
    m_pendingResume = false;
}

// ---------------------------------------------------------------------------------------------
// Loaders

DataKind CVidarraDoc::GetDataKindFromPath(const std::string& path)
{
    // Only the file name: a folder such as "run.zqx_old" says nothing about the files in it.
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only ASCII letters are folded to upper case, which makes the match independent of the
    // locale.
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // The extension may stand anywhere in the name, so "run.zqx.bak" still counts as ZQX. ZQX is
    // tested first and wins if both occur; a name with neither is treated as DVT.
    if (name.find(".ZQX") != std::string::npos)
        return DK_ZQX;
    if (name.find(".NEX") != std::string::npos)
        return DK_NEX;
    return DK_DVT;
}

std::unique_ptr<CDataLoader> CVidarraDoc::CreateLoader(const std::string& path)
{
    const int kind = GetDataKindFromPath(path);
    auto it = LoaderFactories().find(kind);
    // Null covers both a kind that was never registered and one registered with an empty factory,
    // which would throw if called. Callers must check the result.
    if (it == LoaderFactories().end() || !it->second)
        return nullptr;
    return it->second(this);
}

// ---------------------------------------------------------------------------------------------
// File information

int64_t CVidarraDoc::GetNeuralFileTime(bool& fromFile) const
{
    // A year of at least 1 means the header carries a recording date, which takes precedence over
    // the file's own time stamp. fromFile tells the caller which of the two was used.
    if (m_headerDate[0] >= 1) {
        fromFile = false;
        std::tm tm {};
        // std::tm counts years from 1900 and months from 0, so March 2004 is stored as 104 and 2.
        // The -1 for tm_isdst lets mktime work out daylight saving for that local date.
        tm.tm_year = m_headerDate[0] - 1900;
        tm.tm_mon = m_headerDate[1] - 1;
        tm.tm_mday = m_headerDate[2];
        tm.tm_hour = m_headerDate[3];
        tm.tm_min = m_headerDate[4];
        tm.tm_sec = m_headerDate[5];
        tm.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&tm));
    }
    fromFile = true;
    return FileTimeOrDefault(m_neuralPath);
}

int64_t FileTimeOrDefault(const std::string& path)
{
    struct stat st { };
    // An empty path and a failing stat both lead to the fixed default below, so the caller gets a
    // time that can be shown and no error.
    if (!path.empty() && ::stat(path.c_str(), &st) == 0)
        return static_cast<int64_t>(st.st_mtime);
    // Files that cannot be reached show 1970-01-01 01:01:01 local time.
    std::tm tm {};
    tm.tm_year = 70;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_hour = 1;
    tm.tm_min = 1;
    tm.tm_sec = 1;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// The length comes from the loader, so without one the size is reported as 0.
int64_t CVidarraDoc::GetNeuralFileSize() const { return m_dataLoader ? m_dataLoader->GetFileLength() : 0; }
