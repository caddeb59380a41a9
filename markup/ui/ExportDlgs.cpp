/*
 * Shows the export dialogs and turns what the user enters into export choices. The provider
 * methods at the end build a dialog on the stack, call OnInitDialog to load the controls, and then
 * run exec; nothing in the dialogs calls OnInitDialog for them. For the NEX and ZQX exports,
 * accept copies the controls into members, from which the provider fills the returned choice. The
 * ZQX dialog also stores event ids and write flags in the document's markers, and the marker data
 * dialog writes its file from within accept.
 */
#include "markup/ui/ExportDlgs.h"

#include "markup/model/Marker.h"
#include "markup/model/TextFields.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/DialogFields.h"
#include "markup/ui/NewProjectDialogs.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Looked up at each call, so a dialog opens over whichever window is active then. With no active
// window it is null and the dialog has no parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Start folder for the save dialogs; empty when there is no application object.
std::string ProjectFolder()
{
    const CVidarraApp* app = GetVidarraApp();
    return app ? app->GetProjectDir() : std::string();
}

// "Export!" and Cancel.
QDialogButtonBox* ExportButtons(QDialog* dlg)
{
    auto* box = new QDialogButtonBox(dlg);
    QPushButton* ok = box->addButton(QStringLiteral("Export!"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    box->addButton(QDialogButtonBox::Cancel);
    // accept is virtual, so this connection reaches the override of the dialog class, which reads
    // the controls before it closes. A dialog without an override just closes with Accepted.
    QObject::connect(box, &QDialogButtonBox::accepted, dlg, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dlg, &QDialog::reject);
    return box;
}

// A "File:" row with its Browse... button.
QHBoxLayout* FileRow(QLineEdit* edit, QPushButton* browse)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("File:")));
    row->addWidget(edit, 1);
    row->addWidget(browse);
    edit->setMinimumWidth(360);
    return row;
}

// An event id as the grid reads it: the number the text starts with.
std::optional<int32_t> LeadingNumber(const QString& text)
{
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtol reports overflow only through errno and never clears it, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    // end still at the start means no digit was read. The int32 bounds matter where long has 64
    // bits: 3000000000 parses without ERANGE but would not survive the cast.
    if (end == s.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Export To .NEX

CExportToNexDlg::CExportToNexDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export To .NEX"));
    m_pathEdit = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    connect(browse, &QPushButton::clicked, this, &CExportToNexDlg::OnBrowse);
    m_continuousBox = new QCheckBox(QStringLiteral("Continuous data channels"), this);
    m_unsortedBox = new QCheckBox(QStringLiteral("Unsorted spike timestamps"), this);
    m_frameBox = new QCheckBox(QStringLiteral("Frame Markers"), this);
    auto* what = new QGroupBox(QStringLiteral("Export"), this);
    auto* whatLayout = new QVBoxLayout(what);
    whatLayout->addWidget(m_continuousBox);
    whatLayout->addWidget(m_unsortedBox);
    whatLayout->addWidget(m_frameBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(FileRow(m_pathEdit, browse));
    layout->addWidget(what);
    layout->addWidget(ExportButtons(this));
}

// Loads the controls from the members, so the caller sets m_path and the flags first.
void CExportToNexDlg::OnInitDialog()
{
    m_pathEdit->setText(Q(m_path));
    m_continuousBox->setChecked(m_continuous);
    m_unsortedBox->setChecked(m_unsorted);
    m_frameBox->setChecked(m_frameMarkers);
}

void CExportToNexDlg::OnBrowse()
{
    const std::optional<std::string> chosen = platform::Dialogs().SaveFileName(
        "Export To .NEX", ProjectFolder(), "", "Zev Files (*.nex)|*.nex;*.NEX|All Files (*.*)|*.*||");
    // A cancelled dialog or an empty name leaves the text in the box as it was. The choice goes
    // only to the box; m_path follows in accept.
    if (chosen && !chosen->empty())
        m_pathEdit->setText(Q(*chosen));
}

// The members change only here, so after a Cancel they still hold what the caller set. The path is
// trimmed but not tested for being empty.
void CExportToNexDlg::accept()
{
    m_path = m_pathEdit->text().trimmed().toStdString();
    m_continuous = m_continuousBox->isChecked();
    m_unsorted = m_unsortedBox->isChecked();
    m_frameMarkers = m_frameBox->isChecked();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Zev 31-bit Timestamp Limit

CNexTimestampLimitDlg::CNexTimestampLimitDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Zev 31-bit Timestamp Limit"));
    auto* layout = new QVBoxLayout(this);
    auto* why =
        new QLabel(QStringLiteral("The current version of Zev is limited to using 31-bit timestamps, and "
                                  "this file has timestamps that will not fit into 31 bits."),
                   this);
    why->setWordWrap(true);
    layout->addWidget(why);
    auto* factor = new QLabel(
        QStringLiteral(
            "To fit the timestamps into 31 bits, Lumsift will need to divide them by a factor of :"),
        this);
    factor->setWordWrap(true);
    layout->addWidget(factor);
    m_factorEdit = new QLineEdit(this);
    // The factor is shown for information only; the user's whole answer is OK or Cancel.
    m_factorEdit->setReadOnly(true);
    layout->addWidget(m_factorEdit);
    auto* ok = new QLabel(
        QStringLiteral("To write out the .Zev file with reduced-resolution timestamps, press OK."), this);
    ok->setWordWrap(true);
    layout->addWidget(ok);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

// m_factor has to be set before this call, as the box is filled once and does not follow later
// changes.
void CNexTimestampLimitDlg::OnInitDialog() { m_factorEdit->setText(QString::number(m_factor)); }

// ---------------------------------------------------------------------------------------------
// Export To .ZQX

CExportToZqxDlg::CExportToZqxDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Export To .ZQX"));
    m_pathEdit = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    connect(browse, &QPushButton::clicked, this, &CExportToZqxDlg::OnBrowse);
    m_invalidatedBox = new QCheckBox(QStringLiteral("Export invalidated spikes"), this);

    auto* mapping = new QGroupBox(QStringLiteral("Marker Mapping to Event IDs"), this);
    auto* mappingLayout = new QVBoxLayout(mapping);
    m_grid = new QTableWidget(0, 3, mapping);
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Write?"), QStringLiteral("Marker"), QStringLiteral("Event ID")});
    m_grid->verticalHeader()->setVisible(false);
    m_grid->setColumnWidth(0, 40 + 20);
    m_grid->setColumnWidth(1, 230);
    m_grid->setColumnWidth(2, 60 + 20);
    m_grid->setMinimumWidth(60 + 230 + 80 + 24);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // This signal also fires for changes made by code, which is why FillGrid and OnIdTyped raise
    // m_filling around their own edits.
    connect(m_grid, &QTableWidget::itemChanged, this, &CExportToZqxDlg::OnItemChanged);
    // The grid is passed as the delegate's parent for more than ownership: the delegate casts its
    // parent to the view in order to reopen a cell whose text was refused.
    m_grid->setItemDelegate(new CCheckedCellDelegate(
        [this](int row, int column, const QString& text) { return OnIdTyped(row, column, text); }, m_grid));
    mappingLayout->addWidget(m_grid);

    auto* strobed = new QGroupBox(QStringLiteral("Strobed Events"), this);
    auto* grid = new QGridLayout(strobed);
    const char* modeTexts[3] = {"Original Strobed Events (Passthrough Mode)", "Scalar Marker",
                                "Coordinate Markers"};
    for (int i = 0; i < 3; ++i) {
        m_modeButtons[static_cast<size_t>(i)] = new QRadioButton(QString::fromLatin1(modeTexts[i]), strobed);
        connect(m_modeButtons[static_cast<size_t>(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            // A switch between radio buttons emits toggled twice, once for the button going off
            // and once for the one going on. Only the latter carries the new mode.
            if (on) {
                m_strobedMode = i;
                ApplyEnabling();
            }
        });
    }
    const char* checkTexts[SourceCount] = {"", "LED 1", "LED 2", "LED 3", "Centroid Pos", "Motion"};
    for (int k = 0; k < SourceCount; ++k) {
        m_combos[static_cast<size_t>(k)] = new QComboBox(strobed);
        m_combos[static_cast<size_t>(k)]->setMinimumWidth(180);
        // The scalar source has no check box because its radio button alone selects it. Its slot
        // in m_checks gets no widget here, so loops over the check boxes start at Led1.
        if (k == Scalar)
            continue;
        m_checks[static_cast<size_t>(k)] = new QCheckBox(QString::fromLatin1(checkTexts[k]), strobed);
        connect(m_checks[static_cast<size_t>(k)], &QCheckBox::toggled, this, [this] { ApplyEnabling(); });
    }
    int row = 0;
    grid->addWidget(m_modeButtons[0], row++, 0, 1, 2);
    // The scalar button and its combo share a row, so row advances only with the second of the two
    // calls. The loop below pairs each check box with its combo in the same way.
    grid->addWidget(m_modeButtons[1], row, 0);
    grid->addWidget(m_combos[Scalar], row++, 1);
    grid->addWidget(m_modeButtons[2], row++, 0, 1, 2);
    for (int k = Led1; k < SourceCount; ++k) {
        grid->addWidget(m_checks[static_cast<size_t>(k)], row, 0);
        grid->addWidget(m_combos[static_cast<size_t>(k)], row++, 1);
    }

    auto* columns = new QHBoxLayout;
    columns->addWidget(mapping, 1);
    columns->addWidget(strobed);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(FileRow(m_pathEdit, browse));
    layout->addWidget(m_invalidatedBox);
    layout->addLayout(columns, 1);
    layout->addWidget(ExportButtons(this));
    resize(900, 480);
}

// Puts the dialog into its starting state: a fresh file name from the document, rows and combos
// built from its markers, and passthrough mode chosen.
void CExportToZqxDlg::OnInitDialog()
{
    if (m_doc)
        m_path = m_doc->MakeUniqueFileName(".zqx");
    m_pathEdit->setText(Q(m_path));
    m_invalidatedBox->setChecked(m_invalidated);
    FillGrid();
    FillCombos();
    m_modeButtons[0]->setChecked(true);
    // toggled fires only when a button changes state, so the mode and the enabling are also set
    // directly rather than left to the signal.
    m_strobedMode = 0;
    ApplyEnabling();
}

// Builds m_rows from the markers and then one grid row for each entry in the same order. The
// handlers use the grid row as an index into m_rows, so the two must stay in step.
void CExportToZqxDlg::FillGrid()
{
    m_rows.clear();
    if (m_doc) {
        for (int i = 0; i < m_doc->GetMarkerCount(); ++i) {
            CMarker* m = m_doc->GetMarker(i);
            const int t = m->GetType();
            const bool interval = IsIntervalMarkerType(t);
            // Only time, frame and interval markers get rows, and none whose start id is the one
            // reserved for strobed events.
            if (m->m_startEventId == CVidarraDoc::StrobedEventId ||
                !(t == MT_TIME || t == MT_FRAME || interval)) {
                // The strobed words and the value markers are never written as events.
                m->m_exportStarts = false;
                m->m_exportEnds = false;
                continue;
            }
            MarkerExtEvent start;
            start.marker = m;
            // An interval marker yields two rows with separate ids: "Trial" becomes "Trial
            // (Start)" and "Trial (End)". Other markers get a single row under their plain name.
            start.name = interval ? FormatText("%s (Start)", m->m_name.c_str()) : m->m_name;
            start.eventId = m->m_startEventId;
            // An id of -1 leaves the row unticked even if the marker's flag is set, so it takes
            // part in the export only after the user ticks it.
            start.write = m->m_exportStarts && m->m_startEventId != -1;
            m_rows.push_back(start);
            if (interval) {
                MarkerExtEvent end;
                end.marker = m;
                end.name = FormatText("%s (End)", m->m_name.c_str());
                end.eventId = m->m_endEventId;
                end.write = m->m_exportEnds && m->m_endEventId != -1;
                // endRow tells accept which pair of marker fields this row belongs to, the end id
                // and flag instead of the start ones.
                end.endRow = true;
                m_rows.push_back(end);
            }
        }
    }
    // setItem emits itemChanged as well; the flag keeps OnItemChanged from treating the filling as
    // user edits.
    m_filling = true;
    m_grid->setRowCount(static_cast<int>(m_rows.size()));
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        const MarkerExtEvent& e = m_rows[static_cast<size_t>(r)];
        auto* write = new QTableWidgetItem;
        write->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        write->setCheckState(e.write ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(r, 0, write);
        auto* name = new QTableWidgetItem(Q(e.name));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_grid->setItem(r, 1, name);
        auto* id = new QTableWidgetItem(QString::number(e.eventId));
        // Only the id column is editable as text, so the checking delegate has work in this column
        // alone. The first column changes through its check box.
        id->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        m_grid->setItem(r, 2, id);
    }
    m_filling = false;
}

void CExportToZqxDlg::FillCombos()
{
    for (int k = 0; k < SourceCount; ++k) {
        QComboBox* box = m_combos[static_cast<size_t>(k)];
        box->clear();
        if (!m_doc)
            continue;
        // Scalar and Motion are fed by scalar markers, the LED and centroid sources by coordinate
        // markers.
        const int wanted = (k == Scalar || k == Motion) ? MT_SCALAR : MT_COORDINATES;
        CMarker* last = nullptr;
        for (int i = 0; i < m_doc->GetMarkerCount(); ++i) {
            CMarker* m = m_doc->GetMarker(i);
            // Markers without occurrences have nothing to export and are not offered, so a combo
            // can end up empty.
            if (m->GetType() != wanted || m->GetOccurrenceCount() == 0)
                continue;
            // Sorted without regard to case, as the box keeps its entries.
            const QString name = Q(m->m_name);
            int at = 0;
            // Steps past names that sort before or equal to the new one. With "alpha" and "Gamma"
            // listed, "Beta" stops at 1 and lands between them; an equal name goes after those
            // already there.
            while (at < box->count() && QString::compare(box->itemText(at), name, Qt::CaseInsensitive) <= 0)
                ++at;
            // The item carries the marker's address, not a copy, so it holds good only while the
            // document keeps that marker. accept turns the number back into a pointer.
            box->insertItem(at, name,
                            QVariant::fromValue(static_cast<qulonglong>(reinterpret_cast<uintptr_t>(m))));
            last = m;
        }
        // The last such marker in document order, found by its item data.
        if (last)
            box->setCurrentIndex(box->findData(
                QVariant::fromValue(static_cast<qulonglong>(reinterpret_cast<uintptr_t>(last)))));
    }
}

// Works out the enabling afresh from the mode and the check boxes, so it can be called after any
// change and in any order. An LED, centroid or motion combo needs both mode 2 and its own tick.
void CExportToZqxDlg::ApplyEnabling()
{
    m_combos[Scalar]->setEnabled(m_strobedMode == 1);
    for (int k = Led1; k < SourceCount; ++k) {
        m_checks[static_cast<size_t>(k)]->setEnabled(m_strobedMode == 2);
        m_combos[static_cast<size_t>(k)]->setEnabled(m_strobedMode == 2 &&
                                                     m_checks[static_cast<size_t>(k)]->isChecked());
    }
}

void CExportToZqxDlg::OnBrowse()
{
    const std::optional<std::string> chosen = platform::Dialogs().SaveFileName(
        "Export To .ZQX", ProjectFolder(), "", "Zqx Files (*.zqx)|*.zqx;*.ZQX|All Files (*.*)|*.*||");
    if (chosen && !chosen->empty())
        m_pathEdit->setText(Q(*chosen));
}

void CExportToZqxDlg::OnItemChanged(QTableWidgetItem* item)
{
    if (m_filling || !item)
        return;
    const int r = item->row();
    if (r < 0 || r >= static_cast<int>(m_rows.size()))
        return;
    MarkerExtEvent& e = m_rows[static_cast<size_t>(r)];
    // Only the tick is taken over here. Typed ids reach m_rows through OnIdTyped, once they have
    // been checked.
    if (item->column() == 0)
        e.write = item->checkState() == Qt::Checked;
}

// Checker for the grid's delegate. Returning true ends the editing and false reopens the cell, so
// a cell outside the id column or the known rows counts as accepted with nothing stored.
bool CExportToZqxDlg::OnIdTyped(int row, int column, const QString& text)
{
    if (column != 2 || row < 0 || row >= static_cast<int>(m_rows.size()))
        return true;
    const std::optional<int32_t> id = LeadingNumber(text);
    if (!id) {
        // The cell stays in editing with the text to correct.
        platform::AppMessage(exportdlgmsg::EnterNumber);
        return false;
    }
    // Range and clashes are left to accept, because whether an id is allowed depends on the ticks
    // and ids of the other rows at that time.
    m_rows[static_cast<size_t>(row)].eventId = *id;
    m_filling = true;
    // The delegate does not write to the model, so the accepted text has to be put into the cell
    // here. It is kept as typed: "12abc" stays visible while the stored id is 12.
    m_grid->item(row, column)->setText(text);
    m_filling = false;
    return true;
}

// Checks the ticked rows, hands ids and flags to the markers, and settles the strobed sources. A
// refusal returns without calling QDialog::accept, which keeps the dialog open for correction.
void CExportToZqxDlg::accept()
{
    if (!m_doc)
        return;
    m_path = m_pathEdit->text().trimmed().toStdString();
    m_invalidated = m_invalidatedBox->isChecked();
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const MarkerExtEvent& e = m_rows[r];
        if (e.write) {
            bool clash = e.eventId == CVidarraDoc::StrobedEventId;  // the strobed words own 257
            // A row is compared with the other ticked rows only. Two ticked rows with id 5 clash,
            // but an unticked row with id 5 does not count.
            for (size_t o = 0; o < m_rows.size() && !clash; ++o)
                clash = o != r && m_rows[o].write && m_rows[o].eventId == e.eventId;
            if (clash) {
                platform::AppMessage(FormatText(exportdlgmsg::Clash, e.name.c_str()));
                return;
            }
            // The clash test comes first, so two ticked rows that both hold 0 are reported as a
            // clash and a single one as illegal. Ids 1 and 299 themselves are accepted.
            if (e.eventId < 1 || e.eventId > 299) {
                platform::AppMessage(FormatText(exportdlgmsg::Illegal, e.name.c_str()));
                return;
            }
        }
        if (e.endRow) {
            e.marker->m_exportEnds = e.write;
            // An unticked row passes on its cleared flag but not its id, so the marker keeps the
            // id it had.
            if (e.write)
                e.marker->m_endEventId = e.eventId;
        } else {
            e.marker->m_exportStarts = e.write;
            if (e.write)
                e.marker->m_startEventId = e.eventId;
        }
    }
    auto chosen = [this](int k) {
        QComboBox* box = m_combos[static_cast<size_t>(k)];
        // An empty combo has current index -1 and gives no marker, so a source can be ticked and
        // still be null.
        return box->currentIndex() < 0
            ? nullptr
            : reinterpret_cast<CMarker*>(static_cast<uintptr_t>(box->currentData().toULongLong()));
    };
    // Cleared first so that sources outside the current mode stay null: passthrough leaves all of
    // them null, and mode 1 sets the scalar alone.
    m_sources.fill(nullptr);
    if (m_strobedMode == 1)
        m_sources[Scalar] = chosen(Scalar);
    if (m_strobedMode == 2)
        for (int k = Led1; k < SourceCount; ++k) {
            m_sourceFlags[static_cast<size_t>(k)] = m_checks[static_cast<size_t>(k)]->isChecked();
            if (m_sourceFlags[static_cast<size_t>(k)])
                m_sources[static_cast<size_t>(k)] = chosen(k);
        }
    QDialog::accept();
}

// Copies the members that accept filled, so it is meaningful only after the dialog was accepted.
// Source pointers still refer to markers of the document.
ZqxExportChoice CExportToZqxDlg::Choice() const
{
    ZqxExportChoice c;
    c.path = m_path;
    c.exportInvalidated = m_invalidated;
    c.strobedMode = m_strobedMode;
    c.scalar = m_sources[Scalar];
    c.led1 = m_sources[Led1];
    c.led2 = m_sources[Led2];
    c.led3 = m_sources[Led3];
    c.centroid = m_sources[Centroid];
    c.motion = m_sources[Motion];
    return c;
}

// ---------------------------------------------------------------------------------------------
// Export Marker Data

CExportMarkersDlg::CExportMarkersDlg(CVidarraDoc* doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Export Marker Data "));
    m_pathEdit = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        // OnBrowse ends by reloading the controls from the members. Without this read, a path or
        // options edited since the last read would be lost, and the save dialog would start from
        // an old path.
        RetrieveValues();
        OnBrowse();
    });

    auto* typeBox = new QGroupBox(QStringLiteral("File Type"), this);
    auto* typeLayout = new QVBoxLayout(typeBox);
    const char* typeTexts[3] = {"Text file", "Matlab file", "Excel"};
    for (int i = 0; i < 3; ++i) {
        m_typeButtons[static_cast<size_t>(i)] = new QRadioButton(QString::fromLatin1(typeTexts[i]), typeBox);
        typeLayout->addWidget(m_typeButtons[static_cast<size_t>(i)]);
        // clicked is used because it comes from the user alone. RefreshControls calls setChecked,
        // which would emit toggled and lead back into OnFileType.
        connect(m_typeButtons[static_cast<size_t>(i)], &QRadioButton::clicked, this,
                [this, i] { OnFileType(i); });
    }
    m_excelNote = new QLabel(QString::fromLatin1(exportdlgmsg::ExcelNote), typeBox);
    typeLayout->addWidget(m_excelNote);
    m_delimiterLabel = new QLabel(QStringLiteral("Delimiter:"), this);
    m_delimiter = new QComboBox(this);
    // The combo lists the names in table order, so its index is the delimiter number stored in the
    // options and in the application.
    for (const char* name : markerexport::kDelimiterNames)
        m_delimiter->addItem(QString::fromLatin1(name));
    auto* delimiterRow = new QHBoxLayout;
    delimiterRow->addWidget(m_delimiterLabel);
    delimiterRow->addWidget(m_delimiter, 1);
    typeLayout->addLayout(delimiterRow);

    auto* whichBox = new QGroupBox(QStringLiteral("Markers"), this);
    auto* whichLayout = new QVBoxLayout(whichBox);
    m_whichButtons[0] = new QRadioButton(QStringLiteral("Selected Marker only"), whichBox);
    m_whichButtons[1] = new QRadioButton(QStringLiteral("All Markers"), whichBox);
    whichLayout->addWidget(m_whichButtons[0]);
    whichLayout->addWidget(m_whichButtons[1]);
    m_append = new QCheckBox(QStringLiteral("Append if existing"), whichBox);
    m_headers = new QCheckBox(QStringLiteral("Export a Row of Column Headers"), whichBox);
    whichLayout->addWidget(m_append);
    whichLayout->addWidget(m_headers);

    auto* unitBox = new QGroupBox(QStringLiteral("Time Units"), this);
    auto* unitLayout = new QVBoxLayout(unitBox);
    m_unitButtons[0] = new QRadioButton(QStringLiteral("Seconds"), unitBox);
    m_unitButtons[1] = new QRadioButton(QStringLiteral("Clock Ticks"), unitBox);
    unitLayout->addWidget(m_unitButtons[0]);
    unitLayout->addWidget(m_unitButtons[1]);

    auto* columnBox = new QGroupBox(QStringLiteral("Columns"), this);
    auto* columnLayout = new QVBoxLayout(columnBox);
    const char* columnTexts[MEC_COUNT] = {"Marker Name (N/A for Matlab)",
                                          "Marker Type (Number 1-7)",
                                          "Marker Event ID",
                                          "Marker Event ID 2",
                                          "TimeStamp",
                                          "TimeStamp 2 (End Time for Intervals)",
                                          "Value 1 (Scalar value, or X Coordinate)",
                                          "Value 2 (Y Coordinate)"};
    for (int c = 0; c < MEC_COUNT; ++c) {
        m_columns[static_cast<size_t>(c)] = new QCheckBox(QString::fromLatin1(columnTexts[c]), columnBox);
        columnLayout->addWidget(m_columns[static_cast<size_t>(c)]);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(typeBox);
    left->addWidget(whichBox);
    left->addWidget(unitBox);
    left->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(columnBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(FileRow(m_pathEdit, browse));
    layout->addLayout(columns);
    layout->addWidget(ExportButtons(this));
}

// Sets defaults, then the remembered file type and delimiter, and shows them. The path starts as
// the document's own with another extension, or empty when the document has none.
void CExportMarkersDlg::OnInitDialog()
{
    m_path = m_doc && !m_doc->GetPathName().empty() ? ReplaceExtension(m_doc->GetPathName(), ".txt")
                                                    : std::string();
    m_options = MarkerExportOptions();
    m_options.columns.fill(m_doc != nullptr);
    // Keeps the append choice for text files, since the option itself is switched off for the
    // other types.
    m_textAppend = m_options.append;
    if (!m_doc || !m_doc->GetSelectedMarker()) {
        // Without a selected marker, "Selected Marker only" would export nothing, so all markers
        // are chosen and that button is disabled.
        m_which = 1;
        m_whichButtons[0]->setEnabled(false);
    }
    if (const CVidarraApp* app = GetVidarraApp()) {
        // The remembered values index arrays and the combo, so they are forced into range; a
        // stored 7 becomes 2 here.
        m_fileType = std::clamp(app->m_exportMarkerFileType, 0, 2);
        m_options.delimiter = std::clamp(app->m_exportMarkerDelimiter, 0, markerexport::kDelimiterCount - 1);
    }
    // The order matters: OnFileType begins by reading the controls back, so they must show the
    // members first or the defaults would be overwritten.
    RefreshControls();
    OnFileType(m_fileType);
}

// Copies the controls into the members; RefreshControls is the reverse. Code that changes members
// between the two must read first and refresh afterwards, or one side's changes are lost.
void CExportMarkersDlg::RetrieveValues()
{
    m_path = m_pathEdit->text().trimmed().toStdString();
    for (int i = 0; i < 3; ++i)
        if (m_typeButtons[static_cast<size_t>(i)]->isChecked())
            m_fileType = i;
    m_options.fileType = m_fileType;
    // A combo without a current entry reports -1, which becomes the first delimiter.
    m_options.delimiter = std::max(0, m_delimiter->currentIndex());
    m_which = m_whichButtons[1]->isChecked() ? 1 : 0;
    m_options.append = m_append->isChecked();
    m_options.headers = m_headers->isChecked();
    m_options.ticks = m_unitButtons[1]->isChecked();
    for (int c = 0; c < MEC_COUNT; ++c)
        m_options.columns[static_cast<size_t>(c)] = m_columns[static_cast<size_t>(c)]->isChecked();
}

void CExportMarkersDlg::RefreshControls()
{
    m_pathEdit->setText(Q(m_path));
    m_typeButtons[static_cast<size_t>(m_fileType)]->setChecked(true);
    m_delimiter->setCurrentIndex(m_options.delimiter);
    m_whichButtons[static_cast<size_t>(m_which)]->setChecked(true);
    m_append->setChecked(m_options.append);
    m_headers->setChecked(m_options.headers);
    m_unitButtons[m_options.ticks ? 1 : 0]->setChecked(true);
    for (int c = 0; c < MEC_COUNT; ++c)
        m_columns[static_cast<size_t>(c)]->setChecked(m_options.columns[static_cast<size_t>(c)]);
}

// Applies a file type: saves the user's edits, adjusts the options and path to what the type
// supports, and shows the result. OnInitDialog uses it too, with the type already set.
void CExportMarkersDlg::OnFileType(int type)
{
    // The radio button is already checked when its click arrives: the type shown until now is
    // the one kept from the last call.
    const bool wasText = m_fileType == MEF_TEXT;
    // This also sets m_fileType from the checked button, so wasText has to be taken before it.
    RetrieveValues();
    // Remembered only while leaving or refreshing text mode. Going from text with append ticked to
    // Excel clears the box, and going back to text ticks it again.
    if (wasText)
        m_textAppend = m_options.append;
    m_fileType = std::clamp(type, 0, 2);
    m_options.fileType = m_fileType;
    const bool text = m_fileType == MEF_TEXT;
    const bool matlab = m_fileType == MEF_MATLAB;
    m_delimiterLabel->setEnabled(text);
    m_delimiter->setEnabled(text);
    // Neither MATLAB files nor new workbooks can be appended to.
    m_append->setEnabled(text);
    m_options.append = text && m_textAppend;
    m_headers->setEnabled(!matlab);
    // The name column is only disabled; its tick stays as it was and is still passed on in the
    // options.
    m_columns[MEC_NAME]->setEnabled(!matlab);
    if (matlab)
        m_options.headers = false;
    m_excelNote->setVisible(m_fileType == MEF_EXCEL);
    // The extension follows the type, so "run1.txt" turns into a name ending in the Matlab
    // extension. An empty path stays empty, for accept to report.
    if (!m_path.empty())
        m_path = ReplaceExtension(m_path, markerexport::kExtensions[m_fileType]);
    RefreshControls();
}

// Returns whether a name was picked, which accept needs to know after a No to overwriting. The
// filter matches m_fileType, so that has to be current.
bool CExportMarkersDlg::OnBrowse()
{
    static const char* const filters[3] = {"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||",
                                           "Matlab Files (*.mat)|*.mat|All Files (*.*)|*.*||",
                                           "Excel Files (*.xlsx)|*.xlsx|All Files (*.*)|*.*||"};
    const std::optional<std::string> chosen =
        platform::Dialogs().SaveFileName("Export Marker Data", ProjectFolder(), m_path, filters[m_fileType]);
    if (!chosen || chosen->empty())
        return false;
    m_path = *chosen;
    RefreshControls();
    return true;
}

// Checks the target, writes the file and closes only after success. Any return before the end
// leaves the dialog open with its settings.
void CExportMarkersDlg::accept()
{
    if (!m_doc)
        return;
    RetrieveValues();
    if (m_path.empty()) {
        platform::AppMessage(markerexportmsg::NoFile);
        return;
    }
    for (;;) {
        struct stat st { };
        // Anything but "no such file" counts as existing, as a file that cannot be opened does.
        const bool existed = ::stat(m_path.c_str(), &st) == 0 || errno != ENOENT;
        // Only a text file with append ticked may go to an existing file without asking.
        if (!existed || (m_options.append && m_fileType == MEF_TEXT))
            break;
        const int answer = platform::AppMessage(markerexportmsg::Overwrite, platform::MsgIcon::Question,
                                                platform::MsgButtons::YesNoCancel);
        if (answer == platform::IDYES)
            break;  // the new file replaces it only once it is complete
        // No means another name: OnBrowse puts it into m_path and the loop tests it again, since
        // that file may exist as well. Cancel, or backing out of the save dialog, returns to the
        // dialog.
        if (answer != platform::IDNO || !OnBrowse())
            return;
    }
    std::vector<const CMarker*> markers;
    if (m_which == 1) {
        for (int i = 0; i < m_doc->GetMarkerCount(); ++i)
            markers.push_back(m_doc->GetMarker(i));
    } else if (const CMarker* m = m_doc->GetSelectedMarker()) {
        markers.push_back(m);
    }
    // The export runs on this thread, so the wait cursor covers the whole call; it is restored
    // before the result is tested, or a failure would leave it on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = markerexport::Export(*m_doc, markers, m_path, m_options);
    QApplication::restoreOverrideCursor();
    if (!ok)
        return;
    platform::AppMessage(markerexportmsg::Complete, platform::MsgIcon::Information);
    // Type and delimiter are remembered only after a successful export, and OnInitDialog picks
    // them up the next time.
    if (CVidarraApp* app = GetVidarraApp()) {
        app->m_exportMarkerFileType = m_fileType;
        app->m_exportMarkerDelimiter = m_options.delimiter;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Provider

bool CMarkupExportDialogsQt::Offers(Dialog) const { return true; }

// The document is not used; the caller supplies the suggested path. No value means the user
// cancelled.
std::optional<NexExportChoice> CMarkupExportDialogsQt::ExportToNexDialog(CVidarraDoc&,
                                                                         const std::string& path)
{
    CExportToNexDlg dlg(DialogParent());
    dlg.m_path = path;
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    NexExportChoice c;
    c.path = dlg.m_path;
    c.continuous = dlg.m_continuous;
    c.unsorted = dlg.m_unsorted;
    c.frameMarkers = dlg.m_frameMarkers;
    return c;
}

// True means the user agreed to timestamps divided by factor; the division itself is not done
// here.
bool CMarkupExportDialogsQt::NexTimestampLimitDialog(uint32_t factor)
{
    CNexTimestampLimitDlg dlg(DialogParent());
    dlg.m_factor = factor;
    dlg.OnInitDialog();
    return dlg.exec() == QDialog::Accepted;
}

std::optional<ZqxExportChoice> CMarkupExportDialogsQt::ExportToZqxDialog(CVidarraDoc& doc)
{
    CExportToZqxDlg dlg(&doc, DialogParent());
    dlg.OnInitDialog();
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    // The source pointers in the returned choice outlive the dialog, because they point to the
    // document's markers and not to anything the dialog owns.
    return dlg.Choice();
}

void CMarkupExportDialogsQt::ExportMarkersDialog(CVidarraDoc& doc)
{
    CExportMarkersDlg dlg(&doc, DialogParent());
    dlg.OnInitDialog();
    // The result of exec is not needed, as accept has already done the export and reported it.
    dlg.exec();
}
