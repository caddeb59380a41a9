#include "platform/PathKinds.h"
#include "tools/testsupport/FifoWatchdog.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Runs the read on another thread so that a read that blocks on a FIFO fails the test instead of
// hanging it; a writer opened on the FIFO then lets the stuck reader go.
ReadFileStatus ReadWithin(const std::string& path, size_t limit, std::string& bytes, std::string& reason,
                          bool& finished)
{
    auto read = std::async(std::launch::async, [&] { return ReadRegularFile(path, limit, bytes, &reason); });
    finished = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!finished) {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    return read.get();
}

}  // namespace

// The programs' own files are read only when they are regular files of a size they can have:
// a FIFO nobody writes to, an endless device or a folder is refused at once with its reason.
TEST(ReadRegularFile, RefusesWhatIsNoSmallRegularFileWithoutBlocking)
{
    testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.file("to-null").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.file("to-zero").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("big"), std::string(101, 'x')));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("fits"), std::string(100, 'y')));
    ASSERT_EQ(::symlink("fits", dir.file("to-fits").c_str()), 0);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("empty"), ""));

    struct Case {
        std::string path;
        ReadFileStatus status;
        std::string reason;
        size_t size;
    };
    const std::string notRegular = "it is not a regular file";
    const Case cases[] = {
        {dir.file("pipe"), ReadFileStatus::Refused, notRegular, 0},
        {dir.file("to-null"), ReadFileStatus::Refused, notRegular, 0},
        {dir.file("to-zero"), ReadFileStatus::Refused, notRegular, 0},
        {"/dev/zero", ReadFileStatus::Refused, notRegular, 0},
        {dir.file("folder"), ReadFileStatus::Refused, notRegular, 0},
        {dir.file("big"), ReadFileStatus::Refused, "it is larger than 100 bytes", 0},
        {dir.file("none"), ReadFileStatus::Missing, "No such file or directory", 0},
        {dir.file("fits"), ReadFileStatus::Ok, "", 100},
        {dir.file("to-fits"), ReadFileStatus::Ok, "", 100},
        {dir.file("empty"), ReadFileStatus::Ok, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes = "stale", reason = "stale";
        bool finished = false;
        EXPECT_EQ(ReadWithin(c.path, 100, bytes, reason, finished), c.status);
        EXPECT_TRUE(finished) << "the read blocked";
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(bytes.size(), c.size);
    }
    EXPECT_EQ(ReadOpenError(dir.file("folder")), EISDIR);
    {
        // The reason asked of a FIFO comes at once too.
        testsupport::FifoWatchdog watchdog({dir.file("pipe")}, std::chrono::seconds(5));
        EXPECT_EQ(ReadOpenError(dir.file("pipe")), 0);
        EXPECT_FALSE(watchdog.Fired()) << "asking why blocked";
    }
    int error = 0;
    EXPECT_EQ(OpenRegularFileForReading(dir.file("pipe"), &error), -1);
    EXPECT_EQ(error, EINVAL);
}

// The descriptor of a regular file reads as usual: the non-blocking open leaves no trace on it.
TEST(ReadRegularFile, OpenedFileBlocksAsUsual)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("a"), "abc"));
    int error = -1;
    const int fd = OpenRegularFileForReading(dir.file("a"), &error);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
}
