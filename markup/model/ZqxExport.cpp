// The ZQX export: a copy of the open .zqx file whose events are the project's markers, with
// the tracking data written back as strobed words.
#include "framework/base/ModuleVersionInfo.h"
#include "framework/base/ZentLog.h"
#include "markup/model/Channel.h"
#include "markup/model/ExportSupport.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/Marker.h"
#include "markup/model/TextFields.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MessageSink.h"
#include "platform/Progress.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace zqx;

namespace zqxexportmsg {
inline constexpr const char* MotionWithLed = "Cannot export both LED and Centroid motion measure!";
inline constexpr const char* MotionWithoutCentroid =
    "Cannot export Centroid motion measure without Centroid Tracking!";
inline constexpr const char* MotionMismatch = "There is a mismatch in the number of timestamps between the "
                                              "coordinate and motion Markers.\nThis is not allowed.";
inline constexpr const char* CentroidWithLed = "Cannot export both LED and Centroid tracking!";
inline constexpr const char* CannotOpenSource =
    "Cannot open data file!\nVidarra Markup cannot write a zqx file to the same name as the current file.";
inline constexpr const char* CannotOpenNew = "Cannot open new file!";
inline constexpr const char* OverwriteSource =
    "Sorry, overwriting the original file is not allowed. Please choose a different file name.";
}  // namespace zqxexportmsg

namespace {

void Message(const std::string& text) { platform::AppMessage(text); }

// The highest index of the event count table that the export resets and fills.
constexpr int kMaxExportEventId = 299;
constexpr int kCountChannels = 130;
constexpr int kCountUnits = 5;

// "VDXM a.b.c" (b for a special build) from the program's version record, in the 18-byte field.
void FormatCreatorTag(uint8_t* field)
{
    const CModuleVersionInfo info;
    int major = -1, minor = -1, build = -1;
    bool special = false;
    // Without version data the three numbers stay -1 and the tag reads "VDXM -1.-1.-1".
    if (info.HasVersionData()) {
        const ZentFixedFileInfo& f = info.GetFixedInfo();
        // Each number is half of a 32-bit word: fileVersionMS 0x00020005 and fileVersionLS
        // 0x00070000 give "VDXM 2.5.7".
        major = static_cast<int>(f.fileVersionMS >> 16);
        minor = static_cast<int>(f.fileVersionMS & 0xFFFF);
        build = static_cast<int>(f.fileVersionLS >> 16);
        special = (f.fileFlagsMask & f.fileFlags & CModuleVersionInfo::kSpecialBuildFlag) != 0;
    }
    char text[fh::SoftwareSize] = {};
    std::snprintf(text, sizeof text, special ? "VDXM %d.%d.%db" : "VDXM %d.%d.%d", major, minor, build);
    std::memcpy(field, text, sizeof text);
}

// Decides for the event headers, the event blocks and the counts alike, so an id with a header is
// also one whose blocks are written. Ends count for interval markers only, as other types have no
// end events to write.
bool WritesEvents(const CMarker& m, bool end)
{
    const int id = end ? m.m_endEventId : m.m_startEventId;
    // Ids outside the count table, and the strobed channel's own, would make a file whose
    // events the loader misreads.
    return (end ? m.m_exportEnds && IsIntervalMarkerType(m.GetType()) : m.m_exportStarts) && id >= 0 &&
        id <= kMaxExportEventId && id != kStrobedChannel;
}

void PutBlock(ExportWriter& w, int16_t type, int64_t t, int16_t channel, int16_t unit)
{
    // The header holds 40 bits of time, 8 in the high field and 32 in the low one: 4294967301 is
    // stored as 1 and 5. Clamping first keeps a negative time from turning into a huge one.
    t = std::clamp<int64_t>(t, 0, kMaxTimestampTicks);
    ZqxDataBlockHeader h;
    h.type = type;
    h.timestampHigh = static_cast<uint16_t>((t >> 32) & 0xFF);
    h.timestampLow = static_cast<uint32_t>(t & 0xFFFFFFFF);
    h.channel = channel;
    h.unit = unit;
    uint8_t b[kBlockHeaderSize];
    h.Write(b);
    w.Write(b, sizeof b);
}

void PutEventHeader(ExportWriter& w, const std::string& name, int channel, const std::string& comment)
{
    uint8_t h[kEventHeaderSize] = {};
    PutText(h + evh::Name, evh::NameSize, name);
    PutI32(h + evh::Channel, channel);
    PutText(h + evh::Comment, evh::CommentSize, comment);
    w.Write(h, sizeof h);
}

// Tracking words carry 10-bit values under their field codes: a value outside 0..1023 would
// change the code or set the top bit, and the decoder would drop or misread the frame.
struct WordClamp {
    // One object serves a whole export, so the log gets a single line however many values are
    // clamped.
    bool logged = false;
    int16_t operator()(int v, int code)
    {
        if (v < 0 || v > 1023) {
            if (!logged)
                ZENT_LOG("Tracking values outside 0..1023 are clamped in the exported strobed words");
            logged = true;
            v = std::clamp(v, 0, 1023);
        }
        // The codes are multiples of 0x400, which leaves the low 10 bits free: 500 (0x1F4) with
        // code 0x5400 becomes 0x55F4.
        return static_cast<int16_t>(v | code);
    }
};

}  // namespace

// Works in one pass over the source: check the choices, copy the headers, copy the blocks that
// stay, append the markers' events and the strobed words, then write the file header again with
// the final counts. Failures are shown to the user before false is returned, except when there is
// no application or document. strobedMode 0 passes the source's strobed words through, 1 writes
// the scalar's values, 2 writes tracking frames, and other values write no strobed words.
bool CLoaderZQX::Export(const std::string& outPath, bool exportInvalidated, int strobedMode,
                        const CMarker* scalar, const CMarker* led1, const CMarker* led2, const CMarker* led3,
                        const CMarker* centroid, const CMarker* motion)
{
    CVidarraDoc* doc = m_document;
    if (!GetVidarraApp() || !doc)
        return false;
    const bool anyLed = led1 || led2 || led3;
    if (strobedMode == 2) {
        if (motion && anyLed) {
            Message(zqxexportmsg::MotionWithLed);
            return false;
        }
        if (motion && !centroid) {
            Message(zqxexportmsg::MotionWithoutCentroid);
            return false;
        }
        // Motion values are paired with centroid samples by index, not by time, so the counts have
        // to agree.
        if (motion && motion->GetOccurrenceCount() != centroid->GetOccurrenceCount()) {
            Message(zqxexportmsg::MotionMismatch);
            return false;
        }
        if (centroid && anyLed) {
            Message(zqxexportmsg::CentroidWithLed);
            return false;
        }
    }
    // The output must not be the file being copied, under any of its names.
    if (IsSameFile(outPath, doc->m_neuralPath)) {
        Message(zqxexportmsg::OverwriteSource);
        return false;
    }

    // LED frame table: one row per time of any chosen LED, columns x, y of LED 1 to 3.
    std::vector<int64_t> ledTimes;
    std::vector<std::array<int16_t, 6>> ledRows;
    if (strobedMode == 2 && anyLed) {
        // A scratch marker used as the sorted list of frame times; ledRows runs parallel to it,
        // row for row.
        CMarker base("LED frames", MT_TIME);
        const CMarker* leds[3] = {led1, led2, led3};
        for (int k = 0; k < 3; ++k) {
            const CMarker* led = leds[k];
            if (!led)
                continue;
            for (int i = 0; i < led->GetOccurrenceCount(); ++i) {
                const int64_t t = led->m_startTimes[static_cast<size_t>(i)];
                int row = base.FindOccurrenceByTime(t);
                // The row found counts only when its time is exactly t; otherwise t gets a row of
                // its own.
                if (row < 0 || base.m_startTimes[static_cast<size_t>(row)] != t) {
                    row = base.InsertTime(t, false);
                    if (row < 0)
                        continue;
                    // Inserted at the same index as the time, or later rows would belong to the
                    // wrong frames. The new row is all zeros, so an LED without a sample at this
                    // time is written as 0, 0: with LED 1 at 100 and LED 2 at 100 and 200, the row
                    // for 200 holds zeros for LED 1.
                    ledRows.insert(ledRows.begin() + row, std::array<int16_t, 6> {});
                }
                const size_t ui = static_cast<size_t>(i);
                ledRows[static_cast<size_t>(row)][2 * k] =
                    ui < led->m_values1.size() ? led->m_values1[ui] : int16_t {0};
                ledRows[static_cast<size_t>(row)][2 * k + 1] =
                    ui < led->m_values2.size() ? led->m_values2[ui] : int16_t {0};
            }
        }
        ledTimes = base.m_startTimes;
    }

    try {
        ZqxBlockReader source;
        if (!source.Open(doc->m_neuralPath)) {
            Message(zqxexportmsg::CannotOpenSource);
            return false;
        }
        std::array<uint8_t, kFileHeaderSize> header {};
        const int64_t headersEnd = m_dataStart;
        std::vector<uint8_t> spikeHeaders(static_cast<size_t>(m_numSpikeHeaders) * kSpikeHeaderSize);
        std::vector<uint8_t> slowHeaders(static_cast<size_t>(m_numSlowHeaders) * kSlowHeaderSize);
        // The slow headers are the last ones before the data, so they are found by counting back
        // from the data start. The source's event headers in between are not read, as new ones are
        // written in their place.
        const int64_t slowAt = headersEnd - static_cast<int64_t>(slowHeaders.size());
        if (!source.ReadAt(0, header.data(), header.size()) ||
            !source.ReadAt(static_cast<int64_t>(kFileHeaderSize), spikeHeaders.data(), spikeHeaders.size()) ||
            !source.ReadAt(slowAt, slowHeaders.data(), slowHeaders.size()) ||
            std::memcmp(header.data(), "ZENT", 4) != 0) {
            Message(zqxexportmsg::CannotOpenSource);
            return false;
        }
        uint8_t* h = header.data();
        const int32_t version = GetI32(h + fh::Version);
        // The source's strobed count decides the passthrough header; it is zeroed below.
        const int32_t sourceStrobed = GetI32(h + fh::Counts + 4 * kStrobedChannel);
        const double sourceLast = GetF64(h + fh::LastTimestamp);
        for (int i = 0; i <= kMaxExportEventId; ++i)
            PutI32(h + fh::Counts + 4 * static_cast<size_t>(i), 0);
        // The output is at least version 106, so fields are filled in step by step for older
        // sources: 102 passes through all three blocks, 104 through the last two, 105 through the
        // last one, and 106 through none.
        if (version <= 102) {
            h[fh::ReturningFlag] = 0;
            h[fh::SpikeBits] = 12;
            h[fh::SlowBits] = 12;
            PutU16(h + fh::SpikePeakV, 3000);
            PutU16(h + fh::SlowPeakV, 5000);
        }
        if (version <= 104)
            PutU16(h + fh::PreampGain, 1000);
        if (version < 106) {
            h[fh::Software] = 0;
            PutI32(h + fh::Version, 106);
        }
        FormatCreatorTag(h + fh::ProcessingSoftware);
        h[fh::ElectrodeType] = static_cast<uint8_t>(doc->m_electrodeType & 0xFF);

        // Opened only after the source's headers were read and checked, so a source that fails
        // there leaves the output path untouched.
        ExportWriter w;
        if (!w.Open(outPath)) {
            Message(WithFileReason(zqxexportmsg::CannotOpenNew, outPath, SystemReason(w.ErrorNumber())));
            return false;
        }
        // Holds the place for now: the event counts, the number of event headers and the last
        // timestamp are known only after the blocks are written, and the header is then written
        // again at offset 0.
        w.Write(header.data(), header.size());
        platform::ProgressScope progress("Saving file...");
        w.Write(spikeHeaders.data(), spikeHeaders.size());

        // Counted while writing, so the number in the file header matches the records that follow.
        // Spike, event and slow headers must keep this order.
        int eventHeaders = 0;
        for (int i = 0; i < doc->GetMarkerCount(); ++i) {
            const CMarker& m = *doc->GetMarker(i);
            const bool interval = IsIntervalMarkerType(m.GetType());
            if (WritesEvents(m, false)) {
                // An interval marker can have two headers, such as "Run (Start)" and "Run (End)",
                // one for each of its event ids.
                PutEventHeader(w, interval ? m.m_name + " (Start)" : m.m_name, m.m_startEventId, m.m_comment);
                ++eventHeaders;
            }
            if (WritesEvents(m, true)) {
                PutEventHeader(w, m.m_name + " (End)", m.m_endEventId, m.m_comment);
                ++eventHeaders;
            }
        }
        // The headers come before the data, so this has to be settled before any strobed word is
        // written. Motion needs no mention, since it is refused without a centroid.
        const bool strobed = strobedMode == 0 ? sourceStrobed > 0
            : strobedMode == 1                ? scalar != nullptr
            : strobedMode == 2                ? anyLed || centroid
                                              : false;
        if (strobed) {
            PutEventHeader(w, "Strobed", kStrobedChannel, "");
            ++eventHeaders;
        }
        w.Write(slowHeaders.data(), slowHeaders.size());

        // Leaving out invalidated spikes changes the spike and waveform counts, so they are
        // cleared here and counted again during the copy. When all spikes are copied, the source's
        // counts are kept.
        if (!exportInvalidated) {
            for (size_t i = 0; i < 2 * kCountChannels * kCountUnits; ++i)
                PutI32(h + fh::SpikeCounts + 4 * i, 0);
        }
        std::array<int64_t, kMaxSpikeChannel + 1> spikeIndex {};
        // Clamped while still a double, because converting one beyond the 64-bit range is
        // undefined. Starting from the source's last time means the value can only grow.
        int64_t last =
            static_cast<int64_t>(std::clamp(sourceLast, 0.0, static_cast<double>(kMaxTimestampTicks)));
        int32_t strobedCount = 0;
        uint8_t blockHeader[kBlockHeaderSize];

        if (!source.Start(m_dataStart, WalkBufferSize())) {
            w.Abandon();
            Message(zqxexportmsg::CannotOpenSource);
            return false;
        }
        // Only what the load could walk: a damaged tail is not copied.
        ZqxBlockWalk walk(source, m_dataStart, std::min(m_walkLimit, source.FileLength()));
        ZqxBlock b;
        // Ends at the end of the data and at a damaged block alike; what was copied up to there is
        // kept.
        while (walk.Next(b) == ZqxWalkStatus::Block) {
            const ZqxDataBlockHeader& bh = b.header;
            if (bh.type == kBlockEvent) {
                // The source's own events are dropped because the markers replace them. The
                // exception is strobed words in mode 0, which are copied and counted here.
                if (!(strobedMode == 0 && bh.channel == kStrobedChannel))
                    continue;
                ++strobedCount;
            } else if (IsSpikeBlock(bh.type) && !exportInvalidated) {
                const int c = bh.channel;
                // Blocks of channels without a document channel have no valid flags: copied, not counted.
                if (c >= 1 && c <= kMaxSpikeChannel && c <= m_numSpikeHeaders) {
                    // Counts the channel's spikes in file order, dropped ones included, because
                    // m_valid is indexed that way. With flags valid, invalid, valid, the third
                    // block must look up index 2 even though one spike was left out.
                    const int64_t k = spikeIndex[static_cast<size_t>(c)]++;
                    const CChannel* ch = doc->GetChannel(c - 1);
                    // A spike without a flag, because the channel is missing or its list is
                    // shorter, is copied and counted like a valid one.
                    if (ch && k < static_cast<int64_t>(ch->m_valid.size()) &&
                        !ch->m_valid[static_cast<size_t>(k)])
                        continue;
                    if (bh.unit >= 0 && bh.unit < kCountUnits && c < kCountChannels) {
                        // The byte offset into a table of 4-byte counts with 5 units per channel:
                        // channel 2, unit 3 is at 4 * (2 * 5 + 3) = 52. The same offset serves
                        // both tables.
                        const size_t at =
                            4 * (static_cast<size_t>(c) * kCountUnits + static_cast<size_t>(bh.unit));
                        PutI32(h + fh::SpikeCounts + at, GetI32(h + fh::SpikeCounts + at) + 1);
                        if (bh.waveforms > 0)
                            PutI32(h + fh::WaveformCounts + at, GetI32(h + fh::WaveformCounts + at) + 1);
                    }
                }
            }
            bh.Write(blockHeader);
            w.Write(blockHeader, sizeof blockHeader);
            if (b.words > 0)
                w.Write(b.data, 2 * static_cast<size_t>(b.words));
            last = std::max(last, b.timestamp);
            progress.Set(source.Position(), m_fileLength);
        }
        source.Close();

        // Marker events follow the copied blocks, one marker after another, so the blocks of the
        // output are not in time order as a whole.
        for (int i = 0; i < doc->GetMarkerCount(); ++i) {
            const CMarker& m = *doc->GetMarker(i);
            for (int end = 0; end < 2; ++end) {
                if (!WritesEvents(m, end != 0))
                    continue;
                const int id = end ? m.m_endEventId : m.m_startEventId;
                const std::vector<int64_t>& times = end ? m.m_endTimes : m.m_startTimes;
                for (int64_t t : times) {
                    PutBlock(w, kBlockEvent, t, static_cast<int16_t>(id), 0);
                    last = std::max(last, t);
                }
                PutI32(h + fh::Counts + 4 * static_cast<size_t>(id), static_cast<int32_t>(times.size()));
            }
        }

        auto word = [&](int64_t t, int16_t value) {
            // A strobed word is an event block on the strobed channel with its value in the unit
            // field.
            PutBlock(w, kBlockEvent, t, kStrobedChannel, value);
            last = std::max(last, t);
            ++strobedCount;
        };
        WordClamp clamp;
        if (strobedMode == 1 && scalar) {
            for (int i = 0; i < scalar->GetOccurrenceCount(); ++i) {
                const size_t ui = static_cast<size_t>(i);
                // Scalar values go out as they are, without clamping or a field code; a missing
                // value becomes 0.
                word(scalar->m_startTimes[ui],
                     ui < scalar->m_values1.size() ? scalar->m_values1[ui] : int16_t {0});
            }
        } else if (strobedMode == 2 && anyLed) {
            // An x code and a y code for each LED, in the column order of ledRows.
            static constexpr int kCodes[6] = {0x5400, 0x5800, 0x5C00, 0x6000, 0x6400, 0x6800};
            const CMarker* leds[3] = {led1, led2, led3};
            for (size_t r = 0; r < ledTimes.size(); ++r) {
                int64_t t = ledTimes[r];
                for (int k = 0; k < 3; ++k) {
                    if (!leds[k])
                        continue;
                    // Each word of a frame gets its own tick. A frame at 1000 with LEDs 1 and 3
                    // chosen becomes words at 1000 to 1003 with the codes 0x5400, 0x5800, 0x6400
                    // and 0x6800.
                    word(t++, clamp(ledRows[r][2 * k], kCodes[2 * k]));
                    word(t++, clamp(ledRows[r][2 * k + 1], kCodes[2 * k + 1]));
                }
            }
        } else if (strobedMode == 2 && centroid) {
            for (int i = 0; i < centroid->GetOccurrenceCount(); ++i) {
                const size_t ui = static_cast<size_t>(i);
                int64_t t = centroid->m_startTimes[ui];
                word(t++, clamp(ui < centroid->m_values1.size() ? centroid->m_values1[ui] : 0, 0x4000));
                word(t++, clamp(ui < centroid->m_values2.size() ? centroid->m_values2[ui] : 0, 0x4400));
                // Motion is the third word of the frame, two ticks after the sample's time. The
                // motion marker's own times are not used.
                if (motion)
                    word(t, clamp(ui < motion->m_values1.size() ? motion->m_values1[ui] : 0, 0x5000));
            }
        }
        // Covers both the words copied in mode 0 and those made from markers. WritesEvents bars
        // this id for markers, so the loop above has not set this count.
        PutI32(h + fh::Counts + 4 * kStrobedChannel, strobedCount);
        PutI32(h + fh::NumEventHeaders, eventHeaders);
        // Written only when something lies later than the source's last time; otherwise the
        // original number stays, with any fraction it has.
        if (static_cast<double>(last) > sourceLast)
            PutF64(h + fh::LastTimestamp, static_cast<double>(last));
        w.WriteAt(0, header.data(), header.size());
        // The open succeeded: a failure from here on is one of writing.
        if (!w.Commit()) {
            // Fetched before Abandon, while the writer still has the failed write to report on.
            const std::string reason = w.FailureReason();
            w.Abandon();
            Message(WithFileReason(kExportWriteError, outPath, reason));
            return false;
        }
        return true;
    } catch (...) {
        // Catches whatever is thrown above, running out of memory for the header buffers included,
        // so the caller gets false and not an exception.
        Message(zqxexportmsg::CannotOpenNew);
        return false;
    }
}
