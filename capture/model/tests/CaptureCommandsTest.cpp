// When the capture frame's commands are enabled: idle, armed (by the filter or the frame),
// recording, with a wizard run, and the Shrink/Expand conditions.
#include "capture/model/CaptureCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Baseline in which the conditions for shrinking are met: camera, output, recording enabled and
// clock. The other builders start from it, so a changed answer comes from the flags they add. The
// flags not set here rely on the defaults of CaptureCommandState.
CaptureCommandState Idle()
{
    CaptureCommandState s;
    s.hasCamera = true;
    s.outputAviOrDvt = true;
    s.recordingEnabled = true;
    s.clockPresent = true;
    return s;
}

// Sets both armed flags, so this state cannot tell which of the two a rule reads; the test with
// one flag at a time does that.
CaptureCommandState Armed()
{
    CaptureCommandState s = Idle();
    s.filterArmed = true;
    s.frameArmed = true;
    return s;
}

// Leaves the armed flags alone, so the recording column shows what the recording flag does by
// itself.
CaptureCommandState Recording()
{
    CaptureCommandState s = Idle();
    s.recording = true;
    return s;
}

// Only the open wizard differs from idle, which separates commands that stay usable beside it from
// those that are greyed.
CaptureCommandState WizardRun()
{
    CaptureCommandState s = Idle();
    s.wizardOpen = true;
    return s;
}

// The four flags are the expected answers in the order idle, armed, recording, wizard. A new row
// must keep this order, because the table is filled by position.
struct Row {
    int id;
    bool idle, armed, recording, wizard;
};

// Armed means both the filter and the frame are armed, as arming leaves them.
const Row kRows[] = {
    {ID_FILE_SAVE_SETTINGS, true, false, false, true},
    {ID_FILE_SAVE_SETTINGS_AS, true, false, false, true},
    {ID_FILE_DATA_FOLDERS, true, false, false, true},
    {ID_FILE_DATE_TIME, true, false, false, true},
    {ID_HELP_MANUAL, true, false, false, true},
    {ID_HELP_UPDATE, true, false, false, true},
    {ID_FILE_VIDEO_LIBRARY, true, false, false, false},
    {ID_FILE_LOAD_SETTINGS, true, false, false, false},
    {ID_FILE_FACTORY_SETTINGS, true, false, false, false},
    {ID_FILE_EQUIPMENT, true, false, false, false},
    {ID_VIEW_VIDEO, true, false, false, false},
    {ID_VIEW_PROPERTIES, true, false, false, false},
    {ID_VIEW_ARENA, true, false, false, false},
    {ID_VIEW_MESSAGES, true, false, false, false},
    {ID_CAPTURE_APP_ABOUT, true, false, false, false},
    {46010, true, false, false, false},  // themes
    {46062, true, false, false, false},
    {46009, true, false, false, false},
    {46005, true, false, false, false},  // text below icons
    {46067, true, false, false, false},  // hide title bars
    {46004, true, false, false, false},  // Customize
    {46011, true, false, false, false},  // layouts
    {46014, true, false, false, false},
    {46015, true, false, false, false},
    {46013, true, false, false, false},
    {46065, true, false, false, false},
    {46066, true, false, false, false},
    {46012, true, false, false, false},
    {ID_VIEW_VIDEO_SIZE, true, false, false, true},
    {ID_TRACKER_CONTOUR, true, false, false, false},
    {ID_TRACKER_LED, true, false, false, false},
    {ID_TRACKER_COLORS, true, false, false, false},
    {ID_TRACKER_WIZARD, true, false, false, true},
    {ID_SHRINK_EXPAND, true, false, false, true},
};

TEST(CaptureCommandsTest, EnabledStatesInIdleArmedRecordingAndWizardRun)
{
    // The function returns an optional, and an empty one equals neither true nor false. A false in
    // the table therefore also proves that the command has a rule here, not merely that it is not
    // enabled.
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(CaptureCommandEnabled(r.id, Idle()), r.idle);
        EXPECT_EQ(CaptureCommandEnabled(r.id, Armed()), r.armed);
        EXPECT_EQ(CaptureCommandEnabled(r.id, Recording()), r.recording);
        EXPECT_EQ(CaptureCommandEnabled(r.id, WizardRun()), r.wizard);
    }
}

TEST(CaptureCommandsTest, RecordingCommandsAndExitKeepTheirOwnRules)
{
    // No value means that the function leaves the decision to others, which differs from a greyed
    // command. The casts give the braced list a single element type, which the loop needs.
    for (int id : {int(ID_DVR_ARM), int(ID_DVR_RECORD), int(ID_DVR_PAUSE), int(ID_DVR_STOP), 57665, 12345})
        EXPECT_FALSE(CaptureCommandEnabled(id, Recording()).has_value()) << id;
}

TEST(CaptureCommandsTest, ArmedFilterAloneAndArmedFrameAloneDifferWhereTheRulesDo)
{
    // The idle rule reads the filter; the tracker and shrink rules read the frame's flag.
    CaptureCommandState filterOnly = Idle();
    // Saving settings is greyed by this flag, but the tracker command stays enabled. With only the
    // frame's flag set, the two answers swap.
    filterOnly.filterArmed = true;
    EXPECT_EQ(CaptureCommandEnabled(ID_FILE_SAVE_SETTINGS, filterOnly), false);
    EXPECT_EQ(CaptureCommandEnabled(ID_TRACKER_LED, filterOnly), true);
    CaptureCommandState frameOnly = Idle();
    frameOnly.frameArmed = true;
    EXPECT_EQ(CaptureCommandEnabled(ID_FILE_SAVE_SETTINGS, frameOnly), true);
    EXPECT_EQ(CaptureCommandEnabled(ID_TRACKER_LED, frameOnly), false);
    EXPECT_EQ(CaptureCommandEnabled(ID_SHRINK_EXPAND, frameOnly), false);
}

TEST(CaptureCommandsTest, WithoutCameraTheCameraCommandsAreGreyed)
{
    // Everything else stays as in idle, so the camera alone greys these six. Showing the video
    // view does not depend on it and stays enabled.
    CaptureCommandState s = Idle();
    s.hasCamera = false;
    for (int id : {ID_VIEW_VIDEO_SIZE, ID_TRACKER_CONTOUR, ID_TRACKER_LED, ID_TRACKER_COLORS,
                   ID_TRACKER_WIZARD, ID_SHRINK_EXPAND})
        EXPECT_EQ(CaptureCommandEnabled(id, s), false) << id;
    EXPECT_EQ(CaptureCommandEnabled(ID_VIEW_VIDEO, s), true);
}

// The picture can be shrunk only while all the conditions hold, but a window already shrunk must
// be able to expand even when one of them has since failed.
TEST(CaptureCommandsTest, ShrinkNeedsARecordablePictureUnderTheEquipmentsControlButExpandDoesNot)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas in the table capture nothing. Each
        // one spoils a single condition of the idle state.
        void (*change)(CaptureCommandState&);
    };
    const Case cases[] = {
        {"no output", [](CaptureCommandState& s) { s.outputAviOrDvt = false; }},
        {"recording disabled", [](CaptureCommandState& s) { s.recordingEnabled = false; }},
        {"no clock", [](CaptureCommandState& s) { s.clockPresent = false; }},
        {"capture controls the equipment", [](CaptureCommandState& s) { s.equipmentMode = 3; }},
    };
    // Proves that shrinking is possible before anything is spoiled; otherwise the false answers
    // below could have another cause.
    EXPECT_EQ(CaptureCommandEnabled(ID_SHRINK_EXPAND, Idle()), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh state for each case keeps one broken condition from leaking into the next.
        CaptureCommandState s = Idle();
        c.change(s);
        EXPECT_EQ(CaptureCommandEnabled(ID_SHRINK_EXPAND, s), false);
        // The broken condition stays in place. Only the shrunk flag changes, which turns the
        // command from shrink to expand and the answer from false to true.
        s.shrunk = true;
        EXPECT_EQ(CaptureCommandEnabled(ID_SHRINK_EXPAND, s), true);
        // Recording overrides the exception for expanding: the state is still shrunk, yet the
        // command is greyed again.
        s.recording = true;
        EXPECT_EQ(CaptureCommandEnabled(ID_SHRINK_EXPAND, s), false);
    }
}

}  // namespace
