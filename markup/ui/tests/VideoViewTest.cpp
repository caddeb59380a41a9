// The video view over a small generated video: frames follow the current frame,
// clicks enter tracking coordinates, tails, crosshairs, grid, zones, printing.

#include "markup/ui/VideoView.h"
#include "framework/base/VirtualKeys.h"
#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/VideoPane.h"
#include "markup/ui/VideoViewPropsDlg.h"
#include "markup/ui/tests/MarkupDocFixture.h"
#include "platform/MessageSink.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"
#include "video/AviReader.h"
#include "video/writer/AviFixtureWriter.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QSpinBox>
#include <fstream>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

// Routes broadcasts to the view, as the main frame does, and records playback calls.
class FakeFrame : public IMarkupFrame {
public:
    // Not owned. MakeView points it at each new view before initialising that view, so that
    // broadcasts sent from then on reach it.
    CVideoView* view = nullptr;
    std::vector<int> hints;
    int stepsForward = 0;
    // The view is called directly with a null first argument, and the pointer that came with the
    // broadcast is dropped. The hint is recorded even when there is no view.
    void BroadcastToPanes(int hint, void*, intptr_t extra) override
    {
        hints.push_back(hint);
        if (view)
            view->OnUpdate(nullptr, hint, extra);
    }
    void OnStepForward() override { ++stepsForward; }
};

struct Rgb {
    int r, g, b;
};

// Frame colours: top half and bottom half differ, so a picture upside down shows.
constexpr Rgb kTop[3] = {{230, 20, 20}, {20, 230, 20}, {20, 20, 230}};
constexpr Rgb kBottom[3] = {{240, 240, 240}, {240, 240, 20}, {20, 240, 240}};

// For pixels of the video, which are encoded, decoded and perhaps scaled on the way. The frame
// colours allow a tolerance of 40: the two halves of a frame differ by at least 200 in some
// channel, as do the same halves of two frames. Overlays and background are compared exactly
// instead.
bool Near(QColor c, Rgb want, int tolerance = 40)
{
    return std::abs(c.red() - want.r) <= tolerance && std::abs(c.green() - want.g) <= tolerance &&
        std::abs(c.blue() - want.b) <= tolerance;
}

// A COLORREF keeps red in its lowest byte, the reverse of the usual hex notation. So 0x0000FF is
// red, 0x00FFFF is yellow and 0x00A5FF is orange (255, 165, 0).
QColor FromColorRef(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

class VideoViewTest : public MarkupDocTest<FakeFrame> {
protected:
    void TearDown() override
    {
        // The frame is detached before the view goes, because FakeFrame::view still holds the
        // plain pointer and a later broadcast would reach a destroyed view. The video is closed
        // after the view and before the base class tears down the document.
        SetMarkupFrame(nullptr);
        view.reset();
        CloseAviFile();
        MarkupDocTest::TearDown();
    }

    // A video of `count` frames (three coloured ones unless a pattern is asked for),
    // opened for the document, with a Frame marker of frame times 0, 1000, 2000, ...
    void OpenVideo(int w, int h, int count = 3, bool pattern = false)
    {
        // The video must be open before MakeView, whose HINT_DATA_LOADED prepares the view for the
        // picture size. Each call also adds another Frame marker, so a test that opens two videos
        // has two of them. When a pattern is asked for, fill stays empty and the writer is left to
        // make the picture.
        avifixture::Options o;
        o.width = w;
        o.height = h;
        o.frameCount = count;
        o.quality = 95;
        avifixture::FrameCallback fill;
        if (!pattern)
            fill = [w, h](int frame, avifixture::FrameContent& content) {
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const Rgb c = y < h / 2 ? kTop[frame % 3] : kBottom[frame % 3];
                        uint8_t* px = &content.rgb[static_cast<size_t>((y * w + x) * 3)];
                        px[0] = static_cast<uint8_t>(c.r);
                        px[1] = static_cast<uint8_t>(c.g);
                        px[2] = static_cast<uint8_t>(c.b);
                    }
            };
        const std::string path = dir.file("video.avi");
        std::string error;
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's
        // later checks can fail as a consequence. The first message is the one to read.
        ASSERT_TRUE(avifixture::WriteAviFixture(path, o, fill, nullptr, &error)) << error;
        ASSERT_EQ(OpenAviFile(path, doc->m_videoInfo), 0);
        auto frames = std::make_unique<CMarker>("Frame", MT_FRAME);
        for (int i = 0; i < count; ++i)
            frames->InsertTime(i * 1000, false);
        doc->InsertMarkerAt(doc->GetMarkerCount(), std::move(frames));
    }

    // A shown Coordinates marker with one point per frame (times 0, 1000, ...).
    CMarker* AddCoordinates(const std::string& name, COLORREF color,
                            const std::vector<VideoTrackingPoint>& points, int64_t firstTime = 0)
    {
        // The document takes ownership, and the pointer returned is for looking at the marker
        // only. With no points given, the marker exists but has no occurrence, which is how the
        // click tests use it.
        auto m = std::make_unique<CMarker>(name, MT_COORDINATES);
        m->m_color = color;
        m->m_show = true;
        for (size_t i = 0; i < points.size(); ++i)
            m->InsertCoordinates(firstTime + static_cast<int64_t>(i) * 1000, points[i].x, points[i].y);
        return doc->InsertMarkerAt(doc->GetMarkerCount(), std::move(m));
    }

    void MakeView(int W, int H)
    {
        // A second call replaces the previous view. Settings changed before the call are used by
        // the layout made here; after a later change of ExpandToFit the test has to call
        // LayoutVideo itself.
        view = std::make_unique<CVideoView>();
        frame.view = view.get();
        view->resize(W, H);
        view->OnInitialUpdate();
        view->OnUpdate(nullptr, HINT_DATA_LOADED, 0);
    }

    // Draws without showing the widget. The image starts out magenta, so a pixel the view leaves
    // unpainted matches neither the background nor a picture colour. A Render is a real drawing
    // pass: if the frame decodes, it also appends the current point to the tails, so the number of
    // calls matters in the tail tests.
    QImage Render()
    {
        QImage image(view->size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter p(&image);
        view->render(p, view->width(), view->height());
        return image;
    }

    // Sends the release without a press before it, as the release alone enters the point. The
    // button is named as the cause, while the set of buttons still held is empty, as Qt reports a
    // release. The position may lie outside the view.
    void Release(int x, int y)
    {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), view->mapToGlobal(QPointF(x, y)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &release);
    }

    void Move(int x, int y)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), view->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &move);
    }

    VideoSettings& S() { return app->m_video; }

    std::unique_ptr<CVideoView> view;
};

TEST_F(VideoViewTest, NewFrameIndexShowsThatFrameUprightAndDecodesOnce)
{
    OpenVideo(64, 48);
    MakeView(320, 240);
    view->show();
    QApplication::processEvents();  // exposed, so repaint() paints at once
    // Going back to 0 at the end shows that an earlier frame is decoded again. In a pane 240 high
    // the picture changes colour at 120, so rows 30 and 210 lie well inside the two halves, and an
    // upside-down picture would swap them.
    for (int f : {0, 1, 2, 0}) {
        app->SetCurrentFrame(f);  // broadcast through the frame, as in the program
        EXPECT_EQ(view->GetLastDecodedFrame(), f);
        const QImage shot = view->grab().toImage();
        EXPECT_TRUE(Near(shot.pixelColor(160, 30), kTop[f])) << "frame " << f << " top";
        EXPECT_TRUE(Near(shot.pixelColor(160, 210), kBottom[f])) << "frame " << f << " bottom";
    }
    // A repaint without a frame change draws from the same buffer.
    view->repaint();
    EXPECT_EQ(view->GetLastDecodedFrame(), 0);
}

TEST_F(VideoViewTest, NativeSizePictureIsCentredWithBackgroundMargins)
{
    OpenVideo(64, 48);
    MakeView(200, 100);
    S().ExpandToFit = false;
    view->LayoutVideo(false);
    // The margins are (200 - 64) / 2 = 68 and (100 - 48) / 2 = 26. The picture thus covers columns
    // 68 to 131 and rows 26 to 73, with the halves meeting at row 50, and the probes below lie on
    // both sides of those edges.
    EXPECT_EQ(view->GetLayout().originX, 68);
    EXPECT_EQ(view->GetLayout().originY, 26);
    const QImage image = Render();
    const QColor backgr = FromColorRef(app->m_colors.Backgr);
    EXPECT_EQ(image.pixelColor(10, 50), backgr);
    EXPECT_EQ(image.pixelColor(190, 50), backgr);
    EXPECT_EQ(image.pixelColor(100, 5), backgr);
    EXPECT_EQ(image.pixelColor(100, 95), backgr);
    EXPECT_TRUE(Near(image.pixelColor(100, 30), kTop[0]));
    EXPECT_TRUE(Near(image.pixelColor(100, 70), kBottom[0]));
}

TEST_F(VideoViewTest, UndecodableFrameLeavesBackgroundWithoutOverlaysAndRetries)
{
    OpenVideo(64, 48);
    AddCoordinates("C", 0x0000FF, {{512, 384}, {512, 384}, {512, 384}});
    MakeView(128, 96);
    Render();
    ASSERT_EQ(view->GetLastDecodedFrame(), 0);
    app->SetCurrentFrame(7);  // beyond the video
    const QImage image = Render();
    const QColor backgr = FromColorRef(app->m_colors.Backgr);
    // The point (512, 384) is the centre of the pane, (64, 48), so this pixel is on the left
    // crosshair arm whenever overlays are drawn. The last decoded frame stays at 0, which is what
    // lets the next drawing try again.
    EXPECT_EQ(image.pixelColor(64 - 10, 48), backgr);  // where the crosshair would be
    EXPECT_EQ(image.pixelColor(5, 5), backgr);
    EXPECT_EQ(view->GetLastDecodedFrame(), 0);
    EXPECT_EQ(view->GetTail(0).Size(), 1);  // no overlay pass, so no new tail point
}

// The open video overwritten on disk: its frames no longer decode, and the user is told once,
// with the file's name, after the drawing (never from inside it).
TEST_F(VideoViewTest, AVideoThatStopsDecodingIsToldOnceNamingTheFile)
{
    // The sink is declared before its scope, so the scope ends first and the sink is still alive
    // while it is installed.
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scope(&sink);
    OpenVideo(64, 48);
    doc->m_videoPath = dir.file("video.avi");
    MakeView(128, 96);
    Render();
    ASSERT_EQ(view->GetLastDecodedFrame(), 0);
    const size_t size = testsupport::ReadFileBytes(doc->m_videoPath).size();
    {
        // Opening for both reading and writing keeps the file from being truncated, so its length
        // stays the same and just the contents are replaced under the open reader. The inner block
        // closes the stream, which flushes the bytes before the next frame is drawn.
        std::ofstream over(doc->m_videoPath, std::ios::binary | std::ios::in | std::ios::out);
        over << std::string(size, '\x5A');
    }
    app->SetCurrentFrame(1);
    Render();
    EXPECT_TRUE(sink.shown.empty()) << "no box inside the drawing";
    // The message is delivered by the event loop, so it appears at the first processEvents. The
    // further failing frames, 2 and then 1 again, must not add a second one, and the text names
    // frame 1, where reading first failed.
    for (int frame : {2, 1}) {
        QCoreApplication::processEvents();
        app->SetCurrentFrame(frame);
        Render();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(view->GetLastDecodedFrame(), 0);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "Frame 1 of the video file " + doc->m_videoPath +
                  " cannot be read.\nThe file may have been changed or replaced on disk; the "
                  "video stays black where its frames cannot be read.");
}

TEST_F(VideoViewTest, VideoReopenedAtAnotherSizeIsNotDecodedIntoTheOldBuffer)
{
    OpenVideo(64, 48);
    MakeView(128, 96);
    Render();
    ASSERT_EQ(view->GetLastDecodedFrame(), 0);
    CloseAviFile();
    OpenVideo(128, 96);  // no HINT_DATA_LOADED yet
    // The view's buffer still has the 64 x 48 size here, while the reader delivers 128 x 96. The
    // view must show background instead of decoding, and after the hint it decodes frame 1
    // although the current frame has not changed again.
    app->SetCurrentFrame(1);
    QImage image = Render();
    EXPECT_EQ(image.pixelColor(64, 20), FromColorRef(app->m_colors.Backgr));
    EXPECT_EQ(view->GetLastDecodedFrame(), 0);
    view->OnUpdate(nullptr, HINT_DATA_LOADED, 0);
    image = Render();
    EXPECT_EQ(view->GetLastDecodedFrame(), 1);
    EXPECT_TRUE(Near(image.pixelColor(64, 20), kTop[1]));
}

struct ClickCase {
    const char* what;
    bool fit;
    int paneW, paneH;
    int x, y;
    int wantX, wantY;
};

TEST_F(VideoViewTest, ClickEntersTrackingCoordinatesAtScaledAndNativeSizes)
{
    OpenVideo(160, 120);
    CMarker* m = AddCoordinates("Position", 0x00FFFF, {});
    doc->SelectMarker(doc->GetMarkerIndex(m));
    app->SetClickMode(IM_INSERT);
    // Fitted to 512 x 384, one pixel is two tracking units and y is flipped: row 383 gives 768 -
    // 766 = 2. At native size the picture starts at (120, 90), so column 10 lies left of it and is
    // clamped to 0. In the tiny pane a pixel is 128 units, so 300 gives 38400, too large for 16
    // bits unless it is clamped first. A result of (0, 0) is stored as (1, 1).
    const ClickCase cases[] = {
        {"fitted centre", true, 512, 384, 256, 192, 512, 384},
        {"fitted top row, left column", true, 512, 384, 0, 0, 0, 768},
        {"fitted bottom right", true, 512, 384, 511, 383, 1022, 2},
        {"native centre", false, 400, 300, 200, 150, 512, 384},
        {"native left of picture", false, 400, 300, 10, 150, 0, 384},
        {"native below-left corner never enters (0, 0)", false, 400, 300, 10, 290, 1, 1},
        {"fitted bottom-left pixel", true, 512, 384, 0, 384, 1, 1},
        {"tiny pane, release far right and above", true, 8, 6, 300, -300, 1024, 768},
        {"tiny pane, release far left and below", true, 8, 6, -40000, 40000, 1, 1},
    };
    for (const ClickCase& c : cases) {
        S().ExpandToFit = c.fit;
        MakeView(c.paneW, c.paneH);
        // The same marker serves each case, and the current frame does not change between them, so
        // the point of the previous case has to go before the next click.
        m->RemoveAllOccurrences();
        Release(c.x, c.y);
        ASSERT_EQ(m->GetOccurrenceCount(), 1) << c.what;
        EXPECT_EQ(m->m_values1[0], c.wantX) << c.what;
        EXPECT_EQ(m->m_values2[0], c.wantY) << c.what;
    }
}

TEST_F(VideoViewTest, PendingEntryIsCompletedByTheReleaseAndEnds)
{
    OpenVideo(64, 48);
    CMarker* m = AddCoordinates("Position", 0x00FFFF, {});
    MakeView(512, 384);
    // The pending occurrence carries its own marker and time, so the point is stored at 5000
    // whatever the current frame is, and even though the click mode is IM_SELECT.
    doc->SetPendingOccurrence(m, 5000, -1, false);
    app->SetClickMode(IM_SELECT);
    view->OnUpdate(nullptr, HINT_BEGIN_COORD_ENTRY, 0);
    EXPECT_TRUE(view->IsEntryPending());
    Release(600, -10);  // outside the view: the implicit grab still delivers it
    ASSERT_EQ(m->GetOccurrenceCount(), 1);
    EXPECT_EQ(m->m_startTimes[0], 5000);
    // Column 600 gives 1200, clamped to 1024. Row -10 lies above the view and gives 768 + 20 =
    // 788, clamped to 768.
    EXPECT_EQ(m->m_values1[0], 1024);
    EXPECT_EQ(m->m_values2[0], 768);
    EXPECT_FALSE(view->IsEntryPending());
    EXPECT_EQ(doc->GetPendingMarker(), nullptr);
}

TEST_F(VideoViewTest, ClicksOutsideInsertModeOrWithoutDocumentEnterNothing)
{
    OpenVideo(64, 48);
    CMarker* m = AddCoordinates("Position", 0x00FFFF, {});
    doc->SelectMarker(doc->GetMarkerIndex(m));
    MakeView(512, 384);
    app->SetClickMode(IM_SELECT);
    Release(100, 100);
    EXPECT_EQ(m->GetOccurrenceCount(), 0);
    app->CloseOpenProjects();
    // Closing the projects ends the document, so the fixture's pointer is cleared and m must not
    // be used from here on. The view itself lives on and has to cope with both a click and a
    // drawing.
    doc = nullptr;
    Release(100, 100);  // no document: ignored
    const QImage image = Render();
    EXPECT_EQ(image.pixelColor(100, 100), FromColorRef(app->m_colors.Backgr));
}

TEST_F(VideoViewTest, EntryCursorFollowsTheMouseWhileInserting)
{
    OpenVideo(64, 48);
    CMarker* m = AddCoordinates("Position", 0x0000FF, {});
    doc->SelectMarker(doc->GetMarkerIndex(m));
    app->SetClickMode(IM_INSERT);
    S().DrawTails = false;
    MakeView(512, 384);
    Move(200, 100);
    EXPECT_TRUE(view->IsEntryCursorActive());
    QImage image = Render();
    // The comparison must be exact: the picture under the cursor is frame 0's top colour (230, 20,
    // 20), itself close to the marker's red.
    EXPECT_EQ(image.pixelColor(200 - 10, 100), FromColorRef(0x0000FF));
    EXPECT_EQ(image.pixelColor(200, 100 + 10), FromColorRef(0x0000FF));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(view->IsEntryCursorActive());
    image = Render();
    EXPECT_NE(image.pixelColor(200 - 10, 100), FromColorRef(0x0000FF));
}

TEST_F(VideoViewTest, CrosshairArmsEndOnePixelShortOfTheCentreGap)
{
    OpenVideo(64, 48);
    // Tracking (512, 384) in a 512 x 384 fitted pane is window (256, 192).
    AddCoordinates("C", 0x00FFFF, {{512, 384}});
    S().DrawTails = false;
    S().CrosshairSize = 15;
    MakeView(512, 384);
    const QImage image = Render();
    const QColor c = FromColorRef(0x00FFFF);
    const int px = 256, py = 192;
    struct Probe {
        int dx, dy;
        bool drawn;
    };
    // The pixels fit lines that leave out their end point. With size 15 the left arm runs from -15
    // up to but not including -2, and the right one from 2 up to but not including 15; the
    // vertical arms do the same. By that rule size 1 gives one pixel each at -1 and 2, and size 2
    // starts and ends at the same place, so nothing is drawn.
    const Probe probes[] = {
        {-15, 0, true}, {-3, 0, true}, {-2, 0, false}, {-1, 0, false}, {0, 0, false},   {1, 0, false},
        {2, 0, true},   {14, 0, true}, {15, 0, false}, {0, -15, true}, {0, -3, true},   {0, -2, false},
        {0, 1, false},  {0, 2, true},  {0, 14, true},  {0, 15, false}, {-16, 0, false},
    };
    for (const Probe& pr : probes)
        EXPECT_EQ(image.pixelColor(px + pr.dx, py + pr.dy) == c, pr.drawn) << pr.dx << "," << pr.dy;

    // Size 1: each arm runs backward over one pixel; size 2: arms of no length.
    S().CrosshairSize = 1;
    QImage small = Render();
    EXPECT_EQ(small.pixelColor(px - 1, py), c);
    EXPECT_EQ(small.pixelColor(px + 2, py), c);
    EXPECT_NE(small.pixelColor(px, py), c);
    EXPECT_NE(small.pixelColor(px - 2, py), c);
    S().CrosshairSize = 2;
    small = Render();
    for (int d = -3; d <= 3; ++d)
        EXPECT_NE(small.pixelColor(px + d, py), c) << d;
}

TEST_F(VideoViewTest, TailsKeepTheLastTailLengthPointsWithDotsOnThem)
{
    OpenVideo(64, 48);
    // Window positions in a 512 x 384 pane: tracking / 2, y flipped.
    AddCoordinates("C", 0x00FFFF, {{200, 200}, {400, 300}, {600, 500}});
    S().CrosshairSize = 0;
    // Without fading, the dots have exactly MarkerPointColor, whatever their position in the tail.
    S().Fade = false;
    S().TailLength = 2;
    S().MarkerSize = 3;
    S().MarkerPointColor = 0xFF00FF;
    MakeView(512, 384);
    const QColor dot = FromColorRef(0xFF00FF);
    for (int f = 0; f < 3; ++f) {
        app->SetCurrentFrame(f);
        Render();
    }
    // Three drawings appended three points. The tail keeps the newest two, while the counter goes
    // on counting the dropped one as well; dot spacing depends on that count.
    EXPECT_EQ(view->GetTail(0).Size(), 2);
    EXPECT_EQ(view->GetTail(0).Counter(), 3);
    const QImage image = Render();  // a repaint repeats the newest point
    EXPECT_EQ(view->GetTail(0).Size(), 2);
    EXPECT_EQ(view->GetTail(0).At(0).x, 600);
    // The newest point maps to (300, 134), and a dot of size 3 has its corner there, so one pixel
    // further in each direction is its middle.
    EXPECT_EQ(image.pixelColor(301, 384 - 250 + 1), dot);  // newest point (600, 500)
    EXPECT_NE(image.pixelColor(201, 384 - 150 + 1), dot);  // (400, 300) fell off the head
    EXPECT_NE(image.pixelColor(101, 384 - 100 + 1), dot);  // (200, 200) long gone

    // Clearing resets the counter along with the points, so the next drawing starts a new tail at
    // 1.
    view->OnUpdate(nullptr, HINT_CLEAR_TAILS, 0);
    EXPECT_EQ(view->GetTail(0).Size(), 0);
    Render();
    EXPECT_EQ(view->GetTail(0).Size(), 1);
    EXPECT_EQ(view->GetTail(0).Counter(), 1);
}

TEST_F(VideoViewTest, TailSlotsGoToMarkersWithAPointInDocumentOrder)
{
    OpenVideo(64, 48);
    // Its first point is at time 2000 and frame 0 is at time 0, so it must not take up a slot
    // although it comes first in the document.
    AddCoordinates("late", 0x0000FF, {{100, 100}}, 2000);  // no point at frame 0
    for (int i = 0; i < 11; ++i)
        AddCoordinates("m" + std::to_string(i), 0x00FF00 + i, {{static_cast<int16_t>(50 + 80 * i), 400}});
    MakeView(512, 384);
    Render();
    for (int k = 0; k < kVideoTailSlots; ++k) {
        ASSERT_EQ(view->GetTail(k).Size(), 1) << k;
        EXPECT_EQ(view->GetTail(k).At(0).x, 50 + 80 * k);  // slot 0 is "m0", not "late"
    }
    // The eleventh marker with a point has a crosshair but no tail.
    const QImage image = Render();
    // The colours differ in their lowest byte, so an exact match identifies this marker's
    // crosshair and not that of a neighbour.
    const VideoWindowPoint w = view->GetLayout().TrackingToWindow(50 + 80 * 10, 400);
    EXPECT_EQ(image.pixelColor(w.x - 10, w.y), FromColorRef(0x00FF00 + 10));
}

TEST_F(VideoViewTest, FadedTailOfOnePointHasADotInTheFadeToColour)
{
    OpenVideo(64, 48);
    AddCoordinates("C", 0x00FFFF, {{512, 384}});
    S().CrosshairSize = 0;
    S().Fade = true;
    S().FadeToColor = 0x404040;
    S().MarkerSize = 2;
    MakeView(512, 384);
    const QImage image = Render();
    // Fading starts at the fade colour for position 0, and in a tail of one point that is also the
    // newest point. The dot therefore has FadeToColor and not the marker's own colour.
    EXPECT_EQ(image.pixelColor(256, 192), FromColorRef(0x404040));
}

TEST_F(VideoViewTest, GridLinesFollowTheSpacingAndStopShortOfTheirEnd)
{
    OpenVideo(64, 48);
    S().DrawGrid = true;
    S().GridSpacing = 256;
    S().GridColor = 0x00C800;
    MakeView(512, 384);
    const QImage image = Render();
    const QColor green(0, 200, 0);
    // A spacing of 256 tracking units is 128 pixels at this scale. The lines for 1024 across and
    // 768 down would fall on column 512 and row 384, just outside the pane.
    for (int x : {0, 128, 256, 384})
        EXPECT_EQ(image.pixelColor(x, 50), green) << x;
    EXPECT_NE(image.pixelColor(129, 50), green);
    for (int y : {0, 128, 256})
        EXPECT_EQ(image.pixelColor(50, y), green) << y;
    EXPECT_NE(image.pixelColor(50, 129), green);
}

TEST_F(VideoViewTest, ZonesAreOpenPolylinesOfTwoOrMorePoints)
{
    OpenVideo(64, 48);
    auto zone = std::make_unique<CMarker>("Zone", MT_ZONE_INTERVAL);
    zone->m_color = 0x0000FF;
    zone->m_show = true;
    zone->m_levelDefinition = {{100, 100}, {900, 100}, {900, 700}};
    doc->InsertMarkerAt(doc->GetMarkerCount(), std::move(zone));
    auto dot = std::make_unique<CMarker>("One", MT_ZONE_INTERVAL);
    dot->m_color = 0x00FF00;
    dot->m_show = true;
    dot->m_levelDefinition = {{512, 384}};
    doc->InsertMarkerAt(doc->GetMarkerCount(), std::move(dot));
    MakeView(512, 384);
    const QImage image = Render();
    const QColor red(255, 0, 0);
    EXPECT_EQ(image.pixelColor(250, 384 - 50), red);  // bottom edge
    EXPECT_EQ(image.pixelColor(450, 384 - 200), red);  // right edge
    // The zone's corners map to (50, 334), (450, 334) and (450, 34). A line from the last back to
    // the first would pass through its midpoint (250, 184), exactly this pixel.
    EXPECT_NE(image.pixelColor(250, 384 - 200), red);  // the closing diagonal is not drawn
    EXPECT_NE(image.pixelColor(256, 192), QColor(0, 255, 0));
}

TEST_F(VideoViewTest, DamagedStoredTailSettingsDoNotReachTheTailCode)
{
    app->WriteProfileInt("Video", "TailDrawEvery", 0);
    app->WriteProfileInt("Video", "TailLength", -5);
    app->LoadVideoSettings();
    // Loading limits the stored values: the interval is at least 1, since the dots are placed by a
    // remainder, and the length stays between 0 and 200.
    EXPECT_EQ(S().TailDrawEvery, 1);
    EXPECT_EQ(S().TailLength, 0);
    app->WriteProfileInt("Video", "TailLength", 100000);
    app->LoadVideoSettings();
    EXPECT_EQ(S().TailLength, 200);

    OpenVideo(64, 48);
    AddCoordinates("C", 0x00FFFF, {{200, 200}, {400, 300}, {600, 500}});
    MakeView(256, 192);
    // Values that bypass loading (set in code) are still kept from the tail code.
    S().TailDrawEvery = 0;
    S().MarkerSize = 2;
    for (int f = 0; f < 3; ++f) {
        app->SetCurrentFrame(f);
        Render();
    }
    EXPECT_EQ(view->GetTail(0).Size(), 3);
    // A negative length set in code counts as 0, so the next drawing empties the tail instead of
    // trying to shorten it to an impossible size.
    S().TailLength = -5;
    Render();
    EXPECT_EQ(view->GetTail(0).Size(), 0);
}

TEST_F(VideoViewTest, KeysGoToTheDocumentAsVirtualKeys)
{
    OpenVideo(64, 48);
    MakeView(64, 48);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &right);
    // The Qt key is translated, handed to the document and comes back out as a call on the frame.
    // The counter therefore checks the whole way and not just the translation.
    EXPECT_EQ(frame.stepsForward, 1);
}

TEST_F(VideoViewTest, PropertiesOkStoresValuesWithTheTailLimits)
{
    OpenVideo(64, 48);
    MakeView(128, 96);
    // A copy, so that the application's settings change through ApplyVideoViewProperties alone.
    VideoSettings v = S();
    v.TailLength = 500;
    v.TailDrawEvery = 0;
    v.ExpandToFit = false;
    view->ApplyVideoViewProperties(v);
    EXPECT_EQ(S().TailLength, 200);
    EXPECT_EQ(S().TailDrawEvery, 1);
    EXPECT_FALSE(S().ExpandToFit);
    EXPECT_EQ(view->GetLayout().width, 64);  // laid out again at native size

    VideoSettings start;
    start.CrosshairSize = 7;
    start.GridSpacing = 16;
    CVideoViewPropsDlg dlg(start);
    EXPECT_EQ(dlg.GetValues(), start);
    // Controls are found by number. The checks tie 1006 to the tail length and 1013 to fading, so
    // renumbering a control in the dialog breaks these lines.
    dlg.SpinBox(1006)->setValue(150);
    dlg.CheckBox(1013)->setChecked(false);
    EXPECT_EQ(dlg.GetValues().TailLength, 150);
    EXPECT_FALSE(dlg.GetValues().Fade);
    EXPECT_EQ(dlg.SpinBox(1020)->minimum(), 1);
}

TEST_F(VideoViewTest, ContextMenuCommandsToggleFitAndCompleteTails)
{
    OpenVideo(64, 48);
    MakeView(128, 96);
    // Without a parent the menu has no owner, so the test holds it. Separators count as actions
    // with an empty text, which is why the complete tail command has index 3 and not 2.
    std::unique_ptr<QMenu> menu(view->CreateContextMenu(nullptr));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts,
              (QStringList {"Resize Video To Fit Window", "", "Clear Tails", "Show Complete Tail ", "",
                            "Properties..."}));
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    menu->actions()[3]->trigger();
    EXPECT_TRUE(view->GetShowCompleteTail());
    menu->actions()[0]->trigger();
    EXPECT_FALSE(S().ExpandToFit);
}

TEST_F(VideoViewTest, CompleteTailJoinsAllOccurrences)
{
    OpenVideo(64, 48);
    AddCoordinates("C", 0x0000FF, {{100, 100}, {900, 100}});
    S().CrosshairSize = 0;
    S().DrawTails = false;
    MakeView(512, 384);
    // The points map to (50, 334) and (450, 334), and the probe is halfway between them. With
    // DrawTails off nothing joins them; the complete tail must do so regardless of that setting,
    // and at frame 0, where the second point has not been reached yet.
    EXPECT_NE(Render().pixelColor(250, 384 - 50), QColor(255, 0, 0));
    view->OnShowCompleteTail();
    EXPECT_EQ(Render().pixelColor(250, 384 - 50), QColor(255, 0, 0));
}

TEST_F(VideoViewTest, PrintsOnePageToAFile)
{
    OpenVideo(64, 48);
    AddCoordinates("C", 0x0000FF, {{512, 384}});
    MakeView(128, 96);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string out = dir.file("print.pdf");
    printer.setOutputFileName(QString::fromStdString(out));
    view->PrintPage(printer);
    EXPECT_GT(std::filesystem::file_size(out), 1000u);
    // The screen layout is back afterwards.
    EXPECT_EQ(view->GetLayout().width, 128);

    // A letter page at 60 pixels per inch: the 4:3 picture stretched into the 6-inch square.
    QImage page(8 * 60, 10 * 60, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        view->PrintTo(p, page.width(), page.height(), 60, 60);
    }
    // Rows 130 and 470 are close to the edges of the 360-pixel square. A picture that kept its 4:3
    // shape would be 270 high, from 165 to 435, and both probes would miss it. Column 58 is just
    // outside the square and must still be paper.
    EXPECT_TRUE(Near(page.pixelColor(240, 300 - 170), kTop[0]));  // square from (60, 120) to (420, 480)
    EXPECT_TRUE(Near(page.pixelColor(240, 300 + 170), kBottom[0]));
    EXPECT_TRUE(Near(page.pixelColor(62, 300 - 170), kTop[0]));
    EXPECT_EQ(page.pixelColor(58, 300), QColor(Qt::white));
    // The printed page is saved for viewing if this variable is set; the checks above do not
    // depend on it.
    const QString dirName = qEnvironmentVariable("VIDARRA_SCREENSHOT_DIR");
    if (!dirName.isEmpty())
        page.save(dirName + "/video_view_print.png");
}

TEST_F(VideoViewTest, PaneHostsTheViewUnderItsId)
{
    CVideoPane pane;
    EXPECT_EQ(pane.GetPaneId(), 33159);
    EXPECT_EQ(pane.GetTitle(), "Video");
    EXPECT_EQ(pane.GetDefaultSize(), QSize(600, 500));
    ASSERT_EQ(pane.GetViewClass(), &CVideoView::ViewClass);
    // Created without a parent, so the test owns the widget. The cast confirms that the class
    // entry really builds a CVideoView.
    std::unique_ptr<QWidget> w(pane.GetViewClass()->create(nullptr));
    EXPECT_NE(dynamic_cast<CVideoView*>(w.get()), nullptr);
}

TEST_F(VideoViewTest, Screenshot)
{
    OpenVideo(320, 240, 12, true);
    std::vector<VideoTrackingPoint> path;
    // The x values rise evenly from 200 to 805, while y climbs in steps of 80 and falls back after
    // every fifth point. This gives a zigzag that stays inside the 1024 x 768 tracking space.
    for (int i = 0; i < 12; ++i)
        path.push_back(
            {static_cast<int16_t>(200 + 55 * i), static_cast<int16_t>(250 + 300 * (i % 5) / 5 + 20 * i)});
    AddCoordinates("Position", 0xFFFF00, path);
    S().DrawGrid = true;
    S().GridSpacing = 128;
    S().MarkerSize = 4;
    S().TailLineWidth = 2;
    S().FadeToColor = 0x202020;
    MakeView(480, 360);
    view->show();
    QApplication::processEvents();
    for (int f = 0; f < 12; ++f)
        app->SetCurrentFrame(f);
    QImage shot;
    const QString file = testsupport::SaveScreenshot(view.get(), "video_view", &shot);
    EXPECT_FALSE(file.isEmpty());

    // The video's picture fills the pane, the crosshair sits on the last tracked point,
    // the dots of the tail on the earlier ones, and the grid lines run the full height.
    const VideoLayout& L = view->GetLayout();
    EXPECT_GT(testsupport::CountColours(shot, QRect(L.originX, L.originY, L.width, L.height)), 1000);
    const QColor marker = FromColorRef(0xFFFF00);
    const VideoWindowPoint head = L.TrackingToWindow(path[11].x, path[11].y);
    for (const QPoint arm : {QPoint(-10, 0), QPoint(10, 0), QPoint(0, -10), QPoint(0, 10)})
        EXPECT_EQ(shot.pixelColor(head.x + arm.x(), head.y + arm.y()), marker) << arm.x() << "," << arm.y();
    const CVideoTail& tail = view->GetTail(0);  // as the grab drew it
    // At least 12 and not exactly 12, because further repaints, such as the one for the
    // screenshot, append the newest point again. The expected fade below is therefore worked out
    // from the tail's actual size.
    ASSERT_GE(tail.Size(), 12);
    for (int i : {2, tail.Size() - 3}) {
        const VideoWindowPoint dot = L.TrackingToWindow(tail.At(i).x, tail.At(i).y);
        const QColor faded =
            FromColorRef(FadeTailColor(S().FadeToColor, S().MarkerPointColor, i, tail.Size()));
        EXPECT_EQ(
            testsupport::CountPixelsNear(shot, QRect(dot.x, dot.y, S().MarkerSize, S().MarkerSize), faded),
            S().MarkerSize * S().MarkerSize)
            << "dot " << i;
    }
    // 128 units at 480 / 1024 are 60 pixels. A tenth of the column may have another colour, which
    // leaves room for something drawn across the line.
    const int gridX = static_cast<int>(128 * L.scaleX) + L.originX;
    EXPECT_GT(
        testsupport::CountPixelsNear(shot, QRect(gridX, 0, 1, view->height()), FromColorRef(S().GridColor)),
        view->height() * 9 / 10);
}

TEST_F(VideoViewTest, ScreenshotOfCoordinateEntry)
{
    OpenVideo(320, 240, 3, true);
    CMarker* m = AddCoordinates("Position", 0x00A5FF, {});
    doc->SelectMarker(doc->GetMarkerIndex(m));
    app->SetClickMode(IM_INSERT);
    MakeView(480, 360);
    view->show();
    QApplication::processEvents();
    Move(300, 120);
    QImage shot;
    const QString file = testsupport::SaveScreenshot(view.get(), "video_view_entry", &shot);
    EXPECT_FALSE(file.isEmpty());
    // The picture, the entry cursor under the mouse in the marker's colour, and the
    // status text below it in the same colour.
    const VideoLayout& L = view->GetLayout();
    EXPECT_GT(testsupport::CountColours(shot, QRect(L.originX, L.originY, L.width, L.height)), 1000);
    const QColor orange = FromColorRef(0x00A5FF);
    for (const QPoint arm : {QPoint(-10, 0), QPoint(10, 0), QPoint(0, -10), QPoint(0, 10)})
        EXPECT_EQ(shot.pixelColor(300 + arm.x(), 120 + arm.y()), orange) << arm.x() << "," << arm.y();
    const QRect status(0, L.anchorY, view->width(), view->height() - L.anchorY);
    EXPECT_GT(testsupport::CountPixelsNear(shot, status, orange, 30), 100);
    // The same strip moved up by 60 pixels holds no orange, so the pixels counted before belong to
    // the status text and neither to the picture nor to the cursor at row 120.
    EXPECT_EQ(testsupport::CountPixelsNear(shot, status.translated(0, -60), orange, 30), 0);

    CVideoViewPropsDlg dlg(S());
    dlg.show();
    QApplication::processEvents();
    QImage props;
    EXPECT_FALSE(testsupport::SaveScreenshot(&dlg, "video_view_properties", &props).isEmpty());
    EXPECT_EQ(dlg.windowTitle(), "Video View Properties");
    EXPECT_EQ(testsupport::ButtonsShown(props, &dlg), (std::vector<std::string> {"Cancel", "OK"}));
    // Every number box shows its value and every check box its label.
    for (const QSpinBox* spin : dlg.findChildren<QSpinBox*>())
        EXPECT_GT(testsupport::TextPixels(props, testsupport::RectIn(spin, &dlg), spin), 2) << spin->value();
    for (const QCheckBox* check : dlg.findChildren<QCheckBox*>())
        EXPECT_GT(testsupport::TextPixels(props, testsupport::RectIn(check, &dlg), check), 30)
            << check->text().toStdString();
}

}  // namespace
