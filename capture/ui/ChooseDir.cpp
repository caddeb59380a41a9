/*
 * Dialog for choosing the recording folder and an optional archive folder. Both paths exist twice,
 * as member strings and as edit fields. The strings fill the fields once, at the first
 * initialization, so they must be set before that. A browsed folder goes into both at once, while
 * typed text reaches the strings only in OnOK, after its checks have passed.
 */
#include "capture/ui/ChooseDir.h"

#include "capture/model/CaptureConfig.h"
#include "capture/model/LibraryFiles.h"
#include "capture/model/MessageCodes.h"
#include "platform/DialogProvider.h"
#include "platform/DriveInfo.h"
#include "platform/MessageSink.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

void Say(const char* text)
{
    platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::None, platform::MsgButtons::Ok);
}

QPushButton* BrowseButton(QWidget* parent, const char* id)
{
    auto* b = new QPushButton(QStringLiteral("Browse ..."), parent);
    b->setObjectName(QString::fromLatin1(id));
    // Push buttons in a dialog are auto-default unless told otherwise; switched off, Enter in an
    // edit field does not open the folder chooser.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

CChooseDir::CChooseDir(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChooseDir"));
    setWindowTitle(QStringLiteral("Choose folders"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Recording folder:"), this), 0, 0, 1, 2);
    m_recordingEdit = new QLineEdit(this);
    m_recordingEdit->setObjectName(QStringLiteral("1000"));
    m_recordingEdit->setMinimumWidth(360);
    grid->addWidget(m_recordingEdit, 1, 0);
    QPushButton* browseRecording = BrowseButton(this, "1004");
    grid->addWidget(browseRecording, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Archive folder:"), this), 2, 0, 1, 2);
    m_archiveEdit = new QLineEdit(this);
    m_archiveEdit->setObjectName(QStringLiteral("1001"));
    grid->addWidget(m_archiveEdit, 3, 0);
    QPushButton* browseArchive = BrowseButton(this, "1005");
    grid->addWidget(browseArchive, 3, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 4, 0, 1, 2);
    connect(browseRecording, &QPushButton::clicked, this, &CChooseDir::OnBrowseRecording);
    connect(browseArchive, &QPushButton::clicked, this, &CChooseDir::OnBrowseArchive);
    // OK leads to the checks rather than straight to accept, so the dialog stays open when a
    // folder is refused.
    connect(buttons, &QDialogButtonBox::accepted, this, &CChooseDir::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CChooseDir::Initialize()
{
    // Runs once, so showing the dialog again does not overwrite what was typed in the fields.
    if (m_initialized)
        return;
    m_initialized = true;
    m_recordingEdit->setText(QString::fromStdString(m_recording));
    m_archiveEdit->setText(QString::fromStdString(m_archive));
}

void CChooseDir::showEvent(QShowEvent* e)
{
    Initialize();
    QDialog::showEvent(e);
}

void CChooseDir::OnBrowseRecording()
{
    // The chooser starts from the stored folder, not from text typed since. Cancelling, or an
    // empty result, changes nothing.
    const std::optional<std::string> chosen =
        platform::Dialogs().ChooseFolder("Select Recording Folder", m_recording);
    if (!chosen || chosen->empty())
        return;
    m_recording = NormalizeFolderText(*chosen);
    m_recordingEdit->setText(QString::fromStdString(m_recording));

    // Warnings only: the choice stands. A volume that cannot be read warns of nothing.
    const std::string root = platform::VolumeRoot(m_recording);
    // The volume tests answer twice: the return value says whether the volume could be queried,
    // the argument holds the finding. A warning needs a successful query and a negative finding,
    // so the initial false alone does not trigger it.
    bool lacie = false;
    if (platform::IsExternalDrive(m_recording) && platform::IsLacieVolume(root, lacie) && !lacie)
        Say("Zentor only supports recording of video data to Lacie portable hard drives that have been "
            "qualified by Zentor. \n Recording video data directly to other portable drives or memory "
            "devices may result in corrupted data or dropped frames!");
    bool ntfs = false;
    if (platform::IsNtfsVolume(root, ntfs) && !ntfs)
        Say("Recording drive is not NTFS and will not be able to store video files > 4GB.");
}

void CChooseDir::OnBrowseArchive()
{
    const std::optional<std::string> chosen =
        platform::Dialogs().ChooseFolder("Select Archive Folder", m_archive);
    if (!chosen || chosen->empty())
        return;
    m_archive = NormalizeFolderText(*chosen);
    m_archiveEdit->setText(QString::fromStdString(m_archive));

    // Taken from the field because the recording folder may have been typed rather than browsed.
    // The warning concerns one combination only: NTFS can hold recordings over 4 GB, FAT32 cannot,
    // so a large file would not fit the archive. The archive volume is queried only if the
    // recording volume is NTFS.
    const std::string recordingText = m_recordingEdit->text().toStdString();
    bool ntfs = false, fat32 = false;
    if (platform::IsNtfsVolume(platform::VolumeRoot(recordingText), ntfs) && ntfs &&
        platform::IsFat32Volume(platform::VolumeRoot(m_archive), fat32) && fat32)
        Say("Recording drive is NTFS, and archive drive is FAT32: files >4Gb will corrupted while "
            "moving/copying.");
}

void CChooseDir::OnOK()
{
    const std::string recording = m_recordingEdit->text().toStdString();
    const std::string archive = m_archiveEdit->text().toStdString();
    // The blank test comes first so that an empty field gets its own message instead of the one
    // for a missing folder. Each refusal returns before the member strings are touched.
    if (IsAllBlanks(recording)) {
        Say("Recording folder can not be blank. Please enter correct name");
        return;
    }
    if (!IsExistingFolder(recording)) {
        Say("Recording folder doesn't exists! Please choose another one.");
        return;
    }
    // The same folder however written ("…/Video" and "…/Video/", links): a copy onto itself
    // would destroy the file.
    if (recording == archive || IsSameFolder(recording, archive)) {
        Say("Recording folder can not be the same as the archive one! Please choose another one.");
        return;
    }
    // A blank archive field is allowed and skips the existence test.
    if (!IsAllBlanks(archive) && !IsExistingFolder(archive)) {
        Say("Archive folder doesn't exists! Please choose another one.");
        return;
    }
    m_recording = NormalizeFolderText(recording);
    // An archive field holding only blanks is stored as an empty string, so three spaces become
    // "". Both strings are final before accept closes the dialog.
    m_archive = IsAllBlanks(archive) ? std::string() : NormalizeFolderText(archive);
    accept();
}
