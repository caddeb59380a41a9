#pragma once
// Records a motion-JPEG AVI frame by frame, as the tracking filter writes it while a recording
// runs: RIFF "AVI " 1.0 with one video stream, a "zqxn" chunk holding the frame's timestamp
// (little-endian double) after every "00dc" frame, and an idx1 index after the movi list.
// The file grows in place and is kept readable while it grows, whatever moment the program
// dies: every frame goes to the system at once, and every refresh interval (and at Close) the
// index is written after the frames and the header totals and sizes brought up to date, so the
// file is then a whole AVI file. The next frame takes the index's place again; frames after the
// last refresh are found by a reader that walks the movi list.
//
// After a failed write Close makes the file whole up to its last whole frame: trailing frames are
// dropped until the index fits in the room the file already has, the sizes are set by writes
// within it, and the file is read back. Only when that fails is the file left cut (a reader then
// takes it as a recovered take), with the reason in CutReason().
#include <chrono>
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
    // The same on a file the caller has just made (say exclusively) at `path`; the writer owns
    // the descriptor from here on, also when it returns false.
    [[nodiscard]] bool Open(int fd, const std::string& path, int width, int height, uint32_t microsecondsPerFrame);
    // One frame from RGB24 rows (top row first), encoded as baseline JPEG at quality 1..100.
    [[nodiscard]] bool AddRgbFrame(const uint8_t* rgb, int quality, double timestamp);
    // One frame that is already a JPEG.
    [[nodiscard]] bool AddJpegFrame(const uint8_t* jpeg, size_t size, double timestamp);
    // Writes the index and the totals and closes; false when any write failed (the file is then
    // made whole up to its last whole frame, or left cut: see IsCut).
    bool Close();
    // The last Close found the file broken by a failed write and could not make it whole.
    bool IsCut() const { return !m_cutReason.empty(); }
    // Why (the system's reason, or what the read-back found); "" when not cut.
    const std::string& CutReason() const { return m_cutReason; }
    // Writes the index and the totals now and hands the file to the disk; false when a write
    // failed or the file is no longer at its name (the frames after it are refused then).
    [[nodiscard]] bool Refresh();
    // The open file is still the one at its name: not removed, renamed or replaced, and its file
    // system not unmounted (a lazily unmounted disk takes writes that nobody can reach).
    bool IsAtItsName() const;
    // A refresh found the file gone from its name.
    bool LostItsName() const { return m_lostName; }
    // The system's reason (errno) for the first write that failed since Open, such as ENOSPC or
    // EFBIG; 0 when none failed or the failure had no such reason.
    int Error() const { return m_error; }
    // How often a frame brings the index and the totals up to date; 0 = after every frame.
    void SetRefreshInterval(std::chrono::milliseconds interval) { m_refreshInterval = interval; }
    static constexpr std::chrono::milliseconds kDefaultRefreshInterval {2000};

    bool IsOpen() const { return m_file != nullptr; }
    // The open file's descriptor (-1 when closed), for questions about the disk it is on.
    int Descriptor() const { return m_file ? fileno(m_file) : -1; }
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
    // Writes the headers into the newly opened m_file.
    bool Start(const std::string& path, int width, int height, uint32_t microsecondsPerFrame);
    // After a failed write: the file whole up to its last whole frame that fits with its index,
    // read back; false (with m_cutReason) when it cannot be.
    bool MakeWhole();
    // The file as this writer meant it: headers, k frames in movi, the index, RIFF size.
    bool ReadsBackWhole(int fd, int64_t fileSize) const;
    // The idx1 chunk listing the first k frames.
    std::vector<uint8_t> IndexBytes(size_t k) const;
    // File position right after frame k's chunks (k = 0: the start of the movi data).
    int64_t FramesEnd(size_t k) const;
    // Keeps the first failure's reason; returns false.
    bool Failed(int error)
    {
        if (m_error == 0)
            m_error = error;
        return false;
    }
    FILE* m_file = nullptr;
    bool m_ok = true;
    bool m_lostName = false;
    int m_error = 0;
    std::string m_path;
    std::string m_cutReason;
    int m_width = 0;
    int m_height = 0;
    int64_t m_bytes = 0;
    int64_t m_riff = 0, m_avihFrames = 0, m_strhLength = 0, m_movi = 0, m_moviCode = 0;
    bool m_indexWritten = false;  // the index lies after the last frame (at m_bytes)
    std::chrono::milliseconds m_refreshInterval = kDefaultRefreshInterval;
    std::chrono::steady_clock::time_point m_lastRefresh;
    std::vector<Entry> m_frames;
    void* m_tj = nullptr;
    std::vector<uint8_t> m_jpeg;
};

}  // namespace avifixture
