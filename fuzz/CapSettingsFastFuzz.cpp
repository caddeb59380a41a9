// The capture program's settings reader alone, on the input in memory (the capsettings target
// reads it from a file, as the program does): the header check, then every version's lines and
// the zones block into the stand-in filter. Whatever was taken is written again; reading and
// writing that once more settles it (numbers rounded to six decimals may drop a zone once), so a
// third pass is needed only when the second changed something.
#include "fuzz/FuzzSupport.h"
#include "fuzz/SettingsPass.h"

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    if (CheckSettingsHeader(input) != SettingsHeader::Good)
        return 0;
    input.clear();
    input.seekg(0);
    std::istringstream first(fuzzsupport::SettingsPass(input));
    const std::string written = first.str();
    std::istringstream second(fuzzsupport::SettingsPass(first));
    const std::string settled = second.str();
    if (settled != written)
        FUZZ_CHECK(fuzzsupport::SettingsPass(second) == settled);
    return 0;
}
