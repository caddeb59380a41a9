/*
 * Turns a NEX file into channels, units and markers of the open document and fetches its
 * continuous samples when they are needed. Load wraps LoadFile, which validates the file header
 * and gathers the variable headers into three lists before it changes the document, then builds
 * channels, markers and spike columns from those lists. The list of continuous variables moves
 * into m_continuous at the end of a successful load. ReadAnalogWindow and ReadAllAnalog depend on
 * that list for file offsets, and they reopen the file through the document's neural path.
 */
#include "markup/model/LoaderNEX.h"

#include "framework/base/ZentLog.h"
#include "markup/model/Channel.h"
#include "markup/model/ExportSupport.h"
#include "markup/model/LoaderDVT.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/Marker.h"
#include "markup/model/TextFields.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"
#include "platform/Progress.h"
#include "platform/ReadableSource.h"
#include "records/ByteCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace nex;

void RegisterNexLoader()
{
    RegisterLoaderFactory(DK_NEX, [](CVidarraDoc* doc) { return std::make_unique<CLoaderNEX>(doc); });
}

void RegisterDataLoaders()
{
    RegisterZqxLoader();
    RegisterNexLoader();
    RegisterDvtLoader();
}

namespace {

// These readers take a byte address, so callers scale their indices themselves: element k of a
// table of 32-bit numbers is at p + 4 * k.
int32_t GetI32(const uint8_t* p) { return bytecodec::Load<int32_t>(p); }
uint32_t GetU32(const uint8_t* p) { return bytecodec::Load<uint32_t>(p); }
double GetF64(const uint8_t* p) { return bytecodec::Load<double>(p); }

void Message(const std::string& text) { platform::AppMessage(text); }

// Without an application object the answer is false, so samples are read. When it is true,
// LoadFile still creates the continuous channels but allocates no sample cache for them.
bool SkipContinuous()
{
    const CVidarraApp* app = GetVidarraApp();
    return app && app->m_skipContinuous;
}

// A value text of a marker variable: decimal digits up to the first NUL of its field.
int16_t ParseValueText(const uint8_t* p, size_t length)
{
    // The buffer starts zeroed and takes at most 39 bytes, so the text in it always ends with a
    // NUL even when the field has none.
    char buf[40] = {};
    std::memcpy(buf, p, std::min(length, sizeof buf - 1));
    const char* s = buf;
    // std::from_chars accepts a minus sign but neither leading blanks nor a plus sign, so both are
    // stepped over by hand.
    while (*s == ' ' || *s == '\t')
        ++s;
    if (*s == '+')
        ++s;
    long v = 0;
    const auto r = std::from_chars(s, buf + std::strlen(buf), v);
    // On overflow from_chars leaves v untouched, so the sign in the text decides which limit is
    // used. Text that starts with no number gives 0, while "12.7" gives 12 because parsing stops
    // at the point.
    if (r.ec == std::errc::result_out_of_range)
        v = (*s == '-') ? INT16_MIN : INT16_MAX;
    else if (r.ec != std::errc())
        v = 0;
    // Numbers that fit a long but not 16 bits end at the nearest limit: "40000" becomes 32767.
    return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

// Reads count 32-bit timestamps at offset (checked against the file before).
bool ReadTimes(ReadableSource& file, int64_t offset, int32_t count, std::vector<int64_t>& out)
{
    // Resizing comes before the test for zero because callers reuse the vector: an empty variable
    // must not keep the times of the one read before it.
    out.resize(static_cast<size_t>(count));
    if (count == 0)
        return true;
    std::vector<uint8_t> buf(4 * static_cast<size_t>(count));
    if (!file.ReadInto(static_cast<uint64_t>(offset), buf.data(), buf.size()))
        return false;
    // Read as unsigned, so a time with its top bit set stays positive: 0x80000000 becomes
    // 2147483648.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int64_t>(GetU32(buf.data() + 4 * i));
    return true;
}

// True when offset + size lies inside the file.
bool Fits(int64_t offset, int64_t size, int64_t length)
{
    // Comparing size with length - offset avoids the sum offset + size, which could overflow. For
    // a length of 1000 and an offset of 900, a size of 100 fits and 101 does not.
    return offset >= 0 && size >= 0 && offset <= length && size <= length - offset;
}

}  // namespace

// Works from the end of the name: "sig001b" gives unit 2 from the letter, channel 1 from the
// digits, and leaves "sig001" as the name, so the units of one channel end up with the same
// channel name. On failure the name is unchanged and channel and unit are -1.
bool CLoaderNEX::ParseVariableName(NexSpikeVar& var)
{
    var.channel = -1;
    var.unit = -1;
    std::string name = var.name;
    if (name.empty())
        return false;
    const char last = name.back();
    int unit;
    if (last == 'U')
        unit = 0;
    else if (last >= 'a' && last <= 'z')
        unit = last - 'a' + 1;
    else
        return false;
    name.pop_back();
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    // There must be at least one digit in front of the unit letter; "siga" names no channel.
    if (digits == name.size())
        return false;
    // A number past the channel table stays past it without overflowing.
    int64_t channel = 0;
    for (size_t i = digits; i < name.size(); ++i)
        channel = std::min<int64_t>(channel * 10 + (name[i] - '0'), int64_t {1} << 40);
    // Channels count from 1. LoadFile uses channel - 1 as the slot, so a 0 would point before the
    // first one.
    if (channel <= 0)
        return false;
    // A capped number is still far above kMaxChannel, so LoadFile refuses it as too many channels
    // instead of wrapping it to a small valid one.
    var.channel = static_cast<int32_t>(std::min<int64_t>(channel, INT32_MAX));
    var.unit = unit;
    var.name = name;
    return true;
}

bool CLoaderNEX::Load(const std::string& path, bool loadEvents, bool loadData, bool checkFrequency)
{
    try {
        return LoadFile(path, loadEvents, loadData, checkFrequency);
    } catch (...) {
        // Out of memory on a huge variable, for instance: report, never throw to the document.
        Message(nexmsg::ReadFailed);
        return false;
    }
}

// Up to the first SetDataEnd a return of false leaves the document as it was. After that point a
// read failure returns false with the channels and markers filled so far still in place.
bool CLoaderNEX::LoadFile(const std::string& path, bool loadEvents, bool loadData, bool checkFrequency)
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return false;
    // Emptied first, so a load that fails leaves no offsets of an earlier file for the analog
    // readers to use.
    m_continuous.clear();
    FileSource file;
    if (!file.Open(path)) {
        Message(WithFileReason(nexmsg::CannotOpen, path, SystemReason(platform::ReadOpenError(path))));
        return false;
    }
    m_fileLength = static_cast<int64_t>(file.Size());
    const int64_t length = m_fileLength;

    std::array<uint8_t, kFileHeaderSize> header {};
    // The magic is compared only when the whole header could be read; a file shorter than 544
    // bytes gets the same message as one of another format.
    if (!file.ReadInto(0, header.data(), header.size()) || std::memcmp(header.data(), "NEX1", 4) != 0) {
        Message(FormatText(nexmsg::NotNex, path.c_str()));
        return false;
    }
    const double frequency = GetF64(header.data() + 264);
    const int32_t endTime = GetI32(header.data() + 276);
    const int32_t varCount = GetI32(header.data() + 280);
    // The header table is sized in 64 bits, since a large varCount times 208 would overflow 32.
    // Ten variables need 544 + 2080 = 2624 bytes. This also bounds the header loop by the real
    // file length.
    if (!std::isfinite(frequency) || frequency <= 0.0 || varCount < 0 ||
        !Fits(static_cast<int64_t>(kFileHeaderSize),
              int64_t {varCount} * static_cast<int64_t>(kVarHeaderSize), length)) {
        Message(FormatText(nexmsg::NotNex, path.c_str()));
        return false;
    }
    // Times are taken over as raw ticks without scaling, so an import needs exactly the same
    // frequency; there is no tolerance.
    if (checkFrequency && frequency != doc->m_timestampFrequency) {
        Message(FormatText(nexmsg::FrequencyMismatch, frequency, doc->m_timestampFrequency));
        return false;
    }

    // All variable headers first: nothing of the document changes before the file is known good.
    std::vector<NexSpikeVar> spikes;
    std::vector<NexMarkerVar> markers;
    std::vector<NexContVar> continuous;
    // The highest neuron channel number, which is also the index of the first slot behind the
    // neuron channels, where the continuous ones begin.
    int highest = 0;
    // Only noted during the scan, so damage found in a later header is reported in preference to
    // the naming problem.
    bool badNames = false;
    std::array<uint8_t, kVarHeaderSize> vh {};
    for (int32_t i = 0; i < varCount; ++i) {
        const int64_t at =
            static_cast<int64_t>(kFileHeaderSize) + int64_t {i} * static_cast<int64_t>(kVarHeaderSize);
        if (!file.ReadInto(static_cast<uint64_t>(at), vh.data(), vh.size())) {
            Message(nexmsg::ReadFailed);
            return false;
        }
        const int32_t type = GetI32(vh.data());
        const std::string name = DecodeTextField(vh.data() + 8, kNameSize);
        // Widened to 64 bits at once, so later sums of offset and table sizes cannot overflow. A
        // negative offset is turned away by Fits.
        const int64_t offset = GetI32(vh.data() + 72);
        const int32_t count = GetI32(vh.data() + 76);
        const double varFrequency = GetF64(vh.data() + 112);
        const double adToMv = GetF64(vh.data() + 120);
        const int32_t samples = GetI32(vh.data() + 128);
        const int32_t fields = GetI32(vh.data() + 132);
        const int32_t valueLength = GetI32(vh.data() + 136);
        // A marker variable counts as known only with one or two value fields, since a marker here
        // has two value columns to take them.
        const bool known = type == Neuron || type == Event || type == Interval || type == Continuous ||
            (type == Marker && (fields == 1 || fields == 2));
        if (!known)
            continue;  // other variables are passed over unread
        if (count < 0 || (type == Continuous && samples < 0)) {
            Message(FormatText(nexmsg::NegativeCount, path.c_str(), name.c_str()));
            return false;
        }
        int64_t size = 4 * int64_t {count};
        // An interval variable holds two tables of 32-bit times, all starts and then all ends.
        if (type == Interval)
            size = 8 * int64_t {count};
        if (type == Continuous) {
            if (!std::isfinite(varFrequency) || varFrequency <= 0.0) {
                Message(FormatText(nexmsg::BadRate, path.c_str(), name.c_str()));
                return false;
            }
            // Two 32-bit tables with one entry per fragment come first, then the 16-bit samples: 3
            // fragments and 1000 samples take 24 + 2000 = 2024 bytes.
            size = 8 * int64_t {count} + 2 * int64_t {samples};
        }
        if (type == Marker) {
            // The upper limit keeps each value text within the 39 bytes ParseValueText can copy.
            if (valueLength < 1 || valueLength > 32) {
                Message(FormatText(nexmsg::BadValueLength, path.c_str(), name.c_str(), valueLength));
                return false;
            }
            // After the times, each field has a 64-byte block that is skipped and then one
            // fixed-length text per occurrence. Ten occurrences with two fields of 6 bytes take 40
            // + 2 * (64 + 60) = 288 bytes.
            size = 4 * int64_t {count} + int64_t {fields} * (64 + int64_t {valueLength} * count);
        }
        // The later reads rely on this check and use offset and counts without testing them again.
        if (!Fits(offset, size, length)) {
            Message(FormatText(nexmsg::Damaged, path.c_str()));
            return false;
        }
        switch (type) {
        case Neuron: {
            NexSpikeVar v;
            v.name = name;
            v.offset = offset;
            v.count = count;
            v.fileIndex = i;
            // The entry still goes into the list with channel -1, but the list is never used then,
            // because the load ends right after the scan.
            if (!ParseVariableName(v))
                badNames = true;
            else
                highest = std::max(highest, v.channel);
            spikes.push_back(std::move(v));
            break;
        }
        case Event:
        case Interval:
        case Marker: {
            NexMarkerVar v;
            // An event variable becomes the frame marker only by its exact name; every other event
            // is a plain time marker. For marker variables the number of fields decides.
            v.kind = type == Event ? (name == "Frame Marker" ? MT_FRAME : MT_TIME)
                : type == Interval ? MT_INTERVAL
                                   : (fields == 1 ? MT_SCALAR : MT_COORDINATES);
            v.name = name;
            v.offset = offset;
            v.count = count;
            v.valueLength = valueLength;
            markers.push_back(std::move(v));
            break;
        }
        case Continuous: {
            NexContVar v;
            v.name = name;
            v.offset = offset;
            v.fragments = count;
            v.samples = samples;
            // The position in the list becomes the channel's m_sourceChannel, through which
            // ReadAnalogWindow finds this entry again. The list must therefore keep its order.
            v.index = static_cast<int32_t>(continuous.size());
            v.frequency = varFrequency;
            v.adToMillivolts = std::isfinite(adToMv) ? adToMv : 1.0;
            continuous.push_back(std::move(v));
            break;
        }
        default:
            break;
        }
    }
    if (badNames) {
        Message(nexmsg::CannotParseNames);
        return false;
    }
    m_eventTypes = static_cast<int>(markers.size());
    const int contCount = static_cast<int>(continuous.size());
    // The first test has to stay in front: highest can be as large as INT32_MAX, and the sum in
    // the last test would overflow if it were reached. Channels up to 1000 with 30 continuous
    // variables make 1030 and are refused.
    if (highest > kMaxChannel || contCount > kMaxContinuous || highest + contCount > kMaxChannel) {
        Message(FormatText(nexmsg::TooManyChannels, path.c_str()));
        return false;
    }

    // An import only raises the data end: a shorter file must not cut the project's.
    if (loadData) {
        doc->SetDataEnd(endTime);
        doc->m_timestampFrequency = frequency;
        doc->m_adFrequency = frequency;
    } else {
        doc->SetDataEnd(std::max<int64_t>(doc->GetDataEnd(), endTime));
    }

    platform::ProgressScope progress("Reading Data...");
    if (loadData) {
        static_assert(kMaxChannel == CVidarraDoc::MaxChannels, "the file's channel numbers are the document's");
        doc->ClearUnitCounts();
        // Every slot is reset, also those the file does not fill, so nothing of the data loaded
        // before shows through.
        for (int i = 0; i < CVidarraDoc::MaxChannels; ++i) {
            CChannel* c = doc->GetChannelSlot(i);
            c->Reset();
            c->m_fragmentStarts.clear();
            c->m_fragmentFirstSamples.clear();
            c->m_fragmentCount = 0;
            c->m_index = i;
            c->m_ticksPerSample = 1.0;
        }
        // One variable holds one unit, so several may name the same slot. Each rewrites the slot's
        // fields and adds its own count, which is why the counts had to be cleared first.
        for (const NexSpikeVar& v : spikes) {
            CChannel* c = doc->GetChannelSlot(v.channel - 1);
            c->m_kind = CK_SPIKES;
            c->m_sourceChannel = v.fileIndex;
            c->m_channelNumber = v.channel;
            c->SetName(v.name);
            doc->UnitCount(v.channel, v.unit) += v.count;
        }
        // Continuous variables follow the highest neuron channel.
        for (const NexContVar& v : continuous) {
            // With neurons up to channel 16, the first continuous variable takes slot 16 and
            // carries channel number 17.
            CChannel* c = doc->GetChannelSlot(highest + v.index);
            c->m_kind = CK_CONTINUOUS;
            c->m_sourceChannel = v.index;
            c->m_channelNumber = highest + v.index + 1;
            c->SetName(v.name);
            c->m_sampleCount = v.samples;
            c->m_fragmentCount = v.fragments;
            // Whole ticks between samples: 40000 / 1000 gives 40. A variable sampled faster than
            // the timestamp clock would give 0 after rounding down, so 1 is the least.
            c->m_ticksPerSample = std::max(1.0, std::floor(frequency / v.frequency));
            std::vector<uint8_t> buf(8 * static_cast<size_t>(v.fragments));
            if (!buf.empty() && !file.ReadInto(static_cast<uint64_t>(v.offset), buf.data(), buf.size())) {
                Message(nexmsg::ReadFailed);
                return false;
            }
            c->m_fragmentStarts.resize(static_cast<size_t>(v.fragments));
            c->m_fragmentFirstSamples.resize(static_cast<size_t>(v.fragments));
            for (size_t k = 0; k < static_cast<size_t>(v.fragments); ++k) {
                c->m_fragmentStarts[k] = GetI32(buf.data() + 4 * k);
                const int32_t first = GetI32(buf.data() + 4 * (static_cast<size_t>(v.fragments) + k));
                // Kept between 0 and the sample count, so no fragment begins outside the samples
                // and no negative number turns into a huge unsigned one.
                c->m_fragmentFirstSamples[k] = static_cast<uint32_t>(std::clamp(first, 0, v.samples));
            }
            if (!SkipContinuous())
                c->AllocSampleCache(v.samples);
        }
        // This is the highest number, not how many channels have neurons: neurons on channels 1
        // and 9 alone give 9, with empty slots between.
        doc->m_spikeChannels = highest;
        doc->m_loadedChannelCount = highest + contCount;
    }

    if (loadEvents) {
        // A marker is appended only after all its columns were read, so the document never
        // receives a half-filled one.
        for (const NexMarkerVar& v : markers) {
            auto m = std::make_unique<CMarker>(v.name, v.kind);
            if (!ReadTimes(file, v.offset, v.count, m->m_startTimes)) {
                Message(nexmsg::ReadFailed);
                return false;
            }
            if (v.kind == MT_INTERVAL &&
                !ReadTimes(file, v.offset + 4 * int64_t {v.count}, v.count, m->m_endTimes)) {
                Message(nexmsg::ReadFailed);
                return false;
            }
            if (v.kind == MT_SCALAR || v.kind == MT_COORDINATES) {
                const int fields = v.kind == MT_SCALAR ? 1 : 2;
                const size_t len = static_cast<size_t>(v.valueLength);
                std::vector<uint8_t> buf(64 + len * static_cast<size_t>(v.count));
                int64_t at = v.offset + 4 * int64_t {v.count};
                // Each field is read whole into the same buffer; the first fills m_values1, the
                // second m_values2. Adding the buffer size moves on to the next field's 64-byte
                // block.
                for (int f = 0; f < fields; ++f) {
                    if (!file.ReadInto(static_cast<uint64_t>(at), buf.data(), buf.size())) {
                        Message(nexmsg::ReadFailed);
                        return false;
                    }
                    std::vector<int16_t>& values = f == 0 ? m->m_values1 : m->m_values2;
                    values.resize(static_cast<size_t>(v.count));
                    for (size_t k = 0; k < values.size(); ++k)
                        values[k] = ParseValueText(buf.data() + 64 + k * len, len);
                    at += static_cast<int64_t>(buf.size());
                }
            }
            // Sorting is asked for when starts go backwards or when an interval ends before it
            // starts. Markers without end times skip the second check.
            bool ordered = std::is_sorted(m->m_startTimes.begin(), m->m_startTimes.end());
            for (size_t k = 0; ordered && k < m->m_endTimes.size(); ++k)
                ordered = m->m_startTimes[k] <= m->m_endTimes[k];
            if (!ordered)
                m->SortOccurrences();
            if (v.kind == MT_FRAME)
                m->m_startEventId = CVidarraDoc::FrameEventId;
            doc->AppendMarker(std::move(m));
        }
    }

    if (loadData) {
        std::vector<int64_t> times;
        int64_t done = 0;
        int64_t total = 0;
        for (const NexSpikeVar& v : spikes)
            total += v.count;
        for (const NexSpikeVar& v : spikes) {
            if (!ReadTimes(file, v.offset, v.count, times)) {
                Message(nexmsg::ReadFailed);
                return false;
            }
            CChannel* c = doc->GetChannelSlot(v.channel - 1);
            // The three columns grow by the same number of entries, so index k means the same
            // spike in each.
            c->m_timestamps.insert(c->m_timestamps.end(), times.begin(), times.end());
            c->m_units.insert(c->m_units.end(), times.size(), static_cast<int16_t>(v.unit));
            c->m_valid.insert(c->m_valid.end(), times.size(), true);
            done += v.count;
            progress.Set(done, total);
        }
        // Units were appended one after the other, so a channel whose unit 1 fired at 10 and 50
        // and unit 2 at 20 holds 10, 50, 20 here.
        for (int i = 0; i < highest; ++i) {
            CChannel* c = doc->GetChannelSlot(i);
            if (!std::is_sorted(c->m_timestamps.begin(), c->m_timestamps.end()))
                c->SortTimestamps();
        }
    }
    m_continuous = std::move(continuous);
    return true;
}

// Fills the channel's cache with the samples from firstSample up to but not including endSample.
// Cache and window marks change only after the read succeeded, so a failure leaves the previous
// window valid.
void CLoaderNEX::ReadAnalogWindow(int channelIndex, int32_t firstSample, int32_t endSample)
{
    CVidarraDoc* doc = m_document;
    if (!doc || SkipContinuous())
        return;
    CChannel* ch = doc->GetChannel(channelIndex);
    if (!ch || ch->m_kind != CK_CONTINUOUS || ch->m_sourceChannel < 0 ||
        ch->m_sourceChannel >= static_cast<int>(m_continuous.size()) || !ch->GetCache())
        return;
    const NexContVar& v = m_continuous[static_cast<size_t>(ch->m_sourceChannel)];
    // A start of -1 asks for the beginning of the variable, as much as the cache holds, and reads
    // it even when that window is already loaded.
    if (firstSample == -1) {
        firstSample = 0;
        endSample = ch->m_cacheCapacity;
    } else if (firstSample == ch->m_windowFirst && endSample == ch->m_windowEnd) {
        return;
    }
    // With 10000 samples and a cache of 5000, a request for 8000 to 20000 becomes 8000 to 10000.
    endSample = std::min({endSample, v.samples, firstSample + ch->m_cacheCapacity});
    if (firstSample < 0 || endSample < firstSample)
        return;
    try {
        platform::ProgressScope progress("Reading Analog Data...");
        FileSource file;
        if (!file.Open(doc->m_neuralPath)) {
            Message(nexmsg::CannotOpen);
            return;
        }
        const size_t n = static_cast<size_t>(endSample - firstSample);
        std::vector<uint8_t> buf(2 * n);
        // Skips the two fragment tables and the samples before the window: offset 1000, 3
        // fragments and first sample 50 give 1000 + 24 + 100 = 1124.
        const int64_t at = v.offset + 8 * int64_t {v.fragments} + 2 * int64_t {firstSample};
        if (n > 0 && !file.ReadInto(static_cast<uint64_t>(at), buf.data(), buf.size())) {
            Message(nexmsg::ReadFailed);
            return;
        }
        int16_t* cache = ch->GetCache();
        for (size_t k = 0; k < n; ++k)
            cache[k] = bytecodec::Load<int16_t>(buf.data() + 2 * k);
        ch->m_windowFirst = firstSample;
        ch->m_windowEnd = endSample;
    } catch (...) {
        Message(nexmsg::ReadFailed);
    }
}

// Copies every continuous variable whole into the document's analog variables and returns how many
// there are, or 0 on failure. All of them are emptied first, so none from an earlier call remains.
int CLoaderNEX::ReadAllAnalog()
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return 0;
    for (int i = 0; i < CVidarraDoc::MaxAnalogVariables; ++i)
        doc->GetAnalogVariable(i) = AnalogVariable();
    try {
        FileSource file;
        if (!file.Open(doc->m_neuralPath)) {
            Message(nexmsg::CannotOpen);
            return 0;
        }
        platform::ProgressScope progress("Reading analog data...");
        const int count = std::min<int>(static_cast<int>(m_continuous.size()), kMaxContinuous);
        for (int i = 0; i < count; ++i) {
            const NexContVar& v = m_continuous[static_cast<size_t>(i)];
            AnalogVariable& a = doc->GetAnalogVariable(i);
            const size_t frags = static_cast<size_t>(v.fragments);
            // Fragment tables and samples are fetched in one read; the samples begin 8 * frags
            // bytes into the buffer.
            std::vector<uint8_t> buf(8 * frags + 2 * static_cast<size_t>(v.samples));
            if (!buf.empty() && !file.ReadInto(static_cast<uint64_t>(v.offset), buf.data(), buf.size())) {
                Message(nexmsg::ReadFailed);
                return 0;
            }
            a.name = v.name;
            a.samplingRate = v.frequency;
            a.scaleToMillivolts = v.adToMillivolts;
            a.fragmentStarts.resize(frags);
            a.fragmentFirstSamples.resize(frags);
            for (size_t k = 0; k < frags; ++k) {
                a.fragmentStarts[k] = GetI32(buf.data() + 4 * k);
                a.fragmentFirstSamples[k] = GetI32(buf.data() + 4 * (frags + k));
            }
            // A closing entry, as the ZQX loader leaves one.
            a.fragmentFirstSamples.push_back(v.samples);
            a.samples.resize(static_cast<size_t>(v.samples));
            for (size_t k = 0; k < a.samples.size(); ++k)
                a.samples[k] = bytecodec::Load<int16_t>(buf.data() + 8 * frags + 2 * k);
            a.filled = 1;
            progress.SetPercent(i * 100 / std::max(1, count));
        }
        return count;
    } catch (...) {
        Message(nexmsg::ReadFailed);
        return 0;
    }
}
