#pragma once
// The markup frame's commands, registered feature by feature into the frame's command table.
// Each file registers, for each of its commands, the id, text, icon, shortcut, handler,
// enabled rule and checked rule; the frame's menus and toolbars list the ids.

#include "markup/model/DocumentServices.h"
#include "markup/model/ExportDialogs.h"
#include "markup/model/OccurrenceDialogs.h"

class CCommandTable;
class CMainFrame;
class CMarker;
class CVidarraApp;
class CVidarraDoc;

// File menu: projects, marker import, printing.
void RegisterFileCommands(CMainFrame& frame, CCommandTable& table);
// Edit menu: undo, clipboard, waveform validity.
void RegisterEditCommands(CMainFrame& frame, CCommandTable& table);
// Markers, their occurrences and the ways of inserting them.
void RegisterMarkerCommands(CMainFrame& frame, CCommandTable& table);
// View menu: the pane commands.
void RegisterViewCommands(CMainFrame& frame, CCommandTable& table);
// Animate menu: playback.
void RegisterAnimateCommands(CMainFrame& frame, CCommandTable& table);
// Finding occurrences and looping.
void RegisterFindLoopCommands(CMainFrame& frame, CCommandTable& table);
// Tools menu: occurrence operations, editors, options.
void RegisterToolsCommands(CMainFrame& frame, CCommandTable& table);
// Help menu: manual, quick reference, web update, about.
void RegisterHelpCommands(CMainFrame& frame, CCommandTable& table);

namespace markup_commands {

// The application object and its open document; null when there is none.
CVidarraApp* App();
CVidarraDoc* Doc();
// The document's selected marker; null without a document or selection.
CMarker* SelectedMarker();
// Whether the program installed the dialog a command opens (a command without its dialog is
// disabled, never enabled and silent).
bool Offers(IOccurrenceDialogs::Dialog dialog);
bool Offers(IDocumentServices::Dialog dialog);
bool Offers(IExportDialogs::Dialog dialog);

}  // namespace markup_commands
