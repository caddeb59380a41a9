/*
 * Loads PCM wave files into memory and plays them on a thread of its own. LoadWave checks the
 * header and copies the sound data, and Play only marks a sound as requested, starting the thread
 * the first time. From then on a 10 ms timer runs Pass, which gives requested sounds a free
 * channel and feeds each open stream from memory. The request marks and the running flag are
 * shared between caller and player thread under one process-wide lock, while streams are opened,
 * fed and closed on the player thread alone.
 */
#include "markup/model/WaveBox.h"
#include "platform/ReadExact.h"

#include "framework/base/ZentLog.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One lock for every box of the process, never destroyed: a box's thread may still hold
// it while static objects go away.
std::recursive_mutex& BoxLock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Builds the value low byte first whatever the host's byte order: 0x44 0xAC gives 68 + 172 * 256 =
// 44100.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more never reaches the sign
    // bit of an int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Logged once per process: the first time a sound finds no output.
void LogNoOutputOnce()
{
    static std::atomic<bool> logged {false};
    // exchange returns the previous value, so just one caller sees false, even with several player
    // threads.
    if (!logged.exchange(true))
        ZENT_LOG("No audio output device: sounds stay silent.");
}

}  // namespace

bool ParseWaveHeader(const uint8_t (&h)[44], WaveHeaderInfo& info)
{
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0)
        return false;
    // The format block must be exactly 16 bytes long, since the fixed offsets 36 and 40 used below
    // depend on it.
    if (U32(h + 16) != 16 || U16(h + 20) != 1)
        return false;
    info.format.formatTag = 1;
    info.format.channels = U16(h + 22);
    info.format.samplesPerSec = U32(h + 24);
    info.format.avgBytesPerSec = U32(h + 28);
    info.format.blockAlign = U16(h + 32);
    info.format.bitsPerSample = U16(h + 34);
    // In 64 bits: the RIFF size + 16 must not wrap to a small number.
    if (std::memcmp(h + 36, "data", 4) == 0)
        info.dataSize = U32(h + 40);
    else
        info.dataSize = static_cast<uint64_t>(U32(h + 4)) + 16;
    // A RIFF size of 0xFFFFFFFF gives 4294967311 here and is refused; in 32 bits it would have
    // wrapped to 15 and passed.
    return info.dataSize <= kMaxWaveDataBytes;
}

CWaveBox::CWaveBox() = default;

CWaveBox::~CWaveBox()
{
    // The lock is released before wait(), because a running Pass needs it to finish. Waiting comes
    // before the members are destroyed, as the thread still uses the sounds and channels.
    if (m_thread) {
        {
            std::lock_guard<std::recursive_mutex> lock(BoxLock());
            m_running = false;
        }
        m_thread->quit();
        m_thread->wait();
    }
}

int CWaveBox::RefuseLoad(std::string why)
{
    m_loadError = std::move(why);
    return -1;
}

// Returns the new number of sounds, or -1 with the reason kept in m_loadError. Play counts from
// zero, so the sound just loaded has the returned value minus one as its index.
int CWaveBox::LoadWave(const std::string& path)
{
    m_loadError.clear();
    if (GetCount() >= kMaxSounds)
        return RefuseLoad("Ten sounds are loaded already.");
    // Never blocks on a FIFO or device picked by mistake: only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return RefuseLoad(std::strerror(errno));
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};
    struct stat st { };
    // Asks about the opened descriptor, not the path, so the file checked is the one read.
    if (::fstat(fd, &st) != 0)
        return RefuseLoad(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return RefuseLoad("It is a folder, not a file.");
    if (!S_ISREG(st.st_mode))
        return RefuseLoad("It is not a regular file.");

    uint8_t header[44];
    if (ReadExact(fd, header, sizeof header, 0) != ReadStatus::Ok)
        return RefuseLoad("It is shorter than a wave file's 44-byte header.");
    WaveHeaderInfo info;
    if (!ParseWaveHeader(header, info))
        return RefuseLoad("It is not a PCM wave file, or its sound is larger than 64 MB.");

    Sound sound;
    sound.format = info.format;
    try {
        sound.data.assign(static_cast<size_t>(info.dataSize), 0);
    } catch (const std::bad_alloc&) {
        return RefuseLoad("There is not enough memory for its sound.");
    }
    // What the file does not hold stays silent (zero).
    size_t done = 0;
    while (done < sound.data.size()) {
        const size_t piece = std::min(kPieceBytes, sound.data.size() - done);
        const ssize_t got = ::pread(fd, sound.data.data() + done, piece, static_cast<off_t>(44 + done));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file and read errors both end the copy without failing the load: with 1000 bytes
        // announced and 600 present, the last 400 stay zero.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    m_sounds.push_back(std::move(sound));
    return GetCount();
}

// A result of 1 means the request was noted, not that anything is heard. Requests for one sound
// made before a pass picks it up merge into one; a later one plays on a further channel, over the
// first.
int CWaveBox::Play(int index)
{
    if (index < 0 || index >= GetCount())
        return -1;
    std::lock_guard<std::recursive_mutex> lock(BoxLock());
    m_sounds[index].request = true;
    if (!m_thread)
        StartThread();
    return 1;
}

void CWaveBox::StartThread()
{
    // Set before the thread starts, since Pass returns at once while it is false.
    m_running = true;
    m_thread = std::make_unique<QThread>();
    // Both run on the player thread: the timer and the streams live and die there.
    QObject::connect(m_thread.get(), &QThread::started, [this]() {
        m_timer = new QTimer;
        m_timer->setInterval(10);
        QObject::connect(m_timer, &QTimer::timeout, [this]() { Pass(); });
        m_timer->start();
    });
    QObject::connect(m_thread.get(), &QThread::finished, [this]() {
        delete m_timer;
        m_timer = nullptr;
        CloseChannels();
    });
    m_thread->start();
}

void CWaveBox::Pass()
{
    {
        std::lock_guard<std::recursive_mutex> lock(BoxLock());
        if (!m_running)
            return;
    }
    platform::SoundDevice& device = platform::CurrentSoundDevice();
    // New requests take the first free channel whose stream opens for their format; the
    // others wait for the next pass.
    for (int i = 0; i < GetCount(); ++i) {
        Sound& sound = m_sounds[i];
        {
            // Held just for the look at the flag, so a slow device opening does not block Play.
            std::lock_guard<std::recursive_mutex> lock(BoxLock());
            if (!sound.request)
                continue;
        }
        for (Channel& ch : m_channels) {
            if (ch.stream)
                continue;
            ch.stream = device.Open(sound.format);
            if (!ch.stream) {
                if (!device.HasOutput())
                    LogNoOutputOnce();
                // The request stays set, so opening is tried again on the next pass; other
                // channels are not tried for this sound now.
                break;
            }
            ch.sound = i;
            ch.position = 0;
            std::lock_guard<std::recursive_mutex> lock(BoxLock());
            sound.request = false;
            break;
        }
    }
    // Feed each open channel; a finished one is closed and free again.
    for (Channel& ch : m_channels) {
        if (!ch.stream)
            continue;
        const std::vector<uint8_t>& data = m_sounds[ch.sound].data;
        // All data is handed over, but the stream may still be sounding, so the channel is kept
        // until Finished() says otherwise.
        if (ch.position >= data.size()) {
            if (ch.stream->Finished()) {
                ch.stream.reset();
                ch.sound = -1;
                ch.position = 0;
            }
            continue;
        }
        size_t room = ch.stream->BytesFree();
        while (room > 0 && ch.position < data.size()) {
            const size_t piece = std::min({kPieceBytes, room, data.size() - ch.position});
            const size_t taken = ch.stream->Write(data.data() + ch.position, piece);
            // A stream that takes nothing ends the feeding until the next pass, instead of looping
            // here.
            if (taken == 0)
                break;
            ch.position += taken;
            // Limited to room because the value is unsigned and would wrap below zero.
            room -= std::min(room, taken);
        }
    }
}

void CWaveBox::CloseChannels()
{
    for (Channel& ch : m_channels) {
        ch.stream.reset();
        ch.sound = -1;
        ch.position = 0;
    }
}
