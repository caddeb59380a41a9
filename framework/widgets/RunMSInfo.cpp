/*
 * Lets the user show a generated system report or save it as text, and does that work when the
 * dialog is accepted. Both choices take their text from MakeReport, which uses the maker kept in a
 * function-local static if one is set and the platform's builder otherwise. The report is built
 * only after the choice is made, on the calling thread.
 */
#include "framework/widgets/RunMSInfo.h"

#include "platform/AtomicFile.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/qt/SystemReport.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Returns a reference, so the setter can assign through it; the maker stays empty until then.
CRunMSInfo::ReportMaker& Maker()
{
    static CRunMSInfo::ReportMaker maker;
    return maker;
}

// An empty std::function tests false, so setting an empty maker brings the platform's builder
// back.
std::optional<std::string> MakeReport() { return Maker() ? Maker()() : platform::BuildSystemReport(); }

void ShowReport(QWidget* parent, const std::string& text)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(QStringLiteral("System Report"));
    dlg.setObjectName(QStringLiteral("systemReportText"));
    auto* view = new QPlainTextEdit(QString::fromStdString(text));
    view->setReadOnly(true);
    view->setFont(QFont(QStringLiteral("Monospace")));
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(ok, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(view);
    layout->addWidget(ok);
    dlg.resize(640, 480);
    // Blocks until the window is closed, which is why the dialog can live on the stack; its layout
    // has made the widgets its children.
    dlg.exec();
}

}  // namespace

void CRunMSInfo::SetReportMakerForTests(ReportMaker maker) { Maker() = std::move(maker); }

CRunMSInfo::CRunMSInfo(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("System Report"));
    m_display = new QRadioButton(QStringLiteral("Run a System Report on your computer, display the results"));
    m_save = new QRadioButton(QStringLiteral("Run a System Report and save the results in a file"));
    m_mail = new QRadioButton(QStringLiteral("Run a System Report and send the results to Zentor by e-mail"));
    // Disabled here and hidden below, so one of the other two buttons is always the choice that
    // accept() sees.
    m_mail->setEnabled(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRunMSInfo::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_display);
    layout->addWidget(m_save);
    layout->addWidget(m_mail);
    layout->addWidget(buttons);
    m_mail->setVisible(false);
    m_display->setChecked(true);
}

void CRunMSInfo::accept()
{
    if (m_display->isChecked()) {
        const std::optional<std::string> report = MakeReport();
        if (report)
            ShowReport(this, *report);
        else
            platform::AppMessage(kNoReportMessage, platform::MsgIcon::Error);
    } else if (m_save->isChecked()) {
        // The dialog adds ".txt" to a bare name, before it asks about replacing that file.
        const std::optional<std::string> path = platform::Dialogs().SaveFileName(
            "Save", std::string(), std::string(), "Text Files (*.txt)|*.txt|", "txt");
        // Without a path no report is built and no message appears.
        if (path) {
            const std::optional<std::string> report = MakeReport();
            if (report && platform::WriteFileAtomically(*path, *report) == platform::AtomicFileStatus::Ok)
                platform::AppMessage(
                    "It will take about 1 minute to inspect your computer and save the report.",
                    platform::MsgIcon::Information);
            else
                platform::AppMessage(kNoReportMessage, platform::MsgIcon::Error);
        }
    }
    // Reached on each path, also after an error or when no file was chosen, so another try means
    // opening the dialog again.
    QDialog::accept();
}
