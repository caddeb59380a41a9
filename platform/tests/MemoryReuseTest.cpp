#include "platform/MemoryReuse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

long MinorFaults()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Columns of a few MiB each, freed together and asked for again (a project closed and
// opened again) come back mapped: the second load faults in (almost) no fresh pages, where
// the allocator's default maps and unmaps blocks of this size every time.
TEST(MemoryReuseTest, ColumnsFreedAndAskedForAgainReuseTheirPages)
{
    ASSERT_TRUE(platform::KeepFreedMemoryForReuse());
    constexpr size_t kBlock = size_t {4} << 20;
    constexpr int kBlocks = 8;
    const long pages = static_cast<long>(kBlock * kBlocks / static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    long fresh = 0;
    for (int round = 0; round < 2; ++round) {
        const long before = MinorFaults();
        char* blocks[kBlocks];
        for (char*& p : blocks) {
            p = static_cast<char*>(std::malloc(kBlock));
            ASSERT_NE(p, nullptr);
            std::memset(p, round + 1, kBlock);
        }
        EXPECT_EQ(blocks[kBlocks - 1][kBlock - 1], round + 1);
        for (char* p : blocks)
            std::free(p);
        fresh = MinorFaults() - before;
    }
    EXPECT_LT(fresh, pages / 10) << fresh << " fresh pages of " << pages;
}

}  // namespace
