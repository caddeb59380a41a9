/*
 * Fills a dialog with texts from the program's version record and the build date its caller passes
 * in, and adds two links and two buttons that open further dialogs. The constructor does all the
 * work, and the text getters read back what the labels show.
 */
#include "framework/widgets/ZentorAboutDlg.h"

#include "framework/base/ModuleVersionInfo.h"
#include "framework/widgets/RunMSInfo.h"
#include "framework/widgets/ZentorExtDlg.h"
#include "platform/Process.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Indexes handed to CModuleVersionInfo::GetString; the first result goes into the window title and
// version line, the second into the legal label.
constexpr int kProductName = 6;
constexpr int kLegalCopyright = 4;
}  // namespace

CZentorAboutDlg::CZentorAboutDlg(const std::string& buildDate, QWidget* parent) : QDialog(parent)
{
    const CModuleVersionInfo info;
    const QString product = QString::fromStdString(info.GetString(kProductName));
    setWindowTitle(QStringLiteral("About %1").arg(product));
    // The labels are created without a parent here; adding them to the dialog's layout below makes
    // the dialog their owner.
    m_version = new QLabel(
        QStringLiteral("%1 Version %2").arg(product, QString::fromStdString(info.GetVersionText())));
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    QFont bold = m_version->font();
    bold.setBold(true);
    m_version->setFont(bold);
    m_build = new QLabel(QStringLiteral("Built on %1").arg(QString::fromStdString(buildDate)));
    m_build->setObjectName(QStringLiteral("aboutBuilt"));
    m_legal = new QLabel(QString::fromStdString(info.GetString(kLegalCopyright)));
    m_legal->setObjectName(QStringLiteral("aboutLegal"));
    m_legal->setWordWrap(true);

    // Builds one link label. The visible text is HTML-escaped because it goes into markup, and the
    // name becomes the object name by which the label can be looked up.
    auto link = [this](const QString& text, const QString& url, const char* name) {
        auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, text.toHtmlEscaped()));
        label->setObjectName(QString::fromUtf8(name));
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // With external opening off, QLabel emits linkActivated instead of opening the address
        // itself, and the handler passes it to platform::OpenWithDesktop.
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this,
                [](const QString& u) { (void)platform::OpenWithDesktop(u.toStdString()); });
        return label;
    };
    QLabel* web = link(QString::fromUtf8(kZentorWebSite), QString::fromUtf8(kZentorWebSite), "aboutWeb");
    // Text and target differ here: the label shows the bare address, while the target carries the
    // mailto: scheme that leads the desktop to a mail program.
    QLabel* mail = link(QString::fromUtf8(kZentorSupportMail),
                        QStringLiteral("mailto:") + QString::fromUtf8(kZentorSupportMail), "aboutMail");

    auto* report = new QPushButton(QStringLiteral("System Report..."));
    report->setObjectName(QStringLiteral("aboutSystemReport"));
    auto* extensions = new QPushButton(QStringLiteral("Manage File Extensions..."));
    extensions->setObjectName(QStringLiteral("aboutExtensions"));
    connect(report, &QPushButton::clicked, this, [this]() {
        // exec blocks until the dialog is closed, so the local object outlives its use. The About
        // box is its parent and stays open behind it.
        CRunMSInfo dlg(this);
        dlg.exec();
    });
    connect(extensions, &QPushButton::clicked, this, [this]() {
        CZentorExtDlg dlg(this);
        dlg.exec();
    });
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_version);
    layout->addWidget(m_build);
    layout->addSpacing(8);
    layout->addWidget(m_legal);
    layout->addSpacing(8);
    layout->addWidget(web);
    layout->addWidget(mail);
    layout->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->addWidget(report);
    row->addWidget(extensions);
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    // Return closes the box; the links are reached with Tab.
    QPushButton* okButton = ok->button(QDialogButtonBox::Ok);
    // Push buttons in a dialog are auto-default, so either of the other two could answer Return if
    // it held the focus.
    okButton->setDefault(true);
    okButton->setFocus();
}

// These read the labels directly, so they return the complete line, such as the product name
// followed by "Version" and the number.
QString CZentorAboutDlg::VersionText() const { return m_version->text(); }
QString CZentorAboutDlg::BuildText() const { return m_build->text(); }
QString CZentorAboutDlg::LegalText() const { return m_legal->text(); }
