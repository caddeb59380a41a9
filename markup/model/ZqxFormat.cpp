/*
 * Decodes fixed-offset header bytes into fields, and encodes text fields and data block headers
 * the other way. Parse for the file header and the channel headers first copies the whole record
 * into raw and then reads single fields from the caller's pointer, so p must cover the full record
 * size. Changing a parsed field later leaves raw as it was.
 */
#include "markup/model/ZqxFormat.h"

#include "markup/model/TextFields.h"

namespace zqx {

std::string GetText(const uint8_t* p, size_t fieldSize) { return DecodeTextField(p, fieldSize); }

void PutText(uint8_t* p, size_t fieldSize, const std::string& text)
{
    std::memset(p, 0, fieldSize);
    // A zero-size field must stop here: fieldSize - 1 would wrap to a huge size_t and the copy
    // would run past the field.
    if (fieldSize == 0)
        return;
    // One byte is held back for the closing NUL. With fieldSize 4 and a text of a, b and a
    // two-byte character, n starts at 3, finds a continuation byte there and steps back to 2, so
    // ab is kept.
    size_t n = text.size() < fieldSize - 1 ? text.size() : fieldSize - 1;
    // Do not leave half a UTF-8 character at the cut.
    if (n < text.size())
        while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(p, text.data(), n);
}

}  // namespace zqx

using namespace zqx;

void ZqxFileHeader::Parse(const uint8_t* p)
{
    std::memcpy(raw.data(), p, kFileHeaderSize);
    // A wrong magic only leaves magicOk false; the other fields are decoded all the same, so
    // callers must test the flag before relying on them.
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
    // The cast keeps the sign: byte 0xFF gives -1 here but 255 in spikeBits.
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

// Sets all 16 bytes, so p needs no clearing first. Tick 2^32 + 5 goes out as timestampHigh 1 and
// timestampLow 5, which Timestamp() joins again after Parse.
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
