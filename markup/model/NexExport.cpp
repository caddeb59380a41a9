// The NEX export: the open project written as a NEX file.
#include "markup/model/Channel.h"
#include "markup/model/ExportSupport.h"
#include "markup/model/LoaderNEX.h"
#include "markup/model/Marker.h"
#include "markup/model/TextFields.h"
#include "markup/model/VidarraDoc.h"
#include "markup/model/ZqxFormat.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

using namespace nex;

namespace {

// One neuron variable of the output: the valid spikes of one unit on one channel. ExportedNeurons
// fills the list, and WriteFile goes through it three times, for the offsets, the headers and the
// timestamps.
struct NeuronOut {
    // Index into the document's channels, kept so that the timestamps can be fetched again when
    // the data are written.
    int channelIndex = 0;
    int unit = 0;
    std::string name;
    // Goes into the variable header and also sets the size of the data block, so it must equal the
    // number of timestamps written later.
    int32_t count = 0;
};

// Unit 0 holds the unsorted spikes and is exported only on request; sorted units start at 1.
int FirstUnit(const NexExportChoice& choice) { return choice.unsorted ? 0 : 1; }

// Export uses this list to find the largest time and WriteFile uses it to write, so both passes
// apply the same filter. The pointers belong to the document.
std::vector<const CMarker*> ExportedMarkers(const CVidarraDoc& doc, const NexExportChoice& choice)
{
    std::vector<const CMarker*> out;
    for (int i = 0; i < doc.GetMarkerCount(); ++i) {
        const CMarker* m = doc.GetMarker(i);
        if (m->GetOccurrenceCount() == 0 || m->GetType() == MT_NONE)
            continue;
        if (m->GetType() == MT_FRAME && !choice.frameMarkers)
            continue;
        out.push_back(m);
    }
    return out;
}

// The name the loader parses back to this channel: the channel's own name when its number
// is the channel's, else a plain one, so the spikes never land on another channel.
std::string ChannelStem(const CChannel& ch, int channelIndex)
{
    const std::string name = ch.GetName();
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    // At most five trailing digits are converted, which keeps std::stoi within range. At index 2,
    // "sig003" gives 3 == 2 + 1 and is kept, while "sig004" is replaced by "sig003".
    if (digits < name.size() && name.size() - digits < 6 &&
        std::stoi(name.substr(digits)) == channelIndex + 1)
        return name;
    return FormatText("sig%03d", channelIndex + 1);
}

// Builds the neuron list by channel, then by ascending unit. A unit without valid spikes gets no
// entry, so the file holds no empty neuron variables.
std::vector<NeuronOut> ExportedNeurons(CVidarraDoc& doc, const NexExportChoice& choice)
{
    std::vector<NeuronOut> out;
    for (int i = 0; i < doc.GetChannelCount(); ++i) {
        CChannel* ch = doc.GetChannel(i);
        if (!ch || ch->m_kind != CK_SPIKES)
            continue;
        // The header count is the number of valid spikes the data hold, not the unit count,
        // which includes invalidated ones.
        int32_t valid[CVidarraDoc::UnitSlots] = {};
        for (size_t k = 0; k < ch->m_timestamps.size(); ++k) {
            // A spike without a unit entry gets -1 and is not counted; one without a validity
            // entry counts as valid. The loop in WriteFile that writes the timestamps must decide
            // the same way.
            const int u = k < ch->m_units.size() ? ch->m_units[k] : -1;
            if (u >= 0 && u <= kMaxUnit && (k >= ch->m_valid.size() || ch->m_valid[k]))
                ++valid[u];
        }
        const std::string stem = ChannelStem(*ch, i);
        for (int u = FirstUnit(choice); u <= kMaxUnit; ++u) {
            if (valid[u] == 0)
                continue;
            NeuronOut n;
            n.channelIndex = i;
            n.unit = u;
            // For the stem "sig003", unit 0 becomes "sig003U", unit 1 "sig003a" and unit 2
            // "sig003b".
            n.name = u == 0 ? stem + "U" : stem + static_cast<char>('a' + u - 1);
            n.count = valid[u];
            out.push_back(std::move(n));
        }
    }
    return out;
}

// Converts a time to the file's 32-bit ticks, dropping the low bits. Negative times become 0. The
// result fits only if shift came from TimestampShift for a time at least as large as t.
int32_t Shifted(int64_t t, int shift)
{
    return static_cast<int32_t>(static_cast<uint32_t>(std::max<int64_t>(t, 0) >> shift));
}

void PutName(ExportWriter& w, const std::string& name)
{
    uint8_t field[kNameSize];
    zqx::PutText(field, sizeof field, name);
    w.Write(field, sizeof field);
}

// Writes one variable header: 144 bytes plus the name field. The sum must equal kVarHeaderSize,
// because WriteFile places the first data block by that constant. The narrowing of offset loses
// nothing, since WriteFile has already refused totals above INT32_MAX.
void PutVarHeader(ExportWriter& w, int32_t type, int32_t version, const std::string& name, int64_t offset,
                  int32_t count, double frequency = 0.0, double adToMv = 0.0, int32_t samples = 0,
                  int32_t fields = 0, int32_t valueLength = 0)
{
    w.PutI32(type);
    w.PutI32(version);
    PutName(w, name);
    w.PutI32(static_cast<int32_t>(offset));
    w.PutI32(count);
    w.Zeros(32);
    w.PutF64(frequency);
    w.PutF64(adToMv);
    w.PutI32(samples);
    w.PutI32(fields);
    w.PutI32(valueLength);
    w.Zeros(68);
}

// The value's decimal text in its 6-byte field: "-32768" fills it and leaves no NUL.
void PutValueText(ExportWriter& w, int16_t v)
{
    // The zeroed buffer pads short values: 7 is written as "7" followed by NULs up to the field
    // length.
    char text[16] = {};
    std::snprintf(text, sizeof text, "%d", v);
    w.Write(text, kExportValueLength);
}

}  // namespace

// Returns how many bits to drop so that largestTime fits a signed 32-bit field. For 3000000000 the
// quotient is 1, its bit width is 1, and the halved time 1500000000 fits. For 5000000000 the
// quotient is 2, the shift is 2 and the result is 1250000000.
int CLoaderNEX::TimestampShift(int64_t largestTime)
{
    const int64_t r = std::max<int64_t>(largestTime, 0) / 2147483647;
    return r == 0 ? 0 : static_cast<int>(std::bit_width(static_cast<uint64_t>(r)));
}

// Asks for the choices, checks the target, works out the time shift and hands over to WriteFile.
// It returns false both when the user cancels and when something fails.
bool CLoaderNEX::Export()
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return false;
    const std::optional<NexExportChoice> choice =
        ExportDialogs().ExportToNexDialog(*doc, doc->MakeUniqueFileName(".nex"));
    if (!choice || choice->path.empty())
        return false;
    // The continuous data are read again from the open file after the output is made.
    if (IsSameFile(choice->path, doc->m_neuralPath)) {
        platform::AppMessage(nexmsg::OverwriteSource);
        return false;
    }
    if (platform::PathEntryExists(choice->path) &&
        platform::AppMessage(FormatText(nexmsg::Exists, choice->path.c_str()), platform::MsgIcon::Question,
                             platform::MsgButtons::YesNo) != platform::IDYES)
        return false;

    // Every time written must fit, not only the data end: a marker may lie beyond it.
    int64_t largest = doc->GetDataEnd();
    for (const CMarker* m : ExportedMarkers(*doc, *choice)) {
        for (int64_t t : m->m_startTimes)
            largest = std::max(largest, t);
        for (int64_t t : m->m_endTimes)
            largest = std::max(largest, t);
    }
    // Reading just the last timestamp of a channel relies on spikes being stored in ascending time
    // order.
    for (int i = 0; i < doc->GetChannelCount(); ++i)
        if (const CChannel* ch = doc->GetChannel(i);
            ch && ch->m_kind == CK_SPIKES && !ch->m_timestamps.empty())
            largest = std::max(largest, ch->m_timestamps.back());
    const int shift = TimestampShift(largest);
    // The dialog gets the divisor, 2 for a shift of 1, since dropped bits cost time resolution.
    // Declining ends the export before anything is written.
    if (shift > 0 && !ExportDialogs().NexTimestampLimitDialog(uint32_t {1} << shift))
        return false;
    return WriteFile(choice->path, *choice, shift);
}

// Works in two passes: the first computes each data block's offset, the second writes headers and
// data. Both must visit markers, neurons and continuous variables in the same order and with the
// same sizes. The caller supplies a shift large enough for every time written.
bool CLoaderNEX::WriteFile(const std::string& path, const NexExportChoice& choice, int shift)
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return false;
    if (IsSameFile(path, doc->m_neuralPath)) {
        platform::AppMessage(nexmsg::OverwriteSource);
        return false;
    }
    const std::string cannotWrite = FormatText(nexmsg::CannotWrite, path.c_str());
    try {
        const std::vector<const CMarker*> markers = ExportedMarkers(*doc, choice);
        const std::vector<NeuronOut> neurons = ExportedNeurons(*doc, choice);
        std::vector<int> analog;
        if (choice.continuous) {
            // Emptied first, so that entries left from earlier use are not exported as if they had
            // just been read.
            doc->ClearAnalogVariables();
            if (CDataLoader* loader = doc->GetDataLoader())
                loader->ReadAllAnalog();
            // What the table holds after the call, whatever the call answered.
            for (int i = 0; i < std::min(kMaxContinuous, CVidarraDoc::MaxAnalogVariables); ++i)
                if (doc->GetAnalogVariable(i).filled)
                    analog.push_back(i);
        }
        // Empties the analog table on each way out from here on, including the early returns and
        // exceptions.
        struct ClearAnalog {
            CVidarraDoc* doc;
            ~ClearAnalog() { doc->ClearAnalogVariables(); }
        } clearAnalog {doc};

        const int64_t varCount = static_cast<int64_t>(markers.size() + neurons.size() + analog.size());
        std::vector<int64_t> offsets;
        int64_t offset =
            static_cast<int64_t>(kFileHeaderSize) + varCount * static_cast<int64_t>(kVarHeaderSize);
        for (const CMarker* m : markers) {
            offsets.push_back(offset);
            const int64_t n = m->GetOccurrenceCount();
            const int t = m->GetType();
            // Sizes for 10 occurrences: an interval takes 80 bytes (start and end), an event 40.
            // With 6-byte values a scalar takes 40 + 64 + 60 = 164 and coordinates 40 + 2 * 124 =
            // 288, the 64 being each field's name.
            if (IsIntervalMarkerType(t))
                offset += 8 * n;
            else if (t == MT_SCALAR || t == MT_COORDINATES)
                offset += 4 * n + (t == MT_SCALAR ? 1 : 2) * (64 + kExportValueLength * n);
            else
                offset += 4 * n;
        }
        for (const NeuronOut& n : neurons) {
            offsets.push_back(offset);
            offset += 4 * int64_t {n.count};
        }
        for (int i : analog) {
            const AnalogVariable& a = doc->GetAnalogVariable(i);
            offsets.push_back(offset);
            // Each fragment takes two 32-bit numbers, its start time and its first sample's index;
            // each sample takes two bytes.
            offset += 8 * static_cast<int64_t>(a.fragmentStarts.size()) +
                2 * static_cast<int64_t>(a.samples.size());
        }
        // Offsets are 32-bit in the file.
        if (offset > INT32_MAX) {
            platform::AppMessage(nexmsg::TooLarge);
            return false;
        }

        // Opened only once the total size is known to fit, so a project that is too large is
        // refused before any output is started.
        ExportWriter w;
        if (!w.Open(path)) {
            platform::AppMessage(WithFileReason(cannotWrite, std::string(), SystemReason(w.ErrorNumber())));
            return false;
        }
        // Only tick counts are divided: a sampling rate in Hz stays what it is.
        const double divider = static_cast<double>(int64_t {1} << shift);
        // The file header written from here adds up to 544 bytes and must match kFileHeaderSize,
        // or every offset would be wrong.
        w.Write("NEX1", 4);
        w.PutI32(104);
        uint8_t comment[256];
        zqx::PutText(comment, sizeof comment, doc->m_fileHeaderComment);
        w.Write(comment, sizeof comment);
        // Dividing the frequency along with the ticks keeps times in seconds: tick 80000 at 40000
        // Hz is 2 s, and with a shift of 1 it is tick 40000 at 20000 Hz, still 2 s.
        w.PutF64(doc->m_timestampFrequency / divider);
        w.PutI32(0);
        w.PutI32(Shifted(doc->GetDataEnd(), shift));
        w.PutI32(static_cast<int32_t>(varCount));
        w.Zeros(4 + 256);

        // Walks through offsets in the order they were pushed: markers, neurons, then continuous
        // variables.
        size_t v = 0;
        for (const CMarker* m : markers) {
            const int t = m->GetType();
            const int32_t n = m->GetOccurrenceCount();
            if (t == MT_SCALAR || t == MT_COORDINATES)
                PutVarHeader(w, Marker, 100, m->m_name, offsets[v++], n, 0.0, 0.0, 0, t == MT_SCALAR ? 1 : 2,
                             kExportValueLength);
            else
                PutVarHeader(w, IsIntervalMarkerType(t) ? Interval : Event, 100, m->m_name, offsets[v++], n);
        }
        for (const NeuronOut& n : neurons)
            PutVarHeader(w, Neuron, 100, n.name, offsets[v++], n.count);
        for (int i : analog) {
            const AnalogVariable& a = doc->GetAnalogVariable(i);
            PutVarHeader(w, Continuous, 200, a.name, offsets[v++],
                         static_cast<int32_t>(a.fragmentStarts.size()), a.samplingRate,
                         a.scaleToMillivolts, static_cast<int32_t>(a.samples.size()));
        }

        for (const CMarker* m : markers) {
            const int t = m->GetType();
            for (int64_t s : m->m_startTimes)
                w.PutI32(Shifted(s, shift));
            // All end times follow all start times; they are not interleaved. An occurrence
            // without an end time gets its start time, which keeps the block at 8 bytes per
            // occurrence.
            if (IsIntervalMarkerType(t))
                for (size_t k = 0; k < m->m_startTimes.size(); ++k)
                    w.PutI32(
                        Shifted(k < m->m_endTimes.size() ? m->m_endTimes[k] : m->m_startTimes[k], shift));
            if (t == MT_SCALAR || t == MT_COORDINATES) {
                for (int f = 0; f < (t == MT_SCALAR ? 1 : 2); ++f) {
                    // Each field is its name, "Value0" or "Value1", followed by one text per
                    // occurrence. A missing value is written as 0 so that the block keeps its
                    // computed size.
                    PutName(w, FormatText("Value%d", f));
                    const std::vector<int16_t>& values = f == 0 ? m->m_values1 : m->m_values2;
                    for (size_t k = 0; k < m->m_startTimes.size(); ++k)
                        PutValueText(w, k < values.size() ? values[k] : int16_t {0});
                }
            }
        }
        for (const NeuronOut& n : neurons) {
            const CChannel* ch = doc->GetChannel(n.channelIndex);
            // Must select exactly the spikes that ExportedNeurons counted, or the file would end
            // at another position than the one computed.
            for (size_t k = 0; k < ch->m_timestamps.size(); ++k)
                if (k < ch->m_units.size() && ch->m_units[k] == n.unit &&
                    (k >= ch->m_valid.size() || ch->m_valid[k]))
                    w.PutI32(Shifted(ch->m_timestamps[k], shift));
        }
        for (int i : analog) {
            const AnalogVariable& a = doc->GetAnalogVariable(i);
            const size_t frags = a.fragmentStarts.size();
            for (int64_t s : a.fragmentStarts)
                w.PutI32(Shifted(s, shift));
            // The loader may leave a closing entry after the fragments' own.
            for (size_t k = 0; k < frags; ++k)
                w.PutI32(k < a.fragmentFirstSamples.size() ? a.fragmentFirstSamples[k] : 0);
            for (int16_t s : a.samples)
                w.PutI16(s);
        }
        // The open succeeded: a failure from here on is one of writing.
        if (w.Position() != offset || !w.Commit()) {
            // Fetched before Abandon, so that the cleanup cannot affect the reason shown.
            const std::string reason = w.FailureReason();
            w.Abandon();
            platform::AppMessage(WithFileReason(kExportWriteError, path, reason));
            return false;
        }
        return true;
    } catch (...) {
        platform::AppMessage(cannotWrite);
        return false;
    }
}
