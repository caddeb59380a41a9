/*
 * Lets tests run playback without waiting for real time: the frame forwards playback calls to its
 * clock, the clock reads the time from a plain variable, and its requests for ticks end in
 * counters. No tick arrives by itself, so a test moves playback on by calling Tick. The fixture
 * installs the frame before it creates the document and removes it on destruction.
 */
#pragma once
// A markup frame for document and clock tests: a real playback clock driven by a hand-set
// time, and a record of every hint broadcast.

#include "markup/model/PlaybackClock.h"
#include "markup/model/tests/MarkupTestSupport.h"

#include <vector>

namespace markuptest {

class ManualTicker : public IPlaybackTicker {
public:
    int starts = 0;
    int stops = 0;
    int lastInterval = 0;
    bool running = false;
    void StartTicks(int intervalMsec) override
    {
        ++starts;
        lastInterval = intervalMsec;
        running = true;
    }
    void StopTicks() override
    {
        ++stops;
        running = false;
    }
};

class ClockFrame : public IMarkupFrame {
public:
    ClockFrame() : clock([this] { return now; }, &ticker) { }

    std::vector<int> hints;
    int ensureActivePaneCalls = 0;
    double now = 1000.0;
    ManualTicker ticker;
    // Declared after now and ticker because it is built with a lambda that reads the one and a
    // pointer to the other; members are built in this order and destroyed in reverse.
    CPlaybackClock clock;

    void BroadcastToPanes(int hint, void*, intptr_t) override { hints.push_back(hint); }
    void EnsureActivePane() override { ++ensureActivePaneCalls; }
    bool IsPlaying() const override { return clock.IsPlaying(); }
    bool IsAnimationStarted() const override { return clock.IsAnimationStarted(); }
    void OnAnimatePause() override { clock.OnAnimatePause(); }
    void OnAnimatePlay() override { clock.OnAnimatePlay(); }
    void SetSpeed(double s) override { clock.SetSpeed(s); }
    void OnStepBackward() override { clock.OnStepBackward(); }
    void OnStepForward() override { clock.OnStepForward(); }
    void OnAnimateFaster() override { clock.OnAnimateFaster(); }
    void OnAnimateSlower() override { clock.OnAnimateSlower(); }
    bool IsLooping() const override { return clock.IsLooping(); }

    // Advances the hand-set time and delivers one tick.
    void Tick(double seconds)
    {
        // The time moves first, so that the clock sees the new time when OnTimer asks for it.
        now += seconds;
        clock.OnTimer();
    }
    bool Has(int hint) const
    {
        for (int h : hints)
            if (h == hint)
                return true;
        return false;
    }
};

// An application with an empty document and the clock frame installed.
class ClockFixture : public Isolated {
public:
    ClockFixture()
    {
        SetMarkupFrame(&clockFrame);
        doc = app.OnFileNew();
    }
    ~ClockFixture() { SetMarkupFrame(nullptr); }

    CMarker* AddMarker(const std::string& name, int type, int key = 0)
    {
        auto m = std::make_unique<CMarker>(name, type);
        m->m_key = key;
        // The pointer comes from AppendMarker because m is empty after the move. The intervals are
        // counted again once the marker is in the document.
        CMarker* p = doc->AppendMarker(std::move(m));
        doc->CountIntervalMarkers();
        return p;
    }

    ClockFrame clockFrame;
    CVidarraApp app;
    CVidarraDoc* doc = nullptr;
};

}  // namespace markuptest
