/*
 * Registers the commands that open the manual, the quick reference, the updater and the About box.
 * Several ids share one handler that opens the manual through the frame, so each way of asking for
 * help ends in the same place.
 */
#include "framework/widgets/CommandTable.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MarkupCommands.h"
#include "markup/model/OccurrenceDialogs.h"
#include "markup/model/VidarraApp.h"
#include "markup/ui/QuickRefDlg.h"
#include "platform/MessageSink.h"

using namespace markup_commands;

void RegisterHelpCommands(CMainFrame& frame, CCommandTable& t)
{
    auto manual = [&frame]() { frame.OpenManual(); };
    t.Register({.id = IDM_HELP_FINDER,
                .text = "&Help",
                .icon = t.StandardIcon(QStyle::SP_MessageBoxQuestion),
                .handler = manual});
    // This id and IDM_DEFAULT_HELP are not in the Help menu the frame builds; their entries let a
    // request by id reach the manual.
    t.Register({.id = IDM_CONTEXT_HELP, .text = "Help", .handler = manual});
    // F1 works without a menu item of its own.
    t.Register({.id = IDM_HELP, .text = "Help", .shortcut = "F1", .handler = manual});
    t.Register({.id = IDM_DEFAULT_HELP, .text = "Help", .handler = manual});
    t.Register({.id = IDM_QUICK_REFERENCE, .text = "&Quick Reference", .handler = [&frame]() {
                    // The dialog lives on the stack and exec() blocks, so the handler returns only
                    // after it is closed.
                    CQuickRefDlg dlg(&frame);
                    dlg.exec();
                }});
    // The updater replaces the program's files: nothing may be open while it runs.
    t.Register(
        {.id = IDM_WEB_UPDATE, .text = "Web Update...", .handler = [&frame]() {
             // Any open document stops the update, even one without changes. Nothing is closed
             // here: the user does that and chooses the command again.
             if (Doc())
                 platform::AppMessage(
                     "Please save all your work, close all the data files\nand select this menu item again.");
             else
                 frame.RunWebUpdate();
         }});
    // Enabled only when the application has a showAbout function set; the application is tested
    // first because GetSeams is called on it.
    t.Register({.id = IDM_APP_ABOUT,
                .text = "&About Vidarra Markup...",
                .handler =
                    []() {
                        if (CVidarraApp* app = App())
                            app->OnAppAbout();
                    },
                .enabled = []() { return App() && App()->GetSeams().showAbout != nullptr; }});
}
