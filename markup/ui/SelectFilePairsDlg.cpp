/*
 * Lists two folders side by side and keeps a selected file in each, offering a partner when the
 * user picks on one side. Setting a folder or its patterns only stores them; Refill then reads the
 * disk, drops the selection and sorts again, and UpdateOk has to follow because Refill emits no
 * selection signal. Row numbers in a list widget equal indexes into that side's entries, so
 * sorting reorders the entries and rebuilds the rows. Selection changes arrive in
 * OnSelectionChanged, where m_syncPending tells the dialog's own choices from the user's.
 */
#include "markup/ui/SelectFilePairsDlg.h"

#include "markup/ui/ZentBrowseDirDlg.h"
#include "platform/MessageSink.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <strings.h>

namespace {

std::string StemOf(const std::string& name)
{
    // Cuts at the last dot only: "a.b.avi" gives "a.b", and a name without a dot is returned
    // whole.
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

const char* const kNeuralFolderTitle = "Please select directory for neural (.zqx, .nex, .dvt) files.";
const char* const kVideoFolderTitle = "Please select directory for video (.avi) files.";

}  // namespace

std::string NormalizeFolder(const std::string& folder)
{
    if (folder.empty())
        return folder;
    std::string f = folder;
    // Drops both kinds of slash, so "data\" and "data//" both become "data/". The root "/" is
    // stripped to nothing here and restored by the append below; the empty test keeps back() from
    // being called on an empty string.
    while (!f.empty() && (f.back() == '/' || f.back() == '\\'))
        f.pop_back();
    return f + "/";
}

// A name match wins over times altogether: the time search runs only after no stem has matched, so
// "Trial1.nex" pairs with "trial1.avi" even if another video is closer in time.
int FindPairRow(const std::vector<FolderFileEntry>& rows, const FolderFileEntry& chosen)
{
    if (rows.empty())
        return -1;
    const std::string stem = StemOf(chosen.name);
    for (size_t i = 0; i < rows.size(); ++i)
        if (strcasecmp(StemOf(rows[i].name).c_str(), stem.c_str()) == 0)
            return static_cast<int>(i);
    int best = 0;
    uint64_t bestGap = UINT64_MAX;
    for (size_t i = 0; i < rows.size(); ++i) {
        // In unsigned arithmetic: the distance of two extreme times does not fit a signed number.
        const uint64_t a = static_cast<uint64_t>(rows[i].time), b = static_cast<uint64_t>(chosen.time);
        // Subtracts the smaller from the larger, so wrap-around cancels out: a row at -5 and a
        // choice at 10 give b - a = 15.
        const uint64_t gap = rows[i].time >= chosen.time ? a - b : b - a;
        // Strictly less, so the first of equal gaps stays: with rows at 100 and 160 and a choice
        // at 130, both gaps are 30 and row 0 is returned.
        if (gap < bestGap) {
            bestGap = gap;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::string FileTimeText(int64_t time)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm {};
    if (!localtime_r(&t, &tm))
        return std::string();
    // A four-digit year needs 19 characters and the terminator; strftime returns 0 if the text
    // does not fit, which yields an empty string.
    char text[32];
    if (std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm) == 0)
        return std::string();
    return text;
}

// ---------------------------------------------------------------------------------------------

CFolderFileList::CFolderFileList(int listId, int folderEditId)
    : m_listId(listId),
      m_folderEditId(folderEditId)
{
}

void CFolderFileList::SetUp(QTreeWidget* list, QLineEdit* folderEdit)
{
    m_list = list;
    m_folderEdit = folderEdit;
    m_folder = NormalizeFolder(m_folder);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);  // full-row select
    list->setRootIsDecorated(false);
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("File name"), QStringLiteral("Date & Time")});
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1, 100);
    // The header emits sectionClicked only when its sections are clickable, and OnHeaderClicked
    // depends on that signal.
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(false);
    // When the dialog's constructor calls this, folder and patterns are still empty, so the list
    // starts blank; Initialize does the first real fill.
    Refill();
}

void CFolderFileList::Refill()
{
    // Cleared before FillRows so that no old row number is applied to the new entries. Forgetting
    // m_userSelected also lets a choice on the other side pick a partner here again.
    m_selectedRow = -1;
    m_userSelected = false;
    m_entries.clear();
    if (!m_folder.empty()) {
        const QDir dir(QString::fromStdString(m_folder));
        std::set<std::string> seen;
        // An empty pattern set lists nothing, as the loop never runs; this is what happens when
        // all three extension boxes are cleared.
        for (const std::string& pattern : m_patterns) {
            // QDir matches name filters without regard to case by default, so "*.avi" also finds
            // "CLIP.AVI".
            const QFileInfoList files =
                dir.entryInfoList({QString::fromStdString(pattern)}, QDir::Files | QDir::Hidden, QDir::Name);
            for (const QFileInfo& fi : files) {
                const std::string name = fi.fileName().toStdString();
                if (!seen.insert(name).second)
                    continue;  // one entry per file
                m_entries.push_back({name, fi.lastModified().toSecsSinceEpoch()});
            }
        }
    }
    FillRows();
    // The entries are fresh and unsorted. Without this reset, Sort would see its order as already
    // in force and return early, leaving them in directory order.
    m_currentOrder = SORT_NONE;
    if (m_defaultOrder != SORT_NONE)
        Sort(m_defaultOrder);
}

void CFolderFileList::FillRows()
{
    if (!m_list)
        return;
    // Clearing the list and restoring its row would otherwise emit itemSelectionChanged, and
    // OnSelectionChanged would take that for a user's action, dropping or setting m_userSelected
    // and perhaps moving the partner.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromStdString(m_entries[i].name));
        item->setText(1, QString::fromStdString(FileTimeText(m_entries[i].time)));
    }
    // After a sort this puts the highlight back on the same file at its new row; after a refill
    // the row is -1 and nothing is selected.
    if (m_selectedRow >= 0 && m_selectedRow < static_cast<int>(m_entries.size()))
        m_list->setCurrentItem(m_list->topLevelItem(m_selectedRow));
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
}

// Sorts the entries rather than the widget, which keeps row numbers and entry indexes the same.
// The order is recorded even when there are no entries, so the header toggle and the date check
// box still follow it.
void CFolderFileList::Sort(FileSortOrder order)
{
    if (order == m_currentOrder)
        return;
    m_currentOrder = order;
    if (order == SORT_NONE || m_entries.empty())
        return;
    // Taken before sorting, because m_selectedRow points at a different file afterwards. Refill
    // admits each name once, so the search below finds at most one row.
    const std::string selected = GetSelectedName();
    auto less = [order](const FolderFileEntry& a, const FolderFileEntry& b) {
        switch (order) {
        case SORT_NAME_ASC:
            return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
        case SORT_NAME_DESC:
            return strcasecmp(b.name.c_str(), a.name.c_str()) < 0;
        case SORT_DATE_ASC:
            return a.time < b.time;
        case SORT_DATE_DESC:
            return b.time < a.time;
        default:
            return false;
        }
    };
    // Stable, so rows with equal keys keep their previous order: sorting by name and then by date
    // leaves files of the same second in name order, in the descending case too.
    std::stable_sort(m_entries.begin(), m_entries.end(), less);
    if (!selected.empty()) {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].name == selected)
                m_selectedRow = static_cast<int>(i);
    }
    FillRows();
}

// A column starts ascending unless it is already ascending: from date ascending, a click on the
// date gives descending, while a click on the name gives name ascending.
void CFolderFileList::OnHeaderClick(int column)
{
    if (column == 0)
        Sort(m_currentOrder == SORT_NAME_ASC ? SORT_NAME_DESC : SORT_NAME_ASC);
    else
        Sort(m_currentOrder == SORT_DATE_ASC ? SORT_DATE_DESC : SORT_DATE_ASC);
}

// Anything out of range is stored as -1, which lets GetSelectedEntry and GetSelectedName index the
// entries after testing only the sign.
void CFolderFileList::RecordSelection(int row) { m_selectedRow = row >= 0 && row < RowCount() ? row : -1; }

// ---------------------------------------------------------------------------------------------

CSelectFilePairsDlg::CSelectFilePairsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Video and Neural Data Files"));
    setObjectName(QStringLiteral("CSelectFilePairsDlg"));

    // Builds one side. The button goes out through a reference to the member pointer, since it is
    // created in here.
    auto side = [this](const QString& title, CFolderFileList& list, QPushButton*& browse) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        auto* folder = new QLineEdit(box);
        folder->setReadOnly(true);
        browse = new QPushButton(QStringLiteral("..."), box);
        browse->setFixedWidth(32);
        auto* tree = new QTreeWidget(box);
        tree->setMinimumSize(300, 260);
        grid->addWidget(folder, 0, 0);
        grid->addWidget(browse, 0, 1);
        grid->addWidget(tree, 1, 0, 1, 2);
        list.SetUp(tree, folder);
        // The filter on these controls is how eventFilter learns which side the user last worked
        // in.
        tree->installEventFilter(this);
        folder->installEventFilter(this);
        browse->installEventFilter(this);
        return box;
    };
    QGroupBox* videoBox = side(QStringLiteral("Video Data File (.avi)"), m_video, m_videoBrowse);
    QGroupBox* neuralBox =
        side(QStringLiteral("Neural Data File (.zqx, .nex, .dvt)"), m_neural, m_neuralBrowse);

    m_zqx = new QCheckBox(QStringLiteral(".zqx"), this);
    m_nex = new QCheckBox(QStringLiteral(".nex"), this);
    m_dvt = new QCheckBox(QStringLiteral(".dvt"), this);
    m_zqx->setChecked(true);
    m_nex->setChecked(true);
    m_dvt->setChecked(false);
    for (QCheckBox* b : {m_zqx, m_nex, m_dvt})
        b->installEventFilter(this);
    auto* extensions = new QHBoxLayout;
    extensions->addWidget(m_zqx);
    extensions->addWidget(m_nex);
    extensions->addWidget(m_dvt);
    extensions->addStretch();
    // The cast holds because the lambda above gave the box a QGridLayout; rows 0 and 1 are taken,
    // so the extensions go into row 2.
    static_cast<QGridLayout*>(neuralBox->layout())->addLayout(extensions, 2, 0, 1, 2);

    m_byDate = new QCheckBox(QStringLiteral("Sort Files by Date"), this);
    m_byDate->setChecked(true);
    m_sync = new QCheckBox(QStringLiteral("Sync Directories"), this);
    m_sync->setChecked(false);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_ok->setEnabled(false);

    auto* lists = new QHBoxLayout;
    lists->addWidget(videoBox);
    lists->addWidget(neuralBox);
    auto* options = new QHBoxLayout;
    options->addWidget(m_byDate);
    options->addWidget(m_sync);
    options->addStretch();
    options->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(options);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_neuralBrowse, &QPushButton::clicked, this, [this] { OnBrowseNeural(); });
    connect(m_videoBrowse, &QPushButton::clicked, this, [this] { OnBrowseVideo(); });
    // The side that changed is passed first and its possible partner second; the video list below
    // swaps them.
    connect(m_neural.List(), &QTreeWidget::itemSelectionChanged, this,
            [this] { OnSelectionChanged(m_neural, m_video); });
    connect(m_video.List(), &QTreeWidget::itemSelectionChanged, this,
            [this] { OnSelectionChanged(m_video, m_neural); });
    connect(m_neural.List()->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { OnHeaderClicked(m_neural, c); });
    connect(m_video.List()->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { OnHeaderClicked(m_video, c); });
    // Uses clicked, which setChecked does not emit, so OnHeaderClicked can update the box without
    // starting a sort.
    connect(m_byDate, &QCheckBox::clicked, this, [this](bool on) { OnSortByDate(on); });
    connect(m_sync, &QCheckBox::clicked, this, [this](bool on) { OnSync(on); });
    for (QCheckBox* b : {m_zqx, m_nex, m_dvt})
        connect(b, &QCheckBox::clicked, this, [this] { OnExtensionClicked(); });
}

CSelectFilePairsDlg::~CSelectFilePairsDlg() = default;

QCheckBox* CSelectFilePairsDlg::CheckBox(int id) const
{
    switch (id) {
    case 1007:
        return m_zqx;
    case 1009:
        return m_nex;
    case 1008:
        return m_dvt;
    case 1010:
        return m_byDate;
    case 1011:
        return m_sync;
    default:
        return nullptr;
    }
}

QPushButton* CSelectFilePairsDlg::Button(int id) const
{
    switch (id) {
    case 1:
        return m_ok;
    case 2:
        return m_cancel;
    case 1001:
        return m_neuralBrowse;
    case 1004:
        return m_videoBrowse;
    default:
        return nullptr;
    }
}

void CSelectFilePairsDlg::showEvent(QShowEvent* event)
{
    Initialize();
    QDialog::showEvent(event);
}

// Runs its steps once, however often the dialog is shown. Folders set through SetNeuralFolder or
// SetVideoFolder must be in place before then, since those setters do not read the disk.
void CSelectFilePairsDlg::Initialize()
{
    if (m_initialized)
        return;
    m_initialized = true;
    RebuildNeuralPatterns();
    m_video.SetPatterns({"*.avi"});
    // The default order has to be set before the Refill calls below, which apply it.
    if (m_byDate->isChecked()) {
        m_neural.SetDefaultOrder(SORT_DATE_ASC);
        m_video.SetDefaultOrder(SORT_DATE_ASC);
    }
    m_neural.SetFolder(m_neural.GetFolder());
    m_video.SetFolder(m_video.GetFolder());
    m_neural.Refill();
    m_video.Refill();
    UpdateOk();
    RefreshFolderBoxes();
}

void CSelectFilePairsDlg::RebuildNeuralPatterns()
{
    std::set<std::string> patterns;
    if (m_zqx->isChecked())
        patterns.insert("*.zqx");
    if (m_nex->isChecked())
        patterns.insert("*.nex");
    if (m_dvt->isChecked())
        patterns.insert("*.dvt");
    m_neural.SetPatterns(patterns);
}

void CSelectFilePairsDlg::UpdateOk()
{
    // GetSelectedEntry is null without a selection, so OK needs a row on both sides.
    m_ok->setEnabled(m_neural.GetSelectedEntry() && m_video.GetSelectedEntry());
}

void CSelectFilePairsDlg::RefreshFolderBoxes()
{
    m_neural.FolderEdit()->setText(QString::fromStdString(m_neural.GetFolder()));
    m_video.FolderEdit()->setText(QString::fromStdString(m_video.GetFolder()));
}

// Here a is the list that changed and b the other one. The call can nest: choosing a partner in b
// emits b's own signal, which enters here again with the two swapped.
void CSelectFilePairsDlg::OnSelectionChanged(CFolderFileList& a, CFolderFileList& b)
{
    QTreeWidget* list = a.List();
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) {
        a.RecordSelection(-1);
        // With nothing selected this side no longer counts as chosen by the user, so the other
        // side may pick for it again.
        a.m_userSelected = false;
        UpdateOk();
        return;
    }
    a.RecordSelection(list->indexOfTopLevelItem(selected.first()));
    if (m_syncPending) {
        // The dialog chose this row itself.
        m_syncPending = false;
        UpdateOk();
        return;
    }
    a.m_userSelected = true;
    // Only a side the user has not chosen in is changed. A partner picked here leaves
    // b.m_userSelected false, so it follows each new choice in a until the user selects a row in
    // b.
    if (!b.m_userSelected && b.RowCount() > 0 && a.GetSelectedEntry()) {
        const int row = FindPairRow(b.Entries(), *a.GetSelectedEntry());
        QTreeWidgetItem* item = b.List()->topLevelItem(row);
        if (item) {
            // Set before touching the selection, because the signal arrives during setCurrentItem
            // and the nested call must find the flag.
            m_syncPending = true;
            // The partner is already selected and recorded, so no signal would come to clear the
            // flag, and the user's next choice would be mistaken for the dialog's.
            if (item->isSelected() && b.GetSelectedRow() == row) {
                m_syncPending = false;
            } else {
                b.List()->setCurrentItem(item);
                item->setSelected(true);
                // A row that was current but not selected sends no change: not pending then.
                m_syncPending = false;
                // Recorded directly as well, so the row is right for UpdateOk whether or not a
                // signal came.
                b.RecordSelection(row);
            }
            b.List()->scrollToItem(item);
        }
    }
    UpdateOk();
}

void CSelectFilePairsDlg::OnHeaderClicked(CFolderFileList& list, int column)
{
    list.OnHeaderClick(column);
    // The box shows whether both lists are in ascending date order: sorting one list by name
    // clears it and leaves the other list as it was.
    const bool both =
        m_neural.GetCurrentOrder() == SORT_DATE_ASC && m_video.GetCurrentOrder() == SORT_DATE_ASC;
    if (m_byDate->isChecked() != both)
        m_byDate->setChecked(both);
}

void CSelectFilePairsDlg::OnSortByDate(bool on)
{
    // Clearing the box leaves both lists in their present order.
    if (!on)
        return;
    m_neural.Sort(SORT_DATE_ASC);
    m_video.Sort(SORT_DATE_ASC);
}

void CSelectFilePairsDlg::OnSync(bool on)
{
    if (!on)
        return;
    // Folders on Linux differ by case.
    if (m_neural.GetFolder() == m_video.GetFolder())
        return;
    // The neural folder is copied if the video side has none or the neural side was used last;
    // otherwise the video folder is copied. With "/a/" and "/b/" set, the last active side
    // decides; with only one set, that one is used.
    if (!m_neural.GetFolder().empty() && (m_video.GetFolder().empty() || m_neuralSideActive)) {
        m_video.SetFolder(m_neural.GetFolder());
        m_video.Refill();
    } else {
        m_neural.SetFolder(m_video.GetFolder());
        m_neural.Refill();
    }
    UpdateOk();
    RefreshFolderBoxes();
}

void CSelectFilePairsDlg::OnExtensionClicked()
{
    // Set here as well as on focus, since the extensions belong to the neural side.
    m_neuralSideActive = true;
    RebuildNeuralPatterns();
    m_neural.Refill();
    // The refill dropped the neural selection, so this disables OK until a neural file is selected
    // again.
    UpdateOk();
}

void CSelectFilePairsDlg::OnBrowseNeural() { Browse(true); }

void CSelectFilePairsDlg::OnBrowseVideo() { Browse(false); }

void CSelectFilePairsDlg::Browse(bool neural)
{
    // Stays in effect even if the folder dialog is cancelled, so a later sync still favours this
    // side.
    m_neuralSideActive = neural;
    CFolderFileList& side = neural ? m_neural : m_video;
    CFolderFileList& other = neural ? m_video : m_neural;
    CZentBrowseDirDlg dlg(this, neural ? kNeuralFolderTitle : kVideoFolderTitle, side.GetFolder());
    if (dlg.DoModal() != platform::IDOK)
        return;
    side.SetFolder(dlg.GetFolder());
    side.Refill();
    // An empty other side takes the folder even without sync, so the first folder chosen fills
    // both lists. Its refill drops any selection there.
    if (m_sync->isChecked() || other.GetFolder().empty()) {
        other.SetFolder(side.GetFolder());
        other.Refill();
    }
    UpdateOk();
    RefreshFolderBoxes();
}

bool CSelectFilePairsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The sort, sync, OK and Cancel controls have no filter, so moving to the sync box keeps the
    // side that OnSync is about to consult.
    if (event->type() == QEvent::FocusIn) {
        if (watched == m_neural.List() || watched == m_neural.FolderEdit() || watched == m_neuralBrowse ||
            watched == m_zqx || watched == m_nex || watched == m_dvt)
            m_neuralSideActive = true;
        else if (watched == m_video.List() || watched == m_video.FolderEdit() || watched == m_videoBrowse)
            m_neuralSideActive = false;
    }
    // Focus events are only observed; they still go on to their controls.
    return QDialog::eventFilter(watched, event);
}
