/*
 * Lends one shared QPrinter to modal setup, print and preview dialogs, and leaves the drawing to
 * the caller's callback.
 */
#include "framework/widgets/AppPrinter.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

QPrinter& AppPrinter()
{
    // Built on the first call, not at program start, because QPrinter needs the application object
    // to exist.
    static QPrinter printer;
    return printer;
}

bool RunPrintSetup(QWidget* parent)
{
    QPageSetupDialog dlg(&AppPrinter(), parent);
    return dlg.exec() == QDialog::Accepted;
}

void RunOnePagePrint(QWidget* parent, const std::function<void(QPrinter&)>& print)
{
    QPrinter& printer = AppPrinter();
    // Range and limits are both 1 to 1, so the dialog can offer no other page.
    printer.setFromTo(1, 1);
    QPrintDialog dlg(&printer, parent);
    dlg.setMinMax(1, 1);
    if (dlg.exec() == QDialog::Accepted)
        print(printer);
}

void RunPrintPreview(QWidget* parent, const std::function<void(QPrinter&)>& print)
{
    QPrintPreviewDialog dlg(&AppPrinter(), parent);
    // The preview may ask for painting repeatedly. Capturing print by reference works because
    // exec() returns only after the dialog closes.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&print](QPrinter* printer) { print(*printer); });
    dlg.exec();
}
