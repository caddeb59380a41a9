#include "viewer/model/VistrelSettings.h"

#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>

namespace vistrel {
namespace {

using platform::Registry;
using platform::RegRoot;

const char* const kGeneral = "Software\\Zentor Inc\\Vistrel\\General";
const char* const kColors = "Software\\Zentor Inc\\Vistrel\\Colors";
const char* const kWindow = "Software\\Zentor Inc\\Vistrel\\Window Size";

void Get(const char* key, const char* name, int32_t& v)
{
    if (auto d = Registry::GetDword(RegRoot::HKCU, key, name))
        v = static_cast<int32_t>(*d);
}
void Get(const char* key, const char* name, bool& v)
{
    if (auto d = Registry::GetDword(RegRoot::HKCU, key, name))
        v = *d != 0;
}
void Get(const char* key, const char* name, uint32_t& v)
{
    if (auto d = Registry::GetDword(RegRoot::HKCU, key, name))
        v = *d;
}
bool Put(const char* key, const char* name, uint32_t v)
{
    return Registry::SetDword(RegRoot::HKCU, key, name, v);
}

}  // namespace

void VistrelSettings::Load()
{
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
    if (auto text = Registry::GetString(RegRoot::HKCU, kGeneral, "MotionRangeSecs")) {
        double v = 0;
        if (std::sscanf(text->c_str(), "%lf", &v) == 1)
            MotionRangeSecs = v;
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
    std::snprintf(range, sizeof range, "%.12f", MotionRangeSecs);
    bool ok = Put(kGeneral, "MaxTailLength", static_cast<uint32_t>(MaxTailLength));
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
    std::snprintf(buf, sizeof buf, "%04d %04d %04d %04d", left, top, right, bottom);
    return buf;
}

WindowPlacementValues LoadWindowPlacement()
{
    WindowPlacementValues p;
    const auto rect = Registry::GetString(RegRoot::HKCU, kWindow, "Rect");
    if (!rect || rect->empty())
        return p;
    auto at = [&](size_t pos) { return pos < rect->size() ? std::atoi(rect->c_str() + pos) : 0; };
    p.left = at(0);
    p.top = at(5);
    p.right = at(10);
    p.bottom = at(15);
    return p;
}

bool SaveWindowPlacement(const WindowPlacementValues& p)
{
    bool ok =
        Registry::SetString(RegRoot::HKCU, kWindow, "Rect", FormatRect(p.left, p.top, p.right, p.bottom));
    ok &= Registry::SetDword(RegRoot::HKCU, kWindow, "max", p.maximised ? 1 : 0);
    return ok;
}

}  // namespace vistrel
