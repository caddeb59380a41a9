#include "video/writer/MjpegAviWriter.h"

#include "video/writer/RiffOut.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

namespace avifixture {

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

bool MjpegAviWriter::Refresh()
{
    // Also after a failed frame write: the index then goes over what the failed write left.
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
    std::vector<uint8_t> index(8 + 16 * m_frames.size());
    auto put = [&index](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            index[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(index.data(), "idx1", 4);
    put(4, static_cast<uint32_t>(16 * m_frames.size()));
    for (size_t k = 0; k < m_frames.size(); ++k) {
        std::memcpy(index.data() + 8 + 16 * k, "00dc", 4);
        put(8 + 16 * k + 4, 0x10);  // key frame
        put(8 + 16 * k + 8, m_frames[k].offset);
        put(8 + 16 * k + 12, m_frames[k].size);
    }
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
    if (!Refresh())
        ok = false;
    if (std::fclose(m_file) != 0)
        ok = false;
    m_file = nullptr;
    return ok;
}

}  // namespace avifixture
