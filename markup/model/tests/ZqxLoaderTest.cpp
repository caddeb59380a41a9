/*
 * Loads .zqx files, hand-made, generated or deliberately damaged, and checks what reaches the
 * document: channels, spikes, markers, continuous samples, messages and progress. Most tests build
 * a ZqxWriter from SmallFile, add blocks, patch header bytes if needed, and pass it to Load, which
 * writes data.zqx and runs a new CLoaderZQX on the shared document. Load only scans; continuous
 * samples come later through ReadAnalogWindow or ReadAllAnalog, which depend on what that scan
 * counted and where it stopped. Message texts are compared word for word, so a changed text in the
 * loader needs a change here.
 */
#include "markup/model/LoaderZQX.h"

#include "markup/model/tests/MarkupTestSupport.h"
#include "platform/Progress.h"
#include "platform/Rand15.h"
#include "tools/zqxfixture/ZqxWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <unistd.h>

using zqxfixture::RawBlock;
using zqxfixture::ZqxWriter;

namespace {

// Records the progress calls of a load.
struct RecordingProgress : platform::ProgressSink {
    // begun and ended are compared after loads, also failed ones: equal numbers mean that each
    // progress display begun was closed.
    std::vector<std::string> begun;
    std::vector<int> percents;
    int ended = 0;
    void BeginProgress(const std::string& text) override { begun.push_back(text); }
    void SetProgress(int percent) override { percents.push_back(percent); }
    void EndProgress() override { ++ended; }
};

// Keeps the loader in the fixture instead of giving it to the document, so tests can ask it for
// the header, the walk limit and later reads. The document is reused when a test loads several
// files.
class ZqxLoaderTest : public ::testing::Test {
protected:
    // The sink is registered by address. The destructor body runs before the members are
    // destroyed, so the pointer is withdrawn while progress still exists.
    ZqxLoaderTest() { platform::SetProgressSink(&progress); }
    ~ZqxLoaderTest() override { platform::SetProgressSink(nullptr); }

    // Writes the file and loads it into the document the way the document does.
    bool LoadBytes(const std::string& bytes, bool loadEvents = true, bool loadData = true, bool check = false)
    {
        // Stored in the fixture because many expected messages end with this path.
        path = iso.dir.file("data.zqx");
        EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
        return LoadPath(path, loadEvents, loadData, check);
    }
    bool Load(const ZqxWriter& w, bool loadEvents = true, bool loadData = true, bool check = false)
    {
        return LoadBytes(w.Bytes(), loadEvents, loadData, check);
    }
    // Loads a file that is already on disk and leaves path as it is; only LoadBytes sets path.
    // Tests rely on that when they compare messages after loading some other path.
    bool LoadPath(const std::string& p, bool loadEvents, bool loadData, bool check)
    {
        doc.m_neuralPath = p;
        doc.DeleteAllMarkers();  // as the document does before each load
        // Replaces the loader of an earlier load, so pointers taken from that one are no longer
        // valid.
        loader = std::make_unique<CLoaderZQX>(&doc);
        const bool ok = loader->Load(p, loadEvents, loadData, check);
        // Done even if the load failed, so the counts reflect what the loader left in the
        // document.
        doc.SetChannelCount(doc.m_loadedChannelCount);
        doc.CountChannelKinds();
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
    RecordingProgress progress;
    CVidarraApp app;
    CVidarraDoc doc;
    std::unique_ptr<CLoaderZQX> loader;
    std::string path;
};

// A small file with one spike, one event and one slow channel.
ZqxWriter SmallFile()
{
    // Has headers but no blocks. Spike channels 1 and 2 become document channels 0 and 1, and slow
    // channel 0 becomes document channel 2; the tests below use these indexes directly.
    ZqxWriter w;
    w.AddSpikeChannel({.name = "sig001", .channel = 1});
    w.AddSpikeChannel({.name = "sig002", .channel = 2});
    w.AddEventChannel({.name = "Lever", .channel = 3, .comment = "left lever"});
    w.AddSlowChannel({.name = "AD01", .channel = 0, .samplingFrequency = 1000});
    return w;
}

// Little-endian pieces for the hand-made file.
void Put(std::string& b, size_t at, uint64_t v, int bytes)
{
    // Writes the lowest bytes of v, least significant first: 40000 is 0x9C40, so four bytes give
    // 40 9C 00 00. The string must already be long enough, as nothing grows it.
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
// No terminator is copied; the zero bytes the buffer starts with end the text.
void PutStr(std::string& b, size_t at, const char* s) { std::memcpy(&b[at], s, std::strlen(s)); }

}  // namespace

// Builds the file byte by byte without ZqxWriter, so the loader's field offsets are checked
// against the numbers written out here.
TEST_F(ZqxLoaderTest, HandMadeFileReadsBackEveryField)
{
    // Header, one spike header, one event header, one slow header, then four blocks.
    std::string b(7504 + 1020 + 296 + 296, '\0');
    PutStr(b, 0, "ZENT");
    Put(b, 4, 105, 4);
    PutStr(b, 8, "session 4");
    Put(b, 136, 40000, 4);
    Put(b, 140, 1, 4);
    Put(b, 144, 1, 4);
    Put(b, 148, 1, 4);
    Put(b, 152, 32, 4);
    const int date[6] = {2025, 3, 14, 9, 26, 53};
    for (int i = 0; i < 6; ++i)
        Put(b, 160 + 4 * static_cast<size_t>(i), static_cast<uint64_t>(date[i]), 4);
    // Smaller than the time of the first block below, so the data end expected later has to come
    // from the blocks and not from this field.
    const double last = 123456.0;
    uint64_t bits;
    // Copies the bit pattern of the double, so that Put can store it like any integer.
    std::memcpy(&bits, &last, 8);
    Put(b, 192, bits, 8);
    b[200] = 2;  // stereotrode
    b[202] = 12;
    // The pairs at 202/203 and 204/206 hold different values on purpose: the document must take
    // the second of each, 16 bits and 4000.
    b[203] = 16;
    Put(b, 204, 3000, 2);
    Put(b, 206, 4000, 2);
    Put(b, 5456 + 4 * 3, 1, 4);  // one event on channel 3
    Put(b, 5456 + 4 * 257, 1, 4);  // one strobed word
    // Event counts use the entries up to 299, and slow channel n is counted at entry 300 + n.
    Put(b, 5456 + 4 * 300, 3, 4);  // three samples of slow channel 0
    // The channel headers follow in fixed order: 1020 bytes per spike channel, then 296 per event
    // channel, then 296 per slow channel.
    size_t at = 7504;  // spike-channel header
    PutStr(b, at, "dsp-a");
    PutStr(b, at + 32, "sig-a");
    Put(b, at + 64, 1, 4);
    Put(b, at + 68, 30000, 4);
    Put(b, at + 72, 7, 4);
    Put(b, at + 76, 2, 4);
    Put(b, at + 80, 5, 4);
    Put(b, at + 96, 3, 4);
    at += 1020;  // event-channel header
    PutStr(b, at, "Lever");
    Put(b, at + 32, 3, 4);
    PutStr(b, at + 36, "left lever");
    at += 296;  // slow-channel header
    PutStr(b, at, "AD01");
    Put(b, at + 32, 0, 4);
    Put(b, at + 36, 1000, 4);
    // Appends one block: a 16-byte header, then the words, low byte first. The timestamp is split,
    // with its upper 16 bits at offset 2 and its lower 32 bits at offset 4. A block without words
    // states 0 waveforms.
    auto block = [&](int type, uint64_t t, int ch, int unit, std::vector<int16_t> words) {
        std::string h(16, '\0');
        Put(h, 0, static_cast<uint64_t>(type), 2);
        Put(h, 2, t >> 32, 2);
        Put(h, 4, t & 0xFFFFFFFF, 4);
        Put(h, 8, static_cast<uint64_t>(ch), 2);
        Put(h, 10, static_cast<uint64_t>(unit), 2);
        Put(h, 12, words.empty() ? 0 : 1, 2);
        Put(h, 14, words.size(), 2);
        b += h;
        for (int16_t w : words) {
            // w may be negative; the mask keeps just its low eight bits.
            b.push_back(static_cast<char>(w & 0xFF));
            b.push_back(static_cast<char>((w >> 8) & 0xFF));
        }
    };
    // Upper part 1, lower part 5: a reader that took only the lower 32 bits would report time 5.
    const uint64_t bigT = (uint64_t {1} << 32) + 5;
    block(1, bigT, 1, 2, {100, -100});
    block(4, 2000, 3, 0, {});
    // A strobed word travels in the unit field, not as block data. 0xD400 | 77 is 54349, and as a
    // 16-bit signed number -11187.
    block(4, 3000, 257, static_cast<int>(0xD400 | 77) - 65536, {});  // board bit set: negative int16
    block(5, 4000, 0, 0, {7, 8, 9});

    ASSERT_TRUE(LoadBytes(b));
    EXPECT_TRUE(iso.sink.shown.empty());
    EXPECT_EQ(doc.m_formatVersion, "105");
    EXPECT_EQ(doc.m_timestampFrequency, 40000.0);
    EXPECT_EQ(doc.m_adFrequency, 40000.0);
    EXPECT_EQ(doc.m_electrodeType, 2);
    EXPECT_EQ(doc.m_peakVoltage, 4000);
    EXPECT_EQ(doc.m_adResolution, 16);
    EXPECT_EQ(std::vector<int>(doc.m_headerDate, doc.m_headerDate + 6), std::vector<int>(date, date + 6));
    EXPECT_EQ(doc.m_fileHeaderComment, "session 4");
    EXPECT_EQ(loader->GetFileHeader().comment, "session 4");
    // The last block is at 4000, but the data end is the latest time of all, that of the first
    // block.
    EXPECT_EQ(doc.GetDataEnd(), static_cast<int64_t>(bigT));
    EXPECT_EQ(doc.m_spikeChannels, 1);
    EXPECT_EQ(doc.m_continuousChannels, 1);
    EXPECT_EQ(doc.m_loadedChannelCount, 2);
    EXPECT_EQ(loader->GetFileLength(), static_cast<int64_t>(b.size()));
    // Comes to 9116, the offset of the first block; the blocks are counted in the file length
    // only.
    EXPECT_EQ(loader->GetDataStart(), 7504 + 1020 + 296 + 296);

    CChannel* spike = doc.GetChannel(0);
    ASSERT_NE(spike, nullptr);
    EXPECT_EQ(spike->GetName(), "dsp-a");
    EXPECT_EQ(spike->GetSignalName(), "sig-a");
    EXPECT_EQ(spike->m_channelNumber, 1);
    EXPECT_EQ(spike->m_sourceChannel, 1);
    EXPECT_EQ(spike->m_waveformRate, 30000);
    EXPECT_EQ(spike->m_signalNumber, 7);
    EXPECT_EQ(spike->m_reference, 2);
    // The header stores 5 and the channel holds 5000, a thousand times that.
    EXPECT_EQ(spike->m_gain, 5000);
    EXPECT_EQ(spike->m_unitCount, 3);
    EXPECT_EQ(spike->m_timestamps, std::vector<int64_t> {static_cast<int64_t>(bigT)});
    EXPECT_EQ(spike->m_units, std::vector<int16_t> {2});
    EXPECT_EQ(spike->m_valid, std::vector<bool> {true});
    EXPECT_EQ(doc.UnitCount(1, 2), 1);

    CChannel* slow = doc.GetChannel(1);
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->m_kind, CK_CONTINUOUS);
    EXPECT_EQ(slow->GetName(), "AD01");
    EXPECT_EQ(slow->m_sourceChannel, 0);
    // 40000 ticks per second divided by 1000 samples per second.
    EXPECT_EQ(slow->m_ticksPerSample, 40.0);
    EXPECT_EQ(slow->m_sampleCount, 3);
    EXPECT_EQ(slow->m_fragmentCount, 1);
    EXPECT_EQ(slow->m_fragmentStarts, std::vector<int64_t> {4000});
    EXPECT_EQ(slow->m_fragmentFirstSamples, std::vector<uint32_t> {0});
    // The cache is no larger than the three samples the channel has.
    EXPECT_EQ(slow->m_cacheCapacity, 3);

    ASSERT_EQ(doc.GetMarkerCount(), 2);
    CMarker* lever = doc.GetMarker(0);
    EXPECT_EQ(lever->m_name, "Lever");
    EXPECT_EQ(lever->m_comment, "left lever");
    EXPECT_EQ(lever->GetType(), MT_TIME);
    EXPECT_EQ(lever->m_startEventId, 3);
    EXPECT_EQ(lever->m_startTimes, std::vector<int64_t> {2000});
    CMarker* strobed = doc.FindMarkerByEventId(257);
    ASSERT_NE(strobed, nullptr);
    // The header counts event 257, but no event-channel header names it, so the name is made from
    // the number. With a count of zero the name is "Strobed" instead, as
    // EventsOutsideTheHeaderCountsStillGetMarkers shows.
    EXPECT_EQ(strobed->m_name, "Event257");
    EXPECT_EQ(strobed->GetType(), MT_SCALAR);
    EXPECT_EQ(strobed->m_startTimes, std::vector<int64_t> {3000});
    // The 16-bit pattern is kept whole, sign bit included.
    EXPECT_EQ(strobed->m_values1, std::vector<int16_t> {static_cast<int16_t>(0xD400 | 77)});

    // Continuous samples are read on demand only.
    loader->ReadAnalogWindow(1, -1, 0);
    EXPECT_EQ(slow->m_windowFirst, 0);
    // The window end is exclusive: samples 0, 1 and 2 are held.
    EXPECT_EQ(slow->m_windowEnd, 3);
    EXPECT_EQ(std::vector<int16_t>(slow->GetCache(), slow->GetCache() + 3), (std::vector<int16_t> {7, 8, 9}));

    EXPECT_FALSE(progress.begun.empty());
    EXPECT_EQ(progress.begun[0], "Scanning data...");
    EXPECT_EQ(progress.ended, static_cast<int>(progress.begun.size()));
}

TEST_F(ZqxLoaderTest, SpikesEventsAndStrobesLandInTheirChannelsAndMarkers)
{
    ZqxWriter w = SmallFile();
    // This header gives the strobed marker its name in place of a made-up one.
    w.AddEventChannel({.name = "Tracker", .channel = 257});
    w.AddSpike(2, 1, 100, {1, 2, 3});
    w.AddSpike(1, 0, 200);
    // 25 is the highest unit accepted; DamagedBlocksEndTheScanButKeepWhatCameBefore shows 26
    // ending the scan.
    w.AddSpike(2, 25, 300);
    w.AddEvent(3, 400);
    w.AddEvent(5, 500);  // counted in the header, no event-channel header
    w.AddStrobedWords(600,
                      {zqxfixture::TrackingWord(0x5400, 10), zqxfixture::TrackingWord(0x5800, 20, true)});
    w.AddEvent(3, 350);  // out of order: the marker is sorted
    ASSERT_TRUE(Load(w));
    EXPECT_TRUE(iso.sink.shown.empty()) << Messages()[0];

    EXPECT_EQ(doc.GetChannel(0)->m_timestamps, std::vector<int64_t> {200});
    // Spike channel n lands at document index n - 1 and keeps file order.
    EXPECT_EQ(doc.GetChannel(1)->m_timestamps, (std::vector<int64_t> {100, 300}));
    EXPECT_EQ(doc.GetChannel(1)->m_units, (std::vector<int16_t> {1, 25}));
    EXPECT_EQ(doc.GetChannel(1)->m_valid, (std::vector<bool> {true, true}));
    EXPECT_EQ(doc.GetChannel(0)->m_valid, std::vector<bool> {true});
    // Index 2 is the slow channel. Valid flags belong to spikes, so it has none.
    EXPECT_TRUE(doc.GetChannelSlot(2)->m_valid.empty());
    EXPECT_EQ(doc.UnitCount(2, 25), 1);
    EXPECT_EQ(doc.UnitCount(1, 0), 1);

    ASSERT_EQ(doc.GetMarkerCount(), 3);
    EXPECT_EQ(doc.GetMarker(0)->m_name, "Lever");
    EXPECT_EQ(doc.GetMarker(0)->m_startTimes, (std::vector<int64_t> {350, 400}));
    // A name made from the number pads it to three digits.
    EXPECT_EQ(doc.GetMarker(1)->m_name, "Event005");
    EXPECT_EQ(doc.GetMarker(1)->m_startEventId, 5);
    CMarker* strobed = doc.GetMarker(2);
    EXPECT_EQ(strobed->m_name, "Tracker");
    EXPECT_EQ(strobed->GetType(), MT_SCALAR);
    EXPECT_EQ(strobed->m_startEventId, 257);
    // Two strobed words given at 600 are stored one tick apart, so the second, at 601, is also the
    // data end checked below.
    EXPECT_EQ(strobed->m_startTimes, (std::vector<int64_t> {600, 601}));
    EXPECT_EQ(strobed->m_values1.size(), 2u);
    EXPECT_EQ(doc.GetDataEnd(), 601);
}

TEST_F(ZqxLoaderTest, EventsOutsideTheHeaderCountsStillGetMarkers)
{
    ZqxWriter w = SmallFile();
    w.AddEvent(5, 10);
    w.AddStrobedWord(20, 0x4000);
    // Only the count changes, at byte 5476 for channel 5; the event block stays. The marker must
    // come from the block itself.
    w.PatchInt32(5456 + 4 * 5, 0);  // header says channel 5 has no events
    w.PatchInt32(5456 + 4 * 257, 0);
    ASSERT_TRUE(Load(w));
    ASSERT_EQ(doc.GetMarkerCount(), 2);
    EXPECT_EQ(doc.GetMarker(0)->m_name, "Event005");
    EXPECT_EQ(doc.GetMarker(0)->m_startTimes, std::vector<int64_t> {10});
    // With no header and a zero count, the strobed marker still gets a fixed name and the scalar
    // type.
    EXPECT_EQ(doc.GetMarker(1)->m_name, "Strobed");
    EXPECT_EQ(doc.GetMarker(1)->GetType(), MT_SCALAR);
}

TEST_F(ZqxLoaderTest, ContinuousWindowsAndWholeVariables)
{
    ZqxWriter w = SmallFile();
    // Its gains, 2 and 5, enter the millivolt scale checked at the end of the test.
    w.AddSlowChannel({.name = "AD05", .channel = 5, .samplingFrequency = 2000, .gain = 2, .preampGain = 5});
    std::vector<int16_t> a(1000), b(300);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<int16_t>(i);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<int16_t>(-1 - static_cast<int>(i));
    w.AddContinuousFragment(0, 1000, a, 40, 256);  // blocks of 256, 256, 256, 232
    w.AddEvent(3, 5000);
    // 300 samples in blocks of 100, at 20 ticks per sample.
    w.AddContinuousFragment(5, 0, b, 20, 100);
    w.AddContinuousFragment(0, 1000000, {41, 42}, 40);  // a second fragment after a gap
    w.AddContinuous(0, int64_t {1} << 32, {99});  // beyond 32 bits: left out of whole reads
    ASSERT_TRUE(Load(w));
    ASSERT_TRUE(iso.sink.shown.empty());

    CChannel* ch0 = doc.GetChannel(2);
    CChannel* ch5 = doc.GetChannel(3);
    ASSERT_NE(ch5, nullptr);
    EXPECT_EQ(ch0->m_sourceChannel, 0);
    EXPECT_EQ(ch0->m_sampleCount, 1003);
    // The scan counts each block as a fragment: four from the first run, then one for {41, 42} and
    // one for {99}. Their first samples add up the block sizes: 0, 256, 512, 768, 1000, 1002.
    EXPECT_EQ(ch0->m_fragmentCount, 6);
    EXPECT_EQ(ch0->m_fragmentFirstSamples, (std::vector<uint32_t> {0, 256, 512, 768, 1000, 1002}));
    EXPECT_EQ(ch5->m_ticksPerSample, 20.0);
    // Maps a slow channel number of the file to its document index: after two spike channels and
    // slow channel 0 comes 3.
    EXPECT_EQ(loader->GetSlowChannelDocIndex(5), 3);

    // A window that starts inside a block puts its first sample at cache position 0.
    loader->ReadAnalogWindow(2, 300, 310);
    EXPECT_EQ(ch0->m_windowFirst, 300);
    EXPECT_EQ(ch0->m_windowEnd, 310);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ch0->GetCache()[i], 300 + i);
    // Windows count samples, not time. This one takes the last sample of the first run and goes
    // straight on to 41, 42 and 99 across both time gaps.
    loader->ReadAnalogWindow(2, 999, 1003);
    EXPECT_EQ(std::vector<int16_t>(ch0->GetCache(), ch0->GetCache() + 4),
              (std::vector<int16_t> {999, 41, 42, 99}));

    const int n = loader->ReadAllAnalog();
    // The result is the number of variables filled. Variables are indexed by the slow channel
    // number in the file, so AD05 is at 5, although its document index is 3.
    EXPECT_EQ(n, 2);
    const AnalogVariable& v0 = doc.GetAnalogVariable(0);
    EXPECT_EQ(v0.filled, 1);
    EXPECT_EQ(v0.name, "AD01");
    EXPECT_EQ(v0.samples.size(), 1002u);
    // Whole reads join blocks that follow on without a gap: the second starts at 1000 + 256 * 40 =
    // 11240, just where the first ends. Four blocks thus become one fragment.
    EXPECT_EQ(v0.fragmentStarts, (std::vector<int64_t> {1000, 1000000}));
    // Has one entry more than the starts; the last is the total number of samples, so fragment i
    // runs from entry i up to entry i + 1.
    EXPECT_EQ(v0.fragmentFirstSamples, (std::vector<int32_t> {0, 1000, 1002}));
    const AnalogVariable& v5 = doc.GetAnalogVariable(5);
    EXPECT_EQ(v5.samples, b);
    EXPECT_EQ(v5.samplingRate, 2000.0);
    // 5000 / 20480, about 0.244 millivolts per step.
    EXPECT_DOUBLE_EQ(v5.scaleToMillivolts, 5000.0 / (2048.0 * 2 * 5));
    EXPECT_EQ(doc.GetAnalogVariable(1).filled, 0);
}

TEST_F(ZqxLoaderTest, TheContinuousSwitchLeavesSlowChannelsOut)
{
    // The switch belongs to the application and has to be set before the load. Slow channel 0 then
    // gets no document channel, although the file has both its header and its samples.
    app.m_skipContinuous = true;
    ZqxWriter w = SmallFile();
    w.AddContinuous(0, 10, {1, 2, 3});
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(doc.m_loadedChannelCount, 2);
    EXPECT_EQ(doc.m_continuousChannels, 0);
}

TEST_F(ZqxLoaderTest, DamagedHeadersAreRefusedWithTheirMessages)
{
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;  // patched int32 (or byte at offset 0)
        std::string message;
    };
    // The path is known only once Load has written the file, so the texts carry a placeholder.
    const std::string notZentor = "%PATH% is not a valid Zentor Data File";
    // Most cases lie one past a limit: 513 points, 999 Hz, 1025 spike, 261 event and 215 slow
    // headers. The magic case turns the first byte from Z into Y. The last case has an allowed
    // count, but 7504 + 1024 * 1020 is 1,051,984 bytes, far more than the file holds.
    const std::vector<Case> cases = {
        {"magic", 0, 0x544E455A - 1, notZentor},
        {"old version", 4, 100, "File version is too old"},
        {"long waveforms", 152, 513, "NumPointsWave is unreasonably long. Unable to read this file."},
        {"low frequency", 136, 999,
         "Timestamp or Spike Digitization Frequencies lower than 1 KHz are not supported."},
        {"negative spike count", 140, -1,
         "%PATH% holds more channel headers than can be read.\nUnable to read this file."},
        {"spike count above 1024", 140, 1025,
         "%PATH% holds more channel headers than can be read.\nUnable to read this file."},
        {"event count above 260", 144, 261,
         "%PATH% holds more channel headers than can be read.\nUnable to read this file."},
        {"slow count above 214", 148, 215,
         "%PATH% holds more channel headers than can be read.\nUnable to read this file."},
        {"headers beyond the file", 140, 1024,
         "The channel headers of %PATH% are incomplete.\nUnable to read this file."},
    };
    for (const Case& c : cases) {
        iso.sink.shown.clear();
        // A new writer for each case, so that one patch does not remain in the next file.
        ZqxWriter w = SmallFile();
        w.AddEvent(3, 10);
        w.PatchInt32(c.offset, c.value);
        EXPECT_FALSE(Load(w)) << c.what;
        std::string expected = c.message;
        // Replaces the six characters of the placeholder; texts without it stay as they are.
        if (const size_t p = expected.find("%PATH%"); p != std::string::npos)
            expected.replace(p, 6, path);
        ASSERT_EQ(iso.sink.shown.size(), 1u) << c.what;
        EXPECT_EQ(iso.sink.shown[0].text, expected) << c.what;
        EXPECT_EQ(iso.sink.shown[0].title, platform::AppTitle());
    }
    // Shorter than a file header, and no file at all.
    iso.sink.shown.clear();
    // The first four bytes are right, but the rest of the file header is absent, so the file is
    // refused like one with other magic bytes.
    EXPECT_FALSE(LoadBytes("ZENT"));
    EXPECT_FALSE(LoadPath(iso.dir.file("missing.zqx"), true, true, false));
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {path + " is not a valid Zentor Data File",
                                         "Cannot open data file!\n" + iso.dir.file("missing.zqx") +
                                             ": No such file or directory"}));
    // Something that is no file: the message says what it is.
    iso.sink.shown.clear();
    // A folder gets a reason in plain words in place of the system's error text.
    EXPECT_FALSE(LoadPath(iso.dir.path(), true, true, false));
    EXPECT_EQ(Messages(),
              (std::vector<std::string> {"Cannot open data file!\n" + iso.dir.path() +
                                         ": It is a folder, not a file."}));
}

TEST_F(ZqxLoaderTest, DamagedBlocksEndTheScanButKeepWhatCameBefore)
{
    // Expected outcome for one bad block: an empty message means that the block is taken or passed
    // over in silence, and laterBlocksRead tells whether the spike and the event behind it still
    // arrive.
    struct Case {
        const char* what;
        RawBlock bad;
        std::string message;  // "" = no message
        bool laterBlocksRead;
        const char* ownMarker = nullptr;  // the bad block's channel gets a marker of this name
    };
    const std::string skip = "\nSkipping the rest of the file!";
    // The good blocks before take 16 + 16 + 16 bytes; the bad one starts at 48.
    const std::vector<Case> cases = {
        {"spike channel 0",
         {.type = 1, .channel = 0},
         "Invalid channel number 0 at file position 64" + skip,
         false},
        {"spike channel 129",
         {.type = 1, .channel = 129},
         "Invalid channel number 129 at file position 64" + skip,
         false},
        {"unit 26",
         {.type = 1, .channel = 1, .unit = 26},
         "Invalid unit number 26 at file position 64" + skip,
         false},
        {"event channel 300",
         {.type = 4, .channel = 300},
         "Invalid event channel number 300 at file position 64" + skip,
         false},
        // Exports write event ids up to 299: they are markers like the others.
        {"event channel 260", {.type = 4, .channel = 260}, "", true, "Event260"},
        {"event channel 299", {.type = 4, .channel = 299}, "", true, "Event299"},
        {"analog channel 212",
         {.type = 5, .channel = 212, .waveforms = 1, .wordsPerWaveform = 1, .words = {5}},
         "Invalid analog channel number 212 at file position 66" + skip,
         false},
        {"negative word count",
         {.type = 1, .channel = 1, .waveforms = 3, .wordsPerWaveform = -2},
         "Invalid data at file position 64" + skip,
         false},
        {"negative waveforms",
         {.type = 1, .channel = 1, .waveforms = -1},
         "Invalid data at file position 64" + skip,
         false},
        {"data beyond the file",
         {.type = 1, .channel = 1, .waveforms = 1, .wordsPerWaveform = 500},
         "Invalid buffer size 500 at file position 64" + skip,
         false},
        {"more than 512 words",
         {.type = 1, .channel = 1, .waveforms = 2, .wordsPerWaveform = 257},
         "Invalid buffer size 514 at file position 64" + skip,
         false},
        {"block type 6", {.type = 6, .channel = 1}, "", true},
    };
    for (const Case& c : cases) {
        iso.sink.shown.clear();
        ZqxWriter w = SmallFile();
        w.AddSpike(1, 1, 10);
        w.AddEvent(3, 20);
        // A block without samples: it takes up its 16 bytes in the file and adds nothing to the
        // channel.
        w.AddContinuous(0, 30, {});
        w.AddBlock(c.bad);
        w.AddSpike(1, 1, 50);
        w.AddEvent(3, 60);
        // Load succeeds even if the scan stops early: what came before the bad block counts as
        // loaded.
        EXPECT_TRUE(Load(w)) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(iso.sink.shown.empty()) << c.what;
        } else {
            ASSERT_EQ(iso.sink.shown.size(), 1u) << c.what;
            EXPECT_EQ(iso.sink.shown[0].text, c.message + "\n" + path) << c.what;
        }
        EXPECT_EQ(doc.GetChannel(0)->m_timestamps.size(), c.laterBlocksRead ? 2u : 1u) << c.what;
        // The valid flags must keep one entry per spike, also when the scan ends early.
        EXPECT_EQ(doc.GetChannel(0)->m_valid.size(), doc.GetChannel(0)->m_timestamps.size()) << c.what;
        // Lever is there each time; the ids 260 and 299 add a marker of their own behind it.
        ASSERT_EQ(doc.GetMarkerCount(), c.ownMarker ? 2 : 1) << c.what;
        EXPECT_EQ(doc.GetMarker(0)->m_startTimes.size(), c.laterBlocksRead ? 2u : 1u) << c.what;
        if (c.ownMarker) {
            EXPECT_EQ(doc.GetMarker(1)->m_name, c.ownMarker) << c.what;
            EXPECT_EQ(doc.GetMarker(1)->m_startEventId, c.bad.channel) << c.what;
        }
        // An early end must close the progress display as well.
        EXPECT_EQ(progress.ended, static_cast<int>(progress.begun.size())) << c.what;
    }
}

// A file cut inside a block header keeps what came before, and the user learns that the rest
// is missing; a file that ends at a block boundary loads in silence.
TEST_F(ZqxLoaderTest, ATornFinalBlockHeaderEndsTheScanAndSaysSo)
{
    // 0 is the control case with a complete file; 15 is one byte less than a block header.
    for (size_t torn : {size_t {0}, size_t {1}, size_t {10}, size_t {15}}) {
        SCOPED_TRACE(torn);
        iso.sink.shown.clear();
        ZqxWriter w = SmallFile();
        w.AddEvent(3, 20);
        // Taken before the extra bytes are added: the old end of the file is where the torn block
        // starts, and the message names that position.
        const size_t at = w.Bytes().size();
        // The bytes are not zero, so that the tail is a torn header and not a stretch of zero
        // bytes, which has its own test.
        w.AppendRawBytes(std::string(torn, '\x05'));
        ASSERT_TRUE(Load(w));
        EXPECT_EQ(doc.GetMarker(0)->m_startTimes.size(), 1u);
        if (torn == 0) {
            EXPECT_TRUE(iso.sink.shown.empty());
            continue;
        }
        EXPECT_EQ(Messages(),
                  (std::vector<std::string> {
                      "The data file ends early, inside the data block at file position " +
                      std::to_string(at) + ".\nOnly the data before that block was read.\n" + path}));
    }
}

// Real data followed by a gigabyte of zero bytes (a sparse file: a crash after the file grew, or a
// copy gone wrong) is read up to the zeros, which are named as what they are: the file does not
// end early. Later reads stop there too. A tail of zero bytes too short for a block header is a
// file that does end early.
TEST_F(ZqxLoaderTest, ZeroBytesAfterTheDataEndTheScanWhereTheyStart)
{
    ZqxWriter w = SmallFile();
    w.AddSpike(1, 1, 100);
    w.AddEvent(3, 200);
    w.AddContinuous(0, 300, {7, 8, 9});
    const std::string bytes = w.Bytes();
    path = iso.dir.file("data.zqx");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
    // truncate to a larger size fills the file with zeros without writing them, so the gigabyte
    // takes next to no disk space. The extra 5 bytes make the tail no whole number of 16-byte
    // headers.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() + (size_t {1} << 30) + 5)), 0);
    // Loads the file in place; LoadBytes would write it again without the zeros.
    ASSERT_TRUE(LoadPath(path, true, true, false));
    EXPECT_EQ(Messages(), (std::vector<std::string> {"The data file holds zero bytes, not a data block, at "
                                                     "file position " +
                                                     std::to_string(bytes.size()) +
                                                     ".\nOnly the data before them was read.\n" + path}));
    // The limit is the start of the zeros, not the file length, and the whole read below depends
    // on it to stop there.
    EXPECT_EQ(loader->GetWalkLimit(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(doc.GetChannel(0)->m_timestamps, (std::vector<int64_t> {100}));
    ASSERT_EQ(doc.GetMarkerCount(), 1);
    EXPECT_EQ(doc.GetMarker(0)->m_startTimes, (std::vector<int64_t> {200}));
    EXPECT_EQ(loader->ReadAllAnalog(), 1);
    EXPECT_EQ(doc.GetAnalogVariable(0).samples, (std::vector<int16_t> {7, 8, 9}));
    EXPECT_EQ(progress.begun.front(), "Scanning data...");
    EXPECT_EQ(progress.ended, static_cast<int>(progress.begun.size()));

    iso.sink.shown.clear();
    // Ten zeros cannot fill a 16-byte header, so the message changes from zero bytes to an early
    // end.
    w.AppendRawBytes(std::string(10, '\0'));
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(Messages(), (std::vector<std::string> {"The data file ends early, inside the data block at file "
                                                     "position " +
                                                     std::to_string(bytes.size()) +
                                                     ".\nOnly the data before that block was read.\n" + path}));
}

// The scan's progress climbs with the file position to the end of the file.
TEST_F(ZqxLoaderTest, TheScanShowsItsProgressToTheEnd)
{
    ZqxWriter w = SmallFile();
    // 5000 event blocks of 16 bytes make 80000 bytes, enough for many separate progress steps.
    for (int i = 0; i < 5000; ++i)
        w.AddEvent(3, 100 + i);
    ASSERT_TRUE(Load(w));
    ASSERT_EQ(progress.begun.size(), 1u);
    EXPECT_EQ(progress.begun[0], "Scanning data...");
    ASSERT_GE(progress.percents.size(), 50u);
    // Percentages may repeat but must not fall, and the last one must be 100.
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    EXPECT_EQ(progress.percents.back(), 100);
    EXPECT_EQ(progress.ended, 1);
}

TEST_F(ZqxLoaderTest, LaterReadsStopWhereTheScanStopped)
{
    ZqxWriter w = SmallFile();
    w.AddContinuous(0, 10, {1, 2});
    // Spike channels start at 1, so channel 0 is invalid.
    w.AddSpike(0, 0, 20);  // ends the scan
    w.AddContinuous(0, 30, {3, 4});  // never counted, so never read
    ASSERT_TRUE(Load(w));
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    // Only the first two samples were counted. A whole read that went past the stop would find
    // four.
    EXPECT_EQ(doc.GetChannel(2)->m_sampleCount, 2);
    EXPECT_EQ(loader->ReadAllAnalog(), 1);
    EXPECT_EQ(doc.GetAnalogVariable(0).samples, (std::vector<int16_t> {1, 2}));
}

TEST_F(ZqxLoaderTest, SlowSamplesWithoutAHeaderArePassedOver)
{
    ZqxWriter w = SmallFile();  // header for slow channel 0 only
    w.AddContinuous(7, 10, {1, 2, 3});  // no header for channel 7
    w.AddContinuous(0, 20, {4, 5});
    w.AddContinuous(7, 30, {6});
    ASSERT_TRUE(Load(w));
    EXPECT_TRUE(iso.sink.shown.empty());
    EXPECT_EQ(doc.m_continuousChannels, 1);
    EXPECT_EQ(doc.m_loadedChannelCount, 3);
    EXPECT_EQ(doc.GetChannel(2)->m_sourceChannel, 0);
    // -1 means that no document channel belongs to this slow channel.
    EXPECT_EQ(loader->GetSlowChannelDocIndex(7), -1);
    EXPECT_EQ(loader->ReadAllAnalog(), 1);
    EXPECT_EQ(doc.GetAnalogVariable(7).filled, 0);  // counted in the header, but no header
    EXPECT_EQ(doc.GetAnalogVariable(0).samples, (std::vector<int16_t> {4, 5}));
}

TEST_F(ZqxLoaderTest, SpikeChannelsAboveTheHeaderCountDoNotShareASlowChannel)
{
    ZqxWriter w = SmallFile();  // two spike headers; slow channel 0 goes to document channel 2
    w.AddContinuous(0, 10, {1, 2});
    w.AddSpike(3, 1, 20);  // channel 3 would be document channel 2
    // A spike after the one for channel 3, which has no header, shows that the scan passes over
    // that spike without ending.
    w.AddSpike(2, 1, 30);
    ASSERT_TRUE(Load(w));
    EXPECT_TRUE(iso.sink.shown.empty());
    CChannel* slow = doc.GetChannel(2);
    // Indexes are shared: spike channel 3 would be index 2, which the slow channel already has.
    // The spike must leave neither a timestamp nor a unit count there.
    EXPECT_EQ(slow->m_kind, CK_CONTINUOUS);
    EXPECT_TRUE(slow->m_timestamps.empty());
    EXPECT_EQ(doc.UnitCount(3, 1), 0);
    EXPECT_EQ(doc.GetChannel(1)->m_timestamps, std::vector<int64_t> {30});
}

TEST_F(ZqxLoaderTest, ImportingMarkersLeavesTheProjectsChannelsAndElectrodeTypeAlone)
{
    // Set before the load to values other than the file's, so that any overwriting would show.
    doc.m_electrodeType = 4;
    doc.m_formatVersion = "104";
    ZqxWriter w = SmallFile();
    w.info.electrodeType = 2;
    w.AddSpike(1, 1, 10);
    w.AddEvent(3, 20);
    w.AddContinuous(0, 30, {1});
    // Events yes, data no, check yes: the combination for importing markers into an open project.
    ASSERT_TRUE(Load(w, true, false, true));
    EXPECT_TRUE(iso.sink.shown.empty());
    EXPECT_EQ(doc.m_electrodeType, 4);
    EXPECT_EQ(doc.m_formatVersion, "104");
    EXPECT_EQ(doc.m_loadedChannelCount, 0);
    // The slot is looked at directly because no channel was loaded.
    EXPECT_TRUE(doc.GetChannelSlot(0)->m_timestamps.empty());
    ASSERT_EQ(doc.GetMarkerCount(), 1);
    EXPECT_EQ(doc.GetMarker(0)->m_startTimes, std::vector<int64_t> {20});
}

TEST_F(ZqxLoaderTest, WithoutEventsNoMarkerReachesTheDocument)
{
    ZqxWriter w = SmallFile();
    w.AddEvent(3, 20);
    w.AddStrobedWord(30, 0x4000);
    // The file has a lever event and a strobed word; with events off neither becomes a marker,
    // while the two spike channels and their headers load as usual.
    ASSERT_TRUE(Load(w, false, true));
    EXPECT_EQ(doc.GetMarkerCount(), 0);
    EXPECT_EQ(doc.m_loadedChannelCount, 2);
}

TEST_F(ZqxLoaderTest, ImportRefusesAnotherTimestampFrequencyInTheCLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, since a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // The fraction matters: under the German locale a locale-bound format would print 1000,50 and
    // not 1000.50.
    doc.m_timestampFrequency = 1000.5;
    ZqxWriter w = SmallFile();
    EXPECT_FALSE(Load(w, true, false, true));
    // Restored before the first ASSERT, so a failure cannot leave the comma locale to later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(iso.sink.shown.size(), 1u);
    EXPECT_EQ(
        iso.sink.shown[0].text,
        "The import file's timestamp frequency (40000) is not compatible with that of the current project "
        "(1000.50).\nIt is not possible to import this file.");
    // The checks above have run by now. Without the locale they passed under the old one, so the
    // test is reported as skipped, not as proof about the comma.
    if (!comma)
        GTEST_SKIP() << "no comma-decimal locale installed";
}

TEST_F(ZqxLoaderTest, PeakVoltageAndResolutionByVersion)
{
    struct Case {
        int version;
        uint8_t spikeBits;
        int peak, bits;
    };
    // Version 102 leaves the document's 777 and 9 alone, version 103 with spike bits of 0 gives
    // 5000 and 12, and version 106 takes the slow-channel values 4500 and 14 from the header.
    for (const Case& c : {Case {102, 16, 777, 9}, Case {103, 0, 5000, 12}, Case {106, 16, 4500, 14}}) {
        // Set again in each round, because the case before may have replaced them.
        doc.m_peakVoltage = 777;
        doc.m_adResolution = 9;
        ZqxWriter w = SmallFile();
        w.info.version = c.version;
        w.info.spikeBits = c.spikeBits;
        w.info.slowBits = 14;
        w.info.slowPeakV = 4500;
        ASSERT_TRUE(Load(w)) << c.version;
        EXPECT_EQ(doc.m_peakVoltage, c.peak) << c.version;
        EXPECT_EQ(doc.m_adResolution, c.bits) << c.version;
    }
}

TEST_F(ZqxLoaderTest, AGarbageSampleCountDoesNotDriveTheAllocation)
{
    ZqxWriter w = SmallFile();
    w.AddContinuous(0, 10, {1, 2, 3});
    // Claims 2147483647 samples, about 4 GiB at 2 bytes each, where the file holds three.
    w.PatchInt32(5456 + 4 * 300, INT32_MAX);
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(loader->ReadAllAnalog(), 1);
    const AnalogVariable& v = doc.GetAnalogVariable(0);
    EXPECT_EQ(v.samples, (std::vector<int16_t> {1, 2, 3}));
    // The size alone would not show a huge reservation, so the capacity is checked too.
    EXPECT_LT(v.samples.capacity(), 1000u);
}

TEST_F(ZqxLoaderTest, TheDocumentCreatesThisLoaderForZqxFiles)
{
    // Without this registration the document has no way to create the loader by file name. The
    // extension in capitals must match too, and the file need not exist.
    RegisterZqxLoader();
    auto created = doc.CreateLoader("/data/rat.ZQX");
    EXPECT_NE(dynamic_cast<CLoaderZQX*>(created.get()), nullptr);
}

TEST_F(ZqxLoaderTest, CorruptedAndTruncatedFilesNeverCrashOrHang)
{
    ZqxWriter w = SmallFile();
    w.AddSlowChannel({.name = "AD02", .channel = 2, .samplingFrequency = 1000});
    for (int i = 0; i < 40; ++i) {
        w.AddSpike(1 + i % 2, i % 3, 100 * i, {1, 2, 3, 4});
        w.AddEvent(3, 100 * i + 5);
        w.AddStrobedWords(100 * i + 7,
                          {zqxfixture::TrackingWord(0x5400, i + 1), zqxfixture::TrackingWord(0x5800, i + 2)});
        w.AddContinuous(i % 2 == 0 ? 0 : 2, 100 * i, {static_cast<int16_t>(i), 7, 8});
    }
    const std::string good = w.Bytes();
    const size_t dataStart = w.DataStart();
    // A fixed seed gives the same 150 files in each run, so the round number in a failure is
    // enough to repeat it.
    platform::Rand15 rng(2024);
    // Joins two 15-bit draws into one number below 2^30 and reduces it to 0 up to n - 1.
    auto below = [&](size_t n) { return static_cast<size_t>((uint64_t(rng.Next()) << 15 | rng.Next()) % n); };
    for (int round = 0; round < 150; ++round) {
        std::string bad = good;
        if (round % 3 == 0) {
            // The new size is below the old one, so at least one byte goes; it can also be 0.
            bad.resize(below(bad.size()));  // cut anywhere
        } else {
            // Flip bytes: mostly in the data blocks, sometimes in the headers' counts.
            for (int k = 0; k < 1 + round % 7; ++k) {
                // Offsets 140 to 151 hold the three channel header counts.
                const size_t at =
                    round % 5 == 0 ? 140 + below(12) : dataStart + below(bad.size() - dataStart);
                bad[at] = static_cast<char>(rng.Next());
            }
        }
        iso.sink.shown.clear();
        doc.DeleteAllMarkers();
        // Only an accepted file is read further. These reads walk the damaged blocks a second
        // time, starting from what the scan recorded.
        if (LoadBytes(bad)) {
            for (int ch = 0; ch < doc.GetChannelCount(); ++ch)
                loader->ReadAnalogWindow(ch, -1, 0);
            loader->ReadAllAnalog();
        }
        // One damaged file may give one message at most, however many bytes are wrong in it.
        EXPECT_LE(iso.sink.shown.size(), 1u) << round;
        EXPECT_EQ(progress.ended, static_cast<int>(progress.begun.size())) << round;
    }
}

TEST_F(ZqxLoaderTest, SlowChannelsThatCannotBeHeldArePassedOver)
{
    // 1024 spike headers leave no document channel for a continuous one.
    ZqxWriter full;
    // 1024 is the highest spike header count accepted, and it uses up the document indexes 0 to
    // 1023.
    for (int c = 1; c <= 1024; ++c)
        full.AddSpikeChannel({.name = "s", .channel = c});
    full.AddSlowChannel({.name = "AD00", .channel = 0, .samplingFrequency = 1000});
    full.AddContinuous(0, 10, {1, 2});
    full.AddSpike(1, 0, 20);
    ASSERT_TRUE(Load(full));
    EXPECT_TRUE(iso.sink.shown.empty());
    EXPECT_EQ(doc.m_loadedChannelCount, 1024);
    EXPECT_EQ(doc.m_continuousChannels, 0);
    // The last index must still be a spike channel, not one taken over by AD00.
    EXPECT_EQ(doc.GetChannel(1023)->m_kind, CK_SPIKES);
    EXPECT_EQ(doc.GetChannel(0)->m_timestamps.size(), 1u);

    // A sampling rate above the timestamp frequency gives no whole tick per sample.
    ZqxWriter fast = SmallFile();
    // 40000 ticks / 50000 samples is 0.8 ticks per sample, less than one whole tick.
    fast.AddSlowChannel({.name = "AD09", .channel = 9, .samplingFrequency = 50000});
    fast.AddContinuous(9, 10, {1, 2});
    fast.AddContinuous(0, 10, {3});
    ASSERT_TRUE(Load(fast));
    EXPECT_EQ(doc.m_continuousChannels, 1);
    // AD01, in the same file, still gets the index behind the two spike channels.
    EXPECT_EQ(doc.GetChannel(2)->m_sourceChannel, 0);
    EXPECT_EQ(loader->GetSlowChannelDocIndex(9), -1);
}

TEST_F(ZqxLoaderTest, ContinuousSamplesReachTheChannelThroughTheDocumentsLoader)
{
    // Here the document picks and keeps its own loader, and samples are fetched through the
    // channel, unlike the tests that call the fixture's loader.
    RegisterZqxLoader();
    app.m_chanBufMB = 100.0 / 1048576.0;  // a cache of 100 samples: reads come in blocks of 100
    ZqxWriter w = SmallFile();
    std::vector<int16_t> samples(1000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(3 * i);
    w.AddContinuousFragment(0, 0, samples, 40, 300);
    w.AddStrobedWords(100, {zqxfixture::TrackingWord(0x4000, 5), zqxfixture::TrackingWord(0x4400, 6)});
    ASSERT_TRUE(w.Write(iso.dir.file("rec.zqx")));

    CVidarraDoc* open = app.OnFileNew();
    ASSERT_NE(open, nullptr);
    open->m_neuralPath = iso.dir.file("rec.zqx");  // later reads reopen the project's data file
    ASSERT_TRUE(open->LoadNeuralData(open->m_neuralPath, true, true));
    EXPECT_EQ(open->m_dataKind, DK_ZQX);
    CChannel* ch = open->GetChannel(2);
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(ch->m_cacheCapacity, 100);
    EXPECT_EQ(ch->GetSample(0), 0);
    EXPECT_EQ(ch->GetSample(250), 750);  // block 200..300, across a file block boundary
    // Windows start at multiples of the cache size: sample 250 loads 200 up to, but not including,
    // 300.
    EXPECT_EQ(ch->m_windowFirst, 200);
    EXPECT_EQ(ch->m_windowEnd, 300);
    EXPECT_EQ(ch->GetSample(999), 2997);
    // At 40 ticks per sample, tick 12040 is sample 301, and 3 * 301 = 903.
    EXPECT_EQ(ch->GetSampleAtTime(40 * 301), 903);
    // The last sample has index 999; an index past it reads as 0.
    EXPECT_EQ(ch->GetSample(1000), 0);
    ASSERT_NE(open->FindMarkerByEventId(257), nullptr);
    EXPECT_EQ(open->FindMarkerByEventId(257)->GetType(), MT_SCALAR);
    EXPECT_TRUE(iso.sink.shown.empty());
}

TEST_F(ZqxLoaderTest, HeaderSpikeCountsOnlySizeTheSpikeArrays)
{
    // The count -7 means leave the header as written. The header count serves as a hint for the
    // reservation, and the spikes found in the blocks decide the result.
    struct Case {
        const char* what;
        int32_t count;  // patched spike count of channel 1, unit 0
    };
    // 3030 blocks: an overstated count up to that is reserved, then given back.
    for (const Case& c : {Case {"as written", -7}, Case {"understated", 1}, Case {"overstated", 3000},
                          Case {"beyond the file", INT32_MAX}}) {
        ZqxWriter w = SmallFile();
        // Even spikes go to unit 0 and odd ones to unit 7, so entry 1 must be 7 if the order is
        // kept.
        for (int i = 0; i < 30; ++i)
            w.AddSpike(1, i % 2 == 0 ? 0 : 7, 10 * i);
        for (int i = 0; i < 3000; ++i)
            w.AddEvent(3, 1000 + i);
        // Byte 276: five 4-byte entries per channel, so entry 5 is channel 1, unit 0.
        if (c.count != -7)
            w.PatchInt32(256 + 4 * 5, c.count);
        ASSERT_TRUE(Load(w)) << c.what;
        const CChannel* ch = doc.GetChannel(0);
        EXPECT_EQ(ch->m_timestamps.size(), 30u) << c.what;
        EXPECT_EQ(ch->m_units[1], 7) << c.what;
        // Holds also for the claim of 3000, which is below the 3030 blocks and so gets reserved at
        // first.
        EXPECT_LT(ch->m_timestamps.capacity(), 2000u) << c.what;
    }
}

// A header's last timestamp no block comes near is damage: the data end is the last block's time.
// A header end a little past the last block (the recording went on quietly) stays.
TEST_F(ZqxLoaderTest, AHeaderDataEndFarBeyondTheBlocksGivesWayToTheLastBlock)
{
    const int64_t last = 400000;  // 10 s at 40 kHz
    // 144,000,000 ticks. A header end up to exactly this far behind the last block is kept, and
    // one tick more is dropped: 144,400,000 stays, 144,400,001 gives 400000.
    const int64_t hour = 3600LL * 40000;
    const struct {
        double headerEnd;
        int64_t dataEnd;
    } cases[] = {
        {8e18, last},
        {static_cast<double>(int64_t {1} << 40), last},
        {static_cast<double>(last + hour), last + hour},
        {static_cast<double>(last + hour + 1), last},
        {1000.0, last},
        {0.0, last},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headerEnd);
        ZqxWriter w = SmallFile();
        // Ends before the last block, such as 1000 or 0, give way to the block's time as well.
        w.info.lastTimestamp = c.headerEnd;
        w.AddSpike(1, 0, 100);
        w.AddEvent(3, last);
        ASSERT_TRUE(Load(w));
        EXPECT_EQ(doc.GetDataEnd(), c.dataEnd);
    }
}
