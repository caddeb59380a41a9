/*
 * Checks that NEX files load into the document with the right channels, units, markers and
 * samples, that bad files are refused with a message, and that an export reads back equal. Test
 * files are put together as lists of variables, written to a temporary folder and loaded through
 * LoadPath, which leaves the loader with the document so that samples can be read later. The
 * export tests build on the same fixture, write the loaded document out and load the result into a
 * second document. Message boxes collect in iso.sink until a test clears them.
 */
#include "markup/model/LoaderNEX.h"

#include "markup/model/Channel.h"
#include "markup/model/tests/MarkupTestSupport.h"
#include "platform/AtomicFile.h"
#include "tools/testsupport/FileSizeLimit.h"
#include "tools/testsupport/NexFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

using nextest::Event;
using nextest::Neuron;
using nextest::Var;

namespace {

class NexLoaderTest : public ::testing::Test {
protected:
    // Latency correction would move the loaded times, and the tests compare them with the exact
    // ticks in the file.
    NexLoaderTest() { app.m_doLatencyCorrection = false; }

    bool LoadBytes(const std::string& bytes, bool loadEvents = true, bool loadData = true, bool check = false)
    {
        // Each call writes over the same data.nex and keeps its name in path, which later steps
        // use to compare or remove the file under the loaded document.
        path = iso.dir.file("data.nex");
        EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
        return LoadPath(doc, path, loadEvents, loadData, check);
    }
    bool Load(const nextest::File& f, bool loadEvents = true, bool loadData = true, bool check = false)
    {
        return LoadBytes(f.Bytes(), loadEvents, loadData, check);
    }
    // The way the document loads its data file.
    static bool LoadPath(CVidarraDoc& d, const std::string& p, bool loadEvents, bool loadData, bool check)
    {
        // Static and given its document, so that the export tests can load into a second one by
        // the same steps.
        d.m_neuralPath = p;
        auto loader = std::make_unique<CLoaderNEX>(&d);
        const bool ok = loader->Load(p, loadEvents, loadData, check);
        // The steps from here on also run after a failed load, which is why the result is kept in
        // ok. The document takes the loader over, because ReadAnalogWindow and ReadAllAnalog are
        // called on it long after Load has returned.
        d.SetDataLoader(std::move(loader));
        d.SetChannelCount(d.m_loadedChannelCount);
        d.CountChannelKinds();
        return ok;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& s : iso.sink.shown)
            out.push_back(s.text);
        return out;
    }

    markuptest::Isolated iso;
    CVidarraApp app;
    CVidarraDoc doc;
    std::string path;
};

// Builds a continuous variable. Entry i of starts is the tick at which fragment i begins, and
// entry i of firsts is the index of its first sample. With starts {0, 5000}, firsts {0, 3} and
// five samples, samples 0 to 2 begin at tick 0 and samples 3 and 4 at tick 5000.
Var Continuous(const std::string& name, double frequency, std::vector<int32_t> starts,
               std::vector<int32_t> firsts, std::vector<int16_t> samples)
{
    Var v;
    v.type = 5;
    v.name = name;
    v.frequency = frequency;
    v.adToMv = 0.5;
    v.fragmentStarts = std::move(starts);
    v.fragmentFirsts = std::move(firsts);
    v.samples = std::move(samples);
    return v;
}

// Builds a marker variable whose values are text, grouped by field and then by time. {{"12",
// "-32768"}} is one field at two times and loads as a scalar; {{"100"}, {"200"}} is two fields at
// one time and loads as coordinates.
Var MarkerVar(const std::string& name, std::vector<uint32_t> times,
              std::vector<std::vector<std::string>> values)
{
    Var v;
    v.type = 6;
    v.name = name;
    v.times = std::move(times);
    for (size_t f = 0; f < values.size(); ++f)
        v.fieldNames.push_back("Value" + std::to_string(f));
    v.fieldValues = std::move(values);
    return v;
}

// One file with each kind of variable the tests need. The damage cases reach into it by position
// (0 is the frame marker, 1 a neuron, 5 "Speed", 7 "AD01"), so a new variable belongs at the end,
// and the expected counts in the tests must follow.
nextest::File RichFile()
{
    nextest::File f;
    f.endTime = 90000;
    f.vars.push_back(Event("Frame Marker", {100, 200, 300}));
    // Unit b stands before unit a and their times interleave, so a right result needs the loader
    // to merge both into one channel in time order.
    f.vars.push_back(Neuron("sig001b", {50, 250}));
    f.vars.push_back(Neuron("sig001a", {10, 150, 400}));
    f.vars.push_back(Neuron("sig003U", {5}));
    Var iv;
    iv.type = 2;
    iv.name = "Trial";
    iv.times = {1000, 3000};
    iv.ends = {2000, 4000};
    f.vars.push_back(iv);
    f.vars.push_back(MarkerVar("Speed", {10, 20}, {{"12", "-32768"}}));
    f.vars.push_back(MarkerVar("Nose", {30}, {{"100"}, {"200"}}));
    f.vars.push_back(Continuous("AD01", 1000.0, {0, 5000}, {0, 3}, {1, 2, 3, -4, -5}));
    Var other;
    other.type = 3;  // a waveform variable: passed over unread
    other.name = "wave";
    // This offset lies far beyond the end of the file. The load succeeds only because the loader
    // skips the type without looking at its data; the same offset on a frame marker is refused
    // below.
    other.offsetOverride = 1 << 30;
    f.vars.push_back(other);
    return f;
}

TEST_F(NexLoaderTest, ReadsChannelsUnitsMarkersAndContinuousData)
{
    ASSERT_TRUE(Load(RichFile()));
    EXPECT_TRUE(iso.sink.shown.empty()) << Messages()[0];
    EXPECT_EQ(doc.GetDataEnd(), 90000);
    EXPECT_EQ(doc.m_timestampFrequency, 40000.0);
    // Channels 1 and 3 and the continuous one after the highest channel.
    ASSERT_EQ(doc.GetChannelCount(), 4);
    const CChannel* ch = doc.GetChannel(0);
    EXPECT_EQ(ch->GetName(), "sig001");
    EXPECT_EQ(ch->m_timestamps, (std::vector<int64_t> {10, 50, 150, 250, 400}));
    // Unit letters become numbers from a = 1, so the merged spikes alternate between a (10, 150,
    // 400) and b (50, 250). The letter U gives unit 0.
    EXPECT_EQ(ch->m_units, (std::vector<int16_t> {1, 2, 1, 2, 1}));
    EXPECT_EQ(doc.UnitCount(1, 1), 3);
    EXPECT_EQ(doc.UnitCount(1, 2), 2);
    EXPECT_EQ(doc.UnitCount(3, 0), 1);
    EXPECT_TRUE(doc.GetChannel(1)->m_timestamps.empty());
    EXPECT_EQ(doc.GetChannel(2)->m_timestamps, (std::vector<int64_t> {5}));

    CChannel* ad = doc.GetChannel(3);
    EXPECT_EQ(ad->m_kind, CK_CONTINUOUS);
    EXPECT_EQ(ad->GetName(), "AD01");
    // 40000 ticks per second divided by 1000 samples per second.
    EXPECT_EQ(ad->m_ticksPerSample, 40.0);
    EXPECT_EQ(ad->m_sampleCount, 5);
    EXPECT_EQ(ad->m_fragmentStarts, (std::vector<int64_t> {0, 5000}));
    EXPECT_EQ(ad->m_fragmentFirstSamples, (std::vector<uint32_t> {0, 3}));
    // A start of -1 is not a sample index; the cache is expected to hold all five samples after
    // this call.
    doc.GetDataLoader()->ReadAnalogWindow(3, -1, 0);
    EXPECT_EQ(ad->m_windowFirst, 0);
    EXPECT_EQ(ad->m_windowEnd, 5);
    EXPECT_EQ(std::vector<int16_t>(ad->GetCache(), ad->GetCache() + 5),
              (std::vector<int16_t> {1, 2, 3, -4, -5}));
    // The cache is indexed from the window's first sample: with a window from 3 to 5, index 1 is
    // sample 4, whose value is -5. A cache still filled from sample 0 would give 2 here.
    doc.GetDataLoader()->ReadAnalogWindow(3, 3, 5);
    EXPECT_EQ(ad->GetCache()[1], -5);

    ASSERT_EQ(doc.GetMarkerCount(), 4);
    EXPECT_EQ(doc.GetMarker(0)->GetType(), MT_FRAME);
    EXPECT_EQ(doc.GetMarker(0)->m_startTimes, (std::vector<int64_t> {100, 200, 300}));
    const CMarker* trial = doc.GetMarker(1);
    EXPECT_EQ(trial->GetType(), MT_INTERVAL);
    EXPECT_EQ(trial->m_endTimes, (std::vector<int64_t> {2000, 4000}));
    const CMarker* speed = doc.GetMarker(2);
    EXPECT_EQ(speed->GetType(), MT_SCALAR);
    // -32768 is the lowest value an int16_t holds, so the text must reach it without being clipped
    // or wrapped.
    EXPECT_EQ(speed->m_values1, (std::vector<int16_t> {12, -32768}));
    const CMarker* nose = doc.GetMarker(3);
    EXPECT_EQ(nose->GetType(), MT_COORDINATES);
    EXPECT_EQ(nose->m_values1, (std::vector<int16_t> {100}));
    EXPECT_EQ(nose->m_values2, (std::vector<int16_t> {200}));

    EXPECT_EQ(doc.GetDataLoader()->ReadAllAnalog(), 1);
    const AnalogVariable& a = doc.GetAnalogVariable(0);
    EXPECT_EQ(a.samples, (std::vector<int16_t> {1, 2, 3, -4, -5}));
    EXPECT_EQ(a.fragmentStarts, (std::vector<int64_t> {0, 5000}));
    // Unlike the channel's list, this one has a closing entry with the total count, so fragment i
    // covers the samples from entry i up to entry i + 1: 0 to 3, then 3 to 5.
    EXPECT_EQ(a.fragmentFirstSamples, (std::vector<int32_t> {0, 3, 5}));
    EXPECT_EQ(a.samplingRate, 1000.0);
    EXPECT_EQ(a.scaleToMillivolts, 0.5);
}

TEST_F(NexLoaderTest, NeuronNamesThatNameNoChannelStopTheLoad)
{
    // The names fail in different ways: no unit letter, no number, channel 0 where numbers start
    // at 1, and a letter with no number before it.
    for (const char* name : {"sig001", "elecU", "sig000a", "sigA"}) {
        SCOPED_TRACE(name);
        iso.sink.shown.clear();
        nextest::File f;
        f.vars.push_back(Neuron(name, {1}));
        EXPECT_FALSE(Load(f));
        EXPECT_EQ(Messages(), (std::vector<std::string> {nexmsg::CannotParseNames}));
    }
    NexSpikeVar v;
    // The text before the number is free, and z is the last unit letter: 26 when a is 1.
    v.name = "elec12z";
    ASSERT_TRUE(CLoaderNEX::ParseVariableName(v));
    EXPECT_EQ(v.channel, 12);
    EXPECT_EQ(v.unit, 26);
}

// Damaged files give a message and no crash, whatever is cut off or claimed.
TEST_F(NexLoaderTest, DamagedFilesAreRefused)
{
    const std::string good = RichFile().Bytes();
    // Steps of 7 share no factor with 4 or 8, so over the run the cuts fall at every position
    // within a 4-byte or 8-byte field, not just at field borders.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        iso.sink.shown.clear();
        doc.DeleteAllMarkers();
        const bool ok = LoadBytes(good.substr(0, cut));
        // A cut that leaves every variable whole is a good file; any other is refused with a box.
        EXPECT_TRUE(ok || !iso.sink.shown.empty()) << cut;
    }
    // One way to spoil a fresh RichFile, with a piece of text that the message must contain.
    struct Case {
        const char* what;
        std::function<void(nextest::File&)> damage;
        std::string message;
    };
    const std::string notNex = "is not a valid Zev data file";
    // A damaged file's message says what is wrong with it.
    const std::string beyond = "is damaged: a variable's data lies beyond the end of the file";
    const std::string negative = "has a negative count";
    const std::string noRate = "has no sampling rate";
    const std::string tooMany = "holds more channels";
    // The channel cases count with what RichFile already holds. Neuron "sig1024a" alone would give
    // 1024 channels, but "AD01" comes after them as number 1025. The number with twenty nines does
    // not fit into 64 bits, so it must be refused as too large and not wrap round to a small
    // channel.
    const Case cases[] = {
        {"magic", [](nextest::File& f) { f.magic = "NEX2"; }, notNex},
        {"zero frequency", [](nextest::File& f) { f.frequency = 0.0; }, notNex},
        {"nan frequency", [](nextest::File& f) { f.frequency = std::nan(""); }, notNex},
        {"count past the end", [](nextest::File& f) { f.vars[1].countOverride = 1000000; }, beyond},
        {"negative count", [](nextest::File& f) { f.vars[1].countOverride = -5; }, negative},
        {"offset past the end", [](nextest::File& f) { f.vars[0].offsetOverride = 1 << 30; }, beyond},
        {"value length 0", [](nextest::File& f) { f.vars[5].valueLength = 0; }, "has values of 0 bytes"},
        {"value length 33", [](nextest::File& f) { f.vars[5].valueLength = 33; }, "has values of 33 bytes"},
        {"channel 1025", [](nextest::File& f) { f.vars.push_back(Neuron("sig1025a", {1})); }, tooMany},
        {"channel number overflowing",
         [](nextest::File& f) { f.vars.push_back(Neuron("s99999999999999999999a", {1})); }, tooMany},
        {"channels and continuous past 1024",
         [](nextest::File& f) { f.vars.push_back(Neuron("sig1024a", {1})); }, tooMany},
        {"213 continuous",
         [](nextest::File& f) {
             // With "AD01" already in the file, 212 more make 213. Together with three spike
             // channels that is 216, far below 1024, so the refusal must come from a separate
             // limit on continuous variables.
             for (int i = 0; i < 212; ++i)
                 f.vars.push_back(Continuous("c", 1000.0, {}, {}, {}));
         },
         tooMany},
        {"continuous frequency 0", [](nextest::File& f) { f.vars[7].frequency = 0.0; }, noRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nextest::File f = RichFile();
        c.damage(f);
        iso.sink.shown.clear();
        doc.DeleteAllMarkers();
        EXPECT_FALSE(Load(f));
        // Exactly one box: a damaged file must not report the same trouble again for the variables
        // that follow.
        ASSERT_EQ(iso.sink.shown.size(), 1u);
        EXPECT_NE(Messages()[0].find(c.message), std::string::npos) << Messages()[0];
        // Good markers ahead of the damage must not stay behind. With the rate of variable 7 set
        // to 0, the frame marker, "Trial", "Speed" and "Nose" all stand before it in the file.
        EXPECT_EQ(doc.GetMarkerCount(), 0);
    }
}

TEST_F(NexLoaderTest, AFileThatCannotBeOpenedIsNamedWithTheSystemsReason)
{
    const std::string missing = iso.dir.file("missing.nex");
    const std::string folder = iso.dir.file("folder.nex");
    // The folder carries the .nex ending, so its name gives no hint. Unlike a missing file it does
    // exist, and POSIX lets a program open a folder for reading, so the failure may show only at
    // the first read.
    std::filesystem::create_directory(folder);
    const struct {
        std::string path, reason;
    } cases[] = {{missing, "No such file or directory"}, {folder, "Is a directory"}};
    for (const auto& c : cases) {
        iso.sink.shown.clear();
        EXPECT_FALSE(LoadPath(doc, c.path, true, true, false));
        EXPECT_EQ(Messages(),
                  (std::vector<std::string> {"Cannot open data file!\n" + c.path + ": " + c.reason}));
    }
}

// The continuous channel's ticks per sample is never 0, even above the data's frequency.
TEST_F(NexLoaderTest, TicksPerSampleIsAtLeastOne)
{
    nextest::File f;
    // 40000 ticks divided by 80000 samples per second is 0.5, which must be raised to 1.
    f.vars.push_back(Continuous("fast", 80000.0, {0}, {0}, {1, 2}));
    ASSERT_TRUE(Load(f));
    EXPECT_EQ(doc.GetChannel(0)->m_ticksPerSample, 1.0);
}

TEST_F(NexLoaderTest, AnImportChecksTheFrequencyAndOnlyRaisesTheDataEnd)
{
    doc.SetDataEnd(500000);
    nextest::File f = RichFile();
    // An import reads events but no data and asks for the frequency check. The file ends at 90000,
    // below the project's 500000, so the end stays; the second import ends at 700000 and raises
    // it.
    ASSERT_TRUE(Load(f, true, false, true));
    EXPECT_EQ(doc.GetDataEnd(), 500000);
    EXPECT_EQ(doc.GetChannelCount(), 0);  // an import leaves the channels alone
    f.endTime = 700000;
    ASSERT_TRUE(Load(f, true, false, true));
    EXPECT_EQ(doc.GetDataEnd(), 700000);

    f.frequency = 30000.0;
    iso.sink.shown.clear();
    EXPECT_FALSE(Load(f, true, false, true));
    EXPECT_EQ(
        Messages(),
        (std::vector<std::string> {"The import file's timestamp frequency (30000.00) is not compatible with "
                                   "that of the current project (40000.00).\nIt is not possible to import "
                                   "this file."}));
}

// ---------------------------------------------------------------------------------------------
// Export

class ScriptedExportDialogs : public IExportDialogs {
public:
    std::optional<NexExportChoice> nex;
    bool limitAnswer = true;
    // Gets one entry for each question, so a test sees both how often the user was asked and with
    // which divisor.
    std::vector<uint32_t> factors;
    std::string proposed;

    std::optional<NexExportChoice> ExportToNexDialog(CVidarraDoc&, const std::string& path) override
    {
        // Keeps the path the export offered, so a test can check the name derived from the
        // project.
        proposed = path;
        return nex;
    }
    bool NexTimestampLimitDialog(uint32_t factor) override
    {
        factors.push_back(factor);
        return limitAnswer;
    }
};

class NexExportTest : public NexLoaderTest {
protected:
    NexExportTest() { SetExportDialogs(&dialogs); }
    // Runs before the member dialogs is destroyed, so the export code is never left with a pointer
    // to a dead object.
    ~NexExportTest() override { SetExportDialogs(nullptr); }

    // Exports doc to out and reads it back into back.
    bool RoundTrip(const NexExportChoice& choice, int shift = 0)
    {
        // WriteFile is called directly, so no dialog takes part and the test sets the choice
        // itself. The shift is a power of two: 1 divides timestamps by 2.
        CLoaderNEX writer(&doc);
        if (!writer.WriteFile(choice.path, choice, shift))
            return false;
        return LoadPath(back, choice.path, true, true, false);
    }

    ScriptedExportDialogs dialogs;
    // Separate from doc, so that the source stays in memory to be compared with what was read
    // back.
    CVidarraDoc back;
};

TEST_F(NexExportTest, ExportReadsBackToTheSameMarkersSpikesAndSamples)
{
    ASSERT_TRUE(Load(RichFile()));
    // An invalidated spike is left out of the data and of the header's count.
    doc.GetChannel(0)->m_valid[2] = false;
    auto level = std::make_unique<CMarker>("Level", MT_LEVEL_INTERVAL);
    level->m_startTimes = {7, 70};
    level->m_endTimes = {8, 80};
    doc.AppendMarker(std::move(level));
    doc.AppendMarker(std::make_unique<CMarker>("Empty", MT_TIME));  // no occurrences: not written

    NexExportChoice choice;
    choice.path = iso.dir.file("out.nex");
    ASSERT_TRUE(RoundTrip(choice)) << Messages()[0];
    EXPECT_TRUE(iso.sink.shown.empty());
    EXPECT_EQ(back.GetDataEnd(), 90000);
    // Four markers from the file and "Level". "Empty" was appended last, so leaving it out does
    // not shift the indices that the loop compares.
    ASSERT_EQ(back.GetMarkerCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const CMarker* a = doc.GetMarker(i);
        const CMarker* b = back.GetMarker(i);
        SCOPED_TRACE(a->m_name);
        EXPECT_EQ(b->m_name, a->m_name);
        // Level and zone intervals come back as intervals.
        EXPECT_EQ(b->GetType(), a->GetType() == MT_LEVEL_INTERVAL ? MT_INTERVAL : a->GetType());
        EXPECT_EQ(b->m_startTimes, a->m_startTimes);
        EXPECT_EQ(b->m_endTimes, a->m_endTimes);
        EXPECT_EQ(b->m_values1, a->m_values1);
        EXPECT_EQ(b->m_values2, a->m_values2);
    }
    ASSERT_EQ(back.GetChannelCount(), 4);
    // The spike at 150, index 2 and unit 1, is gone. Unit 1 therefore drops from three spikes to
    // two, while unit 2 keeps both of its own.
    EXPECT_EQ(back.GetChannel(0)->m_timestamps, (std::vector<int64_t> {10, 50, 250, 400}));
    EXPECT_EQ(back.GetChannel(0)->m_units, (std::vector<int16_t> {1, 2, 2, 1}));
    EXPECT_EQ(back.UnitCount(1, 1), 2);
    EXPECT_EQ(back.GetChannel(2)->m_timestamps, (std::vector<int64_t> {5}));
    EXPECT_EQ(back.UnitCount(3, 0), 1);
    ASSERT_EQ(back.GetDataLoader()->ReadAllAnalog(), 1);
    EXPECT_EQ(back.GetAnalogVariable(0).samples, (std::vector<int16_t> {1, 2, 3, -4, -5}));
    EXPECT_EQ(back.GetAnalogVariable(0).fragmentStarts, (std::vector<int64_t> {0, 5000}));
    EXPECT_EQ(back.GetAnalogVariable(0).name, "AD01");
}

TEST_F(NexExportTest, ChoicesLeaveOutUnsortedSpikesFrameMarkersAndContinuousData)
{
    ASSERT_TRUE(Load(RichFile()));
    NexExportChoice choice;
    choice.path = iso.dir.file("out.nex");
    choice.unsorted = false;
    choice.frameMarkers = false;
    choice.continuous = false;
    ASSERT_TRUE(RoundTrip(choice));
    EXPECT_EQ(back.FindFrameMarker(), nullptr);
    // "Trial", "Speed" and "Nose" remain.
    EXPECT_EQ(back.GetMarkerCount(), 3);
    // The only spike on channel 3 was unsorted, so without it the highest channel number in the
    // file is 1.
    EXPECT_EQ(back.GetChannelCount(), 1);  // unit 0 of channel 3 left out
}

// Timestamps past 31 bits are divided by the smallest power of two that fits them.
TEST_F(NexExportTest, LongDataAreDividedAfterConsent)
{
    // 2147483646 still fits into 31 bits. 4000000000 fits after one halving. Three times
    // 2147483647 is 6442450941: halved it is 3221225470, still too large, and divided by 4 it is
    // 1610612735.
    EXPECT_EQ(CLoaderNEX::TimestampShift(2147483646), 0);
    EXPECT_EQ(CLoaderNEX::TimestampShift(4000000000), 1);
    EXPECT_EQ(CLoaderNEX::TimestampShift(3LL * 2147483647), 2);

    doc.SetPathName(iso.dir.file("project.vkj"));
    doc.SetDataEnd(3000000000);
    auto m = std::make_unique<CMarker>("Lever", MT_TIME);
    m->m_startTimes = {4, 2999999999};
    doc.AppendMarker(std::move(m));
    NexExportChoice choice;
    choice.path = iso.dir.file("long.nex");
    dialogs.nex = choice;
    dialogs.limitAnswer = false;
    CLoaderNEX writer(&doc);
    // 3000000000 needs a shift of 1, so the user is asked about a factor of 2. The answer no must
    // end the export before the output file is created.
    EXPECT_FALSE(writer.Export());
    EXPECT_EQ(dialogs.factors, (std::vector<uint32_t> {2}));
    // The offered name is the project's own path with the ending changed to .nex.
    EXPECT_EQ(dialogs.proposed, iso.dir.file("project.nex"));
    EXPECT_FALSE(std::filesystem::exists(choice.path));

    dialogs.limitAnswer = true;
    ASSERT_TRUE(writer.Export());
    ASSERT_TRUE(LoadPath(back, choice.path, true, true, false));
    EXPECT_EQ(back.m_timestampFrequency, 20000.0);
    EXPECT_EQ(back.GetDataEnd(), 1500000000);
    // The division drops the remainder: 4 becomes 2, and 2999999999 becomes 1499999999, not
    // 1500000000.
    EXPECT_EQ(back.GetMarker(0)->m_startTimes, (std::vector<int64_t> {2, 1499999999}));
}

// Divided timestamps keep their time in seconds: the header's frequency is divided with them,
// a continuous variable's sampling rate is not, so every trace keeps its length.
TEST_F(NexExportTest, DividedTimestampsKeepTheContinuousSamplingRates)
{
    ASSERT_TRUE(Load(RichFile()));
    doc.SetDataEnd(3000000000);
    NexExportChoice choice;
    choice.path = iso.dir.file("long.nex");
    // The shift is passed in directly, so 40000 becomes 20000 and the fragment start 5000 becomes
    // 2500, while the rate of 1000 samples per second must come back unchanged.
    ASSERT_TRUE(RoundTrip(choice, 1));
    EXPECT_EQ(back.m_timestampFrequency, 20000.0);
    ASSERT_EQ(back.GetDataLoader()->ReadAllAnalog(), 1);
    const AnalogVariable& a = back.GetAnalogVariable(0);
    EXPECT_EQ(a.samplingRate, 1000.0);
    EXPECT_EQ(a.fragmentStarts, (std::vector<int64_t> {0, 2500}));
    // Continuous channels follow the spike channels, so the last channel is the one to look at.
    const CChannel* ch = back.GetChannel(back.GetChannelCount() - 1);
    ASSERT_EQ(ch->m_kind, CK_CONTINUOUS);
    EXPECT_EQ(ch->m_ticksPerSample, 20.0);  // still one millisecond a sample

    // An independent reader of the published layout: the second fragment's last sample lies
    // at 5000 ticks of 40 kHz plus one millisecond, 0.126 s, as in the source.
    const std::string result = markuptest::RunPython(iso.dir, "struct", R"(import struct
d = open(')" + choice.path + R"(', 'rb').read()
freq = struct.unpack_from('<d', d, 264)[0]
count = struct.unpack_from('<i', d, 280)[0]
for i in range(count):
    h = 544 + 208 * i
    if struct.unpack_from('<i', d, h)[0] != 5:
        continue
    off, frags = struct.unpack_from('<ii', d, h + 72)
    rate = struct.unpack_from('<d', d, h + 112)[0]
    samples = struct.unpack_from('<i', d, h + 128)[0]
    starts = struct.unpack_from('<%di' % frags, d, off)
    firsts = struct.unpack_from('<%di' % frags, d, off + 4 * frags)
    last = starts[-1] / freq + (samples - 1 - firsts[-1]) / rate
    print('%g %g %.4f' % (freq, rate, last))
)");
    // The loader's own view has been checked by now; only the comparison by the Python script is
    // left out.
    if (result == "skip")
        GTEST_SKIP() << "python3 is not installed: the file is not checked by an independent reader";
    // 2500 / 20000 is 0.125 s for the fragment start, and (5 - 1 - 3) / 1000 adds 0.001 s for its
    // last sample. Had the rate been halved too, the sum would be 0.127.
    EXPECT_EQ(result, "20000 1000 0.1260\n");
}

// The export never writes onto the file it reads, by any name, and asks before replacing.
TEST_F(NexExportTest, TheOpenDataFileIsNeverTheOutput)
{
    ASSERT_TRUE(Load(RichFile()));
    const std::string before = testsupport::ReadFileBytes(path);
    const std::string link = iso.dir.file("link.nex");
    std::filesystem::create_symlink(path, link);
    // The last two names differ from path as text but lead to the same file, so comparing strings
    // would not be enough.
    for (const std::string& out : {path, link, iso.dir.path() + "./data.nex"}) {
        SCOPED_TRACE(out);
        iso.sink.shown.clear();
        NexExportChoice choice;
        choice.path = out;
        dialogs.nex = choice;
        CLoaderNEX writer(&doc);
        EXPECT_FALSE(writer.Export());
        // The refusal is the only box: the question about replacing an existing file must not come
        // first, since a yes to it would be meaningless here.
        ASSERT_EQ(iso.sink.shown.size(), 1u);
        EXPECT_EQ(Messages()[0], nexmsg::OverwriteSource);
        // The link must still lead to the data file. Had the export replaced the link by a new
        // file, the source would be unharmed but this check would fail.
        EXPECT_TRUE(std::filesystem::equivalent(out, path));
        EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    }

    // Another existing file: No keeps it.
    const std::string other = iso.dir.file("other.nex");
    ASSERT_TRUE(testsupport::WriteFileBytes(other, "keep"));
    NexExportChoice choice;
    choice.path = other;
    dialogs.nex = choice;
    iso.sink.shown.clear();
    // The scripted answer to the question about overwriting.
    iso.sink.answers = {platform::IDNO};
    CLoaderNEX writer(&doc);
    EXPECT_FALSE(writer.Export());
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {"Data file " + other +
                                         " already exists.\nDo you want to overwrite this file?"}));
    EXPECT_EQ(testsupport::ReadFileBytes(other), "keep");
    iso.sink.answers = {platform::IDYES};
    EXPECT_TRUE(writer.Export());
    EXPECT_NE(testsupport::ReadFileBytes(other), "keep");
}

// A write that fails once the file is open (a full disk, a file-size limit at any size) is told
// as a write error with the file and the system's reason; the previous file stays whole and no
// scratch file is left. Only an open that fails is told as one.
TEST_F(NexExportTest, AFailedWriteIsToldAsOneAndKeepsTheOldFile)
{
    ASSERT_TRUE(Load(RichFile()));
    const std::string folder = iso.dir.file("written");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string out = folder + "/out.nex";
    NexExportChoice choice;
    choice.path = out;
    CLoaderNEX writer(&doc);
    // A good write first, to learn the full size from which the limits below are worked out.
    ASSERT_TRUE(writer.WriteFile(out, choice, 0)) << Messages().at(0);
    const auto size = static_cast<int64_t>(std::filesystem::file_size(out));
    // Puts "old" in place, runs a write that has to fail, and checks the message, the old content
    // and the folder. The old file is written before the callable sets up its fault, which would
    // otherwise hit this step too.
    auto failsKeepingTheOldFile = [&](const std::function<bool()>& write, const std::string& reason) {
        ASSERT_TRUE(testsupport::WriteFileBytes(out, "old"));
        iso.sink.shown.clear();
        EXPECT_FALSE(write());
        EXPECT_EQ(Messages(), (std::vector<std::string> {"Error writing file!\n" + out + ": " + reason}));
        EXPECT_EQ(testsupport::ReadFileBytes(out), "old");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // Any scratch file left beside the output would show up as a second name.
        EXPECT_EQ(names, (std::vector<std::string> {"out.nex"}));
    };
    // The limits stop the write at its first byte, just after it, halfway and one byte short of
    // the end. The last one catches a writer that does not check its final bytes.
    for (int64_t cut : {int64_t {0}, int64_t {1}, size / 2, size - 1}) {
        SCOPED_TRACE(cut);
        failsKeepingTheOldFile(
            [&] {
                // The limit lives only inside this callable, because a limit of 0 or 1 bytes would
                // also stop the next round from writing the three bytes of "old".
                testsupport::FileSizeLimit limit(cut);
                return writer.WriteFile(out, choice, 0);
            },
            "File too large");
    }
    failsKeepingTheOldFile(
        [&] {
            // The switch outlives the call, so it is turned off before returning; otherwise later
            // writes through the same code would fail as well.
            platform::SetAtomicFileFullDiskForTesting(true);
            const bool ok = writer.WriteFile(out, choice, 0);
            platform::SetAtomicFileFullDiskForTesting(false);
            return ok;
        },
        "No space left on device");

    // The folder "missing" does not exist, so here the open itself fails and the message has the
    // other wording.
    const std::string nowhere = iso.dir.file("missing/out.nex");
    iso.sink.shown.clear();
    EXPECT_FALSE(writer.WriteFile(nowhere, choice, 0));
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {"Cannot open file " + nowhere + "\nNo such file or directory"}));
}

// The continuous headers come from the variables the loader really filled.
TEST_F(NexExportTest, ContinuousVariablesFollowWhatTheLoaderFilled)
{
    ASSERT_TRUE(Load(RichFile()));
    // Spikes and markers are already in memory, but samples are fetched from the file when needed.
    // The export still succeeds and leaves out "AD01", so no header promises samples that are not
    // there.
    std::filesystem::remove(path);  // the loader can no longer read its samples
    NexExportChoice choice;
    choice.path = iso.dir.file("out.nex");
    ASSERT_TRUE(RoundTrip(choice));
    EXPECT_EQ(back.GetChannelCount(), 3);  // no continuous channel
}

}  // namespace
