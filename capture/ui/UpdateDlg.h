#pragma once
// "Capture Update": the folder that holds the update.
#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

class CUpdateDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 235;

    explicit CUpdateDlg(QWidget* parent = nullptr);

    void SetFolder(const std::string& folder) { m_folder = folder; }
    // After OK: the typed or browsed folder, ending in "/".
    const std::string& GetFolder() const { return m_folder; }

    void Initialize();
    void OnBrowse();
    // "Update": refuses a blank or missing folder with a box and stays open.
    void OnOK();
    QLineEdit* Edit() const { return m_edit; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string m_folder;
    QLineEdit* m_edit = nullptr;  // 1037
    QPushButton* m_browse = nullptr;  // 1038
    bool m_initialized = false;
};
