#include "platform/SharedObjectRead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tools/testsupport/TempDir.h"

using namespace platform;

namespace {

constexpr size_t kSize = 3 * 4096;

// A file another process could cut, open as a shared object is.
struct CutObject {
    explicit CutObject(const std::string& path)
    {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0);
        std::vector<uint8_t> bytes(kSize);
        for (size_t i = 0; i < kSize; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7);
        EXPECT_EQ(::write(fd, bytes.data(), kSize), static_cast<ssize_t>(kSize));
    }
    ~CutObject() { ::close(fd); }
    void Cut(off_t to) { EXPECT_EQ(::ftruncate(fd, to), 0); }

    int fd = -1;
};

}  // namespace

// Reads within what the object holds give its bytes; reads past a cut come up short, whether
// the whole read or only its end lies past it, and reads within it go on working. Nothing of the
// process's signal handling is touched on the way.
TEST(SharedObjectRead, ReadsPastACutComeUpShortAndTheRestStillReads)
{
    struct sigaction before { };
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &before), 0);

    testsupport::TempDir dir;
    CutObject object(dir.file("object"));
    std::vector<uint8_t> got(kSize, 0);
    ASSERT_EQ(ReadExact(object.fd, got.data(), kSize, 0), ReadStatus::Ok);
    EXPECT_EQ(got[4097], static_cast<uint8_t>(4097 * 7));
    ASSERT_EQ(ReadExact(object.fd, got.data(), 3, 4097), ReadStatus::Ok);
    EXPECT_EQ(got[2], static_cast<uint8_t>(4099 * 7));
    int32_t word = 0;
    ASSERT_EQ(LoadSharedCounter(object.fd, 8192, &word), ReadStatus::Ok);
    EXPECT_EQ(static_cast<uint32_t>(word),
              (uint32_t {static_cast<uint8_t>(8192 * 7)} | uint32_t {static_cast<uint8_t>(8193 * 7)} << 8 |
               uint32_t {static_cast<uint8_t>(8194 * 7)} << 16 |
               uint32_t {static_cast<uint8_t>(8195 * 7)} << 24));

    object.Cut(4096);
    EXPECT_EQ(ReadExact(object.fd, got.data(), kSize, 0), ReadStatus::EndOfFile);
    word = 55;
    EXPECT_EQ(LoadSharedCounter(object.fd, 8192, &word), ReadStatus::EndOfFile);
    EXPECT_EQ(word, 55);
    EXPECT_EQ(ReadExact(object.fd, got.data(), 4096, 0), ReadStatus::Ok);
    EXPECT_EQ(ReadExact(object.fd, got.data(), 2, 4095), ReadStatus::EndOfFile);

    object.Cut(0);
    EXPECT_EQ(ReadExact(object.fd, got.data(), 1, 0), ReadStatus::EndOfFile);
    EXPECT_EQ(LoadSharedCounter(object.fd, 0, &word), ReadStatus::EndOfFile);

    EXPECT_EQ(ReadExact(-1, got.data(), 1, 0), ReadStatus::Error);
    EXPECT_EQ(errno, EBADF);

    struct sigaction after { };
    ASSERT_EQ(::sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(after.sa_flags, before.sa_flags);
}

// A counter stored again and again by another writer is read whole: never bytes of two stores.
// (A guard: a torn read was never seen here with one read of 4 bytes either.)
TEST(SharedObjectRead, ACounterStoredAgainAndAgainIsReadWhole)
{
    testsupport::TempDir dir;
    CutObject object(dir.file("object"));
    void* mapped = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, object.fd, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* words = static_cast<uint32_t*>(mapped);
    constexpr uint32_t kA = 0x00FF00FFu, kB = 0xFF00FF00u;
    __atomic_store_n(&words[7], kA, __ATOMIC_RELAXED);
    __atomic_store_n(&words[9], kB, __ATOMIC_RELAXED);
    std::atomic<bool> stop {false};
    std::thread writer([&] {
        for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            __atomic_store_n(&words[7], i % 2 ? kB : kA, __ATOMIC_RELEASE);
            __atomic_store_n(&words[9], i % 2 ? kA : kB, __ATOMIC_RELEASE);
        }
    });
    int torn = 0;
    for (int i = 0; i < 200000; ++i) {
        int32_t a = 0, b = 0;
        ASSERT_EQ(LoadSharedCounter(object.fd, 28, &a), ReadStatus::Ok);
        ASSERT_EQ(LoadSharedCounter(object.fd, 36, &b), ReadStatus::Ok);
        for (const uint32_t v : {static_cast<uint32_t>(a), static_cast<uint32_t>(b)})
            torn += v != kA && v != kB;
    }
    stop = true;
    writer.join();
    ::munmap(mapped, kSize);
    EXPECT_EQ(torn, 0);
}
