#pragma once
// Filling a new marker's occurrences: copies of another marker's times, evenly spaced times,
// and intervals from one or two markers or from an interval list file. The dialogs gather the
// choices; everything here runs without widgets.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CMarker;
class CVidarraDoc;

struct CTimestampInterval {
    int64_t m_start = 0;
    int64_t m_end = 0;
    bool operator==(const CTimestampInterval&) const = default;
};

enum AutoGenSource : int { AGS_FROM_MARKER = 0, AGS_PERIODIC = 1 };

// What "Generate Marker Occurrences" shows and hands back.
struct AutoGenMarkerChoice {
    double firstTime = 0.0;  // seconds
    double rate = 30.0;  // occurrences per second
    uint32_t count = 0;
    int sourceMode = AGS_PERIODIC;
    int sourceIndex = -1;  // document marker index, -1 none
};

inline constexpr double kMinGenerationRate = 1e-7;
inline constexpr double kMaxGenerationRate = 99999999999.0;

// The dialog's proposals for the document: the video's rate and frame count, else 30 per
// second over the data.
AutoGenMarkerChoice AutoGenMarkerDefaults(const CVidarraDoc& doc);

// Appends the chosen times to target's start times; a periodic run past the data end moves it
// to the last tick plus one. False when the times could not be held (nothing is appended).
bool FillGeneratedOccurrences(CVidarraDoc& doc, CMarker& target, const AutoGenMarkerChoice& choice);

enum IntervalSpanMode : int {
    ISM_BETWEEN = 0,
    ISM_AROUND = 1,
    ISM_BETWEEN_OFFSETS = 2,
    ISM_FROM_FILE = 3,
};

struct AutoGenIntervalsChoice {
    int spanMode = ISM_BETWEEN;
    double startOffset = 0.0;  // seconds
    double endOffset = 0.0;
    const CMarker* marker1 = nullptr;
    const CMarker* marker2 = nullptr;
    std::vector<CTimestampInterval> intervals;  // read from the file (span mode 3)
};

// The intervals a span mode gives, before they are inserted.
std::vector<CTimestampInterval> BuildIntervals(const CVidarraDoc& doc, const AutoGenIntervalsChoice& choice);

// One undo step for target, the intervals inserted and sorted, and the data end moved past the
// latest end. Returns how many intervals were inserted.
int ApplyGeneratedIntervals(CVidarraDoc& doc, CMarker& target, const AutoGenIntervalsChoice& choice);

// Reading an interval list: one "start end" pair of seconds a line.
enum class IntervalFileStatus { Ok, CannotOpen, MissingNumber, NotANumber, NoIntervals };

struct IntervalFileResult {
    IntervalFileStatus status = IntervalFileStatus::Ok;
    int line = 0;  // 1-based line of the error
    int position = 0;  // 1-based column after the last character examined
    std::string lineText;
    std::string fileReason;  // CannotOpen: "<path>: <why>"
    std::vector<CTimestampInterval> intervals;
    // The message shown for a failure (empty for Ok).
    std::string Message() const;
};

[[nodiscard]] IntervalFileResult ParseIntervalText(const CVidarraDoc& doc, std::string_view text);
// Reads the file; a failure is shown through the message sink and gives an empty list.
[[nodiscard]] IntervalFileResult ReadIntervalFile(const CVidarraDoc& doc, const std::string& path);
