/*
 * Lets the user set up work on marker occurrences: removing or invalidating by intervals,
 * shifting, snapping, filling gaps and choosing the playback loop. Each dialog's constructor only
 * builds the widgets and connections, so OnInitDialog has to run before use to fill the lists from
 * the document and set the starting state. From then on handlers keep labels, enabling and derived
 * figures in step with the selection, and accept gathers the answer. Four of the dialogs leave
 * that answer in m_choice and change nothing in the document themselves; the looping dialog
 * applies its answer to the document directly. Markers are mostly looked up again by the name
 * shown in a combo box.
 */
#include "markup/ui/OccurrenceToolDialogs.h"

#include "markup/model/Marker.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/DialogFields.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include <cstdio>

using namespace dialog_fields;

namespace {

// The buttons are connected to QDialog::accept and reject, which are virtual slots, so OK runs the
// accept override of the dialog passed in. An override that returns without calling
// QDialog::accept therefore keeps the dialog open.
QDialogButtonBox* OkCancel(QDialog* dlg)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

// The marker must not be null.
QString Name(const CMarker* m) { return QString::fromStdString(m->m_name); }

// Markers with at least one occurrence, in document order, each entry holding its index.
void ListMarkersWithOccurrences(QComboBox* box, const CVidarraDoc* doc)
{
    // Clearing and adding both change the current index, so callers that have a handler on the box
    // block its signals first. With no document the box simply ends up empty.
    box->clear();
    if (doc)
        for (int i = 0; i < doc->GetMarkerCount(); ++i)
            if (doc->GetMarker(i)->GetOccurrenceCount() > 0)
                box->addItem(Name(doc->GetMarker(i)), i);
}

// MatchFixedString compares whole strings without regard to case, so a stored "spike" selects an
// entry "Spike". A name that is not listed gives index -1, which leaves the box with no selection.
void SelectByName(QComboBox* box, const std::string& name)
{
    box->setCurrentIndex(box->findText(QString::fromStdString(name), Qt::MatchFixedString));
}

// Goes by the entry's text rather than its item data, so it also works for lists filled with bare
// names, as the interpolation dialog does. The result is null without a document or a selection,
// and callers test for null before using it.
const CMarker* EntryMarker(const CVidarraDoc* doc, const QComboBox* box)
{
    if (!doc || box->currentIndex() < 0)
        return nullptr;
    return doc->FindMarkerByName(box->currentText().toStdString());
}

QLineEdit* ReadOnly(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interval operations

CIntervalOpsDlg::CIntervalOpsDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    // The two radio buttons get no text here because their wording depends on the negate flag;
    // ApplyTexts supplies it.
    setWindowTitle(QStringLiteral("Interval Operations"));
    auto* layout = new QGridLayout(this);
    m_intervals = new QComboBox(this);
    m_targets = new QComboBox(this);
    m_invalidate = new QRadioButton(this);
    m_remove = new QRadioButton(this);
    m_negate = new QCheckBox(QStringLiteral("Negate the selected operation "), this);
    layout->addWidget(new QLabel(QStringLiteral("Interval Marker :"), this), 0, 0);
    layout->addWidget(m_intervals, 0, 1);
    layout->addWidget(m_invalidate, 1, 0, 1, 2);
    layout->addWidget(m_remove, 2, 0);
    layout->addWidget(m_targets, 2, 1);
    layout->addWidget(m_negate, 3, 0, 1, 2);
    layout->addWidget(OkCancel(this), 4, 0, 1, 2);
    // The clicked signal comes from user action and not from setChecked, so code that checks a
    // button itself must also set m_choice.operation and call ApplyTexts, as OnInitDialog does.
    connect(m_invalidate, &QRadioButton::clicked, this, [this] {
        m_choice.operation = IOP_INVALIDATE_WAVEFORMS;
        ApplyTexts();
    });
    connect(m_remove, &QRadioButton::clicked, this, [this] {
        m_choice.operation = IOP_REMOVE_OCCURRENCES;
        ApplyTexts();
    });
    connect(m_negate, &QCheckBox::clicked, this, [this](bool on) {
        m_choice.negate = on;
        ApplyTexts();
    });
}

// Splits the document's markers in two: interval types can supply the intervals, and the rest can
// have occurrences removed. The operation always restarts at invalidating waveforms, while the
// negate flag is carried over from m_choice.
void CIntervalOpsDlg::OnInitDialog()
{
    m_intervals->clear();
    m_targets->clear();
    if (m_doc)
        for (int i = 0; i < m_doc->GetMarkerCount(); ++i) {
            const CMarker* m = m_doc->GetMarker(i);
            (IsIntervalMarkerType(m->GetType()) ? m_intervals : m_targets)->addItem(Name(m), i);
        }
    // The entry added last is left selected.
    m_intervals->setCurrentIndex(m_intervals->count() - 1);
    // With an empty list this is index 0 - 1 = -1, meaning no selection, which accept checks for.
    m_targets->setCurrentIndex(m_targets->count() - 1);
    m_invalidate->setChecked(true);
    m_choice.operation = IOP_INVALIDATE_WAVEFORMS;
    m_negate->setChecked(m_choice.negate);
    ApplyTexts();
}

// Rewords both operations to match the negate flag and opens the target list only for removal,
// since invalidating waveforms needs no target marker. Must run after each change to either value.
void CIntervalOpsDlg::ApplyTexts()
{
    m_targets->setEnabled(m_choice.operation == IOP_REMOVE_OCCURRENCES);
    if (m_choice.negate) {
        m_invalidate->setText(QStringLiteral("Invalidate Waveforms that occur outside of the Intervals"));
        m_remove->setText(QStringLiteral("Remove Occurences outside of the Intervals, for Marker :"));
    } else {
        m_invalidate->setText(QStringLiteral("Invalidate Waveforms that occur within the Intervals"));
        m_remove->setText(QStringLiteral("Remove Occurences within the Intervals, for Marker :"));
    }
}

void CIntervalOpsDlg::accept()
{
    m_choice.negate = m_negate->isChecked();
    // An interval marker is required for both operations, so without one OK does nothing and the
    // dialog stays open. A missing target does not block OK; it just leaves m_choice.targetMarker
    // as it was.
    if (m_intervals->currentIndex() < 0)
        return;
    m_choice.intervalMarker = m_intervals->currentText().toStdString();
    if (m_targets->currentIndex() >= 0)
        m_choice.targetMarker = m_targets->currentText().toStdString();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Shift

CShiftDlg::CShiftDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Shift Marker Occurrences"));
    auto* layout = new QGridLayout(this);
    m_marker = new QComboBox(this);
    m_reference = new QComboBox(this);
    m_firstTime = ReadOnly(this);
    m_lastTime = ReadOnly(this);
    m_range = ReadOnly(this);
    m_amount = new QLineEdit(this);
    m_target = new QLineEdit(this);
    m_occurrence = new QLineEdit(this);
    m_modes[0] = new QRadioButton(QStringLiteral("Shift by"), this);
    m_modes[1] = new QRadioButton(QStringLiteral("Shift so that first Occurrence is at time "), this);
    m_modes[2] =
        new QRadioButton(QStringLiteral("Shift so that first Occurrence is at time of Marker"), this);
    int row = 0;
    layout->addWidget(new QLabel(QStringLiteral("Marker :"), this), row, 0);
    layout->addWidget(m_marker, row++, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("First Occurrence :"), this), row, 0);
    layout->addWidget(m_firstTime, row++, 1);
    layout->addWidget(new QLabel(QStringLiteral("Last Occurrence :"), this), row, 0);
    layout->addWidget(m_lastTime, row++, 1);
    layout->addWidget(new QLabel(QStringLiteral("Range :"), this), row, 0);
    layout->addWidget(m_range, row++, 1);
    layout->addWidget(m_modes[0], row, 0);
    layout->addWidget(m_amount, row, 1);
    layout->addWidget(new QLabel(QStringLiteral("(secs)"), this), row++, 2);
    layout->addWidget(m_modes[1], row, 0);
    layout->addWidget(m_target, row, 1);
    layout->addWidget(new QLabel(QStringLiteral("(secs)"), this), row++, 2);
    layout->addWidget(m_modes[2], row, 0);
    layout->addWidget(m_reference, row++, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Occurrence # :"), this), row, 0, Qt::AlignRight);
    layout->addWidget(m_occurrence, row++, 1);
    layout->addWidget(OkCancel(this), row, 0, 1, 3);
    // The button's index is stored as the mode, so the order of m_modes has to match the values of
    // the SHIFT_ constants that ApplyEnabling and accept compare against.
    for (int i = 0; i < 3; ++i)
        connect(m_modes[i], &QRadioButton::clicked, this, [this, i] {
            m_choice.mode = i;
            ApplyEnabling();
        });
    connect(m_marker, &QComboBox::currentIndexChanged, this, &CShiftDlg::ShowMarkerTimes);
}

void CShiftDlg::OnInitDialog()
{
    {
        // Filling the box would otherwise run ShowMarkerTimes for half-built lists; it is called
        // once below when the selection is final. The reference box has no handler and needs no
        // blocker.
        const QSignalBlocker block(m_marker);
        ListMarkersWithOccurrences(m_marker, m_doc);
        ListMarkersWithOccurrences(m_reference, m_doc);
        SelectByName(m_marker, m_choice.marker);
        SelectByName(m_reference, m_choice.shiftToMarker);
    }
    // The mode always restarts at a plain shift, whatever m_choice held before; the marker names,
    // seconds and occurrence number are kept.
    m_choice.mode = SHIFT_BY;
    m_modes[0]->setChecked(true);
    // Both time fields start from the same stored number because m_choice has one seconds value
    // that serves either mode; accept picks which field goes back into it.
    m_amount->setText(Seconds(m_choice.seconds));
    m_target->setText(Seconds(m_choice.seconds));
    m_occurrence->setText(QString::number(m_choice.occurrence));
    ShowMarkerTimes();
    ApplyEnabling();
}

// Takes the first and last stored start times as the extent, which relies on m_startTimes being in
// time order. Starts at 2.0 and 9.5 seconds show a range of 7.5; the end times of an interval
// marker play no part. With no marker selected all three fields show zero.
void CShiftDlg::ShowMarkerTimes()
{
    const CMarker* m = EntryMarker(m_doc, m_marker);
    double first = 0, last = 0;
    if (m && !m->m_startTimes.empty()) {
        first = m_doc->TicksToSeconds(m->m_startTimes.front());
        last = m_doc->TicksToSeconds(m->m_startTimes.back());
    }
    m_firstTime->setText(Seconds(first));
    m_lastTime->setText(Seconds(last));
    m_range->setText(Seconds(last - first));
}

void CShiftDlg::ApplyEnabling()
{
    m_amount->setEnabled(m_choice.mode == SHIFT_BY);
    m_target->setEnabled(m_choice.mode == SHIFT_FIRST_TO_TIME);
    m_reference->setEnabled(m_choice.mode == SHIFT_FIRST_TO_MARKER);
    m_occurrence->setEnabled(m_choice.mode == SHIFT_FIRST_TO_MARKER);
}

void CShiftDlg::accept()
{
    if (m_marker->currentIndex() >= 0)
        m_choice.marker = m_marker->currentText().toStdString();
    if (m_reference->currentIndex() >= 0)
        m_choice.shiftToMarker = m_reference->currentText().toStdString();
    double amount = 0, target = 0;
    int occurrence = 0;
    // All three fields must parse, including those disabled in the current mode, or the dialog
    // stays open. The marker names above have already been stored by then, but the numbers have
    // not.
    if (!Number(m_amount, amount) || !Number(m_target, target) || !Integer(m_occurrence, occurrence))
        return;
    // With 1.5 in the shift field and 12 in the time field, the first-to-time mode stores 12 and
    // the other two modes store 1.5.
    m_choice.seconds = m_choice.mode == SHIFT_FIRST_TO_TIME ? target : amount;
    m_choice.occurrence = occurrence;
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Snap-To

CSnapToDlg::CSnapToDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Snap-To Marker Occurrences"));
    auto* layout = new QGridLayout(this);
    m_marker = new QComboBox(this);
    m_target = new QComboBox(this);
    m_directions[0] = new QRadioButton(QStringLiteral("Snap-to Previous Occurrence"), this);
    m_directions[1] = new QRadioButton(QStringLiteral("Snap-to Next Occurrence"), this);
    m_directions[2] = new QRadioButton(QStringLiteral("Snap-to Closest Occurrence"), this);
    m_independent = new QCheckBox(QStringLiteral("Snap interval start and end times independently"), this);
    layout->addWidget(new QLabel(QStringLiteral("Marker to Adjust :"), this), 0, 0);
    layout->addWidget(m_marker, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Snap-To Marker :"), this), 1, 0);
    layout->addWidget(m_target, 1, 1);
    for (int i = 0; i < 3; ++i)
        layout->addWidget(m_directions[i], 2 + i, 0, 1, 2);
    layout->addWidget(m_independent, 5, 0, 1, 2);
    layout->addWidget(OkCancel(this), 6, 0, 1, 2);
    // The direction buttons and the check box have no handlers; accept reads them directly. Only
    // the marker choice affects the state of another control.
    connect(m_marker, &QComboBox::currentIndexChanged, this, &CSnapToDlg::ApplyEnabling);
}

void CSnapToDlg::OnInitDialog()
{
    {
        // Keeps ApplyEnabling from running while the list is being rebuilt; it is called
        // explicitly at the end.
        const QSignalBlocker block(m_marker);
        ListMarkersWithOccurrences(m_marker, m_doc);
        ListMarkersWithOccurrences(m_target, m_doc);
        SelectByName(m_marker, m_choice.marker);
        SelectByName(m_target, m_choice.target);
    }
    // The clamp keeps a stored mode within the three-button array: -1 becomes 0 and 5 becomes 2.
    m_directions[std::clamp(m_choice.mode, 0, 2)]->setChecked(true);
    m_independent->setChecked(m_choice.endsIndependently);
    ApplyEnabling();
}

// Separate start and end snapping makes sense only for a marker that has both times, so the box is
// disabled for other types and when nothing is selected. Its check mark is left alone and is still
// read by accept.
void CSnapToDlg::ApplyEnabling()
{
    const CMarker* m = EntryMarker(m_doc, m_marker);
    m_independent->setEnabled(m && IsIntervalMarkerType(m->GetType()));
}

void CSnapToDlg::accept()
{
    if (m_marker->currentIndex() >= 0)
        m_choice.marker = m_marker->currentText().toStdString();
    if (m_target->currentIndex() >= 0)
        m_choice.target = m_target->currentText().toStdString();
    // The index of the checked button becomes the mode, the reverse of the lookup in OnInitDialog.
    // If none were checked, the previous mode would stay.
    for (int i = 0; i < 3; ++i)
        if (m_directions[i]->isChecked())
            m_choice.mode = i;
    m_choice.endsIndependently = m_independent->isChecked();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Interpolate missing occurrences

CInterpMissingDlg::CInterpMissingDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Interpolate Missing Occurrences"));
    auto* layout = new QGridLayout(this);
    m_marker = new QComboBox(this);
    m_frameTimes = new QRadioButton(QStringLiteral("Use Frame Marker Times"), this);
    m_periodic = new QRadioButton(QStringLiteral("Assume Periodicity"), this);
    m_hold = new QRadioButton(QStringLiteral("Sample-and-hold the previous value"), this);
    m_linear = new QRadioButton(QStringLiteral("Linear Interpolation"), this);
    m_newMarker =
        new QCheckBox(QStringLiteral("Generate new Time-only Marker at times for added Occurrences"), this);
    m_tolerance = new QLineEdit(QStringLiteral("0.1"), this);
    m_statsList = new QListWidget(this);
    m_gapList = new QListWidget(this);
    // Radio buttons exclude each other among siblings with the same parent. Adding them to a group
    // box's layout moves them under that box, which gives two independent pairs; left directly on
    // the dialog, all four would form one set and a time source and a value method could not both
    // be checked.
    auto* times = new QGroupBox(QStringLiteral("Times of added Occurrences"), this);
    auto* timesLayout = new QVBoxLayout(times);
    timesLayout->addWidget(m_frameTimes);
    timesLayout->addWidget(m_periodic);
    auto* values = new QGroupBox(QStringLiteral("Values of added Occurrences"), this);
    auto* valuesLayout = new QVBoxLayout(values);
    valuesLayout->addWidget(m_linear);
    valuesLayout->addWidget(m_hold);
    layout->addWidget(new QLabel(QStringLiteral("Marker :"), this), 0, 0);
    layout->addWidget(m_marker, 0, 1, 1, 3);
    layout->addWidget(times, 1, 0, 1, 2);
    layout->addWidget(values, 1, 2, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Tolerance for Gaps : "), this), 2, 0);
    layout->addWidget(m_tolerance, 2, 1);
    layout->addWidget(m_newMarker, 3, 0, 1, 4);
    layout->addWidget(m_statsList, 4, 0, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("Gap Size Distribution : "), this), 4, 2, 1, 2);
    layout->addWidget(m_gapList, 5, 2, 1, 2);
    layout->addWidget(OkCancel(this), 6, 0, 1, 4);
    connect(m_marker, &QComboBox::currentIndexChanged, this, &CInterpMissingDlg::ComputeStatistics);
    // Runs on every edit of the text, so the statistics follow the typing. Text that does not read
    // as a number, such as an emptied field, counts as a tolerance of 0.0.
    connect(m_tolerance, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_choice.tolerance = ReadDouble(text).value_or(0.0);
        ComputeStatistics();
    });
}

const CMarker* CInterpMissingDlg::Chosen() const { return EntryMarker(m_doc, m_marker); }

void CInterpMissingDlg::OnInitDialog()
{
    {
        // Holds back ComputeStatistics until both the marker and the tolerance are set; the call
        // at the end then does the work once.
        const QSignalBlocker block(m_marker);
        // Names are collected first so that they can be sorted, and are added without a document
        // index. Chosen must therefore find the marker by name. Interval markers and markers
        // without occurrences are left out.
        QStringList names;
        if (m_doc)
            for (int i = 0; i < m_doc->GetMarkerCount(); ++i) {
                const CMarker* m = m_doc->GetMarker(i);
                if (!IsIntervalMarkerType(m->GetType()) && m->GetOccurrenceCount() > 0)
                    names.push_back(Name(m));
            }
        // Sorted without regard to case.
        names.sort(Qt::CaseInsensitive);
        m_marker->clear();
        m_marker->addItems(names);
        SelectByName(m_marker, m_choice.marker);
        // A stored name that is no longer listed falls back to the first entry, so a marker is
        // selected whenever the list has one.
        if (m_marker->currentIndex() < 0 && m_marker->count() > 0)
            m_marker->setCurrentIndex(0);
    }
    m_linear->setChecked(true);
    m_periodic->setChecked(true);
    {
        // The stored tolerance is set by hand because the blocked setText does not reach the
        // handler that normally updates it. Both must hold the same number, or the statistics
        // would not match the field.
        const QSignalBlocker block(m_tolerance);
        m_choice.tolerance = 0.1;
        m_tolerance->setText(QStringLiteral("0.1"));
    }
    ComputeStatistics();
}

// Frame times need a frame marker in the document. Periodicity needs at least three occurrences,
// which give two spacings to compare; two occurrences give only one. The value methods apply only
// to scalar and coordinate markers, as other types have no values to fill in here. Only enabling
// changes, not which button is checked.
void CInterpMissingDlg::ApplyEnabling()
{
    m_frameTimes->setEnabled(m_doc && m_doc->FindFrameMarker() != nullptr);
    const CMarker* m = Chosen();
    m_periodic->setEnabled(m && m->GetOccurrenceCount() >= 3);
    const bool values = m && (m->GetType() == MT_SCALAR || m->GetType() == MT_COORDINATES);
    m_linear->setEnabled(values);
    m_hold->setEnabled(values);
}

void CInterpMissingDlg::ComputeStatistics()
{
    m_statsList->clear();
    m_gapList->clear();
    // Resetting first means that no gaps from a previously selected marker survive when nothing is
    // chosen, since accept copies m_stats into the answer.
    m_stats = PeriodicityStats();
    const CMarker* m = Chosen();
    if (m) {
        // Dereferencing m_doc is sound here because Chosen returns null when there is no document.
        m_stats = ComputePeriodicity(*m_doc, *m, m_choice.tolerance);
        for (const std::string& line : m_stats.statsLines)
            m_statsList->addItem(QString::fromStdString(line));
        for (const std::string& line : m_stats.gapLines)
            m_gapList->addItem(QString::fromStdString(line));
    }
    ApplyEnabling();
}

void CInterpMissingDlg::accept()
{
    if (m_marker->currentIndex() >= 0)
        m_choice.marker = m_marker->currentText().toStdString();
    // Both flags come from the one periodicity button, so exactly one of them is true.
    m_choice.useFrameTimes = !m_periodic->isChecked();
    m_choice.assumePeriodicity = !m_choice.useFrameTimes;
    m_choice.linear = !m_hold->isChecked();
    m_choice.generateTimeMarker = m_newMarker->isChecked();
    // The gaps and the period are those of the last ComputeStatistics run. It reruns on each
    // change of marker or tolerance, so they belong to the settings on screen and need no new
    // calculation.
    m_choice.gaps = m_stats.gaps;
    m_choice.period = m_stats.nonGapAverage;
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Looping interval

CLoopIntervalDlg::CLoopIntervalDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Looping Interval"));
    auto* layout = new QGridLayout(this);
    m_modes[0] = new QRadioButton(QStringLiteral("Loop over entire file"), this);
    m_modes[1] = new QRadioButton(QStringLiteral("Loop over an Interval Marker Occurrence :"), this);
    m_modes[2] = new QRadioButton(QStringLiteral("Loop over an arbitrary time interval :"), this);
    m_choices[0] = new QRadioButton(QStringLiteral("Nearest Occurrence"), this);
    m_choices[1] = new QRadioButton(QStringLiteral("Use Selected Occurrence"), this);
    // All five radio buttons are children of the dialog and would exclude each other. The two
    // groups separate them, so that a loop mode and an occurrence choice can be checked at the
    // same time.
    auto* modeGroup = new QButtonGroup(this);
    auto* choiceGroup = new QButtonGroup(this);
    for (QRadioButton* b : m_modes)
        modeGroup->addButton(b);
    for (QRadioButton* b : m_choices)
        choiceGroup->addButton(b);
    m_marker = new QComboBox(this);
    m_occurrences = new QComboBox(this);
    m_start = new QLineEdit(this);
    m_end = new QLineEdit(this);
    layout->addWidget(m_modes[0], 0, 0, 1, 3);
    layout->addWidget(m_modes[1], 1, 0, 1, 3);
    layout->addWidget(m_marker, 2, 1, 1, 2);
    layout->addWidget(m_choices[0], 3, 1, 1, 2);
    layout->addWidget(m_choices[1], 4, 1);
    layout->addWidget(m_occurrences, 4, 2);
    layout->addWidget(m_modes[2], 5, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Start :"), this), 6, 1);
    layout->addWidget(m_start, 6, 2);
    layout->addWidget(new QLabel(QStringLiteral("End :"), this), 7, 1);
    layout->addWidget(m_end, 7, 2);
    layout->addWidget(OkCancel(this), 8, 0, 1, 3);
    // The handlers keep m_mode and m_occurrenceChoice current, and accept reads those members
    // rather than the buttons. The button order must match the LOOP_ constants.
    for (int i = 0; i < 3; ++i)
        connect(m_modes[i], &QRadioButton::clicked, this, [this, i] {
            m_mode = i;
            ApplyEnabling();
        });
    for (int i = 0; i < 2; ++i)
        connect(m_choices[i], &QRadioButton::clicked, this, [this, i] {
            m_occurrenceChoice = i;
            ApplyEnabling();
        });
    connect(m_marker, &QComboBox::currentIndexChanged, this, &CLoopIntervalDlg::FillOccurrences);
}

void CLoopIntervalDlg::OnInitDialog()
{
    {
        // Blocks FillOccurrences during the rebuild; it is called once below, after the document's
        // loop marker has been selected.
        const QSignalBlocker block(m_marker);
        m_marker->clear();
        if (m_doc) {
            for (int i = 0; i < m_doc->GetMarkerCount(); ++i)
                if (IsIntervalMarkerType(m_doc->GetMarker(i)->GetType()))
                    m_marker->addItem(Name(m_doc->GetMarker(i)), i);
            // The item data is the marker's index in the document, which differs from its row here
            // because other marker types are skipped. If the loop marker is not in the list,
            // findData returns -1 and nothing is selected.
            m_marker->setCurrentIndex(m_marker->findData(m_doc->GetLoopMarker()));
        }
    }
    if (m_doc) {
        m_start->setText(Seconds(m_doc->GetLoopStart()));
        m_end->setText(Seconds(m_doc->GetLoopEnd()));
        m_mode = InitialLoopMode(*m_doc);
    }
    FillOccurrences();
    // Both members index the button arrays directly, so m_mode must be 0 to 2 and
    // m_occurrenceChoice 0 or 1.
    m_modes[m_mode]->setChecked(true);
    m_choices[m_occurrenceChoice]->setChecked(true);
    ApplyEnabling();
}

// Lists the occurrences of the selected marker in stored order, so that a row number is also the
// occurrence index that accept passes on. Runs at start-up and on each change of marker.
void CLoopIntervalDlg::FillOccurrences()
{
    m_occurrences->clear();
    const CMarker* m = EntryMarker(m_doc, m_marker);
    if (!m)
        return;
    // The shorter of the two arrays sets the count, so each row has both a start and an end.
    const size_t n = std::min(m->m_startTimes.size(), m->m_endTimes.size());
    for (size_t i = 0; i < n; ++i) {
        char text[96];
        // A start of 1.5 and an end of 2.25 seconds read "1.500000 - 2.250000". The size limit
        // cuts off anything that would not fit the buffer.
        std::snprintf(text, sizeof text, "%f - %f", m_doc->TicksToSeconds(m->m_startTimes[i]),
                      m_doc->TicksToSeconds(m->m_endTimes[i]));
        m_occurrences->addItem(QString::fromLatin1(text));
    }
    // The selected occurrence comes from the document and may exceed what this marker has: index 5
    // in a list of three rows gives -1, no selection. An index of 2 selects the third row.
    const int selected = m_doc->GetSelectedOccurrence();
    m_occurrences->setCurrentIndex(selected < m_occurrences->count() ? selected : -1);
}

// The marker controls belong to the interval mode and the time fields to the arbitrary mode. The
// occurrence list also needs the choice of a selected occurrence, so changing either radio set has
// to call this.
void CLoopIntervalDlg::ApplyEnabling()
{
    const bool interval = m_mode == LOOP_INTERVAL_MARKER;
    m_marker->setEnabled(interval);
    m_choices[0]->setEnabled(interval);
    m_choices[1]->setEnabled(interval);
    m_occurrences->setEnabled(interval && m_occurrenceChoice == LOOP_SELECTED);
    m_start->setEnabled(m_mode == LOOP_ARBITRARY);
    m_end->setEnabled(m_mode == LOOP_ARBITRARY);
}

// Collects the controls into a LoopChoice and applies it to the document at once. Without a
// document OK only closes the dialog.
void CLoopIntervalDlg::accept()
{
    if (m_doc) {
        LoopChoice c;
        c.mode = m_mode;
        c.marker = m_marker->currentIndex() >= 0 ? m_marker->currentText().toStdString() : std::string();
        c.occurrenceChoice = m_occurrenceChoice;
        // This is -1 when no row is selected, and it is passed on whichever occurrence choice is
        // active.
        c.selectedOccurrence = m_occurrences->currentIndex();
        // Unlike the shift dialog, a time that cannot be read does not keep the dialog open; it
        // becomes 0.0.
        c.start = ReadDouble(m_start->text()).value_or(0.0);
        c.end = ReadDouble(m_end->text()).value_or(0.0);
        const CVidarraApp* app = GetVidarraApp();
        // The current time goes along with the choice, with 0 standing in when there is no
        // application object.
        ApplyLoopChoice(*m_doc, c, app ? app->GetCurrentTime() : 0);
    }
    QDialog::accept();
}
