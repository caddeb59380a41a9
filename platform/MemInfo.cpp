/*
 * Scans the memory report line by line for the total and available figures, converts both to whole
 * megabytes and succeeds only if both lines turned up.
 */
#include "platform/MemInfo.h"

#include <cstdint>
#include <cstdio>

namespace platform {

bool ReadMemoryMegabytes(long long& available, long long& total, const std::string& path)
{
    available = total = 0;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[256];
    bool haveAvailable = false;
    bool haveTotal = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) {
            // The shift rounds down: 16303428 kB becomes 15921 MB. A kB figure below 1024 gives 0.
            total = static_cast<long long>((static_cast<uint64_t>(kb) * 1024u) >> 20);
            haveTotal = true;
        } else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            available = static_cast<long long>((static_cast<uint64_t>(kb) * 1024u) >> 20);
            haveAvailable = true;
        }
    }
    std::fclose(f);
    return haveAvailable && haveTotal;
}

}  // namespace platform
