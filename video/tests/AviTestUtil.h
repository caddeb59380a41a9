#pragma once
// Shared helpers of the AVI reader tests: fixture files in a private folder, header fields
// patched in place, DIB pixel access and picture comparison.

#include "tools/testsupport/TempDir.h"
#include "video/AviReader.h"
#include "video/writer/AviFixtureWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace avitest {

inline std::string MakeAvi(const testsupport::TempDir& dir, const std::string& name,
                           const avifixture::Options& options, const avifixture::FrameCallback& frames = {},
                           avifixture::Layout* layout = nullptr)
{
    const std::string path = dir.file(name);
    std::string error;
    EXPECT_TRUE(avifixture::WriteAviFixture(path, options, frames, layout, &error)) << error;
    return path;
}

// Writes v little-endian at pos of bytes, as the AVI headers hold their fields.
inline void PutU32(std::string& bytes, int64_t pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(pos + i)] = static_cast<char>(v >> (8 * i));
}

inline int DibPitch(int width) { return (3 * width + 3) & ~3; }

// The DIB's pixels as top-down packed RGB, the layout the fixture writer takes.
inline std::vector<uint8_t> DibToRgb(const std::vector<uint8_t>& dib, int width, int height)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const int pitch = DibPitch(width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = dib.data() + kAviDibHeaderSize + static_cast<size_t>(height - 1 - y) * pitch;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = row[3 * x + 2];
            p[1] = row[3 * x + 1];
            p[2] = row[3 * x + 0];
        }
    }
    return rgb;
}

struct Difference {
    double mean = 0;
    int max = 0;
};

inline Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Difference d;
    if (a.size() != b.size() || a.empty()) {
        d.mean = d.max = 255;
        return d;
    }
    uint64_t sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int v = std::abs(int(a[i]) - int(b[i]));
        sum += static_cast<uint64_t>(v);
        d.max = std::max(d.max, v);
    }
    d.mean = static_cast<double>(sum) / static_cast<double>(a.size());
    return d;
}

// Runs a fixed command line built from our own temp paths; its standard output.
inline std::string RunAndCapture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// What ffprobe counts in the file's first video stream ("codec,width,height,frames").
inline std::string ProbeVideo(const std::string& path)
{
    return RunAndCapture("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                         "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                         path + "'");
}

inline bool HaveProgram(const char* name)
{
    const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace avitest
