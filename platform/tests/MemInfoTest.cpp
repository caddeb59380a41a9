/*
 * Checks that memory sizes are read from a meminfo-format file as whole megabytes, and that a
 * missing file gives failure.
 */
#include "platform/MemInfo.h"

#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(MemInfoTest, MemoryFromMeminfo)
{
    testsupport::TempDir dir;
    const std::string path = dir.path() + "meminfo";
    std::ofstream(path)
        << "MemTotal:       16318084 kB\nMemFree:         1000000 kB\nMemAvailable:    8159042 kB\n";
    long long available = 0;
    long long total = 0;
    ASSERT_TRUE(platform::ReadMemoryMegabytes(available, total, path));
    // Kilobytes divided by 1024 round down: 16318084 / 1024 is 15935.6, 8159042 / 1024 is 7967.8.
    EXPECT_EQ(total, 15935);
    EXPECT_EQ(available, 7967);
    EXPECT_FALSE(platform::ReadMemoryMegabytes(available, total, dir.path() + "none"));
}

}  // namespace
