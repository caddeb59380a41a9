/*
 * Exports loaded recordings back to .zqx and reads the result again, to check which markers,
 * spikes, strobed words and header fields come out, and what a refused or failed export leaves on
 * disk. The fixture works with two documents: LoadSource fills doc from a generated file, a test
 * then adds markers or clears valid flags, Export writes through doc's loader, and LoadBack reads
 * the output into back. LoadSource has to run first, since Loader() and Export use the loader it
 * installs. The last test goes through the export command instead, with scripted dialog and
 * message answers.
 */
#include "markup/model/Channel.h"
#include "markup/model/ExportCommands.h"
#include "markup/model/ExportDialogs.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/tests/MarkupTestSupport.h"
#include "platform/AtomicFile.h"
#include "tools/testsupport/FileSizeLimit.h"
#include "tools/zqxfixture/ZqxWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using zqxfixture::TrackingWord;
using zqxfixture::ZqxWriter;

namespace {

// Holds one round trip: doc is the exporting side, back the side that reads the output again.
// gtest builds a new fixture for each test, so markers, messages and files do not carry over from
// one test to the next.
class ZqxExportTest : public ::testing::Test {
protected:
    // Latency correction goes off before anything is loaded; the tests compare exact tick values.
    ZqxExportTest() { app.m_doLatencyCorrection = false; }

    // Loads the source into doc the way the document does.
    void LoadSource(const ZqxWriter& w)
    {
        source = iso.dir.file("source.zqx");
        ASSERT_TRUE(w.Write(source));
        doc.m_neuralPath = source;
        auto loader = std::make_unique<CLoaderZQX>(&doc);
        ASSERT_TRUE(loader->Load(source, true, true, false));
        // The loader is handed over only after Load has succeeded. The channel count it found is
        // applied next, and the kinds are counted after that.
        doc.SetDataLoader(std::move(loader));
        doc.SetChannelCount(doc.m_loadedChannelCount);
        doc.CountChannelKinds();
    }
    // The cast is unchecked: it holds because LoadSource installs a CLoaderZQX, so call this only
    // after LoadSource.
    CLoaderZQX& Loader() { return *static_cast<CLoaderZQX*>(doc.GetDataLoader()); }
    // Can run several times in one test, once per export. Unlike LoadSource it reports failure by
    // its result, and it installs the loader in back either way, so that continuous samples can be
    // read afterwards.
    bool LoadBack(const std::string& path)
    {
        back.m_neuralPath = path;
        // Markers from an earlier export would otherwise mix with those of this one.
        back.DeleteAllMarkers();
        auto loader = std::make_unique<CLoaderZQX>(&back);
        const bool ok = loader->Load(path, true, true, false);
        // The header is copied while the loader is still held here; the next line gives the loader
        // away.
        backHeader = loader->GetFileHeader();
        back.SetDataLoader(std::move(loader));
        back.SetChannelCount(back.m_loadedChannelCount);
        return ok;
    }
    const CMarker* BackMarker(int id) const { return back.FindMarkerByEventId(id); }
    // The strobed words are the values of the marker with event id 257. Without such a marker the
    // result is empty, so a comparison fails instead of following a null pointer.
    std::vector<int16_t> Words() const
    {
        const CMarker* m = BackMarker(257);
        return m ? m->m_values1 : std::vector<int16_t> {};
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& s : iso.sink.shown)
            out.push_back(s.text);
        return out;
    }
    // The document takes the marker, and the returned pointer lets a test set end times, values or
    // flags before it exports.
    CMarker* Add(const std::string& name, int type, std::vector<int64_t> times, int id = -1)
    {
        auto m = std::make_unique<CMarker>(name, type);
        m->m_startTimes = std::move(times);
        m->m_startEventId = id;
        return doc.AppendMarker(std::move(m));
    }
    // x and y run parallel to times: entry i of each belongs to times[i].
    CMarker* AddCoords(const std::string& name, std::vector<int64_t> times, std::vector<int16_t> x,
                       std::vector<int16_t> y)
    {
        CMarker* m = Add(name, MT_COORDINATES, std::move(times));
        m->m_values1 = std::move(x);
        m->m_values2 = std::move(y);
        m->m_exportStarts = false;  // as the export dialog leaves coordinate markers
        return m;
    }
    // Mode 0 passes the source's strobed words through, mode 1 writes the values of the scalar
    // marker, and mode 2 builds words from the LED, centroid and motion markers. A null marker
    // means that it takes no part. The function returns void because ASSERT macros need that.
    void Export(int mode, const CMarker* scalar, const CMarker* l1, const CMarker* l2, const CMarker* l3,
                const CMarker* centroid, const CMarker* motion, bool invalidated = false)
    {
        out = iso.dir.file("out.zqx");
        ASSERT_TRUE(Loader().Export(out, invalidated, mode, scalar, l1, l2, l3, centroid, motion))
            << Messages()[0];
        ASSERT_TRUE(LoadBack(out));
    }

    // Spikes of unit 1 lie at 100 and 400 and the only spike of unit 2 at 200. The strobed words
    // lie at 250 and 251, the slow samples start at 300, and 400 is the last time in the source.
    static ZqxWriter Source(int version = 106)
    {
        ZqxWriter w;
        w.info.version = version;
        w.AddSpikeChannel({.name = "sig001", .channel = 1});
        w.AddEventChannel({.name = "Lever", .channel = 3});
        w.AddEventChannel({.name = "Strobed", .channel = 257});
        w.AddSlowChannel({.name = "AD01", .channel = 0, .samplingFrequency = 1000});
        w.AddSpike(1, 1, 100, {1, 2});
        w.AddEvent(3, 150);
        w.AddSpike(1, 2, 200, {3, 4});
        w.AddStrobedWords(250, {TrackingWord(0x4000, 10), TrackingWord(0x4400, 20)});
        w.AddContinuous(0, 300, {5, 6, 7});
        w.AddSpike(1, 1, 400, {5, 6});
        return w;
    }

    // Declared first, so it is destroyed last: the folder and the message sink outlive the
    // application object and both documents.
    markuptest::Isolated iso;
    CVidarraApp app;
    CVidarraDoc doc;
    CVidarraDoc back;
    ZqxFileHeader backHeader;
    std::string source, out;
};

TEST_F(ZqxExportTest, MarkersBecomeEventsAndInvalidatedSpikesAreLeftOut)
{
    LoadSource(Source());
    Add("Reward", MT_TIME, {500, 600}, 20);
    CMarker* trial = Add("Trial", MT_INTERVAL, {700, 900}, 21);
    trial->m_endTimes = {800, 1000};
    trial->m_endEventId = 22;
    trial->m_comment = "one trial";
    CMarker* speed = Add("Speed", MT_SCALAR, {50}, 30);
    speed->m_values1 = {1};
    // Speed has an event id, but its starts are not to be exported, so id 30 must be absent from
    // the output.
    speed->m_exportStarts = false;
    // Index 1 is the spike at 200, the only one of unit 2. The output must therefore keep 100 and
    // 400 and count 2 spikes for unit 1 and 0 for unit 2.
    doc.GetChannel(0)->m_valid[1] = false;

    Export(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(BackMarker(3)->m_startTimes, (std::vector<int64_t> {150}));
    EXPECT_EQ(BackMarker(20)->m_name, "Reward");
    EXPECT_EQ(BackMarker(20)->m_startTimes, (std::vector<int64_t> {500, 600}));
    EXPECT_EQ(BackMarker(21)->m_name, "Trial (Start)");
    EXPECT_EQ(BackMarker(21)->m_comment, "one trial");
    EXPECT_EQ(BackMarker(21)->m_startTimes, (std::vector<int64_t> {700, 900}));
    EXPECT_EQ(BackMarker(22)->m_name, "Trial (End)");
    EXPECT_EQ(BackMarker(22)->m_startTimes, (std::vector<int64_t> {800, 1000}));
    EXPECT_EQ(BackMarker(30), nullptr);
    // Passthrough copies the source's words unchanged.
    EXPECT_EQ(Words(), (std::vector<int16_t> {0x4000 | 10, 0x4400 | 20}));
    EXPECT_EQ(BackMarker(257)->m_startTimes, (std::vector<int64_t> {250, 251}));

    EXPECT_EQ(back.GetChannel(0)->m_timestamps, (std::vector<int64_t> {100, 400}));
    EXPECT_EQ(back.UnitCount(1, 1), 2);
    EXPECT_EQ(back.UnitCount(1, 2), 0);
    const uint8_t* h = backHeader.raw.data();
    // The count tables hold five 4-byte entries per channel. Channel 1, unit 1 is entry 1 * 5 + 1
    // = 6, that is byte 24 of the table; unit 2 is the entry after it.
    EXPECT_EQ(zqx::GetI32(h + zqx::fh::SpikeCounts + 4 * (1 * 5 + 1)), 2);
    EXPECT_EQ(zqx::GetI32(h + zqx::fh::SpikeCounts + 4 * (1 * 5 + 2)), 0);
    EXPECT_EQ(zqx::GetI32(h + zqx::fh::WaveformCounts + 4 * (1 * 5 + 1)), 2);
    EXPECT_EQ(backHeader.counts[20], 2);
    EXPECT_EQ(backHeader.counts[257], 2);
    EXPECT_EQ(backHeader.numEventHeaders, 5);  // Lever, Reward, Trial start and end, Strobed
    // The last timestamp follows the exported markers: the second Trial ends at 1000, while the
    // source ends at 400.
    EXPECT_EQ(backHeader.lastTimestamp, 1000.0);
    // The continuous block is copied as it is.
    ASSERT_EQ(back.GetChannelCount(), 2);
    // Document channel 1 is the slow channel, as the one spike channel takes index 0. A start of
    // -1 loads from the first sample, so cache entry 2 is the third sample.
    back.GetDataLoader()->ReadAnalogWindow(1, -1, 0);
    EXPECT_EQ(back.GetChannel(1)->GetCache()[2], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + zqx::fh::ProcessingSoftware), 5), "VDXM ");

    // With invalidated spikes, every spike and the source's counts stay.
    Export(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true);
    // The valid flag of the spike at 200 is still false here; only the argument brings it back.
    EXPECT_EQ(back.GetChannel(0)->m_timestamps, (std::vector<int64_t> {100, 200, 400}));
}

TEST_F(ZqxExportTest, OldVersionsGetTheNewHeaderFields)
{
    // The source is written as version 101 and comes out as 106, so the bit depths, peak voltages
    // and preamp gain need values of their own. The two peaks differ, 3000 for spikes and 5000 for
    // slow channels, so a swap would show.
    LoadSource(Source(101));
    Export(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(backHeader.version, 106);
    EXPECT_EQ(backHeader.spikeBits, 12);
    EXPECT_EQ(backHeader.slowBits, 12);
    EXPECT_EQ(backHeader.spikePeakV, 3000);
    EXPECT_EQ(backHeader.slowPeakV, 5000);
    EXPECT_EQ(backHeader.preampGain, 1000);
}

// LED 1 and LED 3: each frame gives LED 1 X, Y, LED 3 X, Y at t..t+3; a time only LED 3 has
// gives LED 1 words of value 0; values outside the tracking field are clamped.
TEST_F(ZqxExportTest, LedMarkersBecomeStrobedWordsPerFrame)
{
    LoadSource(Source());
    // The field holds 0 to 1023: X 1024 becomes 1023 and Y -5 becomes 0, both in the frame at
    // 2000.
    const CMarker* led1 = AddCoords("LED 1", {1000, 2000}, {1, 1024}, {2, -5});
    const CMarker* led3 = AddCoords("LED 3", {1000, 3000}, {5, 7}, {6, 8});
    // LED 2 is null and leaves no gap: the words of LED 3 follow those of LED 1 directly.
    Export(2, nullptr, led1, nullptr, led3, nullptr, nullptr);
    EXPECT_EQ(Words(),
              (std::vector<int16_t> {
                  0x5400 | 1, 0x5800 | 2, 0x6400 | 5, 0x6800 | 6,  // t = 1000
                  0x5400 | 1023, 0x5800 | 0, 0x6400, 0x6800,  // t = 2000, LED 3 missing
                  0x5400, 0x5800, 0x6400 | 7, 0x6800 | 8,  // t = 3000, LED 1 missing
              }));
    EXPECT_EQ(
        BackMarker(257)->m_startTimes,
        (std::vector<int64_t> {1000, 1001, 1002, 1003, 2000, 2001, 2002, 2003, 3000, 3001, 3002, 3003}));
    // The header counts words, not frames: the times 1000, 2000 and 3000 give 3 frames of 4 words.
    EXPECT_EQ(backHeader.counts[257], 12);
}

TEST_F(ZqxExportTest, CentroidScalarAndRefusedChoices)
{
    LoadSource(Source());
    // Each centroid frame gives X, Y and then the motion value, so two frames make six words.
    const CMarker* centroid = AddCoords("Centroid", {1000, 2000}, {100, 200}, {300, 400});
    CMarker* motion = Add("Motion", MT_SCALAR, {1000, 2000});
    motion->m_values1 = {3, 4};
    motion->m_exportStarts = false;
    Export(2, nullptr, nullptr, nullptr, nullptr, centroid, motion);
    EXPECT_EQ(Words(),
              (std::vector<int16_t> {0x4000 | 100, 0x4400 | 300, 0x5000 | 3, 0x4000 | 200, 0x4400 | 400,
                                     0x5000 | 4}));

    // Scalar mode writes the values as they are.
    CMarker* scalar = Add("Raw", MT_SCALAR, {10, 20});
    // Both values have bits outside the tracking field, so any tagging or clamping would change
    // them.
    scalar->m_values1 = {-1, 0x5555};
    scalar->m_exportStarts = false;
    Export(1, scalar, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Words(), (std::vector<int16_t> {-1, 0x5555}));

    const CMarker* led = AddCoords("LED", {1}, {1}, {1});
    // One timestamp against the two of Centroid gives the mismatch case.
    CMarker* shortMotion = Add("Short", MT_SCALAR, {1});
    shortMotion->m_values1 = {1};
    struct Case {
        const CMarker *led, *centroid, *motion;
        const char* message;
    };
    // The first case breaks two rules, LED with motion and motion without a centroid. It fixes
    // that the LED message is the one shown.
    const Case cases[] = {
        {led, nullptr, motion, "Cannot export both LED and Centroid motion measure!"},
        {nullptr, nullptr, motion, "Cannot export Centroid motion measure without Centroid Tracking!"},
        {nullptr, centroid, shortMotion,
         "There is a mismatch in the number of timestamps between the coordinate and motion Markers.\nThis "
         "is not "
         "allowed."},
        {led, centroid, nullptr, "Cannot export both LED and Centroid tracking!"},
    };
    for (const Case& c : cases) {
        iso.sink.shown.clear();
        const std::string target = iso.dir.file("refused.zqx");
        EXPECT_FALSE(
            Loader().Export(target, false, 2, nullptr, c.led, nullptr, nullptr, c.centroid, c.motion));
        // Exactly one message, and no output file: a refused choice leaves nothing at the target.
        EXPECT_EQ(Messages(), (std::vector<std::string> {c.message}));
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

// The source is never the output, by any name; a failed write keeps the old output.
TEST_F(ZqxExportTest, NeverWritesOntoItsSourceAndFailsWithoutDamage)
{
    LoadSource(Source());
    const std::string before = testsupport::ReadFileBytes(source);
    const std::string link = iso.dir.file("link.zqx");
    std::filesystem::create_symlink(source, link);
    const std::string hard = iso.dir.file("hard.zqx");
    // A hard link has its own name and nothing to resolve, so comparing paths would not find it;
    // the files themselves have to be compared.
    std::filesystem::create_hard_link(source, hard);
    for (const std::string& target : {source, link, hard, iso.dir.path() + "./source.zqx"}) {
        iso.sink.shown.clear();
        EXPECT_FALSE(Loader().Export(target, false, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_EQ(iso.sink.shown.size(), 1u);
        EXPECT_EQ(
            Messages()[0],
            "Sorry, overwriting the original file is not allowed. Please choose a different file name.");
        // Had the export put a new file at the target, the target and the source would no longer
        // be the same file.
        EXPECT_TRUE(std::filesystem::equivalent(target, source));
    }
    EXPECT_EQ(testsupport::ReadFileBytes(source), before);

    const std::string target = iso.dir.file("old.zqx");
    ASSERT_TRUE(testsupport::WriteFileBytes(target, "old"));
    iso.sink.shown.clear();
    platform::SetAtomicFileFullDiskForTesting(true);
    // The result is stored, so the full-disk switch, which is global, is off again before any
    // check runs.
    const bool ok = Loader().Export(target, false, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    platform::SetAtomicFileFullDiskForTesting(false);
    EXPECT_FALSE(ok);
    // The open succeeded: the message tells a failed write, with the file and the system's reason.
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {"Error writing file!\n" + target + ": No space left on device"}));
    EXPECT_EQ(testsupport::ReadFileBytes(target), "old");

    // The folder is not there, so the open itself fails, which has a different message from a
    // failed write.
    const std::string nowhere = iso.dir.file("missing/out.zqx");
    iso.sink.shown.clear();
    EXPECT_FALSE(Loader().Export(nowhere, false, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(
        Messages(),
        (std::vector<std::string> {"Cannot open new file!\n" + nowhere + ": No such file or directory"}));
}

// A file-size limit anywhere, before the first buffer is full or past it, fails the export as a
// write error with the file and the system's reason, and leaves the old file and no scratch file.
TEST_F(ZqxExportTest, AWriteCutShortAnywhereIsToldAndKeepsTheOldFile)
{
    // Each added spike takes a 16-byte header and 8 words of 2 bytes, 32 bytes in all. 70000 of
    // them make 2,240,000 bytes, above the 2 MiB (2,097,152) asserted below.
    ZqxWriter w = Source();
    for (int i = 0; i < 70000; ++i)  // past the writer's buffer of 1 MiB
        w.AddSpike(1, 1, 500 + 10 * i, {1, 2, 3, 4, 5, 6, 7, 8});
    LoadSource(w);
    Add("Lever", MT_TIME, {600, 700}, 3);
    // A folder of its own, apart from source.zqx, so that listing it shows just what the export
    // left behind.
    const std::string folder = iso.dir.file("written");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string target = folder + "/out.zqx";
    ASSERT_TRUE(Loader().Export(target, false, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        << Messages().at(0);
    const auto size = static_cast<int64_t>(std::filesystem::file_size(target));
    ASSERT_GT(size, int64_t {1} << 21);
    // The cuts fall at nothing written, the first byte, the full 1 MiB buffer, the middle and one
    // byte before the end.
    for (int64_t cut : {int64_t {0}, int64_t {1}, int64_t {1} << 20, size / 2, size - 1}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(testsupport::WriteFileBytes(target, "old"));
        iso.sink.shown.clear();
        bool ok = true;
        {
            // The limit lasts for this scope only; it must be gone before the next round writes
            // "old" again.
            testsupport::FileSizeLimit limit(cut);
            ok = Loader().Export(target, false, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(Messages(),
                  (std::vector<std::string> {"Error writing file!\n" + target + ": File too large"}));
        EXPECT_EQ(testsupport::ReadFileBytes(target), "old");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // A scratch file left by the failed write would appear here as a second name.
        EXPECT_EQ(names, (std::vector<std::string> {"out.zqx"}));
    }
}

// Event ids up to 299 are written and read back as markers, and the scan goes on past them.
TEST_F(ZqxExportTest, HighEventIdsComeBackAsMarkers)
{
    LoadSource(Source());
    Add("Edge", MT_TIME, {450}, 260);
    Add("High", MT_TIME, {500, 520}, 280);
    Add("Top", MT_TIME, {550}, 299);
    // Later lies after the high ids in time, so finding it shows that the scan did not stop at
    // them.
    Add("Later", MT_TIME, {600}, 40);
    Export(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(iso.sink.shown.empty()) << Messages()[0];
    EXPECT_EQ(BackMarker(40)->m_startTimes, (std::vector<int64_t> {600}));
    EXPECT_EQ(backHeader.counts[280], 2);
    EXPECT_EQ(Words().size(), 2u);
    for (const char* name : {"Edge", "High", "Top"}) {
        SCOPED_TRACE(name);
        const CMarker* sent = doc.FindMarkerByName(name);
        const CMarker* got = BackMarker(sent->m_startEventId);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->m_name, name);
        EXPECT_EQ(got->GetType(), MT_TIME);
        EXPECT_EQ(got->m_startTimes, sent->m_startTimes);
    }
}

// Answers the export dialog with whatever the test has put in choice.
class ScriptedZqxDialog : public IExportDialogs {
public:
    std::optional<ZqxExportChoice> choice;
    std::optional<ZqxExportChoice> ExportToZqxDialog(CVidarraDoc&) override { return choice; }
};

TEST_F(ZqxExportTest, TheCommandAsksBeforeReplacingAFile)
{
    LoadSource(Source());
    ScriptedZqxDialog dialogs;
    SetExportDialogs(&dialogs);
    EXPECT_TRUE(CanExportToZqx(doc));
    const std::string target = iso.dir.file("existing.zqx");
    ASSERT_TRUE(testsupport::WriteFileBytes(target, "keep"));
    ZqxExportChoice choice;
    // Only the path is set; the other export choices keep their defaults.
    choice.path = target;
    dialogs.choice = choice;
    iso.sink.answers = {platform::IDNO};
    // Answering No makes the command return false and leaves the file as it was; Yes, below,
    // replaces it with a loadable export.
    EXPECT_FALSE(ExportProjectToZqx(doc));
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {"Data file " + target +
                                         " already exists.\nDo you want to overwrite this file?"}));
    EXPECT_EQ(testsupport::ReadFileBytes(target), "keep");
    iso.sink.answers = {platform::IDYES};
    EXPECT_TRUE(ExportProjectToZqx(doc));
    EXPECT_TRUE(LoadBack(target));
    // dialogs is a local, so the pointer to it has to be withdrawn before the test returns.
    SetExportDialogs(nullptr);
}

}  // namespace
