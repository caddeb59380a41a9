// The capture frame's own files at start and by Load Settings: Config.txt, the settings file it
// names and the layout file may be FIFOs, folders or links to endless devices; the frame starts
// at once, says so naming the file, and never replaces them.
#include "capture/app/tests/CaptureFrameFixture.h"
#include "framework/base/GuiSettings.h"
#include "platform/DialogProvider.h"
#include "capture/model/SettingsFile.h"
#include "capture/ui/CapturePanes.h"
#include "capture/ui/SettingsPane.h"
#include "framework/widgets/PropertyGrid.h"
#include "tools/testsupport/FifoWatchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// Looks at the frame at the moment a box comes up, as the user sees it behind the box.
class LookingSink : public platform::MessageSink {
public:
    std::function<void(const std::string& text)> look;
    std::vector<std::string> texts;
    int ShowMessage(const std::string&, const std::string& text, platform::MsgIcon, platform::MsgButtons) override
    {
        texts.push_back(text);
        if (look)
            look(text);
        return platform::IDOK;
    }
};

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
        const std::string read = "The configuration file \"" + config + "\" cannot be read: it is not a regular file.";
        EXPECT_TRUE(Shown("C920 " + read)) << All();
        // Whatever the frame stored meanwhile went nowhere, and it said so once.
        const std::string written =
            "The configuration file \"" + config + "\" cannot be written: it is not a regular file.";
        EXPECT_TRUE(Shown("C921 " + written +
                          "\nThe folders, the equipment and the settings file chosen are not kept when the program "
                          "ends."))
            << All();
        EXPECT_EQ(sink.shown.size(), 2u) << All();
        // Coded in both logs, as every message of the program is.
        const std::string capture = testsupport::ReadFileBytes(home.file("VDXCaptureLog1.txt"));
        for (const auto& [code, text] : {std::pair {"C920", read}, std::pair {"C921", written}}) {
            EXPECT_EQ(TextsOf(code), std::vector<std::string> {text}) << code;
            EXPECT_NE(capture.find(std::string("\t") + code + "\t" + text + "\n"), std::string::npos) << capture;
        }
        CCaptureLog::Instance().Close();
        ::unlink(home.file("VDXCaptureLog1.txt").c_str());
        ZentLog::Instance().Clear();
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
    for (const Case c : {Case {"Config.txt a FIFO", true, 2}, Case {"a damaged settings file", false, 1}}) {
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
