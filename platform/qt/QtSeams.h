#pragma once
// Puts the Qt message sink, dialog provider and sound device in place, and sets LC_NUMERIC back to "C"
// (QApplication takes the user's locale, which would make numbers in files comma-decimal).
// Called by each program's main right after its QApplication exists.
namespace platform {
void InstallQtSeams();
}
