#pragma once
// Writes small motion-JPEG AVI files like the tracking filter records them:
// one video stream of JPEG frames, a "zqxn" chunk with the frame's timestamp
// (a little-endian double) after every frame chunk, and an idx1 or OpenDML
// index. Used by the reader's tests and benchmark and by the sample recording.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace avifixture {

enum class IndexKind {
    Idx1,  // AVI 1.0 index after the movi list
    OpenDml,  // super index in the stream header, one standard index per piece
    None,  // no index written (the header flag is still set unless cleared)
};

enum class Subsampling { S444, S422, S420 };

struct Options {
    int width = 64;
    int height = 48;
    int frameCount = 10;
    uint32_t microsecondsPerFrame = 33333;
    IndexKind index = IndexKind::Idx1;
    // OpenDML: frames per piece (RIFF "AVI " first, then RIFF "AVIX"), each with
    // its own movi list and standard index; 0 = everything in one piece.
    int framesPerSegment = 0;
    bool timestamps = true;  // a zqxn chunk after every frame
    bool stripHuffmanTables = true;  // frames without DHT, as motion-JPEG cameras send them
    bool oddFrameChunks = false;  // one byte appended where needed so every frame chunk is odd-sized
    int quality = 90;
    Subsampling subsampling = Subsampling::S420;
    std::string handler = "MJPG";  // four characters
    uint32_t strhSize = 56;  // 56 or 64
    bool hasIndexFlag = true;  // flag 0x10 of the main header
    int64_t headerFrameCount = -1;  // total frames written in avih (and dmlh); -1 = the real count
};

// What the callback hands back for one frame.
struct FrameContent {
    std::vector<uint8_t> rgb;  // width * height * 3 bytes, RGB, top row first
    double timestamp = 0.0;
    bool writeTimestamp = true;  // false leaves this frame without its zqxn chunk
    std::vector<uint8_t> jpeg;  // when set: written as the frame instead of encoding rgb
};

// Byte positions in the written file, for tests that damage it on purpose.
struct Layout {
    int64_t avihPos = -1;  // chunk header of avih
    int64_t strhPos = -1;  // chunk header of strh
    int64_t indxPos = -1;  // chunk header of the super index
    int64_t dmlhPos = -1;  // chunk header of dmlh
    int64_t idx1Pos = -1;  // chunk header of idx1
    std::vector<int64_t> moviPos;  // the "movi" code of each piece
    std::vector<int64_t> stdIndexPos;  // chunk header of each standard index
    std::vector<int64_t> framePos;  // chunk header of each frame
    std::vector<uint32_t> frameSize;  // data size of each frame chunk
    std::vector<int64_t> zqxnPos;  // chunk header of each zqxn chunk, -1 where none
    int64_t fileSize = 0;
};

// Fills `content` for frame `frame`; rgb comes pre-sized and filled with the
// test pattern, timestamp with 1.0 + frame * frame duration.
using FrameCallback = std::function<void(int frame, FrameContent& content)>;

// Writes the file through a temporary file in the same folder; false (with a
// reason in *error) when the options are unusable or writing fails.
[[nodiscard]] bool WriteAviFixture(const std::string& path, const Options& options,
                                   const FrameCallback& frames = {}, Layout* layout = nullptr,
                                   std::string* error = nullptr);

// A deterministic picture that differs from frame to frame (smooth gradients
// and a moving block, so it survives JPEG well).
void FillTestPattern(int frame, int width, int height, std::vector<uint8_t>& rgb);

// Adds seeded noise of +-8 to the test pattern, as camera pictures carry noise (a clean
// gradient makes unusually small frames, which would flatter decode benchmarks).
FrameCallback CameraNoise(uint32_t seed);

// JPEG of an RGB picture (top row first); empty on failure.
std::vector<uint8_t> EncodeJpeg(const uint8_t* rgb, int width, int height, int quality,
                                Subsampling subsampling);

// The JPEG without its DHT segments (the decoder then needs the standard tables).
std::vector<uint8_t> StripHuffmanTables(const std::vector<uint8_t>& jpeg);

}  // namespace avifixture
