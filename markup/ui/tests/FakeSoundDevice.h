#pragma once
// A sound device for tests: every stream it opens is recorded with its format and the bytes
// written to it, and plays instantly. Thread-safe: the players write from their own threads.
#include "platform/SoundDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeSoundDevice : public platform::SoundDevice {
public:
    struct Played {
        platform::PcmFormat format;
        std::vector<uint8_t> bytes;
        bool closed = false;
    };

    FakeSoundDevice() { platform::SetSoundDevice(this); }
    ~FakeSoundDevice() override { platform::SetSoundDevice(nullptr); }

    bool HasOutput() const override { return true; }
    std::unique_ptr<platform::SoundStream> Open(const platform::PcmFormat& format) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (refuse)
            return nullptr;
        m_played.push_back(std::make_shared<Played>());
        m_played.back()->format = format;
        return std::make_unique<Stream>(this, m_played.back());
    }

    std::vector<Played> Snapshot() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Played> out;
        for (const auto& p : m_played)
            out.push_back(*p);
        return out;
    }
    // The first bytes of each stream: which sound it played.
    std::vector<uint8_t> FirstBytes() const
    {
        std::vector<uint8_t> out;
        for (const Played& p : Snapshot())
            out.push_back(p.bytes.empty() ? 0 : p.bytes[0]);
        return out;
    }
    // Waits (events running) until n streams were opened and written, or 5 seconds.
    bool WaitForStreams(size_t n, bool closed = false) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            size_t ready = 0;
            for (const Played& p : Snapshot())
                if (!p.bytes.empty() && (!closed || p.closed))
                    ++ready;
            if (ready >= n)
                return true;
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        return false;
    }

    bool refuse = false;

private:
    class Stream : public platform::SoundStream {
    public:
        Stream(FakeSoundDevice* d, std::shared_ptr<Played> p) : m_device(d), m_played(std::move(p)) { }
        ~Stream() override
        {
            std::lock_guard<std::mutex> lock(m_device->m_mutex);
            m_played->closed = true;
        }
        size_t BytesFree() const override { return 4096; }
        size_t Write(const uint8_t* data, size_t size) override
        {
            std::lock_guard<std::mutex> lock(m_device->m_mutex);
            m_played->bytes.insert(m_played->bytes.end(), data, data + size);
            return size;
        }
        bool Finished() const override { return true; }

    private:
        FakeSoundDevice* m_device;
        std::shared_ptr<Played> m_played;
    };

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Played>> m_played;
};

// A 16-bit mono wave file of the given samples (all equal to fill), 44-byte header; data size
// as claimed (defaults to the real size); chunk names the chunk after the format chunk.
inline std::string WriteTestWave(const std::string& path, uint8_t fill, uint32_t bytes,
                                 int64_t claimedSize = -1, const char* chunk = "data", uint32_t riffSize = 0,
                                 uint16_t bits = 16)
{
    auto put16 = [](std::string& b, uint32_t v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::string& b, uint32_t v) {
        put16(b, v & 0xFFFF);
        put16(b, v >> 16);
    };
    std::string b = "RIFF";
    put32(b, riffSize ? riffSize : 36 + bytes);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);
    put16(b, 1);
    put32(b, 8000);
    put32(b, 16000);
    put16(b, 2);
    put16(b, bits);
    b += std::string(chunk, 4);
    put32(b, claimedSize < 0 ? bytes : static_cast<uint32_t>(claimedSize));
    b += std::string(bytes, static_cast<char>(fill));
    std::ofstream(path, std::ios::binary) << b;
    return path;
}
