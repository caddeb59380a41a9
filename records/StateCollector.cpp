/*
 * Keeps the latest record for each key and drops records when a removal record or a caller's
 * selector asks for it. The bytes live in m_records, while m_index orders iterators to them by
 * type and then by the key fields read from the header. Searches use probe headers with the same
 * layout, so a group of records is found as a range between a lower and an upper probe. Write
 * routes a record by type to a plain keep, to a scoped keep that first erases the records it
 * overrides, or to a removal that cascades to dependent records.
 */
#include "records/StateCollector.h"

#include "records/KDPDictionaries.h"

#include <algorithm>

namespace {

// Widens a one-byte field to 16 bits, so that KeyLess and Visit compare both sizes in the same
// way.
uint16_t FieldAt(const uint8_t* h, uint8_t offset, uint8_t size)
{
    return size == 1 ? h[offset] : bytecodec::Load<uint16_t>(h + offset);
}

struct KeyDef {
    uint8_t offset;
    uint8_t size;
};

// The key fields of a record type, in comparison order. Cmd and Var add the
// sub-index (byte 7) only for parameters kept per unit (kind 4).
size_t KeyFields(uint8_t type, const uint8_t* header, KeyDef out[4])
{
    switch (type) {
    case KDP_DevDef:
        out[0] = {8, 2};
        return 1;
    case KDP_SrcDef:
        out[0] = {1, 1};
        return 1;
    case KDP_DataPoolDef:
        out[0] = {6, 1};
        return 1;
    case KDP_SrcCxnDef:
    case KDP_DataPoolCxnDef:
        out[0] = {6, 1};
        out[1] = {7, 1};
        return 2;
    case KDP_DevSettings:
        out[0] = {4, 2};
        return 1;
    case KDP_DispInfo:
        out[0] = {4, 1};
        out[1] = {6, 2};
        out[2] = {8, 2};
        return 3;
    case KDP_Cfg:
        out[0] = {1, 1};
        out[1] = {4, 2};
        return 2;
    case KDP_Cmd:
    case KDP_Var:
        out[0] = {1, 1};
        out[1] = {8, 2};
        out[2] = {4, 2};
        if (KDPParamDictionary::KindOf(bytecodec::Load<uint16_t>(header + 4)) == 4) {
            out[3] = {7, 1};
            return 4;
        }
        return 3;
    case KDP_Summary:
        out[0] = {1, 1};
        out[1] = {6, 2};
        out[2] = {4, 2};
        return 3;
    default:
        // Types without key fields, such as Version and RecordingStartStop, compare equal among
        // themselves, so the index holds at most one record of each.
        return 0;
    }
}

// With its key fields all zero this is the lowest key of the type, so it serves as a lower bound
// as it stands.
KDPHeader Probe(uint8_t type)
{
    KDPHeader h;
    h.SetType(type);
    return h;
}

void SetField(KDPHeader& h, uint8_t offset, uint8_t size, uint16_t value)
{
    if (size == 1)
        h.SetU8(offset, static_cast<uint8_t>(value));
    else
        h.SetU16(offset, value);
}

}  // namespace

// Returns false for equal keys, as an ordered container requires. Bytes outside the key take no
// part, so two records that differ only there count as the same one.
bool StateCollector::KeyLess::Less(const uint8_t* a, const uint8_t* b)
{
    if (a[0] != b[0])
        return a[0] < b[0];
    KeyDef fields[4];
    // The fields chosen for a also fit b: the types are equal here, and byte 7 is reached only
    // after the parameters compared equal, which gives both records the same key length.
    size_t n = KeyFields(a[0], a, fields);
    for (size_t i = 0; i < n; ++i) {
        uint16_t x = FieldAt(a, fields[i].offset, fields[i].size);
        uint16_t y = FieldAt(b, fields[i].offset, fields[i].size);
        if (x != y)
            return x < y;
    }
    return false;
}

// Hands a range on item by item, so an inspector that overrides only VisitItem, such as
// SourcesOfDevice, still gets every match.
void StateCollector::Inspector::VisitRange(IndexIterator first, IndexIterator last)
{
    for (auto it = first; it != last; ++it)
        VisitItem(it);
}

void StateCollector::Inspector::VisitItem(IndexIterator) { }

KDPRecordView StateCollector::RecordOf(IndexIterator entry)
{
    // An entry points into the index, whose element in turn points into m_records, hence the two
    // dereferences. The view refers to the stored bytes and is good only until that record is
    // replaced or erased.
    const Record& r = **entry;
    return KDPRecordView::FromBytes(r.data(), r.size());
}

// Collects entries while visiting and removes them when it is destroyed, so
// visiting never changes the index it walks.
class StateCollector::RemoveInspector : public StateCollector::Inspector {
public:
    explicit RemoveInspector(StateCollector& owner) : m_owner(owner) { }
    ~RemoveInspector() override
    {
        // Needs each entry to be queued once, since erasing the same iterator twice is undefined.
        // One inspector therefore serves one visit.
        for (IndexIterator e : m_pending)
            m_owner.Erase(e);
    }
    void VisitRange(IndexIterator first, IndexIterator last) override
    {
        for (auto it = first; it != last; ++it)
            m_pending.push_back(it);
    }
    void VisitItem(IndexIterator entry) override { m_pending.push_back(entry); }

private:
    StateCollector& m_owner;
    std::vector<IndexIterator> m_pending;
};

void StateCollector::Erase(IndexIterator entry)
{
    // Copied out first, because erasing the index entry destroys the element that holds it. The
    // index entry goes before the record, so the index never refers to freed bytes.
    RecordIt rec = *entry;
    m_index.erase(entry);
    m_records.erase(rec);
}

// Finds the matches in one of three ways. When every field has a value, a single lookup is enough.
// When the absent fields are all at the end of the key, the matches form one unbroken range. When
// a field with a value follows an absent one, the range holds too much and each record in it is
// tested.
void StateCollector::Visit(Inspector& in, const Selector& sel) const
{
    const size_t n = sel.fields.size();
    size_t firstWild = n;
    for (size_t i = 0; i < n; ++i)
        if (!sel.values[i]) {
            firstWild = i;
            break;
        }
    // Fields before the first absent one get the same value in both probes. From there on lower
    // stays zero and upper takes the maximum, even for fields that have a value, because sort
    // order cannot narrow the range past a gap. For Cfg with source 3 and no parameter, the range
    // runs from source 3, parameter 0 to source 3, parameter 0xFFFF.
    KDPHeader lower = Probe(sel.type), upper = Probe(sel.type);
    for (size_t i = 0; i < n; ++i) {
        const KeyField& f = sel.fields[i];
        uint16_t maxValue = f.size == 1 ? 0xFF : 0xFFFF;
        if (i < firstWild) {
            SetField(lower, f.offset, f.size, *sel.values[i]);
            SetField(upper, f.offset, f.size, *sel.values[i]);
        } else {
            SetField(upper, f.offset, f.size, maxValue);
        }
    }
    // For a Cmd or Var parameter that is not of kind 4, byte 7 is outside the key, so the lookup
    // succeeds whatever sub-index was given.
    if (firstWild == n) {
        auto it = m_index.find(KeyProbe {lower.data()});
        if (it != m_index.end())
            in.VisitItem(it);
        return;
    }
    auto first = m_index.lower_bound(KeyProbe {lower.data()});
    auto last = m_index.upper_bound(KeyProbe {upper.data()});
    if (first == last)
        return;
    bool trailingOnly = true;
    for (size_t i = firstWild; i < n; ++i)
        if (sel.values[i])
            trailingOnly = false;
    if (trailingOnly) {
        in.VisitRange(first, last);
        return;
    }
    for (auto it = first; it != last; ++it) {
        const uint8_t* h = (*it)->data();
        KeyDef fields[4];
        size_t recordFields = KeyFields(h[0], h, fields);
        bool match = true;
        // The range already fixes the fields before firstWild, and that one has no value, so
        // testing starts just after it. For Var with source 2, no channel and parameter 180, the
        // range holds all Var records of source 2 and this keeps those with 180 in bytes 4-5.
        for (size_t i = firstWild + 1; i < n && match; ++i) {
            if (!sel.values[i])
                continue;
            // The sub-index counts only where it is part of the record's key.
            if (i >= recordFields)
                continue;
            match = FieldAt(h, sel.fields[i].offset, sel.fields[i].size) == *sel.values[i];
        }
        if (match)
            in.VisitItem(it);
    }
}

void StateCollector::Remove(const Selector& sel)
{
    // The records are erased when remover goes out of scope, after Visit has finished its walk.
    RemoveInspector remover(*this);
    Visit(remover, sel);
}

namespace {
using U8 = StateCollector::U8;
using U16 = StateCollector::U16;
// An absent byte stays absent and so keeps its meaning of any value.
std::optional<uint16_t> W(U8 v) { return v ? std::optional<uint16_t>(*v) : std::nullopt; }
}  // namespace

// The selectors here and below must list their fields in the order KeyFields uses for the type,
// since Visit builds its ranges from the leading fields. An absent argument matches any value.
void StateCollector::VisitDevDefs(Inspector& in, U16 device) const
{
    Visit(in, Selector {KDP_DevDef, {{8, 2}}, {device}});
}
void StateCollector::VisitDevSettings(Inspector& in, U16 device) const
{
    Visit(in, Selector {KDP_DevSettings, {{4, 2}}, {device}});
}
void StateCollector::VisitSrcDefs(Inspector& in, U8 source) const
{
    Visit(in, Selector {KDP_SrcDef, {{1, 1}}, {W(source)}});
}
void StateCollector::VisitSrcCxnDefs(Inspector& in, U8 first, U8 second) const
{
    Visit(in, Selector {KDP_SrcCxnDef, {{6, 1}, {7, 1}}, {W(first), W(second)}});
}
void StateCollector::VisitDataPoolDefs(Inspector& in, U8 pool) const
{
    Visit(in, Selector {KDP_DataPoolDef, {{6, 1}}, {W(pool)}});
}
void StateCollector::VisitDataPoolCxnDefs(Inspector& in, U8 first, U8 second) const
{
    Visit(in, Selector {KDP_DataPoolCxnDef, {{6, 1}, {7, 1}}, {W(first), W(second)}});
}
void StateCollector::VisitDispInfos(Inspector& in, U8 kind, U16 id, U16 secondId) const
{
    Visit(in, Selector {KDP_DispInfo, {{4, 1}, {6, 2}, {8, 2}}, {W(kind), id, secondId}});
}
void StateCollector::VisitCfgs(Inspector& in, U8 source, U16 param) const
{
    Visit(in, Selector {KDP_Cfg, {{1, 1}, {4, 2}}, {W(source), param}});
}
// The sub-index is listed for every parameter, although it belongs to the key only for kind 4;
// Visit disregards it for the other records.
void StateCollector::VisitCmds(Inspector& in, U8 source, U16 channel, U16 param, U8 subIndex) const
{
    Visit(in, Selector {KDP_Cmd, {{1, 1}, {8, 2}, {4, 2}, {7, 1}}, {W(source), channel, param, W(subIndex)}});
}
void StateCollector::VisitVars(Inspector& in, U8 source, U16 channel, U16 param, U8 subIndex) const
{
    Visit(in, Selector {KDP_Var, {{1, 1}, {8, 2}, {4, 2}, {7, 1}}, {W(source), channel, param, W(subIndex)}});
}
void StateCollector::VisitSummaries(Inspector& in, U8 source, U16 subId, U16 param) const
{
    Visit(in, Selector {KDP_Summary, {{1, 1}, {6, 2}, {4, 2}}, {W(source), subId, param}});
}

void StateCollector::RemoveDevSettings(U16 device)
{
    RemoveInspector r(*this);
    VisitDevSettings(r, device);
}
void StateCollector::RemoveDispInfo(U8 kind, U16 id, U16 secondId)
{
    RemoveInspector r(*this);
    VisitDispInfos(r, kind, id, secondId);
}
void StateCollector::RemoveCfg(U8 source, U16 param)
{
    RemoveInspector r(*this);
    VisitCfgs(r, source, param);
}
void StateCollector::RemoveCmd(U8 source, U16 channel, U16 param, U8 subIndex)
{
    RemoveInspector r(*this);
    VisitCmds(r, source, channel, param, subIndex);
}
void StateCollector::RemoveVar(U8 source, U16 channel, U16 param, U8 subIndex)
{
    RemoveInspector r(*this);
    VisitVars(r, source, channel, param, subIndex);
}
void StateCollector::RemoveSummary(U8 source, U16 subId, U16 param)
{
    RemoveInspector r(*this);
    VisitSummaries(r, source, subId, param);
}

void StateCollector::RemoveSrcCxn(U8 first, U8 second)
{
    {
        // The inner block destroys the remover, and so erases its matches, before the next removal
        // walks the index.
        RemoveInspector r(*this);
        VisitSrcCxnDefs(r, first, second);
    }
    // Kind 11 entries hold the same pair of ids in bytes 6-7 and 8-9. The ids are one byte in the
    // SrcCxnDef but two bytes here, so they are widened.
    RemoveDispInfo(uint8_t {11}, W(first), W(second));
}

void StateCollector::RemoveDataPoolCxn(U8 first, U8 second)
{
    {
        RemoveInspector r(*this);
        VisitDataPoolCxnDefs(r, first, second);
    }
    RemoveDispInfo(uint8_t {12}, W(first), W(second));
}

void StateCollector::RemoveDataPool(U8 pool)
{
    {
        RemoveInspector r(*this);
        VisitDataPoolDefs(r, pool);
    }
    RemoveDispInfo(uint8_t {2}, W(pool), uint16_t {0});
    // The pool is matched against the second id, byte 7, with any first id.
    RemoveDataPoolCxn(std::nullopt, pool);
}

// Erases the SrcDef and then the records keyed by the source: its DispInfo, connections, Cfg, Cmd,
// Var and Summary entries. An absent source clears these for all sources.
void StateCollector::RemoveSource(U8 source)
{
    {
        RemoveInspector r(*this);
        VisitSrcDefs(r, source);
    }
    RemoveDispInfo(uint8_t {1}, W(source), uint16_t {0});
    RemoveSrcCxn(source, std::nullopt);
    // The source may stand on either side of a connection, so the second side is searched too.
    // Without a source the call above has already removed every connection.
    if (source)
        RemoveSrcCxn(std::nullopt, source);
    RemoveCfg(source, std::nullopt);
    RemoveCmd(source, std::nullopt, std::nullopt, std::nullopt);
    RemoveVar(source, std::nullopt, std::nullopt, std::nullopt);
    RemoveSummary(source, std::nullopt, std::nullopt);
}

namespace {
// Gathers the source ids of SrcDef records that name a device.
class SourcesOfDevice : public StateCollector::Inspector {
public:
    explicit SourcesOfDevice(std::optional<uint16_t> device) : m_device(device) { }
    void VisitItem(StateCollector::IndexIterator entry) override
    {
        KDPRecordView r = StateCollector::RecordOf(entry);
        // Without a device each visited record contributes its source.
        if (!m_device || r.DeviceId() == *m_device)
            ids.push_back(r.Source());
    }
    std::vector<uint8_t> ids;

private:
    std::optional<uint16_t> m_device;
};
}  // namespace

void StateCollector::RemoveDevice(U16 device)
{
    {
        RemoveInspector r(*this);
        VisitDevDefs(r, device);
    }
    RemoveDispInfo(uint8_t {0}, device, uint16_t {0});
    RemoveDevSettings(device);
    // The ids are copied out before anything is removed, because RemoveSource erases the very
    // SrcDef entries being walked. The device is not part of the SrcDef key, so all of them are
    // visited and compared.
    SourcesOfDevice sources(device);
    VisitSrcDefs(sources, std::nullopt);
    for (uint8_t s : sources.ids)
        RemoveSource(s);
}

void StateCollector::KeepRecord(const KDPRecordView& record)
{
    // Replacing bytes under a live index entry is allowed only because the key is equal, which
    // leaves the entry in its sorted place. The new record may have another size, so views of the
    // old one must not be used afterwards.
    auto found = m_index.find(KeyProbe {record.data()});
    if (found != m_index.end()) {
        // Same key: the new bytes replace the old in place.
        (*found)->assign(record.data(), record.data() + record.RecordSize());
        return;
    }
    m_records.emplace_back(record.data(), record.data() + record.RecordSize());
    // The record has to be in the list first, since the index reads its bytes to find the
    // position.
    m_index.insert(std::prev(m_records.end()));
}

// Stores a record that covers a whole scope. Records between the probes with the same parameter
// are erased first, so no narrower setting outlives the broader one. The parameter is tested on
// each record because other key fields may sort before it, which leaves its matches scattered over
// the range.
void StateCollector::KeepScoped(const KDPRecordView& record, const KDPHeader& lower, const KDPHeader& upper)
{
    auto first = m_index.lower_bound(KeyProbe {lower.data()});
    auto last = m_index.upper_bound(KeyProbe {upper.data()});
    // Gathered first, since erasing inside the walk would invalidate its iterator.
    std::vector<IndexIterator> doomed;
    for (auto it = first; it != last; ++it)
        if (bytecodec::Load<uint16_t>((*it)->data() + 4) == record.Param())
            doomed.push_back(it);
    for (IndexIterator it : doomed)
        Erase(it);
    KeepRecord(record);
}

// Source 0 covers all sources: a Cfg with source 0 and parameter 100 erases parameter 100 of every
// source and is then stored under source 0.
void StateCollector::KeepCfg(const KDPRecordView& record)
{
    if (record.Source() != 0) {
        KeepRecord(record);
        return;
    }
    KDPHeader lower = Probe(KDP_Cfg), upper = Probe(KDP_Cfg);
    upper.SetSource(0xFF);
    upper.SetParam(0xFFFF);
    KeepScoped(record, lower, upper);
}

// Source 0 or channel 0 widens the scope. Source 2, channel 0, parameter 180 erases that parameter
// from all channels of source 2. With source 0 the range spans all sources and all channels, even
// when the record names a channel.
void StateCollector::KeepScopedByChannel(const KDPRecordView& record)
{
    uint8_t source = record.Source();
    uint16_t channel = record.U16(8);
    if (source != 0 && channel != 0) {
        KeepRecord(record);
        return;
    }
    KDPHeader lower = Probe(record.Type()), upper = Probe(record.Type());
    lower.SetSource(source);
    upper.SetSource(source == 0 ? 0xFF : source);
    upper.SetU16(8, 0xFFFF);
    upper.SetParam(0xFFFF);
    KeepScoped(record, lower, upper);
}

// Follows the same scheme as KeepScopedByChannel, with the id in bytes 6-7 in place of the
// channel.
void StateCollector::KeepSummary(const KDPRecordView& record)
{
    uint8_t source = record.Source();
    uint16_t subId = record.U16(6);
    if (source != 0 && subId != 0) {
        KeepRecord(record);
        return;
    }
    KDPHeader lower = Probe(KDP_Summary), upper = Probe(KDP_Summary);
    lower.SetSource(source);
    upper.SetSource(source == 0 ? 0xFF : source);
    upper.SetU16(6, 0xFFFF);
    upper.SetParam(0xFFFF);
    KeepScoped(record, lower, upper);
}

// The result does not tell whether anything was stored: a DevDef with 2 in byte 10 changes nothing
// and still gives true. False means a null view, a type not handled here or a Cfg with a non-zero
// action. The count includes every record except null views, even those refused further down.
bool StateCollector::Write(const KDPRecordView& record)
{
    if (!record)
        return false;
    ++m_recordCount;
    switch (record.Type()) {
    case KDP_DevDef:
        // In the definition records one byte chooses between storing (0) and removing (1), and its
        // place depends on the type: byte 10 here, 9 in SrcDef, 4 in the pool and connection
        // records.
        if (record.U8(10) == 0)
            KeepRecord(record);
        else if (record.U8(10) == 1)
            RemoveDevice(record.U16(8));
        return true;
    case KDP_SrcDef:
        if (record.U8(9) == 0)
            KeepRecord(record);
        else if (record.U8(9) == 1)
            RemoveSource(record.Source());
        return true;
    case KDP_DataPoolDef:
        if (record.U8(4) == 0)
            KeepRecord(record);
        else if (record.U8(4) == 1)
            RemoveDataPool(record.U8(6));
        return true;
    case KDP_SrcCxnDef:
        if (record.U8(4) == 0)
            KeepRecord(record);
        else if (record.U8(4) == 1)
            RemoveSrcCxn(record.U8(6), record.U8(7));
        return true;
    case KDP_DataPoolCxnDef:
        if (record.U8(4) == 0)
            KeepRecord(record);
        else if (record.U8(4) == 1)
            RemoveDataPoolCxn(record.U8(6), record.U8(7));
        return true;
    case KDP_Cmd:
        if (record.Action() == 0)
            KeepCmd(record);
        else if (record.Action() == 1)
            RemoveCmd(record.Source(), record.U16(8), record.Param(), record.Flag());
        return true;
    case KDP_StartStop:
    case KDP_RecordingStartStop:
        if (record.Action() == 0)
            KeepRecord(record);
        return true;
    case KDP_Var:
        if (record.Action() == 0)
            KeepVar(record);
        return true;
    case KDP_Cfg:
        if (record.Action() != 0)
            return false;
        KeepCfg(record);
        return true;
    case KDP_DevSettings:
    case KDP_DispInfo:
    case KDP_Version:
        KeepRecord(record);
        return true;
    case KDP_Summary:
        KeepSummary(record);
        return true;
    default:
        return false;
    }
}

// Looks for the exact pair only: a Cfg stored under source 0 is not returned for another source.
// Gives a null view when there is no match.
KDPRecordView StateCollector::FindCfg(uint8_t source, uint16_t param) const
{
    KDPHeader probe = Probe(KDP_Cfg);
    probe.SetSource(source);
    probe.SetParam(param);
    auto it = m_index.find(KeyProbe {probe.data()});
    return it == m_index.end() ? KDPRecordView() : RecordOf(it);
}

// The records come out by type code and then by key, not in order of arrival, so DevDef (10)
// precedes SrcDef (11). The views point into the collector and can go stale at the next Write or
// removal.
std::vector<KDPRecordView> StateCollector::KeptRecords() const
{
    std::vector<KDPRecordView> out;
    out.reserve(m_index.size());
    for (auto it = m_index.begin(); it != m_index.end(); ++it)
        out.push_back(RecordOf(it));
    return out;
}
