/*
 * Plays PCM bytes through the default output of Qt Multimedia. Opening looks up the default device
 * afresh, translates the format, starts a QAudioSink and wraps it together with the QIODevice it
 * returns. Writes push bytes into that QIODevice until the stream is destroyed, which stops the
 * sink.
 */
#include "platform/qt/QtSoundDevice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

namespace platform {
namespace {

class QtSoundStream : public SoundStream {
public:
    QtSoundStream(std::unique_ptr<QAudioSink> sink, QIODevice* io) : m_sink(std::move(sink)), m_io(io) { }
    ~QtSoundStream() override { m_sink->stop(); }
    size_t BytesFree() const override
    {
        const qsizetype free = m_sink->bytesFree();
        return free > 0 ? static_cast<size_t>(free) : 0;
    }
    size_t Write(const uint8_t* data, size_t size) override
    {
        const qint64 written = m_io->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
        // QIODevice reports an error as -1, which would turn into a huge size_t; 0 says that
        // nothing was taken.
        return written > 0 ? static_cast<size_t>(written) : 0;
    }
    // A stopped sink counts as finished too, so an output that failed does not keep a caller
    // waiting. A push-mode sink starts idle, so this also holds before the first write.
    bool Finished() const override
    {
        // Idle: the sink ran out of queued bytes.
        return m_sink->state() != QAudio::ActiveState;
    }

private:
    std::unique_ptr<QAudioSink> m_sink;
    // Belongs to the sink: valid only while m_sink lives, and not deleted here.
    QIODevice* m_io;
};

}  // namespace

bool QtSoundDevice::HasOutput() const { return !QMediaDevices::defaultAudioOutput().isNull(); }

std::unique_ptr<SoundStream> QtSoundDevice::Open(const PcmFormat& format)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat f;
    f.setSampleRate(static_cast<int>(format.samplesPerSec));
    f.setChannelCount(format.channels);
    switch (format.bitsPerSample) {
    case 8:
        f.setSampleFormat(QAudioFormat::UInt8);
        break;
    case 16:
        f.setSampleFormat(QAudioFormat::Int16);
        break;
    case 32:
        f.setSampleFormat(QAudioFormat::Int32);
        break;
    default:
        return nullptr;  // a format the device refuses: the request waits
    }
    if (format.channels == 0 || format.samplesPerSec == 0 || !device.isFormatSupported(f))
        return nullptr;
    auto sink = std::make_unique<QAudioSink>(device, f);
    QIODevice* io = sink->start();
    if (!io || sink->error() != QAudio::NoError)
        return nullptr;
    return std::make_unique<QtSoundStream>(std::move(sink), io);
}

}  // namespace platform
