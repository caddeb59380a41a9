#pragma once
// A small player of up to 10 PCM wave files held in memory. Play never blocks: the sound is
// fed to the output device by the box's own player thread (a Qt thread with a 10 ms timer),
// up to 10 at once, the same sound again on a further channel. Destroying the box silences
// it and returns after its thread has ended. Boxes are made, loaded, played and destroyed on
// one thread (the user-interface thread).
#include "platform/SoundDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QThread;
class QTimer;

// The 44-byte header of a wave file. Result of ParseWaveHeader.
struct WaveHeaderInfo {
    platform::PcmFormat format;
    uint64_t dataSize = 0;  // bytes of sample data to hold (zero-padded past the file's end)
};

// Largest sample buffer a header may ask for.
inline constexpr uint64_t kMaxWaveDataBytes = 64ull * 1024 * 1024;

// Checks the header (RIFF, "WAVEfmt ", chunk size 16, PCM) and works out the data size: the
// "data" chunk's size, or the RIFF size + 16 when another chunk follows the format chunk.
// False for a bad header or a size above the cap.
[[nodiscard]] bool ParseWaveHeader(const uint8_t (&header)[44], WaveHeaderInfo& info);

class CWaveBox {
public:
    static constexpr int kMaxSounds = 10;
    static constexpr int kChannels = 10;
    static constexpr size_t kPieceBytes = 8192;

    CWaveBox();
    virtual ~CWaveBox();
    CWaveBox(const CWaveBox&) = delete;
    CWaveBox& operator=(const CWaveBox&) = delete;

    // The count of loaded sounds after the load (the new sound is index count - 1), or -1
    // when the box is full, the file cannot be read, its header is bad or too large.
    int LoadWave(const std::string& path);
    // Why the last LoadWave returned -1, as a sentence for the user; empty after a success.
    const std::string& LoadError() const { return m_loadError; }
    // 1, or -1 for an index outside 0 .. count - 1. Returns at once.
    int Play(int index);
    int GetCount() const { return static_cast<int>(m_sounds.size()); }

private:
    int RefuseLoad(std::string why);

    std::string m_loadError;
    struct Sound {
        std::vector<uint8_t> data;
        platform::PcmFormat format;
        bool request = false;  // under the lock
    };
    struct Channel {
        std::unique_ptr<platform::SoundStream> stream;
        int sound = -1;
        size_t position = 0;
    };
    void StartThread();
    // One pass of the player thread.
    void Pass();
    void CloseChannels();

    std::vector<Sound> m_sounds;
    Channel m_channels[kChannels];
    std::unique_ptr<QThread> m_thread;
    QTimer* m_timer = nullptr;  // lives on the player thread
    bool m_running = false;  // under the lock
};
