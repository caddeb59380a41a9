/*
 * Builds a file of headers followed by data blocks, either in memory or streamed to disk. The Add
 * methods turn their input into little-endian blocks through PutBlock and Emit, and keep the
 * counts and the latest timestamp that HeaderBytes later stores. Bytes and Write produce the file
 * from memory in one go. For streaming, channels are declared first, Open reserves the header
 * space, blocks are flushed as the buffer fills, and Close goes back to write the final headers.
 * Both ways write to a temporary name and rename it only on success.
 */
#include "tools/zqxfixture/ZqxWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace zqxfixture {

namespace {

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutDouble(uint8_t* p, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    Put32(p, static_cast<uint32_t>(bits));
    Put32(p + 4, static_cast<uint32_t>(bits >> 32));
}
// Keeps at most field - 1 bytes, so a zero ends the text: a 128-byte field holds 127 characters.
// field must be at least 1.
void PutText(uint8_t* p, size_t field, const std::string& s)
{
    std::memset(p, 0, field);
    std::memcpy(p, s.data(), std::min(s.size(), field - 1));
}

// The three tables lie end to end. Each spike table has 130 * 5 counts of 4 bytes, 2600 in all, so
// 256 leads to 2856 and that to 5456.
constexpr size_t kCountsOffset = 5456;
constexpr size_t kSpikeCountsOffset = 256;
constexpr size_t kWaveCountsOffset = 2856;
constexpr size_t kBufferLimit = 8u << 20;

}  // namespace

// The value keeps its low 10 bits and shares the word with the code: code 0x0800, value 5 and
// board set give 0x8805. A value of 1025 wraps to 1.
uint16_t TrackingWord(uint16_t code, int value, bool board)
{
    uint16_t w = static_cast<uint16_t>(code | (static_cast<uint16_t>(value) & 0x3FF));
    if (board)
        w = static_cast<uint16_t>(w | 0x8000);
    return w;
}

// A stream that was never closed is given up: its temporary file goes and the target path is left
// untouched.
ZqxWriter::~ZqxWriter()
{
    if (m_file) {
        std::fclose(m_file);
        ::unlink(m_tempPath.c_str());
    }
}

// Assignment closes m_file when it is set, so that member has to be null before this body runs.
ZqxWriter::ZqxWriter(ZqxWriter&& other) noexcept { *this = std::move(other); }

ZqxWriter& ZqxWriter::operator=(ZqxWriter&& other) noexcept
{
    if (this == &other)
        return *this;
    // A stream this writer still has open is dropped as in the destructor, before its paths are
    // overwritten.
    if (m_file) {
        std::fclose(m_file);
        ::unlink(m_tempPath.c_str());
    }
    info = std::move(other.info);
    m_spike = std::move(other.m_spike);
    m_event = std::move(other.m_event);
    m_slow = std::move(other.m_slow);
    m_blocks = std::move(other.m_blocks);
    m_blockBytes = other.m_blockBytes;
    m_counts = other.m_counts;
    m_spikeCounts = other.m_spikeCounts;
    m_waveCounts = other.m_waveCounts;
    m_maxTimestamp = other.m_maxTimestamp;
    m_patches = std::move(other.m_patches);
    m_file = other.m_file;  // the open stream, if any, moves with the writer
    // Without this, both writers would close the same stream, and the destructor of the source
    // could delete the temporary file.
    other.m_file = nullptr;
    m_path = std::move(other.m_path);
    m_tempPath = std::move(other.m_tempPath);
    m_streamFailed = other.m_streamFailed;
    return *this;
}

bool ZqxWriter::AddSpikeChannel(const SpikeChannel& c)
{
    // Refused while streaming: Open has already reserved the header space for the channels known
    // then, and a longer header would overwrite the first blocks.
    if (m_file)
        return false;
    m_spike.push_back(c);
    return true;
}

bool ZqxWriter::AddEventChannel(const EventChannel& c)
{
    if (m_file)
        return false;
    m_event.push_back(c);
    return true;
}

bool ZqxWriter::AddSlowChannel(const SlowChannel& c)
{
    if (m_file)
        return false;
    m_slow.push_back(c);
    return true;
}

void ZqxWriter::Emit(const void* p, size_t n)
{
    // Without an open stream the blocks just pile up here for Bytes; with one, they leave once 8
    // MiB have gathered.
    m_blocks.append(static_cast<const char*>(p), n);
    m_blockBytes += n;
    // A failed write is kept in m_streamFailed, which Close reports.
    if (m_file && m_blocks.size() >= kBufferLimit)
        (void)Flush();
}

// The failure flag sticks: after one short write, each later call returns false until Open resets
// it. The buffer is emptied even then, so it does not grow without end.
bool ZqxWriter::Flush()
{
    if (!m_file || m_blocks.empty())
        return !m_streamFailed;
    if (std::fwrite(m_blocks.data(), 1, m_blocks.size(), m_file) != m_blocks.size())
        m_streamFailed = true;
    m_blocks.clear();
    return !m_streamFailed;
}

// waveforms and wordsPerWaveform are stored as given, while count alone decides how many words
// follow, so a raw block may contradict itself.
void ZqxWriter::PutBlock(int16_t type, int64_t t, int16_t channel, int16_t unit, int16_t waveforms,
                         int16_t wordsPerWaveform, const int16_t* words, size_t count)
{
    uint8_t h[kBlockHeaderSize];
    Put16(h + 0, static_cast<uint16_t>(type));
    // The timestamp is split: bits 32 to 47 go here and the low 32 bits after them. 0x100000005 is
    // stored as 1 and 5; higher bits are lost.
    Put16(h + 2, static_cast<uint16_t>(static_cast<uint64_t>(t) >> 32));
    Put32(h + 4, static_cast<uint32_t>(t));
    Put16(h + 8, static_cast<uint16_t>(channel));
    Put16(h + 10, static_cast<uint16_t>(unit));
    Put16(h + 12, static_cast<uint16_t>(waveforms));
    Put16(h + 14, static_cast<uint16_t>(wordsPerWaveform));
    Emit(h, sizeof h);
    if (count > 0) {
        std::vector<uint8_t> data(2 * count);
        for (size_t i = 0; i < count; ++i)
            Put16(data.data() + 2 * i, static_cast<uint16_t>(words[i]));
        Emit(data.data(), data.size());
    }
    m_maxTimestamp = std::max(m_maxTimestamp, t);
}

void ZqxWriter::AddSpike(int channel, int unit, int64_t t, const std::vector<int16_t>& waveform)
{
    const bool hasWave = !waveform.empty();
    PutBlock(1, t, static_cast<int16_t>(channel), static_cast<int16_t>(unit), hasWave ? 1 : 0,
             static_cast<int16_t>(waveform.size()), waveform.data(), waveform.size());
    // A block outside the table is still written, only not counted. Five units per channel:
    // channel 2, unit 3 is slot 13.
    if (channel >= 0 && channel < 130 && unit >= 0 && unit < 5) {
        ++m_spikeCounts[static_cast<size_t>(channel * 5 + unit)];
        if (hasWave)
            ++m_waveCounts[static_cast<size_t>(channel * 5 + unit)];
    }
}

void ZqxWriter::AddEvent(int channel, int64_t t, int16_t value)
{
    // The event's value travels in the unit field, and no words follow.
    PutBlock(4, t, static_cast<int16_t>(channel), value, 0, 0, nullptr, 0);
    if (channel >= 0 && channel < 300)
        ++m_counts[static_cast<size_t>(channel)];
}

void ZqxWriter::AddStrobedWord(int64_t t, uint16_t word) { AddEvent(257, t, static_cast<int16_t>(word)); }

void ZqxWriter::AddStrobedWords(int64_t t, std::initializer_list<uint16_t> words)
{
    // Each word gets the next tick: three words from t = 100 are stamped 100, 101 and 102.
    for (uint16_t w : words)
        AddStrobedWord(t++, w);
}

void ZqxWriter::AddContinuous(int channel, int64_t t, const std::vector<int16_t>& samples)
{
    PutBlock(5, t, static_cast<int16_t>(channel), 0, samples.empty() ? 0 : 1,
             static_cast<int16_t>(samples.size()), samples.data(), samples.size());
    // Slots from 300 on belong to continuous channels and count samples, not blocks: 200 samples
    // on channel 3 add 200 to slot 303.
    if (channel >= 0 && channel < 212)
        m_counts[static_cast<size_t>(300 + channel)] += static_cast<int32_t>(samples.size());
}

void ZqxWriter::AddContinuousFragment(int channel, int64_t t, const std::vector<int16_t>& samples,
                                      int64_t ticksPerSample, size_t samplesPerBlock)
{
    // A block size of 0 would never advance the loop.
    samplesPerBlock = std::max<size_t>(1, samplesPerBlock);
    for (size_t first = 0; first < samples.size(); first += samplesPerBlock) {
        const size_t n = std::min(samplesPerBlock, samples.size() - first);
        std::vector<int16_t> part(samples.begin() + static_cast<std::ptrdiff_t>(first),
                                  samples.begin() + static_cast<std::ptrdiff_t>(first + n));
        // The time follows from the index of the part's first sample. With 250 samples, 100 per
        // block and 40 ticks per sample, the blocks start at t, t + 4000 and t + 8000, the last
        // holding 50.
        AddContinuous(channel, t + static_cast<int64_t>(first) * ticksPerSample, part);
    }
}

// Leaves the count tables alone, but the timestamp still counts towards the latest one in the
// header.
void ZqxWriter::AddBlock(const RawBlock& b)
{
    PutBlock(b.type, b.timestamp, b.channel, b.unit, b.waveforms, b.wordsPerWaveform, b.words.data(),
             b.words.size());
}

void ZqxWriter::AppendRawBytes(const std::string& bytes) { Emit(bytes.data(), bytes.size()); }

// Only remembered here and applied when the bytes are produced, so a patch wins over computed
// fields, and a later patch over an earlier one. Offsets count from the start of the file.
void ZqxWriter::Patch(size_t offset, const std::string& bytes) { m_patches.emplace_back(offset, bytes); }

void ZqxWriter::PatchInt32(size_t offset, int32_t value)
{
    std::string b(4, '\0');
    Put32(reinterpret_cast<uint8_t*>(b.data()), static_cast<uint32_t>(value));
    Patch(offset, b);
}

void ZqxWriter::PatchInt16(size_t offset, int16_t value)
{
    std::string b(2, '\0');
    Put16(reinterpret_cast<uint8_t*>(b.data()), static_cast<uint16_t>(value));
    Patch(offset, b);
}

void ZqxWriter::PatchByte(size_t offset, uint8_t value)
{
    Patch(offset, std::string(1, static_cast<char>(value)));
}

size_t ZqxWriter::DataStart() const
{
    return kFileHeaderSize + m_spike.size() * kSpikeHeaderSize + m_event.size() * kEventHeaderSize +
        m_slow.size() * kSlowHeaderSize;
}

std::string ZqxWriter::HeaderBytes() const
{
    std::string out(DataStart(), '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
    std::memcpy(p, "ZENT", 4);
    Put32(p + 4, static_cast<uint32_t>(info.version));
    PutText(p + 8, 128, info.comment);
    Put32(p + 136, static_cast<uint32_t>(info.timestampFrequency));
    Put32(p + 140, static_cast<uint32_t>(m_spike.size()));
    Put32(p + 144, static_cast<uint32_t>(m_event.size()));
    Put32(p + 148, static_cast<uint32_t>(m_slow.size()));
    Put32(p + 152, static_cast<uint32_t>(info.numPointsWave));
    Put32(p + 156, static_cast<uint32_t>(info.numPointsPreThreshold));
    for (int i = 0; i < 6; ++i)
        Put32(p + 160 + 4 * i, static_cast<uint32_t>(info.date[i]));
    // info.lastTimestamp can raise the stored time above that of the latest block, not lower it.
    PutDouble(p + 192, std::max(info.lastTimestamp, static_cast<double>(m_maxTimestamp)));
    p[200] = static_cast<uint8_t>(info.electrodeType);
    p[202] = info.spikeBits;
    p[203] = static_cast<uint8_t>(info.slowBits);
    Put16(p + 204, info.spikePeakV);
    Put16(p + 206, info.slowPeakV);
    Put16(p + 208, info.preampGain);
    PutText(p + 210, 18, info.software);
    for (size_t i = 0; i < m_spikeCounts.size(); ++i) {
        Put32(p + kSpikeCountsOffset + 4 * i, static_cast<uint32_t>(m_spikeCounts[i]));
        Put32(p + kWaveCountsOffset + 4 * i, static_cast<uint32_t>(m_waveCounts[i]));
    }
    for (size_t i = 0; i < m_counts.size(); ++i)
        Put32(p + kCountsOffset + 4 * i, static_cast<uint32_t>(m_counts[i]));

    // Channel headers follow in the order spike, event, slow; DataStart adds up the same sizes,
    // and the two must stay in step.
    uint8_t* q = p + kFileHeaderSize;
    for (const SpikeChannel& c : m_spike) {
        PutText(q, 32, c.name);
        PutText(q + 32, 32, c.signalName);
        Put32(q + 64, static_cast<uint32_t>(c.channel));
        Put32(q + 68, static_cast<uint32_t>(c.waveformRate));
        Put32(q + 72, static_cast<uint32_t>(c.signalNumber));
        Put32(q + 76, static_cast<uint32_t>(c.reference));
        Put32(q + 80, static_cast<uint32_t>(c.gain));
        Put32(q + 96, static_cast<uint32_t>(c.units));
        q += kSpikeHeaderSize;
    }
    for (const EventChannel& c : m_event) {
        PutText(q, 32, c.name);
        Put32(q + 32, static_cast<uint32_t>(c.channel));
        PutText(q + 36, 128, c.comment);
        q += kEventHeaderSize;
    }
    for (const SlowChannel& c : m_slow) {
        PutText(q, 32, c.name);
        Put32(q + 32, static_cast<uint32_t>(c.channel));
        Put32(q + 36, static_cast<uint32_t>(c.samplingFrequency));
        Put32(q + 40, static_cast<uint32_t>(c.gain));
        Put32(q + 48, static_cast<uint32_t>(c.preampGain));
        q += kSlowHeaderSize;
    }
    return out;
}

void ZqxWriter::ApplyPatches(std::string& image, size_t imageOffset) const
{
    for (const auto& [offset, bytes] : m_patches) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const size_t at = offset + i;
            // The first test keeps the unsigned subtraction from wrapping. For an image of 50
            // bytes at offset 100, a 4-byte patch at 98 changes just the first two bytes.
            if (at >= imageOffset && at - imageOffset < image.size())
                image[at - imageOffset] = bytes[i];
        }
    }
}

// Complete only for a writer that has not streamed, since Flush empties m_blocks.
std::string ZqxWriter::Bytes() const
{
    std::string image = HeaderBytes();
    image += m_blocks;
    ApplyPatches(image, 0);
    return image;
}

bool ZqxWriter::Write(const std::string& path) const
{
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    const std::string image = Bytes();
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // fclose stands first so that the file is closed after a failed write too, and its own failure
    // counts.
    ok = (std::fclose(f) == 0) && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

bool ZqxWriter::Open(const std::string& path)
{
    if (m_file)
        return false;
    m_path = path;
    m_tempPath = path + ".tmp";
    m_file = std::fopen(m_tempPath.c_str(), "wb");
    if (!m_file)
        return false;
    m_streamFailed = false;
    // Room for the headers; the final ones are written by Close.
    const std::string placeholder(DataStart(), '\0');
    // On failure the stream stays open though Open returns false; Close or the destructor then
    // removes the temporary file.
    if (std::fwrite(placeholder.data(), 1, placeholder.size(), m_file) != placeholder.size())
        m_streamFailed = true;
    // Blocks added before Open go first.
    return Flush();
}

bool ZqxWriter::Close()
{
    if (!m_file)
        return false;
    bool ok = Flush();
    // Counts and latest timestamp are final only now. The header has the length reserved by Open,
    // because no channel could be added since.
    std::string header = HeaderBytes();
    // The image is the header alone, so patch bytes that lie beyond it have no effect on a
    // streamed file.
    ApplyPatches(header, 0);
    ok = ok && std::fseek(m_file, 0, SEEK_SET) == 0 &&
        std::fwrite(header.data(), 1, header.size(), m_file) == header.size();
    ok = (std::fclose(m_file) == 0) && ok;
    // Cleared whatever the outcome, so the destructor does not close the stream again and channels
    // can be added once more.
    m_file = nullptr;
    if (ok && std::rename(m_tempPath.c_str(), m_path.c_str()) == 0)
        return true;
    ::unlink(m_tempPath.c_str());
    return false;
}

}  // namespace zqxfixture
