#pragma once
// A property sheet (tabs, OK and Cancel, no Apply) that reopens on the page it was last
// closed on with OK. One remembered page for the whole process.
#include <QDialog>

class QTabWidget;

class CSaveSelPropertySheet : public QDialog {
    Q_OBJECT
public:
    CSaveSelPropertySheet(const QString& caption, QWidget* parent = nullptr);

    void AddPage(QWidget* page, const QString& caption);
    QTabWidget* Tabs() const { return m_tabs; }
    // Before showing: the remembered page when there is one.
    int exec() override;
    void accept() override;

    static int RememberedPage() { return s_lastPage; }
    static void ResetRememberedPage() { s_lastPage = -1; }

private:
    QTabWidget* m_tabs;
    static int s_lastPage;
};
