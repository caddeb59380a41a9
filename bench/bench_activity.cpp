// Activity pane repaint: a one-hour recording with 32 spike channels (about 10 spikes a second
// each) and 4 continuous channels sampled at 1 kHz, shown in a 10-second window that moves as in
// playback, so every frame draws afresh. Frames per second beside the limit measured in the same
// run: filling and copying an image of the raster's size (the cost of any frame at all).
#include "BenchTable.h"
#include "MarkupBench.h"
#include "markup/model/Channel.h"
#include "markup/model/DataLoader.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/ActivityPane.h"
#include "markup/ui/NDPix.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

namespace {

constexpr double kSeconds = 3600.0;
constexpr int kSpikeChannels = 32;
constexpr int kContinuousChannels = 4;
constexpr double kSampleRate = 1000.0;
constexpr int kWidth = 1200;
constexpr int kHeight = 500;

// Continuous samples from memory, served through the channels' block caches.
class MemoryLoader : public CDataLoader {
public:
    using CDataLoader::CDataLoader;
    std::vector<std::vector<int16_t>> samples;  // by channel index
    bool Load(const std::string&, bool, bool, bool) override { return true; }
    void ReadAnalogWindow(int channelIndex, int32_t first, int32_t end) override
    {
        CChannel* ch = m_document->GetChannel(channelIndex);
        const auto& s = samples[static_cast<size_t>(channelIndex)];
        std::copy(s.begin() + first, s.begin() + end, ch->GetCache());
        ch->m_windowFirst = first;
        ch->m_windowEnd = end;
    }
};

struct Project : markupbench::BenchProject {
    Project()
        : BenchProject("activity", [](CVidarraApp& app) {
              app.m_chanBufMB = 1.0;  // blocks of a million samples, as a large file would use
          })
    {
        auto owned = std::make_unique<MemoryLoader>(doc);
        MemoryLoader* loader = owned.get();
        doc->SetDataLoader(std::move(owned));
        doc->SetDataEnd(doc->SecondsToTicks(kSeconds));
        doc->SetChannelCount(kSpikeChannels + kContinuousChannels);
        loader->samples.resize(kSpikeChannels + kContinuousChannels);
        std::mt19937 rng(7);
        std::exponential_distribution<double> gap(10.0);
        std::uniform_int_distribution<int> unit(0, 3);
        for (int i = 0; i < kSpikeChannels; ++i) {
            CChannel* ch = doc->GetChannel(i);
            ch->SetName("sp" + std::to_string(i + 1));
            ch->m_unitCount = 3;
            for (double t = gap(rng); t < kSeconds; t += gap(rng)) {
                ch->m_timestamps.push_back(doc->SecondsToTicks(t));
                ch->m_units.push_back(static_cast<int16_t>(unit(rng)));
                ch->m_valid.push_back(true);
            }
        }
        const int n = static_cast<int>(kSeconds * kSampleRate);
        for (int i = kSpikeChannels; i < kSpikeChannels + kContinuousChannels; ++i) {
            CChannel* ch = doc->GetChannel(i);
            ch->m_index = i;
            ch->SetName("ad" + std::to_string(i - kSpikeChannels + 1));
            ch->m_kind = CK_CONTINUOUS;
            ch->m_ticksPerSample = std::floor(doc->m_timestampFrequency / kSampleRate);
            ch->m_sampleCount = n;
            ch->m_fragmentStarts = {0};
            ch->m_fragmentFirstSamples = {0};
            auto& s = loader->samples[static_cast<size_t>(i)];
            s.resize(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k)
                s[static_cast<size_t>(k)] =
                    static_cast<int16_t>(1000.0 * std::sin(k * 0.05 * (i + 1)) + (k % 7) * 20);
            ch->AllocSampleCache(n);
        }
        doc->CountChannelKinds();
        SetMarkupFrame(&frame);
        app->SetTimeWindow(100.0, 110.0, false);
    }
};

Project& TheProject()
{
    static Project project;
    return project;
}

void BM_ActivityRepaint(benchmark::State& state)
{
    Project& p = TheProject();
    CActivityView view;
    p.frame.view = &view;
    view.resize(kWidth, kHeight);
    view.show();
    view.OnInitialUpdate();
    QApplication::processEvents();
    double start = 100.0;
    const int before = view.Raster()->RenderCount();
    int64_t frames = 0;
    for (auto _ : state) {
        // A playback step: the window moves by a few pixels, so the raster draws afresh.
        start += 0.05;
        if (start > kSeconds - 20.0)
            start = 100.0;
        p.app->SetTimeWindow(start, start + 10.0, false);
        view.Raster()->repaint();
        ++frames;
    }
    if (view.Raster()->RenderCount() - before < frames)
        state.SkipWithError("the raster skipped frames it should have drawn");
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    p.frame.view = nullptr;
}
BENCHMARK(BM_ActivityRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limit: an image of the raster's size filled and copied to the widget.
class PlainWidget : public QWidget {
public:
    QImage image {kWidth, kHeight - 30, QImage::Format_RGB32};
    void paintEvent(QPaintEvent*) override
    {
        image.fill(Qt::black);
        QPainter p(this);
        p.drawImage(0, 0, image);
    }
};

void BM_PlainFillAndCopy(benchmark::State& state)
{
    PlainWidget w;
    w.resize(kWidth, kHeight - 30);
    w.show();
    QApplication::processEvents();
    int64_t frames = 0;
    for (auto _ : state) {
        w.repaint();
        ++frames;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainFillAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return benchtable::Main(argc, argv, [](const benchtable::Reporter& r) {
        const double fps = r.Counter("BM_ActivityRepaint/real_time", "frames/s");
        const double plain = r.Counter("BM_PlainFillAndCopy/real_time", "frames/s");
        benchtable::RateRow("activity pane repaint, 1 h, 36 channels, 10 s window", fps, plain, "frames/s",
                            "fill and copy of the image", "at least 60 frames/s", fps >= 60.0);
    });
}
