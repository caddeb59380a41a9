// The frame base's own commands (exit, themes, bar options, Customize, layouts) in the
// frame's command table, and the menus and standard toolbar built from them.
#include "framework/widgets/ZentCustomizeSheet.h"
#include "framework/widgets/ZentMainFrame.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace {

// The layout commands, in the order of the Layout popup and the layout toolbar.
constexpr std::initializer_list<int> kLayoutCommands = {
    ID_LAYOUT_RESET, ID_LAYOUT_APPLY1, ID_LAYOUT_APPLY2,   ID_LAYOUT_LOAD_FILE,
    ID_LAYOUT_SAVE1, ID_LAYOUT_SAVE2,  ID_LAYOUT_SAVE_FILE};

}  // namespace

// Fills the command table with the frame's own commands. The toggles carry a checked callback that
// reads the frame's state when asked, so no tick is stored here. SaveLayout writes changed
// shortcuts under these ids and LoadLayout looks them up by id, so a renumbered command loses the
// shortcut saved for it.
void CZentMainFrame::RegisterFrameCommands()
{
    CCommandTable& t = m_commands;
    // The handlers below contain no refresh of the ticks themselves; that is left to this hook.
    t.SetAfterCommand([this]() { UpdateCommandUI(); });
    t.Register({.id = ID_APP_EXIT,
                .text = "E&xit",
                .icon = t.StandardIcon(QStyle::SP_DialogCloseButton),
                .handler = [this]() { close(); },
                .statusTip = "Quit the application"});

    struct Theme {
        int id;
        const char* text;
        int theme;
    };
    // The theme number is copied into both lambdas because th refers to an element of a list that
    // is gone once the loop ends, while the lambdas live on in the table. All three checks compare
    // with the single m_nTheme, so the entries act as a radio group.
    for (const Theme& th : {Theme {ID_THEME_ZENTOR_BLUE, "Zentor Blue", THEME_ZENTOR_BLUE},
                            Theme {ID_THEME_ZENTOR_BLUE_VISTA, "Zentor Blue Vista", THEME_ZENTOR_BLUE_VISTA},
                            Theme {ID_THEME_ICY_GREY, "Icy Grey", THEME_ICY_GREY}})
        t.Register({.id = th.id,
                    .text = th.text,
                    .handler = [this, theme = th.theme]() { SetTheme(theme); },
                    .checked = [this, theme = th.theme]() { return m_nTheme == theme; },
                    .statusTip = ""});

    // The handler passes the opposite of the current flag, so the same command switches on and
    // off.
    t.Register({.id = ID_TEXT_BELOW_ICONS,
                .text = "Text Below Toolbar Icons",
                .handler = [this]() { SetTextBelowIcons(!m_bTextBelowIcons); },
                .checked = [this]() { return m_bTextBelowIcons; },
                .statusTip = "Show text below toolbar icons"});
    t.Register({.id = ID_HIDE_TITLE_BARS,
                .text = "Hide Window Title Bars",
                .handler = [this]() { SetHideTitleBars(!m_bHideTitleBars); },
                .checked = [this]() { return m_bHideTitleBars; },
                .statusTip = "Hide the top bars of the contained views"});
    t.Register({.id = ID_CUSTOMIZE_TOOLS,
                .text = "Customize...",
                .handler = [this]() { RunCustomize(); },
                .statusTip = "Customize the entries in the Tools menu"});
    // Opens the same sheet as ID_CUSTOMIZE_TOOLS. Two ids allow two texts: the Window menu takes
    // the other one, the standard toolbar this one with its icon.
    t.Register({.id = ID_CUSTOMIZE,
                .text = "&Customize...",
                .icon = t.StandardIcon(QStyle::SP_FileDialogDetailedView),
                .handler = [this]() { RunCustomize(); },
                .statusTip = "Customize application appearance, toolbars, and menus"});

    t.Register({.id = ID_LAYOUT_RESET,
                .text = "Reset to Default Layout",
                .icon = t.StandardIcon(QStyle::SP_BrowserReload),
                .handler = [this]() { ResetToDefaultLayout(); },
                .statusTip = "Reset to factory-default layout"});
    // Layout slots count from 0: the command shown as 1 passes 0. The apply and save commands of
    // one layout must pass the same index, or a saved layout would not come back under its own
    // name.
    t.Register({.id = ID_LAYOUT_APPLY1,
                .text = "Apply Layout 1",
                .icon = t.StandardIcon(QStyle::SP_ArrowUp),
                .handler = [this]() { OnApplyLayout(0); },
                .statusTip = "Show Previously-Saved Layout 1"});
    t.Register({.id = ID_LAYOUT_APPLY2,
                .text = "Apply Layout 2",
                .icon = t.StandardIcon(QStyle::SP_ArrowDown),
                .handler = [this]() { OnApplyLayout(1); },
                .statusTip = "Show Previously-Saved Layout 2"});
    t.Register({.id = ID_LAYOUT_LOAD_FILE,
                .text = "Load Layout From File...",
                .icon = t.StandardIcon(QStyle::SP_DialogOpenButton),
                .handler = [this]() { OnLoadLayoutFromFile(); },
                .statusTip = "Load a previously-saved layout from a file"});
    t.Register({.id = ID_LAYOUT_SAVE1,
                .text = "Save As Layout 1",
                .icon = t.StandardIcon(QStyle::SP_DialogSaveButton),
                .handler = [this]() { OnSaveLayout(0); },
                .statusTip = "Save the current window layout as Layout 1"});
    t.Register({.id = ID_LAYOUT_SAVE2,
                .text = "Save As Layout 2",
                .icon = t.StandardIcon(QStyle::SP_DialogSaveButton),
                .handler = [this]() { OnSaveLayout(1); },
                .statusTip = "Save the current window layout as Layout 2"});
    t.Register({.id = ID_LAYOUT_SAVE_FILE,
                .text = "Save Layout to File...",
                .icon = t.StandardIcon(QStyle::SP_DriveFDIcon),
                .handler = [this]() { OnSaveLayoutToFile(); },
                .statusTip = "Save the current layout to a file for future use"});
}

QAction* CZentMainFrame::GetCommand(int id) { return m_commands.Action(id); }

void CZentMainFrame::OnCommand(int id) { m_commands.Execute(id); }

void CZentMainFrame::UpdateCommandUI() { m_commands.UpdateUI(); }

// Runs the sheet modally. Being a local, it is still alive after exec returns, so Apply can be
// called on it; cancelling skips Apply.
void CZentMainFrame::RunCustomize()
{
    CZentCustomizeSheet sheet(this);
    if (sheet.exec() == QDialog::Accepted)
        sheet.Apply();
}

// Menus appear in the order they are added here: File, whatever AddRunMenu adds, then Window.
void CZentMainFrame::BuildMenuBar(QMenuBar* menuBar)
{
    m_commands.AddToMenu(menuBar->addMenu(QStringLiteral("&File")), {ID_APP_EXIT});
    AddRunMenu(menuBar);
    QMenu* window = menuBar->addMenu(QStringLiteral("&Window"));
    AddWindowMenuCommands(window);
}

bool CZentMainFrame::BuildStandardToolbar(QToolBar* toolbar)
{
    m_commands.AddToToolbar(toolbar, {ID_CUSTOMIZE, ID_APP_EXIT});
    return true;
}

void CZentMainFrame::AddWindowMenuCommands(QMenu* menu)
{
    m_commands.AddToMenu(menu,
                         {ID_THEME_ZENTOR_BLUE, ID_THEME_ZENTOR_BLUE_VISTA, ID_THEME_ICY_GREY, ID_SEPARATOR,
                          ID_TEXT_BELOW_ICONS, ID_HIDE_TITLE_BARS, ID_SEPARATOR, ID_CUSTOMIZE_TOOLS});
    QMenu* layout = menu->addMenu(QStringLiteral("Layout"));
    // Tear-off lets the user keep the popup open as a small window of its own.
    layout->setTearOffEnabled(true);
    layout->setTitle(QStringLiteral("Layout"));
    m_commands.AddToMenu(layout, kLayoutCommands);
    // State can change without a command having run, as when LoadLayout sets the text-below-icons
    // flag from a file, so the ticks are refreshed whenever the menu opens.
    connect(menu, &QMenu::aboutToShow, this, &CZentMainFrame::UpdateCommandUI);
}

// Shares its list with the Layout popup, so a command added to kLayoutCommands appears in both, in
// the same order.
void CZentMainFrame::AddLayoutToolbarCommands(QToolBar* toolbar)
{
    m_commands.AddToToolbar(toolbar, kLayoutCommands);
}
