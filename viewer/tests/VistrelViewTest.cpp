#include "viewer/VistrelView.h"
#include "framework/widgets/ColorPicker.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/WaitFor.h"
#include "viewer/MainFrame.h"
#include "viewer/OptionsDlg.h"
#include "viewer/model/tests/StandinEnv.h"

#include "platform/AcqServerStandin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace vistrel {
namespace {

// The field drawn at its own size.
QImage Draw(CVistrelView& view)
{
    // At 1024 by 768 one field unit is one pixel, so tests can use the result of ToScreen directly
    // as an image position.
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter p(&image);
    view.DrawArena(p, 1024, 768);
    return image;
}

// A field point in the viewport's coordinates, as the repainted box is given.
QPoint InViewport(const CVistrelView& view, int x, int y)
{
    // ToScreen takes no account of scrolling. With the horizontal bar at 200, a point at x 500 is
    // seen at 300 in the viewport, which is where its repaint has to fall.
    return view.ToScreen(x, y) - QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
}

// Holds a document and a view without a main frame or server. Members are built in declaration
// order, and doc and view take the ones before them, so settings must stay first and view last.
class ViewTest : public ::testing::Test {
protected:
    ViewTest() : doc(settings), view(doc, settings)
    {
        // The view already exists when this colour changes, so CreatePens has to follow it. The
        // timer is stopped so that no poll runs between the steps of a test; tests that need an
        // update call OnUpdate themselves.
        settings.AxesColor = 0x808080;
        view.CreatePens();
        view.StopTimer();
    }
    VistrelSettings settings;
    CVistrelDoc doc;
    CVistrelView view;
};

TEST_F(ViewTest, GridLinesFollowTheSpacing)
{
    const QColor grid = FromColorRef(settings.GridLineColor);
    // Spacing 32 gives 1024 / 32 = 32 vertical and 768 / 32 = 24 horizontal lines; 100 divides
    // neither side evenly and gives 10 and 7. Zero means no grid, and the expectations test for it
    // before dividing.
    for (int spacing : {32, 100, 0}) {
        SCOPED_TRACE(spacing);
        settings.GridSpacing = spacing;
        const QImage image = Draw(view);
        // Row 451 and column 501 are multiples of neither spacing, so each scan crosses the grid
        // lines instead of running along one and counting its whole length.
        int vertical = 0, horizontal = 0;
        for (int x = 0; x < 1024; ++x)
            vertical += QColor(image.pixel(x, 451)) == grid;
        for (int y = 0; y < 768; ++y)
            horizontal += QColor(image.pixel(501, y)) == grid;
        EXPECT_EQ(vertical, spacing ? 1024 / spacing : 0);
        EXPECT_EQ(horizontal, spacing ? 768 / spacing : 0);
    }
}

// A field fitted into a small window draws its axis labels smaller with it, so "1024" keeps its
// last digit and no label reaches past the field.
TEST_F(ViewTest, AxisLabelsShrinkWithAFittedField)
{
    settings.DrawGrid = false;
    settings.BackgroundColor = 0xFFFFFF;
    // The ink of the left label "384", whose box starts at field (10, 386): its height in pixels.
    auto labelHeight = [&](int width, int height) {
        // The painter lives in its own block so that painting has ended before the pixels are
        // read.
        QImage image(width, height, QImage::Format_RGB32);
        {
            QPainter p(&image);
            view.DrawArena(p, width, height);
        }
        // The search box scales with the drawing: at half size, rows 386 to 420 become 193 to 210
        // and columns 13 to 80 become 7 to 40. If nothing but white is found, top stays at height
        // and bottom at -1, so the result is negative and fails the checks below.
        const double sx = width / 1024.0, sy = height / 768.0;
        int top = height, bottom = -1;
        for (int y = static_cast<int>(386 * sy); y < static_cast<int>(420 * sy); ++y)
            for (int x = static_cast<int>(12 * sx) + 1; x < static_cast<int>(80 * sx); ++x)
                if (QColor(image.pixel(x, y)) != Qt::white) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    const int full = labelHeight(1024, 768);
    ASSERT_GT(full, 4);
    const int half = labelHeight(512, 384);
    EXPECT_GT(half, 0);
    // Two pixels of slack allow for rounding of the font size and of the glyph edges.
    EXPECT_LE(half, full / 2 + 2) << "full size " << full;
}

TEST_F(ViewTest, FadedTailStartsInTheBackgroundColour)
{
    settings.DrawGrid = false;
    settings.MarkerPtSize = 0;
    settings.CurrPtMarkerPtSize = 0;  // the filled circle would cover the newest segment
    settings.LineWidth = 1;
    settings.BackgroundColor = 0x202020;
    doc.SetTrackingMode(1);
    // The points run from x 100 to 498 in steps of 2, so x 101 lies inside the oldest segment and
    // x 497 inside the newest.
    for (int i = 0; i < 200; ++i)
        doc.AddPoint1(100 + 2 * i, 300);
    const QImage image = Draw(view);
    const QPoint oldest = view.ToScreen(101, 300), newest = view.ToScreen(497, 300);
    EXPECT_EQ(QColor(image.pixel(oldest)), FromColorRef(settings.BackgroundColor));
    // The newest segment is close to the full first colour but need not match it exactly, hence
    // limits instead of equality. Blue may exceed the background's 0x20 by one.
    const QColor near = QColor(image.pixel(newest));
    EXPECT_GE(near.red(), 250);
    EXPECT_LE(near.blue(), 0x21);

    // Without fading the oldest segment has the full colour. This also proves that it was still in
    // the tail above, and had faded rather than been dropped.
    settings.Fade = false;
    EXPECT_EQ(QColor(Draw(view).pixel(oldest)), FromColorRef(settings.Color1));
}

TEST_F(ViewTest, ArrowsDrawTheSecondTailInTheFirstColour)
{
    settings.DrawGrid = false;
    settings.MarkerPtSize = 0;
    settings.Fade = false;
    settings.LineWidth = 1;
    // Each word holds a tag in its high bits and a coordinate in the low ones. Between the two
    // groups only the first x changes, from 200 to 260, so the second tail is one segment at y 300
    // with its middle at x 230. The other LED stays at x 600, and x 450 further down lies on the
    // stretch between 260 and 600.
    ASSERT_TRUE(doc.DecodeWordGroup({0x5C00 | 200, 0x6000 | 300, 0x6400 | 600, 0x6800 | 300}, 1));
    ASSERT_TRUE(doc.DecodeWordGroup({0x5C00 | 260, 0x6000 | 300, 0x6400 | 600, 0x6800 | 300}, 2));
    ASSERT_EQ(doc.mode(), 8);
    const QPoint middleOfTail2 = view.ToScreen(230, 300);
    EXPECT_EQ(QColor(Draw(view).pixel(middleOfTail2)), FromColorRef(settings.Color2));
    settings.DrawArrows = true;
    const QImage arrows = Draw(view);
    EXPECT_EQ(QColor(arrows.pixel(middleOfTail2)), FromColorRef(settings.Color1));
    // The arrow from LED 2 to LED 3 in the third colour.
    EXPECT_EQ(QColor(arrows.pixel(view.ToScreen(450, 300))), FromColorRef(settings.Color3));
}

TEST_F(ViewTest, AutoScrollCentresAPointThatMovedAway)
{
    settings.AutoScroll = true;
    // The scroll bars' own size is added so that about 800 by 600 is left for the viewport. Its
    // real size is read only after the events of show have been processed, and the expectations
    // are worked out from that.
    view.resize(800 + view.verticalScrollBar()->sizeHint().width(),
                600 + view.horizontalScrollBar()->sizeHint().height());
    view.show();
    QApplication::processEvents();
    const QSize client = view.viewport()->size();
    doc.SetTrackingMode(1);
    // With a viewport 800 wide the point is at 400 + 266 + 5 = 671. Bringing it to the centre at
    // 400 takes a scroll of 271, or the bar's maximum if that is smaller.
    doc.AddPoint1(client.width() / 2 + client.width() / 3 + 5, 400);
    view.OnUpdate();
    EXPECT_EQ(view.horizontalScrollBar()->value(),
              std::min(client.width() / 3 + 5, view.horizontalScrollBar()->maximum()));
    EXPECT_GT(view.horizontalScrollBar()->value(), 0);

    // A mode without tail 1 is not scrolled, and its tail is still repainted.
    doc.SetTrackingMode(4);
    doc.AddPoint2(500, 500);
    const int scrolled = view.horizontalScrollBar()->value();
    view.OnUpdate();
    EXPECT_EQ(view.horizontalScrollBar()->value(), scrolled);
    EXPECT_TRUE(view.lastInvalidated().contains(InViewport(view, 500, 500)));
}

// The repainted box reaches as far as what is drawn around the points: markers, the
// current-position circle and wide lines.
TEST_F(ViewTest, TheRepaintedBoxHoldsWhatIsDrawnAroundThePoints)
{
    struct Case {
        const char* what;
        // A pointer to member lets one loop set a different setting in each case.
        int VistrelSettings::*size;
        // A marker of size 150 has to be covered nearly its full size right and down of the point,
        // so 149 is tried. The circle is centred on the point and reaches half its size, 75. A
        // line also spreads half its width, and 50 lies within that.
        QPoint offset;  // from the newest point, on screen
    } cases[] = {
        {"marker", &VistrelSettings::MarkerPtSize, {149, 149}},
        {"current position", &VistrelSettings::CurrPtMarkerPtSize, {-75, 75}},
        {"line width", &VistrelSettings::LineWidth, {-50, 0}},
    };
    doc.SetTrackingMode(1);
    doc.AddPoint1(300, 400);
    doc.AddPoint1(310, 405);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The three sizes go back to their defaults before one is enlarged, otherwise the box of
        // an earlier case could hide a failure in a later one.
        VistrelSettings defaults;
        settings.MarkerPtSize = defaults.MarkerPtSize;
        settings.CurrPtMarkerPtSize = defaults.CurrPtMarkerPtSize;
        settings.LineWidth = defaults.LineWidth;
        settings.*c.size = 150;
        view.OnUpdate();
        EXPECT_TRUE(view.lastInvalidated().contains(InViewport(view, 310, 405) + c.offset));
    }
}

TEST_F(ViewTest, TheCurrentPositionCircleIsFilled)
{
    settings.DrawGrid = false;
    settings.CurrPtMarkerPtSize = 31;
    doc.SetTrackingMode(1);
    doc.AddPoint1(500, 400);
    const QImage image = Draw(view);
    // A size of 31 gives a radius of about 15. The offset (6, 6) is about 8.5 pixels from the
    // centre, inside the circle but away from its outline, so a hollow circle would fail here. The
    // offset of 30 is well outside.
    EXPECT_EQ(QColor(image.pixel(view.ToScreen(500, 400) + QPoint(6, 6))), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(view.ToScreen(500, 400) + QPoint(30, 0))), FromColorRef(settings.BackgroundColor));
}

TEST_F(ViewTest, DemoKeysChangeTheLedsAndClearTheTails)
{
    // The arguments are the key and the current mode, the result is the mode to change to. A key
    // can leave the mode as it is, as '2' does in mode 4, while -1 marks a key with no meaning.
    EXPECT_EQ(DemoKeyMode('2', 4), 4);
    EXPECT_EQ(DemoKeyMode('1', 4), 6);
    EXPECT_EQ(DemoKeyMode('3', 6), 9);
    EXPECT_EQ(DemoKeyMode('m', 1), 2);
    EXPECT_EQ(DemoKeyMode('m', 5), 5);
    EXPECT_EQ(DemoKeyMode('c', 9), 2);
    EXPECT_EQ(DemoKeyMode('x', 9), -1);

    doc.ToggleDemo(4);
    // Gives the second tail something to lose: the key keeps mode 4, so the emptied tail is the
    // only sign that it was handled.
    doc.AddPoint2(5, 5);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    QApplication::sendEvent(&view, &key);
    EXPECT_EQ(doc.mode(), 4);
    EXPECT_TRUE(doc.tail2().empty());
    doc.ToggleDemo(4);  // stopped: keys do nothing
    QKeyEvent key1(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    // In a running demo this key would turn mode 4 into 6, as checked above, so an unchanged mode
    // shows that it was ignored.
    QApplication::sendEvent(&view, &key1);
    EXPECT_EQ(doc.mode(), 4);
}

// The stand-in server playing its walk.
platform::StandinOptions Walk()
{
    platform::StandinOptions options;
    options.mode = platform::StandinOptions::Mode::Walk;
    return options;
}

// The whole frame against the stand-in server's walk: the tail follows the animal.
TEST(VistrelFrame, FollowsTheWalkingAnimal)
{
    StandinEnv env;
    env.StartServer(Walk());
    VistrelSettings settings;
    {
        CMainFrame frame(settings);
        frame.resize(1200, 900);
        frame.show();
        frame.OnConnect();
        EXPECT_EQ(frame.control().connectButton->text(), "Disconnect");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        // Polling runs on a Qt timer, so the loop has to process events; merely sleeping would
        // never fill the tail. Four seconds is the upper limit, and the size is checked again
        // afterwards because the loop may end on time alone.
        while (std::chrono::steady_clock::now() < end && frame.doc().tail1().size() < 40)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_GE(frame.doc().tail1().size(), 40u);
        EXPECT_EQ(frame.doc().mode(), 2);
        EXPECT_EQ(frame.control().modeText->text(), "Centroid+Motion");
        // No events are processed between reading the label and the tail, so both come from the
        // same poll.
        EXPECT_EQ(frame.control().x->text().toInt(), frame.doc().tail1().back().x);
        QImage shot;
        EXPECT_FALSE(testsupport::SaveScreenshot(&frame, QStringLiteral("vistrel_walk"), &shot).isEmpty());
        // The tail shows in the view: pixels of the first colour (red) near its newest point.
        const QRect around = testsupport::RectIn(frame.view().viewport(), &frame);
        EXPECT_GT(testsupport::CountPixelsNear(shot, around, QColor(255, 0, 0), 40), 20);
        // OnConnect is a toggle: called while connected, it disconnects.
        frame.OnConnect();
        EXPECT_EQ(frame.control().connectButton->text(), "Connect");
        frame.close();
    }
}

TEST(VistrelFrame, AConnectionThatFailsLeavesConnectOnTheButton)
{
    StandinEnv env;  // no server and no "Path"
    VistrelSettings settings;
    CMainFrame frame(settings);
    frame.show();
    frame.OnConnect();
    EXPECT_FALSE(frame.doc().connected());
    EXPECT_EQ(frame.control().connectButton->text(), "Connect");
    EXPECT_EQ(frame.action(ID_CONNECT)->text(), "Connect");
    EXPECT_EQ(LibraryMessages(), std::vector<std::string> {"Could not find server path"});
}

// The server stops while the viewer watches it: one message, and the viewer shows itself
// disconnected without the user pressing anything.
TEST(VistrelFrame, AServerThatStopsShowsTheViewerDisconnected)
{
    StandinEnv env;
    env.StartServer(Walk());
    VistrelSettings settings;
    CMainFrame frame(settings);
    frame.show();
    frame.OnConnect();
    // Waiting for a few points makes sure that the viewer is really receiving data before the
    // server goes away.
    ASSERT_TRUE(testsupport::WaitFor([&] { return frame.doc().tail1().size() >= 3; }));
    env.server->Stop();
    EXPECT_TRUE(testsupport::WaitFor([&] { return frame.control().connectButton->text() == "Connect"; }, 3000));
    EXPECT_EQ(frame.action(ID_CONNECT)->text(), "Connect");
    EXPECT_FALSE(frame.doc().connected());
    // A condition that is never true makes WaitFor use up its whole time, which gives a repeated
    // message the chance to appear.
    testsupport::WaitFor([] { return false; }, 300);  // further polls report nothing more
    EXPECT_EQ(LibraryMessages(),
              std::vector<std::string> {"Cannot send command to server. Server is closed?"});
}

// Another process cuts the server's data map while the viewer polls it: the viewer lives on,
// the lost server is told once, and its tails stay as they were until it connects again.
TEST(VistrelFrame, ADataMapCutUnderTheViewerIsToldOnceAndKillsNothing)
{
    StandinEnv env;
    auto& server = env.StartServer();
    VistrelSettings settings;
    CMainFrame frame(settings);
    frame.show();
    frame.OnConnect();
    ASSERT_EQ(frame.control().connectButton->text(), "Disconnect");
    // The low bits carry the position: k = 1 gives x 10 and y 20, k = 4 gives x 40. This server
    // was started without the walk, so the tail holds just these frames and can be compared later.
    for (int k = 1; k <= 4; ++k)
        server.AppendFrame(1000u * static_cast<uint64_t>(k),
                           {static_cast<uint16_t>(0x4000 + 10 * k), 0x4400 + 20});
    ASSERT_TRUE(testsupport::WaitFor([&] { return frame.doc().tail1().size() >= 3; }));
    const Tail before = frame.doc().tail1();

    // Opening the map by name reaches the same shared memory that the viewer has mapped. Cutting
    // it to zero leaves that mapping in place without pages behind it, and touching such a page
    // raises SIGBUS, which by default ends the process.
    const int fd = ::shm_open(platform::acq::ShmName(platform::acq::kDataMapBase).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ::close(fd);
    testsupport::WaitFor([] { return false; }, 400);  // five polls of the view's timer
    ASSERT_EQ(LibraryMessages().size(), 1u);
    // Searching with rfind from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(LibraryMessages()[0].rfind("Lost the server: its shared memory ", 0), 0u)
        << LibraryMessages()[0];
    EXPECT_EQ(frame.doc().tail1(), before);
    // The connection is over, as for a closed server.
    EXPECT_EQ(frame.control().connectButton->text(), "Connect");
    EXPECT_FALSE(frame.doc().connected());
}

// A window saved on a screen left of the primary one, which is gone now.
TEST(VistrelFrame, APlacementOffTheScreensComesBackOnOne)
{
    StandinEnv env;
    // The placement is left, top, right, bottom: -1280 - (-1920) gives the width of 640 expected
    // below, so the window is moved but not resized. It has to be saved before the frame is built,
    // which is when it is read.
    ASSERT_TRUE(SaveWindowPlacement({-1920, 10, -1280, 590, false}));
    VistrelSettings settings;
    CMainFrame frame(settings);
    frame.view().StopTimer();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(frame.geometry().topLeft())) << frame.geometry().left();
    EXPECT_EQ(frame.geometry().width(), 640);
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

TEST(VistrelOptions, ApplyReachesTheViewAndTheChartCancelChangesNothing)
{
    // mkdtemp replaces the X's in place, so this must be a writable array. From then on it holds
    // the real path, used for the environment variable and for the removal at the end.
    char tmpl[] = "/tmp/zvo-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    ::setenv("ZENT_REGISTRY_ROOT", tmpl, 1);
    VistrelSettings settings;
    CMainFrame frame(settings);
    frame.resize(1000, 800);
    frame.show();
    QApplication::processEvents();

    {
        // The dialog hands its edited values to the callback, and ApplyOptions carries them to the
        // settings, the view and the chart.
        COptionsDlg dlg(
            settings, [&](const VistrelSettings& v) { frame.ApplyOptions(v); }, &frame);
        EXPECT_EQ(dlg.timeRange->value(), 30);
        dlg.fade->setChecked(false);
        dlg.length->setValue(12);
        dlg.color1->SetColor(0x00FF00);
        dlg.timeRange->setValue(10);
        dlg.secondDI->setChecked(true);
        dlg.Apply();
    }
    EXPECT_FALSE(settings.Fade);
    EXPECT_EQ(settings.MaxTailLength, 12);
    EXPECT_EQ(settings.Color1, 0x00FF00u);
    EXPECT_EQ(settings.WhichDI, 2);
    // For example, a chart 400 wide with a shift of 2 holds 200 points; over 10 seconds that is 20
    // samples per second.
    EXPECT_EQ(frame.motion().timeRange(), 10.0);
    // The chart shows its width in points over the new range.
    EXPECT_DOUBLE_EQ(frame.motion().sampler().samplesPerSecond(),
                     frame.motion().chart().width() / frame.motion().chart().shift() / 10.0);

    {
        COptionsDlg dlg(
            settings, [&](const VistrelSettings& v) { frame.ApplyOptions(v); }, &frame);
        dlg.fade->setChecked(true);
        // The spin box itself limits the value, so the corrected number can be read at once,
        // before anything is applied.
        dlg.drawEvery->setValue(0);  // below the range: 1
        EXPECT_EQ(dlg.drawEvery->value(), 1);
        dlg.timeRange->setValue(0);  // a chart of no seconds: 1
        EXPECT_EQ(dlg.timeRange->value(), 1);
        // The box for fading was ticked in this dialog, but without Apply the setting keeps the
        // false from the first one.
        dlg.reject();
    }
    EXPECT_FALSE(settings.Fade);
    frame.close();
    // With an error code the removal reports failure instead of throwing, so a leftover directory
    // does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

TEST(VistrelPrinting, PrintsTheFieldOverTheMiddleOfThePage)
{
    char tmpl[] = "/tmp/zvp-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    ::setenv("ZENT_REGISTRY_ROOT", tmpl, 1);
    VistrelSettings settings;
    CMainFrame frame(settings);
    frame.view().StopTimer();
    const std::string pdf = std::string(tmpl) + "/field.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    frame.view().PrintPage(printer);
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);

    // The same drawing on an image page: background only inside the middle half.
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        // Moving by (200, 150) and drawing 400 by 300 fills x 200 to 600 and y 150 to 450, the
        // middle half of the page in each direction. The two points checked for white lie outside
        // it.
        p.translate(200, 150);
        frame.view().DrawArena(p, 400, 300);
    }
    const QColor bg = FromColorRef(settings.BackgroundColor);
    EXPECT_EQ(page.pixelColor(100, 100), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(700, 500), QColor(Qt::white));
    // The count stays 10 pixels inside the edges, an area of 380 by 280. Grid, axes and labels
    // cover some of it, so just more than half has to be background.
    int inside = 0;
    for (int y = 160; y < 440; ++y)
        for (int x = 210; x < 590; ++x)
            inside += page.pixelColor(x, y) == bg;
    EXPECT_GT(inside, 380 * 280 / 2);

    // The preview stops the polling as the Pause button does, and leaves it stopped.
    for (int round = 0; round < 2; ++round) {
        // The preview is modal and OnFilePrintPreview returns only once it is closed, so the
        // closing must be scheduled beforehand and runs in the preview's event loop. The second
        // round starts already paused and would catch a pause that merely toggles.
        QTimer::singleShot(200, &frame, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        frame.OnFilePrintPreview();
        EXPECT_TRUE(frame.doc().paused());
        EXPECT_EQ(frame.control().pauseButton->text(), "Resume");
    }
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}

TEST(VistrelCustomize, CheckBoxesShowAndHideToolbarButtons)
{
    char tmpl[] = "/tmp/zvc-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    ::setenv("ZENT_REGISTRY_ROOT", tmpl, 1);
    VistrelSettings settings;
    CMainFrame frame(settings);
    frame.view().StopTimer();
    frame.show();
    // Lists the toolbar in order with a bar for each separator, so one string comparison covers
    // both content and order.
    auto buttonTexts = [&] {
        QStringList texts;
        for (QAction* a : frame.toolbar().actions())
            texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return texts.join(QLatin1Char(','));
    };
    EXPECT_EQ(buttonTexts(), "&Print...,|,Options...,&About Vistrel...");
    // OnCustomize blocks while its dialog is open, so the clicks are queued first and run inside
    // it, when customizeDialog has something to return.
    QTimer::singleShot(0, &frame, [&] {
        QDialog* dlg = frame.customizeDialog();
        ASSERT_NE(dlg, nullptr);
        const QList<QCheckBox*> boxes = dlg->findChildren<QCheckBox*>();
        ASSERT_EQ(boxes.size(), 4);
        EXPECT_EQ(boxes[0]->text(), "Print");
        // The second box belongs to the separator, so both leading entries disappear. The change
        // takes effect on unticking, since closing with reject does not bring them back.
        boxes[0]->setChecked(false);
        boxes[1]->setChecked(false);
        dlg->reject();
    });
    frame.OnCustomize();
    EXPECT_EQ(buttonTexts(), "Options...,&About Vistrel...");
    // The menu command stays where it was.
    EXPECT_TRUE(frame.action(57607)->isEnabled());
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}

}  // namespace
}  // namespace vistrel
