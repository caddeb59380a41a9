// The marker, key, occurrence and Find dialogs through their widgets: proposals, refusals with
// their texts, key capture, the fields each marker type shows, and the dialogs opened by the
// document through the installed providers.

#include "markup/ui/MarkerDialogs.h"
#include "GridPaneFixture.h"
#include "framework/widgets/ColorPicker.h"
#include "markup/ui/MarkerOccsPane.h"
#include "markup/ui/MarkersPane.h"
#include "markup/ui/tests/WhenOpen.h"
#include "tools/testsupport/Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace {

// Runs the marker, occurrence, key and Find dialogs against the fixture's document without a modal
// loop. A test builds a dialog, calls OnInitDialog to fill the widgets, changes them as a user
// would, and calls accept; the outcome is then read from result(), from the dialog's public fields
// and from the messages caught in sink. Fields that OnInitDialog reads must be set before it,
// widget texts after it. The last test goes the other way: it installs the providers, lets pane
// commands open the dialogs, and checks what reaches the document.
class MarkerDialogsTest : public GridPaneTest {
protected:
    // The latest message, or an empty string when none was shown. The case tables use "" for
    // accepted input, so sink.shown has to be cleared before a case or an earlier refusal would be
    // read again.
    std::string Message() { return sink.shown.empty() ? std::string() : sink.shown.back().text; }
};

TEST_F(MarkerDialogsTest, NewMarkerProposesFreeNamesIdsAndKeys)
{
    // A null marker puts the dialog in define mode; passing a marker, as later tests do, edits
    // that one.
    CMarkerDlg first(doc, nullptr);
    first.OnInitDialog();
    EXPECT_EQ(first.windowTitle(), "Define New Marker");
    EXPECT_EQ(first.m_nameEdit->text(), "Time Marker");
    EXPECT_FALSE(first.m_endEdit->isEnabled());
    // The proposed ids are a pair: a start id of 10 would come with an end id of 11.
    EXPECT_EQ(first.m_endEventId, first.m_startEventId + 1);
    first.accept();
    ASSERT_EQ(first.result(), QDialog::Accepted);
    // Accepting leaves the chosen values in the dialog's fields. The test enters them into the
    // document itself, so that the second dialog finds the name, key and start id taken.
    CMarker* m = Add(first.m_name, MT_TIME, first.m_key);
    m->m_startEventId = first.m_startEventId;

    CMarkerDlg second(doc, nullptr);
    second.OnInitDialog();
    EXPECT_EQ(second.m_nameEdit->text(), "Time Marker 1");
    EXPECT_NE(second.m_key, first.m_key);
    EXPECT_NE(second.m_startEventId, first.m_startEventId);
    // A type change proposes that type's name and opens the End id for intervals.
    second.m_types[2]->click();
    // The index into m_types is the marker type less one, so 2 is the interval type and 1 the
    // Frame type.
    EXPECT_EQ(second.m_nameEdit->text(), "Interval");
    EXPECT_TRUE(second.m_endEdit->isEnabled());
    EXPECT_TRUE(second.m_types[1]->isEnabled()) << "no Frame marker yet";
    Add("Frame Marker", MT_FRAME);
    // Frame is offered while the document has no Frame marker. A new dialog is built here because
    // the document changed after the second one was initialised.
    CMarkerDlg third(doc, nullptr);
    third.OnInitDialog();
    EXPECT_FALSE(third.m_types[1]->isEnabled());
}

TEST_F(MarkerDialogsTest, GenerateOccurrencesOnlyWithTheGenerationDialogs)
{
    // Offers the generation and zones dialogs and nothing else, so the button's state can be tied
    // to these services alone.
    struct Generating : IDocumentServices {
        bool Offers(Dialog d) const override { return d == Generate || d == Zones; }
    } generating;
    CMarker* zones = Add("Zones", MT_ZONE_INTERVAL);
    // The casts give both list elements one pointer type; a bare nullptr beside &generating would
    // leave the loop's list type undeduced. Null stands for a program without the dialogs.
    for (IDocumentServices* services :
         {static_cast<IDocumentServices*>(nullptr), static_cast<IDocumentServices*>(&generating)}) {
        SCOPED_TRACE(services ? "offered" : "not offered");
        SetDocumentServices(services);
        CMarkerDlg define(doc, nullptr);
        define.OnInitDialog();
        EXPECT_EQ(define.m_generateButton->isEnabled(), services != nullptr);
        // The button is checked in define and in edit mode, since the two open through different
        // constructor arguments.
        CMarkerDlg edit(doc, zones);
        edit.OnInitDialog();
        EXPECT_EQ(edit.m_generateButton->isEnabled(), services != nullptr);
    }
    // The services object lives on this function's stack, so the installed pointer must be
    // withdrawn before the function returns.
    SetDocumentServices(nullptr);
}

TEST_F(MarkerDialogsTest, RefusalsShowTheirTextsAndKeepTheDialogOpen)
{
    // The one marker to collide with: name Used, key U, start id 50. A refused case breaks a
    // single rule, so its message does not depend on the order in which accept checks the fields.
    CMarker* used = Add("Used", MT_TIME, 'U');
    used->m_startEventId = 50;
    struct Case {
        const char* what;
        // Zero-based index into m_types, not an MT_ value: 0 is Time and 2 is Interval.
        int type;
        const char* name;
        const char* start;
        const char* end;
        int key;
        const char* message;  // "" accepted
    };
    // End id 50 is refused for an interval because Used already starts with 50, yet the same 50
    // passes for a Time marker, whose End field is disabled. "  Used " collides because blanks at
    // both ends are ignored. 99999999999 consists of digits but exceeds 2147483647, so it gets the
    // same text as "5x".
    const Case cases[] = {
        {"name in use, with blanks around it", 0, "  Used ", "60", "61", 'N',
         "The Event Name you have entered is already in use.\nPlease choose another."},
        {"start id in use", 0, "New", "50", "61", 'N',
         "The Start Event Id you have entered is already in use.\nPlease choose another."},
        {"interval end id in use", 2, "New", "60", "50", 'N',
         "The End Event Id you have entered is already in use.\nPlease choose another."},
        {"a Time marker's end id is never compared", 0, "New", "60", "50", 'N', ""},
        {"key in use", 0, "New", "60", "61", 'U',
         "The Associated Key you have entered is already in use.\nPlease choose another."},
        {"start id not a number", 0, "New", "5x", "61", 'N', "Please enter an integer."},
        {"start id beyond 32 bits", 0, "New", "99999999999", "61", 'N', "Please enter an integer."},
        {"free values", 0, "New", "60", "61", 'N', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.shown.clear();
        CMarkerDlg dlg(doc, nullptr);
        dlg.OnInitDialog();
        // The type comes first: a type change proposes a name, which would replace one typed
        // earlier.
        dlg.m_types[c.type]->click();
        dlg.m_nameEdit->setText(QString::fromLatin1(c.name));
        dlg.m_startEdit->setText(QString::fromLatin1(c.start));
        // setText also works on a disabled field, so the Time cases really carry the end id from
        // the table.
        dlg.m_endEdit->setText(QString::fromLatin1(c.end));
        // Stands in for the key dialog. The button's handler calls this function and takes the
        // returned key, so no second window opens.
        dlg.m_assignKey = [&c](int) { return std::optional<int>(c.key); };
        dlg.m_changeKey->click();
        dlg.accept();
        EXPECT_EQ(Message(), c.message);
        // A QDialog starts with the result Rejected, so a refusing accept leaves it that way;
        // Accepted appears only once the dialog has really closed with success.
        EXPECT_EQ(dlg.result() == QDialog::Accepted, std::string(c.message).empty());
    }
}

TEST_F(MarkerDialogsTest, EditingKeepsItsOwnValuesAndSharedPlaceholders)
{
    // Markers beyond the keys all carry '?'; markers without a key or ids carry 0 and -1.
    CMarker* q1 = Add("Q1", MT_TIME, '?');
    CMarker* q2 = Add("Q2", MT_TIME, '?');
    CMarker* n1 = Add("N1", MT_TIME, 0);
    CMarker* n2 = Add("N2", MT_INTERVAL, 0);
    // Q1 and Q2 get different start ids so that the '?' key is the one value they share. N1 and N2
    // keep their default ids and share those as well.
    q1->m_startEventId = 7;
    q2->m_startEventId = 8;
    for (CMarker* m : {q1, q2, n1, n2}) {
        SCOPED_TRACE(m->m_name);
        sink.shown.clear();
        CMarkerDlg dlg(doc, m);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.windowTitle(), "Edit Marker");
        // The type of an existing marker is fixed, unlike in define mode.
        EXPECT_FALSE(dlg.m_types[0]->isEnabled());
        dlg.m_colorPicker->SetColor(0x00FF00);
        // Name, ids and key go back unchanged. The check must leave out the marker being edited,
        // and must let placeholders repeat, or these four dialogs would be refused.
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << Message();
        EXPECT_EQ(dlg.m_color, 0x00FF00u);
    }
    // A new marker is still defined once a marker holds '?'.
    CMarkerDlg fresh(doc, nullptr);
    fresh.OnInitDialog();
    // Q1 and Q2 already hold '?'. A real key such as 'U' would be refused here, but the
    // placeholder may be shared by new markers too.
    fresh.m_assignKey = [](int) { return std::optional<int>('?'); };
    fresh.m_changeKey->click();
    fresh.accept();
    EXPECT_EQ(fresh.result(), QDialog::Accepted) << Message();
}

TEST_F(MarkerDialogsTest, AssignKeyKeepsTheKeyWithoutItsModifiers)
{
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers mods;
        // The expected virtual key code. Shift with 1 reaches Qt as an exclamation mark, but the
        // key to store is '1', the one under the finger.
        int vk;
    };
    for (const Case& c :
         {Case {Qt::Key_K, Qt::ControlModifier, 'K'}, Case {Qt::Key_Exclam, Qt::ShiftModifier, '1'},
          Case {Qt::Key_F5, Qt::AltModifier, 0x74}, Case {Qt::Key_B, Qt::NoModifier, 'B'}}) {
        CAssignKeyDlg dlg(-1);
        // A user presses the modifier before the key, so Control arrives first as a key press of
        // its own. It must not remain as the captured key when the second press follows.
        for (int k : {int(Qt::Key_Control), c.qtKey}) {
            QKeyEvent e(QEvent::KeyPress, k, c.mods);
            QApplication::sendEvent(dlg.m_hotKey, &e);
        }
        dlg.accept();
        EXPECT_EQ(dlg.m_key, c.vk) << c.qtKey;
    }
    // Cancelling the key dialog leaves the marker dialog's key as it was.
    CMarkerDlg dlg(doc, nullptr);
    dlg.OnInitDialog();
    const int before = dlg.m_key;
    // An empty optional means that the key dialog was cancelled, as opposed to one that returns a
    // key.
    dlg.m_assignKey = [](int) { return std::optional<int>(); };
    dlg.m_changeKey->click();
    EXPECT_EQ(dlg.m_key, before);
    dlg.m_assignKey = [](int) { return std::optional<int>('Z'); };
    dlg.m_changeKey->click();
    EXPECT_EQ(dlg.m_keyEdit->text(), "Z");
}

TEST_F(MarkerDialogsTest, OccurrenceDialogShowsTheFieldsOfItsMarker)
{
    // Takes index 0 and stays selected during the loop, so a dialog that listed the selected
    // marker would show "Selected" instead of M with the type number.
    Add("Selected", MT_TIME);
    struct Case {
        int type;
        bool end, value1, value2;
        const char* value1Label;
    };
    const Case cases[] = {
        {MT_TIME, false, false, false, nullptr},         {MT_SCALAR, false, true, false, "Value"},
        {MT_COORDINATES, false, true, true, "X :"},      {MT_INTERVAL, true, false, false, nullptr},
        {MT_ZONE_INTERVAL, true, false, false, nullptr},
    };
    doc->SelectMarker(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CMarker* m = Add("M" + std::to_string(c.type), c.type);
        // The last argument tells the two modes apart: 1 gives the edit title here, 0 gives the
        // new-occurrence title in the next test.
        CMarkerOccDlg dlg(doc, m, 1);
        dlg.OnInitDialog();
        // isVisible is false for a child of a window that is not shown, so without this call the
        // expected true values could not be met.
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "Edit Marker Occurrence");
        EXPECT_EQ(dlg.m_endEdit->isVisible(), c.end);
        EXPECT_EQ(dlg.m_value1Edit->isVisible(), c.value1);
        EXPECT_EQ(dlg.m_value2Edit->isVisible(), c.value2);
        // A null label marks the types without a value field, whose label text is left unchecked.
        if (c.value1Label) {
            EXPECT_EQ(dlg.m_value1Label->text(), c.value1Label);
        }
        // The list names the dialog's own marker, not the selected one.
        EXPECT_EQ(dlg.m_markers->currentText().toStdString(), m->m_name);
        EXPECT_FALSE(dlg.m_markers->isEnabled());
    }
}

TEST_F(MarkerDialogsTest, OccurrenceDialogChecksItsFields)
{
    CMarker* coords = Add("Position", MT_COORDINATES);
    CMarker* scalar = Add("Level", MT_SCALAR);
    struct Case {
        const char* what;
        CMarker* marker;
        const char* time;
        const char* v1;
        const char* v2;
        const char* message;  // "" accepted
    };
    // The tracking space runs from 0 to 1023 across and 0 to 767 down, so 1023, 767 passes while
    // 1024 or 768 fails. A scalar must fit 16 bits: -32768 is the lowest value and 40000 is above
    // 32767. Whole numbers must be plain digits, so "1e2" is refused; times need a decimal point
    // and a finite value within the tick range.
    const Case cases[] = {
        {"coordinates inside", coords, "1.5", "1023", "767", ""},
        {"(0, 0) is never an occurrence", coords, "1.5", "0", "0", kCoordinatesOutOfRange},
        {"x beyond the tracking space", coords, "1.5", "1024", "5", kCoordinatesOutOfRange},
        {"negative y", coords, "1.5", "5", "-1", kCoordinatesOutOfRange},
        {"y beyond the tracking space", coords, "1.5", "5", "768", kCoordinatesOutOfRange},
        {"x not a number", coords, "1.5", "1e2", "5", "Please enter an integer."},
        {"scalar beyond 16 bits", scalar, "1.5", "40000", "0", "Please enter an integer."},
        {"negative scalar", scalar, "1.5", "-32768", "0", ""},
        {"time not a number", scalar, "1,5", "1", "0", "Please enter a number."},
        {"infinite time", scalar, "inf", "1", "0", "Please enter a number."},
        {"time beyond the tick range", scalar, "1e300", "1", "0", "Please enter a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.shown.clear();
        CMarkerOccDlg dlg(doc, c.marker, 0);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.windowTitle(), "New Marker Occurrence");
        dlg.m_timeEdit->setText(QString::fromLatin1(c.time));
        dlg.m_value1Edit->setText(QString::fromLatin1(c.v1));
        dlg.m_value2Edit->setText(QString::fromLatin1(c.v2));
        dlg.accept();
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(dlg.result() == QDialog::Accepted, std::string(c.message).empty());
        if (dlg.result() == QDialog::Accepted) {
            // Both accepted cases enter 1.5, which a double holds exactly, so an exact comparison
            // works.
            EXPECT_EQ(dlg.m_time, 1.5);
            EXPECT_EQ(dlg.m_value1, static_cast<int16_t>(std::stoi(c.v1)));
        }
    }
}

TEST_F(MarkerDialogsTest, FindDialogListIsEnabledOnlyWithoutFollowing)
{
    Add("A", MT_TIME);
    Add("B", MT_TIME);
    doc->SetFindMarker(1);
    CFindMarkerDlg dlg(doc);
    // Set before OnInitDialog, which carries it into the check box and the enabled state of the
    // list.
    dlg.m_follow = true;
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_markers->currentText(), "B");
    EXPECT_FALSE(dlg.m_markers->isEnabled());
    // The box starts checked because m_follow is true, so one click clears it and frees the list.
    dlg.m_useSelected->click();
    EXPECT_TRUE(dlg.m_markers->isEnabled());
    dlg.m_markers->setCurrentIndex(0);
    dlg.accept();
    EXPECT_FALSE(dlg.m_follow);
    // The choice comes back as a list index; 0 is marker A, although the dialog opened on B.
    EXPECT_EQ(dlg.m_chosen, 0);
}

// The providers the program installs, driven as the user does: the commands open the real
// dialogs, and what is typed there reaches the document (and undo takes it back).
TEST_F(MarkerDialogsTest, DialogsOpenThroughTheDocumentSeams)
{
    // Both providers are locals that the program-wide pointers refer to until the reset at the end
    // of this test.
    CMarkupOccurrenceDialogsQt occurrenceDialogs;
    CMarkupMarkerServicesQt markerServices;
    SetOccurrenceDialogs(&occurrenceDialogs);
    SetDocumentServices(&markerServices);
    EXPECT_TRUE(OccurrenceDialogs().Offers(IOccurrenceDialogs::MarkerOcc));
    EXPECT_TRUE(OccurrenceDialogs().Offers(IOccurrenceDialogs::FindMarker));
    EXPECT_TRUE(DocumentServices().Offers(IDocumentServices::Marker));
    for (const auto d : {IDocumentServices::Levels, IDocumentServices::Zones, IDocumentServices::Generate})
        EXPECT_TRUE(DocumentServices().Offers(d));
    for (const auto d :
         {IOccurrenceDialogs::Shift, IOccurrenceDialogs::SnapTo, IOccurrenceDialogs::InterpMissing,
          IOccurrenceDialogs::IntervalOps, IOccurrenceDialogs::LoopingInterval})
        EXPECT_TRUE(OccurrenceDialogs().Offers(d));

    CMarkersView markers;
    CMarkerOccsView occurrences;
    // The frame keeps plain pointers to the panes, which lets document hints reach them. The
    // pointers are cleared before the panes go out of scope.
    frame.views = {&markers, &occurrences};
    markers.OnInitialUpdate();
    occurrences.OnInitialUpdate();

    // Define a Coordinates marker through the pane's command.
    WhenOpen<CMarkerDlg>([](CMarkerDlg& dlg) {
        dlg.m_types[MT_COORDINATES - 1]->click();
        dlg.m_nameEdit->setText("Nose");
        dlg.m_assignKey = [](int) { return std::optional<int>('N'); };
        dlg.m_changeKey->click();
        QImage shot;
        EXPECT_FALSE(testsupport::SaveScreenshot(&dlg, "marker_dialog", &shot).isEmpty());
        EXPECT_FALSE(testsupport::ButtonsShown(shot, &dlg).empty());
        dlg.accept();
    });
    // The closure above is registered first because this command opens the dialog and returns
    // after it has closed.
    EXPECT_TRUE(markers.ExecuteMenuCommand(ID_MARKERS_DEFINE_NEW));
    ASSERT_EQ(doc->GetMarkerCount(), 1);
    CMarker* nose = doc->GetMarker(0);
    EXPECT_EQ(nose->m_name, "Nose");
    EXPECT_EQ(nose->GetType(), MT_COORDINATES);
    EXPECT_EQ(nose->m_key, 'N');
    // The MC_ constants count columns from one, the model from zero.
    EXPECT_EQ(markers.Model()->index(0, MC_KEY - 1).data().toString(), "N");
    // The occurrence pane adds to the selected marker, so Nose has to be selected before its
    // command runs.
    doc->SelectMarker(0);

    // Enter an occurrence through the occurrence pane.
    WhenOpen<CMarkerOccDlg>([](CMarkerOccDlg& dlg) {
        dlg.m_timeEdit->setText("0.5");
        dlg.m_value1Edit->setText("320");
        dlg.m_value2Edit->setText("240");
        EXPECT_FALSE(testsupport::SaveScreenshot(&dlg, "marker_occurrence_dialog").isEmpty());
        dlg.accept();
    });
    EXPECT_TRUE(occurrences.ExecuteMenuCommand(ID_OCCS_ADD_NEW));
    ASSERT_EQ(nose->GetOccurrenceCount(), 1);
    EXPECT_EQ(nose->m_values1[0], 320);
    EXPECT_EQ(nose->m_values2[0], 240);
    EXPECT_EQ(occurrences.Model()->rowCount(), 1);
    EXPECT_EQ(occurrences.Model()->index(0, 1).data().toString(), "320");

    // Edit name, key and colour of the selected marker, then undo it.
    const int steps = UndoSteps();
    // This dialog changes name, key and colour together, and the whole edit has to count as one
    // undo step.
    WhenOpen<CMarkerDlg>([](CMarkerDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Edit Marker");
        dlg.m_nameEdit->setText("Snout");
        dlg.m_assignKey = [](int) { return std::optional<int>('S'); };
        dlg.m_changeKey->click();
        dlg.m_colorPicker->SetColor(0x00FF00);
        dlg.accept();
    });
    EXPECT_TRUE(markers.ExecuteMenuCommand(ID_MARKERS_EDIT_SELECTED));
    EXPECT_EQ(nose->m_name, "Snout");
    EXPECT_EQ(nose->m_key, 'S');
    EXPECT_EQ(nose->m_color, 0x00FF00u);
    EXPECT_EQ(markers.Model()->index(0, MC_NAME - 1).data().toString(), "Snout");
    EXPECT_EQ(UndoSteps(), steps + 1);
    doc->Undo();
    // The marker is fetched again by index, so the check does not depend on undo keeping the
    // object behind nose.
    EXPECT_EQ(doc->GetMarker(0)->m_name, "Nose");
    EXPECT_EQ(doc->GetMarker(0)->m_key, 'N');
    EXPECT_EQ(markers.Model()->index(0, MC_NAME - 1).data().toString(), "Nose");

    // Find Marker Occurrences hands back the chosen marker.
    bool follows = true;
    int find = -1;
    // follows and find start as true and -1, so the values false and 0 afterwards must have come
    // from the dialog.
    WhenOpen<CFindMarkerDlg>([](CFindMarkerDlg& dlg) {
        dlg.m_useSelected->setChecked(false);
        dlg.m_markers->setCurrentIndex(0);
        dlg.accept();
    });
    EXPECT_TRUE(OccurrenceDialogs().FindMarkerDialog(*doc, follows, find));
    EXPECT_FALSE(follows);
    EXPECT_EQ(find, 0);

    // The frame and the program-wide pointers let go of the local panes and providers here, before
    // these are destroyed.
    frame.views.clear();
    SetOccurrenceDialogs(nullptr);
    SetDocumentServices(nullptr);
}

}  // namespace
