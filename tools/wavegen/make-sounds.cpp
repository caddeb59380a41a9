// Writes the built-in sounds as 16-bit mono PCM wave files with the plain 44-byte header:
// make-sounds <folder>.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Low byte first, as wave files need, whatever the byte order of the machine.
void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A sound of the given length; the shape gives the sample in -1 .. 1 at time t (seconds).
bool WriteWave(const std::string& path, double seconds, const std::function<double(double)>& shape)
{
    // The fraction of a sample is dropped: 0.006 s * 22050 = 132.3 gives 132 samples.
    const uint32_t count = static_cast<uint32_t>(seconds * kRate);
    std::vector<uint8_t> b;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte start: 132 samples take 264 bytes of data, so 300 is
    // stored and the file has 308.
    Put32(b, 36 + count * 2);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, 1);  // mono
    Put32(b, kRate);
    // Bytes per second, then bytes per sample frame: both follow from 16-bit mono and must change
    // with it.
    Put32(b, kRate * 2);
    Put16(b, 2);
    Put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, count * 2);
    for (uint32_t i = 0; i < count; ++i) {
        double v = shape(static_cast<double>(i) / kRate);
        // Clamped before scaling, so the result stays within 30000 either way and fits int16_t.
        v = std::fmax(-1.0, std::fmin(1.0, v));
        Put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 30000.0))));
    }
    // Written beside the target and renamed once closed, so a failed write leaves an existing
    // sound as it was.
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    if (std::fclose(f) != 0 || !ok)
        return false;
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sounds <folder>\n");
        return 2;
    }
    std::string dir = argv[1];
    std::error_code ec;
    // The error is not looked at here: without the folder, fopen in WriteWave fails and the run
    // ends with status 1.
    std::filesystem::create_directories(dir, ec);
    dir += "/";
    bool ok = true;
    // A short spike-like click.
    ok &= WriteWave(dir + "neuralclick.wav", 0.006,
                    [](double t) { return std::exp(-t * 900.0) * std::sin(2 * kPi * 3000.0 * t); });
    // A bell: two partials dying away.
    ok &= WriteWave(dir + "ding.wav", 0.6, [](double t) {
        // The weights add up to 1, so the sum stays inside the range before clamping.
        return std::exp(-t * 6.0) * (0.7 * std::sin(2 * kPi * 1320.0 * t) + 0.3 * std::sin(2 * kPi * 2640.0 * t));
    });
    // A falling buzz.
    ok &= WriteWave(dir + "zap.wav", 0.25, [](double t) {
        // The pitch is the slope of the phase, 1800 - 5600 t: from 1800 Hz at the start down to
        // 400 Hz at 0.25 s.
        const double phase = 2 * kPi * (1800.0 * t - 2800.0 * t * t);
        return 0.6 * (std::sin(phase) > 0 ? 1.0 : -1.0) * (1.0 - t / 0.25);
    });
    // Two falling tones.
    ok &= WriteWave(dir + "doh.wav", 0.45, [](double t) {
        const double f = t < 0.15 ? 392.0 : 294.0;
        return 0.8 * std::sin(2 * kPi * f * t) * std::exp(-t * 2.0);
    });
    // &= does not short-circuit, so the other sounds are still written after one has failed.
    if (!ok) {
        std::fprintf(stderr, "make-sounds: cannot write the sounds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
