/*
 * Asks the dialog provider for a folder and stores the answer; a cancelled or empty choice leaves
 * the initial folder in place.
 */
#include "markup/ui/ZentBrowseDirDlg.h"

#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

CZentBrowseDirDlg::CZentBrowseDirDlg(QWidget*, const std::string& title, const std::string& initialFolder)
    : m_title(title),
      m_folder(initialFolder)
{
}

int CZentBrowseDirDlg::DoModal()
{
    const std::optional<std::string> chosen = platform::Dialogs().ChooseFolder(m_title, m_folder);
    if (!chosen || chosen->empty())
        return platform::IDCANCEL;
    m_folder = *chosen;
    // The length test keeps "/" itself intact.
    if (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
    return platform::IDOK;
}
