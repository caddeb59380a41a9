/*
 * Two dialogs that gather the settings for generating marker occurrences and intervals into
 * m_choice; nothing is generated here. The constructors build and connect the widgets, and
 * OnInitDialog must then fill them from the document and m_choice before the user sees them.
 * ApplyEnabling greys out the fields that the current mode does not use and runs again on each
 * change of mode. accept() reads the fields back and closes the dialog only when its checks pass,
 * so a plain return there keeps it open for correction.
 */
#include "markup/ui/GenerationDialogs.h"

#include "markup/model/Marker.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/DialogFields.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

using namespace dialog_fields;

namespace {

// Items follow the document's marker order, so a combo box index doubles as a marker index.
// Without a document the list is left empty.
void ListMarkers(QComboBox* box, const CVidarraDoc* doc)
{
    box->clear();
    if (doc)
        for (int i = 0; i < doc->GetMarkerCount(); ++i)
            box->addItem(QString::fromStdString(doc->GetMarker(i)->m_name));
}

QDialogButtonBox* OkCancel(QDialog* dlg)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dlg);
    // QDialog::accept is virtual, so this connection reaches the accept() of the derived dialog
    // and its checks.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return buttons;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Marker occurrences

CAutoGenMarkerOccsDlg::CAutoGenMarkerOccsDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Generate Marker Occurrences"));
    auto* layout = new QGridLayout(this);
    m_fromMarker = new QRadioButton(QStringLiteral("Generate from occurrences of another Marker :"), this);
    m_markers = new QComboBox(this);
    m_periodic = new QRadioButton(QStringLiteral("Generate based on :"), this);
    m_first = new QLineEdit(this);
    m_rate = new QLineEdit(this);
    m_count = new QLineEdit(this);
    layout->addWidget(m_fromMarker, 0, 0, 1, 3);
    layout->addWidget(m_markers, 1, 1, 1, 2);
    layout->addWidget(m_periodic, 2, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Time of First Occurence :"), this), 3, 1);
    layout->addWidget(m_first, 3, 2);
    layout->addWidget(new QLabel(QStringLiteral("Occurence Rate :"), this), 4, 1);
    layout->addWidget(m_rate, 4, 2);
    layout->addWidget(new QLabel(QStringLiteral("Number to Generate :"), this), 5, 1);
    layout->addWidget(m_count, 5, 2);
    layout->addWidget(OkCancel(this), 6, 0, 1, 3);
    // clicked comes from the user and not from setChecked, which is why OnInitDialog sets
    // sourceMode itself.
    connect(m_fromMarker, &QRadioButton::clicked, this, [this] {
        m_choice.sourceMode = AGS_FROM_MARKER;
        ApplyEnabling();
    });
    connect(m_periodic, &QRadioButton::clicked, this, [this] {
        m_choice.sourceMode = AGS_PERIODIC;
        ApplyEnabling();
    });
}

void CAutoGenMarkerOccsDlg::OnInitDialog()
{
    ListMarkers(m_markers, m_doc);
    // Needs the filled list. An index of -1 leaves the box without a selection.
    m_markers->setCurrentIndex(m_doc ? m_doc->GetSelectedMarkerIndex() : -1);
    const bool any = m_doc && m_doc->GetMarkerCount() > 0;
    // The starting mode depends on the markers, whatever m_choice held before: with none to copy
    // from, periodic generation is preselected.
    m_choice.sourceMode = any ? AGS_FROM_MARKER : AGS_PERIODIC;
    (any ? m_fromMarker : m_periodic)->setChecked(true);
    // Fifteen significant digits keep a typed decimal as it was: 0.1 shows as 0.1, without the
    // binary rounding tail that 17 digits would reveal.
    m_first->setText(QString::number(m_choice.firstTime, 'g', 15));
    m_rate->setText(QString::number(m_choice.rate, 'g', 15));
    m_count->setText(QString::number(m_choice.count));
    ApplyEnabling();
}

void CAutoGenMarkerOccsDlg::ApplyEnabling()
{
    const bool periodic = m_choice.sourceMode == AGS_PERIODIC;
    m_markers->setEnabled(!periodic);
    m_first->setEnabled(periodic);
    m_rate->setEnabled(periodic);
    m_count->setEnabled(periodic);
}

void CAutoGenMarkerOccsDlg::accept()
{
    // Stored ahead of the checks, so it can change even when the dialog stays open. It is -1 when
    // nothing is selected.
    m_choice.sourceIndex = m_markers->currentIndex();
    double first = 0, rate = 0;
    // The numbers are read in both modes, also while their fields are disabled. The first failure
    // ends the test, so the rate is not looked at until the first time is a number.
    if (!Number(m_first, first) || !NumberBetween(m_rate, kMinGenerationRate, kMaxGenerationRate, rate))
        return;
    // The upper bound is the largest 32-bit unsigned value, which makes the narrowing cast below
    // lossless.
    const std::optional<long long> count = ReadInteger(m_count->text(), 0, 4294967295LL);
    if (!count) {
        platform::AppMessage("Please enter a positive integer.");
        m_count->setFocus();
        return;
    }
    // A first time must fit the tick range once converted.
    if (m_doc && std::fabs(first) > m_doc->TicksToSeconds(kMaxTimestampTicks)) {
        // The limit is on magnitude, so a negative first time passes within the same range.
        // Without a document there is no conversion to seconds, and the test is skipped.
        platform::AppMessage("Please enter a number.");
        m_first->setFocus();
        return;
    }
    // The three numbers are written together after the last check, so a rejected OK leaves the
    // earlier ones intact.
    m_choice.firstTime = first;
    m_choice.rate = rate;
    m_choice.count = static_cast<uint32_t>(*count);
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Intervals

CAutoGenIntervalsDlg::CAutoGenIntervalsDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Generate Interval Marker Occurrences"));
    auto* layout = new QGridLayout(this);
    m_span = new QComboBox(this);
    // The order of these items is fixed: the index is stored as spanMode and compared with the
    // ISM_ constants, so entries and constants must be changed together.
    m_span->addItems({QStringLiteral("Between Marker 1 and Marker 2 (e.g. Start and Stop)"),
                      QStringLiteral("Around Marker 1"),
                      QStringLiteral("Between a time offset from Marker 1 and a time offset from Marker 2"),
                      QStringLiteral("Defined by time ranges read in from a file")});
    layout->addWidget(new QLabel(QStringLiteral("Generate Intervals that cover time spans:"), this), 0, 0, 1,
                      3);
    layout->addWidget(m_span, 1, 0, 1, 3);
    m_marker1Label = new QLabel(QStringLiteral("Marker 1 :"), this);
    m_marker1 = new QComboBox(this);
    m_marker2Label = new QLabel(QStringLiteral("Marker 2 :"), this);
    m_marker2 = new QComboBox(this);
    layout->addWidget(m_marker1Label, 2, 0);
    layout->addWidget(m_marker1, 2, 1, 1, 2);
    layout->addWidget(m_marker2Label, 3, 0);
    layout->addWidget(m_marker2, 3, 1, 1, 2);
    m_startLabel =
        new QLabel(QStringLiteral("Time Offset Before or After Marker 1 for Start of Interval :"), this);
    m_startOffset = new QLineEdit(this);
    m_startUnit = new QLabel(QStringLiteral("(secs)"), this);
    m_endLabelText = QStringLiteral("Time Offset Before or After Marker 2 for End of Interval :");
    m_endLabel = new QLabel(m_endLabelText, this);
    m_endOffset = new QLineEdit(this);
    m_endUnit = new QLabel(QStringLiteral("(secs)"), this);
    layout->addWidget(m_startLabel, 4, 0);
    layout->addWidget(m_startOffset, 4, 1);
    layout->addWidget(m_startUnit, 4, 2);
    layout->addWidget(m_endLabel, 5, 0);
    layout->addWidget(m_endOffset, 5, 1);
    layout->addWidget(m_endUnit, 5, 2);
    m_fileLabel = new QLabel(QStringLiteral("Ranges File : "), this);
    m_file = new QLineEdit(this);
    m_browse = new QPushButton(QStringLiteral("..."), this);
    layout->addWidget(m_fileLabel, 6, 0);
    layout->addWidget(m_file, 6, 1);
    layout->addWidget(m_browse, 6, 2);
    layout->addWidget(OkCancel(this), 7, 0, 1, 3);
    // Connected after the items are added, because filling an empty combo box selects item 0. An
    // earlier connection would overwrite spanMode and run ApplyEnabling on widgets that do not
    // exist yet.
    connect(m_span, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_choice.spanMode = i;
        ApplyEnabling();
    });
    connect(m_browse, &QPushButton::clicked, this, &CAutoGenIntervalsDlg::OnBrowse);
}

void CAutoGenIntervalsDlg::OnInitDialog()
{
    ListMarkers(m_marker1, m_doc);
    ListMarkers(m_marker2, m_doc);
    m_marker1->setCurrentIndex(m_marker1->count() > 0 ? 0 : -1);
    // Prefers the second marker, so that the two boxes start out different. With one marker both
    // show it, and with none the index is -1.
    m_marker2->setCurrentIndex(m_marker2->count() > 1 ? 1 : m_marker2->count() > 0 ? 0 : -1);
    m_startOffset->setText(Seconds(m_choice.startOffset));
    m_endOffset->setText(Seconds(m_choice.endOffset));
    m_span->setCurrentIndex(m_choice.spanMode);
    // Needed even after setCurrentIndex, which signals only a change: if the box already stands at
    // spanMode, the handler has not run.
    ApplyEnabling();
}

// Each group of widgets follows from the mode alone. ISM_AROUND, for example, enables marker 1 and
// both offsets and disables marker 2 and the file row.
void CAutoGenIntervalsDlg::ApplyEnabling()
{
    const int mode = m_choice.spanMode;
    const bool m1 = mode != ISM_FROM_FILE;
    const bool m2 = mode == ISM_BETWEEN || mode == ISM_BETWEEN_OFFSETS;
    const bool offsets = mode == ISM_AROUND || mode == ISM_BETWEEN_OFFSETS;
    const bool file = mode == ISM_FROM_FILE;
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (QWidget* w : {static_cast<QWidget*>(m_marker1Label), static_cast<QWidget*>(m_marker1)})
        w->setEnabled(m1);
    for (QWidget* w : {static_cast<QWidget*>(m_marker2Label), static_cast<QWidget*>(m_marker2)})
        w->setEnabled(m2);
    for (QWidget* w : {static_cast<QWidget*>(m_startLabel), static_cast<QWidget*>(m_startOffset),
                       static_cast<QWidget*>(m_startUnit), static_cast<QWidget*>(m_endLabel),
                       static_cast<QWidget*>(m_endOffset), static_cast<QWidget*>(m_endUnit)})
        w->setEnabled(offsets);
    for (QWidget* w :
         {static_cast<QWidget*>(m_fileLabel), static_cast<QWidget*>(m_file), static_cast<QWidget*>(m_browse)})
        w->setEnabled(file);
    // Around one marker, both ends are measured from it, so the end label names event 1 instead of
    // 2. The other two modes leave the last text standing on a disabled label.
    if (mode == ISM_AROUND)
        m_endLabel->setText(QStringLiteral("Time Offset Before or After Event 1 for End of Interval : "));
    else if (mode == ISM_BETWEEN_OFFSETS)
        m_endLabel->setText(QStringLiteral("Time Offset Before or After Event 2 for End of Interval : "));
}

void CAutoGenIntervalsDlg::OnBrowse()
{
    // When no path comes back, the name already in the field stays.
    if (const std::optional<std::string> path = platform::Dialogs().OpenFileName("Open", "", "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"))
        m_file->setText(QString::fromStdString(*path));
}

void CAutoGenIntervalsDlg::accept()
{
    if (!m_doc)
        return;
    // Falls back to the marker chosen before when the box has no usable selection. The result is a
    // plain pointer to a marker obtained from the document, so it must not be used after that
    // marker is gone.
    auto markerAt = [this](QComboBox* box, const CMarker* old) -> const CMarker* {
        const int i = box->currentIndex();
        return i >= 0 && i < m_doc->GetMarkerCount() ? m_doc->GetMarker(i) : old;
    };
    // Both markers are taken over in every mode, including those that disable their boxes.
    m_choice.marker1 = markerAt(m_marker1, m_choice.marker1);
    m_choice.marker2 = markerAt(m_marker2, m_choice.marker2);
    m_choice.spanMode = m_span->currentIndex();
    if (m_choice.spanMode != ISM_FROM_FILE) {
        double a = 0, b = 0;
        // Read into locals first, so a bad second offset does not leave a new start beside an old
        // end. Plain ISM_BETWEEN passes through here too, although its offset fields are disabled.
        if (!Number(m_startOffset, a) || !Number(m_endOffset, b))
            return;
        m_choice.startOffset = a;
        m_choice.endOffset = b;
        QDialog::accept();
        return;
    }
    // Trimming makes a name of blanks count as empty.
    const std::string path = m_file->text().trimmed().toStdString();
    if (path.empty()) {
        platform::AppMessage("Please specify a file name for the intervals file or Cancel.");
        return;
    }
    // The file is read while the dialog is still open: after a failure the user can pick another
    // one, and the earlier intervals are kept.
    IntervalFileResult read = ReadIntervalFile(*m_doc, path);
    if (read.status != IntervalFileStatus::Ok)
        return;
    m_choice.intervals = std::move(read.intervals);
    QDialog::accept();
}
