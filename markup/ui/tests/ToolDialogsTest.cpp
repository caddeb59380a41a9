// The generation and tool dialogs through their widgets, opened by the document's commands
// through the installed providers: what is typed reaches the occurrences, Cancel changes
// nothing and undo takes the change back.

#include "GridPaneFixture.h"
#include "markup/model/OccurrenceDialogs.h"
#include "markup/ui/GenerationDialogs.h"
#include "markup/ui/MarkerDialogs.h"
#include "markup/ui/OccurrenceToolDialogs.h"
#include "markup/ui/tests/WhenOpen.h"
#include "tools/testsupport/Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <fstream>
#include <functional>

namespace {

using V = std::vector<int64_t>;

// A screenshot for a person to look at, and at least the dialog's buttons drawn in it.
void Shot(QWidget* dlg, const char* name)
{
    // SaveScreenshot hands back the path it wrote, so an empty result means that nothing was
    // saved. It also fills shot, and the button check then works on those pixels rather than on
    // the widget's state. Both checks are EXPECTs, so after a failure the callback goes on and
    // still closes its dialog.
    QImage shot;
    EXPECT_FALSE(testsupport::SaveScreenshot(dlg, name, &shot).isEmpty());
    EXPECT_FALSE(testsupport::ButtonsShown(shot, dlg).empty()) << name;
}

// Each test arms WhenOpen before it issues the command, because the command does not return until
// its dialog is closed. The callback plays the user: it reads the initial state, types, and has to
// end with accept or reject. Times in the document are integers and the dialogs show seconds, at
// 40000 units per second in these tests, so 40000 reads as 1.000000.
class ToolDialogsTest : public GridPaneTest {
protected:
    void SetUp() override
    {
        GridPaneTest::SetUp();
        SetOccurrenceDialogs(&occurrenceDialogs);
        SetDocumentServices(&services);
    }
    void TearDown() override
    {
        // Both providers are members of this fixture, and the setters hold plain pointers to them.
        // They are taken out again here because the fixture object is destroyed after each test,
        // which would leave the pointers dangling.
        SetOccurrenceDialogs(nullptr);
        SetDocumentServices(nullptr);
        GridPaneTest::TearDown();
    }
    // Writes the times straight into the marker's vectors. An interval marker gets its starts as
    // ends too, so that both vectors have the same length. Its intervals then have zero length
    // until a test assigns m_endTimes itself.
    CMarker* WithTimes(const std::string& name, int type, const V& times)
    {
        CMarker* m = Add(name, type);
        m->m_startTimes = times;
        if (IsIntervalMarkerType(type))
            m->m_endTimes = times;
        return m;
    }
    // The newest message, or an empty string when none was shown, so that a comparison fails with
    // a readable text instead of reading past the end of an empty list.
    std::string Message() { return sink.shown.empty() ? std::string() : sink.shown.back().text; }

    CMarkupOccurrenceDialogsQt occurrenceDialogs;
    CMarkupMarkerServicesQt services;
};

TEST_F(ToolDialogsTest, PeriodicGenerationThroughTheDialog)
{
    doc->SetDataEnd(40000);
    // Cancelled: no marker.
    WhenOpen<CAutoGenMarkerOccsDlg>([](CAutoGenMarkerOccsDlg& dlg) { dlg.reject(); });
    EXPECT_EQ(doc->GenerateMarker(MT_TIME, "Ticks"), nullptr);
    EXPECT_EQ(doc->GetMarkerCount(), 0);

    // With no marker in the document there is nothing to copy, so the dialog starts in periodic
    // mode with the marker list disabled. The callback then makes two mistakes in turn, a rate of
    // 0 and a count of -1. Each accept has to leave the dialog open and add one message, which are
    // compared in that order below.
    WhenOpen<CAutoGenMarkerOccsDlg>([](CAutoGenMarkerOccsDlg& dlg) {
        EXPECT_TRUE(dlg.m_periodic->isChecked()) << "no marker to copy from";
        EXPECT_EQ(dlg.m_rate->text(), "30");
        EXPECT_EQ(dlg.m_count->text(), "30");
        EXPECT_FALSE(dlg.m_markers->isEnabled());
        Shot(&dlg, "dialog_generate_marker_occurrences");
        dlg.m_rate->setText("0");
        dlg.accept();
        EXPECT_TRUE(dlg.isVisible()) << "a rate out of range keeps it open";
        dlg.m_rate->setText("4");
        dlg.m_count->setText("-1");
        dlg.accept();
        EXPECT_TRUE(dlg.isVisible());
        dlg.m_first->setText("0.5");
        dlg.m_count->setText("6");
        dlg.accept();
    });
    CMarker* ticks = doc->GenerateMarker(MT_TIME, "Ticks");
    ASSERT_NE(ticks, nullptr);
    // First time 0.5 s is 20000, and a rate of 4 per second puts 40000 / 4 = 10000 between
    // occurrences. Six of them run from 20000 to 70000, past the old data end of 40000, so the end
    // moves to one beyond the last occurrence, 70001.
    EXPECT_EQ(ticks->m_startTimes, (V {20000, 30000, 40000, 50000, 60000, 70000}));
    EXPECT_EQ(doc->GetDataEnd(), 70001);
    EXPECT_EQ(sink.shown.at(0).text, "Please enter a number between 1e-07 and 99999999999.");
    EXPECT_EQ(sink.shown.at(1).text, "Please enter a positive integer.");

    // Copies of another marker's times.
    doc->SelectMarker(0);
    // Now that Ticks exists, the dialog starts in copy mode instead, with Ticks chosen and the
    // rate box disabled. Accepting it unchanged is enough.
    WhenOpen<CAutoGenMarkerOccsDlg>([](CAutoGenMarkerOccsDlg& dlg) {
        EXPECT_TRUE(dlg.m_fromMarker->isChecked());
        EXPECT_EQ(dlg.m_markers->currentText(), "Ticks");
        EXPECT_FALSE(dlg.m_rate->isEnabled());
        dlg.accept();
    });
    CMarker* copy = doc->GenerateMarker(MT_TIME, "Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_startTimes, ticks->m_startTimes);
}

TEST_F(ToolDialogsTest, IntervalsFromTwoMarkersAndFromAFile)
{
    WithTimes("Start", MT_TIME, {100, 200, 500});
    WithTimes("Stop", MT_TIME, {300, 500});
    WhenOpen<CAutoGenIntervalsDlg>([](CAutoGenIntervalsDlg& dlg) {
        EXPECT_EQ(dlg.m_marker1->currentText(), "Start");
        EXPECT_EQ(dlg.m_marker2->currentText(), "Stop");
        EXPECT_FALSE(dlg.m_startOffset->isEnabled());
        EXPECT_FALSE(dlg.m_file->isEnabled());
        Shot(&dlg, "dialog_generate_intervals");
        dlg.accept();
    });
    CMarker* between = doc->GenerateMarker(MT_INTERVAL, "Between");
    ASSERT_NE(between, nullptr);
    // Each start is paired with the first stop after it: 100 and 200 both get 300. The start at
    // 500 has a stop at the same time but none later, so it yields no interval.
    EXPECT_EQ(between->m_startTimes, (V {100, 200}));
    EXPECT_EQ(between->m_endTimes, (V {300, 300}));
    // Undo takes back the generated intervals but not the marker itself, which is why the lookup
    // by name still finds it, now empty. Cancelling the dialog, tested next, removes the marker as
    // well.
    doc->Undo();
    EXPECT_EQ(doc->FindMarkerByName("Between")->GetOccurrenceCount(), 0);

    // Cancelled: the new marker goes again.
    WhenOpen<CAutoGenIntervalsDlg>([](CAutoGenIntervalsDlg& dlg) { dlg.reject(); });
    EXPECT_EQ(doc->GenerateMarker(MT_INTERVAL, "Gone"), nullptr);
    EXPECT_EQ(doc->FindMarkerByName("Gone"), nullptr);

    const std::string bad = dir.path() + "bad.txt";
    const std::string good = dir.path() + "good.txt";
    std::ofstream(bad) << "1 2\n\n";
    std::ofstream(good) << "1.5, 2.5\n10 12\n";
    doc->SetDataEnd(100);
    // One callback goes through three attempts: no file name, a file that does not parse, and a
    // good file. The first two must leave the dialog open with a message. The captures are by
    // reference, which works because the callback runs inside GenerateMarker, while the test's
    // locals still exist.
    WhenOpen<CAutoGenIntervalsDlg>([&](CAutoGenIntervalsDlg& dlg) {
        dlg.m_span->setCurrentIndex(ISM_FROM_FILE);
        EXPECT_TRUE(dlg.m_file->isEnabled());
        // "..." offers text files first, so the recording's video is not one click away.
        platform::ScriptedDialogProvider files;
        // The scope is declared after the provider it points to, so it is destroyed first and the
        // scripted provider is no longer installed when it goes away.
        platform::ScopedDialogProvider filesScope(&files);
        files.fileAnswers.push_back(good);
        dlg.OnBrowse();
        EXPECT_EQ(dlg.m_file->text().toStdString(), good);
        ASSERT_EQ(files.calls.size(), 1u);
        EXPECT_EQ(files.calls[0].filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
        dlg.m_file->clear();
        EXPECT_FALSE(dlg.m_marker1->isEnabled());
        dlg.accept();
        EXPECT_EQ(Message(), "Please specify a file name for the intervals file or Cancel.");
        dlg.m_file->setText(QString::fromStdString(bad));
        dlg.accept();
        EXPECT_EQ(Message(), "Error parsing interval file at line 2, position 1 : ");
        EXPECT_TRUE(dlg.isVisible());
        dlg.m_file->setText(QString::fromStdString(good));
        dlg.accept();
    });
    CMarker* ranges = doc->GenerateMarker(MT_INTERVAL, "Ranges");
    ASSERT_NE(ranges, nullptr);
    // The file holds seconds: 1.5 becomes 60000, 2.5 becomes 100000, and 10 to 12 becomes 400000
    // to 480000. The data end, set to 100 beforehand, grows to 480001.
    EXPECT_EQ(ranges->m_startTimes, (V {60000, 400000}));
    EXPECT_EQ(ranges->m_endTimes, (V {100000, 480000}));
    EXPECT_EQ(doc->GetDataEnd(), 480001);
}

TEST_F(ToolDialogsTest, ShiftAndSnapThroughTheirCommands)
{
    CMarker* licks = WithTimes("Licks", MT_TIME, {40000, 80000});
    WithTimes("Frame Marker", MT_TIME, {0, 30000, 41000, 90000});
    CMarker* trials = WithTimes("Trials", MT_INTERVAL, {100, 200});
    doc->SelectMarker(0);

    // The dialog describes the selected marker: its first time is 40000, or 1 second, and its
    // range is 80000 - 40000, again 1 second. An amount is typed before reject, so that a
    // cancelled dialog which still applied its values would show.
    WhenOpen<CShiftDlg>([](CShiftDlg& dlg) {
        EXPECT_EQ(dlg.m_marker->currentText(), "Licks");
        EXPECT_EQ(dlg.m_firstTime->text(), "1.000000");
        EXPECT_EQ(dlg.m_range->text(), "1.000000");
        EXPECT_FALSE(dlg.m_target->isEnabled());
        dlg.m_amount->setText("-0.5");
        Shot(&dlg, "dialog_shift");
        dlg.reject();
    });
    doc->OnShiftOccurrences();
    EXPECT_EQ(licks->m_startTimes, (V {40000, 80000})) << "cancelled";

    WhenOpen<CShiftDlg>([](CShiftDlg& dlg) {
        dlg.m_modes[SHIFT_FIRST_TO_TIME]->click();
        EXPECT_TRUE(dlg.m_target->isEnabled());
        EXPECT_FALSE(dlg.m_amount->isEnabled());
        dlg.m_target->setText("2");
        dlg.accept();
    });
    doc->OnShiftOccurrences();
    // Moving the first occurrence to 2 s shifts it from 40000 to 80000, and the second one moves
    // by the same 40000, so their distance is kept.
    EXPECT_EQ(licks->m_startTimes, (V {80000, 120000}));
    doc->Undo();
    // The marker is looked up again after Undo, so the rest of the test does not rely on the old
    // pointer still being the document's marker.
    licks = doc->FindMarkerByName("Licks");
    EXPECT_EQ(licks->m_startTimes, (V {40000, 80000}));

    doc->SelectMarker(doc->GetMarkerIndex(licks));
    WhenOpen<CSnapToDlg>([](CSnapToDlg& dlg) {
        EXPECT_EQ(dlg.m_marker->currentText(), "Licks");
        EXPECT_EQ(dlg.m_target->currentText(), "Frame Marker");
        EXPECT_FALSE(dlg.m_independent->isEnabled()) << "a Time marker";
        // Switching to the interval marker and back shows that m_independent follows the type of
        // the chosen marker, not the state in which the dialog opened.
        dlg.m_marker->setCurrentIndex(dlg.m_marker->findText("Trials"));
        EXPECT_TRUE(dlg.m_independent->isEnabled());
        dlg.m_marker->setCurrentIndex(dlg.m_marker->findText("Licks"));
        dlg.m_directions[2]->click();
        Shot(&dlg, "dialog_snap_to");
        dlg.accept();
    });
    doc->OnSnapToOccurrences();
    // 40000 goes to the frame at 41000 and 80000 to the one at 90000. In both cases the next later
    // frame is also the nearest one, so these times do not tell those two rules apart.
    EXPECT_EQ(licks->m_startTimes, (V {41000, 90000}));
    EXPECT_EQ(Message(), "Moved 2 out of 2 Marker Occurrences.");
    (void)trials;
}

TEST_F(ToolDialogsTest, InterpolateMissingShowsStatisticsAndFillsGaps)
{
    CMarker* licks = WithTimes("licks", MT_TIME, {0, 40000, 80000, 120000, 200000});
    WithTimes("Alpha", MT_TIME, {0, 10});
    WithTimes("Trials", MT_INTERVAL, {0, 10});
    doc->SelectMarker(0);
    WhenOpen<CInterpMissingDlg>([](CInterpMissingDlg& dlg) {
        // Two of the three markers are listed, and Alpha comes first although licks was added
        // before it. The selected marker must therefore be found by name, not by its index in the
        // document.
        ASSERT_EQ(dlg.m_marker->count(), 2) << "interval markers are not listed";
        EXPECT_EQ(dlg.m_marker->itemText(0), "Alpha");
        EXPECT_EQ(dlg.m_marker->currentText(), "licks");
        EXPECT_EQ(dlg.m_statsList->item(0)->text(), "5 pairs");
        EXPECT_EQ(dlg.m_statsList->item(6)->text(), "non-gap avg = 1.000000");
        EXPECT_EQ(dlg.m_gapList->item(1)->text(), "1 : 1");
        EXPECT_FALSE(dlg.m_frameTimes->isEnabled()) << "no Frame marker";
        EXPECT_FALSE(dlg.m_linear->isEnabled()) << "a Time marker has no values";
        Shot(&dlg, "dialog_interpolate_missing");
        // Alpha has two occurrences: no periodicity.
        dlg.m_marker->setCurrentIndex(0);
        EXPECT_EQ(dlg.m_statsList->item(0)->text(), "Only 2 occurrences.");
        EXPECT_FALSE(dlg.m_periodic->isEnabled());
        dlg.m_marker->setCurrentIndex(1);
        // Typing a tolerance recalculates the statistics at once, without accept. A negative one
        // must leave no gaps; 0.1 then brings back the gap that accept fills.
        dlg.m_tolerance->setText("-1");
        EXPECT_TRUE(dlg.m_stats.gaps.empty());
        dlg.m_tolerance->setText("0.1");
        dlg.accept();
    });
    doc->OnInterpolateMissing();
    // The distances are 1, 1, 1 and 2 seconds. The last one is the gap, and with a period of 1 s a
    // single occurrence fits into it, at 120000 + 40000 = 160000.
    EXPECT_EQ(licks->m_startTimes, (V {0, 40000, 80000, 120000, 160000, 200000}));
    doc->Undo();
    EXPECT_EQ(doc->FindMarkerByName("licks")->GetOccurrenceCount(), 5);

    // A perfectly periodic marker with tolerance 0: no gaps, nothing added, no hang.
    CMarker* periodic = WithTimes("Periodic", MT_TIME, {0, 100, 200, 300});
    doc->SelectMarker(doc->GetMarkerIndex(periodic));
    WhenOpen<CInterpMissingDlg>([](CInterpMissingDlg& dlg) {
        dlg.m_tolerance->setText("0");
        EXPECT_EQ(dlg.m_statsList->item(2)->text(), "stddev = 0.000000");
        dlg.accept();
    });
    doc->OnInterpolateMissing();
    EXPECT_EQ(periodic->m_startTimes, (V {0, 100, 200, 300}));
    EXPECT_EQ(Message(), "Cannot interpolate with a period of zero. Please check the tolerance.");
}

TEST_F(ToolDialogsTest, IntervalOperationsTextsAndChoice)
{
    WithTimes("Trials", MT_INTERVAL, {0});
    CMarker* licks = WithTimes("Licks", MT_TIME, {0, 10, 20});
    doc->FindMarkerByName("Trials")->m_endTimes = {15};
    doc->CountIntervalMarkers();
    WhenOpen<CIntervalOpsDlg>([](CIntervalOpsDlg& dlg) {
        EXPECT_TRUE(dlg.m_invalidate->isChecked());
        EXPECT_FALSE(dlg.m_targets->isEnabled());
        EXPECT_EQ(dlg.m_invalidate->text(), "Invalidate Waveforms that occur within the Intervals");
        // Negating changes the button texts from within to outside of the intervals, so the
        // removal chosen next works on what lies outside. With the interval 0 to 15, the
        // occurrences at 0 and 10 stay and the one at 20 goes.
        dlg.m_negate->click();
        EXPECT_EQ(dlg.m_remove->text(), "Remove Occurences outside of the Intervals, for Marker :");
        dlg.m_remove->click();
        EXPECT_TRUE(dlg.m_targets->isEnabled());
        Shot(&dlg, "dialog_interval_operations");
        dlg.accept();
    });
    doc->OnIntervalOperations();
    EXPECT_EQ(licks->m_startTimes, (V {0, 10}));
    doc->Undo();
    EXPECT_EQ(doc->FindMarkerByName("Licks")->GetOccurrenceCount(), 3);
}

TEST_F(ToolDialogsTest, LoopingIntervalDialog)
{
    doc->SetDataEnd(400000);
    CMarker* trials = WithTimes("Trials", MT_INTERVAL, {40000, 200000});
    trials->m_endTimes = {80000, 240000};
    WhenOpen<CLoopIntervalDlg>([](CLoopIntervalDlg& dlg) {
        EXPECT_TRUE(dlg.m_modes[LOOP_ENTIRE_FILE]->isChecked());
        EXPECT_EQ(dlg.m_end->text(), "10.000000");
        EXPECT_FALSE(dlg.m_marker->isEnabled());
        dlg.m_modes[LOOP_INTERVAL_MARKER]->click();
        EXPECT_TRUE(dlg.m_marker->isEnabled());
        EXPECT_FALSE(dlg.m_occurrences->isEnabled());
        EXPECT_EQ(dlg.m_marker->currentIndex(), -1) << "no loop marker yet";
        dlg.m_marker->setCurrentIndex(0);
        ASSERT_EQ(dlg.m_occurrences->count(), 2);
        EXPECT_EQ(dlg.m_occurrences->itemText(1), "5.000000 - 6.000000");
        dlg.m_choices[LOOP_SELECTED]->click();
        dlg.m_occurrences->setCurrentIndex(1);
        Shot(&dlg, "dialog_looping_interval");
        dlg.accept();
    });
    // Goes through the installed provider rather than building the dialog directly. The second
    // occurrence, 200000 to 240000, gives a loop from 5.0 to 6.0 seconds.
    OccurrenceDialogs().LoopingIntervalDialog(*doc);
    EXPECT_EQ(doc->GetLoopMarker(), 0);
    EXPECT_EQ(doc->GetLoopStart(), 5.0);
    EXPECT_EQ(doc->GetLoopEnd(), 6.0);

    // The reopened dialog must start from the loop stored by the first one. Going back to the
    // entire file sets the loop marker to -1 and the range to 0 to 10 seconds, the data end of
    // 400000.
    WhenOpen<CLoopIntervalDlg>([](CLoopIntervalDlg& dlg) {
        EXPECT_TRUE(dlg.m_modes[LOOP_INTERVAL_MARKER]->isChecked());
        dlg.m_modes[LOOP_ENTIRE_FILE]->click();
        dlg.accept();
    });
    OccurrenceDialogs().LoopingIntervalDialog(*doc);
    EXPECT_EQ(doc->GetLoopMarker(), -1);
    EXPECT_EQ(doc->GetLoopStart(), 0.0);
    EXPECT_EQ(doc->GetLoopEnd(), 10.0);
}

}  // namespace
