/*
 * Exercises reading of record files from disk and from memory, from a single record up to files
 * larger than the mapped window. The streams are built in memory first, so the expected records
 * and their positions are known in advance. Reading goes forward only and ends with a null view;
 * the status asked for afterwards tells a normal end from a cut record, a step back or a file that
 * could not be opened. Damage and a file that shrinks during reading must end the same way, with a
 * null view.
 */
#include "records/DataFileReader.h"
#include "records/tests/RecordBuilder.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace testrec;

namespace {

// Version, state dump with two sources, recording start, `dataRecords` Var
// records whose payload sizes vary, recording stop.
std::vector<Rec> SampleRecords(int dataRecords)
{
    // Seven records come before the data and one after it, so SampleRecords(n) holds n + 8
    // records. With n = 10 the marker that ends the dump has index 5 and the stop record index 17.
    std::vector<Rec> r = {Version(),
                          DumpMarker(true),
                          SrcDef(1, 10002, "Marker"),
                          SrcDef(2, 10000, "Global"),
                          Cfg(0, PRM_TIMESTAMP_FREQ, 40000.0),
                          DumpMarker(false),
                          StartStop(true, 0)};
    for (int i = 0; i < dataRecords; ++i) {
        // Payload sizes run from 0 to 78 bytes in steps of 2, because a record's length is counted
        // in 16-bit words. With headers and padding to 16 bytes, each run of 40 records takes 2480
        // bytes.
        std::vector<uint8_t> p(static_cast<size_t>(2 * (i % 40)), static_cast<uint8_t>(i));
        r.push_back(Rec(KDP_Var).Src(2).Param(PRM_VIDARRA_DATA).U32(8, static_cast<uint32_t>(i)).Bytes(p));
    }
    r.push_back(StartStop(false, 1234));
    return r;
}

std::vector<uint8_t> ReadAll(ZT2FileReader& reader, DataFileReader::Status* endStatus = nullptr)
{
    std::vector<uint8_t> out;
    // RecordSize includes header and padding, so joining the records gives back the exact bytes of
    // the file if none is skipped.
    while (KDPRecordView r = reader.ReadNext())
        out.insert(out.end(), r.data(), r.data() + r.RecordSize());
    if (endStatus)
        *endStatus = reader.Reader().LastStatus();
    return out;
}

}  // namespace

TEST(DataFileReader, FileOfOneVersionRecord)
{
    testsupport::TempDir dir;
    auto bytes = Build(Version());
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("v.vkj"), std::string(bytes.begin(), bytes.end())));
    ZT2FileReader reader(dir.file("v.vkj"), 8192);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_TRUE(reader.StartsWithVersion());
    // StartsWithVersion has not used up the first record: ReadNext still begins with it.
    KDPRecordView first = reader.ReadNext();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Type(), KDP_Version);
    EXPECT_FALSE(reader.ReadNext());
    EXPECT_EQ(reader.Reader().LastStatus(), DataFileReader::Status::End);
    EXPECT_FALSE(reader.ReadNext());
}

TEST(DataFileReader, FirstRecordOfAnotherTypeIsNotAVersion)
{
    auto bytes = Build({DumpMarker(true), Version()});
    MemorySource source(bytes);
    ZT2FileReader reader(source, 8192);
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_FALSE(reader.StartsWithVersion());
}

TEST(DataFileReader, ReadsForwardOnly)
{
    auto bytes = Build(SampleRecords(10));
    MemorySource source(bytes);
    DataFileReader reader(source, 8192);
    EXPECT_EQ(reader.FirstIndex(), 0);
    EXPECT_EQ(reader.IsSequential(), 1);
    EXPECT_TRUE(reader.IsValid());
    KDPRecordView five = reader.GetRecord(5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five.Type(), KDP_Cfg);
    EXPECT_EQ(five.Param(), PRM_STATEDUMP_MARKER);
    EXPECT_EQ(five.U32(8), 0u);
    // A step back is refused but does not move the reader: record 5 can still be fetched, at the
    // same address.
    EXPECT_FALSE(reader.GetRecord(2));
    EXPECT_EQ(reader.LastStatus(), DataFileReader::Status::Backward);
    KDPRecordView again = reader.GetRecord(5);
    ASSERT_TRUE(again);
    EXPECT_EQ(again.data(), five.data());
    // Past the end: null, and the reader stays at the last record it reached.
    EXPECT_FALSE(reader.GetRecord(100));
    EXPECT_EQ(reader.LastStatus(), DataFileReader::Status::End);
    KDPRecordView last = reader.GetRecord(17);
    ASSERT_TRUE(last);
    EXPECT_EQ(last.Type(), KDP_RecordingStartStop);
    EXPECT_EQ(last.ValueTimestamp(), 1234);
}

TEST(DataFileReader, FileAndMemorySourcesGiveTheSameRecords)
{
    testsupport::TempDir dir;
    auto bytes = Build(SampleRecords(5000));  // larger than one window
    // At 2480 bytes for 40 data records, 5000 of them take 310,000 bytes. That is more than three
    // granules of 65,536 bytes (196,608), so the window has to move during the read.
    ASSERT_GT(bytes.size(), 3u * kAllocationGranularity);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("s.vkj"), std::string(bytes.begin(), bytes.end())));
    ZT2FileReader fromFile(dir.file("s.vkj"), 8192);
    MemorySource source(bytes);
    ZT2FileReader fromMemory(source, 8192);
    DataFileReader::Status fileEnd, memoryEnd;
    EXPECT_EQ(ReadAll(fromFile, &fileEnd), bytes);
    EXPECT_EQ(ReadAll(fromMemory, &memoryEnd), bytes);
    EXPECT_EQ(fileEnd, DataFileReader::Status::End);
    EXPECT_EQ(memoryEnd, DataFileReader::Status::End);
}

TEST(DataFileReader, WindowOf8192BytesCoversThreeGranules)
{
    auto bytes = Build(SampleRecords(2000));
    MemorySource source(bytes.data(), bytes.size());  // borrowed: views point into bytes
    DataFileReader reader(source, 8192);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.View().WindowSize(), 3u * 65536u);
    EXPECT_EQ(reader.View().ViewOffset(), 0u);
    // 2000 data records take about 124,000 bytes, less than the window of 196,608, so the mapped
    // part ends with the file.
    EXPECT_EQ(reader.View().MappedSize(), std::min<size_t>(bytes.size(), 3u * 65536u));
    // No remapping while the records stay inside the first view.
    uint64_t maps = reader.View().MapCount();
    int64_t i = 0;
    while (KDPRecordView r = reader.GetRecord(i)) {
        if (r.data() + r.RecordSize() > bytes.data() + reader.View().MappedSize())
            break;
        ++i;
    }
    EXPECT_GT(i, 100);
    EXPECT_EQ(reader.View().MapCount(), maps);

    auto small = Build(SampleRecords(2));
    MemorySource smallSource(small);
    DataFileReader smallReader(smallSource, 8192);
    // A file shorter than the window is mapped only up to its own end.
    EXPECT_EQ(smallReader.View().MappedSize(), small.size());
}

TEST(DataFileReader, LargestRecordJustBeforeAGranuleEndIsReadWhole)
{
    // 4095 sixteen-byte records put the big one 16 bytes before the first granule's end.
    std::vector<Rec> records = {Version()};
    for (int i = 1; i < 4095; ++i)
        records.push_back(Rec(KDP_Var).U32(8, static_cast<uint32_t>(i)));
    // 131070 bytes are 65535 words, the most a 16-bit count can hold. Padding brings the payload
    // to 131072 bytes and the record to 131088, which from offset 65520 ends at 196608, exactly
    // three granules.
    std::vector<uint8_t> big(131070);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7 + 1);
    records.push_back(Rec(KDP_Var).Src(9).Bytes(big));
    records.push_back(StartStop(false, 99));
    auto bytes = Build(records);
    ASSERT_EQ(bytes.size(), 65520u + 131088u + 16u);

    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("big.vkj"), std::string(bytes.begin(), bytes.end())));
    DataFileReader reader(dir.file("big.vkj"), 8192);
    KDPRecordView r = reader.GetRecord(4095);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Source(), 9);
    EXPECT_EQ(r.Words(), 65535);
    EXPECT_EQ(r.RecordSize(), 131088u);
    EXPECT_EQ(std::vector<uint8_t>(r.Payload(), r.Payload() + r.PayloadSize()), big);
    // This record starts at offset 196608, just outside a window of three granules that begins at
    // 0.
    KDPRecordView after = reader.GetRecord(4096);
    ASSERT_TRUE(after);
    EXPECT_EQ(after.ValueTimestamp(), 99);
}

TEST(DataFileReader, EmptyOrMissingFileCannotBeOpened)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("empty.vkj"), ""));
    // The third path is the folder itself: opening a directory must fail like opening a missing
    // file.
    for (const std::string& path : {dir.file("empty.vkj"), dir.file("missing.vkj"), dir.path()}) {
        ZT2FileReader reader(path, 8192);
        EXPECT_FALSE(reader.IsOpen()) << path;
        EXPECT_FALSE(reader.StartsWithVersion());
        EXPECT_FALSE(reader.ReadNext());
        EXPECT_EQ(reader.Reader().LastStatus(), DataFileReader::Status::NotOpen);
    }
    DataFileReader empty(dir.file("empty.vkj"), 8192);
    EXPECT_EQ(empty.ErrorText(), "File is empty: " + dir.file("empty.vkj"));
    DataFileReader missing(dir.file("missing.vkj"), 8192);
    EXPECT_EQ(missing.ErrorText(), "Can't open file: " + dir.file("missing.vkj"));
}

TEST(DataFileReader, DamagedFilesGiveTheWholeRecordsThenNull)
{
    const auto good = Build(SampleRecords(20));
    // The stop record has no payload, so it is exactly the last 16 bytes.
    const size_t lastStart = good.size() - 16;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t wholeRecords;  // records handed out before the null
        DataFileReader::Status end;
    };
    std::vector<Case> cases;
    cases.push_back({"intact", good, 28, DataFileReader::Status::End});
    {
        auto b = good;
        b.resize(b.size() - 2);  // the last record loses 2 bytes
        cases.push_back({"cut by 2 bytes", b, 27, DataFileReader::Status::Truncated});
    }
    {
        auto b = good;
        b.insert(b.end(), 8, 0xEE);  // a tail shorter than a header
        cases.push_back({"short tail", b, 28, DataFileReader::Status::Truncated});
    }
    {
        auto b = good;
        b[lastStart + 2] = 0xFF;  // the last record claims 65535 words
        b[lastStart + 3] = 0xFF;
        cases.push_back({"length past the end", b, 27, DataFileReader::Status::Truncated});
    }
    {
        auto b = good;
        // Bytes 2 and 3 of a record hold its word count, low byte first: 0x8000 words are 65536
        // bytes. The next record can't be found without a usable length, so only record 0 is
        // handed out.
        b[16 + 2] = 0x00;  // the second record claims far more than the file holds
        b[16 + 3] = 0x80;
        cases.push_back({"early length past the end", b, 1, DataFileReader::Status::Truncated});
    }
    // All three sizes are below the 16 bytes of a header, so not even record 0 can be read.
    for (size_t n : {1u, 8u, 15u})
        cases.push_back({"tiny file", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)),
                         0, DataFileReader::Status::Truncated});
    {
        auto b = Build(Rec(KDP_Var).Bytes(std::vector<uint8_t>(40, 1)));
        // The header is whole, but the 40 payload bytes are padded to 48, so the record needs 64
        // bytes and only 30 are there.
        b.resize(30);  // record 0 itself is cut off
        cases.push_back({"first record cut", b, 0, DataFileReader::Status::Truncated});
    }

    testsupport::TempDir dir;
    for (const Case& c : cases) {
        // Copies with exactly the bytes of the case, so tools like ASan see any overrun.
        MemorySource source(std::vector<uint8_t>(c.bytes));
        ZT2FileReader fromMemory(source, 8192);
        ASSERT_TRUE(
            testsupport::WriteFileBytes(dir.file("d.vkj"), std::string(c.bytes.begin(), c.bytes.end())));
        ZT2FileReader fromFile(dir.file("d.vkj"), 8192);
        for (ZT2FileReader* reader : {&fromMemory, &fromFile}) {
            size_t count = 0;
            while (KDPRecordView r = reader->ReadNext()) {
                ASSERT_LE(r.RecordSize(), c.bytes.size());
                ++count;
            }
            EXPECT_EQ(count, c.wholeRecords) << c.name;
            // Where nothing was handed out, the zero count and the null view are checked, but not
            // the status.
            if (c.wholeRecords > 0) {
                EXPECT_EQ(reader->Reader().LastStatus(), c.end) << c.name;
            }
            EXPECT_FALSE(reader->ReadNext()) << c.name;
        }
    }
}

TEST(DataFileReader, FileShortenedWhileReadingEndsWithoutACrash)
{
    testsupport::TempDir dir;
    auto bytes = Build(SampleRecords(5000));
    const std::string path = dir.file("shrinking.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, std::string(bytes.begin(), bytes.end())));
    ZT2FileReader reader(path, 8192);
    // The reader has opened the file and looked at its first record at full size before the file
    // is cut.
    ASSERT_TRUE(reader.StartsWithVersion());
    ASSERT_EQ(truncate(path.c_str(), 1000), 0);  // another program cuts the file
    // On POSIX systems, touching a mapped page that lies wholly beyond the new end of a file
    // raises SIGBUS, so getting through this loop is itself part of the test.
    size_t count = 0;
    while (reader.ReadNext())
        ++count;
    // The file held 5008 records. Neither the exact number read nor the final status is fixed
    // here, just that reading stops early and does not end with Ok.
    EXPECT_LT(count, 5000u);
    EXPECT_NE(reader.Reader().LastStatus(), DataFileReader::Status::Ok);
}
