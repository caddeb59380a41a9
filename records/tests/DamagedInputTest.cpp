/*
 * Feeds a small recording through the reading code 2000 times, each time with new damage. Every
 * round copies the good bytes, damages the copy, opens it through a reader and passes each record
 * on to the state machine and the value formatter. What the damaged records decode to is not
 * checked; the assertions cover the record sizes and the links inside the topology.
 */
#include "records/DataFileReader.h"
#include "records/KDPDictionaries.h"
#include "records/KDPStateMachine.h"
#include "records/tests/RecordBuilder.h"

#include <gtest/gtest.h>

#include <random>

using namespace testrec;

// Containers with random damage (flipped bytes, cut tails) go through the
// whole read path: reader, state machine with topology and validator, and
// the value formatters. Nothing may read outside the bytes (run under ASan).
TEST(DamagedInput, RandomlyDamagedContainersAreReadSafely)
{
    std::vector<Rec> records = {
        Version(),
        DumpMarker(true),
        Rec(KDP_DevDef).U16(8, 500).Text("dev"),
        SrcDef(1, 500, "a"),
        SrcDef(2, 10002, "b"),
        Rec(KDP_DataPoolDef).U8(6, 3).Text("pool"),
        Rec(KDP_SrcCxnDef).U8(6, 1).U8(7, 2).U16(10, 3).U16(14, 4).Words16({1, 2, 2, 3, 3, 4}),
        Rec(KDP_DataPoolCxnDef).U8(6, 1).U8(7, 3),
        Rec(KDP_DispInfo).U8(4, 1).U16(6, 1),
        Rec(KDP_Cfg).Param(PRM_CREATOR_COMMENT).Text("comment"),
        Cfg(0, PRM_TIMESTAMP_FREQ, 40000.0),
        Rec(KDP_Cmd).Src(1).U16(8, 2).Param(PRM_UNIT_POLYGON).Flag(1).Words16({4, 0}),
        DumpMarker(false),
        StartStop(true, 0),
        Rec(KDP_Var)
            .Src(2)
            .Param(PRM_CREATOR_DATETIME)
            .Words16({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0, 0, 7, 0, 0, 0}),
        Rec(KDP_DigitalLong).Src(2).Param(1).Words16({1, 0, 0, 0}),
        Rec(KDP_Summary).Src(1).Param(PRM_LAST_TIMESTAMP).I64(8, 7),
        StartStop(false, 99),
    };
    const std::vector<uint8_t> good = Build(records);
    // The fixed seed produces the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes = good;
        int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (random() % 3 == 0)
            bytes.resize(random() % (bytes.size() + 1));
        // An exact-size copy, so any read beyond the end is caught.
        MemorySource source {std::vector<uint8_t>(bytes)};
        ZT2FileReader reader(source, static_cast<uint32_t>(random() % 3 == 0 ? 0 : 8192));
        KDPStateMachine machine(true, true);
        size_t total = 0;
        while (KDPRecordView r = reader.ReadNext()) {
            // Records do not overlap, so their sizes can't add up to more than the bytes given. A
            // reader that returned the same record again and again would also be stopped here
            // instead of looping for ever.
            total += r.RecordSize();
            ASSERT_LE(total, bytes.size());
            machine.Write(r);
            KDPParamDictionary::FormatValue(r);
        }
        machine.GetTimestampFrequency(0);
        // s has to be a reference to the stored source: the check compares addresses, and a copy
        // would have another one.
        for (const auto& [id, s] : machine.GetTopology().Sources())
            if (s.input) {
                EXPECT_EQ(s.input->to, &s);
            }
    }
}
