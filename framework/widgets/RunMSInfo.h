#pragma once
// "System Report": display the report of this computer, or save it to a file.
#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QRadioButton;

class CRunMSInfo : public QDialog {
    Q_OBJECT
public:
    explicit CRunMSInfo(QWidget* parent = nullptr);

    QRadioButton* DisplayButton() const { return m_display; }
    QRadioButton* SaveButton() const { return m_save; }
    void accept() override;

    // The report maker; tests replace it.
    using ReportMaker = std::function<std::optional<std::string>()>;
    static void SetReportMakerForTests(ReportMaker maker);

private:
    QRadioButton* m_display;
    QRadioButton* m_save;
    QRadioButton* m_mail;
};

inline constexpr const char* kNoReportMessage = "Cannot generate the report: unable to find MSINFO.";
