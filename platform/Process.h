#pragma once
// Starting outside programs: argv only, never through a shell, and never left as a zombie.
#include <string>
#include <vector>

namespace platform {

// Starts the program with exactly these arguments (argv[1..]) and does not wait for it.
// A program name without "/" is looked up in PATH. True when the program was executed; else
// false, with exec's errno in *execError when given (ENOENT when no program was found). With a
// folder, the program starts in it.
[[nodiscard]] bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                                 int* execError = nullptr, const std::string& folder = {});

// Opens a file or a URL with the desktop's program for it, through xdg-open (a mailto: through
// xdg-email where there is one) started as above. Not through Qt's services: those start
// xdg-open themselves, with the signals this program set for itself.
[[nodiscard]] bool OpenWithDesktop(const std::string& url);

// What a program sets for its own process is its own: in a started program (between fork and
// exec), SIGPIPE and SIGXFSZ, which our programs ignore for themselves, go back to their default
// and no signal is blocked. Every other signal stays as the program found it. Async-signal-safe.
void RestoreChildSignals();

// Full path of an executable file found in PATH for a bare name; "" when none.
std::string FindInPath(const std::string& name);

}  // namespace platform
