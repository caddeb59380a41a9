#pragma once
// The dialogs the occurrence and frame commands open, as a seam: the program installs the real
// dialogs, tests script the answers. Without them every dialog answers "cancelled".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CVidarraDoc;
class CMarker;

// What the occurrence dialog shows and hands back (times in seconds).
struct OccurrenceDlgData {
    double start = 0.0;
    double end = 0.0;
    int16_t value = 0;
    int16_t x = 0;
    int16_t y = 0;
};

enum ShiftMode : int { SHIFT_BY = 0, SHIFT_FIRST_TO_TIME = 1, SHIFT_FIRST_TO_MARKER = 2 };

struct ShiftChoice {
    std::string marker;
    std::string shiftToMarker;
    int mode = SHIFT_BY;
    double seconds = 0.0;  // "Shift by" seconds or the time of the first occurrence
    int occurrence = 1;  // occurrence of the Shift-To marker, counted from 1
};

// Snap modes: 0 previous, 1 next, 2 closest.
struct SnapToChoice {
    std::string marker;
    std::string target;
    int mode = 0;
    bool endsIndependently = false;
};

struct InterpMissingChoice {
    std::string marker;
    bool generateTimeMarker = false;
    bool linear = true;  // else sample-and-hold of the previous value
    bool useFrameTimes = false;
    bool assumePeriodicity = false;
    int64_t period = 0;  // ticks
    double tolerance = 0.0;  // fraction of the period
    std::vector<int> gaps;  // index of the occurrence before each gap
};

enum IntervalOperation : int { IOP_INVALIDATE_WAVEFORMS = 0, IOP_REMOVE_OCCURRENCES = 1 };

struct IntervalOpsChoice {
    std::string intervalMarker;  // empty: none chosen
    int operation = IOP_INVALIDATE_WAVEFORMS;
    bool negate = false;
    std::string targetMarker;  // for IOP_REMOVE_OCCURRENCES; empty: none chosen
};

class IOccurrenceDialogs {
public:
    virtual ~IOccurrenceDialogs() = default;

    enum Dialog : int {
        MarkerOcc,
        Shift,
        SnapTo,
        InterpMissing,
        IntervalOps,
        FindMarker,
        LoopingInterval,
        QuickRef,
    };
    // The dialogs this provider really shows: a command whose dialog is not offered stays
    // disabled rather than doing nothing.
    virtual bool Offers(Dialog /*dialog*/) const { return false; }
    // The occurrence dialog on marker, in add or edit mode; data holds the initial values
    // and receives the answer. False = cancelled.
    virtual bool MarkerOccDialog(CVidarraDoc& /*doc*/, CMarker& /*marker*/, bool /*edit*/,
                                 OccurrenceDlgData& /*data*/)
    {
        return false;
    }
    virtual std::optional<ShiftChoice> ShiftDialog(CVidarraDoc& /*doc*/, const std::string& /*marker*/)
    {
        return std::nullopt;
    }
    virtual std::optional<SnapToChoice> SnapToDialog(CVidarraDoc& /*doc*/, const std::string& /*marker*/,
                                                     const std::string& /*target*/)
    {
        return std::nullopt;
    }
    virtual std::optional<InterpMissingChoice> InterpMissingDialog(CVidarraDoc& /*doc*/,
                                                                   const std::string& /*marker*/)
    {
        return std::nullopt;
    }
    virtual std::optional<IntervalOpsChoice> IntervalOpsDialog(CVidarraDoc& /*doc*/) { return std::nullopt; }
    // The Find Marker dialog: shows the find-follows-selection flag and the find marker and
    // hands back the chosen ones. False = cancelled.
    virtual bool FindMarkerDialog(CVidarraDoc& /*doc*/, bool& /*followsSelection*/, int& /*findMarker*/)
    {
        return false;
    }
    // The looping-interval dialog (it sets the loop interval itself).
    virtual void LoopingIntervalDialog(CVidarraDoc& /*doc*/) { }
    // The quick reference of keys and mouse actions.
    virtual void QuickReference() { }
};

// Not owned; null restores the default (everything cancelled).
void SetOccurrenceDialogs(IOccurrenceDialogs* dialogs);
IOccurrenceDialogs& OccurrenceDialogs();
