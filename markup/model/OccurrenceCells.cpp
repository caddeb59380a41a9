/*
 * Produces the texts and sizes for a table of one marker's occurrences, with one row per
 * occurrence. Rows and columns count from 1: column 1 is the time, and the marker's type decides
 * whether end times or values follow. The column count also serves as the bound for the cell and
 * widest-text functions, so a new type must be handled in all of them together. A null marker is a
 * valid input and gives a single column holding a prompt. Nothing is stored here; each call reads
 * the marker afresh.
 */
#include "markup/model/OccurrenceCells.h"

#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Text beyond 63 characters is cut off by the buffer, so this suits short cell texts only.
std::string Printf(const char* format, auto... args)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

}  // namespace

std::string FormatScalarValue(int16_t v, int format)
{
    switch (format) {
    case VF_HEX:
        // The value is sign-extended to 32 bits first, so -1 shows as FFFFFFFF while 255 shows as
        // FF.
        return Printf("%X", static_cast<unsigned>(static_cast<uint32_t>(static_cast<int32_t>(v))));
    case VF_TRACKING_WORD: {
        // Taken as unsigned so that the shifts see the plain 16 bits. The word 0x8405 splits into
        // bit 15, bit 14, four bits and ten bits, and gives "1,0,1,5".
        const auto u = static_cast<uint16_t>(v);
        return Printf("%d,%d,%d,%d", (u >> 15) & 1, (u >> 14) & 1, (u >> 10) & 0xF, u & 0x3FF);
    }
    default:
        return Printf("%d", static_cast<int>(v));
    }
}

int OccurrenceColumnCount(const CMarker* marker)
{
    if (!marker)
        return 1;
    switch (marker->GetType()) {
    case MT_SCALAR:
    case MT_INTERVAL:
    case MT_LEVEL_INTERVAL:
    case MT_ZONE_INTERVAL:
        return 2;
    case MT_COORDINATES:
        return 3;
    default:
        return 1;
    }
}

std::string OccurrenceColumnHeader(const CMarker* marker, int col)
{
    if (!marker)
        return std::string();
    const int type = marker->GetType();
    if (IsIntervalMarkerType(type))
        return col == 1 ? "Start Time" : col == 2 ? "End Time" : "";
    switch (col) {
    case 1:
        return "Time";
    case 2:
        return type == MT_SCALAR ? "Value" : type == MT_COORDINATES ? "X" : "";
    case 3:
        return type == MT_COORDINATES ? "Y" : "";
    default:
        return std::string();
    }
}

// Default widths by column and type, not measured from the contents; OccurrenceWidestText supplies
// the text to measure.
int OccurrenceColumnWidth(const CMarker* marker, int col, int format)
{
    if (!marker || col == 1)
        return 65;
    const int type = marker->GetType();
    if (IsIntervalMarkerType(type))
        return 65;
    if (type == MT_SCALAR)
        return format == VF_TRACKING_WORD ? 65 : 40;
    return 40;
}

// For times, only the smallest and largest need formatting, because a negative minimum can be
// longer than the maximum: "-5.000000" is longer than "3.000000". For values the text depends on
// the format alone: "1,1,15,1023" for tracking words, "FFFF8000" in hex.
std::string OccurrenceWidestText(const CVidarraDoc& doc, const CMarker* marker, int col, int format)
{
    if (!marker || col < 1 || col > OccurrenceColumnCount(marker))
        return std::string();
    const int type = marker->GetType();
    const bool endColumn = col == 2 && IsIntervalMarkerType(type);
    if (col == 1 || endColumn) {
        const std::vector<int64_t>& times = endColumn ? marker->m_endTimes : marker->m_startTimes;
        if (times.empty())
            return std::string();
        const auto [least, most] = std::minmax_element(times.begin(), times.end());
        const std::string low = Printf("%f", doc.TicksToSeconds(*least));
        const std::string high = Printf("%f", doc.TicksToSeconds(*most));
        return low.size() > high.size() ? low : high;
    }
    // Values: the widest any 16-bit value takes in the format.
    return type == MT_SCALAR ? FormatScalarValue(format == VF_TRACKING_WORD ? -1 : INT16_MIN, format)
                             : std::string("-32768");
}

std::string OccurrenceCellText(const CVidarraDoc& doc, const CMarker* marker, int row, int col, int format)
{
    if (row < 1)
        return std::string();
    if (!marker) {
        // The prompt is spread over the first four rows of column 1, one word in each.
        static const char* const kPrompt[] = {"Please", "Select", "A", "Marker"};
        return col == 1 && row <= 4 ? kPrompt[row - 1] : "";
    }
    if (row > marker->GetOccurrenceCount() || col < 1 || col > OccurrenceColumnCount(marker))
        return std::string();
    const size_t k = static_cast<size_t>(row - 1);
    const int type = marker->GetType();
    if (col == 1)
        return Printf("%f", doc.TicksToSeconds(marker->m_startTimes[k]));
    // An occurrence without an end time shows an empty cell; missing values below are treated
    // alike.
    if (IsIntervalMarkerType(type))
        return k < marker->m_endTimes.size() ? Printf("%f", doc.TicksToSeconds(marker->m_endTimes[k])) : "";
    if (type == MT_SCALAR)
        return k < marker->m_values1.size() ? FormatScalarValue(marker->m_values1[k], format) : "";
    if (type == MT_COORDINATES) {
        const std::vector<int16_t>& values = col == 2 ? marker->m_values1 : marker->m_values2;
        return k < values.size() ? Printf("%d", static_cast<int>(values[k])) : "";
    }
    return std::string();
}

std::string OccurrenceRowHeader(int row, bool selected) { return Printf(selected ? ">%d" : "%d", row); }

// Widens by 10 for each further digit in the row count, up to 50 from 1000 rows on.
int OccurrenceRowHeaderWidth(int rows)
{
    if (rows <= 9)
        return 20;
    if (rows <= 99)
        return 30;
    if (rows <= 999)
        return 40;
    return 50;
}

std::string OccurrencePaneTitle(const CMarker* marker)
{
    if (!marker)
        return "Marker Occurrences";
    return "'" + marker->m_name + "' Marker Occurrences";
}
