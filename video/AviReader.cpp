#include "video/AviReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <turbojpeg.h>

static_assert(sizeof(off_t) == 8, "AVI files pass 4 GB: 64-bit file offsets are needed");

namespace {

uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const uint8_t* p) { return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32); }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
bool Is(const uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

// Position of the chunk after the one at `pos` with data size `size` (data padded to even).
int64_t Next(int64_t pos, uint32_t size) { return pos + 8 + static_cast<int64_t>(size) + (size & 1); }

// The super index is read as one block of this size, header included.
constexpr size_t kSuperIndexBlock = 16384;
constexpr uint32_t kMaxSuperIndexEntries = (kSuperIndexBlock - 32) / 16;  // 1022
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr size_t kFramesChecked = 10;

// The standard Huffman tables (luminance DC/AC, chrominance DC/AC) as one DHT
// segment. Motion-JPEG frames usually leave them out and expect the decoder to
// supply these.
constexpr size_t kDhtSize = 420;
// clang-format off
const uint8_t kStandardDht[kDhtSize] = {
    0xFF, 0xC4, 0x01, 0xA2,
    // luminance DC
    0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
    // luminance AC
    0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04, 0x00, 0x00,
    0x01, 0x7D, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13,
    0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1,
    0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19,
    0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43,
    0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,
    0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79,
    0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4,
    0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA,
    0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6,
    0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
    // chrominance DC
    0x01, 0x00, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
    // chrominance AC
    0x11, 0x00, 0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01,
    0x02, 0x77, 0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51,
    0x07, 0x61, 0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09,
    0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1,
    0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A,
    0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78,
    0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95,
    0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2,
    0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
    0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE2, 0xE3, 0xE4, 0xE5,
    0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};
// clang-format on

// Finds the start-of-scan marker of a JPEG in `data` and whether a DHT segment
// comes before it. Walks the marker segments from SOI; data that does not walk
// cleanly is searched byte by byte instead.
bool FindScanStart(const uint8_t* data, size_t size, size_t* sos, bool* hasDht)
{
    *hasDht = false;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
        size_t i = 2;
        while (i + 2 <= size && data[i] == 0xFF) {
            const uint8_t m = data[i + 1];
            if (m == 0xFF) {  // fill byte
                ++i;
                continue;
            }
            if (m == 0xDA) {
                *sos = i;
                return true;
            }
            if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
                i += 2;
                continue;
            }
            if (i + 4 > size)
                break;
            if (m == 0xC4)
                *hasDht = true;
            const size_t len = (static_cast<size_t>(data[i + 2]) << 8) | data[i + 3];
            if (len < 2)
                break;
            i += 2 + len;
        }
    }
    *hasDht = false;
    for (size_t j = 0; j + 1 < size; ++j) {
        if (data[j] != 0xFF)
            continue;
        if (data[j + 1] == 0xDA) {
            *sos = j;
            return true;
        }
        if (data[j + 1] == 0xC4)
            *hasDht = true;
    }
    return false;
}

}  // namespace

AviReader::AviReader() = default;

AviReader::~AviReader() { CloseAviFile(); }

bool AviReader::ReadAt(int64_t pos, void* dst, size_t n) const
{
    if (!m_source || pos < 0 || pos > m_fileSize || n > static_cast<uint64_t>(m_fileSize - pos))
        return false;
    // Into the caller's buffer: the timestamp scan reads on its own thread.
    return m_source->ReadInto(static_cast<uint64_t>(pos), dst, n);
}

bool AviReader::EnsureChunkBuffer(uint64_t n)
{
    if (n <= m_chunkBuffer.size())
        return true;
    if (n > SIZE_MAX / 2)
        return false;
    try {
        std::vector<uint8_t> bigger(static_cast<size_t>(n));
        m_chunkBuffer.swap(bigger);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

AviOpenResult AviReader::OpenAviFile(const std::string& path, AviFileInfo& info)
{
    m_hasIndex = false;
    CloseAviFile();

    if (!m_decoder) {
        m_decoder = tjInitDecompress();
        if (!m_decoder)
            return AVI_OPEN_NO_DECODER;
    }
    if (!m_file.Open(path))
        return AVI_OPEN_CANNOT_OPEN;
    return OpenOpenedSource(m_file, info);
}

AviOpenResult AviReader::OpenAviSource(ReadableSource& source, AviFileInfo& info)
{
    m_hasIndex = false;
    CloseAviFile();

    if (!m_decoder) {
        m_decoder = tjInitDecompress();
        if (!m_decoder)
            return AVI_OPEN_NO_DECODER;
    }
    return OpenOpenedSource(source, info);
}

AviOpenResult AviReader::OpenOpenedSource(ReadableSource& source, AviFileInfo& info)
{
    m_source = &source;
    m_fileSize = static_cast<int64_t>(std::min<uint64_t>(source.Size(), INT64_MAX));

    bool parsed = false;
    try {
        parsed = ParseRiffFile();
    } catch (const std::bad_alloc&) {
        parsed = false;
    }
    if (!parsed) {
        // Never leave a half-open file whose frame count outlives its index.
        CloseAviFile();
        return AVI_OPEN_BAD_HEADERS;
    }
    if (!Is(reinterpret_cast<const uint8_t*>(m_codec), "MJPG") &&
        !Is(reinterpret_cast<const uint8_t*>(m_codec), "mjpg")) {
        CloseAviFile();
        return AVI_OPEN_NOT_MJPG;
    }
    if (!m_hasIndex) {
        CloseAviFile();
        return AVI_OPEN_NO_INDEX;
    }

    m_info.width = m_width;
    m_info.height = m_height;
    m_info.frameCount = m_frameCount;
    m_info.framesPerSecond = m_frameRate;
    m_info.recovered = m_recovered;
    m_info.dibSize =
        static_cast<int>(kAviDibHeaderSize + static_cast<int64_t>((3 * m_width + 3) & ~3) * m_height);
    info = m_info;
    return AVI_OPEN_OK;
}

void AviReader::CloseAviFile()
{
    if (m_decoder) {
        tjDestroy(m_decoder);
        m_decoder = nullptr;
    }
    std::vector<uint8_t>().swap(m_chunkBuffer);
    m_index = AviFrameIndex();
    m_frameCount = 0;
    m_frameRate = 0.0f;
    m_width = m_height = 0;
    std::memset(m_codec, 0, sizeof m_codec);
    m_idx1Mode = true;
    m_recovered = false;
    m_info = AviFileInfo();
    m_source = nullptr;
    m_file.Close();
    m_fileSize = 0;
}

bool AviReader::ParseRiffFile()
{
    uint8_t h[12];
    if (m_fileSize < 12 || !ReadAt(0, h, 12) || !Is(h, "RIFF"))
        return false;
    return ParseAviHeaders(U32(h + 4));
}

bool AviReader::ParseAviHeaders(uint32_t riffSize)
{
    const int64_t riffEnd = std::min<int64_t>(8 + static_cast<int64_t>(riffSize), m_fileSize);
    uint8_t h[12];

    // LIST hdrl
    int64_t pos = 12;
    if (!ReadAt(pos, h, 12) || !Is(h, "LIST") || !Is(h + 8, "hdrl"))
        return false;
    const uint32_t hdrlSize = U32(h + 4);
    const int64_t hdrlEnd = pos + 8 + static_cast<int64_t>(hdrlSize);
    if (hdrlEnd > m_fileSize)
        return false;

    // avih: the main header
    pos += 12;
    uint8_t avih[56];
    if (pos + 8 + 56 > hdrlEnd || !ReadAt(pos, h, 8) || !Is(h, "avih") || U32(h + 4) < 56 ||
        !ReadAt(pos + 8, avih, 56))
        return false;
    const uint32_t microsecondsPerFrame = U32(avih + 0);
    m_hasIndex = (U32(avih + 12) & kAvifHasIndex) != 0;
    const uint32_t totalFrames = U32(avih + 16);
    m_width = I32(avih + 32);
    m_height = I32(avih + 36);
    // A zeroed header has no frame duration: no rate rather than a division by zero.
    m_frameRate = microsecondsPerFrame ? static_cast<float>(1000000.0 / microsecondsPerFrame) : 0.0f;
    if (m_width <= 0 || m_height <= 0 || m_width > kAviMaxDimension || m_height > kAviMaxDimension)
        return false;
    const int64_t dibSize = kAviDibHeaderSize + static_cast<int64_t>((3 * m_width + 3) & ~3) * m_height;
    if (dibSize > INT_MAX)
        return false;
    pos = Next(pos, U32(h + 4));

    // LIST strl of the first stream, starting with its strh (56 or 64 bytes, read by its own size)
    if (pos + 12 > hdrlEnd || !ReadAt(pos, h, 12) || !Is(h, "LIST") || !Is(h + 8, "strl"))
        return false;
    const int64_t strlEnd = pos + 8 + static_cast<int64_t>(U32(h + 4));
    if (strlEnd > hdrlEnd)
        return false;
    int64_t q = pos + 12;
    uint8_t strh[8];
    if (q + 16 > strlEnd || !ReadAt(q, h, 8) || !Is(h, "strh") || U32(h + 4) < 8 || !ReadAt(q + 8, strh, 8))
        return false;
    if (Is(strh, "vids"))
        std::memcpy(m_codec, strh + 4, 4);

    // The rest of the first stream's list: its super index, if any.
    m_idx1Mode = true;
    for (q = Next(q, U32(h + 4)); q + 8 <= strlEnd; q = Next(q, U32(h + 4))) {
        if (!ReadAt(q, h, 8))
            return false;
        if (Is(h, "indx") && m_idx1Mode) {
            if (!ReadSuperIndex(q, U32(h + 4)))
                return false;
            m_idx1Mode = false;
        }
    }

    // The rest of the header list: the OpenDML total frame count (only with a super index).
    int64_t dmlFrames = -1;
    for (int64_t p = strlEnd + (static_cast<uint64_t>(strlEnd - pos) & 1); p + 8 <= hdrlEnd;) {
        if (!ReadAt(p, h, 8))
            return false;
        const uint32_t size = U32(h + 4);
        if (Is(h, "LIST") && p + 12 <= hdrlEnd) {
            if (!ReadAt(p + 8, h + 8, 4))
                return false;
            if (Is(h + 8, "odml")) {
                const int64_t odmlEnd = std::min<int64_t>(p + 8 + size, hdrlEnd);
                uint8_t c[12];
                for (int64_t r = p + 12; r + 12 <= odmlEnd; r = Next(r, U32(c + 4))) {
                    if (!ReadAt(r, c, 12))
                        return false;
                    if (Is(c, "dmlh") && U32(c + 4) >= 4) {
                        dmlFrames = U32(c + 8);
                        break;
                    }
                }
            }
        }
        p = Next(p, size);
    }
    m_frameCount = static_cast<int>(std::min<uint32_t>(totalFrames, INT_MAX));
    if (!m_idx1Mode && dmlFrames >= 0)
        m_frameCount = static_cast<int>(std::min<int64_t>(dmlFrames, INT_MAX));

    // Up to LIST movi; whatever lies between (JUNK, LIST INFO) is stepped over. A take whose
    // program died has a RIFF size that is stale or 0: the file's end counts then.
    const int64_t limit = m_idx1Mode ? m_fileSize : riffEnd;
    int64_t p = hdrlEnd + (hdrlSize & 1);
    int64_t moviPos = -1;
    uint32_t moviSize = 0;
    while (p + 12 <= limit) {
        if (!ReadAt(p, h, 12))
            return false;
        if (Is(h, "LIST") && Is(h + 8, "movi")) {
            moviPos = p + 8;
            moviSize = U32(h + 4);
            break;
        }
        p = Next(p, U32(h + 4));
    }
    if (moviPos < 0)
        return false;

    if (m_idx1Mode)
        return ReadIdx1Index(moviPos, moviSize, limit);
    return ReadStdIndexes();
}

bool AviReader::ReadSuperIndex(int64_t pos, uint32_t size)
{
    const uint64_t chunkBytes = 8 + static_cast<uint64_t>(size);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunkBytes, kSuperIndexBlock));
    if (n < 32)
        return false;
    std::vector<uint8_t> block(n);
    if (!ReadAt(pos, block.data(), n))
        return false;
    const uint32_t entries = U32(block.data() + 12);
    // More entries than the block holds, or than the chunk holds, or none at all: refused.
    if (entries == 0 || entries > kMaxSuperIndexEntries || 32 + static_cast<size_t>(entries) * 16 > n)
        return false;
    m_index.segments.assign(entries, AviIndexSegment());
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = block.data() + 32 + 16 * i;
        AviIndexSegment& s = m_index.segments[i];
        s.segmentNumber = static_cast<int>(i);
        s.indexOffset = static_cast<int64_t>(std::min<uint64_t>(U64(e), INT64_MAX));
        s.frameCount = static_cast<int>(std::min<uint32_t>(U32(e + 12), INT_MAX));
    }
    m_index.segmentCount = static_cast<int>(entries);
    return true;
}

bool AviReader::ReadIdx1Index(int64_t moviPos, uint32_t moviSize, int64_t limit)
{
    // The idx1 chunk follows the movi list. When it is missing or cut short (the program that
    // wrote the take died), the frames are found in the movi list itself.
    int64_t p = moviSize >= 4 ? moviPos + static_cast<int64_t>(moviSize) + (moviSize & 1) : limit;
    uint8_t h[8];
    for (;;) {
        if (p + 8 > limit || !ReadAt(p, h, 8))
            return RecoverIndex(moviPos);
        if (Is(h, "idx1"))
            break;
        p = Next(p, U32(h + 4));
    }
    const uint64_t inFile = static_cast<uint64_t>(m_fileSize - (p + 8)) / 16;
    if (U32(h + 4) / 16 > inFile)
        return RecoverIndex(moviPos);
    const uint64_t listed = U32(h + 4) / 16;
    const int count = static_cast<int>(std::min<uint64_t>(listed, static_cast<uint64_t>(m_frameCount)));
    // An index that lists fewer frames than the header counts was written before the take's
    // last frames (the program died while bringing it up to date): the movi list may hold more.
    if (listed < static_cast<uint64_t>(m_frameCount)) {
        const int listedFrames = count;
        if (RecoverIndex(moviPos) && m_frameCount > listedFrames)
            return true;
        m_recovered = false;
        m_frameCount = listedFrames;
    }

    std::vector<uint8_t> entries(static_cast<size_t>(count) * 16);
    if (count > 0 && !ReadAt(p + 8, entries.data(), entries.size()))
        return false;
    std::vector<int64_t> positions(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        positions[static_cast<size_t>(k)] = moviPos + U32(entries.data() + 16 * static_cast<size_t>(k) + 8);
    UseFramePositions(std::move(positions), p);
    return true;
}

void AviReader::UseFramePositions(std::vector<int64_t> positions, int64_t indexOffset)
{
    AviIndexSegment s;
    s.segmentNumber = 0;
    s.frameCount = static_cast<int>(positions.size());
    s.indexOffset = indexOffset;
    s.firstFrame = 0;
    s.positions = std::move(positions);
    m_frameCount = s.frameCount;
    m_index.segments.assign(1, std::move(s));
    m_index.segmentCount = 1;
}

namespace {

// A chunk id of four letters, digits or spaces; anything else is not a chunk (garbage, zeros
// the file system left after a power cut).
bool IsChunkId(const uint8_t* id)
{
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = id[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '))
            return false;
    }
    return true;
}

// A frame of the first stream, compressed or not.
bool IsFrameChunk(const uint8_t* id) { return Is(id, "00dc") || Is(id, "00db"); }

}  // namespace

bool AviReader::RecoverIndex(int64_t moviPos)
{
    m_index = AviFrameIndex();
    std::vector<int64_t> positions;
    int64_t p = moviPos + 4;
    uint8_t h[12];
    while (p + 8 <= m_fileSize && positions.size() < static_cast<size_t>(INT_MAX)) {
        if (!ReadAt(p, h, 8) || !IsChunkId(h) || Is(h, "idx1"))
            break;
        const uint32_t size = U32(h + 4);
        // A record list holds chunks of one moment: its chunks are walked.
        if (Is(h, "LIST") && size >= 4 && p + 12 <= m_fileSize && ReadAt(p + 8, h + 8, 4) && Is(h + 8, "rec ")) {
            p += 12;
            continue;
        }
        // A chunk cut short at the end of the file is dropped.
        if (size > static_cast<uint64_t>(m_fileSize - (p + 8)))
            break;
        if (IsFrameChunk(h))
            positions.push_back(p);
        p = Next(p, size);
    }
    // The takes carry each frame's time in the chunk after it: the last frame, whose time chunk
    // the cut took, is dropped too, so that every frame kept has its time.
    if (positions.size() > 1) {
        double t = 0;
        if (ReadFrameTimestamp(positions.front(), &t) && !ReadFrameTimestamp(positions.back(), &t))
            positions.pop_back();
    }
    if (positions.empty())
        return false;
    m_recovered = true;
    UseFramePositions(std::move(positions), -1);
    return true;
}

bool AviReader::ReadStdIndexes()
{
    // Every frame is a chunk with an 8-byte header inside the file: a super index that lists
    // one standard index again and again cannot make more frames than that.
    int64_t remaining = std::min<int64_t>(m_frameCount, m_fileSize / 8);
    int firstFrame = 0;
    std::vector<AviIndexSegment> kept;
    for (AviIndexSegment& s : m_index.segments) {
        if (remaining <= 0)
            break;
        uint8_t h[32];
        if (s.indexOffset > m_fileSize - 32 || !ReadAt(s.indexOffset, h, 32))
            return false;
        const uint32_t size = U32(h + 4);
        const int64_t base = static_cast<int64_t>(std::min<uint64_t>(U64(h + 20), INT64_MAX));
        uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(s.frameCount), U32(h + 12));
        n = std::min<uint64_t>(n, size >= 24 ? (size - 24) / 8 : 0);
        n = std::min<uint64_t>(n, static_cast<uint64_t>(m_fileSize - (s.indexOffset + 32)) / 8);
        const bool shortSegment = n < static_cast<uint64_t>(s.frameCount);
        n = std::min<uint64_t>(n, static_cast<uint64_t>(remaining));

        std::vector<uint8_t> entries(static_cast<size_t>(n) * 8);
        if (n > 0 && !ReadAt(s.indexOffset + 32, entries.data(), entries.size()))
            return false;
        s.positions.resize(static_cast<size_t>(n));
        for (size_t k = 0; k < n; ++k) {
            const uint64_t offset = U32(entries.data() + 8 * k);
            // The entries point at the frame data; the reader wants the chunk header.
            s.positions[k] = base > INT64_MAX - static_cast<int64_t>(offset)
                ? -1
                : base + static_cast<int64_t>(offset) - 8;
        }
        s.frameCount = static_cast<int>(n);
        s.firstFrame = firstFrame;
        firstFrame += s.frameCount;
        remaining -= s.frameCount;
        if (s.frameCount > 0)
            kept.push_back(std::move(s));
        // Frames after a segment that lists fewer than it claims cannot be numbered.
        if (shortSegment)
            break;
    }
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i].segmentNumber = static_cast<int>(i);
    m_index.segments = std::move(kept);
    m_index.segmentCount = static_cast<int>(m_index.segments.size());
    m_frameCount = firstFrame;
    return true;
}

const AviIndexSegment* AviReader::SegmentOf(int frame) const
{
    const auto& segs = m_index.segments;
    if (segs.empty())
        return nullptr;
    auto it = std::upper_bound(segs.begin(), segs.end(), frame,
                               [](int f, const AviIndexSegment& s) { return f < s.firstFrame; });
    if (it == segs.begin())
        return nullptr;
    return &*(it - 1);
}

int64_t AviReader::FramePosition(int frame) const
{
    const AviIndexSegment* s = SegmentOf(frame);
    if (!s)
        return -1;
    const int k = frame - s->firstFrame;
    if (k < 0 || static_cast<size_t>(k) >= s->positions.size())
        return -1;
    return s->positions[static_cast<size_t>(k)];
}

AviDecodeResult AviReader::ReadFrameJpeg(int frame, const uint8_t** jpeg, size_t* jpegSize)
{
    *jpeg = nullptr;
    *jpegSize = 0;
    if (!IsOpen())
        return AVI_DECODE_NOT_OPEN;
    if (frame < 0 || frame >= m_frameCount)
        return AVI_DECODE_BAD_FRAME_NUMBER;

    const int64_t pos = FramePosition(frame);
    Chunk chunk;
    if (!ReadChunk(pos, chunk))
        return AVI_DECODE_FAILED;
    const uint32_t size = chunk.size;
    if (!EnsureChunkBuffer(static_cast<uint64_t>(size) + kDhtSize))
        return AVI_DECODE_FAILED;
    // The frame is read in after room for the tables, so inserting them moves
    // only the few header bytes before the scan, not the scan data.
    uint8_t* data = m_chunkBuffer.data() + kDhtSize;
    if (!ReadAt(pos + 8, data, size))
        return AVI_DECODE_FAILED;

    size_t sos = 0;
    bool hasDht = false;
    if (!FindScanStart(data, size, &sos, &hasDht))
        return AVI_DECODE_OK;
    size_t length = size;
    if (!hasDht) {
        std::memmove(m_chunkBuffer.data(), data, sos);
        data = m_chunkBuffer.data();
        std::memcpy(data + sos, kStandardDht, kDhtSize);
        length += kDhtSize;
    }

    if (!m_decoder)
        m_decoder = tjInitDecompress();
    if (!m_decoder)
        return AVI_DECODE_FAILED;
    tjhandle tj = static_cast<tjhandle>(m_decoder);
    int w = 0, hgt = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(length), &w, &hgt, &subsamp, &colorspace) !=
        0) {
        ResetDecoder();
        return AVI_DECODE_BAD_PARAMETERS;
    }
    // The pixel area is sized from the AVI header; a frame of another size would overrun it.
    if (w != m_width || hgt != m_height)
        return AVI_DECODE_BAD_PARAMETERS;
    *jpeg = data;
    *jpegSize = length;
    return AVI_DECODE_OK;
}

AviDecodeResult AviReader::Decompress(const uint8_t* jpeg, size_t jpegSize, uint8_t* pixels, int pitch,
                                      int pixelFormat, int flags)
{
    tjhandle tj = static_cast<tjhandle>(m_decoder);
    if (tjDecompress2(tj, jpeg, static_cast<unsigned long>(jpegSize), pixels, m_width, pitch, m_height,
                      pixelFormat, flags) != 0) {
        // A warning (e.g. damaged entropy data) still leaves a whole picture.
        if (tjGetErrorCode(tj) != TJERR_WARNING) {
            ResetDecoder();
            return AVI_DECODE_FAILED;
        }
    }
    return AVI_DECODE_OK;
}

AviDecodeResult AviReader::DecodeAviFrame(int frame, uint8_t* bitmap)
{
    if (IsOpen() && !bitmap)
        return AVI_DECODE_NO_OUTPUT;
    const uint8_t* jpeg = nullptr;
    size_t jpegSize = 0;
    const AviDecodeResult read = ReadFrameJpeg(frame, &jpeg, &jpegSize);
    if (read != AVI_DECODE_OK || !jpeg)
        return read;

    std::memset(bitmap, 0, kAviDibHeaderSize);
    PutU32(bitmap + 0, kAviDibHeaderSize);
    PutU32(bitmap + 4, static_cast<uint32_t>(m_width));
    PutU32(bitmap + 8, static_cast<uint32_t>(m_height));
    PutU16(bitmap + 12, 1);
    PutU16(bitmap + 14, 24);
    const int pitch = (3 * m_width + 3) & ~3;
    return Decompress(jpeg, jpegSize, bitmap + kAviDibHeaderSize, pitch, TJPF_BGR, TJFLAG_BOTTOMUP);
}

AviDecodeResult AviReader::DecodeAviFrameRgb32(int frame, uint8_t* pixels, int pitch)
{
    if (IsOpen() && (!pixels || pitch < 4 * m_width))
        return AVI_DECODE_NO_OUTPUT;
    const uint8_t* jpeg = nullptr;
    size_t jpegSize = 0;
    const AviDecodeResult read = ReadFrameJpeg(frame, &jpeg, &jpegSize);
    if (read != AVI_DECODE_OK || !jpeg)
        return read;
    return Decompress(jpeg, jpegSize, pixels, pitch, TJPF_BGRX, 0);
}

void AviReader::ResetDecoder()
{
    // After an error libjpeg-turbo's decompressor is left mid-header and
    // misreads the next frame; a fresh one is cheap next to a decode.
    if (m_decoder)
        tjDestroy(m_decoder);
    m_decoder = tjInitDecompress();
}

bool AviReader::ReadChunk(int64_t pos, Chunk& chunk) const
{
    uint8_t h[8];
    if (pos < 0 || !ReadAt(pos, h, 8))
        return false;
    std::memcpy(chunk.id, h, 4);
    chunk.size = U32(h + 4);
    if (chunk.size > static_cast<uint64_t>(m_fileSize - (pos + 8)))
        return false;
    chunk.next = Next(pos, chunk.size);
    return true;
}

bool AviReader::ReadFrameTimestamp(int64_t framePos, double* value) const
{
    Chunk frame;
    uint8_t c[16];
    // Two reads whatever the frame's size: the frame's header, then the zqxn
    // header with the double. A chunk shorter than a double has no timestamp.
    if (!ReadChunk(framePos, frame) || !ReadAt(frame.next, c, 16) || !Is(c, "zqxn") || U32(c + 4) < 8 ||
        U32(c + 4) > static_cast<uint64_t>(m_fileSize - (frame.next + 8)))
        return false;
    const uint64_t bits = U64(c + 8);
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

AviScanResult AviReader::CheckFrameTimestampChunks()
{
    if (!IsOpen())
        return AVI_SCAN_NOT_OPEN;
    if (m_index.segments.empty())
        return AVI_SCAN_OK;
    const AviIndexSegment& first = m_index.segments.front();
    const size_t n = std::min(kFramesChecked, first.positions.size());
    for (size_t k = 0; k < n; ++k) {
        double t = 0;
        if (!ReadFrameTimestamp(first.positions[k], &t))
            return AVI_SCAN_NO_TIMESTAMP;
    }
    return AVI_SCAN_OK;
}

AviScanResult AviReader::ReadFrameTimestamps(double* times)
{
    m_scanCancel.store(false);
    return ScanFrameTimestamps(times);
}

AviScanResult AviReader::ScanFrameTimestamps(double* times)
{
    m_scanProgress.store(0.0);
    if (!IsOpen())
        return AVI_SCAN_NOT_OPEN;
    const double step = m_frameCount > 0 ? 100.0 / m_frameCount : 0.0;
    int stored = 0;
    for (const AviIndexSegment& s : m_index.segments) {
        for (int64_t pos : s.positions) {
            if (stored >= m_frameCount)
                return AVI_SCAN_OK;
            double t = 0;
            if (!ReadFrameTimestamp(pos, &t))
                return AVI_SCAN_NO_TIMESTAMP;
            times[stored++] = t;
            m_scanProgress.store(step * stored);
            if (m_scanCancel.load())
                return AVI_SCAN_CANCELLED;
        }
    }
    return AVI_SCAN_OK;
}

AviReader& TheAviReader()
{
    static AviReader reader;
    return reader;
}

AviOpenResult OpenAviFile(const std::string& path, AviFileInfo& info)
{
    return TheAviReader().OpenAviFile(path, info);
}
void CloseAviFile() { TheAviReader().CloseAviFile(); }
AviDecodeResult DecodeAviFrame(int frame, uint8_t* bitmap)
{
    return TheAviReader().DecodeAviFrame(frame, bitmap);
}
AviDecodeResult DecodeAviFrameRgb32(int frame, uint8_t* pixels, int pitch)
{
    return TheAviReader().DecodeAviFrameRgb32(frame, pixels, pitch);
}
AviScanResult CheckFrameTimestampChunks() { return TheAviReader().CheckFrameTimestampChunks(); }
AviScanResult ReadFrameTimestamps(double* times) { return TheAviReader().ReadFrameTimestamps(times); }
void SetScanCancel(bool cancel) { TheAviReader().SetScanCancel(cancel); }
double GetScanProgress() { return TheAviReader().GetScanProgress(); }
