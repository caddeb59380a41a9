#pragma once
// The system report: this machine's own facts (kernel, CPU, memory, disks, display, library
// versions) as plain text, from uname, /proc/cpuinfo, /proc/meminfo and lsblk.
#include <optional>
#include <string>

namespace platform {

// Nothing when a source cannot be read or lsblk cannot be run.
std::optional<std::string> BuildSystemReport();

}  // namespace platform
