#pragma once
// The zones block at the end of the settings file: the zone count, then for each zone its shape
// and attribute and either one line "x TAB y TAB half width TAB half height TAB angle" (circle,
// ellipse, rectangle) or a polygon count, a point count and one "x TAB y" line per point
// (freehand). Numbers are frame pixels in "%f" form, written and read in the C locale whatever
// the user's locale is.
//
// The block comes from a user file: reading stops at the end of the file or at a line that does
// not parse, caps the zone and point counts, and skips (and reports) a zone with numbers that are
// not finite, half sizes not above 0 or an attribute outside 0..3, keeping the rest.
#include "platform/tracker/TrackerFilter.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr int kMaxZonesInBlock = 1000;
inline constexpr int kMaxPointsInZone = 100000;

// Appends the block for the filter's zones (in its order) to text.
void WriteZonesBlock(std::string& text, platform::TrackerFilter& filter);

// The next line of the file; false at its end.
using ZonesLineSource = std::function<bool(std::string& line)>;

// Reads a block into the filter, whose arena the caller has just emptied and created again, so
// that the zones read take the indices 0, 1, 2 ... Every problem adds one text to problems.
// firstLine is the file's line number of the first line next gives (for the reports). Returns
// the number of zones registered.
int ReadZonesBlock(const ZonesLineSource& next, int firstLine, platform::TrackerFilter& filter,
                   std::vector<std::string>& problems);
