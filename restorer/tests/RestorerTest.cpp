#include "restorer/Restorer.h"
#include "platform/AtomicFile.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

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
                EXPECT_EQ(entry.path().filename().string().find(platform::kAtomicFileMarker), std::string::npos)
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
// old installation found later is no such leftover: it is refused, the restored files kept.
TEST_F(RestorerTest, ARunAfterAnUnremovableOldConfigurationKeepsTheRestore)
{
    const std::string restored = "Version=2\n" + Config("Settings File=" + paths.newSettings).substr(10);
    struct Case {
        const char* what;
        std::string oldConfig;
        int result;
    } cases[] = {
        {"the configuration it restored", Config("Settings File="), 0},
        {"another configuration", Config("Settings File=", 16), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(paths.oldConfig, c.oldConfig));
        ASSERT_TRUE(WriteFileBytes(paths.oldSettings, "Version=5\nold\n"));
        ASSERT_TRUE(WriteFileBytes(paths.newConfig, restored));
        ASSERT_TRUE(WriteFileBytes(paths.newSettings, "Version=5\nold\n"));
        EXPECT_EQ(Run(), c.result) << err.str();
        EXPECT_EQ(ReadFileBytes(paths.newConfig), restored);
        EXPECT_EQ(ReadFileBytes(paths.newSettings), "Version=5\nold\n");
        EXPECT_EQ(RestorerFileExists(paths.oldConfig), c.result != 0);
        EXPECT_FALSE(RestorerFileExists(paths.newConfig + ".bak"));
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
    EXPECT_EQ(ReadFileBytes(paths.newConfig), "Version=2\n" + Config("Settings File=" + paths.newSettings).substr(10));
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
         [&] { std::filesystem::remove(paths.newBackground); }, "Cannot copy "},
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

TEST_F(RestorerTest, FailedConfigurationCopyKeepsTheOldFile)
{
    const std::string config = Config("Settings File=");
    ASSERT_TRUE(WriteFileBytes(paths.oldConfig, config));
    struct Case {
        const char* what;
        std::string target;
    } cases[] = {
        {"target folder is a file", dir.path() + "blocker/Config.txt"},
        {"the same file", paths.oldConfig},
    };
    ASSERT_TRUE(WriteFileBytes(dir.path() + "blocker", "x"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        err.str("");
        paths.newConfig = c.target;
        EXPECT_EQ(Run(), 1);
        EXPECT_NE(err.str().find("Cannot copy"), std::string::npos) << err.str();
        EXPECT_EQ(ReadFileBytes(paths.oldConfig), config);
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
