// The capture program's settings file as it loads one: the header check, then every version's
// lines and the zones block into the stand-in filter. Whatever was taken is written again, and
// after one more pass (numbers rounded to six decimals may drop a zone once) writing and reading
// change nothing.
#include "fuzz/FuzzSupport.h"
#include "fuzz/SettingsPass.h"

#include <fstream>
#include <sstream>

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
    std::istringstream first(fuzzsupport::SettingsPass(file));
    std::istringstream second(fuzzsupport::SettingsPass(first));
    const std::string settled = second.str();
    std::istringstream third(settled);
    FUZZ_CHECK(fuzzsupport::SettingsPass(third) == settled);
    return 0;
}
