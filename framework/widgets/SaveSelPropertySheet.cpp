/*
 * Builds a tabbed dialog whose last accepted page index is kept in a static shared by all
 * instances. Pages must be added before exec(), which picks the starting tab from those present.
 */
#include "framework/widgets/SaveSelPropertySheet.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

int CSaveSelPropertySheet::s_lastPage = -1;

CSaveSelPropertySheet::CSaveSelPropertySheet(const QString& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    m_tabs = new QTabWidget(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("sheetButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

void CSaveSelPropertySheet::AddPage(QWidget* page, const QString& caption) { m_tabs->addTab(page, caption); }

int CSaveSelPropertySheet::exec()
{
    // The index may come from a sheet with more pages: a remembered 4 is ignored by a sheet with
    // three tabs.
    if (s_lastPage >= 0 && s_lastPage < m_tabs->count())
        m_tabs->setCurrentIndex(s_lastPage);
    return QDialog::exec();
}

void CSaveSelPropertySheet::accept()
{
    s_lastPage = m_tabs->currentIndex();
    QDialog::accept();
}
