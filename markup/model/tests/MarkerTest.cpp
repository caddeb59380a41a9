/*
 * Checks CMarker on its own, without a document: its defaults, its ordered inserts, removal,
 * search, sorting, copying and the packed level settings. A marker keeps its occurrences in
 * parallel arrays, where index n of the start times belongs to index n of the end times or values.
 * Most of the tests therefore compare the arrays side by side after a change, also when they begin
 * unsorted or with unequal lengths.
 */
#include "markup/model/Marker.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

TEST(Marker, DefaultsAndLetters)
{
    // The position in the string is the type number, so type 3 gives 'I'; type 0 is no real type
    // and gives '?'.
    const char* letters = "?TFISCLZ";
    for (int type = 0; type <= 7; ++type) {
        CMarker m("M", type);
        EXPECT_EQ(std::string(m.GetTypeLetter()), std::string(1, letters[type]));
        EXPECT_EQ(IsIntervalMarkerType(type), type == 3 || type == 6 || type == 7);
        EXPECT_EQ(m.m_levelDefinition.size(), type == MT_LEVEL_INTERVAL ? 2u : 0u);
    }
    CMarker m("Walk", MT_TIME);
    EXPECT_EQ(m.m_startEventId, -1);
    EXPECT_EQ(m.m_endEventId, -1);
    EXPECT_TRUE(m.m_exportStarts);
    EXPECT_TRUE(m.m_exportEnds);
    // In the 0x00BBGGRR layout 255 is 0x0000FF, pure red.
    EXPECT_EQ(m.m_color, 255u);
    EXPECT_FALSE(m.m_show);
    EXPECT_EQ(m.m_sound, 1);
    EXPECT_EQ(m.m_key, 0);
}

TEST(Marker, TimeInsertKeepsOrderAndRefusesDuplicates)
{
    CMarker m("T", MT_TIME);
    // The result is the position at which the time ends up, so 10 also gives 0 because it goes in
    // front of 30. Earlier positions are not stable across inserts.
    EXPECT_EQ(m.InsertTime(30, true), 0);
    EXPECT_EQ(m.InsertTime(10, true), 0);
    EXPECT_EQ(m.InsertTime(50, true), 2);
    EXPECT_EQ(m.InsertTime(20, true), 1);
    EXPECT_EQ(m.InsertTime(30, true), 2);  // duplicate: existing index, nothing inserted
    EXPECT_EQ(m.m_startTimes, (std::vector<int64_t> {10, 20, 30, 50}));
    EXPECT_TRUE(m.m_endTimes.empty());
}

TEST(Marker, IntervalInsertPairsEndsAndUpdatesDuplicates)
{
    CMarker m("I", MT_INTERVAL);
    m.InsertInterval(100, 200);
    // The ends are put in order before the start is looked up, so this is stored as 50 to 90 and
    // lands in front of 100. Ordering by the raw first argument would file it under 90.
    EXPECT_EQ(m.InsertInterval(90, 50), 0);  // swapped
    EXPECT_EQ(m.InsertInterval(100, 300), 1);  // same start: end replaced
    m.InsertInterval(150, 160);
    EXPECT_EQ(m.m_startTimes, (std::vector<int64_t> {50, 100, 150}));
    EXPECT_EQ(m.m_endTimes, (std::vector<int64_t> {90, 300, 160}));
}

TEST(Marker, ScalarAndCoordinateInsertUpdateValuesOnDuplicates)
{
    CMarker s("S", MT_SCALAR);
    s.InsertScalar(10, 1);
    s.InsertScalar(5, 2);
    // The time 10 moved to index 1 when 5 was inserted. The repeated insert finds it there,
    // overwrites its value 1 with 7 and adds no second occurrence.
    EXPECT_EQ(s.InsertScalar(10, 7), 1);
    EXPECT_EQ(s.m_startTimes, (std::vector<int64_t> {5, 10}));
    EXPECT_EQ(s.m_values1, (std::vector<int16_t> {2, 7}));

    CMarker c("C", MT_COORDINATES);
    c.InsertCoordinates(20, 1, 2);
    c.InsertCoordinates(10, 3, 4);
    EXPECT_EQ(c.InsertCoordinates(20, 9, 8), 1);
    EXPECT_EQ(c.m_values1, (std::vector<int16_t> {3, 9}));
    EXPECT_EQ(c.m_values2, (std::vector<int16_t> {4, 8}));
}

TEST(Marker, RemoveTouchesOnlyArraysLongEnough)
{
    CMarker s("S", MT_SCALAR);
    s.m_startTimes = {1, 2, 3};
    s.m_values1 = {7};
    // Index 2 exists in the start times but not in the one-element value array, which must stay as
    // it is. Removing index 0 afterwards hits both arrays. Indices outside the start times, such
    // as -1 and 10, are ignored.
    s.RemoveOccurrence(2);
    EXPECT_EQ(s.m_startTimes, (std::vector<int64_t> {1, 2}));
    EXPECT_EQ(s.m_values1, (std::vector<int16_t> {7}));
    s.RemoveOccurrence(0);
    EXPECT_EQ(s.m_startTimes, (std::vector<int64_t> {2}));
    EXPECT_TRUE(s.m_values1.empty());
    s.RemoveOccurrence(-1);
    s.RemoveOccurrence(10);
    EXPECT_EQ(s.GetOccurrenceCount(), 1);
    s.RemoveAllOccurrences();
    EXPECT_EQ(s.GetOccurrenceCount(), 0);
}

// Occurrences with a start or end beyond the limit (either sign) go with all their values;
// columns shorter or longer than the start times keep their own length rule.
TEST(Marker, OccurrencesBeyondTheLimitAreRemovedWithTheirValues)
{
    CMarker i("I", MT_INTERVAL);
    i.m_startTimes = {1, 2, 3, 4};
    i.m_endTimes = {5, kMaxTimestampTicks + 1, 7, 8};
    i.m_startTimes[3] = -kMaxTimestampTicks - 1;
    // Row 1 goes because of its end and row 3 because of its negative start; either one is enough
    // to remove the whole pair.
    EXPECT_EQ(i.RemoveOccurrencesBeyond(kMaxTimestampTicks), 2);
    EXPECT_EQ(i.m_startTimes, (std::vector<int64_t> {1, 3}));
    EXPECT_EQ(i.m_endTimes, (std::vector<int64_t> {5, 7}));

    CMarker c("C", MT_COORDINATES);
    c.m_startTimes = {-kMaxTimestampTicks, 20, INT64_MAX, kMaxTimestampTicks};
    c.m_values1 = {1, 2, 3};  // damaged: one short
    c.m_values2 = {1, 2, 3, 4, 5};  // damaged: one past the occurrences
    // Times exactly at the limit, positive or negative, stay, so only index 2 is removed. The
    // short column loses its last value, 3. The long column loses the 3 at index 2 and keeps its
    // surplus 5 at the end.
    EXPECT_EQ(c.RemoveOccurrencesBeyond(kMaxTimestampTicks), 1);
    EXPECT_EQ(c.m_startTimes, (std::vector<int64_t> {-kMaxTimestampTicks, 20, kMaxTimestampTicks}));
    EXPECT_EQ(c.m_values1, (std::vector<int16_t> {1, 2}));
    EXPECT_EQ(c.m_values2, (std::vector<int16_t> {1, 2, 4, 5}));
    EXPECT_EQ(c.RemoveOccurrencesBeyond(kMaxTimestampTicks), 0);
}

TEST(Marker, FindOccurrenceByTime)
{
    CMarker m("T", MT_TIME);
    EXPECT_EQ(m.FindOccurrenceByTime(5), -1);
    m.m_startTimes = {10, 20, 30};
    // Only an exact hit counts: 15 lies between two times and gives -1, not the nearest index.
    const std::pair<int64_t, int> cases[] = {{10, 0}, {20, 1}, {30, 2}, {15, -1}, {5, -1}, {35, -1}};
    for (const auto& [t, expected] : cases)
        EXPECT_EQ(m.FindOccurrenceByTime(t), expected) << t;
}

TEST(Marker, SortKeepsCompanionsTogether)
{
    CMarker c("C", MT_COORDINATES);
    c.m_startTimes = {30, 10, 20};
    c.m_values1 = {3, 1, 2};
    c.m_values2 = {-3, -1, -2};
    EXPECT_TRUE(c.SortOccurrences());
    EXPECT_EQ(c.m_startTimes, (std::vector<int64_t> {10, 20, 30}));
    EXPECT_EQ(c.m_values1, (std::vector<int16_t> {1, 2, 3}));
    EXPECT_EQ(c.m_values2, (std::vector<int16_t> {-1, -2, -3}));
    // The result tells whether anything was changed, so sorting an ordered marker a second time
    // gives false.
    EXPECT_FALSE(c.SortOccurrences());

    CMarker i("I", MT_ZONE_INTERVAL);
    i.m_startTimes = {50, 10};
    i.m_endTimes = {60, 5};  // second one reversed
    // The reversed pair 10 to 5 is first turned into 5 to 10 and then sorted by its new start,
    // ahead of 50.
    EXPECT_TRUE(i.SortOccurrences());
    EXPECT_EQ(i.m_startTimes, (std::vector<int64_t> {5, 50}));
    EXPECT_EQ(i.m_endTimes, (std::vector<int64_t> {10, 60}));
}

TEST(Marker, RandomInsertsStayOrderedAndPaired)
{
    std::mt19937 rng(7);
    CMarker m("I", MT_INTERVAL);
    // Serves as the reference: a map is ordered by key and keeps the last end written for each
    // start, which is the rule for repeated intervals. With 2000 inserts over 500 possible starts,
    // repeats are certain. The end is 0 to 49 above the start, so empty intervals occur but no
    // swapped ones.
    std::map<int64_t, int64_t> expected;
    for (int k = 0; k < 2000; ++k) {
        const int64_t s = rng() % 500;
        const int64_t e = s + static_cast<int64_t>(rng() % 50);
        m.InsertInterval(s, e);
        expected[s] = e;
    }
    ASSERT_EQ(m.m_startTimes.size(), expected.size());
    ASSERT_EQ(m.m_endTimes.size(), expected.size());
    size_t j = 0;
    for (const auto& [s, e] : expected) {
        EXPECT_EQ(m.m_startTimes[j], s);
        EXPECT_EQ(m.m_endTimes[j], e);
        ++j;
    }
}

TEST(Marker, CopyIsNamedAndCopiesEverything)
{
    CMarker src("Walk", MT_LEVEL_INTERVAL);
    src.m_comment = "c";
    src.m_startTimes = {1, 2};
    src.m_endTimes = {3, 4};
    src.m_key = 'W';
    src.SetLevel1(-5);
    // Key and times are taken over unchanged. Giving the copy a key and event ids of its own is
    // the work of CVidarraDoc::CopyMarker.
    auto copy = CMarker::CreateCopyOf(src);
    EXPECT_EQ(copy->m_name, "Copy of Walk");
    EXPECT_EQ(copy->GetType(), MT_LEVEL_INTERVAL);
    EXPECT_EQ(copy->m_comment, "c");
    EXPECT_EQ(copy->m_endTimes, src.m_endTimes);
    EXPECT_EQ(copy->m_key, 'W');
    EXPECT_EQ(copy->GetLevel1(), -5);

    CMarker frames("Frame Marker", MT_FRAME);
    // The optional second argument replaces the type of the source.
    EXPECT_EQ(CMarker::CreateCopyOf(frames, MT_TIME)->GetType(), MT_TIME);
}

TEST(Marker, LevelAccessorsPackTheTwoPoints)
{
    CMarker m("L", MT_LEVEL_INTERVAL);
    EXPECT_EQ(m.GetLevel1(), 0);
    EXPECT_EQ(m.GetLevel2(), 0);
    EXPECT_EQ(m.GetLevel1Sense(), 1);
    EXPECT_EQ(m.GetLevel2Sense(), 1);
    EXPECT_EQ(m.GetLevelOperator(), 1);
    // The y of the second point holds two settings: the operator in the high byte and the sense of
    // level 2 in the low byte. With both at 1 this is 0x0101; operator 3 and sense 2 give 0x0302.
    // Each setter must leave the other byte alone.
    EXPECT_EQ(m.m_levelDefinition[1].y, 0x0101);

    m.SetLevel1(-300);
    m.SetLevel2(1234);
    m.SetLevel2Sense(2);
    EXPECT_EQ(m.GetLevelOperator(), 1);  // operator byte kept
    m.SetLevelOperator(3);
    EXPECT_EQ(m.GetLevel2Sense(), 2);  // sense byte kept
    EXPECT_EQ(m.GetLevel1(), -300);
    EXPECT_EQ(m.GetLevel2(), 1234);
    EXPECT_EQ(m.m_levelDefinition[1].y, 0x0302);
}

TEST(Marker, LevelAccessorsAreSafeWithoutPoints)
{
    // A Level Interval marker read without its level records has no points.
    CMarker m("L", MT_LEVEL_INTERVAL);
    m.m_levelDefinition.clear();
    EXPECT_EQ(m.GetLevel1(), 0);
    EXPECT_EQ(m.GetLevelOperator(), 1);
    // Reading falls back to the defaults without points, but writing needs a place to store the
    // value. The first setter therefore creates both points, with the other settings at their
    // defaults.
    m.SetLevel2(9);
    ASSERT_EQ(m.m_levelDefinition.size(), 2u);
    EXPECT_EQ(m.GetLevel2(), 9);
    EXPECT_EQ(m.GetLevel1Sense(), 1);
}
