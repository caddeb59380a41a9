#pragma once
// One pass of the capture program's settings file, shared by the capsettings targets: the text
// read into a fresh filter, and what it took written again.
#include "capture/model/SettingsFile.h"
#include "tools/testsupport/FakeCameraSettings.h"

#include <istream>
#include <string>

namespace fuzzsupport {

inline std::string SettingsPass(std::istream& in)
{
    platform::TrackerFilter filter;
    testsupport::FakeCameraSettings camera;
    CFilterArena arena(&filter);
    arena.CreateArena();
    const SettingsReadResult r = ReadSettings(in, filter, &camera, &arena);
    filter.SetTrackerMode(r.mode);
    return WriteSettingsText(filter, &camera, &arena);
}

}  // namespace fuzzsupport
