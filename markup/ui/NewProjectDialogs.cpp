/*
 * Runs the dialogs that lead a user from startup to a new project: a welcome box, a page that
 * collects the video, neural and project paths, and a read-only page that shows what was found in
 * those files. CProjectDialogsQt is the entry point for the last two, handing paths in and out
 * through NewProjectPaths and keeping one wizard alive between rounds so that going back loses
 * nothing. It also counts nested waits. While the count is above zero a wait cursor is up and
 * LiftingSeams stands in for the message sink and dialog provider, so BeginWait and EndWait have
 * to balance. Both pages bring the count to zero while they are open and restore it afterwards.
 */
#include "markup/ui/NewProjectDialogs.h"

#include "markup/model/LoaderZQX.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/ScanningVideoDlg.h"
#include "markup/ui/SelectFilePairsDlg.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "video/AviReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// Decodes as UTF-8, the same encoding toStdString writes, so a path survives the trip into a box
// and back unchanged.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Both letter cases: file dialogs on Linux match patterns case-sensitively.
const char* const kVideoBrowseFilter = "Video Files (*.avi)|*.avi;*.AVI|All Files (*.*)|*.*||";
const char* const kNeuralBrowseFilter =
    "Neural Data Files (*.zqx,*.nex,*.dvt)|*.zqx;*.nex;*.dvt;*.ZQX;*.NEX;*.DVT|";

// Takes every wait cursor away while a box or file dialog is up, and puts them back.
class CursorLift {
public:
    // Qt keeps override cursors on a stack, and overrideCursor() returns null once it is empty.
    // The loop pops to that point and counts the pops: two nested wait cursors give a count of 2,
    // and none gives 0. A lift created inside another therefore counts 0 and puts nothing back.
    CursorLift()
    {
        while (QApplication::overrideCursor()) {
            QApplication::restoreOverrideCursor();
            ++m_count;
        }
    }
    // Pushes as many cursors as were popped, so the restoreOverrideCursor calls of the code that
    // set them still find their entries on the stack. Only the number is remembered, and each one
    // comes back as a wait cursor.
    ~CursorLift()
    {
        for (int i = 0; i < m_count; ++i)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // A copy would push the counted cursors a second time when it is destroyed.
    CursorLift(const CursorLift&) = delete;
    CursorLift& operator=(const CursorLift&) = delete;

private:
    int m_count = 0;
};

}  // namespace

// Message boxes and file dialogs shown during a long load: the wait cursor is lifted while
// the user answers them.
class CProjectDialogsQt::LiftingSeams : public platform::MessageSink, public platform::DialogProvider {
public:
    // Remembers the sink and provider in force before installing itself. The members have to be
    // read first, or this object would end up forwarding to itself.
    LiftingSeams() : m_sink(platform::CurrentMessageSink()), m_dialogs(&platform::Dialogs())
    {
        platform::SetMessageSink(this);
        platform::SetDialogProvider(this);
    }
    // Puts back exactly what the constructor found. This only works when installations nest, which
    // BeginWait and EndWait ensure by holding a single instance for the outermost wait.
    ~LiftingSeams() override
    {
        platform::SetMessageSink(m_sink);
        platform::SetDialogProvider(m_dialogs);
    }

    // The lift is a local, so the wait cursors return only after the user has answered, on either
    // return path.
    int ShowMessage(const std::string& title, const std::string& text, platform::MsgIcon icon,
                    platform::MsgButtons buttons) override
    {
        CursorLift lift;
        if (m_sink)
            return m_sink->ShowMessage(title, text, icon, buttons);
        // With no earlier sink to forward to, the platform's own message function has to do the
        // work. This object steps out of the way for that call so that the message cannot be
        // routed back into it and recurse, then installs itself again for the rest of the load.
        platform::SetMessageSink(nullptr);
        const int answer = platform::ShowMessage(title, text, icon, buttons);
        platform::SetMessageSink(this);
        return answer;
    }
    // This and the other provider calls below pass their arguments through untouched and hand back
    // the earlier provider's answer. The only thing added is the lift around the call.
    std::optional<std::string> OpenFileName(const std::string& title, const std::string& startFolder,
                                            const std::string& filter, const std::string& fileName) override
    {
        CursorLift lift;
        return m_dialogs->OpenFileName(title, startFolder, filter, fileName);
    }
    std::optional<std::string> SaveFileName(const std::string& title, const std::string& startFolder,
                                            const std::string& defaultName, const std::string& filter,
                                            const std::string& defaultExtension = std::string()) override
    {
        CursorLift lift;
        return m_dialogs->SaveFileName(title, startFolder, defaultName, filter, defaultExtension);
    }
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& startFolder) override
    {
        CursorLift lift;
        return m_dialogs->ChooseFolder(title, startFolder);
    }
    std::optional<uint32_t> ChooseColor(uint32_t initialColorRef) override
    {
        CursorLift lift;
        return m_dialogs->ChooseColor(initialColorRef);
    }

private:
    // Neither pointer is owned. Both targets have to outlive this object, which calls them during
    // the wait and reinstalls them at its end.
    platform::MessageSink* m_sink;
    platform::DialogProvider* m_dialogs;
};

// Cuts at the last dot, and the extension has to bring its own: "rec.01.avi" with ".vkj" gives
// "rec.01.vkj". A path without a dot is extended, so "rec" becomes "rec.vkj".
std::string ReplaceExtension(const std::string& path, const std::string& extension)
{
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return path + extension;
    return path.substr(0, dot) + extension;
}

// Shows the moment in local time. The C locale keeps day and month names English whatever the
// user's settings: 0 reads "Thursday, January 1, 1970, 00:00:00" on a machine set to UTC.
QString LongDateTimeText(int64_t secondsSince1970)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secondsSince1970);
    return QLocale::c().toString(t, QStringLiteral("dddd, MMMM d, yyyy, HH:mm:ss"));
}

// ---------------------------------------------------------------------------------------------
// Welcome dialog

CWelcomeDlg::CWelcomeDlg(const std::vector<std::string>& recent, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Welcome To Vidarra Markup"));
    setObjectName(QStringLiteral("CWelcomeDlg"));
    m_newButton = new QPushButton(QStringLiteral("Start a New Vidarra Project"), this);
    m_openButton = new QPushButton(QStringLiteral("Open an Existing Vidarra Project"), this);
    m_recentButton = new QPushButton(QStringLiteral("Open the Selected Recent Vidarra Project "), this);
    m_list = new QListWidget(this);
    m_list->setMinimumSize(420, 160);
    m_doNotShowBox = new QCheckBox(QStringLiteral("Do not show this dialog box on startup"), this);
    auto* done = new QPushButton(QStringLiteral("Done"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_newButton);
    layout->addWidget(m_openButton);
    auto* recentBox = new QGroupBox(QStringLiteral("Recent Projects"), this);
    auto* recentLayout = new QVBoxLayout(recentBox);
    recentLayout->addWidget(m_list);
    recentLayout->addWidget(m_recentButton);
    layout->addWidget(recentBox);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_doNotShowBox);
    bottom->addStretch();
    bottom->addWidget(done);
    layout->addLayout(bottom);

    bool any = false;
    for (const std::string& path : recent) {
        m_list->addItem(Q(path));
        // Empty entries still get a row in the list. The recent button stays enabled only if at
        // least one entry holds a path.
        any |= !path.empty();
    }
    if (any)
        m_list->setCurrentRow(0);
    else
        m_recentButton->setEnabled(false);

    connect(m_newButton, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_openButton, &QPushButton::clicked, this, [this] { OnOpen(); });
    connect(m_recentButton, &QPushButton::clicked, this, [this] { OnRecent(); });
    // A double click takes the same route as the button, so OnRecent does its own checks and does
    // not rely on the button being enabled.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnRecent(); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    // The box counts whatever closes the dialog: Done, a project button or Esc.
    connect(this, &QDialog::finished, this, [this] { RetrieveValues(); });
}

// Looks a button up by its numeric control id, and gives null for an id this dialog does not have.
QPushButton* CWelcomeDlg::Button(int id) const
{
    switch (id) {
    case 1473:
        return m_newButton;
    case 1474:
        return m_openButton;
    case 1475:
        return m_recentButton;
    default:
        return nullptr;
    }
}

// Safe to run more than once: a project button calls it directly and the finished signal calls it
// again, with the same result.
void CWelcomeDlg::RetrieveValues() { m_doNotShow = m_doNotShowBox->isChecked() ? 1 : 0; }

void CWelcomeDlg::OnNew()
{
    RetrieveValues();
    m_choice = NewProject;
    accept();
}

void CWelcomeDlg::OnOpen()
{
    RetrieveValues();
    m_choice = OpenProject;
    accept();
}

// Accepts only with a selected row that holds a non-empty path. Otherwise the dialog stays open
// and the user can pick again.
void CWelcomeDlg::OnRecent()
{
    RetrieveValues();
    m_choice = OpenRecent;
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    m_recentPath = item->text().toStdString();
    if (!m_recentPath.empty())
        accept();
}

WelcomeResult RunWelcomeDialog(const std::vector<std::string>& recent, QWidget* parent)
{
    CWelcomeDlg dlg(recent, parent);
    WelcomeResult result;
    // Done accepts as well, so cancelled means the dialog was dismissed, for example with Esc. The
    // check box value is valid in both cases because finished is emitted before exec returns.
    result.cancelled = dlg.exec() != QDialog::Accepted;
    result.doNotShowAgain = dlg.GetDoNotShow();
    result.choice = dlg.GetChoice();
    result.selectedPath = dlg.GetRecentPath();
    return result;
}

// ---------------------------------------------------------------------------------------------
// New-project wizard

CNewProjWizDlg::CNewProjWizDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New Project Wizard"));
    setObjectName(QStringLiteral("CNewProjWizDlg"));
    m_videoEdit = new QLineEdit(this);
    m_neuralEdit = new QLineEdit(this);
    m_projectEdit = new QLineEdit(this);
    for (QLineEdit* e : {m_videoEdit, m_neuralEdit, m_projectEdit})
        e->setMinimumWidth(420);
    auto* videoBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    auto* neuralBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    auto* projectBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    // The object names are numeric control ids, and Button() finds the buttons by them. Renaming
    // one makes its lookup return null.
    videoBrowse->setObjectName(QStringLiteral("1436"));
    neuralBrowse->setObjectName(QStringLiteral("1435"));
    projectBrowse->setObjectName(QStringLiteral("1437"));
    auto* pairs = new QPushButton(QStringLiteral("Select From Directories..."), this);
    pairs->setObjectName(QStringLiteral("1501"));
    auto* next = new QPushButton(QStringLiteral("Continue >>"), this);
    next->setObjectName(QStringLiteral("1"));
    next->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));

    auto* intro = new QLabel(
        QStringLiteral("Choose the video file and the neural data file of the recording, and where the new "
                       "project file is to be created.\nEither data file may be left empty."),
        this);
    intro->setWordWrap(true);
    auto* grid = new QGridLayout;
    int row = 0;
    // Each call uses two grid rows: the label across both columns, then the edit with its Browse
    // button. The first two calls fill rows 0 to 3, the directories button takes row 4, and the
    // project file gets rows 5 and 6.
    auto addRow = [&](const QString& label, QLineEdit* edit, QPushButton* browse) {
        grid->addWidget(new QLabel(label, this), row++, 0, 1, 2);
        grid->addWidget(edit, row, 0);
        grid->addWidget(browse, row++, 1);
    };
    addRow(QStringLiteral("Video data file (.avi):"), m_videoEdit, videoBrowse);
    addRow(QStringLiteral("Neural data file (.zqx, .nex, .dvt):"), m_neuralEdit, neuralBrowse);
    grid->addWidget(pairs, row++, 0, 1, 2, Qt::AlignLeft);
    addRow(QStringLiteral("Project file to create (.vkj):"), m_projectEdit, projectBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    // Only the user's edits run the filling rule; the dialog's own refreshes do not.
    connect(m_videoEdit, &QLineEdit::textEdited, this, [this] { OnVideoChanged(); });
    connect(m_neuralEdit, &QLineEdit::textEdited, this, [this] { OnNeuralChanged(); });
    connect(m_projectEdit, &QLineEdit::textEdited, this, [this] { OnProjectChanged(); });
    connect(videoBrowse, &QPushButton::clicked, this, [this] { OnBrowseVideo(); });
    connect(neuralBrowse, &QPushButton::clicked, this, [this] { OnBrowseNeural(); });
    connect(projectBrowse, &QPushButton::clicked, this, [this] { OnBrowseProject(); });
    connect(pairs, &QPushButton::clicked, this, [this] { OnSelectFromDirectories(); });
    // NewProjectWizard reads the path members and not the boxes once exec returns, so the texts
    // are copied over before the dialog closes.
    connect(next, &QPushButton::clicked, this, [this] {
        RetrieveBoxes();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Gives null for an id that belongs to none of the three path boxes.
QLineEdit* CNewProjWizDlg::Edit(int id) const
{
    switch (id) {
    case 1460:
        return m_videoEdit;
    case 1459:
        return m_neuralEdit;
    case 1461:
        return m_projectEdit;
    default:
        return nullptr;
    }
}

QPushButton* CNewProjWizDlg::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

// Copies the path members into the boxes, the opposite direction to RetrieveBoxes. Code that
// changes a member has to call this before anything retrieves again, or the change is overwritten
// by the old text.
void CNewProjWizDlg::RefreshBoxes()
{
    // setText emits textChanged, which is held back here for all three boxes until the function
    // returns.
    const QSignalBlocker b1(m_videoEdit), b2(m_neuralEdit), b3(m_projectEdit);
    // setText also moves the text cursor to the end. Skipping boxes that already match lets the
    // user go on typing in the middle of a path while the other boxes are being filled.
    if (m_videoEdit->text().toStdString() != m_videoPath)
        m_videoEdit->setText(Q(m_videoPath));
    if (m_neuralEdit->text().toStdString() != m_neuralPath)
        m_neuralEdit->setText(Q(m_neuralPath));
    if (m_projectEdit->text().toStdString() != m_projectPath)
        m_projectEdit->setText(Q(m_projectPath));
}

void CNewProjWizDlg::RetrieveBoxes()
{
    m_videoPath = m_videoEdit->text().toStdString();
    m_neuralPath = m_neuralEdit->text().toStdString();
    m_projectPath = m_projectEdit->text().toStdString();
}

// Derives the other two paths from the video path as long as the user has not set them. Typing
// "/d/a.avi" into a fresh wizard proposes "/d/a.vkj" and "/d/a.zqx". Proposals do not raise
// m_projectSet or m_neuralSet, so they keep following later edits.
void CNewProjWizDlg::OnVideoChanged()
{
    RetrieveBoxes();
    // Set before the empty test on purpose of order: a box the user has cleared counts as chosen,
    // so later edits elsewhere leave it empty. An empty path also derives nothing, since it would
    // yield a bare extension.
    m_videoSet = true;
    if (m_videoPath.empty())
        return;
    if (!m_projectSet) {
        m_projectPath = ReplaceExtension(m_videoPath, ".vkj");
        RefreshBoxes();
    }
    if (m_neuralSet)
        return;
    m_neuralPath = ReplaceExtension(m_videoPath, ".zqx");
    RefreshBoxes();
}

// The same rule starting from the neural path: "/d/a.nex" proposes "/d/a.vkj" and "/d/a.avi" for
// boxes not yet set. Clearing the box marks it as set and leaves the others alone.
void CNewProjWizDlg::OnNeuralChanged()
{
    RetrieveBoxes();
    m_neuralSet = true;
    if (m_neuralPath.empty())
        return;
    if (!m_projectSet)
        m_projectPath = ReplaceExtension(m_neuralPath, ".vkj");
    if (!m_videoSet)
        m_videoPath = ReplaceExtension(m_neuralPath, ".avi");
    RefreshBoxes();
}

// Works backwards from the project path: "/d/b.vkj" proposes "/d/b.avi" and "/d/b.zqx". Once the
// user has set the project box, edits to the data files no longer change it.
void CNewProjWizDlg::OnProjectChanged()
{
    RetrieveBoxes();
    m_projectSet = true;
    if (!m_videoSet)
        m_videoPath = ReplaceExtension(m_projectPath, ".avi");
    if (!m_neuralSet)
        m_neuralPath = ReplaceExtension(m_projectPath, ".zqx");
    RefreshBoxes();
}

// Picks up typed text first, so the file dialog gets the current path and the later refresh does
// not undo edits. Cancelling leaves paths and flags as they were.
void CNewProjWizDlg::OnBrowseVideo()
{
    RetrieveBoxes();
    const CVidarraApp* app = GetVidarraApp();
    const std::optional<std::string> chosen = platform::Dialogs().OpenFileName(
        "Open", app ? app->GetVideoDir() : std::string(), kVideoBrowseFilter, m_videoPath);
    if (!chosen || chosen->empty())
        return;
    m_videoPath = *chosen;
    // The order matters. OnVideoChanged starts by reading the boxes, so the chosen path has to be
    // in its box by then or the old text would replace it. The explicit call is needed because
    // setText does not emit textEdited.
    RefreshBoxes();
    OnVideoChanged();
}

void CNewProjWizDlg::OnBrowseNeural()
{
    RetrieveBoxes();
    const CVidarraApp* app = GetVidarraApp();
    const std::optional<std::string> chosen = platform::Dialogs().OpenFileName(
        "Open", app ? app->GetNeuralDir() : std::string(), kNeuralBrowseFilter, m_neuralPath);
    if (!chosen || chosen->empty())
        return;
    m_neuralPath = *chosen;
    // As with the video, the box has to hold the choice before OnNeuralChanged reads it back.
    RefreshBoxes();
    OnNeuralChanged();
}

// An empty string from ChooseProjectFile means the user cancelled, and then the project path does
// not become set.
void CNewProjWizDlg::OnBrowseProject()
{
    RetrieveBoxes();
    const CVidarraApp* app = GetVidarraApp();
    const std::string chosen = ChooseProjectFile(m_projectPath, app ? app->GetProjectDir() : std::string());
    if (chosen.empty())
        return;
    m_projectPath = chosen;
    RefreshBoxes();
    OnProjectChanged();
}

std::string CNewProjWizDlg::ChooseProjectFile(const std::string& current, const std::string& folder)
{
    // The document asks before overwriting, so this dialog does not.
    QFileDialog dlg(this, QStringLiteral("Save As"), Q(folder),
                    QStringLiteral("Vidarra Project Files (*.vkj *.VKJ)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the user types a name without an extension: "trial" becomes "trial.vkj".
    dlg.setDefaultSuffix(QStringLiteral("vkj"));
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!current.empty())
        dlg.selectFile(Q(current));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::string();
    return dlg.selectedFiles().first().toStdString();
}

// Writes the two outputs only when the dialog is accepted, so on false the caller's strings are
// unchanged.
bool CNewProjWizDlg::ChooseFilePair(std::string& neural, std::string& video)
{
    const CVidarraApp* app = GetVidarraApp();
    CSelectFilePairsDlg dlg(this);
    dlg.SetNeuralFolder(app ? app->GetNeuralDir() : std::string());
    dlg.SetVideoFolder(app ? app->GetVideoDir() : std::string());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Folder and file name are joined without adding a separator, so the folder strings have to
    // end in one.
    neural = dlg.GetNeuralFolder() + dlg.GetSelectedNeuralFile();
    video = dlg.GetVideoFolder() + dlg.GetSelectedVideoFile();
    return true;
}

// Both data files count as chosen afterwards, so neither is derived from the other. An unset
// project path takes its name from the video: "/v/a.avi" paired with "/n/b.zqx" proposes
// "/v/a.vkj".
void CNewProjWizDlg::OnSelectFromDirectories()
{
    RetrieveBoxes();
    std::string neural, video;
    if (!ChooseFilePair(neural, video))
        return;
    m_neuralPath = neural;
    m_videoPath = video;
    m_neuralSet = true;
    m_videoSet = true;
    if (!m_projectSet)
        m_projectPath = ReplaceExtension(m_videoPath, ".vkj");
    RefreshBoxes();
}

// ---------------------------------------------------------------------------------------------
// Verify page

CVerifyProjWizDlg::CVerifyProjWizDlg(CVidarraDoc& doc, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Verify Project Files"));
    setObjectName(QStringLiteral("CVerifyProjWizDlg"));
    // Creates a read-only box and registers it under its id in m_fields, which is where SetField
    // and FieldText look. The dialog is the parent and owns the box.
    auto field = [this](int id) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);
        e->setMinimumWidth(360);
        m_fields.emplace_back(id, e);
        return e;
    };
    auto* project = new QFormLayout;
    project->addRow(QStringLiteral("Project file:"), field(1042));

    auto* videoBox = new QGroupBox(QStringLiteral("Video Data File"), this);
    auto* video = new QFormLayout(videoBox);
    video->addRow(QStringLiteral("File:"), field(1041));
    video->addRow(QStringLiteral("Date / Time:"), field(1444));
    video->addRow(QStringLiteral("Duration:"), field(1443));
    video->addRow(QStringLiteral("Frames:"), field(1437));
    video->addRow(QStringLiteral("Frame rate:"), field(1439));
    video->addRow(QStringLiteral("Resolution:"), field(1442));
    video->addRow(QStringLiteral("Timestamps present:"), field(1438));

    auto* neuralBox = new QGroupBox(QStringLiteral("Neural Data File"), this);
    auto* neural = new QFormLayout(neuralBox);
    neural->addRow(QStringLiteral("File:"), field(1040));
    neural->addRow(QStringLiteral("Date / Time:"), field(1441));
    neural->addRow(QStringLiteral("Duration:"), field(1440));
    neural->addRow(QStringLiteral("Channels:"), field(1430));
    neural->addRow(QStringLiteral("Event types:"), field(1432));

    auto* back = new QPushButton(QStringLiteral("<< Back"), this);
    auto* next = new QPushButton(QStringLiteral("Continue >>"), this);
    next->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back);
    buttons->addWidget(next);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(project);
    layout->addWidget(videoBox);
    layout->addWidget(neuralBox);
    layout->addLayout(buttons);

    // Back accepts the dialog just as Continue does. Only m_back tells the two apart, and
    // VerifyProject reads it after an accepted exec.
    connect(back, &QPushButton::clicked, this, [this] {
        m_back = true;
        accept();
    });
    connect(next, &QPushButton::clicked, this, [this] {
        m_back = false;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come after the layout code, because SetField ignores ids that have not been
    // registered yet.
    Fill(doc);
}

void CVerifyProjWizDlg::SetField(int id, const QString& text)
{
    for (auto& [fid, edit] : m_fields)
        if (fid == id)
            edit->setText(text);
}

// An unknown id gives a null string, which also tests as empty.
QString CVerifyProjWizDlg::FieldText(int id) const
{
    for (const auto& [fid, edit] : m_fields)
        if (fid == id)
            return edit->text();
    return QString();
}

// Each data file is handled by itself, since either may be missing. An empty path gets fixed
// placeholders and the document's file details are not consulted for it.
void CVerifyProjWizDlg::Fill(CVidarraDoc& doc)
{
    char text[128];
    SetField(1042, Q(doc.GetPathName()));
    SetField(1041, Q(doc.m_videoPath));
    SetField(1040, Q(doc.m_neuralPath));

    if (doc.m_videoPath.empty()) {
        SetField(1439, QStringLiteral("N/A"));
        SetField(1438, QStringLiteral("No"));
        SetField(1437, QStringLiteral("0"));
        SetField(1443, QStringLiteral("N/A"));
        SetField(1442, QStringLiteral("N/A"));
        SetField(1444, QString());
    } else {
        const AviFileInfo& v = doc.m_videoInfo;
        std::snprintf(text, sizeof text, "%f", static_cast<double>(v.framesPerSecond));
        SetField(1439, QString::fromLatin1(text));
        SetField(1438, doc.m_videoTimestamps ? QStringLiteral("Yes") : QStringLiteral("No"));
        SetField(1437, QString::number(v.frameCount));
        // Duration is the frame count over the frame rate, so 900 frames at 30 per second show
        // "30.000 secs". The test keeps a zero rate out of the division.
        if (v.framesPerSecond > 0.0f) {
            std::snprintf(text, sizeof text, "%.3f secs",
                          v.frameCount / static_cast<double>(v.framesPerSecond));
            SetField(1443, QString::fromLatin1(text));
        } else {
            SetField(1443, QStringLiteral("N/A"));  // no frame rate, no duration
        }
        std::snprintf(text, sizeof text, "%d by %d", v.width, v.height);
        SetField(1442, QString::fromLatin1(text));
        SetField(1444, LongDateTimeText(doc.GetVideoFileTime()));
    }

    if (doc.m_neuralPath.empty()) {
        SetField(1440, QStringLiteral("N/A"));
        SetField(1430, QStringLiteral("0"));
        SetField(1432, QStringLiteral("0"));
        SetField(1441, QStringLiteral("N/A"));
    } else {
        // The duration shown is the end of the data converted to seconds, with no start time
        // subtracted.
        std::snprintf(text, sizeof text, "%.3f secs", doc.TicksToSeconds(doc.GetDataEnd()));
        SetField(1440, QString::fromLatin1(text));
        // Counts as the file declares them: the inspection load reads no channel data
        // and makes no markers.
        int channels = doc.GetChannelCount();
        const CDataLoader* loader = doc.GetDataLoader();
        const int eventTypes = loader ? loader->GetEventTypeCount() : 0;
        // When the document has no channels yet, a ZQX loader can still supply the number from its
        // headers: 16 spike and 4 slow headers show as 20. For other loaders the cast gives null
        // and the document's count stands.
        if (const auto* zqx = dynamic_cast<const CLoaderZQX*>(loader); zqx && channels == 0)
            channels =
                static_cast<int>(zqx->GetSpikeChannelHeaders().size() + zqx->GetSlowChannelHeaders().size());
        SetField(1430, QString::number(channels));
        SetField(1432, QString::number(eventTypes));
        bool fromFile = false;
        SetField(1441, LongDateTimeText(doc.GetNeuralFileTime(fromFile)));
    }
}

// ---------------------------------------------------------------------------------------------
// The road's windows

CProjectDialogsQt::CProjectDialogsQt(QWidget* parent) : m_parent(parent) { }

// Unwinds waits that are still open, so the cursor and the earlier sink and provider come back
// even if a load ended without its EndWait calls.
CProjectDialogsQt::~CProjectDialogsQt()
{
    while (m_waitDepth > 0)
        EndWait();
}

// Round 0 starts a fresh wizard with the proposed paths. Later rounds reuse the existing one, so
// the data files and set flags from the previous visit are kept and the incoming video and neural
// paths are ignored. On cancel, paths is left unchanged.
bool CProjectDialogsQt::NewProjectWizard(int round, NewProjectPaths& paths)
{
    if (round == 0 || !m_wizard) {
        m_wizard = std::make_unique<CNewProjWizDlg>(m_parent);
        m_wizard->m_videoPath = paths.video;
        m_wizard->m_neuralPath = paths.neural;
    }
    // A path the user chose stays; otherwise the fresh proposal.
    if (!m_wizard->m_projectSet)
        m_wizard->m_projectPath = paths.project;
    // The members were assigned directly above, and the boxes do not show them until this call.
    m_wizard->RefreshBoxes();
    // Remembers the depth, then unwinds it fully so the page opens with a normal cursor and its
    // Browse buttons use the original provider. With a depth of 2, EndWait runs twice here and
    // BeginWait twice after exec. The restore comes before the cancel test so that both outcomes
    // leave the caller's depth intact.
    const int waits = m_waitDepth;
    while (m_waitDepth > 0)
        EndWait();
    const bool ok = m_wizard->exec() == QDialog::Accepted;
    while (m_waitDepth < waits)
        BeginWait();
    if (!ok)
        return false;
    paths.video = m_wizard->m_videoPath;
    paths.neural = m_wizard->m_neuralPath;
    paths.project = m_wizard->m_projectPath;
    return true;
}

VerifyAnswer CProjectDialogsQt::VerifyProject(CVidarraDoc& doc)
{
    // Built before the waits are unwound, so the wait cursor of a running load stays up while the
    // fields are being filled.
    CVerifyProjWizDlg dlg(doc, m_parent);
    const int waits = m_waitDepth;
    while (m_waitDepth > 0)
        EndWait();
    const bool ok = dlg.exec() == QDialog::Accepted;
    while (m_waitDepth < waits)
        BeginWait();
    if (!ok)
        return VerifyAnswer::Cancel;
    return dlg.WentBack() ? VerifyAnswer::Back : VerifyAnswer::Continue;
}

// The scan writes through the caller's times buffer, which has to stay valid until DoModal
// returns. The outcome comes from Succeeded() and not from the modal result. The wait depth is not
// touched here.
bool CProjectDialogsQt::ScanFrameTimes(CVidarraDoc&, double* times)
{
    CScanningVideoDlg dlg(times, m_parent);
    dlg.DoModal();
    return dlg.Succeeded();
}

void CProjectDialogsQt::BeginWait()
{
    // Only the step from 0 to 1 changes anything on screen. Inner calls just raise the count, so a
    // single cursor and a single LiftingSeams serve the whole nest.
    if (m_waitDepth++ == 0) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_lifting = std::make_unique<LiftingSeams>();
    }
}

void CProjectDialogsQt::EndWait()
{
    // The depth test makes a surplus call harmless: the count cannot go below zero and no foreign
    // cursor is popped. On the step from 1 to 0 the pieces are undone in reverse order, first the
    // sink and provider, then the cursor.
    if (m_waitDepth > 0 && --m_waitDepth == 0) {
        m_lifting.reset();
        QApplication::restoreOverrideCursor();
    }
}
