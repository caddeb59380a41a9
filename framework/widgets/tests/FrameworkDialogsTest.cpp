// The Run menu (tools started with exactly their arguments), the Run Menu page of the
// Customize sheet, the About box, the system report and the file associations.
#include "FrameTestSupport.h"
#include "framework/base/InstallPaths.h"
#include "framework/base/ModuleVersionInfo.h"
#include "framework/widgets/CustomizeToolsPage.h"
#include "framework/widgets/RunMSInfo.h"
#include "framework/widgets/SaveSelPropertySheet.h"
#include "framework/widgets/ZentorAboutDlg.h"
#include "framework/widgets/ZentorExtDlg.h"
#include "platform/AtomicFile.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "tools/testsupport/Screenshot.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace frametest;
using platform::Registry;
using platform::RegRoot;

namespace {

// Lets a test change the file that a tool's %1 and %2 stand for while the frame lives.
class FileFrame : public TestFrame {
public:
    std::string GetCurrentFilePath() override { return currentFile; }
    std::string currentFile;
};

// Messages are recorded and file dialogs answered from a script, so no test waits for a user. The
// environment is a member, so it is in place before any test body creates a frame.
class FrameworkDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetMessageSink(&sink);
        platform::SetDialogProvider(&dialogs);
    }
    void TearDown() override
    {
        // The sink and the dialog provider are members of this fixture, so the global pointers to
        // them must be cleared before it is destroyed.
        platform::SetMessageSink(nullptr);
        platform::SetDialogProvider(nullptr);
    }
    // A program that writes each of its arguments on a line of its own into the file.
    std::string ArgvRecorder(const std::string& out)
    {
        const std::string path = env.dir.path() + "record-args";
        // The script writes to a ".part" file and renames it at the end, so a reader sees either
        // no file or a complete one. With no arguments the loop body does not run and the result
        // is an empty file.
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out
                            << ".part'\nmv '" << out << ".part' '" << out << "'\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    static std::string WaitForFile(const std::string& path)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            std::ifstream in(path);
            if (in) {
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
            QThread::msleep(10);
        }
        return "<none>";
    }

    FrameEnv env;
    platform::RecordingMessageSink sink;
    platform::ScriptedDialogProvider dialogs;
};

TEST_F(FrameworkDialogsTest, RunMenuStartsAToolWithExactlyItsExpandedArgument)
{
    FileFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    const std::string out = env.dir.path() + "args.txt";
    CToolRec tool("Recorder", ArgvRecorder(out));
    // With the file /data/my file.avi, %2 becomes its folder "/data/", %% becomes a plain percent
    // sign and %1 the full path, so "%2%%1 %1" ends as "/data/%1 /data/my file.avi". The quotes
    // and spaces survive and the recorder writes a single line, which shows that the whole text
    // arrives as one argument.
    tool.m_strArguments = "say \"hi there\" 'x y' %2%%1 %1";
    frame.SetTools({tool});

    // The Run menu shows one item per tool; choosing it starts the program.
    QMenu* run = frame.menuBar()->findChild<QMenu*>("RunMenu");
    ASSERT_NE(run, nullptr);
    // Emitted by hand, as the menu is not really opened here.
    emit run->aboutToShow();
    QAction* item = nullptr;
    for (QAction* a : run->actions())
        if (a->text() == "Recorder")
            item = a;
    ASSERT_NE(item, nullptr);
    // Set after the item was made but before it is triggered: the arguments must be expanded when
    // the tool is chosen, not when the menu is filled.
    frame.currentFile = "/data/my file.avi";
    item->trigger();
    EXPECT_EQ(WaitForFile(out), "say \"hi there\" 'x y' /data/%1 /data/my file.avi\n");
    EXPECT_TRUE(sink.shown.empty());

    // Without a current file the arguments go as they are; none give no argument at all.
    std::remove(out.c_str());
    // The earlier output was removed first, otherwise WaitForFile would return the old text at
    // once.
    frame.currentFile.clear();
    frame.RunTool(tool);
    EXPECT_EQ(WaitForFile(out), "say \"hi there\" 'x y' %2%%1 %1\n");
    std::remove(out.c_str());
    tool.m_strArguments.clear();
    frame.RunTool(tool);
    EXPECT_EQ(WaitForFile(out), "");

    CToolRec missing("Gone", "no-such-program-here");
    // There is still no current file, so the failure message shows this "%1" unexpanded.
    missing.m_strArguments = "%1";
    missing.m_strDirectory = "/w";
    frame.RunTool(missing);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "Unable to run tool!\nTitle : Gone\nCommand : no-such-program-here\nArguments : "
              "%1\nDirectory : /w");
}

TEST_F(FrameworkDialogsTest, AnEmptyRunMenuShowsItsPlaceholderDisabledAndIconsGetTheirIds)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.SetTools({});
    QMenu* run = frame.menuBar()->findChild<QMenu*>("RunMenu");
    ASSERT_NE(run, nullptr);
    emit run->aboutToShow();
    // With no tools the placeholder is the menu's single action.
    ASSERT_EQ(run->actions().size(), 1);
    EXPECT_FALSE(run->actions()[0]->isEnabled());
    EXPECT_TRUE(run->actions()[0]->isVisible());

    const std::string sh = "/bin/sh";
    frame.SetTools({CToolRec("A", sh), CToolRec("B", sh), CToolRec("C", sh)});
    const CToolsList tools = frame.GetTools();
    ASSERT_EQ(tools.size(), 3u);
    // A tool has either no icon id or 8000 plus its position, so the third tool may have 8002.
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(tools[n].m_nIconId == 0 || tools[n].m_nIconId == 8000 + n) << n;
    emit run->aboutToShow();
    // The placeholder stays at index 0 but hidden, so three tools give four actions.
    EXPECT_FALSE(run->actions()[0]->isVisible());
    EXPECT_EQ(run->actions().size(), 4);
}

// Edits three rows through the page's widgets, with a refused argument, a refused title, a new row
// and a move, then checks what the frame holds once the page is gone.
TEST_F(FrameworkDialogsTest, RunMenuPageRefusesSeparatorsAndKeepsItsRowsWhenClosed)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    CToolRec a("Alpha", "alpha");
    a.m_strArguments = "-a";
    frame.SetTools({a, CToolRec("Beta", "beta")});
    {
        // The page has its own scope because its rows are checked in the frame after its
        // destruction.
        CCustomizeToolsPage page(&frame);
        ASSERT_EQ(page.List()->count(), 2);
        EXPECT_EQ(page.CommandEdit()->text(), "alpha");
        EXPECT_EQ(page.ArgumentsEdit()->text(), "-a");
        page.ArgumentsEdit()->setText("-a,b");
        // setText does not emit textEdited, which Qt keeps for typing by the user, so the test
        // emits it to stand for an edit.
        emit page.ArgumentsEdit()->textEdited("-a,b");
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text, "The tool parameters may not contain commas or parentheses");
        page.ArgumentsEdit()->setText("--all");
        emit page.ArgumentsEdit()->textEdited("--all");
        // Changing the item's text stands for renaming in the list. The refused name must leave
        // the tool called Beta.
        page.List()->item(1)->setText("Be(ta)");
        EXPECT_EQ(sink.shown.back().text, "The tool name may not contain commas or parentheses");
        page.OnNewItem();
        page.List()->item(2)->setText("Gamma");
        // The command edit works on the current row, so the new row is selected before "gamma" is
        // entered.
        page.List()->setCurrentRow(2);
        page.CommandEdit()->setText("gamma");
        emit page.CommandEdit()->textEdited("gamma");
        page.List()->setCurrentRow(0);
        // Moves Alpha from row 0 to row 1, giving the order Beta, Alpha, Gamma that is checked
        // below.
        page.OnMoveItem(1);
    }
    // Whatever closed the sheet, the page's rows are the tools now.
    const CToolsList tools = frame.GetTools();
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[0].m_strTitle, "Beta") << "a refused title keeps the old one";
    EXPECT_EQ(tools[1].m_strTitle, "Alpha");
    // The accepted "--all" is what remains; the refused "-a,b" left no trace.
    EXPECT_EQ(tools[1].m_strArguments, "--all");
    EXPECT_EQ(tools[2].m_strTitle, "Gamma");
    EXPECT_EQ(tools[2].m_strCommand, "gamma");
}

// A refused title has two outcomes: a new row that has no tool yet stays without one, while a row
// that already has a tool keeps it under its old title.
TEST_F(FrameworkDialogsTest, RunMenuPageGivesARefusedNewRowNoToolAndItsLabelAMnemonic)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.SetTools({CToolRec("Alpha", "alpha")});
    {
        CCustomizeToolsPage page(&frame);
        page.show();
        // " &Menu contents:" underlines the M of the list's Alt+M; no ampersand shows.
        QLabel* contents = nullptr;
        // QLabel::text() returns the text with its ampersand, so the label is looked up by its raw
        // form.
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->text() == " &Menu contents:")
                contents = label;
        ASSERT_NE(contents, nullptr);
        // The buddy is the widget that gets the focus when the label's mnemonic is pressed.
        EXPECT_EQ(contents->buddy(), page.List());

        page.OnNewItem();
        ASSERT_EQ(page.List()->count(), 2);
        // The list now has two rows but RowTools one entry, so a row number is not an index into
        // RowTools while such a row exists.
        page.List()->item(1)->setText("Be(ta)");
        EXPECT_EQ(sink.shown.back().text, "The tool name may not contain commas or parentheses");
        ASSERT_EQ(page.RowTools().size(), 1u) << "the refused row has no tool";
        // A later acceptable title gives the row its tool.
        page.List()->item(1)->setText("Beta");
        ASSERT_EQ(page.RowTools().size(), 2u);
        EXPECT_EQ(page.RowTools()[1].m_strTitle, "Beta");
        // A row that kept the title it was made with is a tool named so.
        page.OnNewItem();
        // Lets whatever the new row queued run before the selection moves away, so the row settles
        // with the title it was given.
        QApplication::processEvents();
        page.List()->setCurrentRow(0);
        // Unlike "Be(ta)" above, this refusal meets a row that already has its tool, so the count
        // stays at three and the title stays "New Tool".
        page.List()->item(2)->setText("Ga(mma");
        EXPECT_EQ(page.RowTools().size(), 3u) << "an existing tool keeps its old title";
    }
    const CToolsList tools = frame.GetTools();
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[1].m_strTitle, "Beta");
    EXPECT_EQ(tools[2].m_strTitle, "New Tool");
}

// Checks that tearing the menu off gives a second window with the bar's title and the same
// actions.
TEST_F(FrameworkDialogsTest, TheRunMenuTornOffIsTheToolsBar)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.show();
    QMenu* run = frame.menuBar()->findChild<QMenu*>("RunMenu");
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->isTearOffEnabled());
    run->showTearOffMenu(QPoint(100, 100));
    ASSERT_TRUE(run->isTearOffMenuVisible());
    // The torn-off copy is a window of its own holding the menu's items.
    QMenu* torn = nullptr;
    // Qt makes the torn-off copy itself and gives no pointer to it. It is found as a visible
    // top-level menu, other than the original, that shares the original's first action.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w);
            m && m != run && m->isVisible() && m->actions().contains(run->actions().first()))
            torn = m;
    ASSERT_NE(torn, nullptr);
    EXPECT_EQ(torn->windowTitle(), "Tools");
    // Closes the extra window so that it does not stay open for later tests.
    run->hideTearOffMenu();
}

TEST_F(FrameworkDialogsTest, SheetReopensOnThePageClosedWithOk)
{
    // The remembered page is shared by all sheets in the process, so an earlier test could have
    // left one.
    CSaveSelPropertySheet::ResetRememberedPage();
    // Opens a sheet of four pages, moves to the page given and closes it with OK or Cancel. It
    // returns the page the sheet opened on, read before the move.
    auto run = [](int select, bool ok) {
        CSaveSelPropertySheet sheet(QStringLiteral("Options"));
        for (int i = 0; i < 4; ++i)
            sheet.AddPage(new QWidget, QString::number(i));
        int opened = -1;
        // exec() blocks until the sheet closes, so the steps are queued beforehand and run inside
        // its event loop.
        QTimer::singleShot(0, [&]() {
            opened = sheet.Tabs()->currentIndex();
            sheet.Tabs()->setCurrentIndex(select);
            ok ? sheet.accept() : sheet.reject();
        });
        sheet.exec();
        return opened;
    };
    EXPECT_EQ(run(2, true), 0);
    // The first run closed with OK on page 2, so this one opens there. It is cancelled on page 3,
    // which must not be remembered, so the next run opens on 2 again and its OK stores 1.
    EXPECT_EQ(run(3, false), 2);
    EXPECT_EQ(run(1, true), 2);
    EXPECT_EQ(CSaveSelPropertySheet::RememberedPage(), 1);
}

TEST_F(FrameworkDialogsTest, AboutShowsNameVersionAndBuildDate)
{
    CZentorAboutDlg dlg("Dec 17 2026");
    // The expected texts come from the same version record the dialog shows, so the test needs no
    // change when the version does.
    const CModuleVersionInfo info;
    const QString product = QString::fromStdString(info.GetString(6));
    EXPECT_EQ(dlg.windowTitle(), "About " + product);
    EXPECT_EQ(dlg.VersionText(), product + " Version " + QString::fromStdString(info.GetVersionText()));
    EXPECT_EQ(dlg.BuildText(), "Built on Dec 17 2026");
    EXPECT_EQ(dlg.LegalText().toStdString(), info.GetString(4));
    dlg.show();
    testsupport::SaveScreenshot(&dlg, "about_box");
}

TEST_F(FrameworkDialogsTest, SystemReportIsSavedOrRefusedWithItsMessage)
{
    // Replaces the real inspection of the computer with a fixed text, which makes the saved file
    // predictable.
    CRunMSInfo::SetReportMakerForTests([]() { return std::optional<std::string>("Kernel: test\n"); });
    // The file dialog gives a typed "report" its ".txt" (and asks before replacing that file).
    const std::string file = env.dir.path() + "report.txt";
    // Scripted answers are queued before the dialog asks for them.
    dialogs.fileAnswers.push_back(file);
    {
        CRunMSInfo dlg;
        EXPECT_TRUE(dlg.DisplayButton()->isChecked());
        dlg.SaveButton()->setChecked(true);
        dlg.accept();
    }
    // One file question with the default extension "txt", then one notice about the time it takes.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].defaultExtension, "txt");
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "Kernel: test\n");
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "It will take about 1 minute to inspect your computer and save the report.");

    // An empty optional stands for a report that could not be made. Saving and displaying must
    // both end in the same error.
    CRunMSInfo::SetReportMakerForTests([]() { return std::nullopt; });
    for (bool save : {false, true}) {
        sink.shown.clear();
        // Displaying asks for no file name, so an answer is queued for saving alone.
        if (save)
            dialogs.fileAnswers.push_back(env.dir.path() + "other.txt");
        CRunMSInfo dlg;
        (save ? dlg.SaveButton() : dlg.DisplayButton())->setChecked(true);
        dlg.accept();
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].text, "Cannot generate the report: unable to find MSINFO.");
        EXPECT_EQ(sink.shown[0].icon, platform::MsgIcon::Error);
    }
    // A cancelled file dialog does nothing.
    sink.shown.clear();
    // No answer is queued for this run. Neither the notice about the time nor the error may
    // appear, although the report maker still fails.
    CRunMSInfo dlg;
    dlg.SaveButton()->setChecked(true);
    dlg.accept();
    EXPECT_TRUE(sink.shown.empty());
    // The report maker is static, so the replacement has to be taken out again for later tests.
    CRunMSInfo::SetReportMakerForTests(nullptr);
}

// Goes through reading, an OK, a direct Apply and a write failure in one key store. Column 0 is
// .zqx, column 1 .kfv and column 3 .vkj; the markup program is row 3.
TEST_F(FrameworkDialogsTest, FileAssociationsAreReadAndWrittenInTheKeyStore)
{
    // The markup program is "installed" on the search path; the others are not.
    const std::string bin = env.dir.path() + "bin/";
    ASSERT_TRUE(platform::MakeFolders(bin));
    std::ofstream(bin + "VidarraMarkup") << "#!/bin/sh\n";
    ::chmod((bin + "VidarraMarkup").c_str(), 0755);
    // Kept so that the search path can be put back at the end; later tests start programs too.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    // .zqx opens with another program, .nex with ours.
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCR, ".zqx", "", "zentor.zqx.1"));
    // An association takes two steps: the extension's default value names a document type, and
    // that type's open command names the program. Both must exist for the dialog to find a
    // program.
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCR, "zentor.zqx.1\\shell\\open\\command", "",
                                    "\"/opt/other\" \"%1\""));
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCR, ".vkj", "", "zentor.vkj.1"));
    ASSERT_TRUE(Registry::SetString(RegRoot::HKCR, "zentor.vkj.1\\shell\\open\\command", "",
                                    "\"" + bin + "VidarraMarkup\" \"%1\""));
    {
        CZentorExtDlg dlg;
        // The program is found through the search path, so its full path is the one in the test's
        // own folder.
        EXPECT_EQ(dlg.Program(3).fullPath, bin + "VidarraMarkup");
        EXPECT_EQ(dlg.CurrentAssociation(0), CZentorExtDlg::kOther);
        EXPECT_EQ(dlg.CurrentAssociation(3), 3);
        // .kfv has no key at all, which reads as no association, not as another program.
        EXPECT_EQ(dlg.CurrentAssociation(1), CZentorExtDlg::kNoAssociation);
        EXPECT_TRUE(dlg.Button(0, CZentorExtDlg::kOther)->isChecked());
        EXPECT_TRUE(dlg.Button(3, 3)->isChecked());
        // A program that is not installed greys its whole row.
        for (int c = 0; c < 5; ++c)
            EXPECT_FALSE(dlg.Button(c, 0)->isEnabled()) << c;
        dlg.show();
        testsupport::SaveScreenshot(&dlg, "file_associations");
        // "other" stays untouched; .kfv gets no association; .vkj is written again.
        dlg.Button(1, CZentorExtDlg::kNoAssociation)->setChecked(true);
        // The button for .vkj is still checked, so accept() has to write the whole document type
        // again although the choice did not change.
        ASSERT_TRUE(Registry::DeleteKey(RegRoot::HKCR, "zentor.vkj.1"));
        dlg.accept();
    }
    // The foreign command must be unchanged to the letter, quotes included.
    EXPECT_EQ(Registry::GetString(RegRoot::HKCR, "zentor.zqx.1\\shell\\open\\command", ""),
              std::optional<std::string>("\"/opt/other\" \"%1\""));
    EXPECT_EQ(Registry::GetString(RegRoot::HKCR, "zentor.vkj.1", ""),
              std::optional<std::string>("Zentor Vidarra Markup Document"));
    EXPECT_EQ(Registry::GetString(RegRoot::HKCR, "zentor.vkj.1\\DefaultIcon", ""),
              std::optional<std::string>(bin + "VidarraMarkup,0"));
    EXPECT_EQ(Registry::GetString(RegRoot::HKCR, "zentor.vkj.1\\shell\\open\\command", ""),
              std::optional<std::string>("\"" + bin + "VidarraMarkup\" \"%1\""));
    EXPECT_EQ(Registry::GetString(RegRoot::HKCR, ".vkj", ""), std::optional<std::string>("zentor.vkj.1"));
    EXPECT_FALSE(Registry::KeyExists(RegRoot::HKCR, ".kfv"));
    // A never-associated extension can be given our program.
    {
        CZentorExtDlg dlg;
        // One row per column: .zqx keeps its other program, .kfv and .vkj get row 3, and the two
        // remaining columns get 5, no association.
        dlg.Apply({CZentorExtDlg::kOther, 3, 5, 3, 5});
    }
    EXPECT_EQ(Registry::GetString(RegRoot::HKCR, ".kfv", ""), std::optional<std::string>("zentor.kfv.1"));

    // On a full disk the associations cannot be written: each file that stopped them is told
    // with the system's reason, once.
    platform::RecordingMessageSink sink;
    // From here on messages go to this local sink, which starts empty, so its count covers just
    // the failing writes.
    platform::ScopedMessageSink scoped(&sink);
    (void)Registry::TakeUnwritableFiles();
    // Makes the key store's file writes fail with ENOSPC. The switch is global and is turned off
    // straight after the loop.
    platform::SetAtomicFileFullDiskForTesting(true);
    // Both rounds fail on the same file; one message in total shows that the second round does not
    // repeat it.
    for (int i = 0; i < 2; ++i) {
        CZentorExtDlg dlg;
        dlg.Apply({CZentorExtDlg::kOther, 3, 5, 3, 5});
    }
    platform::SetAtomicFileFullDiskForTesting(false);
    ASSERT_EQ(sink.shown.size(), 1u);
    const std::string& text = sink.shown[0].text;
    // rfind with start 0 tests for a prefix: it gives 0 when the text begins with these words.
    EXPECT_EQ(text.rfind("The stored settings cannot be saved", 0), 0u) << text;
    // The message must name the value file inside the store together with the system's own wording
    // for a full disk.
    EXPECT_NE(text.find(env.dir.path() + "registry/HKCR/zentor.kfv.1/%values: " + std::strerror(ENOSPC) + "."),
              std::string::npos)
        << text;
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
