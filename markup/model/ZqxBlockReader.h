#pragma once
// Forward reading of a .zqx file's data blocks through one buffer, and the one block
// walk that every reader of the data blocks uses, with the size checks that keep a
// damaged file from sending it past the end of the file or backwards. The bytes come
// from a readable source: the file (pread) in the program, memory in the tests.

#include "markup/model/Marker.h"
#include "markup/model/ZqxFormat.h"
#include "platform/ReadableSource.h"

#include <cstdint>
#include <memory>
#include <string>

class ZqxBlockReader {
public:
    ZqxBlockReader() = default;
    ~ZqxBlockReader();
    ZqxBlockReader(const ZqxBlockReader&) = delete;
    ZqxBlockReader& operator=(const ZqxBlockReader&) = delete;

    // The reading buffer in bytes: readBufferMB MiB, lowered to the file length, at least 1 MiB.
    static size_t BufferSize(int readBufferMB, int64_t fileLength);

    // Opens path for reading; false when it cannot be opened.
    [[nodiscard]] bool Open(const std::string& path);
    // Reads from source instead, which must outlive the reading (until Close or the next Open).
    void Open(ReadableSource& source);
    // Places the reading position at start. The buffer holds at most bufferSize bytes, and no
    // more than a cache-sized slice or the bytes left in the file: the walk then reads each
    // slice while it is still in the cache, and a small file never pays for a large buffer.
    // It is never zero-filled and is kept for the next walk (of this reader or another one
    // on the same thread).
    [[nodiscard]] bool Start(int64_t start, size_t bufferSize);
    [[nodiscard]] bool Open(const std::string& path, int64_t start, size_t bufferSize)
    {
        return Open(path) && Start(start, bufferSize);
    }
    // Reads exactly n bytes at pos, outside the buffer; false when the file ends before them.
    [[nodiscard]] bool ReadAt(int64_t pos, void* dst, size_t n) const;
    void Close();
    bool IsOpen() const { return m_source != nullptr; }
    // Length of the open file, -1 when unknown.
    int64_t FileLength() const { return m_fileLength; }

    // The next n bytes (n at most the buffer size) and moves past them; null when the
    // file ends before them or cannot be read. Valid until the next call.
    [[gnu::always_inline]] const uint8_t* Next(size_t n)
    {
        if (m_pos + static_cast<int64_t>(n) <= m_bufStart + static_cast<int64_t>(m_bufLen)) [[likely]] {
            const uint8_t* p = m_buf.get() + (m_pos - m_bufStart);
            m_pos += static_cast<int64_t>(n);
            return p;
        }
        return Refill(n);
    }
    // File position of the next byte.
    int64_t Position() const { return m_pos; }
    // Bytes of the buffer the current walk reads into (0 before Start).
    size_t SliceSize() const { return m_bufSize; }

    // The most one read fills: about what stays in a core's cache until the walk reads it.
    static constexpr size_t kSliceSize = size_t {512} << 10;

private:
    // The largest request the walk makes (a block header and 512 words) fits any slice.
    static constexpr size_t kMinSlice = 4096;

    const uint8_t* Refill(size_t n);
    void ReleaseBuffer();

    FileSource m_file;
    ReadableSource* m_source = nullptr;  // m_file or the caller's source
    int64_t m_fileLength = -1;
    std::unique_ptr<uint8_t[]> m_buf;
    size_t m_bufCapacity = 0;  // bytes allocated
    size_t m_bufSize = 0;  // bytes one read may fill
    int64_t m_bufStart = 0;
    size_t m_bufLen = 0;
    int64_t m_pos = 0;
};

// One data block as the walk hands it out.
struct ZqxBlock {
    ZqxDataBlockHeader header;
    int64_t timestamp = 0;
    int64_t start = 0;  // offset of the block header, counted from the data start
    int64_t end = 0;  // offset after the block's words, counted from the data start
    int32_t words = 0;  // 16-bit words after the header
    const uint8_t* data = nullptr;  // words x 2 bytes, little-endian; valid until the next block

    int16_t Word(int32_t i) const { return zqx::GetI16(data + 2 * static_cast<size_t>(i)); }
};

enum class ZqxWalkStatus {
    Block,  // a block was read
    End,  // the end was reached (fewer than 16 bytes left, or a read failed)
    InvalidData,  // negative waveforms, channel, unit or words per waveform
    InvalidBufferSize,  // more than 512 words, or words beyond the end
    ZeroBytes,  // sixteen zero bytes where a block header should be: no block
};

class ZqxBlockWalk {
public:
    // Walks the blocks from dataStart up to the file position limit (the file length,
    // or where an earlier walk of the same file stopped).
    ZqxBlockWalk(ZqxBlockReader& reader, int64_t dataStart, int64_t limit)
        : m_reader(reader),
          m_dataStart(dataStart),
          m_span(limit - dataStart)
    {
    }

    [[nodiscard, gnu::always_inline]] ZqxWalkStatus Next(ZqxBlock& block);

    // Bytes walked so far, counted from the data start.
    int64_t Walked() const { return m_walked; }
    // Offset (from the data start) of the block where an error stopped the walk.
    int64_t ErrorBlockStart() const { return m_errorBlockStart; }
    // The message of the error that stopped the walk ("" after End).
    const std::string& ErrorMessage() const { return m_error; }
    // After End: the file ended (or could not be read) inside the block starting at this offset
    // from the data start; -1 when the walk reached the end at a block boundary.
    int64_t CutBlockStart() const { return m_failed ? -1 : m_errorBlockStart; }

private:
    static bool IsZeroHeader(const uint8_t* p)
    {
        for (size_t i = 0; i < zqx::kBlockHeaderSize; ++i)
            if (p[i] != 0)
                return false;
        return true;
    }
    [[gnu::cold, gnu::noinline]] ZqxWalkStatus Fail(const ZqxBlock& block, ZqxWalkStatus status,
                                                    int32_t words);

    ZqxBlockReader& m_reader;
    int64_t m_dataStart;
    int64_t m_span;
    int64_t m_walked = 0;
    int64_t m_errorBlockStart = -1;
    bool m_failed = false;
    std::string m_error;
};

inline ZqxWalkStatus ZqxBlockWalk::Next(ZqxBlock& block)
{
    if (m_failed) [[unlikely]]
        return ZqxWalkStatus::End;
    // A tail shorter than a block header ends the walk.
    if (m_span - m_walked < static_cast<int64_t>(zqx::kBlockHeaderSize)) [[unlikely]] {
        if (m_span > m_walked)
            m_errorBlockStart = m_walked;
        return ZqxWalkStatus::End;
    }
    const uint8_t* p = m_reader.Next(zqx::kBlockHeaderSize);
    if (!p) [[unlikely]] {
        m_errorBlockStart = m_walked;
        return ZqxWalkStatus::End;
    }
    block.start = m_walked;
    m_walked += static_cast<int64_t>(zqx::kBlockHeaderSize);
    ZqxDataBlockHeader& h = block.header;
    h.Parse(p);
    block.timestamp = h.Timestamp();
    block.words = 0;
    block.data = nullptr;

    // Sixteen zero bytes (type 0, time 0, channel 0, no words) are no block a recording writes:
    // they are where a write never landed, or the gigabytes of a sparse file, and walking on
    // through them, sixteen bytes at a time, would only read zeros.
    if (h.type == 0 && IsZeroHeader(p)) [[unlikely]]
        return Fail(block, ZqxWalkStatus::ZeroBytes, 0);

    // A negative words-per-waveform would make the word count negative and walk backwards; a
    // time beyond what a 40-bit timestamp holds is damage too.
    if (h.waveforms < 0 || h.channel < 0 || (zqx::IsSpikeBlock(h.type) && h.unit < 0) ||
        (h.waveforms > 0 && h.wordsPerWaveform < 0) || block.timestamp > kMaxTimestampTicks) [[unlikely]] {
        return Fail(block, ZqxWalkStatus::InvalidData, 0);
    }
    if (h.waveforms > 0) {
        const int32_t words = static_cast<int32_t>(h.waveforms) * static_cast<int32_t>(h.wordsPerWaveform);
        if (words > zqx::kMaxBlockWords || m_walked + 2 * static_cast<int64_t>(words) > m_span) [[unlikely]] {
            return Fail(block, ZqxWalkStatus::InvalidBufferSize, words);
        }
        if (words > 0) {
            const uint8_t* d = m_reader.Next(2 * static_cast<size_t>(words));
            if (!d) [[unlikely]] {
                m_errorBlockStart = block.start;
                return ZqxWalkStatus::End;
            }
            block.data = d;
            block.words = words;
            m_walked += 2 * static_cast<int64_t>(words);
        }
    }
    block.end = m_walked;
    return ZqxWalkStatus::Block;
}

// Scan messages; every one ends the walk. Positions are printed as 64-bit numbers.
namespace zqx {
std::string FormatInvalidData(int64_t position);
std::string FormatInvalidBufferSize(int32_t words, int64_t position);
// Zero bytes at position, an offset of the whole file.
std::string FormatZeroBytes(int64_t position);
std::string FormatInvalidChannel(int channel, int64_t position);
std::string FormatInvalidUnit(int unit, int64_t position);
std::string FormatInvalidEventChannel(int channel, int64_t position);
std::string FormatInvalidAnalogChannel(int channel, int64_t position);
}  // namespace zqx
