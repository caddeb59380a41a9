#pragma once
// Sound output without widgets: the wave player writes PCM bytes to streams it opens here.
// The program installs the Qt Multimedia device; tests install a fake that records what
// plays. Without one there is no output device and every open fails.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// The PCM format of a wave file's header.
struct PcmFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    bool operator==(const PcmFormat&) const = default;
};

// One open output: bytes are queued with Write as room allows. Destroying it silences it.
// Used only on the thread that opened it.
class SoundStream {
public:
    virtual ~SoundStream() = default;
    // Bytes that can be queued now without waiting.
    virtual size_t BytesFree() const = 0;
    // Queues up to size bytes; returns how many were taken.
    virtual size_t Write(const uint8_t* data, size_t size) = 0;
    // True once everything queued has been played.
    virtual bool Finished() const = 0;
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Whether the system has an output at all.
    virtual bool HasOutput() const = 0;
    // A stream for the format, on the calling thread; null when there is no output or it
    // refuses the format. Called from several player threads at once.
    virtual std::unique_ptr<SoundStream> Open(const PcmFormat& format) = 0;
};

// Not owned; null restores the default, which has no output.
void SetSoundDevice(SoundDevice* device);
SoundDevice& CurrentSoundDevice();

}  // namespace platform
