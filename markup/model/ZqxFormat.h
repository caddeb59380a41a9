#pragma once
// Byte layout of the maker's neural data file (.zqx, magic "ZENT"): the file header,
// the three kinds of channel header and the 16-byte data block header. Every field
// is read and written at its offset, little-endian; the raw header bytes are kept
// because the export copies the parts this program does not interpret.

#include "records/ByteCodec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zqx {

// ---- little-endian field access (the record library's codec) -------------------

inline uint16_t GetU16(const uint8_t* p) { return bytecodec::Load<uint16_t>(p); }
inline int16_t GetI16(const uint8_t* p) { return bytecodec::Load<int16_t>(p); }
inline uint32_t GetU32(const uint8_t* p) { return bytecodec::Load<uint32_t>(p); }
inline int32_t GetI32(const uint8_t* p) { return bytecodec::Load<int32_t>(p); }
inline uint64_t GetU64(const uint8_t* p) { return bytecodec::Load<uint64_t>(p); }
inline double GetF64(const uint8_t* p) { return bytecodec::Load<double>(p); }

inline void PutU16(uint8_t* p, uint16_t v) { bytecodec::Store<uint16_t>(p, v); }
inline void PutI16(uint8_t* p, int16_t v) { bytecodec::Store<int16_t>(p, v); }
inline void PutU32(uint8_t* p, uint32_t v) { bytecodec::Store<uint32_t>(p, v); }
inline void PutI32(uint8_t* p, int32_t v) { bytecodec::Store<int32_t>(p, v); }
inline void PutF64(uint8_t* p, double d) { bytecodec::Store<double>(p, d); }

// A fixed-size text field: the bytes up to the first NUL inside the field, as UTF-8
// when they are valid UTF-8, otherwise taken as Latin-1 (files written on Windows).
std::string GetText(const uint8_t* p, size_t fieldSize);
// Writes text into a fixed field, zero-padded; at most fieldSize - 1 bytes are kept
// (cut at a UTF-8 character boundary) so the field always ends in NUL.
void PutText(uint8_t* p, size_t fieldSize, const std::string& text);

// ---- sizes and limits -------------------------------------------------------------

constexpr size_t kFileHeaderSize = 7504;
constexpr size_t kSpikeHeaderSize = 1020;
constexpr size_t kEventHeaderSize = 296;
constexpr size_t kSlowHeaderSize = 296;
constexpr size_t kBlockHeaderSize = 16;
static_assert(kFileHeaderSize == 7504 && kSpikeHeaderSize == 1020 && kEventHeaderSize == 296 &&
                  kSlowHeaderSize == 296 && kBlockHeaderSize == 16,
              "sizes of the file's records");

constexpr int32_t kMinVersion = 101;
constexpr int32_t kMaxPointsWave = 512;
constexpr int kCountEntries = 512;  // counts table at the end of the file header
constexpr int kSlowCountBase = 300;  // entries 300.. are the slow channels' sample counts
constexpr int kMaxEventHeaders = 260;  // room for event-channel headers
constexpr int kMaxSlowHeaders = 214;  // room for slow-channel headers
constexpr int kMaxDocChannels = 1024;  // spike plus continuous channels of the document
constexpr int kMaxSpikeChannel = 128;  // spike channels 1..128
constexpr int kMaxUnit = 25;
// Event channels 0..299: the recording system's own go up to 259, and exports write ids up
// to 299; the counts table holds an entry for each below the slow channels' entries.
constexpr int kMaxEventChannel = 299;
static_assert(kMaxEventChannel < kSlowCountBase, "event counts precede the slow channels' counts");
constexpr int kMaxSlowChannel = 211;
constexpr int kMaxBlockWords = 512;
constexpr int kStrobedChannel = 257;  // strobed tracking words

// Data block types.
constexpr int16_t kBlockSpike1 = 1;
constexpr int16_t kBlockSpike2 = 2;
constexpr int16_t kBlockSpike3 = 3;
constexpr int16_t kBlockEvent = 4;
constexpr int16_t kBlockSlow = 5;
inline bool IsSpikeBlock(int16_t type) { return type >= kBlockSpike1 && type <= kBlockSpike3; }

// ---- file header offsets ------------------------------------------------------------

namespace fh {
constexpr size_t Magic = 0;  // 4 bytes "ZENT"
constexpr size_t Version = 4;  // int32
constexpr size_t Comment = 8;  // 128 bytes
constexpr size_t CommentSize = 128;
constexpr size_t TimestampFrequency = 136;
constexpr size_t NumSpikeHeaders = 140;
constexpr size_t NumEventHeaders = 144;
constexpr size_t NumSlowHeaders = 148;
constexpr size_t NumPointsWave = 152;
constexpr size_t NumPointsPreThreshold = 156;
constexpr size_t Date = 160;  // six int32: year, month, day, hour, minute, second
constexpr size_t LastTimestamp = 192;  // double, ticks
constexpr size_t ElectrodeType = 200;  // int8
constexpr size_t ReturningFlag = 201;  // not used by the loader; the export clears it
constexpr size_t SpikeBits = 202;  // uint8
constexpr size_t SlowBits = 203;  // int8
constexpr size_t SpikePeakV = 204;  // uint16, mV
constexpr size_t SlowPeakV = 206;  // uint16, mV
constexpr size_t PreampGain = 208;  // uint16
constexpr size_t Software = 210;  // 18 bytes
constexpr size_t ProcessingSoftware = 228;  // 18 bytes
constexpr size_t SoftwareSize = 18;
constexpr size_t SpikeCounts = 256;  // 130 x 5 int32
constexpr size_t WaveformCounts = 2856;  // 130 x 5 int32
constexpr size_t Counts = 5456;  // 512 int32
}  // namespace fh
static_assert(fh::WaveformCounts + 130 * 5 * 4 == fh::Counts, "count tables are adjacent");
static_assert(fh::Counts + kCountEntries * 4 == kFileHeaderSize, "file header is 7504 bytes");

namespace sph {  // spike-channel header
constexpr size_t Name = 0;
constexpr size_t SignalName = 32;
constexpr size_t NameSize = 32;
constexpr size_t Channel = 64;
constexpr size_t WaveformRate = 68;
constexpr size_t SignalNumber = 72;
constexpr size_t Reference = 76;
constexpr size_t Gain = 80;
constexpr size_t Units = 96;
}  // namespace sph
static_assert(sph::Units + 4 <= kSpikeHeaderSize);

namespace evh {  // event-channel header
constexpr size_t Name = 0;
constexpr size_t NameSize = 32;
constexpr size_t Channel = 32;
constexpr size_t Comment = 36;
constexpr size_t CommentSize = 128;
}  // namespace evh
static_assert(evh::Comment + evh::CommentSize <= kEventHeaderSize);

namespace slh {  // slow-channel header
constexpr size_t Name = 0;
constexpr size_t NameSize = 32;
constexpr size_t Channel = 32;
constexpr size_t SamplingFrequency = 36;
constexpr size_t Gain = 40;
constexpr size_t PreampGain = 48;
}  // namespace slh
static_assert(slh::PreampGain + 4 <= kSlowHeaderSize);

namespace bh {  // data block header
constexpr size_t Type = 0;
constexpr size_t TimestampHigh = 2;
constexpr size_t TimestampLow = 4;
constexpr size_t Channel = 8;
constexpr size_t Unit = 10;
constexpr size_t Waveforms = 12;
constexpr size_t WordsPerWaveform = 14;
}  // namespace bh
static_assert(bh::WordsPerWaveform + 2 == kBlockHeaderSize, "block header is 16 bytes");

}  // namespace zqx

// ---- parsed headers ---------------------------------------------------------------------

struct ZqxFileHeader {
    std::array<uint8_t, zqx::kFileHeaderSize> raw {};

    bool magicOk = false;
    int32_t version = 0;
    std::string comment;
    int32_t timestampFrequency = 0;
    int32_t numSpikeHeaders = 0;
    int32_t numEventHeaders = 0;
    int32_t numSlowHeaders = 0;
    int32_t numPointsWave = 0;
    int32_t numPointsPreThreshold = 0;
    int32_t date[6] = {};  // year, month, day, hour, minute, second
    double lastTimestamp = 0.0;
    int8_t electrodeType = 0;
    uint8_t spikeBits = 0;
    int8_t slowBits = 0;
    uint16_t spikePeakV = 0;
    uint16_t slowPeakV = 0;
    uint16_t preampGain = 0;
    int32_t counts[zqx::kCountEntries] = {};

    // Fills the fields from the first kFileHeaderSize bytes of p.
    void Parse(const uint8_t* p);
};

struct ZqxSpikeChannelHeader {
    std::array<uint8_t, zqx::kSpikeHeaderSize> raw {};

    std::string name;
    std::string signalName;
    int32_t channel = 0;
    int32_t waveformRate = 0;
    int32_t signalNumber = 0;
    int32_t reference = 0;
    int32_t gain = 0;
    int32_t units = 0;

    void Parse(const uint8_t* p);
};

struct ZqxEventChannelHeader {
    std::array<uint8_t, zqx::kEventHeaderSize> raw {};

    std::string name;
    int32_t channel = 0;
    std::string comment;

    void Parse(const uint8_t* p);
};

struct ZqxSlowChannelHeader {
    std::array<uint8_t, zqx::kSlowHeaderSize> raw {};

    std::string name;
    int32_t channel = 0;
    int32_t samplingFrequency = 0;
    int32_t gain = 0;
    int32_t preampGain = 0;

    void Parse(const uint8_t* p);
};

struct ZqxDataBlockHeader {
    int16_t type = 0;
    uint16_t timestampHigh = 0;
    uint32_t timestampLow = 0;
    int16_t channel = 0;
    int16_t unit = 0;
    int16_t waveforms = 0;
    int16_t wordsPerWaveform = 0;

    // hi16 * 2^32 + lo32
    int64_t Timestamp() const
    {
        return (static_cast<int64_t>(timestampHigh) << 32) | static_cast<int64_t>(timestampLow);
    }
    void Parse(const uint8_t* p)
    {
        using namespace zqx;
        type = GetI16(p + bh::Type);
        timestampHigh = GetU16(p + bh::TimestampHigh);
        timestampLow = GetU32(p + bh::TimestampLow);
        channel = GetI16(p + bh::Channel);
        unit = GetI16(p + bh::Unit);
        waveforms = GetI16(p + bh::Waveforms);
        wordsPerWaveform = GetI16(p + bh::WordsPerWaveform);
    }
    void Write(uint8_t* p) const;
};
