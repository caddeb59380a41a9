// Welcome dialog, new-project wizard and verify page, offscreen.

#include "markup/ui/NewProjectDialogs.h"

#include "markup/model/LoaderNEX.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/VidarraDoc.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "tools/makesample/SampleRecording.h"
#include "tools/testsupport/NexFixture.h"
#include "tools/testsupport/Screenshot.h"
#include "tools/testsupport/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Types text into a box the way a user does (each key a key event).
void Type(QLineEdit* edit, const QString& text)
{
    // Each character goes out as its own KeyPress with key code 0, so the edit inserts the event's
    // text at the cursor. sendEvent is synchronous: whatever the dialog does on an edit has run
    // before the next character, and before Type returns.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
}

std::string Text(QLineEdit* e) { return e->text().toStdString(); }

// The cut is made at the last dot anywhere in the string and the new extension is put on there. In
// "/data/a.b/file" that dot is at index 7, so "/file" is lost along with ".b" and "/data/a" +
// ".vkj" remains. Without a dot the extension is simply appended, which makes an empty path into
// ".avi".
TEST(ReplaceExtension, CutsAtTheLastDotOfTheWholePath)
{
    struct Case {
        const char* path;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"/data/rat1.avi", ".vkj", "/data/rat1.vkj"},
        {"/data/rat1", ".zqx", "/data/rat1.zqx"},
        {"/data/a.b/file", ".vkj", "/data/a.vkj"},  // the only dot is in a folder name
        {"C", ".vkj", "C.vkj"},
        {"", ".avi", ".avi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceExtension(c.path, c.ext), c.expected) << c.path;
}

// A box follows the edited one until the user types into it; from then on its own set flag
// protects it. The steps build on each other, since each expected text includes what the earlier
// steps typed.
TEST(NewProjectWizard, UntouchedBoxesFollowTheOneBeingTyped)
{
    CNewProjWizDlg dlg;
    // The paths are written to the members directly, so RefreshBoxes has to carry them into the
    // boxes before anything is typed.
    dlg.m_videoPath = "/v/Vidarra1.avi";
    dlg.m_neuralPath = "/n/Vidarra1.zqx";
    dlg.m_projectPath = "/p/Vidarra1-01.vkj";
    dlg.RefreshBoxes();
    QLineEdit* video = dlg.Edit(1460);
    QLineEdit* neural = dlg.Edit(1459);
    QLineEdit* project = dlg.Edit(1461);
    EXPECT_FALSE(dlg.m_videoSet);  // the dialog's own refresh is no user edit

    // Clearing first makes the typed "C" the whole path. It has no dot, so the followers become
    // "C" plus their own extensions.
    video->clear();
    Type(video, "C");
    EXPECT_EQ(Text(project), "C.vkj");
    EXPECT_EQ(Text(neural), "C.zqx");
    // Three separate edits: the followers are derived again from the whole video text each time,
    // through "Ca" and "Cag" to "Cage".
    Type(video, "age");
    EXPECT_EQ(Text(project), "Cage.vkj");
    EXPECT_EQ(Text(neural), "Cage.zqx");

    Type(project, "X");  // "Cage.vkjX": the user owns the project box now
    EXPECT_TRUE(dlg.m_projectSet);
    // The video box now reads "Cages". Only the neural box still follows, so the project box keeps
    // its "X".
    Type(video, "s");
    EXPECT_EQ(Text(project), "Cage.vkjX");
    EXPECT_EQ(Text(neural), "Cages.zqx");

    // The second follower is claimed too, after which the "!" typed into the video box changes
    // nothing but that box.
    Type(neural, "2");
    Type(video, "!");
    EXPECT_EQ(Text(neural), "Cages.zqx2");  // typed by the user: kept
    EXPECT_EQ(Text(video), "Cages!");
}

// Following works from each box, not just from the video one. The box being typed in keeps its own
// extension, here .nex, while the others get .vkj, .avi or .zqx.
TEST(NewProjectWizard, NeuralAndProjectEditsFillTheOthers)
{
    // The followers are right at each stage of the typing: "/d/rat" has no dot and gets an
    // extension appended, and "/d/rat.ne" is cut back to "/d/rat" first.
    CNewProjWizDlg a;
    Type(a.Edit(1459), "/d/rat.nex");
    EXPECT_EQ(Text(a.Edit(1461)), "/d/rat.vkj");
    EXPECT_EQ(Text(a.Edit(1460)), "/d/rat.avi");

    // A new dialog is needed, because typing has already claimed the neural box of the first one.
    CNewProjWizDlg b;
    Type(b.Edit(1461), "/d/exp.vkj");
    EXPECT_EQ(Text(b.Edit(1460)), "/d/exp.avi");
    EXPECT_EQ(Text(b.Edit(1459)), "/d/exp.zqx");
}

TEST(NewProjectWizard, BrowseAndPairingSetTheirBoxes)
{
    // The scripted provider answers file dialogs from its queue and notes each request in calls,
    // so nothing waits for a user.
    platform::ScriptedDialogProvider files;
    platform::ScopedDialogProvider scope(&files);

    CNewProjWizDlg dlg;
    // Gives the box a path that differs from the answer, so that the check of defaultName below
    // can tell the old text from the chosen file.
    dlg.Edit(1460)->setText(QStringLiteral("/typed/first.avi"));
    files.fileAnswers.push_back(std::string("/videos/rat7.avi"));
    // A chosen file acts like an edit of the video box: the two boxes not yet claimed take their
    // folder and name from it.
    dlg.OnBrowseVideo();
    EXPECT_EQ(Text(dlg.Edit(1460)), "/videos/rat7.avi");
    EXPECT_EQ(Text(dlg.Edit(1461)), "/videos/rat7.vkj");
    EXPECT_EQ(Text(dlg.Edit(1459)), "/videos/rat7.zqx");
    ASSERT_EQ(files.calls.size(), 1u);
    EXPECT_EQ(files.calls[0].filter, "Video Files (*.avi)|*.avi;*.AVI|All Files (*.*)|*.*||");
    // The dialog opens on the path in the box.
    EXPECT_EQ(files.calls[0].defaultName, "/typed/first.avi");

    // The request is still recorded, so calls grows to two, but a cancelled browse must not mark
    // the box as set by the user.
    files.fileAnswers.push_back(std::nullopt);  // cancelled: nothing changes
    dlg.OnBrowseNeural();
    EXPECT_EQ(Text(dlg.Edit(1459)), "/videos/rat7.zqx");
    EXPECT_FALSE(dlg.m_neuralSet);
    ASSERT_EQ(files.calls.size(), 2u);
    EXPECT_EQ(files.calls[1].defaultName, "/videos/rat7.zqx");

    // Overriding the virtual ChooseFilePair replaces the pairing dialog with a fixed answer;
    // returning true stands for a confirmed choice.
    struct Pairing : CNewProjWizDlg {
        bool ChooseFilePair(std::string& neural, std::string& video) override
        {
            neural = "/n/day2.zqx";
            video = "/v/day2.avi";
            return true;
        }
    } paired;
    // Both chosen paths count as set by the user. The project path is derived from the video and
    // not from the neural file, hence "/v/day2.vkj" rather than "/n/day2.vkj", and it stays free
    // to follow later edits.
    paired.OnSelectFromDirectories();
    EXPECT_EQ(Text(paired.Edit(1459)), "/n/day2.zqx");
    EXPECT_EQ(Text(paired.Edit(1460)), "/v/day2.avi");
    EXPECT_EQ(Text(paired.Edit(1461)), "/v/day2.vkj");
    EXPECT_TRUE(paired.m_neuralSet && paired.m_videoSet);
    EXPECT_FALSE(paired.m_projectSet);
}

TEST(NewProjectWizard, Screenshot)
{
    CNewProjWizDlg dlg;
    dlg.m_videoPath = "/home/lab/videos/Vidarra1.avi";
    dlg.m_neuralPath = "/home/lab/neural/Vidarra1.zqx";
    dlg.m_projectPath = "/home/lab/projects/Vidarra1-01.vkj";
    dlg.RefreshBoxes();
    // The dialog is never run here, so it is given its preferred size by hand before it is drawn.
    dlg.resize(dlg.sizeHint());
    QImage shot;
    EXPECT_FALSE(testsupport::SaveScreenshot(&dlg, "new_project_wizard", &shot).isEmpty());
    EXPECT_EQ(dlg.windowTitle(), "New Project Wizard");
    // The whole list is compared, so a missing, additional or relabelled button fails the test;
    // the three Browse buttons must each appear.
    EXPECT_EQ(testsupport::ButtonsShown(shot, &dlg),
              (std::vector<std::string> {"Browse...", "Browse...", "Browse...", "Cancel", "Continue >>",
                                         "Select From Directories..."}));
    // More than 50 text pixels in a box's rectangle shows that its path was really drawn, without
    // tying the test to the exact shape of the font.
    for (int id : {1459, 1460, 1461}) {
        const QLineEdit* edit = dlg.Edit(id);
        EXPECT_GT(testsupport::TextPixels(shot, testsupport::RectIn(edit, &dlg), edit), 50)
            << "path box " << id;
    }
}

TEST(WelcomeDialog, RecentListAndChoices)
{
    {
        // Ten empty strings mean that there is no recent project. The list keeps its ten rows, but
        // opening a recent one is disabled, while starting a new project still works and closes
        // the dialog.
        CWelcomeDlg empty(std::vector<std::string>(10));
        EXPECT_FALSE(empty.Button(1475)->isEnabled());
        EXPECT_EQ(empty.RecentList()->count(), 10);
        empty.Button(1473)->click();
        EXPECT_EQ(empty.GetChoice(), CWelcomeDlg::NewProject);
        EXPECT_EQ(empty.result(), QDialog::Accepted);
    }
    std::vector<std::string> recent = {"/p/exp3.vkj", "/p/exp2.vkj", ""};
    // Pads the list with empty strings to ten slots, so rows 2 to 9 are blank.
    recent.resize(10);
    CWelcomeDlg dlg(recent);
    EXPECT_TRUE(dlg.Button(1475)->isEnabled());
    EXPECT_EQ(dlg.RecentList()->currentRow(), 0);
    dlg.RecentList()->setCurrentRow(2);  // an empty row: the dialog stays open
    dlg.Button(1475)->click();
    // The choice is recorded even though the click was refused. GetChoice alone therefore does not
    // tell that the dialog was accepted; result() has to be looked at as well.
    EXPECT_EQ(dlg.GetChoice(), CWelcomeDlg::OpenRecent);
    EXPECT_TRUE(dlg.GetRecentPath().empty());
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    // Row 1 is "/p/exp2.vkj", which differs from the row selected at the start, so the path read
    // at the end must come from this selection.
    dlg.RecentList()->setCurrentRow(1);
    dlg.DoNotShowBox()->setChecked(true);
    dlg.resize(dlg.sizeHint());
    QImage shot;
    EXPECT_FALSE(testsupport::SaveScreenshot(&dlg, "welcome_dialog", &shot).isEmpty());
    EXPECT_EQ(dlg.windowTitle(), "Welcome To Vidarra Markup");
    EXPECT_EQ(testsupport::ButtonsShown(shot, &dlg),
              (std::vector<std::string> {"Done", "Open an Existing Vidarra Project",
                                         "Open the Selected Recent Vidarra Project ",
                                         "Start a New Vidarra Project"}));
    // The recent paths are drawn, the chosen one highlighted, the empty slots blank.
    const QListWidget* list = dlg.RecentList();
    // visualItemRect answers in the coordinates of the list's viewport, while the screenshot is in
    // those of the dialog; the translation brings the two together.
    auto rowRect = [&](int row) {
        return list->visualItemRect(list->item(row)).translated(list->viewport()->mapTo(&dlg, QPoint(0, 0)));
    };
    EXPECT_GT(testsupport::TextPixels(shot, rowRect(0), list), 20);
    // The highlight colour, within a tolerance of 10, has to cover more than half of the row. The
    // rest is left for the text drawn over it.
    EXPECT_GT(testsupport::CountPixelsNear(shot, rowRect(1), list->palette().color(QPalette::Highlight), 10),
              rowRect(1).width() * rowRect(1).height() / 2);
    // Rows 2 to 9 are joined into one rectangle that must have a single colour, so any stray text
    // or highlight in an empty slot shows up.
    EXPECT_TRUE(testsupport::IsUniform(shot, rowRect(2).united(rowRect(9))));
    // The same button that was refused on the empty row now closes the dialog, because the
    // selected row holds a path.
    dlg.Button(1475)->click();
    EXPECT_EQ(dlg.GetRecentPath(), "/p/exp2.vkj");
    EXPECT_TRUE(dlg.GetDoNotShow());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(WelcomeDialog, DoNotShowCountsWhateverClosesTheDialog)
{
    // Two passes with a fresh dialog each: one accepted through the Done button, one rejected. The
    // box's state must be readable after both.
    for (const bool done : {true, false}) {
        SCOPED_TRACE(done ? "Done" : "Esc");
        CWelcomeDlg dlg(std::vector<std::string>(10));
        dlg.DoNotShowBox()->setChecked(true);
        if (done) {
            QPushButton* doneButton = nullptr;
            // The button is looked up by its label. The assertion after the loop stops the test
            // before a null pointer would be clicked.
            for (QPushButton* b : dlg.findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Done"))
                    doneButton = b;
            ASSERT_NE(doneButton, nullptr);
            doneButton->click();
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            // Done accepts the dialog without picking anything, so an accepted result can come
            // with the choice None.
            EXPECT_EQ(dlg.GetChoice(), CWelcomeDlg::None);
        } else {
            // QDialog calls reject() for the Esc key, so this takes the same way out without
            // sending a key.
            dlg.reject();
        }
        EXPECT_TRUE(dlg.GetDoNotShow());
    }
}

TEST(VerifyPage, ShowsWhatWasReadFromTheChosenFiles)
{
    testsupport::TempDir dir;
    // Set before the application object is created, so that the object starts out with the
    // temporary folder as its home.
    setenv("ZENT_HOME", dir.path().c_str(), 1);
    CVidarraApp app;
    app.m_doLatencyCorrection = false;
    // The loader has to be registered before LoadDataFiles can read the .zqx recording.
    RegisterZqxLoader();
    sample::Options options;
    // Three seconds at 30 frames per second give the 90 frames, and the "3.000" seconds, expected
    // below.
    options.seconds = 3.0;
    options.writeProject = false;
    std::string error;
    ASSERT_TRUE(sample::WriteSampleRecording(dir.path() + "s", options, &error)) << error;

    CVidarraDoc doc;
    doc.SetPathName(dir.path() + "s/new.vkj");
    doc.m_videoPath = dir.path() + "s/sample.avi";
    doc.m_neuralPath = dir.path() + "s/sample.zqx";
    // The page shows what the document has read, so the load must have succeeded before the page
    // is built.
    ASSERT_TRUE(doc.LoadDataFiles(false, false));
    CVerifyProjWizDlg dlg(doc);
    EXPECT_EQ(dlg.FieldText(1042).toStdString(), dir.path() + "s/new.vkj");
    EXPECT_EQ(dlg.FieldText(1437), "90");
    EXPECT_EQ(dlg.FieldText(1438), "Yes");
    EXPECT_EQ(dlg.FieldText(1442), "320 by 240");
    // Only the leading digits of the rate and the duration are compared, which leaves the number
    // of further decimals open.
    EXPECT_TRUE(dlg.FieldText(1439).startsWith("30.0"));
    EXPECT_TRUE(dlg.FieldText(1443).startsWith("3.000"));
    EXPECT_TRUE(dlg.FieldText(1443).endsWith(" secs"));
    EXPECT_EQ(dlg.FieldText(1430), "5");  // four spike channels and one continuous channel
    EXPECT_EQ(dlg.FieldText(1432), "3");
    EXPECT_TRUE(dlg.FieldText(1441).contains(", 2026, "));  // the file header's date, long form
    dlg.resize(dlg.sizeHint());
    QImage shot;
    EXPECT_FALSE(testsupport::SaveScreenshot(&dlg, "verify_project_files", &shot).isEmpty());
    EXPECT_EQ(dlg.windowTitle(), "Verify Project Files");
    EXPECT_EQ(testsupport::ButtonsShown(shot, &dlg),
              (std::vector<std::string> {"<< Back", "Cancel", "Continue >>"}));
    // Every field must have some text drawn in it. The field's text is printed on failure to tell
    // which one is empty.
    for (QLineEdit* field : dlg.findChildren<QLineEdit*>())
        EXPECT_GT(testsupport::TextPixels(shot, testsupport::RectIn(field, &dlg), field), 5)
            << field->text().toStdString();

    // No frame rate: no duration, never "inf secs".
    doc.m_videoInfo.framesPerSecond = 0.0f;
    // A second page is built from the changed document. Dividing 90 frames by a rate of 0 would
    // give infinity, so the duration must read "N/A" instead.
    CVerifyProjWizDlg noRate(doc);
    EXPECT_EQ(noRate.FieldText(1443), "N/A");

    // With the data closed and both paths cleared, the page must still open: counts fall back to
    // "0", the yes/no field to "No", and the rate and date to "N/A".
    doc.CloseData();
    doc.m_videoPath.clear();
    doc.m_neuralPath.clear();
    CVerifyProjWizDlg none(doc);
    EXPECT_EQ(none.FieldText(1439), "N/A");
    EXPECT_EQ(none.FieldText(1438), "No");
    EXPECT_EQ(none.FieldText(1437), "0");
    EXPECT_EQ(none.FieldText(1441), "N/A");
    EXPECT_EQ(none.FieldText(1430), "0");
}

TEST(VerifyPage, CountsTheEventTypesOfEveryKindOfDataFile)
{
    testsupport::TempDir dir;
    setenv("ZENT_HOME", dir.path().c_str(), 1);
    CVidarraApp app;
    // Registers the loaders for more than one format, as the cases below read a .nex and a .dvt
    // file.
    RegisterDataLoaders();
    nextest::File nex;
    nex.endTime = 80000;
    nextest::Var neuron;
    neuron.name = "sig001a";
    neuron.times = {100, 200};
    nextest::Var lever;
    lever.type = nex::Event;
    lever.name = "Lever";
    lever.times = {300};
    // Copied from the lever, so it has the same type and time and differs by name only; it still
    // counts as an event type of its own.
    nextest::Var frames = lever;
    frames.name = "Frame Marker";
    nextest::Var trial;
    trial.type = nex::Interval;
    trial.name = "Trial";
    trial.times = {400};
    trial.ends = {500};
    // Four variables but three event types: the two events and the interval count, the neuron does
    // not.
    nex.vars = {neuron, lever, frames, trial};
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.file("a.nex"), nex.Bytes()));
    // Frame, time and a position: a Frame marker and one coordinates marker.
    ASSERT_TRUE(
        testsupport::WriteFileBytes(dir.file("a.dvt"), "// tracker\n1, 0.033, 10, 20\n2, 0.066, 11, 21\n"));

    const struct {
        const char* file;
        const char* eventTypes;
    } cases[] = {{"a.nex", "3"}, {"a.dvt", "2"}};
    for (const auto& c : cases) {
        CVidarraDoc doc;
        doc.SetPathName(dir.file("new.vkj"));
        doc.m_neuralPath = dir.file(c.file);
        // As the new-project road inspects the files: no markers made.
        ASSERT_TRUE(doc.LoadDataFiles(false, false)) << c.file;
        // No markers exist at this point, so the number on the page must come from the data file
        // and not from the document's markers.
        EXPECT_EQ(doc.GetMarkerCount(), 0) << c.file;
        CVerifyProjWizDlg dlg(doc);
        EXPECT_EQ(dlg.FieldText(1432), c.eventTypes) << c.file;
    }
}

TEST(VerifyPage, LongDateTimeInTheCLocale)
{
    const char* old = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ before the time is converted.
    tzset();
    // 795184889 is 9203 whole days and 45689 seconds after the start of 1970. The days lead to
    // March 14, 1995, and the seconds are 12 hours, 41 minutes and 29 seconds. A failed EXPECT
    // does not leave the test, so the time zone is restored either way.
    EXPECT_EQ(LongDateTimeText(795184889), "Tuesday, March 14, 1995, 12:41:29");
    // A variable that was not set is removed again rather than left behind as an empty one.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace

namespace {

// Remembers whether a wait cursor was up when a box was shown.
class CursorCheckingSink : public platform::RecordingMessageSink {
public:
    // One entry for each box, in the order shown.
    std::vector<bool> waitCursorShown;
    int ShowMessage(const std::string& title, const std::string& text, platform::MsgIcon icon,
                    platform::MsgButtons buttons) override
    {
        // overrideCursor() is null when no override cursor is active. It is read before the box is
        // handed on, and the base class then records the box and supplies the answer.
        waitCursorShown.push_back(QApplication::overrideCursor() != nullptr);
        return RecordingMessageSink::ShowMessage(title, text, icon, buttons);
    }
};

TEST(ProjectRoadWindows, BoxesDuringALoadAreShownWithoutTheWaitCursor)
{
    CursorCheckingSink sink;
    platform::ScopedMessageSink scope(&sink);
    {
        // The inner block ends the life of the dialogs object, so the last checks see the state it
        // leaves behind.
        CProjectDialogsQt dialogs;
        dialogs.BeginWait();
        // Begun twice on purpose: the waits nest, and the box has to be free of the wait cursor
        // even when two are open.
        dialogs.BeginWait();
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        platform::AppMessage("Neural data file missing");
        // The cursor comes back after the box, since both waits are still running. Two EndWait
        // calls then balance the two BeginWait calls.
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        dialogs.EndWait();
        dialogs.EndWait();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Exactly one box was shown, without the wait cursor, and the test's own sink is the current
    // one again once the dialogs object is gone.
    EXPECT_EQ(sink.waitCursorShown, (std::vector<bool> {false}));
    EXPECT_EQ(platform::CurrentMessageSink(), &sink);
}

}  // namespace
