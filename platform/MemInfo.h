#pragma once
// Physical memory as the kernel reports it in /proc/meminfo.
#include <string>

namespace platform {

// Available and total physical memory in megabytes; false when the file is unreadable or
// lacks either line (both are then 0 or what was found).
bool ReadMemoryMegabytes(long long& available, long long& total, const std::string& path = "/proc/meminfo");

}  // namespace platform
