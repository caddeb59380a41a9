/*
 * Ties the playback commands to the frame's playback clock by filling a command table. Each
 * entry's handler forwards to one clock method, and its predicates work out the enabled and
 * checked states afresh from the current document, the clock or the application, so no copy of
 * that state is held here.
 */
#include "framework/widgets/CommandTable.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MarkupCommands.h"
#include "markup/model/VidarraApp.h"

using namespace markup_commands;

void RegisterAnimateCommands(CMainFrame& frame, CCommandTable& t)
{
    // The lambdas capture the clock itself by reference, so they stay valid after this function
    // returns, but only while the frame's clock lives.
    CPlaybackClock& clock = frame.GetClock();
    // Doc() is asked at each call, so the answer follows projects being opened and closed after
    // registration.
    auto hasDoc = []() { return Doc() != nullptr; };
    // Stepping moves the window by hand, which only a stopped clock leaves alone.
    auto canStep = [&clock]() { return Doc() && !clock.IsPlaying(); };

    // Designated initializers must keep the struct's member order, which is why buttonText comes
    // last where it is given.
    t.Register({.id = IDM_ANIMATE_PLAY,
                .text = "Play",
                .icon = t.StandardIcon(QStyle::SP_MediaPlay),
                .handler =
                    [&clock]() {
                        // The handler tests for a document itself, so a call made without
                        // consulting enabled does nothing when there is none.
                        if (Doc())
                            clock.OnAnimatePlay();
                    },
                .enabled = hasDoc,
                .checked = [&clock]() { return clock.IsPlaying(); }});
    t.Register({.id = IDM_ANIMATE_PAUSE,
                .text = "Pause",
                .icon = t.StandardIcon(QStyle::SP_MediaPause),
                .handler =
                    [&clock]() {
                        if (Doc())
                            clock.OnAnimatePause();
                    },
                .enabled = [&clock]() { return Doc() && clock.IsAnimationStarted(); },
                .checked = [&clock]() { return clock.IsPaused(); }});
    t.Register({.id = IDM_ANIMATE_SLOWER,
                .text = "Slower",
                .icon = t.StandardIcon(QStyle::SP_MediaSeekBackward),
                .handler = [&clock]() { clock.OnAnimateSlower(); },
                .enabled = hasDoc});
    t.Register({.id = IDM_ANIMATE_FASTER,
                .text = "Faster",
                .icon = t.StandardIcon(QStyle::SP_MediaSeekForward),
                .handler = [&clock]() { clock.OnAnimateFaster(); },
                .enabled = hasDoc});
    t.Register({.id = IDM_RESET_SPEED,
                .text = "Reset to 1X Speed",
                .handler = [&clock]() { clock.OnResetSpeed(); },
                .enabled = hasDoc,
                .buttonText = "1X"});
    // The check mark comes from the sign of the speed, not a separate flag: -2.0 shows checked,
    // 0.0 and 1.0 do not.
    t.Register({.id = IDM_ANIMATE_REVERSE,
                .text = "Reverse",
                .handler = [&clock]() { clock.OnAnimateReverse(); },
                .enabled = hasDoc,
                .checked = [&clock]() { return clock.GetSpeed() < 0.0; },
                .buttonText = "Rev"});
    t.Register({.id = IDM_STEP_BACKWARD,
                .text = "Step Backwards",
                .icon = t.StandardIcon(QStyle::SP_MediaSkipBackward),
                .handler = [&clock]() { clock.OnStepBackward(); },
                .enabled = canStep});
    t.Register({.id = IDM_STEP_FORWARD,
                .text = "Step Forward",
                .icon = t.StandardIcon(QStyle::SP_MediaSkipForward),
                .handler = [&clock]() { clock.OnStepForward(); },
                .enabled = canStep});
    // Needs only a document, so unlike the step commands it stays available while the clock plays.
    t.Register({.id = IDM_REWIND,
                .text = "Rewind",
                .icon = t.StandardIcon(QStyle::SP_MediaStop),
                .handler = [&clock]() { clock.OnRewind(); },
                .enabled = hasDoc});
    // No enabled predicate is given, as the setting belongs to the application and not to a
    // document. App() is tested before the flag is read, so without an application the command
    // shows unchecked.
    t.Register({.id = IDM_LOCK_TO_VIDEO_FRAMES,
                .text = "Lock to Video Frames",
                .handler = [&clock]() { clock.OnLockToVideoFrames(); },
                .checked = []() { return App() && App()->m_lockToVideoFrames; },
                .buttonText = "Lock"});
}
