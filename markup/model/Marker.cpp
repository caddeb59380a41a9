/*
 * Keeps a marker's occurrences as parallel columns, where row i of the start times pairs with row
 * i of the end times or values. Inserts and lookups go through LowerBound, which relies on
 * ascending start times, so rows stored in another order need SortOccurrences first. Removal takes
 * the same row out of each column that reaches it, which preserves the pairing. The level
 * accessors work apart from the occurrences: they pack two levels, two senses and an operator into
 * the first two points of the level definition.
 */
#include "markup/model/Marker.h"

#include "framework/base/ZentLog.h"
#include "markup/model/TimestampSearch.h"

#include <algorithm>
#include <utility>

bool IsIntervalMarkerType(int type)
{
    return type == MT_INTERVAL || type == MT_LEVEL_INTERVAL || type == MT_ZONE_INTERVAL;
}

CMarker::CMarker(const std::string& name, int type) : m_name(name), m_type(type)
{
    // Other types start with an empty definition; the level getters then fall back to the defaults
    // without storing them.
    if (type == MT_LEVEL_INTERVAL)
        m_levelDefinition = DefaultLevelDefinition();
}

std::unique_ptr<CMarker> CMarker::CreateCopyOf(const CMarker& source, int newType)
{
    // The member-wise copy takes all columns along, so a new type changes how the rows are read,
    // not what is stored.
    auto copy = std::make_unique<CMarker>(source);
    copy->m_name = "Copy of " + source.m_name;
    if (newType >= 0)
        copy->m_type = newType;
    return copy;
}

const char* CMarker::GetTypeLetter() const
{
    // Indexed by the MarkerType value, so the order must follow the enum. The type is a plain int
    // and may lie outside 0 to 7, hence the range check before the lookup.
    static const char* const letters[] = {"?", "T", "F", "I", "S", "C", "L", "Z"};
    if (m_type < 0 || m_type > 7)
        return "?";
    return letters[m_type];
}

int CMarker::LowerBound(int64_t t) const
{
    // Callers use the result as the insert position and take a result equal to the count as
    // "append".
    return FindTimestampIndex(m_startTimes.data(), GetOccurrenceCount(), t, 0);
}

// Returns the row of t whether it was added or already there, so the result alone does not tell a
// duplicate. Appending at the end logs nothing even with report set. Only the start column is
// touched.
int CMarker::InsertTime(int64_t t, bool report)
{
    const int c = LowerBound(t);
    const int n = GetOccurrenceCount();
    if (c == n) {
        m_startTimes.push_back(t);
    } else if (m_startTimes[c] != t) {
        m_startTimes.insert(m_startTimes.begin() + c, t);
        if (report)
            ZENT_LOG("Occurrence inserted for Marker '%s'", m_name.c_str());
    } else if (report) {
        ZENT_LOG("Duplicate timestamp Occurrence not inserted for Marker '%s'", m_name.c_str());
    }
    return c;
}

int CMarker::InsertInterval(int64_t start, int64_t end)
{
    // Ordered before the search, because the smaller time is the row's key: (90, 40) is stored as
    // start 40, end 90.
    if (end < start)
        std::swap(start, end);
    const int c = LowerBound(start);
    const int n = GetOccurrenceCount();
    // Keep end times paired with start times even if a loader left them short.
    if (m_endTimes.size() < m_startTimes.size())
        m_endTimes.resize(m_startTimes.size(), 0);
    // One start time holds one interval: a second insert with the same start replaces the end and
    // leaves the count unchanged.
    if (c < n && m_startTimes[c] == start) {
        m_endTimes[c] = end;
        ZENT_LOG("Duplicate timestamp Occurrence updated for Marker '%s'", m_name.c_str());
    } else {
        m_startTimes.insert(m_startTimes.begin() + c, start);
        m_endTimes.insert(m_endTimes.begin() + c, end);
        ZENT_LOG("Occurrence inserted for Marker '%s'", m_name.c_str());
    }
    return c;
}

int CMarker::InsertScalar(int64_t t, int16_t value)
{
    const int c = LowerBound(t);
    const int n = GetOccurrenceCount();
    // Pads missing values with 0 first; otherwise begin() + c could point past the end of a
    // shorter column.
    if (m_values1.size() < m_startTimes.size())
        m_values1.resize(m_startTimes.size(), 0);
    if (c < n && m_startTimes[c] == t) {
        m_values1[c] = value;
        ZENT_LOG("Duplicate timestamp Occurrence updated for Marker '%s'", m_name.c_str());
    } else {
        m_startTimes.insert(m_startTimes.begin() + c, t);
        m_values1.insert(m_values1.begin() + c, value);
        // n is the count before the insert, so a value appended at the end is not logged.
        if (c < n)
            ZENT_LOG("Occurrence inserted for Marker '%s'", m_name.c_str());
    }
    return c;
}

int CMarker::InsertCoordinates(int64_t t, int16_t x, int16_t y)
{
    const int c = LowerBound(t);
    const int n = GetOccurrenceCount();
    if (m_values1.size() < m_startTimes.size())
        m_values1.resize(m_startTimes.size(), 0);
    if (m_values2.size() < m_startTimes.size())
        m_values2.resize(m_startTimes.size(), 0);
    if (c < n && m_startTimes[c] == t) {
        m_values1[c] = x;
        m_values2[c] = y;
        ZENT_LOG("Duplicate timestamp Occurrence updated for Marker '%s'", m_name.c_str());
    } else {
        m_startTimes.insert(m_startTimes.begin() + c, t);
        m_values1.insert(m_values1.begin() + c, x);
        m_values2.insert(m_values2.begin() + c, y);
        ZENT_LOG("Occurrence inserted for Marker '%s'", m_name.c_str());
    }
    return c;
}

void CMarker::RemoveOccurrence(int i)
{
    if (i < 0)
        return;
    // Each column is checked against its own length, since a column the type does not use may be
    // empty or shorter. An index past the end removes nothing.
    const size_t k = static_cast<size_t>(i);
    if (m_startTimes.size() > k)
        m_startTimes.erase(m_startTimes.begin() + i);
    if (m_endTimes.size() > k)
        m_endTimes.erase(m_endTimes.begin() + i);
    if (m_values1.size() > k)
        m_values1.erase(m_values1.begin() + i);
    if (m_values2.size() > k)
        m_values2.erase(m_values2.begin() + i);
}

void CMarker::RemoveAllOccurrences()
{
    m_startTimes.clear();
    m_endTimes.clear();
    m_values1.clear();
    m_values2.clear();
}

int CMarker::RemoveOccurrencesBeyond(int64_t limit)
{
    // The limit itself is still accepted: with limit 100, both 100 and -100 stay while 101 and
    // -101 go.
    const auto beyond = [limit](int64_t t) { return t > limit || t < -limit; };
    const size_t n = m_startTimes.size();
    std::vector<bool> drop(n, false);
    int removed = 0;
    for (size_t i = 0; i < n; ++i) {
        if (beyond(m_startTimes[i]) || (i < m_endTimes.size() && beyond(m_endTimes[i]))) {
            drop[i] = true;
            ++removed;
        }
    }
    if (removed == 0)
        return 0;
    // Every column loses the same rows; entries past the start times belong to no occurrence.
    const auto filter = [&](auto& column) {
        // Compacts in place; out never passes i, so no unread entry is overwritten. The test uses
        // n, taken beforehand, because the first call already shortens m_startTimes. With drop
        // {no, yes, no}, the column {5, 200, 8} becomes {5, 8}.
        size_t out = 0;
        for (size_t i = 0; i < column.size(); ++i)
            if (i >= n || !drop[i])
                column[out++] = column[i];
        column.resize(out);
    };
    filter(m_startTimes);
    filter(m_endTimes);
    filter(m_values1);
    filter(m_values2);
    return removed;
}

int CMarker::FindOccurrenceByTime(int64_t t) const
{
    const int n = GetOccurrenceCount();
    // Answers times outside the stored range, and an empty marker, without a search.
    if (n == 0 || t < m_startTimes.front() || t > m_startTimes.back())
        return -1;
    const int c = LowerBound(t);
    return (c < n && m_startTimes[c] == t) ? c : -1;
}

namespace {

template <class T> void Reorder(std::vector<T>& values, const std::vector<std::pair<int64_t, int>>& order)
{
    if (values.size() != order.size())
        return;  // a companion array of another length is not paired; leave it
    // Reads from a copy because writing in place would overwrite entries still needed. Each pair's
    // second is the old row: starts {30, 10, 20} give old rows 1, 2, 0, so ends {35, 15, 25}
    // become {15, 25, 35}.
    std::vector<T> copy(values);
    for (size_t j = 0; j < order.size(); ++j)
        values[j] = copy[static_cast<size_t>(order[j].second)];
}

}  // namespace

bool CMarker::SortOccurrences()
{
    ZENT_LOG("Re-ordering timestamps for Marker '%s'", m_name.c_str());
    const size_t n = m_startTimes.size();
    // Must come before the pairs are built, since a swap changes the start time that serves as the
    // sort key.
    if (IsIntervalMarkerType(m_type)) {
        for (size_t i = 0; i < n && i < m_endTimes.size(); ++i)
            if (m_startTimes[i] > m_endTimes[i])
                std::swap(m_startTimes[i], m_endTimes[i]);
    }
    std::vector<std::pair<int64_t, int>> pairs(n);
    for (size_t i = 0; i < n; ++i)
        pairs[i] = {m_startTimes[i], static_cast<int>(i)};
    // Pairs compare by time, then by old row, so equal times keep their order and do not count as
    // a change. Duplicates are kept, not merged.
    std::sort(pairs.begin(), pairs.end());
    bool changed = false;
    for (size_t j = 0; j < n; ++j) {
        m_startTimes[j] = pairs[j].first;
        if (pairs[j].second != static_cast<int>(j))
            changed = true;
    }
    if (!changed)
        return false;
    // Only the columns that the type uses follow the new order; Time and Frame markers have just
    // their start times.
    switch (m_type) {
    case MT_INTERVAL:
    case MT_LEVEL_INTERVAL:
    case MT_ZONE_INTERVAL:
        Reorder(m_endTimes, pairs);
        break;
    case MT_SCALAR:
        Reorder(m_values1, pairs);
        break;
    case MT_COORDINATES:
        Reorder(m_values2, pairs);
        Reorder(m_values1, pairs);
        break;
    default:
        break;
    }
    return true;
}

std::vector<LevelPoint> CMarker::DefaultLevelDefinition()
{
    // In the second point's y the low byte is the sense and the next byte the operator, so 0x0101
    // means 1 for both.
    return {LevelPoint {0, 1}, LevelPoint {0, 0x0101}};
}

void CMarker::EnsureLevelPoints()
{
    // Replaces the whole definition, so a lone point is discarded rather than completed.
    if (m_levelDefinition.size() < 2)
        m_levelDefinition = DefaultLevelDefinition();
}

namespace {
const std::vector<LevelPoint>& LevelsOrDefault(const std::vector<LevelPoint>& points)
{
    // Static, so the returned reference stays valid after the call and const getters need not
    // modify the marker.
    static const std::vector<LevelPoint> defaults = CMarker::DefaultLevelDefinition();
    return points.size() >= 2 ? points : defaults;
}
}  // namespace

int16_t CMarker::GetLevel1() const
{
    return static_cast<int16_t>(LevelsOrDefault(m_levelDefinition)[0].x & 0xFFFF);
}

void CMarker::SetLevel1(int16_t level)
{
    EnsureLevelPoints();
    // The level occupies the low 16 bits of x and the upper half is preserved. Going through
    // uint16_t keeps a negative level from sign-extending into it: -2 is stored as 0xFFFE, and
    // GetLevel1 casts that back to -2.
    m_levelDefinition[0].x =
        static_cast<int32_t>((m_levelDefinition[0].x & ~0xFFFF) | (static_cast<uint16_t>(level)));
}

int16_t CMarker::GetLevel2() const
{
    return static_cast<int16_t>(LevelsOrDefault(m_levelDefinition)[1].x & 0xFFFF);
}

void CMarker::SetLevel2(int16_t level)
{
    EnsureLevelPoints();
    m_levelDefinition[1].x =
        static_cast<int32_t>((m_levelDefinition[1].x & ~0xFFFF) | (static_cast<uint16_t>(level)));
}

// The first point's y is the sense as a whole; only the second point shares its y with the
// operator.
int CMarker::GetLevel1Sense() const { return LevelsOrDefault(m_levelDefinition)[0].y; }

void CMarker::SetLevel1Sense(int sense)
{
    EnsureLevelPoints();
    m_levelDefinition[0].y = sense;
}

int CMarker::GetLevel2Sense() const { return LevelsOrDefault(m_levelDefinition)[1].y & 0xFF; }

void CMarker::SetLevel2Sense(int sense)
{
    EnsureLevelPoints();
    // Replaces the low byte only, so the operator survives: sense 3 turns 0x0101 into 0x0103.
    // Higher bits of the argument are cut off.
    m_levelDefinition[1].y = (m_levelDefinition[1].y & ~0xFF) | (sense & 0xFF);
}

int CMarker::GetLevelOperator() const { return (LevelsOrDefault(m_levelDefinition)[1].y >> 8) & 0xFF; }

void CMarker::SetLevelOperator(int op)
{
    EnsureLevelPoints();
    // Replaces bits 8 to 15 only, leaving the sense below: operator 2 turns 0x0101 into 0x0201.
    m_levelDefinition[1].y = (m_levelDefinition[1].y & ~0xFF00) | ((op & 0xFF) << 8);
}
