#pragma once
// The About box: name, version, build date and legal notice from the program's own version
// record, links to the maker's web site and support mailbox, and the system report and file
// association dialogs.
#include <QDialog>

#include <string>

class QLabel;

// The maker's addresses behind the two links.
inline constexpr const char* kZentorWebSite = "https://www.zentor.com/";
inline constexpr const char* kZentorSupportMail = "support@zentor.com";

class CZentorAboutDlg : public QDialog {
    Q_OBJECT
public:
    CZentorAboutDlg(const std::string& buildDate, QWidget* parent = nullptr);

    QString VersionText() const;
    QString BuildText() const;
    QString LegalText() const;

private:
    QLabel* m_version;
    QLabel* m_build;
    QLabel* m_legal;
};
