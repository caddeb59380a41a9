// The ring readers: records written since the previous read, read out of the data map into the
// caller's slots, newest first kept when the buffer is short.
#include "client/Client.h"
#include "client/ZentClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zentclient {
namespace {

// Delivers the pending part of the record ring to the caller. Plan turns the caller's capacity,
// the ring's size and the last read position into a range of record numbers, start included and
// written excluded; ReadRecords then hands over the records, and ReadSlots or
// ZT_GetTimeStampArrays stores them. The numbers count records since the server started, not
// slots. Plan moves the read position before the copy, so once it has succeeded those records are
// not offered again, even if the copy fails.
struct ReadPlan {
    int64_t start = 0;
    int64_t written = 0;
    int32_t skipped = 0;
};

// Steps shared by every reader; false when nothing is to be copied (count already set).
bool Plan(CClient* c, int32_t* n, int32_t* serverCount, ReadPlan* plan)
{
    // The capacity must be saved before the count is zeroed, since both share *n. A negative
    // capacity acts as 0.
    const int32_t capacity = std::max(*n, 0);
    *n = 0;
    int32_t written = 0, counter = 0;
    // LiveCounter is asked only when the caller wants it, and *serverCount is set only after every
    // check here has passed.
    if (!c->dataView || !c->DataMapHolds() || !c->LiveWritten(&written) ||
        (serverCount && !c->LiveCounter(&counter)))
        return false;
    if (serverCount)
        *serverCount = counter;
    if (written < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Incorrect WFNum: %d", written);
        c->ReportError(text);
        return false;
    }
    // Fewer records than already read: the server started again, so read from its start.
    int64_t lastRead = c->LastRead();
    if (written < lastRead)
        lastRead = 0;
    // Never more than the ring holds: older slots already carry newer records.
    const int64_t want = std::min<int64_t>(capacity, c->Capacity());
    // With 1000 written, 900 read and room for 40, first is 960: 60 are skipped and 40 delivered.
    // With room for 200, first is 800, which lies before the read position, so reading starts at
    // 900 and nothing is skipped.
    const int64_t first = std::max<int64_t>(written - want, 0);
    plan->skipped = first > lastRead ? static_cast<int32_t>(first - lastRead) : 0;
    plan->start = std::max(first, lastRead);
    plan->written = written;
    *n = static_cast<int32_t>(written - plan->start);
    // Set to written, not to what fits, so skipped records do not return at the next call.
    c->SetLastRead(written);
    return true;
}

// Stays silent when the view is missing, unlike the getters, because the records have already been
// delivered and remain valid without these two words.
void Pars(CClient* c, int32_t* pars56, int32_t* pars60)
{
    if ((!pars56 && !pars60) || !c->parsView || !c->ParsMapHolds())
        return;
    if (pars56)
        *pars56 = c->Param(56);
    if (pars60)
        *pars60 = c->Param(60);
}

// SlotSize is the stride in the caller's buffer and must equal the size of the struct behind the
// cast pointer, which the compiler cannot check.
template <size_t SlotSize>
void ReadSlots(int32_t* n, uint8_t* buffer, int32_t* serverCount, int32_t* skipped, int32_t* pars56,
               int32_t* pars60)
{
    if (!n)
        return;
    CClient* c = Current();
    // Leaves before Plan, so the read position does not move.
    if (!c || !buffer) {
        *n = 0;
        return;
    }
    ReadPlan plan;
    if (!Plan(c, n, serverCount, &plan))
        return;
    // A longer record is cut to the slot. A shorter one leaves the slot's tail unwritten: a
    // 128-byte record in a 256-byte slot fills only the first half.
    const size_t bytes = std::min<size_t>(static_cast<size_t>(c->RecordSize()), SlotSize);
    int64_t dropped = 0;
    const bool read =
        c->ReadRecords(plan.start, plan.written, &dropped, [&buffer, bytes](const uint8_t* record) {
            std::memcpy(buffer, record, bytes);
            buffer += SlotSize;
        });
    if (!read) {
        *n = 0;  // the map was cut under the read: the server is lost
        if (skipped)
            *skipped = plan.skipped;
        return;
    }
    *n -= static_cast<int32_t>(dropped);
    // Adds both kinds of loss: 60 passed over by Plan and 5 dropped during the copy give 65.
    if (skipped)
        *skipped = plan.skipped + static_cast<int32_t>(dropped);
    Pars(c, pars56, pars60);
}

}  // namespace
}  // namespace zentclient

using namespace zentclient;

extern "C" {

void ZT_GetTimeStampStructures(int32_t* n, ZT_TimeStampStructure* buffer)
{
    ReadSlots<16>(n, reinterpret_cast<uint8_t*>(buffer), nullptr, nullptr, nullptr, nullptr);
}

void ZT_GetTimeStampStructuresEx(int32_t* n, ZT_TimeStampStructure* buffer, int32_t* pars56, int32_t* pars60)
{
    ReadSlots<16>(n, reinterpret_cast<uint8_t*>(buffer), nullptr, nullptr, pars56, pars60);
}

void ZT_GetWaveFormStructures(int32_t* n, ZT_WaveFormStructure* buffer)
{
    ReadSlots<128>(n, reinterpret_cast<uint8_t*>(buffer), nullptr, nullptr, nullptr, nullptr);
}

void ZT_GetWaveFormStructuresEx(int32_t* n, ZT_WaveFormStructure* buffer, int32_t* serverCount,
                                int32_t* skipped)
{
    ReadSlots<128>(n, reinterpret_cast<uint8_t*>(buffer), serverCount, skipped, nullptr, nullptr);
}

void ZT_GetWaveFormStructuresEx2(int32_t* n, ZT_WaveFormStructure* buffer, int32_t* serverCount,
                                 int32_t* skipped, int32_t* pars56, int32_t* pars60)
{
    ReadSlots<128>(n, reinterpret_cast<uint8_t*>(buffer), serverCount, skipped, pars56, pars60);
}

void ZT_GetLongWaveFormStructures(int32_t* n, ZT_LongWaveFormStructure* buffer, int32_t* serverCount,
                                  int32_t* skipped)
{
    ReadSlots<256>(n, reinterpret_cast<uint8_t*>(buffer), serverCount, skipped, nullptr, nullptr);
}

void ZT_GetLongWaveFormStructuresEx2(int32_t* n, ZT_LongWaveFormStructure* buffer, int32_t* serverCount,
                                     int32_t* skipped, int32_t* pars56, int32_t* pars60)
{
    ReadSlots<256>(n, reinterpret_cast<uint8_t*>(buffer), serverCount, skipped, pars56, pars60);
}

// Splits each record head into four parallel arrays, which must all have room for *n entries.
// Losses are not reported.
void ZT_GetTimeStampArrays(int32_t* n, int16_t* type, int16_t* channel, int16_t* unit, int32_t* timestamp)
{
    if (!n)
        return;
    CClient* c = Current();
    if (!c || !type || !channel || !unit || !timestamp) {
        *n = 0;
        return;
    }
    ReadPlan plan;
    if (!Plan(c, n, nullptr, &plan))
        return;
    size_t k = 0;
    int64_t dropped = 0;
    const bool read = c->ReadRecords(plan.start, plan.written, &dropped, [&](const uint8_t* r) {
        int16_t ch, un;
        uint32_t ts;
        // Copied bytewise because a record pointer need not be aligned for these types.
        std::memcpy(&ch, r + 8, 2);
        std::memcpy(&un, r + 10, 2);
        std::memcpy(&ts, r + 4, 4);
        // The signed cast keeps the sign when widening: a byte of 0xFF arrives as -1.
        type[k] = static_cast<int8_t>(r[0]);
        channel[k] = ch;
        unit[k] = un;
        // Only the low 32 bits are delivered; values from 0x80000000 on appear negative, so cast
        // back to unsigned before comparing.
        timestamp[k] = static_cast<int32_t>(ts);
        ++k;
    });
    *n = read ? static_cast<int32_t>(k) : 0;
}

// Gives -1 when the mode cannot be told, so a caller must not treat the result as a plain truth
// value.
int32_t ZT_IsLongWaveMode(void)
{
    CClient* c = Current();
    if (!c)
        return -1;
    if (!c->parsView) {
        c->ReportError("Parameter buffer is not opened");
        return -1;
    }
    return c->RecordSize() == 256 ? 1 : 0;
}

}  // extern "C"
