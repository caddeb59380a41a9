#include "framework/widgets/CommandTable.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MarkupCommands.h"
#include "markup/model/VidarraDoc.h"

using namespace markup_commands;

void RegisterEditCommands(CMainFrame& /*frame*/, CCommandTable& t)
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

    // The panes that cut, copy and paste are not part of the program yet.
    t.Register({.id = IDM_EDIT_CUT, .text = "Cu&t", .enabled = []() { return false; }});
    t.Register({.id = IDM_EDIT_COPY, .text = "&Copy", .enabled = []() { return false; }});
    t.Register({.id = IDM_EDIT_PASTE, .text = "&Paste", .enabled = []() { return false; }});

    t.Register({.id = IDM_MARK_ALL_WAVEFORMS_VALID,
                .text = "Mark All Waveforms As &Valid",
                .handler =
                    []() {
                        if (CVidarraDoc* doc = Doc())
                            doc->MarkAllWaveformsValid();
                    },
                .enabled = []() { return Doc() != nullptr; }});
}
