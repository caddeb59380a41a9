/*
 * Saves a project as a file of typed records and reads it back. Save checks limits, then lets
 * WriteProject write the header definitions, the global data, the marker definitions, level points
 * and occurrences; Load expects the first three in that order. Source numbers tie the parts
 * together: with n markers, marker i is source i + 1, and n + 1, n + 2 and n + 3 are global data,
 * marker definitions and points. Load keeps the raw global block in m_globalData, from which
 * ApplyViewState later restores selection and time window.
 */
#include "markup/model/LoaderVKJ.h"
#include "platform/PathKinds.h"

#include "markup/model/TextFields.h"

#include "framework/base/ModuleVersionInfo.h"
#include "framework/base/ZentLog.h"
#include "markup/model/Marker.h"
#include "markup/model/ProjectLifecycle.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MessageSink.h"
#include "platform/Progress.h"
#include "records/ByteCodec.h"
#include "records/ByteSink.h"
#include "records/DataFileReader.h"
#include "records/KDPFileWriter.h"
#include "records/KDPHeader.h"
#include "records/KDPStateMachine.h"
#include "records/OutputFileGuard.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

using bytecodec::Store;

// Global-data payload offsets.
constexpr size_t kNeuralPathAt = 0;
constexpr size_t kVideoPathAt = 512;
constexpr size_t kCommentAt = 1024;
// The three texts before this offset have 512 bytes each, so the numbers begin at 1536. These
// offsets are the file format: moving one makes saved projects unreadable.
constexpr size_t kSelectedMarkerAt = 1536;
constexpr size_t kSelectedOccurrenceAt = 1540;
constexpr size_t kWindowStartAt = 1544;
constexpr size_t kWindowEndAt = 1552;

// Marker-definition payload offsets.
constexpr size_t kTypeAt = 0;
constexpr size_t kStartEventAt = 4;
constexpr size_t kEndEventAt = 8;
constexpr size_t kExportStartsAt = 12;
// The two flags take one byte each. Bytes 14 and 15 stay zero, so the key begins at a multiple of
// four.
constexpr size_t kExportEndsAt = 13;
constexpr size_t kKeyAt = 16;
constexpr size_t kShowAt = 20;
constexpr size_t kColorAt = 24;
constexpr size_t kSoundAt = 28;
// Bytes 32 to 283 lie between the sound and the name; they are written as zeros and not read.
constexpr size_t kNameAt = 284;
constexpr size_t kDescriptionAt = 796;

// One reused payload buffer for every Var, Coordinates and DigitalLong record.
constexpr size_t kRecordBufferSize = 2048;
constexpr uint32_t kReaderViewSize = 8192;

// These names are only written. Load recognizes the sources by device id and source number, not by
// their text.
const char* const kGlobalSourceName = "Vidarra Global Data";
const char* const kPerMarkerSourceName = "Vidarra Per-Marker Data";
const char* const kLevelsSourceName = "Vidarra Per-Marker Levels/RegionData";

const char* const kErrMarkerSrcDef = "File writing error: cannot write KDP_SrcDef for Markers!";
const char* const kErrGlobalSrcDef = "File writing error: cannot write KDP_SrcDef for Global Data!";
const char* const kErrPerMarkerSrcDef = "File writing error: cannot write KDP_SrcDef for Per-Marker Data!";
const char* const kErrLevelsSrcDef =
    "File writing error: cannot write KDP_SrcDef for Per-Marker Levels/Zone Data!";
const char* const kErrCreatorName = "File writing error: cannot write PRM_CREATOR_SOFTWARE_NAME Cfg!";
const char* const kErrCreatorVersion = "File writing error: cannot write PRM_CREATOR_SOFTWARE_VERSION Cfg!";
const char* const kErrCreatorComment = "File writing error: cannot write PRM_CREATOR_COMMENT Cfg!";
const char* const kErrTimestampFreq = "File writing error: cannot write PRM_TIMESTAMP_FREQ Cfg!";
const char* const kErrGlobalVar = "File writing error: cannot write KDP_Var for Global Data!";
const char* const kErrMarkerVar = "File writing error: cannot write KDP_Var for Marker Definition Data!";
const char* const kErrPoint =
    "File writing error: cannot write KDP_Coordinates for Marker Zone Definition Data!";
const char* const kErrOccurrences = "File writing error: cannot write KDP_DigitalLong!";
const char* const kErrZt2 = "Error writing Zt2 file: %s";

const char* const kNotVidarra = "Cannot find Vidarra-specific SrcDefs!\nIs this a Vidarra file?";
const char* const kInconsistent = "Inconsistent vkj file!";

void Tell(const std::string& text) { platform::AppMessage(text, platform::MsgIcon::Warning); }

// A message about a failed save, with the system's reason ("No space left on device") on a
// second line when it is known.
void TellSaveError(const std::string& text, int reason)
{
    // A reason of 0 means the system gave none, and the message then stays on one line.
    Tell(reason ? text + "\n" + std::strerror(reason) : text);
}

// The same for a write into the stream, naming the project file being saved (empty when the
// stream is no file); a stream that is not a file has no reason to give.
void TellWriteError(const ByteSink& out, const std::string& text, const std::string& projectPath)
{
    Tell(WithFileReason(text, projectPath, SystemReason(OutputFileGuard::StreamErrorNumber(out))));
}

// Appends count occurrences of sampleBytes each (8 + 2 * extra) to the marker's columns,
// which have room for them when the file was counted first.
void AppendOccurrences(CMarker& marker, int extra, const uint8_t* q, size_t count)
{
    // An occurrence is a 64-bit start time and the extra words: 8 bytes with none, 10 with one, 12
    // with two and 16 with four.
    const size_t sampleBytes = 8 + 2 * static_cast<size_t>(extra);
    std::vector<int64_t>& starts = marker.m_startTimes;
    for (size_t k = 0; k < count; ++k)
        starts.push_back(bytecodec::Load<int64_t>(q + k * sampleBytes));
    // Four extra words are a single 64-bit end time, one is a value, two are a pair at bytes 8 and
    // 10. The columns are filled one at a time, and each grows by count entries, which keeps them
    // in step.
    if (extra == 4) {
        for (size_t k = 0; k < count; ++k)
            marker.m_endTimes.push_back(bytecodec::Load<int64_t>(q + k * sampleBytes + 8));
    } else if (extra >= 1) {
        for (size_t k = 0; k < count; ++k)
            marker.m_values1.push_back(bytecodec::Load<int16_t>(q + k * sampleBytes + 8));
        if (extra == 2)
            for (size_t k = 0; k < count; ++k)
                marker.m_values2.push_back(bytecodec::Load<int16_t>(q + k * sampleBytes + 10));
    }
}

// Extra 16-bit words per occurrence sample after the 64-bit start time.
int ExtraWordsFor(int type)
{
    // The writer stores this number in every occurrence record and Load compares it with the
    // marker's type. Changing it for a type makes Load leave out the occurrences of existing
    // files.
    if (IsIntervalMarkerType(type))
        return 4;
    if (type == MT_SCALAR)
        return 1;
    if (type == MT_COORDINATES)
        return 2;
    return 0;
}

// Copies text into a zero-filled field of kTextFieldSize bytes.
void PutTextField(uint8_t* field, const std::string& text, const char* what)
{
    // Cut texts are logged under the name in what; a null what, as passed for the comments, cuts
    // without a log entry. The field is cleared first because the buffer behind it is reused and
    // may hold a longer text.
    const std::string fitted = CLoaderVKJ::FitTextField(text);
    if (fitted.size() < text.size() && what)
        ZENT_LOG("%s cut to %zu bytes in the project file: %s", what, fitted.size(), text.c_str());
    std::memset(field, 0, CLoaderVKJ::kTextFieldSize);
    std::memcpy(field, fitted.data(), fitted.size());
}

// Writes one record and reports whether the stream is still good.
bool WriteRecord(ByteSink& out, KDPFileWriter& writer, const KDPHeader& header, const void* payload)
{
    if (!writer.WriteHeader(out, header))
        return false;
    // A record without payload words ends with its header, so payload may be null for it, as it is
    // for the timestamp frequency.
    if (header.Words() == 0)
        return out.Good();
    return writer.WritePayload(out, payload, header.PayloadSize());
}

// The text is the payload and sets the record's length. The channel count is 1 for a marker or the
// global data, and the number of markers for the two per-marker sources.
bool WriteSrcDef(ByteSink& out, KDPFileWriter& writer, uint8_t source, uint16_t device, uint8_t dataType,
                 uint16_t channels, const std::string& text)
{
    KDPPayload payload(text);
    KDPHeader h;
    h.SetType(KDP_SrcDef);
    h.SetSource(source);
    h.SetWords(payload.WordCount());
    h.SetDeviceId(device);
    h.SetU8(8, dataType);
    h.SetU8(9, 0);  // define
    h.SetU16(14, channels);
    return WriteRecord(out, writer, h, payload.Data());
}

bool WriteCfgText(ByteSink& out, KDPFileWriter& writer, uint16_t param, const std::string& text)
{
    KDPPayload payload(text);
    KDPHeader h;
    h.SetType(KDP_Cfg);
    h.SetSource(0);
    h.SetWords(payload.WordCount());
    h.SetParam(param);
    return WriteRecord(out, writer, h, payload.Data());
}

// Counts the source definitions of the project's three device ids.
class SrcDefCounter : public StateCollector::Inspector {
public:
    // The definition source and the points source share the per-marker device id, so a project
    // written here counts two for perMarker. Sources of other devices are ignored.
    int markers = 0, globals = 0, perMarker = 0;
    void VisitItem(StateCollector::IndexIterator entry) override
    {
        const KDPRecordView r = StateCollector::RecordOf(entry);
        if (!r)
            return;
        switch (r.DeviceId()) {
        case CLoaderVKJ::kMarkerDevice:
            ++markers;
            break;
        case CLoaderVKJ::kGlobalDevice:
            ++globals;
            break;
        case CLoaderVKJ::kPerMarkerDevice:
            ++perMarker;
            break;
        default:
            break;
        }
    }
};

}  // namespace

CLoaderVKJ::CLoaderVKJ(CVidarraDoc* document) : CDataLoader(document) { }

// Gives the longest beginning of text that fits into maxBytes without splitting a UTF-8 character.
// With a limit of 5, "abcd" followed by a two-byte character becomes "abcd", since the fifth byte
// alone would be half a character.
std::string CLoaderVKJ::FitTextField(const std::string& text, size_t maxBytes)
{
    // Stop at an embedded zero, as the field would.
    size_t n = std::min(std::strlen(text.c_str()), text.size());
    if (n <= maxBytes)
        return text.substr(0, n);
    // The text is longer than maxBytes here, so text[n] exists: it is the first byte left out.
    // While that is a continuation byte, the cut lies inside a character and moves back.
    n = maxBytes;
    // Step back over continuation bytes so no character is split.
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

std::string CLoaderVKJ::DecodeTextField(const uint8_t* bytes, size_t size)
{
    // The leading colons choose the free function; without them the method would call itself
    // without end.
    return ::DecodeTextField(bytes, size);
}

// ---------------------------------------------------------------------------------------------
// Saving

bool CLoaderVKJ::WriteCreatorConfig(ByteSink& out, KDPFileWriter& writer)
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return false;
    const CModuleVersionInfo version;
    const platform::VersionRecord& record = platform::ProgramVersionRecord();
    if (!WriteCfgText(out, writer, PRM_CREATOR_SOFTWARE_NAME, record.productName)) {
        TellWriteError(out, kErrCreatorName, m_savePath);
        return false;
    }
    std::string versionText = version.GetVersionText();
    const uint32_t special = CModuleVersionInfo::kSpecialBuildFlag;
    // The flag counts only when the mask has it too. A special build of version "1.2" is then
    // written as "1.2 BETA".
    if ((record.flagsMask & special) && (record.flags & special))
        versionText = FormatText("%s BETA", versionText.c_str());
    if (!WriteCfgText(out, writer, PRM_CREATOR_SOFTWARE_VERSION, versionText)) {
        TellWriteError(out, kErrCreatorVersion, m_savePath);
        return false;
    }
    // The project comment is stored twice, here and in the global data. Load takes it from the
    // global data.
    if (!WriteCfgText(out, writer, PRM_CREATOR_COMMENT, FitTextField(doc->GetComment()))) {
        TellWriteError(out, kErrCreatorComment, m_savePath);
        return false;
    }
    // The frequency sits inside the record header at byte 8, so there is no payload. Load gets it
    // back from the state machine that reads the header records.
    KDPHeader h;
    h.SetType(KDP_Cfg);
    h.SetSource(0);
    h.SetParam(PRM_TIMESTAMP_FREQ);
    h.SetF64(8, doc->m_timestampFrequency);
    if (!WriteRecord(out, writer, h, nullptr)) {
        TellWriteError(out, kErrTimestampFreq, m_savePath);
        return false;
    }
    return true;
}

// Writes the whole project to any stream, a file or not. Each section reports its own error and
// stops, so a false result has already been told to the user, except when there is no document or
// only the closing stream check fails.
bool CLoaderVKJ::WriteProject(ByteSink& out)
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return false;
    KDPFileWriter writer;
    // Returns false so that callers can report and leave in one statement. It serves the records
    // the writer builds by itself, where its own error text is the best explanation.
    auto zt2Error = [this, &writer, &out] {
        TellWriteError(
            out,
            FormatText(kErrZt2, writer.ErrorText().empty() ? "stream failure" : writer.ErrorText().c_str()),
            m_savePath);
        return false;
    };
    // Opens the state dump that is closed behind the creator settings; all source definitions and
    // settings have to lie between the two.
    if (!writer.WriteVersion(out) || !writer.WriteStateDumpMarker(out, true))
        return zt2Error();

    const int n = doc->GetMarkerCount();
    for (int i = 0; i < n; ++i) {
        const CMarker* m = doc->GetMarker(i);
        // Sources are one byte wide, so n + 3 must not pass 255. Save refuses more than
        // kMaxMarkers markers before it comes here.
        if (!WriteSrcDef(out, writer, static_cast<uint8_t>(i + 1), kMarkerDevice, KDP_DigitalLong, 1,
                         FitTextField(m->m_name))) {
            TellWriteError(out, kErrMarkerSrcDef, m_savePath);
            return false;
        }
    }
    const uint16_t channels = static_cast<uint16_t>(n);
    // For three markers the sources are 1 to 3 for the markers, 4 for the global data, 5 for the
    // definitions and 6 for the points. Load works out the same numbers from the markers it
    // counts.
    if (!WriteSrcDef(out, writer, static_cast<uint8_t>(n + 1), kGlobalDevice, KDP_Var, 1,
                     kGlobalSourceName)) {
        TellWriteError(out, kErrGlobalSrcDef, m_savePath);
        return false;
    }
    if (!WriteSrcDef(out, writer, static_cast<uint8_t>(n + 2), kPerMarkerDevice, KDP_Var, channels,
                     kPerMarkerSourceName)) {
        TellWriteError(out, kErrPerMarkerSrcDef, m_savePath);
        return false;
    }
    if (!WriteSrcDef(out, writer, static_cast<uint8_t>(n + 3), kPerMarkerDevice, KDP_Coordinates, channels,
                     kLevelsSourceName)) {
        TellWriteError(out, kErrLevelsSrcDef, m_savePath);
        return false;
    }
    if (!WriteCreatorConfig(out, writer))
        return false;
    // The header ends here and the recording starts at time 0. The global data must be the next
    // record, because Load takes whatever follows the header for it.
    if (!writer.WriteStateDumpMarker(out, false) || !writer.WriteRecordingStartStop(out, true, 0))
        return zt2Error();

    // Each section below builds its payload at p and writes it out before the next overwrites it,
    // so nothing may keep a pointer into this buffer.
    std::vector<uint8_t> buffer(kRecordBufferSize, 0);
    uint8_t* p = buffer.data();

    // Global data.
    {
        const CVidarraApp* app = GetVidarraApp();
        PutTextField(p + kNeuralPathAt, doc->m_neuralPath, "Neural data path");
        PutTextField(p + kVideoPathAt, doc->m_videoPath, "Video path");
        PutTextField(p + kCommentAt, doc->GetComment(), nullptr);
        Store<int32_t>(p + kSelectedMarkerAt, doc->GetSelectedMarkerIndex());
        Store<int32_t>(p + kSelectedOccurrenceAt, doc->GetSelectedOccurrence());
        // Without an application both ends are 0.0, and ApplyViewState takes equal ends as no
        // window to restore.
        Store<double>(p + kWindowStartAt, app ? app->GetWindowStart() : 0.0);
        Store<double>(p + kWindowEndAt, app ? app->GetWindowEnd() : 0.0);
        // The last field ends at 1552 + 8 = 1560; the remainder of the block goes out as zeros.
        std::memset(p + 1560, 0, kGlobalDataSize - 1560);
        KDPHeader h;
        h.SetType(KDP_Var);
        h.SetSource(static_cast<uint8_t>(n + 1));
        // Record lengths count 16-bit words, hence the division by two here and in the records
        // below.
        h.SetWords(static_cast<uint16_t>(kGlobalDataSize / 2));
        h.SetParam(PRM_VIDARRA_DATA);
        if (!WriteRecord(out, writer, h, p)) {
            TellWriteError(out, kErrGlobalVar, m_savePath);
            return false;
        }
    }

    // Marker definitions.
    for (int i = 0; i < n; ++i) {
        // A definition carries no marker number: Load pairs the records with the markers by their
        // order. Exactly one has to be written for each marker, in the order of the source
        // definitions.
        const CMarker* m = doc->GetMarker(i);
        // Clears the gaps between the fields and whatever the global data or the previous marker
        // left in the buffer.
        std::memset(p, 0, kMarkerDefinitionSize);
        Store<int32_t>(p + kTypeAt, m->GetType());
        Store<int32_t>(p + kStartEventAt, m->m_startEventId);
        Store<int32_t>(p + kEndEventAt, m->m_endEventId);
        p[kExportStartsAt] = m->m_exportStarts ? 1 : 0;
        p[kExportEndsAt] = m->m_exportEnds ? 1 : 0;
        Store<int32_t>(p + kKeyAt, m->m_key);
        p[kShowAt] = m->m_show ? 1 : 0;
        Store<uint32_t>(p + kColorAt, m->m_color);
        Store<int32_t>(p + kSoundAt, m->m_sound);
        PutTextField(p + kNameAt, m->m_name, "Marker name");
        PutTextField(p + kDescriptionAt, m->m_comment, nullptr);
        KDPHeader h;
        h.SetType(KDP_Var);
        h.SetSource(static_cast<uint8_t>(n + 2));
        h.SetWords(static_cast<uint16_t>(kMarkerDefinitionSize / 2));
        h.SetParam(PRM_VIDARRA_DATA);
        if (!WriteRecord(out, writer, h, p)) {
            TellWriteError(out, kErrMarkerVar, m_savePath);
            return false;
        }
    }

    // Level and zone points.
    for (int i = 0; i < n; ++i) {
        const CMarker* m = doc->GetMarker(i);
        if (m->GetType() != MT_LEVEL_INTERVAL && m->GetType() != MT_ZONE_INTERVAL)
            continue;
        for (const LevelPoint& pt : m->m_levelDefinition) {
            // Keeps the low 16 bits, which Load reads back as signed: -1 is stored as 65535 and
            // returns as -1. Coordinates from -32768 to 32767 survive the round trip.
            Store<uint16_t>(p, static_cast<uint16_t>(pt.x & 0xFFFF));
            Store<uint16_t>(p + 2, static_cast<uint16_t>(pt.y & 0xFFFF));
            KDPHeader h;
            h.SetType(KDP_Coordinates);
            h.SetSource(static_cast<uint8_t>(n + 3));
            h.SetWords(2);
            // Points name their marker by its index from 0, unlike occurrences, which use the
            // source number from 1.
            h.SetU16(4, static_cast<uint16_t>(i));
            h.SetU8(6, 1);
            h.SetU8(7, 2);
            if (!WriteRecord(out, writer, h, p)) {
                TellWriteError(out, kErrPoint, m_savePath);
                return false;
            }
        }
    }

    // Occurrences, in records of at most 2048 payload bytes.
    for (int i = 0; i < n; ++i) {
        const CMarker* m = doc->GetMarker(i);
        const int type = m->GetType();
        const int extra = ExtraWordsFor(type);
        const size_t sampleBytes = 8 + 2 * static_cast<size_t>(extra);
        // Whole occurrences only, so none is split between records: 256 of 8 bytes, 204 of 10, 170
        // of 12 or 128 of 16.
        const size_t perRecord = kRecordBufferSize / sampleBytes;
        const size_t count = m->m_startTimes.size();
        // Columns shorter than the start times (a damaged marker) are written as zeros.
        auto at = [](const auto& column, size_t k) {
            using T = typename std::decay_t<decltype(column)>::value_type;
            return k < column.size() ? column[k] : T {};
        };
        size_t k = 0;
        // A marker without occurrences writes no record at all; Load then leaves its columns
        // empty.
        while (k < count) {
            const size_t take = std::min(perRecord, count - k);
            uint8_t* q = p;
            // s counts within the record while k runs on over the whole marker, so the outer loop
            // ends once every occurrence is written.
            for (size_t s = 0; s < take; ++s, ++k) {
                Store<int64_t>(q, m->m_startTimes[k]);
                if (extra == 4) {
                    Store<int64_t>(q + 8, at(m->m_endTimes, k));
                } else if (extra == 1) {
                    Store<int16_t>(q + 8, at(m->m_values1, k));
                } else if (extra == 2) {
                    Store<int16_t>(q + 8, at(m->m_values1, k));
                    Store<int16_t>(q + 10, at(m->m_values2, k));
                }
                q += sampleBytes;
            }
            KDPHeader h;
            h.SetType(KDP_DigitalLong);
            h.SetSource(static_cast<uint8_t>(i + 1));
            // A full record of scalar occurrences has 204 * 10 / 2 = 1020 words.
            h.SetWords(static_cast<uint16_t>(take * sampleBytes / 2));
            h.SetParam(1);
            // Load leaves out the record when this number does not match the type in the marker's
            // definition.
            h.SetU16(6, static_cast<uint16_t>(extra));
            if (!WriteRecord(out, writer, h, p)) {
                TellWriteError(out, kErrOccurrences, m_savePath);
                return false;
            }
        }
    }

    // The stop record carries the end of the data as its time. Load ends its reading here, so
    // whatever belongs to the project must be written before it.
    if (!writer.WriteRecordingStartStop(out, false, doc->GetDataEnd()))
        return zt2Error();
    return out.Good();
}

bool CLoaderVKJ::DataPathsFit(const std::string& neuralPath, const std::string& videoPath)
{
    // A cut path names another file, or none: reopening would not find the data.
    for (const auto& [kind, path] : {std::pair {"neural", &neuralPath}, std::pair {"video", &videoPath}}) {
        // One byte of the field is kept for the closing zero, so kTextFieldSize - 1 bytes is the
        // longest path that passes. Marker names, in contrast, may be cut.
        if (path->size() < kTextFieldSize)
            continue;
        Tell(FormatText("The path of the %s data file is %zu bytes long, but a project file can hold at most "
                        "%zu bytes:\n%s\nPlease move the file to a shorter path.",
                        kind, path->size(), kTextFieldSize - 1, path->c_str()));
        return false;
    }
    return true;
}

bool CLoaderVKJ::Save(const std::string& path, bool askOverwrite)
{
    try {
        CVidarraDoc* doc = m_document;
        if (!doc)
            return false;
        const int n = doc->GetMarkerCount();
        // The limits are checked before the question and before the file is opened, so a refused
        // save does not touch the disk.
        if (n > kMaxMarkers) {
            Tell(FormatText("This project has %d markers, but a project file can hold at most %d.\n"
                            "Please delete some markers and save again.",
                            n, kMaxMarkers));
            return false;
        }
        if (!DataPathsFit(doc->m_neuralPath, doc->m_videoPath))
            return false;
        // The question comes only when a regular file is already there. Any answer but Yes returns
        // false, which callers cannot tell from a failed save.
        if (askOverwrite && platform::IsRegularFile(path) &&
            platform::AppMessage(
                FormatText("Data file %s already exists.\nDo you want to overwrite this file?", path.c_str()),
                platform::MsgIcon::Question, platform::MsgButtons::YesNo) != platform::IDYES)
            return false;

        OutputFileGuard file;
        if (!file.Open(path)) {
            TellSaveError(FormatText("Cannot open file %s", path.c_str()), file.ErrorNumber());
            return false;
        }
        // Set only while WriteProject runs, so its messages can name the file. It is cleared on
        // the normal way and again in the exception handler; otherwise a later write to a plain
        // stream would blame this path.
        m_savePath = path;
        const bool written = WriteProject(file.Stream());
        m_savePath.clear();
        if (!written)
            return false;  // the guard removes the temporary file; the old project stays
        ReportSaveStep("written");
        // Closing can fail even though each write went well, so the save counts as done only after
        // this check.
        if (!file.Close()) {
            TellSaveError(FormatText(kErrZt2, path.c_str()), file.ErrorNumber());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        m_savePath.clear();
        Tell(WithFileReason(FormatText(kErrZt2, e.what()), path, std::string()));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// The recording-stop record closes a project: nothing after it belongs to the project.
bool IsProjectEnd(const KDPRecordView& r) { return r.Type() == KDP_RecordingStartStop && r.Flag() == 0; }

// Why the records ran out where the reader needed one more: a read failure, a record cut off by
// the file's end, or the file ending where the text says.
std::string EndReason(ZT2FileReader& reader, const std::string& where)
{
    // The text in where completes two different sentences and brings its own full stop, such as
    // "inside its header." A read error uses the reader's text instead.
    switch (reader.Reader().LastStatus()) {
    case DataFileReader::Status::ReadError:
        return reader.Reader().ErrorText().empty() ? "the file cannot be read." : reader.Reader().ErrorText();
    case DataFileReader::Status::Truncated:
        return "the file is cut off in the middle of a record " + where;
    default:
        return "the file ends " + where;
    }
}

// Sizes each marker's columns for the occurrences the records from index first on hold for it,
// counted from the record headers alone; the fill then never grows a column.
void ReserveOccurrences(const std::string& path, int64_t first, const std::vector<CMarker*>& markers)
{
    const size_t m = markers.size();
    if (m == 0)
        return;
    std::vector<size_t> counts(m, 0);
    // A reader of its own leaves the position of Load's reader alone. When it cannot be opened,
    // only the advance sizing is lost, as the columns still grow while they are filled.
    DataFileReader reader(path, kReaderViewSize);
    if (!reader.IsOpen())
        return;
    // Stops at the same stop record as Load does, so data behind the project's end adds nothing to
    // the counts.
    for (int64_t i = first;; ++i) {
        const KDPRecordView r = reader.GetRecord(i);
        if (!r || IsProjectEnd(r))
            break;
        if (r.Type() != KDP_DigitalLong)
            continue;
        const size_t s = static_cast<size_t>(r.Source());
        if (s < 1 || s > m)
            continue;
        const CMarker* marker = markers[s - 1];
        // The same test as in Load's record loop: a marker whose definition was skipped, or a
        // record that disagrees with the marker's type, is not counted. If the two tests drift
        // apart, the reserved sizes no longer match what is appended.
        const int extra = marker ? ExtraWordsFor(marker->GetType()) : -1;
        if (extra < 0 || r.U16(6) != extra)
            continue;
        // A scalar record of 2040 bytes adds 2040 / 10 = 204 occurrences; bytes left over from the
        // division are no occurrence, here as in Load.
        counts[s - 1] += r.PayloadSize() / (8 + 2 * static_cast<size_t>(extra));
    }
    for (size_t i = 0; i < m; ++i) {
        CMarker* marker = markers[i];
        if (!marker || counts[i] == 0)
            continue;
        const int extra = ExtraWordsFor(marker->GetType());
        const size_t n = marker->m_startTimes.size() + counts[i];
        marker->m_startTimes.reserve(n);
        if (extra == 4)
            marker->m_endTimes.reserve(n);
        if (extra == 1 || extra == 2)
            marker->m_values1.reserve(n);
        if (extra == 2)
            marker->m_values2.reserve(n);
    }
}

}  // namespace

// A project is always read whole, so the three choices have no effect. The document changes from
// the timestamp frequency on; a false result after that leaves what was read so far in it.
bool CLoaderVKJ::Load(const std::string& path, bool /*loadEvents*/, bool /*loadData*/,
                      bool /*checkFrequency*/)
{
    try {
        CVidarraDoc* doc = m_document;
        if (!doc)
            return false;
        if (!platform::IsRegularFile(path)) {
            // A folder, FIFO, device or link loop is there, but is no file to read.
            struct stat st { };
            // lstat looks at the link itself, so a link to a missing file counts as present and
            // gets the reason it cannot be read, not the message that it does not exist.
            if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
                Tell(FormatText("File %s does not exist", path.c_str()));
            else
                Tell(WithFileReason(FormatText("Cannot open file %s", path.c_str()), std::string(),
                                    UnreadableReason(path)));
            return false;
        }
        ZT2FileReader reader(path, kReaderViewSize);
        if (!reader.IsOpen() || !reader.StartsWithVersion()) {
            // The text names the file; the second line says why.
            const int error = reader.IsOpen() ? 0 : platform::ReadOpenError(path);
            Tell(WithFileReason(FormatText("Cannot open file %s", path.c_str()), std::string(),
                                error
                                    ? SystemReason(error)
                                    : "It is not a project file: it does not begin with a version record."));
            return false;
        }

        auto machine = std::make_unique<KDPStateMachine>(true, true);
        int records = 0;
        // The state is tested before each read, so the loop ends without consuming the first data
        // record, and records then equals the number of header records. The call of
        // ReserveOccurrences builds on that count.
        for (;; ++records) {
            const ZT2State state = machine->GetValidatorState();
            if (state == ZT2State::Error) {
                // A first record without the container's magic: some other file, not a project.
                // Later, records out of order: not a header we can trust.
                if (records == 1)
                    Tell(kNotVidarra);
                else
                    Tell(WithFileReason("Error reading zt2 header", path,
                                        "its header records are out of order."));
                return false;
            }
            // Relies on the order of the enumeration: Data and whatever comes after it mean that
            // the header is complete.
            if (state >= ZT2State::Data)
                break;
            const KDPRecordView r = reader.ReadNext();
            if (!r) {
                Tell(WithFileReason("Error reading zt2 header", path,
                                    EndReason(reader, "inside its header.")));
                return false;
            }
            machine->Write(r);
        }

        SrcDefCounter counter;
        machine->GetCollector().VisitSrcDefs(counter, std::nullopt);
        // One global source and at least one per-marker source are what makes the file a project;
        // a file from another program with the same container fails here.
        if (counter.globals != 1 || counter.perMarker < 1) {
            Tell(kNotVidarra);
            return false;
        }
        // A project may have no markers at all: the two project sources identify it.
        const int m = counter.markers;
        if (m > kMaxMarkers) {
            Tell(kNotVidarra);
            return false;
        }

        // The negated comparison also catches NaN, which is neither above nor below zero. The
        // fallback of 40000 ticks per second gives 1.0e6 / 40000 = 25 microseconds per tick.
        double frequency = machine->GetTimestampFrequency(0);
        if (!(frequency > 0.0) || !std::isfinite(frequency))
            frequency = 40000.0;
        doc->m_timestampFrequency = frequency;
        doc->m_microsecondsPerTick = 1.0e6 / frequency;
        // The header's records are not needed any more, so their memory is given back before the
        // occurrences are read.
        machine.reset();

        // Global data.
        KDPRecordView r = reader.ReadNext();
        if (!r) {
            Tell(WithFileReason("Error reading beyond zt2 header", path,
                                EndReason(reader, "right after its header.")));
            return false;
        }
        if (r.Type() != KDP_Var) {
            Tell(WithFileReason("Error reading VidarraGlobal", path,
                                "the record after the header is not the project's global data."));
            return false;
        }
        // A record of the right type but with another source or too short a payload is passed over
        // without a message; paths and comment then stay as they were in the document.
        if (r.Source() == m + 1 && r.U16(8) == 0 && r.PayloadSize() >= kGlobalDataSize) {
            // The whole block is copied, not just the texts, because ApplyViewState needs the
            // selection and the window after the reader is gone.
            std::memcpy(m_globalData.data(), r.Payload(), kGlobalDataSize);
            const uint8_t* g = m_globalData.data();
            doc->m_neuralPath = DecodeTextField(g + kNeuralPathAt, kTextFieldSize);
            doc->m_videoPath = DecodeTextField(g + kVideoPathAt, kTextFieldSize);
            doc->SetComment(DecodeTextField(g + kCommentAt, kTextFieldSize));
        }

        // Marker definitions; fileMarkers maps each file index to its marker (null when skipped).
        std::vector<CMarker*> fileMarkers(static_cast<size_t>(m), nullptr);
        int leftOut = 0;
        for (int i = 0; i < m; ++i) {
            r = reader.ReadNext();
            // Exactly m definitions must follow each other. A record of another type means the
            // positions can no longer be trusted, so the load ends.
            if (!r || r.Type() != KDP_Var) {
                Tell(WithFileReason(
                    "Error reading VidarraMarkerDefinitions", path,
                    !r ? EndReason(reader, FormatText("after %d of its %d marker definitions.", i, m))
                       : FormatText("record %d of its %d marker definitions is not a definition.", i + 1,
                                    m)));
                return false;
            }
            // An unusable definition still uses up its place: its entry in fileMarkers stays null,
            // and the markers after it keep the numbers their occurrences refer to.
            if (r.Source() != m + 2 || r.U16(8) != 0 || r.PayloadSize() < kMarkerDefinitionSize) {
                ++leftOut;
                continue;
            }
            const uint8_t* d = r.Payload();
            auto marker = std::make_unique<CMarker>(DecodeTextField(d + kNameAt, kTextFieldSize),
                                                    bytecodec::Load<int32_t>(d + kTypeAt));
            // Points from the file are appended later, so any the constructor put there must go
            // first.
            marker->m_levelDefinition.clear();
            marker->m_comment = DecodeTextField(d + kDescriptionAt, kTextFieldSize);
            marker->m_startEventId = bytecodec::Load<int32_t>(d + kStartEventAt);
            marker->m_endEventId = bytecodec::Load<int32_t>(d + kEndEventAt);
            marker->m_exportStarts = d[kExportStartsAt] != 0;
            marker->m_exportEnds = d[kExportEndsAt] != 0;
            marker->m_key = bytecodec::Load<int32_t>(d + kKeyAt);
            marker->m_show = d[kShowAt] != 0;
            marker->m_color = bytecodec::Load<uint32_t>(d + kColorAt);
            const int32_t sound = bytecodec::Load<int32_t>(d + kSoundAt);
            // Any number outside 0 to 1000 is ignored, and the marker keeps the sound its
            // constructor gave it.
            if (sound >= 0 && sound <= 1000)
                marker->m_sound = sound;
            // The document owns the marker from here on; the table holds a plain pointer, so no
            // marker may be removed from the document while the loop below still fills it.
            fileMarkers[static_cast<size_t>(i)] = doc->AppendMarker(std::move(marker));
        }

        // Occurrences and points to the end of the file. Every column is sized once from a
        // pass over the record headers before it is filled: grown record by record, the
        // columns were copied and zero-filled over and over, and faulted in twice the memory.
        // Records so far: the header ones, the global data and the definitions.
        ReserveOccurrences(path, records + 1 + m, fileMarkers);
        // Ended on every way out of the record loop.
        platform::ProgressScope progress("Reading project file...");
        // At least 1, because the progress computation divides by it.
        const uint64_t fileSize = std::max<uint64_t>(reader.Reader().SourceSize(), 1);
        // Occurrence records that name no marker or disagree with its type: passed over, and told.
        int recordsLeftOut = 0;
        bool dataAfterEnd = false;
        while ((r = reader.ReadNext())) {
            if (IsProjectEnd(r)) {
                // Whatever follows (another project appended, say) is not part of this one.
                dataAfterEnd =
                    reader.Reader().View().CurrentOffset() + r.RecordSize() < reader.Reader().SourceSize();
                break;
            }
            if (r.Type() == KDP_DigitalLong) {
                const int s = r.Source();
                // Null has two causes, a source number that belongs to no marker and a definition
                // that was skipped. The test below separates them, since only the first is counted
                // here as a record left out.
                CMarker* marker = s >= 1 && s <= m ? fileMarkers[static_cast<size_t>(s - 1)] : nullptr;
                if (s >= 1 && s <= m && !marker) {
                    // The marker's definition was passed over (and told): so are its occurrences.
                } else if (marker && r.U16(6) == ExtraWordsFor(marker->GetType())) {
                    const int extra = r.U16(6);
                    const size_t sampleBytes = 8 + 2 * static_cast<size_t>(extra);
                    // A rest smaller than one occurrence is dropped: 36 bytes of interval data
                    // hold two occurrences of 16 bytes.
                    const size_t count = r.PayloadSize() / sampleBytes;
                    const uint8_t* q = r.Payload();
                    AppendOccurrences(*marker, extra, q, count);
                } else {
                    ++recordsLeftOut;
                }
            } else if (r.Type() == KDP_Coordinates) {
                const int k = r.U16(4);
                if (k == m) {
                    Tell(kInconsistent);
                    return false;
                }
                if (k < m) {
                    // Only level and zone markers keep points (and only theirs are saved).
                    CMarker* marker = fileMarkers[static_cast<size_t>(k)];
                    if (marker &&
                        (marker->GetType() == MT_LEVEL_INTERVAL || marker->GetType() == MT_ZONE_INTERVAL)) {
                        // WriteProject puts one point into each record, but a record with several
                        // is read too, at 4 bytes a point.
                        const size_t count = r.PayloadSize() / 4;
                        const uint8_t* q = r.Payload();
                        for (size_t j = 0; j < count; ++j, q += 4)
                            marker->m_levelDefinition.push_back(
                                LevelPoint {bytecodec::Load<int16_t>(q), bytecodec::Load<int16_t>(q + 2)});
                    }
                }
            }
            progress.SetPercent(static_cast<int>(reader.Reader().View().CurrentOffset() * 100 / fileSize));
        }
        // Asked after the loop because a null record only says that reading stopped, not why. A
        // file that ends between two records is taken as complete, even without a stop record.
        const DataFileReader::Status status = reader.Reader().LastStatus();
        if (status == DataFileReader::Status::Truncated || status == DataFileReader::Status::ReadError) {
            // Keep what was read, but never lose the rest silently.
            ZENT_LOG("Project file %s ends inside a record", path.c_str());
            Tell(FormatText("The project file %s is damaged: it ends inside a record.\n"
                            "Occurrences after that point could not be read.",
                            path.c_str()));
        }
        if (leftOut > 0 || recordsLeftOut > 0) {
            // The project opens without them; the user must know that markers or occurrences are
            // missing before a save makes the loss permanent.
            ZENT_LOG("Project file %s: %d of %d marker definitions and %d occurrence records left out",
                     path.c_str(), leftOut, m, recordsLeftOut);
            std::string text = std::string(kInconsistent) + "\n" + path;
            if (leftOut > 0)
                text += "\n" +
                    FormatText(leftOut == 1
                                   ? "%d of its %d marker definitions could not be read and was left "
                                     "out, with its occurrences."
                                   : "%d of its %d marker definitions could not be read and were left "
                                     "out, with their occurrences.",
                               leftOut, m);
            if (recordsLeftOut > 0)
                text += "\n" +
                    FormatText(
                            recordsLeftOut == 1
                                ? "%d occurrence record names no marker or does not fit its marker's type; "
                                  "its occurrences were left out."
                                : "%d occurrence records name no marker or do not fit their marker's type; "
                                  "their occurrences were left out.",
                            recordsLeftOut);
            Tell(text);
        }
        if (dataAfterEnd) {
            ZENT_LOG("Project file %s holds data after the end of the project", path.c_str());
            Tell(FormatText("The project file %s is damaged: it holds more data after the end of the "
                            "project.\nThat data was not read.",
                            path.c_str()));
        }
        // A time no timestamp can hold is damage: left out, so nothing later overflows on it.
        int outOfRange = 0;
        // Runs once all records are in, so it also covers a file that broke off early. Entries
        // left null by skipped definitions are passed over.
        for (CMarker* marker : fileMarkers)
            if (marker)
                outOfRange += marker->RemoveOccurrencesBeyond(kMaxTimestampTicks);
        if (outOfRange > 0) {
            ZENT_LOG("Project file %s: %d occurrences with impossible times left out", path.c_str(),
                     outOfRange);
            Tell(FormatText("The project file %s is damaged: %d occurrences have times no recording can "
                            "reach.\nThey are left out.",
                            path.c_str(), outOfRange));
        }
        // Damage that was reported above still counts as a successful load: the document keeps the
        // part that could be read.
        return true;
    } catch (const std::exception& e) {
        Tell(FormatText("Cannot open file %s", path.c_str()));
        ZENT_LOG("Reading %s failed: %s", path.c_str(), e.what());
        return false;
    }
}

// Needs the global block that Load copied and the markers it appended, so it has to be called
// after Load.
void CLoaderVKJ::ApplyViewState()
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return;
    const uint8_t* g = m_globalData.data();
    const int32_t marker = bytecodec::Load<int32_t>(g + kSelectedMarkerAt);
    const int32_t occurrence = bytecodec::Load<int32_t>(g + kSelectedOccurrenceAt);
    // Equal ends mean that no window was saved, and the test further down leaves the current
    // window alone then.
    const double start = bytecodec::Load<double>(g + kWindowStartAt);
    const double end = bytecodec::Load<double>(g + kWindowEndAt);
    // The index comes from the file and may lie outside the markers that were really loaded, so it
    // is checked. A marker that is already selected is not selected again.
    if (marker >= 0 && marker < doc->GetMarkerCount() && marker != doc->GetSelectedMarkerIndex())
        doc->SelectMarker(marker);
    // Comes after the marker, because the number was saved as an occurrence of the marker selected
    // at that time.
    doc->SelectOccurrence(occurrence);
    // A damaged file may hold anything here; only a real window is applied.
    if (end != start && std::isfinite(start) && std::isfinite(end)) {
        if (CVidarraApp* app = GetVidarraApp())
            app->SetTimeWindow(start, end, true);
    }
}
