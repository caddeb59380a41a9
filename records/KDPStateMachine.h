#pragma once
// Passes every record, under one lock, to a state collector and (when on)
// to the topology and the record-order validator.

#include "records/DataWriter.h"
#include "records/LockedAccess.h"
#include "records/StateCollector.h"
#include "records/ZT2StateMachine.h"
#include "records/ZentTopology.h"

class KDPStateMachine : public DataWriter {
public:
    KDPStateMachine(bool topologyOn, bool validateOn);
    ~KDPStateMachine() override = default;
    KDPStateMachine(const KDPStateMachine&) = delete;
    KDPStateMachine& operator=(const KDPStateMachine&) = delete;

    // Collector, then topology, then validator; their results are ignored. True.
    bool Write(const KDPRecordView& record) override;
    void Finish() override { }

    // The topology and collector, looked up under the lock; the caller reads
    // them without it, on the thread that feeds the machine.
    const ZentTopology& GetTopology() const;
    const StateCollector& GetCollector() const;
    ZT2State GetValidatorState() const;
    // Bytes 8-15 of the kept Cfg record of the source with the timestamp
    // frequency parameter, or 1000000.0 when there is none.
    double GetTimestampFrequency(uint8_t source) const;

private:
    struct Parts {
        Parts(bool topology, bool validate) : topologyOn(topology), validateOn(validate) { }
        StateCollector collector;
        ZentTopology topology;
        ZT2StateMachine validator;
        bool topologyOn;
        bool validateOn;
    };
    Guarded<Parts> m_parts;
};
