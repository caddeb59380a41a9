#include "platform/SharedMapRead.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/testsupport/TempDir.h"

using namespace platform;

namespace {

constexpr size_t kSize = 3 * 4096;

// A shared mapping of a file another process could cut.
struct CutMap {
    explicit CutMap(const std::string& path)
    {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0);
        std::vector<uint8_t> bytes(kSize);
        for (size_t i = 0; i < kSize; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        EXPECT_EQ(::write(fd, bytes.data(), kSize), static_cast<ssize_t>(kSize));
        void* p = ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, fd, 0);
        EXPECT_NE(p, MAP_FAILED);
        view = static_cast<const uint8_t*>(p);
    }
    ~CutMap()
    {
        ::munmap(const_cast<uint8_t*>(view), kSize);
        ::close(fd);
    }
    void Cut(off_t to) { EXPECT_EQ(::ftruncate(fd, to), 0); }

    int fd = -1;
    const uint8_t* view = nullptr;
};

// How a child ended: its exit code, or 1000 + the signal that ended it.
int Outcome(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

}  // namespace

// Only these reads are caught: any other fault still ends the process as it would have, or goes
// to the handler the program had set.
TEST(SharedMapRead, FaultsElsewhereAreLeftToTheProgram)
{
    testsupport::TempDir dir;
    CutMap map(dir.file("map"));
    map.Cut(0);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        uint8_t b = 0;
        if (CopyFromSharedMap(&b, map.view, 1))
            ::_exit(3);
        volatile uint8_t touched = map.view[0];  // not one of ours: the fault ends the process
        (void)touched;
        ::_exit(4);
    }
    EXPECT_EQ(Outcome(child), 1000 + SIGBUS);

    // The program's handler must be there before the first of these reads installs ours, so
    // this needs a process that has not read yet (each test runs alone under ctest).
    struct sigaction before { };
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &before), 0);
    if (before.sa_handler != SIG_DFL)
        GTEST_SKIP() << "a read of this process came first";
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sigaction own { };
        own.sa_handler = [](int) { ::_exit(42); };
        sigemptyset(&own.sa_mask);
        ::sigaction(SIGBUS, &own, nullptr);
        uint8_t b = 0;
        if (CopyFromSharedMap(&b, map.view, 1))
            ::_exit(3);
        volatile uint8_t touched = map.view[0];
        (void)touched;
        ::_exit(4);
    }
    EXPECT_EQ(Outcome(child), 42);
}

// Reads within what the object holds give its bytes; reads past a cut give false, whether the
// whole read or only its end lies past it, and reads within it go on working.
TEST(SharedMapRead, ReadsPastACutGiveFalseAndTheRestStillReads)
{
    testsupport::TempDir dir;
    CutMap map(dir.file("map"));
    std::vector<uint8_t> got(kSize, 0);
    ASSERT_TRUE(CopyFromSharedMap(got.data(), map.view, kSize));
    EXPECT_EQ(got[4097], static_cast<uint8_t>(4097 * 7));
    int32_t word = 0;
    ASSERT_TRUE(LoadFromSharedMap(reinterpret_cast<const int32_t*>(map.view + 8192), &word));

    map.Cut(4096);
    std::fill(got.begin(), got.end(), uint8_t {0xEE});
    EXPECT_FALSE(CopyFromSharedMap(got.data(), map.view, kSize));
    EXPECT_EQ(got[kSize - 1], 0xEE);  // nothing from past the cut
    word = 55;
    EXPECT_FALSE(LoadFromSharedMap(reinterpret_cast<const int32_t*>(map.view + 8192), &word));
    EXPECT_EQ(word, 55);
    EXPECT_TRUE(CopyFromSharedMap(got.data(), map.view, 4096));

    map.Cut(0);
    EXPECT_FALSE(CopyFromSharedMap(got.data(), map.view, 1));
    EXPECT_FALSE(LoadFromSharedMap(reinterpret_cast<const int32_t*>(map.view), &word));
}
