#include "platform/SharedObjectRead.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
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
               uint32_t {static_cast<uint8_t>(8194 * 7)} << 16 | uint32_t {static_cast<uint8_t>(8195 * 7)} << 24));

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
