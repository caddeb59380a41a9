/*
 * Turns snapshots of the recording state into the texts, colours, picture and progress value of
 * the status panes, and works out how wide the two stretching panes can be. The constructor gives
 * each pane a starting text and visibility; Refresh then rewrites the panes, using the formatters
 * above it. The blink phase, a message counter, the last percentage and the pane texts themselves
 * carry over between calls, so the result depends on earlier calls as well as on the snapshot. The
 * width functions work from their arguments alone.
 */
#include "capture/model/StatusModel.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

std::string FormatDuration(double seconds, int style)
{
    unsigned s = 0;
    // Converting NaN, a negative or a too large double to unsigned is undefined, so these are
    // caught before the cast: the first two become 0, the last UINT_MAX.
    if (std::isnan(seconds) || seconds <= 0)
        s = 0;
    else if (seconds >= static_cast<double>(UINT_MAX))
        s = UINT_MAX;
    else
        s = static_cast<unsigned>(seconds);
    char buf[128];
    // Style 2 drops the seconds: 3725 s gives "01 hr 02 min", where the other styles give
    // "01:02:05". Hours are not wrapped at 24.
    if (style == 2)
        std::snprintf(buf, sizeof buf, "%02u%s %02u%s", s / 3600, " hr", (s % 3600) / 60, " min");
    else
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", s / 3600, (s % 3600) / 60, s % 60);
    return buf;
}

std::string FormatByteCount(double bytes)
{
    char buf[64];
    // KB is the smallest unit, so 512 bytes read "0.5 KB". The unit is picked before rounding, so
    // one byte below the limit still prints as "1024.0 KB".
    if (bytes < 1048576.0)
        std::snprintf(buf, sizeof buf, "%0.1lf KB", bytes / 1024.0);
    else if (bytes < 1073741824.0)
        std::snprintf(buf, sizeof buf, "%0.1lf MB", bytes / 1048576.0);
    else
        std::snprintf(buf, sizeof buf, "%0.1lf GB", bytes / 1073741824.0);
    return buf;
}

std::string FormatClockTime(const struct tm& local)
{
    // The "C" locale keeps %p at AM or PM whatever locale the process has set. It is created on
    // the first call and kept for the life of the process; if that fails, the result is an empty
    // string.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char buf[64] = {};
    if (cLocale)
        strftime_l(buf, sizeof buf, "%I:%M:%S %p", &local, cLocale);
    return buf;
}

std::string FormatRate(double fps)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%3.1f fps", fps);
    return buf;
}

CStatusModel::CStatusModel()
{
    // Both tables are indexed by pane number, so their order must follow the pane constants. A
    // text missing at the end would be a null pointer, which std::string can't take. The two line
    // panes must start as kLinesOffText, because Refresh compares against it to detect a change.
    const char* texts[STATUS_PANE_COUNT] = {" Zentor Inc. ",
                                            "",
                                            " 30.0 fps ",
                                            " DVR Status ",
                                            " Progress Bar ",
                                            "",
                                            "",
                                            "                       ",
                                            kLinesOffText,
                                            kLinesOffText,
                                            " 00:00:00 PM ",
                                            " 30.0 fps "};
    const bool visible[STATUS_PANE_COUNT] = {true, true,  false, false, false, false,
                                             true, false, true,  true,  true,  true};
    for (int i = 0; i < STATUS_PANE_COUNT; ++i) {
        m_panes[i].text = texts[i];
        m_panes[i].visible = visible[i];
    }
}

CStatusModel::Changes CStatusModel::Refresh(const StatusSnapshot& s)
{
    Changes changes;
    // Flipped once per call, so the blinking speed is set by how often the caller refreshes.
    m_blink = !m_blink;
    const bool readyArmed = s.filterArmed && s.frameArmed;

    // 1. The picture (and the bar) blink while paused or armed.
    if (s.paused) {
        m_bitmap = m_blink ? IDB_IDLE : IDB_RECORDING;
        m_brush = m_blink ? ProgressBrush::Grey : ProgressBrush::LightGreen;
    } else if (s.recording) {
        m_bitmap = IDB_RECORDING;
        m_brush = ProgressBrush::LightGreen;
    } else if (readyArmed) {
        m_bitmap = m_blink ? IDB_IDLE : IDB_ARMED;
        m_brush = m_blink ? ProgressBrush::Grey : ProgressBrush::Yellow;
    } else {
        // The brush is left as it was; only the picture goes back to idle.
        m_bitmap = IDB_IDLE;
    }

    // 2. Whether the filter lets us record, while neither armed nor recording.
    if (!s.filterArmed && !s.recording) {
        StatusPaneState& message = m_panes[STATUS_MESSAGE];
        if (!s.recordingEnabled) {
            // This blink has a flag of its own rather than m_blink. Showing the text also resets
            // the counter, so the enabled message appears anew once recording is allowed again.
            if (m_messageShownEmpty) {
                message.text = kRecordingDisabledText;
                message.red = true;
                m_enabledCounter = 0;
                m_messageShownEmpty = false;
            } else {
                message.text.clear();
                message.red = false;
                m_messageShownEmpty = true;
            }
        } else if (m_enabledCounter <= 4) {
            // Counts 0 to 4 show the message for five refreshes; at 5 the counter stops and the
            // pane is kept empty.
            ++m_enabledCounter;
            message.text = kRecordingEnabledText;
            message.red = false;
        } else if (m_enabledCounter == 5) {
            message.text.clear();
            message.red = false;
        }
    }

    // 3.-5. The recording's own panes.
    const std::string title = s.outputAvi && s.aviActive ? s.aviTitle
        : s.outputDvt && s.dvtActive                     ? s.dvtTitle
                                                         : std::string();
    // When this becomes false, the percentage, the bar and the progress and frame panes keep their
    // last values.
    bool recordingPanes = true;
    if (s.paused) {
        if (s.outputAvi && s.aviActive)
            m_panes[STATUS_DVR].text = "Paused recording " + s.aviTitle;
        else
            recordingPanes = false;  // what to show for the tracking file alone is left open
    } else if (s.recording) {
        m_panes[STATUS_DVR].text = title.empty() ? std::string() : "Recording " + title;
    } else if (readyArmed) {
        m_panes[STATUS_DVR].text = title.empty() ? std::string() : "Ready to record " + title;
    } else {
        recordingPanes = false;
    }
    if (recordingPanes) {
        const double r = s.recordedSeconds, m = s.remainingSeconds;
        int percent = 0;
        // Elapsed time as a share of elapsed plus remaining: 30 s recorded with 90 s left gives
        // 25. The first test prevents a division by zero; with practically nothing remaining the
        // result is 0, not 100.
        if (r + m > 0 && std::fabs(m) > 0.00001)
            percent = static_cast<int>(r * 100 / (r + m));
        // A jump straight from 0 to 100 is ignored and the bar stays at 0 until another value
        // arrives.
        if (!(m_percent == 0 && percent == 100))
            m_percent = percent;
        m_barShown = s.recording;
        if (s.recording) {
            // In the shrunk layout the progress text is not rebuilt and keeps its previous
            // content.
            if (!s.shrunk) {
                std::string text;
                if (s.outputAvi) {
                    if (s.aviActive)
                        text = FormatDuration(r, 0) + " (" + FormatByteCount(s.recordedBytes) +
                            ") recorded - est. " + FormatDuration(m, 2) + " (" +
                            FormatByteCount(s.freeBytes) + ") remaining";
                    else if (s.dvtActive)
                        text = "No free space - Video recording disabled";
                    else
                        text = "No free space available - recording disabled";
                } else if (s.outputDvt) {
                    text = s.dvtActive ? FormatDuration(r, 0) + " recorded - Video recording disabled"
                                       : "No free space available - recording disabled";
                }
                m_panes[STATUS_PROGRESS].text = text;
            }
            char frames[64];
            std::snprintf(frames, sizeof frames, s.shrunk ? "%d/%d DFC" : "%d / %d DFC", s.delayed,
                          s.dropped);
            m_panes[STATUS_FRAMES].text = frames;
            // Delayed frames alone don't turn the pane red; one dropped frame does.
            m_panes[STATUS_FRAMES].red = s.dropped > 0;
        }
    }

    // 6. The equipment's lines, changed only on a change.
    const bool armedRecording = s.frameArmed && s.recording;
    // The pane's text doubles as the memory of the line's last state, so each switch is noticed
    // once. Writing any other text here would stop both branches from matching.
    StatusPaneState& pause = m_panes[STATUS_PAUSE_LINE];
    if (s.pauseLine && pause.text == kLinesOffText) {
        // A switch seen while not armed and recording still updates the text but reports false. A
        // line already held when recording starts is therefore not reported later.
        changes.remotePaused = armedRecording;
        pause.text = " P ";
    } else if (!s.pauseLine && pause.text == " P ") {
        changes.remoteResumed = armedRecording;
        pause.text = kLinesOffText;
    }
    StatusPaneState& record = m_panes[STATUS_RECORD_LINE];
    if (s.recordLine && record.text == kLinesOffText)
        record.text = " R ";
    else if (!s.recordLine && record.text == " R ")
        record.text = kLinesOffText;

    // 7. Clock; 8. the measured frame rate, blinking red outside 25..35.
    m_panes[STATUS_CLOCK].text = FormatClockTime(s.localTime);
    const bool normalRate = s.fps >= 25 && s.fps <= 35;
    m_panes[STATUS_FPS].red = !normalRate && m_blink;
    // NaN fails both comparisons and shows "N/A", as does exactly 60. It isn't a normal rate
    // either, so the pane also blinks red.
    m_panes[STATUS_FPS].text = s.fps > -100000 && s.fps < 60 ? FormatRate(s.fps) : "N/A";
    return changes;
}

namespace {

// Adds up the widths of the listed panes; the entries of panes are indexes into widths, not
// widths.
int Sum(const int widths[STATUS_PANE_COUNT], std::initializer_list<int> panes)
{
    int total = 0;
    for (int p : panes)
        total += widths[p];
    return total;
}

}  // namespace

// The message pane gets what remains of w after the other panes of the layout and a fixed
// allowance. Shrunk and not armed, with w 400, picture 40 and frame rate 80, that is 400 - 120 -
// 59 = 221. A pane added to a layout must be added to its list too, or the message pane comes out
// too wide.
int MessagePaneWidth(bool shrunk, bool armedLayout, int w, const int widths[STATUS_PANE_COUNT])
{
    int width;
    if (!shrunk && !armedLayout)
        width = w -
            Sum(widths,
                {STATUS_MAKER, STATUS_PICTURE, STATUS_RECORD_LINE, STATUS_PAUSE_LINE, STATUS_CLOCK,
                 STATUS_FPS}) -
            68;
    else if (!shrunk)
        width = w -
            Sum(widths,
                {STATUS_MAKER, STATUS_PICTURE, STATUS_RATE, STATUS_DVR, STATUS_RECORD_LINE, STATUS_PAUSE_LINE,
                 STATUS_CLOCK, STATUS_FPS}) -
            84;
    else if (!armedLayout)
        width = w - Sum(widths, {STATUS_PICTURE, STATUS_FPS}) - 59;
    else
        width = w - Sum(widths, {STATUS_PICTURE, STATUS_DVR, STATUS_RECORD_LINE, STATUS_FPS}) - 52;
    // A window too narrow for the other panes gives 0 rather than a negative width.
    return width < 0 ? 0 : width;
}

// Same method as MessagePaneWidth, but with a single layout that also makes room for the frame
// counts: w 1000 with listed panes totalling 700 leaves 208.
int ProgressPaneWidth(int w, const int widths[STATUS_PANE_COUNT])
{
    const int width = w -
        Sum(widths,
            {STATUS_MAKER, STATUS_PICTURE, STATUS_RATE, STATUS_DVR, STATUS_FRAMES, STATUS_RECORD_LINE,
             STATUS_PAUSE_LINE, STATUS_CLOCK, STATUS_FPS}) -
        92;
    return width < 0 ? 0 : width;
}
