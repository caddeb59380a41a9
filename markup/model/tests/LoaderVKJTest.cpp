// Project file: round trip, hand-made files with known bytes, damaged files and failed saves.

#include "markup/model/LoaderVKJ.h"

#include "markup/model/tests/MarkupTestSupport.h"
#include "platform/AtomicFile.h"
#include "platform/Progress.h"
#include "records/ByteCodec.h"
#include "records/ByteSink.h"
#include "records/DataFileReader.h"
#include "tools/testsupport/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using markuptest::Isolated;
namespace fs = std::filesystem;

// One record built by hand: 16 header bytes, payload, zero padding to 16.
struct RecordSpec {
    // The tests tell records apart by this number: 254 is the version record, 11 a source
    // definition, 20 a setting, 26 the start or stop of the recording, 110 the global data or a
    // marker definition, 100 a point of a level or zone definition and 81 a run of occurrences.
    uint8_t type = 0;
    // Sources are numbered from 1. With n markers, 1 to n are the markers, n+1 the global data,
    // n+2 the marker definitions and n+3 the level and zone points, so with three markers a
    // definition carries source 5 and a point source 6.
    uint8_t source = 0;
    uint16_t param = 0;
    // In an occurrence record these two bytes form one 16-bit number, low byte first: how many
    // extra 16-bit words follow each 8-byte start time. That is 0 for plain times, 1 for a scalar,
    // 2 for coordinates and 4 for an interval, whose end time takes four words.
    uint8_t b6 = 0, b7 = 0;
    uint8_t b8 = 0, b9 = 0;
    uint16_t b14 = 0;
    double value = 0.0;  // bytes 8-15 when set
    bool hasValue = false;
    // The header stores the length in 16-bit words, so an odd byte at the end would be written but
    // not counted.
    std::string payload;  // even length
    // Used only when it is exactly eight bytes long, and then it wins over value and over b8, b9
    // and b14.
    std::string tail;  // bytes 8-15 when given
};

// Appends one record to the writer. The first eight header bytes have the same form for each
// record; the other eight come from tail, value or the single fields, in that order of preference.
// Nothing is checked against the record type, so tests can write records that contradict
// themselves.
void PutRecord(bytecodec::ByteWriter& w, const RecordSpec& r)
{
    w.Put<uint8_t>(r.type);
    w.Put<uint8_t>(r.source);
    // The count is in 16-bit words and leaves out the padding: a marker definition of 1308 bytes
    // is counted as 654, though it takes 1312 bytes in the file.
    w.Put<uint16_t>(static_cast<uint16_t>(r.payload.size() / 2));
    w.Put<uint16_t>(r.param);
    w.Put<uint8_t>(r.b6);
    w.Put<uint8_t>(r.b7);
    if (r.tail.size() == 8) {
        w.PutBytes(r.tail.data(), 8);
    } else if (r.hasValue) {
        w.Put<double>(r.value);
    } else {
        // Two single bytes, four zeros and a 16-bit number again make eight bytes, so the header
        // is 16 bytes long whichever branch ran.
        w.Put<uint8_t>(r.b8);
        w.Put<uint8_t>(r.b9);
        w.PutZeros(4);
        w.Put<uint16_t>(r.b14);
    }
    w.PutBytes(r.payload.data(), r.payload.size());
    // Padding brings the writer to the next multiple of 16, so the next record starts aligned as
    // long as the writer held whole records before this one.
    w.PadTo(16);
}

// Makes the payload of a source definition: the name, its closing zero and, if needed, a second
// zero to make the length even. "A" becomes 2 bytes; "Lick" needs 5 and becomes 6.
std::string Text(const std::string& s)
{
    std::string t = s;
    t.push_back('\0');
    if (t.size() % 2)
        t.push_back('\0');
    return t;
}

// Makes a text field of fixed size, filled up with zeros. Longer text is cut at size bytes without
// regard to characters, and text that fills the field leaves no closing zero.
std::string Field(const std::string& s, size_t size = 512)
{
    std::string f(size, '\0');
    std::memcpy(f.data(), s.data(), std::min(s.size(), size));
    return f;
}

// Gives the bytes of a number as bytecodec::Store lays them out, in a string so that fields can be
// joined with +. The type must be named at the call, because it alone decides how many bytes are
// written.
template <typename T> std::string Le(T v)
{
    std::string s(sizeof(T), '\0');
    bytecodec::Store<T>(reinterpret_cast<uint8_t*>(s.data()), v);
    return s;
}

// Builds the 1308-byte payload of one marker definition by writing each field at its offset into a
// zeroed block. The name starts at 284 and the comment at 796, each 512 bytes long, so the comment
// ends exactly at 1308. Sound and key are parameters so that a test can store out-of-range values
// or tell markers apart.
std::string MarkerDefinition(int type, const std::string& name, int sound = 1, int key = 0x41)
{
    std::string d(1308, '\0');
    // Copies without a bounds check: an offset plus its field must stay within the 1308 bytes.
    auto put = [&d](size_t at, const std::string& bytes) {
        std::memcpy(d.data() + at, bytes.data(), bytes.size());
    };
    put(0, Le<int32_t>(type));
    // Event ids of start and end. HandMadeFileWithKnownBytesOpens expects this 7 and -1 back, and
    // likewise the export flags at 12 and 13, which differ so that swapping them would show.
    put(4, Le<int32_t>(7));
    put(8, Le<int32_t>(-1));
    d[12] = 1;
    d[13] = 0;
    put(16, Le<int32_t>(key));
    d[20] = 1;
    put(24, Le<uint32_t>(0x00102030));
    put(28, Le<int32_t>(sound));
    put(284, Field(name));
    put(796, Field("about " + name));
    return d;
}

// Builds the 1792-byte payload of the global record: three text fields of 512 bytes, the selected
// marker and occurrence, the two ends of the displayed time window, and 232 zeros. 1536 + 24 + 232
// = 1792, a size that DamagedFilesGiveTheirMessage relies on to cut this record off.
std::string GlobalData(const std::string& neural, const std::string& video, const std::string& comment,
                       int selected = -1, int occurrence = -1, double start = 0.0, double end = 0.0)
{
    std::string g = Field(neural) + Field(video) + Field(comment) + Le<int32_t>(selected) +
        Le<int32_t>(occurrence) + Le<double>(start) + Le<double>(end);
    g.append(232, '\0');
    return g;
}

struct HandMade {
    // Only the names go into the header. The type is not written by HandMadeHeader; each test has
    // to append a matching MarkerDefinition record for it, in the same order.
    std::vector<std::pair<int, std::string>> markers;  // type, name
    double frequency = 40000.0;
    bool frequencyRecord = true;
    // The default selects marker 0 and occurrence 1 and stores a window from 2 to 6, which
    // HandMadeFileWithKnownBytesOpens expects to see applied.
    std::string global = GlobalData("/data/rat1.zqx", "/data/rat1.avi", "first session", 0, 1, 2.0, 6.0);
};

// The header part and the global record of a hand-made project.
bytecodec::ByteWriter HandMadeHeader(const HandMade& h)
{
    // The result stops right after the global record. A test goes on with marker definitions, then
    // points and occurrences, then the stop record, and may leave out or spoil any of them.
    bytecodec::ByteWriter w;
    const int n = static_cast<int>(h.markers.size());
    RecordSpec version {.type = 254};
    // The length is given because the second byte is zero and would otherwise end the string. The
    // six letters of the magic land at bytes 10 to 15 of the file, where a damaged-file case later
    // overwrites them.
    version.tail = std::string("\x03\x00ZENTOR", 8);
    PutRecord(w, version);
    // This setting with b8 = 1 opens the block of definitions, and the same one with b8 = 0 closes
    // it further down.
    PutRecord(w, RecordSpec {.type = 20, .param = 1, .b8 = 1});
    // Markers take sources 1 to n in list order, and occurrence records refer to them by that
    // number. The source is a single byte, so the list must leave room for the three project
    // sources after it.
    for (int i = 0; i < n; ++i)
        PutRecord(w,
                  RecordSpec {.type = 11,
                              .source = static_cast<uint8_t>(i + 1),
                              .param = 10002,
                              .b8 = 81,
                              .b14 = 1,
                              .payload = Text(h.markers[static_cast<size_t>(i)].second)});
    PutRecord(w,
              RecordSpec {.type = 11,
                          .source = static_cast<uint8_t>(n + 1),
                          .param = 10000,
                          .b8 = 110,
                          .b14 = 1,
                          .payload = Text("Vidarra Global Data")});
    // Names the source n+2 that marker definition records must carry. Its b14 holds the number of
    // markers, where a single marker's source has 1.
    PutRecord(w,
              RecordSpec {.type = 11,
                          .source = static_cast<uint8_t>(n + 2),
                          .param = 10001,
                          .b8 = 110,
                          .b14 = static_cast<uint16_t>(n),
                          .payload = Text("Vidarra Per-Marker Data")});
    // Names the source n+3 for level and zone points. Records that use it pick their marker by
    // param, counted from 0.
    PutRecord(w,
              RecordSpec {.type = 11,
                          .source = static_cast<uint8_t>(n + 3),
                          .param = 10001,
                          .b8 = 100,
                          .b14 = static_cast<uint16_t>(n),
                          .payload = Text("Vidarra Per-Marker Levels/RegionData")});
    if (h.frequencyRecord)
        PutRecord(w, RecordSpec {.type = 20, .param = 100, .value = h.frequency, .hasValue = true});
    PutRecord(w, RecordSpec {.type = 20, .param = 1, .b8 = 0});
    // Type 26 with b7 = 1 starts the recording and ends the header; tests that write a stop record
    // use the same type with b7 = 0.
    PutRecord(w, RecordSpec {.type = 26, .b7 = 1});
    // The global record must be the first one after the header; anything else there makes the load
    // fail. It uses source n+1.
    PutRecord(
        w,
        RecordSpec {.type = 110, .source = static_cast<uint8_t>(n + 1), .param = 10000, .payload = h.global});
    return w;
}

// Copies the finished records into a string, so that tests can cut, join and patch them with
// ordinary string operations.
std::string Bytes(const bytecodec::ByteWriter& w)
{
    return std::string(reinterpret_cast<const char*>(w.bytes().data()), w.bytes().size());
}

// Joins 64-bit times into an occurrence payload. With no extra words each time is one occurrence;
// with four extra words the same bytes are read as pairs of start and end, so {10, 20} is one
// interval.
std::string TimeSamples(std::initializer_list<int64_t> times)
{
    std::string s;
    for (int64_t t : times)
        s += Le<int64_t>(t);
    return s;
}

// A document filled with markers of all seven types.
void FillDocument(CVidarraDoc& doc)
{
    // Several values here are expected by number in other tests: the frequency in the round trip,
    // the data end as the time of the stop record, and the occurrence counts in the split test.
    // Changing one means changing those too.
    doc.m_timestampFrequency = 30000.0;
    doc.m_neuralPath = "/recordings/ratte/Käfig 3.zqx";
    doc.m_videoPath = "/recordings/ratte/Käfig 3.avi";
    doc.SetComment("Two rats, second session");
    doc.SetDataEnd(9000000);

    auto time = std::make_unique<CMarker>("Lever", MT_TIME);
    // 300 times of 8 bytes are more than one record of 2048 bytes holds, so they are split into
    // 256 and 44.
    for (int i = 0; i < 300; ++i)
        time->m_startTimes.push_back(1000 + 37 * i);
    time->m_key = 'L';
    time->m_color = 0x0000FF;
    time->m_show = true;
    time->m_sound = 5;
    time->m_comment = "presses";
    time->m_startEventId = 3;
    time->m_exportEnds = false;
    doc.AppendMarker(std::move(time));

    auto frame = std::make_unique<CMarker>("Frame Marker", MT_FRAME);
    frame->m_startEventId = 244;
    frame->m_startTimes = {0, 1000, 2000, 3000};
    doc.AppendMarker(std::move(frame));

    auto interval = std::make_unique<CMarker>("Trial", MT_INTERVAL);
    // 128 intervals of 16 bytes fill exactly 2048 bytes. This is the edge case that must give one
    // full record and no empty one after it.
    for (int i = 0; i < 128; ++i) {
        interval->m_startTimes.push_back(10000LL * i);
        interval->m_endTimes.push_back(10000LL * i + 5000);
    }
    interval->m_startEventId = 11;
    interval->m_endEventId = 12;
    doc.AppendMarker(std::move(interval));

    auto scalar = std::make_unique<CMarker>("Speed", MT_SCALAR);
    // A scalar occurrence takes 10 bytes, so 204 fit into a record (2040 bytes) and the 205th
    // needs a second one. The values run from -15000 to 15600, which stays within 16 bits and
    // covers both signs.
    for (int i = 0; i < 205; ++i) {
        scalar->m_startTimes.push_back(500LL * i);
        scalar->m_values1.push_back(static_cast<int16_t>(i * 150 - 15000));
    }
    doc.AppendMarker(std::move(scalar));

    auto coords = std::make_unique<CMarker>("Nose", MT_COORDINATES);
    // Coordinates take 12 bytes each: 170 fit (2040 bytes) and the 171st starts a new record. The
    // second value is the negative of the first, so mixing up the two columns would be noticed.
    for (int i = 0; i < 171; ++i) {
        coords->m_startTimes.push_back(700LL * i);
        coords->m_values1.push_back(static_cast<int16_t>(i));
        coords->m_values2.push_back(static_cast<int16_t>(-i));
    }
    doc.AppendMarker(std::move(coords));

    auto level = std::make_unique<CMarker>("Running", MT_LEVEL_INTERVAL);
    // Negative numbers and different definition lengths here and in the zone below check that
    // points keep their sign, their order and their marker.
    level->m_levelDefinition = {{100, 1}, {-200, 2}, {1, 0}};
    level->m_startTimes = {5, 50};
    level->m_endTimes = {10, 80};
    doc.AppendMarker(std::move(level));

    auto zone = std::make_unique<CMarker>("Corner", MT_ZONE_INTERVAL);
    // 70000 does not fit into 16 bits and comes back as 70000 - 65536 = 4464. ExpectSameMarker
    // allows for this.
    zone->m_levelDefinition = {{0, 0}, {320, 0}, {320, 240}, {-1, 70000}};
    zone->m_startTimes = {7};
    zone->m_endTimes = {9};
    doc.AppendMarker(std::move(zone));

    // Index 2 is the interval marker "Trial". Its selection and occurrence 3 are stored with the
    // project and checked after ApplyViewState.
    doc.SelectMarker(2);
    doc.SelectOccurrence(3);
}

// Compares an original marker a with its loaded copy b. The order matters, because the expected
// points are made from a by narrowing them as the file does; b is compared as it is. Lists that a
// type does not use are left out of the comparison.
void ExpectSameMarker(const CMarker& a, const CMarker& b)
{
    SCOPED_TRACE(a.m_name);
    EXPECT_EQ(a.m_name, b.m_name);
    EXPECT_EQ(a.GetType(), b.GetType());
    EXPECT_EQ(a.m_comment, b.m_comment);
    EXPECT_EQ(a.m_startEventId, b.m_startEventId);
    EXPECT_EQ(a.m_endEventId, b.m_endEventId);
    EXPECT_EQ(a.m_exportStarts, b.m_exportStarts);
    EXPECT_EQ(a.m_exportEnds, b.m_exportEnds);
    EXPECT_EQ(a.m_key, b.m_key);
    EXPECT_EQ(a.m_color, b.m_color);
    EXPECT_EQ(a.m_show, b.m_show);
    EXPECT_EQ(a.m_sound, b.m_sound);
    EXPECT_EQ(a.m_startTimes, b.m_startTimes);
    if (IsIntervalMarkerType(a.GetType())) {
        EXPECT_EQ(a.m_endTimes, b.m_endTimes);
    }
    if (a.GetType() == MT_SCALAR || a.GetType() == MT_COORDINATES) {
        EXPECT_EQ(a.m_values1, b.m_values1);
    }
    if (a.GetType() == MT_COORDINATES) {
        EXPECT_EQ(a.m_values2, b.m_values2);
    }
    if (a.GetType() == MT_LEVEL_INTERVAL || a.GetType() == MT_ZONE_INTERVAL) {
        // Points are stored as 16-bit values.
        std::vector<LevelPoint> expected;
        // The casts repeat the loss that storing causes: {-1, 70000} is expected back as {-1,
        // 4464}.
        for (const LevelPoint& p : a.m_levelDefinition)
            expected.push_back({static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)});
        EXPECT_EQ(expected, b.m_levelDefinition);
    }
}

// Each test gets its own Isolated, which provides the folder for its files and the sink that
// collects message boxes, and its own application object. iso is declared first, so it is built
// before app and destroyed after it.
struct ProjectFile : ::testing::Test {
    Isolated iso;
    CVidarraApp app;

    // Gives an empty text when nothing was shown, so it can be used in a failure message without a
    // check first.
    std::string LastMessage() const { return iso.sink.shown.empty() ? "" : iso.sink.shown.back().text; }
};

// ---------------------------------------------------------------------------------------------

TEST_F(ProjectFile, RoundTripKeepsEveryFieldOfAllSevenMarkerTypes)
{
    const std::string path = iso.dir.file("project.vkj");
    CVidarraDoc doc;
    FillDocument(doc);
    // Set before the save, because the project stores the displayed window. The test passes only
    // the document to the saver, so the window has to come from the application.
    app.SetTimeWindow(1.5, 4.25, false);
    CLoaderVKJ saver(&doc);
    ASSERT_TRUE(saver.Save(path));
    EXPECT_TRUE(iso.sink.shown.empty());

    CVidarraDoc back;
    // The loader is kept in a variable because ApplyViewState is called on it later and needs what
    // Load read. Tests that skip the view state use a temporary loader instead.
    CLoaderVKJ loader(&back);
    ASSERT_TRUE(loader.Load(path, true, true, false)) << LastMessage();
    EXPECT_TRUE(iso.sink.shown.empty()) << LastMessage();
    EXPECT_EQ(back.m_timestampFrequency, 30000.0);
    EXPECT_EQ(back.m_neuralPath, doc.m_neuralPath);
    EXPECT_EQ(back.m_videoPath, doc.m_videoPath);
    EXPECT_EQ(back.GetComment(), doc.GetComment());
    ASSERT_EQ(back.GetMarkerCount(), doc.GetMarkerCount());
    for (int i = 0; i < doc.GetMarkerCount(); ++i)
        ExpectSameMarker(*doc.GetMarker(i), *back.GetMarker(i));

    // Moves the window away from the stored one, so that the checks below pass only if
    // ApplyViewState really brings back 1.5 to 4.25.
    app.SetTimeWindow(0.0, 1.0, false);
    loader.ApplyViewState();
    EXPECT_EQ(back.GetSelectedMarkerIndex(), 2);
    EXPECT_EQ(back.GetSelectedOccurrence(), 3);
    EXPECT_DOUBLE_EQ(app.GetWindowStart(), 1.5);
    EXPECT_DOUBLE_EQ(app.GetWindowEnd(), 4.25);
}

TEST_F(ProjectFile, OccurrencesAreSplitIntoRecordsOfAtMost2048Bytes)
{
    const std::string path = iso.dir.file("split.vkj");
    CVidarraDoc doc;
    FillDocument(doc);
    ASSERT_TRUE(CLoaderVKJ(&doc).Save(path));

    // (source, samples, extra words) of every occurrence record, and the stop record's time.
    std::vector<std::tuple<int, int, int>> records;
    // Starts at a time the document does not contain, so a missing stop record fails the last
    // check.
    int64_t stopTime = -1;
    int pointRecords = 0;
    ZT2FileReader reader(path, 8192);
    while (KDPRecordView r = reader.ReadNext()) {
        if (r.Type() == 81) {
            EXPECT_EQ(r.Param(), 1);
            // One occurrence is 8 bytes for its start plus 2 for each extra word. A payload of
            // 2040 bytes with one extra word therefore holds 2040 / 10 = 204 samples.
            const int extra = r.U16(6);
            records.emplace_back(r.Source(), static_cast<int>(r.PayloadSize() / (8 + 2 * extra)), extra);
        }
        if (r.Type() == 100) {
            ++pointRecords;
            // Seven markers, so the points come from source 7 + 3 = 10. Each point has a record of
            // its own, which is why the total below is the sum of the two definition lengths.
            EXPECT_EQ(r.Source(), 7 + 3);
            EXPECT_EQ(r.U8(6), 1);
            EXPECT_EQ(r.U8(7), 2);
        }
        // If more than one record matches, the last one counts, and the stop record is the last of
        // its type in the file.
        if (r.Type() == 26 && r.U8(6) == 0)
            stopTime = r.ValueTimestamp();
    }
    // Records come in source order. For "Lever", 2048 / 8 = 256 samples fit, leaving 44; "Trial"
    // fills a record exactly with 128 samples; "Speed" and "Nose" each spill one sample into a
    // second record.
    const std::vector<std::tuple<int, int, int>> expected = {
        {1, 256, 0}, {1, 44, 0},  {2, 4, 0}, {3, 128, 4}, {4, 204, 1},
        {4, 1, 1},   {5, 170, 2}, {5, 1, 2}, {6, 2, 4},   {7, 1, 4},
    };
    EXPECT_EQ(records, expected);
    EXPECT_EQ(pointRecords, 3 + 4);
    EXPECT_EQ(stopTime, 9000000);
}

// With n = 0 the three project sources start at 1 and no definition or occurrence follows the
// global record. The load must accept this as a complete project.
TEST_F(ProjectFile, ProjectWithoutMarkersRoundTrips)
{
    const std::string path = iso.dir.file("empty.vkj");
    CVidarraDoc doc;
    doc.m_videoPath = "/v/only.avi";
    ASSERT_TRUE(CLoaderVKJ(&doc).Save(path));
    CVidarraDoc back;
    ASSERT_TRUE(CLoaderVKJ(&back).Load(path, true, true, false)) << LastMessage();
    EXPECT_EQ(back.GetMarkerCount(), 0);
    EXPECT_EQ(back.m_videoPath, "/v/only.avi");
}

// Checks the loader against bytes that the project's own saver did not make. A mistake shared by
// saver and loader would pass a round trip but not this test.
TEST_F(ProjectFile, HandMadeFileWithKnownBytesOpens)
{
    HandMade h;
    h.markers = {{MT_TIME, "Lick"}, {MT_COORDINATES, "Head"}, {MT_LEVEL_INTERVAL, "Fast"}};
    h.frequency = 0.0;  // read as 40000
    bytecodec::ByteWriter w = HandMadeHeader(h);
    // Source 5 is n+2 for three markers. The definitions stand in the order of the header's names,
    // and the later checks find the markers in that same order.
    PutRecord(
        w,
        RecordSpec {.type = 110, .source = 5, .param = 10000, .payload = MarkerDefinition(MT_TIME, "Lick")});
    PutRecord(w,
              RecordSpec {.type = 110,
                          .source = 5,
                          .param = 10000,
                          .payload = MarkerDefinition(MT_COORDINATES, "Head", 1001)});
    PutRecord(w,
              RecordSpec {.type = 110,
                          .source = 5,
                          .param = 10000,
                          .payload = MarkerDefinition(MT_LEVEL_INTERVAL, "Fast", -1)});
    // Source 6 is n+3, and param 2 picks the third marker, "Fast". With b6 = 1 and b7 = 2 the
    // payload is one point of two 16-bit numbers.
    PutRecord(w,
              RecordSpec {.type = 100,
                          .source = 6,
                          .param = 2,
                          .b6 = 1,
                          .b7 = 2,
                          .payload = Le<int16_t>(-3) + Le<int16_t>(4)});
    // Two records for the same source: the loader has to append the second to the first, giving
    // 40, 80, 120.
    PutRecord(w, RecordSpec {.type = 81, .source = 1, .param = 1, .payload = TimeSamples({40, 80})});
    PutRecord(w, RecordSpec {.type = 81, .source = 1, .param = 1, .payload = TimeSamples({120})});
    // Two extra words make one occurrence 8 + 4 = 12 bytes: the time 400 and the values 10 and
    // -20.
    PutRecord(w,
              RecordSpec {.type = 81,
                          .source = 2,
                          .param = 1,
                          .b6 = 2,
                          .payload = Le<int64_t>(400) + Le<int16_t>(10) + Le<int16_t>(-20)});
    PutRecord(w, RecordSpec {.type = 26, .b7 = 0});
    const std::string path = iso.dir.file("hand.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, Bytes(w)));

    CVidarraDoc doc;
    CLoaderVKJ loader(&doc);
    ASSERT_TRUE(loader.Load(path, false, false, false)) << LastMessage();
    EXPECT_EQ(doc.m_timestampFrequency, 40000.0);
    EXPECT_EQ(doc.m_neuralPath, "/data/rat1.zqx");
    EXPECT_EQ(doc.m_videoPath, "/data/rat1.avi");
    EXPECT_EQ(doc.GetComment(), "first session");
    ASSERT_EQ(doc.GetMarkerCount(), 3);
    const CMarker* lick = doc.GetMarker(0);
    EXPECT_EQ(lick->m_name, "Lick");
    EXPECT_EQ(lick->m_comment, "about Lick");
    EXPECT_EQ(lick->m_startEventId, 7);
    EXPECT_EQ(lick->m_endEventId, -1);
    EXPECT_TRUE(lick->m_exportStarts);
    EXPECT_FALSE(lick->m_exportEnds);
    EXPECT_EQ(lick->m_key, 0x41);
    EXPECT_TRUE(lick->m_show);
    EXPECT_EQ(lick->m_color, 0x00102030u);
    EXPECT_EQ(lick->m_startTimes, (std::vector<int64_t> {40, 80, 120}));
    const CMarker* head = doc.GetMarker(1);
    EXPECT_EQ(head->m_sound, 1);  // 1001 is out of range
    EXPECT_EQ(head->m_startTimes, (std::vector<int64_t> {400}));
    EXPECT_EQ(head->m_values1, (std::vector<int16_t> {10}));
    EXPECT_EQ(head->m_values2, (std::vector<int16_t> {-20}));
    const CMarker* fast = doc.GetMarker(2);
    EXPECT_EQ(fast->m_sound, 1);  // -1 is out of range
    EXPECT_EQ(fast->m_levelDefinition, (std::vector<LevelPoint> {{-3, 4}}));
    EXPECT_TRUE(fast->m_startTimes.empty());
    EXPECT_TRUE(head->m_levelDefinition.empty());  // the default definition is dropped

    // The stored view is checked only after this call. The window 2 to 6 and marker 0 come from
    // the default global data in HandMade.
    loader.ApplyViewState();
    EXPECT_EQ(doc.GetSelectedMarkerIndex(), 0);
    EXPECT_DOUBLE_EQ(app.GetWindowStart(), 2.0);
    EXPECT_DOUBLE_EQ(app.GetWindowEnd(), 6.0);
}

// A stored window without length cannot be shown, so ApplyViewState must keep the current one. The
// window is set to 10 to 20 beforehand to make any change visible.
TEST_F(ProjectFile, EqualStoredWindowEndsLeaveTheDisplayedWindowAlone)
{
    HandMade h;
    h.markers = {{MT_TIME, "A"}};
    h.global = GlobalData("", "", "", 0, -1, 3.0, 3.0);
    bytecodec::ByteWriter w = HandMadeHeader(h);
    PutRecord(
        w, RecordSpec {.type = 110, .source = 3, .param = 10000, .payload = MarkerDefinition(MT_TIME, "A")});
    const std::string path = iso.dir.file("window.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, Bytes(w)));
    app.SetTimeWindow(10.0, 20.0, false);
    CVidarraDoc doc;
    CLoaderVKJ loader(&doc);
    ASSERT_TRUE(loader.Load(path, true, true, false)) << LastMessage();
    loader.ApplyViewState();
    EXPECT_DOUBLE_EQ(app.GetWindowStart(), 10.0);
    EXPECT_DOUBLE_EQ(app.GetWindowEnd(), 20.0);
}

// Infinity as the frequency must give way to 40000, as 0 does in the hand-made file. A NaN as one
// end of the window is enough to reject both ends, although the other end, 3, is an ordinary
// number.
TEST_F(ProjectFile, UnusableStoredNumbersAreNotApplied)
{
    HandMade h;
    h.markers = {{MT_TIME, "A"}};
    h.frequency = std::numeric_limits<double>::infinity();
    h.global = GlobalData("", "", "", 0, -1, std::numeric_limits<double>::quiet_NaN(), 3.0);
    bytecodec::ByteWriter w = HandMadeHeader(h);
    PutRecord(
        w, RecordSpec {.type = 110, .source = 3, .param = 10000, .payload = MarkerDefinition(MT_TIME, "A")});
    const std::string path = iso.dir.file("nan.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, Bytes(w)));
    app.SetTimeWindow(10.0, 20.0, false);
    CVidarraDoc doc;
    CLoaderVKJ loader(&doc);
    ASSERT_TRUE(loader.Load(path, true, true, false)) << LastMessage();
    EXPECT_EQ(doc.m_timestampFrequency, 40000.0);
    loader.ApplyViewState();
    EXPECT_DOUBLE_EQ(app.GetWindowStart(), 10.0);
    EXPECT_DOUBLE_EQ(app.GetWindowEnd(), 20.0);
}

// The user hears of definitions that were left out, and how many.
TEST_F(ProjectFile, SkippedDefinitionDoesNotShiftLaterMarkersOccurrences)
{
    HandMade h;
    h.markers = {{MT_TIME, "A"}, {MT_TIME, "B"}, {MT_SCALAR, "C"}};
    bytecodec::ByteWriter w = HandMadeHeader(h);
    // Each kept definition gets a different sound, 2 for A and 3 for C. If C took over B's place
    // in the header but not its own definition, the sounds would show it.
    PutRecord(w,
              RecordSpec {
                  .type = 110, .source = 5, .param = 10000, .payload = MarkerDefinition(MT_TIME, "A", 2)});
    // B's definition names the wrong source: it is passed over, and so are its occurrences.
    PutRecord(
        w, RecordSpec {.type = 110, .source = 9, .param = 10000, .payload = MarkerDefinition(MT_TIME, "B")});
    PutRecord(w,
              RecordSpec {
                  .type = 110, .source = 5, .param = 10000, .payload = MarkerDefinition(MT_SCALAR, "C", 3)});
    // Source 2 belongs to B, whose definition was left out. These occurrences must neither go to
    // C, now at index 1, nor be counted as a separate fault in the message; the first sentence
    // already covers them.
    PutRecord(w, RecordSpec {.type = 81, .source = 2, .param = 1, .payload = TimeSamples({1, 2, 3})});
    // Source 3 still means C, though C is now the second marker in the document. The loader must
    // go by the source number in the file, not by the position in the document.
    PutRecord(w,
              RecordSpec {
                  .type = 81, .source = 3, .param = 1, .b6 = 1, .payload = Le<int64_t>(50) + Le<int16_t>(9)});
    // A record whose layout disagrees with C's type is passed over, never read beyond its payload.
    PutRecord(w, RecordSpec {.type = 81, .source = 3, .param = 1, .b6 = 4, .payload = TimeSamples({60, 61})});
    // A's occurrences come after those of C, so the records need not be in source order.
    PutRecord(w, RecordSpec {.type = 81, .source = 1, .param = 1, .payload = TimeSamples({5})});
    const std::string path = iso.dir.file("skip.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, Bytes(w)));

    CVidarraDoc doc;
    ASSERT_TRUE(CLoaderVKJ(&doc).Load(path, true, true, false)) << LastMessage();
    ASSERT_EQ(doc.GetMarkerCount(), 2);
    EXPECT_EQ(doc.GetMarker(0)->m_name, "A");
    EXPECT_EQ(doc.GetMarker(0)->m_startTimes, (std::vector<int64_t> {5}));
    EXPECT_EQ(doc.GetMarker(1)->m_name, "C");
    EXPECT_EQ(doc.GetMarker(1)->m_startTimes, (std::vector<int64_t> {50}));
    EXPECT_EQ(doc.GetMarker(1)->m_values1, (std::vector<int16_t> {9}));
    // Each kept marker has its own sound.
    EXPECT_EQ(doc.GetMarker(0)->m_sound, 2);
    EXPECT_EQ(doc.GetMarker(1)->m_sound, 3);
    // Both findings share one message box. It is a warning and not an error, because the project
    // did open.
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    EXPECT_EQ(
        iso.sink.shown[0].text,
        "Inconsistent vkj file!\n" + path +
            "\n1 of its 3 marker definitions could not be read and was left out, with its occurrences."
            "\n1 occurrence record names no marker or does not fit its marker's type; its occurrences were "
            "left out.");
    EXPECT_EQ(iso.sink.shown[0].icon, platform::MsgIcon::Warning);
}

// A time no timestamp can hold (the largest 64-bit time on the Frame marker, the most negative as
// an interval's end) is damage: the project opens without those occurrences, says so, and the
// data end after the frames stays one tick past the last real frame.
TEST_F(ProjectFile, TimesBeyondAnyTimestampAreLeftOutAndTheDataEndStaysInRange)
{
    HandMade h;
    h.markers = {{MT_FRAME, "Frame Marker"}, {MT_INTERVAL, "Trial"}};
    bytecodec::ByteWriter w = HandMadeHeader(h);
    PutRecord(
        w,
        RecordSpec {
            .type = 110, .source = 4, .param = 10000, .payload = MarkerDefinition(MT_FRAME, "Frame Marker")});
    PutRecord(
        w,
        RecordSpec {
            .type = 110, .source = 4, .param = 10000, .payload = MarkerDefinition(MT_INTERVAL, "Trial")});
    const int64_t largest = std::numeric_limits<int64_t>::max();
    // Adding one tick to the largest 64-bit time would overflow when the data end is worked out,
    // so this time must be gone before BindFrameTimes runs.
    PutRecord(w,
              RecordSpec {.type = 81, .source = 1, .param = 1, .payload = TimeSamples({0, 1000, largest})});
    // Six times are three intervals. The middle one, 30 to the most negative time, has a usable
    // start but must be dropped as a whole, so that the lists of starts and ends stay equally
    // long.
    PutRecord(w,
              RecordSpec {.type = 81,
                          .source = 2,
                          .param = 1,
                          .b6 = 4,
                          .payload = TimeSamples({10, 20, 30, std::numeric_limits<int64_t>::min(), 50, 60})});
    const std::string path = iso.dir.file("largest.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, Bytes(w)));

    CVidarraDoc doc;
    ASSERT_TRUE(CLoaderVKJ(&doc).Load(path, true, true, false)) << LastMessage();
    ASSERT_EQ(doc.GetMarkerCount(), 2);
    CMarker* frames = doc.GetMarker(0);
    EXPECT_EQ(frames->m_startTimes, (std::vector<int64_t> {0, 1000}));
    EXPECT_EQ(doc.GetMarker(1)->m_startTimes, (std::vector<int64_t> {10, 50}));
    EXPECT_EQ(doc.GetMarker(1)->m_endTimes, (std::vector<int64_t> {20, 60}));
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    // One frame and one interval were dropped; the message adds up both markers to 2.
    EXPECT_EQ(LastMessage(),
              "The project file " + path +
                  " is damaged: 2 occurrences have times no recording can reach.\nThey are left out.");
    // Takes the data end from the frames: the last one kept is 1000, so the end is 1001.
    doc.BindFrameTimes(frames);
    EXPECT_EQ(doc.GetDataEnd(), 1001);
}

// Cuts or spoils one valid file at each stage of loading and checks the exact message. Each case
// must stop at its own stage, so the pieces before the damage have to stay valid.
TEST_F(ProjectFile, DamagedFilesGiveTheirMessage)
{
    HandMade h;
    h.markers = {{MT_TIME, "A"}, {MT_TIME, "B"}};
    // With the names "A" and "B" this is 2112 bytes long: 304 for the part up to the recording
    // start and 1808 for the global record.
    const std::string header = Bytes(HandMadeHeader(h));
    const std::string defA = Bytes([] {
        bytecodec::ByteWriter w;
        PutRecord(
            w,
            RecordSpec {.type = 110, .source = 4, .param = 10000, .payload = MarkerDefinition(MT_TIME, "A")});
        return w;
    }());

    HandMade noGlobal;
    bytecodec::ByteWriter ng;
    {
        // A well-formed header with one marker source but none of the three project sources. The
        // magic is present, so the load gets past the version record and fails on the missing
        // sources.
        RecordSpec version {.type = 254};
        version.tail = std::string("\x03\x00ZENTOR", 8);
        PutRecord(ng, version);
        PutRecord(ng, RecordSpec {.type = 20, .param = 1, .b8 = 1});
        PutRecord(
            ng,
            RecordSpec {.type = 11, .source = 1, .param = 10002, .b8 = 81, .b14 = 1, .payload = Text("A")});
        PutRecord(ng, RecordSpec {.type = 20, .param = 1, .b8 = 0});
        PutRecord(ng, RecordSpec {.type = 26, .b7 = 1});
    }
    // Header complete, then something other than the global record.
    std::string wrongGlobal = header.substr(0, header.size() - 16 - 1792);
    {
        bytecodec::ByteWriter w;
        PutRecord(w, RecordSpec {.type = 81, .source = 1, .param = 1, .payload = TimeSamples({1})});
        wrongGlobal += Bytes(w);
    }

    // Another file of the container format: its version record lacks our magic.
    std::string otherContainer = header;
    // Byte 10 is where the six letters start: 8 header bytes, then two bytes that stay as they
    // are. The type is still 254, so the file passes as having a version record and fails only on
    // the magic.
    otherContainer.replace(10, 6, "OTHERS");

    const std::string missing = iso.dir.file("nothing-here.vkj");
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // The %s stands for the path and is filled in inside the loop, because the cases are written
    // before the path is made.
    const std::string notProject =
        "Cannot open file %s\nIt is not a project file: it does not begin with a version record.";
    // The cuts are chosen by offset. The source definitions start at 32, so 56 lies within the
    // first of them, after its text but before its padding ends; 200 lies 8 bytes into the one
    // that begins at 192. A definition record is 1328 bytes long, so 700 cuts it inside its
    // payload. The last case appends a version record, which is whole but no definition.
    const std::vector<Case> cases = {
        {"empty", "", notProject},
        {"wrong first record", header.substr(16), notProject},
        {"garbage", std::string(4000, '\x5A'), notProject},
        {"version record without the magic", otherContainer,
         "Cannot find Vidarra-specific SrcDefs!\nIs this a Vidarra file?"},
        {"cut inside the header", header.substr(0, 200),
         "Error reading zt2 header\n%s: the file is cut off in the middle of a record inside its header."},
        {"cut in the middle of a SrcDef", header.substr(0, 56),
         "Error reading zt2 header\n%s: the file is cut off in the middle of a record inside its header."},
        {"no project sources", Bytes(ng), "Cannot find Vidarra-specific SrcDefs!\nIs this a Vidarra file?"},
        {"header only", header.substr(0, header.size() - 16 - 1792),
         "Error reading beyond zt2 header\n%s: the file ends right after its header."},
        {"global record is not a Var", wrongGlobal,
         "Error reading VidarraGlobal\n%s: the record after the header is not the project's global data."},
        {"fewer definitions than markers", header + defA,
         "Error reading VidarraMarkerDefinitions\n%s: the file ends after 1 of its 2 marker definitions."},
        {"definition cut off", header + defA + defA.substr(0, 700),
         "Error reading VidarraMarkerDefinitions\n%s: the file is cut off in the middle of a record after 1 "
         "of its 2 marker "
         "definitions."},
        {"a definition that is not one", header + defA + Bytes(ng).substr(0, 16),
         "Error reading VidarraMarkerDefinitions\n%s: record 2 of its 2 marker definitions is not a "
         "definition."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = iso.dir.file("damaged.vkj");
        ASSERT_TRUE(testsupport::WriteFileBytes(path, c.bytes));
        // Without this, a case that shows no message could pass or fail on the text left by the
        // case before it.
        iso.sink.shown.clear();
        CVidarraDoc doc;
        EXPECT_FALSE(CLoaderVKJ(&doc).Load(path, true, true, false));
        std::string expected = c.message;
        // Some messages have no path in them; replacing at npos would throw.
        if (expected.find("%s") != std::string::npos)
            expected.replace(expected.find("%s"), 2, path);
        EXPECT_EQ(LastMessage(), expected);
    }

    // Nothing at the path at all is a case of its own with its own text, unlike the links, folders
    // and devices in the next test.
    iso.sink.shown.clear();
    CVidarraDoc doc;
    EXPECT_FALSE(CLoaderVKJ(&doc).Load(missing, true, true, false));
    EXPECT_EQ(LastMessage(), "File " + missing + " does not exist");
}

// Something is at the path, but no file to read: the message says what it is, never that
// nothing is there.
TEST_F(ProjectFile, PathsThatAreNoFileSayWhatTheyAre)
{
    const std::string folder = iso.dir.file("folder.vkj");
    fs::create_directory(folder);
    const std::string fifo = iso.dir.file("fifo.vkj");
    // Nobody writes to this FIFO, so a loader that simply opened it for reading would wait
    // forever. It has to find out what the path is first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = iso.dir.file("loop.vkj");
    // A link that points to itself. The system gives up following it, and its own error text is
    // what the message has to show.
    fs::create_symlink(loop, loop);
    const std::string dangling = iso.dir.file("dangling.vkj");
    // The link exists and its target does not. The message must not claim that the path itself is
    // missing.
    fs::create_symlink(iso.dir.file("nowhere.vkj"), dangling);
    const std::pair<std::string, std::string> cases[] = {
        {folder, "It is a folder, not a file."},         {fifo, "It is a FIFO (named pipe), not a file."},
        {"/dev/null", "It is a device, not a file."},    {loop, "Too many levels of symbolic links"},
        {dangling, "It is a symbolic link to nothing."},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        iso.sink.shown.clear();
        CVidarraDoc doc;
        EXPECT_FALSE(CLoaderVKJ(&doc).Load(path, true, true, false));
        EXPECT_EQ(LastMessage(), "Cannot open file " + path + "\n" + reason);
    }
}

TEST_F(ProjectFile, RecordRunningPastTheEndKeepsWhatCameBeforeAndSaysSo)
{
    const std::string path = iso.dir.file("cut.vkj");
    CVidarraDoc doc;
    FillDocument(doc);
    ASSERT_TRUE(CLoaderVKJ(&doc).Save(path));
    std::string bytes = testsupport::ReadFileBytes(path);
    // Drop the stop record and half of the last occurrence record.
    bytes.resize(bytes.size() - 16 - 40);
    ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));

    CVidarraDoc back;
    // Damage after the definitions does not fail the load: it returns true and keeps what was
    // read, whereas a cut before that point is an error.
    EXPECT_TRUE(CLoaderVKJ(&back).Load(path, true, true, false));
    ASSERT_EQ(back.GetMarkerCount(), 7);
    EXPECT_EQ(back.GetMarker(0)->m_startTimes.size(), 300u);
    // The last marker's occurrences stand at the end of the file, so they are lost, while the
    // marker itself stays, because its definition was read long before.
    EXPECT_TRUE(back.GetMarker(6)->m_startTimes.empty());
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    EXPECT_NE(LastMessage().find("damaged"), std::string::npos);
}

// One damaged occurrence record among good ones: the project opens with the rest and says what
// was left out, so that a save does not make the loss silent and permanent.
TEST_F(ProjectFile, DamagedOccurrenceRecordsAreLeftOutAndTold)
{
    struct Case {
        const char* name;
        uint8_t source;
        uint8_t b6, b7;
    };
    // The file has one marker, so source 1 is the only one that names a marker; 255, 3 and 0 must
    // be turned away. The first case has a valid source but claims 65535 extra words for each
    // sample, far more than the 24-byte payload holds.
    const Case cases[] = {
        {"extra words 0xFFFF", 1, 0xFF, 0xFF},
        {"source 255", 255, 0, 0},
        {"source of the global data", 3, 0, 0},
        {"source 0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandMade h;
        h.markers = {{MT_FRAME, "Frame Marker"}};
        bytecodec::ByteWriter w = HandMadeHeader(h);
        PutRecord(w,
                  RecordSpec {.type = 110,
                              .source = 3,
                              .param = 10000,
                              .payload = MarkerDefinition(MT_FRAME, "Frame Marker")});
        PutRecord(w,
                  RecordSpec {.type = 81,
                              .source = c.source,
                              .param = 1,
                              .b6 = c.b6,
                              .b7 = c.b7,
                              .payload = TimeSamples({0, 1000, 2000})});
        // A good record after the damaged one. The loader must find its start and go on reading,
        // and only its times, 3000 and 4000, may reach the marker.
        PutRecord(w, RecordSpec {.type = 81, .source = 1, .param = 1, .payload = TimeSamples({3000, 4000})});
        PutRecord(w, RecordSpec {.type = 26, .b7 = 0});
        const std::string path = iso.dir.file("occurrences.vkj");
        ASSERT_TRUE(testsupport::WriteFileBytes(path, Bytes(w)));

        iso.sink.shown.clear();
        CVidarraDoc doc;
        ASSERT_TRUE(CLoaderVKJ(&doc).Load(path, true, true, false)) << LastMessage();
        ASSERT_EQ(doc.GetMarkerCount(), 1);
        EXPECT_EQ(doc.GetMarker(0)->m_startTimes, (std::vector<int64_t> {3000, 4000}));
        ASSERT_EQ(iso.sink.shown.size(), 1u);
        EXPECT_EQ(LastMessage(),
                  "Inconsistent vkj file!\n" + path +
                      "\n1 occurrence record names no marker or does not fit its marker's type; "
                      "its occurrences were left out.");
        EXPECT_EQ(iso.sink.shown[0].icon, platform::MsgIcon::Warning);
    }
}

// A project ends with its stop record: a second project joined after it is not read as more of
// the first (every occurrence and point would come twice), and the user is told.
TEST_F(ProjectFile, DataAfterTheEndOfTheProjectIsNotReadAsProject)
{
    const std::string path = iso.dir.file("joined.vkj");
    CVidarraDoc doc;
    FillDocument(doc);
    ASSERT_TRUE(CLoaderVKJ(&doc).Save(path));
    const std::string once = testsupport::ReadFileBytes(path);
    // The second copy is valid in itself, so only stopping at the first stop record keeps it out.
    // Reading on would double the occurrences and the level points, which ExpectSameMarker would
    // notice.
    ASSERT_TRUE(testsupport::WriteFileBytes(path, once + once));

    CVidarraDoc back;
    ASSERT_TRUE(CLoaderVKJ(&back).Load(path, true, true, false)) << LastMessage();
    ASSERT_EQ(back.GetMarkerCount(), doc.GetMarkerCount());
    for (int i = 0; i < doc.GetMarkerCount(); ++i)
        ExpectSameMarker(*doc.GetMarker(i), *back.GetMarker(i));
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    EXPECT_EQ(LastMessage(),
              "The project file " + path +
                  " is damaged: it holds more data after the end of the project.\nThat data was "
                  "not read.");
}

TEST_F(ProjectFile, PointRecordNamingAMarkerPastTheListIsInconsistent)
{
    HandMade h;
    h.markers = {{MT_ZONE_INTERVAL, "Z"}};
    bytecodec::ByteWriter w = HandMadeHeader(h);
    PutRecord(
        w,
        RecordSpec {
            .type = 110, .source = 3, .param = 10000, .payload = MarkerDefinition(MT_ZONE_INTERVAL, "Z")});
    // Source 4 is n+3 for one marker. Param counts markers from 0, so 1 points just past a list of
    // one. Unlike a bad occurrence record, this makes the whole load fail.
    PutRecord(
        w,
        RecordSpec {.type = 100, .source = 4, .param = 1, .b6 = 1, .b7 = 2, .payload = std::string(4, '\0')});
    const std::string path = iso.dir.file("points.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, Bytes(w)));
    CVidarraDoc doc;
    EXPECT_FALSE(CLoaderVKJ(&doc).Load(path, true, true, false));
    EXPECT_EQ(LastMessage(), "Inconsistent vkj file!");
    EXPECT_EQ(doc.GetMarkerCount(), 1);  // markers read before the failure stay
}

TEST_F(ProjectFile, EveryPossibleTruncationFailsOrLoadsWithoutCrashing)
{
    const std::string path = iso.dir.file("full.vkj");
    CVidarraDoc doc;
    FillDocument(doc);
    ASSERT_TRUE(CLoaderVKJ(&doc).Save(path));
    const std::string bytes = testsupport::ReadFileBytes(path);
    const std::string cutPath = iso.dir.file("cut.vkj");
    iso.sink.defaultAnswer = platform::IDOK;
    // 13 and 16 have no common factor, so the cuts reach each offset within a 16-byte block,
    // inside headers, payloads and padding, at a fraction of the cost of cutting at each byte. The
    // first round, n = 0, is an empty file.
    for (size_t n = 0; n < bytes.size(); n += 13) {
        ASSERT_TRUE(testsupport::WriteFileBytes(cutPath, bytes.substr(0, n)));
        CVidarraDoc back;
        // A cut file may load or not; either way no more than the whole file's markers.
        (void)CLoaderVKJ(&back).Load(cutPath, true, true, false);
        EXPECT_LE(back.GetMarkerCount(), 7);
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(ProjectFile, AnsweringNoToOverwriteLeavesTheFileUntouched)
{
    const std::string path = iso.dir.file("keep.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "old contents"));
    CVidarraDoc doc;
    FillDocument(doc);
    // Queues the answer to the question the save will ask. The check for one shown message proves
    // that refusing adds no error on top of the question.
    iso.sink.answers = {platform::IDNO};
    EXPECT_FALSE(CLoaderVKJ(&doc).Save(path));
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    EXPECT_EQ(iso.sink.shown[0].text,
              "Data file " + path + " already exists.\nDo you want to overwrite this file?");
    EXPECT_EQ(testsupport::ReadFileBytes(path), "old contents");

    iso.sink.answers = {platform::IDYES};
    EXPECT_TRUE(CLoaderVKJ(&doc).Save(path));
    EXPECT_NE(testsupport::ReadFileBytes(path), "old contents");
}

// A sink that fails once a number of bytes were accepted, as a full disk would.
class FailingSink : public ByteSink {
public:
    // The limit is the number of bytes the sink takes in total; a write that reaches it exactly
    // still succeeds.
    explicit FailingSink(uint64_t limit) : m_limit(limit) { }

protected:
    // Refuses a write as a whole and leaves the count alone, so no part of it is accepted. The
    // data itself is dropped, since only the number of bytes matters here.
    bool DoWriteBytes(const void*, size_t length) override
    {
        if (m_count + length > m_limit)
            return false;
        m_count += length;
        return true;
    }

private:
    uint64_t m_limit;
    uint64_t m_count = 0;
};

// Runs the writer into a failure at each possible record, then checks that the collected messages
// include the one for each kind of record. WriteProject is used directly, so no file and no
// overwrite question is involved.
TEST_F(ProjectFile, EveryFailedRecordIsReported)
{
    CVidarraDoc doc;
    FillDocument(doc);
    MemorySink whole;
    ASSERT_TRUE(CLoaderVKJ(&doc).WriteProject(whole));
    // The size of a complete project bounds the loop: a limit equal to it would let the write
    // succeed.
    const size_t size = whole.bytes().size();
    // Cut points inside each kind of record: header, SrcDefs, creator records,
    // global data, marker definitions, points, occurrences, stop record.
    std::set<std::string> messages;
    // Records begin at multiples of 16, so this step puts a limit at each record boundary, where
    // all earlier records fit and the next one fails.
    for (size_t limit = 0; limit < size; limit += 16) {
        iso.sink.shown.clear();
        FailingSink sink(limit);
        EXPECT_FALSE(CLoaderVKJ(&doc).WriteProject(sink)) << limit;
        // Exactly one message: the writer must stop at the first failure and not report the
        // records that follow from it.
        ASSERT_EQ(iso.sink.shown.size(), 1u) << "limit " << limit;
        messages.insert(iso.sink.shown[0].text);
    }
    for (const char* text :
         {"File writing error: cannot write KDP_SrcDef for Markers!",
          "File writing error: cannot write KDP_SrcDef for Global Data!",
          "File writing error: cannot write KDP_SrcDef for Per-Marker Data!",
          "File writing error: cannot write KDP_SrcDef for Per-Marker Levels/Zone Data!",
          "File writing error: cannot write PRM_CREATOR_SOFTWARE_NAME Cfg!",
          "File writing error: cannot write PRM_CREATOR_SOFTWARE_VERSION Cfg!",
          "File writing error: cannot write PRM_CREATOR_COMMENT Cfg!",
          "File writing error: cannot write PRM_TIMESTAMP_FREQ Cfg!",
          "File writing error: cannot write KDP_Var for Global Data!",
          "File writing error: cannot write KDP_Var for Marker Definition Data!",
          "File writing error: cannot write KDP_Coordinates for Marker Zone Definition Data!",
          "File writing error: cannot write KDP_DigitalLong!"})
        EXPECT_TRUE(messages.count(text)) << text;
    // The version, state-dump and recording records report through the writer's text.
    size_t zt2 = 0;
    // Finding the text at position 0 means the message begins with it. The set holds each text
    // once, so at least three different messages of this form are required.
    for (const std::string& m : messages)
        zt2 += m.rfind("Error writing Zt2 file: ", 0) == 0;
    EXPECT_GE(zt2, 3u);
}

TEST_F(ProjectFile, FullDiskFailsTheSaveAndKeepsThePreviousProject)
{
    const std::string path = iso.dir.file("disk.vkj");
    CVidarraDoc small;
    // One marker keeps this project well below the 8192 bytes allowed later, while seven
    // definitions of 1328 bytes already exceed that limit on their own.
    small.AppendMarker(std::make_unique<CMarker>("Only", MT_TIME));
    ASSERT_TRUE(CLoaderVKJ(&small).Save(path));
    const std::string before = testsupport::ReadFileBytes(path);

    CVidarraDoc doc;
    FillDocument(doc);
    // A file-size limit makes writes fail with EFBIG, as a full disk fails them with ENOSPC.
    struct rlimit old { };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit. Ignoring it lets the
    // write return an error, which is what the save has to handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights.
    lim.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    iso.sink.answers = {platform::IDYES};
    const bool saved = CLoaderVKJ(&doc).Save(path);
    // The limit applies to the whole process, so it is lifted before any check runs. Nothing
    // between setting and lifting it may return early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    // The first message is the overwrite question, the last one the error.
    ASSERT_GE(iso.sink.shown.size(), 2u);
    EXPECT_NE(iso.sink.shown.back().text.find("Error writing Zt2 file"), std::string::npos) << LastMessage();
    // The old bytes must still be there after the failure, so the save may not write into the
    // project file directly.
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    int files = 0;
    for (const auto& e : fs::directory_iterator(iso.dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

// A full file system keeps the message of the record that failed (or of the file, when the
// failure came only as it was finished) and adds the system's reason on a second line.
TEST_F(ProjectFile, FullDiskIsNamedOnTheMessagesSecondLine)
{
    const struct {
        int occurrences;  // beyond the stream's buffer, a record write fails
        const char* firstLine;
        bool pathWithReason;  // the record messages name the project file beside the reason
    } cases[] = {
        {10, "Error writing Zt2 file: %s", false},
        {20000, "File writing error: cannot write KDP_DigitalLong!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.occurrences);
        const std::string path = iso.dir.file("full.vkj");
        // Removes the file of the previous round, so that the first save below is not asked about
        // overwriting.
        fs::remove(path);
        CVidarraDoc previous;
        ASSERT_TRUE(CLoaderVKJ(&previous).Save(path)) << LastMessage();
        const std::string before = testsupport::ReadFileBytes(path);

        CVidarraDoc doc;
        auto marker = std::make_unique<CMarker>("Lever", MT_TIME);
        for (int i = 0; i < c.occurrences; ++i)
            marker->m_startTimes.push_back(100 * i);
        doc.AppendMarker(std::move(marker));
        iso.sink.shown.clear();
        iso.sink.answers = {platform::IDYES};
        platform::SetAtomicFileFullDiskForTesting(true);
        const bool saved = CLoaderVKJ(&doc).Save(path);
        // The switch acts beyond this test, so it is turned off before the first check that could
        // leave the function.
        platform::SetAtomicFileFullDiskForTesting(false);

        EXPECT_FALSE(saved);
        char first[1024];
        // The second text has no %s; the extra argument is then ignored.
        std::snprintf(first, sizeof first, c.firstLine, path.c_str());
        EXPECT_EQ(LastMessage(),
                  std::string(first) + "\n" + (c.pathWithReason ? path + ": " : "") + "No space left on device");
        EXPECT_EQ(testsupport::ReadFileBytes(path), before);
        int files = 0;
        for (const auto& e : fs::directory_iterator(iso.dir.path()))
            files += e.is_regular_file();
        EXPECT_EQ(files, 1) << "no temporary file is left behind";
    }
}

// A save that fills the file system part-way through the occurrences names the project file with
// the reason, and the project file stays as it was.
TEST_F(ProjectFile, ARecordThatDoesNotFitOnTheDiskNamesTheProjectFile)
{
    const std::string path = iso.dir.file("lab.vkj");
    CVidarraDoc previous;
    FillDocument(previous);
    ASSERT_TRUE(CLoaderVKJ(&previous).Save(path)) << LastMessage();
    const std::string before = testsupport::ReadFileBytes(path);

    CVidarraDoc doc;
    auto marker = std::make_unique<CMarker>("Lever", MT_TIME);
    // 400000 bytes of times against a limit of 64 KiB, so the limit is reached among the
    // occurrences, after the header and the single definition have been written.
    for (int i = 0; i < 50000; ++i)
        marker->m_startTimes.push_back(100 * i);
    doc.AppendMarker(std::move(marker));
    iso.sink.shown.clear();
    // Starts as true, so the check below can pass only if Save itself returned false.
    bool saved = true;
    {
        // The limit ends with this block, before the test reads files or reports results.
        testsupport::FileSizeLimit limit(64 << 10);
        saved = CLoaderVKJ(&doc).Save(path, false);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(LastMessage(), "File writing error: cannot write KDP_DigitalLong!\n" + path + ": " +
                                 std::strerror(EFBIG));
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    int files = 0;
    for (const auto& e : fs::directory_iterator(iso.dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST_F(ProjectFile, SaveIntoAReadOnlyFolderFailsWithItsMessage)
{
    // Root may write into the folder whatever its mode, so the save would succeed and the test
    // would say nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    const std::string folder = iso.dir.file("ro");
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0555);
    CVidarraDoc doc;
    const std::string path = folder + "/p.vkj";
    EXPECT_FALSE(CLoaderVKJ(&doc).Save(path));
    ::chmod(folder.c_str(), 0755);
    // The message names the project file the user chose, with the system's reason on the second
    // line.
    EXPECT_EQ(LastMessage(), "Cannot open file " + path + "\nPermission denied");
    EXPECT_FALSE(fs::exists(path));
}

// A source number is one byte, so 255 is the highest. The project needs three sources for itself,
// which leaves 252 for markers: 252 + 3 = 255. One marker more must be refused before a file is
// made.
TEST_F(ProjectFile, MoreMarkersThanSourceIdsAreRefused)
{
    CVidarraDoc doc;
    for (int i = 0; i < 253; ++i)
        doc.AppendMarker(std::make_unique<CMarker>("M" + std::to_string(i), MT_TIME));
    const std::string path = iso.dir.file("many.vkj");
    EXPECT_FALSE(CLoaderVKJ(&doc).Save(path));
    EXPECT_NE(LastMessage().find("252"), std::string::npos);
    EXPECT_FALSE(fs::exists(path));

    // Without "M0" the list is exactly full. The remaining markers are M1 to M252, so index 251 is
    // "M252", and its definition and source must survive the trip.
    doc.DeleteMarker(doc.GetMarker(0), false);
    ASSERT_TRUE(CLoaderVKJ(&doc).Save(path)) << LastMessage();
    CVidarraDoc back;
    ASSERT_TRUE(CLoaderVKJ(&back).Load(path, true, true, false)) << LastMessage();
    EXPECT_EQ(back.GetMarkerCount(), 252);
    EXPECT_EQ(back.GetMarker(251)->m_name, "M252");
}

TEST(ProjectTextFields, LongTextsAreCutOnACharacterBoundaryAndLatin1IsRead)
{
    std::string name(510, 'a');
    name += "\xC3\xA4\xC3\xA4";  // two two-byte characters: the first ends at byte 512
    // The first two-byte character ends exactly at 512 and would leave no room for the closing
    // zero, and cutting at 511 would split it. So the text goes back to the last whole character,
    // at 510.
    const std::string fitted = CLoaderVKJ::FitTextField(name);
    EXPECT_EQ(fitted.size(), 510u);
    EXPECT_EQ(CLoaderVKJ::FitTextField("short"), "short");

    // 0xE4 followed by 'f' is not valid UTF-8, so the field is read as Latin-1 and the byte
    // becomes C3 A4. The zero ends the text, so the 'x' after it must not appear.
    const uint8_t latin1[] = {'K', 0xE4, 'f', 'i', 'g', 0, 'x'};
    // The expected text is written in two pieces because a hex escape takes in all hex digits
    // after it: in one piece, \xA4 would swallow the 'f'.
    EXPECT_EQ(CLoaderVKJ::DecodeTextField(latin1, sizeof latin1),
              "K\xC3\xA4"
              "fig");
    // Valid UTF-8 must pass through unchanged instead of being converted a second time. There is
    // no closing zero here, so the given size has to end the reading.
    const uint8_t utf8[] = {'K', 0xC3, 0xA4, 'f', 'i', 'g'};
    EXPECT_EQ(CLoaderVKJ::DecodeTextField(utf8, sizeof utf8),
              "K\xC3\xA4"
              "fig");
}

}  // namespace
