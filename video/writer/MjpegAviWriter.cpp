#include "video/writer/MjpegAviWriter.h"

#include "video/AviReader.h"
#include "video/io/ReadExact.h"
#include "video/writer/RiffOut.h"

#include <cerrno>
#include <cstring>

#include <algorithm>

#include <stdio_ext.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

namespace avifixture {
namespace {

bool PutAll(int fd, const void* data, size_t n, int64_t at)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
        at += w;
    }
    return true;
}

bool PutU32(int fd, int64_t at, uint32_t v)
{
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
    return PutAll(fd, b, 4, at);
}

uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The writer's own descriptor read as the suite's reader reads a file: the same bytes, whatever
// name the file has by now.
class DescriptorSource : public ReadableSource {
public:
    DescriptorSource(int fd, uint64_t size) : m_fd(fd), m_size(size) { }
    uint64_t Size() const override { return m_size; }
    const uint8_t* Read(uint64_t offset, size_t length) override
    {
        if (offset > m_size || length > m_size - offset)
            return nullptr;
        m_buffer.resize(length ? length : 1);
        return ReadExact(m_fd, m_buffer.data(), length, offset) == ReadStatus::Ok ? m_buffer.data() : nullptr;
    }

private:
    int m_fd;
    uint64_t m_size;
    std::vector<uint8_t> m_buffer;
};

}  // namespace

MjpegAviWriter::~MjpegAviWriter()
{
    Close();
    if (m_tj)
        tjDestroy(static_cast<tjhandle>(m_tj));
}

bool MjpegAviWriter::Open(const std::string& path, int width, int height, uint32_t microsecondsPerFrame)
{
    Close();
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        return false;
    m_file = std::fopen(path.c_str(), "w+b");
    if (!m_file)
        return false;
    return Start(path, width, height, microsecondsPerFrame);
}

bool MjpegAviWriter::Open(int fd, const std::string& path, int width, int height, uint32_t microsecondsPerFrame)
{
    Close();
    if (width >= 1 && height >= 1 && width <= 65535 && height <= 65535)
        m_file = ::fdopen(fd, "w+b");
    if (!m_file) {
        ::close(fd);
        return false;
    }
    return Start(path, width, height, microsecondsPerFrame);
}

bool MjpegAviWriter::Start(const std::string& path, int width, int height, uint32_t microsecondsPerFrame)
{
    m_path = path;
    m_cutReason.clear();
    m_ok = true;
    m_lostName = false;
    m_error = 0;
    m_width = width;
    m_height = height;
    m_frames.clear();
    riffout::Out out(m_file);
    const uint32_t bufferSize = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3;
    m_riff = out.Begin("RIFF");
    out.FourCC("AVI ");
    const int64_t hdrl = out.Begin("LIST");
    out.FourCC("hdrl");
    const int64_t avih = out.Begin("avih");
    out.U32(microsecondsPerFrame);
    out.U32(0);  // max bytes per second
    out.U32(0);  // padding granularity
    out.U32(0x10);  // has index
    m_avihFrames = out.Tell();
    out.U32(0);  // total frames, patched at close
    out.U32(0);  // initial frames
    out.U32(1);  // streams
    out.U32(bufferSize);
    out.U32(static_cast<uint32_t>(width));
    out.U32(static_cast<uint32_t>(height));
    out.Zeros(16);
    out.End(avih);
    const int64_t strl = out.Begin("LIST");
    out.FourCC("strl");
    const int64_t strh = out.Begin("strh");
    out.FourCC("vids");
    out.FourCC("MJPG");
    out.U32(0);  // flags
    out.U16(0);  // priority
    out.U16(0);  // language
    out.U32(0);  // initial frames
    out.U32(microsecondsPerFrame);  // scale
    out.U32(1000000);  // rate
    out.U32(0);  // start
    m_strhLength = out.Tell();
    out.U32(0);  // length, patched at close
    out.U32(bufferSize);
    out.U32(0xFFFFFFFFu);  // quality
    out.U32(0);  // sample size
    out.U16(0);
    out.U16(0);
    out.U16(static_cast<uint16_t>(width));
    out.U16(static_cast<uint16_t>(height));
    out.End(strh);
    const int64_t strf = out.Begin("strf");
    out.U32(40);
    out.U32(static_cast<uint32_t>(width));
    out.U32(static_cast<uint32_t>(height));
    out.U16(1);
    out.U16(24);
    out.FourCC("MJPG");
    out.U32(bufferSize);
    out.Zeros(16);
    out.End(strf);
    out.End(strl);
    out.End(hdrl);
    m_movi = out.Begin("LIST");
    m_moviCode = out.Tell();
    out.FourCC("movi");
    m_bytes = out.Tell();
    m_indexWritten = false;
    m_ok = (out.ok() || Failed(out.error())) && Refresh();
    if (!m_ok) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    return m_ok;
}

std::vector<uint8_t> MjpegAviWriter::IndexBytes(size_t count) const
{
    std::vector<uint8_t> index(8 + 16 * count);
    auto put = [&index](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            index[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(index.data(), "idx1", 4);
    put(4, static_cast<uint32_t>(16 * count));
    for (size_t k = 0; k < count; ++k) {
        std::memcpy(index.data() + 8 + 16 * k, "00dc", 4);
        put(8 + 16 * k + 4, 0x10);  // key frame
        put(8 + 16 * k + 8, m_frames[k].offset);
        put(8 + 16 * k + 12, m_frames[k].size);
    }
    return index;
}

int64_t MjpegAviWriter::FramesEnd(size_t k) const
{
    if (k == 0)
        return m_moviCode + 4;
    const Entry& e = m_frames[k - 1];
    // The frame chunk padded to even, then its 16-byte timestamp chunk.
    return m_moviCode + e.offset + 8 + ((static_cast<int64_t>(e.size) + 1) & ~int64_t {1}) + 16;
}

bool MjpegAviWriter::MakeWhole()
{
    const int fd = fileno(m_file);
    // What stdio still holds of the failed write must never land later: from here on the file is
    // written by hand, where its bytes are known.
    __fpurge(m_file);
    auto cut = [this](const std::string& why) {
        m_cutReason = why;
        return false;
    };
    auto fits = [this](size_t k, int64_t room) {
        const int64_t end = FramesEnd(k) + 8 + 16 * static_cast<int64_t>(k);
        return end <= room && end - m_riff - 8 <= 0xFFFFFFFFll;
    };
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return cut(std::strerror(errno));
    // No byte at or past a file-size limit can be written, not even over what is there.
    rlimit fsize {};
    const int64_t limit = ::getrlimit(RLIMIT_FSIZE, &fsize) == 0 && fsize.rlim_cur != RLIM_INFINITY &&
            fsize.rlim_cur < static_cast<rlim_t>(INT64_MAX)
        ? static_cast<int64_t>(fsize.rlim_cur)
        : INT64_MAX;
    size_t k = m_frames.size();
    // Whole frames past a limit set below them would have to go: they are kept, and the file
    // left as it is.
    if (FramesEnd(k) > limit)
        return cut(std::strerror(EFBIG));
    int64_t room = std::min<int64_t>(st.st_size, limit);
    std::vector<uint8_t> index;
    bool indexWritten = false;
    if (!fits(k, room) && fits(k, limit)) {
        // The failure may not have been about room: the whole index is tried once past the end.
        index = IndexBytes(k);
        if (PutAll(fd, index.data(), index.size(), FramesEnd(k))) {
            indexWritten = true;
        } else {
            if (::fstat(fd, &st) != 0)
                return cut(std::strerror(errno));
            room = std::min<int64_t>(st.st_size, limit);
        }
    }
    if (!indexWritten) {
        // Frames from the end go until the index fits in what the file already holds: writes
        // there need no new room.
        while (k > 0 && !fits(k, room))
            --k;
        if (!fits(k, room))
            return cut("it is shorter than its headers");
        // The index over what is dropped first, so a failure here destroys no frame still kept.
        index = IndexBytes(k);
        if (!PutAll(fd, index.data(), index.size(), FramesEnd(k)))
            return cut(std::strerror(errno));
        m_frames.resize(k);
        if (::ftruncate(fd, FramesEnd(k) + static_cast<int64_t>(index.size())) != 0)
            return cut(std::strerror(errno));
    }
    m_frames.resize(k);
    m_bytes = FramesEnd(k);
    const int64_t end = m_bytes + static_cast<int64_t>(index.size());
    const uint32_t frames = static_cast<uint32_t>(k);
    if (!PutU32(fd, m_movi + 4, static_cast<uint32_t>(m_bytes - m_movi - 8)) ||
        !PutU32(fd, m_avihFrames, frames) || !PutU32(fd, m_strhLength, frames) ||
        !PutU32(fd, m_riff + 4, static_cast<uint32_t>(end - m_riff - 8)))
        return cut(std::strerror(errno));
    if (::fdatasync(fd) != 0)
        return cut(std::strerror(errno));
    m_indexWritten = true;
    if (!ReadsBackWhole(fd, end))
        return cut("it does not read back as written");
    return true;
}

bool MjpegAviWriter::ReadsBackWhole(int fd, int64_t fileSize) const
{
    struct stat st { };
    if (::fstat(fd, &st) != 0 || st.st_size != fileSize)
        return false;
    auto read = [fd](int64_t at, size_t n) {
        std::vector<uint8_t> b(n);
        if (ReadExact(fd, b.data(), n, static_cast<uint64_t>(at)) != ReadStatus::Ok)
            b.clear();
        return b;
    };
    const size_t count = m_frames.size();
    const std::vector<uint8_t> head = read(m_riff, 12), avih = read(m_avihFrames, 4),
                               strh = read(m_strhLength, 4), movi = read(m_movi, 12);
    if (head.empty() || avih.empty() || strh.empty() || movi.empty())
        return false;
    if (std::memcmp(head.data(), "RIFF", 4) != 0 || GetU32(&head[4]) != fileSize - m_riff - 8 ||
        std::memcmp(&head[8], "AVI ", 4) != 0 || GetU32(avih.data()) != count ||
        GetU32(strh.data()) != count || std::memcmp(movi.data(), "LIST", 4) != 0 ||
        GetU32(&movi[4]) != m_bytes - m_movi - 8 || std::memcmp(&movi[8], "movi", 4) != 0)
        return false;
    const std::vector<uint8_t> index = read(m_bytes, 8 + 16 * count);
    if (index.empty() || index != IndexBytes(count))
        return false;
    // Every frame the index lists is where it says, whole, with its timestamp, inside movi.
    for (size_t i = 0; i < count; ++i) {
        const int64_t at = m_moviCode + m_frames[i].offset;
        const int64_t stamp = at + 8 + ((static_cast<int64_t>(m_frames[i].size) + 1) & ~int64_t {1});
        const std::vector<uint8_t> frame = read(at, 8), zqxn = read(stamp, 8);
        if (frame.empty() || zqxn.empty() || std::memcmp(frame.data(), "00dc", 4) != 0 ||
            GetU32(&frame[4]) != m_frames[i].size || std::memcmp(zqxn.data(), "zqxn", 4) != 0 ||
            GetU32(&zqxn[4]) != 8 || stamp + 16 > m_bytes)
            return false;
    }
    // And the suite's own reader takes it as a whole file, not as a recovered take.
    DescriptorSource source(fd, static_cast<uint64_t>(fileSize));
    AviReader reader;
    AviFileInfo info;
    if (count == 0)
        return true;  // the reader wants a frame to open a file
    return reader.OpenAviSource(source, info) == AVI_OPEN_OK && !info.recovered &&
        info.frameCount == static_cast<int>(count);
}

bool MjpegAviWriter::Refresh()
{
    if (!m_file)
        return false;
    bool ok = true;
    riffout::Out out(m_file);
    const uint32_t frames = static_cast<uint32_t>(m_frames.size());
    // The totals first: a crash before the index is whole leaves a file whose header counts
    // more frames than any index lists, and the reader walks the movi list then.
    out.PatchU32(m_avihFrames, frames);
    out.PatchU32(m_strhLength, frames);
    if (!out.ok())
        ok = Failed(out.error());
    if (fseeko(m_file, m_bytes, SEEK_SET) != 0)
        ok = Failed(errno);
    // The index in one write, its size known from the start.
    const std::vector<uint8_t> index = IndexBytes(m_frames.size());
    out.Bytes(index.data(), index.size());
    const int64_t end = out.Tell();
    out.PatchU32(m_movi + 4, static_cast<uint32_t>(m_bytes - m_movi - 8));
    if (end - m_riff - 8 > 0xFFFFFFFFll)  // a RIFF chunk cannot say more
        ok = Failed(EFBIG);
    out.PatchU32(m_riff + 4, static_cast<uint32_t>(end - m_riff - 8));
    // Each reason taken right after its call, before another can change errno.
    if (ok && !out.ok())
        ok = Failed(out.error());
    if (ok && std::fflush(m_file) != 0)
        ok = Failed(errno);
    if (ok && ftruncate(fileno(m_file), end) != 0)
        ok = Failed(errno);
    // Also what a power cut would take from the system's cache.
    if (ok && fdatasync(fileno(m_file)) != 0)
        ok = Failed(errno);
    if (!IsAtItsName()) {
        m_lostName = true;
        ok = false;
    }
    m_ok = m_ok && ok;
    m_indexWritten = true;
    m_lastRefresh = std::chrono::steady_clock::now();
    return ok;
}

bool MjpegAviWriter::IsAtItsName() const
{
    if (!m_file)
        return false;
    struct stat open { }, named { };
    if (::fstat(fileno(m_file), &open) != 0 || ::stat(m_path.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool MjpegAviWriter::AddRgbFrame(const uint8_t* rgb, int quality, double timestamp)
{
    if (!m_file)
        return false;
    if (!m_tj)
        m_tj = tjInitCompress();
    if (!m_tj)
        return false;
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const bool encoded = tjCompress2(static_cast<tjhandle>(m_tj), rgb, m_width, 0, m_height, TJPF_RGB, &buf,
                                     &size, TJSAMP_420, quality, 0) == 0;
    bool ok = encoded && AddJpegFrame(buf, size, timestamp);
    tjFree(buf);
    return ok;
}

bool MjpegAviWriter::AddJpegFrame(const uint8_t* jpeg, size_t size, double timestamp)
{
    if (!m_file || !m_ok || size > 0x7FFFFFF0u)
        return false;
    if (m_indexWritten) {
        // The frame takes the index's place; no stale index is left behind it.
        if (std::fflush(m_file) != 0 || ftruncate(fileno(m_file), m_bytes) != 0 ||
            fseeko(m_file, m_bytes, SEEK_SET) != 0) {
            m_ok = false;
            return Failed(errno);
        }
        m_indexWritten = false;
    }
    riffout::Out out(m_file);
    const int64_t pos = out.Begin("00dc");
    out.Bytes(jpeg, size);
    out.End(pos);
    const int64_t z = out.Begin("zqxn");
    uint64_t bits = 0;
    std::memcpy(&bits, &timestamp, sizeof bits);
    out.U64(bits);
    out.End(z);
    // To the system at once: a program that dies loses at most the frame it was writing.
    if (!out.ok())
        m_ok = Failed(out.error());
    else if (std::fflush(m_file) != 0)
        m_ok = Failed(errno);
    if (!m_ok)
        return false;
    m_frames.push_back({static_cast<uint32_t>(pos - m_moviCode), static_cast<uint32_t>(size)});
    m_bytes = out.Tell();
    if (std::chrono::steady_clock::now() - m_lastRefresh >= m_refreshInterval)
        return Refresh();
    return true;
}

bool MjpegAviWriter::Close()
{
    if (!m_file)
        return true;
    bool ok = m_ok;
    if (m_ok && !Refresh())
        ok = false;
    // A failed write (the last refresh's too) leaves bytes nobody meant: the file is made whole.
    if (!m_ok)
        MakeWhole();
    if (std::fclose(m_file) != 0)
        ok = false;
    m_file = nullptr;
    return ok;
}

}  // namespace avifixture
