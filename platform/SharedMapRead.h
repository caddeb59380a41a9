#pragma once
// Reads out of a mapping of a shared object that another process may cut at any moment: a page
// past the object's new end faults (SIGBUS), which would kill the reader. A size check before
// the read cannot close the gap between the check and the copy; these reads survive the fault
// and say that the mapping no longer held the bytes.
//
// The first read installs a SIGBUS handler for the process. A fault outside these reads goes on
// to the handler the program had, or kills the process as before when it had none.
#include <cstddef>
#include <cstdint>

namespace platform {

// Copies n bytes from a shared mapping; false when the mapping no longer holds them (to may then
// hold part of what was there).
[[nodiscard]] bool CopyFromSharedMap(void* to, const void* from, size_t n);
// An acquire load of an aligned 32-bit counter another process updates; false as above.
[[nodiscard]] bool LoadFromSharedMap(const int32_t* from, int32_t* value);

}  // namespace platform
