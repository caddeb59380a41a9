#pragma once
// Folds a record stream into its latest state: keeps a copy of the newest
// record for every key, lets later records replace earlier ones, carries out
// removals with their cascades, and answers queries by key.
//
// Key arguments of the visit and remove functions are std::optional: an
// empty optional is the wildcard (any value); a given value is always taken
// literally, so ids 0xFF and 0xFFFF are ordinary ids.

#include "records/DataWriter.h"

#include <cstdint>
#include <list>
#include <optional>
#include <set>
#include <vector>

class StateCollector : public DataWriter {
public:
    using Record = std::vector<uint8_t>;
    using RecordList = std::list<Record>;
    using RecordIt = RecordList::iterator;

    // A probe for lookups: a header whose key fields are set.
    struct KeyProbe {
        const uint8_t* header;
    };
    struct KeyLess {
        using is_transparent = void;
        bool operator()(const RecordIt& a, const RecordIt& b) const { return Less(a->data(), b->data()); }
        bool operator()(const RecordIt& a, const KeyProbe& b) const { return Less(a->data(), b.header); }
        bool operator()(const KeyProbe& a, const RecordIt& b) const { return Less(a.header, b->data()); }
        // Key order of two record headers (see the .cpp for the fields per type).
        static bool Less(const uint8_t* a, const uint8_t* b);
    };
    using Index = std::set<RecordIt, KeyLess>;
    using IndexIterator = Index::const_iterator;

    // Visitor over index entries; RecordOf() gives the kept record of an entry.
    class Inspector {
    public:
        virtual ~Inspector() = default;
        // Calls VisitItem for every entry of [first, last).
        virtual void VisitRange(IndexIterator first, IndexIterator last);
        virtual void VisitItem(IndexIterator entry);
    };
    static KDPRecordView RecordOf(IndexIterator entry);

    using U8 = std::optional<uint8_t>;
    using U16 = std::optional<uint16_t>;

    StateCollector() = default;
    ~StateCollector() override = default;
    StateCollector(const StateCollector&) = delete;
    StateCollector& operator=(const StateCollector&) = delete;

    // Keeps, replaces or removes by the record's type and action byte. False
    // for a null record, a Cfg record with a nonzero action byte and record
    // types that are not state; nothing is kept then.
    bool Write(const KDPRecordView& record) override;
    void Finish() override { }

    // The kept Cfg record of exactly that source and parameter, or null.
    KDPRecordView FindCfg(uint8_t source, uint16_t param) const;

    void VisitDevDefs(Inspector& in, U16 device) const;
    void VisitDevSettings(Inspector& in, U16 device) const;
    void VisitSrcDefs(Inspector& in, U8 source) const;
    void VisitSrcCxnDefs(Inspector& in, U8 first, U8 second) const;
    void VisitDataPoolDefs(Inspector& in, U8 pool) const;
    void VisitDataPoolCxnDefs(Inspector& in, U8 first, U8 second) const;
    void VisitDispInfos(Inspector& in, U8 kind, U16 id, U16 secondId) const;
    void VisitCfgs(Inspector& in, U8 source, U16 param) const;
    void VisitCmds(Inspector& in, U8 source, U16 channel, U16 param, U8 subIndex) const;
    void VisitVars(Inspector& in, U8 source, U16 channel, U16 param, U8 subIndex) const;
    void VisitSummaries(Inspector& in, U8 source, U16 subId, U16 param) const;

    void RemoveDevice(U16 device);
    void RemoveSource(U8 source);
    void RemoveDataPool(U8 pool);
    void RemoveSrcCxn(U8 first, U8 second);
    void RemoveDataPoolCxn(U8 first, U8 second);
    void RemoveDevSettings(U16 device);
    void RemoveDispInfo(U8 kind, U16 id, U16 secondId);
    void RemoveCfg(U8 source, U16 param);
    void RemoveCmd(U8 source, U16 channel, U16 param, U8 subIndex);
    void RemoveVar(U8 source, U16 channel, U16 param, U8 subIndex);
    void RemoveSummary(U8 source, U16 subId, U16 param);

    // Records passed to Write (not null), kept or not.
    uint64_t RecordCount() const { return m_recordCount; }
    // Records kept now.
    size_t KeptCount() const { return m_index.size(); }
    // Kept records in key order.
    std::vector<KDPRecordView> KeptRecords() const;

private:
    class RemoveInspector;
    struct KeyField {
        uint8_t offset;
        uint8_t size;
    };
    struct Selector {
        uint8_t type;
        std::vector<KeyField> fields;
        std::vector<std::optional<uint16_t>> values;
    };

    void Visit(Inspector& in, const Selector& sel) const;
    void Remove(const Selector& sel);
    void KeepRecord(const KDPRecordView& record);
    // Replaces the records of a scope that share the new record's parameter.
    void KeepScoped(const KDPRecordView& record, const KDPHeader& lower, const KDPHeader& upper);
    void KeepCfg(const KDPRecordView& record);
    void KeepCmd(const KDPRecordView& record) { KeepScopedByChannel(record); }
    void KeepVar(const KDPRecordView& record) { KeepScopedByChannel(record); }
    // Cmd and Var: source 0 or channel 0 addresses a scope of records.
    void KeepScopedByChannel(const KDPRecordView& record);
    void KeepSummary(const KDPRecordView& record);
    void Erase(IndexIterator entry);

    RecordList m_records;
    Index m_index;
    uint64_t m_recordCount = 0;
};
