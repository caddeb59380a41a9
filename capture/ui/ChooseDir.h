#pragma once
// "Choose folders": the recording and the archive folder, with warnings about the drives they
// are on. Both texts are path prefixes: OK gives them their trailing "/".
#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

class CChooseDir : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 162;

    explicit CChooseDir(QWidget* parent = nullptr);

    void SetRecordingFolder(const std::string& folder) { m_recording = folder; }
    void SetArchiveFolder(const std::string& folder) { m_archive = folder; }
    const std::string& GetRecordingFolder() const { return m_recording; }
    const std::string& GetArchiveFolder() const { return m_archive; }

    void Initialize();
    void OnBrowseRecording();
    void OnBrowseArchive();
    // Refuses blank, missing or identical folders with a box and stays open.
    void OnOK();
    QLineEdit* RecordingEdit() const { return m_recordingEdit; }
    QLineEdit* ArchiveEdit() const { return m_archiveEdit; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string m_recording, m_archive;
    QLineEdit* m_recordingEdit = nullptr;  // 1000
    QLineEdit* m_archiveEdit = nullptr;  // 1001
    bool m_initialized = false;
};
