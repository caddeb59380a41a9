#pragma once
// Records a motion-JPEG AVI frame by frame, as the tracking filter writes it while a recording
// runs: RIFF "AVI " 1.0 with one video stream, a "zqxn" chunk holding the frame's timestamp
// (little-endian double) after every "00dc" frame, and an idx1 index written at Close, when
// the header totals are patched too. The file grows in place (a recording is not replaced
// atomically: what was written before a crash stays readable up to the last frame).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace avifixture {

class MjpegAviWriter {
public:
    MjpegAviWriter() = default;
    ~MjpegAviWriter();  // closes a file still open
    MjpegAviWriter(const MjpegAviWriter&) = delete;
    MjpegAviWriter& operator=(const MjpegAviWriter&) = delete;

    // Creates (empties) the file and writes the headers; false when it cannot be created.
    [[nodiscard]] bool Open(const std::string& path, int width, int height, uint32_t microsecondsPerFrame);
    // One frame from RGB24 rows (top row first), encoded as baseline JPEG at quality 1..100.
    [[nodiscard]] bool AddRgbFrame(const uint8_t* rgb, int quality, double timestamp);
    // One frame that is already a JPEG.
    [[nodiscard]] bool AddJpegFrame(const uint8_t* jpeg, size_t size, double timestamp);
    // Writes the index and the totals and closes; false when any write failed.
    bool Close();

    bool IsOpen() const { return m_file != nullptr; }
    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    // Bytes in the file so far (the index not counted until Close).
    int64_t BytesWritten() const { return m_bytes; }
    // Bytes the next frame of that JPEG size would add, index entry included.
    static int64_t FrameCost(size_t jpegSize) { return 8 + ((jpegSize + 1) & ~size_t(1)) + 16 + 16; }

private:
    struct Entry {
        uint32_t offset;  // from the "movi" code
        uint32_t size;
    };
    FILE* m_file = nullptr;
    bool m_ok = true;
    int m_width = 0;
    int m_height = 0;
    int64_t m_bytes = 0;
    int64_t m_riff = 0, m_avihFrames = 0, m_strhLength = 0, m_movi = 0, m_moviCode = 0;
    std::vector<Entry> m_frames;
    void* m_tj = nullptr;
    std::vector<uint8_t> m_jpeg;
};

}  // namespace avifixture
