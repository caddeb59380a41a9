/*
 * Converts between the raw bytes of headers and typed fields. Each Parse keeps a copy of the
 * header bytes in raw and then reads the fields at their named offsets, while Write stores a data
 * block header the same way. Text goes through GetText and PutText, which deal with fixed-size
 * fields, missing terminators and bytes that are not UTF-8.
 */
#include "ZqxFormat.h"

namespace zqx {

namespace {

// Length of the valid UTF-8 sequence starting at p (at most n bytes), 0 when invalid.
size_t Utf8SequenceLength(const uint8_t* p, size_t n)
{
    // Reads p[0] unconditionally, so n must be at least 1; the loop in IsValidUtf8 guarantees
    // that.
    const uint8_t c = p[0];
    if (c < 0x80)
        return 1;
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is not read past it.
    if (len > n)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // For example C0 80 decodes to 0, below the 0x80 minimum for two bytes, and is rejected.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool IsValidUtf8(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const size_t len = Utf8SequenceLength(p + i, n - i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

}  // namespace

// The text ends at the first zero byte or at the end of the field, so a completely filled field
// needs no terminator. If the bytes are not valid UTF-8 as a whole, each one is taken as a Latin-1
// character and re-encoded: E9 becomes C3 A9.
std::string GetText(const uint8_t* p, size_t fieldSize)
{
    size_t n = 0;
    while (n < fieldSize && p[n] != 0)
        ++n;
    if (IsValidUtf8(p, n))
        return std::string(reinterpret_cast<const char*>(p), n);
    std::string out;
    // Two output bytes per input byte is the most the loop can produce.
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Fills the whole field: the text, then zeros. At least one zero remains, so a 16-byte field holds
// at most 15 bytes of text.
void PutText(uint8_t* p, size_t fieldSize, const std::string& text)
{
    std::memset(p, 0, fieldSize);
    // Must come before the subtraction below, where fieldSize - 1 would wrap round to a huge size.
    if (fieldSize == 0)
        return;
    // With a 4-byte field and the bytes 61 62 C3 A9, n starts at 3. Byte 3 is a continuation byte,
    // so n drops to 2 and only "ab" is stored.
    size_t n = text.size() < fieldSize - 1 ? text.size() : fieldSize - 1;
    // Do not leave half a UTF-8 character at the cut.
    if (n < text.size())
        while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(p, text.data(), n);
}

}  // namespace zqx

using namespace zqx;

// The caller must supply kFileHeaderSize readable bytes. A wrong magic does not stop the parsing;
// it is only recorded in magicOk, so test that before relying on the other fields.
void ZqxFileHeader::Parse(const uint8_t* p)
{
    std::memcpy(raw.data(), p, kFileHeaderSize);
    magicOk = std::memcmp(p + fh::Magic, "ZENT", 4) == 0;
    version = GetI32(p + fh::Version);
    comment = GetText(p + fh::Comment, fh::CommentSize);
    timestampFrequency = GetI32(p + fh::TimestampFrequency);
    numSpikeHeaders = GetI32(p + fh::NumSpikeHeaders);
    numEventHeaders = GetI32(p + fh::NumEventHeaders);
    numSlowHeaders = GetI32(p + fh::NumSlowHeaders);
    numPointsWave = GetI32(p + fh::NumPointsWave);
    numPointsPreThreshold = GetI32(p + fh::NumPointsPreThreshold);
    for (int i = 0; i < 6; ++i)
        date[i] = GetI32(p + fh::Date + 4 * i);
    lastTimestamp = GetF64(p + fh::LastTimestamp);
    // The cast keeps the sign: a stored FF reads as -1, not 255.
    electrodeType = static_cast<int8_t>(p[fh::ElectrodeType]);
    spikeBits = p[fh::SpikeBits];
    slowBits = static_cast<int8_t>(p[fh::SlowBits]);
    spikePeakV = GetU16(p + fh::SpikePeakV);
    slowPeakV = GetU16(p + fh::SlowPeakV);
    preampGain = GetU16(p + fh::PreampGain);
    for (int i = 0; i < kCountEntries; ++i)
        counts[i] = GetI32(p + fh::Counts + 4 * i);
}

void ZqxSpikeChannelHeader::Parse(const uint8_t* p)
{
    std::memcpy(raw.data(), p, kSpikeHeaderSize);
    name = GetText(p + sph::Name, sph::NameSize);
    signalName = GetText(p + sph::SignalName, sph::NameSize);
    channel = GetI32(p + sph::Channel);
    waveformRate = GetI32(p + sph::WaveformRate);
    signalNumber = GetI32(p + sph::SignalNumber);
    reference = GetI32(p + sph::Reference);
    gain = GetI32(p + sph::Gain);
    units = GetI32(p + sph::Units);
}

void ZqxEventChannelHeader::Parse(const uint8_t* p)
{
    std::memcpy(raw.data(), p, kEventHeaderSize);
    name = GetText(p + evh::Name, evh::NameSize);
    channel = GetI32(p + evh::Channel);
    comment = GetText(p + evh::Comment, evh::CommentSize);
}

void ZqxSlowChannelHeader::Parse(const uint8_t* p)
{
    std::memcpy(raw.data(), p, kSlowHeaderSize);
    name = GetText(p + slh::Name, slh::NameSize);
    channel = GetI32(p + slh::Channel);
    samplingFrequency = GetI32(p + slh::SamplingFrequency);
    gain = GetI32(p + slh::Gain);
    preampGain = GetI32(p + slh::PreampGain);
}

// Fields are stored one at a time at their offsets, so the layout in memory, including any
// padding, does not reach the output.
void ZqxDataBlockHeader::Write(uint8_t* p) const
{
    PutI16(p + bh::Type, type);
    PutU16(p + bh::TimestampHigh, timestampHigh);
    PutU32(p + bh::TimestampLow, timestampLow);
    PutI16(p + bh::Channel, channel);
    PutI16(p + bh::Unit, unit);
    PutI16(p + bh::Waveforms, waveforms);
    PutI16(p + bh::WordsPerWaveform, wordsPerWaveform);
}
