/*
 * Keeps the settings and the window placement in three keys under HKCU and tells the user when
 * that fails. Load overwrites only what the key store holds, so the defaults of the struct stand
 * for the rest, and Save writes the whole set back. A stored placement can be fitted to the
 * present screens with OntoScreens. The two message functions belong to the start and the end of
 * the run: both ask the store for problems with the files of the three keys, the first picking
 * regular files and the second the others, to which it adds failed writes.
 */
#include "viewer/model/VistrelSettings.h"

#include "platform/MessageSink.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace vistrel {
namespace {

using platform::Registry;
using platform::RegRoot;

// TellSettingsNotRead and SaveAtExit both loop over these three keys; a new key has to join both
// lists, or its file problems go unreported there.
const char* const kGeneral = "Software\\Zentor Inc\\Vistrel\\General";
const char* const kColors = "Software\\Zentor Inc\\Vistrel\\Colors";
const char* const kWindow = "Software\\Zentor Inc\\Vistrel\\Window Size";

// The member's type selects the overload. A missing value leaves the member untouched. The cast
// brings back negative numbers: -1 is saved as 0xFFFFFFFF and read as -1 again.
void Get(const char* key, const char* name, int32_t& v)
{
    if (auto d = Registry::GetDword(RegRoot::HKCU, key, name))
        v = static_cast<int32_t>(*d);
}
void Get(const char* key, const char* name, bool& v)
{
    // Any number other than 0 counts as true.
    if (auto d = Registry::GetDword(RegRoot::HKCU, key, name))
        v = *d != 0;
}
void Get(const char* key, const char* name, uint32_t& v)
{
    if (auto d = Registry::GetDword(RegRoot::HKCU, key, name))
        v = *d;
}
// A bool converts to 0 or 1 on the way in; signed members are cast by the caller.
bool Put(const char* key, const char* name, uint32_t v)
{
    return Registry::SetDword(RegRoot::HKCU, key, name, v);
}

}  // namespace

void VistrelSettings::Load()
{
    // Numbers are taken without a range check, so the code that uses them must cope with odd ones,
    // as TrimTails does with a negative length.
    Get(kGeneral, "MaxTailLength", MaxTailLength);
    Get(kGeneral, "DrawArrows", DrawArrows);
    Get(kGeneral, "FitToWindow", FitToWindow);
    Get(kGeneral, "LineWidth", LineWidth);
    Get(kGeneral, "AxisLineWidth", AxisLineWidth);
    Get(kGeneral, "MarkerPtSize", MarkerPtSize);
    Get(kGeneral, "CurrPtMarkerPtSize", CurrPtMarkerPtSize);
    Get(kGeneral, "Fade", Fade);
    Get(kGeneral, "DrawGrid", DrawGrid);
    Get(kGeneral, "GridSpacing", GridSpacing);
    Get(kGeneral, "AutoScroll", AutoScroll);
    Get(kGeneral, "TailDrawEvery", TailDrawEvery);
    // Kept as text because a DWORD holds no fraction.
    if (auto text = Registry::GetString(RegRoot::HKCU, kGeneral, "MotionRangeSecs")) {
        double v = 0;
        // Text that is not a number leaves the present value. The negated comparison below also
        // catches NaN, so "0.5" and "nan" both end as 30.
        if (std::sscanf(text->c_str(), "%lf", &v) == 1)
            MotionRangeSecs = v;
        // Under a second the chart could not plot at all: the default again.
        if (!(MotionRangeSecs >= 1))
            MotionRangeSecs = 30.0;
    }
    Get(kGeneral, "WhichDI", WhichDI);
    Get(kColors, "BackgroundColor", BackgroundColor);
    Get(kColors, "Color1", Color1);
    Get(kColors, "Color2", Color2);
    Get(kColors, "Color3", Color3);
    Get(kColors, "PointColor", PointColor);
    Get(kColors, "AxesColor", AxesColor);
    Get(kColors, "GridLineColor", GridLineColor);
    Get(kColors, "MotionLevelBkColor", MotionLevelBkColor);
    Get(kColors, "MotionLevelLineColor", MotionLevelLineColor);
    Get(kColors, "MotionLevelGridColor", MotionLevelGridColor);
}

bool VistrelSettings::Save() const
{
    char range[64];
    // 30 is written as "30.000000000000"; snprintf cuts anything longer than 63 characters.
    std::snprintf(range, sizeof range, "%.12f", MotionRangeSecs);
    bool ok = Put(kGeneral, "MaxTailLength", static_cast<uint32_t>(MaxTailLength));
    // With &= instead of && the remaining values are still written after one has failed, and the
    // result stays false.
    ok &= Put(kGeneral, "DrawArrows", DrawArrows);
    ok &= Put(kGeneral, "FitToWindow", FitToWindow);
    ok &= Put(kGeneral, "LineWidth", static_cast<uint32_t>(LineWidth));
    ok &= Put(kGeneral, "AxisLineWidth", static_cast<uint32_t>(AxisLineWidth));
    ok &= Put(kGeneral, "MarkerPtSize", static_cast<uint32_t>(MarkerPtSize));
    ok &= Put(kGeneral, "CurrPtMarkerPtSize", static_cast<uint32_t>(CurrPtMarkerPtSize));
    ok &= Put(kGeneral, "Fade", Fade);
    ok &= Put(kGeneral, "DrawGrid", DrawGrid);
    ok &= Put(kGeneral, "GridSpacing", static_cast<uint32_t>(GridSpacing));
    ok &= Put(kGeneral, "AutoScroll", AutoScroll);
    ok &= Put(kGeneral, "TailDrawEvery", static_cast<uint32_t>(TailDrawEvery));
    ok &= Registry::SetString(RegRoot::HKCU, kGeneral, "MotionRangeSecs", range);
    ok &= Put(kGeneral, "WhichDI", static_cast<uint32_t>(WhichDI));
    ok &= Put(kColors, "BackgroundColor", BackgroundColor);
    ok &= Put(kColors, "Color1", Color1);
    ok &= Put(kColors, "Color2", Color2);
    ok &= Put(kColors, "Color3", Color3);
    ok &= Put(kColors, "PointColor", PointColor);
    ok &= Put(kColors, "AxesColor", AxesColor);
    ok &= Put(kColors, "GridLineColor", GridLineColor);
    ok &= Put(kColors, "MotionLevelBkColor", MotionLevelBkColor);
    ok &= Put(kColors, "MotionLevelLineColor", MotionLevelLineColor);
    ok &= Put(kColors, "MotionLevelGridColor", MotionLevelGridColor);
    return ok;
}

std::string FormatRect(int left, int top, int right, int bottom)
{
    char buf[64];
    // Pads to at least four characters: 10, 10, 790, 590 gives "0010 0010 0790 0590". Four of the
    // longest 32-bit numbers with their spaces take 47 characters, so the buffer suffices.
    std::snprintf(buf, sizeof buf, "%04d %04d %04d %04d", left, top, right, bottom);
    return buf;
}

WindowPlacementValues LoadWindowPlacement()
{
    WindowPlacementValues p;
    const auto rect = Registry::GetString(RegRoot::HKCU, kWindow, "Rect");
    if (!rect || rect->empty())
        return p;
    // Four numbers apart by white space: a coordinate of more than four digits moves the
    // later ones, so they are not taken at fixed places.
    int v[4] = {};
    // Read into v first, so that text with only two or three numbers cannot leave a half-changed
    // placement. %d takes "0010" as decimal 10, not as octal.
    if (std::sscanf(rect->c_str(), "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) != 4)
        return p;
    p.left = v[0];
    p.top = v[1];
    p.right = v[2];
    p.bottom = v[3];
    return p;
}

WindowPlacementValues OntoScreens(const WindowPlacementValues& p, const std::vector<ScreenArea>& screens)
{
    // With no screen to fit into, the placement stays as it is.
    if (screens.empty())
        return p;
    auto overlap = [&](const ScreenArea& s) {
        const int64_t w = int64_t {std::min(p.right, s.right)} - std::max(p.left, s.left);
        const int64_t h = int64_t {std::min(p.bottom, s.bottom)} - std::max(p.top, s.top);
        // Both sides must be positive: two negative ones, from a screen apart in both directions,
        // would multiply to a positive area.
        return w > 0 && h > 0 ? w * h : 0;
    };
    // The screen that shows most of it, else the first (primary) one.
    const ScreenArea* best = &screens.front();
    int64_t most = overlap(*best);
    // Only a larger overlap replaces the choice, so on a tie the earlier screen stays.
    for (const ScreenArea& s : screens)
        if (overlap(s) > most) {
            most = overlap(s);
            best = &s;
        }
    // 64 bits: the numbers come from the key store and may be anything.
    auto fit = [](int64_t from, int64_t to, int64_t low, int64_t high) {
        // The size comes first, since the latest possible start depends on it. On a screen from 0
        // to 1920, a span of 1800 to 2580 keeps its size of 780 and starts at 1140. A reversed
        // span gets size 1, and one wider than the screen fills it.
        const int64_t size = std::clamp<int64_t>(to - from, 1, std::max<int64_t>(high - low, 1));
        const int64_t start = std::clamp<int64_t>(from, low, std::max(low, high - size));
        return std::pair<int, int>(static_cast<int>(start), static_cast<int>(start + size));
    };
    // Copied whole, so maximised passes through unchanged.
    WindowPlacementValues out = p;
    std::tie(out.left, out.right) = fit(p.left, p.right, best->left, best->right);
    std::tie(out.top, out.bottom) = fit(p.top, p.bottom, best->top, best->bottom);
    return out;
}

bool SaveWindowPlacement(const WindowPlacementValues& p)
{
    bool ok =
        Registry::SetString(RegRoot::HKCU, kWindow, "Rect", FormatRect(p.left, p.top, p.right, p.bottom));
    // Written even if the rectangle failed; either failure makes the result false.
    ok &= Registry::SetDword(RegRoot::HKCU, kWindow, "max", p.maximised ? 1 : 0);
    return ok;
}

namespace {

// "file: reason." lines, or the one file in the sentence, after lead ("...from" / "...in").
std::string NameFiles(const std::string& lead, const std::vector<std::pair<std::string, std::string>>& files)
{
    // Expects at least one entry; both callers return or take another path when the list is empty.
    // The text ends with a line break, so a further sentence can follow directly.
    if (files.size() == 1)
        return lead + " the file " + files[0].first + ": " + files[0].second + ".\n";
    std::string text = lead + " these files:\n";
    for (const auto& [path, reason] : files)
        text += path + ": " + reason + ".\n";
    return text;
}

}  // namespace

void TellSettingsNotRead()
{
    // Only what the exit replaces: a file left as it is (a FIFO, a link) is told when the
    // settings cannot be saved in it.
    std::vector<std::pair<std::string, std::string>> files;
    // One unreadable file does not end the search, so a single message can name up to three.
    for (const char* key : {kGeneral, kColors, kWindow})
        if (auto problem = Registry::ValuesFileProblem(RegRoot::HKCU, key); problem && problem->regularFile)
            files.emplace_back(problem->path, problem->reason);
    if (files.empty())
        return;
    platform::AppMessage(NameFiles("The settings cannot be read from", files) +
                         (files.size() == 1 ? "Vistrel starts with the default values of the settings kept in it; "
                                              "the file is replaced when Vistrel ends."
                                            : "Vistrel starts with the default values of the settings kept in "
                                              "them; the files are replaced when Vistrel ends."));
}

void SaveAtExit(const VistrelSettings& settings, bool placementSaved)
{
    // Save stands on the left of && so that it runs even when the placement could not be saved.
    const bool saved = settings.Save() && placementSaved;
    // What stood in the way: files left as they are (a FIFO, a device, a folder, a link), and
    // files of the store whose write failed (a full disk, a lock that cannot be used). A regular
    // file that could not be read is replaced by the save, or its write failed.
    std::vector<std::pair<std::string, std::string>> files;
    // Counts the first group of entries only; the difference to files.size() is then the number of
    // failed writes.
    size_t leftAsTheyAre = 0;
    for (const char* key : {kGeneral, kColors, kWindow})
        if (auto problem = Registry::ValuesFileProblem(RegRoot::HKCU, key); problem && !problem->regularFile) {
            files.emplace_back(problem->path, problem->reason);
            ++leftAsTheyAre;
        }
    // Asked after the save above, so that its failed writes are included.
    for (platform::UnwritableKeyFile& f : Registry::TakeUnwritableFiles())
        files.emplace_back(std::move(f.path), std::move(f.reason));
    if (files.empty()) {
        // A failure without a file to blame gets a general message with the store's folder;
        // success without problems stays silent.
        if (!saved)
            platform::AppMessage("The settings could not be saved in the key store " +
                                 Registry::RootFolder() + ".");
        return;
    }
    std::string text = NameFiles("The settings could not be saved in", files);
    if (leftAsTheyAre > 0)
        text += leftAsTheyAre == 1
            ? "Until it is removed, Vistrel starts with the default values of the settings kept in it."
            : "Until they are removed, Vistrel starts with the default values of the settings kept in them.";
    // True when at least one write failed. With one file left as it is and one failed write, 1 < 2
    // holds and both sentences appear, each on its own line.
    if (leftAsTheyAre < files.size())
        text += std::string(leftAsTheyAre > 0 ? "\n" : "") + "Changes to the settings are not kept.";
    platform::AppMessage(text);
}

}  // namespace vistrel
