/*
 * Fills markers with generated occurrences: times copied from another marker or spaced at a fixed
 * rate, and intervals derived from one or two markers or read from a text list. Intervals are
 * first collected in a vector, by BuildIntervals or by the list reader, and only
 * ApplyGeneratedIntervals puts them into a marker. Seconds become ticks through the document,
 * whose data end is moved out when periodic times or intervals lie beyond it. The list reader
 * gives either a complete list or a failure with its place and no intervals.
 */
#include "markup/model/OccurrenceGeneration.h"

#include "markup/model/LineReader.h"
#include "markup/model/Marker.h"
#include "markup/model/TextFields.h"
#include "markup/model/TimestampSearch.h"
#include "markup/model/UndoStore.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraDoc.h"

#include "framework/base/ZentLog.h"
#include "platform/MessageSink.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <limits>
#include <new>
#include <unistd.h>

namespace {

void ShowMarkersPane()
{
    if (IMarkupFrame* frame = GetMarkupFrame())
        frame->EnsureActivePane();
}

// s + d without overflow: offsets come from what the user typed.
int64_t AddTicks(int64_t s, int64_t d)
{
    int64_t r = 0;
    // A sum can overflow only when both operands have the same sign, so the sign of d tells which
    // limit to return: the maximum plus 10 stays the maximum.
    if (__builtin_add_overflow(s, d, &r))
        return d > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

void GrowDataEnd(CVidarraDoc& doc, int64_t last)
{
    // The data end only ever grows. With an end of 1000 and last = 1200 it becomes 1201; at the
    // largest tick the extra one is left out, as it would overflow.
    if (last > doc.GetDataEnd())
        doc.SetDataEnd(last < std::numeric_limits<int64_t>::max() ? last + 1 : last);
}

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// The next token from pos, as the C token reader finds it; pos ends after the token.
std::string_view NextToken(std::string_view line, size_t& pos)
{
    // A run of separators counts as one, so "12.5,,30" gives "12.5" and "30". An empty result
    // means that the line holds no further token, and pos is then its end.
    while (pos < line.size() && IsSeparator(line[pos]))
        ++pos;
    const size_t begin = pos;
    while (pos < line.size() && !IsSeparator(line[pos]))
        ++pos;
    return line.substr(begin, pos - begin);
}

// The leading number of a token; text after it is ignored.
bool ReadLeadingNumber(std::string_view token, double& value)
{
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // from_chars accepts a minus sign but no plus, so a leading plus is skipped by hand. "+12.5s"
    // reads as 12.5, while a token that starts with a letter such as "s12" fails.
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // from_chars takes "inf" and "nan", which no interval list means.
    return ec == std::errc() && end != first && std::isfinite(value);
}

}  // namespace

AutoGenMarkerChoice AutoGenMarkerDefaults(const CVidarraDoc& doc)
{
    AutoGenMarkerChoice c;
    c.firstTime = 0.0;
    c.rate = doc.m_videoInfo.framesPerSecond > 0.0 ? doc.m_videoInfo.framesPerSecond : 30.0;
    if (doc.m_videoInfo.frameCount > 0) {
        c.count = static_cast<uint32_t>(doc.m_videoInfo.frameCount);
    } else {
        // Without a frame count the number comes from the recording's length: 10.01 seconds at a
        // rate of 30 give 300.3, cut to 300. The limits come before the cast because converting a
        // double outside the range of uint32_t is undefined.
        const double n = std::trunc(doc.TicksToSeconds(doc.GetDataEnd()) * c.rate);
        c.count = n <= 0.0 ? 0u : n >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(n);
    }
    // Copying from a marker is proposed only when the document has one to copy.
    c.sourceMode = doc.GetMarkerCount() > 0 ? AGS_FROM_MARKER : AGS_PERIODIC;
    return c;
}

bool FillGeneratedOccurrences(CVidarraDoc& doc, CMarker& target, const AutoGenMarkerChoice& choice)
{
    if (choice.sourceMode == AGS_FROM_MARKER) {
        // The start times are appended to those the target already has. The target itself is
        // refused as source, since a vector cannot insert a range of its own elements. A missing
        // source adds nothing and still counts as success.
        const CMarker* source = doc.GetMarker(choice.sourceIndex);
        if (source && source != &target)
            target.m_startTimes.insert(target.m_startTimes.end(), source->m_startTimes.begin(),
                                       source->m_startTimes.end());
        ShowMarkersPane();
        return true;
    }
    // Reserving up front lets a huge count fail before the first time is added, so the target
    // keeps its old contents on false.
    try {
        target.m_startTimes.reserve(target.m_startTimes.size() + choice.count);
    } catch (const std::bad_alloc&) {
        ZENT_LOG("Cannot hold %u generated occurrences", choice.count);
        return false;
    }
    // The time runs in seconds and is converted anew for each occurrence, so rounding to ticks
    // does not add up. A first time of 1.0 and a rate of 4 give 1.0, 1.25, 1.5 and so on.
    double t = choice.firstTime;
    const double period = 1.0 / choice.rate;
    int64_t largest = 0;
    for (uint32_t i = 0; i < choice.count; ++i) {
        const int64_t tick = doc.SecondsToTicks(t);
        target.m_startTimes.push_back(tick);
        largest = std::max(largest, tick);
        t += period;
    }
    GrowDataEnd(doc, largest);
    ShowMarkersPane();
    return true;
}

std::vector<CTimestampInterval> BuildIntervals(const CVidarraDoc& doc, const AutoGenIntervalsChoice& choice)
{
    std::vector<CTimestampInterval> out;
    // Intervals from a file are already in ticks and are passed on as they are, without the
    // offsets.
    if (choice.spanMode == ISM_FROM_FILE)
        return choice.intervals;
    const CMarker* m1 = choice.marker1;
    if (!m1)
        return out;
    const int64_t startOffset = doc.SecondsToTicks(choice.startOffset);
    const int64_t endOffset = doc.SecondsToTicks(choice.endOffset);
    const CMarker* m2 = choice.marker2;
    const int n2 = m2 ? m2->GetOccurrenceCount() : 0;
    // Looks up the partner of s among the second marker's start times; false when there is no such
    // marker, it is empty or the search runs past its end. Occurrences of the first marker without
    // a partner produce no interval.
    auto nextOf2 = [&](int64_t s, int64_t& e) {
        if (n2 == 0)
            return false;
        const int j = FindTimestampIndex(m2->m_startTimes.data(), n2, s, 0);
        if (j >= n2)
            return false;
        e = m2->m_startTimes[static_cast<size_t>(j)];
        return true;
    };
    for (const int64_t s : m1->m_startTimes) {
        int64_t e = 0;
        switch (choice.spanMode) {
        case ISM_BETWEEN:
            if (nextOf2(s, e) && e > s)
                out.push_back({s, e});
            break;
        case ISM_AROUND: {
            // Offsets may be negative: -2 and 3 seconds around an occurrence at 10 seconds give 8
            // to 13. An end that does not lie after the start yields nothing.
            const int64_t a = AddTicks(s, startOffset), b = AddTicks(s, endOffset);
            if (b > a)
                out.push_back({a, b});
            break;
        }
        case ISM_BETWEEN_OFFSETS:
            if (nextOf2(s, e)) {
                // The order is tested after the offsets are applied, so they can turn a pair into
                // an empty span, which is dropped, or open one from two equal times.
                const int64_t a = AddTicks(s, startOffset), b = AddTicks(e, endOffset);
                if (b > a)
                    out.push_back({a, b});
            }
            break;
        default:
            break;
        }
    }
    return out;
}

int ApplyGeneratedIntervals(CVidarraDoc& doc, CMarker& target, const AutoGenIntervalsChoice& choice)
{
    doc.SaveUndoStep(UK_ADD_OCCURRENCE, &target);
    // The whole list is built before the target changes, because the target may also be one of the
    // markers it is derived from, and inserting would disturb the loop over its times.
    const std::vector<CTimestampInterval> intervals = BuildIntervals(doc, choice);
    int64_t latest = std::numeric_limits<int64_t>::min();
    for (const CTimestampInterval& iv : intervals) {
        target.InsertInterval(iv.m_start, iv.m_end);
        // Both ends are compared, since a list from a file may give an interval whose first number
        // is the larger.
        latest = std::max({latest, iv.m_start, iv.m_end});
    }
    target.SortOccurrences();
    // Intervals past the data end would lie beyond playback and the loop end.
    if (!intervals.empty())
        GrowDataEnd(doc, latest);
    ShowMarkersPane();
    return static_cast<int>(intervals.size());
}

std::string IntervalFileResult::Message() const
{
    char text[512];
    switch (status) {
    case IntervalFileStatus::Ok:
        return {};
    case IntervalFileStatus::CannotOpen:
        return WithFileReason("Cannot open file. Please enter a different filename and try again, or Cancel.",
                              std::string(), fileReason);
    case IntervalFileStatus::MissingNumber:
        // The buffer is large enough because Fail has already shortened lineText to 80 characters
        // and the dots.
        std::snprintf(text, sizeof text, "Error parsing interval file at line %d, position %d : %s", line,
                      position, lineText.c_str());
        return text;
    case IntervalFileStatus::NotANumber:
        std::snprintf(text, sizeof text, "Error parsing interval file at line %d : %s", line,
                      lineText.c_str());
        return text;
    case IntervalFileStatus::NoIntervals:
        return "No intervals defined in the file. Please select a new interval file, or Cancel.";
    }
    return {};
}

namespace {

// Reads an interval list line by line: each line one interval, the first line that is not one
// ends the reading.
class IntervalLines {
public:
    explicit IntervalLines(const CVidarraDoc& doc) : m_doc(doc) { }

    // False (with the result's failure set) when the line is no interval line.
    bool Take(std::string_view line, bool cut = false)
    {
        ++m_lineNumber;
        // A UTF-8 byte order mark can only stand at the start of the text; left in place it would
        // make the first number unreadable. Positions are counted without it.
        if (m_lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        // Lines are split at the newline alone, so files with CRLF endings leave a carriage return
        // here.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t pos = 0;
        const std::string_view first = NextToken(line, pos);
        // A blank line fails as well. For a line "12.5" the second token is missing with pos at 4,
        // which is reported as position 5.
        if (first.empty())
            return Fail(IntervalFileStatus::MissingNumber, line, pos, cut);
        const std::string_view second = NextToken(line, pos);
        if (second.empty())
            return Fail(IntervalFileStatus::MissingNumber, line, pos, cut);
        double a = 0.0, b = 0.0;
        if (!ReadLeadingNumber(first, a) || !ReadLeadingNumber(second, b))
            return Fail(IntervalFileStatus::NotANumber, line, pos, cut);
        // The numbers are kept in the order given, and further tokens on the line are ignored.
        m_result.intervals.push_back({m_doc.SecondsToTicks(a), m_doc.SecondsToTicks(b)});
        return true;
    }

    IntervalFileResult Finish()
    {
        // Only a reading without failure can become NoIntervals; a parse error keeps its own
        // status. The result is moved out, so Finish is to be called once.
        if (m_result.status == IntervalFileStatus::Ok && m_result.intervals.empty())
            m_result.status = IntervalFileStatus::NoIntervals;
        return std::move(m_result);
    }

private:
    bool Fail(IntervalFileStatus status, std::string_view line, size_t pos, bool cut)
    {
        // A line of some other kind of file may be long and binary: the message shows its start.
        constexpr size_t kShown = 80;
        m_result.status = status;
        m_result.line = m_lineNumber;
        m_result.position = static_cast<int>(pos) + 1;
        m_result.lineText.assign(line.substr(0, kShown));
        if (cut || line.size() > kShown)
            m_result.lineText += "...";
        // Intervals from earlier lines are discarded, so a faulty list is never used in part.
        m_result.intervals.clear();
        return false;
    }

    const CVidarraDoc& m_doc;
    IntervalFileResult m_result;
    int m_lineNumber = 0;
};

}  // namespace

IntervalFileResult ParseIntervalText(const CVidarraDoc& doc, std::string_view text)
{
    IntervalLines lines(doc);
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos)
            eol = text.size();
        const std::string_view line = text.substr(at, eol - at);
        // Steps past the newline. A newline at the very end of the text therefore starts no
        // further, empty line.
        at = eol + 1;
        if (!lines.Take(line))
            break;
    }
    return lines.Finish();
}

// Unlike ParseIntervalText, this also shows the user the message for any failure, so callers need
// only look at the status.
IntervalFileResult ReadIntervalFile(const CVidarraDoc& doc, const std::string& path)
{
    IntervalFileResult r;
    std::error_code ec;
    // Line by line: a file picked by mistake (the recording's video) is refused at its first
    // line, never read whole.
    const int fd = std::filesystem::is_regular_file(path, ec) ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        r.status = IntervalFileStatus::CannotOpen;
        const std::string reason = UnreadableReason(path);
        // If no reason can be found for the path although opening failed, a general input/output
        // error is named instead.
        r.fileReason = path + ": " + (reason.empty() ? SystemReason(EIO) : reason);
    } else {
        LineReader reader(fd);
        IntervalLines lines(doc);
        std::string line;
        bool cut = false;
        while (reader.Next(line, cut) && lines.Take(line, cut)) { }
        r = lines.Finish();
        // A read error outweighs whatever was parsed, as the lines read so far may be just the
        // beginning of the list.
        if (reader.Failed())
            r = IntervalFileResult {.status = IntervalFileStatus::CannotOpen,
                                    .fileReason = path + ": the file could not be read to its end."};
        ::close(fd);
    }
    if (r.status != IntervalFileStatus::Ok) {
        platform::AppMessage(r.Message());
        r.intervals.clear();
    }
    return r;
}
