/*
 * Loads a recording made of headers and typed data blocks into the document. Load parses the file
 * header and three tables of channel headers, then one pass over the blocks turns spikes, events
 * and continuous samples into channels and markers. For continuous data that pass keeps only each
 * block's time and first sample index; the values are read later, by ReadAnalogWindow for part of
 * one channel or by ReadAllAnalog for every described channel. Both reopen the file and rely on
 * m_dataStart, m_walkLimit and the tables Load left behind, so a Load must come first. Exceptions
 * while reading end in a message instead of reaching the caller.
 */
#include "markup/model/LoaderZQX.h"

#include "framework/base/ZentLog.h"
#include "markup/model/Channel.h"
#include "markup/model/Marker.h"
#include "markup/model/TextFields.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MessageSink.h"
#include "platform/Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <memory>

using namespace zqx;

namespace {

// printf-style text in the C locale, whatever the process locale is.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first vsnprintf only measures, the second fills a string of exactly that
// length. A formatting error or an empty result gives an empty string.
std::string FormatC(const char* format, ...)
{
    // The locale object is created once and kept for the life of the process. uselocale changes
    // the calling thread only, so other threads keep their own decimal separator meanwhile.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs its own copy, taken before that
    // call.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    va_end(args);
    if (cLocale)
        uselocale(previous);
    return out;
}

void Message(const std::string& text) { platform::AppMessage(text); }

// "Cannot open data file!" with the file and why it does not open.
std::string CannotOpenText(const std::string& path)
{
    return WithFileReason(zqxmsg::CannotOpen, path, UnreadableReason(path));
}

// A double from the file as ticks: truncated, with garbage (NaN, huge) taken as 0.
int64_t TicksFromDouble(double v)
{
    // Written as a negated comparison because every comparison with NaN is false, so NaN lands
    // here together with negative values. The upper bound lies just under the int64_t maximum,
    // which keeps the cast below defined.
    if (!(v >= 0.0) || v >= 9.0e18)
        return 0;
    return static_cast<int64_t>(v);
}

// The data end a header gives, checked against the last block's time: a header end that no block
// timestamp can hold, or a silent tail after the last block longer than both the data before it
// and an hour, is damage, and the last block's time stands instead.
int64_t CheckedHeaderDataEnd(int64_t headerEnd, int64_t lastBlock, double frequency, const std::string& path)
{
    // lastBlock is -1 when no block was read; the silent tail is then measured from 0.
    const int64_t reach = std::max<int64_t>(lastBlock, 0);
    const int64_t hour =
        static_cast<int64_t>(std::min(3600.0 * frequency, static_cast<double>(kMaxTimestampTicks)));
    // Example at 40000 ticks per second, where an hour is 144,000,000 ticks, with the last block
    // at 1,000,000: a header end of 100,000,000 leaves a tail of 99,000,000 and is kept, while
    // 200,000,000 leaves 199,000,000 and gives 1,000,000. An accepted end is still raised to the
    // last block when the header understates it.
    if (headerEnd <= kMaxTimestampTicks && headerEnd - reach <= std::max(reach, hour))
        return std::max(headerEnd, lastBlock);
    ZENT_LOG("%s: the header's last timestamp %lld lies far beyond the last block (%lld); the data end is "
             "the last block's time",
             path.c_str(), static_cast<long long>(headerEnd), static_cast<long long>(reach));
    return reach;
}

const CVidarraApp* App() { return GetVidarraApp(); }

// The setting is looked up at each call, so a change takes effect at the next walk; without an
// application object the buffer setting is 16.
int ReadBufferMB()
{
    const CVidarraApp* app = App();
    return app ? app->m_readBufferMB : 16;
}

// Without an application object, continuous data is read.
bool SkipContinuous()
{
    const CVidarraApp* app = App();
    return app && app->m_skipContinuous;
}

// The strobed marker is a Scalar marker; a marker's type is fixed at creation, so the
// Time marker made from the header is replaced by a Scalar one before it gets any event.
void MakeScalar(std::unique_ptr<CMarker>& marker)
{
    if (marker->GetType() == MT_SCALAR)
        return;
    // Only the name and comment are carried over. Times and values are not, which is why
    // ScanBlocks calls this before it stores an occurrence.
    auto scalar = std::make_unique<CMarker>(marker->m_name, MT_SCALAR);
    scalar->m_comment = marker->m_comment;
    scalar->m_startEventId = kStrobedChannel;
    marker = std::move(scalar);
}

bool IsSorted(const std::vector<int64_t>& v) { return std::is_sorted(v.begin(), v.end()); }

}  // namespace

void RegisterZqxLoader()
{
    RegisterLoaderFactory(DK_ZQX, [](CVidarraDoc* doc) { return std::make_unique<CLoaderZQX>(doc); });
}

// The map has to start at -1, since 0 is a valid document channel index and would make every
// continuous channel look assigned.
CLoaderZQX::CLoaderZQX(CVidarraDoc* document) : CDataLoader(document) { m_slowToDoc.fill(-1); }

CLoaderZQX::~CLoaderZQX() = default;

// Drops all that the previous file left in the loader, so a failed load cannot leave channel
// mappings or limits of another file for the later analog reads. The document is not touched, and
// m_path keeps its value.
void CLoaderZQX::Reset()
{
    m_file.Close();
    m_header = ZqxFileHeader();
    m_spikeHeaders.clear();
    m_eventHeaders.clear();
    m_slowHeaders.clear();
    m_numSpikeHeaders = m_numEventHeaders = m_numSlowHeaders = 0;
    m_fileLength = -1;
    m_dataStart = 0;
    m_walkLimit = 0;
    m_slowToDoc.fill(-1);
    m_eventCounts.fill(0);
}

size_t CLoaderZQX::WalkBufferSize() const { return ZqxBlockReader::BufferSize(ReadBufferMB(), m_fileLength); }

// Gives the document slot that the block pass assigned to continuous channel c, or -1 when c is
// out of range or no accepted block of it was seen. ReadAnalogWindow uses it to confirm that a
// slot still belongs to this loader.
int CLoaderZQX::GetSlowChannelDocIndex(int c) const
{
    if (c < 0 || c > kMaxSlowChannel)
        return -1;
    return m_slowToDoc[static_cast<size_t>(c)];
}

// Returns the first header with this number, so a later duplicate has no effect, and null when
// there is none. The pointer leads into m_slowHeaders and lasts only until that table is refilled
// by the next load.
const ZqxSlowChannelHeader* CLoaderZQX::FindSlowChannelHeader(int number) const
{
    for (const ZqxSlowChannelHeader& h : m_slowHeaders)
        if (h.channel == number)
            return &h;
    return nullptr;
}

// Wraps LoadFile so that the file is closed on success, failure and exception alike. LoadFile
// writes document fields as its checks pass, so a false result does not mean the document is
// unchanged.
bool CLoaderZQX::Load(const std::string& path, bool loadEvents, bool loadData, bool checkFrequency)
{
    bool ok = false;
    try {
        ok = LoadFile(path, loadEvents, loadData, checkFrequency);
    } catch (...) {
        // Out of memory on a huge file, for instance: report, never throw to the document.
        Message(zqxmsg::ReadFailed);
        ok = false;
    }
    m_file.Close();
    return ok;
}

// Checks run from cheap to costly: magic, version, frequency, then the header counts, and only
// after these the tables are sized and read. With loadData the file defines the document's
// channels and frequency; without it the file is an import that can add markers and extend the
// data end but leaves the spike channels alone.
bool CLoaderZQX::LoadFile(const std::string& path, bool loadEvents, bool loadData, bool checkFrequency)
{
    CVidarraDoc* doc = m_document;
    Reset();
    if (!doc)
        return false;
    m_path = path;

    if (!m_file.Open(path)) {
        Message(CannotOpenText(path));
        return false;
    }
    const int64_t fileLength = m_file.FileLength();

    // The same buffer serves the channel headers further down, so none of their sizes may exceed
    // kFileHeaderSize.
    std::vector<uint8_t> buf(kFileHeaderSize);
    if (!m_file.ReadAt(0, buf.data(), kFileHeaderSize)) {
        Message(FormatC(zqxmsg::NotZentor, path.c_str()));
        return false;
    }
    ZqxFileHeader& h = m_header;
    h.Parse(buf.data());
    if (!h.magicOk) {
        Message(FormatC(zqxmsg::NotZentor, path.c_str()));
        return false;
    }
    if (h.version < kMinVersion) {
        Message(zqxmsg::TooOld);
        return false;
    }
    // Only a load of the project's own data file sets its electrode type; an import does not.
    if (loadData)
        doc->m_electrodeType = std::max<int>(1, h.electrodeType);

    // Has to come before the document takes over this file's frequency below, or the comparison
    // would always succeed.
    if (checkFrequency && static_cast<double>(h.timestampFrequency) != doc->m_timestampFrequency) {
        Message(FormatC(zqxmsg::FrequencyMismatch, h.timestampFrequency, doc->m_timestampFrequency));
        return false;
    }
    if (loadData)
        doc->m_formatVersion = FormatC("%d", h.version);
    if (h.numPointsWave > kMaxPointsWave) {
        Message(zqxmsg::PointsWaveTooLong);
        return false;
    }
    // Header counts must fit the tables before any channel header is read.
    if (h.numSpikeHeaders < 0 || h.numSpikeHeaders > kMaxDocChannels || h.numEventHeaders < 0 ||
        h.numEventHeaders > kMaxEventHeaders || h.numSlowHeaders < 0 || h.numSlowHeaders > kMaxSlowHeaders) {
        Message(FormatC(zqxmsg::BadCounts, path.c_str()));
        return false;
    }

    m_fileLength = fileLength;
    m_numSpikeHeaders = h.numSpikeHeaders;
    m_numEventHeaders = h.numEventHeaders;
    m_numSlowHeaders = h.numSlowHeaders;
    // One table holds the counts for events and, from kSlowCountBase on, for continuous channels.
    // ScanBlocks uses the first part to create markers and ReadAllAnalog the second to decide
    // which variables exist.
    std::copy(std::begin(h.counts), std::end(h.counts), m_eventCounts.begin());

    // The headers lie back to back, so the counts alone give the position of the first block.
    // Comparing it with the file length here rejects a cut file before any table is allocated.
    const int64_t dataStart = static_cast<int64_t>(kFileHeaderSize) +
        int64_t {m_numSpikeHeaders} * static_cast<int64_t>(kSpikeHeaderSize) +
        int64_t {m_numEventHeaders} * static_cast<int64_t>(kEventHeaderSize) +
        int64_t {m_numSlowHeaders} * static_cast<int64_t>(kSlowHeaderSize);
    if (dataStart > fileLength) {
        Message(FormatC(zqxmsg::TruncatedHeaders, path.c_str()));
        return false;
    }

    // The recording's own date, also for the inspection load whose page shows it before the
    // project is made; an import leaves the project's date alone.
    if (loadData || doc->GetDataLoader() == this)
        std::copy(std::begin(h.date), std::end(h.date), doc->m_headerDate);
    if (loadData) {
        doc->m_fileHeaderComment = h.comment;
        doc->m_timestampFrequency = h.timestampFrequency;
        doc->m_adFrequency = h.timestampFrequency;
        if (doc->m_timestampFrequency < 1000.0 || doc->m_adFrequency < 1000.0) {
            Message(zqxmsg::LowFrequency);
            return false;
        }
        doc->m_spikeChannels = m_numSpikeHeaders;
        // Provisional: ScanBlocks reads this value back and checks it against the times of the
        // blocks it finds.
        doc->SetDataEnd(TicksFromDouble(h.lastTimestamp));
        // Every slot is cleared, not just those this file uses, so channels of a previously loaded
        // file do not survive. It must happen before the spike headers are applied to the slots
        // below.
        for (int i = 0; i < CVidarraDoc::MaxChannels; ++i) {
            CChannel* c = doc->GetChannelSlot(i);
            c->Reset();
            c->m_ticksPerSample = 1.0;
        }
        doc->m_loadedChannelCount = m_numSpikeHeaders;
    }

    int64_t pos = static_cast<int64_t>(kFileHeaderSize);
    m_spikeHeaders.resize(static_cast<size_t>(m_numSpikeHeaders));
    // The table position becomes the document slot: header 0 fills slot 0. ScanBlocks, in
    // contrast, finds a spike's slot from the block's channel number minus one.
    for (int i = 0; i < m_numSpikeHeaders; ++i, pos += static_cast<int64_t>(kSpikeHeaderSize)) {
        if (!m_file.ReadAt(pos, buf.data(), kSpikeHeaderSize)) {
            Message(FormatC(zqxmsg::TruncatedHeaders, path.c_str()));
            return false;
        }
        m_spikeHeaders[static_cast<size_t>(i)].Parse(buf.data());
        if (loadData)
            doc->GetChannelSlot(i)->SetFromZqxHeader(m_spikeHeaders[static_cast<size_t>(i)]);
    }
    m_eventHeaders.resize(static_cast<size_t>(m_numEventHeaders));
    for (ZqxEventChannelHeader& e : m_eventHeaders) {
        if (!m_file.ReadAt(pos, buf.data(), kEventHeaderSize)) {
            Message(FormatC(zqxmsg::TruncatedHeaders, path.c_str()));
            return false;
        }
        e.Parse(buf.data());
        pos += static_cast<int64_t>(kEventHeaderSize);
    }
    m_slowHeaders.resize(static_cast<size_t>(m_numSlowHeaders));
    for (ZqxSlowChannelHeader& s : m_slowHeaders) {
        if (!m_file.ReadAt(pos, buf.data(), kSlowHeaderSize)) {
            Message(FormatC(zqxmsg::TruncatedHeaders, path.c_str()));
            return false;
        }
        s.Parse(buf.data());
        pos += static_cast<int64_t>(kSlowHeaderSize);
    }
    // Offsets reported by the block walk are relative to this position, so m_dataStart is added
    // wherever one becomes a file position. The walk limit starts at the file's end and is lowered
    // by ScanBlocks if it has to stop earlier.
    m_dataStart = pos;
    m_walkLimit = m_fileLength;

    // All four values must be set for the header to count; a single zero selects the fixed pair
    // for both fields. Files below version 103 leave the document's values as they are here.
    if (loadData && h.version >= 103) {
        if (h.spikePeakV > 0 && h.slowPeakV > 0 && h.spikeBits != 0 && h.slowBits != 0) {
            doc->m_peakVoltage = h.slowPeakV;
            doc->m_adResolution = h.slowBits;
        } else {
            doc->m_peakVoltage = 5000;
            doc->m_adResolution = 12;
        }
    }

    const bool ok = ScanDataBlocks(loadEvents, loadData);
    // Continuous channels are known only after the scan, because a slot is given out when a
    // channel's first block turns up.
    if (ok && loadData)
        doc->m_loadedChannelCount = m_numSpikeHeaders + std::max(0, doc->m_continuousChannels);
    m_file.Close();
    return ok;
}

// Exception barrier around ScanBlocks. The headers must already be parsed; a closed file is
// reopened from m_path.
bool CLoaderZQX::ScanDataBlocks(bool loadEvents, bool loadData)
{
    try {
        return ScanBlocks(loadEvents, loadData);
    } catch (...) {
        // The progress scope has ended the progress display on the way out.
        Message(zqxmsg::ReadFailed);
        m_file.Close();
        return false;
    }
}

// Makes one pass over all blocks, collecting into local tables, and hands the results to the
// document after the loop. A damaged block stops the pass with a message, but what came before it
// is kept and the result is still true; false means the scan could not start.
bool CLoaderZQX::ScanBlocks(bool loadEvents, bool loadData)
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return false;

    // Markers of the event channels the header counts, named from their headers.
    std::array<std::unique_ptr<CMarker>, kMaxEventChannel + 1> markers;
    // A marker is made for each channel with a positive header count even if no block of it
    // follows, so with loadEvents it reaches the document without occurrences.
    for (int m = 0; m <= kMaxEventChannel; ++m) {
        if (m_eventCounts[static_cast<size_t>(m)] <= 0)
            continue;
        // The fallback name is padded to three digits, so channel 7 becomes Event007. The first
        // header with the channel's number replaces it, even with an empty name.
        auto marker = std::make_unique<CMarker>(FormatC("Event%03d", m), MT_TIME);
        for (const ZqxEventChannelHeader& e : m_eventHeaders)
            if (e.channel == m) {
                marker->m_name = e.name;
                marker->m_comment = e.comment;
                break;
            }
        marker->m_startEventId = m;
        markers[static_cast<size_t>(m)] = std::move(marker);
    }

    platform::ProgressScope progress("Scanning data...");
    if (!m_file.IsOpen() && !m_file.Open(m_path)) {
        Message(CannotOpenText(m_path));
        return false;
    }
    if (!m_file.Start(m_dataStart, WalkBufferSize())) {
        Message(zqxmsg::ReadFailed);
        return false;
    }
    ZqxBlockWalk walk(m_file, m_dataStart, m_fileLength);

    m_slowToDoc.fill(-1);
    std::array<int64_t, kMaxSlowChannel + 1> slowSamples {};
    std::array<int32_t, kMaxSlowChannel + 1> slowBlocks {};
    std::array<bool, kMaxSlowChannel + 1> slowRefused {};
    // Continuous channels take the slots after the spike channels in the order their first blocks
    // appear. With 16 spike headers, if channel 5 is met first and channel 2 next, they get slots
    // 16 and 17.
    int nextDocChannel = m_numSpikeHeaders;
    const bool readSlow = loadData && !SkipContinuous();
    const int64_t span = m_fileLength;
    int64_t dataEnd = doc->GetDataEnd();
    int64_t lastBlock = -1;

    // A refusal lasts for the rest of the pass: later blocks of the channel are skipped without
    // looking up its header again, and the reason is logged once. Samples already indexed for it
    // stay.
    auto refuseSlow = [&](int c, const char* why) {
        slowRefused[static_cast<size_t>(c)] = true;
        ZENT_LOG("Samples of continuous channel %d are not read: %s", c, why);
    };

    // Spikes per channel number and unit, added to the document's unit counts at the end.
    std::vector<std::array<int32_t, kMaxUnit + 1>> unitTally(kMaxSpikeChannel + 1);
    // The channels with any spike, so the tally is folded in only where it holds something.
    std::array<bool, kMaxSpikeChannel + 1> tallied {};
    std::array<CChannel*, kMaxSpikeChannel + 1> spikeChannels {};
    // Spike channel numbers start at 1 and document slots at 0. Entry 0 and those above the header
    // count stay null, which the loops after the scan test for.
    for (int c = 1; c <= std::min(m_numSpikeHeaders, kMaxSpikeChannel); ++c)
        spikeChannels[static_cast<size_t>(c)] = doc->GetChannelSlot(c - 1);
    if (loadData)
        ReserveSpikes(spikeChannels);

    std::string error;
    ZqxBlock b;
    for (;;) {
        const ZqxWalkStatus status = walk.Next(b);
        if (status == ZqxWalkStatus::End)
            break;
        if (status != ZqxWalkStatus::Block) {
            error = walk.ErrorMessage();
            // The later analog reads end at this block's start, so they cover the same blocks as
            // this pass and do not run into the damage again.
            m_walkLimit = m_dataStart + walk.ErrorBlockStart();
            break;
        }
        const ZqxDataBlockHeader& bh = b.header;
        // Tracked for every block type, including those not stored, because the data end covers
        // the whole recording.
        lastBlock = std::max(lastBlock, b.timestamp);

        if (IsSpikeBlock(bh.type)) {
            if (loadData) {
                if (bh.channel < 1 || bh.channel > kMaxSpikeChannel) {
                    error = FormatInvalidChannel(bh.channel, b.end);
                } else if (bh.unit > kMaxUnit) {
                    error = FormatInvalidUnit(bh.unit, b.end);
                } else if (bh.channel <= m_numSpikeHeaders) {
                    // Channels above the header count have no spike channel of their own.
                    CChannel* ch = spikeChannels[static_cast<size_t>(bh.channel)];
                    // Times and units are parallel arrays and must grow together; the matching
                    // m_valid flags are added after the loop.
                    ch->m_timestamps.push_back(b.timestamp);
                    ch->m_units.push_back(bh.unit);
                    ++unitTally[static_cast<size_t>(bh.channel)][static_cast<size_t>(bh.unit)];
                    tallied[static_cast<size_t>(bh.channel)] = true;
                }
            }
        } else if (bh.type == kBlockEvent) {
            if (bh.channel > kMaxEventChannel) {
                error = FormatInvalidEventChannel(bh.channel, b.end);
            } else {
                std::unique_ptr<CMarker>& marker = markers[static_cast<size_t>(bh.channel)];
                if (bh.channel == kStrobedChannel) {
                    if (!marker) {
                        marker = std::make_unique<CMarker>("Strobed", MT_SCALAR);
                        marker->m_startEventId = kStrobedChannel;
                    }
                    // Needed when the header counted strobed events, since the marker was then
                    // created above as a Time marker. After the first strobed block it has no
                    // effect.
                    MakeScalar(marker);
                    if (loadEvents) {
                        marker->m_startTimes.push_back(b.timestamp);
                        // For strobed events the block's unit field carries the value stored with
                        // the time, so both arrays must be extended together.
                        marker->m_values1.push_back(bh.unit);
                    }
                } else {
                    if (!marker) {
                        marker = std::make_unique<CMarker>(FormatC("Event%03d", bh.channel), MT_TIME);
                        marker->m_startEventId = bh.channel;
                    }
                    if (loadEvents)
                        marker->m_startTimes.push_back(b.timestamp);
                }
            }
        } else if (bh.type == kBlockSlow && readSlow) {
            const int c = bh.channel;
            if (c > kMaxSlowChannel) {
                error = FormatInvalidAnalogChannel(c, b.end);
            } else if (!slowRefused[static_cast<size_t>(c)]) {
                int k = m_slowToDoc[static_cast<size_t>(c)];
                if (k < 0) {
                    const ZqxSlowChannelHeader* sh = FindSlowChannelHeader(c);
                    // Whole ticks between two samples. At 40000 ticks per second, a 1000 Hz
                    // channel gives 40 and a 30000 Hz channel gives 1.33, floored to 1; 50000 Hz
                    // gives 0.8, floored to 0, and is refused below. The max keeps a zero or
                    // negative frequency out of the division.
                    const int64_t ticks = sh
                        ? static_cast<int64_t>(
                              std::floor(doc->m_timestampFrequency / std::max(1, sh->samplingFrequency)))
                        : 0;
                    if (!sh) {
                        refuseSlow(c, "the file has no header for it");
                    } else if (ticks < 1) {
                        refuseSlow(c, "its sampling frequency is above the timestamp frequency");
                    } else if (nextDocChannel >= kMaxDocChannels) {
                        refuseSlow(c, "all 1024 channels are in use");
                    } else {
                        k = nextDocChannel++;
                        CChannel* ch = doc->GetChannelSlot(k);
                        ch->m_kind = CK_CONTINUOUS;
                        ch->SetName(sh->name);
                        ch->m_channelNumber = c;
                        ch->m_sourceChannel = c;
                        ch->m_ticksPerSample = static_cast<double>(ticks);
                        ch->m_fragmentStarts.clear();
                        ch->m_fragmentFirstSamples.clear();
                        doc->m_waveformTotals[static_cast<size_t>(k)] = 0;
                        m_slowToDoc[static_cast<size_t>(c)] = k;
                    }
                }
                if (k >= 0) {
                    // The sum is kept in 64 bits so that the test against the 32-bit limit cannot
                    // overflow itself.
                    int64_t& running = slowSamples[static_cast<size_t>(c)];
                    if (running + b.words > INT32_MAX) {
                        // Sample indices are 32-bit; later blocks of this channel cannot be addressed.
                        refuseSlow(c, "it holds more than 2^31 samples");
                    } else {
                        CChannel* ch = doc->GetChannelSlot(k);
                        // Each block becomes a fragment of its own, even when it follows the
                        // previous one without a gap. Three blocks of 200 samples give first
                        // sample indices 0, 200 and 400.
                        ch->m_fragmentStarts.push_back(b.timestamp);
                        ch->m_fragmentFirstSamples.push_back(static_cast<uint32_t>(running));
                        running += b.words;
                        ++slowBlocks[static_cast<size_t>(c)];
                    }
                }
            }
        }
        // Reached when a block is readable but its channel or unit is out of range. That block is
        // not stored, and the limit is set to its start so the analog reads leave it out too.
        if (!error.empty()) {
            m_walkLimit = m_dataStart + b.start;
            break;
        }
        progress.Set(m_dataStart + walk.Walked(), span);
    }
    if (error.empty() && walk.CutBlockStart() >= 0) {
        // A cut inside a block's header ends the walk like the file's end: never in silence.
        const int64_t at = m_dataStart + walk.CutBlockStart();
        m_walkLimit = at;
        ZENT_LOG("%s ends inside the data block at file position %lld", m_path.c_str(),
                 static_cast<long long>(at));
        error = FormatC("The data file ends early, inside the data block at file position %lld.\n"
                        "Only the data before that block was read.",
                        static_cast<long long>(at));
    }
    // A new project's data end comes from the header; an import keeps the project's own.
    dataEnd = loadData ? CheckedHeaderDataEnd(dataEnd, lastBlock, doc->m_timestampFrequency, m_path)
                       : std::max(dataEnd, lastBlock);
    doc->SetDataEnd(dataEnd);
    // Filled only when loadData is set, so an import adds nothing to the unit counts.
    for (int c = 1; c <= kMaxSpikeChannel; ++c) {
        if (!tallied[static_cast<size_t>(c)])
            continue;
        for (int u = 0; u <= kMaxUnit; ++u)
            if (const int32_t n = unitTally[static_cast<size_t>(c)][static_cast<size_t>(u)])
                doc->UnitCount(c, u) += n;
    }
    // The message does not end the method: the channels and markers still have to be completed
    // from what was read.
    if (!error.empty()) {
        Message(WithFileReason(error, m_path, std::string()));
        progress.End();
    }

    if (loadData) {
        // Every spike read is valid; the flags are filled in one go, which is much cheaper
        // than growing a bit vector one spike at a time.
        for (CChannel* ch : spikeChannels)
            if (ch)
                ch->m_valid.resize(ch->m_timestamps.size(), true);
        // Give back room that an overstated header reserved.
        for (CChannel* ch : spikeChannels)
            if (ch && ch->m_timestamps.capacity() > 2 * ch->m_timestamps.size() + 1024) {
                ch->m_timestamps.shrink_to_fit();
                ch->m_units.shrink_to_fit();
                ch->m_valid.shrink_to_fit();
            }
        doc->m_continuousChannels = 0;
        for (int c = 0; c <= kMaxSlowChannel; ++c) {
            const int k = m_slowToDoc[static_cast<size_t>(c)];
            if (k < 0)
                continue;
            CChannel* ch = doc->GetChannelSlot(k);
            // The cast cannot lose anything, because blocks that would pass INT32_MAX samples were
            // refused in the loop.
            ch->m_sampleCount = static_cast<int32_t>(slowSamples[static_cast<size_t>(c)]);
            ch->m_fragmentCount = slowBlocks[static_cast<size_t>(c)];
            // Comes last because the final sample count is needed; the cache is filled later by
            // ReadAnalogWindow.
            ch->AllocSampleCache(ch->m_sampleCount);
            ++doc->m_continuousChannels;
        }
    }

    for (std::unique_ptr<CMarker>& marker : markers) {
        if (!marker)
            continue;
        // Without loadEvents the markers existed only so that the event blocks could be checked;
        // they are dropped here.
        if (loadEvents) {
            // Blocks are normally in time order; a marker's occurrences must be.
            if (!IsSorted(marker->m_startTimes))
                marker->SortOccurrences();
            doc->AppendMarker(std::move(marker));
        } else {
            marker.reset();
        }
    }
    progress.End();
    m_file.Close();
    return true;
}

// Purely a speed measure: when it reserves nothing, the arrays grow as spikes arrive. It needs
// m_dataStart and the raw file header, so it runs after the headers are read and before the first
// block.
void CLoaderZQX::ReserveSpikes(const std::array<CChannel*, kMaxSpikeChannel + 1>& channels) const
{
    // The header's spike counts (units 0..4 of each channel) size the spike arrays up front,
    // which spares the copies of growing them. Counts that claim more blocks than the file
    // can hold are not trusted at all.
    const int64_t maxBlocks = (m_fileLength - m_dataStart) / static_cast<int64_t>(kBlockHeaderSize);
    std::array<int64_t, kMaxSpikeChannel + 1> hint {};
    int64_t total = 0;
    for (int c = 1; c <= kMaxSpikeChannel; ++c) {
        if (!channels[static_cast<size_t>(c)])
            continue;
        for (int u = 0; u < 5; ++u) {
            // The counts form rows of five 32-bit values, one row per channel number starting with
            // channel 0. Channel 3, unit 2 is entry 3 * 5 + 2 = 17, which is 68 bytes into the
            // table. Negative entries are ignored.
            const int32_t n =
                GetI32(m_header.raw.data() + fh::SpikeCounts + 4 * static_cast<size_t>(c * 5 + u));
            if (n > 0)
                hint[static_cast<size_t>(c)] += n;
        }
        total += hint[static_cast<size_t>(c)];
    }
    // The total is judged as a whole: if it is implausible, no channel gets a reservation,
    // including those whose own count looks reasonable.
    if (total <= 0 || total > maxBlocks)
        return;
    for (int c = 1; c <= kMaxSpikeChannel; ++c) {
        CChannel* ch = channels[static_cast<size_t>(c)];
        const size_t n = static_cast<size_t>(hint[static_cast<size_t>(c)]);
        if (!ch || n == 0)
            continue;
        ch->m_timestamps.reserve(n);
        ch->m_units.reserve(n);
        ch->m_valid.reserve(n);
    }
}

// Fills a channel's cache with samples from firstSample up to endSample, so that cache[0] holds
// firstSample. There is no index into the file, so the blocks are walked from the start of the
// data, and a late window costs more than an early one.
void CLoaderZQX::ReadAnalogWindow(int channelIndex, int32_t firstSample, int32_t endSample)
{
    try {
        if (SkipContinuous() || !m_document)
            return;
        CChannel* ch = m_document->GetChannelSlot(channelIndex);
        // Accepts only a continuous slot that this loader assigned itself; spike slots and
        // channels of another origin are left alone.
        if (!ch || ch->m_kind != CK_CONTINUOUS || GetSlowChannelDocIndex(ch->m_sourceChannel) != channelIndex)
            return;
        int16_t* cache = ch->GetCache();
        const int32_t capacity = ch->m_cacheCapacity;
        if (!cache || capacity <= 0)
            return;
        // A firstSample of -1 asks for everything the cache can hold and skips the comparison with
        // the current window, so it forces a fresh read. Any other request equal to the loaded
        // window costs nothing.
        if (firstSample == -1) {
            firstSample = 0;
            endSample = capacity;
        } else if (firstSample == ch->m_windowFirst && endSample == ch->m_windowEnd) {
            return;
        }
        if (firstSample < 0 || endSample < firstSample)
            return;

        platform::ProgressScope progress("Reading Analog Data...");
        ZqxBlockReader file;
        // Uses a reader of its own on the document's data path, since Load has closed m_file. If
        // it does not open, the cache and its recorded window stay as they were.
        if (!file.Open(m_document->m_neuralPath) || !file.Start(m_dataStart, WalkBufferSize())) {
            Message(CannotOpenText(m_document->m_neuralPath));
            return;
        }
        // Samples the file does not have read as 0, not as what the cache held before.
        std::fill(cache, cache + capacity, int16_t {0});
        const int source = ch->m_sourceChannel;
        // Takes the smaller limit so that the walk neither passes the blocks the load accepted nor
        // the end of a file that has become shorter since.
        ZqxBlockWalk walk(file, m_dataStart, std::min(m_walkLimit, file.FileLength()));
        int64_t running = 0;
        int32_t cachePos = 0;
        ZqxBlock b;
        while (walk.Next(b) == ZqxWalkStatus::Block) {
            progress.Set(file.Position(), m_fileLength);
            if (b.header.type != kBlockSlow || b.header.channel != source)
                continue;
            // Example with blocks of 200 samples and firstSample 500: the first two end at 200 and
            // 400 and are skipped. The third starts at 400, so copying begins at its index 100;
            // the fourth starts at 600 and is copied from index 0.
            const int64_t blockFirst = running;
            running += b.words;
            if (running < firstSample)
                continue;
            for (int64_t i = std::max<int64_t>(0, firstSample - blockFirst);
                 i < b.words && cachePos < capacity; ++i)
                cache[cachePos++] = b.Word(static_cast<int32_t>(i));
            if (running >= endSample)
                break;
        }
        // Recorded after the walk so that a repeated request for the same window can return early.
        ch->m_windowFirst = firstSample;
        ch->m_windowEnd = endSample;
    } catch (...) {
        // The progress scope has ended the progress display on the way out.
        Message(zqxmsg::ReadFailed);
    }
}

// Reads the samples of every continuous channel into the document's analog variables in one walk
// and returns how many variables the headers describe. That count is fixed before the walk, so it
// includes a variable for which no block is found. A result of 0 means none was described or the
// read failed.
int CLoaderZQX::ReadAllAnalog()
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return 0;
    try {
        // State of one variable during the walk. The previous block's time and length predict when
        // the next block is due, which is how gaps are found.
        struct Var {
            bool present = false;
            int64_t ticksPerSample = 1;
            int64_t prevTimestamp = 0;
            int32_t prevWords = 0;
            bool started = false;
        };
        std::array<Var, kMaxSlowChannel + 1> vars {};
        // No variable can hold more samples than the file has words.
        const int64_t maxSamples = std::max<int64_t>(0, (m_walkLimit - m_dataStart) / 2);
        int count = 0;
        for (int i = 0; i <= kMaxSlowChannel; ++i) {
            AnalogVariable& v = doc->GetAnalogVariable(i);
            // Every variable is cleared first, so one that this file lacks does not keep samples
            // from an earlier read.
            v = AnalogVariable();
            const int32_t n = m_eventCounts[static_cast<size_t>(kSlowCountBase + i)];
            const ZqxSlowChannelHeader* sh = n >= 1 ? FindSlowChannelHeader(i) : nullptr;
            if (!sh)
                continue;  // absent: no samples, or no header to describe them
            v.name = sh->name;
            v.samplingRate = sh->samplingFrequency;
            // The header's count is only a hint, capped by the number of 16-bit words in the
            // usable data so that an inflated count cannot request a huge allocation.
            v.samples.reserve(static_cast<size_t>(std::min<int64_t>(n, maxSamples)));
            // Factor per raw sample unit. With a peak of 5000, a half range of 2048, gain 10 and
            // preamp gain 1 it is 5000 / 20480, about 0.244. Gains below 1 count as 1, which
            // avoids a division by zero.
            v.scaleToMillivolts = doc->m_peakVoltage /
                (doc->m_analogHalfRange * std::max(1, sh->gain) * std::max(1, sh->preampGain));
            // The first fragment is entered in advance with a placeholder time, replaced when the
            // first block arrives. A variable without blocks keeps -1.
            v.fragmentStarts.push_back(-1);
            v.fragmentFirstSamples.push_back(0);
            v.filled = 1;
            const int64_t ticks = static_cast<int64_t>(
                std::floor(doc->m_timestampFrequency / std::max(1, sh->samplingFrequency)));
            // One variable with less than a tick per sample ends the whole read before the file is
            // opened, whereas ScanBlocks refuses only the channel concerned.
            if (ticks < 1)
                return 0;
            vars[static_cast<size_t>(i)].present = true;
            vars[static_cast<size_t>(i)].ticksPerSample = ticks;
            ++count;
        }

        ZqxBlockReader file;
        if (!file.Open(doc->m_neuralPath) || !file.Start(m_dataStart, WalkBufferSize())) {
            Message(CannotOpenText(doc->m_neuralPath));
            return 0;
        }
        platform::ProgressScope progress("Reading analog data...");
        ZqxBlockWalk walk(file, m_dataStart, std::min(m_walkLimit, file.FileLength()));
        ZqxBlock b;
        while (walk.Next(b) == ZqxWalkStatus::Block) {
            progress.Set(file.Position(), m_fileLength);
            const int c = b.header.channel;
            if (b.header.type != kBlockSlow || c > kMaxSlowChannel || b.words <= 0 ||
                b.timestamp >= 4294967295LL)
                continue;
            Var& var = vars[static_cast<size_t>(c)];
            if (!var.present)
                continue;
            AnalogVariable& v = doc->GetAnalogVariable(c);
            // Fragment indices are stored in 32 bits, so a block that would take the variable past
            // that range is left out.
            if (v.samples.size() + static_cast<size_t>(b.words) > static_cast<size_t>(INT32_MAX))
                continue;
            if (!var.started) {
                v.fragmentStarts[0] = b.timestamp;
                // A block continues the fragment unless it starts later than the previous one
                // ended. After a block at 1000 with 200 samples of 40 ticks the next is due at
                // 9000: one at 9000 joins it, one at 9001 opens a new fragment. Blocks that start
                // early are joined as well.
                var.started = true;
            } else if (b.timestamp > var.prevTimestamp + var.prevWords * var.ticksPerSample) {
                v.fragmentStarts.push_back(b.timestamp);
                v.fragmentFirstSamples.push_back(static_cast<int32_t>(v.samples.size()));
            }
            for (int32_t i = 0; i < b.words; ++i)
                v.samples.push_back(b.Word(i));
            var.prevTimestamp = b.timestamp;
            var.prevWords = b.words;
        }
        file.Close();
        progress.End();
        for (int i = 0; i <= kMaxSlowChannel; ++i) {
            if (!vars[static_cast<size_t>(i)].present)
                continue;
            AnalogVariable& v = doc->GetAnalogVariable(i);
            v.samples.shrink_to_fit();
            // Adds the total as a closing entry, so the length of fragment f is entry f + 1 minus
            // entry f, also for the last one. Fragments starting at samples 0 and 600 in 1000
            // samples give 0, 600, 1000. This array is therefore one longer than fragmentStarts.
            v.fragmentFirstSamples.push_back(static_cast<int32_t>(v.samples.size()));
        }
        return count;
    } catch (...) {
        // The progress scope has ended the progress display on the way out.
        Message(zqxmsg::ReadFailed);
        return 0;
    }
}
