/*
 * Checks how the main frame saves, loads and resets its window layout, and what the user and the
 * log are told when a file cannot be used. The tests arrange panes in a frame, save to a file, a
 * string or a settings node, change the arrangement or make a second frame, and compare after
 * loading. Damaged files, FIFOs, folders and oversized files are put at the expected path to try
 * the refusals. The log, the message sink and the once-only notice are shared by the whole
 * process, so the fixture or the tests reset them first. Pump runs after changes to docks, because
 * part of their effect arrives through queued events.
 */
#include "framework/widgets/tests/FrameTestSupport.h"

#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

#include "framework/base/GuiSettings.h"
#include "platform/PathKinds.h"
#include "tools/testsupport/FifoWatchdog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QToolBar>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace frametest;

namespace {

// Each test gets a fresh program folder and key store, recorded messages, scripted file dialogs
// and an emptied log.
class LayoutTest : public ::testing::Test {
protected:
    LayoutTest()
    {
        platform::SetMessageSink(&sink);
        platform::SetDialogProvider(&dialogs);
        ZentLog::Instance().Clear();
        // The log is one instance for the process, and loading a layout can change its threshold,
        // so each test starts from a known value.
        ZentLog::Instance().SetThreshold(0);
    }
    ~LayoutTest() override
    {
        // The frames of the test body are gone by now; the sink and provider are members and are
        // destroyed after this body, so nothing may point to them any longer.
        platform::SetMessageSink(nullptr);
        platform::SetDialogProvider(nullptr);
    }

    // Looks through the last 1000 message numbers at most: with the counter at 1500 it reads 501
    // to 1500, with 12 it reads 0 to 12.
    static bool LogHas(const std::string& part)
    {
        const ZentLog& log = ZentLog::Instance();
        for (int n = std::max(0, log.GetCounter() - 999); n <= log.GetCounter(); ++n)
            if (log.GetMessageText(n).find(part) != std::string::npos)
                return true;
        return false;
    }

    FrameEnv env;
    platform::RecordingMessageSink sink;
    platform::ScriptedDialogProvider dialogs;
};

// What a layout must restore for a pane. The docking id is left out and checked separately.
struct DockState {
    int kind;
    Qt::DockWidgetArea area;
    bool visible;
    bool operator==(const DockState&) const = default;
};

// isHidden tells whether the dock itself was hidden; isVisible would also depend on its parent
// windows being shown. The order follows the pane map, so two results can be compared as vectors.
std::vector<DockState> States(CZentMainFrame& frame)
{
    std::vector<DockState> out;
    for (auto& [id, pane] : frame.GetPaneMap())
        out.push_back({pane->GetKind(), frame.dockWidgetArea(pane->GetDockingPane()),
                       !pane->GetDockingPane()->isHidden()});
    return out;
}

TEST_F(LayoutTest, SavedLayoutComesBackAfterPanesAreMovedAndHidden)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.resize(900, 600);
    frame.show();
    frame.AddPane(new TestPane(3, "Gamma"), 3);
    Pump();
    // Arrange: Alpha right, Beta hidden, Gamma bottom.
    frame.addDockWidget(Qt::RightDockWidgetArea, frame.Pane(1)->GetDockingPane());
    frame.Pane(2)->GetDockingPane()->hide();
    Pump();
    auto saved = States(frame);
    // A copy of the map. The loop at the end uses its ids and not its panes, which applying the
    // layout may have replaced.
    auto savedIds = frame.GetPaneMap();
    frame.GetCommand(ID_LAYOUT_SAVE1)->trigger();
    EXPECT_TRUE(sink.shown.empty());
    // The index starts at 0, so the command for layout 1 fills slot 0 and slot 1 stays empty.
    EXPECT_TRUE(frame.SavedLayoutExists(0));
    EXPECT_FALSE(frame.SavedLayoutExists(1));

    // Move everything elsewhere and change visibility.
    frame.addDockWidget(Qt::TopDockWidgetArea, frame.Pane(1)->GetDockingPane());
    frame.Pane(2)->GetDockingPane()->show();
    frame.Pane(3)->GetDockingPane()->hide();
    Pump();
    // Guards the test: if the moves had changed nothing, the equality after applying would prove
    // nothing.
    ASSERT_NE(States(frame), saved);

    frame.GetCommand(ID_LAYOUT_APPLY1)->trigger();
    Pump();
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(States(frame), saved);
    ASSERT_EQ(frame.GetPaneMap().size(), savedIds.size());
    for (auto& [id, pane] : savedIds)
        EXPECT_NE(frame.FindPaneByDockingId(id), nullptr) << id;
    // The counter comes back with the layout. Ids run from 101, so after three panes the next one
    // gets 104 and cannot clash with a restored id.
    EXPECT_EQ(frame.GetPaneCounter(), 3);
    EXPECT_EQ(CZentMainFrame::DockingIdOf(frame.AddPane(new TestPane(3, "Delta"))), 104);
}

// The first frame's close writes the file and the second frame's creation reads it. The inner
// scope ends the first frame before the second is made.
TEST_F(LayoutTest, SettingsFileIsReadAtCreationAndWrittenAtClose)
{
    std::string path;
    {
        TestFrame frame;
        ASSERT_EQ(frame.Create(), 0);
        path = frame.GetSettingsFilePath();
        EXPECT_EQ(path, frame.GetConfigFolder() + frame.GetProgramName() + "_gui.xml");
        EXPECT_EQ(frame.GetLayoutFilePath(0), frame.GetConfigFolder() + frame.GetProgramName() + "_gui1.xml");
        EXPECT_EQ(frame.GetLayoutFilePath(1), frame.GetConfigFolder() + frame.GetProgramName() + "_gui2.xml");
        EXPECT_EQ(frame.GetConfigFolder(), env.dir.path() + "Config_" + frame.GetProgramName() + "/");
        frame.show();
        Pump();
        // The theme, the text option and Beta's dock area are changed from their defaults so that
        // each can be recognised after loading.
        frame.SetTheme(THEME_ICY_GREY);
        frame.SetTextBelowIcons(true);
        frame.addDockWidget(Qt::BottomDockWidgetArea, frame.Pane(2)->GetDockingPane());
        frame.close();
        EXPECT_TRUE(frame.GetPaneMap().empty());  // saved first, then the panes went
    }
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    // The default layout was not built, so the panes came from the file.
    EXPECT_EQ(frame.defaultLayouts, 0);
    EXPECT_TRUE(frame.GetTextBelowIcons());
    EXPECT_EQ(frame.GetGUIOptions().m_nTheme, 4);
    EXPECT_EQ(frame.GetTheme(), THEME_ZENTOR_BLUE);  // stored only, until shown
    EXPECT_TRUE(frame.GetWindowPlacement().IsFilled());
    frame.ShowWithSavedPlacement(1);
    EXPECT_EQ(frame.GetTheme(), THEME_ICY_GREY);
    Pump();
    EXPECT_EQ(frame.dockWidgetArea(frame.Pane(2)->GetDockingPane()), Qt::BottomDockWidgetArea);
    // One line only: loading must not add the default tool a second time.
    EXPECT_EQ(frame.GetToolsText(), "Default tool\n");
}

TEST_F(LayoutTest, DamagedSettingsFileGivesTheDefaultLayoutAndALogEntry)
{
    // Text cut off inside an attribute, bytes that are not XML, well-formed XML with the wrong
    // root, and an empty file.
    const char* texts[] = {"<Settings><DockingPane Panes=\"101:1", "\x01\x02garbage\xff", "<Other/>", ""};
    for (const char* text : texts) {
        TestFrame probe;  // only to learn the file name
        std::string path = probe.GetSettingsFilePath();
        ASSERT_TRUE(testsupport::WriteFileBytes(path, text));
        // The log and messages are cleared for each text, so that an entry from the previous one
        // cannot satisfy the checks.
        ZentLog::Instance().Clear();
        sink.shown.clear();
        TestFrame frame;
        ASSERT_EQ(frame.Create(), 0) << text;
        EXPECT_EQ(frame.defaultLayouts, 1) << text;
        EXPECT_EQ(frame.GetPaneMap().size(), 2u) << text;
        EXPECT_TRUE(LogHas("Cannot load the GUI settings file")) << text;
        // The user learns why the layout is gone, and that the file will be replaced.
        ASSERT_EQ(sink.shown.size(), 1u) << text;
        // Compared as a prefix up to the opening bracket, since the parser's detail after it
        // differs with the damage.
        EXPECT_EQ(sink.shown[0].text.rfind("The settings cannot be read from the file " + path +
                                               ": it is not a settings file (",
                                           0),
                  0u)
            << sink.shown[0].text;
    }
}

// The frame's own settings file, there at start but of no use: told once before any window,
// naming the file and the reason; the default layout comes instead; only a regular file is
// written over when the frame closes.
TEST_F(LayoutTest, OwnSettingsFileThatCannotBeUsedIsToldAndOnlyARegularOneReplaced)
{
    const std::string path = TestFrame().GetSettingsFilePath();
    // Each case makes one unusable thing at the path, with the reason the user must see and
    // whether it is a regular file. An ASSERT inside these functions leaves the function, not the
    // test.
    const struct {
        const char* kind;
        std::function<void()> make;
        std::string reason;
        bool regular;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is not a regular file", false},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path))); }, "it is not a regular file",
         false},
        {"huge (sparse)",
         [&] {
             ASSERT_TRUE(testsupport::WriteFileBytes(path, ""));
             // 100 << 20 is 104857600 bytes, above the limit of 67108864. Truncating upwards makes
             // a sparse file, so the case needs hardly any disk space.
             ASSERT_EQ(::truncate(path.c_str(), 100 << 20), 0);
         },
         "it is larger than 67108864 bytes", true},
        {"random", [&] { ASSERT_TRUE(testsupport::WriteFileBytes(path, std::string("\x8f\x01<\xfe\x00Z", 6))); },
         "it is not a settings file (", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The notice is given once per process; without the reset the cases after the first would
        // show no message.
        ResetSettingsNotSavedNoticeForTesting();
        // Two removals, because the previous case may have left a folder, which the first one
        // clears, or a file or FIFO, which the second one does.
        QDir(QString::fromStdString(path)).removeRecursively();
        ::unlink(path.c_str());
        c.make();
        sink.shown.clear();
        {
            TestFrame frame;
            ASSERT_EQ(frame.Create(), 0);
            EXPECT_EQ(frame.defaultLayouts, 1);
            ASSERT_EQ(sink.shown.size(), 1u);
            const std::string& text = sink.shown[0].text;
            EXPECT_EQ(text.rfind("The settings cannot be read from the file " + path + ": " + c.reason, 0), 0u)
                << text;
            // The ending depends on the kind: a regular file is going to be replaced, while with a
            // FIFO or folder the user's changes are lost.
            EXPECT_NE(text.find(c.regular ? "the file is replaced when the program ends."
                                          : "changes to them are not kept when the program ends."),
                      std::string::npos)
                << text;
            // Closing is what writes the settings, so what stands at the path is examined after
            // this.
            frame.close();
        }
        // Closing says nothing more: the first notice said what happens to the file.
        EXPECT_EQ(sink.shown.size(), 1u) << sink.shown.back().text;
        struct stat st { };
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(S_ISREG(st.st_mode), c.regular);
        // The replaced file must also load again, which shows that it holds settings and not the
        // former contents.
        if (c.regular) {
            CZentSettingsNode saved("Settings", true);
            EXPECT_TRUE(saved.LoadFile(path));
        }
    }
    QDir(QString::fromStdString(path)).removeRecursively();
    ::unlink(path.c_str());
    // Leaves the once-only notice ready for tests that expect it.
    ResetSettingsNotSavedNoticeForTesting();
}

TEST_F(LayoutTest, UnknownPaneKindIsLeftOutAndTheOthersLoad)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    // Of the seven entries two give panes: 101 with kind 1 and 103 with kind 3. Kind 99999 is
    // unknown and logged; "bad", id 0, the kind "x" and the id 2147483647 are passed over while
    // the rest still loads.
    ASSERT_TRUE(frame.LoadLayoutString(
        "<Settings><DockingPane Panes=\"101:1 102:99999 103:3 bad 0:1 104:x 2147483647:2\"/></Settings>"));
    EXPECT_EQ(frame.GetPaneMap().size(), 2u);
    EXPECT_NE(frame.FindPaneByDockingId(101), nullptr);
    EXPECT_EQ(frame.FindPaneByDockingId(102), nullptr);
    EXPECT_NE(frame.FindPaneByDockingId(103), nullptr);
    EXPECT_TRUE(LogHas("unknown pane kind 99999"));
    // Numbering goes on from 103, the highest id that loaded. The refused 2147483647 must not
    // count, as no int follows it.
    EXPECT_EQ(CZentMainFrame::DockingIdOf(frame.AddPane(new TestPane(2, "Beta"))), 104);
    // The broadcast visits the map's panes, so an empty entry left behind for 102 would show here.
    frame.BroadcastToPanes(101, nullptr, 0);  // nothing null in the map
    EXPECT_EQ(frame.Pane(1)->hints.size(), 1u);
}

TEST_F(LayoutTest, FileWithoutPanesGivesTheDefaultPanes)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    std::string path = env.dir.file("only-gui.xml");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "<Settings><ZentGUI ZentGUITheme=\"4\"/></Settings>"));
    // Creation has already built the default layout once, so the check is for one more.
    int before = frame.defaultLayouts;
    // The result is false because no panes came from the file, yet the options in it are taken
    // over.
    EXPECT_FALSE(frame.LoadSettingsFile(path));
    EXPECT_EQ(frame.defaultLayouts, before + 1);
    EXPECT_NE(frame.Pane(1), nullptr);
    EXPECT_NE(frame.Pane(2), nullptr);
    EXPECT_EQ(frame.GetGUIOptions().m_nTheme, 4);  // the options it did hold still count
}

// Applies layout 2 first with no file and then twice with a broken one, and watches the tools
// text, to which the default tools are appended.
TEST_F(LayoutTest, ApplyingBadLayoutsReportsAndNeverDuplicatesTheTools)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    const std::string tools = frame.GetToolsText();
    ASSERT_EQ(tools, "Default tool\n");

    frame.GetCommand(ID_LAYOUT_APPLY2)->trigger();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Saved layout does not exist!");

    ASSERT_TRUE(testsupport::WriteFileBytes(frame.GetLayoutFilePath(1), "<Settings><Dock"));
    // Twice, because a failed load that added the default tools again would make the text grow
    // with each attempt.
    for (int i = 0; i < 2; ++i)
        frame.GetCommand(ID_LAYOUT_APPLY2)->trigger();
    // One message for the absent file and one for each of the two failed loads.
    ASSERT_EQ(sink.shown.size(), 3u);
    const std::string unloadable = "Unable to load the requested layout!\n" + frame.GetLayoutFilePath(1) + ": ";
    EXPECT_EQ(sink.shown[1].text.rfind(unloadable, 0), 0u) << sink.shown[1].text;
    EXPECT_EQ(sink.shown[2].text, sink.shown[1].text);
    EXPECT_EQ(frame.GetToolsText(), tools);
    EXPECT_EQ(frame.GetPaneMap().size(), 2u);  // the default layout
}

// A saved layout of a kind that cannot be used: Apply Layout names the file and the reason,
// gives the default layout, and leaves what stands at the name as it is.
TEST_F(LayoutTest, ASavedLayoutThatCannotBeUsedIsNamedWithItsReasonAndKept)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    const std::string path = frame.GetLayoutFilePath(1);
    // The length is given because the fifth byte is zero; built from the pointer alone, the string
    // would stop after four bytes.
    const std::string random("\x8f\x01<\xfe\x00Z", 6);
    const struct {
        const char* kind;
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is not a regular file"},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path))); }, "it is not a regular file"},
        {"huge (sparse)",
         [&] {
             ASSERT_TRUE(testsupport::WriteFileBytes(path, ""));
             ASSERT_EQ(::truncate(path.c_str(), 100 << 20), 0);
         },
         "it is larger than 67108864 bytes"},
        {"random", [&] { ASSERT_TRUE(testsupport::WriteFileBytes(path, random)); }, "it is not a settings file ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        QDir(QString::fromStdString(path)).removeRecursively();
        ::unlink(path.c_str());
        c.make();
        // Taken before the command runs, so that the thing at the path can be compared afterwards.
        struct stat before { };
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        sink.shown.clear();
        // Opening a FIFO for reading can wait for a writer for ever. The watchdog starts before
        // the command and tells through Fired() whether that happened.
        testsupport::FifoWatchdog watchdog({path});
        frame.GetCommand(ID_LAYOUT_APPLY2)->trigger();
        EXPECT_FALSE(watchdog.Fired()) << "Apply Layout blocked on the FIFO";
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text.rfind("Unable to load the requested layout!\n" + path + ": " + c.reason, 0), 0u)
            << sink.shown[0].text;
        EXPECT_EQ(frame.GetPaneMap().size(), 2u);  // the default layout
        struct stat after { };
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // st_mode holds the file type as well as the permissions, so this one comparison shows
        // that a FIFO is still a FIFO and a folder a folder.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
    QDir(QString::fromStdString(path)).removeRecursively();
    ::unlink(path.c_str());
}

TEST_F(LayoutTest, FailedSavesAreReportedAndTheDialogNameGetsItsExtension)
{
    ResetSettingsNotSavedNoticeForTesting();
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    // The configuration folder went away: Save As Layout 1 cannot write.
    QDir(QString::fromStdString(frame.GetConfigFolder())).removeRecursively();
    // The layout file's folder no longer exists, so the write fails and the message has to name
    // the file.
    frame.GetCommand(ID_LAYOUT_SAVE1)->trigger();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_NE(sink.shown[0].text.find("Cannot save the layout to " + frame.GetLayoutFilePath(0)),
              std::string::npos);

    // One answer for each use of Save Layout below: a name that gets ".xml" added, a path in a
    // folder that does not exist, and a cancel.
    dialogs.fileAnswers.push_back(env.dir.file("mine"));
    dialogs.fileAnswers.push_back(env.dir.file("nowhere/mine.xml"));
    dialogs.fileAnswers.push_back(std::nullopt);  // cancelled
    frame.GetCommand(ID_LAYOUT_SAVE_FILE)->trigger();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(env.dir.file("mine.xml"))));
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].filter, "XML Layout Files (*.xml)|*.xml|All Files (*.*)|*.*||");
    frame.GetCommand(ID_LAYOUT_SAVE_FILE)->trigger();
    // The second save adds one message for the folder that is not there; the cancelled third adds
    // none.
    EXPECT_EQ(sink.shown.size(), 2u);
    frame.GetCommand(ID_LAYOUT_SAVE_FILE)->trigger();
    EXPECT_EQ(sink.shown.size(), 2u);

    // Loading it back through the dialog.
    dialogs.fileAnswers.push_back(env.dir.file("mine.xml"));
    frame.GetCommand(ID_LAYOUT_LOAD_FILE)->trigger();
    EXPECT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(frame.GetPaneMap().size(), 2u);

    // A failed save at exit goes to the log, and the user is told (once in the program's life).
    frame.close();
    // The configuration folder is still absent, so saving the settings on close fails too and
    // gives the third message.
    EXPECT_TRUE(LogHas("Cannot save the GUI settings file"));
    ASSERT_EQ(sink.shown.size(), 3u);
    EXPECT_EQ(sink.shown[2].text.rfind("The settings cannot be saved in the file " + frame.GetSettingsFilePath() + ": ", 0),
              0u)
        << sink.shown[2].text;
    ResetSettingsNotSavedNoticeForTesting();
}

// A program folder in which the user may make nothing (a read-only program folder, as user
// nobody: chmod stops no root): the exit's message names the settings folder that could not be made
// and why, not the "No such file or directory" of the save that followed.
TEST_F(LayoutTest, ASettingsFolderThatCannotBeMadeIsNamedWithItsReason)
{
    ResetSettingsNotSavedNoticeForTesting();
    // The program folder is to become read-only while the key store lies beside it, so the store's
    // writes still work and cannot add messages of their own.
    const std::string program = env.dir.file("program/");
    const std::string registry = env.dir.file("registry");
    ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(registry.c_str(), 0777), 0);
    // mkdir's mode is cut down by the umask; chmod sets it exactly.
    ASSERT_EQ(::chmod(registry.c_str(), 0777), 0);  // the key store works, as for any user
    // User nobody has to pass through the temporary folder to reach the two folders inside it.
    ASSERT_EQ(::chmod(env.dir.path().c_str(), 0755), 0);
    // Overrides the value the fixture set; it must be in place before the frame is made.
    setenv("ZENT_HOME", program.c_str(), 1);
    // Root is nobody for the frame's life; anyone else meets a read-only folder.
    constexpr uid_t kNobody = 65534;
    // Read before the switch, since afterwards the effective user is no longer root.
    const bool root = ::geteuid() == 0;
    // Gives the rights back however the block is left, also when an ASSERT returns early. It is
    // declared before the frame and so destroyed after it, which keeps the restriction for the
    // frame's whole life.
    struct Restore {
        bool root;
        std::string program;
        ~Restore()
        {
            if (root)
                (void)!::seteuid(0);
            else
                ::chmod(program.c_str(), 0755);
        }
    };
    // Filled inside the block because the messages are checked after the frame is gone.
    std::string settings, folder;
    {
        if (root)
            ASSERT_EQ(::seteuid(kNobody), 0);
        else
            ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
        Restore restore {root, program};
        TestFrame frame;
        ASSERT_EQ(frame.Create(), 0);
        settings = frame.GetSettingsFilePath();
        folder = frame.GetConfigFolder();
        EXPECT_FALSE(platform::IsFolder(folder));
        frame.close();
    }
    ASSERT_EQ(folder.rfind(program + "Config_", 0), 0u) << folder;
    const std::string reason = "its folder " + folder + " cannot be made: Permission denied";
    std::vector<std::string> texts;
    for (const auto& m : sink.shown)
        texts.push_back(m.text);
    // Comparing the whole list proves that there was exactly this one message, so the failed save
    // did not add a second one.
    EXPECT_EQ(texts,
              std::vector<std::string> {"The settings cannot be saved in the file " + settings + ": " +
                                        reason +
                                        ".\nChanges to the settings and the window layout are not kept when "
                                        "the program ends."});
    EXPECT_TRUE(LogHas("Cannot save the GUI settings file " + settings + ": " + reason));
    ResetSettingsNotSavedNoticeForTesting();
}

// Shows the window in three ways and reads the state that is stored: normal stays 1, maximised
// stays 3, and minimised becomes 1, so a program closed while minimised does not come back that
// way.
TEST_F(LayoutTest, PlacementStoresNormalOrMaximised)
{
    struct Case {
        int show;  // 1 normal, 2 minimised, 3 maximised
        int stored;
    } cases[] = {{1, 1}, {2, 1}, {3, 3}};
    for (auto c : cases) {
        TestFrame frame;
        ASSERT_EQ(frame.Create(), 0);
        frame.resize(700, 500);
        if (c.show == 2)
            frame.showMinimized();
        else if (c.show == 3)
            frame.showMaximized();
        else
            frame.show();
        Pump();
        // Saving into a node in memory lets the stored values be read without a file.
        CZentSettingsNode root("Settings", false);
        frame.SaveLayout(root);
        CZentSettingsNode& wp = root.GetSection("WindowPlacement");
        EXPECT_EQ(wp.GetString("ZentWindowPos_showCmd"), std::to_string(c.stored)) << c.show;
        EXPECT_EQ(wp.GetString("ZentWindowPos_ptMaxPosition_x"), "-1");
    }
}

TEST_F(LayoutTest, PaneOptionsAreStoredUnderTheirNodes)
{
    // Its title has a space and a dot, which become underscores in the node name. Title, kind and
    // docking id together give File_Info_x_3_103.
    class BarPane : public TestPane {
    public:
        BarPane() : TestPane(3, "File Info.x", true) { SetToolbar(600, "Bar"); }
    };
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    auto* pane = new BarPane;
    frame.AddPane(pane, 1);
    frame.AddPane(new CMessagesPane(), 3);
    frame.show();
    Pump();
    ASSERT_NE(pane->GetToolbar(), nullptr);
    // The toolbar's position and visibility are both changed from what Alpha's untouched options
    // store, 0 and 0.
    pane->DockToolbar(2);
    pane->GetToolbar()->hide();
    // The messages pane stores this threshold as its ShowDebugLevel.
    ZentLog::Instance().SetThreshold(1);

    std::string xml;
    frame.SaveLayoutString(xml);
    EXPECT_NE(xml.find("<File_Info_x_3_103 m_bShowToolbar=\"0\" m_eToolbarPos=\"2\"/>"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<Messages_46063_104 ShowDebugLevel=\"1\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Alpha_1_101 m_bShowToolbar=\"0\" m_eToolbarPos=\"0\"/>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("Beta_2_102"), std::string::npos);  // no options object, no node

    // Loaded back: toolbar left and hidden; the messages pane's node sets the threshold.
    class Frame : public TestFrame {
    public:
        std::unique_ptr<CZentPane> CreatePaneById(int kind, int id) override
        {
            // TestFrame would make kind 3 a plain pane with neither toolbar nor options, so
            // nothing could be restored to it.
            return kind == 3 ? std::make_unique<BarPane>() : TestFrame::CreatePaneById(kind, id);
        }
    } frame2;
    ASSERT_EQ(frame2.Create(), 0);
    // Set away from the saved value; otherwise the 1 left from saving would pass for a loaded one.
    ZentLog::Instance().SetThreshold(0);
    ASSERT_TRUE(frame2.LoadLayoutString(xml));
    EXPECT_EQ(ZentLog::Instance().GetThreshold(), 1);
    frame2.show();
    Pump();
    CZentPane* loaded = frame2.FindPane(3);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetToolbar(), nullptr);
    EXPECT_EQ(loaded->GetToolbarPosition(), 2);
    EXPECT_TRUE(loaded->GetToolbar()->isHidden());

    // A floating (4) or unknown (7) toolbar position comes back at the top; a messages node
    // without the key turns debug messages on; a layout without a messages pane keeps it.
    std::string edited = xml;
    auto at = edited.find("m_eToolbarPos=\"2\"");
    // 17 is the length of the attribute with its quotes. Alpha's position is "0", so the search
    // finds the toolbar pane's value.
    edited.replace(at, 17, "m_eToolbarPos=\"7\"");
    at = edited.find(" ShowDebugLevel=\"1\"");
    // 19 characters remove the attribute and the space before it, leaving a messages node without
    // its key.
    edited.erase(at, 19);
    ZentLog::Instance().SetThreshold(0);
    ASSERT_TRUE(frame2.LoadLayoutString(edited));
    EXPECT_EQ(ZentLog::Instance().GetThreshold(), 1);
    frame2.show();
    Pump();
    ASSERT_NE(frame2.FindPane(3)->GetToolbar(), nullptr);
    // Position 7 is unknown and falls back to 0.
    EXPECT_EQ(frame2.FindPane(3)->GetToolbarPosition(), 0);

    // This layout has no messages pane, so the threshold must stay as set here.
    ZentLog::Instance().SetThreshold(0);
    ASSERT_TRUE(frame2.LoadLayoutString("<Settings><DockingPane Panes=\"101:1\"/></Settings>"));
    EXPECT_EQ(ZentLog::Instance().GetThreshold(), 0);
}

// The extra Gamma pane must go and the ids must start at 101 again. The count of 2 is one default
// layout from creation and one from the reset.
TEST_F(LayoutTest, ResetBuildsTheDefaultLayoutAgain)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.AddPane(new TestPane(3, "Gamma"));
    frame.GetCommand(ID_LAYOUT_RESET)->trigger();
    EXPECT_EQ(frame.defaultLayouts, 2);
    EXPECT_EQ(frame.GetPaneMap().size(), 2u);
    EXPECT_NE(frame.FindPaneByDockingId(101), nullptr);
    EXPECT_EQ(frame.FindPane(3), nullptr);
}

TEST_F(LayoutTest, ChangedShortcutsAreKept)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    // Command 46009 gets a new shortcut while its neighbour 46010 keeps its own, which shows that
    // the saved text lists just the changed one.
    frame.GetCommand(ID_THEME_ICY_GREY)->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+G")));
    std::string xml;
    frame.SaveLayoutString(xml);
    EXPECT_NE(xml.find("46009=Ctrl+Shift+G"), std::string::npos);
    EXPECT_EQ(xml.find("46010="), std::string::npos);  // unchanged ones are not stored
    // This frame has not had the shortcut changed, so the value checked at the end comes from the
    // loaded text.
    TestFrame frame2;
    ASSERT_EQ(frame2.Create(), 0);
    ASSERT_TRUE(frame2.LoadLayoutString(xml));
    EXPECT_EQ(frame2.GetCommand(ID_THEME_ICY_GREY)->shortcut().toString(), "Ctrl+Shift+G");
}

}  // namespace
