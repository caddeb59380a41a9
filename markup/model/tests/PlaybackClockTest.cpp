// The playback clock driven by hand: speed steps, forward and backward playback, loop
// bounds, the lock to video frames and the looping interval.

#include "markup/model/tests/ClockTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using markuptest::ClockFixture;

// Drives a playback clock with hand-made ticks and checks where the current time, the frame and
// the displayed window end up. A test sets the data end, often frame times and a window, starts
// playback and passes elapsed seconds to clockFrame.Tick, so the outcome does not depend on the
// speed of the machine. Order matters: the window is set before the current time, and a reverse
// speed is given after Play, which resumes forwards. With frames and the lock on, playback lands
// on whole frames; without frames the window moves by the exact time.
constexpr int64_t kFrameTicks = 1600;  // 25 frames per second at 40 kHz

class PlaybackClockTest : public ::testing::Test, public ClockFixture {
protected:
    CPlaybackClock& clock = clockFrame.clock;

    double Centre() const { return app.GetCurrentTimeSeconds(); }
    // Plays for the given real seconds in 50 ms ticks.
    void PlayFor(double seconds)
    {
        // Rounded because a quotient such as 0.3 / 0.05 comes out just below 6, and truncation
        // would drop a tick.
        const int ticks = static_cast<int>(std::lround(seconds / 0.05));
        for (int i = 0; i < ticks; ++i)
            clockFrame.Tick(0.05);
    }
    // Evenly spaced frame times in ticks: Frames(3, 800) gives 800, 2400 and 4000.
    std::vector<int64_t> Frames(int n, int64_t first = 0)
    {
        std::vector<int64_t> t;
        for (int i = 0; i < n; ++i)
            t.push_back(first + i * kFrameTicks);
        return t;
    }
};

// Steps are powers of two, from 1/256 at step 0 over 1 at step 8 to 256 at step 16. FindSpeedStep
// goes the other way, 0.25 being step 6, and gives -1 for a speed that is no step.
TEST_F(PlaybackClockTest, SpeedStepsAndTheirLimits)
{
    EXPECT_EQ(CPlaybackClock::SpeedStepText(0), "1/256 X");
    EXPECT_EQ(CPlaybackClock::SpeedStepText(7), "1/2 X");
    EXPECT_EQ(CPlaybackClock::SpeedStepText(8), "1 X");
    EXPECT_EQ(CPlaybackClock::SpeedStepText(16), "256 X");
    EXPECT_EQ(CPlaybackClock::FindSpeedStep(0.25), 6);
    EXPECT_EQ(CPlaybackClock::FindSpeedStep(3.0), -1);

    struct Case {
        double from;
        void (*op)(CPlaybackClock&);
        double expected;
    };
    // Faster and Slower stop at the ends of the steps and keep the sign; in these rows only
    // Reverse and Reset turn a negative speed positive.
    const Case cases[] = {
        {1.0, [](CPlaybackClock& c) { c.OnAnimateFaster(); }, 2.0},
        {1.0, [](CPlaybackClock& c) { c.OnAnimateSlower(); }, 0.5},
        {256.0, [](CPlaybackClock& c) { c.OnAnimateFaster(); }, 256.0},
        {1.0 / 256, [](CPlaybackClock& c) { c.OnAnimateSlower(); }, 1.0 / 256},
        {-1.0 / 256, [](CPlaybackClock& c) { c.OnAnimateFaster(); }, -1.0 / 256},  // faster in reverse halves
        {-1.0, [](CPlaybackClock& c) { c.OnAnimateSlower(); }, -2.0},  // slower in reverse doubles
        {-256.0, [](CPlaybackClock& c) { c.OnAnimateSlower(); }, -256.0},
        {-4.0, [](CPlaybackClock& c) { c.OnAnimateReverse(); }, 4.0},
        {-4.0, [](CPlaybackClock& c) { c.OnResetSpeed(); }, 1.0},
    };
    for (const Case& c : cases) {
        clock.SetSpeed(c.from);
        c.op(clock);
        EXPECT_DOUBLE_EQ(clock.GetSpeed(), c.expected) << "from " << c.from;
    }
    clock.SetSpeed(3.0);  // not a step
    EXPECT_DOUBLE_EQ(clock.GetSpeed(), 256.0);
    clock.SetSpeed(-3.0);
    EXPECT_DOUBLE_EQ(clock.GetSpeed(), -256.0);
    clock.SetSpeed(-2.0);
    clock.OnSpeedComboSelect(10);  // step 4, sign kept
    EXPECT_DOUBLE_EQ(clock.GetSpeed(), -4.0);
}

// A clock that was never started already counts as paused; after a pause it still counts as
// started, and the ticker is stopped.
TEST_F(PlaybackClockTest, PlayPauseDrivesTheTickerAndResumesForwards)
{
    EXPECT_FALSE(clock.IsAnimationStarted());
    EXPECT_TRUE(clock.IsPaused());
    app.m_animTimerIntervalMsec = 40;
    clock.OnAnimatePlay();
    EXPECT_TRUE(clock.IsPlaying());
    EXPECT_EQ(clockFrame.ticker.lastInterval, 40);
    EXPECT_EQ(clock.GetTimerId(), CPlaybackClock::kPlaybackTimerId);

    clock.OnAnimateReverse();
    EXPECT_DOUBLE_EQ(clock.GetSpeed(), -1.0);
    clock.OnAnimatePause();
    EXPECT_FALSE(clockFrame.ticker.running);
    EXPECT_TRUE(clock.IsAnimationStarted());
    app.m_animTimerIntervalMsec = 100;  // read again at each resume
    clock.OnAnimatePlay();
    EXPECT_TRUE(clock.IsPlaying());
    EXPECT_DOUBLE_EQ(clock.GetSpeed(), 1.0);
    EXPECT_EQ(clockFrame.ticker.lastInterval, 100);

    // Intervals below 10 ms (0 would spin, a negative one never fire) run at 10 ms.
    for (int interval : {0, -5, 3}) {
        // Paused first, so that Play starts the ticker again and reads the new interval.
        clock.OnAnimatePause();
        app.m_animTimerIntervalMsec = interval;
        clock.OnAnimatePlay();
        EXPECT_EQ(clockFrame.ticker.lastInterval, 10) << interval;
    }
}

// One second at speed 2 is 2 s of data, 50 frames of 0.04 s, so the cursor goes from frame 12 to
// 62. Frame 62 is at 2.48 s, the middle of the expected window from 1.98 to 2.98.
TEST_F(PlaybackClockTest, SpeedTwoForOneSecondMovesTheWindowTwoSecondsOntoAWholeFrame)
{
    doc->SetDataEnd(doc->SecondsToTicks(20.0));
    markuptest::AddFrames(*doc, Frames(400));
    app.SetTimeWindow(0.0, 1.0, false);
    app.SetCurrentTime(12 * kFrameTicks);  // cursor on frame 12 (0.48 s)
    clock.SetSpeed(2.0);
    clock.OnAnimatePlay();
    PlayFor(1.0);
    EXPECT_TRUE(clock.IsPlaying());
    EXPECT_EQ(app.GetCurrentTime(), 62 * kFrameTicks);
    EXPECT_EQ(app.GetCurrentFrame(), 62);
    EXPECT_NEAR(app.GetWindowStart(), 1.98, 1e-9);
    EXPECT_NEAR(app.GetWindowEnd(), 2.98, 1e-9);
}

// The lock is on but there is no frame to hold to, so half a second moves the window by exactly
// 0.5 s.
TEST_F(PlaybackClockTest, WithoutFramesTheLockIsIgnoredAndPlaybackAdvances)
{
    doc->SetDataEnd(doc->SecondsToTicks(20.0));
    ASSERT_TRUE(app.m_lockToVideoFrames);
    app.SetTimeWindow(0.0, 1.0, false);
    clock.OnAnimatePlay();
    PlayFor(0.5);
    EXPECT_NEAR(app.GetWindowStart(), 0.5, 1e-9);
    EXPECT_NEAR(app.GetWindowEnd(), 1.5, 1e-9);
}

TEST_F(PlaybackClockTest, LoopEndStopsOrWraps)
{
    for (const bool looping : {false, true}) {
        doc->SetDataEnd(doc->SecondsToTicks(10.0));
        app.SetTimeWindow(0.0, 1.0, false);
        // The command only flips the state, so it is called just when the state differs from the
        // wanted one.
        if (clock.IsLooping() != looping)
            clock.OnToggleLooping();
        clock.SetSpeed(2.0);
        if (!clock.IsPlaying())
            clock.OnAnimatePlay();
        clockFrame.Tick(4.8);  // one late tick: centre at 0.5 + 9.6 = 10.1 s, past the loop end
        if (looping) {
            EXPECT_TRUE(clock.IsPlaying());
            EXPECT_NEAR(app.GetWindowStart(), -0.5, 1e-9);  // centre jumped to the loop start
            EXPECT_NEAR(app.GetWindowEnd(), 0.5, 1e-9);
        } else {
            // Playback stops with the centre on the data end, 10.0 s, not on the 10.1 s the late
            // tick would reach.
            EXPECT_FALSE(clock.IsPlaying());
            EXPECT_NEAR(app.GetWindowStart(), 9.5, 1e-9);
            EXPECT_NEAR(app.GetWindowEnd(), 10.5, 1e-9);
        }
    }
}

TEST_F(PlaybackClockTest, LockedLoopWrapsTheCursorWhereverItStands)
{
    doc->SetDataEnd(doc->SecondsToTicks(20.0));
    // 30 frames a second from 0.5 s, as the sample recording's video.
    std::vector<int64_t> frames;
    // Adding 15 before dividing by 30 rounds to the nearest tick: frame 2 is 80000 / 30 = 2666.7
    // and becomes 2667.
    for (int i = 0; i < 500; ++i)
        frames.push_back(20000 + (i * 40000 + 15) / 30);
    markuptest::AddFrames(*doc, frames);
    doc->SetLoopInterval(2.0, 3.0);
    ASSERT_TRUE(app.m_lockToVideoFrames);
    ASSERT_TRUE(clock.IsLooping());
    const double frame = 1.0 / 30;
    struct Case {
        double width;  // of the displayed window, seconds
        double cursor;  // fraction
        double speed;
    };
    // The cursor need not stand in the middle: in a 4 s window at fraction 0.8 it is 1.2 s right
    // of the centre. Testing the centre against the loop bounds would then wrap at the wrong time,
    // so the cursor itself has to decide.
    for (const Case& c : {Case {4.0, 0.8, 4.0}, Case {2.0, 0.75, 4.0}, Case {1.0, 0.5, 2.0}, Case {3.0, 0.1, 4.0},
                          Case {4.0, 0.8, -4.0}}) {
        if (clock.IsPlaying())
            clock.OnAnimatePause();
        app.SetTimeWindow(0.0, c.width, false);
        app.SetCursorFraction(c.cursor);
        app.SetCurrentTime(doc->SecondsToTicks(2.5));
        clock.SetSpeed(c.speed);
        if (!clock.IsPlaying())
            clock.OnAnimatePlay();
        if (c.speed < 0)
            clock.SetSpeed(c.speed);  // Play resumes forwards
        double lowest = 1e9, highest = -1e9, previous = app.GetCurrentTimeSeconds();
        int wraps = 0;
        // Ten seconds of real time play the one-second loop many times over.
        for (int i = 0; i < 200; ++i) {
            clockFrame.Tick(0.05);
            const double t = app.GetCurrentTimeSeconds();
            // A move against the direction of play can only be a jump back into the loop.
            if (c.speed > 0 ? t < previous : t > previous)
                ++wraps;
            lowest = std::min(lowest, t);
            highest = std::max(highest, t);
            previous = t;
        }
        const std::string what = "window " + std::to_string(c.width) + " s, cursor at " +
            std::to_string(c.cursor) + ", speed " + std::to_string(c.speed);
        EXPECT_TRUE(clock.IsPlaying()) << what;
        // At speed 4, ten seconds cover 40 s of data, at speed 2 they cover 20 s, so 15 wraps of a
        // one-second loop leave room for overshoot.
        EXPECT_GE(wraps, 15) << what;
        // The cursor stays on the frames of the loop.
        EXPECT_GE(lowest, 2.0 - frame) << what;
        EXPECT_LE(highest, 3.0 + frame) << what;
        // A tick at speed 4 advances 0.2 s, six frames, so a pass may turn short of the loop
        // bound; the margin allows eight.
        EXPECT_LE(lowest, 2.0 + frame * std::fabs(c.speed) * 2) << what;
        EXPECT_GE(highest, 3.0 - frame * std::fabs(c.speed) * 2) << what;
    }
}

// Starts on frame 5, 0.22 s, and one second backwards would pass the start. With looping off it
// stops on frame 0, at 800 ticks, and not at time 0 before it.
TEST_F(PlaybackClockTest, BackwardsReachesFrameZeroAndStopsThere)
{
    doc->SetDataEnd(doc->SecondsToTicks(10.0));
    markuptest::AddFrames(*doc, Frames(50, 800));  // first frame at 0.02 s
    clock.OnToggleLooping();  // off
    app.SetTimeWindow(0.0, 1.0, false);
    app.SetCurrentTime(800 + 5 * kFrameTicks);
    clock.OnAnimatePlay();
    clock.OnAnimateReverse();
    PlayFor(1.0);
    EXPECT_FALSE(clock.IsPlaying());
    EXPECT_EQ(app.GetCurrentFrame(), 0);
    EXPECT_EQ(app.GetCurrentTime(), 800);
}

TEST_F(PlaybackClockTest, BackwardsLoopPastTheLastFrameLandsOnTheLastFrame)
{
    doc->SetDataEnd(doc->SecondsToTicks(10.0));  // loop end far past the last frame (1.96 s)
    markuptest::AddFrames(*doc, Frames(50));
    app.SetTimeWindow(0.0, 1.0, false);
    app.SetCurrentTime(2 * kFrameTicks);
    clock.OnAnimatePlay();
    clock.OnAnimateReverse();
    bool sawTimeZeroAfterWrap = false;
    bool wrapped = false;
    // The loop start is passed within the first ticks. The rest of the second takes playback from
    // 1.96 s to no less than 0.96 s, so a time of 0 after the wrap would mean a wrong landing.
    for (int i = 0; i < 20; ++i) {
        clockFrame.Tick(0.05);
        if (app.GetCurrentFrame() == 49)
            wrapped = true;
        if (wrapped && app.GetCurrentTime() == 0)
            sawTimeZeroAfterWrap = true;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_FALSE(sawTimeZeroAfterWrap);
    EXPECT_TRUE(clock.IsPlaying());
}

TEST_F(PlaybackClockTest, VerySlowPlaybackHoldsAFrameThenMovesExactlyOne)
{
    doc->SetDataEnd(doc->SecondsToTicks(10.0));
    markuptest::AddFrames(*doc, Frames(100));
    app.SetTimeWindow(0.0, 1.0, false);
    app.SetCurrentTime(10 * kFrameTicks);
    clock.SetSpeed(1.0 / 256);
    clock.OnAnimatePlay();
    const double ref = clock.GetClockReference();
    // One frame (0.04 s) at 1/256 takes 10.24 s of real time.
    for (int i = 0; i < 200; ++i)
        clockFrame.Tick(0.05);
    EXPECT_EQ(app.GetCurrentFrame(), 10);
    // A tick is worth only 0.05 / 256 s of data, about 8 ticks, far less than a frame. The
    // reference stays put while the frame is held, so these small amounts add up to the next
    // frame.
    EXPECT_DOUBLE_EQ(clock.GetClockReference(), ref);
    for (int i = 0; i < 10; ++i)
        clockFrame.Tick(0.05);
    EXPECT_EQ(app.GetCurrentFrame(), 11);
    EXPECT_EQ(app.GetCurrentTime(), 11 * kFrameTicks);
}

TEST_F(PlaybackClockTest, LoopComboLoopsOverTheIntervalAtTheCurrentTime)
{
    doc->SetDataEnd(doc->SecondsToTicks(20.0));
    CMarker* trials = AddMarker("Trials", MT_INTERVAL);
    trials->InsertInterval(doc->SecondsToTicks(2.0), doc->SecondsToTicks(3.0));
    trials->InsertInterval(doc->SecondsToTicks(5.0), doc->SecondsToTicks(6.0));
    app.SetTimeWindow(5.0, 6.0, false);  // centre 5.5 s
    clock.OnLoopComboSelect(1, "Trials");
    // Entry 1 of the combo is marker 0 of the document; entry 0, the entire file, leaves -1.
    EXPECT_EQ(doc->GetLoopMarker(), 0);
    EXPECT_DOUBLE_EQ(doc->GetLoopStart(), 5.0);
    EXPECT_DOUBLE_EQ(doc->GetLoopEnd(), 6.0);
    EXPECT_TRUE(clockFrame.Has(HINT_LOOP_CHANGED));

    clock.OnAnimatePlay();
    clockFrame.Tick(0.6);  // centre 6.1 s: wraps to the loop start
    EXPECT_NEAR(Centre(), 5.0, 1e-9);

    clock.OnToggleLooping();  // off: the loop interval is cleared
    EXPECT_DOUBLE_EQ(doc->GetLoopEnd(), 20.0);
    clock.OnToggleLooping();  // on again: the interval at the current time
    // The wrap left the current time at 5.0 s, right on the start of the second interval, which
    // counts as inside it.
    EXPECT_DOUBLE_EQ(doc->GetLoopStart(), 5.0);

    clock.OnLoopComboSelect(0, "Entire File");
    EXPECT_EQ(doc->GetLoopMarker(), -1);
    EXPECT_DOUBLE_EQ(doc->GetLoopStart(), 0.0);
}

TEST_F(PlaybackClockTest, LoopMarkerWithoutClosedIntervalsLeavesTheLoopAlone)
{
    CMarker* open = AddMarker("Open", MT_INTERVAL);
    open->m_startTimes = {40000, 80000, 120000};
    open->m_endTimes = {60000};  // two intervals never closed
    doc->SetLoopInterval(1.0, 1.5);
    app.SetTimeWindow(2.5, 3.5, false);  // centre at 3 s, after the open starts
    // Only the first start has an end, so interval 0 is returned although 120000 lies past its end
    // at 60000; the open starts are passed over. With no end at all the result is -1, and choosing
    // the marker keeps the old loop.
    EXPECT_EQ(doc->FindIntervalAt(open, 120000), 0);
    open->m_endTimes.clear();
    EXPECT_EQ(doc->FindIntervalAt(open, 120000), -1);
    clock.OnLoopComboSelect(1, "Open");
    EXPECT_DOUBLE_EQ(doc->GetLoopStart(), 1.0);
    EXPECT_DOUBLE_EQ(doc->GetLoopEnd(), 1.5);
}

TEST_F(PlaybackClockTest, RewindClearsTailsAndStepsMoveByFrames)
{
    markuptest::AddFrames(*doc, Frames(10));
    app.SetTimeWindow(1.0, 2.0, false);
    // Emptied first, so that the hint found below comes from the rewind.
    clockFrame.hints.clear();
    clock.OnRewind();
    EXPECT_EQ(app.GetCurrentTime(), 0);
    EXPECT_TRUE(clockFrame.Has(HINT_CLEAR_TAILS));
    clock.OnStepForward();
    clock.OnStepForward();
    EXPECT_EQ(app.GetCurrentFrame(), 2);
    clock.OnStepBackward();
    EXPECT_EQ(app.GetCurrentFrame(), 1);
    const bool lock = app.m_lockToVideoFrames;
    clock.OnLockToVideoFrames();
    EXPECT_EQ(app.m_lockToVideoFrames, !lock);
}

}  // namespace
