// The wave player: header checks and loading, and playing through a fake sound device on the
// box's own thread.
#include "markup/model/WaveBox.h"
#include "FakeSoundDevice.h"
#include "markup/model/SoundList.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fixture members outlive the locals of a test body, so a box made in a test is destroyed, and its
// thread is finished, before the device and the directory go. No test hands the device to the box;
// having it in the fixture is enough.
class WaveBoxTest : public ::testing::Test {
protected:
    std::string Wave(const std::string& name, uint8_t fill, uint32_t bytes = 100)
    {
        return WriteTestWave(dir.path() + name, fill, bytes);
    }
    testsupport::TempDir dir;
    FakeSoundDevice device;
};

TEST(WaveHeaderTest, RefusesBadHeadersAndSizesAboveTheCap)
{
    struct Case {
        const char* what;
        // Where the bytes overwrite the valid header built in the loop; an empty list leaves it
        // unchanged.
        size_t offset;
        std::vector<uint8_t> bytes;
        bool ok;
        // Compared only when ok is true, so refused cases just carry 0.
        uint64_t size;
    };
    const Case cases[] = {
        {"plain data chunk", 0, {}, true, 1000},
        {"no RIFF", 0, {'R', 'I', 'F', 'X'}, false, 0},
        {"no WAVEfmt", 8, {'W', 'A', 'V', 'X'}, false, 0},
        {"format chunk of 18", 16, {18, 0, 0, 0}, false, 0},
        {"not PCM", 20, {3, 0}, false, 0},
        // Another chunk: the RIFF size + 16, worked out in 64 bits.
        {"list chunk", 36, {'L', 'I', 'S', 'T'}, true, 1036 + 16},
        {"RIFF size that wraps in 32 bits", 0, {}, false, 0},
        {"data size of 4 GiB", 40, {0xFF, 0xFF, 0xFF, 0xFF}, false, 0},
        {"data size at the cap", 40, {0, 0, 0, 4}, true, 64ull * 1024 * 1024},
        {"data size above the cap", 40, {1, 0, 0, 4}, false, 0},
    };
    for (const Case& c : cases) {
        // A valid header, little-endian: RIFF size 0x040C = 1036, a 16-byte PCM format chunk, one
        // channel, 0x1F40 = 8000 samples per second, 16 bits, data size 0x03E8 = 1000. It is
        // rebuilt for each case, so no patch leaks into the next.
        uint8_t h[44] = {'R', 'I', 'F', 'F', 0x0C, 0x04, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                         ' ', 16,  0,   0,   0,    1,    0,   1,   0,   0x40, 0x1F, 0,    0,   0x80, 0x3E,
                         0,   0,   2,   0,   16,   0,    'd', 'a', 't', 'a',  0xE8, 0x03, 0,   0};
        std::memcpy(h + c.offset, c.bytes.data(), c.bytes.size());
        // This case needs two fields changed, which one offset cannot express. It is picked by its
        // text, so renaming the case drops the patch. 0xFFFFFFFF + 16 would be 15 in 32 bits and
        // pass as a tiny size; in 64 bits it is far above the cap.
        if (std::string(c.what) == "RIFF size that wraps in 32 bits") {
            std::memcpy(h + 36, "LIST", 4);
            h[4] = h[5] = h[6] = h[7] = 0xFF;
        }
        WaveHeaderInfo info;
        EXPECT_EQ(ParseWaveHeader(h, info), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(info.dataSize, c.size) << c.what;
            EXPECT_EQ(info.format.bitsPerSample, 16) << c.what;
            EXPECT_EQ(info.format.samplesPerSec, 8000u) << c.what;
        }
    }
}

TEST_F(WaveBoxTest, LoadsUpToTenSoundsAndRefusesBadOnes)
{
    CWaveBox box;
    EXPECT_EQ(box.LoadWave(dir.path() + "missing.wav"), -1);
    std::ofstream(dir.path() + "short.wav") << "RIFF";
    EXPECT_EQ(box.LoadWave(dir.path() + "short.wav"), -1);
    // A failed load takes no slot, so the first good file below still gets 1.
    EXPECT_EQ(box.GetCount(), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(box.LoadWave(Wave("s" + std::to_string(i) + ".wav", static_cast<uint8_t>(i + 1))), i + 1);
    // The file itself is good; only the limit of ten refuses it.
    EXPECT_EQ(box.LoadWave(Wave("eleventh.wav", 11)), -1);
    EXPECT_EQ(box.GetCount(), 10);
    // Indices outside the loaded sounds, negative ones too, play nothing.
    EXPECT_EQ(box.Play(-1), -1);
    EXPECT_EQ(box.Play(10), -1);
    EXPECT_EQ(CWaveBox().Play(0), -1) << "an empty box";
}

TEST_F(WaveBoxTest, PlaysItsSoundsOnItsThreadAndPadsShortFilesWithSilence)
{
    CWaveBox box;
    ASSERT_EQ(box.LoadWave(Wave("a.wav", 0x11, 64)), 1);
    // Claims 200 bytes, holds 64: the rest plays as silence.
    ASSERT_EQ(box.LoadWave(WriteTestWave(dir.path() + "b.wav", 0x22, 64, 200)), 2);
    // Another chunk after the format chunk: everything after the header plays.
    ASSERT_EQ(box.LoadWave(WriteTestWave(dir.path() + "c.wav", 0x33, 40, 999, "LIST", 36 + 40 - 16)), 3);
    EXPECT_EQ(box.Play(0), 1);
    EXPECT_EQ(box.Play(1), 1);
    EXPECT_EQ(box.Play(2), 1);
    // Playing happens on the box's thread, so the streams must be waited for before they are read.
    ASSERT_TRUE(device.WaitForStreams(3, true));
    const auto played = device.Snapshot();
    // Stops the test here if a stream is missing, since the lines below index all three. They come
    // in the order of the Play calls.
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].bytes, std::vector<uint8_t>(64, 0x11));
    std::vector<uint8_t> padded(64, 0x22);
    padded.resize(200, 0);
    EXPECT_EQ(played[1].bytes, padded);
    // The RIFF size + 16 (76) bytes: the 40 after the header, then silence.
    std::vector<uint8_t> rest(40, 0x33);
    // 40 + 36 = 76 bytes; the claimed data size of 999 plays no part, as the chunk is not "data".
    rest.resize(76, 0);
    EXPECT_EQ(played[2].bytes, rest);
    EXPECT_EQ(played[0].format.bitsPerSample, 16);
}

TEST_F(WaveBoxTest, TheSameSoundPlaysAgainOnAnotherChannelOnceTakenUp)
{
    CWaveBox box;
    ASSERT_EQ(box.LoadWave(Wave("a.wav", 0x41, 8000)), 1);
    box.Play(0);
    // Makes sure the first request has become a stream before the second is made, so the two
    // cannot meet while one is still pending.
    ASSERT_TRUE(device.WaitForStreams(1));
    box.Play(0);
    ASSERT_TRUE(device.WaitForStreams(2));
    EXPECT_EQ(device.FirstBytes(), (std::vector<uint8_t> {0x41, 0x41}));
}

TEST_F(WaveBoxTest, DestroyingSilencesAndWaitsForTheThread)
{
    device.refuse = true;  // requests wait: the sound is still pending when the box goes
    auto box = std::make_unique<CWaveBox>();
    ASSERT_EQ(box->LoadWave(Wave("a.wav", 1)), 1);
    box->Play(0);
    QThread::msleep(30);
    // Must return although the request was never served. The snapshot is taken only afterwards,
    // when the thread can no longer open a stream.
    box.reset();
    EXPECT_TRUE(device.Snapshot().empty());
    // A box that never played goes at once.
    CWaveBox idle;
}

TEST(SoundListTest, BuiltInSoundsComeFromTheSoundsFolderAndEditsKeepTheOrder)
{
    CSoundList list;
    list.LoadDefaults("/s/");
    ASSERT_EQ(list.GetCount(), 4);
    const char* names[] = {"Click", "Ding", "Zap", "D'oh!"};
    const char* files[] = {"/s/neuralclick.wav", "/s/ding.wav", "/s/zap.wav", "/s/doh.wav"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.GetName(i), names[i]);
        EXPECT_EQ(list.GetFileName(i), files[i]);
    }
    EXPECT_EQ(list.Add("Mine", "/m.wav"), 5);
    // Removes "Ding" and moves the later sounds down one: Click, Zap, D'oh!, Mine. Index 3 is then
    // the added sound.
    list.Remove(1);
    list.SetName(0, "Tick");
    list.SetFileName(3, "/n.wav");
    EXPECT_EQ(list.GetName(0), "Tick");
    EXPECT_EQ(list.GetName(1), "Zap");
    EXPECT_EQ(list.GetFileName(3), "/n.wav");
    EXPECT_EQ(list.GetName(4), "") << "outside the list";
    // An index outside the list is ignored, so the count stays 4.
    list.Remove(-1);
    EXPECT_EQ(list.GetCount(), 4);
}

TEST(SoundListTest, TheBuildWritesTheFourBuiltInSoundsAsLoadableWaves)
{
    const char* bin = std::getenv("VIDARRA_BINARY_DIR");
    // Needs the variable set and the sounds already built; stopping here keeps a null pointer out
    // of the std::string below.
    ASSERT_NE(bin, nullptr);
    CWaveBox box;
    for (const BuiltInSound& s : kBuiltInSounds)
        EXPECT_GT(box.LoadWave(std::string(bin) + "/bin/Sounds/" + s.file), 0) << s.file;
}

}  // namespace
