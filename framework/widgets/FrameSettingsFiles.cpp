// The frame's side of the GUI settings file: what goes into each node and how a loaded
// layout turns back into panes.
#include "framework/base/GuiSettings.h"
#include "framework/base/InstallPaths.h"
#include "framework/base/ZentLog.h"
#include "framework/widgets/ZentMainFrame.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"

#include <QAction>
#include <QByteArray>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeySequence>
#include <QStringList>

#include <climits>
#include <sys/stat.h>
#include <vector>

namespace {

// Keys of our own text form of the "CommandBars" and "DockingPane" nodes.
constexpr const char* kKeyShortcuts = "Shortcuts";
constexpr const char* kKeyPanes = "Panes";
constexpr const char* kKeyState = "State";
// Docking ids of the panes waiting behind auto-hide tabs (Qt's dock state has no such state).
constexpr const char* kKeyAutoHidden = "AutoHidden";

// Saved layouts hold a handful of panes; more is not a file of ours.
constexpr size_t kMaxLayoutPanes = 4096;
// Docking ids count up from 101; one far beyond would make the next id overflow.
constexpr int kMaxDockingId = 100 + 1000000;

void LogLine(int line, const std::string& text)
{
    ZentLog::Instance().SetContext("FrameSettingsFiles.cpp", line, 0);
    ZentLog::Instance().Log("%s", text.c_str());
}

// "101:46063 102:7" -> pairs (docking id, kind); malformed entries are dropped.
std::vector<std::pair<int, int>> ParsePaneList(const std::string& text)
{
    std::vector<std::pair<int, int>> out;
    const QStringList items = QString::fromStdString(text).split(' ', Qt::SkipEmptyParts);
    for (const QString& item : items) {
        if (out.size() >= kMaxLayoutPanes)
            break;
        const QStringList parts = item.split(':');
        if (parts.size() != 2)
            continue;
        int id = 0, kind = 0;
        if (!ParseSettingsInt(parts[0].toStdString(), id) || !ParseSettingsInt(parts[1].toStdString(), kind))
            continue;
        if (id <= 100 || id > kMaxDockingId)
            continue;
        out.emplace_back(id, kind);
    }
    return out;
}

// File dialogs give names without the default extension when the user typed none.
std::string WithDefaultExtension(const std::string& path, const char* ext)
{
    QFileInfo fi(QString::fromStdString(path));
    if (fi.suffix().isEmpty())
        return path + "." + ext;
    return path;
}

}  // namespace

bool CZentMainFrame::LoadSettingsFile(const std::string& path, std::string* why)
{
    CZentSettingsNode root("Settings", true);
    std::string error;
    bool loaded = root.LoadFile(path, &error);
    if (!loaded && QFileInfo::exists(QString::fromStdString(path)))
        LogLine(__LINE__,
                "Cannot load the GUI settings file " + path + ": " + error + "; using the default layout");
    // The program's own settings file is there but cannot be used (a FIFO, a folder, a huge or
    // damaged file): the user learns at start why the default layout comes instead. Only a
    // regular file is written over at exit.
    struct stat st { };
    if (!loaded && !m_bCreated && path == m_strSettingsFile && ::stat(path.c_str(), &st) == 0)
        TellSettingsNotRead(path, error, S_ISREG(st.st_mode));
    bool applied = loaded && LoadLayout(root);
    if (!applied) {
        if (loaded) {
            error = "it holds no panes";
            LogLine(__LINE__, "The GUI settings file " + path + " holds no panes; using the default layout");
        }
        if (why)
            *why = error;
        RemoveAllPanes();
        CreateDefaultLayout(true);
        // Only into an empty list, so a failed load never adds the defaults twice.
        if (ToolsTextIsEmpty(GetToolsText()))
            AddDefaultTools();
        return false;
    }
    std::string report;
    RemoveIrrelevantPanes(report);
    return true;
}

bool CZentMainFrame::LoadLayout(CZentSettingsNode& root)
{
    RemoveAllPanes();

    // Shortcuts the user changed.
    if (root.HasSection("CommandBars")) {
        const std::string text = root.GetSection("CommandBars").GetString(kKeyShortcuts);
        for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts)) {
            int eq = line.indexOf('=');
            if (eq <= 0)
                continue;
            int id = 0;
            if (!ParseSettingsInt(line.left(eq).toStdString(), id))
                continue;
            QAction* action = m_commands.Find(id);
            if (!action)
                continue;
            action->setShortcut(QKeySequence(line.mid(eq + 1), QKeySequence::PortableText));
        }
    }

    bool panes = false;
    if (root.HasSection("DockingPane"))
        panes = ApplyLoadedLayout(root.GetSection("DockingPane"));

    m_guiOptions.DoPropExchange(root.GetSection("ZentGUI"));
    SetTextBelowIcons(m_guiOptions.m_bTextBelowIcons);

    m_placement.DoPropExchange(root.GetSection("WindowPlacement"));

    // The Run-menu tools come from the loaded text; an empty list gets the defaults.
    SetToolsText(m_guiOptions.m_strTools);
    if (ToolsTextIsEmpty(GetToolsText()))
        AddDefaultTools();
    RefreshToolIcons();

    LoadCustomSettings(root);
    ExchangePaneOptions(root);
    return panes;
}

bool CZentMainFrame::ApplyLoadedLayout(CZentSettingsNode& dockingNode)
{
    m_panes.SetCounter(0);
    auto list = ParsePaneList(dockingNode.GetString(kKeyPanes));
    int created = 0;
    for (auto& [id, kind] : list) {
        if (!m_panes.Contains(uint32_t(id))) {
            int paneKind = kind == -1 ? id : kind;
            std::unique_ptr<CZentPane> pane = CreatePaneById(paneKind, id);
            if (!pane) {
                // An old, foreign or edited file: this dock is left out of the restored layout.
                LogLine(__LINE__,
                        "The saved layout names an unknown pane kind " + SettingsIntText(paneKind) +
                            "; it is left out");
                continue;
            }
            QDockWidget* dock = NewDock(uint32_t(id), pane.get());
            addDockWidget(Qt::LeftDockWidgetArea, dock);
            LinkPane(uint32_t(id), std::move(pane), dock);
            ++created;
        }
        m_panes.SetCounter(std::max(m_panes.GetCounter(), id - 100));
    }
    if (created == 0)
        return false;
    QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(dockingNode.GetString(kKeyState)));
    if (!state.isEmpty() && !restoreState(state))
        LogLine(__LINE__, "The saved dock arrangement could not be restored; panes keep default places");
    std::vector<uint32_t> hidden;
    for (const QString& item :
         QString::fromStdString(dockingNode.GetString(kKeyAutoHidden)).split(' ', Qt::SkipEmptyParts)) {
        int id = 0;
        if (ParseSettingsInt(item.toStdString(), id) && id > 100 && id <= kMaxDockingId)
            hidden.push_back(uint32_t(id));
    }
    RestoreAutoHideTabs(hidden);
    return true;
}

void CZentMainFrame::SaveLayout(CZentSettingsNode& root)
{
    {
        std::string text;
        for (auto& [id, action] : m_commands.Actions()) {
            QString now = action->shortcut().toString(QKeySequence::PortableText);
            if (now != action->property("zentDefaultShortcut").toString())
                text += SettingsIntText(id) + "=" + now.toStdString() + "\n";
        }
        CZentSettingsNode& bars = root.GetSection("CommandBars");
        bars.SetString(kKeyShortcuts, text);
    }
    {
        std::string list;
        for (auto& [id, pane] : m_panes.Snapshot()) {
            if (!pane->GetDockingPane())
                continue;
            if (!list.empty())
                list += ' ';
            list +=
                SettingsIntText(int(id)) + ":" + SettingsIntText(pane->GetKind() != 0 ? pane->GetKind() : -1);
        }
        NameToolbars();
        CZentSettingsNode& docking = root.GetSection("DockingPane");
        docking.SetString(kKeyPanes, list);
        std::string hidden;
        for (auto& [id, pane] : m_panes.Snapshot())
            if (IsPaneAutoHidden(pane))
                hidden += (hidden.empty() ? "" : " ") + SettingsIntText(int(id));
        docking.SetString(kKeyAutoHidden, hidden);
        docking.SetString(kKeyState, saveState().toBase64().toStdString());
    }
    m_guiOptions.m_nTheme = m_nTheme;
    m_guiOptions.m_bTextBelowIcons = m_bTextBelowIcons;
    m_guiOptions.m_bHideTitleBars = m_bHideTitleBars;
    m_guiOptions.m_strTools = GetToolsText();
    m_guiOptions.DoPropExchange(root.GetSection("ZentGUI"));
    SaveCustomSettings(root);
    ExchangePaneOptions(root);
    if (m_bCreated)
        m_placement.ReadFrom(this);
    m_placement.DoPropExchange(root.GetSection("WindowPlacement"));
}

void CZentMainFrame::ExchangePaneOptions(CZentSettingsNode& root)
{
    for (auto& [id, pane] : m_panes.Snapshot()) {
        if (!pane->GetOptions())
            continue;
        int dockingId = pane->GetDockingPane() ? int(id) : -1;
        std::string name = MakePaneNodeName(pane->GetTitle().toStdString(), pane->GetKind(), dockingId);
        pane->DoPropExchange(root.GetSection(name));
    }
}

bool CZentMainFrame::SaveSettingsFile(const std::string& path, std::string* error)
{
    CZentSettingsNode root("Settings", false);
    SaveLayout(root);
    return root.SaveFile(path, error);
}

void CZentMainFrame::ResetToDefaultLayout()
{
    RemoveAllPanes();
    CreateDefaultLayout(true);
    update();
}

bool CZentMainFrame::SavedLayoutExists(int layout) const
{
    if (layout != 0 && layout != 1)
        return false;
    return platform::IsNonFolderEntry(m_strLayoutFile[layout]);
}

bool CZentMainFrame::ApplyLayoutFile(const std::string& path, std::string* why)
{
    bool ok = LoadSettingsFile(path, why);
    // A file that did not load brought no placement: the window stays as it is. Putting back the
    // placement of the last start or layout would move it, and a window system's resizes on the
    // way share out the width anew among the fallback layout's panes.
    if (ok)
        ShowWithSavedPlacement(1);
    return ok;
}

// Replaces the panes by the layout in the file, telling the user when it is missing, or which
// file could not be used and why (a folder, a FIFO, a huge or damaged file at its name).
static void ApplyLayoutOrTell(CZentMainFrame& frame, const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0) {
        platform::AppMessage(kMsgLayoutMissing, platform::MsgIcon::Warning);
        return;
    }
    frame.RemoveAllPanes();
    std::string why;
    if (!frame.ApplyLayoutFile(path, &why))
        platform::AppMessage(std::string(kMsgLayoutUnloadable) + "\n" + path + ": " + why, platform::MsgIcon::Warning);
    frame.update();
}

void CZentMainFrame::OnApplyLayout(int layout) { ApplyLayoutOrTell(*this, GetLayoutFilePath(layout)); }

void CZentMainFrame::OnLoadLayoutFromFile()
{
    auto chosen = platform::Dialogs().OpenFileName("Load Layout", m_strConfigFolder, kLayoutFileFilter);
    if (!chosen || chosen->empty())
        return;
    ApplyLayoutOrTell(*this, *chosen);
}

void CZentMainFrame::OnSaveLayout(int layout)
{
    std::string error;
    const std::string& path = GetLayoutFilePath(layout);
    if (!SaveSettingsFile(path, &error))
        platform::AppMessage("Cannot save the layout to " + path + ":\n" + error, platform::MsgIcon::Error);
}

void CZentMainFrame::OnSaveLayoutToFile()
{
    auto chosen = platform::Dialogs().SaveFileName("Save Layout", m_strConfigFolder, "", kLayoutFileFilter);
    if (!chosen || chosen->empty())
        return;
    std::string path = WithDefaultExtension(*chosen, "xml");
    std::string error;
    if (!SaveSettingsFile(path, &error))
        platform::AppMessage("Cannot save the layout to " + path + ":\n" + error, platform::MsgIcon::Error);
}

void CZentMainFrame::LoadOptionsFile()
{
    CZentSettingsNode root("Settings", true);
    if (root.LoadFile(m_strSettingsFile))
        LoadCustomSettings(root);
}

void CZentMainFrame::LoadOptionsString(const std::string& xml)
{
    CZentSettingsNode root("Settings", true);
    if (root.FromXml(xml))
        LoadCustomSettings(root);
}

bool CZentMainFrame::SaveOptionsFile()
{
    CZentSettingsNode root("Settings", false);
    SaveCustomSettings(root);
    return root.SaveFile(m_strSettingsFile);
}

void CZentMainFrame::SaveOptionsString(std::string& xml)
{
    CZentSettingsNode root("Settings", false);
    SaveCustomSettings(root);
    xml = root.ToXml();
}

bool CZentMainFrame::LoadLayoutString(const std::string& xml)
{
    CZentSettingsNode root("Settings", true);
    if (!root.FromXml(xml))
        return false;
    bool ok = LoadLayout(root);
    if (ok) {
        std::string report;
        RemoveIrrelevantPanes(report);
    }
    return ok;
}

void CZentMainFrame::SaveLayoutString(std::string& xml)
{
    CZentSettingsNode root("Settings", false);
    SaveLayout(root);
    xml = root.ToXml();
}
