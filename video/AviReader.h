#pragma once
// Reader of the motion-JPEG AVI files the tracking filter records: frame index
// (idx1 or OpenDML), decoding of any frame into a 24-bit bottom-up DIB, and the
// per-frame "zqxn" timestamp chunks.
//
// Every call answers with a result code and never throws, shows or exits.
// Everything read from the file is checked against the file size first.
// The bytes come from a readable source: the file (pread) when opened by path,
// any source (memory in the tests) through OpenAviSource.

#include "video/io/FileSource.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Filled by OpenAviFile.
struct AviFileInfo {
    int width = 0;
    int height = 0;
    int frameCount = 0;
    float framesPerSecond = 0.0f;  // 0 when the header gives no frame duration
    int dibSize = 0;  // 40 + ((3 * width + 3) & ~3) * height
    // The index was missing or cut short (a take whose program died): the frames are the whole
    // chunks found in the movi list, up to where the file ends or is damaged.
    bool recovered = false;
};

// One standard index (or the whole idx1 index): file positions of the 8-byte
// headers of its frame chunks.
struct AviIndexSegment {
    int segmentNumber = 0;
    int frameCount = 0;
    int64_t indexOffset = 0;
    int firstFrame = 0;
    std::vector<int64_t> positions;
};

struct AviFrameIndex {
    int segmentCount = 0;
    std::vector<AviIndexSegment> segments;
};

// Result codes of OpenAviFile.
enum AviOpenResult : int {
    AVI_OPEN_OK = 0,
    AVI_OPEN_NO_DECODER = 1,
    AVI_OPEN_CANNOT_OPEN = 2,
    AVI_OPEN_NOT_MJPG = 3,
    AVI_OPEN_NO_INDEX = 4,
    AVI_OPEN_BAD_HEADERS = 5,
};

// Result codes of DecodeAviFrame.
enum AviDecodeResult : int {
    AVI_DECODE_OK = 0,
    AVI_DECODE_NOT_OPEN = 1,
    AVI_DECODE_NO_OUTPUT = 2,
    AVI_DECODE_BAD_FRAME_NUMBER = 3,
    AVI_DECODE_BAD_PARAMETERS = 4,
    AVI_DECODE_FAILED = 5,
};

// Result codes of CheckFrameTimestampChunks and ReadFrameTimestamps.
enum AviScanResult : int {
    AVI_SCAN_OK = 0,
    AVI_SCAN_NOT_OPEN = 1,
    AVI_SCAN_NO_TIMESTAMP = 2,
    AVI_SCAN_CANCELLED = 3,
};

// Size of the DIB header written before the pixels.
constexpr int kAviDibHeaderSize = 40;
// Widths and heights beyond this are refused at open.
constexpr int kAviMaxDimension = 65535;

class AviReader {
public:
    AviReader();
    ~AviReader();
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;

    // 0 success; 1 JPEG decoder not initialised; 2 file not opened; 3 codec not
    // "MJPG"/"mjpg"; 4 no index flag in the main header; 5 headers or index unusable
    // (the file is closed again then).
    [[nodiscard]] AviOpenResult OpenAviFile(const std::string& path, AviFileInfo& info);
    // The same over any source, which must outlive the reading (until CloseAviFile or the
    // next open); 2 is not answered here.
    [[nodiscard]] AviOpenResult OpenAviSource(ReadableSource& source, AviFileInfo& info);
    void CloseAviFile();

    // Decodes frame `frame` into `bitmap`, which must hold the open file's DIB
    // size: a 40-byte BITMAPINFOHEADER, then BGR rows padded to 4 bytes, bottom
    // row first. A chunk without a start-of-scan marker leaves the bitmap as it
    // was and answers 0.
    [[nodiscard]] AviDecodeResult DecodeAviFrame(int frame, uint8_t* bitmap);
    // The same frame as 32-bit pixels in the byte order B, G, R, unused (a QImage of
    // Format_RGB32 on a little-endian machine), top row first, rows `pitch` bytes apart
    // (at least 4 * width): what a view paints without converting or flipping it.
    [[nodiscard]] AviDecodeResult DecodeAviFrameRgb32(int frame, uint8_t* pixels, int pitch);

    // 0 when each of the first (up to 10) frames is followed by a zqxn chunk.
    [[nodiscard]] AviScanResult CheckFrameTimestampChunks();

    // Reads the timestamp of every frame into `times` (frame count doubles).
    // Meant for a worker thread; no other call may run meanwhile except
    // SetScanCancel and GetScanProgress.
    [[nodiscard]] AviScanResult ReadFrameTimestamps(double* times);
    void SetScanCancel(bool cancel) { m_scanCancel.store(cancel); }
    double GetScanProgress() const { return m_scanProgress.load(); }

    bool IsOpen() const { return m_source != nullptr; }
    int FrameCount() const { return m_frameCount; }
    const AviFileInfo& Info() const { return m_info; }
    const AviFrameIndex& FrameIndex() const { return m_index; }

    // The scan without resetting the cancel flag first (the scan thread resets
    // it before it starts, so an early cancel is not lost).
    [[nodiscard]] AviScanResult ScanFrameTimestamps(double* times);

private:
    AviOpenResult OpenOpenedSource(ReadableSource& source, AviFileInfo& info);
    bool ReadAt(int64_t pos, void* dst, size_t n) const;
    bool ParseRiffFile();
    bool ParseAviHeaders(uint32_t riffSize);
    bool ReadSuperIndex(int64_t pos, uint32_t size);
    bool ReadIdx1Index(int64_t moviPos, uint32_t moviSize, int64_t limit);
    // Finds the frames by walking the chunks of the movi list at `moviPos` (its "movi" code);
    // false when no whole frame is there.
    bool RecoverIndex(int64_t moviPos);
    void UseFramePositions(std::vector<int64_t> positions, int64_t indexOffset);
    bool ReadStdIndexes();
    bool EnsureChunkBuffer(uint64_t n);
    void ResetDecoder();
    // The frame's JPEG bytes with the standard tables in place and its size checked; none (and
    // 0) for a chunk without a start of scan.
    AviDecodeResult ReadFrameJpeg(int frame, const uint8_t** jpeg, size_t* jpegSize);
    AviDecodeResult Decompress(const uint8_t* jpeg, size_t jpegSize, uint8_t* pixels, int pitch,
                               int pixelFormat, int flags);
    const AviIndexSegment* SegmentOf(int frame) const;
    int64_t FramePosition(int frame) const;
    struct Chunk {
        uint8_t id[4] = {0, 0, 0, 0};
        uint32_t size = 0;
        int64_t next = -1;  // the chunk after it, past the pad byte
    };
    // Reads the chunk header at `pos`; false when the header or the data it
    // claims lies beyond the end of the file.
    bool ReadChunk(int64_t pos, Chunk& chunk) const;
    // The timestamp in the zqxn chunk right after the frame chunk at `framePos`;
    // false when that chunk is missing, shorter than a double or cut off.
    bool ReadFrameTimestamp(int64_t framePos, double* value) const;

    FileSource m_file;
    ReadableSource* m_source = nullptr;  // m_file or the caller's source
    int64_t m_fileSize = 0;
    AviFrameIndex m_index;
    int m_frameCount = 0;
    float m_frameRate = 0.0f;
    int m_width = 0;
    int m_height = 0;
    char m_codec[4] = {0, 0, 0, 0};
    bool m_hasIndex = false;
    bool m_idx1Mode = true;
    bool m_recovered = false;
    AviFileInfo m_info;
    std::vector<uint8_t> m_chunkBuffer;
    void* m_decoder = nullptr;  // tjhandle
    std::atomic<bool> m_scanCancel {false};
    std::atomic<double> m_scanProgress {0.0};
};

// The process-wide reader behind the free functions below.
AviReader& TheAviReader();

[[nodiscard]] AviOpenResult OpenAviFile(const std::string& path, AviFileInfo& info);
void CloseAviFile();
[[nodiscard]] AviDecodeResult DecodeAviFrame(int frame, uint8_t* bitmap);
[[nodiscard]] AviDecodeResult DecodeAviFrameRgb32(int frame, uint8_t* pixels, int pitch);
[[nodiscard]] AviScanResult CheckFrameTimestampChunks();
[[nodiscard]] AviScanResult ReadFrameTimestamps(double* times);
void SetScanCancel(bool cancel);
double GetScanProgress();
