// The settings file: every key of version 5 written in its place and read back, older versions
// with their defaults, files from Windows (CRLF), damaged and missing lines, the header check,
// the factory reset and the background name rule.
#include "capture/model/SettingsFile.h"
#include "capture/model/ZonesBlock.h"
#include "tools/testsupport/FakeCameraSettings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using platform::Rgb;
using platform::Rgba;
using platform::TrackerFilter;

using FakeCamera = testsupport::FakeCameraSettings;

// An arena whose view side counts the rebuilds the reader asks for.
struct CountingArena : CFilterArena {
    using CFilterArena::CFilterArena;
    int zonesRead = 0;
    // Counts calls, so a test can tell one rebuild after reading from none or several.
    void ZonesRead() override { ++zonesRead; }
};

// Splits at '\n' and drops it. A line end at the very end adds no empty line, so the size is the
// number of lines in the file; a '\r' would stay in its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

// A line without "=" comes back whole, because find then gives npos.
std::string KeyOf(const std::string& line) { return line.substr(0, line.find('=')); }

// The 112 keys of version 5 in their order.
const std::vector<std::string> kVersion5Keys = {"Version",
                                                "Mode",
                                                "ImageQuality",
                                                "OutputDvt",
                                                "OutputAvi",
                                                "RecorderFrameRate",
                                                "FileNamePrefix",
                                                "DatePrefixFormat",
                                                "FileNum",
                                                "TimeCodeVisible",
                                                "TimeCodeLocation",
                                                "TimeCodeFormat",
                                                "TimecodeColorR",
                                                "TimecodeColorG",
                                                "TimecodeColorB",
                                                "FilenameVisible",
                                                "FilenameLocation",
                                                "FilenameColorR",
                                                "FilenameColorG",
                                                "FilenameColorB",
                                                "AutoContrast",
                                                "Contrast",
                                                "AutoBrightness",
                                                "Brightness",
                                                "Sharpness",
                                                "Saturation",
                                                "Shutter",
                                                "ObjectBgrType",
                                                "BodyThreshold",
                                                "DetailFilter",
                                                "CloseContourLevel",
                                                "BodyMinArea",
                                                "MotionMeasure",
                                                "UseBackground",
                                                "UseAutoColorsLED",
                                                "UseAutoColorsMarkers",
                                                "TotalNLEDs",
                                                "UseDetailFilterLED",
                                                "UseDetailFilterMrk",
                                                "LEDMinArea",
                                                "MarkersMinArea",
                                                "LEDColor1R",
                                                "LEDColor1G",
                                                "LEDColor1B",
                                                "LEDColor2R",
                                                "LEDColor2G",
                                                "LEDColor2B",
                                                "LEDColor3R",
                                                "LEDColor3G",
                                                "LEDColor3B",
                                                "MColor1R",
                                                "MColor1G",
                                                "MColor1B",
                                                "MColor2R",
                                                "MColor2G",
                                                "MColor2B",
                                                "MColor3R",
                                                "MColor3G",
                                                "MColor3B",
                                                "LEDThreshold",
                                                "MThreshold1",
                                                "MThreshold2",
                                                "MThreshold3",
                                                "LEDActive1",
                                                "LEDActive2",
                                                "LEDActive3",
                                                "LEDEnabled1",
                                                "LEDEnabled1",
                                                "LEDEnabled1",
                                                "MakerActive1",
                                                "MakerActive2",
                                                "MakerActive3",
                                                "ShowTrackWnd",
                                                "ShowAllContours",
                                                "ShowTrack",
                                                "ShowWholeTrack",
                                                "NTrackPoints",
                                                "ShowContour",
                                                "ShowBody",
                                                "ShowBody",
                                                "CrossHairSize",
                                                "TrackWndColorR",
                                                "TrackWndColorG",
                                                "TrackWndColorB",
                                                "AllContColorR",
                                                "AllContColorG",
                                                "AllContColorB",
                                                "TrackColorR",
                                                "TrackColorG",
                                                "TrackColorB",
                                                "TrackColorA",
                                                "ContourColorR",
                                                "ContourColorG",
                                                "ContourColorB",
                                                "ContourColorA",
                                                "BodyColorR",
                                                "BodyColorG",
                                                "BodyColorB",
                                                "BodyColorA",
                                                "CentGravColorR",
                                                "CentGravColorG",
                                                "CentGravColorB",
                                                "ArenaDefined",
                                                "OutlineArena",
                                                "FillArena",
                                                "ArenaTranspar",
                                                "ArenaOutlineColorR",
                                                "ArenaOutlineColorG",
                                                "ArenaOutlineColorB",
                                                "ArenaFillColorR",
                                                "ArenaFillColorG",
                                                "ArenaFillColorB"};

// Every setting away from the filter's and the camera's defaults.
void SetEverything(TrackerFilter& f, FakeCamera& cam)
{
    f.SetTrackerMode(2);
    f.SetImageQuality(61);
    f.SetOutputDvt(true);
    f.SetOutputAvi(false);
    f.SetRecordingRate(15);
    f.SetFileNamePrefix("R_");
    f.SetDatePrefixFormat(3);
    f.SetFileNumber(17);
    f.SetTimeCodeVisible(true);
    f.SetTimeCodeLocation(3);
    f.SetTimeCodeFormat(2);
    f.SetTimeCodeColor(Rgb {1, 2, 3});
    f.SetFileNameVisible(true);
    f.SetFileNameLocation(4);
    f.SetFileNameColor(Rgb {4, 5, 6});
    cam.autoContrast = false;
    cam.contrast = 11;
    cam.autoBrightness = false;
    cam.brightness = 12;
    cam.sharpness = 13;
    cam.saturation = 14;
    cam.exposure = -9;
    f.SetObjectBgrType(1);
    f.SetBodyThreshold(77);
    f.SetDetailFilter(5);
    f.SetCloseContourLevel(6);
    f.SetBodyMinArea(321);
    f.SetMotionMeasure(true);
    f.SetUseBackground(true);
    f.SetUseAutoColorsLed(false);
    f.SetUseAutoColorsMarkers(true);
    f.SetTotalLeds(2);
    f.SetUseDetailFilterLed(true);
    f.SetUseDetailFilterMarkers(true);
    f.SetLedMinArea(21);
    f.SetMarkersMinArea(22);
    for (int i = 0; i < 3; ++i) {
        // The bases are 30, 40 and 50. LED colours take base to base + 2 and marker colours base +
        // 3 to base + 5, so the 18 components all differ, and a swapped component or index shows.
        const uint8_t base = static_cast<uint8_t>(30 + 10 * i);
        f.SetLedColor(i, Rgb {base, static_cast<uint8_t>(base + 1), static_cast<uint8_t>(base + 2)});
        f.SetMarkerColor(i,
                         Rgb {static_cast<uint8_t>(base + 3), static_cast<uint8_t>(base + 4),
                              static_cast<uint8_t>(base + 5)});
        f.SetMarkerThreshold(i, 90 + i);
        f.SetLedActive(i, false);
        f.SetLedEnabled(i, false);
        f.SetMarkerActive(i, false);
    }
    f.SetLedThreshold(99);
    f.SetShowTrackWnd(true);
    f.SetShowAllContours(true);
    f.SetShowTrack(false);
    f.SetShowWholeTrack(true);
    // The file has one line for both of these, so they must be equal here for the text to stand
    // for the whole state.
    f.SetTrackPoints(42);
    f.SetTrackLength(42);
    f.SetShowContour(false);
    f.SetFillContour(true);
    f.SetShowCentreOfGravity(false);
    f.SetCrossHairSize(7);
    // From here the components run from 101 to 121 without a repeat, so two mixed-up colour lines
    // cannot cancel out.
    f.SetTrackWndColor(Rgb {101, 102, 103});
    f.SetAllContColor(Rgb {104, 105, 106});
    f.SetTrackColorRGBA(Rgba {107, 108, 109, 110});
    f.SetContourColorRGBA(Rgba {111, 112, 113, 114});
    f.SetFillColorRGBA(Rgba {115, 116, 117, 118});
    f.SetCentreOfGravityColor(Rgb {119, 120, 121});
}

void AddZones(CFilterArena& arena, TrackerFilter& f)
{
    // The arena comes first because the looks below are set on its surface.
    arena.CreateArena();
    VDX_BasicZOISurf* look = arena.GetArenaSurface();
    look->SetOutline(false);
    look->SetFill(true);
    look->SetTransparency(77);
    look->SetOutlineColor(10, 20, 30);
    look->SetFillColor(40, 50, 60);
    f.AddCircleZone(100.5, 120.25, 40, 36.5, 0.25, 3);
    f.AddEllipseZone(320, 240, 50, 30, 0.123456, 3);
    // The index returned by the Add call names the zone in later calls. This zone gets a different
    // attribute from the one it was added with.
    const int r = f.AddRectangleZone(200, 100, 20, 10, -1.5, 3);
    f.SetZoneAttribute(r, 0);
    // A freehand zone starts without points: they are added one by one and the polygon is closed
    // after the last. With it the arena holds four zones, the number the tests look for.
    const int p = f.AddFreehandZone(0.0, 3);
    f.AddZonePoint(p, 10, 10);
    f.AddZonePoint(p, 60.125, 12);
    f.AddZonePoint(p, 30, 70.875);
    f.ClosePolygon(p);
}

// The text of a file with every setting away from the defaults; with the arena and its zones
// when `zones`, else without an arena.
std::string EverythingText(bool zones)
{
    // Everything is local, so the text is the one thing that outlives the call and the tests share
    // no state.
    TrackerFilter f;
    FakeCamera cam;
    CFilterArena arena(&f);
    SetEverything(f, cam);
    if (zones)
        AddZones(arena, f);
    return WriteSettingsText(f, &cam, &arena);
}

TEST(SettingsFileTest, Version5WritesEveryKeyInItsPlaceAndReadsEachBack)
{
    const std::string text = EverythingText(true);

    const std::vector<std::string> lines = Lines(text);
    // More than 112 lines are needed both for the loop over the keys and for lines[112] below it.
    ASSERT_GT(lines.size(), kVersion5Keys.size());
    // The list holds LEDEnabled1 three times and ShowBody twice, so a key alone does not identify
    // a setting. Its position does, which is why the order is checked line by line.
    for (size_t i = 0; i < kVersion5Keys.size(); ++i)
        EXPECT_EQ(KeyOf(lines[i]), kVersion5Keys[i]) << "line " << i + 1;
    EXPECT_EQ(lines[0], "Version=5");
    EXPECT_EQ(lines[6], "FileNamePrefix=R_");
    EXPECT_EQ(lines[112], "4");  // the zones block follows the arena's fill colour
    EXPECT_EQ(text.find('\r'), std::string::npos);

    // Each line holds a value other than the defaults', so a value the reader drops shows.
    TrackerFilter defaults;
    FakeCamera defaultCam;
    CFilterArena defaultArena(&defaults);
    defaultArena.CreateArena();
    const std::vector<std::string> plain = Lines(WriteSettingsText(defaults, &defaultCam, &defaultArena));
    ASSERT_EQ(plain.size(), 103u);
    // Index 0 is the version, the same in both files. Index 102, the last of the shorter file, is
    // ArenaDefined, which tells the two kinds of file apart.
    for (size_t i = 1; i < 102; ++i)
        EXPECT_NE(lines[i], plain[i]) << "line " << i + 1 << " keeps the default; choose another value";

    TrackerFilter read;
    FakeCamera readCam;
    // Starts from an empty arena and default settings, so whatever matches the text afterwards
    // came from the file.
    CountingArena readArena(&read);
    readArena.CreateArena();
    std::istringstream in(text);
    const SettingsReadResult r = ReadSettings(in, read, &readCam, &readArena);
    // The message after << is built only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
    EXPECT_EQ(r.version, 5);
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(read.GetTrackerMode(), 0);  // the caller switches to the mode read
    EXPECT_EQ(readArena.zonesRead, 1);
    // The mode comes back in the result and is not applied by the reader. Without this call the
    // text written below would differ in its second line.
    read.SetTrackerMode(r.mode);
    // Writing the loaded state again has to give the same text, which covers every line, the zones
    // block among them, without a getter for each.
    EXPECT_EQ(WriteSettingsText(read, &readCam, &readArena), text);
    // One line gives both the track length and the track points.
    EXPECT_EQ(read.GetTrackLength(), 42);
}

TEST(SettingsFileTest, WithoutAnArenaTheFileEndsAtLine103)
{
    TrackerFilter f;
    FakeCamera cam;
    CFilterArena arena(&f);
    // An arena that exists but has no zones is written as not defined.
    arena.CreateArena();
    const std::vector<std::string> lines = Lines(WriteSettingsText(f, &cam, &arena));
    // The nine lines for the arena's look are left out together with the zones: 112 - 9 = 103.
    ASSERT_EQ(lines.size(), 103u);
    EXPECT_EQ(lines.back(), "ArenaDefined=0");
}

TEST(SettingsFileTest, LoadingAFileWithoutArenaRemovesTheCurrentOne)
{
    TrackerFilter f;
    FakeCamera cam;
    CFilterArena arena(&f);
    arena.CreateArena();
    // Taken before the zones are added, while the arena is still empty, so this text says
    // ArenaDefined=0.
    const std::string noArena = WriteSettingsText(f, &cam, &arena);
    AddZones(arena, f);
    ASSERT_TRUE(arena.IsArenaDefined());
    std::istringstream in(noArena);
    // The defined arena must go although the file has no line about its zones; otherwise the old
    // zones would live on beside the new settings.
    ReadSettings(in, f, &cam, &arena);
    EXPECT_EQ(f.GetZoneCount(), 0);
    EXPECT_FALSE(arena.IsArenaDefined());
    EXPECT_NE(arena.GetArenaSurface(), nullptr);  // a fresh, empty arena
}

TEST(SettingsFileTest, WindowsLineEndsLoadTheSameValues)
{
    const std::string text = EverythingText(true);
    std::string crlf;
    // Puts '\r' before each '\n' and changes nothing else, so the values are the same as in the
    // original text.
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    // The header check reads from its stream, so the full read below gets a stream of its own.
    std::istringstream header(crlf);
    EXPECT_EQ(CheckSettingsHeader(header), SettingsHeader::Good);
    TrackerFilter read;
    FakeCamera readCam;
    CFilterArena readArena(&read);
    std::istringstream in(crlf);
    const SettingsReadResult r = ReadSettings(in, read, &readCam, &readArena);
    EXPECT_TRUE(r.problems.empty());
    read.SetTrackerMode(r.mode);
    // The comparison is with the text that has plain line ends, so a '\r' kept in a value would
    // show.
    EXPECT_EQ(WriteSettingsText(read, &readCam, &readArena), text);
    // Text is where a stray '\r' is most likely to stay: the prefix is taken as it stands, while a
    // number ends at its last digit.
    EXPECT_EQ(read.GetFileNamePrefix(), "R_");
}

TEST(SettingsFileTest, DamagedLinesAreReportedAndKeepTheirValuesWhileTheRestLoads)
{
    std::vector<std::string> lines = Lines(EverythingText(false));
    lines[2] = "ImageQuality=abc";  // no number
    lines[28] = "BodyThreshold 77";  // no "="
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";

    TrackerFilter read;
    FakeCamera readCam;
    CFilterArena readArena(&read);
    // Noted before reading. The file would have brought 61 and 77, so unchanged values show that
    // the damaged lines were skipped and not read as 0.
    const int quality = read.GetImageQuality();
    const int threshold = read.GetBodyThreshold();
    std::istringstream in(text);
    const SettingsReadResult r = ReadSettings(in, read, &readCam, &readArena);
    ASSERT_EQ(r.problems.size(), 2u);
    EXPECT_NE(r.problems[0].find("Line 3"), std::string::npos) << r.problems[0];
    EXPECT_NE(r.problems[1].find("Line 29"), std::string::npos) << r.problems[1];
    EXPECT_EQ(read.GetImageQuality(), quality);
    EXPECT_EQ(read.GetBodyThreshold(), threshold);
    // The lines around and after them load.
    EXPECT_TRUE(read.GetOutputDvt());
    EXPECT_EQ(read.GetDetailFilter(), 5);
    EXPECT_EQ(read.GetCentreOfGravityColor(), (Rgb {119, 120, 121}));
}

TEST(SettingsFileTest, AFileThatEndsEarlyKeepsTheRestAndSaysWhere)
{
    std::vector<std::string> lines = Lines(EverythingText(false));
    std::string text;
    // Forty lines end with LEDMinArea; the markers' area and the LED colours are missing.
    for (size_t i = 0; i < 40; ++i)
        text += lines[i] + "\n";
    TrackerFilter read;
    const Rgb led = read.GetLedColor(0);
    FakeCamera readCam;
    std::istringstream in(text);
    const SettingsReadResult r = ReadSettings(in, read, &readCam, nullptr);
    // One problem stands for the whole missing rest, not one for each line.
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_NE(r.problems[0].find("line 40"), std::string::npos) << r.problems[0];
    EXPECT_EQ(read.GetLedMinArea(), 21);  // line 40
    // The first colour behind the cut keeps the value it had before reading.
    EXPECT_EQ(read.GetLedColor(0), led);
}

TEST(SettingsFileTest, HeaderCheck)
{
    // A header is good with a version from 1 to 5 and a second line that begins with "Mode=", even
    // without a value. The match is strict: 10 may not pass as 1 with something behind it, and
    // case and a trailing blank count, while the '\r' of a Windows line end is accepted. A missing
    // second line means Truncated.
    const struct {
        const char* text;
        SettingsHeader expected;
    } cases[] = {
        {"Version=5\nMode=1\n", SettingsHeader::Good},
        {"Version=1\r\nMode=0\r\n", SettingsHeader::Good},
        {"Version=5\nMode=", SettingsHeader::Good},
        {"", SettingsHeader::Truncated},
        {"Version=5\n", SettingsHeader::Truncated},
        {"Version=10\nMode=0\n", SettingsHeader::Foreign},
        {"Version=6\nMode=0\n", SettingsHeader::Foreign},
        {"Version=0\nMode=0\n", SettingsHeader::Foreign},
        {"version=5\nMode=0\n", SettingsHeader::Foreign},
        {"Version=5\nMod=0\n", SettingsHeader::Foreign},
        {"Version=5 \nMode=0\n", SettingsHeader::Foreign},
        {"ZBG1\x02\x00\x00\x00", SettingsHeader::Truncated},
    };
    for (const auto& c : cases) {
        // A new stream for each case, since the check uses up what it reads.
        std::istringstream in(c.text);
        EXPECT_EQ(CheckSettingsHeader(in), c.expected) << c.text;
    }
}

TEST(SettingsFileTest, UntrustedModeAndPrefix)
{
    // A mode outside 0 to 3 becomes 0. A prefix may have three characters, so A=B passes and ABCD
    // does not, and a refused prefix becomes empty instead of being shortened.
    const struct {
        const char* mode;
        const char* prefixLine;
        int expectedMode;
        const char* expectedPrefix;
    } cases[] = {
        {"3", "FileNamePrefix=AB", 3, "AB"},
        {"7", "FileNamePrefix=AB", 0, "AB"},
        {"-1", "FileNamePrefix=A=B", 0, "A=B"},  // the value after the first "="
        {"1", "FileNamePrefix=ABCD", 1, ""},  // too long
        {"1", "FileNamePrefix=a/b", 1, ""},  // not a file-name character
        {"1", "Prefix=AB", 1, ""},  // the key is missing
    };
    for (const auto& c : cases) {
        const std::string text = std::string("Version=5\nMode=") + c.mode +
            "\nImageQuality=50\nOutputDvt=1\nOutputAvi=1\nRecorderFrameRate=30\n" + c.prefixLine + "\n";
        TrackerFilter f;
        // A value that none of the cases expects: a refused prefix has to replace it with an empty
        // one, not leave it standing.
        f.SetFileNamePrefix("X");
        std::istringstream in(text);
        // Camera and arena may be null; the filter's own settings are read all the same.
        const SettingsReadResult r = ReadSettings(in, f, nullptr, nullptr);
        EXPECT_EQ(r.mode, c.expectedMode) << c.mode;
        EXPECT_EQ(f.GetFileNamePrefix(), c.expectedPrefix) << c.prefixLine;
    }
}

// Version 4: no recording-rate, prefix, date-format, file-number or file-name lines; the camera
// block early; time-code location and format one lower.
TEST(SettingsFileTest, Version4LoadsWithTheDefaultsOfTheMissingLines)
{
    // The end of a version 5 file serves for version 4 as well, because from ObjectBgrType on the
    // two have the same lines.
    const std::vector<std::string> v5 = Lines(EverythingText(true));
    std::string text = "Version=4\nMode=1\nImageQuality=61\nOutputDvt=0\nOutputAvi=1\n"
                       "AutoContrast=0\nContrast=21\nAutoBrightness=1\nBrightness=22\nSharpness=23\n"
                       "Saturation=24\nShutter=-7\nTimeCodeVisible=1\nTimeCodeLocation=0\nTimeCodeFormat=1\n"
                       "TimecodeColorR=9\nTimecodeColorG=8\nTimecodeColorB=7\n";
    for (size_t i = 27; i < v5.size(); ++i)  // "ObjectBgrType" to the end
        text += v5[i] + "\n";

    TrackerFilter read;
    // The settings that version 4 has no line for start away from the expected results, so it
    // shows that the reader sets them and does not just leave them alone.
    read.SetFileNamePrefix("XY");
    read.SetFileNumber(55);
    read.SetRecordingRate(5);
    read.SetFileNameVisible(true);
    read.SetDatePrefixFormat(2);
    FakeCamera readCam;
    CFilterArena readArena(&read);
    std::istringstream in(text);
    const SettingsReadResult r = ReadSettings(in, read, &readCam, &readArena);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(read.GetFileNamePrefix(), "");
    EXPECT_EQ(read.GetDatePrefixFormat(), 0);
    // A file without the line gives number 1, whereas the factory reset gives 0.
    EXPECT_EQ(read.GetFileNumber(), 1);
    EXPECT_EQ(read.GetFileNameLocation(), 1);
    EXPECT_EQ(read.GetRecordingRate(), 30);
    EXPECT_FALSE(read.GetFileNameVisible());
    // The file says location 0 and format 1; both come out one higher, as 1 and 2.
    EXPECT_EQ(read.GetTimeCodeLocation(), 1);
    EXPECT_EQ(read.GetTimeCodeFormat(), 2);
    EXPECT_EQ(read.GetTimeCodeColor(), (Rgb {9, 8, 7}));
    EXPECT_FALSE(readCam.autoContrast);
    EXPECT_EQ(readCam.contrast, 21);
    EXPECT_EQ(readCam.brightness, 22);
    EXPECT_EQ(readCam.saturation, 24);
    EXPECT_EQ(readCam.exposure, -7);
    EXPECT_EQ(read.GetBodyThreshold(), 77);
    EXPECT_EQ(read.GetCentreOfGravityColor(), (Rgb {119, 120, 121}));
    // The zones block is read for version 4 too, with the same four zones.
    EXPECT_EQ(read.GetZoneCount(), 4);
}

struct OldFile {
    int version;
    const char* text;
};

// Versions 1 to 3: positions only, colours in YUV, the object flag inverted.
TEST(SettingsFileTest, Versions1To3)
{
    // The part the three versions share. Each colour takes four lines, and the third one has to
    // land in index 2, so the count of lines per colour matters.
    const std::string body =
        "AutoContrast=0\nContrast=31\nAutoBrightness=0\nBrightness=32\nSharpness=33\n"
        "Saturation=34\nTimeCodeVisible=1\nTimeCodeLocation=2\nTimeCodeFormat=0\n"
        "FillContour=1\nObjectOnBackground=0\nBodyThreshold=66\nDetailFilter=4\n"
        "MotionMeasure=1\nUseBackground=0\n"
        "Y1=81\nU1=90\nV1=240\nX=0\nY2=0\nU2=0\nV2=0\nX=0\nY3=235\nU3=128\nV3=128\nX=0\n";
    for (int version : {1, 2, 3}) {
        std::string text = "Version=" + std::to_string(version) + "\nMode=2\nImageQuality=44\nOutputDvt=0\n";
        // The line for the video output came with version 2 and the shutter line with version 3.
        // As the lines are read by position, one too many or too few would shift all that follow.
        if (version >= 2)
            text += "OutputAvi=0\n";
        text += body;
        if (version == 3)
            text += "Shutter=-8\n";
        TrackerFilter f;
        // Switched on first, so that the effect of mode 2 can be seen.
        f.SetUseAutoColorsLed(true);
        FakeCamera cam;
        std::istringstream in(text);
        const SettingsReadResult r = ReadSettings(in, f, &cam, nullptr);
        SCOPED_TRACE(version);
        EXPECT_TRUE(r.problems.empty()) << r.problems.front();
        EXPECT_EQ(r.mode, 2);
        EXPECT_FALSE(f.GetUseAutoColorsLed());  // mode 2 switches the LED auto colours off
        EXPECT_EQ(f.GetImageQuality(), 44);
        EXPECT_FALSE(f.GetOutputDvt());
        EXPECT_EQ(f.GetOutputAvi(), version == 1);  // version 1 has no line for it
        EXPECT_FALSE(cam.autoContrast);
        EXPECT_EQ(cam.contrast, 31);
        EXPECT_EQ(cam.saturation, 34);
        // As with version 4, location and format are one higher than in the file: 2 becomes 3 and
        // 0 becomes 1.
        EXPECT_EQ(f.GetTimeCodeLocation(), 3);
        EXPECT_EQ(f.GetTimeCodeFormat(), 1);
        EXPECT_TRUE(f.GetFillContour());
        // The old flag says 0 and the new type is 1, the inversion named above.
        EXPECT_EQ(f.GetObjectBgrType(), 1);
        EXPECT_EQ(f.GetBodyThreshold(), 66);
        EXPECT_TRUE(f.GetMotionMeasure());
        // The one set of colours in the file goes to the LEDs and to the markers: 81, 90, 240
        // turns into red for both.
        EXPECT_EQ(f.GetLedColor(0), (Rgb {254, 0, 0}));
        EXPECT_EQ(f.GetMarkerColor(0), (Rgb {254, 0, 0}));
        EXPECT_TRUE(f.GetLedActive(0));
        EXPECT_FALSE(f.GetLedActive(1));  // all three components 0
        EXPECT_FALSE(f.GetMarkerActive(1));
        EXPECT_EQ(f.GetLedColor(2), (Rgb {254, 254, 254}));
        // Version 3 brings -8 from its last line; for the two versions without that line the
        // exposure is -5.
        EXPECT_EQ(cam.exposure, version == 3 ? -8 : -5);
        EXPECT_EQ(f.GetFileNumber(), 1);
    }
}

TEST(SettingsFileTest, YuvToRgbClampsEachComponent)
{
    // 128 in the second and third value means no colour, so 16 gives black and 235 white. White
    // comes out as 254, not 255.
    EXPECT_EQ(YuvToRgb(16, 128, 128), (Rgb {0, 0, 0}));
    EXPECT_EQ(YuvToRgb(235, 128, 128), (Rgb {254, 254, 254}));
    EXPECT_EQ(YuvToRgb(81, 90, 240), (Rgb {254, 0, 0}));
    // The values come from a file and can be any int. Taking an offset such as 128 from the lowest
    // int would overflow, so the result must be limited without the sum wrapping on the way. The
    // lowest int is written as a difference because its digits alone do not fit an int.
    EXPECT_EQ(YuvToRgb(2147483647, -2147483647 - 1, 0), (Rgb {255, 255, 0}));
}

TEST(SettingsFileTest, FactoryResetWritesTheGivenValues)
{
    TrackerFilter f;
    FakeCamera cam;
    // Starts from a state in which nothing is at its default, so a setting the reset forgets keeps
    // a value that shows.
    SetEverything(f, cam);
    RestoreFactoryDefaults(f, &cam);
    EXPECT_EQ(f.GetFileNamePrefix(), "");
    // 0 is the factory value; where the next file name is built it counts as 1.
    EXPECT_EQ(f.GetFileNumber(), 0);
    EXPECT_EQ(f.GetDatePrefixFormat(), 0);
    EXPECT_EQ(f.GetTimeCodeLocation(), 0);
    EXPECT_EQ(f.GetTimeCodeFormat(), 0);
    EXPECT_FALSE(f.GetTimeCodeVisible());
    EXPECT_EQ(f.GetTimeCodeColor(), (Rgb {0, 255, 0}));
    EXPECT_EQ(f.GetFileNameLocation(), 0);
    EXPECT_EQ(f.GetFileNameColor(), (Rgb {0, 255, 0}));
    // The filter's own default operations come after these and must leave them.
    EXPECT_FALSE(f.GetOutputDvt());
    EXPECT_TRUE(f.GetOutputAvi());
    EXPECT_EQ(f.GetRecordingRate(), 30);
    EXPECT_TRUE(f.GetUseAutoColorsLed());
    EXPECT_TRUE(cam.autoBrightness);
    EXPECT_TRUE(cam.autoContrast);
    // The camera is reset once, by its own operation and not only through the two automatic
    // settings.
    EXPECT_EQ(cam.resets, 1);
    // For settings without a value given above, a new filter is the measure.
    TrackerFilter fresh;
    EXPECT_EQ(f.GetBodyThreshold(), fresh.GetBodyThreshold());
    EXPECT_EQ(f.GetCrossHairSize(), fresh.GetCrossHairSize());
}

// A first start without a settings file says the factory settings apply: the filter starts with
// exactly what Restore Factory Settings gives (no DVT output among them).
TEST(SettingsFileTest, AFreshFilterHoldsTheFactorySettings)
{
    TrackerFilter fresh;
    EXPECT_FALSE(fresh.GetOutputDvt());
    TrackerFilter reset;
    FakeCamera cam;
    SetEverything(reset, cam);
    // Without a camera the reset deals with the filter alone, which is all this test compares.
    RestoreFactoryDefaults(reset, nullptr);
    reset.SetTrackerMode(0);  // as the reset command does after it
    // Comparing the written text takes in every filter setting that the file holds, so one added
    // later is covered without a change here.
    EXPECT_EQ(WriteSettingsText(fresh, nullptr, nullptr), WriteSettingsText(reset, nullptr, nullptr));
}

TEST(SettingsFileTest, NamesWhoseBackgroundWouldOverwriteThemAreRefused)
{
    // The background is stored under a name made from the settings file's own, so a name that
    // would give itself must be refused. That is the case for names ending in "bin", with or
    // without a dot or a folder. Names that are too short, such as ".tx" and the empty one, are
    // refused as well.
    EXPECT_TRUE(IsUsableSettingsPath("/data/Settings.txt"));
    EXPECT_TRUE(IsUsableSettingsPath("a.txt"));
    EXPECT_FALSE(IsUsableSettingsPath("/data/x.bin"));
    EXPECT_FALSE(IsUsableSettingsPath("/data/bin"));
    EXPECT_FALSE(IsUsableSettingsPath("bin"));
    EXPECT_FALSE(IsUsableSettingsPath(".tx"));
    EXPECT_FALSE(IsUsableSettingsPath(""));
}

}  // namespace
