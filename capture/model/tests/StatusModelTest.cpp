// The status bar's texts, colours and pictures from filter snapshots, one refresh at a time.
#include "capture/model/StatusModel.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

// Fractions of a second are dropped rather than rounded, so 59.99 gives 00:00:59, and negative or
// NaN input counts as zero. Style 0 writes a clock and style 2 spells out hours and minutes: 7800
// s is 2 * 3600 + 10 * 60. Huge values are clamped, not wrapped: 4294967295 s is 1193046 h, 28 min
// and 15 s.
TEST(StatusFormatsTest, Durations)
{
    struct Case {
        double seconds;
        int style;
        const char* text;
    } cases[] = {
        {3930, 0, "01:05:30"},
        {7800, 2, "02 hr 10 min"},
        {59.99, 0, "00:00:59"},
        {-5, 0, "00:00:00"},
        {std::nan(""), 2, "00 hr 00 min"},
        {1e30, 0, "1193046:28:15"},  // the largest unsigned count of seconds
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds, c.style), c.text) << c.seconds;
}

// The unit is chosen from the raw count, before rounding to one decimal. One byte short of a
// megabyte is still in KB and rounds up to 1024.0 KB, while 1048576 moves on to 1.0 MB. KB is the
// smallest unit, even for zero.
TEST(StatusFormatsTest, ByteCounts)
{
    EXPECT_EQ(FormatByteCount(1048575), "1024.0 KB");
    EXPECT_EQ(FormatByteCount(1048576), "1.0 MB");
    EXPECT_EQ(FormatByteCount(1073741823), "1024.0 MB");
    EXPECT_EQ(FormatByteCount(152.3 * 1073741824.0), "152.3 GB");
    EXPECT_EQ(FormatByteCount(0), "0.0 KB");
}

TEST(StatusFormatsTest, ClockKeepsAmAndPmUnderAnotherLocale)
{
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_TIME, nullptr);
    std::setlocale(LC_TIME, "de_DE.UTF-8");  // %p is empty there; absent locales change nothing
    struct tm t { };
    // Midnight is the edge of the 12-hour clock: hour 0 must read as 12 AM, not 00.
    t.tm_hour = 0;
    t.tm_min = 3;
    t.tm_sec = 7;
    EXPECT_EQ(FormatClockTime(t), "12:03:07 AM");
    t.tm_hour = 23;
    EXPECT_EQ(FormatClockTime(t), "11:03:07 PM");
    // The locale belongs to the whole process, so leaving it changed would leak into tests that
    // run later.
    std::setlocale(LC_TIME, previous.c_str());
}

// Baseline of a healthy recording with both files active; tests change single fields from here.
// Several expectations depend on its numbers: 3930 s reads 01:05:30, 7800 s reads 02 hr 10 min,
// and 3930 / (3930 + 7800) is 33.5 %, shown as 33.
StatusSnapshot Recording()
{
    StatusSnapshot s;
    s.outputAvi = s.outputDvt = s.aviActive = s.dvtActive = true;
    s.recording = true;
    s.aviTitle = "001.AVI";
    s.dvtTitle = "001.DVT";
    s.recordedSeconds = 3930;
    s.remainingSeconds = 7800;
    s.recordedBytes = 2.5 * 1073741824.0;
    s.freeBytes = 5.0 * 1073741824.0;
    s.fps = 30;
    return s;
}

// An output that is wanted but not active means its file can't be written. Losing only the AVI
// disables video while the DVT goes on; losing every wanted output reports that recording is
// disabled; wanting none leaves the pane empty.
TEST(StatusModelTest, ProgressTextByOutputsAndFiles)
{
    struct Case {
        bool outputAvi, outputDvt, aviActive, dvtActive;
        const char* text;
    } cases[] = {
        {true, true, true, true, "01:05:30 (2.5 GB) recorded - est. 02 hr 10 min (5.0 GB) remaining"},
        {true, true, false, true, "No free space - Video recording disabled"},
        {true, false, false, false, "No free space available - recording disabled"},
        {false, true, false, true, "01:05:30 recorded - Video recording disabled"},
        {false, true, false, false, "No free space available - recording disabled"},
        {false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        // A new model for each row, since a model carries pane texts and blink state from one
        // refresh to the next.
        CStatusModel model;
        StatusSnapshot s = Recording();
        s.outputAvi = c.outputAvi;
        s.outputDvt = c.outputDvt;
        s.aviActive = c.aviActive;
        s.dvtActive = c.dvtActive;
        model.Refresh(s);
        EXPECT_EQ(model.Pane(STATUS_PROGRESS).text, c.text) << c.text;
    }
}

TEST(StatusModelTest, RecordingPanes)
{
    CStatusModel model;
    StatusSnapshot s = Recording();
    // Delayed frames are the first number and dropped ones the second; delays alone don't turn the
    // pane red.
    s.delayed = 3;
    model.Refresh(s);
    EXPECT_EQ(model.Pane(STATUS_DVR).text, "Recording 001.AVI");
    EXPECT_EQ(model.Pane(STATUS_FRAMES).text, "3 / 0 DFC");
    EXPECT_FALSE(model.Pane(STATUS_FRAMES).red);
    EXPECT_EQ(model.GetPercent(), 33);
    EXPECT_TRUE(model.IsBarShown());
    EXPECT_EQ(model.GetBitmap(), IDB_RECORDING);
    EXPECT_EQ(model.GetBrush(), ProgressBrush::LightGreen);

    // Shrunk: the progress text stays, the counts are written tight; dropped frames turn red.
    s.shrunk = true;
    s.dropped = 1;
    // Changed only to prove that the text is kept: a rebuilt one would begin with 00:00:10.
    s.recordedSeconds = 10;
    model.Refresh(s);
    EXPECT_EQ(model.Pane(STATUS_PROGRESS).text,
              "01:05:30 (2.5 GB) recorded - est. 02 hr 10 min (5.0 GB) remaining");
    EXPECT_EQ(model.Pane(STATUS_FRAMES).text, "3/1 DFC");
    EXPECT_TRUE(model.Pane(STATUS_FRAMES).red);

    // Paused: picture and bar blink; with only the tracking file, the panes stay as they were.
    s.paused = true;
    model.Refresh(s);
    // Compares two successive refreshes instead of naming a picture, as the blink phase depends on
    // how many refreshes came before.
    const int first = model.GetBitmap();
    model.Refresh(s);
    EXPECT_NE(model.GetBitmap(), first);
    EXPECT_EQ(model.Pane(STATUS_DVR).text, "Paused recording 001.AVI");
    s.outputAvi = false;
    model.Refresh(s);
    EXPECT_EQ(model.Pane(STATUS_DVR).text, "Paused recording 001.AVI");
}

// One model serves all the steps on purpose, because the percentage shown before decides whether a
// computed 100 is accepted.
TEST(StatusModelTest, PercentRules)
{
    CStatusModel model;
    StatusSnapshot s = Recording();
    s.remainingSeconds = 0.000001;  // no room left counts as nothing known
    model.Refresh(s);
    EXPECT_EQ(model.GetPercent(), 0);
    // At this size adding 0.0001 is lost in double precision, so the ratio is exactly 1 and the
    // result a full 100.
    s.recordedSeconds = 1e13;
    s.remainingSeconds = 0.0001;  // computes 100 right after 0: stays 0
    model.Refresh(s);
    EXPECT_EQ(model.GetPercent(), 0);
    // Equal times give 50, which shows that the held 0 gives way to an ordinary value.
    s.recordedSeconds = s.remainingSeconds = 3930;
    model.Refresh(s);
    EXPECT_EQ(model.GetPercent(), 50);
}

// The blink advances once per refresh: the first shows the idle picture, the second the armed one
// with the yellow brush. The bar stays hidden because nothing is being recorded yet.
TEST(StatusModelTest, ArmedShowsReadyAndBlinksYellow)
{
    CStatusModel model;
    StatusSnapshot s;
    s.filterArmed = s.frameArmed = true;
    s.outputAvi = s.aviActive = true;
    s.aviTitle = "004.AVI";
    model.Refresh(s);
    EXPECT_EQ(model.Pane(STATUS_DVR).text, "Ready to record 004.AVI");
    EXPECT_EQ(model.GetBitmap(), IDB_IDLE);
    model.Refresh(s);
    EXPECT_EQ(model.GetBitmap(), IDB_ARMED);
    EXPECT_EQ(model.GetBrush(), ProgressBrush::Yellow);
    EXPECT_FALSE(model.IsBarShown());
}

TEST(StatusModelTest, RecordingDisabledBlinksThenEnabledShowsFiveTimes)
{
    CStatusModel model;
    StatusSnapshot s;
    s.fps = 30;
    // Sets the enabled state as the starting point, so that the enabled message later needs a real
    // change from disabled.
    model.Refresh(s);
    EXPECT_EQ(model.Pane(STATUS_MESSAGE).text, "");  // never at start
    s.recordingEnabled = false;
    model.Refresh(s);
    EXPECT_EQ(model.Pane(STATUS_MESSAGE).text, kRecordingDisabledText);
    EXPECT_TRUE(model.Pane(STATUS_MESSAGE).red);
    model.Refresh(s);
    EXPECT_EQ(model.Pane(STATUS_MESSAGE).text, "");
    EXPECT_FALSE(model.Pane(STATUS_MESSAGE).red);
    s.recordingEnabled = true;
    // This message is counted in refreshes and doesn't blink: it stands for five in a row, and the
    // sixth clears it.
    for (int i = 0; i < 5; ++i) {
        model.Refresh(s);
        EXPECT_EQ(model.Pane(STATUS_MESSAGE).text, kRecordingEnabledText) << i;
    }
    model.Refresh(s);
    EXPECT_EQ(model.Pane(STATUS_MESSAGE).text, "");
    // The text is UTF-8 with its en dash.
    EXPECT_NE(std::string(kRecordingDisabledText).find("disabled \xE2\x80\x93 the"), std::string::npos);
}

// The band from 25.0 to 35.0 includes both ends; outside it the pane blinks red. Implausible
// rates, whether too high or negative, show N/A and blink as well.
TEST(StatusModelTest, FrameRateBand)
{
    struct Case {
        double fps;
        const char* text;
        bool blinks;
    } cases[] = {
        {35.0, "35.0 fps", false}, {35.1, "35.1 fps", true}, {25.0, "25.0 fps", false},
        {24.9, "24.9 fps", true},  {60.0, "N/A", true},      {-200000, "N/A", true},
    };
    for (const Case& c : cases) {
        CStatusModel model;
        StatusSnapshot s;
        s.fps = c.fps;
        model.Refresh(s);  // blink flag set on the first refresh
        EXPECT_EQ(model.Pane(STATUS_FPS).text, c.text) << c.fps;
        EXPECT_EQ(model.Pane(STATUS_FPS).red, c.blinks) << c.fps;
        // The second refresh is the dark half of the blink, so no row is red here, in or out of
        // the band.
        model.Refresh(s);
        EXPECT_FALSE(model.Pane(STATUS_FPS).red) << c.fps;
    }
}

TEST(StatusModelTest, RemoteLinesReportPauseOnlyWhileArmedAndRecording)
{
    CStatusModel model;
    StatusSnapshot s;
    s.pauseLine = true;
    s.recordLine = true;
    // The panes follow the lines at once, but a pause is not reported while nothing is armed or
    // recording.
    EXPECT_FALSE(model.Refresh(s).remotePaused);
    EXPECT_EQ(model.Pane(STATUS_PAUSE_LINE).text, " P ");
    EXPECT_EQ(model.Pane(STATUS_RECORD_LINE).text, " R ");
    // The line was already on at the last refresh. Reports come from a change of the line, so
    // arming and recording alone must not produce a late pause.
    s.frameArmed = s.recording = true;
    EXPECT_FALSE(model.Refresh(s).remotePaused);  // no change, no report
    s.pauseLine = false;
    EXPECT_TRUE(model.Refresh(s).remoteResumed);
    s.pauseLine = true;
    EXPECT_TRUE(model.Refresh(s).remotePaused);
    s.recordLine = false;
    model.Refresh(s);
    EXPECT_EQ(model.Pane(STATUS_RECORD_LINE).text, "   ");
}

TEST(StatusModelTest, PaneWidthsNeverGoBelowZero)
{
    // Indexed by pane number. Each expected width below is the window width less the panes visible
    // in that layout, less a fixed allowance that differs by layout.
    int widths[STATUS_PANE_COUNT] = {80, 26, 60, 213, 0, 0, 0, 90, 20, 20, 90, 60};
    EXPECT_EQ(MessagePaneWidth(false, false, 1000, widths), 1000 - (80 + 26 + 20 + 20 + 90 + 60) - 68);
    EXPECT_EQ(MessagePaneWidth(false, true, 1000, widths),
              1000 - (80 + 26 + 60 + 213 + 20 + 20 + 90 + 60) - 84);
    EXPECT_EQ(MessagePaneWidth(true, false, 1000, widths), 1000 - (26 + 60) - 59);
    EXPECT_EQ(MessagePaneWidth(true, true, 1000, widths), 1000 - (26 + 213 + 20 + 60) - 52);
    EXPECT_EQ(ProgressPaneWidth(1000, widths), 1000 - (80 + 26 + 60 + 213 + 90 + 20 + 20 + 90 + 60) - 92);
    // The subtraction would give 100 - 569 - 84 = -553, which is clamped to 0.
    EXPECT_EQ(MessagePaneWidth(false, true, 100, widths), 0);
    EXPECT_EQ(ProgressPaneWidth(10, widths), 0);
}

}  // namespace
