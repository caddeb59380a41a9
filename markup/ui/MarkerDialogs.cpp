/*
 * Runs the modal dialogs for defining or editing a marker, assigning its key, entering one
 * occurrence and choosing the marker to find. A provider method builds its dialog on the stack,
 * sets the public members, calls OnInitDialog() to copy them into the controls, then runs exec().
 * That order matters, because a member set after OnInitDialog() would not show in the controls. On
 * OK the dialog's accept() moves the controls back into the members, and where it checks input it
 * stays open on a failure. The provider then copies the members out for its caller; after Cancel
 * it reports that nothing was chosen.
 */
#include "markup/ui/MarkerDialogs.h"

#include "framework/base/QtVirtualKeys.h"
#include "framework/widgets/ColorPicker.h"
#include "framework/widgets/FieldValidation.h"
#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/MarkersPane.h"
#include "platform/MessageSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr const char* kEnterInteger = "Please enter an integer.";
constexpr const char* kEnterNumber = "Please enter a number.";
constexpr int kNoKeyPlaceholder = '?';

// The order is that of the marker types, which count from 1: entry i describes type i + 1. The
// radio buttons, m_typeIndex and kDefaultNames share this index, so a new type must take the same
// place in each.
const char* const kTypeTexts[7] = {
    "T - Time-only; each Marker only has a Time with no additional data",
    "F - Frame; a special Time-only Marker to denote times of video frames",
    "I - Interval; each Marker has a pair of Times",
    "S - Scalar; each Marker has a Time and a single number",
    "C - Coordinates; each Marker has a Time and a pair of numbers",
    "L - Level Interval; when a Scalar Marker crosses threshold Levels",
    "Z - Zone Interval; when a Coordinate Marker is inside a Zone",
};
const char* const kDefaultNames[7] = {"Time Marker", "Frame Marker",   "Interval",     "Scalar",
                                      "Coordinates", "Level Interval", "Zone Interval"};

// Whole text as an integer in [lo, hi], C locale.
template <typename T> std::optional<T> ParseInteger(const QString& text)
{
    // Surrounding blanks are dropped first, because from_chars() does not skip them. It takes no
    // leading plus sign either, so "+5" is refused while "-5" is read.
    const std::string s = text.trimmed().toStdString();
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number is parsed as long long and only then held against the limits of T. For int16_t,
    // "32767" passes, "40000" parses but is out of range, and "12ab" fails because the parse stops
    // before the end of the text.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < std::numeric_limits<T>::min() ||
        v > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(v);
}

// Gives six decimals with a point, as in 1.500000, so times are shown to the microsecond.
QString FormatSeconds(double x)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", x);
    return QString::fromLatin1(buffer);
}

// May be null when no window of the application is active; the dialog then opens as a top-level
// window without a parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// Tells keys that must be unique among markers from the values that several markers may hold at
// once. CMarkerDlg::accept() skips its duplicate check for the latter.
bool IsRealKey(int key) { return key != 0 && key != kNoKeyPlaceholder; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Key capture

CHotKeyEdit::CHotKeyEdit(QWidget* parent) : QLineEdit(parent)
{
    // Read-only keeps typed characters out of the field, so its text changes through SetKey()
    // alone and cannot drift from m_key.
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
}

// The number is stored as given, but only a positive one gets a name. Both 0 and -1 leave the
// field blank, while GetKey() still returns whichever was set.
void CHotKeyEdit::SetKey(int vk)
{
    m_key = vk;
    setText(vk > 0 ? MarkerKeyName(vk) : QString());
}

// Sorts a key press into three cases. A modifier pressed alone is swallowed, so holding Shift does
// not replace the captured key. The dialog's navigation keys go on to the base class and therefore
// can never be assigned here. Anything else is translated to a virtual key and stored.
void CHotKeyEdit::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // The dialog's own keys: OK, Cancel and moving between the buttons.
        QLineEdit::keyPressEvent(e);
        return;
    default:
        break;
    }
    // The key alone: Shift, Ctrl and Alt never belong to a marker's key.
    const int vk = QtKeyToVirtualKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    // Zero means the key has no virtual-key number; the key captured earlier then stays in place.
    // The event is accepted either way, so the press goes no further.
    if (vk != 0)
        SetKey(vk);
    e->accept();
}

// m_key starts as the key passed in and changes only in accept(), so it still holds the old key
// after Cancel.
CAssignKeyDlg::CAssignKeyDlg(int key, QWidget* parent) : QDialog(parent), m_key(key)
{
    setWindowTitle(QStringLiteral("Assign Key"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Press the key to assign to this Marker :"), this));
    m_hotKey = new CHotKeyEdit(this);
    // Only the low byte is the key number: 0x141 shows as 0x41. The value -1 has to bypass the
    // mask, which would turn "no key" into key 255.
    m_hotKey->SetKey(key == -1 ? -1 : key & 0xFF);
    layout->addWidget(m_hotKey);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAssignKeyDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_hotKey->setFocus();
}

void CAssignKeyDlg::accept()
{
    m_key = m_hotKey->GetKey();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Marker dialog

CMarkerDlg::CMarkerDlg(CVidarraDoc* doc, CMarker* marker, QWidget* parent)
    : QDialog(parent),
      m_marker(marker),
      m_doc(doc)
{
    setWindowTitle(QStringLiteral("Define New Marker"));
    // Held in a std::function so the way a key is asked for can be replaced without touching
    // OnChangeKey(). An empty result means the user cancelled, which differs from a returned -1,
    // meaning no key.
    m_assignKey = [this](int key) -> std::optional<int> {
        CAssignKeyDlg dlg(key, this);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.m_key;
    };

    auto* layout = new QGridLayout(this);
    auto* typeGroup = new QGroupBox(QStringLiteral("Type"), this);
    auto* typeLayout = new QVBoxLayout(typeGroup);
    for (int i = 0; i < 7; ++i) {
        m_types[i] = new QRadioButton(QString::fromLatin1(kTypeTexts[i]), typeGroup);
        typeLayout->addWidget(m_types[i]);
        // clicked is emitted for user actions and not by setChecked(), so FillControls() can set
        // the buttons without running OnTypeChanged() again.
        connect(m_types[i], &QRadioButton::clicked, this, [this, i] { OnTypeChanged(i); });
    }
    layout->addWidget(typeGroup, 0, 0, 1, 2);

    auto* fields = new QFormLayout;
    m_nameEdit = new QLineEdit(this);
    fields->addRow(QStringLiteral("Name :"), m_nameEdit);
    m_commentEdit = new QPlainTextEdit(this);
    m_commentEdit->setFixedHeight(60);
    fields->addRow(QStringLiteral("Comment :"), m_commentEdit);
    layout->addLayout(fields, 1, 0, 1, 2);

    auto* idGroup = new QGroupBox(QStringLiteral("Event IDs"), this);
    auto* idLayout = new QFormLayout(idGroup);
    m_startEdit = new QLineEdit(idGroup);
    m_endEdit = new QLineEdit(idGroup);
    idLayout->addRow(QStringLiteral("Start :"), m_startEdit);
    idLayout->addRow(QStringLiteral("End :"), m_endEdit);
    layout->addWidget(idGroup, 2, 0);

    auto* keyGroup = new QGroupBox(QStringLiteral("Associated Keystroke"), this);
    auto* keyLayout = new QHBoxLayout(keyGroup);
    m_keyEdit = new QLineEdit(keyGroup);
    m_keyEdit->setReadOnly(true);
    m_changeKey = new QPushButton(QStringLiteral("Change..."), keyGroup);
    // Push buttons in a dialog are auto-default, so Enter could press this one when it has the
    // focus. Turning that off leaves Enter to the dialog's default button.
    m_changeKey->setAutoDefault(false);
    keyLayout->addWidget(m_keyEdit);
    keyLayout->addWidget(m_changeKey);
    connect(m_changeKey, &QPushButton::clicked, this, &CMarkerDlg::OnChangeKey);
    layout->addWidget(keyGroup, 2, 1);

    auto* displayGroup = new QGroupBox(QStringLiteral("Display"), this);
    auto* displayLayout = new QHBoxLayout(displayGroup);
    m_showCheck = new QCheckBox(QStringLiteral("Show"), displayGroup);
    m_colorPicker = new CZentColorPicker(displayGroup);
    displayLayout->addWidget(m_showCheck);
    displayLayout->addWidget(new QLabel(QStringLiteral("Color :"), displayGroup));
    displayLayout->addWidget(m_colorPicker);
    displayLayout->addStretch();
    layout->addWidget(displayGroup, 3, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(this);
    m_generateButton =
        buttons->addButton(QStringLiteral("Generate Occurrences..."), QDialogButtonBox::ActionRole);
    m_generateButton->setAutoDefault(false);
    buttons->addButton(QDialogButtonBox::Cancel);
    buttons->addButton(QDialogButtonBox::Ok);
    connect(m_generateButton, &QPushButton::clicked, this, &CMarkerDlg::OnGenerate);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMarkerDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 4, 0, 1, 2);
}

// Tries the plain name of the type first and then adds a counter until the document knows no
// marker of that name. With "Scalar" and "Scalar 1" taken, the result is "Scalar 2". Without a
// document the plain name stands.
void CMarkerDlg::SetDefaultName()
{
    const std::string base = kDefaultNames[std::clamp(m_typeIndex, 0, 6)];
    m_name = base;
    for (int n = 1; m_doc && m_doc->FindMarkerByName(m_name); ++n)
        m_name = base + " " + std::to_string(n);
}

// Only interval types have an end event. The + 1 turns the radio button index into the marker type
// number.
void CMarkerDlg::UpdateEndEnabled() { m_endEdit->setEnabled(IsIntervalMarkerType(m_typeIndex + 1)); }

void CMarkerDlg::FillControls()
{
    // Checking the matching button clears the others, since radio buttons with one parent are
    // exclusive. The false calls alone would not clear the current choice.
    for (int i = 0; i < 7; ++i)
        m_types[i]->setChecked(i == m_typeIndex);
    m_nameEdit->setText(QString::fromStdString(m_name));
    // setPlainText() resets the cursor and the undo history of the field, so it is called only
    // when the text really differs. A type or key change then leaves the comment being typed
    // undisturbed.
    if (m_commentEdit->toPlainText().toStdString() != m_comment)
        m_commentEdit->setPlainText(QString::fromStdString(m_comment));
    m_startEdit->setText(QString::number(m_startEventId));
    m_endEdit->setText(QString::number(m_endEventId));
    m_keyName = MarkerKeyName(m_key).toStdString();
    m_keyEdit->setText(QString::fromStdString(m_keyName));
    m_showCheck->setChecked(m_show);
    m_colorPicker->SetColor(m_color);
}

// A new marker gets proposals from the document: colour, free key, event ids and name. An existing
// one has its values copied into the members instead. Both paths end in FillControls(), so the
// members must be complete before that call.
void CMarkerDlg::OnInitDialog()
{
    if (!m_marker) {
        m_color = RandomColor();
        if (m_doc) {
            m_key = m_doc->NextFreeKey();
            m_startEventId = m_doc->NextFreeEventId();
            // The end id is simply the next number, for instance 5 after a start id of 4. It is
            // not looked up here; accept() checks it if the type is an interval.
            m_endEventId = m_startEventId + 1;
        }
        SetDefaultName();
        // A document holds at most one Frame marker, so that type cannot be chosen once there is
        // one.
        m_types[1]->setEnabled(!m_doc || !m_doc->FindFrameMarker());
        // Generation runs through dialogs of its own; without them the button would only close.
        m_generateButton->setEnabled(DocumentServices().Offers(IDocumentServices::Generate));
    } else {
        setWindowTitle(QStringLiteral("Edit Marker"));
        // Marker types start at 1 and the button index at 0. The clamp keeps an unexpected type
        // from indexing outside the seven buttons and names.
        m_typeIndex = std::clamp(m_marker->GetType() - 1, 0, 6);
        m_name = m_marker->m_name;
        m_comment = m_marker->m_comment;
        m_startEventId = m_marker->m_startEventId;
        m_endEventId = m_marker->m_endEventId;
        m_key = m_marker->m_key;
        m_show = m_marker->m_show;
        m_color = m_marker->m_color;
        // The type of an existing marker is fixed; its occurrences already carry the data that
        // belongs to that type.
        for (QRadioButton* b : m_types)
            b->setEnabled(false);
        // For an existing marker this button leads to the zones editor, so it needs a Zone
        // Interval type and a service that offers zones. In define mode it stays off.
        m_generateButton->setEnabled(m_marker->GetType() == MT_ZONE_INTERVAL && !m_defineMode &&
                                     DocumentServices().Offers(IDocumentServices::Zones));
        // In define mode the marker object already exists, but the user is still creating it, so
        // the title says so.
        if (m_defineMode)
            setWindowTitle(QStringLiteral("Define New Marker"));
    }
    UpdateEndEnabled();
    FillControls();
    // The name is what a person types first.
    m_nameEdit->setFocus();
    m_nameEdit->selectAll();
}

// Copies the controls into the members and returns false after a message if an event id is not a
// 32-bit integer. The two ids are stored only when both parse, whereas type, name, comment and
// Show are already updated by then. The colour is not read here but in accept().
bool CMarkerDlg::ReadControls()
{
    for (int i = 0; i < 7; ++i)
        if (m_types[i]->isChecked())
            m_typeIndex = i;
    m_name = m_nameEdit->text().toStdString();
    m_comment = m_commentEdit->toPlainText().toStdString();
    m_show = m_showCheck->isChecked();
    const std::optional<int32_t> start = ParseInteger<int32_t>(m_startEdit->text());
    if (!start) {
        platform::AppMessage(kEnterInteger);
        m_startEdit->setFocus();
        return false;
    }
    const std::optional<int32_t> end = ParseInteger<int32_t>(m_endEdit->text());
    if (!end) {
        platform::AppMessage(kEnterInteger);
        m_endEdit->setFocus();
        return false;
    }
    m_startEventId = *start;
    m_endEventId = *end;
    return true;
}

// Applies to new markers only. Reading the controls first keeps the typed comment and event ids,
// which FillControls() would otherwise overwrite with older values. The name is replaced by the
// default for the chosen type.
void CMarkerDlg::OnTypeChanged(int index)
{
    if (m_marker || !ReadControls())
        return;
    m_typeIndex = index;
    SetDefaultName();
    UpdateEndEnabled();
    FillControls();
}

// The controls are read first because FillControls() rewrites them all after the new key is set,
// and unsaved typing would be lost.
void CMarkerDlg::OnChangeKey()
{
    if (!ReadControls() || !m_assignKey)
        return;
    if (const std::optional<int> key = m_assignKey(m_key)) {
        // The key dialog reports no key as -1, while a marker stores it as 0.
        m_key = *key > 0 ? *key : 0;
        FillControls();
    }
}

// The flag is set before accept() so that it is in place when the dialog closes. If a check fails,
// the result is not Accepted and the flag is taken back; otherwise a later plain OK would also
// start generation.
void CMarkerDlg::OnGenerate()
{
    m_generate = true;
    accept();
    if (result() != QDialog::Accepted)
        m_generate = false;
}

void CMarkerDlg::accept()
{
    if (!ReadControls())
        return;
    // Blanks at either end are no part of a name.
    m_name = QString::fromStdString(m_name).trimmed().toStdString();
    m_nameEdit->setText(QString::fromStdString(m_name));
    if (m_doc) {
        // A match counts as a conflict only if it is another marker, so an edited marker may keep
        // its own name, ids and key. For a new marker m_marker is null and every match conflicts.
        auto other = [this](const CMarker* found) { return found && found != m_marker; };
        if (other(m_doc->FindMarkerByName(m_name))) {
            platform::AppMessage(
                "The Event Name you have entered is already in use.\nPlease choose another.");
            return;
        }
        // -1 is no id at all, and never in use.
        if (m_startEventId != -1 && other(m_doc->FindMarkerByEventId(m_startEventId))) {
            platform::AppMessage(
                "The Start Event Id you have entered is already in use.\nPlease choose another.");
            return;
        }
        // The end id matters only for interval types, so a value left in the disabled field of
        // another type cannot block OK.
        if (IsIntervalMarkerType(m_typeIndex + 1) && m_endEventId != -1 &&
            other(m_doc->FindMarkerByEventId(m_endEventId))) {
            platform::AppMessage(
                "The End Event Id you have entered is already in use.\nPlease choose another.");
            return;
        }
        // No key (0) and the placeholder that every marker gets once the keys run out are
        // shared by design.
        if (IsRealKey(m_key) && other(m_doc->FindMarkerByKey(m_key))) {
            platform::AppMessage(
                "The Associated Key you have entered is already in use.\nPlease choose another.");
            return;
        }
    }
    m_color = m_colorPicker->GetColor();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Occurrence dialog

CMarkerOccDlg::CMarkerOccDlg(CVidarraDoc* doc, CMarker* marker, int mode, QWidget* parent)
    : QDialog(parent),
      m_mode(mode),
      m_doc(doc),
      m_marker(marker)
{
    setWindowTitle(QStringLiteral("New Marker Occurrence"));
    auto* layout = new QGridLayout(this);
    m_markers = new QComboBox(this);
    layout->addWidget(new QLabel(QStringLiteral("Marker :"), this), 0, 0);
    layout->addWidget(m_markers, 0, 1, 1, 2);
    m_timeEdit = new QLineEdit(this);
    layout->addWidget(new QLabel(QStringLiteral("Time :"), this), 1, 0);
    layout->addWidget(m_timeEdit, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("(secs)"), this), 1, 2);
    m_endLabel = new QLabel(QStringLiteral("End Time :"), this);
    m_endEdit = new QLineEdit(this);
    m_endSecs = new QLabel(QStringLiteral("(secs)"), this);
    layout->addWidget(m_endLabel, 2, 0);
    layout->addWidget(m_endEdit, 2, 1);
    layout->addWidget(m_endSecs, 2, 2);
    m_value1Label = new QLabel(QStringLiteral("Value :"), this);
    m_value1Edit = new QLineEdit(this);
    layout->addWidget(m_value1Label, 3, 0);
    layout->addWidget(m_value1Edit, 3, 1);
    m_value2Label = new QLabel(QStringLiteral("Y :"), this);
    m_value2Edit = new QLineEdit(this);
    layout->addWidget(m_value2Label, 4, 0);
    layout->addWidget(m_value2Edit, 4, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMarkerOccDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 5, 0, 1, 3);
}

// Shows only the fields that the marker's type uses: an end time for intervals, one value for
// Scalar, X and Y for Coordinates. The same first value field serves as Value or X, and only its
// label changes. Without a marker the dialog behaves as for a time-only one.
void CMarkerOccDlg::OnInitDialog()
{
    if (m_mode == 1)
        setWindowTitle(QStringLiteral("Edit Marker Occurrence"));
    m_markers->clear();
    if (m_doc)
        for (int i = 0; i < m_doc->GetMarkerCount(); ++i)
            m_markers->addItem(QString::fromStdString(m_doc->GetMarker(i)->m_name));
    // The marker this dialog enters data for, which need not be the selected one.
    m_markers->setCurrentIndex(m_doc ? m_doc->GetMarkerIndex(m_marker) : -1);
    // The list only displays the marker; the choice is fixed by the caller.
    m_markers->setEnabled(false);
    const int type = m_marker ? m_marker->GetType() : MT_TIME;
    const bool interval = IsIntervalMarkerType(type);
    const bool value1 = type == MT_SCALAR || type == MT_COORDINATES;
    const bool value2 = type == MT_COORDINATES;
    for (QWidget* w : {static_cast<QWidget*>(m_endLabel), static_cast<QWidget*>(m_endEdit),
                       static_cast<QWidget*>(m_endSecs)})
        w->setVisible(interval);
    m_value1Label->setVisible(value1);
    m_value1Edit->setVisible(value1);
    m_value2Label->setVisible(value2);
    m_value2Edit->setVisible(value2);
    m_value1Label->setText(type == MT_COORDINATES ? QStringLiteral("X :") : QStringLiteral("Value"));
    m_timeEdit->setText(FormatSeconds(m_time));
    m_endEdit->setText(FormatSeconds(m_endTime));
    m_value1Edit->setText(QString::number(m_value1));
    m_value2Edit->setText(QString::number(m_value2));
    m_timeEdit->setFocus();
    m_timeEdit->selectAll();
}

// Works on local copies and writes the members only after every visible field has passed, so a
// refused OK leaves them as they were. Fields hidden for the type are not parsed, and their
// members keep the values they came with.
void CMarkerOccDlg::accept()
{
    const int type = m_marker ? m_marker->GetType() : MT_TIME;
    // A time must also fit the tick range once converted.
    const double maxSeconds = m_doc ? m_doc->TicksToSeconds(std::numeric_limits<int64_t>::max() / 2) : 1e12;
    // Negative times are accepted down to the same limit. The limit is taken from half the int64_t
    // range, which leaves headroom above the largest accepted time once it is in ticks.
    auto readTime = [&](QLineEdit* edit, double& out) {
        const std::optional<double> x = ParseNumber(edit->text());
        if (!x || std::fabs(*x) > maxSeconds) {
            platform::AppMessage(kEnterNumber);
            edit->setFocus();
            return false;
        }
        out = *x;
        return true;
    };
    // Values are 16-bit, so "32767" is accepted and "32768" brings the message.
    auto readValue = [](QLineEdit* edit, int16_t& out) {
        const std::optional<int16_t> v = ParseInteger<int16_t>(edit->text());
        if (!v) {
            platform::AppMessage(kEnterInteger);
            edit->setFocus();
            return false;
        }
        out = *v;
        return true;
    };
    double time = m_time, endTime = m_endTime;
    int16_t v1 = m_value1, v2 = m_value2;
    if (!readTime(m_timeEdit, time))
        return;
    if (IsIntervalMarkerType(type) && !readTime(m_endEdit, endTime))
        return;
    if ((type == MT_SCALAR || type == MT_COORDINATES) && !readValue(m_value1Edit, v1))
        return;
    if (type == MT_COORDINATES) {
        if (!readValue(m_value2Edit, v2))
            return;
        // Outside the tracking space the exported tracking words would be corrupted.
        if (v1 < 0 || v1 > 1023 || v2 < 0 || v2 > 767 || (v1 == 0 && v2 == 0)) {
            platform::AppMessage(kCoordinatesOutOfRange);
            // One message covers both coordinates, so the focus goes to X whichever of the two was
            // out of range.
            m_value1Edit->setFocus();
            return;
        }
    }
    m_time = time;
    m_endTime = endTime;
    m_value1 = v1;
    m_value2 = v2;
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Find Marker dialog

CFindMarkerDlg::CFindMarkerDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Find Marker Occurrences"));
    auto* layout = new QVBoxLayout(this);
    m_useSelected = new QCheckBox(QStringLiteral("Use Selected Marker as Marker To Find"), this);
    layout->addWidget(m_useSelected);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Marker To Find:"), this));
    m_markers = new QComboBox(this);
    row->addWidget(m_markers, 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFindMarkerDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Following the selection makes the list pointless, so it is disabled while the box is ticked.
    connect(m_useSelected, &QCheckBox::toggled, this, [this](bool on) {
        m_follow = on;
        m_markers->setEnabled(!on);
    });
}

// The list is filled in document order, so a list position is also a marker index, both here and
// when accept() stores it.
void CFindMarkerDlg::OnInitDialog()
{
    m_markers->clear();
    if (m_doc)
        for (int i = 0; i < m_doc->GetMarkerCount(); ++i)
            m_markers->addItem(QString::fromStdString(m_doc->GetMarker(i)->m_name));
    m_markers->setCurrentIndex(m_doc ? m_doc->GetFindMarkerIndex() : -1);
    m_useSelected->setChecked(m_follow);
    // Set explicitly because setChecked() emits toggled only on a change. With m_follow false and
    // the box still unticked, the handler would not run.
    m_markers->setEnabled(!m_follow);
}

void CFindMarkerDlg::accept()
{
    m_follow = m_useSelected->isChecked();
    // This is -1 when nothing is selected, as with an empty marker list. The position is stored
    // even when following is on.
    m_chosen = m_markers->currentIndex();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Providers

bool CMarkupOccurrenceDialogsQt::Offers(Dialog dialog) const
{
    switch (dialog) {
    case MarkerOcc:
    case FindMarker:
    case Shift:
    case SnapTo:
    case InterpMissing:
    case IntervalOps:
    case LoopingInterval:
        return true;
    default:
        return false;
    }
}

// Returns false on Cancel and leaves data untouched. m_value1 carries either the scalar value or
// X, chosen by the marker's type.
bool CMarkupOccurrenceDialogsQt::MarkerOccDialog(CVidarraDoc& doc, CMarker& marker, bool edit,
                                                 OccurrenceDlgData& data)
{
    CMarkerOccDlg dlg(&doc, &marker, edit ? 1 : 0, DialogParent());
    dlg.m_time = data.start;
    dlg.m_endTime = data.end;
    const bool coordinates = marker.GetType() == MT_COORDINATES;
    dlg.m_value1 = coordinates ? data.x : data.value;
    dlg.m_value2 = data.y;
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    data.start = dlg.m_time;
    data.end = dlg.m_endTime;
    // The first field goes into both value and x, so the caller can read whichever fits the
    // marker's type. For coordinates (100, 50), value and x are both 100 and y is 50.
    data.value = dlg.m_value1;
    data.x = dlg.m_value1;
    data.y = dlg.m_value2;
    return true;
}

bool CMarkupOccurrenceDialogsQt::FindMarkerDialog(CVidarraDoc& doc, bool& followsSelection, int& findMarker)
{
    CFindMarkerDlg dlg(&doc, DialogParent());
    dlg.m_follow = followsSelection;
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return false;
    followsSelection = dlg.m_follow;
    findMarker = dlg.m_chosen;
    return true;
}

bool CMarkupMarkerServicesQt::Offers(Dialog dialog) const
{
    return dialog == Marker || dialog == Levels || dialog == Zones || dialog == Generate;
}

std::optional<MarkerDlgData> CMarkupMarkerServicesQt::MarkerDialog(CVidarraDoc& doc, CMarker* marker,
                                                                   bool option)
{
    CMarkerDlg dlg(&doc, marker, DialogParent());
    // Must come before OnInitDialog(), which picks the title and the state of the generate button
    // from it.
    dlg.m_defineMode = option;
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    MarkerDlgData data;
    data.name = dlg.m_name;
    data.comment = dlg.m_comment;
    // This is the zero-based button index, one less than the marker type: 3 stands for Scalar,
    // whose type number is 4.
    data.typeChoice = dlg.m_typeIndex;
    data.startEventId = dlg.m_startEventId;
    data.endEventId = dlg.m_endEventId;
    data.key = dlg.m_key;
    data.color = dlg.m_color;
    data.show = dlg.m_show;
    // A new marker generates its occurrences; an edited Zone Interval marker opens the zones
    // editor first.
    data.generateOccurrences = !marker && dlg.m_generate;
    // At most one of the two flags is set, since the same button means generation without a marker
    // and the zones editor with one.
    data.zoneOption = marker && dlg.m_generate;
    return data;
}
