/*
 * Reads, checks and writes the tracker's settings as lines of "key=value" text, and also sets
 * factory defaults. ReadSettings takes the version and mode lines, then hands one LineReader to
 * the reader for that version, which pushes values into the filter, the camera and the arena as it
 * goes. Numbers are found by position, the key serving only for messages, so readers and
 * WriteSettingsText must keep the same line order. CheckSettingsHeader consumes the first two
 * lines, which ReadSettings reads again, so the stream has to be back at its start in between. The
 * camera and arena may be null; their lines are still consumed.
 */
#include "capture/model/SettingsFile.h"

#include "capture/model/CaptureConfig.h"
#include "capture/model/TrackerReset.h"
#include "capture/model/ZonesBlock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

using platform::Rgb;
using platform::Rgba;
using platform::TrackerFilter;

// A surface alone is not enough: the arena counts as defined only once the filter holds at least
// one zone, so a freshly created arena still answers false.
bool CFilterArena::IsArenaDefined() { return m_surface && m_filter && m_filter->GetZoneCount() > 0; }

// Clears only the surface. The filter's own arena is deleted separately in RenewArena, which calls
// both.
void CFilterArena::DeleteArena()
{
    if (m_surface) {
        m_surface->RemoveAllZones();
        m_surface->RebuildPolygon();
    }
}

// Replaces the surface object, so a pointer to the old one is dead afterwards. This also creates
// the filter's arena, which is why RenewArena calls either this or the filter's CreateArena, not
// both.
void CFilterArena::CreateArena()
{
    if (m_filter)
        m_filter->CreateArena();
    m_surface = std::make_unique<VDX_ArenaSurf>();
}

namespace {

bool GetLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line))
        return false;
    // Files with Windows line ends leave a '\r' when read in binary mode. It would break the exact
    // length test in CheckSettingsHeader and end up inside the file name prefix.
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Limits before narrowing: 300 becomes 255 and -5 becomes 0, where a bare cast would wrap 300 to
// 44.
uint8_t Component(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Reads the file's lines in order; every value that cannot be taken keeps the current one and
// is reported with its line number.
class LineReader {
public:
    LineReader(std::istream& in, std::vector<std::string>& problems) : m_in(in), m_problems(problems) { }

    // The number on the next line; nothing when it is missing or damaged.
    std::optional<int> Value(const char* key)
    {
        std::string line;
        if (!Next(line, key))
            return std::nullopt;
        // The text before '=' is not compared with the key, so a line that was added or dropped
        // shifts the settings behind it.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            Damaged(key);
            return std::nullopt;
        }
        const char* begin = line.c_str() + eq + 1;
        char* end = nullptr;
        const long v = std::strtol(begin, &end, 10);
        // strtol moves the end pointer only when it found digits, so "Contrast=" and
        // "Contrast=abc" count as damaged, while "Contrast=12abc" gives 12.
        if (end == begin) {
            Damaged(key);
            return std::nullopt;
        }
        // Where long has 64 bits, 3000000000 is cut to INT_MAX here; where it has 32, strtol has
        // already stopped at that limit.
        return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    }
    // A missing or damaged line yields the passed current value, so callers can hand the result to
    // a setter unconditionally and the setting stays as it was.
    int Int(const char* key, int current) { return Value(key).value_or(current); }
    bool Bool(const char* key, bool current) { return Int(key, current ? 1 : 0) != 0; }
    uint8_t Byte(const char* key, uint8_t current) { return Component(Int(key, current)); }
    // Three separate statements fix the reading order to red, green, blue. As arguments of one
    // call they could be evaluated in another order and take each other's lines.
    Rgb Color(const char* r, const char* g, const char* b, Rgb c)
    {
        c.r = Byte(r, c.r);
        c.g = Byte(g, c.g);
        c.b = Byte(b, c.b);
        return c;
    }
    // The prefix line: a line without the key gives the empty prefix, as does a prefix the
    // filter would refuse.
    std::string Prefix(const std::string& current)
    {
        std::string line;
        // Only an ended file keeps the current prefix. A line that is there but unusable clears
        // it, and no problem is reported for that.
        if (!Next(line, "FileNamePrefix"))
            return current;
        if (line.find("FileNamePrefix") == std::string::npos)
            return "";
        const size_t eq = line.find('=');
        // The value is everything behind the first '=', spaces and further '=' signs included.
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        return platform::IsValidFileNamePrefix(value) ? value : std::string();
    }
    // Consumes one line whose content is not used, to keep the following reads in position.
    void Skip(const char* what)
    {
        std::string line;
        Next(line, what);
    }
    // Hands out a line uninterpreted and without reporting the end, for the zones block. Once the
    // end is reached it stays reached, and the line number stays at the last line read.
    bool NextRaw(std::string& line)
    {
        if (m_ended || !GetLine(m_in, line)) {
            m_ended = true;
            return false;
        }
        ++m_line;
        return true;
    }
    int LineNumber() const { return m_line; }

private:
    bool Next(std::string& line, const char* key)
    {
        if (NextRaw(line))
            return true;
        // A file cut short would otherwise give one message for each setting behind the cut; only
        // the first missing key is named.
        if (!m_reportedEnd) {
            m_reportedEnd = true;
            m_problems.push_back("The file ends at line " + std::to_string(m_line) + ", before \"" + key +
                                 "\"; the settings from there on keep their values.");
        }
        return false;
    }
    void Damaged(const char* key)
    {
        m_problems.push_back("Line " + std::to_string(m_line) + " (\"" + key +
                             "\") is damaged; that setting keeps its value.");
    }

    std::istream& m_in;
    std::vector<std::string>& m_problems;
    int m_line = 0;
    bool m_ended = false;
    bool m_reportedEnd = false;
};

// The camera's values, read whole and applied in one order.
struct CameraBlock {
    bool autoContrast = true;
    int contrast = 0;
    bool autoBrightness = true;
    int brightness = 0;
    int sharpness = 0;
    int saturation = 0;
    int shutter = -5;
};

// Without a camera the struct's own defaults are returned, so reading has fallbacks and writing
// still puts out a full set of camera lines, for instance "Shutter=-5".
CameraBlock CurrentCamera(ICameraSettings* camera)
{
    CameraBlock c;
    if (!camera)
        return c;
    c.autoContrast = camera->GetAutoContrast();
    c.contrast = camera->GetContrast();
    c.autoBrightness = camera->GetAutoBrightness();
    c.brightness = camera->GetBrightness();
    c.sharpness = camera->GetSharpness();
    c.saturation = camera->GetSaturation();
    c.shutter = camera->GetExposure();
    return c;
}

// AutoContrast, Contrast, AutoBrightness, Brightness, Sharpness, Saturation (and Shutter).
void ReadCameraBlock(LineReader& r, CameraBlock& c, bool withShutter)
{
    c.autoContrast = r.Bool("AutoContrast", c.autoContrast);
    c.contrast = r.Int("Contrast", c.contrast);
    c.autoBrightness = r.Bool("AutoBrightness", c.autoBrightness);
    c.brightness = r.Int("Brightness", c.brightness);
    c.sharpness = r.Int("Sharpness", c.sharpness);
    c.saturation = r.Int("Saturation", c.saturation);
    // Versions 1 to 3 keep the shutter elsewhere or lack it, so ReadVersion1To3 fills it in itself
    // before applying the block.
    if (withShutter)
        c.shutter = r.Int("Shutter", c.shutter);
}

// The exposure travels with the auto contrast flag and not with auto brightness. Both auto flags
// are set before the manual value that is passed along with them.
void ApplyCamera(ICameraSettings* camera, const CameraBlock& c)
{
    if (!camera)
        return;
    camera->SetAutoContrast(c.autoContrast);
    camera->SetContrast(c.contrast, c.autoContrast);
    camera->SetExposure(c.shutter, c.autoContrast);
    camera->SetAutoBrightness(c.autoBrightness);
    camera->SetBrightness(c.brightness, c.autoBrightness);
    camera->SetSharpness(c.sharpness);
    camera->SetSaturation(c.saturation);
}

// Leaves an empty arena in place of the old one. The surface and the filter are both cleared
// before either is created again.
void RenewArena(TrackerFilter& f, ISettingsArena* arena)
{
    if (arena)
        arena->DeleteArena();
    f.DeleteArena();
    if (arena)
        arena->CreateArena();
    else
        f.CreateArena();
}

// From "ObjectBgrType" to the end, the same in versions 4 and 5.
void ReadTrackingAndArena(LineReader& r, TrackerFilter& f, ISettingsArena* arena,
                          std::vector<std::string>& problems)
{
    // From here the order of the calls is the file format. Each must stay where WriteSettingsText
    // puts its line.
    f.SetObjectBgrType(r.Int("ObjectBgrType", f.GetObjectBgrType()));
    f.SetBodyThreshold(r.Int("BodyThreshold", f.GetBodyThreshold()));
    f.SetDetailFilter(r.Int("DetailFilter", f.GetDetailFilter()));
    f.SetCloseContourLevel(r.Int("CloseContourLevel", f.GetCloseContourLevel()));
    f.SetBodyMinArea(r.Int("BodyMinArea", f.GetBodyMinArea()));
    f.SetMotionMeasure(r.Bool("MotionMeasure", f.GetMotionMeasure()));
    f.SetUseBackground(r.Bool("UseBackground", f.GetUseBackground()));
    f.SetUseAutoColorsLed(r.Bool("UseAutoColorsLED", f.GetUseAutoColorsLed()));
    f.SetUseAutoColorsMarkers(r.Bool("UseAutoColorsMarkers", f.GetUseAutoColorsMarkers()));
    f.SetTotalLeds(r.Int("TotalNLEDs", f.GetTotalLeds()));
    f.SetUseDetailFilterLed(r.Bool("UseDetailFilterLED", f.GetUseDetailFilterLed()));
    f.SetUseDetailFilterMarkers(r.Bool("UseDetailFilterMrk", f.GetUseDetailFilterMarkers()));
    f.SetLedMinArea(r.Int("LEDMinArea", f.GetLedMinArea()));
    f.SetMarkersMinArea(r.Int("MarkersMinArea", f.GetMarkersMinArea()));
    static const char* const ledKeys[3][3] = {{"LEDColor1R", "LEDColor1G", "LEDColor1B"},
                                              {"LEDColor2R", "LEDColor2G", "LEDColor2B"},
                                              {"LEDColor3R", "LEDColor3G", "LEDColor3B"}};
    static const char* const markerKeys[3][3] = {{"MColor1R", "MColor1G", "MColor1B"},
                                                 {"MColor2R", "MColor2G", "MColor2B"},
                                                 {"MColor3R", "MColor3G", "MColor3B"}};
    for (int i = 0; i < 3; ++i)
        f.SetLedColor(i, r.Color(ledKeys[i][0], ledKeys[i][1], ledKeys[i][2], f.GetLedColor(i)));
    for (int i = 0; i < 3; ++i)
        f.SetMarkerColor(i,
                         r.Color(markerKeys[i][0], markerKeys[i][1], markerKeys[i][2], f.GetMarkerColor(i)));
    f.SetLedThreshold(r.Int("LEDThreshold", f.GetLedThreshold()));
    static const char* const thresholdKeys[3] = {"MThreshold1", "MThreshold2", "MThreshold3"};
    for (int i = 0; i < 3; ++i)
        f.SetMarkerThreshold(i, r.Int(thresholdKeys[i], f.GetMarkerThreshold(i)));
    static const char* const ledActiveKeys[3] = {"LEDActive1", "LEDActive2", "LEDActive3"};
    for (int i = 0; i < 3; ++i)
        f.SetLedActive(i, r.Bool(ledActiveKeys[i], f.GetLedActive(i)));
    // The three lines carry the same key and differ only by position: the first belongs to LED 0,
    // the second to LED 1, the third to LED 2.
    for (int i = 0; i < 3; ++i)
        f.SetLedEnabled(i, r.Bool("LEDEnabled1", f.GetLedEnabled(i)));
    static const char* const markerActiveKeys[3] = {"MakerActive1", "MakerActive2", "MakerActive3"};
    for (int i = 0; i < 3; ++i)
        f.SetMarkerActive(i, r.Bool(markerActiveKeys[i], f.GetMarkerActive(i)));
    // Comes after the colours, thresholds and active flags have been set, so that what is applied
    // is the file's values and not a mix with earlier ones.
    f.ApplyLedColors();
    for (int i = 0; i < 3; ++i)
        f.ApplyMarkerColor(i);

    f.SetShowTrackWnd(r.Bool("ShowTrackWnd", f.GetShowTrackWnd()));
    f.SetShowAllContours(r.Bool("ShowAllContours", f.GetShowAllContours()));
    f.SetShowTrack(r.Bool("ShowTrack", f.GetShowTrack()));
    f.SetShowWholeTrack(r.Bool("ShowWholeTrack", f.GetShowWholeTrack()));
    // One line serves both the track length and the number of track points.
    if (const std::optional<int> points = r.Value("NTrackPoints")) {
        f.SetTrackLength(*points);
        f.SetTrackPoints(*points);
    }
    f.SetShowContour(r.Bool("ShowContour", f.GetShowContour()));
    // Two consecutive lines named "ShowBody" follow: the first is the fill, the second the centre
    // of gravity. Swapping these two calls would swap the settings without any message.
    f.SetFillContour(r.Bool("ShowBody", f.GetFillContour()));
    f.SetShowCentreOfGravity(r.Bool("ShowBody", f.GetShowCentreOfGravity()));
    f.SetCrossHairSize(r.Int("CrossHairSize", f.GetCrossHairSize()));
    f.SetTrackWndColor(r.Color("TrackWndColorR", "TrackWndColorG", "TrackWndColorB", f.GetTrackWndColor()));
    f.SetAllContColor(r.Color("AllContColorR", "AllContColorG", "AllContColorB", f.GetAllContColor()));
    // Reads in the same order as Color with the alpha line last, matching the writer, which puts
    // out the colour first and then its alpha.
    auto rgba = [&r](const char* rk, const char* gk, const char* bk, const char* ak, Rgba c) {
        c.r = r.Byte(rk, c.r);
        c.g = r.Byte(gk, c.g);
        c.b = r.Byte(bk, c.b);
        c.a = r.Byte(ak, c.a);
        return c;
    };
    f.SetTrackColorRGBA(
        rgba("TrackColorR", "TrackColorG", "TrackColorB", "TrackColorA", f.GetTrackColorRGBA()));
    f.SetContourColorRGBA(
        rgba("ContourColorR", "ContourColorG", "ContourColorB", "ContourColorA", f.GetContourColorRGBA()));
    f.SetFillColorRGBA(rgba("BodyColorR", "BodyColorG", "BodyColorB", "BodyColorA", f.GetFillColorRGBA()));
    f.SetCentreOfGravityColor(
        r.Color("CentGravColorR", "CentGravColorG", "CentGravColorB", f.GetCentreOfGravityColor()));

    // A damaged "ArenaDefined" line leaves the arena as it is.
    const std::optional<int> defined = r.Value("ArenaDefined");
    if (!defined)
        return;
    // With 0 the file ends here, so nothing more is read. An arena without zones is left alone,
    // and one with zones is replaced by an empty one.
    if (*defined == 0) {
        if (arena ? arena->IsArenaDefined() : f.GetZoneCount() > 0)
            RenewArena(f, arena);
        return;
    }
    // The old zones must go before the new ones are read, or both sets would be in the filter. The
    // surface is fetched only afterwards because CFilterArena replaces it during the renewal.
    RenewArena(f, arena);
    VDX_BasicZOISurf* surface = arena ? arena->GetArenaSurface() : nullptr;
    VDX_ArenaSurf fallback;
    // Without a surface the look goes into a local that is thrown away. The lines still have to be
    // read, since the zones block starts right behind them.
    VDX_BasicZOISurf& look = surface ? *surface : fallback;
    look.SetOutline(r.Bool("OutlineArena", look.GetOutline()));
    look.SetFill(r.Bool("FillArena", look.GetFill()));
    look.SetTransparency(r.Byte("ArenaTranspar", static_cast<uint8_t>(look.GetTransparency())));
    int cr, cg, cb;
    // The surface gives its colour as ints, so the components are limited to 0..255 before they
    // serve as fallbacks.
    look.GetOutlineColor(cr, cg, cb);
    const Rgb outline = r.Color("ArenaOutlineColorR", "ArenaOutlineColorG", "ArenaOutlineColorB",
                                Rgb {Component(cr), Component(cg), Component(cb)});
    look.SetOutlineColor(outline.r, outline.g, outline.b);
    look.GetFillColor(cr, cg, cb);
    const Rgb fill = r.Color("ArenaFillColorR", "ArenaFillColorG", "ArenaFillColorB",
                             Rgb {Component(cr), Component(cg), Component(cb)});
    look.SetFillColor(fill.r, fill.g, fill.b);

    // The zones come through the same reader, so its line count goes on. The number passed is that
    // of the first zones line: after 120 lines read, it is 121.
    ReadZonesBlock([&r](std::string& line) { return r.NextRaw(line); }, r.LineNumber() + 1, f, problems);
    if (arena)
        arena->ZonesRead();
    // Reached only when an arena was read; the returns above skip it. It needs the zones in place,
    // so it stays last.
    ReinitTracking(f);
}

// Mirrors the order of WriteSettingsText. A setting added to one must be added at the same place
// in the other, and files already written would then be one line short unless the version is
// raised.
void ReadVersion5(LineReader& r, TrackerFilter& f, ICameraSettings* camera, ISettingsArena* arena,
                  std::vector<std::string>& problems)
{
    f.SetImageQuality(r.Int("ImageQuality", f.GetImageQuality()));
    f.SetOutputDvt(r.Bool("OutputDvt", f.GetOutputDvt()));
    f.SetOutputAvi(r.Bool("OutputAvi", f.GetOutputAvi()));
    f.SetRecordingRate(r.Int("RecorderFrameRate", f.GetRecordingRate()));
    f.SetFileNamePrefix(r.Prefix(f.GetFileNamePrefix()));
    f.SetDatePrefixFormat(r.Int("DatePrefixFormat", f.GetDatePrefixFormat()));
    f.SetFileNumber(r.Int("FileNum", f.GetFileNumber()));
    f.SetTimeCodeVisible(r.Bool("TimeCodeVisible", f.GetTimeCodeVisible()));
    f.SetTimeCodeLocation(r.Int("TimeCodeLocation", f.GetTimeCodeLocation()));
    f.SetTimeCodeFormat(r.Int("TimeCodeFormat", f.GetTimeCodeFormat()));
    f.SetTimeCodeColor(r.Color("TimecodeColorR", "TimecodeColorG", "TimecodeColorB", f.GetTimeCodeColor()));
    f.SetFileNameVisible(r.Bool("FilenameVisible", f.GetFileNameVisible()));
    f.SetFileNameLocation(r.Int("FilenameLocation", f.GetFileNameLocation()));
    f.SetFileNameColor(r.Color("FilenameColorR", "FilenameColorG", "FilenameColorB", f.GetFileNameColor()));
    {
        // The overlay is applied once, under the filter's lock, after the time code and file name
        // settings it depends on have been read.
        f.Lock();
        f.ApplyOverlaySettings();
        f.Unlock();
    }
    CameraBlock c = CurrentCamera(camera);
    ReadCameraBlock(r, c, true);
    ApplyCamera(camera, c);
    ReadTrackingAndArena(r, f, arena, problems);
}

// Differs from version 5 in its order and content: the camera block comes before the time code,
// and there are no lines for frame rate, prefix, date, file number or file name overlay.
// ReadSettings has given most of those fixed values beforehand.
void ReadVersion4(LineReader& r, TrackerFilter& f, ICameraSettings* camera, ISettingsArena* arena,
                  std::vector<std::string>& problems)
{
    f.SetImageQuality(r.Int("ImageQuality", f.GetImageQuality()));
    f.SetOutputDvt(r.Bool("OutputDvt", f.GetOutputDvt()));
    f.SetOutputAvi(r.Bool("OutputAvi", f.GetOutputAvi()));
    CameraBlock c = CurrentCamera(camera);
    ReadCameraBlock(r, c, true);
    ApplyCamera(camera, c);
    f.SetTimeCodeVisible(r.Bool("TimeCodeVisible", f.GetTimeCodeVisible()));
    // Older files store the location and format one lower.
    if (const std::optional<int> v = r.Value("TimeCodeLocation"))
        f.SetTimeCodeLocation(*v == INT_MAX ? *v : *v + 1);
    // A stored 0 becomes 1 here. INT_MAX is passed unchanged because adding 1 would overflow, and
    // a missing or damaged line leaves the setting untouched.
    if (const std::optional<int> v = r.Value("TimeCodeFormat"))
        f.SetTimeCodeFormat(*v == INT_MAX ? *v : *v + 1);
    f.SetTimeCodeColor(r.Color("TimecodeColorR", "TimecodeColorG", "TimecodeColorB", f.GetTimeCodeColor()));
    ReadTrackingAndArena(r, f, arena, problems);
}

// The three oldest formats share one layout: the AVI line exists from version 2 on and the shutter
// line only in version 3. They carry no arena, and colours are stored as YUV.
void ReadVersion1To3(LineReader& r, int version, TrackerFilter& f, ICameraSettings* camera,
                     ISettingsArena* arena)
{
    f.SetImageQuality(r.Int("image quality", f.GetImageQuality()));
    f.SetOutputDvt(r.Bool("output DVT", f.GetOutputDvt()));
    if (version >= 2)
        f.SetOutputAvi(r.Bool("output AVI", f.GetOutputAvi()));
    CameraBlock c = CurrentCamera(camera);
    ReadCameraBlock(r, c, false);
    f.SetTimeCodeVisible(r.Bool("time code visible", f.GetTimeCodeVisible()));
    if (const std::optional<int> v = r.Value("time code location"))
        f.SetTimeCodeLocation(*v == INT_MAX ? *v : *v + 1);
    if (const std::optional<int> v = r.Value("time code format"))
        f.SetTimeCodeFormat(*v == INT_MAX ? *v : *v + 1);
    f.SetFillContour(r.Bool("fill contour", f.GetFillContour()));
    // The old value has the opposite sense: a stored 1 (or any other non-zero value) becomes type
    // 0, and a stored 0 becomes type 1.
    if (const std::optional<int> v = r.Value("object/background"))
        f.SetObjectBgrType(*v != 0 ? 0 : 1);
    f.SetBodyThreshold(r.Int("body threshold", f.GetBodyThreshold()));
    f.SetDetailFilter(r.Int("detail filter", f.GetDetailFilter()));
    f.SetMotionMeasure(r.Bool("motion measure", f.GetMotionMeasure()));
    f.SetUseBackground(r.Bool("use background", f.GetUseBackground()));
    // Twelve lines in all: three times Y, U and V, each triple followed by a line that is not
    // used. The skip for the last triple comes after the loop.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            r.Skip("colour line");
        // The three lines are read before any is tested, so a damaged Y does not leave its U and V
        // behind for the next colour.
        const std::optional<int> y = r.Value("colour Y");
        const std::optional<int> u = r.Value("colour U");
        const std::optional<int> v = r.Value("colour V");
        if (!y || !u || !v)
            continue;
        // Three zeros mark an unused slot. The colour itself is set all the same, and 0,0,0
        // converts to red 0, green 135, blue 0, so the active flag and not the colour tells
        // whether a slot is in use.
        const bool active = *y != 0 || *u != 0 || *v != 0;
        f.SetLedActive(i, active);
        f.SetMarkerActive(i, active);
        const Rgb rgb = YuvToRgb(*y, *u, *v);
        f.SetLedColor(i, rgb);
        f.SetMarkerColor(i, rgb);
        f.ApplyMarkerColor(i);
    }
    r.Skip("colour line");
    // Versions 1 and 2 have no shutter line and get -5 whatever the camera has now. The camera
    // block read earlier is applied only here, once the shutter is known.
    c.shutter = version == 3 ? r.Int("shutter", c.shutter) : -5;
    ApplyCamera(camera, c);
    // These files cannot describe an arena, so one left from before is emptied instead of being
    // kept beside the loaded settings.
    if (arena ? arena->IsArenaDefined() : f.GetZoneCount() > 0)
        RenewArena(f, arena);
}

// Taking a long makes flags come out as 0 or 1 and colour bytes as numbers, not as characters.
void Put(std::string& text, const char* key, long value)
{
    text += key;
    text += '=';
    text += std::to_string(value);
    text += '\n';
}

void PutColor(std::string& text, const char* r, const char* g, const char* b, Rgb c)
{
    Put(text, r, c.r);
    Put(text, g, c.g);
    Put(text, b, c.b);
}

}  // namespace

// Reads only the two header lines and touches no setting, so a file can be turned down before
// anything is changed.
SettingsHeader CheckSettingsHeader(std::istream& in)
{
    std::string first, second;
    if (!GetLine(in, first) || !GetLine(in, second))
        return SettingsHeader::Truncated;
    // "Version=" has eight characters and one digit follows, so "Version=3" passes while
    // "Version=10" and "Version=3 " are foreign. The format cannot go past version 9 without
    // changing this test.
    if (first.size() != 9 || first.compare(0, 8, "Version=") != 0 || first[8] < '1' ||
        first[8] > '0' + kSettingsVersion)
        return SettingsHeader::Foreign;
    // Only the start of the line is tested; a mode that is out of range is dealt with in
    // ReadSettings.
    if (second.compare(0, 5, "Mode=") != 0)
        return SettingsHeader::Foreign;
    return SettingsHeader::Good;
}

SettingsReadResult ReadSettings(std::istream& in, TrackerFilter& f, ICameraSettings* camera,
                                ISettingsArena* arena)
{
    SettingsReadResult result;
    LineReader r(in, result.problems);
    result.version = r.Int("Version", 0);
    const int mode = r.Int("Mode", 0);
    // The file's mode is handed back to the caller and not applied here. Anything outside 0..3,
    // such as 7, is returned as 0.
    result.mode = mode >= 0 && mode <= 3 ? mode : 0;
    // A missing or damaged version line reads as 0 and ends here too, before the filter, camera or
    // arena has been changed.
    if (result.version < 1 || result.version > kSettingsVersion) {
        result.problems.push_back("The version " + std::to_string(result.version) + " is not known.");
        return result;
    }
    f.SetTrackerMode(0);
    // Files before version 5 have no lines for these settings. Fixed values keep the result from
    // depending on what was set before the load.
    if (result.version < 5) {
        f.SetFileNamePrefix("");
        f.SetDatePrefixFormat(0);
        f.SetFileNumber(1);
        f.SetFileNameLocation(1);
        f.SetRecordingRate(30);
        f.SetFileNameVisible(false);
    }
    if (result.version <= 3) {
        // The old files have no line for automatic colours, so the flag is cleared for the kind of
        // colour the mode works with; the other flag keeps its value.
        if (result.mode == 2)
            f.SetUseAutoColorsLed(false);
        else if (result.mode == 3)
            f.SetUseAutoColorsMarkers(false);
        ReadVersion1To3(r, result.version, f, camera, arena);
    } else if (result.version == 4) {
        ReadVersion4(r, f, camera, arena, result.problems);
    } else {
        ReadVersion5(r, f, camera, arena, result.problems);
    }
    return result;
}

// Writes the newest format only, in exactly the order ReadVersion5 and ReadTrackingAndArena read
// it. Nothing is written to disk; the caller gets the text.
std::string WriteSettingsText(TrackerFilter& f, ICameraSettings* camera, ISettingsArena* arena)
{
    std::string t;
    t.reserve(4096);
    Put(t, "Version", kSettingsVersion);
    Put(t, "Mode", f.GetTrackerMode());
    Put(t, "ImageQuality", f.GetImageQuality());
    Put(t, "OutputDvt", f.GetOutputDvt());
    Put(t, "OutputAvi", f.GetOutputAvi());
    Put(t, "RecorderFrameRate", f.GetRecordingRate());
    // The prefix is text, so it cannot go through Put, which takes numbers.
    t += "FileNamePrefix=" + f.GetFileNamePrefix() + "\n";
    Put(t, "DatePrefixFormat", f.GetDatePrefixFormat());
    Put(t, "FileNum", f.GetFileNumber());
    Put(t, "TimeCodeVisible", f.GetTimeCodeVisible());
    Put(t, "TimeCodeLocation", f.GetTimeCodeLocation());
    Put(t, "TimeCodeFormat", f.GetTimeCodeFormat());
    PutColor(t, "TimecodeColorR", "TimecodeColorG", "TimecodeColorB", f.GetTimeCodeColor());
    Put(t, "FilenameVisible", f.GetFileNameVisible());
    Put(t, "FilenameLocation", f.GetFileNameLocation());
    PutColor(t, "FilenameColorR", "FilenameColorG", "FilenameColorB", f.GetFileNameColor());
    const CameraBlock c = CurrentCamera(camera);
    Put(t, "AutoContrast", c.autoContrast);
    Put(t, "Contrast", c.contrast);
    Put(t, "AutoBrightness", c.autoBrightness);
    Put(t, "Brightness", c.brightness);
    Put(t, "Sharpness", c.sharpness);
    Put(t, "Saturation", c.saturation);
    Put(t, "Shutter", c.shutter);
    Put(t, "ObjectBgrType", f.GetObjectBgrType());
    Put(t, "BodyThreshold", f.GetBodyThreshold());
    Put(t, "DetailFilter", f.GetDetailFilter());
    Put(t, "CloseContourLevel", f.GetCloseContourLevel());
    Put(t, "BodyMinArea", f.GetBodyMinArea());
    Put(t, "MotionMeasure", f.GetMotionMeasure());
    Put(t, "UseBackground", f.GetUseBackground());
    Put(t, "UseAutoColorsLED", f.GetUseAutoColorsLed());
    Put(t, "UseAutoColorsMarkers", f.GetUseAutoColorsMarkers());
    Put(t, "TotalNLEDs", f.GetTotalLeds());
    Put(t, "UseDetailFilterLED", f.GetUseDetailFilterLed());
    Put(t, "UseDetailFilterMrk", f.GetUseDetailFilterMarkers());
    Put(t, "LEDMinArea", f.GetLedMinArea());
    Put(t, "MarkersMinArea", f.GetMarkersMinArea());
    PutColor(t, "LEDColor1R", "LEDColor1G", "LEDColor1B", f.GetLedColor(0));
    PutColor(t, "LEDColor2R", "LEDColor2G", "LEDColor2B", f.GetLedColor(1));
    PutColor(t, "LEDColor3R", "LEDColor3G", "LEDColor3B", f.GetLedColor(2));
    PutColor(t, "MColor1R", "MColor1G", "MColor1B", f.GetMarkerColor(0));
    PutColor(t, "MColor2R", "MColor2G", "MColor2B", f.GetMarkerColor(1));
    PutColor(t, "MColor3R", "MColor3G", "MColor3B", f.GetMarkerColor(2));
    Put(t, "LEDThreshold", f.GetLedThreshold());
    Put(t, "MThreshold1", f.GetMarkerThreshold(0));
    Put(t, "MThreshold2", f.GetMarkerThreshold(1));
    Put(t, "MThreshold3", f.GetMarkerThreshold(2));
    Put(t, "LEDActive1", f.GetLedActive(0));
    Put(t, "LEDActive2", f.GetLedActive(1));
    Put(t, "LEDActive3", f.GetLedActive(2));
    // The key of all three enabled lines has always been "LEDEnabled1".
    Put(t, "LEDEnabled1", f.GetLedEnabled(0));
    Put(t, "LEDEnabled1", f.GetLedEnabled(1));
    Put(t, "LEDEnabled1", f.GetLedEnabled(2));
    Put(t, "MakerActive1", f.GetMarkerActive(0));
    Put(t, "MakerActive2", f.GetMarkerActive(1));
    Put(t, "MakerActive3", f.GetMarkerActive(2));
    Put(t, "ShowTrackWnd", f.GetShowTrackWnd());
    Put(t, "ShowAllContours", f.GetShowAllContours());
    Put(t, "ShowTrack", f.GetShowTrack());
    Put(t, "ShowWholeTrack", f.GetShowWholeTrack());
    Put(t, "NTrackPoints", f.GetTrackPoints());
    Put(t, "ShowContour", f.GetShowContour());
    // Fill contour and centre of gravity share the key "ShowBody".
    Put(t, "ShowBody", f.GetFillContour());
    Put(t, "ShowBody", f.GetShowCentreOfGravity());
    Put(t, "CrossHairSize", f.GetCrossHairSize());
    PutColor(t, "TrackWndColorR", "TrackWndColorG", "TrackWndColorB", f.GetTrackWndColor());
    PutColor(t, "AllContColorR", "AllContColorG", "AllContColorB", f.GetAllContColor());
    const Rgba track = f.GetTrackColorRGBA();
    PutColor(t, "TrackColorR", "TrackColorG", "TrackColorB", Rgb {track.r, track.g, track.b});
    Put(t, "TrackColorA", track.a);
    const Rgba contour = f.GetContourColorRGBA();
    PutColor(t, "ContourColorR", "ContourColorG", "ContourColorB", Rgb {contour.r, contour.g, contour.b});
    Put(t, "ContourColorA", contour.a);
    const Rgba body = f.GetFillColorRGBA();
    PutColor(t, "BodyColorR", "BodyColorG", "BodyColorB", Rgb {body.r, body.g, body.b});
    Put(t, "BodyColorA", body.a);
    PutColor(t, "CentGravColorR", "CentGravColorG", "CentGravColorB", f.GetCentreOfGravityColor());
    // True only when an arena was passed, which is why the code after the return below may use the
    // pointer without testing it again.
    const bool defined = arena ? arena->IsArenaDefined() : false;
    Put(t, "ArenaDefined", defined);
    if (!defined)
        return t;
    VDX_ArenaSurf fallback;
    const VDX_BasicZOISurf* surface = arena->GetArenaSurface();
    // Without a surface the look of a new one is written, so the zones block still starts at the
    // line where the reader expects it.
    const VDX_BasicZOISurf& look = surface ? *surface : fallback;
    Put(t, "OutlineArena", look.GetOutline());
    Put(t, "FillArena", look.GetFill());
    Put(t, "ArenaTranspar", look.GetTransparency());
    int r, g, b;
    look.GetOutlineColor(r, g, b);
    Put(t, "ArenaOutlineColorR", r);
    Put(t, "ArenaOutlineColorG", g);
    Put(t, "ArenaOutlineColorB", b);
    look.GetFillColor(r, g, b);
    Put(t, "ArenaFillColorR", r);
    Put(t, "ArenaFillColorG", g);
    Put(t, "ArenaFillColorB", b);
    WriteZonesBlock(t, f);
    return t;
}

// Works on the current filter directly, without a file. The camera part is skipped when there is
// none, and the arena and tracker mode are not set here.
void RestoreFactoryDefaults(TrackerFilter& f, ICameraSettings* camera)
{
    f.SetFileNamePrefix("");
    f.SetFileNameSuffix("");
    f.SetDatePrefixFormat(0);
    f.SetFileNumber(0);
    f.SetRecordingRate(30);
    f.SetOutputDvt(false);
    f.SetOutputAvi(true);
    if (camera) {
        camera->SetAutoBrightness(true);
        camera->SetAutoContrast(true);
        camera->ResetControls();
    }
    f.SetImageDefaults();
    f.SetTimeCodeVisible(false);
    f.SetTimeCodeLocation(0);
    f.SetTimeCodeFormat(0);
    f.SetTimeCodeColor(Rgb {0, 255, 0});
    f.SetFileNameVisible(false);
    f.SetFileNameLocation(0);
    f.SetFileNameColor(Rgb {0, 255, 0});
    f.SetContourDefaults();
    f.SetUseAutoColorsLed(true);
    f.SetLedDefaults();
    f.SetMarkerDefaults();
    f.SetVisualizationDefaults();
}

// Converts video-range YUV, where Y 16 is black and U and V are centred on 128. For 81, 90, 240: c
// is 75.66, d is 112 and e is -38, giving red 254.4, green -0.5 and blue -1.0, thus 254, 0, 0.
Rgb YuvToRgb(int y, int u, int v)
{
    const double c = 1.164 * (static_cast<double>(y) - 16);
    const double d = static_cast<double>(v) - 128;
    const double e = static_cast<double>(u) - 128;
    // The limits come before the cast because converting a double outside 0..255 to uint8_t is
    // undefined. Fractions are cut off, not rounded: Y 235 with neutral U and V gives 254.
    auto clamp = [](double x) -> uint8_t { return x < 0 ? 0 : x > 255 ? 255 : static_cast<uint8_t>(x); };
    return Rgb {clamp(c + 1.596 * d), clamp(c - 0.813 * d - 0.391 * e), clamp(c + 2.018 * e)};
}

bool IsUsableSettingsPath(const std::string& path)
{
    // The length is tested first, so BackgroundPathOf is not called with fewer than four
    // characters. A path that it maps to itself is refused, since the settings and the derived
    // path would then name the same file.
    return path.size() >= 4 && BackgroundPathOf(path) != path;
}
