#pragma once
// The playback clock of the markup frame: moves the application's time window by the real
// time elapsed between ticks times the speed, forwards or backwards, bounded by the loop
// interval and optionally locked to whole video frames. Free of widgets: the time source
// and the tick source are injected, so tests drive it by hand.

#include <array>
#include <functional>
#include <string>

class CVidarraApp;
class CVidarraDoc;

// What delivers the ticks (the frame's timer in the program).
class IPlaybackTicker {
public:
    virtual ~IPlaybackTicker() = default;
    virtual void StartTicks(int intervalMsec) = 0;
    virtual void StopTicks() = 0;
};

class CPlaybackClock {
public:
    using SecondsSource = std::function<double()>;

    static constexpr unsigned kPlaybackTimerId = 1;
    static constexpr int kSpeedStepCount = 17;
    static constexpr double kMinSpeed = 1.0 / 256.0;
    static constexpr double kMaxSpeed = 256.0;

    // now: seconds of a monotonic clock (steady_clock when empty); ticker may be null.
    explicit CPlaybackClock(SecondsSource now = {}, IPlaybackTicker* ticker = nullptr);

    void SetTicker(IPlaybackTicker* ticker) { m_ticker = ticker; }
    void SetSecondsSource(SecondsSource now);
    // Called after every change of speed, looping, lock or playing state (the frame's UI follows).
    void SetStateChangedCallback(std::function<void()> callback) { m_changed = std::move(callback); }

    // Play and Pause both toggle.
    void OnAnimatePause();
    void OnAnimatePlay() { OnAnimatePause(); }
    // One tick of the timer.
    void OnTimer();

    void OnAnimateFaster();
    void OnAnimateSlower();
    void OnResetSpeed();
    void OnAnimateReverse();
    void SetSpeed(double value);
    static int FindSpeedStep(double value);
    static const std::array<double, kSpeedStepCount>& SpeedSteps();
    // The speed combo's text of step i: "1/%d X" below 1, else "%d X".
    static std::string SpeedStepText(int i);
    void OnSpeedComboSelect(int i);

    void OnStepBackward();
    void OnStepForward();
    void OnRewind();
    void OnLockToVideoFrames();
    void OnToggleLooping();
    // Loop combo entry (0 = "Entire File", -1 = none) with the entry's text.
    void OnLoopComboSelect(int entry, const std::string& text);

    bool IsPaused() const { return m_paused; }
    bool IsAnimationStarted() const { return m_timerId != 0; }
    bool IsPlaying() const { return m_timerId != 0 && !m_paused; }
    bool IsLooping() const { return m_looping; }
    double GetSpeed() const { return m_speed; }
    unsigned GetTimerId() const { return m_timerId; }
    double GetClockReference() const { return m_clockReference; }
    // Stops the ticks (window destruction).
    void Shutdown();

private:
    void Changed();
    void LoopIntervalFromMarker(CVidarraDoc& doc, CVidarraApp& app);
    double Now() const;

    SecondsSource m_now;
    IPlaybackTicker* m_ticker = nullptr;
    std::function<void()> m_changed;
    unsigned m_timerId = 0;
    bool m_paused = true;
    double m_clockReference = 0.0;
    double m_speed = 1.0;
    bool m_looping = true;
};

// Seconds of std::chrono::steady_clock.
double SteadySeconds();
