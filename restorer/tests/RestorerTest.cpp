#include "restorer/Restorer.h"
#include "platform/AtomicFile.h"
#include "tools/testsupport/FifoWatchdog.h"
#include "tools/testsupport/FileSizeLimit.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace restorer;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// An old installation under a fake home, and the capture program's folder in ZENT_HOME.
class RestorerTest : public ::testing::Test {
protected:
    TempDir dir;
    RestorerPaths paths;
    std::ostringstream out, err;

    void SetUp() override
    {
        setenv("HOME", (dir.path() + "home").c_str(), 1);
        setenv("ZENT_HOME", (dir.path() + "program").c_str(), 1);
        paths = DefaultRestorerPaths();
        std::filesystem::create_directories(dir.path() + "home/Zentor/Vidarra/Capture");
        std::filesystem::create_directories(dir.path() + "home/ZentorData");
        std::filesystem::create_directories(dir.path() + "program");
    }

    int Run() { return RestoreCaptureFiles(paths, out, err); }

    // A configuration of n lines: "Version=1", then "Key<i>=<i>", line 11 as given.
    static std::string Config(const std::string& line11, int n = 17, const char* eol = "\n")
    {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += (i == 1        ? std::string("Version=1")
                         : i == 11 ? line11
                                   : "Key" + std::to_string(i) + "=" + std::to_string(i)) +
                eol;
        return text;
    }

    // What a full restore writes into the configuration.
    std::string Restored() const
    {
        return "Version=2\n" + Config("Settings File=" + paths.newSettings).substr(10);
    }

    // Every entry below the home and program folders; regular files with their bytes, the
    // others by kind only (a FIFO or a device is never opened).
    std::map<std::string, std::string> Tree() const
    {
        std::map<std::string, std::string> tree;
        for (const char* top : {"home", "program"}) {
            std::error_code ec;
            for (std::filesystem::recursive_directory_iterator it(dir.path() + top, ec), end;
                 !ec && it != end; it.increment(ec)) {
                const auto status = it->symlink_status();
                std::string& entry = tree[it->path().string()];
                if (std::filesystem::is_symlink(status))
                    entry = "link to " + std::filesystem::read_symlink(it->path()).string();
                else if (std::filesystem::is_regular_file(status) && it->file_size() > (1u << 20))
                    entry = "large file of " + std::to_string(it->file_size()) + " bytes";
                else if (std::filesystem::is_regular_file(status))
                    entry = "file " + ReadFileBytes(it->path().string());
                else if (std::filesystem::is_directory(status))
                    entry = "folder";
                else
                    entry = "special";
            }
        }
        return tree;
    }

    // Temporary files of the atomic writer below the home and program folders.
    std::vector<std::string> PartialFiles() const
    {
        std::vector<std::string> found;
        for (const auto& [path, entry] : Tree())
            if (path.find(std::string(".") + platform::kAtomicFileMarker + ".") != std::string::npos)
                found.push_back(path);
        return found;
    }

    // The temporary file a writer of target, killed before its rename, leaves beside it.
    static void LeaveKilledWritersFile(const std::string& target, size_t size)
    {
        static const pid_t dead = [] {
            const pid_t child = ::fork();
            if (child == 0)
                ::_exit(0);
            ::waitpid(child, nullptr, 0);
            return child;
        }();
        const std::filesystem::path path(target);
        const std::string name = "." + path.filename().string() + "." + platform::kAtomicFileMarker + "." +
            std::to_string(dead) + ".Xq3ZtA";
        ASSERT_TRUE(WriteFileBytes((path.parent_path() / name).string(), std::string(size, 'p')));
    }

    // An old installation with settings of version 4 and their background image, beside the
    // lab's current configuration and background image.
    void OldInstallationOverCurrentFiles(const std::string& background = "bgr")
    {
        for (const std::string& folder : {dir.path() + "home", dir.path() + "program"})
            std::filesystem::remove_all(folder);
        std::filesystem::create_directories(dir.path() + "home/Zentor/Vidarra/Capture");
        std::filesystem::create_directories(dir.path() + "home/ZentorData");
        std::filesystem::create_directories(dir.path() + "program");
        ASSERT_TRUE(WriteFileBytes(paths.oldConfig, Config("Settings File=")));
        ASSERT_TRUE(WriteFileBytes(paths.oldSettings, kOldSettings));
        ASSERT_TRUE(WriteFileBytes(paths.oldBackground4, background));
        ASSERT_TRUE(WriteFileBytes(paths.newConfig, Current()));
        ASSERT_TRUE(WriteFileBytes(paths.newBackground, "lab's image"));
    }

    // What a restore over OldInstallationOverCurrentFiles ends with.
    void ExpectRestored(const std::string& background = "bgr")
    {
        EXPECT_FALSE(RestorerFileExists(paths.oldConfig));
        EXPECT_EQ(ReadFileBytes(paths.newConfig), Restored());
        EXPECT_EQ(ReadFileBytes(paths.newConfig + ".bak"), Current());
        EXPECT_EQ(ReadFileBytes(paths.newSettings), kOldSettings);
        EXPECT_TRUE(ReadFileBytes(paths.newBackground) == background) << "the background image differs";
        EXPECT_EQ(ReadFileBytes(paths.newBackground + ".bak"), "lab's image");
        EXPECT_EQ(PartialFiles(), std::vector<std::string>());
    }

    static constexpr const char* kOldSettings = "Version=4\nold\n";
    static std::string Current() { return Config("Settings File=/home/lab/ZentorData/Current.txt"); }
};

TEST_F(RestorerTest, PathsFollowTheHomeAndProgramFolders)
{
    EXPECT_EQ(paths.oldConfig, dir.path() + "home/Zentor/Vidarra/Capture/Config.txt");
    EXPECT_EQ(paths.newConfig, dir.path() + "program/Config.txt");
    EXPECT_EQ(paths.oldSettings, dir.path() + "home/Zentor/Vidarra/Capture/Settings.txt");
    EXPECT_EQ(paths.newSettings, dir.path() + "home/ZentorData/Settings.txt");
    EXPECT_EQ(paths.oldBackground4, dir.path() + "home/Zentor/Vidarra/Capture/Bgr.bin");
    EXPECT_EQ(paths.oldBackground3, dir.path() + "home/n1_mask.bin");
    EXPECT_EQ(paths.newBackground, dir.path() + "home/ZentorData/Settings.bin");
}

TEST_F(RestorerTest, NothingToRestorePrintsItsLineAndChangesNothing)
{
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(out.str(), "Restore settings...\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(RestorerFileExists(paths.newConfig));
}

TEST_F(RestorerTest, ConfigurationNamingSettingsMovesByteForByteOnly)
{
    const std::string config = Config("Settings File=/somewhere/Settings.txt", 17, "\r\n");
    ASSERT_TRUE(WriteFileBytes(paths.oldConfig, config));
    ASSERT_TRUE(WriteFileBytes(paths.oldSettings, "Version=5\n"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFileBytes(paths.newConfig), config);
    EXPECT_FALSE(RestorerFileExists(paths.oldConfig));
    EXPECT_FALSE(RestorerFileExists(paths.newSettings));
}

TEST_F(RestorerTest, SettingsAreCopiedAndNamedInTheConfiguration)
{
    ASSERT_TRUE(WriteFileBytes(paths.oldConfig, Config("Settings File=", 17, "\r\n")));
    ASSERT_TRUE(WriteFileBytes(paths.oldSettings, "Version=5\r\nA=1\r\n"));
    ASSERT_TRUE(WriteFileBytes(paths.oldBackground4, "bgr"));
    ASSERT_TRUE(WriteFileBytes(paths.oldBackground3, "mask"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFileBytes(paths.newSettings), "Version=5\r\nA=1\r\n");
    // "Version=2" whatever line 1 was; held lines lose "\r"; line 11 names the new settings.
    EXPECT_EQ(ReadFileBytes(paths.newConfig),
              "Version=2\n" + Config("Settings File=" + paths.newSettings).substr(10));
    EXPECT_FALSE(RestorerFileExists(paths.newBackground));
    EXPECT_EQ(err.str(), "");

    // A second run finds nothing more to do.
    const std::string before = ReadFileBytes(paths.newConfig);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFileBytes(paths.newConfig), before);
}

TEST_F(RestorerTest, BackgroundImageFollowsTheSettingsVersion)
{
    struct Case {
        const char* firstLine;
        const char* expected;  // what lands in Settings.bin, or "" for nothing
    } cases[] = {
        {"Version=4\n", "bgr"},
        {"Version=3\n", "mask"},
        {"Version=0\n", "mask"},
        {"no equals sign\n", "mask"},
        {"", "mask"},
        {"Version=6\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        std::filesystem::remove(paths.newConfig);
        std::filesystem::remove(paths.newSettings);
        std::filesystem::remove(paths.newBackground);
        ASSERT_TRUE(WriteFileBytes(paths.oldConfig, Config("Settings File=")));
        ASSERT_TRUE(WriteFileBytes(paths.oldSettings, c.firstLine));
        ASSERT_TRUE(WriteFileBytes(paths.oldBackground4, "bgr"));
        ASSERT_TRUE(WriteFileBytes(paths.oldBackground3, "mask"));
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(ReadFileBytes(paths.newBackground), c.expected);
    }
}

TEST_F(RestorerTest, ShortConfigurationIsWrittenWithSeventeenLines)
{
    ASSERT_TRUE(WriteFileBytes(paths.oldConfig, Config("Settings File=", 12)));
    ASSERT_TRUE(WriteFileBytes(paths.oldSettings, "Version=5\n"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFileBytes(paths.newConfig),
              "Version=2\n" + Config("Settings File=" + paths.newSettings, 12).substr(10) + "\n\n\n\n\n");
}

// A settings file already at its place would stop the run half way, after the configuration
// was replaced: the run finds that out first, says so and changes nothing.
TEST_F(RestorerTest, ExistingNewSettingsRefuseTheRunBeforeAnythingChanges)
{
    const std::string config = Config("Settings File=");
    const std::string current = Config("Settings File=/home/lab/ZentorData/Current.txt");
    ASSERT_TRUE(WriteFileBytes(paths.oldConfig, config));
    ASSERT_TRUE(WriteFileBytes(paths.oldSettings, "Version=5\nold\n"));
    ASSERT_TRUE(WriteFileBytes(paths.newSettings, "Version=5\nnew\n"));
    for (bool withCurrentConfig : {false, true}) {
        SCOPED_TRACE(withCurrentConfig);
        err.str("");
        if (withCurrentConfig) {
            ASSERT_TRUE(WriteFileBytes(paths.newConfig, current));
        }
        EXPECT_EQ(Run(), 1);
        EXPECT_NE(err.str().find(paths.newSettings + " already exists"), std::string::npos) << err.str();
        EXPECT_EQ(RestorerFileExists(paths.newConfig), withCurrentConfig);
        if (withCurrentConfig) {
            EXPECT_EQ(ReadFileBytes(paths.newConfig), current);
        }
        EXPECT_EQ(ReadFileBytes(paths.newSettings), "Version=5\nnew\n");
        EXPECT_EQ(ReadFileBytes(paths.oldConfig), config);
    }
}

// Files a completing run replaces stay beside their new versions.
TEST_F(RestorerTest, ReplacedFilesAreKeptBeside)
{
    const std::string current = Config("Settings File=/home/lab/ZentorData/Current.txt");
    struct Case {
        const char* what;
        std::string oldConfig;
        const char* settings;  // old Settings.txt, or nullptr for none
    } cases[] = {
        {"configuration naming its settings", Config("Settings File=/lab/Other.txt"), nullptr},
        {"configuration without settings to go with it", Config("Settings File="), nullptr},
        {"settings with a background image", Config("Settings File="), "Version=4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(paths.newSettings);
        ASSERT_TRUE(WriteFileBytes(paths.newConfig, current));
        ASSERT_TRUE(WriteFileBytes(paths.newBackground, "lab's image"));
        ASSERT_TRUE(WriteFileBytes(paths.oldConfig, c.oldConfig));
        if (c.settings) {
            ASSERT_TRUE(WriteFileBytes(paths.oldSettings, c.settings));
        } else {
            std::filesystem::remove(paths.oldSettings);
        }
        ASSERT_TRUE(WriteFileBytes(paths.oldBackground4, "bgr"));
        EXPECT_EQ(Run(), 0) << err.str();
        EXPECT_EQ(ReadFileBytes(paths.newConfig + ".bak"), current);
        EXPECT_NE(ReadFileBytes(paths.newConfig), current);
        EXPECT_EQ(ReadFileBytes(paths.newBackground), c.settings ? "bgr" : "lab's image");
        EXPECT_EQ(RestorerFileExists(paths.newBackground + ".bak"), c.settings != nullptr);
        if (c.settings) {
            EXPECT_EQ(ReadFileBytes(paths.newBackground + ".bak"), "lab's image");
        }
        std::filesystem::remove(paths.newBackground + ".bak");
    }
}

// A full disk fails the first copy with the system's reason, and every destination file is as
// it was: no piece of another file and no partial file.
TEST_F(RestorerTest, FullDiskLeavesEveryDestinationFileAsItWas)
{
    const std::string current = Config("Settings File=");
    ASSERT_TRUE(WriteFileBytes(paths.oldSettings, "Version=4\n"));
    ASSERT_TRUE(WriteFileBytes(paths.oldBackground4, std::string(61440, 'b')));
    struct Case {
        const char* what;
        std::string oldConfig;
        bool settingsBin;  // an existing Settings.bin in the data folder
    } cases[] = {
        {"configuration alone", Config("Settings File=/lab/Other.txt"), false},
        {"settings, no Settings.bin yet", Config("Settings File="), false},
        {"settings over a Settings.bin", Config("Settings File="), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        err.str("");
        std::filesystem::remove(paths.newBackground);
        ASSERT_TRUE(WriteFileBytes(paths.newConfig, current));
        if (c.settingsBin) {
            ASSERT_TRUE(WriteFileBytes(paths.newBackground, "lab's image"));
        }
        ASSERT_TRUE(WriteFileBytes(paths.oldConfig, c.oldConfig));
        platform::SetAtomicFileFullDiskForTesting(true);
        const int result = Run();
        platform::SetAtomicFileFullDiskForTesting(false);
        EXPECT_EQ(result, 1);
        EXPECT_NE(err.str().find("No space left on device"), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("Input/output error"), std::string::npos) << err.str();
        EXPECT_EQ(ReadFileBytes(paths.newConfig), current);
        EXPECT_FALSE(RestorerFileExists(paths.newSettings));
        EXPECT_EQ(RestorerFileExists(paths.newBackground), c.settingsBin);
        if (c.settingsBin) {
            EXPECT_EQ(ReadFileBytes(paths.newBackground), "lab's image");
        }
        EXPECT_EQ(ReadFileBytes(paths.oldConfig), c.oldConfig);
        for (const std::string& folder : {dir.path() + "program", dir.path() + "home/ZentorData"})
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                EXPECT_EQ(entry.path().filename().string().find(platform::kAtomicFileMarker),
                          std::string::npos)
                    << entry.path();
            }
        std::filesystem::remove(paths.newConfig + ".bak");
        std::filesystem::remove(paths.newBackground + ".bak");
    }
}

// The configuration is written last; when that fails, the background image it replaced comes
// back and the settings file it made goes.
TEST_F(RestorerTest, AFailedConfigurationWritePutsBackWhatTheRunReplaced)
{
    ASSERT_TRUE(WriteFileBytes(paths.oldConfig, Config("Settings File=")));
    ASSERT_TRUE(WriteFileBytes(paths.oldSettings, "Version=4\n"));
    ASSERT_TRUE(WriteFileBytes(paths.oldBackground4, "bgr"));
    ASSERT_TRUE(WriteFileBytes(paths.newBackground, "lab's image"));
    std::filesystem::create_directories(paths.newConfig);  // cannot be replaced by a file
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(err.str().find(paths.newConfig), std::string::npos) << err.str();
    EXPECT_EQ(ReadFileBytes(paths.newBackground), "lab's image");
    EXPECT_FALSE(RestorerFileExists(paths.newSettings));
    EXPECT_TRUE(RestorerFileExists(paths.oldConfig));
}

// What a run left when it restored everything but could not remove the old configuration (an
// old disk mounted read-only): the next run keeps the restored files and only finishes. Another
// old installation found later with the same settings is restored over it, the configuration it
// replaces kept beside.
TEST_F(RestorerTest, ARunAfterAnUnremovableOldConfigurationKeepsTheRestore)
{
    const std::string restored = "Version=2\n" + Config("Settings File=" + paths.newSettings).substr(10);
    const std::string other =
        "Version=2\n" + Config("Settings File=" + paths.newSettings, 16).substr(10) + "\n";
    struct Case {
        const char* what;
        std::string oldConfig;
        std::string config;  // the configuration afterwards
        bool kept;  // the restored configuration is kept beside
    } cases[] = {
        {"the configuration it restored", Config("Settings File="), restored, false},
        {"another configuration", Config("Settings File=", 16), other, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(paths.oldConfig, c.oldConfig));
        ASSERT_TRUE(WriteFileBytes(paths.oldSettings, "Version=5\nold\n"));
        ASSERT_TRUE(WriteFileBytes(paths.newConfig, restored));
        ASSERT_TRUE(WriteFileBytes(paths.newSettings, "Version=5\nold\n"));
        EXPECT_EQ(Run(), 0) << err.str();
        EXPECT_EQ(ReadFileBytes(paths.newConfig), c.config);
        EXPECT_EQ(ReadFileBytes(paths.newSettings), "Version=5\nold\n");
        EXPECT_FALSE(RestorerFileExists(paths.oldConfig));
        EXPECT_EQ(RestorerFileExists(paths.newConfig + ".bak"), c.kept);
        if (c.kept) {
            EXPECT_EQ(ReadFileBytes(paths.newConfig + ".bak"), restored);
        }
    }
}

// Without a data folder the run makes it, as the capture program does at its first start; a
// data folder that cannot be made stops the run before anything changes.
TEST_F(RestorerTest, DataFolderIsMadeOrTheRunChangesNothing)
{
    const std::string dataFolder = dir.path() + "home/ZentorData";
    const std::string config = Config("Settings File=");
    ASSERT_TRUE(WriteFileBytes(paths.oldSettings, "Version=5\n"));

    std::filesystem::remove_all(dataFolder);
    ASSERT_TRUE(WriteFileBytes(dataFolder, "a file in the way"));
    ASSERT_TRUE(WriteFileBytes(paths.oldConfig, config));
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(err.str().find(dataFolder), std::string::npos) << err.str();
    EXPECT_FALSE(RestorerFileExists(paths.newConfig));
    EXPECT_EQ(ReadFileBytes(paths.oldConfig), config);

    std::filesystem::remove(dataFolder);
    EXPECT_EQ(Run(), 0) << err.str();
    EXPECT_EQ(ReadFileBytes(paths.newSettings), "Version=5\n");
    EXPECT_EQ(ReadFileBytes(paths.newConfig),
              "Version=2\n" + Config("Settings File=" + paths.newSettings).substr(10));
    EXPECT_FALSE(RestorerFileExists(paths.oldConfig));
}

// A run that fails half way keeps the old configuration; once the cause is gone, the next run
// does the whole job.
TEST_F(RestorerTest, ASecondRunFinishesWhatAFailedRunCouldNot)
{
    struct Case {
        const char* what;
        const char* settings;
        std::function<void()> breakIt, mendIt;
        const char* reason;
    } cases[] = {
        {"the background's place is a folder", "Version=4\n",
         [&] { std::filesystem::create_directories(paths.newBackground); },
         [&] { std::filesystem::remove(paths.newBackground); }, "it is a folder, not a regular file"},
        {"a full disk", "Version=5\n", [] { platform::SetAtomicFileFullDiskForTesting(true); },
         [] { platform::SetAtomicFileFullDiskForTesting(false); }, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(paths.newConfig);
        std::filesystem::remove(paths.newSettings);
        std::filesystem::remove(paths.newBackground);
        err.str("");
        const std::string config = Config("Settings File=");
        ASSERT_TRUE(WriteFileBytes(paths.oldConfig, config));
        ASSERT_TRUE(WriteFileBytes(paths.oldSettings, c.settings));
        ASSERT_TRUE(WriteFileBytes(paths.oldBackground4, "bgr"));
        c.breakIt();
        EXPECT_EQ(Run(), 1);
        c.mendIt();
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
        // Nothing is left at the new places, and the old configuration is kept.
        EXPECT_FALSE(RestorerFileExists(paths.newConfig));
        EXPECT_EQ(ReadFileBytes(paths.oldConfig), config);
        EXPECT_FALSE(RestorerFileExists(paths.newSettings));

        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(ReadFileBytes(paths.newSettings), c.settings);
        EXPECT_EQ(ReadFileBytes(paths.newConfig),
                  "Version=2\n" + Config("Settings File=" + paths.newSettings).substr(10));
        EXPECT_EQ(ReadFileBytes(paths.newBackground), c.settings[8] == '4' ? "bgr" : "");
        EXPECT_FALSE(RestorerFileExists(paths.oldConfig));
    }
}

// Each file the run reads or replaces, as a FIFO or a device in its place: the run neither waits
// for the FIFO nor copies a device without end. It names the file and what it is, gives 1 and
// changes nothing: no file is replaced, kept beside or left half written.
TEST_F(RestorerTest, AFileThatIsNoRegularFileIsRefusedBeforeAnythingChanges)
{
    struct Place {
        const char* what;
        std::string path;
    } places[] = {
        {"old configuration", paths.oldConfig},
        {"old settings", paths.oldSettings},
        {"old background image", paths.oldBackground4},
        {"new configuration", paths.newConfig},
        {"new background image", paths.newBackground},
        {"new settings", paths.newSettings},
        {"configuration kept beside", paths.newConfig + ".bak"},
        {"background image kept beside", paths.newBackground + ".bak"},
    };
    // A device node where this process may make one, else a link to the system's.
    auto device = [](unsigned minor, const char* system) {
        return [minor, system](const std::string& path) {
            return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0 ||
                ::symlink(system, path.c_str()) == 0;
        };
    };
    struct Kind {
        const char* what;
        std::function<bool(const std::string&)> make;
    } kinds[] = {
        {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }},
        {"a character device", device(5, "/dev/zero")},  // endless
        {"a character device", device(3, "/dev/null")},  // empty
    };
    // A copy without end fails at this size instead of filling the disk.
    testsupport::FileSizeLimit limit(64 << 20);
    for (const Place& place : places)
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(place.what) + " is " + kind.what);
            OldInstallationOverCurrentFiles();
            std::filesystem::remove(place.path);
            ASSERT_TRUE(kind.make(place.path));
            const auto before = Tree();
            err.str("");
            std::unique_ptr<testsupport::FifoWatchdog> watchdog;
            if (std::string(kind.what) == "a FIFO")
                watchdog = std::make_unique<testsupport::FifoWatchdog>(std::vector<std::string> {place.path},
                                                                       std::chrono::seconds(2));
            EXPECT_EQ(Run(), 1);
            EXPECT_NE(err.str().find(place.path + ": it is " + kind.what +
                                     ", not a regular file; nothing was changed"),
                      std::string::npos)
                << err.str();
            EXPECT_EQ(Tree(), before);
            if (watchdog) {
                EXPECT_FALSE(watchdog->Fired()) << "the run waited for the FIFO";
            }
        }
}

// A regular file larger than such a file can be is something else (a file still growing, a
// copy gone wrong): refused before it is read or anything changes.
TEST_F(RestorerTest, AFileLargerThanSuchAFileCanBeIsRefusedBeforeAnythingChanges)
{
    struct Case {
        const char* what;
        std::string path;
        uintmax_t size;
    } cases[] = {
        {"old configuration", paths.oldConfig, (1u << 20) + 1},
        {"old settings", paths.oldSettings, (16u << 20) + 1},
        {"old background image", paths.oldBackground4, (256u << 20) + 1},
        {"new configuration", paths.newConfig, (1u << 20) + 1},
        {"new background image", paths.newBackground, (256u << 20) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldInstallationOverCurrentFiles();
        std::filesystem::resize_file(c.path, c.size);  // sparse: no disk is filled
        const auto before = Tree();
        err.str("");
        EXPECT_EQ(Run(), 1);
        EXPECT_NE(err.str().find(c.path + ": it is larger than " + std::to_string(c.size - 1) + " bytes"),
                  std::string::npos)
            << err.str();
        EXPECT_EQ(Tree(), before);
    }
}

// What a run killed part-way leaves, at each of its moments: the next run keeps what stands
// exactly as it would write it, finishes the restore, gives 0 and clears what the killed writers
// left behind.
TEST_F(RestorerTest, ARunFinishesWhatAKilledRunLeft)
{
    auto settings = [&] { ASSERT_TRUE(WriteFileBytes(paths.newSettings, kOldSettings)); };
    auto backgroundBeside = [&] { ASSERT_TRUE(WriteFileBytes(paths.newBackground + ".bak", "lab's image")); };
    auto background = [&] { ASSERT_TRUE(WriteFileBytes(paths.newBackground, "bgr")); };
    auto configBeside = [&] { ASSERT_TRUE(WriteFileBytes(paths.newConfig + ".bak", Current())); };
    struct Case {
        const char* moment;
        std::function<void()> left;
    } cases[] = {
        {"copying the settings", [&] { LeaveKilledWritersFile(paths.newSettings, 10); }},
        {"keeping the background image beside",
         [&] {
             settings();
             LeaveKilledWritersFile(paths.newBackground + ".bak", 5);
         }},
        {"copying the background image",
         [&] {
             settings();
             backgroundBeside();
             LeaveKilledWritersFile(paths.newBackground, 2);
         }},
        {"keeping the configuration beside",
         [&] {
             settings();
             backgroundBeside();
             background();
             LeaveKilledWritersFile(paths.newConfig + ".bak", 100);
         }},
        {"writing the configuration",
         [&] {
             settings();
             backgroundBeside();
             background();
             configBeside();
             LeaveKilledWritersFile(paths.newConfig, 100);
         }},
        {"removing the old configuration, after earlier runs were killed copying",
         [&] {
             LeaveKilledWritersFile(paths.newSettings, 10);
             LeaveKilledWritersFile(paths.newBackground, 3);
             settings();
             backgroundBeside();
             background();
             configBeside();
             ASSERT_TRUE(WriteFileBytes(paths.newConfig, Restored()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        OldInstallationOverCurrentFiles();
        c.left();
        err.str("");
        EXPECT_EQ(Run(), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        ExpectRestored();
    }

    // Settings that are not the old ones, if only cut short, are the lab's: refused as before.
    OldInstallationOverCurrentFiles();
    ASSERT_TRUE(WriteFileBytes(paths.newSettings, "Version=4\nol"));
    LeaveKilledWritersFile(paths.newBackground, 2);
    const auto before = Tree();
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(err.str().find(paths.newSettings + " already exists"), std::string::npos) << err.str();
    EXPECT_EQ(Tree(), before);
}

#ifdef REVERZA_PROGRAM
// Reverza itself, killed (as by a power cut) at moments of its run over a background image of
// some size: the next run always finishes the restore. One kill waits for the settings to be in
// place, the moment where a killed run used to leave a restore no run would finish.
TEST_F(RestorerTest, ReverzaKilledPartWayIsFinishedByTheNextRun)
{
    std::string image(8 << 20, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 131 >> 7);
    for (int delayMs : {-1, 0, 10, 40}) {
        SCOPED_TRACE(delayMs < 0 ? std::string("once the settings are in place")
                                 : std::to_string(delayMs) + " ms");
        OldInstallationOverCurrentFiles(image);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        char program[] = REVERZA_PROGRAM;
        char* argv[] = {program, nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program, &files, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&files);
        if (delayMs < 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!RestorerFileExists(paths.newSettings) && std::chrono::steady_clock::now() < until &&
                   ::waitpid(pid, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        if (delayMs < 0) {
            EXPECT_TRUE(RestorerFileExists(paths.oldConfig)) << "the run ended before the kill";
        }
        err.str("");
        EXPECT_EQ(Run(), 0) << err.str();
        ExpectRestored(image);
    }
}

// Reverza itself under a file-size limit smaller than the background image, as on a shared lab
// machine, with the signal such a write raises at its default: the run is not killed, it tells
// the file and "File too large", gives 1 and leaves every file as it was; without the limit the
// next run does the whole job.
TEST_F(RestorerTest, ReverzaUnderAFileSizeLimitFailsLikeAFullDisk)
{
    const std::string image(256 << 10, 'i');
    OldInstallationOverCurrentFiles(image);
    const auto before = Tree();
    const auto run =
        testsupport::RunUnderFileSizeLimit({REVERZA_PROGRAM}, 64 << 10, dir.path() + "reverza.err");
    const std::string& text = run.errors;
    ASSERT_FALSE(WIFSIGNALED(run.status)) << "killed by signal " << WTERMSIG(run.status);
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << text;
    EXPECT_NE(
        text.find("Cannot copy " + paths.oldBackground4 + " to " + paths.newBackground + ": File too large"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("could not"), std::string::npos) << text;
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(PartialFiles(), std::vector<std::string>());

    err.str("");
    EXPECT_EQ(Run(), 0) << err.str();
    ExpectRestored(image);
}
#endif

TEST_F(RestorerTest, FailedConfigurationCopyKeepsTheOldFile)
{
    const std::string config = Config("Settings File=");
    ASSERT_TRUE(WriteFileBytes(paths.oldConfig, config));
    struct Case {
        const char* what;
        std::string target;
    } cases[] = {
        {"target folder is a file", dir.path() + "blocker/Config.txt"},
    };
    ASSERT_TRUE(WriteFileBytes(dir.path() + "blocker", "x"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        err.str("");
        paths.newConfig = c.target;
        EXPECT_EQ(Run(), 1);
        EXPECT_NE(err.str().find("Cannot check " + c.target + ": Not a directory"), std::string::npos)
            << err.str();
        EXPECT_EQ(ReadFileBytes(paths.oldConfig), config);
    }
}

// Reverza run from the older installation's own folder (an upgrade in place), or the new place a
// link to the old file: the old and the new configuration are one file. It is restored in place
// and never removed; a configuration that names its settings is already where it belongs. A second
// run changes nothing.
TEST_F(RestorerTest, OneFileAsOldAndNewConfigurationIsRestoredInPlace)
{
    struct Way {
        const char* what;
        std::function<void()> make;  // after the old installation is in place
    } ways[] = {
        {"the program folder is the old one",
         [&] {
             setenv("ZENT_HOME", (dir.path() + "home/Zentor/Vidarra/Capture").c_str(), 1);
             paths = DefaultRestorerPaths();
         }},
        {"a link from the new place to the old file",
         [&] { ASSERT_EQ(::symlink(paths.oldConfig.c_str(), paths.newConfig.c_str()), 0); }},
        {"a hard link", [&] { ASSERT_EQ(::link(paths.oldConfig.c_str(), paths.newConfig.c_str()), 0); }},
    };
    const std::string named = Config("Settings File=/lab/Other.txt");
    for (const Way& way : ways)
        for (bool full : {true, false}) {
            SCOPED_TRACE(std::string(way.what) + (full ? ", full restore" : ", configuration alone"));
            setenv("ZENT_HOME", (dir.path() + "program").c_str(), 1);
            paths = DefaultRestorerPaths();
            OldInstallationOverCurrentFiles();
            std::filesystem::remove(paths.newConfig);
            std::filesystem::remove(paths.newBackground);
            const std::string old = full ? Config("Settings File=") : named;
            ASSERT_TRUE(WriteFileBytes(paths.oldConfig, old));
            way.make();
            const auto before = Tree();
            err.str("");
            EXPECT_EQ(Run(), 0) << err.str();
            EXPECT_EQ(err.str(), "");
            if (full) {
                EXPECT_EQ(ReadFileBytes(paths.newConfig), Restored());
                EXPECT_EQ(ReadFileBytes(paths.newConfig + ".bak"), old);
                EXPECT_EQ(ReadFileBytes(paths.newSettings), kOldSettings);
                EXPECT_EQ(ReadFileBytes(paths.newBackground), "bgr");
            } else {
                EXPECT_EQ(Tree(), before);
            }
            // Rewriting a hard-linked name parts the two names; the old one then goes as usual.
            if (full && std::string(way.what) == "a hard link") {
                EXPECT_FALSE(RestorerFileExists(paths.oldConfig));
            } else {
                std::error_code ec;
                EXPECT_TRUE(std::filesystem::equivalent(paths.oldConfig, paths.newConfig, ec))
                    << ec.message();
            }
            const auto after = Tree();
            EXPECT_EQ(Run(), 0) << err.str();
            EXPECT_EQ(Tree(), after);
        }
}

// A backup already beside a file the run replaces holds what the lab kept earlier: it is never
// replaced; the file is kept at the next free name, or counts as kept where a killed run kept it.
TEST_F(RestorerTest, ABackupAlreadyThereIsNeverReplaced)
{
    auto backup = [](const std::string& path, int n) {
        return path + ".bak" + (n > 1 ? std::to_string(n) : std::string());
    };
    struct Case {
        int earlierConfigs, earlierImages;  // backups holding other bytes, .bak on
        bool keptAlready;  // the next name already holds the file, as a killed run left it
    } cases[] = {{1, 0, false}, {0, 1, false}, {2, 2, false}, {1, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.earlierConfigs) + " earlier configurations, " +
                     std::to_string(c.earlierImages) + " earlier images" +
                     (c.keptAlready ? ", kept already" : ""));
        OldInstallationOverCurrentFiles();
        for (int n = 1; n <= c.earlierConfigs; ++n)
            ASSERT_TRUE(
                WriteFileBytes(backup(paths.newConfig, n), "earlier configuration " + std::to_string(n)));
        for (int n = 1; n <= c.earlierImages; ++n)
            ASSERT_TRUE(WriteFileBytes(backup(paths.newBackground, n), "earlier image " + std::to_string(n)));
        if (c.keptAlready) {
            ASSERT_TRUE(WriteFileBytes(backup(paths.newConfig, c.earlierConfigs + 1), Current()));
            ASSERT_TRUE(WriteFileBytes(backup(paths.newBackground, c.earlierImages + 1), "lab's image"));
        }
        EXPECT_EQ(Run(), 0) << err.str();
        EXPECT_EQ(ReadFileBytes(paths.newConfig), Restored());
        EXPECT_EQ(ReadFileBytes(paths.newBackground), "bgr");
        for (int n = 1; n <= c.earlierConfigs; ++n)
            EXPECT_EQ(ReadFileBytes(backup(paths.newConfig, n)),
                      "earlier configuration " + std::to_string(n));
        for (int n = 1; n <= c.earlierImages; ++n)
            EXPECT_EQ(ReadFileBytes(backup(paths.newBackground, n)), "earlier image " + std::to_string(n));
        EXPECT_EQ(ReadFileBytes(backup(paths.newConfig, c.earlierConfigs + 1)), Current());
        EXPECT_EQ(ReadFileBytes(backup(paths.newBackground, c.earlierImages + 1)), "lab's image");
        EXPECT_FALSE(RestorerFileExists(backup(paths.newConfig, c.earlierConfigs + 2)));
        EXPECT_FALSE(RestorerFileExists(backup(paths.newBackground, c.earlierImages + 2)));
        EXPECT_EQ(PartialFiles(), std::vector<std::string>());
    }

    // The same for a configuration moved alone.
    OldInstallationOverCurrentFiles();
    const std::string named = Config("Settings File=/lab/Other.txt");
    ASSERT_TRUE(WriteFileBytes(paths.oldConfig, named));
    ASSERT_TRUE(WriteFileBytes(paths.newConfig + ".bak", "earlier configuration"));
    EXPECT_EQ(Run(), 0) << err.str();
    EXPECT_EQ(ReadFileBytes(paths.newConfig), named);
    EXPECT_EQ(ReadFileBytes(paths.newConfig + ".bak"), "earlier configuration");
    EXPECT_EQ(ReadFileBytes(paths.newConfig + ".bak2"), Current());

    // With every backup name taken by other files, the run refuses before anything changes.
    OldInstallationOverCurrentFiles();
    for (int n = 1; n <= 100; ++n)
        ASSERT_TRUE(WriteFileBytes(backup(paths.newConfig, n), "earlier configuration " + std::to_string(n)));
    const auto before = Tree();
    err.str("");
    EXPECT_EQ(Run(), 1);
    EXPECT_NE(err.str().find("Cannot keep " + paths.newConfig + " beside: " + backup(paths.newConfig, 1) +
                             " to " + backup(paths.newConfig, 100) +
                             " already hold other files; nothing was changed"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(Tree(), before);
}

// A second older configuration with the same settings restored after the first: the lab's
// configuration from before the first restore stays kept, and so does the first restored one.
TEST_F(RestorerTest, ASecondOldConfigurationKeepsTheLabsFirstBackup)
{
    OldInstallationOverCurrentFiles();
    ASSERT_EQ(Run(), 0) << err.str();
    const std::string second = Config("Settings File=", 16);
    ASSERT_TRUE(WriteFileBytes(paths.oldConfig, second));
    EXPECT_EQ(Run(), 0) << err.str();
    EXPECT_EQ(ReadFileBytes(paths.newConfig),
              "Version=2\n" + Config("Settings File=" + paths.newSettings, 16).substr(10) + "\n");
    EXPECT_EQ(ReadFileBytes(paths.newConfig + ".bak"), Current());
    EXPECT_EQ(ReadFileBytes(paths.newConfig + ".bak2"), Restored());
}

// A run that fails part-way takes back everything it made: the backups, the settings, the
// folders; the places are as it found them, and the message names the file and the reason.
TEST_F(RestorerTest, AFailedRunTakesBackWhatItMade)
{
    const std::string image(61440, 'b');
    struct Case {
        const char* what;
        std::string background;  // the old installation's background image
        std::function<void()> before;  // after the old installation over the current files
        int64_t sizeLimit;  // writes fail past it, or 0 for a full disk
        std::string message;
    } cases[] = {
        {"the data folder too full for the background image", image, [] {}, 4096,
         paths.oldBackground4 + " to " + paths.newBackground + ": File too large"},
        {"the program folder too full, no data folder yet", "bgr",
         [&] { std::filesystem::remove_all(dir.path() + "home/ZentorData"); }, 64,
         " to " + paths.newConfig + ".bak: File too large"},
        {"a full disk, neither folder there yet", image,
         [&] {
             std::filesystem::remove_all(dir.path() + "home/ZentorData");
             std::filesystem::remove_all(dir.path() + "program");
         },
         0, " to " + paths.newSettings + ": No space left on device"},
        {"a full disk, the configuration alone, no program folder yet", image,
         [&] {
             std::filesystem::remove_all(dir.path() + "program");
             ASSERT_TRUE(WriteFileBytes(paths.oldConfig, Config("Settings File=/lab/Other.txt")));
         },
         0, " to " + paths.newConfig + ": No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldInstallationOverCurrentFiles(c.background);
        c.before();
        const auto before = Tree();
        const bool programFolder = std::filesystem::exists(dir.path() + "program");
        err.str("");
        int result = 0;
        {
            std::unique_ptr<testsupport::FileSizeLimit> limit;
            if (c.sizeLimit > 0)
                limit = std::make_unique<testsupport::FileSizeLimit>(c.sizeLimit);
            else
                platform::SetAtomicFileFullDiskForTesting(true);
            result = Run();
            platform::SetAtomicFileFullDiskForTesting(false);
        }
        EXPECT_EQ(result, 1);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("could not"), std::string::npos) << err.str();
        EXPECT_EQ(Tree(), before);
        EXPECT_EQ(std::filesystem::exists(dir.path() + "program"), programFolder);

        // The next run, with room, does the whole job.
        EXPECT_EQ(Run(), 0) << err.str();
        EXPECT_FALSE(RestorerFileExists(paths.oldConfig));
    }
}

// The home and program folders on one small disk, left with just enough room for the run to get
// some way: wherever it fails (the background image, the configuration's backup, the
// configuration), it takes back what it made before it puts back what it replaced, so the put-back
// finds room and every file is as before. Once with the backup of the lab's image made by the run,
// once with the one a killed run left.
TEST_F(RestorerTest, AFullDiskFailureLeavesEveryFileAsBefore)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small disk needs root";
    std::string root = dir.path();
    root.pop_back();
    if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0)
        GTEST_SKIP() << "cannot mount a small disk: " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount {root};
    const auto freeBytes = [&root] {
        struct statvfs fs { };
        return ::statvfs(root.c_str(), &fs) == 0 ? static_cast<int64_t>(fs.f_bavail * fs.f_frsize) : -1;
    };
    struct statvfs fs { };
    ASSERT_EQ(::statvfs(root.c_str(), &fs), 0);
    const int64_t page = static_cast<int64_t>(fs.f_frsize);
    const std::string image(200 << 10, 'i');

    for (const bool backupLeft : {false, true}) {
        SCOPED_TRACE(backupLeft ? "the backup a killed run left" : "the backup made by the run");
        bool failedAtConfig = false;
        for (int64_t extra = 0; extra <= 4; ++extra) {
            SCOPED_TRACE(std::to_string(extra) + " pages more than the background image");
            OldInstallationOverCurrentFiles(image);
            if (backupLeft) {
                ASSERT_TRUE(WriteFileBytes(paths.newBackground + ".bak", "lab's image"));
            }
            const auto before = Tree();
            const std::string filler = dir.path() + "filler";
            const int64_t room = static_cast<int64_t>(image.size()) + extra * page;
            ASSERT_TRUE(WriteFileBytes(filler, std::string(static_cast<size_t>(freeBytes() - room), 'f')));
            ASSERT_EQ(freeBytes(), room);
            err.str("");
            const int result = Run();
            std::filesystem::remove(filler);
            if (result == 0) {
                ExpectRestored(image);
                continue;
            }
            EXPECT_EQ(result, 1);
            EXPECT_NE(err.str().find("No space left on device"), std::string::npos) << err.str();
            EXPECT_EQ(err.str().find("could not"), std::string::npos) << err.str();
            EXPECT_TRUE(Tree() == before) << "the files differ from before the run";
            failedAtConfig |= err.str().find(paths.newConfig) != std::string::npos;

            // With room, the next run does the whole job.
            err.str("");
            EXPECT_EQ(Run(), 0) << err.str();
            ExpectRestored(image);
        }
        EXPECT_TRUE(failedAtConfig) << "no run failed at the configuration";
    }
}

// Only "no such file" means a file is missing: any other failure to check or open a file the
// run reads, replaces or keeps beside stops the run with the file and the reason, every file as
// it was; a run without the fault then restores everything.
TEST_F(RestorerTest, AFailedCheckOfAFileIsNeverTakenAsNoFile)
{
    struct Target {
        const char* what;
        std::string path;
    };
    for (const bool labsBackup : {false, true}) {
        const std::vector<Target> targets = {
            {"Settings.bin", paths.newBackground},
            {"Config.txt", paths.newConfig},
            {"the new Settings.txt", paths.newSettings},
            {"Settings.bin.bak", paths.newBackground + ".bak"},
            {"Config.txt.bak", paths.newConfig + ".bak"},
            {"Settings.bin.bak2", paths.newBackground + ".bak2"},
            {"the old Config.txt", paths.oldConfig},
            {"the old Settings.txt", paths.oldSettings},
            {"Bgr.bin", paths.oldBackground4},
        };
        for (const Target& target : targets) {
            for (const int fault : {EIO, EACCES, ENOMEM}) {
                // The fault hits the first, then the second, ... check of the file, until one run
                // makes fewer checks of it.
                for (int nth = 1;; ++nth) {
                    SCOPED_TRACE(std::string(target.what) + (labsBackup ? " (the lab's .bak there)" : "") +
                                 ": " + std::strerror(fault) + " at check " + std::to_string(nth));
                    OldInstallationOverCurrentFiles();
                    if (labsBackup) {
                        ASSERT_TRUE(WriteFileBytes(paths.newBackground + ".bak", "lab's backup"));
                    }
                    const auto before = Tree();
                    int calls = 0;
                    SetFileCheckFault([&](const std::string& path) {
                        return path == target.path && ++calls == nth ? fault : 0;
                    });
                    err.str("");
                    const int result = Run();
                    SetFileCheckFault({});
                    if (calls < nth) {
                        EXPECT_EQ(result, 0) << err.str();
                        break;
                    }
                    EXPECT_EQ(result, 1);
                    const std::string told = err.str();
                    EXPECT_NE(told.find(target.path), std::string::npos) << told;
                    EXPECT_NE(told.find(std::strerror(fault)), std::string::npos) << told;
                    if (told.find("the restored files are in place") != std::string::npos) {
                        EXPECT_EQ(ReadFileBytes(paths.newConfig), Restored());
                        EXPECT_TRUE(RestorerFileExists(paths.oldConfig));
                    } else {
                        EXPECT_EQ(Tree(), before) << told;
                    }
                    EXPECT_EQ(PartialFiles(), std::vector<std::string>());
                    err.str("");
                    ASSERT_EQ(Run(), 0) << err.str();
                    EXPECT_EQ(ReadFileBytes(paths.newBackground), "bgr");
                    EXPECT_EQ(ReadFileBytes(paths.newBackground + (labsBackup ? ".bak2" : ".bak")),
                              "lab's image");
                    EXPECT_EQ(ReadFileBytes(paths.newConfig + ".bak"), Current());
                    if (HasFatalFailure() || nth > 20)
                        return;
                }
            }
        }
    }
}

TEST(RestorerLines, SettingsFileValue)
{
    struct Case {
        const char* line;
        const char* value;
    } cases[] = {
        {"Settings File=/a/b.txt\n", "/a/b.txt"},
        {"Settings File=C:\\ZentorData\\Settings.txt\r\n", "C:\\ZentorData\\Settings.txt"},
        {"Settings File=\n", ""},
        {"Settings File\n", ""},
        {"Other=/a/b.txt\n", ""},
        {"Settings File=a=b\n", "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractSettingsFileValue(c.line), c.value) << c.line;
    }
}

TEST(RestorerLines, LongLinesCountTwiceAsTheyAreRead)
{
    TempDir dir;
    // Line 2 is 4000 characters: it fills reads 2 and 3, so line 11 of the file is read as 12.
    std::string text = "Version=1\n" + std::string(4000, 'x') + "\n";
    for (int i = 3; i <= 10; ++i)
        text += "K=" + std::to_string(i) + "\n";
    text += "Settings File=/named\n";
    ASSERT_TRUE(WriteFileBytes(dir.file("Config.txt"), text));
    ConfigLines lines;
    EXPECT_FALSE(ReadConfigLines(dir.file("Config.txt"), lines));
    EXPECT_EQ(lines[1].size(), 2999u);
    EXPECT_EQ(lines[11], "Settings File=/named\n");
    EXPECT_TRUE(ReadConfigLines(dir.file("missing.txt"), lines));
}

}  // namespace
