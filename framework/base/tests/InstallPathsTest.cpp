/*
 * Checks how program folders are found through the key store, the default folder and PATH, and how
 * programs are started with their arguments. The fixture gives each of its tests a temporary
 * folder with its own key store, so the result does not depend on what the machine has installed.
 * Launch tests place a small shell script where the program is expected; it writes its arguments
 * to a file, and the test waits for that file because the program runs on its own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "framework/base/InstallPaths.h"
#include "platform/PathKinds.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "tools/testsupport/TempDir.h"

using platform::Registry;
using platform::RegRoot;

namespace {

// The functions under test change their argument in place. Taking the path by value lets the
// tables pass literals and hands back the changed copy.
std::string Apply(std::string& (*f)(std::string&), std::string path)
{
    f(path);
    return path;
}

// Writes an executable script that records its arguments, one per line, into out.
void WriteRecorder(const std::string& path, const std::string& out)
{
    // The script writes the argument count and then the arguments to a .tmp file and renames it at
    // the end, so a waiting test never sees half the output.
    testsupport::WriteFileBytes(path,
                                "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                    out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
    chmod(path.c_str(), 0755);
}

// Tries for about 5 seconds, 500 times 10 ms, and returns an empty text if nothing arrives. An
// empty file counts as not there yet.
std::string WaitForFile(const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        std::string text = testsupport::ReadFileBytes(path);
        if (!text.empty())
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// A private key store, PATH and default bin folder for each test.
class InstallPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Registry::SetRootFolderForTests(dir.path() + "registry");
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
        // This folder is never created, so a real default folder on the machine cannot supply
        // programs to the tests.
        CZentInstallPaths::SetDefaultBinFolderForTests(dir.path() + "nobin/");
    }
    void TearDown() override
    {
        Registry::SetRootFolderForTests("");
        // PATH belongs to the whole process; without this, later tests would search a deleted
        // folder.
        setenv("PATH", savedPath.c_str(), 1);
        CZentInstallPaths::SetDefaultBinFolderForTests("");
    }
    // The returned path ends in a slash, so tests can append a file name directly.
    std::string MakeFolder(const std::string& name)
    {
        std::string folder = dir.path() + name + "/";
        platform::MakeFolders(folder);
        return folder;
    }
    testsupport::TempDir dir;
    std::string savedPath;
};

}  // namespace

TEST(PathHelpers, EditPathTexts)
{
    // AppendBackslash adds "/", but leaves a text alone that is empty or already ends in either
    // kind of slash. RemoveExtension cuts only the last extension and ignores a dot in a folder
    // name. StripPath looks past a slash at the very end, so "/a/b/" gives "b/".
    struct Case {
        std::string& (*f)(std::string&);
        const char* in;
        const char* out;
    } cases[] = {
        {AppendBackslash, "/tmp/x", "/tmp/x/"},
        {AppendBackslash, "/tmp/x/", "/tmp/x/"},
        {AppendBackslash, "C:\\Temp\\", "C:\\Temp\\"},
        {AppendBackslash, "", ""},
        {GetFolderOf, "/A/b.exe", "/A/"},
        {GetFolderOf, "/A/B/", "/A/B/"},
        {GetFolderOf, "/b", "/"},
        {RemoveExtension, "/a/b.tar.gz", "/a/b.tar"},
        {RemoveExtension, "/a.d/b", "/a.d/b"},
        {RemoveExtension, "name.vkj", "name"},
        {StripPath, "/a/b/c.vkj", "c.vkj"},
        {StripPath, "c.vkj", "c.vkj"},
        {StripPath, "/a/b/", "b/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Apply(c.f, c.in), c.out) << c.in;
}

TEST_F(InstallPathsTest, FileAndFolderTests)
{
    testsupport::WriteFileBytes(dir.file("f.txt"), "x");
    EXPECT_TRUE(platform::IsNonFolderEntry(dir.file("f.txt")));
    EXPECT_TRUE(platform::IsNonFolderEntry(dir.file("f.txt").c_str()));
    EXPECT_FALSE(platform::IsNonFolderEntry(dir.path()));
    EXPECT_FALSE(platform::IsNonFolderEntry(""));
    // A null pointer is a valid question here and counts as no entry.
    EXPECT_FALSE(platform::IsNonFolderEntry(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(platform::IsFolder(dir.path()));
    EXPECT_FALSE(platform::IsFolder(dir.file("f.txt")));
    EXPECT_FALSE(platform::IsFolder(std::string()));
    EXPECT_FALSE(platform::IsFolder(dir.file("missing")));
}

TEST_F(InstallPathsTest, ReadRegistryStringOnlyGivesShortStrings)
{
    const char* key = "Software\\Zentor Inc\\Test";
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, key, "Short", "abc"));
    // The limit from both sides: 259 characters are returned, while 260 give an empty text and not
    // a shortened one.
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, key, "Max", std::string(259, 'm')));
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, key, "Long", std::string(260, 'l')));
    ASSERT_TRUE(Registry::SetDword(RegRoot::HKCU, key, "Number", 5));
    // Stored as "Short": value names are found whatever their case.
    EXPECT_EQ(ReadRegistryString(RegRoot::HKCU, key, "short"), "abc");
    EXPECT_EQ(ReadRegistryString(RegRoot::HKCU, key, "Max"), std::string(259, 'm'));
    EXPECT_EQ(ReadRegistryString(RegRoot::HKCU, key, "Long"), "");
    EXPECT_EQ(ReadRegistryString(RegRoot::HKCU, key, "Number"), "");
    EXPECT_EQ(ReadRegistryString(RegRoot::HKCU, key, "Missing"), "");
    EXPECT_EQ(ReadRegistryString(RegRoot::HKCU, "Software\\None", "Short"), "");
}

TEST_F(InstallPathsTest, FoldersFromTheRegistryWithFallbacks)
{
    std::string lumsift = MakeFolder("lumsift");
    std::string install = MakeFolder("install");
    // Stored without its final slash, yet expected with it below, because callers append file
    // names to the folder.
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, CZentInstallPaths::kProgramRegistryKeys[1],
                                    "ApplicationDir",
                                    lumsift.substr(0, lumsift.size() - 1)));  // stored without the slash
    // A stored folder that does not exist counts as none, so its path must not be returned.
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, CZentInstallPaths::kProgramRegistryKeys[2],
                                    "ApplicationDir", dir.path() + "does-not-exist"));
    // The constructor below is given the program's key, while the install folder is read from the
    // "Settings" key under it.
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, "Software\\Zentor Inc\\Vidarra Markup\\Settings",
                                    "Zentor Path", install));

    CZentInstallPaths paths(RegistryKeyRef {RegRoot::HKCU, "Software\\Zentor Inc\\Vidarra Markup"});
    EXPECT_EQ(paths.GetProgramFolder(1), lumsift);
    EXPECT_EQ(paths.GetProgramFolder(2), "");  // missing folder, and no default here
    EXPECT_EQ(paths.GetProgramFolder(0), "");
    // Program numbers with no folder stored for them, and a negative one, give an empty text.
    EXPECT_EQ(paths.GetProgramFolder(6), "");
    EXPECT_EQ(paths.GetProgramFolder(-1), "");
    EXPECT_EQ(paths.GetInstallFolder(), install);
    EXPECT_EQ(paths.GetModuleFolder(), platform::ExecutableFolder());
    EXPECT_EQ(paths.GetBinFolder(), platform::ExecutableFolder());
    EXPECT_EQ(paths.GetDefaultBinFolder(), "");  // not there in the test
    EXPECT_EQ(paths.GetMSInfoPath(), "");
    EXPECT_FALSE(paths.LaunchMSInfo(""));

    // Without a root, or with a missing folder, the install folder stays empty.
    EXPECT_EQ(CZentInstallPaths().GetInstallFolder(), "");
    // A second read that finds nothing must also clear the folder from the first.
    paths.ReadInstallFolder(RegistryKeyRef {RegRoot::HKCU, "Software\\Nobody"});
    EXPECT_EQ(paths.GetInstallFolder(), "");
    // The constant keeps its value; the fixture replaces only the folder that is searched.
    EXPECT_EQ(std::string(CZentInstallPaths::kDefaultBinFolder), "/opt/zentor/bin/");
}

TEST_F(InstallPathsTest, FindFileSearchesProgramFoldersThenPathButNeverTheWorkingDirectory)
{
    std::string zev = MakeFolder("zev");
    std::string qualsort = MakeFolder("qualsort");
    std::string pathDir = MakeFolder("pathdir");
    std::string cwd = MakeFolder("cwd");
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, CZentInstallPaths::kProgramRegistryKeys[0],
                                    "ApplicationDir", zev));
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, CZentInstallPaths::kProgramRegistryKeys[4],
                                    "ApplicationDir", qualsort));
    // "both" lies in two program folders and on PATH to show the order, "second" only in the later
    // program folder, "onpath" only on PATH and "here" only in the working directory.
    for (const std::string& f : {zev + "both", qualsort + "both", qualsort + "second", pathDir + "onpath",
                                 pathDir + "both", cwd + "here"}) {
        testsupport::WriteFileBytes(f, "#!/bin/sh\n");
        chmod(f.c_str(), 0755);
    }
    setenv("PATH", pathDir.c_str(), 1);

    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    // Lookups run while the working directory is changed, and their results are checked only after
    // it is restored. A fatal assertion in between would leave the process in a folder that is
    // about to be deleted.
    CZentInstallPaths paths;
    std::string both = paths.FindFile("both");
    std::string second = paths.FindFile("second");
    std::string onPath = paths.FindFile("onpath");
    std::string here = paths.FindFile("here");
    // A full path needs no search, so the file refused by its bare name is found this way.
    std::string absolute = paths.FindFile(cwd + "here");
    ASSERT_EQ(chdir(old), 0);

    EXPECT_EQ(both, zev + "both");
    EXPECT_EQ(second, qualsort + "second");
    EXPECT_EQ(onPath, pathDir + "onpath");
    EXPECT_EQ(here, "");  // a file in the working directory is never picked up
    EXPECT_EQ(absolute, cwd + "here");
    EXPECT_EQ(paths.FindFile(""), "");
}

TEST_F(InstallPathsTest, LaunchProgramPassesArgumentsAsOneArgument)
{
    std::string folder = MakeFolder("lumsift");
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, CZentInstallPaths::kProgramRegistryKeys[1],
                                    "ApplicationDir", folder));
    WriteRecorder(folder + "Lumsift", dir.file("args.txt"));
    WriteRecorder(folder + "Tool.EXE", dir.file("tool.txt"));
    CZentInstallPaths paths;

    // The blank must not split the text: the script has to report one argument, "x y".
    ASSERT_TRUE(paths.LaunchProgram("Lumsift", "x y", false));
    EXPECT_EQ(WaitForFile(dir.file("args.txt")), "1\nx y\n");

    // No suffix is added on this platform, so the name is used as given.
    ASSERT_TRUE(paths.Launch("Tool.EXE", ""));
    // An empty argument text means no argument at all, not one empty argument, hence the count 0.
    EXPECT_EQ(WaitForFile(dir.file("tool.txt")), "0\n");

    EXPECT_FALSE(paths.Launch("NotInstalled", "x"));
}

TEST_F(InstallPathsTest, LaunchNexGivesTheFileAsOneArgument)
{
    std::string folder = MakeFolder("zev");
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCU, CZentInstallPaths::kProgramRegistryKeys[0],
                                    "ApplicationDir", folder));
    CZentInstallPaths missing;
    // The folder is known but holds no program yet, so the start must fail.
    EXPECT_FALSE(missing.LaunchNex(dir.file("a b.nex")));

    WriteRecorder(folder + "Zev", dir.file("nex.txt"));
    CZentInstallPaths paths;
    ASSERT_TRUE(paths.LaunchNex(dir.file("a b.nex")));
    EXPECT_EQ(WaitForFile(dir.file("nex.txt")), "1\n" + dir.file("a b.nex") + "\n");
    // Removed before the next start, or WaitForFile would return the previous result at once.
    unlink(dir.file("nex.txt").c_str());
    ASSERT_TRUE(paths.LaunchNex());
    EXPECT_EQ(WaitForFile(dir.file("nex.txt")), "0\n");
    unlink(dir.file("nex.txt").c_str());
    // An empty file name is treated like a missing one: the program starts without arguments.
    ASSERT_TRUE(paths.LaunchNex(""));
    EXPECT_EQ(WaitForFile(dir.file("nex.txt")), "0\n");
}

TEST(CommandLine, SplitsLikeWindowsWithoutAShell)
{
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"\"/opt/x y/tool\" \"a b\"", {"/opt/x y/tool", "a b"}},
        {"tool  a\tb ", {"tool", "a", "b"}},
        {"tool \"\"", {"tool", ""}},
        {"tool a\\\"b", {"tool", "a\"b"}},
        {"tool \"a\\\\\" b", {"tool", "a\\", "b"}},
        {"tool C:\\dir\\file", {"tool", "C:\\dir\\file"}},
        {"tool $HOME;rm `x`", {"tool", "$HOME;rm", "`x`"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, RunCommandLineStartsTheProgram)
{
    testsupport::TempDir dir;
    WriteRecorder(dir.file("rec"), dir.file("out.txt"));
    // The quoted path is the program, and the rest must arrive as two arguments, "one two" and
    // "three".
    EXPECT_TRUE(RunCommandLine("\"" + dir.file("rec") + "\" \"one two\" three"));
    EXPECT_EQ(WaitForFile(dir.file("out.txt")), "2\none two\nthree\n");
    EXPECT_TRUE(CZentInstallPaths::RunCommandLine("\"" + dir.file("rec") + "\""));
    // Without a program name there is nothing to start; a program that does not exist is reported
    // as a failure too.
    EXPECT_FALSE(RunCommandLine(""));
    EXPECT_FALSE(RunCommandLine("\"" + dir.file("missing") + "\""));
}
