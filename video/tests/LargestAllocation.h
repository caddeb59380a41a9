#pragma once
// The largest single allocation made while a LargestAllocation lives, so a damaged-input sweep
// sees a size taken from garbage bytes. Under AddressSanitizer its allocator hook watches every
// allocation; elsewhere the program's global allocation functions are replaced. It defines those
// functions: include it from exactly one file of a test program.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace largestallocation {
inline std::atomic<bool> g_watching {false};
inline std::atomic<size_t> g_largest {0};

inline void Note(size_t size)
{
    if (g_watching.load(std::memory_order_relaxed) && size > g_largest.load(std::memory_order_relaxed))
        g_largest.store(size, std::memory_order_relaxed);
}
}  // namespace largestallocation

class LargestAllocation {
public:
    LargestAllocation()
    {
        largestallocation::g_largest = 0;
        largestallocation::g_watching = true;
    }
    ~LargestAllocation() { largestallocation::g_watching = false; }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;
    size_t Bytes() const { return largestallocation::g_largest; }
};

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hook (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace largestallocation {
inline void OnMalloc(const volatile void*, size_t size) { Note(size); }
inline void OnFree(const volatile void*) { }
inline const int g_hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace largestallocation
#else
// GCC takes free() after a replaced operator new for a mismatch; here they are one pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    largestallocation::Note(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    largestallocation::Note(size);
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif
