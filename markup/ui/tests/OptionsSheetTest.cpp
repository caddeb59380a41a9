// The Options sheet and its pages: each page's settings go back into the application and the
// key store only on OK, refused fields keep the sheet open, the sheet reopens on its last page,
// the Audio page edits the sound list directly.
#include "markup/ui/OptionsSheet.h"
#include "FakeSoundDevice.h"
#include "GridPaneFixture.h"
#include "framework/widgets/ColorPicker.h"
#include "markup/model/SoundList.h"
#include "markup/ui/SoundDialogs.h"
#include "platform/Registry.h"
#include "tools/testsupport/Screenshot.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

// Fixture for driving the real Options sheet without a user. SetUp installs a recording message
// sink and a scripted dialog provider and starts the application; Run then opens the sheet
// modally, lets the test edit its widgets and closes it. Tests compare OptionsValues snapshots of
// the application from before and after, and look at sink.shown, dialogs.calls and the hints that
// reached the frame.
class OptionsSheetTest : public GridPaneTest {
protected:
    // The base class comes first, as it provides app. The sink and the provider are in place
    // before InitInstance, so a box shown during the start is recorded instead of waiting for a
    // click. The remembered page outlives a single sheet, so it is reset to keep one test's last
    // page out of the next.
    void SetUp() override
    {
        GridPaneTest::SetUp();
        platform::SetMessageSink(&sink);
        platform::SetDialogProvider(&dialogs);
        ASSERT_TRUE(app->InitInstance({}));
        CSaveSelPropertySheet::ResetRememberedPage();
    }
    // Takes things down in the reverse order: ExitInstance while the application and the recorders
    // are still there, then the global pointers to the two members, then the base class.
    void TearDown() override
    {
        app->ExitInstance();
        platform::SetMessageSink(nullptr);
        platform::SetDialogProvider(nullptr);
        GridPaneTest::TearDown();
    }
    // Runs the sheet; the action runs once it shows, then OK or Cancel is pressed.
    bool Run(const std::function<void(COptionsSheet&)>& action, bool ok)
    {
        bool result = false;
        // The timer has to be queued before the blocking call below. It fires once an event loop
        // runs, which is the modal loop of the sheet, and by then the sheet is the active modal
        // widget. Capturing by reference is fine because RunOptionsSheet does not return until the
        // sheet has closed.
        QTimer::singleShot(0, [&]() {
            auto* sheet = qobject_cast<COptionsSheet*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            action(*sheet);
            if (ok)
                sheet->accept();
            // Reached with the sheet still open either because Cancel was asked for or because
            // accept() was refused. Without this the modal loop would go on and RunOptionsSheet
            // would not return.
            if (sheet->isVisible())
                sheet->reject();
        });
        result = RunOptionsSheet(*app, nullptr);
        return result;
    }
    std::string Stored(const char* section, const char* key)
    {
        return platform::Registry::GetString(platform::RegRoot::HKCU,
                                             std::string("Software\\Zentor Inc\\Vidarra Markup\\") + section,
                                             key)
            .value_or("");
    }

    // Both are read after the sheet has closed: tests queue folder and file answers in dialogs
    // beforehand and find the message boxes in sink.shown.
    platform::RecordingMessageSink sink;
    platform::ScriptedDialogProvider dialogs;
};

TEST_F(OptionsSheetTest, EveryPageRoundTripsItsSettingsThroughTheKeyStore)
{
    // Kept for the last line, which shows that the edits really differed from the starting values.
    const OptionsValues before = OptionsValues::FromApp(*app);
    // The action only changes widgets. The values reach the application when the sheet is
    // accepted, and Run must return true for that.
    ASSERT_TRUE(Run(
        [&](COptionsSheet& s) {
            s.m_gen->m_dirs[0]->setText("/p");
            s.m_gen->m_dirs[1]->setText("/v");
            s.m_gen->m_dirs[2]->setText("/n");
            s.m_gen->m_useLastDir->button(0)->setChecked(true);
            s.m_gen->m_saveBehavior->setCurrentIndex(3);
            s.m_gen->m_clickAddAdv->setText("4");
            s.m_gen->m_selectOccurrence->setChecked(false);
            s.m_import->m_readBuffer->setText("32");
            // 2048 is the largest buffer the sheet accepts, so this also covers the upper end of
            // the range as valid.
            s.m_import->m_chanBuf->setText("2048");
            s.m_import->m_skipContinuous->setChecked(true);
            s.m_import->m_defaultFreq->setText("30000");
            s.m_latency->m_doLatency->setChecked(false);
            s.m_latency->m_latencyTime->setText("0.5");
            s.m_latency->m_snapToFrame->setChecked(false);
            s.m_disp->m_animInterval->setText("20");
            s.m_disp->m_showWelcome->setChecked(false);
            s.m_disp->m_disableEmptySpike->setChecked(false);
            s.m_disp->m_disableCont->setChecked(false);
            s.m_sounds->SetShowUnits(true);
        },
        true));
    // A new snapshot of the application, not of the widgets, so each comparison proves that the
    // value left the sheet with the right type, such as "0.5" becoming 0.5.
    const OptionsValues after = OptionsValues::FromApp(*app);
    EXPECT_EQ(after.vkjDir, "/p");
    EXPECT_EQ(after.vidDir, "/v");
    EXPECT_EQ(after.neuralDir, "/n");
    EXPECT_EQ(after.useLastDir, 0);
    EXPECT_EQ(after.fileSaveBehavior, 3);
    EXPECT_EQ(after.clickAddAdv, 4);
    EXPECT_FALSE(after.selectOccurrenceForCurrentTime);
    EXPECT_EQ(after.readBufferMB, 32);
    EXPECT_EQ(after.chanBufMB, 2048.0);
    EXPECT_TRUE(after.skipContinuous);
    EXPECT_EQ(after.defaultFreq, 30000.0);
    EXPECT_FALSE(after.doLatencyCorrection);
    EXPECT_EQ(after.latencyCorrectionTime, 0.5);
    EXPECT_FALSE(after.doCoordsSnapToFrame);
    EXPECT_EQ(after.animTimerIntervalMsec, 20);
    EXPECT_FALSE(after.showWelcomeDlg);
    EXPECT_FALSE(after.disableEmptySpikeChs);
    EXPECT_FALSE(after.disableContChs);
    EXPECT_TRUE(after.showUnitsInAudioView);
    // The display hint, then the options hint.
    ASSERT_GE(frame.hints.size(), 2u);
    // Counted from the end, as other hints may have come before. The assertion above matters
    // because size() - 2 would wrap around with fewer than two hints.
    EXPECT_EQ(frame.hints[frame.hints.size() - 2], HINT_DISPLAY_OPTIONS_CHANGED);
    EXPECT_EQ(frame.hints.back(), HINT_OPTIONS_CHANGED);

    // The stored settings come back in a new application object (the run-time ones do not).
    app->SaveSettings();
    // A separate object that has seen none of the edits, so whatever it reports after LoadSettings
    // was read back from the store. SaveSettings has to run before it.
    CVidarraApp again;
    again.LoadSettings();
    const OptionsValues reread = OptionsValues::FromApp(again);
    EXPECT_EQ(reread.vkjDir, "/p");
    EXPECT_EQ(reread.fileSaveBehavior, 3);
    EXPECT_EQ(reread.clickAddAdv, 4);
    EXPECT_EQ(reread.chanBufMB, 2048.0);
    EXPECT_EQ(reread.defaultFreq, 30000.0);
    EXPECT_FALSE(reread.doLatencyCorrection);
    EXPECT_EQ(reread.latencyCorrectionTime, 0.5);
    EXPECT_EQ(reread.animTimerIntervalMsec, 20);
    EXPECT_FALSE(reread.showWelcomeDlg);
    EXPECT_TRUE(reread.showUnitsInAudioView);
    // Guards against a test that passes because nothing was changed.
    EXPECT_NE(before, after);
}

TEST_F(OptionsSheetTest, CancelChangesNothingAndBroadcastsNothing)
{
    // Three things are noted, as OptionsValues, the colours and the number of hints are compared
    // separately after the Cancel.
    const OptionsValues before = OptionsValues::FromApp(*app);
    const ColorSet colors = app->m_colors;
    const size_t hints = frame.hints.size();
    EXPECT_FALSE(Run(
        [&](COptionsSheet& s) {
            // Negating the current value makes this a real change whatever the setting was at the
            // start.
            s.m_disp->m_showWelcome->setChecked(!before.showWelcomeDlg);
            s.m_import->m_defaultFreq->setText("1234");
            s.m_sounds->SetShowUnits(!before.showUnitsInAudioView);
            s.Tabs()->setCurrentWidget(s.m_colors);
            s.m_colors->m_pickers[0]->SetColor(0x123456);
        },
        false));
    EXPECT_EQ(OptionsValues::FromApp(*app), before);
    EXPECT_EQ(app->m_colors, colors);
    // An equal count means that neither the display hint nor the options hint was sent.
    EXPECT_EQ(frame.hints.size(), hints);
}

TEST_F(OptionsSheetTest, RefusedFieldsKeepTheSheetOpenOnTheirPage)
{
    // The field is given as a function because the widgets exist only while a sheet is open, and
    // every case opens a new one.
    struct Case {
        const char* what;
        std::function<QLineEdit*(COptionsSheet&)> field;
        const char* text;
        const char* message;  // "" accepted
    };
    // The limits are tried from both sides: 0.064 passes and 0.063 does not, so the floor itself
    // is allowed, while 0 is refused for the frequency. An integer field refuses "1.5" as well as
    // an empty text, and "0,5" is refused because the comma is not taken as a decimal point.
    const Case cases[] = {
        {"buffer at its floor", [](COptionsSheet& s) { return s.m_import->m_chanBuf; }, "0.064", ""},
        {"buffer below its floor", [](COptionsSheet& s) { return s.m_import->m_chanBuf; }, "0.063",
         "Please enter a number between 0.064 and 2048."},
        {"buffer above its ceiling", [](COptionsSheet& s) { return s.m_import->m_chanBuf; }, "2048.5",
         "Please enter a number between 0.064 and 2048."},
        {"buffer not a number", [](COptionsSheet& s) { return s.m_import->m_chanBuf; }, "lots",
         "Please enter a number."},
        {"frequency of 0", [](COptionsSheet& s) { return s.m_import->m_defaultFreq; }, "0",
         "Please enter a number greater than 0."},
        {"negative frequency", [](COptionsSheet& s) { return s.m_import->m_defaultFreq; }, "-40000",
         "Please enter a number greater than 0."},
        {"frames to advance", [](COptionsSheet& s) { return s.m_gen->m_clickAddAdv; }, "1.5",
         "Please enter an integer."},
        {"update interval", [](COptionsSheet& s) { return s.m_disp->m_animInterval; }, "",
         "Please enter an integer."},
        {"latency shift", [](COptionsSheet& s) { return s.m_latency->m_latencyTime; }, "0,5",
         "Please enter a number."},
    };
    for (const Case& c : cases) {
        // The sink lives through the whole test, so it is emptied to count the boxes of this case
        // alone.
        sink.shown.clear();
        // Read again for each case, since the accepted one changes the application's buffer size
        // to 0.064.
        const OptionsValues before = OptionsValues::FromApp(*app);
        bool stillOpen = false;
        QWidget* focused = nullptr;
        QWidget* page = nullptr;
        QWidget* fieldPage = nullptr;
        // Run is told to cancel, and the action presses OK itself. That leaves a moment between
        // accept() and closing in which the state of a refused sheet can be looked at.
        Run(
            [&](COptionsSheet& s) {
                QLineEdit* field = c.field(s);
                field->setText(QString::fromUtf8(c.text));
                // Moves to the first page before OK, so that for a field on a later page the sheet
                // has to switch pages by itself.
                s.Tabs()->setCurrentIndex(0);
                s.accept();
                // A refused accept() leaves the sheet visible; an accepted one has hidden it by
                // now.
                stillOpen = s.isVisible();
                focused = QApplication::focusWidget();
                // Noted while the sheet exists. Afterwards only the two pointers are compared, and
                // neither is followed.
                page = s.Tabs()->currentWidget();
                fieldPage = field->parentWidget();
                if (stillOpen)
                    s.reject();
            },
            false);
        // The accepted case ends here: the sheet closed and no box was shown, so the checks for a
        // refusal do not apply.
        if (*c.message == '\0') {
            EXPECT_FALSE(stillOpen) << c.what;
            EXPECT_TRUE(sink.shown.empty()) << c.what;
            continue;
        }
        EXPECT_TRUE(stillOpen) << c.what;
        // One box per attempt. This has to be an assertion, because the next line reads the first
        // entry.
        ASSERT_EQ(sink.shown.size(), 1u) << c.what;
        EXPECT_EQ(sink.shown[0].text, c.message) << c.what;
        EXPECT_EQ(page, fieldPage) << c.what << ": the sheet shows the field's page";
        // A refusal must leave no part of the sheet's values in the application.
        EXPECT_EQ(OptionsValues::FromApp(*app), before) << c.what;
        (void)focused;
    }
}

TEST_F(OptionsSheetTest, ReopensOnThePageLastClosedWithOk)
{
    // No page has the index -1, so the value shows if the action did not run.
    int shown = -1;
    // Closes with OK on page 2, which is the index that should be remembered.
    Run([](COptionsSheet& s) { s.Tabs()->setCurrentIndex(2); }, true);
    Run(
        [&](COptionsSheet& s) {
            shown = s.Tabs()->currentIndex();
            // Leaves by Cancel from another page, so the third run can tell whether 5 replaced the
            // remembered 2.
            s.Tabs()->setCurrentIndex(5);
        },
        false);
    EXPECT_EQ(shown, 2);
    Run([&](COptionsSheet& s) { shown = s.Tabs()->currentIndex(); }, false);
    EXPECT_EQ(shown, 2) << "Cancel does not change the remembered page";
}

TEST_F(OptionsSheetTest, ColourResetsStayAfterCancelOtherColourChangesOnlyOnOk)
{
    // White is not the default background, so the reset has something to change. Unit[3] gets a
    // value of its own as a witness that the reset stops short of the unit colours.
    app->m_colors.Backgr = 0xFFFFFF;
    app->m_colors.Unit[3] = 0x010203;
    Run(
        [](COptionsSheet& s) {
            s.Tabs()->setCurrentWidget(s.m_colors);
            // The button is found by its object name, and click() runs the same handler as a
            // user's press.
            s.m_colors->findChild<QPushButton*>("resetDisplayColors")->click();
        },
        false);
    // The run above ended with Cancel and the defaults are there all the same: a reset goes
    // straight into the application's colours instead of waiting for OK.
    EXPECT_EQ(app->m_colors.Backgr, 0x000000u);
    EXPECT_EQ(app->m_colors.Text, 0x00FF00u);
    EXPECT_EQ(app->m_colors.Selection, 0xFF00FFu);
    EXPECT_EQ(app->m_colors.Grid, 0x686882u);
    EXPECT_EQ(app->m_colors.Invalid, 0x808080u);
    EXPECT_EQ(app->m_colors.Unit[3], 0x010203u) << "the unit colours were not reset";

    Run(
        [](COptionsSheet& s) {
            s.Tabs()->setCurrentWidget(s.m_printColors);
            // Pickers are addressed by position: 1 is the text colour and 5 is Unit[0], so the
            // unit colours begin after five others. Unlike the reset, these changes reach the
            // application through OK.
            s.m_printColors->m_pickers[1]->SetColor(0x0000FF);
            s.m_printColors->m_pickers[5]->SetColor(0x00FF00);  // unsorted
        },
        true);
    EXPECT_EQ(app->m_printColors.Text, 0x0000FFu);
    EXPECT_EQ(app->m_printColors.Unit[0], 0x00FF00u);
}

TEST_F(OptionsSheetTest, BrowseFillsOnlyItsOwnFolderField)
{
    // Answers are used up in order: the first browse gets the folder, the second is cancelled.
    dialogs.folderAnswers.push_back(std::string("/chosen/videos/"));
    dialogs.folderAnswers.push_back(std::nullopt);
    Run(
        [](COptionsSheet& s) {
            s.m_gen->m_dirs[0]->setText("/projects");
            s.m_gen->m_dirs[1]->setText("/videos");
            // The argument is the index into m_dirs. Only field 1 may change, and its old text is
            // where the folder dialog starts.
            s.m_gen->OnBrowse(1);
            s.m_gen->OnBrowse(2);  // cancelled
        },
        true);
    ASSERT_EQ(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[0].startFolder, "/videos");
    // The answer ended in a slash and the stored folder does not, so the trailing separator is
    // dropped on the way.
    EXPECT_EQ(app->m_vidDir, "/chosen/videos");
    // The typed project folder comes through untouched by the browse for the video folder.
    EXPECT_EQ(app->m_vkjDir, "/projects");
}

TEST_F(OptionsSheetTest, LatencyShiftIsEditableOnlyWhileCorrectionIsOn)
{
    Run(
        [](COptionsSheet& s) {
            // setChecked does not emit clicked, so the state is brought up to date by an explicit
            // UpdateControls call. This also gives the test a known start whatever the stored
            // setting is.
            s.m_latency->m_doLatency->setChecked(true);
            s.m_latency->UpdateControls();
            EXPECT_TRUE(s.m_latency->m_latencyTime->isEnabled());
            // click() toggles the box from on to off and emits clicked as a user's press would, so
            // the field has to follow without another UpdateControls call.
            s.m_latency->m_doLatency->click();
            EXPECT_FALSE(s.m_latency->m_latencyTime->isEnabled());
        },
        false);
}

TEST_F(OptionsSheetTest, ScreenshotsOfEveryPage)
{
    Run(
        [](COptionsSheet& s) {
            // Goes by the number of tabs, so a page added later is pictured as well.
            for (int i = 0; i < s.Tabs()->count(); ++i) {
                s.Tabs()->setCurrentIndex(i);
                // Lets the layout and paint events of the page change run before the picture is
                // taken.
                QApplication::processEvents();
                // The picture is named after the tab, with spaces turned into underscores to keep
                // them out of the file name.
                const QString name = s.Tabs()->tabText(i).replace(' ', '_');
                testsupport::SaveScreenshot(&s, "options_" + name);
            }
        },
        false);
}

// The Audio page and the Sound Selection dialog.
class SoundsPageTest : public OptionsSheetTest {
protected:
    void SetUp() override
    {
        OptionsSheetTest::SetUp();
        list = app->GetSoundList();
        ASSERT_NE(list, nullptr);
        page = std::make_unique<CSoundsPage>(*list);
        page->runDialog = [this](CSoundSelectDlg& dlg) {
            shownLabel = dlg.GetLabel();
            if (typedLabel)
                dlg.SetLabel(*typedLabel);
            return answer;
        };
    }
    // The page works on a list that belongs to the application, so it goes before the base class
    // ends the application.
    void TearDown() override
    {
        page.reset();
        OptionsSheetTest::TearDown();
    }
    // Makes the row current, the way a click would; the page's buttons act on the selected sound.
    void Select(int row) { page->List()->setCurrentItem(page->List()->topLevelItem(row)); }

    // Not owned here: it comes from GetSoundList and stays with the application.
    CSoundList* list = nullptr;
    std::unique_ptr<CSoundsPage> page;
    int answer = platform::IDOK;
    // Without a value the dialog's label is left as it was, which is how the proposed name gets
    // tested.
    std::optional<std::string> typedLabel;
    // Taken before typedLabel is put in, so it holds what the page proposed and not what the test
    // typed.
    std::string shownLabel;
};

TEST_F(SoundsPageTest, AddEditRemoveAndResetChangeTheSoundList)
{
    // The counts below follow from these four defaults: two sounds added make 6, one removed makes
    // 5, and the reset returns to 4.
    ASSERT_EQ(page->List()->topLevelItemCount(), 4);
    // Add, with the file dialog cancelled: no dialog, no change.
    dialogs.fileAnswers.push_back(std::nullopt);
    page->OnAdd();
    EXPECT_EQ(list->GetCount(), 4);
    // Still empty, so the label dialog was not reached after the cancelled file dialog.
    EXPECT_EQ(shownLabel, "");
    // Add with a file: "NewSound" or the typed label, as the new last entry.
    dialogs.fileAnswers.push_back(std::string("/x/one.wav"));
    page->OnAdd();
    EXPECT_EQ(shownLabel, "NewSound");
    EXPECT_EQ(dialogs.calls.back().startFolder, GetSoundsDirectory());
    // Wave files named in either case are offered.
    const auto filters = platform::ParseDialogFilter(dialogs.calls.back().filter);
    // Guards the access to the first filter below.
    ASSERT_FALSE(filters.empty());
    EXPECT_EQ(filters[0].second, (std::vector<std::string> {"*.wav", "*.WAV"}));
    dialogs.fileAnswers.push_back(std::string("/x/two.wav"));
    // Stays in force for later dialogs until it is replaced, so the edit below sets its own label.
    typedLabel = "Two";
    page->OnAdd();
    ASSERT_EQ(list->GetCount(), 6);
    // New sounds go to the end in the order they were added: index 4 kept the proposed name, index
    // 5 has the typed one.
    EXPECT_EQ(list->GetName(4), "NewSound");
    EXPECT_EQ(list->GetFileName(5), "/x/two.wav");
    EXPECT_EQ(list->GetName(5), "Two");
    EXPECT_EQ(page->List()->topLevelItemCount(), 6);

    // Edit and Remove need a selection.
    page->List()->clearSelection();
    page->OnEdit();
    page->OnRemove();
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[0].text, "Select a Sound first.");
    Select(1);
    typedLabel = "Bell";
    page->OnEdit();
    // The dialog opens with the sound's present name, and the new one replaces it in place at
    // index 1.
    EXPECT_EQ(shownLabel, "Ding");
    EXPECT_EQ(list->GetName(1), "Bell");
    // Removing the first sound moves the rest up by one, so "Bell" goes from index 1 to 0.
    Select(0);
    page->OnRemove();
    EXPECT_EQ(list->GetName(0), "Bell");
    EXPECT_EQ(list->GetCount(), 5);

    // Brings back the default list as a whole: the two added sounds and the renamed one are gone,
    // and the removed first one has returned.
    page->OnResetDefaults();
    ASSERT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GetName(0), "Click");
    EXPECT_EQ(list->GetName(3), "D'oh!");
}

TEST_F(SoundsPageTest, PlaySoundLoadsTheSelectedFileOrSaysWhy)
{
    // Takes the place of the sound hardware and keeps what would have been played.
    FakeSoundDevice device;
    // The wave is filled with 0x5A, a value that can be recognised in the stream further down. Row
    // 1 gets a path at which no file exists.
    list->SetFileName(0, WriteTestWave(dir.path() + "t.wav", 0x5A, 100));
    list->SetFileName(1, dir.path() + "missing.wav");
    // The names were changed in the list behind the page's back, so its rows have to be filled
    // again before one is selected.
    page->FillList();
    Select(0);
    page->OnPlaySound();
    // The sound may start after OnPlaySound has returned, so the test waits for one stream before
    // looking at its first byte.
    EXPECT_TRUE(device.WaitForStreams(1));
    EXPECT_EQ(device.FirstBytes(), std::vector<uint8_t> {0x5A});
    Select(1);
    page->OnPlaySound();
    ASSERT_EQ(sink.shown.size(), 1u);
    // The page reports a missing file as a failed load, with the system's reason. The dialog below
    // has a message of its own for that case.
    EXPECT_EQ(sink.shown[0].text,
              "The sound failed to load.\nPlease check the filenames.\n" + dir.path() +
                  "missing.wav: No such file or directory");

    // The dialog names the missing-file case before the load failure, and the file and what is
    // wrong with it after.
    CSoundSelectDlg dlg;
    const std::string fifo = dir.path() + "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The cases run from no file name through a missing file to files that exist but cannot be
    // used. The 10 bytes of "not a wave" fall short of the 44-byte header, while the 100 bytes of
    // noise are long enough and fail on their content instead.
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {"", "Select a sound file first."},
        {dir.path() + "missing.wav",
         "The sound file does not exist. Please select a valid sound file first."},
        {dir.path() + "t.wav.txt",
         "The sound failed to load.\nPlease check the filename.\n" + dir.path() +
             "t.wav.txt: It is shorter than a wave file's 44-byte header."},
        {dir.path() + "noise.wav",
         "The sound failed to load.\nPlease check the filename.\n" + dir.path() +
             "noise.wav: It is not a PCM wave file, or its sound is larger than 64 MB."},
        {dir.path(),
         "The sound failed to load.\nPlease check the filename.\n" + dir.path() +
             ": It is a folder, not a file."},
        {"/dev/zero",
         "The sound failed to load.\nPlease check the filename.\n/dev/zero: It is not a regular file."},
        // A FIFO picked by mistake is refused at once, never waited on.
        {fifo,
         "The sound failed to load.\nPlease check the filename.\n" + fifo + ": It is not a regular file."},
    };
    // The table holds only paths, so the files can be written after it. Each temporary stream is
    // closed at the end of its statement, which puts the content on disk before the loop reads it.
    std::ofstream(dir.path() + "noise.wav") << std::string(100, 'n');
    std::ofstream(dir.path() + "t.wav.txt") << "not a wave";
    for (const auto& c : cases) {
        // The same dialog and sink serve all cases, so the boxes are cleared to leave exactly one
        // per attempt.
        sink.shown.clear();
        dlg.SetFile(c.file);
        dlg.OnPlaySound();
        ASSERT_EQ(sink.shown.size(), 1u) << c.file;
        EXPECT_EQ(sink.shown[0].text, c.message);
    }
}

}  // namespace
