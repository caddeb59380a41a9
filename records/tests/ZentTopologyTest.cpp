/*
 * Feeds hand-built definition records to a ZentTopology and checks both the entries it keeps and
 * the pointers that link them. Small builders place each value at the byte position the topology
 * reads, and each test starts from its own empty graph. Within a test the order of records
 * matters: sources and pools are defined before the connections that name them, because a
 * connection with a missing endpoint is refused. Most checks look at both ends of a link, since a
 * stale pointer would not show in the connection maps alone.
 */
#include "records/ZentTopology.h"
#include "records/tests/RecordBuilder.h"

#include <gtest/gtest.h>

using namespace testrec;

namespace {

// Connects source a to source b: n source channels, m destination channels. The pairs are flat, so
// {1, 5, 2, 1} means 1 -> 5 and 2 -> 1.
Rec SrcCxn(uint8_t a, uint8_t b, uint16_t n, uint16_t offset, uint16_t m,
           const std::vector<uint16_t>& pairs = {})
{
    Rec r(KDP_SrcCxnDef);
    r.U8(6, a).U8(7, b).U16(10, n).U16(12, offset).U16(14, m);
    // Without pairs the record carries no payload, and the map is then derived from the offset and
    // the counts.
    if (!pairs.empty())
        r.Words16(pairs);
    return r;
}
// Byte 4 holds the action, and 1 removes. Only the two ids are needed, as they form the
// connection's key.
Rec RemoveCxn(uint8_t a, uint8_t b) { return Rec(KDP_SrcCxnDef).U8(4, 1).U8(6, a).U8(7, b); }
// Action 0 defines the pool and 1 removes it.
Rec Pool(uint8_t id, uint8_t action = 0)
{
    return Rec(KDP_DataPoolDef).U8(4, action).U8(5, 9).U8(6, id).U32(8, 1234).Text("pool");
}
Rec PoolCxn(uint8_t s, uint8_t p, uint8_t action = 0)
{
    return Rec(KDP_DataPoolCxnDef).U8(4, action).U8(6, s).U8(7, p);
}

// Keeps the order of the device's list, so comparisons check the order of the sources as well as
// which ones are there.
std::vector<uint8_t> SourceIds(const TopologyDevice& d)
{
    std::vector<uint8_t> ids;
    for (auto* s : d.sources)
        ids.push_back(s->id);
    return ids;
}

}  // namespace

TEST(ZentTopology, ProjectSourcesGroupByPseudoDevice)
{
    ZentTopology t;
    EXPECT_FALSE(t.Changed());
    for (auto [s, dev] : std::vector<std::pair<uint8_t, uint16_t>> {
             {1, 10002}, {2, 10002}, {3, 10000}, {4, 10001}, {5, 10001}})
        EXPECT_TRUE(Feed(t, SrcDef(s, dev, "name")));
    EXPECT_TRUE(t.Changed());
    // No DevDef record was fed: a source that names an unknown device brings that device into
    // being.
    ASSERT_EQ(t.Devices().size(), 3u);
    EXPECT_EQ(SourceIds(t.Devices().at(10000)), (std::vector<uint8_t> {3}));
    EXPECT_EQ(SourceIds(t.Devices().at(10001)), (std::vector<uint8_t> {4, 5}));
    EXPECT_EQ(SourceIds(t.Devices().at(10002)), (std::vector<uint8_t> {1, 2}));
    for (auto& [id, d] : t.Devices())
        EXPECT_EQ(d.name, "Unknown");

    // Moving source 4 to another device.
    EXPECT_TRUE(Feed(t, SrcDef(4, 10002, "moved")));
    // A move has to unlink the source from its old device as well as link it to the new one.
    EXPECT_EQ(SourceIds(t.Devices().at(10001)), (std::vector<uint8_t> {5}));
    EXPECT_EQ(SourceIds(t.Devices().at(10002)), (std::vector<uint8_t> {1, 2, 4}));
    EXPECT_EQ(t.Sources().at(4).name, "moved");

    // A catalog device is named from the catalog; code 0 is "Unknown".
    Feed(t, SrcDef(9, 1000));
    Feed(t, SrcDef(10, 0));
    EXPECT_EQ(t.Devices().at(1000).name, "Zentor Digital Input");
    EXPECT_EQ(t.Devices().at(0).name, "Unknown");
}

TEST(ZentTopology, SourceFieldsAndNamesFromPayload)
{
    ZentTopology t;
    Rec r = Rec(KDP_SrcDef)
                .Src(6)
                .U16(4, 77)
                .U8(8, KDP_DigitalLong)
                .U16(12, 5)
                .U16(14, 16)
                .Bytes({'a', 'b', 'c', 'd'});
    Feed(t, r);  // the name has no terminator: it ends with the payload
    const TopologySource& s = t.Sources().at(6);
    EXPECT_EQ(s.name, "abcd");
    EXPECT_EQ(s.dataType, KDP_DigitalLong);
    EXPECT_EQ(s.value, 5);
    EXPECT_EQ(s.channelCount, 16);
    Feed(t, Rec(KDP_SrcDef).Src(7).U16(4, 77));  // no payload: empty name
    EXPECT_EQ(t.Sources().at(7).name, "");
    // For a source the action is in byte 9, not byte 4. The value 2 is refused before an entry for
    // source 8 is made.
    EXPECT_FALSE(Feed(t, Rec(KDP_SrcDef).Src(8).U8(9, 2)));
    EXPECT_EQ(t.Sources().count(8), 0u);
    EXPECT_FALSE(Feed(t, Rec(KDP_Var).Src(8)));
    EXPECT_FALSE(t.Write(KDPRecordView()));
}

TEST(ZentTopology, RemovingADeviceRemovesItsSourcesAndConnections)
{
    ZentTopology t;
    EXPECT_TRUE(Feed(t, Rec(KDP_DevDef).U16(4, 1).U16(6, 2).U16(8, 50).Text("Electrodes")));
    EXPECT_EQ(t.Devices().at(50).name, "Electrodes");
    Feed(t, SrcDef(1, 50));
    Feed(t, SrcDef(2, 50));
    Feed(t, SrcDef(3, 60));
    Feed(t, Pool(4));
    // Source 3 sits on the device that stays and is linked both ways, 1 -> 3 and 3 -> 2. Removing
    // device 50 must therefore clear its input and its outputs.
    EXPECT_TRUE(Feed(t, SrcCxn(1, 3, 2, 1, 2)));
    EXPECT_TRUE(Feed(t, SrcCxn(3, 2, 2, 1, 2)));
    EXPECT_TRUE(Feed(t, PoolCxn(2, 4)));
    // For a device the action is in byte 10, and 1 removes it.
    EXPECT_TRUE(Feed(t, Rec(KDP_DevDef).U16(8, 50).U8(10, 1)));
    EXPECT_EQ(t.Devices().count(50), 0u);
    EXPECT_EQ(t.Sources().size(), 1u);
    EXPECT_TRUE(t.SourceConnections().empty());
    EXPECT_TRUE(t.PoolConnections().empty());
    const TopologySource& three = t.Sources().at(3);
    EXPECT_EQ(three.input, nullptr);
    EXPECT_TRUE(three.outputs.empty());
    EXPECT_TRUE(t.DataPools().at(4).connections.empty());
}

TEST(ZentTopology, ChannelMaps)
{
    ZentTopology t;
    Feed(t, SrcDef(1, 1));
    Feed(t, SrcDef(2, 1));
    Feed(t, SrcDef(3, 1));
    // Offset 3 on 4 channels: 1..4 -> 3, 4, 4, 4; the last source wins destination 4.
    ASSERT_TRUE(Feed(t, SrcCxn(1, 2, 4, 3, 0)));
    const ChannelMap& linear = t.SourceConnections().at({1, 2}).channelMap;
    EXPECT_EQ(linear.Map(), (std::map<uint16_t, uint16_t> {{1, 3}, {2, 4}, {3, 4}, {4, 4}}));
    // Index 0 stands for destination 1. Nothing feeds destinations 1 and 2, source 1 feeds 3, and
    // sources 2, 3 and 4 all land on 4, where the last one stays.
    EXPECT_EQ(linear.Reverse(), (std::vector<uint16_t> {0, 0, 1, 4}));
    EXPECT_EQ(linear.Offset(), 3);
    // No offset, no destination count, no payload: identity.
    ASSERT_TRUE(Feed(t, SrcCxn(2, 3, 3, 0, 0)));
    EXPECT_EQ(t.SourceConnections().at({2, 3}).channelMap.Map(),
              (std::map<uint16_t, uint16_t> {{1, 1}, {2, 2}, {3, 3}}));
    // Explicit pairs; the first pair of a source channel wins.
    ASSERT_TRUE(Feed(t, SrcCxn(3, 1, 3, 0, 5, {1, 5, 2, 1, 1, 2, 3, 5})));
    const ChannelMap& pairs = t.SourceConnections().at({3, 1}).channelMap;
    EXPECT_EQ(pairs.Map(), (std::map<uint16_t, uint16_t> {{1, 5}, {2, 1}, {3, 5}}));
    // The skipped pair 1 -> 2 must leave no trace here either, so destination 2 stays 0. Sources 1
    // and 3 both feed destination 5, and the later one is kept.
    EXPECT_EQ(pairs.Reverse(), (std::vector<uint16_t> {2, 0, 0, 0, 3}));
    // A second definition of the same pair rebuilds only the map and values, and says false.
    EXPECT_FALSE(Feed(t, SrcCxn(1, 2, 2, 1, 0)));
    EXPECT_EQ(t.SourceConnections().at({1, 2}).channelMap.Map(),
              (std::map<uint16_t, uint16_t> {{1, 1}, {2, 2}}));
    EXPECT_EQ(t.SourceConnections().at({1, 2}).sourceChannelCount, 2);
}

TEST(ZentTopology, ChannelPairsOutsideTheTableAreRefused)
{
    ZentTopology t;
    Feed(t, SrcDef(1, 1));
    Feed(t, SrcDef(2, 1));
    struct Case {
        const char* name;
        Rec record;
    };
    const Case cases[] = {
        {"destination 0", SrcCxn(1, 2, 2, 0, 4, {1, 0})},
        {"destination above the count", SrcCxn(1, 2, 2, 0, 4, {1, 5})},
        {"pairs with no destination count", SrcCxn(1, 2, 2, 0, 0, {1, 1})},
        {"destination far above", SrcCxn(1, 2, 2, 0, 3, {1, 2, 2, 65535})},
    };
    // The last case begins with a valid pair, 1 -> 2, which must not survive the bad one after it.
    // As no case leaves a connection behind, all of them start from the same graph.
    for (const Case& c : cases) {
        EXPECT_FALSE(Feed(t, c.record)) << c.name;
        EXPECT_TRUE(t.SourceConnections().empty()) << c.name;
    }
    // A refused redefinition leaves the existing map alone.
    ASSERT_TRUE(Feed(t, SrcCxn(1, 2, 2, 1, 0)));
    EXPECT_FALSE(Feed(t, SrcCxn(1, 2, 2, 0, 4, {1, 9})));
    EXPECT_EQ(t.SourceConnections().at({1, 2}).channelMap.Map(),
              (std::map<uint16_t, uint16_t> {{1, 1}, {2, 2}}));

    ChannelMap m;
    // Four bytes are two words, so one pair. With a destination count of 0, no destination can
    // fit.
    EXPECT_FALSE(m.SetFromPairs(2, 0, 2, std::vector<uint8_t> {1, 0, 1, 0}.data()));
    // For channel 65535 the sum is 131069, which is cut to 65535; wrapped to 16 bits it would give
    // 65533.
    m.SetLinear(65535, 65535);  // offset + i - 1 computed without 16-bit wrap
    EXPECT_EQ(m.Map().at(65535), 65535);
    EXPECT_EQ(m.Reverse()[65534], 65535);
}

TEST(ZentTopology, SecondInputReplacesTheFirstConnectionWhole)
{
    ZentTopology t;
    for (uint8_t s : {1, 2, 3})
        Feed(t, SrcDef(s, 1));  // x = 1, a = 2, b = 3
    ASSERT_TRUE(Feed(t, SrcCxn(1, 3, 1, 1, 1)));
    ASSERT_TRUE(Feed(t, SrcCxn(2, 3, 1, 1, 1)));
    EXPECT_EQ(t.SourceConnections().size(), 1u);
    EXPECT_TRUE(t.Sources().at(1).outputs.empty());
    // The input must point at the map's own entry, not at a copy. A std::map does not move its
    // entries when others are added or erased, so the address stays valid.
    EXPECT_EQ(t.Sources().at(3).input, &t.SourceConnections().at({2, 3}));
    // Removing in this order touched freed memory before; ASan keeps it honest.
    Feed(t, Rec(KDP_SrcDef).Src(3).U8(9, 1));
    Feed(t, Rec(KDP_SrcDef).Src(1).U8(9, 1));
    Feed(t, Rec(KDP_SrcDef).Src(2).U8(9, 1));
    EXPECT_TRUE(t.Sources().empty());
    EXPECT_TRUE(t.SourceConnections().empty());
    EXPECT_TRUE(t.Devices().at(1).sources.empty());
}

TEST(ZentTopology, RemovingAConnectionKeepsAnotherInput)
{
    ZentTopology t;
    for (uint8_t s : {1, 2})
        Feed(t, SrcDef(s, 1));
    Feed(t, SrcCxn(1, 2, 1, 1, 1));
    // The key has a direction: {2, 1} is not {1, 2}. Removing an absent connection still returns
    // true, but must not clear source 2's input.
    EXPECT_TRUE(Feed(t, RemoveCxn(2, 1)));  // not there: nothing changes
    EXPECT_EQ(t.Sources().at(2).input, &t.SourceConnections().at({1, 2}));
    EXPECT_TRUE(Feed(t, RemoveCxn(1, 2)));
    EXPECT_EQ(t.Sources().at(2).input, nullptr);
    EXPECT_FALSE(Feed(t, SrcCxn(1, 9, 1, 1, 1)));  // endpoint missing
    EXPECT_FALSE(Feed(t, Rec(KDP_SrcCxnDef).U8(4, 5)));
}

TEST(ZentTopology, PoolsAndPoolConnections)
{
    ZentTopology t;
    Feed(t, SrcDef(1, 1));
    EXPECT_FALSE(Feed(t, PoolCxn(1, 4)));  // pool never defined
    EXPECT_TRUE(t.PoolConnections().empty());
    EXPECT_TRUE(Feed(t, Pool(4)));
    const TopologyDataPool& p = t.DataPools().at(4);
    EXPECT_EQ(p.value8, 9);
    EXPECT_EQ(p.value32, 1234u);
    EXPECT_EQ(p.name, "pool");
    EXPECT_TRUE(Feed(t, PoolCxn(1, 4)));
    // A repeat returns false and must not add a second link to the source's list.
    EXPECT_FALSE(Feed(t, PoolCxn(1, 4)));  // already there
    EXPECT_EQ(t.Sources().at(1).poolConnections.size(), 1u);
    // Removing the pool also takes its connections out of the sources that fed it.
    EXPECT_TRUE(Feed(t, Pool(4, 1)));
    EXPECT_TRUE(t.PoolConnections().empty());
    EXPECT_TRUE(t.Sources().at(1).poolConnections.empty());
    EXPECT_FALSE(Feed(t, Pool(5, 3)));
}
