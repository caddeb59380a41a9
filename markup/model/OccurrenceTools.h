#pragma once
// What the interval and occurrence tool dialogs compute themselves: the periodicity statistics
// of Interpolate Missing and the loop choice of the looping-interval dialog.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CMarker;
class CVidarraDoc;

struct PeriodicityStats {
    bool computed = false;  // false: fewer than 3 occurrences (the lines say so)
    std::vector<std::string> statsLines;
    std::vector<std::string> gapLines;  // the 21 "bin : count" lines
    std::vector<int> gaps;  // index of the occurrence before each gap
    int64_t average = 0;  // ticks
    int64_t nonGapAverage = 0;  // ticks
    std::array<int, 21> bins {};
};

// The tolerance is a fraction of the average difference.
PeriodicityStats ComputePeriodicity(const CVidarraDoc& doc, const CMarker& marker, double tolerance);

enum LoopMode : int { LOOP_ENTIRE_FILE = 0, LOOP_INTERVAL_MARKER = 1, LOOP_ARBITRARY = 2 };
enum LoopOccurrenceChoice : int { LOOP_NEAREST = 0, LOOP_SELECTED = 1 };

// The mode the looping dialog opens in.
int InitialLoopMode(const CVidarraDoc& doc);

struct LoopChoice {
    int mode = LOOP_ENTIRE_FILE;
    std::string marker;  // mode 1
    int occurrenceChoice = LOOP_NEAREST;
    int selectedOccurrence = -1;  // mode 1 with LOOP_SELECTED; -1 none
    double start = 0.0;  // mode 2, seconds
    double end = 0.0;
};

// Sets the loop marker and interval; currentTicks is the time "Nearest Occurrence" looks at.
void ApplyLoopChoice(CVidarraDoc& doc, const LoopChoice& choice, int64_t currentTicks);
