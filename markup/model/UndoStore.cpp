/*
 * Saves what is needed to reverse an edit as a byte snapshot in a step file, and puts it back on
 * undo. Push or PushAddedMarkers has Serialize fill a byte vector, which WriteStep writes to a new
 * file before entering the step at the front of three parallel lists. Undo reads the front step's
 * file and runs Serialize the other way, where a Reader checks the data before the document is
 * touched. The three lists must change together.
 */
#include "markup/model/UndoStore.h"

#include "framework/base/ZentLog.h"
#include "markup/model/Marker.h"
#include "markup/model/TextFields.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/AtomicFile.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed directly by the undo kind, so the order must follow UndoKind: kind 4 gives "Edit Marker
// Definition". Entry 0 belongs to no kind and is the fallback text.
const char* const kUndoTexts[] = {
    "Undo",
    "Add Marker Definition",
    "Edit Project Info",
    "Remove Marker Definition",
    "Edit Marker Definition",
    "Add Marker Occurrence",
    "Edit Marker Occurrence",
    "Remove Marker Occurrence",
    "Remove All Marker Occurrences",
    "Invalidate w/fs",
    "Mark All w/fs Valid",
};

// Little-endian writers.
void Put8(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }
// Going through the unsigned type makes the shift bring in zeros for negative values: -2 becomes
// 0xFFFE and is stored as FE FF.
void Put16(std::vector<uint8_t>& b, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    b.push_back(static_cast<uint8_t>(u & 0xFF));
    b.push_back(static_cast<uint8_t>(u >> 8));
}
void Put32(std::vector<uint8_t>& b, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
}
void Put64(std::vector<uint8_t>& b, int64_t v)
{
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
}
void PutText(std::vector<uint8_t>& b, const std::string& s)
{
    Put32(b, static_cast<int32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// Reads from a snapshot; every read checks what is left, and a failed read poisons the rest.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_b(bytes) { }
    bool ok() const { return m_ok; }
    size_t left() const { return m_ok ? m_b.size() - m_pos : 0; }

    uint8_t U8()
    {
        if (!Need(1))
            return 0;
        return m_b[m_pos++];
    }
    int16_t I16()
    {
        if (!Need(2))
            return 0;
        const uint16_t u = static_cast<uint16_t>(m_b[m_pos] | (m_b[m_pos + 1] << 8));
        m_pos += 2;
        return static_cast<int16_t>(u);
    }
    int32_t I32()
    {
        if (!Need(4))
            return 0;
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= static_cast<uint32_t>(m_b[m_pos + static_cast<size_t>(i)]) << (8 * i);
        m_pos += 4;
        return static_cast<int32_t>(u);
    }
    int64_t I64()
    {
        if (!Need(8))
            return 0;
        uint64_t u = 0;
        for (int i = 0; i < 8; ++i)
            u |= static_cast<uint64_t>(m_b[m_pos + static_cast<size_t>(i)]) << (8 * i);
        m_pos += 8;
        return static_cast<int64_t>(u);
    }
    // A count of items of itemSize bytes that must all be present.
    size_t Count(size_t itemSize)
    {
        const int32_t n = I32();
        // Dividing what is left, instead of multiplying the count, cannot overflow: with 20 bytes
        // left and 8-byte items, 2 passes and 3 fails. This also keeps a damaged count from making
        // a caller resize a vector to a huge length.
        if (!m_ok || n < 0 || static_cast<size_t>(n) > left() / itemSize) {
            m_ok = false;
            return 0;
        }
        return static_cast<size_t>(n);
    }
    std::string Text()
    {
        const size_t n = Count(1);
        if (!m_ok)
            return std::string();
        std::string s(reinterpret_cast<const char*>(m_b.data() + m_pos), n);
        m_pos += n;
        return s;
    }

private:
    // m_pos never passes the end, so the subtraction cannot wrap. Once m_ok is false it stays
    // false, which lets callers read a whole record and test ok() once at the end.
    bool Need(size_t n)
    {
        if (!m_ok || m_b.size() - m_pos < n) {
            m_ok = false;
            return false;
        }
        return true;
    }
    const std::vector<uint8_t>& m_b;
    size_t m_pos = 0;
    bool m_ok = true;
};

struct Definition {
    int32_t index = -1;
    std::string name, comment;
    int32_t type = 0;
    int32_t startId = -1, endId = -1;
    bool exportStarts = true, exportEnds = true;
    int32_t key = 0;
    bool show = false;
    uint32_t color = 0;
    std::vector<LevelPoint> levels;
};

struct Occurrences {
    int32_t index = -1;
    std::vector<int64_t> starts, ends;
    std::vector<int16_t> values1, values2;
};

// The order and widths here are the format that ReadDefinition expects; a field added to one must
// be added to the other at the same place.
void WriteDefinition(std::vector<uint8_t>& b, int index, const CMarker& m)
{
    Put32(b, index);
    PutText(b, m.m_name);
    PutText(b, m.m_comment);
    Put32(b, m.GetType());
    Put32(b, m.m_startEventId);
    Put32(b, m.m_endEventId);
    Put8(b, m.m_exportStarts ? 1 : 0);
    Put8(b, m.m_exportEnds ? 1 : 0);
    Put32(b, m.m_key);
    Put8(b, m.m_show ? 1 : 0);
    Put32(b, static_cast<int32_t>(m.m_color));
    Put32(b, static_cast<int32_t>(m.m_levelDefinition.size()));
    for (const LevelPoint& p : m.m_levelDefinition) {
        Put32(b, p.x);
        Put32(b, p.y);
    }
}

void WriteOccurrences(std::vector<uint8_t>& b, int index, const CMarker& m)
{
    Put32(b, index);
    Put32(b, static_cast<int32_t>(m.m_startTimes.size()));
    for (int64_t t : m.m_startTimes)
        Put64(b, t);
    Put32(b, static_cast<int32_t>(m.m_endTimes.size()));
    for (int64_t t : m.m_endTimes)
        Put64(b, t);
    Put32(b, static_cast<int32_t>(m.m_values1.size()));
    for (int16_t v : m.m_values1)
        Put16(b, v);
    Put32(b, static_cast<int32_t>(m.m_values2.size()));
    for (int16_t v : m.m_values2)
        Put16(b, v);
}

// Does no checking of its own: after a failure each read gives zero or empty text, so the result
// is usable only if r.ok() still holds afterwards.
Definition ReadDefinition(Reader& r)
{
    Definition d;
    d.index = r.I32();
    d.name = r.Text();
    d.comment = r.Text();
    d.type = r.I32();
    d.startId = r.I32();
    d.endId = r.I32();
    d.exportStarts = r.U8() != 0;
    d.exportEnds = r.U8() != 0;
    d.key = r.I32();
    d.show = r.U8() != 0;
    d.color = static_cast<uint32_t>(r.I32());
    const size_t n = r.Count(8);
    d.levels.resize(n);
    for (LevelPoint& p : d.levels) {
        p.x = r.I32();
        p.y = r.I32();
    }
    return d;
}

Occurrences ReadOccurrences(Reader& r)
{
    Occurrences o;
    o.index = r.I32();
    o.starts.resize(r.Count(8));
    for (int64_t& t : o.starts)
        t = r.I64();
    o.ends.resize(r.Count(8));
    for (int64_t& t : o.ends)
        t = r.I64();
    o.values1.resize(r.Count(2));
    for (int16_t& v : o.values1)
        v = r.I16();
    o.values2.resize(r.Count(2));
    for (int16_t& v : o.values2)
        v = r.I16();
    return o;
}

// Leaves out d.index and d.type. The index has served to find the marker or its place, and a
// marker rebuilt after removal gets its type from the caller.
void ApplyDefinition(CMarker& m, const Definition& d)
{
    m.m_name = d.name;
    m.m_comment = d.comment;
    m.m_startEventId = d.startId;
    m.m_endEventId = d.endId;
    m.m_exportStarts = d.exportStarts;
    m.m_exportEnds = d.exportEnds;
    m.m_key = d.key;
    m.m_show = d.show;
    m.m_color = d.color;
    m.m_levelDefinition = d.levels;
}

void ApplyOccurrences(CMarker& m, Occurrences&& o)
{
    m.m_startTimes = std::move(o.starts);
    m.m_endTimes = std::move(o.ends);
    m.m_values1 = std::move(o.values1);
    m.m_values2 = std::move(o.values2);
}

std::string UndoFileName(int step)
{
    if (const CVidarraApp* app = GetVidarraApp(); app && !app->GetTempDir().empty())
        return app->GetUndoFileName(step);
    // No application start-up ran (tools, tests): the program folder's Temp all the same.
    const std::string temp = platform::ProgramFolder("VidarraMarkup") + "Temp/";
    platform::MakeFolders(temp, 0700);
    char buf[64];
    // The process id keeps two running programs apart in one folder: step 3 of process 812 gives
    // 0003_812.vkund.
    std::snprintf(buf, sizeof buf, "%04d_%d.vkund", step, static_cast<int>(::getpid()));
    return temp + buf;
}

// NoMarker means the snapshot is sound but the document no longer has the marker or the place it
// names.
enum class Restore { Ok, NoMarker, Damaged };

constexpr const char* kCannotGetUndoData = "Cannot get undo data!";
constexpr const char* kNotRegular = "it is not a regular file";

// Step files are the store's own: each is made new, never through a link and never into what
// stands at its name. An entry left there (a stale step file, a link) is removed itself, never
// what a link names; anything else (a FIFO, a device, a folder) is refused. -1 with the reason.
int CreateStepFile(const std::string& name, std::string& reason)
{
    // The first round can find a leftover and remove it, the second then creates the file. The
    // limit stops an endless loop if something keeps recreating the name.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // With O_CREAT, O_EXCL makes the open fail on an existing entry, links included, so an old
        // file is not written into. Mode 0600 keeps the snapshot to its owner.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
        struct stat st { };
        // lstat looks at the entry itself, not at a link's target. ENOENT means the entry has gone
        // since the open, so the name is tried again.
        if (::lstat(name.c_str(), &st) != 0) {
            if (errno == ENOENT)
                continue;
            break;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            reason = kNotRegular;
            return -1;
        }
        if (::unlink(name.c_str()) != 0 && errno != ENOENT)
            break;
    }
    reason = std::strerror(errno);
    return -1;
}

// Writes a whole step file; false with the reason, and no file, when any of it fails.
bool WriteStepFile(const std::string& name, const std::vector<uint8_t>& bytes, std::string& reason)
{
    const int fd = CreateStepFile(name, reason);
    if (fd < 0)
        return false;
    int error = platform::WriteAll(fd, bytes.data(), bytes.size());
    // Some write errors show up only at close, so its result counts too; an earlier error from
    // WriteAll takes precedence.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        return true;
    ::unlink(name.c_str());  // a short snapshot would restore garbage
    reason = std::strerror(error);
    return false;
}

// Reads a step file back: only a regular file (no link, no FIFO, opened without blocking) and
// no larger than what was written to it.
bool ReadStepFile(const std::string& name, size_t size, std::vector<uint8_t>& bytes, std::string& reason)
{
    struct stat st { };
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        reason = kNotRegular;
        return false;
    }
    std::string raw;
    if (platform::ReadRegularFile(name, size, raw, &reason) != platform::ReadFileStatus::Ok)
        return false;
    bytes.assign(raw.begin(), raw.end());
    return true;
}

}  // namespace

const char* GetUndoKindText(int kind)
{
    if (kind < 1 || kind > 10)
        return kUndoTexts[0];
    return kUndoTexts[kind];
}

CUndoStore::CUndoStore(CVidarraDoc* document) : m_document(document) { }

CUndoStore::~CUndoStore() { Clear(); }

std::string CUndoStore::GetUndoText() const
{
    if (m_kinds.empty())
        return "Undo";
    return GetUndoKindText(m_kinds.front());
}

// Takes the snapshot from the document as it stands, so for kinds other than 1 it must be called
// before the change is made. A kind-1 step without a marker records an empty list, and undoing it
// returns false but uses up the step.
void CUndoStore::Push(int kind, CMarker* marker)
{
    if (!m_document)
        return;
    m_pendingAdded.clear();
    // Serialize takes the added markers from m_pendingAdded and not from its marker parameter, so
    // one format covers one marker or many.
    if (kind == UK_ADD_MARKER && marker)
        m_pendingAdded.push_back(marker);
    std::vector<uint8_t> bytes;
    Serialize(kind, true, bytes, marker);
    m_pendingAdded.clear();
    WriteStep(kind, bytes);
}

// Makes one step of the whole list, so a single Undo takes all of them back. The pointers must be
// non-null and already in the document, because their indexes and names are read here.
void CUndoStore::PushAddedMarkers(const std::vector<CMarker*>& markers)
{
    if (!m_document || markers.empty())
        return;
    m_pendingAdded = markers;
    std::vector<uint8_t> bytes;
    Serialize(UK_ADD_MARKER, true, bytes, nullptr);
    m_pendingAdded.clear();
    WriteStep(UK_ADD_MARKER, bytes);
}

bool CUndoStore::WriteStep(int kind, const std::vector<uint8_t>& bytes)
{
    // The depth before the push numbers the file, so a number is used again after its step has
    // been undone.
    const std::string name = UndoFileName(GetStepCount());
    std::string reason;
    if (!WriteStepFile(name, bytes, reason)) {
        platform::AppMessage(FormatText("Cannot save undo data!\nError opening file: %s\nError cause: %s",
                                        name.c_str(), reason.c_str()),
                             platform::MsgIcon::Error);
        return false;
    }
    m_fileNames.push_front(name);
    m_fileSizes.push_front(bytes.size());
    m_kinds.push_front(kind);
    return true;
}

bool CUndoStore::Undo()
{
    if (!m_document || m_kinds.empty())
        return false;
    const int kind = m_kinds.front();
    const std::string name = m_fileNames.front();
    std::vector<uint8_t> bytes;
    std::string reason;
    // Told, and logged after the "Undoing" line, which would otherwise stand alone.
    auto failed = [&name](const std::string& why) {
        ZENT_LOG("Undo failed: cannot get undo data from %s: %s", name.c_str(), why.c_str());
        platform::AppMessage(WithFileReason(kCannotGetUndoData, name, why), platform::MsgIcon::Error);
        return false;
    };
    // A file that cannot be read leaves the step on the stack, so Undo can be tried again.
    if (!ReadStepFile(name, m_fileSizes.front(), bytes, reason))
        return failed(reason);
    // A damaged snapshot changes nothing and keeps its step; a missing marker consumes it.
    m_restoreDamaged = false;
    // No marker is passed: the restore finds it by the index stored in the snapshot. False alone
    // can mean a missing marker or damage, and m_restoreDamaged tells which.
    const bool result = Serialize(kind, false, bytes, nullptr);
    if (m_restoreDamaged)
        return failed("it ends early or is damaged");
    std::remove(name.c_str());
    // The step goes even when result is false, or a marker that is gone would block the older
    // steps for good. The broadcast comes after, so a pane asking for the undo text then gets the
    // next step's.
    m_fileNames.pop_front();
    m_fileSizes.pop_front();
    m_kinds.pop_front();
    BroadcastHint(HINT_MARKERS_RESET);
    return result;
}

void CUndoStore::Clear()
{
    for (const std::string& name : m_fileNames)
        std::remove(name.c_str());
    m_fileNames.clear();
    m_fileSizes.clear();
    m_kinds.clear();
}

bool CUndoStore::Serialize(int kind, bool store, std::vector<uint8_t>& bytes, CMarker* marker)
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return false;
    if (store) {
        const int index = marker ? doc->GetMarkerIndex(marker) : -1;
        switch (kind) {
        case UK_ADD_MARKER:
            // Which markers were added, so undo removes exactly those.
            Put32(bytes, static_cast<int32_t>(m_pendingAdded.size()));
            // The name goes with the index so that undo can tell whether the marker now at that
            // index is still the one added.
            for (const CMarker* m : m_pendingAdded) {
                Put32(bytes, doc->GetMarkerIndex(m));
                PutText(bytes, m->m_name);
            }
            break;
        case UK_EDIT_PROJECT_INFO:
            PutText(bytes, doc->GetComment());
            break;
        case UK_REMOVE_MARKER:
            if (marker) {
                WriteDefinition(bytes, index, *marker);
                WriteOccurrences(bytes, index, *marker);
            }
            break;
        case UK_EDIT_MARKER:
            if (marker)
                WriteDefinition(bytes, index, *marker);
            break;
        case UK_ADD_OCCURRENCE:
        case UK_EDIT_OCCURRENCE:
        case UK_REMOVE_OCCURRENCE:
        case UK_REMOVE_ALL_OCCURRENCES:
            if (marker)
                WriteOccurrences(bytes, index, *marker);
            break;
        case UK_INVALIDATE_WAVEFORMS:
        case UK_MARK_ALL_VALID:
            for (int c = 0; c < doc->GetChannelCount(); ++c)
                for (bool v : doc->GetChannel(c)->m_valid)
                    Put8(bytes, v ? 1 : 0);
            break;
        default:
            break;
        }
        return true;
    }

    // Read everything into temporaries first; apply only a complete snapshot.
    Reader r(bytes);
    Restore result = Restore::Ok;
    switch (kind) {
    case UK_ADD_MARKER: {
        // Even an entry with an empty name takes 8 bytes, 4 for the index and 4 for the length, so
        // this bounds the count before the vector is made.
        const size_t n = r.Count(8);
        std::vector<std::pair<int32_t, std::string>> added(n);
        for (auto& a : added) {
            a.first = r.I32();
            a.second = r.Text();
        }
        if (!r.ok())
            return Damaged();
        // Highest index first, since deleting a marker moves the later ones down: with 3 and 5
        // added, removing 3 first would leave the other at 4, where index 5 no longer finds it.
        std::sort(added.begin(), added.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        result = added.empty() ? Restore::NoMarker : Restore::Ok;
        for (const auto& [index, name] : added) {
            // An entry whose marker has gone or now has another name is passed over and makes the
            // result false, yet the others are still deleted.
            CMarker* m = doc->GetMarker(index);
            if (m && m->m_name == name)
                doc->DeleteMarker(m, false);
            else
                result = Restore::NoMarker;
        }
        break;
    }
    case UK_EDIT_PROJECT_INFO: {
        std::string comment = r.Text();
        if (!r.ok())
            return Damaged();
        doc->SetComment(comment);
        break;
    }
    case UK_REMOVE_MARKER: {
        Definition d = ReadDefinition(r);
        Occurrences o = ReadOccurrences(r);
        if (!r.ok() || d.type < MT_NONE || d.type > MT_ZONE_INTERVAL)
            return Damaged();
        // An index equal to the count is allowed, to put back a marker that was last: with 4
        // markers left, 0 to 4 are valid.
        if (d.index < 0 || d.index > doc->GetMarkerCount()) {
            result = Restore::NoMarker;
            break;
        }
        // The marker is filled completely before InsertMarkerAt takes it, so the document never
        // holds a half-restored one. The type given to the constructor is replaced on the next
        // line.
        auto m = std::make_unique<CMarker>(std::string(), MT_TIME);
        m->m_type = d.type;
        ApplyDefinition(*m, d);
        ApplyOccurrences(*m, std::move(o));
        doc->InsertMarkerAt(d.index, std::move(m));
        break;
    }
    case UK_EDIT_MARKER: {
        Definition d = ReadDefinition(r);
        if (!r.ok())
            return Damaged();
        CMarker* m = doc->GetMarker(d.index);
        if (!m) {
            result = Restore::NoMarker;
            break;
        }
        ApplyDefinition(*m, d);
        break;
    }
    case UK_ADD_OCCURRENCE:
    case UK_EDIT_OCCURRENCE:
    case UK_REMOVE_OCCURRENCE:
    case UK_REMOVE_ALL_OCCURRENCES: {
        Occurrences o = ReadOccurrences(r);
        if (!r.ok())
            return Damaged();
        CMarker* m = doc->GetMarker(o.index);
        if (!m) {
            result = Restore::NoMarker;
            break;
        }
        ApplyOccurrences(*m, std::move(o));
        break;
    }
    case UK_INVALIDATE_WAVEFORMS:
    case UK_MARK_ALL_VALID: {
        // Summing first refuses a short snapshot before the first flag changes. The flags are
        // stored without counts, so channels must keep their order and number of flags until the
        // undo: with 3 and 2 flags, 5 bytes are needed and byte 3 is the second channel's first
        // flag.
        size_t needed = 0;
        for (int c = 0; c < doc->GetChannelCount(); ++c)
            needed += doc->GetChannel(c)->m_valid.size();
        if (needed > bytes.size())
            return Damaged();
        size_t pos = 0;
        for (int c = 0; c < doc->GetChannelCount(); ++c)
            for (auto&& v : doc->GetChannel(c)->m_valid)
                v = bytes[pos++] != 0;
        break;
    }
    default:
        break;
    }
    return result == Restore::Ok;
}
