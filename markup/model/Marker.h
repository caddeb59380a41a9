#pragma once
// A named marker with its occurrences, kept column by column in time order.

#include "platform/ColorRef.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using platform::COLORREF;

enum MarkerType : int32_t {
    MT_NONE = 0,
    MT_TIME = 1,
    MT_FRAME = 2,
    MT_INTERVAL = 3,
    MT_SCALAR = 4,
    MT_COORDINATES = 5,
    MT_LEVEL_INTERVAL = 6,
    MT_ZONE_INTERVAL = 7,
};

// Types 3, 6 and 7 carry end times.
bool IsIntervalMarkerType(int type);

// Largest time, in ticks, that a 40-bit timestamp holds. A time read from a file beyond it (either
// sign) is damage; within it, a time plus one tick or the difference of two times never overflows.
inline constexpr int64_t kMaxTimestampTicks = (int64_t {1} << 40) - 1;

struct LevelPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const LevelPoint&) const = default;
};

class CMarker {
public:
    CMarker(const std::string& name, int type);

    // "Copy of <name>" with every other field and the occurrences copied; newType >= 0
    // gives the copy that type instead (a copy of the Frame marker is a Time marker).
    static std::unique_ptr<CMarker> CreateCopyOf(const CMarker& source, int newType = -1);

    const char* GetTypeLetter() const;
    int GetType() const { return m_type; }

    int InsertTime(int64_t t, bool report);
    int InsertInterval(int64_t start, int64_t end);
    int InsertScalar(int64_t t, int16_t value);
    int InsertCoordinates(int64_t t, int16_t x, int16_t y);
    void RemoveOccurrence(int i);
    void RemoveAllOccurrences();
    // Removes the occurrences whose start or end time lies beyond limit ticks either side of
    // zero, with their values; returns how many.
    int RemoveOccurrencesBeyond(int64_t limit);
    int FindOccurrenceByTime(int64_t t) const;
    bool SortOccurrences();

    int GetOccurrenceCount() const { return static_cast<int>(m_startTimes.size()); }

    // Level definition of a Level Interval marker. Safe on any marker: a marker
    // with fewer than two points reads as the default definition, and a setter
    // first gives it the default points.
    int16_t GetLevel1() const;
    void SetLevel1(int16_t level);
    int16_t GetLevel2() const;
    void SetLevel2(int16_t level);
    int GetLevel1Sense() const;
    void SetLevel1Sense(int sense);
    int GetLevel2Sense() const;
    void SetLevel2Sense(int sense);
    int GetLevelOperator() const;
    void SetLevelOperator(int op);
    // The default level definition: levels 0 and 0, sense 1 for both, operator 1.
    static std::vector<LevelPoint> DefaultLevelDefinition();

    std::string m_name;
    std::string m_comment;
    int32_t m_startEventId = -1;
    int32_t m_endEventId = -1;
    bool m_exportStarts = true;
    bool m_exportEnds = true;
    int32_t m_key = 0;  // Windows virtual-key number; 0 none
    COLORREF m_color = 255;
    bool m_show = false;
    int32_t m_sound = 1;
    std::vector<LevelPoint> m_levelDefinition;
    std::vector<int64_t> m_startTimes;
    std::vector<int64_t> m_endTimes;
    std::vector<int16_t> m_values1;
    std::vector<int16_t> m_values2;

private:
    friend class CUndoStore;  // restores a removed marker with its stored type
    void EnsureLevelPoints();
    int LowerBound(int64_t t) const;

    int32_t m_type;
};
