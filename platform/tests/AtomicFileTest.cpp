#include "platform/AtomicFile.h"
#include "tools/testsupport/FileSizeLimit.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The id of a process that has ended (and been reaped), so no process runs under it.
pid_t DeadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::string TempName(const std::string& target, pid_t pid, const char* tail = "Ab12Cd")
{
    return "." + target + "." + kAtomicFileMarker + "." + std::to_string(pid) + "." + tail;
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

    // The target is a folder: refused before anything is written.
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    int cause = 0;
    EXPECT_EQ(WriteFileAtomically(dir.file("folder"), "x", AtomicFile::kDefaultMode, &cause),
              AtomicFileStatus::NotRegularFile);
    EXPECT_NE(cause, 0);
    EXPECT_EQ(EntriesIn(dir.path()), 2);

    EXPECT_EQ(WriteFileAtomically(dir.file("missing/file"), "x", AtomicFile::kDefaultMode, &cause),
              AtomicFileStatus::CannotCreate);
    EXPECT_NE(cause, 0);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
}

// A save killed between create and rename leaves its temporary file; the next save of the same
// target removes it, and no temporary file is left beside the target.
TEST(AtomicFile, NextSaveRemovesWhatAKilledSaveLeft)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("proj.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "previous"));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile file;
        if (file.Open(path) == AtomicFileStatus::Ok && file.Write("half a project", 14))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::set<std::string> left = NamesIn(dir.path());
    ASSERT_EQ(left.size(), 2u);
    const std::string prefix = TempName("proj.vkj", child, "");
    EXPECT_EQ(left.begin()->compare(0, prefix.size(), prefix), 0) << *left.begin();
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");

    ASSERT_EQ(WriteFileAtomically(path, "second"), AtomicFileStatus::Ok);
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string> {"proj.vkj"});
    EXPECT_EQ(testsupport::ReadFileBytes(path), "second");
}

// A name as long as the file system allows (255 bytes, or 254 of two-byte letters) is saved:
// the temporary name fits the limit, is cut at a letter's start and stays the target's own, so
// the next save clears what a killed one left, and the leftover of another long name that starts
// alike stays.
TEST(AtomicFile, LongestNamesSaveAndTheirLeftoversAreCleared)
{
    std::string letters;
    for (int i = 0; i < 127; ++i)
        letters += "\xC3\xA9";  // é
    const struct {
        const char* what;
        std::string name;
        std::string sibling;  // another name that starts alike
    } cases[] = {
        {"255 bytes", std::string(251, 'a') + ".vkj", std::string(251, 'a') + ".txt"},
        {"254 bytes of two-byte letters", letters, letters.substr(0, 252) + "xy"},
        {"one byte cut from the longest name that fits whole", std::string(230, 'b'), std::string(229, 'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(testsupport::WriteFileBytes(path, "previous"));

        // A save killed after its write leaves its temporary file: a sibling's and this name's.
        std::set<std::string> siblingLeft;
        for (const std::string& target : {c.sibling, c.name}) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                AtomicFile file;
                if (file.Open(dir.file(target)) == AtomicFileStatus::Ok && file.Write("half", 4))
                    ::raise(SIGKILL);
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "the temporary file was refused";
            if (siblingLeft.empty())
                siblingLeft = NamesIn(dir.path());
        }
        std::set<std::string> left = NamesIn(dir.path());
        ASSERT_EQ(left.size(), 3u);
        for (const std::string& name : left) {
            if (name == c.name)
                continue;
            EXPECT_LE(name.size(), 255u) << name;
            EXPECT_EQ(name.compare(0, 2, "." + c.name.substr(0, 1)), 0) << name;
            // Cut at a letter's start: no lone continuation byte before the hash.
            const size_t tilde = name.find('~');
            if (tilde != std::string::npos && static_cast<unsigned char>(c.name[0]) >= 0x80) {
                EXPECT_EQ((tilde - 1) % 2, 0u) << name;
            }
        }

        ASSERT_EQ(WriteFileAtomically(path, "second"), AtomicFileStatus::Ok);
        EXPECT_EQ(testsupport::ReadFileBytes(path), "second");
        siblingLeft.insert(c.name);
        EXPECT_EQ(NamesIn(dir.path()), siblingLeft) << "only this name's leftover is cleared";
    }
}

// Only temporary files of the same target whose writer no longer runs are removed; anything
// else that looks alike stays.
TEST(AtomicFile, LeftoversOfLiveWritersAndOtherFilesStay)
{
    testsupport::TempDir dir;
    const pid_t dead = DeadPid();
    const std::string kept[] = {
        TempName("%values", ::getppid()),  // a writer that still runs
        TempName("%values", ::getpid()),  // this process may be writing it on another thread
        TempName("other", dead),  // another target
        TempName("%values", dead, "Ab12C"),  // not a name we make
        "." + std::string("%values.") + kAtomicFileMarker + ".x" + std::to_string(dead) + ".Ab12Cd",
        "%values.Ab12Cd",
    };
    for (const std::string& name : kept)
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.file(name), "x")) << name;
    // A folder under a leftover's name is not ours to remove.
    const std::string folder = TempName("%values", dead, "Zz99Zz");
    ASSERT_EQ(::mkdir(dir.file(folder).c_str(), 0755), 0);
    const std::string leftover = TempName("%values", dead);
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file(leftover), "x"));

    ASSERT_EQ(WriteFileAtomically(dir.file("%values"), "v", 0600), AtomicFileStatus::Ok);
    std::set<std::string> expected(std::begin(kept), std::end(kept));
    expected.insert(folder);
    expected.insert("%values");
    EXPECT_EQ(NamesIn(dir.path()), expected);
}

// A full file system fails the write with ENOSPC, keeps the previous file and leaves no temporary.
TEST(AtomicFile, FullDiskNamesTheCauseAndKeepsThePreviousFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("settings.xml");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "previous"));
    SetAtomicFileFullDiskForTesting(true);
    int cause = 0;
    const AtomicFileStatus status = WriteFileAtomically(path, "new", AtomicFile::kDefaultMode, &cause);
    SetAtomicFileFullDiskForTesting(false);
    EXPECT_EQ(status, AtomicFileStatus::CannotWrite);
    EXPECT_EQ(cause, ENOSPC);
    EXPECT_STREQ(std::strerror(cause), "No space left on device");
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string> {"settings.xml"});
}

// Only a regular file is replaced. A settings name that is, or links to, a device, a FIFO or a
// folder is refused at Open, before any byte exists: nothing is created beside the target and
// the entry stays what it was. (The link to /dev/null is safe to try: nothing is written.)
TEST(AtomicFile, RefusesEverythingButARegularFileBeforeWriting)
{
    testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.file("to-null").c_str()), 0);
    ASSERT_EQ(::symlink("pipe", dir.file("to-pipe").c_str()), 0);
    ASSERT_EQ(::symlink("folder", dir.file("to-folder").c_str()), 0);
    const std::set<std::string> before = NamesIn(dir.path());

    struct Case {
        const char* name;
        int cause;
    };
    for (const Case& c : {Case {"pipe", EINVAL}, Case {"to-null", EINVAL}, Case {"to-pipe", EINVAL},
                          Case {"folder", EISDIR}, Case {"to-folder", EISDIR}}) {
        SCOPED_TRACE(c.name);
        AtomicFile file;
        EXPECT_EQ(file.Open(dir.file(c.name)), AtomicFileStatus::NotRegularFile);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.ErrorNumber(), c.cause);
        EXPECT_FALSE(file.Write("x", 1));
        EXPECT_EQ(AtomicFileErrorText(AtomicFileStatus::NotRegularFile, c.cause), "it is not a regular file");
        EXPECT_EQ(NamesIn(dir.path()), before);
    }
    struct stat st { };
    ASSERT_EQ(::lstat(dir.file("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(dir.file("to-null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A link to a regular file (or to a name not yet taken) is followed: the file it names gets the
// new bytes and the link stays a link.
TEST(AtomicFile, LinkToARegularFileReplacesTheFileItNames)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("real.txt"), "old"));
    ASSERT_EQ(::symlink("real.txt", dir.file("Config.txt").c_str()), 0);
    ASSERT_EQ(::symlink("later.txt", dir.file("dangling.txt").c_str()), 0);
    ASSERT_EQ(WriteFileAtomically(dir.file("Config.txt"), "new"), AtomicFileStatus::Ok);
    ASSERT_EQ(WriteFileAtomically(dir.file("dangling.txt"), "made"), AtomicFileStatus::Ok);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("real.txt")), "new");
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("later.txt")), "made");
    struct stat st { };
    ASSERT_EQ(::lstat(dir.file("Config.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A library that writes the temporary file by name through its own buffer may lose its writes
// unseen when the disk fills (here a file-size limit): the check finds the file short, the
// reason is the system's, and the previous file stays with nothing left beside it. A complete
// file replaces the target and keeps its mode.
TEST(AtomicFile, FileALibraryWroteReplacesTheTargetOnlyWhenComplete)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("out.mat");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "previous"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string bytes(10000, 'm');
    auto writeByName = [&](AtomicFile& file) {
        std::FILE* f = std::fopen(file.TempPath().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);  // results unchecked, as a library may
        std::fclose(f);
    };
    auto whole = [&](int fd, int64_t size) {
        std::string back(static_cast<size_t>(size), '\0');
        return size == static_cast<int64_t>(bytes.size()) &&
            ::pread(fd, back.data(), back.size(), 0) == static_cast<ssize_t>(size) && back == bytes;
    };
    {
        AtomicFile file;
        ASSERT_EQ(file.Open(path), AtomicFileStatus::Ok);
        {
            testsupport::FileSizeLimit limit(4096);
            writeByName(file);
            EXPECT_EQ(file.Commit(whole), AtomicFileStatus::CannotWrite);
        }
        EXPECT_EQ(file.ErrorNumber(), EFBIG);
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string> {"out.mat"});
    {
        // Room for a few bytes more than the library wrote (the rest of a block) still names
        // the full disk, not a vague failure.
        AtomicFile file;
        ASSERT_EQ(file.Open(path), AtomicFileStatus::Ok);
        testsupport::FileSizeLimit limit(static_cast<int64_t>(bytes.size()) + 100);
        writeByName(file);
        EXPECT_EQ(file.Commit([](int, int64_t) { return false; }), AtomicFileStatus::CannotWrite);
        EXPECT_EQ(file.ErrorNumber(), EFBIG);
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string> {"out.mat"});

    AtomicFile file;
    ASSERT_EQ(file.Open(path), AtomicFileStatus::Ok);
    writeByName(file);
    EXPECT_EQ(file.Commit(whole), AtomicFileStatus::Ok);
    EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(NamesIn(dir.path()), std::set<std::string> {"out.mat"});
}

// Something put at the temporary file's name while the library wrote (a link to another file)
// is never renamed over the target; the link goes, the file it names stays as it was.
TEST(AtomicFile, FileALibraryWroteMustStillBeTheOneMade)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("out.xlsx");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "previous"));
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("other"), "other"));
    AtomicFile file;
    ASSERT_EQ(file.Open(path), AtomicFileStatus::Ok);
    ASSERT_EQ(::unlink(file.TempPath().c_str()), 0);
    ASSERT_EQ(::symlink("other", file.TempPath().c_str()), 0);
    bool checked = false;
    EXPECT_EQ(file.Commit([&](int, int64_t) { return checked = true; }), AtomicFileStatus::CannotWrite);
    EXPECT_FALSE(checked);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "previous");
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("other")), "other");
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string> {"other", "out.xlsx"}));
}
