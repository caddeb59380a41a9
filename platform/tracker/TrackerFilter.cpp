/*
 * Turns camera frames into tracked positions, overlays and recorded takes. ProcessFrame is the
 * hub: for each frame it advances the clock, takes a background if one was asked for, runs Track,
 * hands due frames to WriteFrame and only then lets Draw paint on the picture. Takes begin in
 * BeginFiles and end in StopInternal, whether a local call or the remote record line asked for it,
 * and TakeFiles does the disk work for both. Settings, zones and recording state are shared under
 * m_mutex: entry points take the lock, while helpers such as Post, Track, BeginFiles and
 * StopInternal rely on their caller holding it. Frames are only processed after StartProcessing,
 * which has no effect once Shutdown has run until Initialize is called again.
 */
#include "platform/tracker/TrackerFilter.h"

#include "platform/AtomicFile.h"
#include "platform/PathKinds.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Compared in Track with |dr| + |dg| + |db|. Against pure red, a pixel (200, 40, 20) differs by 55
// + 40 + 20 = 115 and still counts, while (180, 40, 20) differs by 135 and does not.
constexpr int kNearColour = 120;  // sum of channel differences still counted as the colour

bool ValidIndex(int i) { return i >= 0 && i < 3; }
int Clamp255(int v) { return std::clamp(v, 0, 255); }

// Integer brightness with weights that add up to 256, so the shift by 8 keeps the result in
// 0..255: white gives 255, pure red 76, pure green 149 and pure blue 28.
int Luma(const uint8_t* p) { return (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8; }

void PutPixel(RgbFrame& f, int x, int y, Rgb c)
{
    // Clipping belongs here because Draw passes crosshair arms that run past the frame's edge when
    // the object is near it.
    if (x < 0 || y < 0 || x >= f.width || y >= f.height)
        return;
    uint8_t* p = f.Pixel(x, y);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
}

}  // namespace

// Every value the settings file and the settings pane reach; the member initialisers are the
// factory defaults (what Restore Factory Settings gives, so a first start without a settings
// file has them), chosen so that mode 1 tracks the synthetic camera's disc out of the box.
struct TrackerFilter::Settings {
    // Image and recording.
    int imageQuality = 75;
    // CanRecord needs at least one of the two outputs to be on.
    bool outputAvi = true;
    bool outputDvt = false;
    // Frames per second to record. SetRecordingRate admits only 30, 15, 10, 5, 2 and 1, which
    // divide 30 evenly, as the frame step in ProcessFrame needs.
    int rate = 30;
    // A format number for FormatDatePart; 0 puts no date in the names, which also switches off the
    // restart of numbering on a new day (see IsNewDay).
    int datePrefixFormat = 0;
    // Overlays.
    bool timeCodeVisible = false;
    int timeCodeLocation = 0;
    int timeCodeFormat = 0;
    Rgb timeCodeColor {0, 255, 0};
    bool fileNameVisible = false;
    int fileNameLocation = 0;
    Rgb fileNameColor {0, 255, 0};
    // Object contour: a dark animal on a light floor.
    int objectBgrType = 0;
    // A brightness limit in 0..255. With objectBgrType 0 pixels darker than it belong to the
    // object, otherwise brighter ones; with a usable background it is the least difference from
    // the background instead.
    int bodyThreshold = 100;
    int detailFilter = 1;
    int closeContourLevel = 1;
    // In pixels: fewer matching pixels than this leave the object not found.
    int bodyMinArea = 200;
    bool motionMeasure = false;
    bool useBackground = false;
    // LEDs and markers: pure red, green and blue.
    bool useAutoColorsLed = true;
    bool useAutoColorsMarkers = false;
    int totalLeds = 3;
    bool useDetailFilterLed = false;
    bool useDetailFilterMarkers = false;
    int ledMinArea = 10;
    int markersMinArea = 10;
    std::array<Rgb, 3> led {Rgb {255, 0, 0}, Rgb {0, 255, 0}, Rgb {0, 0, 255}};
    std::array<Rgb, 3> marker {Rgb {255, 0, 0}, Rgb {0, 255, 0}, Rgb {0, 0, 255}};
    // Lowest value the brightest channel of a pixel may have to count as a LED, so dark pixels
    // near the colour are left out.
    int ledThreshold = 128;
    std::array<int, 3> markerThreshold {128, 128, 128};
    std::array<bool, 3> ledActive {true, true, true};
    std::array<bool, 3> ledEnabled {true, true, true};
    std::array<bool, 3> markerActive {true, true, true};
    // Visualisation.
    bool showTrackWnd = false;
    bool showAllContours = false;
    bool showTrack = true;
    bool showWholeTrack = false;
    int trackLength = 100;
    // Longest trail kept, in points; Track drops the oldest beyond it and keeps at least one.
    int trackPoints = 100;
    bool showContour = true;
    bool fillContour = false;
    bool showCentreOfGravity = true;
    int crossHairSize = 10;
    Rgb trackWndColor {0, 255, 0};
    Rgb allContColor {0, 0, 255};
    Rgba trackColor {255, 0, 255, 255};
    Rgba contourColor {0, 255, 0, 255};
    Rgba fillColor {0, 255, 0, 128};
    Rgb centreOfGravityColor {255, 0, 0};
    int allContAlpha = 255;
};

// Accepts an empty prefix or up to three printable ASCII characters that may stand in a file name.
// The rule also covers names that Windows refuses, so takes can be copied there.
bool IsValidFileNamePrefix(const std::string& prefix)
{
    // A leading dot would make the recorded files hidden on Unix.
    if (prefix.size() > 3 || (!prefix.empty() && prefix[0] == '.'))
        return false;
    // The range test must come first: strchr also finds the terminating zero, and bytes from 0x80
    // up are refused whether char is signed (negative, below 0x20) or unsigned (above 0x7E).
    for (char c : prefix) {
        if (c < 0x20 || c > 0x7E || std::strchr("\\/:*?\"<>|", c))
            return false;
    }
    return true;
}

// Tests a point in frame pixels, y downward. Circles, ellipses and rectangles are tested from
// their centre and half sizes; a freehand zone is tested from its points alone, which are
// absolute, so its centre, half sizes and angle play no part.
bool TrackerFilter::Zone::Contains(double x, double y) const
{
    const double dx0 = x - cx, dy0 = y - cy;
    // Turning the offset by -angle brings the point into the zone's own axes, so a rotated ellipse
    // or rectangle can be tested as an upright one.
    const double c = std::cos(-angle), s = std::sin(-angle);
    const double dx = dx0 * c - dy0 * s, dy = dx0 * s + dy0 * c;
    switch (shape) {
    case ZONE_CIRCLE:
        // A circle looks the same at each angle, so the unrotated offset does. hw alone is the
        // radius; hh is not looked at.
        return dx0 * dx0 + dy0 * dy0 <= hw * hw;
    case ZONE_ELLIPSE:
        // Zero half sizes are ruled out before the divisions; such an ellipse contains nothing.
        return hw > 0 && hh > 0 && (dx / hw) * (dx / hw) + (dy / hh) * (dy / hh) <= 1.0;
    case ZONE_RECTANGLE:
        return std::fabs(dx) <= hw && std::fabs(dy) <= hh;
    case ZONE_FREEHAND: {
        if (points.size() < 3)
            return false;
        // Even-odd rule: a ray from the point crosses the outline an odd number of times when the
        // point is inside. j trails i by one and starts at the last point, so the edge from last
        // to first is counted although the list does not repeat its first point.
        bool inside = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto& a = points[i];
            const auto& b = points[j];
            // The first test holds only when the two ends lie on different sides of y, so b[1] -
            // a[1] cannot be zero in the division behind it.
            if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
                inside = !inside;
        }
        return inside;
    }
    default:
        return false;
    }
}

// TakeFiles reports through this callback while a filter method is already holding m_mutex, which
// is why Post takes no lock of its own.
TrackerFilter::TrackerFilter()
    : m_s(std::make_unique<Settings>()),
      m_files([this](int message, intptr_t wParam) { Post(message, wParam); })
{
}

// Closes the files of a take still running and lets go of the sinks.
TrackerFilter::~TrackerFilter() { Shutdown(); }

// Runs under the caller's lock. Notices are dropped after Shutdown or when no window is set, and
// are not kept for a window set later.
void TrackerFilter::Post(int message, intptr_t wParam)
{
    if (m_shutdown)
        return;
    if (m_sink)
        m_sink->Post(message, wParam);
}

// --- Life ---

void TrackerFilter::Initialize()
{
    std::lock_guard lock(m_mutex);
    m_shutdown = false;
}

void TrackerFilter::Shutdown()
{
    std::lock_guard lock(m_mutex);
    // The files are closed directly rather than through StopInternal, so no stop notice is posted
    // and no new number is reserved while going down.
    if (m_recording) {
        m_files.Close();
        m_recording = false;
        m_paused = false;
    }
    // The sinks are forgotten as well, so after a later Initialize both SetNotifyWindow and
    // StartProcessing must be called again.
    m_shutdown = true;
    m_processing = false;
    m_sink = nullptr;
    m_sink2 = nullptr;
}

void TrackerFilter::SetNotifyWindow(ITrackerNotifySink* sink)
{
    std::lock_guard lock(m_mutex);
    m_sink = sink;
}

void TrackerFilter::SetNotifyWindow2(ITrackerNotifySink* sink)
{
    std::lock_guard lock(m_mutex);
    m_sink2 = sink;
}

void TrackerFilter::StartProcessing()
{
    std::lock_guard lock(m_mutex);
    if (!m_shutdown)
        m_processing = true;
}

bool TrackerFilter::IsProcessing()
{
    std::lock_guard lock(m_mutex);
    return m_processing;
}

std::optional<FrameFormat> TrackerFilter::GetFrameFormat()
{
    std::lock_guard lock(m_mutex);
    return m_format;
}

void TrackerFilter::SetInputFormat(FrameFormat format)
{
    std::lock_guard lock(m_mutex);
    if (format.width > 0 && format.height > 0)
        m_format = format;
}

void TrackerFilter::ProcessFrame(RgbFrame& frame, int64_t cameraMs)
{
    std::lock_guard lock(m_mutex);
    // Track and Draw index rgb by width and height without further checks, so a frame whose buffer
    // does not match its size exactly is dropped here.
    if (m_shutdown || frame.width <= 0 || frame.height <= 0 ||
        frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height * 3)
        return;
    m_format = FrameFormat {frame.width, frame.height};
    // The first frame has no predecessor and a camera time that steps back counts as no time, so
    // m_clockMs never runs backwards.
    int64_t dt = m_lastCameraMs ? cameraMs - *m_lastCameraMs : 0;
    if (dt < 0)
        dt = 0;
    // Kept up to date even while not processing; otherwise the first processed frame would add the
    // whole idle time to the clock.
    m_lastCameraMs = cameraMs;
    if (!m_processing)
        return;

    // Camera times of the last second, for GetActualFps. The frame just added has age 0, so the
    // window always holds at least that one.
    m_fpsTimes.push_back(cameraMs);
    while (!m_fpsTimes.empty() && cameraMs - m_fpsTimes.front() >= 1000)
        m_fpsTimes.pop_front();

    // The clock advances only while it is present, so timestamps in a take do not jump over the
    // time it was missing.
    if (m_clockPresent) {
        m_clockMs += dt;
        m_absentMs = 0;
        if (m_clockLostPosted) {
            m_clockLostPosted = false;
            Post(WM_CLOCK_STATUS, CLOCK_FOUND);
        }
    } else {
        m_absentMs += dt;
        // A loss shorter than kClockLossMs is bridged: due frames are counted as dropped and
        // writing goes on afterwards. From this limit on, the take writes nothing more, since
        // m_writing is set again only by BeginFiles; it still counts as recording until it is
        // stopped.
        if (m_absentMs >= kClockLossMs && !m_clockLostPosted) {
            m_clockLostPosted = true;
            if (m_recording)
                m_writing = false;
            Post(WM_CLOCK_STATUS, CLOCK_LOST);
        }
    }

    // Taken before Track, so this very frame is already measured against the new background.
    if (m_captureBackground) {
        m_captureBackground = false;
        m_background = frame;
        m_backgroundValid = true;
        Post(WM_BACKGROUND_READY, 0);
    }

    Track(frame);
    // The measured state and the hook are joined, and a notice goes out only when the result
    // changes. m_disabledPosted doubles as the state that CanRecord asks.
    const bool tooLarge = m_areaTooLarge || m_areaTooLargeHook;
    if (tooLarge != m_disabledPosted) {
        m_disabledPosted = tooLarge;
        Post(WM_CLOCK_STATUS, tooLarge ? CLOCK_RECORDING_DISABLED : CLOCK_RECORDING_ENABLED);
    }

    // Files that left their names during a pause end the writing here, since no Write call would
    // notice it before Resume. TakeFiles has posted the report by then.
    if (m_recording && m_paused && m_writing && !m_files.WhilePaused())
        m_writing = false;
    if (m_recording && !m_paused) {
        // Thins a 30 fps stream to the chosen rate: rate 30 gives step 1, 15 gives 2, 5 gives 6
        // and 1 gives 30. The counter starts at 0 with the take and stands still while paused, so
        // the first unpaused frame is due.
        const int step = std::max(1, 30 / std::max(1, m_s->rate));
        if (m_frameCounter++ % step == 0) {
            if (!m_clockPresent)
                ++m_dropped;
            else if (m_writing)
                WriteFrame(frame);
        }
    }
    // Copied before Draw so that GetPixelColor picks camera colours and not overlay pixels.
    // WriteFrame has run too, so the recorded video carries no trail or crosshair.
    m_lastFrame = frame;
    Draw(frame);
}

// --- Recording ---

bool TrackerFilter::IsArmed()
{
    std::lock_guard lock(m_mutex);
    return m_armed;
}

bool TrackerFilter::IsRecording()
{
    std::lock_guard lock(m_mutex);
    return m_recording;
}

bool TrackerFilter::IsPaused()
{
    std::lock_guard lock(m_mutex);
    return m_recording && m_paused;
}

bool TrackerFilter::CanRecord()
{
    // An answer for the caller only: BeginFiles does not ask it again.
    std::lock_guard lock(m_mutex);
    return m_processing && (m_s->outputAvi || m_s->outputDvt) && m_clockPresent && !m_disabledPosted &&
        !m_recording;
}

bool TrackerFilter::HasDiskSpace()
{
    std::lock_guard lock(m_mutex);
    return FreeBytesNow() >= m_files.Reserve();
}

void TrackerFilter::SetArmed(bool armed)
{
    std::lock_guard lock(m_mutex);
    // Leaves the reserved number alone, unlike BeginArmedWait, which reserves one, and CancelArm,
    // which gives it up.
    m_armed = armed;
}

void TrackerFilter::ClearArmed(int)
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
}

void TrackerFilter::BeginArmedWait()
{
    std::lock_guard lock(m_mutex);
    m_armed = true;
    // The name is settled at arming so it can be shown before the take; BeginFiles starts its
    // search from this number when the remote line rises.
    ReserveNextNumber();
}

void TrackerFilter::CancelArm()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
    m_reservedNumber = 0;
}

void TrackerFilter::StartRecording()
{
    std::lock_guard lock(m_mutex);
    if (m_recording)
        return;
    // Kept for GetStartResult: DVR_EVENT_STARTED, or the reason TakeFiles has already posted.
    m_startResult = BeginFiles(false);
}

int TrackerFilter::GetStartResult()
{
    std::lock_guard lock(m_mutex);
    return m_startResult;
}

void TrackerFilter::ConfirmStart() { }

int TrackerFilter::GetStopResult()
{
    std::lock_guard lock(m_mutex);
    return m_stopResult;
}

void TrackerFilter::StopRecording()
{
    std::lock_guard lock(m_mutex);
    if (m_recording)
        StopInternal();
}

void TrackerFilter::PauseRecording()
{
    std::lock_guard lock(m_mutex);
    if (m_recording)
        m_paused = true;
}

void TrackerFilter::ResumeRecording()
{
    std::lock_guard lock(m_mutex);
    if (m_recording)
        m_paused = false;
}

void TrackerFilter::MarkRecordingStart()
{
    std::lock_guard lock(m_mutex);
    m_recordStartMs = m_clockMs;
}

bool TrackerFilter::GetRemoteRecordLine()
{
    std::lock_guard lock(m_mutex);
    return m_recordLine;
}

bool TrackerFilter::GetRemotePauseLine()
{
    std::lock_guard lock(m_mutex);
    return m_pauseLine;
}

void TrackerFilter::SetEquipmentMode(int mode)
{
    std::lock_guard lock(m_mutex);
    // Only mode 0 makes the remote lines act; in mode 3 their levels are stored and nothing else
    // happens.
    if (mode == 0 || mode == 3)
        m_equipmentMode = mode;
}

int TrackerFilter::GetEquipmentMode()
{
    std::lock_guard lock(m_mutex);
    return m_equipmentMode;
}

// The date in local time, or the one from SetDateSource when a source is set. An empty source
// brings the system clock back.
LocalDate TrackerFilter::Today()
{
    if (m_dateSource)
        return m_dateSource();
    const time_t now = std::time(nullptr);
    struct tm t { };
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

std::string TrackerFilter::CurrentStem(int n)
{
    char num[16];
    std::snprintf(num, sizeof num, "%03d", n);
    return m_prefix + FormatDatePart(m_s->datePrefixFormat, Today()) + num;
}

int64_t TrackerFilter::FreeBytesNow() { return m_files.FreeBytes(m_folder); }

void TrackerFilter::ReserveNextNumber()
{
    const std::string stem = m_prefix + FormatDatePart(m_s->datePrefixFormat, Today());
    // Skips numbers in use: with 001 and 002 on the disk and m_currentNumber 1, n becomes 3 and
    // m_currentNumber 4. A current number of 0 is treated as 1.
    const int n = FindFreeFileNumber(m_folder, stem, std::max(m_currentNumber, 1));
    if (n > 0) {
        m_reservedNumber = n;
        m_currentNumber = n + 1;
    } else {
        m_reservedNumber = 0;
    }
    // While armed the current files are the ones the next remote start will write ("Ready to
    // record ..."), not the last ones recorded.
    m_files.ForgetNames();
    // With all numbers up to 999 taken, no names are shown and a later remote start falls back to
    // m_currentNumber, where Begin reports the limit.
    if (n <= 0)
        return;
    char num[16];
    std::snprintf(num, sizeof num, "%03d", n);
    m_files.ShowNames(m_folder, stem + num, m_s->outputAvi, m_s->outputDvt);
}

// Opens the files of a new take and sets up the per-take state; remote tells a start by the record
// line from a local one. On refusal it returns the reason, already posted by m_files, and
// m_recording stays false.
int TrackerFilter::BeginFiles(bool remote)
{
    // A start attempt forgets the last file, so a refused start names none.
    m_files.ForgetNames();
    if (const int folderResult = m_files.CheckFolder(m_folder); folderResult != DVR_EVENT_STARTED)
        return folderResult;
    const LocalDate today = Today();
    const std::string datePart = FormatDatePart(m_s->datePrefixFormat, today);
    // Asked before m_lastDate is overwritten below. As that happens only after a successful start,
    // a refused start on a new day leaves the change to be seen, and announced, by the next one.
    const bool dateChanged = IsNewDay(today);
    if (dateChanged) {
        // The file number itself goes back to 001, so the day's next take is 002 whatever
        // number the program starts from.
        m_fileNumber = 1;
        m_currentNumber = 1;
        m_reservedNumber = 0;
    }
    const std::string stemBase = m_prefix + datePart;
    // A remote start takes up the number shown while armed; a local start ignores it. Either is
    // only where the search begins.
    const int from = remote && m_reservedNumber > 0 ? m_reservedNumber : std::max(m_currentNumber, 1);
    TakeFiles::Spec spec;
    spec.folder = m_folder;
    spec.stemBase = stemBase;
    spec.from = from;
    spec.avi = m_s->outputAvi;
    spec.dvt = m_s->outputDvt;
    // The video size is fixed when the file is opened, so it follows the latest frame or announced
    // format, with 640 x 480 when neither is known.
    spec.width = m_format ? m_format->width : 640;
    spec.height = m_format ? m_format->height : 480;
    spec.rate = m_s->rate;
    int n = 0;
    if (const int result = m_files.Begin(spec, n); result != DVR_EVENT_STARTED)
        return result;
    // n can be higher than from, because Begin passes over names already taken. After 999 this
    // becomes 1000, and the next search then finds nothing.
    m_currentNumber = n + 1;
    m_reservedNumber = 0;
    m_stopResult = DVR_EVENT_STOPPED;
    m_lastDate = today;
    m_haveLastDate = true;
    m_recording = true;
    m_paused = false;
    m_writing = true;
    m_remoteRecording = remote;
    m_writtenFrames = 0;
    m_frameCounter = 0;
    m_delayed = 0;
    m_dropped = 0;
    m_recordStartMs = m_clockMs;
    // The DVT columns are settled here: one pair in mode 1, one per LED in mode 2, one per active
    // marker in mode 3, plus motion in mode 1 if asked. Changing totalLeds, markerActive or
    // motionMeasure during the take therefore does not change the columns of the open file.
    m_dvtLayoutPairs = m_mode == 1 ? 1 : m_mode == 2 ? m_s->totalLeds : 0;
    m_dvtMotion = m_mode == 1 && m_s->motionMeasure;
    m_dvtMarkers = m_mode == 3 ? m_s->markerActive : std::array<bool, 3> {};
    // Told only once the files are open, and before the start notice, so a listener knows of the
    // renumbering when it hears of the take.
    if (dateChanged) {
        Post(WM_DVR_EVENT, DVR_EVENT_DATE_CHANGED);
        Post(WM_FILE_NAME_CHANGED, 0);
    }
    Post(WM_DVR_EVENT, DVR_EVENT_STARTED);
    return DVR_EVENT_STARTED;
}

bool TrackerFilter::IsNewDay(const LocalDate& today)
{
    // Needs a take started earlier by this filter to compare with. When names carry no date,
    // numbers must run on across midnight, since a restart would only meet the old names again.
    return m_haveLastDate && !FormatDatePart(m_s->datePrefixFormat, today).empty() &&
        (today.year != m_lastDate.year || today.month != m_lastDate.month || today.day != m_lastDate.day);
}

void TrackerFilter::StopInternal()
{
    // Must come before ReserveNextNumber: End compares the open files with their stored paths, and
    // reserving replaces those paths by the next take's.
    m_stopResult = m_files.End();
    m_recording = false;
    m_paused = false;
    m_writing = false;
    const bool remote = m_remoteRecording;
    m_remoteRecording = false;
    // An armed filter goes straight back to waiting, with the next free name already shown.
    if (remote && m_armed)
        ReserveNextNumber();
    Post(WM_DVR_EVENT, DVR_EVENT_STOPPED);
    Post(WM_FILE_NAME_CHANGED, 0);
}

void TrackerFilter::WriteFrame(const RgbFrame& frame)
{
    // Clock time in seconds, the same value for the video frame and the tracking line, which lets
    // the two files be matched.
    const double timestamp = static_cast<double>(m_clockMs) / 1000.0;
    // m_writtenFrames is the index of this frame, from 0, and grows only after a successful write,
    // so lines are numbered without gaps.
    const std::string line = m_files.HasDvt() ? DvtLine(m_writtenFrames, timestamp, frame) : std::string();
    switch (m_files.Write(frame, m_s->imageQuality, timestamp, line)) {
    case TakeFiles::Written::Ok:
        ++m_writtenFrames;
        break;
    case TakeFiles::Written::Ended:
        // The take is not stopped here: it stays in recording state, writing nothing, until a stop
        // comes, and TakeFiles remembers what ended it.
        m_writing = false;
        break;
    case TakeFiles::Written::Fat32Limit:
        // In this case TakeFiles leaves the files open and expects its caller to stop the take.
        StopInternal();
        break;
    }
}

// Builds one text line: frame index, seconds with three decimals, then the x, y pairs and the
// motion value of this take's layout. An object in the middle of a 640 x 480 frame gives "0,
// 0.000, 512, 384" for the first frame at time 0.
std::string TrackerFilter::DvtLine(int index, double timestamp, const RgbFrame& frame)
{
    char line[256];
    int len = std::snprintf(line, sizeof line, "%d, %.3f", index, timestamp);
    auto pair = [&](const Tracked& t) {
        int x = 0, y = 0;
        // 0, 0 stands for an object not found. Found positions are clamped from 1 upward, so the
        // two cannot be confused.
        if (t.found) {
            // Tracking space: 1024 x 768, origin at the bottom left, y upward; frame rows
            // count from the top.
            x = std::clamp(static_cast<int>(std::lround(t.x * 1024.0 / frame.width)), 1, 1024);
            // Worked for a 480-line frame: t.y = 120 is a quarter down from the top, (480 - 120) *
            // 768 / 480 = 576.
            y = std::clamp(static_cast<int>(std::lround((frame.height - t.y) * 768.0 / frame.height)), 1, 768);
        }
        len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), ", %d, %d", x, y);
    };
    if (m_dvtLayoutPairs > 0 && m_mode == 1) {
        pair(m_tracked[0]);
    } else if (m_dvtLayoutPairs > 0) {
        for (int i = 0; i < m_dvtLayoutPairs && i < 3; ++i)
            pair(m_mode == 2 ? m_tracked[static_cast<size_t>(i)] : Tracked {});
    }
    for (int i = 0; i < 3; ++i) {
        if (m_dvtMarkers[static_cast<size_t>(i)])
            pair(m_mode == 3 ? m_tracked[static_cast<size_t>(i)] : Tracked {});
    }
    // The mean brightness change from Track, rounded to a whole number, is the last column.
    if (m_dvtMotion)
        len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), ", %d",
                             static_cast<int>(std::lround(m_motion)));
    len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "\n");
    return std::string(line, static_cast<size_t>(len));
}

// --- Names ---

void TrackerFilter::SetRecordingFolder(const std::string& folder)
{
    std::lock_guard lock(m_mutex);
    std::string f = folder;
    // Folders may come with Windows separators, and names are simply appended to the folder, so it
    // must end in a slash: "takes\day1" becomes "takes/day1/". An empty folder stays empty, and
    // CheckFolder then refuses the start.
    for (char& c : f) {
        if (c == '\\')
            c = '/';
    }
    if (!f.empty() && f.back() != '/')
        f += '/';
    m_folder = f;
    Post(WM_FILE_NAME_CHANGED, 0);
}

std::string TrackerFilter::GetRecordingFolder()
{
    std::lock_guard lock(m_mutex);
    return m_folder;
}

int TrackerFilter::GetRecordingFolderLength()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_folder.size());
}

// Returning by value under the lock matters for the strings: m_files hands out references to names
// that the next start or stop changes.
#define TRACKER_GETTER(Type, Name, expr)                                                                     \
    Type TrackerFilter::Name()                                                                               \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return expr;                                                                                         \
    }

TRACKER_GETTER(std::string, GetCurrentAviPath, m_files.AviPath())
TRACKER_GETTER(std::string, GetCurrentDvtPath, m_files.DvtPath())
TRACKER_GETTER(std::string, GetCurrentAviTitle, m_files.AviTitle())
TRACKER_GETTER(std::string, GetCurrentDvtTitle, m_files.DvtTitle())
TRACKER_GETTER(int, GetFileNumber, m_fileNumber)
TRACKER_GETTER(int, GetCurrentFileNumber, m_currentNumber)
TRACKER_GETTER(std::string, GetFileNamePrefix, m_prefix)
TRACKER_GETTER(int, GetDatePrefixFormat, m_s->datePrefixFormat)
TRACKER_GETTER(bool, GetOutputAvi, m_s->outputAvi)
TRACKER_GETTER(bool, GetOutputDvt, m_s->outputDvt)
TRACKER_GETTER(bool, IsAviActive, m_files.AviActive())
TRACKER_GETTER(bool, IsDvtActive, m_files.DvtActive())
TRACKER_GETTER(int, GetRecordingRate, m_s->rate)
TRACKER_GETTER(int, GetImageQuality, m_s->imageQuality)
TRACKER_GETTER(int, GetDelayedFrames, m_delayed)
TRACKER_GETTER(int, GetDroppedFrames, m_dropped)

void TrackerFilter::SetFileNumber(int n)
{
    std::lock_guard lock(m_mutex);
    Note("SetFileNumber");
    m_fileNumber = std::clamp(n, 0, 999);
    Post(WM_FILE_NAME_CHANGED, 0);
}

void TrackerFilter::SetCurrentFileNumber(int n)
{
    std::lock_guard lock(m_mutex);
    Note("SetCurrentFileNumber");
    // 1000 is admitted because it is the value left behind by take 999, when no number is free any
    // more.
    m_currentNumber = std::clamp(n, 0, 1000);
    Post(WM_FILE_NAME_CHANGED, 0);
}

void TrackerFilter::SetFileNamePrefix(const std::string& prefix)
{
    std::lock_guard lock(m_mutex);
    Note("SetFileNamePrefix");
    // A refused prefix leaves the old one in force and posts no change.
    if (!IsValidFileNamePrefix(prefix))
        return;
    m_prefix = prefix;
    Post(WM_FILE_NAME_CHANGED, 0);
}

void TrackerFilter::SetFileNameSuffix(const std::string& suffix)
{
    std::lock_guard lock(m_mutex);
    m_suffix = suffix;
}

void TrackerFilter::SetDatePrefixFormat(int format)
{
    std::lock_guard lock(m_mutex);
    Note("SetDatePrefixFormat");
    if (format < 0 || format > 4)
        return;
    m_s->datePrefixFormat = format;
    Post(WM_FILE_NAME_CHANGED, 0);
}

std::string TrackerFilter::PredictNextFileStem(int from)
{
    std::lock_guard lock(m_mutex);
    const LocalDate today = Today();
    const std::string stem = m_prefix + FormatDatePart(m_s->datePrefixFormat, today);
    // Looks without reserving: no number moves and no names are shown. On a new day the search
    // begins at 1, as BeginFiles would do.
    const int n = FindFreeFileNumber(m_folder, stem, IsNewDay(today) ? 1 : from);
    if (n < 0)
        return "";
    char num[16];
    std::snprintf(num, sizeof num, "%03d", n);
    return stem + num;
}

// --- Outputs and statistics ---

void TrackerFilter::SetOutputAvi(bool on)
{
    std::lock_guard lock(m_mutex);
    Note("SetOutputAvi");
    m_s->outputAvi = on;
}

void TrackerFilter::SetOutputDvt(bool on)
{
    std::lock_guard lock(m_mutex);
    Note("SetOutputDvt");
    m_s->outputDvt = on;
}

void TrackerFilter::SetRecordingRate(int rate)
{
    std::lock_guard lock(m_mutex);
    Note("SetRecordingRate");
    // Other rates are ignored rather than rounded.
    if (rate == 30 || rate == 15 || rate == 10 || rate == 5 || rate == 2 || rate == 1)
        m_s->rate = rate;
}

void TrackerFilter::SetImageQuality(int quality)
{
    std::lock_guard lock(m_mutex);
    Note("SetImageQuality");
    m_s->imageQuality = std::clamp(quality, 1, 100);
}

int64_t TrackerFilter::GetRecordedBytes()
{
    std::lock_guard lock(m_mutex);
    return m_files.RecordedBytes();
}

int TrackerFilter::GetAviFrameCount()
{
    std::lock_guard lock(m_mutex);
    return m_files.AviFrameCount();
}

int64_t TrackerFilter::GetDiskReserve()
{
    std::lock_guard lock(m_mutex);
    return m_files.Reserve();
}

TakeFiles::WriteFailure TrackerFilter::GetWriteFailure()
{
    std::lock_guard lock(m_mutex);
    return m_files.LastWriteFailure();
}

int64_t TrackerFilter::GetFreeDiskBytes()
{
    std::lock_guard lock(m_mutex);
    return FreeBytesNow();
}

double TrackerFilter::GetRecordedSeconds()
{
    std::lock_guard lock(m_mutex);
    // Counted from written frames at the present rate, so pauses and frames missed without a clock
    // add nothing.
    return static_cast<double>(m_writtenFrames) / std::max(1, m_s->rate);
}

double TrackerFilter::GetRemainingSeconds()
{
    std::lock_guard lock(m_mutex);
    // Once a second has been recorded, the real average replaces the guess. Until then 640 x 480
    // at rate 30 is taken as 640 * 480 * 3 / 10 * 30 = 2764800 bytes per second.
    const double seconds = static_cast<double>(m_writtenFrames) / std::max(1, m_s->rate);
    const int64_t bytes = m_files.RecordedBytes();
    const int width = m_format ? m_format->width : 640, height = m_format ? m_format->height : 480;
    // Before the first second of a recording: a JPEG frame is about a tenth of its raw size.
    const double perSecond = seconds >= 1.0 && bytes > 0
        ? bytes / seconds
        : double(width) * height * 3 / 10 * std::max(1, m_s->rate);
    // A take cannot use the disk down to zero, so the reserve is taken off first; at or below it
    // no time remains.
    const double room = static_cast<double>(FreeBytesNow() - m_files.Reserve());
    return room > 0 ? room / perSecond : 0.0;
}

double TrackerFilter::GetActualFps()
{
    std::lock_guard lock(m_mutex);
    // One time alone spans nothing. With n times there are n - 1 intervals: 30 frames from 0 to
    // 966 ms give 29 * 1000 / 966, about 30 fps.
    if (m_fpsTimes.size() < 2)
        return 0.0;
    const double span = static_cast<double>(m_fpsTimes.back() - m_fpsTimes.front());
    return span > 0 ? (m_fpsTimes.size() - 1) * 1000.0 / span : 0.0;
}

// --- Settings ---

#define TRACKER_SETTING(Type, Name, field, store)                                                            \
    Type TrackerFilter::Get##Name()                                                                          \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return m_s->field;                                                                                   \
    }                                                                                                        \
    void TrackerFilter::Set##Name(Type v)                                                                    \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        Note("Set" #Name);                                                                                   \
        m_s->field = store;                                                                                  \
    }

// As TRACKER_SETTING, for the three LEDs or markers. With an index outside 0..2 the getter returns
// a zero value and the setter stores nothing, though the call is still noted. The store argument
// is an expression on the parameter v.
#define TRACKER_INDEXED(Type, Name, field, store)                                                            \
    Type TrackerFilter::Get##Name(int i)                                                                     \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return ValidIndex(i) ? m_s->field[static_cast<size_t>(i)] : Type {};                                 \
    }                                                                                                        \
    void TrackerFilter::Set##Name(int i, Type v)                                                             \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        Note("Set" #Name);                                                                                   \
        if (ValidIndex(i))                                                                                   \
            m_s->field[static_cast<size_t>(i)] = store;                                                      \
    }

// Values out of range are clamped without a report: SetTotalLeds(7) stores 3 and
// SetBodyThreshold(-5) stores 0. The limits protect code that indexes or loops by these settings
// without its own full checks.
TRACKER_SETTING(bool, TimeCodeVisible, timeCodeVisible, v)
TRACKER_SETTING(int, TimeCodeLocation, timeCodeLocation, std::clamp(v, 0, 4))
TRACKER_SETTING(int, TimeCodeFormat, timeCodeFormat, std::clamp(v, 0, 2))
TRACKER_SETTING(Rgb, TimeCodeColor, timeCodeColor, v)
TRACKER_SETTING(bool, FileNameVisible, fileNameVisible, v)
TRACKER_SETTING(int, FileNameLocation, fileNameLocation, std::clamp(v, 0, 4))
TRACKER_SETTING(Rgb, FileNameColor, fileNameColor, v)
TRACKER_SETTING(int, ObjectBgrType, objectBgrType, std::clamp(v, 0, 1))
TRACKER_SETTING(int, BodyThreshold, bodyThreshold, Clamp255(v))
TRACKER_SETTING(int, DetailFilter, detailFilter, std::clamp(v, 0, 255))
TRACKER_SETTING(int, CloseContourLevel, closeContourLevel, std::clamp(v, 0, 255))
TRACKER_SETTING(int, BodyMinArea, bodyMinArea, std::max(v, 0))
TRACKER_SETTING(bool, MotionMeasure, motionMeasure, v)
TRACKER_SETTING(bool, UseBackground, useBackground, v)
TRACKER_SETTING(bool, UseAutoColorsLed, useAutoColorsLed, v)
TRACKER_SETTING(bool, UseAutoColorsMarkers, useAutoColorsMarkers, v)
TRACKER_SETTING(int, TotalLeds, totalLeds, std::clamp(v, 1, 3))
TRACKER_SETTING(bool, UseDetailFilterLed, useDetailFilterLed, v)
TRACKER_SETTING(bool, UseDetailFilterMarkers, useDetailFilterMarkers, v)
TRACKER_SETTING(int, LedMinArea, ledMinArea, std::max(v, 0))
TRACKER_SETTING(int, MarkersMinArea, markersMinArea, std::max(v, 0))
TRACKER_SETTING(int, LedThreshold, ledThreshold, Clamp255(v))
TRACKER_INDEXED(Rgb, LedColor, led, v)
TRACKER_INDEXED(Rgb, MarkerColor, marker, v)
TRACKER_INDEXED(int, MarkerThreshold, markerThreshold, Clamp255(v))
TRACKER_INDEXED(bool, LedActive, ledActive, v)
TRACKER_INDEXED(bool, LedEnabled, ledEnabled, v)
TRACKER_INDEXED(bool, MarkerActive, markerActive, v)
TRACKER_SETTING(bool, ShowTrackWnd, showTrackWnd, v)
TRACKER_SETTING(bool, ShowAllContours, showAllContours, v)
TRACKER_SETTING(bool, ShowTrack, showTrack, v)
TRACKER_SETTING(bool, ShowWholeTrack, showWholeTrack, v)
TRACKER_SETTING(int, TrackLength, trackLength, std::clamp(v, 0, 100000))
TRACKER_SETTING(int, TrackPoints, trackPoints, std::clamp(v, 0, 100000))
TRACKER_SETTING(bool, ShowContour, showContour, v)
TRACKER_SETTING(bool, FillContour, fillContour, v)
TRACKER_SETTING(bool, ShowCentreOfGravity, showCentreOfGravity, v)
TRACKER_SETTING(int, CrossHairSize, crossHairSize, std::clamp(v, 0, 255))
TRACKER_SETTING(Rgb, TrackWndColor, trackWndColor, v)
TRACKER_SETTING(Rgb, AllContColor, allContColor, v)
TRACKER_SETTING(Rgba, TrackColorRGBA, trackColor, v)
TRACKER_SETTING(Rgba, ContourColorRGBA, contourColor, v)
TRACKER_SETTING(Rgba, FillColorRGBA, fillColor, v)
TRACKER_SETTING(Rgb, CentreOfGravityColor, centreOfGravityColor, v)

#undef TRACKER_SETTING
#undef TRACKER_INDEXED

Rgb TrackerFilter::GetAutoLedColor(int i)
{
    std::lock_guard lock(m_mutex);
    // Read from fresh Settings, so the answer stays red, green and blue for 0, 1 and 2 whatever
    // colours have been set since.
    return ValidIndex(i) ? Settings {}.led[static_cast<size_t>(i)] : Rgb {};
}

Rgb TrackerFilter::GetAutoMarkerColor(int i)
{
    std::lock_guard lock(m_mutex);
    return ValidIndex(i) ? Settings {}.marker[static_cast<size_t>(i)] : Rgb {};
}

// Separate access to the alpha and the colour of one RGBA setting. Setting the colour leaves the
// alpha as it was and the other way round; both work on the same field as the RGBA accessors
// above.
#define TRACKER_ALPHA(Name, field)                                                                           \
    int TrackerFilter::Get##Name##Alpha()                                                                    \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return m_s->field.a;                                                                                 \
    }                                                                                                        \
    void TrackerFilter::Set##Name##Alpha(int a)                                                              \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        Note("Set" #Name "Alpha");                                                                           \
        m_s->field.a = static_cast<uint8_t>(Clamp255(a));                                                    \
    }                                                                                                        \
    Rgb TrackerFilter::Get##Name##Color()                                                                    \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return {m_s->field.r, m_s->field.g, m_s->field.b};                                                   \
    }                                                                                                        \
    void TrackerFilter::Set##Name##Color(Rgb c)                                                              \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        Note("Set" #Name "Color");                                                                           \
        m_s->field.r = c.r;                                                                                  \
        m_s->field.g = c.g;                                                                                  \
        m_s->field.b = c.b;                                                                                  \
    }

TRACKER_ALPHA(Track, trackColor)
TRACKER_ALPHA(Contour, contourColor)
TRACKER_ALPHA(Fill, fillColor)

#undef TRACKER_ALPHA

int TrackerFilter::GetAllContAlpha()
{
    std::lock_guard lock(m_mutex);
    return m_s->allContAlpha;
}

void TrackerFilter::SetAllContAlpha(int a)
{
    std::lock_guard lock(m_mutex);
    Note("SetAllContAlpha");
    m_s->allContAlpha = Clamp255(a);
}

void TrackerFilter::ApplyOverlaySettings()
{
    std::lock_guard lock(m_mutex);
    // The setters store straight into m_s, which the next frame reads, so nothing is left to apply
    // and the call is only noted. The same holds for the LED and marker calls below.
    Note("ApplyOverlaySettings");
}

void TrackerFilter::ApplyLedColors()
{
    std::lock_guard lock(m_mutex);
    Note("ApplyLedColors");
}

void TrackerFilter::ApplyMarkerColor(int)
{
    std::lock_guard lock(m_mutex);
    Note("ApplyMarkerColor");
}

void TrackerFilter::RecordCalls(bool on)
{
    std::lock_guard lock(m_mutex);
    m_recordCalls = on;
}

std::vector<std::string> TrackerFilter::TakeRecordedCalls()
{
    std::lock_guard lock(m_mutex);
    // Hands over the list and leaves an empty one, so each call is reported once.
    return std::exchange(m_calls, {});
}

void TrackerFilter::Note(const char* name)
{
    // " locked" marks calls made while m_programLocks is above zero, which lets a reader of the
    // list tell the two kinds apart.
    if (m_recordCalls)
        m_calls.push_back(m_programLocks > 0 ? std::string(name) + " locked" : std::string(name));
}

void TrackerFilter::SetImageDefaults()
{
    std::lock_guard lock(m_mutex);
    // A fresh Settings carries the factory values in its initialisers, so a default is written
    // down in one place only. A field added to Settings must also be copied in the matching method
    // here to be restored.
    const Settings d;
    // Outputs, rate and date format are the program's factory values, set before this call.
    m_s->imageQuality = d.imageQuality;
    m_s->timeCodeVisible = d.timeCodeVisible;
    m_s->timeCodeLocation = d.timeCodeLocation;
    m_s->timeCodeFormat = d.timeCodeFormat;
    m_s->timeCodeColor = d.timeCodeColor;
    m_s->fileNameVisible = d.fileNameVisible;
    m_s->fileNameLocation = d.fileNameLocation;
    m_s->fileNameColor = d.fileNameColor;
}

void TrackerFilter::SetContourDefaults()
{
    std::lock_guard lock(m_mutex);
    const Settings d;
    m_s->objectBgrType = d.objectBgrType;
    m_s->bodyThreshold = d.bodyThreshold;
    m_s->detailFilter = d.detailFilter;
    m_s->closeContourLevel = d.closeContourLevel;
    m_s->bodyMinArea = d.bodyMinArea;
    m_s->motionMeasure = d.motionMeasure;
    m_s->useBackground = d.useBackground;
}

void TrackerFilter::SetLedDefaults()
{
    std::lock_guard lock(m_mutex);
    const Settings d;
    // The automatic colours are the program's choice, made before this call.
    m_s->totalLeds = d.totalLeds;
    m_s->useDetailFilterLed = d.useDetailFilterLed;
    m_s->ledMinArea = d.ledMinArea;
    m_s->led = d.led;
    m_s->ledThreshold = d.ledThreshold;
    m_s->ledActive = d.ledActive;
    m_s->ledEnabled = d.ledEnabled;
}

void TrackerFilter::SetMarkerDefaults()
{
    std::lock_guard lock(m_mutex);
    const Settings d;
    m_s->useAutoColorsMarkers = d.useAutoColorsMarkers;
    m_s->useDetailFilterMarkers = d.useDetailFilterMarkers;
    m_s->markersMinArea = d.markersMinArea;
    m_s->marker = d.marker;
    m_s->markerThreshold = d.markerThreshold;
    m_s->markerActive = d.markerActive;
}

void TrackerFilter::SetVisualizationDefaults()
{
    std::lock_guard lock(m_mutex);
    const Settings d;
    m_s->showTrackWnd = d.showTrackWnd;
    m_s->showAllContours = d.showAllContours;
    m_s->showTrack = d.showTrack;
    m_s->showWholeTrack = d.showWholeTrack;
    m_s->trackLength = d.trackLength;
    m_s->trackPoints = d.trackPoints;
    m_s->showContour = d.showContour;
    m_s->fillContour = d.fillContour;
    m_s->showCentreOfGravity = d.showCentreOfGravity;
    m_s->crossHairSize = d.crossHairSize;
    m_s->trackWndColor = d.trackWndColor;
    m_s->allContColor = d.allContColor;
    m_s->trackColor = d.trackColor;
    m_s->contourColor = d.contourColor;
    m_s->fillColor = d.fillColor;
    m_s->centreOfGravityColor = d.centreOfGravityColor;
}

// --- Tracking ---

int TrackerFilter::GetTrackerMode()
{
    std::lock_guard lock(m_mutex);
    return m_mode;
}

void TrackerFilter::SetTrackerMode(int mode)
{
    std::lock_guard lock(m_mutex);
    Note("SetTrackerMode");
    // The trail and the last positions are kept when the mode changes; one of the Init calls below
    // clears them.
    if (mode >= 0 && mode <= 3)
        m_mode = mode;
}

void TrackerFilter::ClearTrack()
{
    m_tracked = {};
    m_track.clear();
    // An empty previous picture makes the next frame report motion 0 instead of comparing it with
    // one from before the reset.
    m_previousLuma.clear();
    m_motion = 0;
}

#define TRACKER_ACTION(Name, body)                                                                           \
    void TrackerFilter::Name()                                                                               \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        Note(#Name);                                                                                         \
        body;                                                                                                \
    }

// There is a single trail, that of m_tracked[0], so the three ClearTrajectory calls empty the same
// list. They and ResetTrackHistory keep the current positions, which the Init calls and
// ResetTracking drop as well.
TRACKER_ACTION(InitContourTracker, ClearTrack())
TRACKER_ACTION(InitLedTracker, ClearTrack())
TRACKER_ACTION(InitColorTracker, ClearTrack())
TRACKER_ACTION(ResetTracking, ClearTrack())
TRACKER_ACTION(ResetTrackHistory, m_track.clear())
TRACKER_ACTION(ClearTrajectory1, m_track.clear())
TRACKER_ACTION(ClearTrajectory2, m_track.clear())
TRACKER_ACTION(ClearTrajectory3, m_track.clear())

#undef TRACKER_ACTION

void TrackerFilter::ResetZoneStatistics() { }

bool TrackerFilter::GetTrackedPosition(int i, double& x, double& y)
{
    std::lock_guard lock(m_mutex);
    // x and y are left untouched when the object is not found. Positions are in frame pixels, y
    // counted from the top.
    if (!ValidIndex(i) || !m_tracked[static_cast<size_t>(i)].found)
        return false;
    x = m_tracked[static_cast<size_t>(i)].x;
    y = m_tracked[static_cast<size_t>(i)].y;
    return true;
}

// Works out once per change which pixels lie in a zone, so Track need not test each zone for each
// pixel of each frame. The zones' attributes do not matter here.
void TrackerFilter::RebuildMask(int width, int height)
{
    m_maskWidth = width;
    m_maskHeight = height;
    m_maskDirty = false;
    m_mask.clear();
    // An empty mask means no limit: without zones the whole frame is tracked.
    if (m_zones.empty())
        return;
    m_mask.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (const Zone& z : m_zones) {
                // Tested at the pixel's centre, hence the halves; one zone containing it is
                // enough.
                if (z.Contains(x + 0.5, y + 0.5)) {
                    m_mask[static_cast<size_t>(y) * width + x] = 1;
                    break;
                }
            }
        }
    }
}

void TrackerFilter::Track(const RgbFrame& frame)
{
    const int w = frame.width, h = frame.height;
    const size_t n = static_cast<size_t>(w) * h;
    // A mask of another frame size would be indexed wrongly, so a change of size forces a rebuild
    // even when no zone was touched.
    if (m_maskDirty || m_maskWidth != w || m_maskHeight != h)
        RebuildMask(w, h);
    std::vector<uint8_t> luma(n);
    for (size_t i = 0; i < n; ++i)
        luma[i] = static_cast<uint8_t>(Luma(&frame.rgb[i * 3]));
    // Motion is the mean brightness change per pixel over the whole frame, zones or not. If 3072
    // of 307200 pixels change by 100 each, it is 1.0. The first frame after a reset or a change of
    // size has nothing to compare with.
    if (m_previousLuma.size() == n) {
        int64_t sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += std::abs(int(luma[i]) - int(m_previousLuma[i]));
        m_motion = static_cast<double>(sum) / static_cast<double>(n);
    } else {
        m_motion = 0;
    }
    // After the swap m_previousLuma holds this frame's brightness, ready for the next call, and y
    // names it for the tests below; luma now holds the old picture.
    m_previousLuma.swap(luma);
    const std::vector<uint8_t>& y = m_previousLuma;

    // Cleared before the mode is looked at, so switching tracking off also drops old positions and
    // the too-large state.
    m_tracked = {};
    m_areaTooLarge = false;
    if (m_mode == 0)
        return;
    // Averages the positions of all pixels that pass, within the mask. They are taken as one mass,
    // so two separate patches give a point between them. The count is returned even when too small
    // for a find, because mode 1 needs it for its upper limit.
    auto centroid = [&](auto pass, int minArea, Tracked& out) {
        int64_t count = 0;
        double sx = 0, sy = 0;
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                const size_t i = static_cast<size_t>(row) * w + col;
                if (!m_mask.empty() && !m_mask[i])
                    continue;
                if (pass(i)) {
                    ++count;
                    // Positions are pixel centres: a lone pixel in column 10 gives 10.5, which
                    // Draw truncates back to column 10.
                    sx += col + 0.5;
                    sy += row + 0.5;
                }
            }
        }
        // The test for zero guards the division when the least area is set to 0.
        if (count > 0 && count >= minArea) {
            out.found = true;
            out.x = sx / static_cast<double>(count);
            out.y = sy / static_cast<double>(count);
        }
        return count;
    };
    auto nearColour = [&](size_t i, Rgb c, int threshold) {
        const uint8_t* p = &frame.rgb[i * 3];
        const int d = std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b);
        return d <= kNearColour && std::max({p[0], p[1], p[2]}) >= threshold;
    };
    if (m_mode == 1) {
        const int thr = m_s->bodyThreshold;
        // A background of another size is passed over, since its pixels are read with this frame's
        // indexes; tracking then falls back to the plain threshold.
        const bool useBg =
            m_s->useBackground && m_backgroundValid && m_background.width == w && m_background.height == h;
        int64_t count = 0;
        if (useBg) {
            count =
                centroid([&](size_t i) { return std::abs(int(y[i]) - Luma(&m_background.rgb[i * 3])) > thr; },
                         m_s->bodyMinArea, m_tracked[0]);
        } else if (m_s->objectBgrType == 0) {
            count = centroid([&](size_t i) { return y[i] < thr; }, m_s->bodyMinArea, m_tracked[0]);
        } else {
            count = centroid([&](size_t i) { return y[i] > thr; }, m_s->bodyMinArea, m_tracked[0]);
        }
        // More than a quarter of the frame cannot be the animal: for 640 x 480 the limit is 76800
        // pixels. The position is dropped before the trail is extended, and ProcessFrame reports
        // recording as disabled.
        m_areaTooLarge = count > static_cast<int64_t>(n / 4);
        if (m_areaTooLarge)
            m_tracked[0] = {};
    } else if (m_mode == 2) {
        for (int k = 0; k < m_s->totalLeds && k < 3; ++k) {
            // An inactive LED stays not found but keeps its slot, so the others do not move up.
            if (!m_s->ledActive[static_cast<size_t>(k)])
                continue;
            const Rgb c = m_s->led[static_cast<size_t>(k)];
            centroid([&](size_t i) { return nearColour(i, c, m_s->ledThreshold); }, m_s->ledMinArea,
                     m_tracked[static_cast<size_t>(k)]);
        }
    } else if (m_mode == 3) {
        for (int k = 0; k < 3; ++k) {
            if (!m_s->markerActive[static_cast<size_t>(k)])
                continue;
            const Rgb c = m_s->marker[static_cast<size_t>(k)];
            // Unlike the LEDs, which share one threshold, each marker has its own.
            const int thr = m_s->markerThreshold[static_cast<size_t>(k)];
            centroid([&](size_t i) { return nearColour(i, c, thr); }, m_s->markersMinArea,
                     m_tracked[static_cast<size_t>(k)]);
        }
    }
    // Only the first object leaves a trail; frames without it add no point.
    if (m_tracked[0].found) {
        m_track.push_back({m_tracked[0].x, m_tracked[0].y});
        while (static_cast<int>(m_track.size()) > std::max(m_s->trackPoints, 1))
            m_track.pop_front();
    }
}

void TrackerFilter::Draw(RgbFrame& frame)
{
    if (m_mode == 0)
        return;
    if (m_s->showTrack) {
        const Rgb c {m_s->trackColor.r, m_s->trackColor.g, m_s->trackColor.b};
        for (const auto& p : m_track)
            PutPixel(frame, static_cast<int>(p[0]), static_cast<int>(p[1]), c);
    }
    if (!m_s->showCentreOfGravity)
        return;
    const int size = m_s->crossHairSize;
    for (const Tracked& t : m_tracked) {
        if (!t.found)
            continue;
        // The crosshair reaches size pixels to each side, so the default 10 gives arms of 21
        // pixels.
        const int cx = static_cast<int>(t.x), cy = static_cast<int>(t.y);
        for (int d = -size; d <= size; ++d) {
            PutPixel(frame, cx + d, cy, m_s->centreOfGravityColor);
            PutPixel(frame, cx, cy + d, m_s->centreOfGravityColor);
        }
    }
}

// --- Background and picking ---

bool TrackerFilter::IsBackgroundValid()
{
    std::lock_guard lock(m_mutex);
    return m_backgroundValid;
}

void TrackerFilter::SetBackgroundValid(bool valid)
{
    std::lock_guard lock(m_mutex);
    Note("SetBackgroundValid");
    // Cannot be made valid without a picture; clearing it keeps the picture, so it can be made
    // valid again later.
    m_backgroundValid = valid && m_background.width > 0;
}

void TrackerFilter::CaptureBackground()
{
    std::lock_guard lock(m_mutex);
    Note("CaptureBackground");
    // Only a request: the next processed frame is taken, and WM_BACKGROUND_READY tells when it has
    // been.
    m_captureBackground = true;
}

bool TrackerFilter::SaveBackground(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    if (m_background.width <= 0)
        return false;
    // The layout LoadBackground expects: four letters, width and height as 32-bit little-endian
    // numbers, then the rows from the top, blue first, without padding. Width 640 is stored as 80
    // 02 00 00, and a 640 x 480 picture makes 12 + 921600 bytes.
    std::string bytes = "ZBG1";
    for (uint32_t v :
         {static_cast<uint32_t>(m_background.width), static_cast<uint32_t>(m_background.height)}) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    const size_t n = static_cast<size_t>(m_background.width) * m_background.height;
    bytes.reserve(bytes.size() + n * 3);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &m_background.rgb[i * 3];
        bytes += static_cast<char>(p[2]);
        bytes += static_cast<char>(p[1]);
        bytes += static_cast<char>(p[0]);
    }
    AtomicFile file;
    if (file.Open(path) != AtomicFileStatus::Ok)
        return false;
    if (!file.Write(bytes.data(), bytes.size())) {
        file.Abandon();
        return false;
    }
    // Success is claimed only after the commit, not after the write.
    return file.Commit() == AtomicFileStatus::Ok;
}

bool TrackerFilter::LoadBackground(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // Only a regular file: a FIFO in its place would block the filter for good.
    const int fd = OpenRegularFileForReading(path);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
        // Without a stream the descriptor is still ours to close; once fdopen succeeds, fclose
        // closes it too.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    uint8_t head[12];
    bool ok = std::fread(head, 1, sizeof head, f) == sizeof head && std::memcmp(head, "ZBG1", 4) == 0;
    uint32_t w = 0, h = 0;
    if (ok) {
        for (int i = 0; i < 4; ++i) {
            w |= static_cast<uint32_t>(head[4 + i]) << (8 * i);
            h |= static_cast<uint32_t>(head[8 + i]) << (8 * i);
        }
        // The size must match the camera's, and is checked before Resize, so the header cannot ask
        // for a picture of some other size.
        const FrameFormat want = m_format ? *m_format : FrameFormat {640, 480};
        ok = w == static_cast<uint32_t>(want.width) && h == static_cast<uint32_t>(want.height);
    }
    RgbFrame bg;
    if (ok) {
        bg.Resize(static_cast<int>(w), static_cast<int>(h));
        // The file must hold exactly the picture: one byte too few or too many refuses it.
        ok = std::fread(bg.rgb.data(), 1, bg.rgb.size(), f) == bg.rgb.size() && std::fgetc(f) == EOF;
    }
    std::fclose(f);
    if (!ok)
        return false;
    for (size_t i = 0; i < bg.rgb.size(); i += 3)
        std::swap(bg.rgb[i], bg.rgb[i + 2]);
    // Replaced only now, so a file that fails part way leaves the present background as it was.
    m_background = std::move(bg);
    m_backgroundValid = true;
    return true;
}

int TrackerFilter::GetBackgroundDataSize()
{
    std::lock_guard lock(m_mutex);
    // Each row is rounded up to a multiple of 4 bytes: width 638 needs 1914 and takes 1916. This
    // is the size of what CopyBackgroundImage returns.
    return ((m_background.width * 3 + 3) & ~3) * m_background.height;
}

int TrackerFilter::GetBackgroundImageWidth()
{
    std::lock_guard lock(m_mutex);
    return m_background.width;
}

int TrackerFilter::GetBackgroundImageHeight()
{
    std::lock_guard lock(m_mutex);
    return m_background.height;
}

std::vector<uint8_t> TrackerFilter::CopyBackgroundImage()
{
    std::lock_guard lock(m_mutex);
    const int w = m_background.width, h = m_background.height;
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> out(static_cast<size_t>(stride) * h, 0);
    for (int row = 0; row < h; ++row) {
        // Rows go in from the bottom up and blue comes first, as in a Windows bitmap, while the
        // stored picture is top down with red first. The padding bytes stay 0.
        uint8_t* dst = &out[static_cast<size_t>(h - 1 - row) * stride];
        const uint8_t* src = m_background.Pixel(0, row);
        for (int x = 0; x < w; ++x) {
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
    return out;
}

void TrackerFilter::SetColorPickMode(bool on)
{
    std::lock_guard lock(m_mutex);
    Note("SetColorPickMode");
    m_pickMode = on;
}

bool TrackerFilter::GetColorPickMode()
{
    std::lock_guard lock(m_mutex);
    return m_pickMode;
}

void TrackerFilter::SetPickerPosition(int x, int y)
{
    std::lock_guard lock(m_mutex);
    Note("SetPickerPosition");
    m_pickX = x;
    m_pickY = y;
}

Rgb TrackerFilter::GetPixelColor(int row, int col)
{
    std::lock_guard lock(m_mutex);
    // Takes the row first, unlike Pixel. Outside the last frame the answer is black, as it is
    // before any frame has come.
    if (row < 0 || col < 0 || row >= m_lastFrame.height || col >= m_lastFrame.width)
        return {};
    const uint8_t* p = m_lastFrame.Pixel(col, row);
    return {p[0], p[1], p[2]};
}

// --- Arena and zones ---

TrackerFilter::Zone* TrackerFilter::ZoneAt(int z)
{
    // The pointer leads into m_zones and holds only until zones are added or deleted, so it is
    // used under the same lock and not kept.
    return z >= 0 && z < static_cast<int>(m_zones.size()) ? &m_zones[static_cast<size_t>(z)] : nullptr;
}

void TrackerFilter::CreateArena()
{
    std::lock_guard lock(m_mutex);
    m_arena = true;
}

void TrackerFilter::DeleteArena()
{
    std::lock_guard lock(m_mutex);
    m_arena = false;
    m_zones.clear();
    m_maskDirty = true;
}

int TrackerFilter::GetZoneCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_zones.size());
}

namespace {

// Centre and half sizes of a polygon's bounding box; half sizes at least 0.5 so that stretching
// never divides by zero.
void FitPolygonBox(const std::vector<std::array<double, 2>>& points, double& cx, double& cy, double& hw,
                   double& hh)
{
    // Without points the caller's values stay as they are.
    if (points.empty())
        return;
    // For the points (10, 20), (50, 20) and (50, 80) the box has centre (30, 50) and half sizes 20
    // and 30.
    double minX = points[0][0], maxX = minX, minY = points[0][1], maxY = minY;
    for (const auto& p : points) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    hw = std::max((maxX - minX) * 0.5, 0.5);
    hh = std::max((maxY - minY) * 0.5, 0.5);
    cx = (minX + maxX) * 0.5;
    cy = (minY + maxY) * 0.5;
}

}  // namespace

int TrackerFilter::AddShapedZone(int shape, double x, double y, double halfWidth, double halfHeight,
                                 double angle, int attribute)
{
    std::lock_guard lock(m_mutex);
    // The index returned is the zone's place in the list. The mask is not marked out of date here,
    // so tracking goes by the new zone after ZonesChanged or UpdateZone.
    m_zones.push_back(Zone {shape, attribute, x, y, halfWidth, halfHeight, angle, {}, false});
    return static_cast<int>(m_zones.size()) - 1;
}

int TrackerFilter::AddCircleZone(double x, double y, double halfWidth, double halfHeight, double angle,
                                 int attribute)
{
    return AddShapedZone(ZONE_CIRCLE, x, y, halfWidth, halfHeight, angle, attribute);
}

int TrackerFilter::AddRectangleZone(double x, double y, double halfWidth, double halfHeight, double angle,
                                    int attribute)
{
    return AddShapedZone(ZONE_RECTANGLE, x, y, halfWidth, halfHeight, angle, attribute);
}

int TrackerFilter::AddEllipseZone(double x, double y, double halfWidth, double halfHeight, double angle,
                                  int attribute)
{
    return AddShapedZone(ZONE_ELLIPSE, x, y, halfWidth, halfHeight, angle, attribute);
}

int TrackerFilter::AddFreehandZone(double angle, int attribute)
{
    std::lock_guard lock(m_mutex);
    // Starts with no points; the centre and half sizes are worked out when the polygon is finished
    // or closed.
    Zone z;
    z.shape = ZONE_FREEHAND;
    z.attribute = attribute;
    z.angle = angle;
    m_zones.push_back(z);
    return static_cast<int>(m_zones.size()) - 1;
}

void TrackerFilter::AddZonePoint(int z, double x, double y)
{
    std::lock_guard lock(m_mutex);
    // A closed polygon takes no more points; SetZonePoint can still move those it has.
    if (Zone* zone = ZoneAt(z); zone && zone->shape == ZONE_FREEHAND && !zone->closed)
        zone->points.push_back({x, y});
}

void TrackerFilter::SetZonePoint(int z, int p, double x, double y)
{
    std::lock_guard lock(m_mutex);
    // Moves the point alone. UpdateZone must follow to refit the box and renew the mask.
    if (Zone* zone = ZoneAt(z); zone && p >= 0 && p < static_cast<int>(zone->points.size()))
        zone->points[static_cast<size_t>(p)] = {x, y};
}

void TrackerFilter::FinishPolygon(int z)
{
    std::lock_guard lock(m_mutex);
    if (Zone* zone = ZoneAt(z); zone && zone->shape == ZONE_FREEHAND) {
        // Drops the last point before closing, which is the whole difference from ClosePolygon.
        // The box is fitted afterwards so the dropped point does not widen it.
        if (!zone->points.empty())
            zone->points.pop_back();
        zone->closed = true;
        FitPolygonBox(zone->points, zone->cx, zone->cy, zone->hw, zone->hh);
    }
}

void TrackerFilter::ClosePolygon(int z)
{
    std::lock_guard lock(m_mutex);
    if (Zone* zone = ZoneAt(z); zone && zone->shape == ZONE_FREEHAND) {
        zone->closed = true;
        FitPolygonBox(zone->points, zone->cx, zone->cy, zone->hw, zone->hh);
    }
}

void TrackerFilter::MoveZonePoint(int z, int p, int x, int y) { SetZonePoint(z, p, x, y); }

void TrackerFilter::MoveZone(int z, double x, double y)
{
    std::lock_guard lock(m_mutex);
    if (Zone* zone = ZoneAt(z)) {
        // Points are shifted by as much as the centre moves: from (30, 50) to (40, 50) adds 10 to
        // each x. The stored centre must therefore be up to date after point edits.
        const double dx = x - zone->cx, dy = y - zone->cy;
        zone->cx = x;
        zone->cy = y;
        for (auto& p : zone->points) {
            p[0] += dx;
            p[1] += dy;
        }
    }
}

// Sets a new centre and half sizes for a zone of whatever shape; the four methods below all lead
// here. The angle is kept, and the mask waits for ZonesChanged or UpdateZone.
void TrackerFilter::ResizeZone(int z, double cx, double cy, double halfWidth, double halfHeight)
{
    std::lock_guard lock(m_mutex);
    Zone* zone = ZoneAt(z);
    if (!zone)
        return;
    if (zone->shape == ZONE_FREEHAND && !zone->points.empty()) {
        double ocx = zone->cx, ocy = zone->cy, ohw = zone->hw, ohh = zone->hh;
        // Measured afresh from the points, so edits since the last fit are included. With an old
        // centre of 30 and half width of 20, a new centre of 100 and half width of 40 take x = 50
        // to 100 + 20 / 20 * 40 = 140.
        FitPolygonBox(zone->points, ocx, ocy, ohw, ohh);
        for (auto& p : zone->points) {
            p[0] = cx + (p[0] - ocx) / ohw * halfWidth;
            p[1] = cy + (p[1] - ocy) / ohh * halfHeight;
        }
    }
    zone->cx = cx;
    zone->cy = cy;
    zone->hw = halfWidth;
    zone->hh = halfHeight;
}

void TrackerFilter::ResizeCircleZone(int z, double cx, double cy, double halfWidth, double halfHeight)
{
    ResizeZone(z, cx, cy, halfWidth, halfHeight);
}

void TrackerFilter::ResizeEllipseZone(int z, double cx, double cy, double halfWidth, double halfHeight)
{
    ResizeZone(z, cx, cy, halfWidth, halfHeight);
}

void TrackerFilter::ResizeRectangleZone(int z, double cx, double cy, double halfWidth, double halfHeight)
{
    ResizeZone(z, cx, cy, halfWidth, halfHeight);
}

void TrackerFilter::ResizeFreehandZone(int z, double cx, double cy, double halfWidth, double halfHeight)
{
    ResizeZone(z, cx, cy, halfWidth, halfHeight);
}

void TrackerFilter::UpdateZone(int z)
{
    std::lock_guard lock(m_mutex);
    if (Zone* zone = ZoneAt(z); zone && zone->shape == ZONE_FREEHAND)
        FitPolygonBox(zone->points, zone->cx, zone->cy, zone->hw, zone->hh);
    // Set whatever the index, so the next frame rebuilds the mask from the zones as they stand.
    m_maskDirty = true;
}

void TrackerFilter::ZonesChanged()
{
    std::lock_guard lock(m_mutex);
    m_maskDirty = true;
}

void TrackerFilter::DeleteZone(int z)
{
    std::lock_guard lock(m_mutex);
    if (ZoneAt(z)) {
        // Later zones move down by one: after deleting zone 1, the old zone 2 answers to index 1.
        m_zones.erase(m_zones.begin() + z);
        m_maskDirty = true;
    }
}

int TrackerFilter::GetZoneShape(int z)
{
    std::lock_guard lock(m_mutex);
    const Zone* zone = ZoneAt(z);
    return zone ? zone->shape : -1;
}

int TrackerFilter::GetZoneAttribute(int z)
{
    std::lock_guard lock(m_mutex);
    const Zone* zone = ZoneAt(z);
    return zone ? zone->attribute : 0;
}

void TrackerFilter::SetZoneAttribute(int z, int attribute)
{
    std::lock_guard lock(m_mutex);
    // Values outside 0..3 are ignored, whereas the Add methods store the attribute as given.
    if (Zone* zone = ZoneAt(z); zone && attribute >= 0 && attribute <= 3)
        zone->attribute = attribute;
}

std::array<double, 2> TrackerFilter::GetZonePosition(int z)
{
    std::lock_guard lock(m_mutex);
    const Zone* zone = ZoneAt(z);
    return zone ? std::array<double, 2> {zone->cx, zone->cy} : std::array<double, 2> {};
}

double TrackerFilter::GetZoneAngle(int z)
{
    std::lock_guard lock(m_mutex);
    const Zone* zone = ZoneAt(z);
    return zone ? zone->angle : 0.0;
}

std::array<double, 2> TrackerFilter::GetCircleSize(int z)
{
    std::lock_guard lock(m_mutex);
    const Zone* zone = ZoneAt(z);
    // Reads the half sizes whatever the shape, which lets the ellipse and rectangle calls share
    // it.
    return zone ? std::array<double, 2> {zone->hw, zone->hh} : std::array<double, 2> {};
}

std::array<double, 2> TrackerFilter::GetEllipseSize(int z) { return GetCircleSize(z); }
std::array<double, 2> TrackerFilter::GetRectangleSize(int z) { return GetCircleSize(z); }

int TrackerFilter::GetPolygonPointCount(int z, int polygon)
{
    std::lock_guard lock(m_mutex);
    const Zone* zone = ZoneAt(z);
    // A zone has one polygon, so only polygon 0 holds points.
    return zone && polygon == 0 ? static_cast<int>(zone->points.size()) : 0;
}

std::array<double, 2> TrackerFilter::GetPolygonPoint(int z, int polygon, int point)
{
    std::lock_guard lock(m_mutex);
    const Zone* zone = ZoneAt(z);
    if (!zone || polygon != 0 || point < 0 || point >= static_cast<int>(zone->points.size()))
        return {};
    return zone->points[static_cast<size_t>(point)];
}

bool TrackerFilter::IsPolygonClosed(int z)
{
    std::lock_guard lock(m_mutex);
    const Zone* zone = ZoneAt(z);
    return zone && zone->closed;
}

// --- Hooks ---

void TrackerFilter::SetClockPresent(bool present)
{
    std::lock_guard lock(m_mutex);
    // The notices of a lost or found clock come from ProcessFrame, once frames have measured how
    // long it was away.
    m_clockPresent = present;
}

bool TrackerFilter::IsClockPresent()
{
    std::lock_guard lock(m_mutex);
    return m_clockPresent;
}

void TrackerFilter::SetRemoteRecordLine(bool high)
{
    std::lock_guard lock(m_mutex);
    // Only a change of level counts, so repeating the same level neither starts nor stops
    // anything.
    if (high == m_recordLine)
        return;
    // The level is stored before the mode and arming are looked at, so GetRemoteRecordLine shows
    // the line even when it is not acted on.
    m_recordLine = high;
    if (m_equipmentMode != 0)
        return;
    if (!m_armed) {
        Post(WM_REMOTE_IGNORED, high ? REMOTE_IGNORED_START : REMOTE_IGNORED_STOP);
        return;
    }
    // A falling line ends a running take even if it was started locally; a rising one during a
    // take does nothing.
    if (high && !m_recording)
        m_startResult = BeginFiles(true);
    else if (!high && m_recording)
        StopInternal();
}

void TrackerFilter::SetRemotePauseLine(bool high)
{
    std::lock_guard lock(m_mutex);
    if (high == m_pauseLine)
        return;
    m_pauseLine = high;
    if (m_equipmentMode != 0)
        return;
    if (!m_armed) {
        // Only the rise is reported as ignored; the release that follows would say nothing new.
        if (high)
            Post(WM_REMOTE_IGNORED, REMOTE_IGNORED_PAUSE);
        return;
    }
    if (m_recording)
        m_paused = high;
}

void TrackerFilter::SetFreeDiskBytes(int64_t bytes)
{
    std::lock_guard lock(m_mutex);
    // Stands in for the real disk from now on; TakeFiles takes what it writes off this figure, so
    // a test can run into the reserve.
    m_files.SetFreeBytes(bytes);
}

void TrackerFilter::SetDiskReserve(int64_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_files.SetReserve(bytes);
}

void TrackerFilter::DelayFrames(int n)
{
    std::lock_guard lock(m_mutex);
    // Adds to the take's count, which the next start sets back to 0; negative values count as
    // none.
    m_delayed += std::max(n, 0);
}

void TrackerFilter::DropFrames(int n)
{
    std::lock_guard lock(m_mutex);
    m_dropped += std::max(n, 0);
}

void TrackerFilter::SetFat32(bool fat32)
{
    std::lock_guard lock(m_mutex);
    m_files.SetFat32(fat32);
}

void TrackerFilter::SetFat32Limit(int64_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_files.SetFat32Limit(bytes);
}

void TrackerFilter::SetAreaTooLarge(bool tooLarge)
{
    std::lock_guard lock(m_mutex);
    // Joined with the measured state in ProcessFrame, so the notice comes with the next processed
    // frame.
    m_areaTooLargeHook = tooLarge;
}

void TrackerFilter::SetDateSource(DateSource source)
{
    std::lock_guard lock(m_mutex);
    m_dateSource = std::move(source);
}

}  // namespace platform
