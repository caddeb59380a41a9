#pragma once
// The folder picker of the options and the file pairing dialog: the program's folder
// dialog (through the dialog provider, so tests script it) with the chosen folder kept
// without a trailing "/".

#include <string>

class QWidget;

class CZentBrowseDirDlg {
public:
    CZentBrowseDirDlg(QWidget* parent, const std::string& title, const std::string& initialFolder);

    // IDOK with a folder chosen, else IDCANCEL.
    int DoModal();
    const std::string& GetFolder() const { return m_folder; }

private:
    std::string m_title;
    std::string m_folder;
};
