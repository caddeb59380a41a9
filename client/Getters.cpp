// The parameter getters: fields of the read-only parameter view, read in place at each call.
#include "client/Client.h"
#include "client/ZentClient.h"
#include "platform/AcqServerLink.h"

#include <cstring>

namespace zentclient {
namespace {

using platform::acq::LoadLE32;

// Copies fields out of the server's parameter block by fixed byte offsets. A getter first passes
// WithPars, which demands a client, an opened view and a map that still holds; then it reads
// single words with Param or whole runs of blocks with ParsSpan. Nothing is cached between calls,
// so two calls may see different server states. When a check fails, pointer outputs stay as the
// caller left them, while functions that return a value give a default.
constexpr size_t kSpikeBlocks = 340;
constexpr size_t kSpikeBlockSize = 1020;
// The 128 spike blocks end exactly where the event blocks begin: 340 + 128 * 1020 = 130900.
// Changing one of these figures means changing the others.
constexpr size_t kEventBlocks = 130900;
constexpr size_t kSlowBlocks = platform::acq::kSlowBlocksAt;
constexpr size_t kSmallBlockSize = platform::acq::kSlowBlockSize;
constexpr size_t kNameChars = 31;

// The client when it has a parameter view that still holds what was viewed; reports a missing
// view.
CClient* WithPars(CClient* c = Current())
{
    if (!c)
        return nullptr;
    if (!c->parsView) {
        c->ReportError("Parameter buffer is not opened");
        return nullptr;
    }
    return c->ParsMapHolds() ? c : nullptr;
}

// Takes all 128 blocks as one span, then picks the int at byte offset field in each. Entry k
// belongs to channel k + 1: for ZT_GetGain, entry 2 is read at 340 + 2 * 1020 + 80 = 2460. Without
// a span the output is untouched.
void ChannelArray(int32_t* out, size_t field)
{
    if (!out)
        return;
    CClient* c = WithPars();
    const uint8_t* blocks = c ? c->ParsSpan(kSpikeBlocks, kSpikeBlockSize * 128) : nullptr;
    if (blocks)
        for (size_t k = 0; k < 128; ++k)
            out[k] = LoadLE32(blocks + kSpikeBlockSize * k + field);
}

// A bounded copy of 31 characters: zeros after a shorter name, no zero after a longer one.
void Name(int32_t index, int32_t lowest, int32_t highest, size_t base, size_t blockSize, char* out)
{
    if (!out)
        return;
    CClient* c = WithPars();
    // The range check must come before the offset is computed: an index below lowest would wrap to
    // a huge size_t. A refused index leaves out as it was.
    if (!c || index < lowest || index > highest)
        return;
    // An older server's map ends after fewer slow-channel blocks.
    const size_t at = base + blockSize * static_cast<size_t>(index - lowest);
    if (at + blockSize > c->parsViewSize)
        return;
    // Read into a local first, so a failed read cannot leave half a name in the caller's buffer.
    // At most 31 bytes of out are written, never a 32nd; a caller that wants a terminated string
    // must set that one itself.
    char src[kNameChars];
    if (!c->ReadPars(src, at, sizeof src))
        return;
    size_t k = 0;
    for (; k < kNameChars && src[k] != '\0'; ++k)
        out[k] = src[k];
    for (; k < kNameChars; ++k)
        out[k] = '\0';
}

// Expects a client that WithPars has accepted; a null output skips the read.
void Put(int32_t* out, CClient* c, size_t at)
{
    if (out)
        *out = c->Param(at);
}

// Separate defaults let a caller distinguish the two failures where they differ, as in
// ZT_IsNidaqServer. A map that no longer holds also gives noPars.
int32_t Scalar(size_t at, int32_t noClient, int32_t noPars)
{
    CClient* c = Current();
    if (!c)
        return noClient;
    return WithPars(c) ? c->Param(at) : noPars;
}

// How many slow-channel blocks the server's version has.
int SlowBlocks(const CClient* c) { return platform::acq::SlowBlockCount(c->Version()); }

void SlowArrays(CClient* c, int entries, int32_t* first, int32_t* second)
{
    // A request for 16 reads 16 without asking the version; larger ones stop at the blocks the
    // server has. If it has 64 and 256 are wanted, 64 are read and the other 192 entries get 0 and
    // 1.
    const int read = entries == 16 ? 16 : (SlowBlocks(c) < entries ? SlowBlocks(c) : entries);
    const uint8_t* blocks = c->ParsSpan(kSlowBlocks, kSmallBlockSize * static_cast<size_t>(read));
    if (!blocks)
        return;
    for (int k = 0; k < entries; ++k) {
        if (k < read) {
            const uint8_t* block = blocks + kSmallBlockSize * static_cast<size_t>(k);
            // The order is crossed: first comes from byte 44 and second from byte 40.
            first[k] = LoadLE32(block + 44);
            second[k] = LoadLE32(block + 40);
        } else {
            first[k] = 0;
            second[k] = 1;
        }
    }
}

}  // namespace
}  // namespace zentclient

using namespace zentclient;

extern "C" {

void ZT_GetSIG(int32_t* out) { ChannelArray(out, 72); }
void ZT_GetGain(int32_t* out) { ChannelArray(out, 80); }
void ZT_GetFilter(int32_t* out) { ChannelArray(out, 84); }
void ZT_GetThreshold(int32_t* out) { ChannelArray(out, 88); }
void ZT_GetMethod(int32_t* out) { ChannelArray(out, 92); }
void ZT_GetNumUnits(int32_t* out) { ChannelArray(out, 96); }
void ZT_GetNPointsSort(int32_t* out) { ChannelArray(out, 760); }

void ZT_GetName(int32_t channel, char* out) { Name(channel, 1, 128, kSpikeBlocks, kSpikeBlockSize, out); }
void ZT_GetEventName(int32_t event, char* out) { Name(event, 1, 512, kEventBlocks, kSmallBlockSize, out); }
void ZT_GetSlowChanName(int32_t channel, char* out)
{
    Name(channel, 0, 255, kSlowBlocks, kSmallBlockSize, out);
}

void ZT_GetGlobalPars(int32_t* a, int32_t* b, int32_t* c, int32_t* d)
{
    if (CClient* cl = WithPars()) {
        Put(a, cl, 0);
        Put(b, cl, 24);
        Put(c, cl, 28);
        Put(d, cl, 32);
    }
}

void ZT_GetGlobalParsEx(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e)
{
    if (CClient* cl = WithPars()) {
        Put(a, cl, 0);
        Put(b, cl, 24);
        Put(c, cl, 28);
        Put(d, cl, 32);
        Put(e, cl, 64);
    }
}

// The word at offset 0 arrives here as b, as it does in ZT_GetNIDAQChannelBlocks, but as a in
// ZT_GetGlobalPars.
void ZT_GetChannelInfo(int32_t* a, int32_t* b, int32_t* c)
{
    if (CClient* cl = WithPars()) {
        Put(a, cl, 4);
        Put(b, cl, 0);
        Put(c, cl, 8);
    }
}

void ZT_GetNIDAQChannelBlocks(int32_t* a, int32_t* b, int32_t* c, int32_t* d)
{
    if (CClient* cl = WithPars()) {
        Put(a, cl, 128);
        Put(b, cl, 0);
        Put(c, cl, 124);
        Put(d, cl, 12);
    }
}

void ZT_GetOUTInfo(int32_t* a, int32_t* b)
{
    if (CClient* cl = WithPars()) {
        Put(a, cl, 72);
        Put(b, cl, 76);
    }
}

void ZT_GetNumNIDAQCards(int32_t* cards)
{
    if (CClient* cl = WithPars())
        Put(cards, cl, 88);
}

// When the word at 44 is 0, the flags are not cleared but left alone, so a caller should preset
// them.
void ZT_GetNIDAQCardSlow4(int32_t* flags)
{
    if (!flags)
        return;
    if (CClient* cl = WithPars())
        if (cl->Param(44) != 0)
            for (size_t k = 0; k < 4; ++k)
                flags[k] = cl->Param(96 + 4 * k);
}

void ZT_GetSlowInfo(int32_t* freq, int32_t* first, int32_t* second)
{
    if (!freq || !first || !second)
        return;
    if (CClient* cl = WithPars()) {
        *freq = cl->Param(48);
        SlowArrays(cl, 16, first, second);
    }
}

void ZT_GetSlowInfo64(int32_t* freq, int32_t* first, int32_t* second)
{
    if (!freq || !first || !second)
        return;
    if (CClient* cl = WithPars()) {
        *freq = cl->Param(48);
        SlowArrays(cl, 64, first, second);
    }
}

// Each of the four entries is chosen by its own flag at 96, 100, 104 or 108: nonzero takes the
// shared word at 48, zero takes a rate worked out from the tick. A tick of 25 gives 1000000 / 25 =
// 40000.
void ZT_GetSlowInfo256(int32_t* freqs, int32_t* first, int32_t* second)
{
    if (!freqs || !first || !second)
        return;
    if (CClient* cl = WithPars()) {
        const int32_t tick = cl->Param(20);
        for (size_t card = 0; card < 4; ++card) {
            if (cl->Param(96 + 4 * card) != 0)
                freqs[card] = cl->Param(48);
            else  // a zero tick would trap in the division
                freqs[card] = tick != 0 ? 1000000 / tick : 0;
        }
        SlowArrays(cl, 256, first, second);
    }
}

// A 0 can mean no client, no usable view, or a zero word at 44, in which case the count at 92 is
// ignored.
int32_t ZT_GetNIDAQNumChannels(void)
{
    CClient* c = WithPars();
    if (!c)
        return 0;
    return c->Param(44) != 0 ? c->Param(92) : 0;
}

int32_t ZT_GetTimeStampTick(void) { return Scalar(20, 0, 0); }
int32_t ZT_IsQualsortRunning(void) { return Scalar(36, 0, 0); }
int32_t ZT_IsVuClientRunning(void) { return Scalar(40, 0, 0); }
int32_t ZT_IsNIDAQEnabled(void) { return Scalar(44, 0, 0); }
int32_t ZT_IsDSPProgramLoaded(void) { return Scalar(52, 0, 0); }
int32_t ZT_GetActiveChannel(void) { return Scalar(68, 0, 0); }
int32_t ZT_SWHStatus(void) { return Scalar(80, -1, -1); }
int32_t ZT_GetPollingInterval(void) { return Scalar(84, -1, -1); }
// The defaults here and in ZT_GetNIDAQBandwidth look like ordinary values, so a caller cannot tell
// from the result that nothing was read.
int32_t ZT_GetTIMClockFreq(void) { return Scalar(112, 40000, 40000); }
int32_t ZT_GetNIDAQBandwidth(void) { return Scalar(116, 1250000, 1250000); }
int32_t ZT_IsNidaqServer(void) { return Scalar(120, 0, -1); }

// These leave their outputs untouched, so a caller must not expect a value there.
void ZT_GetPC(int32_t, int32_t, int32_t*) { }
void ZT_GetTemplate(int32_t, int32_t, int32_t*) { }
void ZT_GetBoxes(int32_t, int32_t*) { }
void ZT_GetMinMax(int32_t, int32_t*) { }
void ZT_GetTemplateFit(int32_t, int32_t*) { }
void ZT_GetGlobalWFRate(int32_t*) { }
void ZT_GetValidPCA(int32_t*) { }
void ZT_GetWFRate(int32_t*) { }
void ZT_LoadConfiguration(const char*) { }

}  // extern "C"
