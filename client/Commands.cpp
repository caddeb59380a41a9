// The setters: each fills the command block and sends it; the server decides what it means.
#include "client/Client.h"
#include "client/ZentClient.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace zentclient {
namespace {

// Turns calls of the C interface into command blocks for the server. A setter takes the current
// client, opens the block with BeginCommand, writes its arguments from byte 4 on and sends it;
// without a client it does nothing. Most setters pass through Simple, Values or NameCommand, and
// those whose payload has its own layout or limit fill the block themselves. The block belongs to
// the client and keeps its last contents, so BeginCommand must come before the arguments. These
// four limits follow from a block of 260 bytes: 16 + 2 * 122, 12 + 4 * 62, 4 + 255 + 1 and 4 + 256
// each give 260.
constexpr int32_t kMaxTemplatePoints = 122;
constexpr int32_t kMaxPcaValues = 62;
constexpr size_t kMaxConfigurationChars = 255;
constexpr size_t kMaxSerialChars = 256;

// Mode 2 sends the block as it stands; modes 0 and 1 would send other commands instead. The result
// is dropped because the setters return nothing.
void Send(CClient* c) { (void)c->SendCommand(2); }

// Code with int32 arguments from byte 4 on.
void Simple(int32_t code, std::initializer_list<int32_t> args)
{
    CClient* c = Current();
    if (!c)
        return;
    c->BeginCommand(code);
    size_t at = 4;
    for (int32_t v : args) {
        c->PutInt(at, v);
        at += 4;
    }
    Send(c);
}

// Gives 0 without a client. Callers evaluate it while building the argument list, before Simple
// has checked for a client, so it needs a check of its own.
int32_t MainWnd()
{
    const CClient* c = Current();
    return c ? static_cast<int32_t>(c->mainWnd) : 0;
}

// Code, optional leading ints, then count values from the given byte.
void Values(int32_t code, std::initializer_list<int32_t> lead, const int32_t* values, size_t count,
            uint32_t size = 260)
{
    CClient* c = Current();
    if (!c || !values)
        return;
    c->BeginCommand(code, size);
    size_t at = 4;
    for (int32_t v : lead) {
        c->PutInt(at, v);
        at += 4;
    }
    for (size_t k = 0; k < count; ++k, at += 4)
        c->PutInt(at, values[k]);
    // The plain send is for blocks of 260 bytes; a larger block needs its size passed along, or
    // its tail would not be covered.
    if (size == 260)
        Send(c);
    else
        (void)c->SendSizedCommand(size);
}

// A channel and a name of at most 31 characters from byte 8.
void NameCommand(int32_t code, int32_t index, const char* text)
{
    CClient* c = Current();
    if (!c || !text)
        return;
    c->BeginCommand(code);
    c->PutInt(4, index);
    // A longer name is cut without a report. No terminator is written here, so the end of a short
    // name depends on what BeginCommand leaves in the block. The index is not range-checked on
    // this side.
    for (size_t k = 0; k < 31 && text[k] != '\0'; ++k)
        c->commandBlock[8 + k] = static_cast<uint8_t>(text[k]);
    Send(c);
}

// The text in what is the format itself and must hold exactly one %lld, matching the long long
// parameter. Messages over 127 characters are cut.
void Refuse(CClient* c, const char* what, long long n)
{
    char text[128];
    std::snprintf(text, sizeof text, what, n);
    c->ReportError(text);
}

}  // namespace
}  // namespace zentclient

using namespace zentclient;

extern "C" {

int32_t ZT_SendCommand(int32_t mode)
{
    CClient* c = Current();
    return c ? c->SendCommand(mode) : 0;
}

// Reads 260 bytes from the caller whatever the command's real length, so the buffer must be that
// large. It goes past the client's own command block, which still holds the previous setter's
// command.
int32_t ZT_SendCommandBuffer(const void* block)
{
    CClient* c = Current();
    if (!c || !block)
        return 0;
    return c->SendData(static_cast<const uint8_t*>(block), 260, nullptr);
}

// Scales so that 100 percent is 2048, then cuts the fraction toward zero: 50 gives 1024, 0.1 gives
// 2.048 and so 2, and -50 gives -1024.
void ZT_SetThreshold(int32_t channel, double percent)
{
    // Out-of-range or NaN conversions to int are undefined: clamp first, NaN sends 0.
    double v = percent * 2048 / 100;
    int32_t raw = 0;
    if (!std::isnan(v)) {
        // Both int32 limits are exact as doubles, so these comparisons lose nothing, and
        // infinities end in the clamps too.
        if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
            raw = std::numeric_limits<int32_t>::max();
        else if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
            raw = std::numeric_limits<int32_t>::min();
        else
            raw = static_cast<int32_t>(v);
    }
    Simple(2, {channel, raw});
}

// Shares code 2 with ZT_SetThreshold but sends the value unscaled, so 1024 here equals 50 percent
// there.
void ZT_SetThresholdAbsolute(int32_t channel, int32_t value) { Simple(2, {channel, value}); }
void ZT_SetNPointsWave(int32_t n) { Simple(3, {n}); }
void ZT_SetNPrePointsWave(int32_t n) { Simple(4, {n}); }
void ZT_SetSortMethod(int32_t channel, int32_t method) { Simple(5, {channel, method}); }
void ZT_SetNumUnits(int32_t channel, int32_t n) { Simple(6, {channel, n, MainWnd()}); }
// The three leading ints take bytes 4 to 15, and the four values bytes 16 to 31.
void ZT_SetBox(int32_t channel, int32_t unit, int32_t box, const int32_t* values)
{
    Values(7, {channel, unit, box}, values, 4);
}

// A count of 0 may come with null points and still sends the three header ints.
void ZT_LoadTemplate(int32_t channel, int32_t unit, int32_t n, const int16_t* points)
{
    CClient* c = Current();
    if (!c || (n > 0 && !points))
        return;
    // Checked before BeginCommand, so a refused template leaves the previous command in the block,
    // and no point is written past byte 259.
    if (n < 0 || n > kMaxTemplatePoints) {
        Refuse(c, "Template of %lld points does not fit into a command", n);
        return;
    }
    c->BeginCommand(8);
    c->PutInt(4, channel);
    c->PutInt(8, unit);
    c->PutInt(12, n);
    for (int32_t k = 0; k < n; ++k) {
        // Going through uint16_t makes the shift work on the bit pattern of negative points: -2
        // becomes 0xFFFE, stored low byte first as FE, FF.
        const auto v = static_cast<uint16_t>(points[k]);
        c->commandBlock[16 + 2 * k] = static_cast<uint8_t>(v);
        c->commandBlock[17 + 2 * k] = static_cast<uint8_t>(v >> 8);
    }
    Send(c);
}

void ZT_LoadTemplFit(int32_t channel, int32_t unit, int32_t fit) { Simple(9, {channel, unit, fit}); }
void ZT_SetUnit(int32_t channel, int32_t unit) { Simple(10, {channel, unit}); }
void ZT_SelectDSPOUT(int32_t value) { Simple(11, {value}); }
void ZT_DeselectDSPOUT(int32_t value) { Simple(12, {value}); }

void ZT_SaveConfiguration(const char* text)
{
    CClient* c = Current();
    if (!c || !text)
        return;
    // Scanning one character past the limit is enough to tell a name of exactly 255 from a longer
    // one, without walking the rest of the text.
    const size_t len = strnlen(text, kMaxConfigurationChars + 1);
    if (len > kMaxConfigurationChars) {
        Refuse(c, "Configuration name longer than %lld characters",
               static_cast<long long>(kMaxConfigurationChars));
        return;
    }
    c->BeginCommand(14);
    // The terminator is copied too; with 255 characters it lands on byte 259, the last of the
    // block.
    std::memcpy(c->commandBlock + 4, text, len + 1);
    Send(c);
}

// Here n only bounds the copy: unlike in ZT_LoadTemplate, the count is not written into the block.
void ZT_SetPCA(int32_t channel, int32_t unit, int32_t n, const int32_t* values)
{
    CClient* c = Current();
    if (!c || (n > 0 && !values))
        return;
    if (n < 0 || n > kMaxPcaValues) {
        Refuse(c, "PCA of %lld values does not fit into a command", n);
        return;
    }
    c->BeginCommand(15);
    c->PutInt(4, channel);
    c->PutInt(8, unit);
    for (int32_t k = 0; k < n; ++k)
        c->PutInt(12 + 4 * static_cast<size_t>(k), values[k]);
    Send(c);
}

void ZT_SetValidPCA(int32_t channel, int32_t valid) { Simple(16, {channel, valid}); }
void ZT_StartDataPump(void) { Simple(17, {MainWnd()}); }

// Moves the read position up to the records already written, then sends the same command as
// ZT_StartDataPump, which leaves the position alone. With 500 written and 200 read, the 300
// pending records are passed over and the next read starts at 500.
void ZT_InitDataTransfer(void)
{
    CClient* c = Current();
    if (!c)
        return;
    // A client may be left without a data view; it still asks for the data.
    int32_t written = 0;
    // The view and map checks must precede LiveWritten. A negative count becomes 0, so the stored
    // position never turns negative here.
    if (c->dataView && c->DataMapHolds() && c->LiveWritten(&written))
        c->SetLastRead(written > 0 ? written : 0);
    Simple(17, {MainWnd()});
}

void ZT_SetMinMax(int32_t channel, const int32_t* values) { Values(18, {channel}, values, 20); }
void ZT_SetGain(int32_t channel, int32_t gain) { Simple(19, {channel, gain, MainWnd()}); }
void ZT_SetFilter(int32_t channel, int32_t filter) { Simple(20, {channel, filter, MainWnd()}); }
void ZT_SetName(int32_t channel, const char* text) { NameCommand(21, channel, text); }
void ZT_WFRateOn(void) { Simple(22, {}); }
void ZT_WFRateOff(void) { Simple(23, {}); }
void ZT_SetWFRateGlobal(int32_t rate) { Simple(24, {rate}); }
void ZT_SetWFRate(int32_t channel, int32_t rate) { Simple(25, {channel, rate}); }
void ZT_SetGainGlobal(int32_t gain) { Simple(26, {gain, MainWnd()}); }
void ZT_SetFilterGlobal(int32_t filter) { Simple(27, {filter, MainWnd()}); }
void ZT_SetEventName(int32_t event, const char* text) { NameCommand(28, event, text); }
void ZT_SetNPointsSort(int32_t channel, int32_t n) { Simple(29, {channel, n}); }
void ZT_XON(int32_t a, int32_t b) { Simple(30, {a, b, MainWnd()}); }
void ZT_XOF(int32_t a) { Simple(31, {a, MainWnd()}); }
void ZT_X64(void) { Simple(32, {}); }
void ZT_OON(int32_t a, int32_t b) { Simple(33, {a, b}); }
void ZT_OOF(int32_t a) { Simple(34, {a}); }

void ZT_SendSerialCommand(const char* text)
{
    CClient* c = Current();
    if (!c || !text)
        return;
    // The terminator is not copied, which allows one character more than a configuration name; a
    // text of 256 fills the block to its last byte with no zero after it.
    const size_t len = strnlen(text, kMaxSerialChars + 1);
    if (len > kMaxSerialChars) {
        Refuse(c, "Serial command longer than %lld characters", static_cast<long long>(kMaxSerialChars));
        return;
    }
    c->BeginCommand(35);
    std::memcpy(c->commandBlock + 4, text, len);
    Send(c);
}

void ZT_SetMode(int32_t mode) { Simple(36, {mode}); }
void ZT_StartRecording(void) { Simple(37, {MainWnd()}); }
void ZT_SetSlowFreq(int32_t frequency) { Simple(38, {frequency}); }
void ZT_SetSlowChannels(const int32_t* values) { Values(39, {}, values, 16); }
void ZT_SetSlowChanGains(const int32_t* values) { Values(40, {}, values, 16); }
void ZT_RestartDataAcq(void) { Simple(41, {MainWnd()}); }
void ZT_StopDataPump(void) { Simple(42, {}); }
void ZT_StopRecording(void) { Simple(44, {MainWnd()}); }
void ZT_SendUserEvent(int32_t event) { Simple(45, {event}); }
// The window id comes first here, at byte 4, and the channel at byte 8; the other commands that
// carry it put it last.
void ZT_SetActiveChannel(int32_t channel) { Simple(46, {MainWnd(), channel}); }
void ZT_OOF_Ex(int32_t a, int32_t b) { Simple(47, {a, b}); }
// The largest array for a plain block: 4 + 64 * 4 is exactly 260.
void ZT_SetSlowChannels64(const int32_t* values) { Values(48, {}, values, 64); }
void ZT_SetSlowChanGains64(const int32_t* values) { Values(49, {}, values, 64); }
void ZT_SetSlowChanName(int32_t channel, const char* text) { NameCommand(50, channel, text); }
void ZT_EnableExtLevelStartStop(int32_t enable) { Simple(51, {enable}); }
void ZT_SetThresholdEnabled(int32_t channel, int32_t enabled) { Simple(52, {channel, enabled}); }
// 4 + 256 * 4 is 1028 bytes, so the size is given explicitly and Values takes the sized send.
void ZT_SetSlowChannels256(const int32_t* values) { Values(53, {}, values, 256, 1028); }
void ZT_SetSlowChanGains256(const int32_t* values) { Values(54, {}, values, 256, 1028); }
void ZT_SetNIDAQCardSlow4(const int32_t* values) { Values(55, {}, values, 4); }
void ZT_SetMEAPreampMonitorChan(int32_t channel) { Simple(57, {channel, MainWnd()}); }
void ZT_SetMEAPreampNumDIChans(int32_t n) { Simple(58, {n, MainWnd()}); }

}  // extern "C"
