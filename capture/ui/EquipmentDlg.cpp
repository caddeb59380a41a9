/*
 * Lets the user pick one equipment text from a drop-down list. The constructor only builds the
 * widgets; the list is filled on the first show, so SetEquipment must come before that for its
 * text to be preselected. Later selections go into m_equipment at once, also when the dialog then
 * ends with Cancel, so callers have to look at the dialog's result.
 */
#include "capture/ui/EquipmentDlg.h"

#include "capture/model/CaptureConfig.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int SelectStringIndex(const QComboBox* list, const std::string& text)
{
    const int n = list->count();
    const QString prefix = QString::fromStdString(text);
    for (int k = 0; k < n; ++k) {
        // With three entries the order is 1, 2, 0. An empty list never enters the loop, so n is
        // not 0 here.
        const int i = (1 + k) % n;
        if (list->itemText(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

CEquipmentDlg::CEquipmentDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EquipmentDlg"));
    setWindowTitle(QStringLiteral("External Equipment"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select System Type"), this));
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("1023"));
    m_list->setMinimumContentsLength(36);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CEquipmentDlg::Initialize()
{
    // Every show comes through here; a second run would append the entries again.
    if (m_initialized)
        return;
    m_initialized = true;
    for (const char* text : kEquipmentTypes)
        m_list->addItem(QString::fromUtf8(text));
    m_list->setCurrentIndex(SelectStringIndex(m_list, m_equipment));
    // Only the user's choices change the text: the selection made here does not.
    connect(m_list, &QComboBox::currentIndexChanged, this, &CEquipmentDlg::OnSelChange);
}

void CEquipmentDlg::OnSelChange(int index)
{
    if (index >= 0)
        m_equipment = m_list->itemText(index).toStdString();
}

void CEquipmentDlg::showEvent(QShowEvent* e)
{
    Initialize();
    QDialog::showEvent(e);
}
