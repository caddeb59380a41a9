/*
 * Writes the filter's zones as lines of text and reads such lines back, registering each accepted
 * zone with the filter. Both directions hold a CNumericLocale for their whole run, so the decimal
 * point does not depend on the user. Reading goes through BlockReader, which counts lines and,
 * once a line is missing or does not parse, refuses further reads. ReadZonesBlock tells two
 * failures apart: a zone with bad values is skipped after its lines are used up, while a broken
 * line ends the block and keeps the zones registered so far.
 */
#include "capture/model/ZonesBlock.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <locale.h>

namespace {

// Switches this thread to the C numeric locale while it lives, so "%f" means a point.
class CNumericLocale {
public:
    // If newlocale fails, m_locale is null and the object changes nothing, leaving the thread's
    // locale in force.
    CNumericLocale() : m_locale(newlocale(LC_NUMERIC_MASK, "C", nullptr))
    {
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~CNumericLocale()
    {
        if (m_locale) {
            // The thread must leave the locale before it is freed.
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    // A copy would free the same locale twice.
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = LC_GLOBAL_LOCALE;
};

void AppendF(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendF(std::string& text, const char* format, ...)
{
    // "%f" of a large double runs to hundreds of digits: measure first.
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and args stays fresh for the
    // real one.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        const size_t at = text.size();
        // One extra byte makes room for the terminating zero, which the second resize cuts off
        // again. For "12\n", n is 3: the text grows by 4, then shrinks to 3 more than before.
        text.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data() + at, static_cast<size_t>(n) + 1, format, args);
        text.resize(at + static_cast<size_t>(n));
    }
    va_end(args);
}

// A decimal integer after optional blanks, as "%d" reads it; false when there is none.
bool ParseInt(const std::string& line, long& value)
{
    const char* begin = line.c_str();
    char* end = nullptr;
    // Text after the number is ignored, so "12abc" gives 12. A number too large for long comes
    // back as the nearest limit, which the range checks of the caller then handle.
    const long v = std::strtol(begin, &end, 10);
    if (end == begin)
        return false;
    value = v;
    return true;
}

int ClampToInt(long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

// Hands out the block line by line. The first failed read adds one problem and sets m_ended; later
// reads return false without adding another.
class BlockReader {
public:
    // Starts one line early because Line counts up after each line it gets. The source and the
    // problem list are held by reference and must outlive the reader.
    BlockReader(const ZonesLineSource& next, int firstLine, std::vector<std::string>& problems)
        : m_next(next),
          m_lineNumber(firstLine - 1),
          m_problems(problems)
    {
    }

    bool Ended() const { return m_ended; }

    // The next line as an integer; false (and reading ends) at the end or a line without one.
    bool Int(const char* what, long& value)
    {
        std::string line;
        if (!Line(line, what))
            return false;
        if (!ParseInt(line, value))
            return Fail(what);
        return true;
    }

    // The next line as n numbers separated by single characters ("%f%c%f..."); false (and
    // reading ends) when it does not hold them.
    bool Numbers(const char* what, double* values, int n)
    {
        std::string line;
        if (!Line(line, what))
            return false;
        char sep[4];
        int got = 0;
        // Only 5 and 2 are supported: any other n is read as a pair.
        if (n == 5) {
            got = std::sscanf(line.c_str(), "%lf%c%lf%c%lf%c%lf%c%lf", &values[0], &sep[0], &values[1],
                              &sep[1], &values[2], &sep[2], &values[3], &sep[3], &values[4]);
        } else {
            got = std::sscanf(line.c_str(), "%lf%c%lf", &values[0], &sep[0], &values[1]);
        }
        // sscanf counts the separators too, so five numbers give 9 and two give 3. Text after the
        // last number is ignored.
        if (got != 2 * n - 1)
            return Fail(what);
        return true;
    }

    void Report(const std::string& text) { m_problems.push_back(text); }
    int LineNumber() const { return m_lineNumber; }

private:
    bool Line(std::string& line, const char* what)
    {
        if (m_ended)
            return false;
        if (!m_next(line)) {
            m_ended = true;
            // The counter still stands at the last line read, so the missing one is one further.
            Report("The zones end early: line " + std::to_string(m_lineNumber + 1) + " (" + what +
                   ") is missing.");
            return false;
        }
        ++m_lineNumber;
        return true;
    }

    // Returns false so that a caller can report and give up in one statement.
    bool Fail(const char* what)
    {
        m_ended = true;
        Report("Line " + std::to_string(m_lineNumber) + " is not a valid " + what +
               "; the zones from there on are not read.");
        return false;
    }

    const ZonesLineSource& m_next;
    int m_lineNumber;
    std::vector<std::string>& m_problems;
    bool m_ended = false;
};

// Needed besides the parsing, because "%lf" also accepts "nan" and "inf".
bool AllFinite(const double* v, int n)
{
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i]))
            return false;
    }
    return true;
}

// g holds x, y, half width, half height and angle, in the order of the line. The caller has
// checked the values and passes only circle, ellipse or rectangle, so default means rectangle.
void Register(platform::TrackerFilter& filter, int shape, int attribute, const double* g)
{
    int z = -1;
    switch (shape) {
    case platform::ZONE_CIRCLE:
        z = filter.AddCircleZone(g[0], g[1], g[2], g[3], g[4], attribute);
        break;
    case platform::ZONE_ELLIPSE:
        z = filter.AddEllipseZone(g[0], g[1], g[2], g[3], g[4], attribute);
        break;
    default:
        z = filter.AddRectangleZone(g[0], g[1], g[2], g[3], g[4], attribute);
        break;
    }
    filter.UpdateZone(z);
    filter.ZonesChanged();
}

// The points must be in before the polygon is closed, and the zone is updated after that. The
// angle is 0 because the block stores none for a freehand zone.
void RegisterFreehand(platform::TrackerFilter& filter, int attribute,
                      const std::vector<std::array<double, 2>>& pts)
{
    const int z = filter.AddFreehandZone(0.0, attribute);
    for (const auto& p : pts)
        filter.AddZonePoint(z, p[0], p[1]);
    filter.ClosePolygon(z);
    filter.UpdateZone(z);
    filter.ZonesChanged();
}

}  // namespace

void WriteZonesBlock(std::string& text, platform::TrackerFilter& filter)
{
    CNumericLocale cLocale;
    const int count = filter.GetZoneCount();
    AppendF(text, "%d\n", count);
    for (int i = 0; i < count; ++i) {
        const int shape = filter.GetZoneShape(i);
        AppendF(text, "%d\n", shape);
        AppendF(text, "%d\n", filter.GetZoneAttribute(i));
        std::array<double, 2> size {};
        switch (shape) {
        case platform::ZONE_CIRCLE:
            size = filter.GetCircleSize(i);
            break;
        case platform::ZONE_ELLIPSE:
            size = filter.GetEllipseSize(i);
            break;
        case platform::ZONE_RECTANGLE:
            size = filter.GetRectangleSize(i);
            break;
        case platform::ZONE_FREEHAND: {
            const int n = filter.GetPolygonPointCount(i, 0);
            // One polygon per zone is written, taken from polygon 0, which matches what the reader
            // uses.
            AppendF(text, "%d\n", 1);
            AppendF(text, "%d\n", n);
            for (int k = 0; k < n; ++k) {
                const std::array<double, 2> p = filter.GetPolygonPoint(i, 0, k);
                // 9 is the tab character, passed to "%c". "%f" keeps six decimals, so 0.1234567
                // comes back as 0.123457.
                AppendF(text, "%f%c%f\n", p[0], 9, p[1]);
            }
            continue;
        }
        default:
            // An unknown shape gets no geometry line. The reader expects none either, so the next
            // zone still starts at its shape.
            continue;
        }
        const std::array<double, 2> pos = filter.GetZonePosition(i);
        AppendF(text, "%f%c%f%c%f%c%f%c%f\n", pos[0], 9, pos[1], 9, size[0], 9, size[1], 9,
                filter.GetZoneAngle(i));
    }
}

int ReadZonesBlock(const ZonesLineSource& next, int firstLine, platform::TrackerFilter& filter,
                   std::vector<std::string>& problems)
{
    CNumericLocale cLocale;
    BlockReader in(next, firstLine, problems);
    long count = 0;
    // A count below 1 returns 0 without a report of its own; an unreadable one has been reported
    // by the reader.
    if (!in.Int("zone count", count) || count < 1)
        return 0;
    if (count > kMaxZonesInBlock) {
        in.Report("The zone count " + std::to_string(count) + " is above " +
                  std::to_string(kMaxZonesInBlock) + "; only the first " + std::to_string(kMaxZonesInBlock) +
                  " zones are read.");
        count = kMaxZonesInBlock;
    }
    int registered = 0;
    for (long i = 0; i < count; ++i) {
        // Counts places in the file from 1, skipped zones included, so it can differ from the
        // filter's index: if zone 2 is skipped, zone 3 gets index 1.
        const std::string zoneName = "Zone " + std::to_string(i + 1);
        long shape = 0, attribute = 0;
        if (!in.Int("zone shape", shape) || !in.Int("zone attribute", attribute))
            break;
        const bool attributeOk = attribute >= 0 && attribute <= 3;
        if (shape >= platform::ZONE_CIRCLE && shape <= platform::ZONE_RECTANGLE) {
            double g[5];
            // The geometry is read before the attribute is judged, so that a skipped zone leaves
            // the reader at the next zone's shape.
            if (!in.Numbers("zone geometry", g, 5))
                break;
            if (!AllFinite(g, 5) || !(g[2] > 0) || !(g[3] > 0) || !attributeOk) {
                in.Report(zoneName + " (line " + std::to_string(in.LineNumber()) +
                          ") is skipped: its numbers are not finite, a half size is not above 0 or its "
                          "attribute is not 0 to 3.");
                continue;
            }
            Register(filter, static_cast<int>(shape), static_cast<int>(attribute), g);
            ++registered;
        } else if (shape == platform::ZONE_FREEHAND) {
            long polygons = 0;
            if (!in.Int("polygon count", polygons))
                break;
            if (polygons < 1) {
                in.Report(zoneName + " is skipped: it has no polygon.");
                continue;
            }
            std::vector<std::array<double, 2>> points;
            bool finite = true;
            bool stop = false;
            // The polygon count has no cap, but each round needs a line of its own, so the loop
            // ends with the file at the latest. stop carries a failure out of the nested loops,
            // where break leaves only one.
            for (long p = 0; p < polygons && !stop; ++p) {
                long n = 0;
                if (!in.Int("point count", n)) {
                    stop = true;
                    break;
                }
                // The limit holds for each polygon, not for their sum. Going over it ends the
                // whole block, not just this zone.
                if (n > kMaxPointsInZone) {
                    in.Report("Line " + std::to_string(in.LineNumber()) + ": the point count " +
                              std::to_string(n) + " is above " + std::to_string(kMaxPointsInZone) +
                              "; the zones from there on are not read.");
                    stop = true;
                    break;
                }
                for (long k = 0; k < n; ++k) {
                    double xy[2];
                    if (!in.Numbers("point", xy, 2)) {
                        stop = true;
                        break;
                    }
                    // Covers the passed-over polygons too: a point that is not finite in the
                    // second one still gets the zone skipped.
                    finite = finite && AllFinite(xy, 2);
                    // Only the first polygon is the zone; further ones are passed over.
                    if (p == 0)
                        points.push_back({xy[0], xy[1]});
                }
            }
            // A zone cut off in the middle is not registered, even if its first polygon was
            // complete.
            if (stop)
                break;
            if (polygons > 1)
                in.Report(zoneName + " has " + std::to_string(polygons) +
                          " polygons; only the first is used.");
            if (points.empty() || !finite || !attributeOk) {
                in.Report(zoneName +
                          " is skipped: it has no point, a point that is not finite or an attribute "
                          "that is not 0 to 3.");
                continue;
            }
            RegisterFreehand(filter, static_cast<int>(attribute), points);
            ++registered;
        } else {
            // The lines after an unknown shape are not skipped: the next one is read as the shape
            // of the next zone.
            in.Report(zoneName + " is skipped: its shape " + std::to_string(ClampToInt(shape)) +
                      " is not 0 to 3.");
        }
    }
    return registered;
}
