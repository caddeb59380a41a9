#include "framework/widgets/CommandTable.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MarkupCommands.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/ZqxGridView.h"

using namespace markup_commands;

void RegisterEditCommands(CMainFrame& frame, CCommandTable& t)
{
    t.Register({.id = IDM_EDIT_UNDO,
                .text = "&Undo",
                .icon = t.StandardIcon(QStyle::SP_ArrowBack),
                .shortcut = "Ctrl+Z",
                .handler =
                    []() {
                        CVidarraDoc* doc = Doc();
                        if (doc && doc->CanUndo())
                            doc->Undo();
                    },
                .enabled = []() { return Doc() && Doc()->CanUndo(); },
                // The menu names what the next undo undoes.
                .textRule =
                    []() {
                        CVidarraDoc* doc = Doc();
                        return doc ? QString::fromStdString("&" + doc->GetUndoMenuText())
                                   : QStringLiteral("&Undo");
                    }});

    // The clipboard commands act on the grid of the active pane. Its cells show the document
    // and are never typed into, so nothing can be cut out of them or pasted into them: Copy
    // alone is enabled, while cells are highlighted. The shortcuts are the grid's own: a
    // grid never hands Ctrl+C, Ctrl+X or Ctrl+V to the document as a marker key.
    auto activeGrid = [&frame]() -> CZqxGridView* {
        CZentPane* pane = frame.GetActivePane();
        return pane ? dynamic_cast<CZqxGridView*>(pane->GetClientWindow()) : nullptr;
    };
    t.Register({.id = IDM_EDIT_CUT, .text = "Cu&t", .shortcut = "Ctrl+X", .enabled = []() { return false; }});
    t.Register({.id = IDM_EDIT_COPY,
                .text = "&Copy",
                .shortcut = "Ctrl+C",
                .handler =
                    [activeGrid]() {
                        if (CZqxGridView* grid = activeGrid())
                            grid->OnEditCopy();
                    },
                .enabled =
                    [activeGrid]() {
                        CZqxGridView* grid = activeGrid();
                        return grid && grid->CanCopy();
                    }});
    t.Register(
        {.id = IDM_EDIT_PASTE, .text = "&Paste", .shortcut = "Ctrl+V", .enabled = []() { return false; }});

    t.Register({.id = IDM_MARK_ALL_WAVEFORMS_VALID,
                .text = "Mark All Waveforms As &Valid",
                .handler =
                    []() {
                        if (CVidarraDoc* doc = Doc())
                            doc->MarkAllWaveformsValid();
                    },
                .enabled = []() { return Doc() != nullptr; }});
}
