/*
 * Edits a working copy of the frame's tools and hands it back when the page is destroyed. The
 * constructor copies each tool into m_records under an id that its list item carries, so rows can
 * move without touching the records. Selecting a row fills the three edits, typing writes them to
 * the selected record, and renaming a row changes its title. m_filling marks changes made by the
 * code, so their signals are not taken for the user's, and m_newRow holds the id of a row whose
 * first title is still open.
 */
#include "framework/widgets/CustomizeToolsPage.h"

#include "framework/widgets/ZentMainFrame.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

#include <QAbstractItemDelegate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Item data holding the row's key in m_records. 0 means the row has no tool, which is why m_nextId
// starts at 1.
constexpr int kIdRole = Qt::UserRole + 1;
const char* const kCommandFilter =
    "All Files (*)|*|Executable (*.exe)|*.exe|Command (*.com)|*.com|Information (*.pif)|*.pif|"
    "Batch (*.bat;*.cmd)|*.bat;*.cmd|";
const char* const kParamsMessage = "The tool parameters may not contain commas or parentheses";
const char* const kNameMessage = "The tool name may not contain commas or parentheses";

}  // namespace

CCustomizeToolsPage::CCustomizeToolsPage(CZentMainFrame* frame, QWidget* parent)
    : QWidget(parent),
      m_frame(frame)
{
    setObjectName(QStringLiteral("RunMenuPage"));
    auto* layout = new QVBoxLayout(this);
    auto* contents = new QLabel(QStringLiteral(" &Menu contents:"));
    contents->setObjectName(QStringLiteral("menuContentsLabel"));
    layout->addWidget(contents);
    auto* row = new QHBoxLayout;
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("toolsList"));
    // The ampersand marks Alt+M, which goes to the list.
    contents->setBuddy(m_list);
    row->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    const char* names[] = {"New", "Delete", "Move Up", "Move Down"};
    QPushButton* b[4];
    for (int i = 0; i < 4; ++i) {
        b[i] = new QPushButton(QString::fromUtf8(names[i]));
        buttons->addWidget(b[i]);
    }
    buttons->addStretch();
    row->addLayout(buttons);
    layout->addLayout(row, 1);
    connect(b[0], &QPushButton::clicked, this, &CCustomizeToolsPage::OnNewItem);
    connect(b[1], &QPushButton::clicked, this, &CCustomizeToolsPage::OnDeleteItem);
    connect(b[2], &QPushButton::clicked, this, [this]() { OnMoveItem(-1); });
    connect(b[3], &QPushButton::clicked, this, [this]() { OnMoveItem(1); });

    auto* grid = new QGridLayout;
    const char* labels[] = {"&Command:", "&Arguments:", "&Initial Directory:"};
    // The index ties the widgets of a line together and gives their meaning elsewhere: 0 command,
    // 1 arguments, 2 directory.
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new QLabel(QString::fromUtf8(labels[i]));
        m_edits[i] = new QLineEdit;
        m_labels[i]->setBuddy(m_edits[i]);
        m_browse[i] = new QPushButton(QStringLiteral("..."));
        m_browse[i]->setFixedWidth(30);
        grid->addWidget(m_labels[i], i, 0);
        grid->addWidget(m_edits[i], i, 1);
        grid->addWidget(m_browse[i], i, 2);
        // textEdited reports the user's typing only, not setText(), so a change made by code must
        // call OnEditChanged() itself.
        connect(m_edits[i], &QLineEdit::textEdited, this, &CCustomizeToolsPage::OnEditChanged);
        connect(m_browse[i], &QPushButton::clicked, this, [this, i]() { OnBrowse(i); });
    }
    m_edits[0]->setObjectName(QStringLiteral("toolCommand"));
    m_edits[1]->setObjectName(QStringLiteral("toolArguments"));
    m_edits[2]->setObjectName(QStringLiteral("toolDirectory"));
    layout->addLayout(grid);

    m_filling = true;
    for (const CToolRec& tool : frame->GetTools()) {
        auto* item = new QListWidgetItem(QString::fromStdString(tool.m_strTitle), m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(kIdRole, m_nextId);
        m_records[m_nextId++] = tool;
    }
    m_filling = false;
    connect(m_list, &QListWidget::currentRowChanged, this, &CCustomizeToolsPage::OnSelectionChanged);
    connect(m_list, &QListWidget::itemChanged, this, &CCustomizeToolsPage::OnItemChanged);
    // A new row's editor closed without a change: its title "New Tool" is taken.
    connect(m_list->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { m_newRow = 0; });
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    // Needed for an empty list, where no row change is signalled: it disables the edits and browse
    // buttons.
    OnSelectionChanged();
}

// The list can still be read here, since child widgets are deleted by the base destructor after
// this body. m_frame is a plain pointer, so the frame must outlive the page.
CCustomizeToolsPage::~CCustomizeToolsPage()
{
    // Whichever button closed the sheet, the rows are the tools now.
    if (m_frame)
        m_frame->SetTools(RowTools());
}

CToolsList CCustomizeToolsPage::RowTools() const
{
    CToolsList tools;
    // The rows decide the order, as the map is sorted by id: once the second of ids 1, 2, 3 has
    // moved up, they are read as 2, 1, 3.
    for (int r = 0; r < m_list->count(); ++r) {
        const auto it = m_records.find(m_list->item(r)->data(kIdRole).toInt());
        if (it != m_records.end())
            tools.push_back(it->second);
    }
    return tools;
}

// Points into m_records and holds until that record is erased; null when no row is current or the
// row has no tool.
CToolRec* CCustomizeToolsPage::SelectedRecord()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return nullptr;
    const auto it = m_records.find(item->data(kIdRole).toInt());
    return it == m_records.end() ? nullptr : &it->second;
}

void CCustomizeToolsPage::OnSelectionChanged()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item || item->data(kIdRole).toInt() != m_newRow)
        m_newRow = 0;  // left without a change: the new row keeps its tool
    m_filling = true;
    const CToolRec* rec = SelectedRecord();
    for (int i = 0; i < 3; ++i) {
        // Depends on the row, not on its record, so a row without a tool shows empty but enabled
        // edits.
        m_labels[i]->setEnabled(item != nullptr);
        m_edits[i]->setEnabled(item != nullptr);
        m_browse[i]->setEnabled(item != nullptr);
    }
    m_edits[0]->setText(rec ? QString::fromStdString(rec->m_strCommand) : QString());
    m_edits[1]->setText(rec ? QString::fromStdString(rec->m_strArguments) : QString());
    m_edits[2]->setText(rec ? QString::fromStdString(rec->m_strDirectory) : QString());
    m_filling = false;
}

void CCustomizeToolsPage::OnEditChanged()
{
    if (m_filling)
        return;
    CToolRec* rec = SelectedRecord();
    if (!rec)
        return;
    const std::string command = m_edits[0]->text().toStdString();
    const std::string arguments = m_edits[1]->text().toStdString();
    const std::string directory = m_edits[2]->text().toStdString();
    // All three are checked before any is stored, so one refused text leaves the whole record as
    // it was, while the edit keeps what was typed.
    if (HasToolSeparator(command) || HasToolSeparator(arguments) || HasToolSeparator(directory)) {
        platform::AppMessage(kParamsMessage);
        return;
    }
    rec->m_strCommand = command;
    rec->m_strArguments = arguments;
    rec->m_strDirectory = directory;
}

void CCustomizeToolsPage::OnItemChanged(QListWidgetItem* item)
{
    if (m_filling || !item)
        return;
    const std::string title = item->text().toStdString();
    const int id = item->data(kIdRole).toInt();
    auto it = m_records.find(id);
    // Must be read before m_newRow is cleared. Id 0 is ruled out because m_newRow is also 0 when
    // no new row is pending, and a row without a tool would match it.
    const bool firstTitle = id != 0 && id == m_newRow;
    m_newRow = 0;
    if (HasToolSeparator(title)) {
        // The row shows the new text; its tool keeps the old title, and a new row gets no tool.
        platform::AppMessage(kNameMessage);
        if (firstTitle && it != m_records.end()) {
            m_records.erase(it);
            // setData() raises itemChanged; without the flag this method would run again for the
            // same refused title and show the message twice.
            m_filling = true;
            item->setData(kIdRole, 0);
            m_filling = false;
        }
        return;
    }
    if (it != m_records.end()) {
        it->second.m_strTitle = title;
    } else if (id == 0) {
        // A new row whose title is acceptable gets its tool now.
        m_filling = true;
        item->setData(kIdRole, m_nextId);
        m_filling = false;
        m_records[m_nextId++] = CToolRec(title, std::string());
        // Refills the edits from the fresh record, which clears any text typed while the selected
        // row had no tool.
        OnSelectionChanged();
    }
}

void CCustomizeToolsPage::OnNewItem()
{
    m_filling = true;
    auto* item = new QListWidgetItem(QStringLiteral("New Tool"), m_list);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(kIdRole, m_nextId);
    m_records[m_nextId++] = CToolRec("New Tool", std::string());
    m_filling = false;
    m_list->setCurrentItem(item);
    OnSelectionChanged();
    // Its tool stays only once its first title is taken.
    m_newRow = item->data(kIdRole).toInt();
    // The editor opens last: OnSelectionChanged() would have reset m_newRow had it been set
    // earlier, and OnItemChanged() needs it once the title is entered.
    m_list->editItem(item);
}

void CCustomizeToolsPage::OnDeleteItem()
{
    const int r = m_list->currentRow();
    if (r < 0)
        return;
    // takeItem() passes ownership to the caller, hence the delete below, after the id has been
    // read.
    QListWidgetItem* item = m_list->takeItem(r);
    // A row without a tool has id 0, which matches no record, so nothing is erased.
    m_records.erase(item->data(kIdRole).toInt());
    delete item;
    OnSelectionChanged();
}

void CCustomizeToolsPage::OnMoveItem(int by)
{
    const int r = m_list->currentRow();
    const int to = r + by;
    if (r < 0 || to < 0 || to >= m_list->count())
        return;
    QListWidgetItem* item = m_list->takeItem(r);
    // Taking the item out first makes the target index right in both directions: in a list of
    // three, row 1 moved down is inserted at 2, now the end. Its id travels with it, so m_records
    // needs no change.
    m_list->insertItem(to, item);
    m_list->setCurrentRow(to);
}

void CCustomizeToolsPage::OnBrowse(int which)
{
    std::optional<std::string> chosen;
    const std::string current = m_edits[which]->text().toStdString();
    if (which == 2)
        chosen = platform::Dialogs().ChooseFolder("Browse", current);
    else
        chosen = platform::Dialogs().OpenFileName("Browse", std::string(),
                                                  which == 0 ? kCommandFilter : "All Files (*)|*|", current);
    // A cancelled dialog leaves both the edit and the record alone.
    if (!chosen)
        return;
    m_edits[which]->setText(QString::fromStdString(*chosen));
    // setText() does not emit textEdited, so the chosen path is checked and stored by this call.
    OnEditChanged();
}
