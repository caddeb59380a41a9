#pragma once
// Shared pieces of the fuzz targets: a private folder per process (so nothing lands in the
// source tree and parallel runs never meet), file helpers, and the check that stops a run
// when a road gives a wrong answer rather than a crash.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// A folder of this process, ending in "/": created at the first call (in /dev/shm when it is
// there, so the saves' fsync costs nothing, else in $TMPDIR or /tmp) and removed at exit.
const std::string& ProcessFolder();

// Writes the bytes to path (plain write: the input file, not user data); false on failure.
bool WriteBytes(const std::string& path, const uint8_t* data, size_t size);
bool WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
// The input written to name in the process's folder; its path.
std::string InputFile(const char* name, const uint8_t* data, size_t size);

// Ends the run with the message: the fuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* what, const char* file, int line);

}  // namespace fuzzsupport

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::fuzzsupport::Fail(#condition, __FILE__, __LINE__);                                             \
    } while (0)
