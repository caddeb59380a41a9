#pragma once
// "Manage File Associations": which of the maker's programs (or NeuroExplorer) opens each of
// five data-file extensions, read from and written to the key store's HKCR root. Nothing is
// told to the desktop and no .desktop or MIME file is written.
#include <QDialog>

#include <array>
#include <string>

class QRadioButton;

class CZentorExtDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPrograms = 5;
    static constexpr int kExtensions = 5;
    static constexpr int kNoAssociation = 5;
    static constexpr int kOther = 6;

    struct ProgramRec {
        std::string fileName;
        std::string fullPath;  // "" when not found
        std::array<int, kExtensions> iconIndex {};
    };

    explicit CZentorExtDlg(QWidget* parent = nullptr);

    const ProgramRec& Program(int row) const { return m_programs[row]; }
    int CurrentAssociation(int column) const { return m_current[column]; }
    // The radio button of a column and row (rows 0 .. 6).
    QRadioButton* Button(int column, int row) const { return m_buttons[column][row]; }
    void accept() override;

    // Writes the chosen rows; what OK does.
    void Apply(const std::array<int, kExtensions>& chosen) const;
    // The program row whose path opens the extension now: 0 .. 4, 5 none, 6 another program.
    int ReadAssociation(int column) const;

private:
    std::array<ProgramRec, kPrograms> m_programs;
    std::array<int, kExtensions> m_current {};
    QRadioButton* m_buttons[kExtensions][7] = {};
};
