/*
 * Holds one channel's description, its event times, and a cached window onto its continuous
 * samples. AllocSampleCache sets the window size; GetSample then has the document's loader refill
 * the buffer whenever an index falls outside the window. GetSampleAtTime goes from a time to a
 * sample index through the recorded fragments, and then through GetSample. The window bounds must
 * always describe what is in the buffer, so the code that replaces or distrusts the buffer sets
 * them to -1.
 */
#include "markup/model/Channel.h"

#include "markup/model/DataLoader.h"
#include "markup/model/TimestampSearch.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/model/ZqxFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Cuts the name to NameSize - 1 bytes, which leaves room for the terminator.
void CopyName(char (&dest)[CChannel::NameSize], const std::string& src)
{
    const size_t n = std::min(src.size(), static_cast<size_t>(CChannel::NameSize - 1));
    std::memcpy(dest, src.data(), n);
    dest[n] = '\0';
}

}  // namespace

CChannel::CChannel() { Reset(); }

CChannel::~CChannel() = default;

void CChannel::Reset()
{
    m_ticksPerSample = 1.0;
    m_kind = CK_SPIKES;
    m_name[0] = '\0';
    m_signalName[0] = '\0';
    m_sourceChannel = -1;
    m_channelNumber = 0;
    m_signalNumber = 0;
    m_waveformRate = 10;
    m_gain = 1000;
    m_reference = 0;
    m_unitCount = 0;
    m_timestamps.clear();
    m_units.clear();
    m_valid.clear();
    m_sampleCount = 0;
    m_enabled = true;
    std::fill(std::begin(m_waveformCounts), std::end(m_waveformCounts), 0);
    std::fill(std::begin(m_unitSounds), std::end(m_unitSounds), 0);
    m_cache.reset();
    m_cacheCapacity = 0;
    m_windowFirst = -1;
    m_windowEnd = -1;
    m_windowMax = 0;
    m_windowMin = 0;
}

void CChannel::SetFromZqxHeader(const ZqxSpikeChannelHeader& header)
{
    SetName(header.name);
    SetSignalName(header.signalName);
    m_channelNumber = header.channel;
    m_sourceChannel = header.channel;
    m_signalNumber = header.signalNumber;
    m_waveformRate = header.waveformRate;
    m_reference = header.reference;
    // A file's gain is untrusted: keep the product inside int32.
    const int64_t gain = static_cast<int64_t>(header.gain) * 1000;
    // A gain of 5 becomes 5000 and 3000000 is held at 2147483647. Zero is replaced by 1000, the
    // same value Reset uses.
    m_gain = gain == 0 ? 1000 : static_cast<int32_t>(std::clamp<int64_t>(gain, INT32_MIN, INT32_MAX));
    m_unitCount = header.units;
}

void CChannel::SetName(const std::string& name) { CopyName(m_name, name); }

void CChannel::SetSignalName(const std::string& name) { CopyName(m_signalName, name); }

// Sizes the buffer to the smaller of the channel's length and the configured limit. A request
// below 1 leaves the present cache as it is.
void CChannel::AllocSampleCache(int64_t samples)
{
    if (samples < 1)
        return;
    // Freed before the new allocation, so that the two buffers never take up memory together.
    m_cache.reset();
    const CVidarraApp* app = GetVidarraApp();
    const double mb = app ? app->m_chanBufMB : 20.0;
    // Work in 64 bits: 2048 MB x 1048576 does not fit an int.
    const int64_t limit = ClampToInt64(std::trunc(mb * 1048576.0));
    // The limit counts samples: a setting of 20 allows 20 x 1048576 = 20971520 of them. A negative
    // setting gives no cache.
    int64_t capacity = std::min<int64_t>(samples, std::max<int64_t>(limit, 0));
    capacity = std::min<int64_t>(capacity, INT32_MAX);
    m_cacheCapacity = static_cast<int32_t>(capacity);
    m_windowFirst = -1;
    m_windowEnd = -1;
    if (m_cacheCapacity > 0) {
        try {
            m_cache.reset(new int16_t[static_cast<size_t>(m_cacheCapacity)]);
        } catch (const std::bad_alloc&) {
            // Running out of memory is not fatal: with zero capacity, GetSample returns 0.
            m_cache.reset();
            m_cacheCapacity = 0;
        }
    }
}

// Only asks; unlike GetSample it never triggers a load.
bool CChannel::IsSampleCached(int32_t index) const
{
    return HasCachedWindow() && index >= m_windowFirst && index < m_windowEnd &&
        index - m_windowFirst < m_cacheCapacity;
}

// Returns 0 both for an index outside the channel and when no data can be loaded, so 0 alone does
// not show that a sample exists. A miss may replace the whole window.
int16_t CChannel::GetSample(int32_t index)
{
    // A negative index turns into a very large unsigned number, so one comparison rejects both
    // ends.
    const uint32_t u = static_cast<uint32_t>(index);
    if (m_sampleCount <= 0 || u >= static_cast<uint32_t>(m_sampleCount))
        return 0;
    if (m_windowFirst >= 0 && index >= m_windowFirst && index < m_windowEnd && m_cache)
        return m_cache[static_cast<size_t>(index - m_windowFirst)];
    const CVidarraApp* app = GetVidarraApp();
    CVidarraDoc* doc = app ? app->GetDocument() : nullptr;
    if (!doc || m_cacheCapacity <= 0 || !m_cache)
        return 0;
    // Windows start at multiples of the capacity, so reading forward loads once per block. With
    // capacity 1000, index 2500 asks for 2000 to 3000, or to 2600 if the channel has 2600 samples.
    const int64_t block = static_cast<int64_t>(m_cacheCapacity) * (index / m_cacheCapacity);
    if (block >= m_sampleCount)
        return 0;
    const int64_t end = std::min<int64_t>(block + m_cacheCapacity, m_sampleCount);
    if (CDataLoader* loader = doc->GetDataLoader())
        loader->ReadAnalogWindow(m_index, static_cast<int32_t>(block), static_cast<int32_t>(end));
    // A loader may record any window; only trust the part that lies in the cache and the channel.
    if (m_windowFirst < 0 || m_windowEnd < m_windowFirst ||
        static_cast<int64_t>(m_windowEnd) - m_windowFirst > m_cacheCapacity || m_windowEnd > m_sampleCount) {
        // Forgetting the window makes the next call load again instead of using doubtful contents.
        m_windowFirst = m_windowEnd = -1;
        return 0;
    }
    int16_t hi = -32768, lo = 32767;
    for (int32_t i = 0; i < m_windowEnd - m_windowFirst; ++i) {
        hi = std::max(hi, m_cache[static_cast<size_t>(i)]);
        lo = std::min(lo, m_cache[static_cast<size_t>(i)]);
    }
    m_windowMax = hi;
    m_windowMin = lo;
    if (index >= m_windowFirst && index < m_windowEnd)
        return m_cache[static_cast<size_t>(index - m_windowFirst)];
    return 0;
}

// Maps a time to a sample index, or -1 before the first fragment or in a gap between two. With 10
// ticks per sample, starts {0, 5000} and first samples {0, 100}, t = 255 gives 25, t = 3000 gives
// -1 and t = 5020 gives 102. The hint is a 1-based fragment number, updated so that a forward scan
// need not start over.
int32_t CChannel::TimeToSampleIndex(int64_t t, int* hint) const
{
    int i = hint ? *hint : 1;
    if (t < 0)
        return -1;
    const double p = m_ticksPerSample;
    const int n = static_cast<int>(std::min(m_fragmentStarts.size(), m_fragmentFirstSamples.size()));
    const auto& f = m_fragmentStarts;
    const auto& s = m_fragmentFirstSamples;
    // Without fragments the recording is taken as one run from tick 0.
    if (n == 0)
        return ClampToInt32(std::trunc(static_cast<double>(t) / p));
    if (n == 1) {
        if (t < f[0])
            return -1;
        if (hint)
            *hint = 1;
        return ClampToInt32(std::trunc(static_cast<double>(t - f[0]) / p));
    }
    if (t < f[0]) {
        if (hint)
            *hint = 1;
        return -1;
    }
    // The walk below only goes forward, so a hint that lies after t has to start again from the
    // first fragment.
    if (i < 1 || i > n || t < f[static_cast<size_t>(i - 1)])
        i = 1;
    while (i < n) {
        const size_t k = static_cast<size_t>(i);
        const uint32_t d = s[k] - s[k - 1];
        // First tick after this fragment's samples. Its length comes from where the next
        // fragment's samples begin, which is why the last fragment is handled after the loop.
        const int64_t e = f[k - 1] + ClampToInt64(std::trunc(static_cast<double>(d) * p));
        if (f[k - 1] <= t && t < e) {
            if (hint)
                *hint = i;
            return ClampToInt32(static_cast<double>(s[k - 1]) +
                                std::trunc(static_cast<double>(t - f[k - 1]) / p));
        }
        if (e <= t && t < f[k]) {
            if (hint)
                *hint = i;
            return -1;
        }
        ++i;
    }
    const size_t last = static_cast<size_t>(n - 1);
    if (t < f[last])
        return -1;
    if (hint)
        *hint = n - 1;
    // Nothing bounds the last fragment here, so the index may lie past the channel's end;
    // GetSample answers such an index with 0.
    return ClampToInt32(static_cast<double>(s[last]) + std::trunc(static_cast<double>(t - f[last]) / p));
}

int32_t CChannel::GetSampleAtTime(int64_t ticks, int* hint)
{
    const int32_t index = TimeToSampleIndex(ticks, hint);
    // -999999 is outside the int16 range, so it cannot be mistaken for a sample.
    if (index == -1)
        return -999999;
    return GetSample(index);
}

// Sorts the times and moves units and valid flags along with them. Returns true only if some entry
// changed place.
bool CChannel::SortTimestamps()
{
    const size_t n = m_timestamps.size();
    std::vector<std::pair<int64_t, size_t>> pairs(n);
    for (size_t i = 0; i < n; ++i)
        pairs[i] = {m_timestamps[i], i};
    // Equal times are ordered by their old index, so duplicates keep their order and a list
    // already sorted counts as unchanged.
    std::sort(pairs.begin(), pairs.end());
    bool changed = false;
    for (size_t j = 0; j < n; ++j) {
        m_timestamps[j] = pairs[j].first;
        if (pairs[j].second != j)
            changed = true;
    }
    if (!changed)
        return false;
    // Times {30, 10, 20} take their entries from old places 1, 2, 0, so units {7, 8, 9} become {8,
    // 9, 7}. The copy is needed because writing in place would overwrite values still to be read.
    // A list of another length is not parallel to the times and is left alone.
    if (m_units.size() == n) {
        const std::vector<int16_t> units(m_units);
        for (size_t j = 0; j < n; ++j)
            m_units[j] = units[pairs[j].second];
    }
    if (m_valid.size() == n) {
        const std::vector<bool> valid(m_valid);
        for (size_t j = 0; j < n; ++j)
            m_valid[j] = valid[pairs[j].second];
    }
    return true;
}

const char* CChannel::GetKindName() const { return m_kind == CK_CONTINUOUS ? "Continuous" : "Spikes"; }
