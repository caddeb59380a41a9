#pragma once
// The export dialogs of the File menu: "Export To .NEX" with its 31-bit timestamp limit,
// "Export To .ZQX" with its grid of marker event ids, and "Export Marker Data ", which writes
// the marker occurrences itself. The provider puts them behind the document's export seam.

#include "markup/model/ExportDialogs.h"
#include "markup/model/MarkerExport.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class CMarker;
class CVidarraDoc;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QTableWidgetItem;

class CExportToNexDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 167;
    explicit CExportToNexDlg(QWidget* parent = nullptr);
    void OnInitDialog();
    void accept() override;

    std::string m_path;
    bool m_continuous = true;
    bool m_unsorted = true;
    bool m_frameMarkers = true;

    QLineEdit* m_pathEdit;  // 1032
    QCheckBox* m_continuousBox;  // 1389
    QCheckBox* m_unsortedBox;  // 1390
    QCheckBox* m_frameBox;  // 1391

private:
    void OnBrowse();
};

class CNexTimestampLimitDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 212;
    explicit CNexTimestampLimitDlg(QWidget* parent = nullptr);
    void OnInitDialog();

    uint32_t m_factor = 0;
    QLineEdit* m_factorEdit;  // 1040
};

// One row of the ZQX dialog's grid.
struct MarkerExtEvent {
    bool write = false;
    int32_t eventId = -1;
    std::string name;
    CMarker* marker = nullptr;
    bool endRow = false;
};

class CExportToZqxDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 142;
    enum Source { Scalar = 0, Led1, Led2, Led3, Centroid, Motion, SourceCount };

    CExportToZqxDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void accept() override;
    ZqxExportChoice Choice() const;

    bool m_invalidated = false;
    std::string m_path;
    int m_strobedMode = 0;
    std::array<CMarker*, SourceCount> m_sources {};
    std::array<bool, SourceCount> m_sourceFlags {};  // Led1..Motion (Scalar unused)
    std::vector<MarkerExtEvent> m_rows;

    QCheckBox* m_invalidatedBox;  // 1392
    QLineEdit* m_pathEdit;  // 1032
    std::array<QRadioButton*, 3> m_modeButtons {};  // 1499, 1497, 1498
    std::array<QComboBox*, SourceCount> m_combos {};  // 1500, 1443..1447
    std::array<QCheckBox*, SourceCount> m_checks {};  // -, 1105..1109
    QTableWidget* m_grid;  // 1064

private:
    void FillGrid();
    void FillCombos();
    void ApplyEnabling();
    void OnBrowse();
    void OnItemChanged(QTableWidgetItem* item);
    // A typed event id: true when the cell takes it.
    bool OnIdTyped(int row, int column, const QString& text);

    CVidarraDoc* m_doc;
    bool m_filling = false;
};

class CExportMarkersDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 211;
    CExportMarkersDlg(CVidarraDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void accept() override;
    // Selects a file type as its radio button does.
    void OnFileType(int type);

    std::string m_path;
    int m_fileType = MEF_TEXT;
    int m_which = 0;  // 0 selected marker only, 1 all markers
    MarkerExportOptions m_options;

    QLineEdit* m_pathEdit;  // 1032
    std::array<QRadioButton*, 3> m_typeButtons {};  // 1342..
    QComboBox* m_delimiter;  // 1344
    QLabel* m_delimiterLabel;  // 1345
    std::array<QRadioButton*, 2> m_whichButtons {};  // 1346..
    QCheckBox* m_append;  // 1369
    QCheckBox* m_headers;  // 1370
    std::array<QRadioButton*, 2> m_unitButtons {};  // 1540..
    std::array<QCheckBox*, MEC_COUNT> m_columns {};
    QLabel* m_excelNote;

private:
    void RetrieveValues();
    void RefreshControls();
    bool OnBrowse();

    CVidarraDoc* m_doc;
    // "Append if existing" as the user left it for text files: the other types clear the box,
    // and choosing Text again gives it back.
    bool m_textAppend = true;
};

namespace exportdlgmsg {
inline constexpr const char* EnterNumber = "Please enter number.";
inline constexpr const char* Clash = "Clashing Event ID for Marker '%s'.\nThe Event IDs must be unique.";
inline constexpr const char* Illegal = "Illegal Event ID for Marker '%s'.\nThe allowed range is 1 to 299.";
// In two lines of its own: a wrapped label gets less height than its lines need once the dialog
// is open, and overlaps the row below.
inline constexpr const char* ExcelNote =
    "Excel workbooks are written new as .xlsx files:\nappending to an existing workbook is not possible.";
}  // namespace exportdlgmsg

// The export dialogs behind the document's export seam.
class CMarkupExportDialogsQt : public IExportDialogs {
public:
    bool Offers(Dialog dialog) const override;
    std::optional<NexExportChoice> ExportToNexDialog(CVidarraDoc& doc, const std::string& path) override;
    bool NexTimestampLimitDialog(uint32_t factor) override;
    std::optional<ZqxExportChoice> ExportToZqxDialog(CVidarraDoc& doc) override;
    void ExportMarkersDialog(CVidarraDoc& doc) override;
};
