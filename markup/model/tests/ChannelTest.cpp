/*
 * Checks how a channel stores spikes and continuous samples, maps times to sample indexes and
 * takes over a parsed spike header, and how a document picks its loader. The cache tests run a
 * real document with a loader that makes up its samples from their index, so each expected value
 * can be worked out by hand. Sample requests go from the channel to that loader, which fills the
 * channel's cache and logs the window it was asked for.
 */
#include "markup/model/tests/MarkupTestSupport.h"

#include "markup/model/Channel.h"
#include "markup/model/DataLoader.h"
#include "markup/model/ZqxFormat.h"

#include <gtest/gtest.h>

using markuptest::Isolated;

namespace {

// Serves sample i = i % 1000 - 500 and counts its reads.
class CountingLoader : public CDataLoader {
public:
    using CDataLoader::CDataLoader;
    int reads = 0;
    // Requested ranges in call order, with the end excluded.
    std::vector<std::pair<int32_t, int32_t>> windows;

    bool Load(const std::string&, bool, bool, bool) override { return true; }
    void ReadAnalogWindow(int channelIndex, int32_t first, int32_t end) override
    {
        ++reads;
        windows.emplace_back(first, end);
        CChannel* ch = m_document->GetChannel(channelIndex);
        // Slot 0 of the cache holds sample first, not sample 0, hence the shift by first.
        for (int32_t i = first; i < end; ++i)
            ch->GetCache()[i - first] = static_cast<int16_t>(i % 1000 - 500);
        // The loader has to record which samples the cache now holds; the channel relies on this
        // to answer later requests without another read.
        ch->m_windowFirst = first;
        ch->m_windowEnd = end;
    }
    int64_t GetFileLength() override { return 1234; }
};

class ChannelTest : public ::testing::Test, public Isolated { };

}  // namespace

TEST_F(ChannelTest, ResetRestoresDefaults)
{
    CChannel ch;
    ch.SetName("abc");
    ch.m_kind = CK_CONTINUOUS;
    ch.m_timestamps = {1};
    ch.m_units = {1};
    ch.m_valid = {false};
    ch.m_fragmentStarts = {5};
    ch.m_waveformCounts[3] = 9;
    ch.Reset();
    EXPECT_STREQ(ch.m_name, "");
    EXPECT_EQ(ch.m_kind, CK_SPIKES);
    // -1 stands for no source channel, since 0 could be taken for a real number.
    EXPECT_EQ(ch.m_sourceChannel, -1);
    EXPECT_EQ(ch.m_gain, 1000);
    EXPECT_EQ(ch.m_waveformRate, 10);
    EXPECT_TRUE(ch.m_timestamps.empty());
    EXPECT_EQ(ch.m_waveformCounts[3], 0);
    EXPECT_EQ(ch.m_fragmentStarts.size(), 1u);  // fragments are the document's business
    EXPECT_STREQ(ch.GetKindName(), "Spikes");
    ch.m_kind = CK_CONTINUOUS;
    EXPECT_STREQ(ch.GetKindName(), "Continuous");
    // Names are cut at 31 characters, which leaves room for the NUL in a 32-byte field.
    ch.SetName(std::string(100, 'x'));
    EXPECT_EQ(std::string(ch.m_name).size(), 31u);
}

TEST_F(ChannelTest, TimeToSampleIndexAcrossFragmentsAndGaps)
{
    CChannel ch;
    ch.m_ticksPerSample = 2.0;
    EXPECT_EQ(ch.TimeToSampleIndex(9), 4);  // no fragments: trunc(t / p)
    EXPECT_EQ(ch.TimeToSampleIndex(-1), -1);

    ch.m_fragmentStarts = {100};
    ch.m_fragmentFirstSamples = {0};
    EXPECT_EQ(ch.TimeToSampleIndex(99), -1);
    EXPECT_EQ(ch.TimeToSampleIndex(105), 2);

    // Fragment 0: samples 0..9 at 100..119; gap; fragment 1: samples 10..14 from 200; fragment 2 from 400.
    ch.m_fragmentStarts = {100, 200, 400};
    ch.m_fragmentFirstSamples = {0, 10, 15};
    // A time maps to its fragment's first sample plus the whole samples elapsed, and gives -1 once
    // that reaches the next fragment's first sample. So 209 gives 10 + 4 = 14, while 210 gives 15,
    // which belongs to fragment 2, and falls in the gap. The last fragment has no such end here:
    // 1000 gives 15 + 600 / 2 = 315. Keep the rows in rising time order, as the shared-hint loop
    // below depends on it.
    const struct {
        int64_t t;
        int32_t expected;
    } cases[] = {{50, -1},  {100, 0},  {119, 9},  {120, -1}, {199, -1},
                 {200, 10}, {209, 14}, {210, -1}, {400, 15}, {1000, 315}};
    for (const auto& c : cases) {
        EXPECT_EQ(ch.TimeToSampleIndex(c.t), c.expected) << c.t;
        // A fresh hint for each row shows that the hint never changes the answer, even for times
        // before the fragment it would start from.
        int hint = 1;
        EXPECT_EQ(ch.TimeToSampleIndex(c.t, &hint), c.expected) << c.t;
    }
    // A rising run with a hint resumes where the last call stopped, with the same answers.
    int hint = 1;
    for (const auto& c : cases)
        EXPECT_EQ(ch.TimeToSampleIndex(c.t, &hint), c.expected) << c.t;
    // A stale hint beyond the fragments starts over.
    hint = 99;
    EXPECT_EQ(ch.TimeToSampleIndex(105, &hint), 2);
}

TEST_F(ChannelTest, SamplesComeThroughAlignedBlocks)
{
    CVidarraApp app;
    // The setting counts 1048576 samples per unit, so this fraction makes windows small enough to
    // follow by hand.
    app.m_chanBufMB = 100.0 / 1048576.0;  // a cache of 100 samples
    CVidarraDoc* doc = app.OnFileNew();
    auto owned = std::make_unique<CountingLoader>(doc);
    // Ownership moves to the document two lines down; this plain pointer stays usable for as long
    // as the document keeps the loader.
    CountingLoader* loader = owned.get();
    doc->SetDataLoader(std::move(owned));
    doc->SetChannelCount(1);
    CChannel* ch = doc->GetChannel(0);
    ch->m_kind = CK_CONTINUOUS;
    ch->m_sampleCount = 250;
    ch->AllocSampleCache(250);
    EXPECT_EQ(ch->m_cacheCapacity, 100);

    // Sample 150 lies in the block 100..199, so the whole block is fetched and sample 199 then
    // comes from the cache. The value is 150 % 1000 - 500 = -350.
    EXPECT_EQ(ch->GetSample(150), -350);
    EXPECT_EQ(ch->GetSample(199), -301);
    EXPECT_EQ(loader->reads, 1);
    EXPECT_EQ(loader->windows.back(), std::make_pair(100, 200));
    // The loader does not set the window's extremes, so these values show that they are worked out
    // from the fetched samples: -400 at sample 100 and -301 at sample 199.
    EXPECT_EQ(ch->m_windowMin, -400);
    EXPECT_EQ(ch->m_windowMax, -301);
    EXPECT_EQ(ch->GetSample(240), -260);
    // The last block is cut at the sample count, 250 rather than 300.
    EXPECT_EQ(loader->windows.back(), std::make_pair(200, 250));
    // At or past the sample count: 0 without asking the loader.
    EXPECT_EQ(ch->GetSample(250), 0);
    EXPECT_EQ(ch->GetSample(-1), 0);
    EXPECT_EQ(loader->reads, 2);

    ch->m_fragmentStarts = {1000};
    ch->m_fragmentFirstSamples = {0};
    ch->m_ticksPerSample = 1.0;
    // A time outside the fragments gives the marker -999999, unlike the 0 for an index out of
    // range, so a gap can be told from a silent sample. Time 1010 is sample 10, hence -490.
    EXPECT_EQ(ch->GetSampleAtTime(999), -999999);
    EXPECT_EQ(ch->GetSampleAtTime(1010), -490);
    EXPECT_EQ(doc->GetNeuralFileSize(), 1234);
}

TEST_F(ChannelTest, CacheSizeFollowsTheSettingAndSurvivesExtremes)
{
    CVidarraApp app;
    CChannel ch;
    ch.AllocSampleCache(1000);
    EXPECT_EQ(ch.m_cacheCapacity, 1000);
    ch.AllocSampleCache(0);  // leaves the cache as it was
    EXPECT_EQ(ch.m_cacheCapacity, 1000);
    EXPECT_NE(ch.GetCache(), nullptr);

    // 0.0001 * 1048576 is 104.86, cut to 104; the smaller of this and the sample count becomes the
    // capacity.
    app.m_chanBufMB = 0.0001;  // 104 samples
    ch.AllocSampleCache(1000);
    EXPECT_EQ(ch.m_cacheCapacity, 104);

    app.m_chanBufMB = 1e-9;  // below one sample: no cache, and no division by zero
    ch.AllocSampleCache(1000);
    EXPECT_EQ(ch.m_cacheCapacity, 0);
    ch.m_sampleCount = 1000;
    EXPECT_EQ(ch.GetSample(5), 0);

    app.m_chanBufMB = 2048.0;  // 2^31 samples does not fit an int: the sample count wins
    ch.AllocSampleCache(10);
    EXPECT_EQ(ch.m_cacheCapacity, 10);
}

TEST_F(ChannelTest, SortTimestampsCarriesUnitsAndFlags)
{
    CChannel ch;
    ch.m_timestamps = {30, 10, 20};
    ch.m_units = {3, 1, 2};
    ch.m_valid = {true, false, true};
    // The three vectors are parallel, so each unit and flag must move with its timestamp. The
    // result tells whether the order changed, which is why a second call returns false.
    EXPECT_TRUE(ch.SortTimestamps());
    EXPECT_EQ(ch.m_timestamps, (std::vector<int64_t> {10, 20, 30}));
    EXPECT_EQ(ch.m_units, (std::vector<int16_t> {1, 2, 3}));
    EXPECT_EQ(ch.m_valid, (std::vector<bool> {false, true, true}));
    EXPECT_FALSE(ch.SortTimestamps());
}

TEST(LoaderChoice, KindFromTheFileName)
{
    // Only the last path component counts, after either kind of slash, and letter case does not
    // matter. The extension may be followed by more text, as in run.nex.bak, and names that match
    // neither .zqx nor .nex fall to kind 3.
    const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"/data/run.ZQX", 1},           {"/data/run.zqx", 1},    {"/data/run.nex.bak", 2},
        {"/data/run.dvt", 3},           {"/data/run", 3},        {"/data/run.zqx_old/a.nex", 2},
        {"/data/run.zqx_old/a.dvt", 3}, {"C:\\x.zqx\\a.dvt", 3}, {"/d/Ä.Nex", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVidarraDoc::GetDataKindFromPath(c.path), c.kind) << c.path;
}

TEST_F(ChannelTest, LoaderFactoryByKindAndBaseDefaults)
{
    CVidarraDoc doc;
    EXPECT_EQ(doc.CreateLoader("/x/a.dvt"), nullptr);  // nothing registered for kind 3 here
    RegisterLoaderFactory(2, [](CVidarraDoc* d) { return std::make_unique<CountingLoader>(d); });
    auto loader = doc.CreateLoader("/x/a.nex");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetDocument(), &doc);
    // The registry is not tied to a document, so the entry is taken out again to keep it from
    // reaching later tests.
    RegisterLoaderFactory(2, nullptr);

    // Overrides just Load, so the calls below reach the base class defaults.
    struct Bare : CDataLoader {
        using CDataLoader::CDataLoader;
        bool Load(const std::string&, bool, bool, bool) override { return false; }
    } bare(&doc);
    EXPECT_EQ(bare.GetFileLength(), -1);
    EXPECT_EQ(bare.ReadAllAnalog(), 0);
    // Creating a loader does not install it. The document still has none, and reports 0 rather
    // than the base loader's -1.
    EXPECT_EQ(doc.GetNeuralFileSize(), 0);
}

TEST(Channel, TakesOverAZqxSpikeHeader)
{
    ZqxSpikeChannelHeader h;
    h.name = "sig001a";
    h.signalName = "wire1";
    h.channel = 7;
    h.signalNumber = 9;
    h.waveformRate = 40;
    h.reference = 2;
    h.gain = 3;
    h.units = 4;
    CChannel ch;
    ch.SetFromZqxHeader(h);
    EXPECT_STREQ(ch.m_name, "sig001a");
    EXPECT_STREQ(ch.m_signalName, "wire1");
    EXPECT_EQ(ch.m_channelNumber, 7);
    EXPECT_EQ(ch.m_sourceChannel, 7);
    EXPECT_EQ(ch.m_signalNumber, 9);
    EXPECT_EQ(ch.m_waveformRate, 40);
    EXPECT_EQ(ch.m_reference, 2);
    // The header's gain is stored times 1000. A gain of 0 counts as 1, giving 1000, and a product
    // too large for int32 stops at INT32_MAX instead of overflowing.
    EXPECT_EQ(ch.m_gain, 3000);
    EXPECT_EQ(ch.m_unitCount, 4);
    h.gain = 0;
    ch.SetFromZqxHeader(h);
    EXPECT_EQ(ch.m_gain, 1000);
    h.gain = INT32_MAX;
    ch.SetFromZqxHeader(h);
    EXPECT_EQ(ch.m_gain, INT32_MAX);
}
