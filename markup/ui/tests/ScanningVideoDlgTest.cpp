/*
 * Checks the dialog that reads the timestamp of each video frame into a caller's array while
 * showing a progress bar. The tests write small AVI files, open them with a reader, and hand the
 * dialog that reader and an array with one slot per frame. DoModal runs the pass and reports
 * whether it was cancelled, while Succeeded tells separately whether the timestamps were obtained.
 * The last test runs no pass and checks only how the dialog is drawn.
 */
#include "markup/ui/ScanningVideoDlg.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"
#include "video/AviReader.h"
#include "video/writer/AviFixtureWriter.h"

#include <QImage>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A failed write is reported with EXPECT because ASSERT needs a function returning void; the
// caller's own check on opening the file then ends the test.
std::string MakeVideo(const testsupport::TempDir& dir, int frames)
{
    avifixture::Options o;
    o.width = 32;
    o.height = 24;
    o.frameCount = frames;
    const std::string path = dir.file("v.avi");
    EXPECT_TRUE(avifixture::WriteAviFixture(path, o));
    return path;
}

TEST(ScanningVideoDlg, ReadsEveryTimestampAndCloses)
{
    testsupport::TempDir dir;
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(MakeVideo(dir, 40), info), 0);
    // The slots start at -1, which no frame of this video has as its time, so a slot that was
    // never written can be told apart.
    std::vector<double> times(40, -1.0);
    CScanningVideoDlg dlg(times.data(), reader);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Scanning Video"));
    EXPECT_EQ(dlg.DoModal(), CScanningVideoDlg::kResultOk);
    EXPECT_TRUE(dlg.Succeeded());
    EXPECT_EQ(dlg.ProgressBar()->value(), 100);
    // The fixture's times start at 1 second and step by 0.033333, so the last of the 40 frames is
    // at 2.299987.
    EXPECT_DOUBLE_EQ(times[39], 1.0 + 39 * 0.033333);
}

TEST(ScanningVideoDlg, CancelStopsThePass)
{
    testsupport::TempDir dir;
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(MakeVideo(dir, 40), info), 0);
    std::vector<double> times(40, -1.0);
    CScanningVideoDlg dlg(times.data(), reader);
    // The worker is held before its first frame until the dialog has passed the
    // user's cancel on to it, however slow the machine. The deadline only turns
    // a dialog that never cancels into a failure instead of a hang.
    std::atomic<bool> heldUntilCancel {false};
    // The flag is atomic because the gate sets it on the worker's side while the test reads it
    // after the dialog closes.
    dlg.SetWorkerStartGate([&heldUntilCancel](const ScanFrameTimesThread& worker) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!worker.CancelRequested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        heldUntilCancel.store(worker.CancelRequested());
    });
    // The user cancels as soon as the dialog shows.
    QTimer::singleShot(0, &dlg, &QDialog::reject);
    // The zero timer set above can fire only once an event loop runs, which DoModal provides, so
    // the cancel reaches a dialog that is already up.
    EXPECT_EQ(dlg.DoModal(), CScanningVideoDlg::kResultCancel);
    EXPECT_TRUE(heldUntilCancel.load());
    EXPECT_FALSE(dlg.Succeeded());
    EXPECT_EQ(times[39], -1.0);
}

// A pass that runs to its end returns kResultOk even when frames carry no timestamp; Succeeded is
// what reports the missing times.
TEST(ScanningVideoDlg, MissingTimestampIsNoSuccess)
{
    testsupport::TempDir dir;
    avifixture::Options o;
    o.frameCount = 5;
    o.timestamps = false;
    const std::string path = dir.file("nots.avi");
    ASSERT_TRUE(avifixture::WriteAviFixture(path, o));
    AviReader reader;
    AviFileInfo info;
    ASSERT_EQ(reader.OpenAviFile(path, info), 0);
    std::vector<double> times(5);
    CScanningVideoDlg dlg(times.data(), reader);
    EXPECT_EQ(dlg.DoModal(), CScanningVideoDlg::kResultOk);
    EXPECT_FALSE(dlg.Succeeded());
}

TEST(ScanningVideoDlg, Looks)
{
    std::vector<double> times(1);
    AviReader reader;
    CScanningVideoDlg dlg(times.data(), reader);
    // No file is open and DoModal is not called, so the bar's value is set by hand.
    dlg.ProgressBar()->setValue(42);
    dlg.adjustSize();
    dlg.show();
    QImage image;
    const QString shot = testsupport::SaveScreenshot(&dlg, QStringLiteral("ScanningVideoDlg"), &image);
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_FALSE(QImage(shot).isNull());
    EXPECT_EQ(testsupport::ButtonsShown(image, &dlg), std::vector<std::string> {"Cancel"});
    // The bar is filled in the highlight colour up to 42 percent, empty beyond, with its
    // percentage written on it.
    const QProgressBar* bar = dlg.ProgressBar();
    // The picture is of the whole dialog, so the bar's rectangle is needed in dialog coordinates.
    const QRect r = testsupport::RectIn(bar, &dlg);
    const QColor fill = bar->palette().color(QPalette::Highlight);
    const int middle = r.center().y();
    // One pixel row is sampled, stopping short of the 42 percent edge. On a bar 200 pixels wide
    // that is 72 pixels starting 4 in, of which more than 60 must be filled, leaving slack for the
    // frame and text.
    EXPECT_GT(testsupport::CountPixelsNear(image, QRect(r.left() + 4, middle, r.width() * 38 / 100 - 4, 1),
                                           fill, 40),
              r.width() * 30 / 100);
    // This area starts past the edge, at 46 percent, and runs to 96 percent over the bar's full
    // height; not one pixel may have the fill colour.
    EXPECT_EQ(
        testsupport::CountPixelsNear(
            image, QRect(r.left() + r.width() * 46 / 100, r.top(), r.width() / 2, r.height()), fill, 40),
        0);
    EXPECT_GT(testsupport::TextPixels(image, r, bar), 20);
}

}  // namespace
