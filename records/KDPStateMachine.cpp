/*
 * Applies each record to the collector and the optional topology and validator as one locked step,
 * so a query such as GetTimestampFrequency finds it fully applied or not at all.
 */
#include "records/KDPStateMachine.h"

KDPStateMachine::KDPStateMachine(bool topologyOn, bool validateOn) : m_parts(topologyOn, validateOn) { }

bool KDPStateMachine::Write(const KDPRecordView& record)
{
    auto parts = m_parts.Lock();
    parts->collector.Write(record);
    if (parts->topologyOn)
        parts->topology.Write(record);
    if (parts->validateOn)
        parts->validator.Write(record);
    return true;
}

const ZentTopology& KDPStateMachine::GetTopology() const { return m_parts.Lock()->topology; }

const StateCollector& KDPStateMachine::GetCollector() const { return m_parts.Lock()->collector; }

ZT2State KDPStateMachine::GetValidatorState() const { return m_parts.Lock()->validator.State(); }

double KDPStateMachine::GetTimestampFrequency(uint8_t source) const
{
    // Held until the return, because cfg points into the collector's own storage, which a Write
    // could change.
    auto parts = m_parts.Lock();
    KDPRecordView cfg = parts->collector.FindCfg(source, PRM_TIMESTAMP_FREQ);
    return cfg ? cfg.ValueDouble() : 1000000.0;
}
