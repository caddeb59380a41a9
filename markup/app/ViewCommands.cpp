#include "framework/widgets/CommandTable.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MarkupCommands.h"

using namespace markup_commands;

void RegisterViewCommands(CMainFrame& frame, CCommandTable& t)
{
    struct PaneCommand {
        int id;
        const char* text;
    };
    // Panes there is one of: the command shows it, made anew when it was closed.
    for (const PaneCommand& p :
         {PaneCommand {IDP_VIDEO, "&Video View"}, PaneCommand {IDP_ACTIVITY, "&Activity View"},
          PaneCommand {IDP_MARKERS, "&Markers View"}, PaneCommand {IDP_INPUT, "&Input View"},
          PaneCommand {IDP_CHANNELS, "&Channels View"}, PaneCommand {IDP_FILE_INFO, "File &Info View"},
          PaneCommand {IDP_AUDIO, "Audio &Output View"}, PaneCommand {IDP_MESSAGES, "Messa&ges"}})
        t.Register({.id = p.id,
                    .text = p.text,
                    .handler = [&frame, id = p.id]() { frame.OnShowPane(id); },
                    // Ticked while the pane exists, also when it waits auto-hidden behind its tab.
                    .checked = [&frame, id = p.id]() { return frame.FindPane(id) != nullptr; }});
    // Panes there may be several of: each command adds one more, at the right edge.
    for (const PaneCommand& p : {PaneCommand {IDP_MARKER_OCCS, "New Marker &Occurrences View"},
                                 PaneCommand {IDP_SCALAR, "New &Scalar View"}})
        t.Register({.id = p.id,
                    .text = p.text,
                    .handler = [&frame, id = p.id]() { frame.NewPaneAtRightEdge(id); },
                    .enabled = []() { return Doc() != nullptr; },
                    .checked = [&frame, id = p.id]() { return frame.FindPane(id) != nullptr; }});
}
