// avifixture: writes a small motion-JPEG AVI with per-frame timestamps.
#include "video/writer/AviFixtureWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static void Usage()
{
    std::fprintf(stderr,
                 "usage: avifixture OUT.avi [--width W] [--height H] [--frames N] [--us-per-frame U]\n"
                 "                  [--opendml FRAMES_PER_PIECE] [--no-timestamps] [--odd] [--keep-tables]\n"
                 "                  [--quality Q]\n");
}

// Exit status tells the caller what went wrong: 2 for a bad command line, 1 for a failed write, 0
// for success.
int main(int argc, char** argv)
{
    if (argc < 2) {
        Usage();
        return 2;
    }
    avifixture::Options o;
    // The output path is positional and must come first; options are read from argv[2] onward, and
    // a repeated option overwrites its earlier value.
    const std::string path = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference so that taking a value also advances the loop: for "--width 640"
        // at i = 2 it reads argv[3], leaves i at 3, and the loop resumes at 4.
        auto number = [&](long lo, long hi) -> long {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            // Trailing characters are refused, so "12x" fails at the x. Overflowing input fails
            // too, because strtol clamps to the limits of long, outside every range used below.
            if (!end || *end || v < lo || v > hi) {
                std::fprintf(stderr, "avifixture: bad value for %s\n", a.c_str());
                std::exit(2);
            }
            return v;
        };
        // Each upper bound fits its destination type, so the casts lose nothing.
        if (a == "--width")
            o.width = static_cast<int>(number(1, 65535));
        else if (a == "--height")
            o.height = static_cast<int>(number(1, 65535));
        else if (a == "--frames")
            o.frameCount = static_cast<int>(number(0, 10000000));
        else if (a == "--us-per-frame")
            o.microsecondsPerFrame = static_cast<uint32_t>(number(0, 100000000));
        else if (a == "--opendml") {
            o.index = avifixture::IndexKind::OpenDml;
            o.framesPerSegment = static_cast<int>(number(0, 10000000));
        } else if (a == "--no-timestamps")
            o.timestamps = false;
        else if (a == "--odd")
            o.oddFrameChunks = true;
        else if (a == "--keep-tables")
            o.stripHuffmanTables = false;
        else if (a == "--quality")
            o.quality = static_cast<int>(number(1, 100));
        else {
            Usage();
            return 2;
        }
    }
    std::string error;
    if (!avifixture::WriteAviFixture(path, o, {}, nullptr, &error)) {
        std::fprintf(stderr, "avifixture: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
