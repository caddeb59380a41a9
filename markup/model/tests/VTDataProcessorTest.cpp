/*
 * Checks how strobed words become position and motion markers, and how fake positions are
 * generated. The decoding tests build a marker from words, each a code combined with a value, let
 * CVTDataProcessor detect the tracking mode or fill the output markers, and compare the stored
 * times and coordinates. The walk tests pass in a seeded generator, so range, spacing and first
 * step can be predicted. The last two also go through the document's GenerateMarker, whose
 * question is answered from a list that must be filled before the call.
 */
#include "markup/model/VTDataProcessor.h"

#include "markup/model/Marker.h"
#include "markup/model/tests/ClockTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

using namespace tracking;

namespace {

// The value must stay clear of the code's bits, or the OR would change the code: W(0x4800, 1) is
// 0x4801. The OR works on int, hence the cast back to 16 bits.
uint16_t W(uint16_t code, int value) { return static_cast<uint16_t>(code | value); }

// The strobed-event marker: frames of words 1 tick apart, frames 1000 ticks apart.
std::unique_ptr<CMarker> Strobes(const std::vector<std::vector<uint16_t>>& frames, int64_t start = 1000)
{
    // Times and values are pushed in pairs, because entry i of one vector belongs to entry i of
    // the other.
    auto m = std::make_unique<CMarker>("Strobed", MT_SCALAR);
    m->m_startEventId = 257;
    int64_t t = start;
    for (const auto& frame : frames) {
        int64_t u = t;
        for (uint16_t w : frame) {
            m->m_startTimes.push_back(u++);
            m->m_values1.push_back(static_cast<int16_t>(w));
        }
        // Counted from the start of the frame, not from its last word. Six words from 1000 end at
        // 1005 and the next frame starts at 2000, a gap well above the 380 ticks that split
        // groups.
        t += 1000;
    }
    return m;
}

// A fresh set for each check, since the tests compare whole vectors. Coordinate markers hold X in
// m_values1 and Y in m_values2; the motion marker uses m_values1 alone.
struct Outputs {
    CMarker centroid {"Centroid Position", MT_COORDINATES};
    CMarker motion {"Centroid Motion", MT_SCALAR};
    CMarker p1 {"Position 1", MT_COORDINATES};
    CMarker p2 {"Position 2", MT_COORDINATES};
    CMarker p3 {"Position 3", MT_COORDINATES};
};

// One frame of the mode with values derived from base.
std::vector<uint16_t> Frame(int mode, int base)
{
    // The offsets let a mixed-up LED or axis show in the numbers: base 100 with three LEDs gives
    // (100,101), (110,111) and (120,121).
    const int x = base, y = base + 1;
    switch (mode) {
    case TM_CENTROID:
        return {W(kCentroidX, x), W(kCentroidY, y)};
    case TM_CENTROID_MOTION:
        return {W(kCentroidX, x), W(kCentroidY, y), W(kMotion, base + 2)};
    case TM_LED1:
        return {W(kLed1X, x), W(kLed1Y, y)};
    case TM_LED2:
        return {W(kLed2X, x), W(kLed2Y, y)};
    case TM_LED3:
        return {W(kLed3X, x), W(kLed3Y, y)};
    case TM_LED12:
        return {W(kLed1X, x), W(kLed1Y, y), W(kLed2X, x + 10), W(kLed2Y, y + 10)};
    case TM_LED13:
        return {W(kLed1X, x), W(kLed1Y, y), W(kLed3X, x + 20), W(kLed3Y, y + 20)};
    case TM_LED23:
        return {W(kLed2X, x + 10), W(kLed2Y, y + 10), W(kLed3X, x + 20), W(kLed3Y, y + 20)};
    case TM_LED123:
        return {W(kLed1X, x),      W(kLed1Y, y),      W(kLed2X, x + 10),
                W(kLed2Y, y + 10), W(kLed3X, x + 20), W(kLed3Y, y + 20)};
    }
    // A mode without a case gives a frame without words, so Strobes adds nothing for it.
    return {};
}

}  // namespace

TEST(CVTDataProcessor, DecodesEachModeIntoItsMarkers)
{
    for (int mode = TM_CENTROID; mode <= TM_LED123; ++mode) {
        const auto strobe = Strobes({Frame(mode, 100), Frame(mode, 200), Frame(mode, 300), Frame(mode, 400)});
        Outputs out;
        CVTDataProcessor p;
        // Detection and decoding are asked separately and must agree: here the mode comes back as
        // the result, below it is read from the processor after ProcessStrobes.
        EXPECT_EQ(p.DetectTrackingMode(strobe.get()), mode);
        EXPECT_TRUE(
            p.ProcessStrobes(strobe.get(), &out.centroid, &out.motion, &out.p1, &out.p2, &out.p3, false));
        EXPECT_EQ(p.GetTrackingMode(), mode);

        const bool centroid = mode == TM_CENTROID || mode == TM_CENTROID_MOTION;
        const bool led1 = mode == TM_LED1 || mode == TM_LED12 || mode == TM_LED13 || mode == TM_LED123;
        const bool led2 = mode == TM_LED2 || mode == TM_LED12 || mode == TM_LED23 || mode == TM_LED123;
        const bool led3 = mode == TM_LED3 || mode == TM_LED13 || mode == TM_LED23 || mode == TM_LED123;
        const std::vector<int64_t> times = {1000, 2000, 3000, 4000};  // every group, the last one too
        // Markers outside the mode are compared too and must stay empty. A stored time is that of
        // the first word of its group.
        EXPECT_EQ(out.centroid.m_startTimes, centroid ? times : std::vector<int64_t> {}) << mode;
        EXPECT_EQ(out.motion.m_startTimes, mode == TM_CENTROID_MOTION ? times : std::vector<int64_t> {})
            << mode;
        EXPECT_EQ(out.p1.m_startTimes, led1 ? times : std::vector<int64_t> {}) << mode;
        EXPECT_EQ(out.p2.m_startTimes, led2 ? times : std::vector<int64_t> {}) << mode;
        EXPECT_EQ(out.p3.m_startTimes, led3 ? times : std::vector<int64_t> {}) << mode;
        if (centroid) {
            EXPECT_EQ(out.centroid.m_values1, (std::vector<int16_t> {100, 200, 300, 400}));
            EXPECT_EQ(out.centroid.m_values2, (std::vector<int16_t> {101, 201, 301, 401}));
        }
        if (mode == TM_CENTROID_MOTION) {
            EXPECT_EQ(out.motion.m_values1, (std::vector<int16_t> {102, 202, 302, 402}));
        }
        if (led1) {
            EXPECT_EQ(out.p1.m_values1[3], 400);
        }
        if (led2) {
            // Frame puts LED 2 at base + 1 when alone and at base + 10 + 1 next to others, so base
            // 100 gives a Y of 101 or 111.
            EXPECT_EQ(out.p2.m_values2[0], mode == TM_LED2 ? 101 : 111);
        }
        if (led3) {
            // The second frame has base 200, and LED 3 is shifted by 20 only when it shares the
            // frame: 200 or 220.
            EXPECT_EQ(out.p3.m_values1[1], mode == TM_LED3 ? 200 : 220);
        }
    }
}

TEST(CVTDataProcessor, ZeroPositionsAreNeverStored)
{
    // Only a pair with both coordinates zero counts as no position. The first frame is dropped
    // together with its motion value 50; the second has X = 5, so (5,0) and the motion 60 are
    // kept.
    const auto strobe = Strobes({
        {W(kCentroidX, 0), W(kCentroidY, 0), W(kMotion, 50)},
        {W(kCentroidX, 5), W(kCentroidY, 0), W(kMotion, 60)},
    });
    Outputs out;
    CVTDataProcessor p;
    // Outputs the caller does not want are passed as null.
    p.ProcessStrobes(strobe.get(), &out.centroid, &out.motion, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(out.centroid.m_startTimes, std::vector<int64_t> {2000});
    EXPECT_EQ(out.motion.m_values1, std::vector<int16_t> {60});

    // Each LED of a frame is judged by itself: LEDs 1 and 2 are at (0,0) and store nothing, while
    // LED 3 at (0,3) is stored from the same group.
    const auto leds =
        Strobes({{W(kLed1X, 0), W(kLed1Y, 0), W(kLed2X, 0), W(kLed2Y, 0), W(kLed3X, 0), W(kLed3Y, 3)}});
    p.ProcessStrobes(leds.get(), nullptr, nullptr, &out.p1, &out.p2, &out.p3, false);
    EXPECT_TRUE(out.p1.m_startTimes.empty());
    EXPECT_TRUE(out.p2.m_startTimes.empty());
    EXPECT_EQ(out.p3.m_startTimes.size(), 1u);
}

TEST(CVTDataProcessor, DetectionNeedsThreeDecodedGroups)
{
    CVTDataProcessor p;
    // Both groups agree on LED 2, but two are too few for an answer.
    const auto two = Strobes({Frame(TM_LED2, 10), Frame(TM_LED2, 20)});
    EXPECT_EQ(p.DetectTrackingMode(two.get()), TM_UNDETERMINED);

    // The third group has no mode (code 0x4800): detection goes on to the fourth.
    const auto unused =
        Strobes({Frame(TM_LED1, 10), Frame(TM_LED1, 20), {W(0x4800, 1), W(0x4800, 2)}, Frame(TM_LED13, 30)});
    // The group that completes the count decides alone; the two LED 1 groups before it do not
    // outvote it.
    EXPECT_EQ(p.DetectTrackingMode(unused.get()), TM_LED13);

    // A rejected group does not count; a single word is dropped.
    const auto broken = Strobes({Frame(TM_LED1, 10),
                                 {W(kLed1X, 1), W(kLed1Y, 1), W(kLed2X, 1)},
                                 {W(kLed1X, 4)},
                                 Frame(TM_LED1, 20),
                                 Frame(TM_CENTROID, 30)});
    // The groups that count are LED 1, LED 1 and centroid. If the three-word group or the single
    // word counted as well, the walk would end before the centroid frame.
    EXPECT_EQ(p.DetectTrackingMode(broken.get()), TM_CENTROID);

    // The walk stops at the third group: the fourth would change the mode.
    const auto stops =
        Strobes({Frame(TM_LED1, 10), Frame(TM_LED1, 20), Frame(TM_LED3, 30), Frame(TM_LED2, 40)});
    EXPECT_EQ(p.DetectTrackingMode(stops.get()), TM_LED3);
    EXPECT_EQ(p.DetectTrackingMode(nullptr), TM_UNDETERMINED);
}

TEST(CVTDataProcessor, GroupsSplitAt380TicksAndTheBoardBitIsIgnored)
{
    // Built by hand, because Strobes cannot place words at the exact limit.
    auto strobe = std::make_unique<CMarker>("Strobed", MT_SCALAR);
    auto add = [&](int64_t t, uint16_t w) {
        strobe->m_startTimes.push_back(t);
        strobe->m_values1.push_back(static_cast<int16_t>(w));
    };
    add(0, W(kLed1X, 1));
    add(379, static_cast<uint16_t>(0x8000 | W(kLed1Y, 2)));  // still the same frame
    // The gap is 759 - 379 = 380, so the limit itself already splits, while 379 does not.
    add(759, W(kLed1X, 3));  // 380 later: a new frame
    add(1059, W(kLed1Y, 4));
    Outputs out;
    CVTDataProcessor p;
    p.ProcessStrobes(strobe.get(), nullptr, nullptr, &out.p1, nullptr, nullptr, false);
    // Each position takes the time of its X word, the first of its group. The Y value 2 shows that
    // bit 0x8000 did not get into the decoded number.
    EXPECT_EQ(out.p1.m_startTimes, (std::vector<int64_t> {0, 759}));
    EXPECT_EQ(out.p1.m_values2, (std::vector<int16_t> {2, 4}));
}

TEST(CVTDataProcessor, SeededRandomWalkStaysInsideTheTrackingSpace)
{
    for (int mode = TM_CENTROID; mode <= TM_LED123; ++mode) {
        // A new generator with the same seed for each mode keeps the run repeatable and
        // independent of the modes before it. It is declared before the processor that receives
        // its address, so it outlives it.
        platform::Rand15 random(12345);
        Outputs out;
        CVTDataProcessor p;
        p.SetRandomGenerator(&random);
        // One step every 800 ticks, 20000 steps in all.
        const int64_t end = 800 * 20000;
        EXPECT_TRUE(p.GenerateRandomWalk(mode, end, &out.centroid, &out.motion, &out.p1, &out.p2, &out.p3));
        size_t total = 0;
        for (CMarker* m : {&out.centroid, &out.p1, &out.p2, &out.p3}) {
            total += m->m_startTimes.size();
            ASSERT_EQ(m->m_values1.size(), m->m_startTimes.size());
            for (size_t i = 0; i < m->m_startTimes.size(); ++i) {
                EXPECT_GE(m->m_values1[i], 0);
                EXPECT_LE(m->m_values1[i], 1023);
                EXPECT_GE(m->m_values2[i], 0);
                EXPECT_LE(m->m_values2[i], 767);
                // (0,0) stands for no position when decoding, so the walk must not store it
                // either.
                EXPECT_FALSE(m->m_values1[i] == 0 && m->m_values2[i] == 0);
                EXPECT_EQ(m->m_startTimes[i] % 800, 0);
                EXPECT_LT(m->m_startTimes[i], end);
            }
        }
        // A walk can skip samples, for instance at (0,0), so the count may fall short of 20000;
        // the limit leaves room for 1000 of them.
        EXPECT_GE(total, 19000u) << mode;
        for (int16_t m : out.motion.m_values1) {
            EXPECT_GE(m, 0);
            EXPECT_LE(m, 1023);
        }
    }
}

TEST(CVTDataProcessor, RandomWalkFollowsTheFifteenBitGenerator)
{
    // With a 15-bit generator the velocity changes by at most 2 a step, so the walk
    // moves by small steps; a generator of another range would pin it at +-10.
    platform::Rand15 random(7);
    CMarker track("Position 1", MT_COORDINATES);
    CVTDataProcessor p;
    p.SetRandomGenerator(&random);
    p.GenerateRandomWalk(TM_LED1, 800 * 200, nullptr, nullptr, &track, nullptr, nullptr);
    // Steps run from 0 to 199 * 800 = 159200; the end itself is excluded.
    ASSERT_EQ(track.m_startTimes.size(), 200u);
    // The first step from (512, 384) with velocity (1, 1) and the first two draws.
    platform::Rand15 check(7);
    // The order of the draws matters: the first moves X, the second Y. Dividing by 32767, the
    // largest 15-bit number, gives a factor from 0 to 1.
    const double r1 = check.Next() / 32767.0, r2 = check.Next() / 32767.0;
    // The cast cuts toward zero. A draw of 0.5 gives a velocity of 1 + 2 - 2 = 1 and X = 513; over
    // the whole range X lies between 511 and 515.
    EXPECT_EQ(track.m_values1[0], 512 + static_cast<int>(1.0 + 4.0 * r1 - 2.0));
    EXPECT_EQ(track.m_values2[0], 384 + static_cast<int>(1.0 + 3.2 * r2 - 1.6));
    int bigSteps = 0;
    for (size_t i = 1; i < track.m_values1.size(); ++i)
        bigSteps += std::abs(track.m_values1[i] - track.m_values1[i - 1]) >= 10;
    // There are 199 differences between 200 positions, so a walk stuck at its top speed would
    // exceed this limit.
    EXPECT_LT(bigSteps, 150);
    CMarker none("x", MT_COORDINATES);
    // With an end of 0 even the step at time 0 is not before the end, so nothing is stored.
    p.GenerateRandomWalk(TM_LED1, 0, nullptr, nullptr, &none, nullptr, nullptr);
    EXPECT_TRUE(none.m_startTimes.empty());
}

namespace {

class GeneratedPositionsTest : public ::testing::Test, public markuptest::ClockFixture { };

}  // namespace

TEST_F(GeneratedPositionsTest, ANewCoordinatesMarkerIsFilledByTheDecoderWithoutInstalledServices)
{
    // 8000 / 800 gives ten steps, the last at 7200.
    doc->SetDataEnd(8000);
    app.m_doLatencyCorrection = false;
    sink.answers = {platform::IDOK};
    CMarker* c = doc->GenerateMarker(MT_COORDINATES, "x");
    ASSERT_NE(c, nullptr);
    // The name passed in is not taken over: the filled marker carries the name of the position it
    // holds.
    EXPECT_EQ(c->m_name, "Position 1");
    EXPECT_EQ(c->GetType(), MT_COORDINATES);
    EXPECT_EQ(c->m_startTimes,
              (std::vector<int64_t> {0, 800, 1600, 2400, 3200, 4000, 4800, 5600, 6400, 7200}));
    EXPECT_EQ(sink.shown.back().text, "This will generate some random, fake Coordinate data.");
}

// A data end that would take the walk beyond its step cap (a damaged header's, say) is refused
// before anything is stored, with a message; no marker is added, and nothing runs away.
TEST_F(GeneratedPositionsTest, FakeDataBeyondTheStepCapIsRefusedWithAMessage)
{
    // The first end is one tick past the cap, which would need one more step. The last is the
    // largest int64_t, where even rounding up to a full step would overflow.
    const int64_t ends[] = {CVTDataProcessor::kMaxRandomWalkSteps * 800 + 1,
                            int64_t {8'000'000'000'000'000'000}, std::numeric_limits<int64_t>::max()};
    for (const int64_t end : ends) {
        SCOPED_TRACE(end);
        CMarker track("Position 1", MT_COORDINATES);
        CVTDataProcessor p;
        // Cleared before each call, so that the count of messages below belongs to that call
        // alone.
        sink.shown.clear();
        EXPECT_FALSE(p.GenerateRandomWalk(TM_LED1, end, nullptr, nullptr, &track, nullptr, nullptr));
        EXPECT_TRUE(track.m_startTimes.empty());
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_NE(sink.shown[0].text.find("may be damaged"), std::string::npos) << sink.shown[0].text;

        doc->SetDataEnd(end);
        app.m_doLatencyCorrection = false;
        const int before = doc->GetMarkerCount();
        for (const int type : {MT_SCALAR, MT_COORDINATES}) {
            sink.shown.clear();
            // Refilled for each type, because every GenerateMarker call asks its question first
            // and is refused only after the OK.
            sink.answers = {platform::IDOK};
            EXPECT_EQ(doc->GenerateMarker(type, "x"), nullptr) << type;
            EXPECT_EQ(doc->GetMarkerCount(), before) << type;
            ASSERT_EQ(sink.shown.size(), 2u) << type;  // the question, then why nothing came of it
            EXPECT_NE(sink.shown[1].text.find("may be damaged"), std::string::npos) << type;
        }
    }
}
