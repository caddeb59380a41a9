#include "platform/AtomicFile.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>

using namespace platform;

namespace {

int EntriesIn(const std::string& folder)
{
    int n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        ::closedir(d);
    }
    return n;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
}

}  // namespace

// The mode of the result: the old file's when there was one, else the one asked for.
TEST(AtomicFile, NewFilesGetTheAskedModeAndReplacedFilesKeepTheirs)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("values");
    ASSERT_EQ(WriteFileAtomically(path, "one", 0600), AtomicFileStatus::Ok);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "one");
    EXPECT_EQ(ModeOf(path), 0600u);

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(WriteFileAtomically(path, "two", 0600), AtomicFileStatus::Ok);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "two");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(EntriesIn(dir.path()), 1);
}

// Whatever goes wrong before the rename, the previous file is whole and no temporary is left.
TEST(AtomicFile, FailuresLeaveThePreviousFileAndNoTemporary)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("settings.xml");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "previous"));

    {
        AtomicFile file;
        ASSERT_EQ(file.Open(path), AtomicFileStatus::Ok);
        ASSERT_TRUE(file.Write("half", 4));
        EXPECT_EQ(EntriesIn(dir.path()), 2);
    }  // destroyed without Commit
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
    EXPECT_EQ(EntriesIn(dir.path()), 1);

    // The target is a folder: the rename fails.
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    int cause = 0;
    EXPECT_EQ(WriteFileAtomically(dir.file("folder"), "x", AtomicFile::kDefaultMode, &cause),
              AtomicFileStatus::CannotReplace);
    EXPECT_NE(cause, 0);
    EXPECT_EQ(EntriesIn(dir.path()), 2);

    EXPECT_EQ(WriteFileAtomically(dir.file("missing/file"), "x", AtomicFile::kDefaultMode, &cause),
              AtomicFileStatus::CannotCreate);
    EXPECT_NE(cause, 0);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
}
