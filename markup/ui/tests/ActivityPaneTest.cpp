// The activity pane over a small generated data set: spikes drawn at their times in their
// unit's colour, zoom and scroll of the time window, the mouse on the raster (entry, selection,
// moving occurrences, the cursor) and the keys.

#include "markup/ui/ActivityPane.h"

#include "markup/model/Channel.h"
#include "markup/model/DataLoader.h"
#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/NDPix.h"
#include "markup/ui/tests/MarkupDocFixture.h"
#include "platform/MessageSink.h"
#include "tools/testsupport/Screenshot.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Drives the activity pane with synthetic clicks, keys and wheel steps, then checks the painted
// pixels, the app's time window and the occurrences stored in the document. This frame stands in
// for the main window: it records what the pane broadcasts and passes it back to the open view. A
// test sets up its markers and channels first and then calls Open, which shows the pane and paints
// it once. Click points come from At, which reads the raster's present layout and time window, so
// a point must be taken again after either changes.
class ActivityFrame : public IMarkupFrame {
public:
    // Borrowed from the fixture, which sets it in Open. While it is null, broadcasts are recorded
    // but go nowhere.
    CActivityView* view = nullptr;
    std::vector<int> hints;
    // Answers both playback queries, so a test can put the pane into playback by setting the flag,
    // without any animation running.
    bool playing = false;
    int playCalls = 0;
    double mouseTime = 0.0;
    void BroadcastToPanes(int hint, void*, intptr_t extra) override
    {
        // Recorded before it is forwarded, so a broadcast raised inside OnUpdate lands after the
        // one that caused it.
        hints.push_back(hint);
        if (view)
            view->OnUpdate(nullptr, hint, extra);
    }
    bool IsPlaying() const override { return playing; }
    bool IsAnimationStarted() const override { return playing; }
    // A toggle: a second call starts playback again.
    void OnAnimatePause() override { playing = !playing; }
    void OnAnimatePlay() override
    {
        // Counted apart from the flag, which could not show a second call.
        ++playCalls;
        playing = true;
    }
    void SetMouseTime(double seconds) override { mouseTime = seconds; }
};

// A sine-free test signal: sample i is i % 200 - 100.
class RampLoader : public CDataLoader {
public:
    using CDataLoader::CDataLoader;
    // Reports success without reading anything, as the tests fill the channels directly.
    bool Load(const std::string&, bool, bool, bool) override { return true; }
    // Fills the half-open range [first, end). Cache slot 0 holds sample `first`, so the cache
    // needs room for end - first values. Sample 1150, for instance, becomes 1150 % 200 - 100 = 50.
    void ReadAnalogWindow(int channelIndex, int32_t first, int32_t end) override
    {
        CChannel* ch = m_document->GetChannel(channelIndex);
        for (int32_t i = first; i < end; ++i)
            ch->GetCache()[i - first] = static_cast<int16_t>(i % 200 - 100);
        // Tells readers of the cache which sample slot 0 now stands for. It has to change together
        // with the contents.
        ch->m_windowFirst = first;
        ch->m_windowEnd = end;
    }
};

// A COLORREF keeps red in its low byte, while QColor takes red first: 0x0000FF becomes (255, 0,
// 0).
QColor FromColorRef(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Delivers the event synchronously, so its handler has run by the time this returns. A move with
// Qt::NoButton is a plain hover, and one with a button is a drag.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The state after the event: a released button is no longer down, while a press or move
    // reports it as held.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
        : type == QEvent::MouseMove                                     ? Qt::MouseButtons(button)
                                                                        : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// Sends the press alone, straight to the widget, so the test does not depend on keyboard focus.
void SendKey(QWidget* w, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class ActivityPaneTest : public MarkupDocTest<ActivityFrame> {
protected:
    void SetUp() override
    {
        // A fatal assertion leaves just the function it is in. This wrapper also stops here when
        // the base set-up failed, before doc and app are used below.
        ASSERT_NO_FATAL_FAILURE(MarkupDocTest::SetUp());
        doc->SetDataLoader(std::make_unique<RampLoader>(doc));
        // An hour of data against a window of 10 s leaves room to scroll and to zoom out.
        doc->SetDataEnd(doc->SecondsToTicks(3600.0));
        // Two spike channels: sp1 with units 1 and 2, sp2 with unit 3.
        doc->SetChannelCount(2);
        AddSpikes(0, "sp1", {{2.5, 1}, {5.0, 2}});
        AddSpikes(1, "sp2", {{7.5, 3}});
        // Runs once the channels are filled. Tests that add channels later repeat the call.
        doc->CountChannelKinds();
        app->SetTimeWindow(0.0, 10.0, false);
    }
    void TearDown() override
    {
        // Destroys the view before the base fixture's teardown runs, rather than later with the
        // other members.
        view.reset();
        MarkupDocTest::TearDown();
    }
    // Channel i must already exist. Index n in the three arrays describes one spike, so they grow
    // together. An empty list gives a named channel without spikes.
    void AddSpikes(int i, const char* name, std::vector<std::pair<double, int>> spikes)
    {
        CChannel* ch = doc->GetChannel(i);
        ch->SetName(name);
        ch->m_unitCount = 3;
        for (auto [t, u] : spikes) {
            ch->m_timestamps.push_back(doc->SecondsToTicks(t));
            ch->m_units.push_back(static_cast<int16_t>(u));
            ch->m_valid.push_back(true);
        }
    }
    // Interval occurrences last half a second: a start of 1.8 gives 1.8 to 2.3 s.
    CMarker* AddMarker(const std::string& name, int type, std::vector<double> times)
    {
        auto m = std::make_unique<CMarker>(name, type);
        m->m_show = true;
        m->m_color = 0x0000FF;
        for (double t : times) {
            m->m_startTimes.push_back(doc->SecondsToTicks(t));
            // End times pair with start times by index, and the other marker types get none.
            if (IsIntervalMarkerType(type))
                m->m_endTimes.push_back(doc->SecondsToTicks(t + 0.5));
        }
        // The document takes ownership, and the returned pointer is borrowed from it.
        return doc->AppendMarker(std::move(m));
    }
    void Open(int w = 800, int h = 300)
    {
        view = std::make_unique<CActivityView>();
        // Set before the initial update, so that hints broadcast while the pane opens already
        // reach it.
        frame.view = view.get();
        view->resize(w, h);
        view->show();
        view->OnInitialUpdate();
        QApplication::processEvents();
        // Given to the raster directly, without passing through the frame. The grab after it
        // renders at once, so a first paint has happened before a test reads the layout.
        Raster()->OnUpdateHint(HINT_DATA_LOADED);
        Raster()->grab();
    }
    CNDPix* Raster() const { return view->Raster(); }
    // A point inside visible row k, x at the given time.
    QPoint At(double seconds, int k) const
    {
        const RasterLayout& l = Raster()->Layout();
        // Three pixels below the row's top edge, to be inside the row and not on its border.
        return QPoint(Raster()->TimeToX(seconds), l.RowTop(Raster()->Rows(), k, l.headerHeight + 1) + 3);
    }

    platform::RecordingMessageSink sink;
    // Declared after the sink it points to: members are destroyed in reverse order, so the sink
    // outlives its registration.
    platform::ScopedMessageSink scopedSink {&sink};
    std::unique_ptr<CActivityView> view;
};

}  // namespace

TEST_F(ActivityPaneTest, SpikesAreDrawnAtTheirTimesInTheirUnitsColours)
{
    Open();
    QImage shot;
    testsupport::SaveScreenshot(view.get(), QStringLiteral("activity_pane"), &shot);
    const QImage img = testsupport::Grab(Raster());
    struct Case {
        double t;
        int row, unit;
    };
    for (const Case c : {Case {2.5, 0, 1}, Case {5.0, 0, 2}, Case {7.5, 1, 3}}) {
        const QPoint p = At(c.t, c.row);
        EXPECT_EQ(img.pixelColor(p), FromColorRef(app->m_colors.Unit[c.unit])) << c.t;
        // Nothing a few pixels beside it.
        EXPECT_EQ(img.pixelColor(p + QPoint(4, 0)), FromColorRef(app->m_colors.Backgr)) << c.t;
    }
    // No spike of sp2 where sp1 has one.
    EXPECT_EQ(img.pixelColor(At(2.5, 1)), FromColorRef(app->m_colors.Backgr));

    // One row per unit: unit 2 on the second row of sp1 (units 0 to 3 with unsorted shown).
    ASSERT_TRUE(Raster()->ExecuteCommand(ID_RASTER_UNITS_ON_ONE_LINE));
    // The rows have changed meaning, so both the image and the points are taken afresh. Row 1 was
    // sp2 and blank at 2.5 s, and is now unit 1 of sp1 with a spike there.
    const QImage units = testsupport::Grab(Raster());
    EXPECT_EQ(units.pixelColor(At(5.0, 2)), FromColorRef(app->m_colors.Unit[2]));
    EXPECT_EQ(units.pixelColor(At(2.5, 2)), FromColorRef(app->m_colors.Backgr));
    EXPECT_EQ(units.pixelColor(At(2.5, 1)), FromColorRef(app->m_colors.Unit[1]));
}

TEST_F(ActivityPaneTest, AcrossAllAnIntervalFromBeforeTheWindowDrawsItsLinesFromItsStart)
{
    // The window is 8 s wide, so a start at 1.8 s lies 0.2 s, or a fortieth of the width, left of
    // the data area.
    app->SetTimeWindow(2.0, 10.0, false);
    // 1.0 to 1.5 s lies wholly before the window; 1.8 to 2.3 s began before it.
    CMarker* trial = AddMarker("Trial", MT_INTERVAL, {1.0, 1.8});
    Open();
    ASSERT_TRUE(Raster()->ExecuteCommand(ID_RASTER_MARKERS_ACROSS_ALL));
    const QImage img = testsupport::Grab(Raster());
    testsupport::SaveScreenshot(view.get(), QStringLiteral("activity_markers_across_all"));
    const RasterLayout& l = Raster()->Layout();
    const QColor colour = FromColorRef(trial->m_color);
    const int start = Raster()->TimeToX(1.8), end = Raster()->TimeToX(2.3);
    // A precondition of the checks below: the pixel at labelWidth - 2 must lie between the
    // interval's start and its end, or its colour would prove nothing.
    ASSERT_LT(start, l.labelWidth - 2) << "the interval starts left of the data area";
    // The interval's horizontal lines are looked for at two heights, just under the header and
    // just above the bottom edge.
    const int top = l.headerHeight + 2, bottom = Raster()->height() - 2;
    for (int y : {top, bottom}) {
        EXPECT_EQ(img.pixelColor(l.labelWidth - 2, y), colour) << "left of the data area, y " << y;
        EXPECT_EQ(img.pixelColor(l.labelWidth + 3, y), colour) << "inside it, y " << y;
        EXPECT_NE(img.pixelColor(end + 3, y), colour) << "after its end, y " << y;
    }
    // Its start line stays out of the labels; its end line crosses the data area.
    EXPECT_NE(img.pixelColor(start, (top + bottom) / 2), colour);
    // Half-way down, both horizontal lines are far off, so a match here comes from the vertical
    // end line.
    EXPECT_EQ(img.pixelColor(end, (top + bottom) / 2), colour);
}

TEST_F(ActivityPaneTest, ZoomButtonsHalveAndDoubleTheWindow)
{
    Open();
    // Zooming keeps the centre: 0 to 10 s has its centre at 5 s, and half the width gives 2.5 to
    // 7.5 s. Zooming out doubles that back to 0 to 10 s.
    view->ZoomInButton()->click();
    EXPECT_DOUBLE_EQ(app->GetWindowStart(), 2.5);
    EXPECT_DOUBLE_EQ(app->GetWindowEnd(), 7.5);
    EXPECT_EQ(view->StartLabel()->text(), QStringLiteral("2.5000"));
    view->ZoomOutButton()->click();
    EXPECT_DOUBLE_EQ(app->GetWindowStart(), 0.0);
    EXPECT_DOUBLE_EQ(app->GetWindowEnd(), 10.0);

    // Narrower than 0.0001 s is refused.
    app->SetTimeWindow(1.0, 1.00015, false);
    // Half of 0.00015 s is 0.000075 s, below the limit, so the window stays as it was.
    view->OnZoomIn();
    EXPECT_DOUBLE_EQ(app->GetWindowEnd(), 1.00015);
    // All data already fits in three quarters of the raster: no more zooming out.
    doc->SetDataEnd(doc->SecondsToTicks(1.0));
    app->SetTimeWindow(0.0, 10.0, false);
    view->OnZoomOut();
    EXPECT_DOUBLE_EQ(app->GetWindowEnd(), 10.0);

    // The label shows four decimals below 10000 s and one from there on. It follows a window set
    // on the app directly, without a call to the view.
    app->SetTimeWindow(10000.0, 10010.0, false);
    EXPECT_EQ(view->StartLabel()->text(), QStringLiteral("10000.0"));
    app->SetTimeWindow(9999.5, 10009.5, false);
    EXPECT_EQ(view->StartLabel()->text(), QStringLiteral("9999.5000"));
}

TEST_F(ActivityPaneTest, ScrollBarMovesTheWindowByPagesAndLines)
{
    Open();
    QScrollBar* bar = view->ScrollBar();
    const int page = view->ScrollPage();
    // The scroll unit is a pixel, and one page stands for the whole width of the time window.
    EXPECT_EQ(page, Raster()->width() - 2);
    EXPECT_EQ(bar->pageStep(), page);
    // QScrollBar's maximum is the last position the slider can reach, whereas ScrollMaximum is the
    // end of the range including the final page.
    EXPECT_EQ(bar->maximum(), view->ScrollMaximum() - page + 1);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_NEAR(app->GetWindowStart(), 10.0, 1e-3);
    EXPECT_NEAR(app->GetWindowEnd(), 20.0, 1e-3);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // A line is page / 20 in whole pixels. With a page of 790 that is 39 pixels, or 10 * 39 / 790
    // = 0.494 s.
    EXPECT_NEAR(app->GetWindowStart(), 10.0 - 10.0 * (page / 20) / page, 1e-3);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    // Scrolling may go half a window before time 0 and, as checked below, half a window past the
    // end of the data.
    EXPECT_NEAR(app->GetWindowStart(), -5.0, 1e-3);
    // The window's width never changes by scrolling.
    EXPECT_NEAR(app->GetWindowEnd() - app->GetWindowStart(), 10.0, 1e-9);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_NEAR(app->GetWindowEnd(), 3600.0 + 5.0, 0.1);
}

TEST_F(ActivityPaneTest, ShiftDragMovesATimeOccurrenceButNeverAFrame)
{
    CMarker* frames = AddMarker("Frame Marker", MT_FRAME, {1.0, 2.0, 3.0});
    CMarker* lever = AddMarker("Lever", MT_TIME, {4.0, 6.0});
    Open();
    // A copy, to compare with after the drag.
    const std::vector<int64_t> frameTimes = frames->m_startTimes;

    doc->SelectMarker(0);
    // The markers take the first rows, so row 0 is the frame marker, whose occurrence at 2.0 s has
    // index 1.
    const QPoint p = At(2.0, 0);
    SendMouse(Raster(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::ShiftModifier);
    // Shift asks for a move, but on a frame the press merely selects the occurrence.
    EXPECT_EQ(Raster()->MouseMode(), RM_SELECT);
    EXPECT_EQ(doc->GetSelectedOccurrence(), 1);
    SendMouse(Raster(), QEvent::MouseMove, p + QPoint(150, 0), Qt::LeftButton, Qt::ShiftModifier);
    SendMouse(Raster(), QEvent::MouseButtonRelease, p + QPoint(150, 0), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(frames->m_startTimes, frameTimes);
    EXPECT_EQ(Raster()->MouseMode(), RM_NONE);

    // A Time occurrence moves past its neighbour and the marker is sorted again.
    doc->SelectMarker(1);
    const int undoBefore = doc->GetUndoStore().GetStepCount();
    const QPoint q = At(4.0, 1);
    SendMouse(Raster(), QEvent::MouseButtonPress, q, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Raster()->MouseMode(), RM_MOVE);
    const QPoint to(Raster()->TimeToX(8.0), q.y());
    SendMouse(Raster(), QEvent::MouseMove, to, Qt::LeftButton, Qt::ShiftModifier);
    SendMouse(Raster(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(lever->GetOccurrenceCount(), 2);
    // Moving 4.0 to 8.0 leaves {8.0, 6.0}, which sorts to {6.0, 8.0}: the moved occurrence changes
    // from index 0 to 1.
    EXPECT_EQ(lever->m_startTimes[0], doc->SecondsToTicks(6.0));
    // Mouse times are rounded to pixels. 10 s over fewer than 800 pixels is more than 0.0125 s
    // each, so the tolerance covers a few of them.
    EXPECT_NEAR(doc->TicksToSeconds(lever->m_startTimes[1]), 8.0, 0.05);
    // The whole drag, from press to release, makes one undo step.
    EXPECT_EQ(doc->GetUndoStore().GetStepCount(), undoBefore + 1);
    EXPECT_EQ(frame.hints.back(), HINT_MARKERS_RESET);
}

TEST_F(ActivityPaneTest, TimeCursorDragStaysOnTheRaster)
{
    Open();
    const int Hh = Raster()->Layout().headerHeight;
    const int L = Raster()->Layout().labelWidth;
    // The cursor's position is a fraction of the data area right of the labels. With L = 100, a
    // width of 800 and a fraction of 0.25, x is 100 + 175 = 275.
    const int x = L + static_cast<int>(app->GetCursorFraction() * (Raster()->width() - L));
    SendMouse(Raster(), QEvent::MouseButtonPress, QPoint(x, Hh / 2), Qt::LeftButton);
    EXPECT_EQ(Raster()->MouseMode(), RM_CURSOR);
    // The drag goes on outside the widget, and the fraction is held within 0 to 1.
    SendMouse(Raster(), QEvent::MouseMove, QPoint(Raster()->width() + 400, Hh / 2), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(app->GetCursorFraction(), 1.0);
    SendMouse(Raster(), QEvent::MouseMove, QPoint(-400, Hh / 2), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(app->GetCursorFraction(), 0.0);
    SendMouse(Raster(), QEvent::MouseButtonRelease, QPoint(-400, Hh / 2), Qt::LeftButton);
    EXPECT_EQ(Raster()->MouseMode(), RM_NONE);
}

TEST_F(ActivityPaneTest, MouseTimeIsReportedAndClearedOnLeaving)
{
    Open();
    const QPoint p = At(3.0, 0);
    SendMouse(Raster(), QEvent::MouseMove, p, Qt::NoButton);
    EXPECT_NEAR(frame.mouseTime, 3.0, 0.05);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Raster(), &leave);
    // The value that stands for no mouse time. It is assigned, not computed, so an exact
    // comparison holds.
    EXPECT_EQ(frame.mouseTime, -1e100);
}

TEST_F(ActivityPaneTest, ClicksInsertInTheInsertMode)
{
    CMarker* lever = AddMarker("Lever", MT_TIME, {});
    CMarker* trial = AddMarker("Trial", MT_INTERVAL, {});
    Open();
    app->SetClickMode(IM_INSERT);
    doc->SelectMarker(0);
    // Row 2 lies below the two marker rows: the occurrence goes to the selected marker, not to the
    // row clicked.
    SendMouse(Raster(), QEvent::MouseButtonPress, At(4.0, 2), Qt::LeftButton);
    SendMouse(Raster(), QEvent::MouseButtonRelease, At(4.0, 2), Qt::LeftButton);
    ASSERT_EQ(lever->GetOccurrenceCount(), 1);
    EXPECT_NEAR(doc->TicksToSeconds(lever->m_startTimes[0]), 4.0, 0.05);
    // While playing the current time is taken, wherever the click lands.
    frame.playing = true;
    SendMouse(Raster(), QEvent::MouseButtonPress, At(8.0, 2), Qt::LeftButton);
    SendMouse(Raster(), QEvent::MouseButtonRelease, At(8.0, 2), Qt::LeftButton);
    ASSERT_EQ(lever->GetOccurrenceCount(), 2);
    EXPECT_EQ(lever->m_startTimes[1], app->GetCurrentTime());
    // Back to taking the time from the mouse position for the interval clicks.
    frame.playing = false;

    doc->SelectMarker(1);
    SendMouse(Raster(), QEvent::MouseButtonPress, At(2.0, 2), Qt::LeftButton);
    SendMouse(Raster(), QEvent::MouseButtonRelease, At(2.0, 2), Qt::LeftButton);
    // An interval takes two clicks. The first fixes the start and leaves the raster waiting for
    // the end, even after the button is released.
    EXPECT_EQ(Raster()->MouseMode(), RM_INTERVAL_END);
    SendMouse(Raster(), QEvent::MouseButtonPress, At(3.0, 2), Qt::LeftButton);
    SendMouse(Raster(), QEvent::MouseButtonRelease, At(3.0, 2), Qt::LeftButton);
    EXPECT_EQ(Raster()->MouseMode(), RM_NONE);
    ASSERT_EQ(trial->GetOccurrenceCount(), 1);
    EXPECT_NEAR(doc->TicksToSeconds(trial->m_startTimes[0]), 2.0, 0.05);
    EXPECT_NEAR(doc->TicksToSeconds(trial->m_endTimes[0]), 3.0, 0.05);
}

TEST_F(ActivityPaneTest, ContinuousChannelSampledFasterThanItsTimestampsPaints)
{
    doc->SetChannelCount(3);
    CChannel* ch = doc->GetChannel(2);
    ch->SetName("ad1");
    ch->m_kind = CK_CONTINUOUS;
    // Two samples share each tick, so the 2000000 samples span 1000000 ticks.
    ch->m_ticksPerSample = 0.5;
    ch->m_sampleCount = 2000000;
    // A single fragment: its first sample is number 0, at tick 0.
    ch->m_fragmentStarts = {0};
    ch->m_fragmentFirstSamples = {0};
    // Room for the whole channel, so whatever window of samples is requested fits the cache.
    ch->AllocSampleCache(ch->m_sampleCount);
    doc->CountChannelKinds();
    Open();
    // The first paint finds the samples missing and asks for them; they are read outside it.
    testsupport::Grab(Raster());
    QApplication::processEvents();
    const QImage img = testsupport::Grab(Raster());
    // The trace (Unit0 colour) shows in the continuous row, the third one.
    const RasterLayout& l = Raster()->Layout();
    const int top = l.RowTop(Raster()->Rows(), 2, l.headerHeight + 1);
    const QRect row(l.labelWidth + 2, top, Raster()->width() - l.labelWidth - 4,
                    static_cast<int>(l.rowHeight * 2));
    EXPECT_GT(testsupport::CountPixelsNear(img, row, FromColorRef(app->m_colors.Unit[0]), 0), 0);
}

TEST_F(ActivityPaneTest, PageKeysPageTheRowsAndSpacePlays)
{
    doc->SetChannelCount(40);
    for (int i = 2; i < 40; ++i)
        AddSpikes(i, "ch", {});
    doc->CountChannelKinds();
    Open(800, 200);
    // The first build shows every row: zoom in to fewer.
    for (int i = 0; i < 5; ++i)
        Raster()->ZoomInRows();
    const int visible = Raster()->Layout().visibleRows;
    ASSERT_GT(visible, 0);
    ASSERT_LT(visible, 20);
    SendKey(Raster(), Qt::Key_PageDown);
    SendKey(Raster(), Qt::Key_PageDown);
    EXPECT_EQ(Raster()->Layout().firstRow, 2 * visible);
    SendKey(Raster(), Qt::Key_PageUp);
    EXPECT_EQ(Raster()->Layout().firstRow, visible);
    SendKey(Raster(), Qt::Key_Space);
    EXPECT_EQ(frame.playCalls, 1);
    // A touchpad's small wheel steps add up to one row.
    for (int i = 0; i < 4; ++i)
        Raster()->Wheel(-30);
    EXPECT_EQ(Raster()->Layout().firstRow, visible + 1);
}

TEST_F(ActivityPaneTest, RowZoomSignsAndMenuCommands)
{
    Open();
    const int units = Raster()->Layout().visibleRowUnits;
    const int Hh = Raster()->Layout().headerHeight;
    const int L = Raster()->Layout().labelWidth;
    SendMouse(Raster(), QEvent::MouseButtonPress, QPoint(L / 4, Hh / 2), Qt::LeftButton);
    EXPECT_LT(Raster()->Layout().visibleRowUnits, units);
    SendMouse(Raster(), QEvent::MouseButtonRelease, QPoint(L / 4, Hh / 2), Qt::LeftButton);
    EXPECT_TRUE(Raster()->IsCommandEnabled(ID_RASTER_MARKERS_ON_TOP));
    Raster()->ExecuteCommand(ID_RASTER_MARKERS_ACROSS_ALL);
    EXPECT_TRUE(Raster()->IsCommandChecked(ID_RASTER_MARKERS_ACROSS_ALL));
    EXPECT_FALSE(Raster()->IsCommandEnabled(ID_RASTER_MARKERS_ON_TOP));
    const bool hide = app->m_hideInvalid;
    Raster()->ExecuteCommand(ID_RASTER_HIDE_INVALID);
    EXPECT_NE(app->m_hideInvalid, hide);
}
