#pragma once
// Writes small (or, streamed, large) .zqx neural data files for tests, benchmarks
// and the sample recording: chosen spike, event and slow channels, spikes with
// units, events, strobed tracking words and continuous fragments. Plain C++.
//
// Use:
//   zqxfixture::ZqxWriter w;
//   w.info.comment = "sample";
//   w.AddSpikeChannel({.name = "sig001", .channel = 1});
//   w.AddEventChannel({.name = "Strobed", .channel = 257});
//   w.AddSpike(1, 2, 4000, {1, 2, 3});
//   w.AddStrobedWords(8000, {zqxfixture::TrackingWord(0x5400, 100), zqxfixture::TrackingWord(0x5800, 200)});
//   w.AddContinuousFragment(0, 0, samples, 40);
//   std::string bytes = w.Bytes();      // or w.Write(path)
//
// For large files call Open(path) after adding the channels; blocks then stream
// to disk and Close() writes the final header. Counts in the file header (event
// counts, slow sample counts, spike and waveform counts per channel and unit, the
// header counts and the last timestamp) follow the blocks written unless patched.
// Patch*() and AddBlock()/AppendRawBytes() build damaged files on purpose.

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace zqxfixture {

constexpr size_t kFileHeaderSize = 7504;
constexpr size_t kSpikeHeaderSize = 1020;
constexpr size_t kEventHeaderSize = 296;
constexpr size_t kSlowHeaderSize = 296;
constexpr size_t kBlockHeaderSize = 16;

struct FileInfo {
    int32_t version = 106;
    std::string comment;
    int32_t timestampFrequency = 40000;
    int32_t numPointsWave = 32;
    int32_t numPointsPreThreshold = 8;
    int32_t date[6] = {2026, 1, 2, 3, 4, 5};  // year, month, day, hour, minute, second
    double lastTimestamp = 0.0;  // raised to the largest block timestamp
    int8_t electrodeType = 1;
    uint8_t spikeBits = 12;
    int8_t slowBits = 12;
    uint16_t spikePeakV = 3000;
    uint16_t slowPeakV = 5000;
    uint16_t preampGain = 1000;
    std::string software = "zqxfixture";
};

struct SpikeChannel {
    std::string name;
    std::string signalName;
    int32_t channel = 1;
    int32_t waveformRate = 40000;
    int32_t signalNumber = 1;
    int32_t reference = 0;
    int32_t gain = 1;
    int32_t units = 0;
};

struct EventChannel {
    std::string name;
    int32_t channel = 0;
    std::string comment;
};

struct SlowChannel {
    std::string name;
    int32_t channel = 0;
    int32_t samplingFrequency = 1000;
    int32_t gain = 1;
    int32_t preampGain = 1;
};

// A data block with every field chosen; words are written as given, even when
// they do not match waveforms x words per waveform.
struct RawBlock {
    int16_t type = 0;
    int64_t timestamp = 0;  // bits 32..47 go to the high field
    int16_t channel = 0;
    int16_t unit = 0;
    int16_t waveforms = 0;
    int16_t wordsPerWaveform = 0;
    std::vector<int16_t> words;
};

// A tracking word: code (0x4000 centroid X ... 0x6800 LED 3 Y) OR value (0..1023),
// with bit 15 (the input board) set on request.
uint16_t TrackingWord(uint16_t code, int value, bool board = false);

class ZqxWriter {
public:
    ZqxWriter() = default;
    ~ZqxWriter();
    ZqxWriter(const ZqxWriter&) = delete;
    ZqxWriter& operator=(const ZqxWriter&) = delete;
    ZqxWriter(ZqxWriter&& other) noexcept;
    ZqxWriter& operator=(ZqxWriter&& other) noexcept;

    FileInfo info;

    // Channel headers, in file order. Refused (false) once blocks stream to a file.
    bool AddSpikeChannel(const SpikeChannel& c);
    bool AddEventChannel(const EventChannel& c);
    bool AddSlowChannel(const SlowChannel& c);

    // Data blocks, in file order.
    void AddSpike(int channel, int unit, int64_t t, const std::vector<int16_t>& waveform = {});
    void AddEvent(int channel, int64_t t, int16_t value = 0);
    // Strobed words on event channel 257, at t, t+1, t+2, ...
    void AddStrobedWords(int64_t t, std::initializer_list<uint16_t> words);
    void AddStrobedWord(int64_t t, uint16_t word);
    // One slow-channel block of the given samples (any count).
    void AddContinuous(int channel, int64_t t, const std::vector<int16_t>& samples);
    // A continuous fragment: samples in blocks of at most samplesPerBlock, block k
    // stamped t + (first sample of k) x ticksPerSample.
    void AddContinuousFragment(int channel, int64_t t, const std::vector<int16_t>& samples,
                               int64_t ticksPerSample, size_t samplesPerBlock = 512);
    void AddBlock(const RawBlock& b);
    // Bytes after the last block (e.g. a torn final block header).
    void AppendRawBytes(const std::string& bytes);

    // Overwrites bytes of the final file image at an offset (applied last).
    void Patch(size_t offset, const std::string& bytes);
    void PatchInt32(size_t offset, int32_t value);
    void PatchInt16(size_t offset, int16_t value);
    void PatchByte(size_t offset, uint8_t value);

    // Offset of the first data block in the file.
    size_t DataStart() const;

    // In-memory form: the whole file image.
    std::string Bytes() const;
    // Writes the whole image to path (temporary file, then rename).
    bool Write(const std::string& path) const;

    // Streaming form: after the channels are added, Open starts path's temporary
    // file; blocks go to disk as they come; Close writes the final header and renames.
    [[nodiscard]] bool Open(const std::string& path);
    [[nodiscard]] bool Close();
    // Bytes of blocks written so far (both forms).
    uint64_t BlockBytes() const { return m_blockBytes; }

private:
    void PutBlock(int16_t type, int64_t t, int16_t channel, int16_t unit, int16_t waveforms,
                  int16_t wordsPerWaveform, const int16_t* words, size_t count);
    void Emit(const void* p, size_t n);
    [[nodiscard]] bool Flush();
    std::string HeaderBytes() const;  // file header and channel headers
    void ApplyPatches(std::string& image, size_t imageOffset) const;

    std::vector<SpikeChannel> m_spike;
    std::vector<EventChannel> m_event;
    std::vector<SlowChannel> m_slow;
    std::string m_blocks;  // in memory, or the unflushed part while streaming
    uint64_t m_blockBytes = 0;
    std::array<int32_t, 512> m_counts {};
    std::array<int32_t, 130 * 5> m_spikeCounts {};
    std::array<int32_t, 130 * 5> m_waveCounts {};
    int64_t m_maxTimestamp = 0;
    std::vector<std::pair<size_t, std::string>> m_patches;

    std::FILE* m_file = nullptr;
    std::string m_path, m_tempPath;
    bool m_streamFailed = false;
};

}  // namespace zqxfixture
