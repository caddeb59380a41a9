/*
 * Turns elapsed seconds into movement of the application's time window. OnAnimatePause starts or
 * stops the ticker and sets the clock reference; OnTimer then measures from that reference, shifts
 * the window by elapsed time times speed and wraps or stops at the loop bounds. The sign of the
 * speed is the direction. Window, loop interval and frame times live in the application and the
 * document and are read afresh on each tick.
 */
#include "markup/model/PlaybackClock.h"

#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

CVidarraDoc* Document()
{
    CVidarraApp* app = GetVidarraApp();
    return app ? app->GetDocument() : nullptr;
}

}  // namespace

double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The ticker is only borrowed: it is never deleted here, and has to outlive the clock's last use
// of it.
CPlaybackClock::CPlaybackClock(SecondsSource now, IPlaybackTicker* ticker) : m_ticker(ticker)
{
    SetSecondsSource(std::move(now));
}

void CPlaybackClock::SetSecondsSource(SecondsSource now)
{
    // Calling an empty std::function throws, so an empty source is replaced and Now() needs no
    // check.
    m_now = now ? std::move(now) : SecondsSource(SteadySeconds);
}

double CPlaybackClock::Now() const { return m_now(); }

void CPlaybackClock::Changed()
{
    if (m_changed)
        m_changed();
}

// ---------------------------------------------------------------------------------------------
// Play, pause and the tick

void CPlaybackClock::OnAnimatePause()
{
    if (IsPlaying()) {
        if (m_ticker)
            m_ticker->StopTicks();
        // m_timerId stays set during a pause, which lets IsAnimationStarted tell a paused clock
        // from one that never ran.
        m_paused = true;
    } else {
        if (m_timerId != 0 && m_ticker)
            m_ticker->StopTicks();
        const CVidarraApp* app = GetVidarraApp();
        const int interval = app ? app->m_animTimerIntervalMsec : 50;
        // Resuming always plays forwards.
        if (m_speed <= 0.0)
            m_speed = 1.0;
        if (m_ticker)
            // A timer of 0 would fire without pause and a negative one never: at least 10 ms.
            m_ticker->StartTicks(std::max(interval, 10));
        m_timerId = kPlaybackTimerId;
        // A fresh reference keeps the pause out of the elapsed time; otherwise a 10 s pause at
        // speed 1 would make the first tick jump by 10 s.
        m_clockReference = Now();
        m_paused = false;
    }
    Changed();
}

void CPlaybackClock::OnTimer()
{
    CVidarraApp* app = GetVidarraApp();
    CVidarraDoc* doc = app ? app->GetDocument() : nullptr;
    if (m_paused || !doc)
        return;

    // Read once: the same instant ends this step and starts the next, so the time spent inside the
    // tick is not lost.
    const double now = Now();
    const double d = (now - m_clockReference) * m_speed;
    const double S = app->GetWindowStart();
    const double E = app->GetWindowEnd();
    const double W = E - S;
    // The loop bounds the time under the cursor, the same time the frame lock steps by: with
    // the cursor off the centre a test on the centre would never see the loop end.
    const double C = W * app->GetCursorFraction();
    const double LS = doc->GetLoopStart();
    const double LE = doc->GetLoopEnd();
    const bool forwards = m_speed >= 0.0;

    double s = 0.0;
    double e = 0.0;
    if (forwards) {
        s = S + d;
        // With a 10 s window, the cursor at 0.5 and a loop of 20 to 60, C is 5: s = 55.2 puts the
        // cursor at 60.2, past the end, and wrapping sets s = 15, cursor at 20. The 0.2 s
        // overshoot is dropped.
        if (s + C > LE) {
            if (m_looping) {
                s = LS - C;
            } else {
                // A toggle, but the clock is known to be playing here, so this pauses. The tick
                // still runs on to place the cursor at the loop end.
                OnAnimatePause();
                s = LE - C;
            }
        }
        e = s + W;
    } else {
        s = S + d;
        if (LS > s + C) {
            if (m_looping) {
                s = LE - C;
            } else {
                OnAnimatePause();
                s = LS - C;
            }
        }
        e = s + W;
    }

    const CMarker* frames = doc->FindFrameMarker();
    const int n = frames ? frames->GetOccurrenceCount() : 0;
    // Without frames the lock has nothing to lock to.
    if (!app->m_lockToVideoFrames || n == 0) {
        app->SetTimeWindow(s, e, true);
        m_clockReference = now;
        return;
    }

    const double t = s + (e - s) * app->GetCursorFraction();
    int f = 0;
    if (forwards) {
        f = doc->FindFrameAtTime(t);
    } else {
        // Backwards: the first frame at or after t, so frame 0 is reachable.
        const std::vector<int64_t>& T = frames->m_startTimes;
        // The binary search needs ascending start times. It yields n when t lies after the last
        // frame, which the clamp below turns into n - 1.
        f = static_cast<int>(std::lower_bound(T.begin(), T.end(), doc->SecondsToTicks(t)) - T.begin());
    }
    f = std::clamp(f, 0, n - 1);
    // Neither window nor reference moves here, so the next tick measures a longer step from the
    // same start.
    if (f == app->GetCurrentFrame())
        return;  // the elapsed time adds up until a frame boundary is crossed
    const int64_t ticks = doc->GetFrameTime(f);
    if (ticks < 0)
        return;
    // Example for the carry-over below: t = 1.040 s, frame at 1.033 s and speed 2 put the
    // reference 0.0035 s before now. Backwards both difference and speed are negative, so it again
    // lies before now.
    app->SetCurrentTime(ticks);
    // The part of the elapsed time beyond the frame's time carries over to the next tick.
    if (m_speed != 0.0)
        m_clockReference = now - (t - doc->TicksToSeconds(ticks)) / m_speed;
    else
        m_clockReference = now;
}

// Only the ticks stop: the playing state is kept and no callback is sent.
void CPlaybackClock::Shutdown()
{
    if (m_timerId != 0 && m_ticker)
        m_ticker->StopTicks();
}

// ---------------------------------------------------------------------------------------------
// Speed

const std::array<double, CPlaybackClock::kSpeedStepCount>& CPlaybackClock::SpeedSteps()
{
    static const std::array<double, kSpeedStepCount> steps = [] {
        std::array<double, kSpeedStepCount> a {};
        // Powers of two from 1/256 (i = 0) through 1 (i = 8) to 256 (i = 16). A double holds them
        // exactly, which the == in FindSpeedStep relies on.
        for (int i = 0; i < kSpeedStepCount; ++i)
            a[static_cast<size_t>(i)] = std::ldexp(1.0, i - 8);
        return a;
    }();
    return steps;
}

std::string CPlaybackClock::SpeedStepText(int i)
{
    if (i < 0 || i >= kSpeedStepCount)
        return {};
    // Step 5 is 1/8 and gives "1/8 X", step 10 gives "4 X"; the reciprocals are whole numbers, so
    // the casts lose nothing.
    const double step = SpeedSteps()[static_cast<size_t>(i)];
    char text[32];
    if (step < 1.0)
        std::snprintf(text, sizeof text, "1/%d X", static_cast<int>(1.0 / step));
    else
        std::snprintf(text, sizeof text, "%d X", static_cast<int>(step));
    return text;
}

int CPlaybackClock::FindSpeedStep(double value)
{
    const auto& steps = SpeedSteps();
    for (int i = 0; i < kSpeedStepCount; ++i)
        if (steps[static_cast<size_t>(i)] == value)
            return i;
    return -1;
}

void CPlaybackClock::SetSpeed(double value)
{
    const double sign = value < 0.0 ? -1.0 : 1.0;
    const int i = FindSpeedStep(std::fabs(value));
    // A magnitude not in the table becomes kMaxSpeed, so doubling 256 to 512 stays at 256. Zero is
    // not in the table either, so the speed set here is never 0.
    m_speed = i < 0 ? sign * kMaxSpeed : sign * SpeedSteps()[static_cast<size_t>(i)];
    Changed();
}

void CPlaybackClock::OnAnimateFaster()
{
    // Moves the signed speed upwards: 2 becomes 4, but -2 becomes -1. The lower limit keeps the
    // sign, so -1/256 stays there and never crosses into forward play.
    double speed = m_speed > 0.0 ? m_speed * 2.0 : m_speed / 2.0;
    if (std::fabs(speed) < kMinSpeed)
        speed = speed < 0.0 ? -kMinSpeed : kMinSpeed;
    SetSpeed(speed);
}

void CPlaybackClock::OnAnimateSlower()
{
    // The mirror of OnAnimateFaster: 2 becomes 1, -2 becomes -4.
    double speed = m_speed > 0.0 ? m_speed / 2.0 : m_speed * 2.0;
    if (std::fabs(speed) < kMinSpeed)
        speed = speed < 0.0 ? -kMinSpeed : kMinSpeed;
    SetSpeed(speed);
}

void CPlaybackClock::OnResetSpeed() { SetSpeed(1.0); }

void CPlaybackClock::OnAnimateReverse() { SetSpeed(-m_speed); }

void CPlaybackClock::OnSpeedComboSelect(int i)
{
    if (i < 0 || i >= kSpeedStepCount)
        return;
    const double step = SpeedSteps()[static_cast<size_t>(i)];
    // The combo picks only the magnitude; the direction of play is kept.
    SetSpeed(m_speed > 0.0 ? step : -step);
}

// ---------------------------------------------------------------------------------------------
// Steps, rewind, lock and looping

void CPlaybackClock::OnStepBackward()
{
    if (CVidarraApp* app = GetVidarraApp())
        app->StepFrames(-1);
}

void CPlaybackClock::OnStepForward()
{
    if (CVidarraApp* app = GetVidarraApp())
        app->StepFrames(1);
}

void CPlaybackClock::OnRewind()
{
    CVidarraApp* app = GetVidarraApp();
    if (!app || !app->GetDocument())
        return;
    // Goes to time 0 rather than the loop start, and leaves the playing state and clock reference
    // alone.
    app->SetCurrentTime(0);
    BroadcastHint(HINT_CLEAR_TAILS);
}

void CPlaybackClock::OnLockToVideoFrames()
{
    if (CVidarraApp* app = GetVidarraApp())
        app->m_lockToVideoFrames = !app->m_lockToVideoFrames;
    Changed();
}

void CPlaybackClock::LoopIntervalFromMarker(CVidarraDoc& doc, CVidarraApp& app)
{
    const CMarker* marker = doc.GetMarker(doc.GetLoopMarker());
    if (!marker)
        return;
    // -1: no occurrence, or no closed interval; the loop interval stays.
    const int i = doc.FindIntervalAt(marker, app.GetCurrentTime());
    if (i < 0)
        return;
    // Marker times are ticks while the loop interval is in seconds, hence the conversions.
    const size_t k = static_cast<size_t>(i);
    doc.SetLoopInterval(doc.TicksToSeconds(marker->m_startTimes[k]),
                        doc.TicksToSeconds(marker->m_endTimes[k]));
}

void CPlaybackClock::OnToggleLooping()
{
    // Flips and reports even without a document; only the interval needs one.
    m_looping = !m_looping;
    Changed();
    CVidarraApp* app = GetVidarraApp();
    CVidarraDoc* doc = Document();
    if (!app || !doc)
        return;
    // Switching off keeps the loop marker, so switching on again takes its interval at the time
    // then current.
    if (!m_looping)
        doc->SetLoopInterval(-1.0, -1.0);
    else
        LoopIntervalFromMarker(*doc, *app);
}

void CPlaybackClock::OnLoopComboSelect(int entry, const std::string& text)
{
    CVidarraApp* app = GetVidarraApp();
    CVidarraDoc* doc = Document();
    if (!app || !doc)
        return;
    if (entry <= 0) {
        doc->SetLoopMarker(-1);
        doc->SetLoopInterval(-1.0, -1.0);
        return;
    }
    const CMarker* marker = doc->FindMarkerByName(text);
    if (!marker)
        return;
    // Has to come first, since LoopIntervalFromMarker reads the loop marker back from the
    // document. If that finds no interval at the current time, the new marker stays chosen with
    // the old interval.
    doc->SetLoopMarker(doc->GetMarkerIndex(marker));
    LoopIntervalFromMarker(*doc, *app);
}
