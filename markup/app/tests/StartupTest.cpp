#include "framework/base/GuiSettings.h"
#include "framework/base/ModuleVersionInfo.h"
#include "framework/base/ZentLog.h"
#include "framework/widgets/MessagesPane.h"
#include "framework/widgets/ZentMainFrame.h"
#include "markup/app/MarkupMain.h"
#include "markup/model/ProjectLifecycle.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "platform/AtomicFile.h"
#include "platform/MessageSink.h"
#include "tools/testsupport/FifoWatchdog.h"
#include "tools/testsupport/PictureChecks.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <cstdlib>
#include <cstring>
#include <map>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int kMarkersPane = 33208;

void Pump(int rounds = 10)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

// The program started as at a user's start, checked, and ended as at a user's exit.
void StartAndClose(const std::function<void(CZentMainFrame&)>& check = {})
{
    CVidarraApp app;
    std::unique_ptr<CZentMainFrame> frame;
    markup_start::InstallFrameSeams(app, frame);
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_NE(frame, nullptr);
    Pump();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_NE(frame->FindPane(kMarkersPane), nullptr);
    if (check)
        check(*frame);
    frame->close();
    frame.reset();
    app.ExitInstance();
}

class StartupTest : public ::testing::Test {
protected:
    StartupTest()
    {
        setenv("ZENT_HOME", home.path().c_str(), 1);
        setenv("ZENT_REGISTRY_ROOT", (home.path() + "registry").c_str(), 1);
    }
    testsupport::TempDir home;
};

TEST_F(StartupTest, ProgramStartsItsFrameAndSavesTheLayoutAtExit)
{
    std::string settingsFile;
    {
        CVidarraApp app;
        std::unique_ptr<CZentMainFrame> frame;
        markup_start::InstallFrameSeams(app, frame);
        ASSERT_TRUE(app.InitInstance({}));
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(frame->acceptDrops());  // dropped projects open
        EXPECT_NE(GetMarkupFrame(), nullptr);
        EXPECT_EQ(frame->GetConfigFolder(), home.path() + "Config_" + frame->GetProgramName() + "/");
        settingsFile = frame->GetSettingsFilePath();
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(settingsFile)));

        // First start: the default layout with the markers pane, bars and status bar.
        Pump();
        CZentPane* markers = frame->FindPane(kMarkersPane);
        ASSERT_NE(markers, nullptr);
        EXPECT_NE(markers->GetClientWindow(), nullptr);
        EXPECT_NE(frame->FindPane(ID_MESSAGES_PANE), nullptr);
        EXPECT_NE(frame->GetStandardToolbar(), nullptr);
        EXPECT_FALSE(frame->menuBar()->actions().isEmpty());
        EXPECT_NE(frame->statusBar(), nullptr);

        frame->resize(1024, 640);
        ZENT_LOG("Vidarra Markup started for the screenshot");
        Pump();
        EXPECT_FALSE(testsupport::SaveScreenshot(frame.get(), "markup_startup").isEmpty());
        const QImage shot = frame->grab().toImage();
        picturecheck::ExpectMenuTitlesDrawn(shot, *frame);
        picturecheck::ExpectToolbarDrawn(shot, *frame, frame->GetStandardToolbar());
        picturecheck::ExpectDockTitleDrawn(shot, *frame, markers->GetDockingPane());
        picturecheck::ExpectLabelDrawn(shot, *frame, frame->GetOwnerPane());

        // The user moves the markers pane to the right and closes the program.
        frame->addDockWidget(Qt::RightDockWidgetArea, markers->GetDockingPane());
        frame->close();
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(settingsFile)));
        frame.reset();
        EXPECT_EQ(GetMarkupFrame(), nullptr);
        app.ExitInstance();
    }
    {
        // The next start restores that layout.
        CVidarraApp app;
        std::unique_ptr<CZentMainFrame> frame;
        markup_start::InstallFrameSeams(app, frame);
        ASSERT_TRUE(app.InitInstance({}));
        Pump();
        CZentPane* markers = frame->FindPane(kMarkersPane);
        ASSERT_NE(markers, nullptr);
        EXPECT_EQ(frame->dockWidgetArea(markers->GetDockingPane()), Qt::RightDockWidgetArea);
        EXPECT_EQ(frame->GetPaneMap().size(), 9u);  // the markup frame's default layout
        frame->close();
        frame.reset();
        app.ExitInstance();
    }
}

TEST_F(StartupTest, AProjectThatDoesNotOpenFromTheCommandLineLeavesTheProgramRunning)
{
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    const std::string project = home.file("broken.vkj");
    ASSERT_TRUE(testsupport::WriteFileBytes(project, std::string(64, 'x')));
    CVidarraApp app;
    std::unique_ptr<CZentMainFrame> frame;
    markup_start::InstallFrameSeams(app, frame);
    InstallProjectRoads(app);
    ASSERT_TRUE(app.InitInstance({project}));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(app.GetDocument(), nullptr);
    // The message names the file and why it did not open.
    ASSERT_FALSE(sink.shown.empty());
    EXPECT_EQ(sink.shown.front().text,
              "Cannot open file " + project +
                  "\nIt is not a project file: it does not begin with a version record.");
    frame->close();
    frame.reset();
    app.ExitInstance();
}

TEST_F(StartupTest, ProgramCarriesItsProductName)
{
    markup_start::SetProgramIdentity();
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Vidarra Markup"));
    CModuleVersionInfo info;
    ASSERT_TRUE(info.HasVersionData());
    EXPECT_EQ(info.GetString(6), "Vidarra Markup");  // ProductName
}

}  // namespace

// The program's own GUI settings file and a saved layout are FIFOs nobody writes to: the frame
// starts at once with its default layout, says once that its settings cannot be read or kept, Apply
// Layout refuses the layout, and the FIFOs are still FIFOs after the exit.
TEST_F(StartupTest, OwnFilesThatAreFifosNeitherBlockNorAreReplaced)
{
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    ResetSettingsNotSavedNoticeForTesting();
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").stem().string();
    const std::string folder = home.path() + "Config_" + program + "/";
    std::filesystem::create_directories(folder);
    const std::string settings = folder + program + "_gui.xml";
    const std::string layout = folder + program + "_gui2.xml";
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(layout.c_str(), 0600), 0);
    testsupport::FifoWatchdog watchdog({settings, layout});

    CVidarraApp app;
    std::unique_ptr<CZentMainFrame> frame;
    markup_start::InstallFrameSeams(app, frame);
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSettingsFilePath(), settings);
    Pump();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_NE(frame->FindPane(kMarkersPane), nullptr);  // the default layout
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "The settings cannot be read from the file " + settings +
                                      ": it is not a regular file.\nThe program starts with the default settings "
                                      "and window layout, and changes to them are not kept when the program ends.");

    frame->OnApplyLayout(1);
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_NE(frame->FindPane(kMarkersPane), nullptr);

    frame->close();
    frame.reset();
    app.ExitInstance();
    EXPECT_EQ(sink.shown.size(), 2u);  // told once
    EXPECT_FALSE(watchdog.Fired()) << "a read blocked on a FIFO";
    struct stat st { };
    ASSERT_EQ(::stat(settings.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Every values file of the key store that the program reads is a FIFO nobody writes to: the
// program starts at once and ends, and the FIFOs stay.
TEST_F(StartupTest, KeyStoreFilesThatAreFifosDoNotBlockTheStart)
{
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    StartAndClose();  // the first start writes the keys it keeps
    std::vector<std::string> fifos;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.path() + "registry"))
        if (e.path().filename() == "%values")
            fifos.push_back(e.path().string());
    ASSERT_FALSE(fifos.empty());
    for (const std::string& f : fifos) {
        std::filesystem::remove(f);
        ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0) << f;
    }
    {
        testsupport::FifoWatchdog watchdog(fifos);
        StartAndClose();
        EXPECT_FALSE(watchdog.Fired()) << "a read blocked on a FIFO";
    }
    for (const std::string& f : fifos) {
        struct stat st { };
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << f;
    }
}

// The program's own files at start, each of a kind it cannot use: the GUI settings file (a
// FIFO, a folder, huge, random bytes) and the key store's values files (random bytes, FIFOs).
// The program starts with its defaults and says so once, naming the file and the reason; at
// exit only regular files are written over.
TEST_F(StartupTest, OwnFilesThatCannotBeUsedAreToldOnceAndOnlyRegularOnesReplaced)
{
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").stem().string();
    using namespace std::string_literals;
    const std::string random = "\x8f\x01<\xfe\x00Zq\x17\n\x93\xc1"s;
    const struct {
        const char* kind;
        std::function<void(const std::string&)> make;
        const char* reason;
        bool regular;
    } settingsCases[] = {
        {"fifo", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "it is not a regular file",
         false},
        {"folder", [](const std::string& f) { std::filesystem::create_directories(f); }, "it is not a regular file",
         false},
        {"huge (sparse)",
         [](const std::string& f) {
             ASSERT_TRUE(testsupport::WriteFileBytes(f, ""));
             std::filesystem::resize_file(f, 100u << 20);
         },
         "it is larger than 67108864 bytes", true},
        {"random bytes", [&](const std::string& f) { ASSERT_TRUE(testsupport::WriteFileBytes(f, random)); },
         "it is not a settings file (", true},
    };
    for (const auto& c : settingsCases) {
        SCOPED_TRACE(c.kind);
        testsupport::TempDir caseHome;
        setenv("ZENT_HOME", caseHome.path().c_str(), 1);
        setenv("ZENT_REGISTRY_ROOT", (caseHome.path() + "registry").c_str(), 1);
        ResetSettingsNotSavedNoticeForTesting();
        const std::string folder = caseHome.path() + "Config_" + program + "/";
        std::filesystem::create_directories(folder);
        const std::string settings = folder + program + "_gui.xml";
        c.make(settings);
        testsupport::FifoWatchdog watchdog({settings});
        sink.shown.clear();
        StartAndClose(nullptr);
        EXPECT_FALSE(watchdog.Fired()) << "a read blocked on a FIFO";
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text.rfind("The settings cannot be read from the file " + settings + ": " + c.reason, 0),
                  0u)
            << sink.shown[0].text;
        struct stat st { };
        ASSERT_EQ(::stat(settings.c_str(), &st), 0);
        EXPECT_EQ(S_ISREG(st.st_mode), c.regular);
        if (c.regular) {
            // Replaced by a good one: the next start is silent and keeps the layout.
            EXPECT_LT(st.st_size, 1 << 20);
            sink.shown.clear();
            StartAndClose(nullptr);
            EXPECT_TRUE(sink.shown.empty()) << sink.shown[0].text;
        }
    }

    // The key store: every values file the first start wrote, then made unreadable.
    for (const char* kind : {"random bytes", "too large", "fifo"}) {
        SCOPED_TRACE(kind);
        testsupport::TempDir caseHome;
        setenv("ZENT_HOME", caseHome.path().c_str(), 1);
        setenv("ZENT_REGISTRY_ROOT", (caseHome.path() + "registry").c_str(), 1);
        ResetSettingsNotSavedNoticeForTesting();
        sink.shown.clear();
        StartAndClose(nullptr);
        ASSERT_TRUE(sink.shown.empty()) << sink.shown[0].text;
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(caseHome.path() + "registry"))
            if (e.path().filename() == "%values")
                files.push_back(e.path().string());
        ASSERT_FALSE(files.empty());
        const bool fifo = std::string(kind) == "fifo";
        const bool large = std::string(kind) == "too large";
        for (const std::string& f : files) {
            std::filesystem::remove(f);
            if (fifo) {
                ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
            } else {
                ASSERT_TRUE(testsupport::WriteFileBytes(f, random));
            }
            if (large) {
                ASSERT_EQ(::truncate(f.c_str(), off_t {3} << 30), 0);  // sparse
            }
        }
        testsupport::FifoWatchdog watchdog(fifo ? files : std::vector<std::string> {});
        StartAndClose(nullptr);
        EXPECT_FALSE(watchdog.Fired()) << "a read blocked on a FIFO";
        // One message before the window, naming each file of the profile with its reason (the
        // file-type keys are only written, and the first failed write ends that).
        ASSERT_EQ(sink.shown.size(), 1u);
        const std::string& text = sink.shown[0].text;
        EXPECT_EQ(text.rfind("The stored settings cannot be read from these files:\n", 0), 0u) << text;
        EXPECT_NE(text.find(fifo ? "; the files are left as they are, so changes to them are not kept."
                                 : "; the files are replaced when their settings are next saved."),
                  std::string::npos)
            << text;
        for (const std::string& f : files) {
            if (f.find("/registry/HKCU/") == std::string::npos)
                continue;
            const std::string reason = fifo ? "it is not a regular file"
                : large                     ? "it is larger than 67108864 bytes"
                                            : "it is not a values file of the key store";
            EXPECT_NE(text.find("\n" + f + ": " + reason + ".\n"), std::string::npos)
                << f << "\n" << text;
        }
        for (const std::string& f : files) {
            struct stat st { };
            ASSERT_EQ(::stat(f.c_str(), &st), 0);
            EXPECT_EQ(S_ISFIFO(st.st_mode), fifo) << f;
            // As told: a regular one was replaced when its settings were saved at exit.
            if (!fifo && f.find("/registry/HKCU/") != std::string::npos) {
                ASSERT_LT(st.st_size, 1 << 20) << f;
                EXPECT_EQ(testsupport::ReadFileBytes(f).rfind("ZREG1\n", 0), 0u) << f;
            }
        }
        if (!fifo) {
            sink.shown.clear();
            StartAndClose(nullptr);
            EXPECT_TRUE(sink.shown.empty()) << "told again: " << sink.shown[0].text;
        }
    }
}

namespace {
// Every values file of the key store under root, with its bytes.
std::map<std::string, std::string> KeyStoreFiles(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.path().filename() == "%values")
            files[e.path().string()] = testsupport::ReadFileBytes(e.path().string());
    return files;
}
}  // namespace

// The key store on a full disk: the program starts and ends as usual, and tells what it could
// not save, once per file, naming the file and the system's reason; the files stay whole. At
// exit every key fails at once: one message for all of them.
TEST_F(StartupTest, KeyStoreSavesOnAFullDiskAreToldOncePerFile)
{
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped(&sink);
    StartAndClose();  // the first start writes the keys it keeps
    ASSERT_TRUE(sink.shown.empty()) << sink.shown[0].text;
    const std::map<std::string, std::string> before = KeyStoreFiles(home.path() + "registry");
    ASSERT_FALSE(before.empty());

    platform::SetAtomicFileFullDiskForTesting(true);
    StartAndClose();
    StartAndClose(nullptr);  // a second run in the same process tells nothing again
    platform::SetAtomicFileFullDiskForTesting(false);

    const std::string reason = std::strerror(ENOSPC);
    std::map<std::string, int> told;  // values file: messages naming it
    int keyMessages = 0;
    for (const auto& shown : sink.shown) {
        if (shown.text.rfind("The stored settings cannot be saved", 0) != 0)
            continue;
        ++keyMessages;
        for (const auto& [file, bytes] : before)
            if (shown.text.find(file + (shown.text.find("these files") == std::string::npos
                                            ? " cannot be used: " + reason + "."
                                            : ": " + reason + ".")) != std::string::npos)
                ++told[file];
    }
    EXPECT_EQ(keyMessages, 2) << "one at start (the file type), one at exit (the settings)";
    // Every settings key is saved at exit; the file type stops at its first key that fails.
    for (const auto& [file, bytes] : before) {
        if (file.find("/registry/HKCU/") != std::string::npos ||
            file == home.path() + "registry/HKCR/zentor.vkj.1/%values")
            EXPECT_EQ(told[file], 1) << file;
        else
            EXPECT_LE(told[file], 1) << file;
        EXPECT_EQ(testsupport::ReadFileBytes(file), bytes) << file;
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.path() + "registry"))
        EXPECT_TRUE(e.is_directory() || e.path().filename() == "%values" || e.path().filename() == "%lock")
            << "left over: " << e.path();
}
