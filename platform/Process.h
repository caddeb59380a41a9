#pragma once
// Starting outside programs: argv only, never through a shell, and never left as a zombie.
#include <string>
#include <vector>

namespace platform {

// Starts the program with exactly these arguments (argv[1..]) and does not wait for it.
// A program name without "/" is looked up in PATH. True when the program was executed.
[[nodiscard]] bool StartDetached(const std::string& program, const std::vector<std::string>& args);

// Full path of an executable file found in PATH for a bare name; "" when none.
std::string FindInPath(const std::string& name);

}  // namespace platform
