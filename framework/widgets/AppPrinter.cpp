#include "framework/widgets/AppPrinter.h"

#include <QPageSetupDialog>
#include <QPrinter>

QPrinter& AppPrinter()
{
    static QPrinter printer;
    return printer;
}

bool RunPrintSetup(QWidget* parent)
{
    QPageSetupDialog dlg(&AppPrinter(), parent);
    return dlg.exec() == QDialog::Accepted;
}
