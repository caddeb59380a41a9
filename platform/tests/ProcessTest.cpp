/*
 * Tests starting other programs, finding the program's own folders and data files, and the version
 * record. Started programs run detached, so the tests learn what they did from files they write,
 * polled with a time limit, and look through /proc for children left unreaped. Several tests
 * change the environment or the program's version record, which the whole test process shares, and
 * put the old values back at the end.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/VersionRecord.h"
#include "tools/testsupport/StartedSignals.h"
#include "tools/testsupport/TempDir.h"

using namespace platform;

namespace {

// Polls for up to 500 x 10 ms, about five seconds. A file that exists but is still empty counts as
// not there yet, so the writer must make it appear with its content complete.
bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        if (!testsupport::ReadFileBytes(path).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Counts our zombie children (state Z with our pid as parent).
int CountZombieChildren()
{
    int zombies = 0;
    DIR* proc = opendir("/proc");
    while (dirent* e = readdir(proc)) {
        // Only the numeric entries of /proc are processes.
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::string stat = testsupport::ReadFileBytes(std::string("/proc/") + e->d_name + "/stat");
        // The program name stands in parentheses and may itself hold spaces or parentheses, so
        // fields are counted from the last one. In "12 (a) b) Z 7" the state is two characters
        // after it and the parent pid four.
        size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size())
            continue;
        char state = stat[close + 2];
        int ppid = std::atoi(stat.c_str() + close + 4);
        if (state == 'Z' && ppid == getpid())
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

}  // namespace

TEST(Process, PassesArgumentsVerbatimWithoutShell)
{
    testsupport::TempDir dir;
    // With sh -c the first argument after the script becomes $0, so this path names the output and
    // the remaining five are "$@".
    const std::string out = dir.file("out.txt");
    // Each argument arrives as one argv element; nothing is expanded or re-split.
    ASSERT_TRUE(StartDetached("/bin/sh",
                              {"-c", "printf '%s|' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", out, "x y",
                               "$HOME", "a;b", "\"q\"", ""}));
    // The script writes a .tmp file and renames it, so the wait cannot end on half the output.
    ASSERT_TRUE(WaitForFile(out));
    // printf puts a bar after each argument; the doubled bar at the end is the empty last
    // argument, which must not be dropped.
    EXPECT_EQ(testsupport::ReadFileBytes(out), "x y|$HOME|a;b|\"q\"||");
    // A started program must not stay behind as our zombie, even though nobody here waits for it.
    EXPECT_EQ(CountZombieChildren(), 0);
}

TEST(Process, FailsForMissingOrNonExecutablePrograms)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.file("plain.txt"), "not a program");
    EXPECT_FALSE(StartDetached("", {}));
    EXPECT_FALSE(StartDetached(dir.file("missing"), {}));
    // The file exists but was not made executable, so existence alone must not count as success.
    EXPECT_FALSE(StartDetached(dir.file("plain.txt"), {}));
    EXPECT_FALSE(StartDetached("no-such-program-anywhere-zz", {}));
    // Failed starts must leave no unreaped child either.
    EXPECT_EQ(CountZombieChildren(), 0);
}

TEST(Process, FindsBareNamesInPathOnly)
{
    EXPECT_EQ(FindInPath("sh").empty(), false);
    EXPECT_EQ(FindInPath("sh")[0], '/');
    // A name with a slash is a path already and is not looked up.
    EXPECT_EQ(FindInPath("./sh"), "");
    EXPECT_EQ(FindInPath(""), "");
}

TEST(ProgramFolder, ZentHomeOverridesAndEndsInOneSlash)
{
    testsupport::TempDir dir;
    const char* old = getenv("ZENT_HOME");
    // Copied at once, because the pointer from getenv may not survive the setenv below.
    std::string saved = old ? old : "";
    setenv("ZENT_HOME", (dir.path() + "home//").c_str(), 1);
    EXPECT_EQ(ProgramFolder("VidarraMarkup"), dir.path() + "home/");
    // Asking for the folder has also created it.
    EXPECT_EQ(access((dir.path() + "home").c_str(), F_OK), 0);

    unsetenv("ZENT_HOME");
    // The test binary's folder is writable in the build tree.
    EXPECT_EQ(ProgramFolder("VidarraMarkup"), ExecutableFolder());
    if (old)
        setenv("ZENT_HOME", saved.c_str(), 1);
}

TEST(ProgramFolder, ExecutablePathIsThisProgram)
{
    std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(path.find("vidarra_platform_tests"), std::string::npos);
    EXPECT_EQ(ExecutableFolder().back(), '/');
    // The folder keeps its closing slash, so its length is the index of the path's last slash plus
    // one.
    EXPECT_EQ(path.rfind('/') + 1, ExecutableFolder().size());
}

TEST(ProgramFolder, MakeFoldersCreatesParents)
{
    testsupport::TempDir dir;
    EXPECT_TRUE(MakeFolders(dir.path() + "a/b/c/"));
    // Folders that already exist count as success, with or without the closing slash.
    EXPECT_TRUE(MakeFolders(dir.path() + "a/b/c"));
    testsupport::WriteFileBytes(dir.file("file"), "x");
    EXPECT_FALSE(MakeFolders(dir.path() + "file/sub"));
    EXPECT_FALSE(MakeFolders(""));
    // The reason of the step that failed.
    int error = 0;
    EXPECT_FALSE(MakeFolders(dir.path() + "file/sub", 0755, &error));
    EXPECT_EQ(error, ENOTDIR);
    error = 0;
    // Here the file is the last part of the path, not a parent: something that exists but is no
    // folder must fail too.
    EXPECT_FALSE(MakeFolders(dir.path() + "file", 0755, &error));
    EXPECT_EQ(error, ENOTDIR);
}

TEST(ProgramFolder, DeliveredFilesBesideTheProgramOrInItsShareFolder)
{
    testsupport::TempDir dir;
    const std::string bin = dir.path() + "bin/";
    ASSERT_TRUE(MakeFolders(bin));
    ASSERT_TRUE(MakeFolders(dir.path() + "share/VidarraMarkup/Manual"));
    const std::string installed = dir.path() + "share/VidarraMarkup/Manual/m.pdf";
    testsupport::WriteFileBytes(installed, "x");

    // Installed layout: the share folder.
    EXPECT_EQ(FindProgramDataFile(bin, "VidarraMarkup", "Manual/m.pdf"), installed);
    // Neither: the form beside the program, for the caller's message.
    EXPECT_EQ(FindProgramDataFile(bin, "VidarraMarkup", "Manual/x.pdf"), bin + "Manual/x.pdf");
    // The share folder is searched under the given program name, so another program's name does
    // not find this manual.
    EXPECT_EQ(FindProgramDataFile(bin, "Other", "Manual/m.pdf"), bin + "Manual/m.pdf");
    // Beside the program wins.
    ASSERT_TRUE(MakeFolders(bin + "Manual"));
    // Both copies exist now, which is what makes the order of the search visible.
    testsupport::WriteFileBytes(bin + "Manual/m.pdf", "y");
    EXPECT_EQ(FindProgramDataFile(bin, "VidarraMarkup", "Manual/m.pdf"), bin + "Manual/m.pdf");
    // With an empty folder the result is the relative name, with no slash put in front.
    EXPECT_EQ(FindProgramDataFile("", "VidarraMarkup", "Manual/m.pdf"), "Manual/m.pdf");
}

TEST(VersionRecord, CompiledFromTheProjectVersion)
{
    const VersionRecord& r = CompiledVersionRecord();
    EXPECT_EQ(r.ProductVersion(), VIDARRA_TEST_PROJECT_VERSION);
    EXPECT_FALSE(r.productName.empty());
    EXPECT_FALSE(r.legalCopyRight.empty());
    // A copy to restore from, since the next call changes the record that the whole process uses.
    VersionRecord mine = r;
    SetProgramProductName("Vidarra Markup");
    EXPECT_EQ(ProgramVersionRecord().productName, "Vidarra Markup");
    // Setting the product name must leave the version numbers alone.
    EXPECT_EQ(ProgramVersionRecord().major, r.major);
    SetProgramVersionRecord(mine);
    EXPECT_EQ(ProgramVersionRecord().productName, r.productName);
}

// What a program sets for itself (SIGXFSZ and SIGPIPE ignored, a signal blocked) is not passed
// on: a program started by path, by name through PATH, in a folder, and through the desktop
// (xdg-open, xdg-email for a mail) begins with them at their default and nothing blocked, while
// this process keeps its own, the signal that is not ours included.
TEST(Process, AStartedProgramBeginsWithDefaultSignals)
{
    testsupport::TempDir dir;
    const std::string bin = dir.file("bin/");
    ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
    // The same reporter stands in under all three names, so whichever one a start picks writes the
    // report.
    for (const char* name : {"tool", "xdg-open", "xdg-email"})
        ASSERT_TRUE(testsupport::WriteSignalReporter(bin + name));
    // The folder goes in front of the old PATH so that these xdg tools are found before installed
    // ones, while the rest of PATH stays usable for the scripts.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    // The started program learns where to report through the environment it inherits.
    const std::string report = dir.file("signals");
    ::setenv("SIGNALS_REPORT", report.c_str(), 1);
    // Must be in place before the first start and last until the final check; otherwise there
    // would be nothing for a start to reset.
    testsupport::ProgramSignals own;
    // Kept as functions so that each start happens inside the loop, with its own trace and its own
    // report to wait for.
    const std::function<bool()> roads[] = {
        [&] { return StartDetached(bin + "tool", {}); },
        [&] { return StartDetached("tool", {"x"}); },
        [&] { return StartDetached(bin + "tool", {}, nullptr, dir.path()); },
        [&] { return OpenWithDesktop(dir.file("Manual.pdf")); },
        [&] { return OpenWithDesktop("mailto:support@example.com?subject=log"); },
    };
    for (size_t i = 0; i < std::size(roads); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(roads[i]());
        const testsupport::StartedSignals started = testsupport::WaitForSignalReport(report);
        EXPECT_TRUE(started.reported);
        EXPECT_EQ(started.blocked, 0u);
        EXPECT_EQ(started.ignored & testsupport::SignalBit(SIGXFSZ), 0u);
        EXPECT_EQ(started.ignored & testsupport::SignalBit(SIGPIPE), 0u);
        // Checked after each start, since resetting the signals in this process instead of the
        // child would also pass the checks above.
        EXPECT_TRUE(testsupport::ProgramSignals::StillIgnoredHere());
    }
    ::setenv("PATH", oldPath.c_str(), 1);
    ::unsetenv("SIGNALS_REPORT");
}
