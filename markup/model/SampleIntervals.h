#pragma once
// Intervals during which a condition on a marker's samples holds: one starts at the first
// sample where it holds and ends at the first sample where it no longer does.

#include <cstdint>
#include <functional>

class CMarker;
class CVidarraDoc;

// Where an interval still open after the last sample ends.
enum class OpenIntervalEnd { DataEnd, LastSample };

// Removes target's occurrences (with their own undo step) and inserts the intervals during
// which holds(i) is true over the occurrences i of samples. Returns how many were made.
int GenerateSampleIntervals(CVidarraDoc& doc, CMarker& target, const CMarker& samples,
                            const std::function<bool(int)>& holds, OpenIntervalEnd openEnd);
