/*
 * Reads a comma-separated tracking file into markers: one for the frames, up to three for
 * coordinates and one for motion. The first data line fixes the layout by its comma count, and
 * every later line is parsed by that layout. Good lines collect in markers that Load owns, while
 * damaged ones are reported and skipped. The document gets its data end and the markers only after
 * the reading loop is over, so a failed read adds nothing to it. The markers are then sorted where
 * needed, shifted by the latency correction and handed over.
 */
#include "markup/model/LoaderDVT.h"

#include "framework/base/ZentLog.h"
#include "markup/model/LineReader.h"
#include "markup/model/Marker.h"
#include "markup/model/TextFields.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"
#include "platform/Progress.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

int64_t CDataLoader::LengthOfOpenFile(int fd)
{
    struct stat st { };
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

void RegisterDvtLoader()
{
    RegisterLoaderFactory(DK_DVT, [](CVidarraDoc* doc) { return std::make_unique<CLoaderDVT>(doc); });
}

namespace dvt {

// The values are what follows the frame number and the time, so they are one fewer than the
// commas: "12,0.40,100,200" has 3 commas and 2 values, one x,y pair. Three values are a pair and a
// motion value. Counts of 2 and 6 commas are refused, since 1 or 5 values fit no layout Load
// knows.
int ValuesForCommas(int commas)
{
    switch (commas) {
    case 1:
        return 0;
    case 3:
        return 2;
    case 4:
        return 3;
    case 5:
        return 4;
    case 7:
        return 6;
    default:
        return -1;
    }
}

namespace {

// The same characters isspace takes in the C locale, but free of the program's locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void SkipBlanks(std::string_view s, size_t& i)
{
    while (i < s.size() && IsBlank(s[i]))
        ++i;
}

// A sign before the digits, as scanf takes it; from_chars takes only '-'.
template <typename T> bool ReadNumber(std::string_view s, size_t& i, T& out)
{
    SkipBlanks(s, i);
    size_t start = i;
    bool plus = false;
    if (start < s.size() && s[start] == '+') {
        plus = true;
        ++start;
        // Without this, from_chars would read "+-5" as -5, because the plus is already passed
        // over.
        if (start < s.size() && s[start] == '-')
            return false;
    }
    const char* first = s.data() + start;
    const char* last = s.data() + s.size();
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(first, last, out, std::chars_format::general);
    else
        r = std::from_chars(first, last, out);
    // A number too large for T comes back as an error, so it is refused rather than wrapped.
    if (r.ec != std::errc() || (plus && first < last && *first == '-'))
        return false;
    // i moves past the number only on success and then stands on the first character after it,
    // where ParseLine looks for the comma.
    i = static_cast<size_t>(r.ptr - s.data());
    return true;
}

}  // namespace

// Blanks may stand before a number but not before a comma. Whatever follows the last value wanted
// is ignored, so a line with more values than the layout still passes. When the result is false,
// out may be partly filled.
bool ParseLine(std::string_view line, int values, FrameRecord& out)
{
    size_t i = 0;
    if (!ReadNumber(line, i, out.frame))
        return false;
    if (i >= line.size() || line[i] != ',')
        return false;
    ++i;
    // from_chars also accepts "inf" and "nan", which no tick count can stand for.
    if (!ReadNumber(line, i, out.seconds) || !std::isfinite(out.seconds))
        return false;
    for (int k = 0; k < values; ++k) {
        if (i >= line.size() || line[i] != ',')
            return false;
        ++i;
        if (!ReadNumber(line, i, out.v[k]))
            return false;
    }
    return true;
}

}  // namespace dvt

namespace {

// Closes the descriptor on every way out of Load, exceptions included. A negative one, from a
// failed open, is left alone. Copying is barred because two owners would close the same number
// twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

bool IsBlankLine(const std::string& line)
{
    // An empty line counts as blank too, since all_of is true over nothing.
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Limits instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
int16_t ToValue(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

std::string FormatReadError(const std::string& line)
{
    // The first call only measures. The second may write size() + 1 bytes, as the string keeps
    // room for the closing zero.
    const int n = std::snprintf(nullptr, 0, dvtmsg::ReadError, line.c_str());
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::snprintf(out.data(), out.size() + 1, dvtmsg::ReadError, line.c_str());
    return out;
}

// A line too long for a box is shown by its start.
std::string Shown(const std::string& line, bool cut)
{
    constexpr size_t kShown = 100;
    return cut || line.size() > kShown ? line.substr(0, kShown) + "..." : line;
}

std::string LineReason(int64_t lineNumber, bool cut)
{
    return cut ? FormatText("line %lld is longer than %zu bytes", static_cast<long long>(lineNumber),
                            LineReader::kLongestLine)
               : FormatText("line %lld", static_cast<long long>(lineNumber));
}

// The file's layout cannot be read: the fixed text, the file and what is wrong with it.
void ReportCannotParse(const std::string& path, const std::string& reason)
{
    ZENT_LOG("Unable to parse %s: %s", path.c_str(), reason.c_str());
    platform::AppMessage(WithFileReason(dvtmsg::CannotParse, path, reason));
}

// A read that failed is no end of the file: the lines read so far are not the whole recording.
bool ReportedReadFailure(const LineReader& reader, const std::string& path)
{
    if (!reader.Failed())
        return false;
    const char* reason = std::strerror(reader.Error());
    ZENT_LOG("Reading %s failed: %s", path.c_str(), reason);
    platform::AppMessage(FormatText(dvtmsg::ReadFailed, path.c_str(), reason));
    return true;
}

}  // namespace

// True means that a layout was found and what could be read was kept, even if damaged lines were
// left out or reading stopped at zero bytes.
bool CLoaderDVT::Load(const std::string& path, bool loadEvents, bool loadData, bool /*checkFrequency*/)
{
    CVidarraDoc* doc = m_document;
    if (!doc)
        return false;
    try {
        // Only a regular file, opened without waiting: a FIFO nobody writes to would hold the
        // program, a device like /dev/zero never ends.
        int error = 0;
        FileDescriptor fd(platform::OpenRegularFileForReading(path, &error));
        if (fd.Get() < 0) {
            std::string reason = UnreadableReason(path);
            if (reason.empty())
                reason = SystemReason(error);
            platform::AppMessage(WithFileReason(dvtmsg::CannotOpen, path, reason));
            return false;
        }
        // Measured on the open descriptor, not the path, so it belongs to the file being read even
        // if the path is replaced meanwhile.
        m_fileLength = LengthOfOpenFile(fd.Get());
        platform::ProgressScope progress("Reading Data...");
        LineReader reader(fd.Get());

        std::string line;
        bool cut = false;
        int64_t lineNumber = 0;
        // Stays -1 until the first data line fixes the layout; the tests for values < 0 below mean
        // "no data line yet".
        int values = -1;
        std::unique_ptr<CMarker> frames, coord[3], motion;
        int badLines = 0;
        int64_t latest = -1;
        while (reader.Next(line, cut)) {
            ++lineNumber;
            // A UTF-8 byte order mark would hide a leading '/' or keep the frame number from
            // parsing.
            if (lineNumber == 1 && line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
                line.erase(0, 3);
            if (line.find('\0') != std::string::npos) {
                // Zero bytes are no text: what a crash leaves where a write never landed, or a
                // file that is not a tracking file. Reading on through them (gigabytes of a
                // sparse file) would find nothing.
                if (values < 0) {
                    ReportCannotParse(path, FormatText("line %lld holds zero bytes, not text",
                                                       static_cast<long long>(lineNumber)));
                    return false;
                }
                // With the layout known, the lines already read are kept: the break leads on to
                // the code that adds their markers.
                ZENT_LOG("%s holds zero bytes from line %lld on", path.c_str(),
                         static_cast<long long>(lineNumber));
                platform::AppMessage(WithFileReason(
                    FormatText(dvtmsg::ZeroBytes, static_cast<long long>(lineNumber)), path, std::string()));
                break;
            }
            // A cut line is not judged blank, because its rest has not been seen.
            if (!cut && IsBlankLine(line))
                continue;
            if (!line.empty() && line[0] == '/')
                continue;
            if (values < 0) {
                // Commas past the cut would be missed, and the count could pick a wrong layout.
                if (cut) {
                    ReportCannotParse(path, LineReason(lineNumber, true));
                    return false;
                }
                const int commas = static_cast<int>(std::count(line.begin(), line.end(), ','));
                values = dvt::ValuesForCommas(commas);
                if (values < 0) {
                    ReportCannotParse(path, FormatText("line %lld has %d commas, but a tracking line has "
                                                       "1, 3, 4, 5 or 7",
                                                       static_cast<long long>(lineNumber), commas));
                    return false;
                }
                // Four values give 2 positions and 3 event types (frames and two coordinates).
                // Three values give 1 position and also 3 types (frames, one coordinate and
                // motion).
                const int positions = values == 3 ? 1 : values / 2;
                m_eventTypes = 1 + positions + (values == 3 ? 1 : 0);
                // Without events the layout is all that is needed, so the first data line is
                // enough and the rest stays unread.
                if (!loadEvents) {
                    if (loadData)
                        doc->SetDataEnd(-1);
                    return true;
                }
                frames = std::make_unique<CMarker>("Frame Marker", MT_FRAME);
                for (int k = 0; k < positions; ++k)
                    coord[k] =
                        std::make_unique<CMarker>("DVT Coord " + std::to_string(k + 1), MT_COORDINATES);
                if (values == 3)
                    motion = std::make_unique<CMarker>("DVT Motion", MT_SCALAR);
            }
            dvt::FrameRecord r;
            int64_t t = 0;
            bool ok = !cut && dvt::ParseLine(line, values, r);
            if (ok) {
                t = doc->SecondsToTicks(r.seconds);
                // A time no timestamp can hold is damage, as in the other data files.
                ok = t >= -kMaxTimestampTicks && t <= kMaxTimestampTicks;
            }
            if (!ok) {
                // One box for the first bad line; a damaged or wrongly chosen file would
                // otherwise ask for thousands of clicks.
                if (badLines++ == 0)
                    platform::AppMessage(
                        WithFileReason(FormatReadError(Shown(line, cut)), path, LineReason(lineNumber, cut)));
                else
                    ZENT_LOG("Read error in .DVT file %s, line %lld \"%s\"", path.c_str(),
                             static_cast<long long>(lineNumber), Shown(line, cut).c_str());
                continue;
            }
            latest = std::max(latest, t);
            frames->m_startTimes.push_back(t);
            // Position k takes values 2k and 2k + 1, so the second one (k = 1) reads v[2] and
            // v[3].
            for (int k = 0; k < 3; ++k) {
                if (!coord[k])
                    continue;
                const int32_t x = r.v[2 * k];
                const int32_t y = r.v[2 * k + 1];
                // A pair 0,0 stands for no position: the frame keeps its time but this marker gets
                // no occurrence, so it may hold fewer than the frame marker.
                if (x == 0 && y == 0)
                    continue;
                coord[k]->m_startTimes.push_back(t);
                coord[k]->m_values1.push_back(ToValue(x));
                coord[k]->m_values2.push_back(ToValue(y));
            }
            // Motion is dropped with its position, which keeps the motion and first coordinate
            // markers on the same times.
            if (motion && !(r.v[0] == 0 && r.v[1] == 0)) {
                motion->m_startTimes.push_back(t);
                motion->m_values1.push_back(ToValue(r.v[2]));
            }
            progress.Set(reader.Done(), m_fileLength);
        }
        // Tested before anything is put into the document, so the markers built so far are simply
        // freed.
        if (ReportedReadFailure(reader, path))
            return false;
        if (badLines > 1)
            ZENT_LOG("%d damaged lines were left out of %s", badLines, path.c_str());
        if (values < 0) {
            // No data line at all: no layout to read.
            ReportCannotParse(path, m_fileLength == 0 ? "the file is empty" : "the file holds no data line");
            return false;
        }
        // An import only raises the data end: a shorter file must not cut the project's.
        doc->SetDataEnd(loadData ? latest : std::max(doc->GetDataEnd(), latest));

        double offset = 0.0;
        const CVidarraApp* app = GetVidarraApp();
        if (app && app->m_doLatencyCorrection) {
            // A correction time of 0.05 gives an offset of -0.05. An offset of 0 skips the shift
            // below.
            offset = -app->m_latencyCorrectionTime;
            ZENT_LOG(dvtmsg::Correcting, offset);
        }
        // The order in which the markers are added to the document. Slots the layout does not use
        // are null and passed over.
        std::unique_ptr<CMarker>* order[] = {&frames, &coord[0], &coord[1], &coord[2], &motion};
        for (std::unique_ptr<CMarker>* m : order) {
            if (!*m)
                continue;
            // Times were pushed in line order, and a file's lines may run backwards. Sorting
            // m_startTimes alone would part the times from their values, so the marker sorts its
            // occurrences itself.
            if (!std::is_sorted((*m)->m_startTimes.begin(), (*m)->m_startTimes.end()))
                (*m)->SortOccurrences();
            if (offset != 0.0)
                doc->ShiftMarkerTimes(m->get(), offset);
            doc->AppendMarker(std::move(*m));
        }
        return true;
    } catch (...) {
        // Reached when, for example, memory runs out. The descriptor and the markers still held
        // here are released by their owners, but markers already appended stay in the document.
        platform::AppMessage("Reading the data file failed.");
        return false;
    }
}
