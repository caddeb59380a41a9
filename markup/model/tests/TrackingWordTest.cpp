/*
 * Checks how tracking words are decoded into a mode with coordinates, and how a stream of timed
 * words is split into groups. Decoding tests pass whole word sequences to DecodeWords; grouping
 * tests go through GroupAll, which adds the words in time order and then finishes the grouper so
 * that the open group also reaches the sink. A rejected sequence must leave the output group as it
 * was.
 */
#include "markup/model/TrackingWord.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tracking;

namespace {

// Joins code and value with OR, so the value must not reach the code bits. Some codes tested below
// lie 0x400 apart, which leaves values 0 to 1023.
uint16_t W(uint16_t code, int value) { return static_cast<uint16_t>(code | value); }

struct Group {
    std::vector<uint16_t> words;
    int64_t t;
};

// Feeds (time, word) pairs through the grouper and returns the closed groups.
std::vector<Group> GroupAll(const std::vector<std::pair<int64_t, uint16_t>>& events)
{
    std::vector<Group> out;
    StrobeGrouper g;
    // n may exceed what the grouper keeps, so the copy stops at kKeep words.
    auto sink = [&](const uint16_t* w, size_t n, int64_t t) {
        out.push_back({std::vector<uint16_t>(w, w + std::min(n, StrobeGrouper::kKeep)), t});
        return true;
    };
    for (auto [t, w] : events)
        g.Add(static_cast<int16_t>(w), t, sink);
    g.Finish(sink);
    return out;
}

}  // namespace

TEST(TrackingWordDecode, EveryModeFromItsWordSequence)
{
    struct Case {
        std::vector<uint16_t> words;
        int mode;
    };
    // Each coordinate has its own value (LED 2 is 12 and 22), so a swapped axis or LED shows up.
    const std::vector<Case> cases = {
        {{W(kCentroidX, 10), W(kCentroidY, 20)}, TM_CENTROID},
        {{W(kCentroidX, 10), W(kCentroidY, 20), W(kMotion, 30)}, TM_CENTROID_MOTION},
        {{W(kLed1X, 11), W(kLed1Y, 21)}, TM_LED1},
        {{W(kLed2X, 12), W(kLed2Y, 22)}, TM_LED2},
        {{W(kLed3X, 13), W(kLed3Y, 23)}, TM_LED3},
        {{W(kLed1X, 11), W(kLed1Y, 21), W(kLed2X, 12), W(kLed2Y, 22)}, TM_LED12},
        {{W(kLed1X, 11), W(kLed1Y, 21), W(kLed3X, 13), W(kLed3Y, 23)}, TM_LED13},
        {{W(kLed2X, 12), W(kLed2Y, 22), W(kLed3X, 13), W(kLed3Y, 23)}, TM_LED23},
        {{W(kLed1X, 11), W(kLed1Y, 21), W(kLed2X, 12), W(kLed2Y, 22), W(kLed3X, 13), W(kLed3Y, 23)},
         TM_LED123},
    };
    for (const Case& c : cases) {
        DecodedGroup g;
        ASSERT_TRUE(DecodeWords(c.words.data(), c.words.size(), g)) << c.mode;
        EXPECT_EQ(g.mode, c.mode);
        switch (c.mode) {
        case TM_CENTROID_MOTION:
            EXPECT_EQ(g.motion, 30);
            [[fallthrough]];
        case TM_CENTROID:
            EXPECT_EQ(g.centroidX, 10);
            EXPECT_EQ(g.centroidY, 20);
            break;
        default:
            for (int led = 0; led < 3; ++led)
                if (g.led[led][0] != 0) {
                    EXPECT_EQ(g.led[led][0], 11 + led);
                    EXPECT_EQ(g.led[led][1], 21 + led);
                }
        }
    }
}

TEST(TrackingWordDecode, RejectsBrokenSequencesAndIgnoresUnusedCodes)
{
    const std::vector<std::vector<uint16_t>> rejected = {
        {W(kLed1X, 1), W(kLed1Y, 1), W(kLed2X, 1)},  // three words from LED 1
        {W(kCentroidX, 1), W(kCentroidY, 1), W(kMotion, 1), W(kMotion, 1)},  // a fourth word
        {W(kCentroidX, 1), W(kLed1Y, 1)},
        {W(kCentroidY, 1), W(kCentroidX, 1)},
        {W(kMotion, 1), W(kMotion, 1)},
        {W(kLed3X, 1), W(kLed3Y, 1), W(kLed3X, 1), W(kLed3Y, 1)},
        {W(kLed2X, 1), W(kLed2Y, 1), W(kLed1X, 1), W(kLed1Y, 1)},
    };
    for (const auto& words : rejected) {
        DecodedGroup g;
        // A value preset so that a write during a failed decode is noticed.
        g.mode = 77;
        EXPECT_FALSE(DecodeWords(words.data(), words.size(), g));
        EXPECT_EQ(g.mode, 77);  // unchanged
    }
    // Unlike the sequences above, these codes count as decoded: the call returns true and replaces
    // 77 with TM_UNDETERMINED.
    for (uint16_t code : {0x4800, 0x4C00, 0x6C00, 0x7000, 0x7400, 0x7800, 0x7C00}) {
        const uint16_t words[2] = {W(code, 5), W(kCentroidY, 5)};
        DecodedGroup g;
        g.mode = 77;
        EXPECT_TRUE(DecodeWords(words, 2, g));
        EXPECT_EQ(g.mode, TM_UNDETERMINED);
    }
}

TEST(TrackingWordDecode, StoredWordsLoseTheBoardBit)
{
    const int16_t stored = static_cast<int16_t>(0x8000 | kLed1X | 700);
    const uint16_t w = StripBoard(stored);
    EXPECT_EQ(Code(w), kLed1X);
    EXPECT_EQ(Value(w), 700);
    // 0x9234 without its top bit is 0x1234, which lacks the tracking bit.
    EXPECT_FALSE(IsTrackingWord(StripBoard(static_cast<int16_t>(0x8000 | 0x1234))));
}

TEST(StrobeGrouper, SplitsAt380TicksAndDecodesTheLastGroup)
{
    const uint16_t x = W(kLed1X, 1), y = W(kLed1Y, 2);
    // The gap is measured from the previous word, not from the group's first: 2058 is 1058 ticks
    // after 1000 but 379 after 1679, so it joins. At 2438 the gap is 380 and a new group starts.
    const auto groups = GroupAll({
        {1000, x},
        {1300, y},  // 300 apart: one group
        {1679, x},
        {2058, y},  // 379 after the previous word: still joined
        {2438, x},  // 380: a new group of one word, dropped
        {3000, x},
        {3001, static_cast<uint16_t>(y | 0x8000)},  // last group, closed at the end
    });
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].t, 1000);
    EXPECT_EQ(groups[0].words.size(), 4u);
    EXPECT_EQ(groups[1].t, 3000);
    EXPECT_EQ(groups[1].words, (std::vector<uint16_t> {x, y}));
}

TEST(StrobeGrouper, SkipsWordsWithoutTheTrackingBit)
{
    // The skipped words neither start a group nor break one: the time is 10, not 0, and the word
    // at 30 joins across the one at 20.
    const auto groups = GroupAll({{0, 0x0123}, {10, W(kLed2X, 3)}, {20, 0x8001}, {30, W(kLed2Y, 4)}});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].t, 10);
    EXPECT_EQ(groups[0].words.size(), 2u);
}
