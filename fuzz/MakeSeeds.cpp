// fuzz-seeds <folder>: writes the seed corpus of every fuzz target into <folder>/seeds/<target>/,
// made by the project's own writers: the AVI fixture writer, the ZQX fixture writer, the
// sample recording, the project and settings writers and the key store. Crafted damaged files
// that once reached a fault go to <folder>/crafted/<target>/, replayed like kept regressions.
#include "capture/model/CaptureConfig.h"
#include "capture/model/SettingsFile.h"
#include "framework/base/GuiSettings.h"
#include "fuzz/BackgroundFile.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupRoad.h"
#include "fuzz/ReadBackMeant.h"
#include "markup/model/LoaderNEX.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"
#include "platform/Registry.h"
#include "platform/tracker/SyntheticCamera.h"
#include "platform/tracker/TrackerFilter.h"
#include "tools/makesample/SampleRecording.h"
#include "tools/testsupport/NexFixture.h"
#include "tools/zqxfixture/ZqxWriter.h"
#include "video/writer/AviFixtureWriter.h"
#include <utility>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Cleared by Check at the first failure and never set again; main turns it into the exit code. One
// seed that fails is reported and the remaining ones are still written.
bool g_ok = true;

void Check(bool ok, const std::string& what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz-seeds: cannot write %s\n", what.c_str());
        g_ok = false;
    }
}

void Copy(const std::string& from, const std::string& to)
{
    std::error_code ec;
    // Overwriting lets the tool run again into the same folder. With the error code passed in, a
    // failed copy is reported through Check instead of thrown.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    Check(!ec, to);
}

void AviSeeds(const std::string& dir)
{
    using avifixture::IndexKind;
    avifixture::Options o;
    o.width = 16;
    o.height = 16;
    o.frameCount = 3;
    o.quality = 50;
    Check(avifixture::WriteAviFixture(dir + "idx1.avi", o), "idx1.avi");
    // The options carry over from the first file: the 16 by 16 size and the quality of 50 stay,
    // and only the fields set here change.
    o.index = IndexKind::OpenDml;
    o.frameCount = 4;
    o.framesPerSegment = 2;
    o.oddFrameChunks = true;
    o.subsampling = avifixture::Subsampling::S422;
    Check(avifixture::WriteAviFixture(dir + "opendml.avi", o), "opendml.avi");
    // Back to the defaults, so that the OpenDML index, the odd frame chunks and the 4:2:2
    // subsampling do not leak into the plain file.
    o = {};
    o.width = 8;
    o.height = 8;
    o.frameCount = 2;
    o.timestamps = false;
    o.stripHuffmanTables = false;
    o.strhSize = 64;
    Check(avifixture::WriteAviFixture(dir + "plain.avi", o), "plain.avi");
}

void ZqxSeeds(const std::string& dir)
{
    zqxfixture::ZqxWriter w;
    w.AddSpikeChannel({.name = "sig001", .channel = 1, .units = 2});
    w.AddEventChannel({.name = "Lever", .channel = 3});
    w.AddEventChannel({.name = "Frame", .channel = 244});
    w.AddEventChannel({.name = "Strobed", .channel = 257});
    w.AddSlowChannel({.name = "AD01", .channel = 0, .samplingFrequency = 1000});
    std::vector<int16_t> wave(32);
    // A rising ramp from -40 to 53, so the wave holds samples of both signs.
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<int16_t>(i * 3 - 40);
    std::vector<int16_t> samples(100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 7);
    // Spikes fall at 100, 140, 180 and 220 with 0, 1, 2 and 0 as second argument, each followed 20
    // ticks later by a Lever event. Frame events fall at 1000, 2333, 3666 and 4999, and each has
    // its pair of tracking words 10 ticks after it.
    for (int i = 0; i < 4; ++i) {
        w.AddSpike(1, i % 3, 100 + 40 * i, wave);
        w.AddEvent(3, 120 + 40 * i);
        w.AddEvent(244, 1000 + 1333 * i);
        w.AddStrobedWords(
            1010 + 1333 * i,
            {zqxfixture::TrackingWord(0x5400, 100 + i), zqxfixture::TrackingWord(0x5800, 200 + i)});
    }
    w.AddContinuousFragment(0, 600, samples, 40, 64);
    Check(w.Write(dir + "channels.zqx"), "channels.zqx");

    // A second file with the Strobed channel alone: no spikes, no frames and no slow channel, just
    // one group of three words at tick 400.
    zqxfixture::ZqxWriter events;
    events.AddEventChannel({.name = "Strobed", .channel = 257});
    events.AddStrobedWords(400,
                           {zqxfixture::TrackingWord(0x4000, 10), zqxfixture::TrackingWord(0x4400, 20),
                            zqxfixture::TrackingWord(0x6000, 30, true)});
    Check(events.Write(dir + "strobes.zqx"), "strobes.zqx");
}

// A project with a marker of every kind and no data files.
void ProjectSeed(const std::string& path)
{
    // Called for its effect alone, before the document is made; the road it returns is not used
    // here.
    fuzzsupport::TheMarkupRoad();
    CVidarraDoc doc;
    auto frames = std::make_unique<CMarker>("Frame Marker", MT_FRAME);
    frames->m_startEventId = CVidarraDoc::FrameEventId;
    // The same four times that ZqxSeeds gives its Frame events, 1333 ticks apart.
    frames->m_startTimes = {1000, 2333, 3666, 4999};
    // The document takes the marker over and the local pointer is null afterwards, so each marker
    // must be filled in completely before it is appended.
    doc.AppendMarker(std::move(frames));
    auto time = std::make_unique<CMarker>("Lever", MT_TIME);
    time->m_startTimes = {1500, 4000};
    time->m_comment = "pressed";
    time->m_key = 'L';
    doc.AppendMarker(std::move(time));
    auto interval = std::make_unique<CMarker>("Grooming", MT_INTERVAL);
    interval->InsertInterval(1200, 2600);
    doc.AppendMarker(std::move(interval));
    auto scalar = std::make_unique<CMarker>("Speed", MT_SCALAR);
    scalar->InsertScalar(2000, 17);
    doc.AppendMarker(std::move(scalar));
    auto coords = std::make_unique<CMarker>("Nose", MT_COORDINATES);
    coords->InsertCoordinates(2100, 120, 80);
    doc.AppendMarker(std::move(coords));
    auto level = std::make_unique<CMarker>("Level", MT_LEVEL_INTERVAL);
    // The level marker, like the zone marker below, gets only its definition; no occurrence is
    // inserted for either.
    level->SetLevel1(5);
    doc.AppendMarker(std::move(level));
    auto zone = std::make_unique<CMarker>("Zone", MT_ZONE_INTERVAL);
    zone->m_levelDefinition = {{10, 10}, {50, 10}, {50, 40}};
    doc.AppendMarker(std::move(zone));
    doc.SetComment("fuzz seed");
    Check(doc.DoSave(path), path);
    doc.Close();
}

// Fills a settings tree through the same exchange calls the program's own objects offer, then
// saves it as XML. Each object must have its values before its DoPropExchange call, as that call
// is what carries them into the tree.
void SettingsSeeds(const std::string& dir)
{
    CZentSettingsNode root("Settings", false);
    CZentGUIOptions options;
    options.m_nTheme = 3;
    options.m_bTextBelowIcons = true;
    options.m_strTools = "Notepad|gedit|%f";
    options.DoPropExchange(root.GetSection("ZentGUI"));
    FrameWindowPlacement placement;
    placement.showCmd = 3;
    placement.ptMaxPosition_x = -1;
    placement.ptMaxPosition_y = -1;
    placement.filled = true;
    placement.rcNormalPosition_x2 = 800;
    placement.rcNormalPosition_y2 = 600;
    placement.DoPropExchange(root.GetSection("WindowPlacement"));
    root.GetSection("CommandBars").SetString("Shortcuts", "32771=Ctrl+O\n32772=Ctrl+Shift+S\n");
    root.GetSection("DockingPane").SetString("Panes", "1:2,2:5,3:7");
    CZentSettingsNode& pane = root.GetSection(MakePaneNodeName("Video 1", 2, 1));
    // Each of the three pane values differs from the default passed beside it, 150 against 100 for
    // the zoom. The title holds an ampersand and angle brackets, which XML text cannot carry
    // unescaped.
    int zoom = 150;
    bool grid = true;
    std::string title = "Arena & <top>";
    pane.ExchangeInt("Zoom", zoom, 100);
    pane.ExchangeBool("Grid", grid, false);
    pane.ExchangeString("Title", title, "");
    std::string error;
    Check(root.SaveFile(dir + "settings.xml", &error), "settings.xml " + error);

    // A tree of one section with one value, as a short input beside the full file.
    CZentSettingsNode small("Settings", false);
    small.GetSection("ZentGUI").SetString("Theme", "1");
    Check(small.SaveFile(dir + "small.xml", &error), "small.xml " + error);
}

void KeyStoreSeed(const std::string& dir)
{
    using platform::Registry;
    using platform::RegRoot;
    const std::string root = fuzzsupport::ProcessFolder() + "seed-registry/";
    // Points the store at a folder inside the process's own, so that the seed key is not written
    // among the user's settings. The folder goes at exit, which is why the values file is copied
    // out below.
    Registry::SetRootFolderForTests(root);
    const char* key = "Software\\Zentor Inc\\Seed";
    bool ok = Registry::SetString(RegRoot::HKCU, key, "", "default value");
    // Each write stands before "&& ok", so it is made even when an earlier one failed; the other
    // way round, the first failure would skip the rest. The values hold characters a text format
    // has to watch: a backslash, a line break, a tab, an equals sign and a percent sign.
    ok = Registry::SetString(RegRoot::HKCU, key, "Recent File", "/home/lab/a b\\c.vkj") && ok;
    ok = Registry::SetString(RegRoot::HKCU, key, "Multi", "line one\nline two\t=%") && ok;
    // The largest 32-bit number, with the smallest one on the next line.
    ok = Registry::SetDword(RegRoot::HKCU, key, "Speed", 0xFFFFFFFFu) && ok;
    ok = Registry::SetDword(RegRoot::HKCU, key, "Zero", 0) && ok;
    // Bytes that are no text: a zero, 0xFE and 0xFF, and a line break as the last byte.
    ok = Registry::SetBinary(RegRoot::HKCU, key, "Placement", {0, 1, 2, 0xFE, 0xFF, '\n'}) && ok;
    ok = Registry::SetBinary(RegRoot::HKCU, key, "Empty", {}) && ok;
    Check(ok, "key store values");
    // The backslashes of the key are folders on disk. Only the values file is taken, because the
    // key store targets write their input over that very file.
    Copy(root + "HKCU/Software/Zentor Inc/Seed/%values", dir + "values");
}

// Replaces the 8 little-endian bytes of `from` in the file by those of `to`, once.
void ReplaceTime(const std::string& path, int64_t from, int64_t to)
{
    std::string bytes = fuzzsupport::ReadBytes(path);
    char a[8], b[8];
    for (int i = 0; i < 8; ++i) {
        // Lowest byte first: 0xFEDCBA9876 becomes 76 98 BA DC FE 00 00 00. The cast to unsigned
        // comes before the shift, so a negative time gives its two's complement bytes.
        a[i] = static_cast<char>(static_cast<uint64_t>(from) >> (8 * i));
        b[i] = static_cast<char>(static_cast<uint64_t>(to) >> (8 * i));
    }
    const size_t at = bytes.find(std::string(a, 8));
    // The time must occur exactly once, or the run is marked as failed: none means the writer
    // stored it in another form, two would leave it unclear which one is meant. The length of 8 is
    // needed since the pattern can contain zero bytes, which would end a plain C string.
    Check(at != std::string::npos && bytes.find(std::string(a, 8), at + 1) == std::string::npos,
          path + " (time to replace)");
    if (at == std::string::npos)
        return;
    bytes.replace(at, 8, b, 8);
    Check(fuzzsupport::WriteBytes(path, bytes), path);
}

// A project whose Frame marker's last time is the largest 64-bit time and one of whose interval
// ends is the most negative: once it overflowed the data end after the last frame.
void LargestTimeProject(const std::string& path)
{
    fuzzsupport::TheMarkupRoad();
    const int64_t frameMark = 0xFEDCBA9876;  // stand-ins the writer accepts, replaced after
    // Differs from frameMark in its lowest byte, so that each search in ReplaceTime finds its own
    // time and not the other.
    const int64_t endMark = 0xFEDCBA9870;
    CVidarraDoc doc;
    auto frames = std::make_unique<CMarker>("Frame Marker", MT_FRAME);
    frames->m_startEventId = CVidarraDoc::FrameEventId;
    frames->m_startTimes = {0, 1000, frameMark};
    doc.AppendMarker(std::move(frames));
    auto trial = std::make_unique<CMarker>("Trial", MT_INTERVAL);
    trial->InsertInterval(10, 20);
    trial->InsertInterval(30, endMark);
    doc.AppendMarker(std::move(trial));
    Check(doc.DoSave(path), path);
    doc.Close();
    // Done on the saved file, after the document is closed. The last frame time becomes 2^63 - 1,
    // and the interval that starts at 30 now ends at -2^63, a pair out of order that is never
    // handed to InsertInterval.
    ReplaceTime(path, frameMark, std::numeric_limits<int64_t>::max());
    ReplaceTime(path, endMark, std::numeric_limits<int64_t>::min());
}

// A ZQX file whose header gives 8e18 ticks as its last timestamp: once taken as the data end,
// up to which the fake-data commands walked.
void FarHeaderEndZqx(const std::string& path)
{
    zqxfixture::ZqxWriter w;
    // Still below 2^63, about 9.22e18, so the value fits a signed 64-bit time. The last event
    // written below is at 400000, far before it.
    w.info.lastTimestamp = 8e18;
    w.AddEventChannel({.name = "Lever", .channel = 3});
    w.AddEventChannel({.name = "Strobed", .channel = 257});
    w.AddEvent(3, 4000);
    w.AddStrobedWords(8000, {zqxfixture::TrackingWord(0x5400, 100), zqxfixture::TrackingWord(0x5800, 200)});
    w.AddEvent(3, 400000);
    Check(w.Write(path), path);
}

// Old installations for the settings restorer: configuration, a zero byte, settings file.
void RestorerSeeds(const std::string& dir)
{
    std::string config = "Version=1\r\n";
    for (int i = 2; i <= 17; ++i)
        config += i == 11 ? std::string("Settings File=\r\n")
                          : "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    // The zero byte is appended as a character of its own; inside a plain literal it would end the
    // text, and the second part would be lost.
    Check(fuzzsupport::WriteBytes(dir + "empty-line-11", config + '\0' + "Version=5\r\nA=1\r\n"),
          "restorer seed");
    Check(fuzzsupport::WriteBytes(dir + "version-4", config + '\0' + "Version=4\n"), "restorer seed");
    Check(fuzzsupport::WriteBytes(
              dir + "named", std::string("Version=1\n\n\n\n\n\n\n\n\n\nSettings File=/x/Settings.txt\n")),
          "restorer seed");
}

// The background a filter captures from the frame, saved as the filter saves it.
void SaveCapturedBackground(platform::RgbFrame& frame, const std::string& path)
{
    platform::TrackerFilter filter;
    // The order matters: the capture is asked for once processing has started, and the frame
    // handed over next supplies the picture. Saving before ProcessFrame would come before the
    // filter has seen any frame.
    filter.StartProcessing();
    filter.CaptureBackground();
    filter.ProcessFrame(frame, 0);
    Check(filter.SaveBackground(path), path);
}

// Background images of the camera's frames and of the fast target's small ones, and a bare
// header.
void BackgroundSeeds(const std::string& dir)
{
    platform::RgbFrame frame;
    platform::SyntheticCamera::Render(0, frame);
    SaveCapturedBackground(frame, dir + "background.bin");
    const std::string bytes = fuzzsupport::ReadBytes(dir + "background.bin");
    // The first 12 bytes of the file just saved, so the input stops before any of what follows
    // them.
    Check(fuzzsupport::WriteBytes(dir + "header.bin", bytes.substr(0, 12)), dir + "header.bin");
    // The frame comes from the shared header, so this seed and the target that uses the small
    // frame agree on it.
    platform::RgbFrame small = fuzzsupport::SmallBackgroundFrame();
    SaveCapturedBackground(small, dir + "small.bin");
}

// Interval lists: commas and blanks, CR LF with a byte-order mark, a reversed pair, and the
// two kinds of bad line.
void IntervalSeeds(const std::string& dir)
{
    // The byte-order mark stands in a literal of its own: a hex escape takes every hex digit that
    // follows, so the 0 of "0.25" would otherwise join the last one. DvtSeeds splits its text for
    // the same reason.
    const std::pair<const char*, const char*> files[] = {
        {"plain.txt", "1.5, 2.5\n10 12\n"},
        {"windows.txt",
         "\xEF\xBB\xBF"
         "0.25\t0.5\r\n+3 4 trailing\r\n5 3\r\n"},
        {"empty-line.txt", "1 2\n\n3 4\n"},
        {"not-a-number.txt", "1 two\n"},
    };
    for (const auto& [name, text] : files)
        Check(fuzzsupport::WriteBytes(dir + name, text), name);
}

}  // namespace

namespace {

// Inputs of the client fuzz target: flags, three counts written, the data map's size, the data
// map (a header and records as the server writes them), then the parameter map.
std::string ClientInput(uint8_t flags, std::initializer_list<int32_t> written, int32_t recordSize,
                        int32_t capacity, int records, const std::string& pars)
{
    auto le32 = [](std::string& s, size_t at, int32_t v) {
        for (int k = 0; k < 4; ++k)
            s[at + static_cast<size_t>(k)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
    };
    // A header of 64 bytes and then the full capacity of records, used or not: 4 records of 128
    // bytes give 576.
    const size_t mapSize = 64 + static_cast<size_t>(capacity) * static_cast<size_t>(recordSize);
    std::string map(mapSize, '\0');
    // The header's 32-bit fields lie at fixed offsets, lowest byte first: the record size at 12,
    // the capacity at 16, the offset of the first record at 20 and the size of the whole map at
    // 24. They have to agree with the layout built here.
    le32(map, 0, 120);
    le32(map, 12, recordSize);
    le32(map, 16, capacity);
    le32(map, 20, 64);
    le32(map, 24, static_cast<int32_t>(mapSize));
    // Stops at the capacity as well, so a larger record count cannot write past the map. Each
    // record is filled up to its byte 11, so recordSize must be at least 12; the smallest one used
    // is 16.
    for (int i = 0; i < records && i < capacity; ++i) {
        const size_t at = 64 + static_cast<size_t>(i) * static_cast<size_t>(recordSize);
        map[at] = 4;
        le32(map, at + 4, 40000 + i);
        map[at + 8] = 1;
        map[at + 9] = 1;
        map[at + 10] = static_cast<char>(i);
        map[at + 11] = 0x40;
    }
    // The fixed front part: the flags at 0, three 32-bit counts at 1, 5 and 9, and the map size at
    // 13. The list must not hold more than three counts, as a fourth would land on the map size.
    std::string input(17, '\0');
    input[0] = static_cast<char>(flags);
    size_t at = 1;
    for (int32_t w : written) {
        le32(input, at, w);
        at += 4;
    }
    le32(input, 13, static_cast<int32_t>(map.size()));
    return input + map + pars;
}

// Four inputs of different record sizes and capacities. The flags byte is put together from its
// lowest bit and a number in the bits above it: 1 | (2 << 1) is 5 and 1 | (7 << 1) is 15.
void ZentClientSeeds(const std::string& dir)
{
    const std::string pars(64, '\0');
    Check(fuzzsupport::WriteBytes(dir + "sound", ClientInput(1 | (2 << 1), {1, 3, 9}, 128, 4, 4, pars)),
          "sound");
    Check(fuzzsupport::WriteBytes(dir + "long", ClientInput(1 | (7 << 1), {2, 1, 40}, 256, 8, 8, pars)),
          "long");
    // Small records and many of them: 64 + 16 * 16 makes a map of 320 bytes, 10 of its 16 records
    // filled. One of the counts is negative.
    Check(fuzzsupport::WriteBytes(dir + "small-records",
                                  ClientInput(1 | (1 << 1), {5, -1, 70}, 16, 16, 10, pars)),
          "small-records");
    // The one input with the lowest flag bit clear: 2 << 1 is 4.
    Check(fuzzsupport::WriteBytes(dir + "short-pars", ClientInput(2 << 1, {1, 2, 3}, 128, 2, 2, pars)),
          "short-pars");
}

// Config.txt as the capture program writes it, and as Windows wrote it (CRLF).
void ConfigSeeds(const std::string& dir)
{
    CaptureConfig c;
    c.equipment = "Zentor HNQ";
    c.recordingFolder = "/data/rec/";
    c.settingsFile = "/data/Settings.txt";
    Check(WriteConfigFile(dir + "Config.txt", c), dir + "Config.txt");
    std::string crlf;
    // Works on the file just written, so both seeds hold the same settings. It counts on plain
    // line feeds there; a carriage return already present would come out doubled.
    for (char ch : fuzzsupport::ReadBytes(dir + "Config.txt")) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    Check(fuzzsupport::WriteBytes(dir + "windows.txt", crlf), dir + "windows.txt");
}

// The capture program's settings file as it writes one (an arena of every zone shape), the
// same with CRLF line ends, and a version 4 and a version 2 file.
void CapSettingsSeeds(const std::string& dir)
{
    platform::TrackerFilter filter;
    // The arena keeps to the filter it is given by pointer, so the filter is declared first and is
    // destroyed last.
    CFilterArena arena(&filter);
    arena.CreateArena();
    filter.SetFileNamePrefix("AB");
    filter.AddCircleZone(100, 100, 20, 20, 0, 3);
    filter.AddEllipseZone(320, 240, 50, 30, 0.5, 3);
    filter.AddRectangleZone(200, 300, 40, 10, -0.25, 3);
    // The returned number names the new zone in the calls below. Its three corners are added
    // before ClosePolygon ends the outline.
    const int p = filter.AddFreehandZone(0.0, 3);
    filter.AddZonePoint(p, 10, 10);
    filter.AddZonePoint(p, 60, 15);
    filter.AddZonePoint(p, 30, 70);
    filter.ClosePolygon(p);
    // Kept in memory because the CRLF file and the version 4 file below are both derived from this
    // text.
    const std::string text = WriteSettingsText(filter, nullptr, &arena);
    Check(fuzzsupport::WriteBytes(dir + "Settings.txt", text), dir + "Settings.txt");
    std::string crlf;
    for (char ch : text) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    Check(fuzzsupport::WriteBytes(dir + "windows.txt", crlf), dir + "windows.txt");
    // Version 4: the camera block early, then everything from "ObjectBgrType" on.
    std::string v4 = "Version=4\nMode=1\nImageQuality=50\nOutputDvt=1\nOutputAvi=1\nAutoContrast=1\n"
                     "Contrast=10\nAutoBrightness=1\nBrightness=20\nSharpness=30\nSaturation=40\nShutter=-6\n"
                     "TimeCodeVisible=1\nTimeCodeLocation=0\nTimeCodeFormat=0\nTimecodeColorR=1\n"
                     "TimecodeColorG=2\nTimecodeColorB=3\n";
    // The current writer must emit this key: if it were renamed, find would give npos and substr
    // would throw. What is cut off in front is replaced by the version 4 lines above.
    const size_t from = text.find("ObjectBgrType=");
    v4 += text.substr(from);
    Check(fuzzsupport::WriteBytes(dir + "version-4.txt", v4), dir + "version-4.txt");
    // After Mode the values stand without names, one to a line, so a value's position is all that
    // tells it apart; adding or dropping a line shifts all that follow.
    const std::string v2 = "Version=2\nMode=3\n75\n1\n0\n1\n100\n1\n120\n128\n128\n1\n0\n0\n0\n1\n90\n2\n0\n0\n"
                           "81\n90\n240\n0\n145\n54\n34\n0\n41\n240\n110\n0\n";
    Check(fuzzsupport::WriteBytes(dir + "version-2.txt", v2), dir + "version-2.txt");
}

// A hand-made file of every variable kind, and the sample recording exported as NEX.
void NexSeeds(const std::string& dir, const std::string& sampleZqx)
{
    nextest::File f;
    f.endTime = 100000;
    f.vars.push_back(nextest::Event("Frame Marker", {100, 200}));
    f.vars.push_back(nextest::Neuron("sig001a", {10, 20}));
    f.vars.push_back(nextest::Neuron("sig002U", {15}));
    nextest::Var interval;
    interval.type = 2;
    interval.name = "Trial";
    // Starts and ends run in parallel, one end for each start: a single interval from 1000 to
    // 2000.
    interval.times = {1000};
    interval.ends = {2000};
    f.vars.push_back(interval);
    nextest::Var marker;
    marker.type = 6;
    marker.name = "Nose";
    marker.times = {50};
    marker.fieldNames = {"Value0", "Value1"};
    // One inner list per field name, each with one text per time: the marker at 50 has "100" for
    // Value0 and "-32768", the lowest 16-bit number, for Value1.
    marker.fieldValues = {{"100"}, {"-32768"}};
    f.vars.push_back(marker);
    nextest::Var cont;
    cont.type = 5;
    cont.name = "AD01";
    cont.frequency = 1000.0;
    cont.fragmentStarts = {0, 4000};
    // Index into samples at which each fragment begins: the one starting at 0 holds 1 and -2, the
    // one starting at 4000 holds 3 and -4.
    cont.fragmentFirsts = {0, 2};
    cont.samples = {1, -2, 3, -4};
    f.vars.push_back(cont);
    Check(fuzzsupport::WriteBytes(dir + "kinds.nex", f.Bytes()), "kinds.nex");

    CVidarraDoc doc;
    doc.m_neuralPath = sampleZqx;
    auto loader = std::make_unique<CLoaderZQX>(&doc);
    // The writer needs a document that has its data, so the recording is loaded first, then the
    // loader is handed over to the document and the channel count set from what was loaded. Only
    // then is the export written.
    if (loader->Load(sampleZqx, true, true, false)) {
        doc.SetDataLoader(std::move(loader));
        doc.SetChannelCount(doc.m_loadedChannelCount);
        CLoaderNEX writer(&doc);
        Check(writer.WriteFile(dir + "sample.nex", NexExportChoice(), 0), "sample.nex");
    } else {
        // A recording that does not load is reported under the name of the seed that cannot be
        // made from it.
        Check(false, "sample.nex");
    }
}

// One file per line layout, with comments, a bad line and CR LF.
void DvtSeeds(const std::string& dir)
{
    // After the frame and its time come no position, one, one with a motion value, two or three.
    // The bad line is the last of one.dvt, with a letter where the time belongs.
    const char* files[][2] = {
        {"frames.dvt", "// frames only\r\n1, 0.033\r\n2, 0.066\r\n"},
        {"one.dvt", "1, 0.033, 100, 200\n2, 0.066, 0, 0\n3, x, 1, 1\n"},
        {"motion.dvt", "1, 0.033, 100, 200, 7\n2, 0.066, 101, 201, 8\n"},
        {"two.dvt", "1, 0.033, 100, 200, 300, 400\n"},
        {"three.dvt",
         "\xEF\xBB\xBF"
         "1,0.033,1,2,3,4,5,6\n2,0.066,0,0,3,4,0,0\n"},
    };
    for (const auto& f : files)
        Check(fuzzsupport::WriteBytes(dir + f[0], std::string(f[1])), f[0]);
}

// Two small wave files: a plain 16-bit one and one whose format chunk is followed by another.
void WaveSeeds(const std::string& dir)
{
    // Builds a whole mono file at 8000 samples a second. The caller gives the chunk name, both
    // size fields and the real number of bytes separately, so that the sizes written can differ
    // from what follows.
    auto wave = [](const char* chunk, uint32_t riff, uint32_t dataSize, uint16_t bits, size_t bytes) {
        std::string b = "RIFF";
        // Appends the lowest n bytes of v, lowest first, as RIFF stores its numbers.
        auto put = [&b](uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                b += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        put(riff, 4);
        b += "WAVEfmt ";
        put(16, 4);
        put(1, 2);
        put(1, 2);
        put(8000, 4);
        // Bytes per second and, next, bytes per sample: 16000 and 2 for 16 bits, 8000 and 1 for 8
        // bits.
        put(8000 * bits / 8, 4);
        put(bits / 8, 2);
        put(bits, 2);
        b += chunk;
        put(dataSize, 4);
        for (size_t i = 0; i < bytes; ++i)
            b += static_cast<char>(i * 7);
        return b;
    };
    // The RIFF size counts all after its own field: 4 for "WAVE", 24 for the format chunk and 8
    // for the next chunk's header make 36, plus the 64 bytes of sound.
    Check(fuzzsupport::WriteBytes(dir + "plain.wav", wave("data", 36 + 64, 64, 16, 64)), "plain.wav");
    // The chunk after the format is named LIST and gives its size as 0, while 48 bytes follow it.
    Check(fuzzsupport::WriteBytes(dir + "list.wav", wave("LIST", 36 + 48, 0, 8, 48)), "list.wav");
}

// The marker export's own MATLAB file and workbook of the markers the read-back target means.
void ReadBackSeeds(const std::string& dir)
{
    CVidarraDoc doc;
    auto lever = std::make_unique<CMarker>(readbackfuzz::kMarker, MT_TIME);
    lever->m_startTimes = readbackfuzz::kTimes;
    // The document owns the marker from here on; the returned pointer is kept for the export and
    // is good only as long as the document holds the marker.
    const CMarker* marker = doc.AppendMarker(std::move(lever));
    // The type picks both the extension and the options, so each file's name and content belong
    // together. Marker name and times come from the target's header, so the seeds hold what it
    // looks for.
    for (int type : {MEF_MATLAB, MEF_EXCEL}) {
        const std::string path = dir + "lever" + markerexport::kExtensions[type];
        Check(markerexport::Export(doc, {marker}, path, readbackfuzz::Options(type)), path);
    }
}

}  // namespace

// Makes the folders first, then the seeds in an order that later steps rely on: the sample
// recording and the marker project are copied or read again further down. Returns 2 for a wrong
// call, 1 if any seed failed and 0 otherwise.
int main(int argc, char** argv)
{
    // Keeps the decimal point a point in numbers that are formatted or parsed by the C library,
    // whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    // An argument with a leading dash, such as --help, shows the usage instead of becoming a
    // folder name.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s <folder>\n", argc > 0 ? argv[0] : "fuzz-seeds");
        return 2;
    }
    const std::string crafted = std::string(argv[1]) + "/crafted/";
    const std::string out = std::string(argv[1]) + "/seeds/";
    fs::create_directories(out + "data");
    // Every target gets a folder in both trees, even where no crafted file is written. They must
    // exist before the writers run, since opening a file for writing does not create its folder.
    for (const char* target : {"avi", "zqx", "nex", "dvt", "project", "records", "settings", "keystore",
                               "restorer", "zentclient", "background", "config", "capsettings", "intervals", "wave", "readback"}) {
        fs::create_directories(out + target);
        fs::create_directories(crafted + target);
    }

    AviSeeds(out + "avi/");
    ZqxSeeds(out + "zqx/");
    sample::Options options;
    // One second at 32 by 24 keeps the recording small, as it is also the source of seeds for
    // several targets.
    options.seconds = 1.0;
    options.width = 32;
    options.height = 24;
    std::string error;
    Check(sample::WriteSampleRecording(out + "data", options, &error), "sample recording " + error);
    Copy(out + "data/sample.zqx", out + "zqx/sample.zqx");
    Copy(out + "data/sample.avi", out + "avi/sample.avi");
    // The sample project names the sample's data files, which stay beside the seeds.
    Copy(out + "data/sample.vkj", out + "project/sample.vkj");
    ProjectSeed(out + "project/markers.vkj");
    // The records target starts from the same two projects, so this has to come after ProjectSeed
    // has written markers.vkj.
    Copy(out + "project/sample.vkj", out + "records/sample.vkj");
    Copy(out + "project/markers.vkj", out + "records/markers.vkj");
    NexSeeds(out + "nex/", out + "data/sample.zqx");
    DvtSeeds(out + "dvt/");
    SettingsSeeds(out + "settings/");
    KeyStoreSeed(out + "keystore/");
    RestorerSeeds(out + "restorer/");
    ZentClientSeeds(out + "zentclient/");
    BackgroundSeeds(out + "background/");
    ConfigSeeds(out + "config/");
    CapSettingsSeeds(out + "capsettings/");
    IntervalSeeds(out + "intervals/");
    WaveSeeds(out + "wave/");
    ReadBackSeeds(out + "readback/");
    LargestTimeProject(crafted + "project/largest-frame-time.vkj");
    FarHeaderEndZqx(crafted + "zqx/far-header-end.zqx");
    return g_ok ? 0 : 1;
}
