#pragma once
// The "Audio" page of the Options sheet (the application's sound list: add, edit, remove,
// test, restore the built-in sounds; whether the audio pane lists units) and the small
// "Sound Selection" dialog that names a wave file and its label. The page edits the sound
// list directly: its changes stay even when the sheet is cancelled.
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CSoundList;
class CWaveBox;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CSoundSelectDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSoundSelectDlg(QWidget* parent = nullptr);
    ~CSoundSelectDlg() override;

    void SetLabel(const std::string& label);
    void SetFile(const std::string& file);
    std::string GetLabel() const;
    std::string GetFile() const;
    // The open-file dialog in the Sounds folder; true when a file was chosen.
    bool ChooseFile(bool fromButton);
    void OnPlaySound();

    QLineEdit* LabelEdit() const { return m_label; }
    QLineEdit* FileEdit() const { return m_file; }

private:
    QLineEdit* m_label;
    QLineEdit* m_file;
    std::unique_ptr<CWaveBox> m_testBox;
};

class CSoundsPage : public QWidget {
    Q_OBJECT
public:
    CSoundsPage(CSoundList& sounds, QWidget* parent = nullptr);
    ~CSoundsPage() override;

    void FillList();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnResetDefaults();
    void OnPlaySound();

    bool ShowUnits() const;
    void SetShowUnits(bool on);
    QTreeWidget* List() const { return m_list; }
    // Runs the selection dialog modally; tests answer it without a window.
    std::function<int(CSoundSelectDlg&)> runDialog;

private:
    void OnSelectionChanged();
    int SelectedSound() const;

    CSoundList& m_sounds;
    QTreeWidget* m_list;
    QPushButton* m_edit;
    QPushButton* m_remove;
    QPushButton* m_play;
    QCheckBox* m_showUnits;
    std::unique_ptr<CWaveBox> m_testBox;
};
