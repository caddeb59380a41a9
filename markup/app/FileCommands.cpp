/*
 * Fills the command table with the commands that create, open and save projects, import and export
 * markers, and print. Each entry's handler and enabled rule ask for the current application,
 * document or view when they run, so an entry stays right while projects open and close. Handlers
 * repeat the null check of their rule, so a command arriving without a document does nothing.
 * Several handlers hold the frame by reference and depend on the frame's destructor releasing the
 * table's behaviour before the frame goes.
 */
#include "framework/widgets/AppPrinter.h"
#include "framework/widgets/CommandTable.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MarkupCommands.h"
#include "markup/model/ExportCommands.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

using namespace markup_commands;

// Runs inside the frame's constructor, so the frame is only captured here; its panes and document
// are looked up later, by the handlers.
void RegisterFileCommands(CMainFrame& frame, CCommandTable& t)
{
    auto hasDoc = []() { return Doc() != nullptr; };
    // New and Open go through the application and have no enabled rule, because they must work
    // while no project is open.
    t.Register({.id = IDM_FILE_NEW,
                .text = "New Project...",
                .icon = t.StandardIcon(QStyle::SP_FileIcon),
                .handler = []() {
                    if (CVidarraApp* app = App())
                        app->OnFileNew();
                }});
    t.Register({.id = IDM_FILE_OPEN,
                .text = "&Open Project...",
                .icon = t.StandardIcon(QStyle::SP_DialogOpenButton),
                .shortcut = "Ctrl+O",
                .handler = []() {
                    if (CVidarraApp* app = App())
                        app->OnFileOpen();
                }});
    t.Register({.id = IDM_FILE_SAVE,
                .text = "&Save Project",
                .icon = t.StandardIcon(QStyle::SP_DialogSaveButton),
                .shortcut = "Ctrl+S",
                .handler =
                    []() {
                        if (CVidarraDoc* doc = Doc())
                            doc->OnFileSave();
                    },
                .enabled = hasDoc});
    t.Register({.id = IDM_FILE_SAVE_AS,
                .text = "Save Project &As...",
                .handler =
                    []() {
                        if (CVidarraDoc* doc = Doc())
                            doc->OnFileSaveAs();
                    },
                .enabled = hasDoc});
    t.Register({.id = IDM_FILE_SAVE_AS_PROPOSED,
                .text = "Save Project As Ne&xt Number...",
                .handler =
                    []() {
                        if (CVidarraDoc* doc = Doc())
                            doc->OnSaveAsProposed();
                    },
                .enabled = hasDoc});
    t.Register({.id = IDM_IMPORT_MARKERS,
                .text = "Import Markers...",
                .handler =
                    []() {
                        if (CVidarraDoc* doc = Doc())
                            doc->OnImportMarkers();
                    },
                .enabled = hasDoc});
    // The exports; each ends with the Markers pane in view.
    auto showMarkers = [&frame]() {
        // The order matters: OnShowPane creates the Markers pane if there is none, and
        // EnsureActivePane then has a pane to fall back on when none is active.
        frame.OnShowPane(IDP_MARKERS);
        frame.EnsureActivePane();
    };
    t.Register({.id = IDM_EXPORT_MARKERS,
                .text = "Export Markers...",
                .handler =
                    [showMarkers]() {
                        // The handler keeps its own copy of showMarkers, a local that is gone once
                        // registration returns; the copy still refers to the same frame.
                        if (CVidarraDoc* doc = Doc()) {
                            ExportDialogs().ExportMarkersDialog(*doc);
                            showMarkers();
                        }
                    },
                .enabled = []() { return Doc() != nullptr && Offers(IExportDialogs::MarkerExport); }});
    t.Register({.id = IDM_EXPORT_TO_NEX,
                .text = "Export to .NEX...",
                .handler =
                    [&frame]() {
                        if (CVidarraDoc* doc = Doc()) {
                            ExportProjectToNex(*doc);
                            // This export brings no pane into view; it only gives the focus back
                            // to the active one.
                            frame.EnsureActivePane();
                        }
                    },
                .enabled = []() { return Doc() != nullptr && Offers(IExportDialogs::NexExport); }});
    t.Register({.id = IDM_EXPORT_TO_ZQX,
                .text = "Export to .ZQX...",
                .handler =
                    [showMarkers]() {
                        if (CVidarraDoc* doc = Doc()) {
                            ExportProjectToZqx(*doc);
                            showMarkers();
                        }
                    },
                .enabled =
                    []() {
                        const CVidarraDoc* doc = Doc();
                        // The null test comes first because CanExportToZqx takes the document by
                        // reference.
                        return doc && CanExportToZqx(*doc) && Offers(IExportDialogs::ZqxExport);
                    }});

    // Printing is the active view's: only views that print enable it.
    t.Register({.id = IDM_FILE_PRINT_SETUP, .text = "P&rint Setup...", .handler = [&frame]() {
                    RunPrintSetup(&frame);
                    frame.EnsureActivePane();
                }});
    // One row for each print command. They differ only in id, texts and the view method to call,
    // so one loop registers them; a null shortcut means the command has none.
    struct Print {
        int id;
        const char* text;
        const char* shortcut;
        void (CPrintableView::*print)();
    };
    for (const Print& p :
         {Print {IDM_FILE_PRINT, "&Print...", "Ctrl+P", &CPrintableView::OnFilePrint},
          Print {IDM_FILE_PRINT_PREVIEW, "Print Pre&view...", nullptr, &CPrintableView::OnFilePrintPreview},
          Print {IDM_FILE_PRINT_DIRECT, "Print Direct", nullptr, &CPrintableView::OnFilePrintDirect}})
        t.Register({.id = p.id,
                    .text = p.text,
                    .shortcut = p.shortcut,
                    .handler =
                        [&frame, print = p.print]() {
                            // The method pointer is copied into the handler because the row p ends
                            // with the loop. The view is looked up at each call, and is null when
                            // no pane is active or its client window is not a CPrintableView.
                            if (CPrintableView* view = frame.GetActivePrintableView()) {
                                (view->*print)();
                                frame.EnsureActivePane();
                            }
                        },
                    .enabled = [&frame]() { return frame.GetActivePrintableView() != nullptr; }});
}
