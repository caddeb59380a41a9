// The capture frame's own files at start and by Load Settings: Config.txt, the settings file it
// names and the layout file may be FIFOs, folders or links to endless devices; the frame starts
// at once, says so naming the file, and never replaces them.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "framework/base/GuiSettings.h"
#include "platform/DialogProvider.h"
#include "tools/testsupport/FifoWatchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::WriteFileBytes;

class CaptureOwnFilesTest : public capturetest::CaptureFrameFixture {
protected:
    CaptureOwnFilesTest() { ResetSettingsNotSavedNoticeForTesting(); }

    bool Shown(const std::string& text) const
    {
        for (const auto& m : sink.shown)
            if (m.text == text)
                return true;
        return false;
    }
    std::string All() const
    {
        std::string all;
        for (const auto& m : sink.shown)
            all += m.text + "\n--\n";
        return all;
    }
};

TEST_F(CaptureOwnFilesTest, ConfigThatIsAFifoOrAnEndlessDeviceIsRefusedAndKept)
{
    for (const char* kind : {"fifo", "zero"}) {
        SCOPED_TRACE(kind);
        ResetSettingsNotSavedNoticeForTesting();
        sink.shown.clear();
        const std::string config = home.file("Config.txt");
        ::unlink(config.c_str());
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
        else
            ASSERT_EQ(::symlink("/dev/zero", config.c_str()), 0);
        testsupport::FifoWatchdog watchdog({config});
        {
            auto frame = StartFrame(QSize(800, 600));
            EXPECT_TRUE(frame->isVisible());
            frame->close();
        }
        EXPECT_FALSE(watchdog.Fired()) << "the start blocked on the FIFO";
        EXPECT_TRUE(Shown("The configuration file " + config + " cannot be read: it is not a regular file."))
            << All();
        // Whatever the frame stored meanwhile went nowhere, and it said so once.
        EXPECT_TRUE(Shown("The settings cannot be saved in the file " + config +
                          ": it is not a regular file.\nChanges to the settings and the window layout are not "
                          "kept when the program ends."))
            << All();
        EXPECT_EQ(sink.shown.size(), 2u) << All();
        struct stat st { };
        ASSERT_EQ(::lstat(config.c_str(), &st), 0);
        EXPECT_EQ(std::string(kind) == "fifo", S_ISFIFO(st.st_mode));
        EXPECT_EQ(std::string(kind) == "zero", S_ISLNK(st.st_mode));
    }
}

// The settings file named in Config.txt, at start, and one chosen by Load Settings.
TEST_F(CaptureOwnFilesTest, SettingsFileThatIsAFifoOrAnEndlessDeviceIsRefused)
{
    const std::string fifo = home.file("Fifo.txt");
    const std::string zero = home.file("Zero.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(home.file("Config.txt"),
                               "Version=2\nEquipment=Zentor HNQ\nRecording Dir=\nArchive Dir=\nUpdate Dir=\n"
                               "Preview W=0\nPreview H=0\nPreview X=0\nPreview Y=0\nVideo Size=Full\n"
                               "Settings File=" +
                                   fifo + "\n"));
    testsupport::FifoWatchdog watchdog({fifo});
    auto frame = StartFrame(QSize(800, 600));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(Shown("C919 The settings file \"" + fifo + "\" cannot be read: it is not a regular file.")) << All();
    EXPECT_EQ(frame->GetFilter()->GetTrackerMode(), 0);

    platform::ScriptedDialogProvider dialogs;
    platform::ScopedDialogProvider scopedDialogs(&dialogs);
    dialogs.fileAnswers.push_back(zero);
    sink.shown.clear();
    frame->OnLoadSettings();
    ASSERT_EQ(sink.shown.size(), 1u) << All();
    EXPECT_EQ(sink.shown[0].text, "C919 The settings file \"" + zero + "\" cannot be read: it is not a regular file.");
    frame->close();
    EXPECT_FALSE(watchdog.Fired()) << "the start blocked on the FIFO";
}

// The frame's own layout file (…_gui.xml) is a folder or a FIFO: before any window the user is
// told that it cannot be read, naming it; closing the frame says nothing more about it.
TEST_F(CaptureOwnFilesTest, LayoutFileThatIsNoRegularFileIsSaidUnreadableAtStart)
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").stem().string();
    const std::string folder = home.path() + "Config_" + program + "/";
    const std::string layout = folder + program + "_gui.xml";
    for (const char* kind : {"folder", "fifo"}) {
        SCOPED_TRACE(kind);
        ResetSettingsNotSavedNoticeForTesting();
        sink.shown.clear();
        std::filesystem::remove_all(layout);
        std::filesystem::create_directories(folder);
        if (std::string(kind) == "fifo")
            ASSERT_EQ(::mkfifo(layout.c_str(), 0600), 0);
        else
            std::filesystem::create_directories(layout);
        testsupport::FifoWatchdog watchdog({layout});
        auto frame = std::make_unique<CMainFrame>(Services());
        ASSERT_EQ(frame->Create(), 0);
        EXPECT_EQ(frame->GetSettingsFilePath(), layout);
        EXPECT_FALSE(frame->isVisible());
        ASSERT_EQ(sink.shown.size(), 1u) << All();
        EXPECT_EQ(sink.shown[0].text, "The settings cannot be read from the file " + layout +
                                          ": it is not a regular file.\nThe program starts with the default settings "
                                          "and window layout, and changes to them are not kept when the program "
                                          "ends.");
        frame->show();
        frame->close();
        frame.reset();
        EXPECT_EQ(sink.shown.size(), 1u) << All();
        EXPECT_FALSE(watchdog.Fired()) << "the start blocked on the FIFO";
        struct stat st { };
        ASSERT_EQ(::stat(layout.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
    }
    std::filesystem::remove_all(layout);
}

}  // namespace
