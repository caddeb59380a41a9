#pragma once
// Level Interval markers over a Scalar marker: the level condition, interval generation, the
// value range a drawing shows, and the checks of typed names and levels.

#include <cstdint>
#include <string>

class CMarker;
class CVidarraDoc;

enum LevelSense : int { LS_ABOVE = 1, LS_BELOW = 2 };
enum LevelOperator : int { LO_NONE = 1, LO_AND = 2, LO_OR = 3 };

// Whether value v meets the marker's level definition (a value equal to a level is below it).
bool LevelConditionHolds(const CMarker& levels, int16_t v);

// Replaces the marker's occurrences by the intervals during which the scalar marker's values
// meet its condition; one still open at the last sample ends at that sample.
int GenerateLevelIntervals(CVidarraDoc& doc, CMarker& levels, const CMarker& scalar);

// The scalar marker's value range and the vertical scale for a drawing height.
struct LevelScale {
    int minimum = 32766;
    int maximum = -32766;
    double vertical = 1.0;
    bool empty = true;  // no values: nothing to draw
};
LevelScale ComputeLevelScale(const CMarker* scalar, int height);

// A level read back from a drawing, limited to the range a level may be typed in.
inline constexpr int kLevelLimit = 32767;
int16_t ClampLevel(double v);

// The level to centre on: the middle of the scalar marker's range.
int16_t CenteredLevel(const LevelScale& scale);

enum class NameEdit { Keep, Rename, Refuse };
// A typed marker name: trimmed; blank keeps the old name; another marker's name is refused
// (after the message that says so).
NameEdit CheckMarkerRename(const CVidarraDoc& doc, const CMarker& marker, const std::string& typed,
                           std::string& name);
