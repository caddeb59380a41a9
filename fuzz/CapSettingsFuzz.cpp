// The capture program's settings file as it loads one: the header check, then every version's
// lines and the zones block into the stand-in filter. Whatever was taken is written again, and
// after one more pass (numbers rounded to six decimals may drop a zone once) writing and reading
// change nothing.
#include "capture/model/SettingsFile.h"
#include "fuzz/FuzzSupport.h"
#include "tools/testsupport/FakeCameraSettings.h"

#include <fstream>
#include <sstream>

namespace {

// Reads text into a fresh filter and writes what it took.
std::string Pass(std::istream& in)
{
    platform::TrackerFilter filter;
    testsupport::FakeCameraSettings camera;
    CFilterArena arena(&filter);
    arena.CreateArena();
    const SettingsReadResult r = ReadSettings(in, filter, &camera, &arena);
    filter.SetTrackerMode(r.mode);
    return WriteSettingsText(filter, &camera, &arena);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::ProcessFolder() + "Settings.txt";
    FUZZ_CHECK(fuzzsupport::WriteBytes(path, data, size));
    std::ifstream file(path, std::ios::binary);
    FUZZ_CHECK(file.is_open());
    if (CheckSettingsHeader(file) != SettingsHeader::Good)
        return 0;
    file.clear();
    file.seekg(0);
    std::istringstream first(Pass(file));
    std::istringstream second(Pass(first));
    const std::string settled = second.str();
    std::istringstream third(settled);
    FUZZ_CHECK(Pass(third) == settled);
    return 0;
}
