/*
 * Pins down which records a StateCollector keeps as a stream of definitions, settings and removals
 * passes through it. The tests feed short sequences and then look at the kept records by count, by
 * type and source, or through visits with optional filters. Three rules run through them: a later
 * record replaces an earlier one with the same key, a record with a zero id can replace a whole
 * scope, and removing an object also removes what hangs on it. Kept order matters only where a
 * test indexes into the visited records.
 */
#include "records/StateCollector.h"
#include "records/tests/RecordBuilder.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace testrec;

namespace {

// Gathers the records a visit reports, in visiting order, so that a test can count and index them
// afterwards.
struct Collect : StateCollector::Inspector {
    void VisitItem(StateCollector::IndexIterator e) override
    {
        records.push_back(StateCollector::RecordOf(e));
    }
    std::vector<KDPRecordView> records;
};

// The channel sits at offset 8 and the value at offset 12, while the sub-index travels in the flag
// byte. Action stays unset, which means store; tests add Action(1) to turn the record into a
// removal.
Rec Cmd(uint8_t source, uint16_t channel, uint16_t param, uint8_t sub = 0, uint32_t value = 0)
{
    return Rec(KDP_Cmd).Src(source).U16(8, channel).Param(param).Flag(sub).U32(12, value);
}
Rec Var(uint8_t source, uint16_t channel, uint16_t param, uint32_t value = 0)
{
    return Rec(KDP_Var).Src(source).U16(8, channel).Param(param).U32(12, value);
}
Rec Summary(uint8_t source, uint16_t subId, uint16_t param, uint32_t value = 0)
{
    return Rec(KDP_Summary).Src(source).U16(6, subId).Param(param).U32(12, value);
}
// These records carry their ids in the body and leave the source at 0, which is why Kept lists
// them as {KDP_DispInfo, 0}. The kind tells what the ids refer to: in these tests 0 goes with a
// device, 1 with a source, 2 with a pool, 11 with a source connection and 12 with a pool
// connection.
Rec DispInfo(uint8_t kind, uint16_t id, uint16_t second)
{
    return Rec(KDP_DispInfo).U8(4, kind).U16(6, id).U16(8, second);
}
Rec SrcCxn(uint8_t a, uint8_t b) { return Rec(KDP_SrcCxnDef).U8(6, a).U8(7, b); }
// An action of 0 defines the device and 1 removes it.
Rec DevDef(uint16_t id, uint8_t action = 0) { return Rec(KDP_DevDef).U16(8, id).U8(10, action).Text("dev"); }

// (type, source) of every kept record, for compact comparisons.
std::multiset<std::pair<int, int>> Kept(const StateCollector& c)
{
    // A multiset keeps duplicates, so an extra record of the same type and source makes a
    // comparison fail, while the order of the kept records has no influence.
    std::multiset<std::pair<int, int>> out;
    for (const KDPRecordView& r : c.KeptRecords())
        out.insert({r.Type(), r.Source()});
    return out;
}

}  // namespace

TEST(StateCollector, LaterCfgReplacesEarlierOfTheSameKey)
{
    StateCollector c;
    EXPECT_TRUE(Feed(c, Cfg(3, PRM_TIMESTAMP_FREQ, 1000.0)));
    EXPECT_TRUE(Feed(c, Cfg(3, PRM_TIMESTAMP_FREQ, 40000.0)));
    EXPECT_EQ(c.KeptCount(), 1u);
    ASSERT_TRUE(c.FindCfg(3, PRM_TIMESTAMP_FREQ));
    EXPECT_EQ(c.FindCfg(3, PRM_TIMESTAMP_FREQ).ValueDouble(), 40000.0);
    // A lookup takes the source and parameter literally: neither another parameter nor the global
    // source 0 is answered with the setting of source 3.
    EXPECT_FALSE(c.FindCfg(3, PRM_SAMPLING_FREQ));
    EXPECT_FALSE(c.FindCfg(0, PRM_TIMESTAMP_FREQ));
    // A replacement with a different payload size keeps the new bytes whole.
    EXPECT_TRUE(Feed(c, Rec(KDP_Cfg).Src(3).Param(PRM_CREATOR_COMMENT).Text("a")));
    EXPECT_TRUE(Feed(c, Rec(KDP_Cfg).Src(3).Param(PRM_CREATOR_COMMENT).Text("a much longer comment")));
    EXPECT_EQ(c.FindCfg(3, PRM_CREATOR_COMMENT).PayloadReader().ZeroTerminated(0, 100),
              "a much longer comment");
}

TEST(StateCollector, GlobalCfgReplacesPerSourceSettingsOfItsParameter)
{
    StateCollector c;
    Feed(c, Cfg(2, PRM_SAMPLING_FREQ, 1));
    Feed(c, Cfg(5, PRM_SAMPLING_FREQ, 2));
    Feed(c, Cfg(2, PRM_GAIN, 3));
    Feed(c, Cfg(5, PRM_GAIN, 4));
    // Source 0 stands for the global setting. It drops the sampling entries of sources 2 and 5 but
    // leaves both gain entries, so three of the five records remain.
    Feed(c, Cfg(0, PRM_SAMPLING_FREQ, 5));
    EXPECT_FALSE(c.FindCfg(2, PRM_SAMPLING_FREQ));
    EXPECT_FALSE(c.FindCfg(5, PRM_SAMPLING_FREQ));
    EXPECT_EQ(c.FindCfg(0, PRM_SAMPLING_FREQ).ValueDouble(), 5);
    EXPECT_TRUE(c.FindCfg(2, PRM_GAIN));
    EXPECT_TRUE(c.FindCfg(5, PRM_GAIN));
    EXPECT_EQ(c.KeptCount(), 3u);
}

TEST(StateCollector, WriteResultsAndWhatIsKept)
{
    StateCollector c;
    struct Case {
        const char* name;
        Rec record;
        bool result;
        size_t keptAfter;
    };
    // The cases share one collector and run in order, so keptAfter is a running total and a new
    // row changes the totals below it. The result does not tell whether a record was kept: a Cmd
    // with action 2 returns true and is dropped, while a data record returns false.
    const Case cases[] = {
        {"version", Version(), true, 1},
        {"second version replaces the first", Version(), true, 1},
        {"cfg with action byte set is refused", Rec(KDP_Cfg).Src(1).Param(100).Action(1), false, 1},
        {"cmd with action 2 is ignored", Cmd(1, 1, 180).Action(2), true, 1},
        {"var with action 1 is ignored", Var(1, 1, 180).Action(1), true, 1},
        {"data record", Rec(KDP_DigitalLong).Src(1), false, 1},
        {"summary offset", Rec(KDP_SummaryOffset), false, 1},
        {"start/stop", Rec(KDP_StartStop), true, 2},
        {"recording start", StartStop(true, 0), true, 3},
        {"recording stop replaces it", StartStop(false, 9), true, 3},
        {"recording stop with action set", StartStop(false, 9).Action(3), true, 3},
        {"devdef with odd action", DevDef(5, 7), true, 3},
        {"dev settings", Rec(KDP_DevSettings).U16(4, 5), true, 4},
        {"disp info", DispInfo(1, 4, 0), true, 5},
    };
    for (const Case& c2 : cases) {
        EXPECT_EQ(Feed(c, c2.record), c2.result) << c2.name;
        EXPECT_EQ(c.KeptCount(), c2.keptAfter) << c2.name;
    }
    EXPECT_FALSE(c.Write(KDPRecordView()));
    // Refused and ignored records count here too, which gives 14 for the 14 cases.
    EXPECT_EQ(c.RecordCount(), std::size(cases));  // the null record is not counted
}

TEST(StateCollector, RemovingASourceCascades)
{
    StateCollector c;
    for (uint8_t s : {7, 8}) {
        Feed(c, SrcDef(s, 12));
        Feed(c, Cfg(s, PRM_GAIN, 1));
        Feed(c, Cmd(s, 3, PRM_ENABLE));
        Feed(c, Var(s, 2, PRM_VIDARRA_DATA));
        Feed(c, Summary(s, 1, PRM_NUM_KDPS));
        Feed(c, DispInfo(1, s, 0));
    }
    Feed(c, SrcCxn(7, 8));
    Feed(c, SrcCxn(8, 7));
    Feed(c, DispInfo(11, 7, 8));
    // Six records for each of the two sources plus the two connections and the display entry of
    // one of them make 15.
    EXPECT_EQ(c.KeptCount(), 15u);
    // For a SrcDef the action byte is at offset 9, and 1 removes the source. Its settings,
    // commands, variables, summaries and display entry go with it, as do the connections in both
    // directions and their display entry, leaving the six records of source 8.
    Feed(c, Rec(KDP_SrcDef).Src(7).U8(9, 1));
    std::multiset<std::pair<int, int>> expected = {{KDP_SrcDef, 8}, {KDP_Cfg, 8},     {KDP_Cmd, 8},
                                                   {KDP_Var, 8},    {KDP_Summary, 8}, {KDP_DispInfo, 0}};
    EXPECT_EQ(Kept(c), expected);
}

TEST(StateCollector, WildcardIdsAreLiteralIds)
{
    // Visits and removals express "match everything" as std::nullopt, so the highest id values
    // stay usable as normal ids. If 255 were treated as a wildcard, removing source 255 would also
    // wipe out source 3.
    StateCollector c;
    Feed(c, SrcDef(3, 1));
    Feed(c, SrcDef(255, 1));
    Feed(c, Cfg(3, PRM_GAIN, 1));
    Feed(c, Cfg(255, PRM_GAIN, 1));
    Feed(c, Rec(KDP_SrcDef).Src(255).U8(9, 1));  // remove source 255
    std::multiset<std::pair<int, int>> expected = {{KDP_SrcDef, 3}, {KDP_Cfg, 3}};
    EXPECT_EQ(Kept(c), expected);

    StateCollector d;
    Feed(d, DevDef(0xFFFF));
    Feed(d, DevDef(4));
    Feed(d, Rec(KDP_DevSettings).U16(4, 4));
    Feed(d, DevDef(0xFFFF, 1));  // remove device 0xFFFF only
    Collect devices;
    d.VisitDevDefs(devices, std::nullopt);
    ASSERT_EQ(devices.records.size(), 1u);
    EXPECT_EQ(devices.records[0].U16(8), 4);
    // The definition of device 4 and its settings are the two records left.
    EXPECT_EQ(d.KeptCount(), 2u);
}

TEST(StateCollector, RemovingADeviceRemovesItsSources)
{
    StateCollector c;
    Feed(c, DevDef(12));
    Feed(c, Rec(KDP_DevSettings).U16(4, 12));
    Feed(c, DispInfo(0, 12, 0));
    Feed(c, SrcDef(1, 12));
    Feed(c, SrcDef(2, 13));
    Feed(c, SrcDef(3, 12));
    Feed(c, Cfg(1, PRM_GAIN, 1));
    Feed(c, Cfg(2, PRM_GAIN, 1));
    Feed(c, Var(3, 1, PRM_VIDARRA_DATA));
    // The removal works in two stages: the device's own settings and display entry go, then
    // sources 1 and 3, which refer to device 12, go with their Cfg and Var. Source 2 belongs to
    // device 13 and stays.
    Feed(c, DevDef(12, 1));
    std::multiset<std::pair<int, int>> expected = {{KDP_SrcDef, 2}, {KDP_Cfg, 2}};
    EXPECT_EQ(Kept(c), expected);
}

TEST(StateCollector, ScopedCmdVarAndSummaryReplaceTheirScope)
{
    StateCollector c;
    Feed(c, Var(4, 1, PRM_VIDARRA_DATA));
    Feed(c, Var(4, 2, PRM_VIDARRA_DATA));
    Feed(c, Var(4, 2, PRM_GAIN));
    Feed(c, Var(5, 1, PRM_VIDARRA_DATA));
    // Channel 0 replaces channels 1 and 2 of the same source and parameter. The gain entry of
    // channel 2 and the entry of source 5 lie outside that scope.
    Feed(c, Var(4, 0, PRM_VIDARRA_DATA, 77));  // all channels of source 4
    Collect vars;
    c.VisitVars(vars, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    std::set<std::tuple<int, int, int>> got;
    for (auto& r : vars.records)
        got.insert({r.Source(), r.U16(8), r.Param()});
    std::set<std::tuple<int, int, int>> expected = {
        {4, 0, PRM_VIDARRA_DATA}, {4, 2, PRM_GAIN}, {5, 1, PRM_VIDARRA_DATA}};
    EXPECT_EQ(got, expected);

    Feed(c, Cmd(2, 1, PRM_ENABLE));
    Feed(c, Cmd(3, 4, PRM_ENABLE));
    Feed(c, Cmd(3, 4, PRM_GAIN));
    // Source 0 replaces the enable commands of sources 2 and 3 although their channels, 1 and 4,
    // differ from 9. Only the gain command survives beside it.
    Feed(c, Cmd(0, 9, PRM_ENABLE));  // every source
    Collect cmds;
    c.VisitCmds(cmds, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(cmds.records.size(), 2u);
    // The checks by index rely on visits running in key order, where source 0 comes before source
    // 3.
    EXPECT_EQ(cmds.records[0].Source(), 0);
    EXPECT_EQ(cmds.records[1].Param(), PRM_GAIN);

    Feed(c, Summary(1, 1, PRM_NUM_KDPS));
    Feed(c, Summary(1, 2, PRM_NUM_KDPS));
    Feed(c, Summary(2, 2, PRM_NUM_KDPS));
    // Sub-id 0 covers the whole source, so it replaces sub-ids 1 and 2 of source 1 and leaves
    // source 2 alone.
    Feed(c, Summary(1, 0, PRM_NUM_KDPS));
    Collect sums;
    c.VisitSummaries(sums, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(sums.records.size(), 2u);
    EXPECT_EQ(sums.records[0].Source(), 1);
    EXPECT_EQ(sums.records[0].U16(6), 0);
    EXPECT_EQ(sums.records[1].Source(), 2);
}

TEST(StateCollector, SubIndexIsPartOfTheKeyOnlyForUnitParameters)
{
    StateCollector c;
    Feed(c, Cmd(1, 1, PRM_SORT_MAX_UNITS, 1, 10));  // kind 4: one per unit
    Feed(c, Cmd(1, 1, PRM_SORT_MAX_UNITS, 2, 20));
    Feed(c, Cmd(1, 1, PRM_GAIN, 1, 30));  // kind 2: the sub-index is not a key
    Feed(c, Cmd(1, 1, PRM_GAIN, 2, 40));
    // Two unit entries and one gain entry remain, because the second gain command replaced the
    // first.
    EXPECT_EQ(c.KeptCount(), 3u);
    Collect units;
    c.VisitCmds(units, uint8_t {1}, uint16_t {1}, uint16_t {PRM_SORT_MAX_UNITS}, std::nullopt);
    EXPECT_EQ(units.records.size(), 2u);
    Collect one;
    // The filter asks for sub-index 9, which was never fed. The entry is still found, since for
    // this parameter the sub-index plays no part in the key, and it holds the later value 40.
    c.VisitCmds(one, uint8_t {1}, uint16_t {1}, uint16_t {PRM_GAIN}, uint8_t {9});
    ASSERT_EQ(one.records.size(), 1u);
    EXPECT_EQ(one.records[0].U32(12), 40u);
    // A Cmd remove takes exactly its unit.
    Feed(c, Cmd(1, 1, PRM_SORT_MAX_UNITS, 2).Action(1));
    Collect left;
    c.VisitCmds(left, uint8_t {1}, uint16_t {1}, uint16_t {PRM_SORT_MAX_UNITS}, std::nullopt);
    ASSERT_EQ(left.records.size(), 1u);
    EXPECT_EQ(left.records[0].Flag(), 1);
}

TEST(StateCollector, VisitsWithWildcardsInTheMiddle)
{
    StateCollector c;
    // Three kinds, two ids and two second ids give 12 entries. The expected counts below follow by
    // multiplying the fields left open: kind 1 with second id 5 leaves only the id open and
    // matches 2.
    for (uint8_t kind : {0, 1, 11})
        for (uint16_t id : {1, 2})
            for (uint16_t second : {0, 5})
                Feed(c, DispInfo(kind, id, second));
    struct Case {
        StateCollector::U8 kind;
        StateCollector::U16 id, second;
        size_t count;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 12}, {uint8_t {1}, std::nullopt, std::nullopt, 4},
        {uint8_t {1}, uint16_t {2}, std::nullopt, 2},   {uint8_t {1}, uint16_t {2}, uint16_t {5}, 1},
        {uint8_t {1}, std::nullopt, uint16_t {5}, 2},   {std::nullopt, uint16_t {1}, uint16_t {0}, 3},
        {std::nullopt, std::nullopt, uint16_t {5}, 6},  {uint8_t {2}, std::nullopt, std::nullopt, 0},
        {uint8_t {1}, uint16_t {3}, uint16_t {0}, 0},
    };
    for (const Case& k : cases) {
        Collect v;
        c.VisitDispInfos(v, k.kind, k.id, k.second);
        EXPECT_EQ(v.records.size(), k.count);
    }
    // The filter is only on the last field, so the removal must pick entries from under each kind
    // and id; half of the 12 go.
    c.RemoveDispInfo(std::nullopt, std::nullopt, uint16_t {5});
    EXPECT_EQ(c.KeptCount(), 6u);
}

TEST(StateCollector, PoolAndConnectionRemovals)
{
    StateCollector c;
    Feed(c, Rec(KDP_DataPoolDef).U8(6, 3).Text("pool"));
    Feed(c, Rec(KDP_DataPoolCxnDef).U8(6, 1).U8(7, 3));
    Feed(c, Rec(KDP_DataPoolCxnDef).U8(6, 2).U8(7, 3));
    Feed(c, Rec(KDP_DataPoolCxnDef).U8(6, 2).U8(7, 4));
    Feed(c, DispInfo(2, 3, 0));
    Feed(c, DispInfo(12, 1, 3));
    Feed(c, SrcCxn(1, 2));
    Feed(c, DispInfo(11, 1, 2));
    // The action byte of connection and pool records is at offset 4. Removing the connection also
    // drops its display entry of kind 12, so eight records become six.
    Feed(c, Rec(KDP_DataPoolCxnDef).U8(4, 1).U8(6, 1).U8(7, 3));  // remove connection 1 -> pool 3
    EXPECT_EQ(c.KeptCount(), 6u);
    // This takes the pool, its display entry and the remaining connection 2 -> 3. Connection 2 ->
    // 4 stays because it leads to another pool.
    Feed(c, Rec(KDP_DataPoolDef).U8(4, 1).U8(6, 3));  // remove pool 3
    std::multiset<std::pair<int, int>> expected = {
        {KDP_DataPoolCxnDef, 0}, {KDP_SrcCxnDef, 0}, {KDP_DispInfo, 0}};
    EXPECT_EQ(Kept(c), expected);
    // Display entry 11 goes together with its source connection, which leaves only pool connection
    // 2 -> 4.
    Feed(c, SrcCxn(1, 2).U8(4, 1));
    EXPECT_EQ(c.KeptCount(), 1u);
}
