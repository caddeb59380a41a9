#pragma once
// Puts the Qt message sink and dialog provider in place; called by each program's main
// right after its QApplication exists.
namespace platform {
void InstallQtSeams();
}
