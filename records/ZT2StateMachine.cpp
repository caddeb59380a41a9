/*
 * Moves one step per non-null record, choosing the next state from the current state and the
 * record's type, plus the magic bytes or the marker parameter where those decide. Write refuses
 * nothing, so an order error shows only through State() and HeaderComplete(). A closing marker
 * leads to StateDumpEnded, which does not yet count as a complete header; the next record has to
 * move the state on to Data or later.
 */
#include "records/ZT2StateMachine.h"

#include <cstring>

namespace {
bool IsDefinition(uint8_t type)
{
    switch (type) {
    case KDP_DevDef:
    case KDP_SrcDef:
    case KDP_DataPoolDef:
    case KDP_SrcCxnDef:
    case KDP_DataPoolCxnDef:
    case KDP_DevSettings:
    case KDP_DispInfo:
        return true;
    default:
        return false;
    }
}
}  // namespace

using enum ZT2State;

bool ZT2StateMachine::Write(const KDPRecordView& record)
{
    if (!record)
        return true;
    const uint8_t type = record.Type();
    switch (m_state) {
    case ExpectVersion:
        m_state = type == KDP_Version && std::memcmp(record.data() + 10, kKDPMagic, 6) == 0
            ? ExpectStateDumpBegin
            : Error;
        break;
    case ExpectStateDumpBegin:
        m_state = type == KDP_Cfg && record.Param() == PRM_STATEDUMP_MARKER ? InStateDump : Error;
        break;
    // One marker parameter both opens and closes the dump, so a second marker here ends it. A
    // KDP_RecordingStartStop record goes straight to Data without a closing marker.
    case InStateDump:
        if (IsDefinition(type) || type == KDP_Cmd)
            m_state = InStateDump;
        else if (type == KDP_Cfg)
            m_state = record.Param() == PRM_STATEDUMP_MARKER ? StateDumpEnded : InStateDump;
        else if (type == KDP_RecordingStartStop)
            m_state = Data;
        else
            m_state = Error;
        break;
    // These three states accept the same records; AfterCommand only lets State() tell that the
    // latest record was a Cmd.
    case StateDumpEnded:
    case Data:
    case AfterCommand:
        if (type == KDP_Cmd)
            m_state = AfterCommand;
        else if (type == KDP_SummaryOffset)
            m_state = InSummary;
        else if (IsDefinition(type) || type == KDP_Cfg || type == KDP_Summary || type == KDP_Version)
            m_state = Error;
        else
            m_state = Data;
        break;
    case InSummary:
        if (type == KDP_Summary)
            m_state = InSummary;
        else if (type == KDP_SummaryOffset)
            m_state = SummaryEnded;
        else
            m_state = Error;
        break;
    case SummaryEnded:
    case Error:
        m_state = Error;
        break;
    }
    return true;
}
