#pragma once
// Update hints of the markup program and the seam through which the application
// and the document reach the main frame without knowing any widget.

#include <cstdint>

// Codes below 101 belong to the frame base (10 theme changed, 18 pane shown again).
enum UpdateHint : int {
    HINT_MARKERS_RESET = 101,
    HINT_CHANNEL_SELECTED = 102,
    HINT_FRAME_CHANGED = 103,
    HINT_TIME_CHANGED = 104,
    HINT_DATA_LOADED = 105,
    HINT_MARKER_DEFS_CHANGED = 106,
    HINT_CHANNEL_DISPLAY_CHANGED = 107,
    HINT_OCCURRENCES_CHANGED = 108,
    HINT_MARKER_SELECTED = 109,
    HINT_OCCURRENCE_SELECTED = 110,
    HINT_BEGIN_COORD_ENTRY = 111,
    HINT_BEGIN_SCALAR_ENTRY = 112,
    HINT_END_VALUE_ENTRY = 113,
    // 114 is not used.
    HINT_INPUT_MODE_CHANGED = 115,
    HINT_DISPLAY_OPTIONS_CHANGED = 116,
    HINT_PROJECT_PATH_CHANGED = 117,
    HINT_WAVEFORM_VALIDITY_CHANGED = 118,
    // 119 and 120 are not used.
    HINT_REPAINT = 121,
    HINT_CLEAR_TAILS = 122,
    HINT_LOOP_CHANGED = 123,
    HINT_OPTIONS_CHANGED = 124,
};

// The status bar's "no time under the mouse".
inline constexpr double kNoMouseTime = -1e100;

// Widget property (true) of a view that filters its own keys and passes them to the document
// itself; the main frame then leaves presses inside it alone.
inline constexpr const char* kOwnKeyRoutingProperty = "ownKeyRouting";

// What the application and the document need of the markup main frame.
// The main frame implements it; tests use a recording fake. Everything but the
// broadcast has a do-nothing default, so a frame that lacks playback still works.
class IMarkupFrame {
public:
    virtual ~IMarkupFrame() = default;

    // The frame's own reaction, then every pane but the sender.
    virtual void BroadcastToPanes(int hint, void* senderPane, intptr_t extra) = 0;

    // Gives the keyboard back to the last active pane (or the Markers pane).
    virtual void EnsureActivePane() { }

    // Playback: true once the clock was started and is not paused.
    virtual bool IsPlaying() const { return false; }
    // True once the clock was started (playing or paused).
    virtual bool IsAnimationStarted() const { return false; }
    // Toggles between playing and paused.
    virtual void OnAnimatePause() { }
    // Starts the clock.
    virtual void OnAnimatePlay() { }
    // Sets the playback speed; the speed combo follows.
    virtual void SetSpeed(double /*speed*/) { }
    // Frame steps and speed changes of the keyboard.
    virtual void OnStepBackward() { }
    virtual void OnStepForward() { }
    virtual void OnAnimateFaster() { }
    virtual void OnAnimateSlower() { }
    // True while playback loops (also decides whether Find wraps around).
    virtual bool IsLooping() const { return true; }
    // The time under the mouse in the status bar; kNoMouseTime for none.
    virtual void SetMouseTime(double /*seconds*/) { }
};

// The one markup frame of the process; null when there is none (nothing to broadcast to).
IMarkupFrame* GetMarkupFrame();
void SetMarkupFrame(IMarkupFrame* frame);

// Broadcast with no sender pane and 0, the form every markup caller uses.
void BroadcastHint(int hint);
