/*
 * Shows a frame's toolbars, action shortcuts and icon text setting for editing, and writes them
 * back together. The constructor reads the frame and remembers which toolbar or action belongs to
 * which control; Apply walks those pairs later. Until Apply runs, these settings on the frame stay
 * as they were, and OK is connected here to QDialog::accept, not to Apply.
 */
#include "framework/widgets/ZentCustomizeSheet.h"

#include "framework/widgets/ZentMainFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

// A reduced Customize sheet: toolbars, keyboard shortcuts, options, and the Run Menu page
// when the frame enables it.
CZentCustomizeSheet::CZentCustomizeSheet(CZentMainFrame* frame) : QDialog(frame), m_frame(frame)
{
    setWindowTitle(QStringLiteral("Customize"));
    auto* tabs = new QTabWidget(this);

    m_bars = new QListWidget;
    for (QToolBar* tb : frame->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (tb->property("zentAutoHideBar").toBool())
            continue;  // the tabs of auto-hidden panes, not a toolbar of the user's
        // List row i and m_toolbars[i] must stay the same toolbar, so skipped bars enter neither.
        m_toolbars.emplace_back(tb);
        auto* item = new QListWidgetItem(tb->windowTitle(), m_bars);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // isHidden() tells whether the bar itself was hidden; isVisible() would also be false
        // while the frame is not shown.
        item->setCheckState(tb->isHidden() ? Qt::Unchecked : Qt::Checked);
    }
    tabs->addTab(m_bars, QStringLiteral("Toolbars"));

    auto* keys = new QTableWidget(0, 2);
    keys->setHorizontalHeaderLabels({QStringLiteral("Command"), QStringLiteral("Shortcut")});
    keys->horizontalHeader()->setStretchLastSection(true);
    keys->verticalHeader()->hide();
    keys->setColumnWidth(0, 240);
    for (QAction* action : frame->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Only actions with both data and text are offered, which leaves out separators and the
        // like.
        if (!action->data().isValid() || action->text().isEmpty())
            continue;
        int row = keys->rowCount();
        keys->insertRow(row);
        // text() returns a copy, so "&Open" is listed as "Open" while the action keeps its
        // mnemonic.
        keys->setItem(row, 0, new QTableWidgetItem(action->text().remove('&')));
        auto* edit = new QKeySequenceEdit(action->shortcut());
        keys->setCellWidget(row, 1, edit);
        m_edits.emplace_back(action, edit);
    }
    tabs->addTab(keys, QStringLiteral("Keyboard"));

    auto* options = new QWidget;
    auto* optLayout = new QVBoxLayout(options);
    m_textBelow = new QCheckBox(QStringLiteral("Text Below Toolbar Icons"));
    m_textBelow->setChecked(frame->GetTextBelowIcons());
    optLayout->addWidget(m_textBelow);
    optLayout->addStretch();
    tabs->addTab(options, QStringLiteral("Options"));
    if (frame->IsToolsPageEnabled())
        frame->AddCustomizeToolsPage(tabs);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(520, 420);
}

void CZentCustomizeSheet::SetToolbarShown(int index, bool shown)
{
    // The index is a row of the toolbar list, with skipped bars not counted. This changes just the
    // check mark; the toolbar follows in Apply.
    if (index >= 0 && index < m_bars->count())
        m_bars->item(index)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}

void CZentCustomizeSheet::Apply()
{
    for (int i = 0; i < m_bars->count() && i < int(m_toolbars.size()); ++i)
        if (m_toolbars[i])
            m_toolbars[i]->setVisible(m_bars->item(i)->checkState() == Qt::Checked);
    for (auto& [action, edit] : m_edits)
        if (action)
            action->setShortcut(edit->keySequence());
    m_frame->SetTextBelowIcons(m_textBelow->isChecked());
}
