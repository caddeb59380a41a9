// The capture frame's own files at start and by Load Settings: Config.txt, the settings file it
// names and the layout file may be FIFOs, folders or links to endless devices; the frame starts
// at once, says so naming the file, and never replaces them.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "capture/model/CaptureConfig.h"
#include "framework/base/GuiSettings.h"
#include "platform/DialogProvider.h"
#include "capture/model/SettingsFile.h"
#include "capture/ui/CapturePanes.h"
#include "capture/ui/SettingsPane.h"
#include "framework/widgets/PropertyGrid.h"
#include "tools/testsupport/FifoWatchdog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using capturetest::LookingSink;
using testsupport::WriteFileBytes;

// The message texts of a code in the log store, oldest first.
std::vector<std::string> TextsOf(const char* code)
{
    std::vector<std::string> out;
    const ZentLog& log = ZentLog::Instance();
    for (int i = 0; i <= log.GetCounter(); ++i)
        if (log.GetCode(i) == code)
            out.push_back(log.GetMessageText(i));
    return out;
}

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
        // One message says it all: the file stays, and what the frame stores meanwhile goes nowhere.
        const std::string read = "The configuration file \"" + config + "\" cannot be read: it is not a regular file.";
        const std::string left =
            "It is left as it is, and the folders, the equipment and the settings file chosen are not kept when the "
            "program ends.";
        ASSERT_EQ(sink.shown.size(), 1u) << All();
        EXPECT_EQ(sink.shown[0].text, "C920 " + read + "\n" + left);
        EXPECT_TRUE(TextsOf("C921").empty());
        // Coded in both logs, as every message of the program is.
        const std::string capture = testsupport::ReadFileBytes(home.file("VDXCaptureLog1.txt"));
        EXPECT_EQ(TextsOf("C920"), std::vector<std::string> {read + " " + left});
        EXPECT_NE(capture.find("\tC920\t" + read + " " + left + "\n"), std::string::npos) << capture;
        CCaptureLog::Instance().Close();
        ::unlink(home.file("VDXCaptureLog1.txt").c_str());
        ZentLog::Instance().Clear();
        struct stat st { };
        ASSERT_EQ(::lstat(config.c_str(), &st), 0);
        EXPECT_EQ(std::string(kind) == "fifo", S_ISFIFO(st.st_mode));
        EXPECT_EQ(std::string(kind) == "zero", S_ISLNK(st.st_mode));
    }
}

// A regular Config.txt that cannot be read (far too large, random bytes, no read permission) holds
// what the lab set: it goes aside, beside it under a name of its own, before the new file is
// written, and the message says where it went. An earlier file set aside stays as it was.
TEST_F(CaptureOwnFilesTest, UnreadableConfigIsMovedAsideBeforeANewOneIsWritten)
{
    const std::string config = home.file("Config.txt");
    const std::string head = "Version=2\nEquipment=Zentor Archivon 2.2 or earlier\nRecording Dir=" + home.file("Lab/") +
        "\nArchive Dir=\nUpdate Dir=\nPreview W=0\nPreview H=0\nPreview X=0\nPreview Y=0\nVideo Size=Full\n"
        "Settings File=" + home.file("Lab.txt") + "\n";
    std::string random(70000, '\0');
    uint32_t x = 12345;
    for (char& c : random)
        c = static_cast<char>((x = x * 214013 + 2531011) >> 16);
    struct Case {
        const char* what;
        std::string bytes;
        mode_t mode;
        const char* reason;
    };
    const Case cases[] = {
        {"a valid head and a huge tail", head + std::string(100000, '#'), 0644, "it is larger than 65536 bytes"},
        {"random bytes", random, 0644, "it is larger than 65536 bytes"},
        {"no read permission", head, 0, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode == 0 && geteuid() == 0)
            continue;  // root reads it anyway
        sink.shown.clear();
        for (const char* name : {"Config.txt", "Config.txt.unreadable-2", "VDXCaptureLog1.txt"})
            ::unlink(home.file(name).c_str());
        ASSERT_TRUE(WriteFileBytes(config + ".unreadable", "set aside earlier"));
        ASSERT_TRUE(WriteFileBytes(config, c.bytes));
        ASSERT_EQ(::chmod(config.c_str(), c.mode), 0);
        {
            auto frame = StartFrame(QSize(800, 600));
            frame->close();
        }
        CCaptureLog::Instance().Close();
        const std::string aside = config + ".unreadable-2";
        ASSERT_EQ(sink.shown.size(), 1u) << All();
        EXPECT_EQ(sink.shown[0].text, "C920 The configuration file \"" + config + "\" cannot be read: " + c.reason +
                                          ".\nIt is kept as \"" + aside +
                                          "\", and a new one is written with the default folders, equipment and "
                                          "settings file.");
        ASSERT_EQ(::chmod(aside.c_str(), 0644), 0);
        EXPECT_EQ(testsupport::ReadFileBytes(aside), c.bytes);
        EXPECT_EQ(testsupport::ReadFileBytes(config + ".unreadable"), "set aside earlier");
        CaptureConfig written;
        EXPECT_EQ(ReadConfigFile(config, written), ConfigReadResult::Read);
        EXPECT_EQ(written.equipment, "Zentor HNQ");
    }
}

// A Config.txt of another version (a newer installation's, or one whose first line is damaged)
// holds what the lab set as much as an unreadable one: it goes aside the same way, the message
// says why, and a settings save afterwards writes only the new file. An empty one is as none.
TEST_F(CaptureOwnFilesTest, ConfigOfAnotherVersionIsMovedAsideBeforeANewOneIsWritten)
{
    const std::string config = home.file("Config.txt");
    const std::string aside = config + ".unreadable";
    const std::string saved = home.file("ZentorData/Saved.txt");
    const std::string lab = "Equipment=Zentor Archivon 2.2 or earlier\nRecording Dir=" + home.file("Lab/") +
        "\nArchive Dir=\nUpdate Dir=\nPreview W=0\nPreview H=0\nPreview X=0\nPreview Y=0\nVideo Size=Full\n"
        "Settings File=" + home.file("Lab.txt") + "\n";
    std::string random(3 * 1024, '\0');
    uint32_t x = 4242;
    for (char& c : random)
        c = static_cast<char>((x = x * 214013 + 2531011) >> 16);
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;  // none: no message, nothing set aside
    };
    const Case cases[] = {
        {"a newer version", "Version=3\n" + lab, "version 3 is not known"},
        {"garbage for a version", "Version=\x9f\x01#!\n" + lab, "its first line names no version"},
        {"3 KB of random bytes", random, "its first line names no version"},
        {"an empty file", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.shown.clear();
        ZentLog::Instance().Clear();
        for (const char* name : {"Config.txt", "Config.txt.unreadable", "VDXCaptureLog1.txt"})
            ::unlink(home.file(name).c_str());
        ASSERT_TRUE(WriteFileBytes(config, c.bytes));
        platform::ScriptedDialogProvider dialogs;
        platform::ScopedDialogProvider scopedDialogs(&dialogs);
        dialogs.fileAnswers.push_back(saved);
        {
            auto frame = StartFrame(QSize(800, 600));
            frame->SaveSettingsAs();
            frame->close();
        }
        CCaptureLog::Instance().Close();
        if (c.reason) {
            const std::string read =
                "The configuration file \"" + config + "\" cannot be read: " + c.reason + ".";
            const std::string kept =
                "It is kept as \"" + aside + "\", and a new one is written with the default folders, equipment and "
                "settings file.";
            ASSERT_EQ(sink.shown.size(), 1u) << All();
            EXPECT_EQ(sink.shown[0].text, "C920 " + read + "\n" + kept);
            EXPECT_EQ(TextsOf("C920"), std::vector<std::string> {read + " " + kept});
            EXPECT_EQ(testsupport::ReadFileBytes(aside), c.bytes);
        } else {
            EXPECT_TRUE(sink.shown.empty()) << All();
            EXPECT_NE(::access(aside.c_str(), F_OK), 0);
        }
        CaptureConfig written;
        ASSERT_EQ(ReadConfigFile(config, written), ConfigReadResult::Read);
        EXPECT_EQ(written.settingsFile, saved);
        EXPECT_EQ(written.equipment, "Zentor HNQ");
    }
}

// When a Config.txt that cannot be used cannot go aside either (every name of its own taken), it
// stays at its name whatever the frame stores meanwhile, and the one message says so.
TEST_F(CaptureOwnFilesTest, UnreadableConfigThatCannotGoAsideIsNeverWrittenOver)
{
    const std::string config = home.file("Config.txt");
    const std::string saved = home.file("ZentorData/Saved.txt");
    ASSERT_TRUE(WriteFileBytes(config + ".unreadable", "taken"));
    for (int n = 2; n <= 999; ++n)
        ASSERT_TRUE(WriteFileBytes(config + ".unreadable-" + std::to_string(n), "taken"));
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"too large", "Version=2\nEquipment=Zentor Archivon 2.2 or earlier\n" + std::string(70000, '#'),
         "it is larger than 65536 bytes"},
        {"a newer version", "Version=3\nEquipment=Zentor Archivon 2.2 or earlier\n", "version 3 is not known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.shown.clear();
        ::unlink(saved.c_str());
        ASSERT_TRUE(WriteFileBytes(config, c.bytes));
        platform::ScriptedDialogProvider dialogs;
        platform::ScopedDialogProvider scopedDialogs(&dialogs);
        dialogs.fileAnswers.push_back(saved);
        {
            auto frame = StartFrame(QSize(800, 600));
            frame->SetEquipment("Zentor HNQ");
            frame->SaveSettingsAs();
            frame->close();
        }
        ASSERT_EQ(sink.shown.size(), 1u) << All();
        EXPECT_EQ(sink.shown[0].text, "C920 The configuration file \"" + config + "\" cannot be read: " + c.reason +
                                          ".\nIt cannot be moved aside (File exists), so it is left as it is, and "
                                          "the folders, the equipment and the settings file chosen are not kept "
                                          "when the program ends.");
        EXPECT_EQ(testsupport::ReadFileBytes(config), c.bytes);
        EXPECT_NE(testsupport::ReadFileBytes(saved).find("Version=5\n"), std::string::npos);
    }
}

// The capture log is made new at its name and never through a link: a link left at the name the
// rotation could not clear is refused, and the user is told once the window shows the values.
TEST_F(CaptureOwnFilesTest, CaptureLogNameHoldingALinkIsRefusedAndTold)
{
    const std::string outside = home.file("outside/elsewhere.txt");
    std::filesystem::create_directories(home.file("outside"));
    // Folders at the first two names keep the rotation from moving the third away.
    for (const char* name : {"VDXCaptureLog1.txt/kept", "VDXCaptureLog2.txt/kept"})
        std::filesystem::create_directories(home.file(name));
    const std::string third = home.file("VDXCaptureLog3.txt");
    ASSERT_EQ(::symlink(outside.c_str(), third.c_str()), 0);
    {
        auto frame = StartFrame(QSize(800, 600));
        EXPECT_FALSE(CCaptureLog::Instance().IsOpen());
        frame->close();
    }
    const std::string why = "The capture log \"" + third + "\" cannot be made: it is a symbolic link.";
    ASSERT_EQ(sink.shown.size(), 1u) << All();
    EXPECT_EQ(sink.shown[0].text, why + "\nThe messages of this run are not kept in a file.");
    bool inStore = false;
    for (int i = 0; i <= ZentLog::Instance().GetCounter(); ++i)
        inStore = inStore || ZentLog::Instance().GetMessageText(i) == why;
    EXPECT_TRUE(inStore);
    EXPECT_NE(::access(outside.c_str(), F_OK), 0) << "the log was written through the link";
    struct stat st { };
    ASSERT_EQ(::lstat(third.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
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

// Boxes about Config.txt and the settings file at start come up once the window shows the
// user's values (the settings loaded, the pane filled from them, the clock running), never over
// the values of a window not yet set up.
TEST_F(CaptureOwnFilesTest, StartUpBoxesComeOverTheUsersValues)
{
    struct Case {
        const char* what;
        bool fifoConfig;  // else a settings file with a damaged line
        size_t boxes;
    };
    for (const Case c : {Case {"Config.txt a FIFO", true, 1}, Case {"a damaged settings file", false, 1}}) {
        SCOPED_TRACE(c.what);
        const std::string config = home.file("Config.txt");
        ::unlink(config.c_str());
        int quality = platform::TrackerFilter().GetImageQuality();
        if (c.fifoConfig) {
            ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
        } else {
            platform::TrackerFilter f;
            f.SetImageQuality(quality = 55);
            f.SetOutputDvt(true);
            std::string text = WriteSettingsText(f, nullptr, nullptr);
            const size_t at = text.find("BodyThreshold=");
            text.replace(at, text.find('\n', at) - at, "BodyThreshold=?");
            ASSERT_TRUE(WriteFileBytes(home.file("Lab.txt"), text));
            ASSERT_TRUE(WriteFileBytes(config, "Version=2\nEquipment=Zentor HNQ\nRecording Dir=\nArchive Dir=\n"
                                               "Update Dir=\nPreview W=0\nPreview H=0\nPreview X=0\nPreview Y=0\n"
                                               "Video Size=Full\nSettings File=" +
                                                   home.file("Lab.txt") + "\n"));
        }
        testsupport::FifoWatchdog watchdog({config});
        LookingSink looking;
        platform::ScopedMessageSink scopedLooking(&looking);
        auto frame = ShowFrame(Services(), QSize(1000, 700));
        frame->OnShowPane(IDP_CAPTURE_PROPERTIES);
        std::vector<std::string> wrong;
        looking.look = [&](const std::string& text) {
            CPropWnd* wnd = CPropWnd::Instance();
            platform::TrackerFilter* filter = frame->GetFilter();
            if (!wnd || !filter) {
                wrong.push_back(text + ": no settings pane or filter");
                return;
            }
            auto* q = dynamic_cast<CVDXCustomSliderItem*>(wnd->FindItem(PROP_IMAGE_QUALITY));
            auto* dvt = dynamic_cast<CVDXCustomCheckBoxItem*>(wnd->FindItem(PROP_OUTPUT_DVT));
            if (!q || q->GetValue() != quality)
                wrong.push_back(text + ": image quality " + (q ? std::to_string(q->GetValue()) : "none"));
            if (!dvt || dvt->GetCheck() != filter->GetOutputDvt())
                wrong.push_back(text + ": DVT File not as the filter has it");
            const QString clock = frame->GetCaptureStatusBar()->TextPane(STATUS_CLOCK)->GetText();
            if (clock == QStringLiteral(" 00:00:00 PM "))
                wrong.push_back(text + ": clock not running");
        };
        EXPECT_TRUE(frame->RunStartupSequence());
        EXPECT_EQ(looking.texts.size(), c.boxes);
        EXPECT_TRUE(wrong.empty()) << wrong[0];
        frame->close();
        EXPECT_FALSE(watchdog.Fired());
    }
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
