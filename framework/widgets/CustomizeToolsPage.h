#pragma once
// The "Run Menu" page of the Customize sheet: one row per tool (its title, editable), with
// the command, arguments and initial folder of the selected row. When the page goes (however
// the sheet was closed) its rows become the frame's tools.
#include "framework/base/ToolsList.h"

#include <QWidget>

#include <map>
#include <memory>

class CZentMainFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class CCustomizeToolsPage : public QWidget {
    Q_OBJECT
public:
    explicit CCustomizeToolsPage(CZentMainFrame* frame, QWidget* parent = nullptr);
    ~CCustomizeToolsPage() override;

    QListWidget* List() const { return m_list; }
    QLineEdit* CommandEdit() const { return m_edits[0]; }
    QLineEdit* ArgumentsEdit() const { return m_edits[1]; }
    QLineEdit* DirectoryEdit() const { return m_edits[2]; }

    // The toolkit's list buttons.
    void OnNewItem();
    void OnDeleteItem();
    void OnMoveItem(int by);
    // The rows' tools in row order (rows without a tool skipped).
    CToolsList RowTools() const;

private:
    void OnSelectionChanged();
    void OnEditChanged();
    void OnItemChanged(QListWidgetItem* item);
    void OnBrowse(int which);
    CToolRec* SelectedRecord();

    CZentMainFrame* m_frame;
    QListWidget* m_list;
    QLabel* m_labels[3];
    QLineEdit* m_edits[3];
    QPushButton* m_browse[3];
    // Each row's tool by its row id; a row whose new title was refused has none.
    std::map<int, CToolRec> m_records;
    int m_nextId = 1;
    // The row made by New until its first title is taken or refused (0: none).
    int m_newRow = 0;
    bool m_filling = false;
};
