// The AVI reader as the markup program uses it: the process-wide reader opens the file by
// path, the first, last and out-of-range frames are decoded, then the timestamp chunks are
// checked and every frame's time read.
#include "fuzz/FuzzSupport.h"
#include "video/AviReader.h"

#include <cstdint>
#include <vector>

namespace {

// Bitmaps of headers that claim more than this are not decoded: the caller sizes the bitmap.
constexpr int kLargestDibDecoded = 16 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::ProcessFolder() + "input.avi";
    FUZZ_CHECK(fuzzsupport::WriteBytes(path, data, size));

    AviFileInfo info;
    const AviOpenResult rc = OpenAviFile(path, info);
    if (rc != AVI_OPEN_OK) {
        FUZZ_CHECK(rc == AVI_OPEN_NOT_MJPG || rc == AVI_OPEN_NO_INDEX || rc == AVI_OPEN_BAD_HEADERS);
        FUZZ_CHECK(!TheAviReader().IsOpen());
        return 0;
    }
    // Every frame is a chunk with an 8-byte header inside the file.
    FUZZ_CHECK(info.frameCount >= 0 && static_cast<size_t>(info.frameCount) <= size / 8);
    // Frames found by walking a file without a usable index: at least one, or the file is refused.
    FUZZ_CHECK(!info.recovered || info.frameCount > 0);

    if (info.dibSize > 0 && info.dibSize <= kLargestDibDecoded) {
        std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
        for (int frame : {0, info.frameCount - 1}) {
            if (frame < 0 || frame >= info.frameCount)
                continue;
            const AviDecodeResult d = DecodeAviFrame(frame, dib.data());
            FUZZ_CHECK(d == AVI_DECODE_OK || d == AVI_DECODE_BAD_PARAMETERS || d == AVI_DECODE_FAILED);
        }
        for (int frame : {-1, info.frameCount})
            FUZZ_CHECK(DecodeAviFrame(frame, dib.data()) == AVI_DECODE_BAD_FRAME_NUMBER);
    }

    const AviScanResult check = CheckFrameTimestampChunks();
    FUZZ_CHECK(check == AVI_SCAN_OK || check == AVI_SCAN_NO_TIMESTAMP);
    std::vector<double> times(static_cast<size_t>(info.frameCount) + 1);
    const AviScanResult scan = ReadFrameTimestamps(times.data());
    FUZZ_CHECK(scan == AVI_SCAN_OK || scan == AVI_SCAN_NO_TIMESTAMP);
    CloseAviFile();
    FUZZ_CHECK(!TheAviReader().IsOpen());
    return 0;
}
