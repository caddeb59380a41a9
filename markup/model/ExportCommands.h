#pragma once
// The File menu's exports as the document runs them: the dialogs through the export seam,
// the checks of the chosen file, then the writers.

class CVidarraDoc;

// "Export to .NEX...": false when cancelled or failed.
bool ExportProjectToNex(CVidarraDoc& doc);
// "Export to .ZQX...", available when the project's data file is a .zqx file.
bool CanExportToZqx(const CVidarraDoc& doc);
bool ExportProjectToZqx(CVidarraDoc& doc);
