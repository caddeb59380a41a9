#pragma once
// The program's one printer: Print Setup changes it and every view prints through it,
// so a chosen printer, paper and orientation hold for the whole session.

class QPrinter;
class QWidget;

QPrinter& AppPrinter();
// Shows the page setup dialog on the program's printer; true when accepted.
bool RunPrintSetup(QWidget* parent);
