// Responsiveness through the program's own main frame and video pane (offscreen), on a
// 60 s 640 x 480 MJPEG video made by the project's writer: a step and a jump to a random
// frame until the video view has painted it; while playing at 1x, 4x and 8x (with the default
// update interval and with 10 ms) the longest gap between ticks of a 1 ms timer on the GUI
// thread and the frames shown per second; a Pause posted during 8x playback until the clock
// stops, and no frame changes after it. Prints its rows for scripts/bench.
#include "bench/BenchTable.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MainFramePanes.h"
#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/VideoPane.h"
#include "markup/ui/VideoView.h"
#include "platform/MemoryReuse.h"
#include "video/AviReader.h"
#include "video/writer/AviFixtureWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Run writes the video into a temporary home folder, sets up the application, main frame and
// document by hand, and takes its measurements in three stages on those same objects. The stages
// run on the GUI thread, where events are handled only when the code calls processEvents, so each
// wait is a loop that pumps events until a counter or a clock ends it. PaintCounter tells the
// latency stage that the view has painted; the playback stage watches the last decoded frame, and
// the pause stage the application's current frame. A failed set-up step makes Run return 1, which
// becomes the exit code.
constexpr int kFrames = 1800;  // 60 s at 30 frames per second
constexpr int64_t kTicksPerFrame = 1333;  // 40 kHz timestamps

// Counts the paints of one widget; a paint has finished when the event loop returns.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on to the view; true would swallow the paint being
        // counted.
        return false;
    }
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Takes the sample at index p * n without interpolating: for 200 samples the median is index
    // 100 and p95 index 190 of the sorted list. The clamp keeps p = 1 inside the vector.
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void LatencyRow(const char* operation, const std::vector<double>& ms)
{
    char figure[96];
    const double median = Percentile(ms, 0.5);
    const double p95 = Percentile(ms, 0.95);
    std::snprintf(figure, sizeof figure, "median %.2f ms, p95 %.2f ms", median, p95);
    // The "-" and -1 fill the places where other rows give a limit and the ratio to it; there is
    // no such limit here.
    benchtable::Row(operation, figure, "-", -1, "median <= 2 ms, p95 <= 5 ms", median <= 2 && p95 <= 5);
}

// Runs the event loop until the view has painted once more (at most limitMs); the time taken.
double UntilPainted(const PaintCounter& counter, int before, int limitMs = 200)
{
    QElapsedTimer t;
    t.start();
    // The caller reads the counter before it starts the action, so a paint made during the action
    // itself ends this loop at once. If no paint comes, the sample ends up at about limitMs rather
    // than hanging the run; the limit is checked only between two calls of processEvents.
    while (counter.paints == before && t.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents);
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

int Run()
{
    std::string folder = (std::filesystem::temp_directory_path() / "vidarra-bench-resp-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    // Both variables are set before the application object exists, so whatever it reads from them
    // while being constructed already points into the temporary folder.
    setenv("ZENT_HOME", folder.c_str(), 1);
    setenv("ZENT_REGISTRY_ROOT", (folder + "/registry").c_str(), 1);
    const auto oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const std::string path = folder + "/bench.avi";
    avifixture::Options o;
    o.width = 640;
    o.height = 480;
    o.frameCount = kFrames;
    std::string error;
    if (!avifixture::WriteAviFixture(path, o, avifixture::CameraNoise(777), nullptr, &error)) {
        std::fprintf(stderr, "bench_responsiveness: %s\n", error.c_str());
        return 1;
    }
    {
        CVidarraApp app;
        // Registered before the frame is created, so that the pane can be built by the time
        // FindPane asks for it.
        RegisterMarkupPaneFactory(
            IDP_VIDEO, []() -> std::unique_ptr<CZentPane> { return std::make_unique<CVideoPane>(); });
        CMainFrame frame;
        if (frame.Create() == -1)
            return 1;
        frame.resize(1280, 900);
        frame.show();
        QApplication::processEvents();
        CZentPane* pane = frame.FindPane(IDP_VIDEO);
        // Stays null both when the pane is missing and when its client window is of another type;
        // the check below covers the two cases together.
        auto* view = pane ? dynamic_cast<CVideoView*>(pane->GetClientWindow()) : nullptr;
        CVidarraDoc* doc = app.OnFileNew();
        if (!view || !doc || OpenAviFile(path, doc->m_videoInfo) != 0)
            return 1;
        auto frames = std::make_unique<CMarker>("Frame", MT_FRAME);
        for (int i = 0; i < kFrames; ++i)
            frames->InsertTime(i * kTicksPerFrame, false);
        doc->InsertMarkerAt(0, std::move(frames));
        doc->SetDataEnd(kFrames * kTicksPerFrame);
        // Sent only after the frame marker and the data end are in place, so a view that reads the
        // document on this hint finds it complete.
        BroadcastHint(HINT_DATA_LOADED);
        QApplication::processEvents();
        PaintCounter counter;
        // Installed after the loading events have been handled, so paints from the set-up are not
        // counted.
        view->installEventFilter(&counter);

        // Steps and jumps.
        std::vector<double> steps, jumps;
        app.SetCurrentFrame(0);
        // Handles the paint of frame 0 now; left pending, it would end the first step's wait too
        // early.
        QApplication::processEvents();
        for (int i = 0; i < 200; ++i) {
            const int before = counter.paints;
            QElapsedTimer t;
            t.start();
            frame.OnStepForward();
            UntilPainted(counter, before);
            steps.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        // A fixed seed gives the same sequence of jumps in each run, so the figures can be
        // compared.
        std::mt19937 rng(5);
        for (int i = 0; i < 200; ++i) {
            const int before = counter.paints;
            QElapsedTimer t;
            t.start();
            app.SetCurrentFrame(static_cast<int>(rng() % kFrames));
            UntilPainted(counter, before);
            jumps.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        LatencyRow("step to painted frame (main frame, 640x480)", steps);
        LatencyRow("jump to a random frame, painted", jumps);

        // Playing: the 1 ms timer's longest gap, and the frames shown per second.
        const int defaultInterval = app.m_animTimerIntervalMsec;
        for (int interval : {defaultInterval, 10}) {
            for (double speed : {1.0, 4.0, 8.0}) {
                // The interval and the speed are set before OnAnimatePlay, so playback starts with
                // them.
                app.m_animTimerIntervalMsec = interval;
                app.SetCurrentFrame(0);
                QApplication::processEvents();
                frame.SetSpeed(speed);
                frame.OnAnimatePlay();
                QElapsedTimer clock;
                clock.start();
                double lastTick = 0;
                double longest = 0;
                QTimer tick;
                // Qt's default coarse timer may shift its timeouts to save wake-ups, which would
                // blur gaps of a few milliseconds.
                tick.setTimerType(Qt::PreciseTimer);
                // Measures how long the event loop was held up: ticks at 1, 2 and 40 ms give a
                // longest gap of 38 ms. The first gap counts from the start of the clock. The
                // lambda refers to locals of this pass, and its connection ends with tick, which
                // is destroyed before them.
                QObject::connect(&tick, &QTimer::timeout, [&] {
                    const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                    longest = std::max(longest, now - lastTick);
                    lastTick = now;
                });
                tick.start(1);
                int shown = 0;
                int last = view->GetLastDecodedFrame();
                while (clock.elapsed() < 2000) {
                    QApplication::processEvents(QEventLoop::AllEvents, 5);
                    // Frames are counted by polling, so two frames decoded within one
                    // processEvents call count as one; the 5 ms limit on that call keeps the
                    // polling frequent.
                    if (view->GetLastDecodedFrame() != last) {
                        last = view->GetLastDecodedFrame();
                        ++shown;
                    }
                }
                // Stopped before the pause, so that the time spent on pausing does not enter the
                // longest gap.
                tick.stop();
                frame.OnAnimatePause();
                QApplication::processEvents();
                char op[96], figure[96];
                std::snprintf(op, sizeof op, "playing %gx, update every %d ms: longest GUI gap", speed,
                              interval);
                // The loop ran for 2 s, hence the division: 60 changes of frame are 30 frames/s.
                std::snprintf(figure, sizeof figure, "%.1f ms, %.0f frames/s shown", longest, shown / 2.0);
                benchtable::Row(op, figure, "-", -1, "gap <= 50 ms", longest <= 50);
            }
        }

        // Pause posted during 8x playback.
        app.m_animTimerIntervalMsec = defaultInterval;
        app.SetCurrentFrame(0);
        frame.SetSpeed(8.0);
        frame.OnAnimatePlay();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // A negative stopped means that the posted pause never ran, and the final check then fails
        // the row.
        double posted = 0, stopped = -1;
        int frameAtPause = -1;
        posted = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // A zero timer fires from the event loop, so the pause has to wait behind work already
        // being handled, as a user's click would. The time measured is this wait plus the pause
        // call itself.
        QTimer::singleShot(0, &frame, [&] {
            frame.OnAnimatePause();
            stopped = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            frameAtPause = app.GetCurrentFrame();
        });
        while (clock.elapsed() < 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // The loop above went on pumping events until the clock reached 1000 ms, so a late
        // playback tick would have moved the current frame away from frameAtPause.
        const bool still = !frame.IsPlaying() && app.GetCurrentFrame() == frameAtPause;
        char figure[96];
        std::snprintf(figure, sizeof figure, "stopped %.1f ms after posting, %s", stopped - posted,
                      still ? "no frame change after" : "FRAME CHANGED after");
        // Passes only if the pause ran, took no longer than one default update interval and left
        // the frame unchanged: posted at 500.2 and stopped at 503.0 gives 2.8 ms.
        benchtable::Row("pause posted during 8x playback", figure, "-", -1,
                        "within one tick, no change after",
                        stopped >= 0 && stopped - posted <= defaultInterval && still);
        view->removeEventFilter(&counter);
        frame.close();
        CloseAviFile();
    }
    // The application and the frame were destroyed at the end of the block above. The working
    // directory moves back first, because it still is the folder about to be deleted.
    std::filesystem::current_path(oldCwd);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Read by QApplication during construction, so it must be set before that; a platform given by
    // the caller wins.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::KeepFreedMemoryForReuse();  // as the program does at start
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return Run();
}
