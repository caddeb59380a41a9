// The export dialogs through their widgets: the ZQX grid and its refusals, the strobed-source
// boxes, the marker export's file types and its questions, and the NEX dialog's choices.

#include "markup/ui/ExportDlgs.h"
#include "GridPaneFixture.h"
#include "tools/testsupport/Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// Drives the export dialogs without running them modally. The tests fill the fixture's document
// with markers where needed, construct a dialog, let OnInitDialog load its widgets, change those
// widgets and call accept(). They then read the result code, the dialog's fields, the markers or
// the written file. The inherited sink stands in for message boxes: it records what was shown and
// hands out scripted answers. It is shared by a whole test, so it is cleared before a later
// accept() whose messages are compared.
class ExportDlgsTest : public GridPaneTest {
protected:
    // Texts come in the order shown since the last clear. Comparing the whole vector also proves
    // that no further message appeared.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& s : sink.shown)
            out.push_back(s.text);
        return out;
    }
    // The marker is already in the document when its fields are filled, and they are written
    // directly, so none of this goes through an undoable edit.
    CMarker* AddWithIds(const std::string& name, int type, int start, int end = -1,
                        std::vector<int64_t> times = {})
    {
        CMarker* m = Add(name, type);
        m->m_startEventId = start;
        m->m_endEventId = end;
        m->m_startTimes = times;
        // The value arrays run parallel to the start times, so they need the same length: with
        // times {1}, a scalar gets one value and a coordinates marker one in each array.
        if (type == MT_SCALAR || type == MT_COORDINATES)
            m->m_values1.assign(times.size(), 1);
        if (type == MT_COORDINATES)
            m->m_values2.assign(times.size(), 1);
        // Each interval needs an end for its start. Reusing the start times gives intervals of
        // zero length.
        if (IsIntervalMarkerType(type))
            m->m_endTimes = times;
        return m;
    }
    // Types the text into the row's Event ID cell and leaves it with Return; the editor of a
    // refused text, when the cell stays in editing.
    static QLineEdit* SetId(CExportToZqxDlg& dlg, int row, const QString& text)
    {
        // Accepting a dialog hides it, so a call after a successful accept() has to show it again
        // before a cell can be edited.
        if (!dlg.isVisible()) {
            dlg.show();
            QApplication::processEvents();
        }
        // Column 2 holds the Event ID; column 0 is the write tick box and column 1 the marker's
        // name.
        const QModelIndex cell = dlg.m_grid->model()->index(row, 2);
        // A refused cell is still open in its editor.
        if (!dlg.m_grid->indexWidget(cell)) {
            dlg.m_grid->setCurrentIndex(cell);
            dlg.m_grid->edit(cell);
        }
        auto* editor = qobject_cast<QLineEdit*>(dlg.m_grid->indexWidget(cell));
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // here and the null return follows by hand.
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return nullptr;
        editor->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        // The commit and a refused cell's reopening each come through the event loop.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // Looked up afresh, because the view deletes an editor it closes and the pointer from
        // above may be stale. Null means that the text was taken.
        return qobject_cast<QLineEdit*>(dlg.m_grid->indexWidget(cell));
    }
    static void SetWrite(CExportToZqxDlg& dlg, int row, bool on)
    {
        dlg.m_grid->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
};

// An interval marker takes two rows, one for each end, while the scalar marker and the one with id
// 257 take none: 1 + 2 + 0 + 0 gives the three rows.
TEST_F(ExportDlgsTest, ZqxGridRowsAndClearedFlags)
{
    CMarker* lever = AddWithIds("Lever", MT_TIME, 12);
    CMarker* trial = AddWithIds("Trial", MT_INTERVAL, 20, -1);
    CMarker* speed = AddWithIds("Speed", MT_SCALAR, 30);
    CMarker* strobed = AddWithIds("Strobed", MT_TIME, 257);
    CExportToZqxDlg dlg(doc);
    dlg.OnInitDialog();
    ASSERT_EQ(dlg.m_grid->rowCount(), 3);
    EXPECT_EQ(dlg.m_grid->item(0, 1)->text(), "Lever");
    EXPECT_EQ(dlg.m_grid->item(1, 1)->text(), "Trial (Start)");
    EXPECT_EQ(dlg.m_grid->item(2, 1)->text(), "Trial (End)");
    EXPECT_EQ(dlg.m_grid->item(2, 0)->checkState(), Qt::Unchecked);  // end id -1
    EXPECT_EQ(dlg.m_grid->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(dlg.m_grid->item(0, 2)->text(), "12");
    // The flags are read before any accept(), so loading the dialog alone must leave them off for
    // markers without a row.
    for (const CMarker* m : {speed, strobed})
        EXPECT_FALSE(m->m_exportStarts || m->m_exportEnds) << m->m_name;
    EXPECT_TRUE(lever->m_exportStarts);
    EXPECT_TRUE(trial->m_exportStarts);
    testsupport::SaveScreenshot(&dlg, QStringLiteral("export_to_zqx"));
}

TEST_F(ExportDlgsTest, ZqxEventIdsMustBeUniqueInRangeAndNotTheStrobedOne)
{
    CMarker* a = AddWithIds("A", MT_TIME, 12);
    CMarker* b = AddWithIds("B", MT_TIME, 12);
    AddWithIds("C", MT_TIME, 13);
    CExportToZqxDlg dlg(doc);
    dlg.OnInitDialog();
    // Rows A and B both hold 12. The check stops at the first row of the pair, so there is one
    // message and it names A.
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(
        Messages(),
        (std::vector<std::string> {"Clashing Event ID for Marker 'A'.\nThe Event IDs must be unique."}));

    struct Case {
        QString id;
        const char* message;  // nullptr: accepted
    };
    // The ids probe both edges of the range. 257 lies inside it and no row uses it, yet it counts
    // as a clash. With B moved off 12, A is unique again, so the messages name B.
    const Case cases[] = {
        {"300", "Illegal Event ID for Marker 'B'.\nThe allowed range is 1 to 299."},
        {"0", "Illegal Event ID for Marker 'B'.\nThe allowed range is 1 to 299."},
        {"257", "Clashing Event ID for Marker 'B'.\nThe Event IDs must be unique."},
        {"299", nullptr},
    };
    for (const Case& c : cases) {
        sink.shown.clear();
        SetId(dlg, 1, c.id);
        // A refused accept() leaves the result code alone, so an earlier Accepted would otherwise
        // still be standing.
        dlg.setResult(0);
        dlg.accept();
        if (c.message) {
            EXPECT_EQ(Messages(), (std::vector<std::string> {c.message})) << c.id.toStdString();
            EXPECT_NE(dlg.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(sink.shown.empty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        }
    }
    // The markers receive the ids once accept() succeeds: B goes from 12 to 299 and the refused
    // values leave no trace.
    EXPECT_EQ(a->m_startEventId, 12);
    EXPECT_EQ(b->m_startEventId, 299);

    // Unticking one of two clashing rows lets the export run, and writes the flag back.
    SetId(dlg, 1, "12");
    // B is back on A's 12, but a row that is not written takes no part in the uniqueness check.
    SetWrite(dlg, 1, false);
    sink.shown.clear();
    dlg.setResult(0);
    dlg.accept();
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_FALSE(b->m_exportStarts);
}

// A cell's text counts as a number when it starts with digits. The check runs when the cell is
// left, before any accept().
TEST_F(ExportDlgsTest, ZqxEventIdCellsKeepANumber)
{
    CMarker* a = AddWithIds("A", MT_TIME, 12);
    CExportToZqxDlg dlg(doc);
    dlg.OnInitDialog();
    // Refused: the cell stays in editing with what was typed, for correction.
    QLineEdit* again = SetId(dlg, 0, "abc");
    EXPECT_EQ(Messages(), (std::vector<std::string> {"Please enter number."}));
    ASSERT_NE(again, nullptr) << "the cell left editing";
    EXPECT_EQ(again->text(), "abc");
    // The row behind the cell keeps its last good number while the refused text is still in the
    // editor.
    EXPECT_EQ(dlg.m_rows[0].eventId, 12);
    // Types into the editor that the refusal left open. "44x" is taken as 44: the cell goes on
    // showing the typed text, and accept() stores the number in the marker.
    EXPECT_EQ(SetId(dlg, 0, "44x"), nullptr);
    EXPECT_EQ(dlg.m_grid->item(0, 2)->text(), "44x");
    dlg.accept();
    EXPECT_EQ(a->m_startEventId, 44);
}

// Document order is zeta, Alpha, beta, so the expected list shows sorting by name. The marker
// without times and the coordinates marker are left out of the scalar box.
TEST_F(ExportDlgsTest, ZqxStrobedSourcesAreSortedAndEnabledByMode)
{
    AddWithIds("zeta", MT_SCALAR, -1, -1, {1});
    CMarker* alpha = AddWithIds("Alpha", MT_SCALAR, -1, -1, {1});
    AddWithIds("empty", MT_SCALAR, -1, -1, {});
    AddWithIds("beta", MT_SCALAR, -1, -1, {1});
    CMarker* led = AddWithIds("LED", MT_COORDINATES, -1, -1, {1});
    CExportToZqxDlg dlg(doc);
    dlg.OnInitDialog();
    QComboBox* scalar = dlg.m_combos[CExportToZqxDlg::Scalar];
    ASSERT_EQ(scalar->count(), 3);
    EXPECT_EQ(scalar->itemText(0), "Alpha");
    EXPECT_EQ(scalar->itemText(1), "beta");
    EXPECT_EQ(scalar->itemText(2), "zeta");
    EXPECT_EQ(scalar->currentText(), "beta");  // the last in document order
    EXPECT_FALSE(scalar->isEnabled());
    EXPECT_FALSE(dlg.m_checks[CExportToZqxDlg::Led1]->isEnabled());

    // Mode 1 enables the scalar box and mode 2 the LED tick boxes. An LED's own list needs its
    // tick as well as the mode.
    dlg.m_modeButtons[1]->setChecked(true);
    EXPECT_TRUE(scalar->isEnabled());
    // Picks Alpha. The pick must outlast the change to mode 2, because the end of the test expects
    // it after returning to mode 1.
    scalar->setCurrentIndex(0);
    dlg.m_modeButtons[2]->setChecked(true);
    EXPECT_FALSE(scalar->isEnabled());
    EXPECT_TRUE(dlg.m_checks[CExportToZqxDlg::Led1]->isEnabled());
    EXPECT_FALSE(dlg.m_combos[CExportToZqxDlg::Led1]->isEnabled());
    dlg.m_checks[CExportToZqxDlg::Led1]->setChecked(true);
    EXPECT_TRUE(dlg.m_combos[CExportToZqxDlg::Led1]->isEnabled());
    dlg.accept();
    const ZqxExportChoice c = dlg.Choice();
    EXPECT_EQ(c.strobedMode, 2);
    EXPECT_EQ(c.led1, led);
    // Alpha is still selected in the disabled box, but a source that the mode does not use is
    // handed back as null.
    EXPECT_EQ(c.scalar, nullptr);
    EXPECT_EQ(c.led2, nullptr);

    dlg.m_modeButtons[1]->setChecked(true);
    dlg.setResult(0);
    dlg.accept();
    EXPECT_EQ(dlg.Choice().scalar, alpha);
}

TEST_F(ExportDlgsTest, MarkerExportFileTypesChangeTheControlsAndTheExtension)
{
    // The suggested export path is the document's path with its extension replaced, so the
    // document needs its name before the dialog loads.
    doc->SetPathName(dir.file("project.vkj"));
    CExportMarkersDlg dlg(doc);
    dlg.OnInitDialog();
    // No selected marker: all markers.
    EXPECT_FALSE(dlg.m_whichButtons[0]->isEnabled());
    EXPECT_TRUE(dlg.m_whichButtons[1]->isChecked());
    EXPECT_EQ(dlg.m_pathEdit->text().toStdString(), dir.file("project.txt"));
    EXPECT_TRUE(dlg.m_append->isChecked());

    // Ticked first, so that the change to MATLAB has something to clear.
    dlg.m_headers->setChecked(true);
    dlg.OnFileType(MEF_MATLAB);
    EXPECT_EQ(dlg.m_pathEdit->text().toStdString(), dir.file("project.mat"));
    EXPECT_FALSE(dlg.m_append->isChecked());
    EXPECT_FALSE(dlg.m_append->isEnabled());
    EXPECT_FALSE(dlg.m_headers->isChecked());
    EXPECT_FALSE(dlg.m_headers->isEnabled());
    EXPECT_FALSE(dlg.m_columns[MEC_NAME]->isEnabled());
    EXPECT_FALSE(dlg.m_delimiter->isEnabled());

    dlg.OnFileType(MEF_EXCEL);
    EXPECT_EQ(dlg.m_pathEdit->text().toStdString(), dir.file("project.xlsx"));
    EXPECT_FALSE(dlg.m_append->isEnabled());
    // Excel shares the append restriction with MATLAB but can have headers and chosen columns, so
    // these must come back on.
    EXPECT_TRUE(dlg.m_headers->isEnabled());
    EXPECT_TRUE(dlg.m_columns[MEC_NAME]->isEnabled());
    // This dialog is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the note itself was hidden.
    EXPECT_FALSE(dlg.m_excelNote->isHidden());
    testsupport::SaveScreenshot(&dlg, QStringLiteral("export_marker_data_excel"));

    dlg.OnFileType(MEF_TEXT);
    EXPECT_TRUE(dlg.m_append->isEnabled());
    EXPECT_TRUE(dlg.m_delimiter->isEnabled());
    EXPECT_TRUE(dlg.m_excelNote->isHidden());
}

// "Append if existing" is cleared while a type that cannot append is chosen, and choosing Text
// again gives back what the user had left it at, through the radio buttons as the user clicks them.
TEST_F(ExportDlgsTest, MarkerExportTextGetsItsAppendChoiceBack)
{
    doc->SetPathName(dir.file("project.vkj"));
    struct Case {
        bool append;
        // File types clicked in this order before returning to Text.
        std::vector<int> away;
    };
    // The case through two types matters most: at the second click the box is already cleared, and
    // that false must not replace the remembered true.
    for (const Case& c : {Case {true, {MEF_MATLAB}}, Case {true, {MEF_EXCEL}}, Case {true, {MEF_MATLAB, MEF_EXCEL}},
                          Case {false, {MEF_MATLAB}}, Case {false, {MEF_EXCEL, MEF_MATLAB}}}) {
        SCOPED_TRACE(testing::Message() << "append " << c.append << ", away through " << c.away.size());
        // A new dialog for each case keeps a remembered append choice from leaking into the next
        // one.
        CExportMarkersDlg dlg(doc);
        dlg.OnInitDialog();
        dlg.show();
        QApplication::processEvents();
        dlg.m_append->setChecked(c.append);
        for (int type : c.away) {
            // click() emits the clicked signal as a user's click does, which setChecked() would
            // not.
            dlg.m_typeButtons[static_cast<size_t>(type)]->click();
            EXPECT_FALSE(dlg.m_append->isChecked());
            EXPECT_FALSE(dlg.m_append->isEnabled());
        }
        dlg.m_typeButtons[MEF_TEXT]->click();
        EXPECT_TRUE(dlg.m_append->isEnabled());
        EXPECT_EQ(dlg.m_append->isChecked(), c.append);
        // Text chosen again while Text stands keeps the box as it is.
        dlg.m_typeButtons[MEF_TEXT]->click();
        EXPECT_EQ(dlg.m_append->isChecked(), c.append);
    }
}

TEST_F(ExportDlgsTest, MarkerExportsExcelNoteTakesItsOwnRoom)
{
    doc->SetPathName(dir.file("project.vkj"));
    CExportMarkersDlg dlg(doc);
    dlg.OnInitDialog();
    // The geometry compared below is settled only once the dialog is shown and its layout has run.
    dlg.show();
    QApplication::processEvents();
    // Chosen on the open dialog, as the user does.
    dlg.m_typeButtons[MEF_EXCEL]->click();
    QApplication::processEvents();
    QImage shot;
    testsupport::SaveScreenshot(&dlg, QStringLiteral("export_marker_data_switched_to_excel"), &shot);
    QLabel* note = dlg.m_excelNote;
    ASSERT_TRUE(note->isVisible());
    // The widgets may have different parents, so their rectangles are brought into the dialog's
    // coordinates before they are compared.
    const QRect noteRect = testsupport::RectIn(note, &dlg);
    for (QWidget* w : std::initializer_list<QWidget*> {dlg.m_delimiterLabel, dlg.m_delimiter,
                                                       dlg.m_typeButtons[MEF_EXCEL]})
        EXPECT_FALSE(noteRect.intersects(testsupport::RectIn(w, &dlg))) << w->metaObject()->className();
    // All of its text shows: the label is as tall as its wrapped lines.
    EXPECT_GE(note->height(), std::max(note->sizeHint().height(), note->heightForWidth(note->width())));
    // A label can have enough room and still paint nothing, so the picture itself is checked for
    // text.
    EXPECT_GT(testsupport::TextPixels(shot, noteRect, note), 50);
}

TEST_F(ExportDlgsTest, MarkerExportAsksBeforeReplacingAndStoresItsChoices)
{
    CMarker* lever = AddWithIds("Lever", MT_TIME, 11, -1, {40000});
    // With a marker selected, the dialog starts on the selected marker instead of all markers.
    doc->SelectMarker(doc->GetMarkerIndex(lever));
    const std::string path = dir.file("out.txt");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, "old\n"));
    // With no file answers queued, the file dialog acts as cancelled, which the IDNO round below
    // relies on.
    platform::ScriptedDialogProvider files;
    platform::ScopedDialogProvider scopedFiles(&files);

    CExportMarkersDlg dlg(doc);
    dlg.OnInitDialog();
    EXPECT_TRUE(dlg.m_whichButtons[0]->isChecked());
    dlg.m_pathEdit->setText(QString());
    dlg.accept();
    EXPECT_EQ(Messages(), (std::vector<std::string> {"Please select a file name first!"}));

    dlg.m_pathEdit->setText(QString::fromStdString(path));
    dlg.m_append->setChecked(false);
    // Entry 2 separates the columns with blanks, as the expected file contents show.
    dlg.m_delimiter->setCurrentIndex(2);
    // Cancel keeps the dialog and the file; No browses (cancelled here) and keeps them too.
    for (int answer : {platform::IDCANCEL, platform::IDNO}) {
        sink.shown.clear();
        // Each accept() uses up an answer, so every round queues its own.
        sink.answers = {answer};
        dlg.accept();
        EXPECT_EQ(Messages(), (std::vector<std::string> {"The selected file already exists. Overwrite?"}));
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(testsupport::ReadFileBytes(path), "old\n");
    }
    // No, then another name from Browse.
    const std::string other = dir.file("other.txt");
    // No opens the browse dialog, which now returns a name that does not exist yet. The same
    // accept() therefore goes on to export without asking again.
    files.fileAnswers = {other};
    sink.shown.clear();
    sink.answers = {platform::IDNO};
    dlg.accept();
    EXPECT_EQ(
        Messages(),
        (std::vector<std::string> {"The selected file already exists. Overwrite?", "Export Complete!"}));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(testsupport::ReadFileBytes(other), "Lever 1 11 -1 1 -1 -1 -1\n");
    // The delimiter is kept in the application object, from which the next dialog loads it.
    EXPECT_EQ(app->m_exportMarkerDelimiter, 2);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "old\n");

    // Appending to a text file asks nothing.
    CExportMarkersDlg again(doc);
    again.OnInitDialog();
    EXPECT_EQ(again.m_delimiter->currentIndex(), 2);
    again.m_pathEdit->setText(QString::fromStdString(path));
    sink.shown.clear();
    // Append was unticked in the first dialog and is not set here, yet the old line survives: that
    // choice does not carry over to a new dialog.
    again.accept();
    EXPECT_EQ(Messages(), (std::vector<std::string> {"Export Complete!"}));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "old\nLever 1 11 -1 1 -1 -1 -1\n");
}

// These dialogs exchange plain members with the caller: set before OnInitDialog(), read back after
// accept().
TEST_F(ExportDlgsTest, NexDialogsHandBackTheirChoices)
{
    CExportToNexDlg dlg;
    dlg.m_path = "/x/project.nex";
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_pathEdit->text(), "/x/project.nex");
    // The test sets none of these, so all three kinds of data are exported by default.
    EXPECT_TRUE(dlg.m_continuousBox->isChecked() && dlg.m_unsortedBox->isChecked() &&
                dlg.m_frameBox->isChecked());
    dlg.m_unsortedBox->setChecked(false);
    dlg.m_pathEdit->setText("/y/out.nex");
    dlg.accept();
    EXPECT_EQ(dlg.m_path, "/y/out.nex");
    EXPECT_FALSE(dlg.m_unsorted);
    EXPECT_TRUE(dlg.m_continuous);
    testsupport::SaveScreenshot(&dlg, QStringLiteral("export_to_nex"));

    CNexTimestampLimitDlg limit;
    // The factor is supplied by the caller and only displayed, hence the read-only edit box.
    limit.m_factor = 4;
    limit.OnInitDialog();
    EXPECT_EQ(limit.windowTitle(), "Zev 31-bit Timestamp Limit");
    EXPECT_EQ(limit.m_factorEdit->text(), "4");
    EXPECT_TRUE(limit.m_factorEdit->isReadOnly());
    testsupport::SaveScreenshot(&limit, QStringLiteral("nex_timestamp_limit"));
}

}  // namespace
