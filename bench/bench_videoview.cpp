// Video view: a new current frame to a finished paint (decode, draw the picture,
// a point with its tail), for a 640 x 480 video at native size and stretched.
#include "MarkupBench.h"
#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/VideoView.h"
#include "video/AviReader.h"
#include "video/writer/AviFixtureWriter.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 120;

std::string MakeVideo(std::string& folder)
{
    folder = markupbench::MakeBenchFolder("video");
    const std::string path = folder + "/bench.avi";
    avifixture::Options o;
    o.width = kWidth;
    o.height = kHeight;
    o.frameCount = kFrames;
    o.quality = 90;
    std::string error;
    if (!avifixture::WriteAviFixture(path, o, avifixture::CameraNoise(12345), nullptr, &error)) {
        std::fprintf(stderr, "bench_videoview: %s\n", error.c_str());
        std::abort();
    }
    return path;
}

// Arg: 1 native size, 2 stretched to twice the size.
void BM_FrameChangeToPaint(benchmark::State& state)
{
    const int zoom = static_cast<int>(state.range(0));
    std::string folder;
    const std::string path = MakeVideo(folder);
    const auto oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    {
        CVidarraApp app;
        CVidarraDoc* doc = app.OnFileNew();
        if (!doc || OpenAviFile(path, doc->m_videoInfo) != 0) {
            state.SkipWithError("cannot open the video");
            return;
        }
        auto frames = std::make_unique<CMarker>("Frame", MT_FRAME);
        auto position = std::make_unique<CMarker>("Position", MT_COORDINATES);
        position->m_show = true;
        // Both markers get the same times, 1000 apart, so every frame has one point. The points
        // run from (100, 200) at i = 0 to (814, 557) at i = 119.
        for (int i = 0; i < kFrames; ++i) {
            frames->InsertTime(i * 1000, false);
            position->InsertCoordinates(i * 1000, static_cast<int16_t>(100 + 6 * i),
                                        static_cast<int16_t>(200 + 3 * i));
        }
        doc->InsertMarkerAt(0, std::move(frames));
        doc->InsertMarkerAt(1, std::move(position));
        app.m_video.ExpandToFit = zoom != 1;

        markupbench::BenchFrame frame;
        // Points at a local, so it is reset to null below before the frame goes out of scope.
        SetMarkupFrame(&frame);
        CVideoView view;
        frame.view = &view;
        view.resize(kWidth * zoom, kHeight * zoom);
        view.OnInitialUpdate();
        view.OnUpdate(nullptr, HINT_DATA_LOADED, 0);
        view.show();
        // Handles the events queued by show() here, which keeps them out of the timed loop.
        QApplication::processEvents();

        int current = 0;
        for (auto _ : state) {
            // Starts at 1 and wraps from 119 to 0, so no iteration repeats the frame before it.
            current = (current + 1) % kFrames;
            app.SetCurrentFrame(current);  // decodes and paints at once
        }
        if (view.GetLastDecodedFrame() != current)
            state.SkipWithError("the view did not paint the new frame");
        // kIsRate divides by the elapsed time: 60 iterations in 0.5 s give 120 fps.
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        SetMarkupFrame(nullptr);
        CloseAviFile();
    }
    // Leaves the folder before it is removed.
    std::filesystem::current_path(oldCwd);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_FrameChangeToPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform when constructed; a value already set
    // wins.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // On Unix, QApplication adopts the user's locale, so the decimal point is restored after it.
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
