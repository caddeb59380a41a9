#pragma once
// The dialogs that lead into a project: the welcome dialog, the new-project wizard
// with its file pairing helper, the verify page, and the Qt side of the project road's
// windows (wizard rounds, verify page, the frame-time scan under its progress dialog).

#include "markup/model/ProjectLifecycle.h"
#include "markup/model/VidarraApp.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class CVidarraDoc;

// The path up to, not including, its last "." (anywhere in the path), then extension;
// a path without any "." gets the extension appended.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

// "Welcome To Vidarra Markup".
class CWelcomeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 232;
    enum Choice { None = 0, NewProject = 1, OpenProject = 2, OpenRecent = 3 };

    // recent: the ten slots of the recent-project list, most recent first.
    explicit CWelcomeDlg(const std::vector<std::string>& recent, QWidget* parent = nullptr);

    int GetChoice() const { return m_choice; }
    bool GetDoNotShow() const { return m_doNotShow != 0; }
    const std::string& GetRecentPath() const { return m_recentPath; }

    // For tests: the controls by their resource ids.
    QPushButton* Button(int id) const;
    QListWidget* RecentList() const { return m_list; }
    QCheckBox* DoNotShowBox() const { return m_doNotShowBox; }

private:
    void RetrieveValues();
    void OnNew();
    void OnOpen();
    void OnRecent();

    int m_choice = None;
    int m_doNotShow = 0;
    std::string m_recentPath;
    QListWidget* m_list = nullptr;  // 1373
    QPushButton* m_recentButton = nullptr;  // 1475
    QPushButton* m_newButton = nullptr;  // 1473
    QPushButton* m_openButton = nullptr;  // 1474
    QCheckBox* m_doNotShowBox = nullptr;  // 1476
};

// Runs the welcome dialog as the application's start-up seam wants it.
WelcomeResult RunWelcomeDialog(const std::vector<std::string>& recent, QWidget* parent = nullptr);

// "New Project Wizard".
class CNewProjWizDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 221;

    explicit CNewProjWizDlg(QWidget* parent = nullptr);

    std::string m_videoPath;  // 1460
    std::string m_neuralPath;  // 1459
    std::string m_projectPath;  // 1461
    bool m_projectSet = false;
    bool m_neuralSet = false;
    bool m_videoSet = false;

    // Shows the held paths in the boxes (no change handler runs).
    void RefreshBoxes();

    // For tests: the controls by their resource ids.
    QLineEdit* Edit(int id) const;
    QPushButton* Button(int id) const;

    // The button handlers (public so the road and tests can run them).
    void OnBrowseVideo();
    void OnBrowseNeural();
    void OnBrowseProject();
    void OnSelectFromDirectories();

protected:
    // The project file's save dialog; empty = cancelled.
    virtual std::string ChooseProjectFile(const std::string& current, const std::string& folder);
    // The file pairing dialog: true with both paths on OK.
    virtual bool ChooseFilePair(std::string& neural, std::string& video);

private:
    void RetrieveBoxes();
    void OnVideoChanged();
    void OnNeuralChanged();
    void OnProjectChanged();

    QLineEdit* m_videoEdit = nullptr;
    QLineEdit* m_neuralEdit = nullptr;
    QLineEdit* m_projectEdit = nullptr;
};

// "Verify Project Files".
class CVerifyProjWizDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 222;

    explicit CVerifyProjWizDlg(CVidarraDoc& doc, QWidget* parent = nullptr);

    bool WentBack() const { return m_back; }
    // The text a field shows, by its resource id.
    QString FieldText(int id) const;

private:
    void Fill(CVidarraDoc& doc);
    void SetField(int id, const QString& text);

    bool m_back = false;
    std::vector<std::pair<int, QLineEdit*>> m_fields;
};

// "%#c" of the original: the long date and time, in the C locale's names.
QString LongDateTimeText(int64_t secondsSince1970);

// The project road's windows in the program.
class CProjectDialogsQt : public IProjectDialogs {
public:
    explicit CProjectDialogsQt(QWidget* parent = nullptr);
    ~CProjectDialogsQt() override;

    bool NewProjectWizard(int round, NewProjectPaths& paths) override;
    VerifyAnswer VerifyProject(CVidarraDoc& doc) override;
    bool ScanFrameTimes(CVidarraDoc& doc, double* times) override;
    void BeginWait() override;
    void EndWait() override;

private:
    class LiftingSeams;
    QWidget* m_parent;
    std::unique_ptr<CNewProjWizDlg> m_wizard;  // kept over the rounds of one road
    int m_waitDepth = 0;
    std::unique_ptr<LiftingSeams> m_lifting;  // while waiting
};
