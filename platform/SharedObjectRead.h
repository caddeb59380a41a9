#pragma once
// Reads of a shared object that another process may cut at any moment go through the object's
// descriptor (ReadExact), never through a mapping: a read past the object's new end then comes
// up short (EndOfFile) instead of faulting, as a page of a mapping past it would (SIGBUS). So
// no signal handler is needed, and the program's own SIGBUS handling is never touched.
#include "platform/ReadExact.h"

#include <cstdint>

namespace platform {

// A 32-bit counter that another process stores in place, at a 4-byte aligned offset, read once;
// what the caller reads after it is not read before it.
[[nodiscard]] ReadStatus LoadSharedCounter(int fd, uint64_t at, int32_t* value);

}  // namespace platform
