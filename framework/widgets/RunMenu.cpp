// The Run menu of user tools: the tools live in their text form in the GUI options; the menu
// is rebuilt from them each time it is shown.
#include "framework/base/InstallPaths.h"
#include "framework/widgets/CustomizeToolsPage.h"
#include "framework/widgets/ZentMainFrame.h"
#include "platform/MessageSink.h"

#include <QChildEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include <filesystem>

namespace {

// Tool n of the list has icon id 8000 + n, so the third tool has 8002; 0 is left to mean "no
// icon".
constexpr int kFirstToolIconId = 8000;
// Marks the actions that FillRunMenu makes, so that its next run can tell them from the menu's
// other actions.
const char* const kToolProperty = "zentTool";

// Names the Run menu's torn-off copy "Tools"; Qt titles it after the menu. Qt makes the copy a
// sibling of the menu, holding the menu's own actions.
class TornOffTitle : public QObject {
public:
    // The menu owns the filter, so the two go together. The menu must already have its parent
    // here, or nothing is watched.
    explicit TornOffTitle(QMenu* menu) : QObject(menu), m_menu(menu)
    {
        if (QWidget* parent = menu->parentWidget())
            parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            auto* child = qobject_cast<QMenu*>(static_cast<QChildEvent*>(event)->child());
            // Any other menu that appears under the parent is watched too; whether it is the
            // torn-off copy is decided when it is shown or retitled.
            if (child && child != m_menu)
                child->installEventFilter(this);
        } else if (event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange) {
            auto* torn = qobject_cast<QMenu*>(watched);
            const QList<QAction*> ours = m_menu->actions();
            // The copy is known by being a window that holds our first action. Comparing the title
            // first ends the recursion: setWindowTitle sends another WindowTitleChange, which
            // comes back through this filter.
            if (torn && torn != m_menu && torn->isWindow() && !ours.isEmpty() &&
                torn->actions().contains(ours.first()) && torn->windowTitle() != QLatin1String("Tools"))
                torn->setWindowTitle(QStringLiteral("Tools"));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMenu* m_menu;
};

}  // namespace

CToolsList CZentMainFrame::GetTools() const
{
    CToolsList tools;
    // Text that does not parse counts as no tools, whatever ParseTools had already put in the
    // list.
    if (!ParseTools(GetToolsText(), tools))
        tools.clear();
    // Icon ids are not stored: they come from the last refresh.
    for (size_t n = 0; n < tools.size(); ++n) {
        const int id = kFirstToolIconId + static_cast<int>(n);
        tools[n].m_nIconId = m_toolIcons.count(id) ? id : 0;
    }
    return tools;
}

void CZentMainFrame::SetTools(const CToolsList& tools)
{
    // The text must be stored before the refresh, because RefreshToolIcons parses the stored text
    // and not this list.
    SetToolsText(FormatTools(tools));
    RefreshToolIcons();
}

void CZentMainFrame::AddTool(const std::string& title, const std::string& command,
                             const std::string& arguments)
{
    CToolsList tools = GetTools();
    CToolRec tool(title, command);
    tool.m_strArguments = arguments;
    tools.push_back(tool);
    SetTools(tools);
}

void CZentMainFrame::RefreshToolIcons()
{
    // Ids follow list positions, so after tools are removed or moved an old entry would show the
    // wrong icon. Clearing first also leaves no icons when the text does not parse.
    m_toolIcons.clear();
    CToolsList tools;
    if (!ParseTools(GetToolsText(), tools))
        return;
    const CZentInstallPaths paths;
    QFileIconProvider provider;
    for (size_t n = 0; n < tools.size(); ++n) {
        std::string path = paths.FindFile(tools[n].m_strCommand);
        // A command that FindFile cannot place is looked up as it was typed.
        if (path.empty())
            path = tools[n].m_strCommand;
        const QIcon icon = provider.icon(QFileInfo(QString::fromStdString(path)));
        if (!icon.isNull())
            m_toolIcons[kFirstToolIconId + static_cast<int>(n)] = icon;
    }
}

QIcon CZentMainFrame::GetToolIcon(int iconId) const
{
    const auto it = m_toolIcons.find(iconId);
    return it == m_toolIcons.end() ? QIcon() : it->second;
}

void CZentMainFrame::RunTool(const CToolRec& tool)
{
    const std::string path = GetCurrentFilePath();
    std::string arguments = tool.m_strArguments;
    // With no current path the arguments go to the tool unexpanded.
    if (!path.empty()) {
        std::error_code ec;
        std::string value1, value2;
        // The error_code overload does not throw; if the check fails, the path is treated as a
        // file. For a folder value1 stays empty and value2 is the folder, while for a file value1
        // is its full path.
        if (std::filesystem::is_directory(path, ec)) {
            value2 = path;
        } else {
            value1 = path;
            value2 = path;
            GetFolderOf(value2);
        }
        arguments = ExpandToolArguments(arguments, value1, value2);
    }
    if (!CZentInstallPaths().Launch(tool.m_strCommand, arguments))
        platform::AppMessage("Unable to run tool!\nTitle : " + tool.m_strTitle +
                                 "\nCommand : " + tool.m_strCommand + "\nArguments : " + tool.m_strArguments +
                                 "\nDirectory : " + tool.m_strDirectory,
                             platform::MsgIcon::Error);
}

QMenu* CZentMainFrame::AddRunMenu(QMenuBar* menuBar)
{
    QMenu* run = menuBar->addMenu(QStringLiteral("&Run"));
    run->setObjectName(QStringLiteral("RunMenu"));
    // Torn off, it floats as the "Tools" bar.
    run->setTearOffEnabled(true);
    // Needs no pointer kept, since the menu is its parent; it must follow addMenu, which gives the
    // menu the parent to watch.
    new TornOffTitle(run);
    run->setTitle(QStringLiteral("&Run"));
    QAction* placeholder = run->addAction(QStringLiteral("ToolsGoHere"));
    placeholder->setData(ID_TOOLS_MENU);
    placeholder->setObjectName(QStringLiteral("ToolsGoHere"));
    // Filling on each showing picks up tools changed since the last one. The placeholder has to be
    // in the menu before the first fill, which does nothing without it.
    connect(run, &QMenu::aboutToShow, this, [this, run]() { FillRunMenu(run); });
    FillRunMenu(run);
    return run;
}

void CZentMainFrame::FillRunMenu(QMenu* menu)
{
    QAction* placeholder = nullptr;
    // actions() returns a list of its own, so removing from the menu does not disturb the loop.
    // deleteLater keeps a removed action alive until the event loop runs again, in case one of its
    // signals is still being delivered.
    for (QAction* a : menu->actions()) {
        if (a->property(kToolProperty).isValid())
            menu->removeAction(a), a->deleteLater();
        else if (a->data().toInt() == ID_TOOLS_MENU)
            placeholder = a;
    }
    if (!placeholder)
        return;
    const CToolsList tools = GetTools();
    // With no tools the placeholder itself is shown, greyed out; otherwise it is hidden but stays
    // in the menu to mark the place for the next fill.
    if (tools.empty()) {
        placeholder->setVisible(true);
        placeholder->setEnabled(false);
        return;
    }
    placeholder->setVisible(false);
    QAction* before = nullptr;
    const QList<QAction*> all = menu->actions();
    const int at = all.indexOf(placeholder);
    // If the placeholder is last, before stays null and insertAction appends. Inserting each tool
    // before the same action keeps list order: placeholder, X with tools A and B becomes
    // placeholder, A, B, X.
    if (at + 1 < all.size())
        before = all[at + 1];
    for (const CToolRec& tool : tools) {
        auto* action = new QAction(QString::fromStdString(tool.m_strTitle), menu);
        action->setProperty(kToolProperty, true);
        action->setData(ID_TOOLS_POPUP);
        if (tool.m_nIconId != 0)
            action->setIcon(GetToolIcon(tool.m_nIconId));
        // The tool is captured by copy because the list is local to this call and the action
        // outlives it.
        connect(action, &QAction::triggered, this, [this, tool]() { RunTool(tool); });
        menu->insertAction(before, action);
    }
}

void CZentMainFrame::AddCustomizeToolsPage(QTabWidget* sheet)
{
    sheet->addTab(new CCustomizeToolsPage(this), QStringLiteral("Run Menu"));
}
