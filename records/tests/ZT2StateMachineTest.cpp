/*
 * Checks the order in which record types may follow each other in a container, and how
 * KDPStateMachine combines that check with collecting settings and topology. The order tests feed
 * records one at a time and compare the state after each step. The KDPStateMachine tests then
 * confirm that one write reaches the collector, the topology and the validator, and that the last
 * two can be switched off.
 */
#include "records/ZT2StateMachine.h"
#include "records/KDPStateMachine.h"
#include "records/tests/RecordBuilder.h"

#include <gtest/gtest.h>

using namespace testrec;

namespace {

std::vector<int> States(const std::vector<Rec>& records)
{
    ZT2StateMachine m;
    std::vector<int> states;
    for (const Rec& r : records) {
        // Write returns true even for a record that breaks the order; the violation shows only in
        // the state, so callers have to look there.
        EXPECT_TRUE(Feed(m, r));
        states.push_back(static_cast<int>(m.State()));
    }
    return states;
}

Rec Data(uint8_t type = KDP_DigitalLong) { return Rec(type).Src(1).Param(1); }

}  // namespace

TEST(ZT2StateMachine, SectionOrderSequences)
{
    // One changed byte in the version header is enough for the record to be rejected.
    Rec badMagic = Version();
    badMagic.h.SetU8(15, 'X');
    struct Case {
        const char* name;
        std::vector<Rec> records;
        std::vector<int> states;
    };
    // The numbers are ZT2State values: 1 follows the version, 2 is inside the state dump, 3 is
    // after its closing marker, 4 is the data section, 5 follows a Cmd there, 6 is the summary, 7
    // its end and 8 the error. A recording start may leave the dump directly, going from 2 to 4,
    // but a data record needs the closing marker first: from 2 it gives 8, from 3 it gives 4. The
    // first SummaryOffset opens the summary and the second closes it.
    const Case cases[] = {
        {"wrong magic", {badMagic, DumpMarker(true)}, {8, 8}},
        {"first record not a version", {DumpMarker(true)}, {8}},
        {"full header",
         {Version(), DumpMarker(true), SrcDef(1, 10002), SrcDef(2, 10000), SrcDef(3, 10001), Cfg(0, 10, 0),
          Cfg(0, 11, 0), Cfg(0, 12, 0), Cfg(0, 100, 40000), DumpMarker(false), StartStop(true, 0)},
         {1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 4}},
        {"closing marker optional", {Version(), DumpMarker(true), StartStop(true, 0)}, {1, 2, 4}},
        {"no state dump", {Version(), SrcDef(1, 1)}, {1, 8}},
        {"definitions inside the dump",
         {Version(), DumpMarker(true), Rec(KDP_DevDef), Rec(KDP_DataPoolDef), Rec(KDP_SrcCxnDef),
          Rec(KDP_DataPoolCxnDef), Rec(KDP_DevSettings), Rec(KDP_DispInfo), Rec(KDP_Cmd)},
         {1, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"data record inside the dump", {Version(), DumpMarker(true), Data()}, {1, 2, 8}},
        {"StartStop inside the dump", {Version(), DumpMarker(true), Rec(KDP_StartStop)}, {1, 2, 8}},
        {"Cfg after the dump",
         {Version(), DumpMarker(true), DumpMarker(false), Cfg(0, 100, 1)},
         {1, 2, 3, 8}},
        {"definition in the data section",
         {Version(), DumpMarker(true), StartStop(true, 0), SrcDef(1, 1)},
         {1, 2, 4, 8}},
        {"second version", {Version(), DumpMarker(true), StartStop(true, 0), Version()}, {1, 2, 4, 8}},
        {"commands in the data section",
         {Version(), DumpMarker(true), StartStop(true, 0), Rec(KDP_Cmd), Data(), Rec(KDP_Cmd), Rec(KDP_Cmd),
          StartStop(false, 5)},
         {1, 2, 4, 5, 4, 5, 5, 4}},
        {"summary",
         {Version(), DumpMarker(true), DumpMarker(false), Data(), Rec(KDP_SummaryOffset), Rec(KDP_Summary),
          Rec(KDP_Summary), Rec(KDP_SummaryOffset), Data()},
         {1, 2, 3, 4, 6, 6, 6, 7, 8}},
        {"data inside the summary",
         {Version(), DumpMarker(true), DumpMarker(false), Rec(KDP_SummaryOffset), Data()},
         {1, 2, 3, 6, 8}},
        {"summary record without its offset",
         {Version(), DumpMarker(true), DumpMarker(false), Rec(KDP_Summary)},
         {1, 2, 3, 8}},
        {"error is sticky", {badMagic, Version(), DumpMarker(true)}, {8, 8, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(States(c.records), c.states) << c.name;
}

TEST(ZT2StateMachine, OrderErrorDoesNotCompleteTheHeader)
{
    ZT2StateMachine ok;
    for (const Rec& r : {Version(), DumpMarker(true), DumpMarker(false), StartStop(true, 0)})
        Feed(ok, r);
    EXPECT_TRUE(ok.HeaderComplete());

    Rec badMagic = Version();
    badMagic.h.SetU8(10, 'z');
    ZT2StateMachine bad;
    Feed(bad, badMagic);
    EXPECT_EQ(bad.State(), ZT2State::Error);
    // Error compares greater than Data, so a test for "at least Data" is also true after a
    // failure. HeaderComplete is the check that separates the two.
    EXPECT_GE(bad.State(), ZT2State::Data);  // the old "4 or more" test would read on
    EXPECT_FALSE(bad.HeaderComplete());

    ZT2StateMachine none;
    // A null record is accepted and leaves the state unchanged, so a reading loop has to detect
    // the end of its input itself.
    EXPECT_TRUE(none.Write(KDPRecordView()));
    EXPECT_EQ(none.State(), ZT2State::ExpectVersion);
}

TEST(KDPStateMachine, FeedsCollectorTopologyAndValidator)
{
    KDPStateMachine m(true, true);
    for (const Rec& r : {Version(), DumpMarker(true), SrcDef(1, 10002, "Marker 1"), SrcDef(2, 10000),
                         Cfg(0, PRM_TIMESTAMP_FREQ, 40000.0), DumpMarker(false), StartStop(true, 0)}) {
        // This runs before each feed, so it proves that none of the records before the recording
        // start reaches the data section.
        EXPECT_LT(m.GetValidatorState(), ZT2State::Data);
        EXPECT_TRUE(Feed(m, r));
    }
    EXPECT_EQ(m.GetValidatorState(), ZT2State::Data);
    EXPECT_EQ(m.GetTimestampFrequency(0), 40000.0);
    // Without a setting of its own, source 3 gets the default of 1000000.0 and not the global
    // 40000.0.
    EXPECT_EQ(m.GetTimestampFrequency(3), 1000000.0);
    ASSERT_EQ(m.GetTopology().Sources().size(), 2u);
    EXPECT_EQ(m.GetTopology().Sources().at(1).name, "Marker 1");
    EXPECT_EQ(m.GetTopology().Sources().at(1).device->id, 10002);
    EXPECT_EQ(m.GetCollector().FindCfg(0, PRM_TIMESTAMP_FREQ).ValueDouble(), 40000.0);
}

TEST(KDPStateMachine, SwitchedOffPartsSeeNothing)
{
    KDPStateMachine m(false, false);
    KDPStateMachine none(true, true);
    for (const Rec& r : {Version(), DumpMarker(true), SrcDef(1, 10002)})
        Feed(m, r);
    EXPECT_TRUE(m.GetTopology().Sources().empty());
    // The validator was never fed, so it still waits for a version although three records went
    // through the machine.
    EXPECT_EQ(m.GetValidatorState(), ZT2State::ExpectVersion);
    EXPECT_EQ(m.GetCollector().KeptCount(), 3u);  // the collector always sees every record
    // This machine received no records at all, so the value is the plain default.
    EXPECT_EQ(none.GetTimestampFrequency(0), 1000000.0);
}
