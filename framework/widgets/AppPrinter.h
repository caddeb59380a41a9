#pragma once
// The program's one printer: Print Setup changes it and every view prints through it,
// so a chosen printer, paper and orientation hold for the whole session.

#include <functional>

class QPrinter;
class QWidget;

QPrinter& AppPrinter();
// Shows the page setup dialog on the program's printer; true when accepted.
bool RunPrintSetup(QWidget* parent);
// A one-page print on the program's printer: the print dialog, then print when accepted.
void RunOnePagePrint(QWidget* parent, const std::function<void(QPrinter&)>& print);
// The preview of the same page on the program's printer.
void RunPrintPreview(QWidget* parent, const std::function<void(QPrinter&)>& print);
