/*
 * Generates motion-JPEG AVI files from a synthetic picture and records where their parts land.
 * WriteAviFixture checks the options and hands a temporary file to WriteBody, which writes the
 * headers, then one or more pieces of frames. Each frame starts as the test pattern, which the
 * optional callback may alter or replace with its own JPEG; encoding and table stripping apply
 * only when it supplies none. Positions gathered in the Layout feed the indexes, so a piece's
 * frames must be written before its index.
 */
#include "video/writer/AviFixtureWriter.h"
#include "video/writer/RiffOut.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include <turbojpeg.h>

namespace avifixture {

using riffout::Out;

namespace {

int TjSubsampling(Subsampling s)
{
    switch (s) {
    case Subsampling::S444:
        return TJSAMP_444;
    case Subsampling::S422:
        return TJSAMP_422;
    case Subsampling::S420:
        return TJSAMP_420;
    }
    return TJSAMP_420;
}

// Returns false in every case, so a caller can report and leave in one statement; a null error
// pointer drops the reason.
bool Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

}  // namespace

FrameCallback CameraNoise(uint32_t seed)
{
    // Shared because std::function copies its target: the copies then advance one noise sequence
    // instead of each replaying it.
    auto noise = std::make_shared<std::mt19937>(seed);
    return [noise](int, FrameContent& c) {
        // The remainder 0 to 16 less 8 gives -8 to 8, and the clamp stops a byte from wrapping:
        // 250 + 8 stays at 255.
        for (uint8_t& v : c.rgb)
            v = static_cast<uint8_t>(std::clamp(int(v) + int((*noise)() % 17) - 8, 0, 255));
    };
}

void FillTestPattern(int frame, int width, int height, std::vector<uint8_t>& rgb)
{
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    const int bw = width / 4 > 0 ? width / 4 : 1;
    const int bh = height / 4 > 0 ? height / 4 : 1;
    // The modulus is the number of positions where the block fits whole: width 64 gives a block of
    // 16 and 49 positions, so frame 17 wraps to 51 % 49 = 2.
    const int bx = (frame * 3) % (width > bw ? width - bw + 1 : 1);
    const int by = (frame * 2) % (height > bh ? height - bh + 1 : 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            const bool inBlock = x >= bx && x < bx + bw && y >= by && y < by + bh;
            if (inBlock) {
                p[0] = 240;
                p[1] = 240;
                p[2] = 40;
            } else {
                // Dividing by the last coordinate makes the ramp end at exactly 255; a one-pixel
                // side would divide by zero and gets 128.
                p[0] = static_cast<uint8_t>(width > 1 ? x * 255 / (width - 1) : 128);
                p[1] = static_cast<uint8_t>(height > 1 ? y * 255 / (height - 1) : 128);
                p[2] = static_cast<uint8_t>(64 + (frame * 5) % 128);
            }
        }
    }
}

std::vector<uint8_t> EncodeJpeg(const uint8_t* rgb, int width, int height, int quality,
                                Subsampling subsampling)
{
    std::vector<uint8_t> out;
    tjhandle tj = tjInitCompress();
    if (!tj)
        return out;
    // Given a null buffer, TurboJPEG allocates the output itself, so tjFree has to release it.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, rgb, width, 0, height, TJPF_RGB, &buf, &size, TjSubsampling(subsampling), quality,
                    0) == 0) {
        // Catching a failed copy here lets the TurboJPEG buffer and handle still be freed; the
        // empty result reports the failure.
        try {
            out.assign(buf, buf + size);
        } catch (const std::bad_alloc&) {
            out.clear();
        }
    }
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

std::vector<uint8_t> StripHuffmanTables(const std::vector<uint8_t>& jpeg)
{
    const size_t n = jpeg.size();
    if (n < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return jpeg;
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t i = 2;
    // Stops at the start of scan (DA), because the coded data after it has no segment lengths to
    // follow; the rest is copied as it is.
    while (i + 4 <= n && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
        // The length is big-endian and counts its own two bytes but not the marker: 01 A2 means
        // 418, so the segment spans 420 bytes.
        const size_t len = (static_cast<size_t>(jpeg[i + 2]) << 8) | jpeg[i + 3];
        // An impossible length returns the input unchanged rather than a half-stripped copy.
        if (len < 2 || i + 2 + len > n)
            return jpeg;
        if (jpeg[i + 1] != 0xC4)
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + len));
        i += 2 + len;
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i), jpeg.end());
    return out;
}

namespace {

bool WriteBody(Out& out, const Options& o, const FrameCallback& frames, Layout& lay, std::string* error)
{
    const bool odml = o.index == IndexKind::OpenDml;
    const int per =
        odml && o.framesPerSegment > 0 ? o.framesPerSegment : (o.frameCount > 0 ? o.frameCount : 1);
    // Rounded up: 10 frames at 4 per piece make 3 pieces of 4, 4 and 2. No frames give 0, yet one
    // empty piece is still written so the file has a movi list.
    const int pieces = odml ? (o.frameCount + per - 1) / per : 1;
    const int piecesWritten = pieces > 0 ? pieces : 1;
    const int64_t total = o.headerFrameCount >= 0 ? o.headerFrameCount : o.frameCount;
    const int firstPieceFrames = o.frameCount < per ? o.frameCount : per;
    // In OpenDML the main header counts the first piece only, 4 in that example, while dmlh holds
    // the total; a headerFrameCount of 0 or more replaces both.
    const int64_t avihFrames = odml && o.headerFrameCount < 0 ? firstPieceFrames : total;
    const uint32_t bufferSize = static_cast<uint32_t>(o.width) * static_cast<uint32_t>(o.height) * 3;

    const int64_t riff = out.Begin("RIFF");
    out.FourCC("AVI ");
    const int64_t hdrl = out.Begin("LIST");
    out.FourCC("hdrl");

    lay.avihPos = out.Begin("avih");
    out.U32(o.microsecondsPerFrame);
    out.U32(0);  // max bytes per second
    out.U32(0);  // padding granularity
    out.U32(o.hasIndexFlag ? 0x10u : 0u);
    out.U32(static_cast<uint32_t>(avihFrames));
    out.U32(0);  // initial frames
    out.U32(1);  // streams
    out.U32(bufferSize);
    out.U32(static_cast<uint32_t>(o.width));
    out.U32(static_cast<uint32_t>(o.height));
    out.Zeros(16);
    out.End(lay.avihPos);

    const int64_t strl = out.Begin("LIST");
    out.FourCC("strl");
    lay.strhPos = out.Begin("strh");
    out.FourCC("vids");
    out.Bytes(o.handler.data(), 4);
    out.U32(0);  // flags
    out.U16(0);  // priority
    out.U16(0);  // language
    out.U32(0);  // initial frames
    out.U32(o.microsecondsPerFrame);  // scale
    out.U32(1000000);  // rate
    out.U32(0);  // start
    // Stays the real count even when headerFrameCount overrides the other headers.
    out.U32(static_cast<uint32_t>(o.frameCount));
    out.U32(bufferSize);
    out.U32(0xFFFFFFFFu);  // quality
    out.U32(0);  // sample size
    // The fields so far take 48 bytes; the frame rectangle adds 16 as 32-bit values or 8 as 16-bit
    // ones.
    if (o.strhSize == 64) {
        out.U32(0);
        out.U32(0);
        out.U32(static_cast<uint32_t>(o.width));
        out.U32(static_cast<uint32_t>(o.height));
    } else {
        out.U16(0);
        out.U16(0);
        out.U16(static_cast<uint16_t>(o.width));
        out.U16(static_cast<uint16_t>(o.height));
    }
    out.End(lay.strhPos);

    const int64_t strf = out.Begin("strf");
    out.U32(40);
    out.U32(static_cast<uint32_t>(o.width));
    out.U32(static_cast<uint32_t>(o.height));
    out.U16(1);
    out.U16(24);
    out.FourCC("MJPG");
    out.U32(bufferSize);
    out.Zeros(16);
    out.End(strf);

    if (odml) {
        lay.indxPos = out.Begin("indx");
        out.U16(4);  // longs per entry
        out.U8(0);  // sub type
        out.U8(0);  // index of indexes
        out.U32(static_cast<uint32_t>(pieces));
        out.FourCC("00dc");
        out.Zeros(12);
        out.Zeros(static_cast<size_t>(pieces) * 16);  // filled as the pieces are written
        out.End(lay.indxPos);
    }
    out.End(strl);

    if (odml) {
        const int64_t list = out.Begin("LIST");
        out.FourCC("odml");
        lay.dmlhPos = out.Begin("dmlh");
        out.U32(static_cast<uint32_t>(total));
        out.Zeros(244);
        out.End(lay.dmlhPos);
        out.End(list);
    }
    out.End(hdrl);

    FrameContent content;
    int frame = 0;
    for (int piece = 0; piece < piecesWritten; ++piece) {
        int64_t riffX = -1;
        if (piece > 0) {
            riffX = out.Begin("RIFF");
            out.FourCC("AVIX");
        }
        const int64_t movi = out.Begin("LIST");
        const int64_t moviCode = out.Tell();
        lay.moviPos.push_back(moviCode);
        out.FourCC("movi");
        const int first = frame;
        const int last = odml ? std::min(o.frameCount, first + per) : o.frameCount;
        for (; frame < last; ++frame) {
            // The content object is reused, so without this a JPEG supplied for the previous frame
            // would be written again.
            content.jpeg.clear();
            FillTestPattern(frame, o.width, o.height, content.rgb);
            content.timestamp = 1.0 + frame * (o.microsecondsPerFrame / 1e6);
            content.writeTimestamp = true;
            if (frames)
                frames(frame, content);
            std::vector<uint8_t> jpeg = content.jpeg;
            if (jpeg.empty()) {
                // The callback may have resized the picture, and the encoder would read past the
                // end of a shorter one.
                if (content.rgb.size() != static_cast<size_t>(o.width) * o.height * 3)
                    return Fail(error, "frame picture has the wrong size");
                jpeg = EncodeJpeg(content.rgb.data(), o.width, o.height, o.quality, o.subsampling);
                if (jpeg.empty())
                    return Fail(error, "JPEG encoding failed");
                if (o.stripHuffmanTables)
                    jpeg = StripHuffmanTables(jpeg);
            }
            if (o.oddFrameChunks && jpeg.size() % 2 == 0)
                jpeg.push_back(0);
            const int64_t pos = out.Begin("00dc");
            out.Bytes(jpeg.data(), jpeg.size());
            out.End(pos);
            lay.framePos.push_back(pos);
            lay.frameSize.push_back(static_cast<uint32_t>(jpeg.size()));
            if (o.timestamps && content.writeTimestamp) {
                const int64_t z = out.Begin("zqxn");
                uint64_t bits = 0;
                std::memcpy(&bits, &content.timestamp, sizeof bits);
                out.U64(bits);
                out.End(z);
                lay.zqxnPos.push_back(z);
            } else {
                // Keeps zqxnPos in step with framePos, so one frame number indexes both.
                lay.zqxnPos.push_back(-1);
            }
        }
        if (odml) {
            const int n = last - first;
            const int64_t ix = out.Begin("ix00");
            out.U16(2);  // longs per entry
            out.U8(0);
            out.U8(1);  // index of chunks
            out.U32(static_cast<uint32_t>(n));
            out.FourCC("00dc");
            out.U64(static_cast<uint64_t>(moviCode));
            out.U32(0);
            for (int f = first; f < last; ++f) {
                // Measured from the movi code to the frame's data, past its 8-byte chunk header: a
                // piece's first frame gets 4 + 8 = 12.
                out.U32(static_cast<uint32_t>(lay.framePos[f] + 8 - moviCode));
                out.U32(lay.frameSize[f]);
            }
            out.End(ix);
            lay.stdIndexPos.push_back(ix);
            // Entries follow the 8-byte chunk header and 24 bytes of fixed fields, so piece 2 is
            // at indxPos + 64.
            const int64_t entry = lay.indxPos + 32 + 16 * static_cast<int64_t>(piece);
            // With no frames the super index has no entries, and patching one would overwrite the
            // headers behind it.
            if (piece < pieces) {
                out.PatchU64(entry, static_cast<uint64_t>(ix));
                out.PatchU32(entry + 8, static_cast<uint32_t>(out.Tell() - ix));
                out.PatchU32(entry + 12, static_cast<uint32_t>(n));
            }
        }
        out.End(movi);
        if (o.index == IndexKind::Idx1) {
            lay.idx1Pos = out.Begin("idx1");
            for (int f = first; f < last; ++f) {
                out.FourCC("00dc");
                out.U32(0x10);  // key frame
                // Unlike the standard index, idx1 points at the chunk header, so the first frame's
                // offset is 4.
                out.U32(static_cast<uint32_t>(lay.framePos[f] - moviCode));
                out.U32(lay.frameSize[f]);
            }
            out.End(lay.idx1Pos);
        }
        out.End(piece > 0 ? riffX : riff);
    }
    lay.fileSize = out.Tell();
    return out.ok() || Fail(error, "write failed");
}

}  // namespace

bool WriteAviFixture(const std::string& path, const Options& options, const FrameCallback& frames,
                     Layout* layout, std::string* error)
{
    const Options& o = options;
    // The size limit is what the 16-bit rectangle fields of strh can hold, and WriteBody takes
    // four bytes from the handler without checking.
    if (o.width < 1 || o.height < 1 || o.width > 65535 || o.height > 65535 || o.frameCount < 0 ||
        o.handler.size() != 4 || (o.strhSize != 56 && o.strhSize != 64) || o.quality < 1 || o.quality > 100 ||
        o.framesPerSegment < 0)
        return Fail(error, "unusable options");

    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return Fail(error, "cannot create " + tmp);
    ::fchmod(fd, 0644);
    FILE* f = fdopen(fd, "w+b");
    // The descriptor must be closed by hand only here; once fdopen succeeds, fclose closes it.
    if (!f) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return Fail(error, "cannot open " + tmp);
    }
    Layout lay;
    Out out(f);
    bool ok = false;
    // The callback or an allocation may throw; turning that into a failure lets the file be closed
    // and the temporary removed.
    try {
        ok = WriteBody(out, o, frames, lay, error);
    } catch (const std::exception& e) {
        ok = Fail(error, e.what());
    }
    // Buffered bytes may be written only now, so a full disk can first show here. The file is
    // closed either way, and testing ok keeps an earlier reason.
    if (fclose(f) != 0 && ok)
        ok = Fail(error, "write failed");
    // Renaming comes last, so a failed run leaves a file already at path as it was.
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0)
        ok = Fail(error, "cannot rename to " + path);
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Filled only on success; after a failure the caller's Layout is unchanged.
    if (layout)
        *layout = std::move(lay);
    return true;
}

}  // namespace avifixture
