/*
 * Builds a synthetic recording in which the tracking words, the spike rates and the video picture
 * all derive from one position function and one frame clock, so the files agree with each other.
 * The ZQX writer queues its blocks as closures, sorts them by time and only then runs them. The
 * AVI writer paints each frame through a callback. The project step comes last because it loads
 * both finished data files to build its markers. Failures travel up as false, with a text when the
 * caller gave a place for it.
 */
#include "tools/makesample/SampleRecording.h"

#include "markup/model/LoaderVKJ.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/Marker.h"
#include "markup/model/ProjectLifecycle.h"
#include "markup/model/TrackingWord.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/Rand15.h"
#include "tools/zqxfixture/ZqxWriter.h"
#include "video/writer/AviFixtureWriter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace sample {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kFirstFrameTicks = 20000;  // half a second in
constexpr int kSpikeChannels = 4;
constexpr int kContinuousRate = 1000;
constexpr int kStrobedChannel = 257;

// Returns false in every case, so a caller can set the reason and leave in one statement. A null
// error just drops the text.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// At least one frame comes out even for zero or negative seconds, so FrameCount - 1 is a valid
// index everywhere. The default 20 s gives 600 frames.
int FrameCount(const Options& o) { return std::max(1, static_cast<int>(o.seconds * kFramesPerSecond)); }

// One block of the ZQX file waiting for its turn: blocks are written in time order.
struct PendingBlock {
    int64_t t;
    int order;  // keeps blocks of one timestamp in the order they were made
    // Runs long after the loop that made it has ended, so it must own what it uses: the closures
    // capture by value.
    std::function<void(zqxfixture::ZqxWriter&)> write;
};

std::vector<int16_t> SpikeWaveform(int unit, platform::Rand15& rnd)
{
    std::vector<int16_t> w(32);
    const double depth = unit == 1 ? 900.0 : 600.0;
    // A trough at sample 8 followed by a lower, wider hump around sample 17. For unit 1 the trough
    // is about -862 (-900 plus 38 from the hump's tail) and the hump about +360, before noise of
    // up to 30 either way.
    for (int k = 0; k < 32; ++k) {
        const double x = (k - 8) / 3.0;
        const double shape = -depth * std::exp(-x * x) + 0.4 * depth * std::exp(-(x - 3.0) * (x - 3.0) / 4.0);
        w[static_cast<size_t>(k)] = static_cast<int16_t>(shape + (rnd.Next() % 61) - 30);
    }
    return w;
}

bool WriteZqx(const std::string& path, const Options& o, std::string* error)
{
    zqxfixture::ZqxWriter w;
    w.info.comment = "Vidarra sample recording: an animal walking in an open field";
    w.info.timestampFrequency = static_cast<int32_t>(kTimestampFrequency);
    w.info.software = "make-sample";
    for (int c = 1; c <= kSpikeChannels; ++c) {
        char name[16];
        std::snprintf(name, sizeof name, "sig%03d", c);
        // Two units per channel, matching the unit numbers 1 and 2 drawn for the spikes below.
        w.AddSpikeChannel({.name = name, .signalName = name, .channel = c, .signalNumber = c, .units = 2});
    }
    w.AddEventChannel({.name = "Lever", .channel = 1});
    w.AddEventChannel({.name = "Reward", .channel = 2});
    w.AddEventChannel({.name = "Strobed", .channel = kStrobedChannel});
    w.AddSlowChannel({.name = "AD01", .channel = 0, .samplingFrequency = kContinuousRate});

    std::vector<PendingBlock> blocks;
    int order = 0;
    auto add = [&blocks, &order](int64_t t, std::function<void(zqxfixture::ZqxWriter&)> f) {
        blocks.push_back({t, order++, std::move(f)});
    };
    // One fixed-seed generator serves spikes, lever times and noise in turn, so the same options
    // give the same data. Adding, removing or reordering a draw changes everything generated after
    // it.
    platform::Rand15 rnd(7);
    const int frames = FrameCount(o);
    // Recording goes on for half a second after the last frame. With 600 frames the last one is at
    // tick 818667 and the end at 838667.
    const int64_t end = FrameTicks(frames - 1) + 20000;

    // Tracking words of LED 1, in the tracker's 1024 x 768 space, whose y grows upward
    // from the picture's bottom edge (video rows grow downward).
    for (int i = 0; i < frames; ++i) {
        double x, y;
        AnimalPosition(i, o, x, y);
        // Scales pixels to tracker units: x = 160 in a 320 wide picture becomes 512. The clamp
        // keeps the value within ten bits.
        const int tx = std::clamp(static_cast<int>(x * tracking::kSpaceWidth / o.width), 0, 1023);
        const int ty =
            std::clamp(static_cast<int>((o.height - y) * tracking::kSpaceHeight / o.height), 0, 1023);
        const uint16_t wx = zqxfixture::TrackingWord(tracking::kLed1X, tx);
        const uint16_t wy = zqxfixture::TrackingWord(tracking::kLed1Y, ty);
        // Both coordinates go out under the frame's own timestamp, the same tick the video frame
        // is stamped with.
        add(FrameTicks(i), [t = FrameTicks(i), wx, wy](zqxfixture::ZqxWriter& z) {
            z.AddStrobedWords(t, {wx, wy});
        });
    }

    // Spikes: each channel fires more near its own place in the arena.
    const double centres[kSpikeChannels][2] = {{0.25, 0.3}, {0.75, 0.3}, {0.5, 0.7}, {0.3, 0.75}};
    for (int c = 0; c < kSpikeChannels; ++c) {
        for (int64_t t = 1000; t < end; t += 400) {  // 10 ms steps
            // Finds the frame showing at tick t: 61000 gives 41000 * 30 / 40000 = 30.75, so frame
            // 30. Ticks before the first frame come out negative and use frame 0; those after the
            // last use the last.
            const int frame =
                std::clamp(static_cast<int>((t - kFirstFrameTicks) * kFramesPerSecond / kTimestampFrequency),
                           0, frames - 1);
            double x, y;
            AnimalPosition(frame, o, x, y);
            const double dx = x / o.width - centres[c][0];
            const double dy = y / o.height - centres[c][1];
            const double rate = 2.0 + 40.0 * std::exp(-(dx * dx + dy * dy) / 0.02);  // spikes per second
            // The rate times 0.01 s is the chance of a spike in this step: 0.42 at the channel's
            // centre (42 per second), about 0.02 far from it. At most one spike falls in a step.
            if (rnd.Next() < static_cast<int>(rate * 0.01 * platform::Rand15::Max)) {
                const int unit = 1 + (rnd.Next() & 1);
                // The offset stays below the step length, so a channel's spikes remain in time
                // order.
                const int64_t at = t + rnd.Next() % 400;
                std::vector<int16_t> wave = SpikeWaveform(unit, rnd);
                add(at, [c, unit, at, wave](zqxfixture::ZqxWriter& z) { z.AddSpike(c + 1, unit, at, wave); });
            }
        }
    }

    // Lever presses every few seconds, each rewarded half a second later.
    for (int64_t t = 60000; t < end - 40000; t += 100000 + (rnd.Next() % 60000)) {
        add(t, [t](zqxfixture::ZqxWriter& z) { z.AddEvent(1, t); });
        add(t + 20000, [t](zqxfixture::ZqxWriter& z) { z.AddEvent(2, t + 20000); });
    }

    // One continuous channel: a theta-like rhythm with noise, in blocks of 512 samples.
    const int64_t ticksPerSample = static_cast<int64_t>(kTimestampFrequency / kContinuousRate);
    // At 40 ticks per sample the default end of 838667 gives 20966 samples: 40 full blocks and a
    // last one of 486.
    const int64_t samples = end / ticksPerSample;
    for (int64_t first = 0; first < samples; first += 512) {
        std::vector<int16_t> block;
        for (int64_t s = first; s < std::min<int64_t>(samples, first + 512); ++s) {
            const double t = static_cast<double>(s) / kContinuousRate;
            // The parts add up to at most 800 in size, well inside 16 bits.
            block.push_back(static_cast<int16_t>(600.0 * std::sin(2 * kPi * 8.0 * t) +
                                                 150.0 * std::sin(2 * kPi * 1.3 * t) + (rnd.Next() % 101) -
                                                 50));
        }
        const int64_t t = first * ticksPerSample;
        add(t, [t, block](zqxfixture::ZqxWriter& z) { z.AddContinuous(0, t, block); });
    }

    // Equal times do occur: frame 30 and the first lever press are both at tick 60000, and the
    // tracking words, queued first, are written first.
    std::stable_sort(blocks.begin(), blocks.end(), [](const PendingBlock& a, const PendingBlock& b) {
        return a.t != b.t ? a.t < b.t : a.order < b.order;
    });
    for (const PendingBlock& b : blocks)
        b.write(w);
    if (!w.Write(path))
        return Fail(error, "cannot write " + path);
    return true;
}

bool WriteAvi(const std::string& path, const Options& o, std::string* error)
{
    avifixture::Options a;
    a.width = o.width;
    a.height = o.height;
    a.frameCount = FrameCount(o);
    // Rounded to 33333, so this nominal frame length is slightly short; the exact time goes with
    // each frame as its timestamp.
    a.microsecondsPerFrame = static_cast<uint32_t>(std::lround(1.0e6 / kFramesPerSecond));
    a.quality = 80;
    auto frame = [&o](int i, avifixture::FrameContent& content) {
        const int w = o.width, h = o.height;
        std::vector<uint8_t>& rgb = content.rgb;
        rgb.assign(static_cast<size_t>(w) * h * 3, 0);
        double ax, ay;
        AnimalPosition(i, o, ax, ay);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                // A grey floor with a darker wall around the arena.
                const bool wall = x < 8 || y < 8 || x >= w - 8 || y >= h - 8;
                // Floor tiles of 20 pixels alternate between 150 and 162: pixel (30, 50) lies in
                // tile (1, 2), an odd sum, so it gets 162.
                uint8_t v = wall ? 60 : static_cast<uint8_t>(150 + ((x / 20 + y / 20) % 2) * 12);
                p[0] = p[1] = p[2] = v;
                const double dx = x - ax, dy = y - ay;
                if (dx * dx + dy * dy <= 36.0) {  // the animal's LED
                    p[0] = 240;
                    p[1] = 40;
                    p[2] = 30;
                }
            }
        }
        // Seconds taken from the already rounded ticks, so the video and the ZQX file share
        // identical frame times: frame 1 is 21333 / 40000 = 0.533325.
        content.timestamp = static_cast<double>(FrameTicks(i)) / kTimestampFrequency;
    };
    std::string why;
    if (!avifixture::WriteAviFixture(path, a, frame, nullptr, &why))
        return Fail(error, "cannot write " + path + (why.empty() ? "" : ": " + why));
    return true;
}

bool WriteProject(const std::string& folder, std::string* error)
{
    // Declared before the document so that it is destroyed after it. It stays empty when an
    // application object already exists, and that one keeps its own settings.
    std::unique_ptr<CVidarraApp> ownApp;
    CVidarraApp* app = GetVidarraApp();
    if (!app) {
        ownApp = std::make_unique<CVidarraApp>();
        app = ownApp.get();
        // Frame times exactly as the video stamps them; the tracking words already sit on
        // the frame times, so there is nothing to snap (and no undo step to write).
        app->m_doLatencyCorrection = false;
        app->m_doCoordsSnapToFrame = false;
    }
    // Must come before LoadDataFiles, which has to open a ZQX file.
    RegisterZqxLoader();

    CVidarraDoc doc;
    doc.m_neuralPath = (fs::path(folder) / "sample.zqx").string();
    doc.m_videoPath = (fs::path(folder) / "sample.avi").string();
    doc.SetComment("Sample project: spikes, tracking and video of an animal walking in an open field.");
    if (!doc.LoadDataFiles(true, true))
        return Fail(error, "cannot load the sample's data files");

    // A few markers of the user's own.
    auto rearing = std::make_unique<CMarker>("Rearing", MT_TIME);
    rearing->m_key = 'R';
    rearing->m_color = 0x00A0FF;
    rearing->m_show = true;
    rearing->m_comment = "Animal stands on its hind legs";
    for (int64_t t : {80000, 210000, 355000, 512000, 640000})
        if (t < doc.GetDataEnd())
            rearing->m_startTimes.push_back(t);
    doc.AppendMarker(std::move(rearing));

    auto grooming = std::make_unique<CMarker>("Grooming", MT_INTERVAL);
    grooming->m_key = 'G';
    grooming->m_color = 0x30C030;
    grooming->m_show = true;
    for (auto [s, e] : {std::pair<int64_t, int64_t> {120000, 170000}, {400000, 470000}})
        if (e < doc.GetDataEnd()) {
            // Starts and ends are added together, so equal indexes form one interval; one that
            // would end past the data is left out whole.
            grooming->m_startTimes.push_back(s);
            grooming->m_endTimes.push_back(e);
        }
    doc.AppendMarker(std::move(grooming));

    // The animal's speed from its decoded positions, for the levels editor to work on.
    if (const CMarker* position = doc.FindMarkerByName("Position 1")) {
        auto speed = std::make_unique<CMarker>("Speed", MT_SCALAR);
        speed->m_color = 0xC000C0;
        speed->m_show = true;
        speed->m_comment = "Distance moved since the previous frame";
        // The shortest of the three arrays bounds the loop, so every index is valid in all of
        // them.
        const size_t n =
            std::min({position->m_startTimes.size(), position->m_values1.size(), position->m_values2.size()});
        // Starts at 1 because the first position has no predecessor; with fewer than two positions
        // the marker stays empty.
        for (size_t i = 1; i < n; ++i) {
            const double d = std::hypot(position->m_values1[i] - position->m_values1[i - 1],
                                        position->m_values2[i] - position->m_values2[i - 1]);
            // Capped before the cast so a large jump cannot overflow 16 bits. Fractions are cut
            // off: a move of 3 across and 4 up stores 5, a distance of 4.9 stores 4.
            speed->InsertScalar(position->m_startTimes[i], static_cast<int16_t>(std::min(d, 32767.0)));
        }
        doc.AppendMarker(std::move(speed));
    }

    const std::string project = (fs::path(folder) / "sample.vkj").string();
    std::error_code ec;
    // The error code is ignored, since having no earlier project to remove is normal.
    fs::remove(project, ec);
    if (!doc.DoSave(project))
        return Fail(error, "cannot write " + project);
    doc.CloseData();
    return true;
}

}  // namespace

int64_t FrameTicks(int frame)
{
    // Rounds from the frame index instead of adding a rounded step, so errors never build up:
    // frames 0 to 3 are at 20000, 21333, 22667 and 24000.
    return kFirstFrameTicks +
        static_cast<int64_t>(std::llround(frame * kTimestampFrequency / kFramesPerSecond));
}

void AnimalPosition(int frame, const Options& o, double& x, double& y)
{
    // A slow loop around the arena with a little side-to-side sway of the walk.
    const double t = frame / kFramesPerSecond;
    const double cx = o.width / 2.0, cy = o.height / 2.0;
    // Depends only on frame and picture size, which lets separate callers get the same place. At
    // 320 x 240 x stays within 42 to 278 and y within 44 to 196, clear of the 8-pixel wall. The
    // sway is in fixed pixels and does not scale with the picture.
    x = cx + 0.35 * o.width * std::sin(2 * kPi * t / 17.0) + 6.0 * std::sin(2 * kPi * t * 1.7);
    y = cy + 0.30 * o.height * std::sin(2 * kPi * t / 11.0 + 0.8) + 4.0 * std::cos(2 * kPi * t * 1.3);
}

bool WriteSampleRecording(const std::string& folder, const Options& options, std::string* error)
{
    try {
        std::error_code ec;
        // A folder that already exists is not an error here.
        fs::create_directories(folder, ec);
        if (ec)
            return Fail(error, "cannot create " + folder + ": " + ec.message());
        const fs::path dir = fs::absolute(folder, ec);
        if (!WriteZqx((dir / "sample.zqx").string(), options, error))
            return false;
        if (!WriteAvi((dir / "sample.avi").string(), options, error))
            return false;
        // Runs only once both data files exist. A failure at any step leaves the files written
        // before it in place.
        if (options.writeProject && !WriteProject(dir.string(), error))
            return false;
        return true;
    } catch (const std::exception& e) {
        return Fail(error, e.what());
    }
}

}  // namespace sample
