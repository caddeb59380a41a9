#pragma once
// Checks that a record stream follows the container's section order:
// Version, state dump (definitions and Cfg records between two markers),
// data (Cmd records allowed), optional summary. Error (8) is sticky.

#include "records/DataWriter.h"

#include <cstdint>

enum class ZT2State : int32_t {
    ExpectVersion = 0,
    ExpectStateDumpBegin = 1,
    InStateDump = 2,
    StateDumpEnded = 3,
    Data = 4,
    AfterCommand = 5,
    InSummary = 6,
    SummaryEnded = 7,
    Error = 8,
};

class ZT2StateMachine : public DataWriter {
public:
    // Advances the state by the section-order table; always true. A null
    // record changes nothing.
    bool Write(const KDPRecordView& record) override;
    void Finish() override { }

    ZT2State State() const { return m_state; }
    // True once the header part is over: the data section (or later) was
    // reached in order. An order error is not a valid end of the header.
    bool HeaderComplete() const { return m_state >= ZT2State::Data && m_state != ZT2State::Error; }

private:
    ZT2State m_state = ZT2State::ExpectVersion;
};
