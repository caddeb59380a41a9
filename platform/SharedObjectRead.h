#pragma once
// Reads of a shared object that another process may cut at any moment. They go through the
// object's descriptor, never through a mapping: a read past the object's new end then comes up
// short instead of faulting (a page of a mapping past it would raise SIGBUS in the reader). So
// no signal handler is needed, and the program's own SIGBUS handling is never touched.
#include <cstddef>
#include <cstdint>

namespace platform {

enum class SharedRead {
    Done,
    Short,   // the object no longer holds the bytes asked for
    Failed,  // the read itself failed; errno says why
};

// Copies n bytes at offset at of the object open at fd into to, which must be the caller's
// own memory (a fault there is the caller's). On Short or Failed, to may hold part of the bytes.
[[nodiscard]] SharedRead ReadSharedObject(int fd, uint64_t at, void* to, size_t n);

// A 32-bit counter that another process stores in place, at an aligned offset. A plain read of
// it could see a store half done, so it is read until two reads agree; what the caller reads
// after it is not read before it.
[[nodiscard]] SharedRead LoadSharedCounter(int fd, uint64_t at, int32_t* value);

}  // namespace platform
