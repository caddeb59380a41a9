/*
 * Asks for a folder, typed or browsed, and hands it back only when it exists. SetFolder has to
 * come before the first show, because Initialize copies the folder into the edit field once.
 * OnBrowse changes just the edit text; OnOK checks that text and stores it, so after Cancel
 * GetFolder still returns what SetFolder gave.
 */
#include "capture/ui/UpdateDlg.h"

#include "capture/model/CaptureConfig.h"
#include "capture/model/LibraryFiles.h"
#include "capture/model/MessageCodes.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

void Refuse(const char* text)
{
    platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::None, platform::MsgButtons::Ok);
}

}  // namespace

CUpdateDlg::CUpdateDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UpdateDlg"));
    setWindowTitle(QStringLiteral("Capture Update"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Update folder:"), this), 0, 0, 1, 2);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1037"));
    m_edit->setMinimumWidth(320);
    grid->addWidget(m_edit, 1, 0);
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    m_browse->setObjectName(QStringLiteral("1038"));
    // Without auto-default on this button and on Cancel, Enter goes to "Update" even while one of
    // them has the focus.
    m_browse->setAutoDefault(false);
    grid->addWidget(m_browse, 1, 1);
    auto* update = new QPushButton(QStringLiteral("Update"), this);
    update->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(update);
    row->addWidget(cancel);
    grid->addLayout(row, 2, 0, 1, 2);
    connect(m_browse, &QPushButton::clicked, this, &CUpdateDlg::OnBrowse);
    connect(update, &QPushButton::clicked, this, &CUpdateDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CUpdateDlg::Initialize()
{
    // Runs once per dialog: a second show keeps the text the user left in the field.
    if (m_initialized)
        return;
    m_initialized = true;
    m_edit->setText(QString::fromStdString(m_folder));
}

void CUpdateDlg::showEvent(QShowEvent* e)
{
    Initialize();
    QDialog::showEvent(e);
}

void CUpdateDlg::OnBrowse()
{
    const std::string current = m_edit->text().toStdString();
    // The chooser starts in the typed folder only if that exists; otherwise it gets an empty start
    // path.
    const std::string start = IsExistingFolder(current) ? current : std::string();
    const std::optional<std::string> chosen = platform::Dialogs().ChooseFolder("Select Update Folder", start);
    // A cancelled or empty choice leaves the edit text as it was.
    if (!chosen || chosen->empty())
        return;
    m_edit->setText(QString::fromStdString(NormalizeFolderText(*chosen)));
}

void CUpdateDlg::OnOK()
{
    const std::string text = m_edit->text().toStdString();
    // Blank text is tested first so that it gets its own message rather than the one about a
    // missing folder.
    if (IsAllBlanks(text)) {
        Refuse("Update folder can not be blank. Please enter folder name.");
        return;
    }
    if (!IsExistingFolder(text)) {
        Refuse("Update folder doesn't exist! Please choose another.");
        return;
    }
    // The folder is a prefix of the script's path: a typed folder gets its separator here.
    m_folder = NormalizeFolderText(text);
    accept();
}
