/*
 * Builds the two windows through which the user manages the application's sound list. The page
 * shows one row per sound, and a row carries its sound's index, so a command goes from the
 * selected row to that index and then to the list. After a change the rows are rebuilt, which
 * keeps the stored indexes in step with the list. Adding and editing pass through the selection
 * dialog, whose texts reach the list only when it ends with IDOK. Each window keeps its test
 * player as a member, because a local one would be destroyed as soon as the handler returned.
 */
#include "markup/ui/SoundDialogs.h"

#include "markup/model/SoundList.h"
#include "markup/model/WaveBox.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// The page's handlers are public and can be called without a click, so they check the selection
// themselves even though the buttons are disabled without one.
const char* const kSelectFirst = "Select a Sound first.";
// Names are matched with their case here: files from Windows often end in ".WAV".
const char* const kWaveFilter = "Audio Wave Files (*.wav)|*.wav;*.WAV|All Files (*)|*|";

// Anything at the path: a folder or device there is not "missing", and the load says what it is.
bool FileExists(const std::string& path)
{
    // Any failure of stat counts as "not there", including a folder that may not be searched or a
    // symbolic link whose target is gone.
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sound Selection

CSoundSelectDlg::CSoundSelectDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sound Selection"));
    setObjectName(QStringLiteral("SoundSelectDlg"));
    // The widgets are created without a parent. The layouts hand them to the group boxes and the
    // dialog, which then delete them.
    m_label = new QLineEdit;
    m_label->setObjectName(QStringLiteral("soundLabel"));
    m_file = new QLineEdit;
    m_file->setObjectName(QStringLiteral("soundFile"));
    auto* labelBox = new QGroupBox(QStringLiteral("Label"));
    (new QVBoxLayout(labelBox))->addWidget(m_label);
    auto* fileBox = new QGroupBox(QStringLiteral("File Name"));
    auto* fileRow = new QHBoxLayout(fileBox);
    fileRow->addWidget(m_file, 1);
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setFixedWidth(30);
    fileRow->addWidget(browse);
    auto* play = new QPushButton(QStringLiteral("Play Sound"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The result is not needed here: a cancelled file dialog leaves the field as it was.
    connect(browse, &QPushButton::clicked, this, [this]() { ChooseFile(true); });
    connect(play, &QPushButton::clicked, this, &CSoundSelectDlg::OnPlaySound);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(labelBox);
    layout->addWidget(fileBox);
    auto* row = new QHBoxLayout;
    row->addWidget(play);
    row->addStretch();
    row->addWidget(buttons);
    layout->addLayout(row);
    resize(420, sizeHint().height());
}

// Defined here because the header only forward-declares CWaveBox, and destroying the unique_ptr
// member needs the complete type.
CSoundSelectDlg::~CSoundSelectDlg() = default;

void CSoundSelectDlg::SetLabel(const std::string& label) { m_label->setText(QString::fromStdString(label)); }
void CSoundSelectDlg::SetFile(const std::string& file) { m_file->setText(QString::fromStdString(file)); }
std::string CSoundSelectDlg::GetLabel() const { return m_label->text().toStdString(); }
std::string CSoundSelectDlg::GetFile() const { return m_file->text().toStdString(); }

bool CSoundSelectDlg::ChooseFile(bool /*fromButton*/)
{
    const std::optional<std::string> chosen =
        platform::Dialogs().OpenFileName("Open", GetSoundsDirectory(), kWaveFilter, GetFile());
    // Cancelling leaves the field untouched. OnAdd relies on the false result to give up before
    // its dialog is shown.
    if (!chosen)
        return false;
    SetFile(*chosen);
    return true;
}

// Tests the file named in the field at this moment, before anything is accepted. An empty name, a
// missing file and a failed load are told apart in that order, each with its own message.
void CSoundSelectDlg::OnPlaySound()
{
    // A new box silences the previous test.
    m_testBox = std::make_unique<CWaveBox>();
    const std::string file = GetFile();
    if (file.empty()) {
        platform::AppMessage("Select a sound file first.");
        return;
    }
    if (!FileExists(file)) {
        platform::AppMessage("The sound file does not exist. Please select a valid sound file first.");
        return;
    }
    // The box that failed also holds the reason, so the text must come from this same object.
    if (m_testBox->LoadWave(file) == -1) {
        platform::AppMessage("The sound failed to load.\nPlease check the filename.\n" + file + ": " +
                             m_testBox->LoadError());
        return;
    }
    m_testBox->Play(0);
}

// ---------------------------------------------------------------------------------------------
// Audio page

CSoundsPage::CSoundsPage(CSoundList& sounds, QWidget* parent) : QWidget(parent), m_sounds(sounds)
{
    setObjectName(QStringLiteral("AudioPage"));
    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("soundsList"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Label"), QStringLiteral("File Name")});
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 350);
    auto* group = new QGroupBox(QStringLiteral("Available Sounds"));
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add..."));
    m_edit = new QPushButton(QStringLiteral("Edit..."));
    m_remove = new QPushButton(QStringLiteral("Remove"));
    m_play = new QPushButton(QStringLiteral("Play Sound"));
    auto* reset = new QPushButton(QStringLiteral("Reset To Defaults"));
    for (QPushButton* b : {add, m_edit, m_remove, m_play, reset})
        buttons->addWidget(b);
    buttons->addStretch();
    groupLayout->addLayout(buttons);
    m_showUnits = new QCheckBox(QStringLiteral(
        "Show Units in the Audio Output Window (Allows assigning sounds to an individual Units)"));
    m_showUnits->setObjectName(QStringLiteral("showUnitsInAudio"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addWidget(m_showUnits);

    connect(add, &QPushButton::clicked, this, &CSoundsPage::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CSoundsPage::OnEdit);
    connect(m_remove, &QPushButton::clicked, this, &CSoundsPage::OnRemove);
    connect(m_play, &QPushButton::clicked, this, &CSoundsPage::OnPlaySound);
    connect(reset, &QPushButton::clicked, this, &CSoundsPage::OnResetDefaults);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CSoundsPage::OnSelectionChanged);
    // The selection is checked first so that a double click without a selected row stays silent
    // instead of bringing up OnEdit's message.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this]() {
        if (SelectedSound() >= 0)
            OnEdit();
    });
    // A replacement must return platform::IDOK to accept, since OnAdd and OnEdit treat every other
    // value as a cancel.
    runDialog = [](CSoundSelectDlg& dlg) {
        return dlg.exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
    };
    // This comes last because filling the list ends by enabling or disabling the three buttons
    // created above.
    FillList();
}

CSoundsPage::~CSoundsPage() = default;

bool CSoundsPage::ShowUnits() const { return m_showUnits->isChecked(); }
void CSoundsPage::SetShowUnits(bool on) { m_showUnits->setChecked(on); }

// Rebuilds all rows from the sound list. The selection is lost with the old rows, so the user has
// to pick a row again after each change.
void CSoundsPage::FillList()
{
    m_list->clear();
    for (int i = 0; i < m_sounds.GetCount(); ++i) {
        auto* item = new QTreeWidgetItem(
            m_list,
            {QString::fromStdString(m_sounds.GetName(i)), QString::fromStdString(m_sounds.GetFileName(i))});
        // SelectedSound reads this index back from the same column and role; the two must stay
        // alike.
        item->setData(0, Qt::UserRole, i);
    }
    // Called directly, since no selection signal can be relied on here: at the first fill, for
    // example, nothing was selected before either.
    OnSelectionChanged();
}

// Returns the index stored in the selected row, or -1 without a selection. The tree keeps Qt's
// default of single selection, so the first entry is the only one.
int CSoundsPage::SelectedSound() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->data(0, Qt::UserRole).toInt();
}

void CSoundsPage::OnSelectionChanged()
{
    const bool any = SelectedSound() >= 0;
    m_edit->setEnabled(any);
    m_remove->setEnabled(any);
    m_play->setEnabled(any);
}

// The file is asked for first, and the dialog then opens with that file and a starting label, both
// of which can still be changed. Cancelling either step leaves the list as it was.
void CSoundsPage::OnAdd()
{
    CSoundSelectDlg dlg(this);
    if (!dlg.ChooseFile(false))
        return;
    dlg.SetLabel("NewSound");
    if (runDialog(dlg) != platform::IDOK)
        return;
    m_sounds.Add(dlg.GetLabel(), dlg.GetFile());
    FillList();
}

void CSoundsPage::OnEdit()
{
    // The index is taken before the modal dialog and used again after it, so the list must not be
    // changed elsewhere while the dialog is open.
    const int i = SelectedSound();
    if (i < 0) {
        platform::AppMessage(kSelectFirst);
        return;
    }
    CSoundSelectDlg dlg(this);
    dlg.SetFile(m_sounds.GetFileName(i));
    dlg.SetLabel(m_sounds.GetName(i));
    if (runDialog(dlg) != platform::IDOK)
        return;
    m_sounds.SetFileName(i, dlg.GetFile());
    m_sounds.SetName(i, dlg.GetLabel());
    FillList();
}

void CSoundsPage::OnRemove()
{
    const int i = SelectedSound();
    if (i < 0) {
        platform::AppMessage(kSelectFirst);
        return;
    }
    // The sound goes at once, without a question. The rows' stored indexes may no longer match
    // until the refill on the next line.
    m_sounds.Remove(i);
    FillList();
}

void CSoundsPage::OnResetDefaults()
{
    m_sounds.LoadDefaults();
    FillList();
}

void CSoundsPage::OnPlaySound()
{
    // Replacing the box before the selection check means that the previous test is dropped even
    // when there is nothing new to play.
    m_testBox = std::make_unique<CWaveBox>();
    const int i = SelectedSound();
    if (i < 0) {
        platform::AppMessage(kSelectFirst);
        return;
    }
    if (m_testBox->LoadWave(m_sounds.GetFileName(i)) == -1) {
        platform::AppMessage("The sound failed to load.\nPlease check the filenames.\n" +
                             m_sounds.GetFileName(i) + ": " + m_testBox->LoadError());
        return;
    }
    m_testBox->Play(0);
}
