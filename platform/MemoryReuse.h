#pragma once
// How the process's allocator treats large blocks that are given back.

#include <cstddef>

namespace platform {

// Free heap kept mapped for the next allocations before any is given back to the system.
constexpr size_t kKeptFreeBytes = size_t {512} << 20;

// Keeps large freed blocks (a closed project's occurrence columns, a data file's spike
// arrays) in the process for the next load instead of giving them back to the system:
// faulting in fresh pages costs far more than reading the file, and a project opened again
// would pay it each time. Blocks up to 32 MiB then come from the heap, and up to
// kKeptFreeBytes of free heap stays mapped. Call once at start, before any other thread runs;
// false when the allocator refuses a setting (the defaults then stay).
bool KeepFreedMemoryForReuse();

}  // namespace platform
