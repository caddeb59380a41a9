/*
 * Checks that container files come out of the writer and back through the reader without a changed
 * byte, and that the state collected on the way is right. The first two tests share one small
 * fixture: the first writes it and compares bytes, the second reads the same bytes and checks the
 * collected topology and settings. The last test sends a longer list of records through a real
 * file, then compares the state built from that file with the state built by feeding the records
 * directly.
 */
#include "records/DataFileReader.h"
#include "records/KDPFileWriter.h"
#include "records/KDPStateMachine.h"
#include "records/OutputFileGuard.h"
#include "records/tests/RecordBuilder.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

using namespace testrec;

namespace {

// Hand-made container with known bytes: Version, state dump with one source
// and the timestamp frequency, recording start, one DigitalLong record, stop.
const char* const kFixtureHex = "FE 00 00 00 00 00 00 00 03 00 5A 45 4E 54 4F 52 "
                                "14 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 "
                                "0B 01 02 00 12 27 00 00 51 00 00 00 00 00 01 00 "
                                "41 62 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                "14 00 00 00 64 00 00 00 00 00 00 00 00 88 E3 40 "
                                "14 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 "
                                "1A 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 "
                                "51 01 04 00 01 00 00 00 00 00 00 00 00 00 00 00 "
                                "E8 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                "1A 00 00 00 00 00 00 00 88 13 00 00 00 00 00 00";

// Turns pairs of hex digits into bytes and skips spaces, so "FE 00" gives 0xFE and 0x00. Digits
// must come in unbroken pairs, because each step takes two characters and moves on by two; a lone
// last digit would carry the pointer past the terminator.
std::vector<uint8_t> FromHex(const char* hex)
{
    std::vector<uint8_t> out;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Writes the fixture's records through the writer the way a project is saved.
bool WriteFixture(ByteSink& out)
{
    KDPFileWriter w;
    // Each later step is joined with ok through &&, so after the first failed write nothing more
    // is written and the function returns false.
    bool ok = w.WriteVersion(out) && w.WriteStateDumpMarker(out, true);
    KDPHeader src;
    src.SetType(KDP_SrcDef);
    src.SetSource(1);
    // The fixture has no DevDef for device 10002; the reading test still expects the source to
    // have a device with this id.
    src.SetDeviceId(10002);
    src.SetU8(8, KDP_DigitalLong);
    src.SetU16(14, 1);
    KDPPayload name("Ab");
    // The word count must be in the header before the header is written, since the payload follows
    // as a separate call.
    src.SetWords(name.WordCount());
    ok = ok && w.WriteHeader(out, src) && w.WritePayload(out, name.Data(), name.ByteCount());
    KDPHeader freq;
    freq.SetType(KDP_Cfg);
    freq.SetParam(PRM_TIMESTAMP_FREQ);
    freq.SetF64(8, 40000.0);
    ok = ok && w.WriteHeader(out, freq);
    ok = ok && w.WriteStateDumpMarker(out, false) && w.WriteRecordingStartStop(out, true, 0);
    KDPRecordBuffer data(2048);
    data.Header().SetType(KDP_DigitalLong);
    data.Header().SetSource(1);
    data.Header().SetParam(1);
    // Four words are the 8 bytes of the one 64-bit timestamp stored below, and the same 8 is
    // passed to WritePayload. These three have to change together.
    data.Header().SetWords(4);
    bytecodec::Store<int64_t>(data.Payload(), 1000);
    ok = ok && w.WriteHeader(out, data.Header()) && w.WritePayload(out, data.Payload(), 8);
    ok = ok && w.WriteRecordingStartStop(out, false, 5000);
    return ok;
}

}  // namespace

TEST(Container, WriterProducesTheHandMadeFixtureByteForByte)
{
    MemorySink sink;
    ASSERT_TRUE(WriteFixture(sink));
    // Comparing hex text instead of vectors makes a mismatch readable in the test output.
    EXPECT_EQ(Hex(sink.bytes()), Hex(FromHex(kFixtureHex)));

    testsupport::TempDir dir;
    OutputFileGuard guard;
    ASSERT_TRUE(guard.Open(dir.file("fixture.vkj")));
    ASSERT_TRUE(WriteFixture(guard.Stream()));
    // The guard has to be closed successfully before the file is read back under its final path.
    ASSERT_TRUE(guard.Close());
    std::string onDisk = testsupport::ReadFileBytes(dir.file("fixture.vkj"));
    EXPECT_EQ(std::vector<uint8_t>(onDisk.begin(), onDisk.end()), FromHex(kFixtureHex));
}

TEST(Container, HandMadeFixtureIsReadValidatedAndCollected)
{
    MemorySource source(FromHex(kFixtureHex));
    ZT2FileReader reader(source, 8192);
    // The check does not use up the first record: the loop below still gets the Version record,
    // which the validator needs to see first.
    ASSERT_TRUE(reader.StartsWithVersion());
    KDPStateMachine machine(true, true);
    // Error ranks above Data, so the loop also ends on an order error, and the exact comparison
    // after it tells the two apart. The assertion on r matters as well: a null record would not
    // advance the validator, and the loop would never end.
    while (machine.GetValidatorState() < ZT2State::Data) {
        KDPRecordView r = reader.ReadNext();
        ASSERT_TRUE(r);
        machine.Write(r);
    }
    EXPECT_EQ(machine.GetValidatorState(), ZT2State::Data);
    EXPECT_EQ(machine.GetTimestampFrequency(0), 40000.0);
    ASSERT_EQ(machine.GetTopology().Sources().size(), 1u);
    const TopologySource& s = machine.GetTopology().Sources().at(1);
    EXPECT_EQ(s.name, "Ab");
    EXPECT_EQ(s.device->id, 10002);
    EXPECT_EQ(s.dataType, KDP_DigitalLong);
    EXPECT_EQ(s.channelCount, 1);

    // The loop stopped right after the recording start, so the next record is the DigitalLong one.
    KDPRecordView data = reader.ReadNext();
    ASSERT_TRUE(data);
    EXPECT_EQ(data.Type(), KDP_DigitalLong);
    EXPECT_EQ(data.PayloadReader().Get<int64_t>(0), 1000);
    KDPRecordView stop = reader.ReadNext();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop.ValueTimestamp(), 5000);
    EXPECT_FALSE(reader.ReadNext());
    // ReadNext gives a null record here, and the status confirms that the cause is the regular end
    // of the data.
    EXPECT_EQ(reader.Reader().LastStatus(), DataFileReader::Status::End);
}

TEST(Container, EveryRecordTypeSurvivesAFileRoundTrip)
{
    // The order follows the container's sections: version, state dump, recorded data, summary. The
    // validator checks below depend on it, and states[15] refers to the recording start by
    // position, so a record inserted before that one shifts the index.
    std::vector<Rec> records = {
        Version(),
        DumpMarker(true),
        Rec(KDP_DevDef).U16(4, 3).U16(6, 4).U16(8, 500).Text("Test ADC"),
        Rec(KDP_DevSettings).U16(4, 500).Bytes({1, 2, 3, 4}),
        SrcDef(1, 500, "Analog"),
        SrcDef(2, 10002, "Marker"),
        Rec(KDP_DataPoolDef).U8(5, 1).U8(6, 7).U32(8, 99).Text("Pool"),
        Rec(KDP_SrcCxnDef).U8(6, 1).U8(7, 2).U16(10, 2).U16(14, 2).Words16({1, 2, 2, 1}),
        Rec(KDP_DataPoolCxnDef).U8(6, 1).U8(7, 7).U16(8, 3),
        Rec(KDP_DispInfo).U8(4, 1).U16(6, 1).Text("blue"),
        Rec(KDP_Cfg).Param(PRM_CREATOR_SOFTWARE_NAME).Text("Vidarra Markup"),
        Cfg(0, PRM_TIMESTAMP_FREQ, 40000.0),
        Cfg(1, PRM_SAMPLING_FREQ, 1000.0),
        Rec(KDP_Cmd).Src(1).U16(8, 1).Param(PRM_SORT_MAX_UNITS).Flag(2).U32(12, 4),
        DumpMarker(false),
        StartStop(true, 0),
        Rec(KDP_Var).Src(2).Param(PRM_VIDARRA_DATA).Bytes(std::vector<uint8_t>(1792, 0x11)),
        Rec(KDP_Coordinates).Src(3).Param(0).Action(1).Flag(2).Words16({10, 20}),
        Rec(KDP_DigitalLong).Src(2).Param(1).Words16({1000, 0, 0, 0, 2000, 0, 0, 0}),
        Rec(KDP_Cmd).Src(1).U16(8, 1).Param(PRM_GAIN).U32(12, 2),
        Rec(KDP_Spike).Src(1),
        Rec(KDP_SummaryOffset),
        Rec(KDP_Summary).Src(1).U16(6, 1).Param(PRM_NUM_KDPS).I64(8, 20),
        Rec(KDP_SummaryOffset),
    };
    const std::vector<uint8_t> bytes = Build(records);

    testsupport::TempDir dir;
    const std::string path = dir.file("all.vkj");
    {
        // The guard and the writer live only in this block, so both are gone before the file is
        // opened for reading.
        OutputFileGuard guard;
        ASSERT_TRUE(guard.Open(path));
        KDPFileWriter w;
        for (const Rec& r : records) {
            ASSERT_TRUE(w.WriteHeader(guard.Stream(), r.h));
            if (!r.payload.empty()) {
                ASSERT_TRUE(w.WritePayload(guard.Stream(), r.payload.data(), r.payload.size()));
            }
        }
        ASSERT_TRUE(guard.Close());
        // The total goes up once per record, not once per write call: payloads do not add to it.
        EXPECT_EQ(w.TotalCount(), records.size());
    }
    std::string onDisk = testsupport::ReadFileBytes(path);
    ASSERT_EQ(std::vector<uint8_t>(onDisk.begin(), onDisk.end()), bytes);

    // Read back and feed everything; the collected state equals a direct feed.
    ZT2FileReader reader(path, 8192);
    ASSERT_TRUE(reader.StartsWithVersion());
    KDPStateMachine fromFile(true, true);
    std::vector<ZT2State> states;
    size_t count = 0;
    while (KDPRecordView r = reader.ReadNext()) {
        // Each record is rebuilt on its own and compared over its full size, so a wrong record
        // boundary shows up at the first record it affects.
        ASSERT_EQ(Hex(r.data(), r.RecordSize()), Hex(Build(records[count])));
        fromFile.Write(r);
        states.push_back(fromFile.GetValidatorState());
        ++count;
    }
    EXPECT_EQ(count, records.size());
    EXPECT_EQ(reader.Reader().LastStatus(), DataFileReader::Status::End);
    EXPECT_EQ(states.back(), ZT2State::SummaryEnded);
    EXPECT_EQ(states[15], ZT2State::Data);

    // Feed drops its bytes after each call, so the records kept here must not depend on the buffer
    // they came from.
    KDPStateMachine direct(true, true);
    for (const Rec& r : records)
        Feed(direct, r);
    auto a = fromFile.GetCollector().KeptRecords();
    auto b = direct.GetCollector().KeptRecords();
    ASSERT_EQ(a.size(), b.size());
    // Records are compared by position, so both collectors must also return them in the same
    // order.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(Hex(a[i].data(), a[i].RecordSize()), Hex(b[i].data(), b[i].RecordSize()));

    const ZentTopology& t = fromFile.GetTopology();
    EXPECT_EQ(t.Devices().at(500).name, "Test ADC");
    // No DevDef describes device 10002, yet source 2 refers to it, so the topology holds an entry
    // with a placeholder name.
    EXPECT_EQ(t.Devices().at(10002).name, "Unknown");
    EXPECT_EQ(t.Sources().size(), 2u);
    EXPECT_EQ(t.DataPools().at(7).name, "Pool");
    EXPECT_EQ(t.SourceConnections().at({1, 2}).channelMap.Reverse(), (std::vector<uint16_t> {2, 1}));
    EXPECT_EQ(t.PoolConnections().size(), 1u);
    // The setting stored under source 0 is returned for source 0 only. Source 1 has no timestamp
    // frequency of its own and gets 1000000.0, not 40000.0.
    EXPECT_EQ(fromFile.GetTimestampFrequency(0), 40000.0);
    EXPECT_EQ(fromFile.GetTimestampFrequency(1), 1000000.0);  // the global setting replaced nothing else
    EXPECT_EQ(fromFile.GetCollector().FindCfg(1, PRM_SAMPLING_FREQ).ValueDouble(), 1000.0);
}
