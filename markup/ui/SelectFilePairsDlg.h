#pragma once
// "Select Video and Neural Data Files": the video files of one folder beside the neural
// data files of another, each with its last-write time; choosing a file on one side
// selects its partner on the other (same name, else nearest time).

#include <QDialog>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

struct FolderFileEntry {
    std::string name;  // without folder
    int64_t time = 0;  // last write, seconds since 1970 UTC
};

enum FileSortOrder {
    SORT_NAME_ASC = 0,
    SORT_NAME_DESC = 1,
    SORT_DATE_ASC = 2,
    SORT_DATE_DESC = 3,
    SORT_NONE = 4
};

// Folder text with exactly one trailing "/" (an empty folder stays empty, the root is "/").
std::string NormalizeFolder(const std::string& folder);
// Row of rows (in display order) that pairs with chosen: the first whose name without
// extension equals chosen's ignoring case, else the nearest last-write time (the earlier
// row on a tie); -1 for no rows.
int FindPairRow(const std::vector<FolderFileEntry>& rows, const FolderFileEntry& chosen);
// "%Y/%m/%d %H:%M:%S" in local time, empty when it cannot be converted.
std::string FileTimeText(int64_t time);

// One side of the dialog: a folder, its matching files and the list showing them.
class CFolderFileList {
public:
    CFolderFileList(int listId, int folderEditId);

    // Takes the list control and folder box (full-row select, two columns).
    void SetUp(QTreeWidget* list, QLineEdit* folderEdit);
    void SetFolder(const std::string& folder) { m_folder = NormalizeFolder(folder); }
    const std::string& GetFolder() const { return m_folder; }
    void SetPatterns(const std::set<std::string>& patterns) { m_patterns = patterns; }
    const std::set<std::string>& GetPatterns() const { return m_patterns; }
    void SetDefaultOrder(FileSortOrder order) { m_defaultOrder = order; }
    FileSortOrder GetCurrentOrder() const { return m_currentOrder; }

    // Reads the folder again; the selection is dropped.
    void Refill();
    void Sort(FileSortOrder order);
    // Header click on column: toggles name or date order.
    void OnHeaderClick(int column);

    // The entries in display order.
    const std::vector<FolderFileEntry>& Entries() const { return m_entries; }
    int RowCount() const { return static_cast<int>(m_entries.size()); }
    // Records the list's selection (row -1: none).
    void RecordSelection(int row);
    int GetSelectedRow() const { return m_selectedRow; }
    const FolderFileEntry* GetSelectedEntry() const
    {
        return m_selectedRow >= 0 ? &m_entries[static_cast<size_t>(m_selectedRow)] : nullptr;
    }
    std::string GetSelectedName() const
    {
        return m_selectedRow >= 0 ? m_entries[static_cast<size_t>(m_selectedRow)].name : std::string();
    }
    bool m_userSelected = false;

    QTreeWidget* List() const { return m_list; }
    QLineEdit* FolderEdit() const { return m_folderEdit; }
    int ListId() const { return m_listId; }
    int FolderEditId() const { return m_folderEditId; }

private:
    void FillRows();

    int m_listId;
    int m_folderEditId;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    std::string m_folder;
    std::set<std::string> m_patterns;
    std::vector<FolderFileEntry> m_entries;
    int m_selectedRow = -1;
    FileSortOrder m_defaultOrder = SORT_NONE;
    FileSortOrder m_currentOrder = SORT_NONE;
};

class CSelectFilePairsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 248;

    explicit CSelectFilePairsDlg(QWidget* parent = nullptr);
    ~CSelectFilePairsDlg() override;

    void SetNeuralFolder(const std::string& folder) { m_neural.SetFolder(folder); }
    void SetVideoFolder(const std::string& folder) { m_video.SetFolder(folder); }
    std::string GetNeuralFolder() const { return m_neural.GetFolder(); }
    std::string GetVideoFolder() const { return m_video.GetFolder(); }
    std::string GetSelectedNeuralFile() const { return m_neural.GetSelectedName(); }
    std::string GetSelectedVideoFile() const { return m_video.GetSelectedName(); }

    // The opening steps (run by showEvent; tests call it before grabbing).
    void Initialize();

    // For tests and the handlers.
    CFolderFileList& NeuralList() { return m_neural; }
    CFolderFileList& VideoList() { return m_video; }
    QCheckBox* CheckBox(int id) const;
    QPushButton* Button(int id) const;
    bool NeuralSideActive() const { return m_neuralSideActive; }
    void OnBrowseNeural();
    void OnBrowseVideo();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RebuildNeuralPatterns();
    void UpdateOk();
    void OnSelectionChanged(CFolderFileList& a, CFolderFileList& b);
    void OnHeaderClicked(CFolderFileList& list, int column);
    void OnSortByDate(bool on);
    void OnSync(bool on);
    void OnExtensionClicked();
    void Browse(bool neural);
    void RefreshFolderBoxes();

    CFolderFileList m_neural {1003, 1013};
    CFolderFileList m_video {1006, 1014};
    bool m_syncPending = false;
    bool m_neuralSideActive = false;
    bool m_initialized = false;
    QCheckBox* m_zqx = nullptr;  // 1007
    QCheckBox* m_nex = nullptr;  // 1009
    QCheckBox* m_dvt = nullptr;  // 1008
    QCheckBox* m_byDate = nullptr;  // 1010
    QCheckBox* m_sync = nullptr;  // 1011
    QPushButton* m_ok = nullptr;  // 1
    QPushButton* m_cancel = nullptr;
    QPushButton* m_neuralBrowse = nullptr;  // 1001
    QPushButton* m_videoBrowse = nullptr;  // 1004
};
