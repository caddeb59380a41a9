#include "platform/MemoryReuse.h"

#include <malloc.h>

namespace platform {

bool KeepFreedMemoryForReuse()
{
    // A fixed threshold also stops the allocator from moving it on every free; 32 MiB is the
    // largest it accepts on 64-bit systems.
    constexpr int kHeapBlockLimit = 32 << 20;
    // The heap grows in steps of this much, so a load makes few calls to grow it.
    constexpr int kGrowthStep = 16 << 20;
    bool ok = mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit) == 1;
    ok = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeBytes)) == 1 && ok;
    ok = mallopt(M_TOP_PAD, kGrowthStep) == 1 && ok;
    return ok;
}

}  // namespace platform
