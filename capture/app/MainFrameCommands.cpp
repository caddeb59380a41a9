// The capture frame's menus and toolbars, the enabled rules of its commands, and the commands
// that are not about recording: panes, tracker modes, video size, shrink and expand, layouts,
// manual, update, date and time, About.
#include "capture/app/MainFrame.h"
#include "capture/model/CodedMessages.h"
#include "capture/ui/CaptureIcons.h"
#include "capture/ui/CapturePanes.h"
#include "capture/ui/SettingsPane.h"
#include "capture/ui/WizardView.h"
#include "framework/base/ZentLog.h"
#include "framework/widgets/MessagesPane.h"
#include "framework/widgets/ZentorAboutDlg.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cstdio>
#include <sstream>

#include <unistd.h>

namespace {

// The lookup's result is dereferenced at once, so a code passed to either helper must exist in the
// message table.
const char* Text(const char* code) { return FindCaptureMessageCode(code)->logText; }
const char* Box(const char* code) { return FindCaptureMessageCode(code)->boxText; }

// Ok is the sole button, so the box's answer carries nothing and is dropped. The call suits plain
// notices; a question has to call ShowMessage itself, as OnInstallUpdate does.
void ShowBox(const std::string& text, platform::MsgIcon icon = platform::MsgIcon::Warning)
{
    platform::ShowMessage(kCaptureBoxTitle, text, icon, platform::MsgButtons::Ok);
}

// The status prompt's tooltip and short caption of each command.
struct CommandStrings {
    int id;
    const char* tooltip;
    // Goes to QAction::setIconText, the text a toolbar button shows, while menus show the text
    // from kMenuTexts.
    const char* caption;
};
// ApplyCommandTexts walks this table. A row gives more than strings: a command listed here that
// has no icon yet also gets one, with ID_FILE_DATE_TIME as the exception.
constexpr CommandStrings kCommandStrings[] = {
    {ID_VIEW_PROPERTIES, "Show Properties View", "Properties"},
    {ID_VIEW_VIDEO, "Show Video View", "Video"},
    {ID_VIEW_ARENA, "Show view with arena and zones properties", "Arena"},
    {ID_VIEW_MESSAGES, "Show Messages View", "Messages"},
    {ID_FILE_SAVE_SETTINGS, "Save settings to a default file loaded at Capture start", " Save Settings"},
    {ID_FILE_SAVE_SETTINGS_AS, "Save settings to a selectedt file loaded at Capture start",
     " Save Settings As"},
    {ID_FILE_LOAD_SETTINGS, "Load settings from file", "Load Settings"},
    {ID_FILE_FACTORY_SETTINGS, "Restore factory settings", "Factory Settings"},
    {ID_FILE_VIDEO_LIBRARY, "Open Video Library", "Library"},
    {ID_DVR_ARM, "Automatically start recording on external signal", "Arm"},
    {ID_DVR_RECORD, "Manually start recording", "Record"},
    {ID_DVR_PAUSE, "Pause or resume recording", "Pause"},
    {ID_DVR_STOP, "Stop recording", "Stop"},
    {ID_TRACKER_CONTOUR, "Start object contour tracking", "Contour"},
    {ID_TRACKER_LED, "Start tracking LEDs", "LED"},
    {ID_TRACKER_COLORS, "Start tracking reflective colors", "Colors"},
    {ID_TRACKER_WIZARD, "Use wizard to setup tracker", "Wizard"},
    {ID_FILE_DATA_FOLDERS, "Change Recording and Archive directories", "Folders"},
    {ID_FILE_EQUIPMENT, "Change external equipment configuration", "Equipment"},
    {ID_FILE_DATE_TIME, "Adjust date and timen", "Date Time"},
};

// Menu texts, as the frame's menu resource has them.
struct MenuText {
    int id;
    const char* text;
};
// These texts are set after registration and so replace the .text given there. A change to a menu
// caption belongs here if the command has a row.
constexpr MenuText kMenuTexts[] = {
    {ID_FILE_VIDEO_LIBRARY, "&Video Library ..."},
    {ID_FILE_SAVE_SETTINGS, "&Save Settings"},
    {ID_FILE_SAVE_SETTINGS_AS, "Save Settings &As ..."},
    {ID_FILE_LOAD_SETTINGS, "&Load Settings ..."},
    {ID_FILE_FACTORY_SETTINGS, "&Restore Factory Settings"},
    {ID_FILE_DATA_FOLDERS, "Change Data &Folders ..."},
    {ID_FILE_EQUIPMENT, "&External Equipment"},
    {ID_FILE_DATE_TIME, "&Adjust Date and Time"},
    {ID_APP_EXIT, "&Exit"},
    {ID_VIEW_VIDEO, "&Video"},
    {ID_VIEW_PROPERTIES, "&Properties"},
    {ID_VIEW_ARENA, "&Area"},
    {ID_VIEW_MESSAGES, "&Messages"},
    {ID_DVR_ARM, "&Arm"},
    {ID_DVR_RECORD, "&Record"},
    {ID_DVR_PAUSE, "&Pause"},
    {ID_DVR_STOP, "&Stop"},
    {ID_TRACKER_CONTOUR, "&Object Contour"},
    {ID_TRACKER_LED, "&LED"},
    {ID_TRACKER_COLORS, "&Reflective Colors"},
    {ID_TRACKER_WIZARD, "&Wizard"},
    {ID_THEME_ZENTOR_BLUE, "&Zentor Blue"},
    {ID_THEME_ZENTOR_BLUE_VISTA, "Zentor &Blue Vista"},
    {ID_THEME_ICY_GREY, "&Icy Gray"},
    {ID_TEXT_BELOW_ICONS, "&Text Below Toolbar Icons"},
    {ID_HIDE_TITLE_BARS, "&Hide Window Title Bars"},
    {ID_CUSTOMIZE_TOOLS, "&Customize..."},
    {ID_HELP_MANUAL, "User &Manual"},
    {ID_HELP_UPDATE, "&Update..."},
    {ID_CAPTURE_APP_ABOUT, "&About Capture..."},
};

// Appended to the folder one level above the program's own; see ManualPath.
constexpr const char* kManualRelative = "Manual/VidarraV2Manual.pdf";
// Expected directly inside the folder the user picks, not in a subfolder.
constexpr const char* kUpdateScript = "InstallUpdate.sh";
constexpr const char* kDateTimeValue = "DateTimeCommand";
// Used when the registry value is absent. A value that exists but holds only blanks replaces it
// too, and then nothing is started.
constexpr const char* kDateTimeDefault = "gnome-control-center datetime";
constexpr const char* kCaptureRegistryKey = "Software\\Zentor Inc\\Vidarra Capture";
constexpr const char* kManualReaderMissing =
    "C906 Apparently Adobe Acrobat Reader is not installed on this system.This is required to display the "
    "help "
    "file.\nPlease download the latest version of Adobe Acrobat Reader from Adobe's web site and install it.";
// Pairs of label and pattern separated by bars, with a double bar closing the list.
constexpr const char* kCaptureLayoutFilter = "XML Layout Files (*.xml)|*.xml|All Files (*.*)|*.*||";

}  // namespace

// --- Commands ---

void CMainFrame::RegisterCommands()
{
    CCommandTable& t = GetCommandTable();
    // A command whose feature is not there yet stays greyed until its handler is registered.
    t.SetDisableUnhandled(true);
    MakeWizardHost();
    // Each feature registers its own commands; the frame's texts and tooltips go on last.
    RegisterSettingsCommands();
    RegisterRecordingCommands();
    RegisterArenaCommands();
    RegisterSettingsPaneCommands();
    RegisterLibraryCommands();
    // Has to stay the last call: it ends with ApplyCommandTexts, which overwrites texts and fills
    // in icons that the registrations above left empty.
    RegisterFrameCommands();
}

void CMainFrame::RegisterFrameCommands()
{
    CCommandTable& t = GetCommandTable();
    t.Register({.id = ID_APP_EXIT, .text = "&Exit", .handler = [this] { close(); }});

    // Ties a pane to the message code logged when its command shows it.
    struct PaneCommand {
        int id;
        const char* code;
    };
    // The ids serve as command ids and as pane ids at once, since they go straight to
    // CreatePaneById, OnShowPane and FindPane. For all but the messages pane, a pane is built just
    // to see whether one comes back, and the temporary pointer destroys it again, so constructing
    // a pane must have no lasting effect.
    for (const PaneCommand& pc :
         {PaneCommand {ID_VIEW_VIDEO, "C120"}, PaneCommand {ID_VIEW_PROPERTIES, "C121"},
          PaneCommand {ID_VIEW_ARENA, "C122"}, PaneCommand {ID_VIEW_MESSAGES, "C123"}}) {
        // A pane this program cannot make yet keeps its command greyed.
        if (pc.id != ID_VIEW_MESSAGES && !CreatePaneById(pc.id, 0))
            continue;
        // The handler captures pc by value because the loop variable and its list are gone by the
        // time the user clicks. The check mark follows whether the pane exists in the frame, not
        // which command ran last.
        t.Register({.id = pc.id,
                    .icon = CaptureCommandIcon(pc.id),
                    .handler =
                        [this, pc] {
                            OnShowPane(pc.id);
                            LogCaptureCode(kTagMainFrm, __LINE__, pc.code, "%s", Text(pc.code));
                        },
                    .checked = [this, id = pc.id] { return FindPane(id) != nullptr; }});
    }
    for (int id : {ID_TRACKER_CONTOUR, ID_TRACKER_LED, ID_TRACKER_COLORS}) {
        // Relies on the three tracker ids being consecutive, in the order contour, LED, colors.
        // ID_TRACKER_LED is one above ID_TRACKER_CONTOUR, so it gives 1 + 1 = 2. The result
        // indexes the four-entry code tables in OnTrackerMode, so a gap in the ids would break
        // those as well.
        const int mode = id - ID_TRACKER_CONTOUR + 1;
        t.Register({.id = id,
                    .icon = CaptureCommandIcon(id),
                    .handler = [this, mode] { OnTrackerMode(mode); },
                    .checked =
                        [this, mode] {
                            // Without a filter none of the three modes shows as checked.
                            platform::TrackerFilter* f = GetFilter();
                            return f && f->GetTrackerMode() == mode;
                        }});
    }
    t.Register({.id = ID_TRACKER_WIZARD,
                .icon = CaptureCommandIcon(ID_TRACKER_WIZARD),
                .handler = [this] { OnWizard(); },
                .checked = [this] { return FindPane(IDP_CAPTURE_WIZARD) != nullptr; }});
    t.Register({.id = ID_VIEW_VIDEO_SIZE,
                .icon = CaptureCommandIcon(ID_VIEW_VIDEO_SIZE, 0),
                .handler = [this] { OnVideoSize(); },
                .textRule =
                    [this] {
                        // Names what a click will do, not the present state: in mode 1 the text
                        // offers the full window, and OnVideoSize then switches to mode 0.
                        return QString::fromLatin1(GetVideoSizeMode() == 1 ? "&Full Video Window"
                                                                           : "&Rational Video Window");
                    }});
    // The text names the next action while the check mark tells the present state, so a shrunk
    // window shows a checked Expand.
    t.Register({.id = ID_SHRINK_EXPAND,
                .handler = [this] { OnShrinkExpand(); },
                .checked = [this] { return IsShrunk(); },
                .textRule = [this] { return QString::fromLatin1(IsShrunk() ? "&Expand" : "&Shrink"); }});

    // The layout commands of the base, with this program's messages and the video window handed
    // over around the rebuild.
    t.Register({.id = ID_LAYOUT_RESET,
                .text = "Reset to Default Layout",
                .icon = t.StandardIcon(QStyle::SP_BrowserReload),
                .handler = [this] { OnResetLayout(); }});
    // Layouts are numbered from 0 inside the program, so the menu's Layout 1 passes 0 and Layout 2
    // passes 1.
    t.Register({.id = ID_LAYOUT_APPLY1,
                .text = "Apply Layout 1",
                .icon = t.StandardIcon(QStyle::SP_ArrowUp),
                .handler = [this] { OnApplyCaptureLayout(0); }});
    t.Register({.id = ID_LAYOUT_APPLY2,
                .text = "Apply Layout 2",
                .icon = t.StandardIcon(QStyle::SP_ArrowDown),
                .handler = [this] { OnApplyCaptureLayout(1); }});
    t.Register({.id = ID_LAYOUT_LOAD_FILE,
                .text = "Load Layout From File...",
                .icon = t.StandardIcon(QStyle::SP_DialogOpenButton),
                .handler = [this] { OnLoadLayoutFile(); }});

    t.Register({.id = ID_HELP_MANUAL, .handler = [this] { OnUserManual(); }});
    // m_updateFolderDialog is a callable that may be unset. The command stays grey until one is
    // supplied, and OnInstallUpdate tests it again before the call.
    t.Register({.id = ID_HELP_UPDATE,
                .handler = [this] { OnInstallUpdate(); },
                .enabled = [this] { return bool(m_updateFolderDialog); }});
    // Registered with an empty icon, and ApplyCommandTexts skips this id when it fills in icons,
    // so the command stays without one.
    t.Register({.id = ID_FILE_DATE_TIME, .icon = QIcon(), .handler = [this] { OnAdjustDateTime(); }});
    t.Register({.id = ID_CAPTURE_APP_ABOUT, .handler = [this] { OnAppAbout(); }});
    ApplyCommandTexts();
}

// Sets menu texts, tooltips and toolbar captions from the two tables. It needs the registrations
// done first, because it keeps an icon that a feature supplied and adds one only where the action
// has none.
void CMainFrame::ApplyCommandTexts()
{
    CCommandTable& t = GetCommandTable();
    for (const MenuText& m : kMenuTexts)
        t.Action(m.id)->setText(QString::fromUtf8(m.text));
    for (const CommandStrings& c : kCommandStrings) {
        QAction* a = t.Action(c.id);
        a->setToolTip(QString::fromUtf8(c.tooltip));
        a->setIconText(QString::fromUtf8(c.caption));
        // The null test protects icons set at registration. The size mode is passed along because
        // the icon chosen can depend on it, as in SetViewIcons.
        if (a->icon().isNull() && c.id != ID_FILE_DATE_TIME)
            a->setIcon(CaptureCommandIcon(c.id, GetVideoSizeMode()));
    }
}

// Gathers in one snapshot what the enabled rules need, so that a whole pass of UpdateCommandUI
// judges every command by the same state. m_tracker is used without a test and must exist before
// the first call.
CaptureCommandState CMainFrame::GetCommandState() const
{
    CaptureCommandState s;
    platform::TrackerFilter* f = GetFilter();
    // The frame's armed flag and the filter's, read further down, are kept apart; the two can
    // differ, for instance when there is no filter.
    s.frameArmed = IsArmed();
    s.wizardOpen = m_wizardOpen;
    s.shrunk = m_config.shrunkLayout;
    s.hasCamera = m_graph && m_graph->HasCamera();
    // The configured number goes through ValidEquipment before it is turned into a mode, so the
    // raw setting is not interpreted directly.
    s.equipmentMode = EquipmentModeOf(ValidEquipment(m_config.equipment));
    s.recordingEnabled = m_tracker->IsRecordingEnabled();
    s.clockPresent = m_tracker->IsClockPresent();
    // Without a filter these fields keep the defaults of CaptureCommandState.
    if (f) {
        s.filterArmed = f->IsArmed();
        s.recording = f->IsRecording();
        s.outputAviOrDvt = f->GetOutputAvi() || f->GetOutputDvt();
    }
    return s;
}

// Runs four times a second from the timer, before each menu made by popup opens, and after several
// handlers. It must therefore stay quick and do nothing but refresh the actions.
void CMainFrame::UpdateCommandUI()
{
    // The base goes first because the loop below reads the enabled state it leaves on actions that
    // have their own rule.
    CZentMainFrame::UpdateCommandUI();
    CCommandTable& t = GetCommandTable();
    const CaptureCommandState s = GetCommandState();
    // A rule of the frame can narrow a command's own rule but not override it: enabled needs the
    // frame's yes, a handler, and the own rule's yes if there is one. For a command without an own
    // rule isEnabled is not consulted, since it could still be the false set here on the previous
    // pass and the command would then stay grey. When CaptureCommandEnabled returns no value, the
    // base's result stands.
    for (const auto& [id, action] : t.Actions()) {
        // The frame's rule on top of the command's own, which the base has just applied.
        if (const std::optional<bool> enabled = CaptureCommandEnabled(id, s))
            action->setEnabled(*enabled && t.HasHandler(id) &&
                               (!t.HasEnabledRule(id) || action->isEnabled()));
    }
    // Texts and tooltips that follow the state.
    if (QAction* a = t.Find(ID_VIEW_VIDEO_SIZE))
        a->setToolTip(QString::fromLatin1(
            GetVideoSizeMode() == 1
                ? "Adjust video image to fill the available window (image may be distorted)"
                : "Zoom video image to the largest size possible without distortion"));
    // Like the command's text, the tooltip describes what the next click does.
    if (QAction* a = t.Find(ID_SHRINK_EXPAND))
        a->setToolTip(QString::fromLatin1(IsShrunk() ? "Restore previously used layout"
                                                     : "Reduce Capture window size"));
    UpdateWizardStart(s);
}

// --- Menus and toolbars ---

void CMainFrame::BuildMenuBar(QMenuBar* menuBar)
{
    // Registration comes before any menu is filled, so the menus here and the toolbars made later
    // share actions that already have their handlers, texts and icons.
    RegisterCommands();
    CCommandTable& t = GetCommandTable();
    // Builds a submenu when parent is given and a top-level menu otherwise, so one of the two
    // pointers must be set. An empty id list gives a menu to be filled afterwards, as for Window.
    auto popup = [this, &t](QMenu* parent, QMenuBar* bar, const char* title, std::initializer_list<int> ids,
                            bool tearOff) {
        QMenu* menu =
            parent ? parent->addMenu(QString::fromUtf8(title)) : bar->addMenu(QString::fromUtf8(title));
        menu->setTearOffEnabled(tearOff);
        t.AddToMenu(menu, ids);
        // Refreshes enabled states and check marks just before the menu is seen, so it does not
        // show values up to one timer period old.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
        return menu;
    };
    popup(nullptr, menuBar, "&File",
          {ID_FILE_VIDEO_LIBRARY, ID_SEPARATOR, ID_FILE_SAVE_SETTINGS, ID_FILE_SAVE_SETTINGS_AS, ID_SEPARATOR,
           ID_FILE_LOAD_SETTINGS, ID_FILE_FACTORY_SETTINGS, ID_SEPARATOR, ID_FILE_DATA_FOLDERS,
           ID_FILE_EQUIPMENT, ID_SEPARATOR, ID_FILE_DATE_TIME, ID_SEPARATOR, ID_APP_EXIT},
          true);
    popup(nullptr, menuBar, "&View",
          {ID_VIEW_VIDEO, ID_VIEW_PROPERTIES, ID_VIEW_ARENA, ID_VIEW_MESSAGES, ID_SEPARATOR,
           ID_VIEW_VIDEO_SIZE},
          true);
    popup(nullptr, menuBar, "&DVR", {ID_DVR_ARM, ID_DVR_RECORD, ID_DVR_PAUSE, ID_DVR_STOP}, true);
    popup(nullptr, menuBar, "&Tracker",
          {ID_TRACKER_CONTOUR, ID_TRACKER_LED, ID_TRACKER_COLORS, ID_SEPARATOR, ID_TRACKER_WIZARD}, true);
    QMenu* window = popup(nullptr, menuBar, "&Window", {}, false);
    // Passing window as the parent nests Theme, and Layout after it, under Window. The order of
    // these calls is the order in the menu, with Customize added last below a separator.
    popup(window, nullptr, "&Theme",
          {ID_THEME_ZENTOR_BLUE, ID_THEME_ZENTOR_BLUE_VISTA, ID_THEME_ICY_GREY, ID_SEPARATOR,
           ID_TEXT_BELOW_ICONS, ID_HIDE_TITLE_BARS},
          false);
    popup(window, nullptr, "&Layout",
          {ID_LAYOUT_RESET, ID_SEPARATOR, ID_LAYOUT_APPLY1, ID_LAYOUT_APPLY2, ID_LAYOUT_LOAD_FILE,
           ID_SEPARATOR, ID_LAYOUT_SAVE1, ID_LAYOUT_SAVE2, ID_LAYOUT_SAVE_FILE},
          true);
    window->addSeparator();
    t.AddToMenu(window, {ID_CUSTOMIZE_TOOLS});
    popup(nullptr, menuBar, "&Help", {ID_HELP_MANUAL, ID_HELP_UPDATE, ID_SEPARATOR, ID_CAPTURE_APP_ABOUT},
          false);
    // The Shrink/Expand button sits on the menu bar itself and shows its caption only.
    QAction* shrink = t.Action(ID_SHRINK_EXPAND);
    shrink->setIcon(QIcon());
    menuBar->addAction(shrink);

    // Toolbar buttons follow the state without the user opening a menu.
    connect(&m_commandUiTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    // Milliseconds, so a change in the recorder or tracker reaches the buttons within about a
    // quarter of a second.
    m_commandUiTimer.start(250);
}

bool CMainFrame::BuildStandardToolbar(QToolBar*)
{
    // The capture program has no Standard toolbar; CreateToolbars removes it.
    return true;
}

int CMainFrame::CreateToolbars()
{
    // Everything is shown in panes: the client placeholder stays hidden so the docks fill the frame.
    if (QWidget* client = centralWidget())
        client->hide();
    CCommandTable& t = GetCommandTable();
    // Makes a toolbar and fills it but does not place it; the caller docks it.
    auto make = [this, &t](const char* title, int resourceId, std::initializer_list<int> ids) {
        auto* bar = new QToolBar(QString::fromUtf8(title), this);
        // QMainWindow's saveState and restoreState recognise toolbars by object name. The title
        // doubles as that name, so changing a title makes states saved before lose track of the
        // bar.
        bar->setObjectName(QString::fromUtf8(title));
        // The key by which GetCaptureToolbar finds the bar again.
        bar->setProperty("zentToolbarId", resourceId);
        t.AddToToolbar(bar, ids);
        return bar;
    };
    QToolBar* file = make("File", IDR_TOOLBAR_FILE,
                          {ID_FILE_VIDEO_LIBRARY, ID_SEPARATOR, ID_FILE_LOAD_SETTINGS, ID_FILE_SAVE_SETTINGS,
                           ID_FILE_SAVE_SETTINGS_AS, ID_FILE_FACTORY_SETTINGS, ID_SEPARATOR,
                           ID_FILE_DATA_FOLDERS, ID_FILE_EQUIPMENT});
    addToolBar(Qt::TopToolBarArea, file);
    // The View toolbar only registers the view icons for the video size mode; it is never shown.
    SetViewIcons();
    QToolBar* dvr = make("DVR", IDR_TOOLBAR_DVR, {ID_DVR_ARM, ID_DVR_RECORD, ID_DVR_PAUSE, ID_DVR_STOP});
    // Each bar is placed relative to the one before, which gives File, DVR, Tracker from left to
    // right. A bar used as the reference must already be docked.
    DockRightOf(dvr, file);
    QToolBar* tracker =
        make("Tracker", IDR_TOOLBAR_TRACKER,
             {ID_TRACKER_CONTOUR, ID_TRACKER_LED, ID_TRACKER_COLORS, ID_SEPARATOR, ID_TRACKER_WIZARD});
    DockRightOf(tracker, dvr);
    // The stored pointer is cleared after the delete, so that GetStandardToolbar does not hand out
    // a destroyed bar.
    if (QToolBar* standard = GetStandardToolbar()) {
        removeToolBar(standard);
        delete standard;
        SetStandardToolbar(nullptr);
    }
    // Comes after the bars are made, because it sets the size on the toolbars that exist at that
    // moment.
    ApplyIconSize();
    return 0;
}

// Searches direct children of the frame, so toolbars inside panes are not considered. A bar
// without the property reads as 0, which means 0 must not be used as a resource id here. Returns
// null when nothing matches.
QToolBar* CMainFrame::GetCaptureToolbar(int resourceId) const
{
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->property("zentToolbarId").toInt() == resourceId)
            return bar;
    return nullptr;
}

// Replaces the icons even where one is set, unlike ApplyCommandTexts, because the set depends on
// the video size mode. OnVideoSize calls it after each change of mode.
void CMainFrame::SetViewIcons()
{
    for (int id : {ID_VIEW_VIDEO, ID_VIEW_PROPERTIES, ID_VIEW_ARENA, ID_VIEW_MESSAGES, ID_VIEW_VIDEO_SIZE})
        GetCommandTable().Action(id)->setIcon(CaptureCommandIcon(id, GetVideoSizeMode()));
}

// Reads both settings afresh, so a caller must change m_config before the call. Large icons with a
// shrunk window give 16, and large icons with a normal window give 24.
void CMainFrame::ApplyIconSize()
{
    // The large-icon setting is the normal window's; the shrunk one always has small icons.
    const int size = m_config.largeIcons && !m_config.shrunkLayout ? 24 : 16;
    // Direct children only: toolbars that belong to a pane keep their own icon size.
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        bar->setIconSize(QSize(size, size));
}

// --- Panes and layouts ---

std::unique_ptr<CZentPane> CMainFrame::CreatePaneById(int kind, int)
{
    // Each call makes a new pane owned by the caller, and an unknown id gives null. Whether such a
    // pane is already open is not looked at here; OnShowPane checks that first. The second
    // argument is not used.
    switch (kind) {
    case IDP_CAPTURE_VIDEO:
        return std::make_unique<CVideoPane>();
    case IDP_CAPTURE_PROPERTIES:
        return CreateSettingsPane();
    case IDP_CAPTURE_ARENA:
        return CreateArenaPane();
    case IDP_CAPTURE_WIZARD:
        return std::make_unique<CWizardPane>();
    case IDP_CAPTURE_MESSAGES:
        // True gives the messages pane its code column, unlike the one that OnShowPane makes.
        return std::make_unique<CMessagesPane>(true);
    default:
        return nullptr;
    }
}

// Gives one or two docks an exact width and leaves them resizable afterwards. Either dock may be
// null and is then left out. resizeDocks alone is a request that the layout may bend, so the width
// is also forced through equal minimum and maximum sizes.
void CMainFrame::HoldDockWidths(QDockWidget* left, int leftWidth, QDockWidget* right, int rightWidth)
{
    // Held at their widths while the docks are laid out, then free again.
    QList<QDockWidget*> docks;
    // Runs parallel to docks: entry i is the width of dock i, so the two lists must grow together.
    QList<int> widths;
    if (left) {
        docks << left;
        widths << leftWidth;
    }
    if (right) {
        docks << right;
        widths << rightWidth;
    }
    // Docks added to a shown frame appear only at the next layout pass, at their smallest
    // widths: show and place them now, so that the widths below apply to where they are.
    if (isVisible()) {
        // Qt sets this attribute once show or hide has been called on a widget. Testing it brings
        // up new docks but leaves one hidden on purpose, as Shrink does, out of sight.
        for (QDockWidget* d : docks)
            if (!d->testAttribute(Qt::WA_WState_ExplicitShowHide))
                d->show();
        if (layout())
            layout()->activate();
    }
    // Minimum equal to maximum leaves the layout no choice of width.
    for (int i = 0; i < docks.size(); ++i) {
        docks[i]->setMinimumWidth(widths[i]);
        docks[i]->setMaximumWidth(widths[i]);
    }
    if (!docks.isEmpty())
        resizeDocks(docks, widths, Qt::Horizontal);
    for (QDockWidget* d : docks) {
        // A wide range again, so that the user can drag the splitters.
        d->setMinimumWidth(32);
        d->setMaximumWidth(32767);
    }
    // Changing the limits makes the layout work out its sizes anew, so the widths are requested a
    // second time without them.
    if (!docks.isEmpty())
        resizeDocks(docks, widths, Qt::Horizontal);
}

// Copes with a missing properties or arena pane: the first that exists becomes the anchor, and the
// arena moves into the properties' place if it is alone.
void CMainFrame::CreateDefaultLayout(bool)
{
    // Properties and arena side by side over the messages, the video on the right.
    std::unique_ptr<CZentPane> props = CreatePaneById(IDP_CAPTURE_PROPERTIES, 0);
    std::unique_ptr<CZentPane> arena = CreatePaneById(IDP_CAPTURE_ARENA, 0);
    QDockWidget* propsDock = props ? AddPane(std::move(props), 0) : nullptr;
    QDockWidget* arenaDock = nullptr;
    if (arena)
        arenaDock = propsDock ? AddPane(std::move(arena), 1, propsDock) : AddPane(std::move(arena), 0);
    QDockWidget* anchor = propsDock ? propsDock : arenaDock;
    // Position 3 relative to the anchor puts the messages below it, and position 1 puts a pane on
    // the right.
    AddPane(CreatePaneById(IDP_CAPTURE_MESSAGES, 0), 3, anchor);
    AddPane(CreatePaneById(IDP_CAPTURE_VIDEO, 0), 1);
    KeepFixedPanesDocked();
    // Comes after the last AddPane, since each added dock makes the layout share out the widths
    // again. The same 300 and 250 stand in HoldDefaultDockWidths and should change together.
    HoldDockWidths(propsDock, 300, arenaDock, 250);
}

// Shows the pane if it is open and creates it otherwise, so repeating the command does not add a
// second copy.
void CMainFrame::OnShowPane(int paneId)
{
    CZentPane* pane = FindPane(paneId);
    if (!pane) {
        // A messages pane opened from the menu has no code column.
        std::unique_ptr<CZentPane> created = paneId == IDP_CAPTURE_MESSAGES
            ? std::make_unique<CMessagesPane>(false)
            : CreatePaneById(paneId, 0);
        if (!created)
            return;
        // The raw pointer is taken before the move, because created is empty once AddPane owns the
        // pane.
        pane = created.get();
        AddPane(std::move(created), 1);
    }
    ShowPane(pane);
    // A newly made video pane has no picture until the graph is bound to it. For a pane that is
    // already bound the call ends early.
    if (paneId == IDP_CAPTURE_VIDEO)
        RebindVideoWindow();
    UpdateCommandUI();
}

// Connects the graph to the video pane that exists now. It is called after each rebuild of the
// panes and does nothing without a pane, a graph or a filter.
void CMainFrame::RebindVideoWindow()
{
    // A new video pane takes the running graph's picture.
    CVideoPane* pane = GetVideoPane();
    if (!pane || !m_graph || !m_graph->GetFilter())
        return;
    ShowPane(pane);
    // A pane without a video window is sent the show notification by hand, and the window is read
    // after that. It can still be null, which the test below covers.
    if (!pane->GetVideoWindow() && pane->GetDockingPane())
        OnDockingPaneNotify(XTP_DPN_SHOWWINDOW, pane->GetDockingPane());
    VideoSurfaceWidget* video = pane->GetVideoWindow();
    // A new view binds the graph when it is set up and draws the arena into the fresh overlay;
    // binding again would give the picture a new, empty overlay until the next resize.
    if (!video || m_graph->IsBoundTo(video))
        return;
    m_graph->BindWindow(this, video);
    // Fitted right after the bind, so that the fresh overlay does not stay empty until the user
    // resizes the window.
    if (CVideoView* view = pane->GetVideoView())
        view->FitToClient();
}

void CMainFrame::OnResetLayout()
{
    // Must come before the panes are rebuilt: it clears the stored arena look and fills it from
    // the present video view, which the rebuild destroys.
    KeepArenaLook();
    // The graph lets go of the video window before that window is destroyed, and RebindVideoWindow
    // attaches it to the new one. OnApplyCaptureLayout and OnLoadLayoutFile keep the same order.
    if (m_graph)
        m_graph->UnbindWindow();
    ResetToDefaultLayout();
    RebindVideoWindow();
}

// Movable as the sole feature leaves out closing and floating. setFeatures replaces the whole set,
// so this runs again after each layout is built. Panes that are not open are skipped.
void CMainFrame::KeepFixedPanesDocked()
{
    // A restored layout makes its docks with every feature; these two keep their place.
    for (int id : {IDP_CAPTURE_VIDEO, IDP_CAPTURE_WIZARD})
        if (CZentPane* pane = FindPane(id))
            if (QDockWidget* dock = pane->GetDockingPane())
                dock->setFeatures(QDockWidget::DockWidgetMovable);
}

void CMainFrame::OnApplyCaptureLayout(int layout)
{
    // Tested before anything is taken down, so a missing layout leaves the present one as it is.
    if (!SavedLayoutExists(layout)) {
        LogCaptureCode(kTagMainFrm, __LINE__, "C912", "%s", Text("C912"));
        ShowBox(Box("C912"));
        return;
    }
    KeepArenaLook();
    if (m_graph)
        m_graph->UnbindWindow();
    RemoveAllPanes();
    // False means the file could not be applied and a fallback layout stands in its place. The
    // steps up to the rebind are therefore the same for both results, and the failure is reported
    // last.
    const bool applied = ApplyLayoutFile(GetLayoutFilePath(layout));
    KeepFixedPanesDocked();
    RebindVideoWindow();
    if (!applied) {
        // The fallback layout complete, video view and all, before the box's own event loop
        // lays the panes out: a video pane still empty then gives its width to the others.
        HoldDefaultDockWidths();
        LogCaptureCode(kTagMainFrm, __LINE__, "C913", "%s", Text("C913"));
        ShowBox(Box("C913"));
    }
    update();
}

void CMainFrame::OnLoadLayoutFile()
{
    const std::optional<std::string> chosen =
        platform::Dialogs().OpenFileName("Open", GetConfigFolder(), kCaptureLayoutFilter);
    // Covers a cancelled dialog and an empty name alike, with no message.
    if (!chosen || chosen->empty())
        return;
    if (!QFileInfo(QString::fromStdString(*chosen)).isFile()) {
        LogCaptureCode(kTagMainFrm, __LINE__, "C912", "%s", Text("C912"));
        ShowBox(Box("C912"));
        return;
    }
    KeepArenaLook();
    if (m_graph)
        m_graph->UnbindWindow();
    RemoveAllPanes();
    const bool applied = ApplyLayoutFile(*chosen);
    KeepFixedPanesDocked();
    RebindVideoWindow();
    if (!applied) {
        HoldDefaultDockWidths();
        LogCaptureCode(kTagMainFrm, __LINE__, "C913", "%s", Text("C913"));
        // The code has a second box text for a file the user chose; the numbered layouts use the
        // first.
        ShowBox(FindCaptureMessageCode("C913")->boxText2);
    }
    update();
}

// --- Tracker mode and video size ---

void CMainFrame::OnTrackerMode(int mode)
{
    // Without a filter the click has no effect, and nothing is logged.
    platform::TrackerFilter* f = GetFilter();
    if (!f)
        return;
    // Indexed by mode, which runs from 1 to 3; entry 0 is a filler that keeps the index equal to
    // the mode.
    static const char* const kOn[4] = {"", "C145", "C148", "C151"};
    static const char* const kOff[4] = {"", "C146", "C149", "C152"};
    // Choosing the mode that is running turns tracking off. It must be worked out before the mode
    // is set, or the comparison would see the new mode. With LED running, a click on LED (2) sets
    // 0 and logs C149; with contour (1) running, the same click sets 2 and logs C148.
    const bool off = f->GetTrackerMode() == mode;
    SetTrackerModeLocked(off ? 0 : mode);
    // The properties window is told as well, if there is one, so that it shows the same mode as
    // the tracker.
    if (CPropWnd* props = CPropWnd::Instance())
        props->ApplyTrackingMode(off ? 0 : mode);
    const char* code = off ? kOff[mode] : kOn[mode];
    LogCaptureCode(kTagMainFrm, __LINE__, code, "%s", Text(code));
    UpdateCommandUI();
}

void CMainFrame::SetTrackerModeLocked(int mode) { m_tracker->SetMode(mode); }

void CMainFrame::OnVideoSize()
{
    // Only 1 leads to 0. Any other stored value leads to 1, so an odd value from the configuration
    // settles after one click.
    if (m_config.videoSizeMode == 1) {
        m_config.videoSizeMode = 0;
        LogCaptureCode(kTagMainFrm, __LINE__, "C125", "%s", Text("C125"));
    } else {
        m_config.videoSizeMode = 1;
        LogCaptureCode(kTagMainFrm, __LINE__, "C124", "%s", Text("C124"));
    }
    if (CVideoView* view = GetVideoView()) {
        view->SetVideoSizeMode(m_config.videoSizeMode);
        view->FitToClient();
    }
    // The icon set depends on the mode just stored, so this follows the change to m_config.
    SetViewIcons();
    WriteConfigFile();
}

// --- Shrink and expand ---

void CMainFrame::OnShrinkExpand()
{
    if (IsShrunk())
        Expand();
    else
        Shrink();
    UpdateCommandUI();
}

void CMainFrame::Shrink()
{
    // Taken before any dock is hidden, since the state records which docks are visible. Expand
    // restores from it.
    m_expandedState = saveState();
    for (int id : {IDP_CAPTURE_ARENA, IDP_CAPTURE_PROPERTIES, IDP_CAPTURE_MESSAGES})
        if (CZentPane* pane = FindPane(id))
            if (QDockWidget* dock = pane->GetDockingPane())
                dock->hide();
    LogCaptureCode(kTagMainFrm, __LINE__, "C165", "%s", Text("C165"));
    // Set before ApplyIconSize below, which reads it to choose the small icons.
    m_config.shrunkLayout = true;
    WriteConfigFile();
    // The placement saved further down should be the normal window's, not that of a maximized or
    // minimized one.
    if (isMinimized() || isMaximized())
        showNormal();
    ShowClockPanes(false);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect whole = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // The height that the desktop keeps for itself: a screen of 1080 with 1040 available gives 40.
    // Without a screen it is 0.
    const int taskbar = screen ? whole.height() - screen->availableGeometry().height() : 0;
    const QRect placed = frameGeometry();
    // Config.txt reads a placement at 0 (or less) as none and forgets the size with it: a window
    // at the screen's edge is kept a pixel inside it.
    m_config.normalX = std::max(placed.x(), 1);
    m_config.normalY = std::max(placed.y(), 1);
    // Width and height are stored with the window frame included; Expand takes the frame off
    // again.
    m_config.normalWidth = placed.width();
    m_config.normalHeight = placed.height();
    ApplyIconSize();
    // The second write adds the placement, which was not known at the first.
    WriteConfigFile();
    const QRect target = ShrunkPlacement(whole.width(), whole.height(), taskbar);
    // move places the outer frame but resize sets the inner area, so the frame's share is
    // subtracted. With a frame 10 wider than the inner area, the target width 445 becomes resize
    // to 435.
    const int dw = frameGeometry().width() - width();
    const int dh = frameGeometry().height() - height();
    move(target.x(), target.y());
    resize(target.width() - dw, target.height() - dh);
}

void CMainFrame::Expand()
{
    // Cleared before ApplyIconSize runs, so that the large-icon setting counts again.
    m_config.shrunkLayout = false;
    const int dw = frameGeometry().width() - width();
    const int dh = frameGeometry().height() - height();
    move(m_config.normalX, m_config.normalY);
    // Remembered as well as applied: RestoreExpandedDockWidths compares the real size with it and
    // treats a non-empty value as work still to do.
    m_expandedClientSize = QSize(m_config.normalWidth - dw, m_config.normalHeight - dh);
    resize(m_expandedClientSize);
    ApplyIconSize();
    // The docks have to be visible before their widths are set, since a hidden dock takes no part
    // in the layout.
    for (int id : {IDP_CAPTURE_ARENA, IDP_CAPTURE_PROPERTIES, IDP_CAPTURE_MESSAGES})
        if (CZentPane* pane = FindPane(id))
            if (QDockWidget* dock = pane->GetDockingPane())
                dock->show();
    // The window system may have sized the window already, while the docks were still hidden.
    if (m_expandedState.isEmpty())
        HoldDefaultDockWidths();
    RestoreExpandedDockWidths();
    ShowClockPanes(true);
    LogCaptureCode(kTagMainFrm, __LINE__, "C166", "%s", Text("C166"));
    WriteConfigFile();
    update();
}

// Called by Expand, and with resized true once the window has its new size. The stored size is the
// pending mark: while it is set the widths are applied, and clearing it stops later resizes by the
// user from being undone.
void CMainFrame::RestoreExpandedDockWidths(bool resized)
{
    // A default QSize is -1 by -1, which counts as empty, so the cleared mark ends the call here.
    if (m_expandedClientSize.isEmpty())
        return;
    // Once more when the window system's resize arrives, then never again.
    if (resized || size() == m_expandedClientSize)
        m_expandedClientSize = QSize();
    // The docks as they were before Shrink, once the window has its size back. A start in the
    // shrunk layout knows no such state: its docks were laid out in the small window, so they
    // get the default layout's widths.
    if (!m_expandedState.isEmpty()) {
        // The saved state already contains the user's own widths; going on to the default ones
        // would overwrite them.
        restoreState(m_expandedState);
        return;
    }
    HoldDefaultDockWidths();
}

// A pane that is not open gives a null dock, which HoldDockWidths leaves out.
void CMainFrame::HoldDefaultDockWidths()
{
    CZentPane* props = FindPane(IDP_CAPTURE_PROPERTIES);
    CZentPane* arena = FindPane(IDP_CAPTURE_ARENA);
    HoldDockWidths(props ? props->GetDockingPane() : nullptr, 300, arena ? arena->GetDockingPane() : nullptr,
                   250);
}

// The outer rectangle of the shrunk window, in the bottom right corner above the taskbar. A 1920
// by 1080 screen with a taskbar of 40 gives x = 1920 - 445 = 1475 and y = 1080 - 40 - 460 = 580.
QRect ShrunkPlacement(int screenWidth, int screenHeight, int taskbarHeight)
{
    return QRect(screenWidth - 445, screenHeight - taskbarHeight - 460, 445, 460);
}

// --- Manual, update, date and time, About ---

std::string CMainFrame::ManualPath()
{
    char exe[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. On
    // failure it returns -1 and the folder stays empty.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string folder = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    // The program's folder, then the one above it.
    for (int i = 0; i < 2; ++i) {
        // The first round cuts off the program's name and the second its folder:
        // /opt/app/bin/capture becomes /opt/app/bin, then /opt/app. With no slash left the folder
        // becomes empty, so substr is not called with npos.
        const size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    return folder + "/" + kManualRelative;
}

void CMainFrame::OnUserManual()
{
    const std::string path = ManualPath();
    // ManualPath only composes a path, so its existence is checked here, which also catches a
    // program path that could not be read.
    if (!QFileInfo(QString::fromStdString(path)).isFile()) {
        ShowBox(FormatCaptureText(Box("C907"), path.c_str()));
        return;
    }
    if (!platform::OpenWithDesktop(path))
        ShowBox(kManualReaderMissing);
}

void CMainFrame::OnInstallUpdate()
{
    if (!m_updateFolderDialog)
        return;
    // The dialog starts from the folder used last and returns no value when the user backs out,
    // which leaves the stored folder unchanged.
    const std::optional<std::string> folder = m_updateFolderDialog(m_config.updateFolder);
    if (!folder)
        return;
    // Stored before the script is looked for, so the choice is remembered even if the folder turns
    // out to lack it.
    m_config.updateFolder = *folder;
    WriteConfigFile();
    std::string base = m_config.updateFolder;
    // /media/disk and /media/disk/ both lead to /media/disk/InstallUpdate.sh. An empty folder gets
    // no slash, since that would turn it into the root.
    if (!base.empty() && base.back() != '/')
        base += '/';
    const std::string script = base + kUpdateScript;
    if (!QFileInfo(QString::fromStdString(script)).isFile()) {
        platform::ShowMessage(kCaptureBoxTitle,
                              FormatCaptureText("The folder selected is missing file %s", script.c_str()),
                              platform::MsgIcon::None, platform::MsgButtons::Ok);
        return;
    }
    // No, Cancel and closing the box all end here; only Yes goes on.
    if (platform::ShowMessage(kCaptureBoxTitle, "Are you sure you want to update Vidarra Capture?",
                              platform::MsgIcon::Warning,
                              platform::MsgButtons::YesNoCancel) != platform::IDYES)
        return;
    // By path with its own argument vector: a folder with blanks or quotes never becomes a
    // command line.
    if (!platform::StartDetached("/bin/sh", {script}, nullptr, base))
        ZENT_LOG("%s cannot be started", script.c_str());
    close();
}

// Returns the program followed by its arguments, or an empty list if the configured value is
// blank. The default gives gnome-control-center and datetime.
std::vector<std::string> DateTimeCommandLine()
{
    std::string command = kDateTimeDefault;
    if (std::optional<std::string> v =
            platform::Registry::GetString(platform::RegRoot::HKCU, kCaptureRegistryKey, kDateTimeValue))
        command = *v;
    std::vector<std::string> words;
    std::istringstream in(command);
    // Splits at white space alone. Quotes have no special meaning, so a program path with a blank
    // in it would come apart into two words.
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

void CMainFrame::OnAdjustDateTime()
{
    // Reports nothing, like the control panel it stands for.
    std::vector<std::string> words = DateTimeCommandLine();
    if (words.empty())
        return;
    // Copied before the erase, which would leave a reference to the first word pointing at
    // another. What remains in words is the argument list.
    const std::string program = words.front();
    words.erase(words.begin());
    (void)platform::StartDetached(program, words);
}

void CMainFrame::OnAppAbout()
{
    // __DATE__ is the day this source file was compiled, so the box shows an older date if a build
    // did not need to compile it again.
    CZentorAboutDlg dlg(__DATE__, this);
    dlg.exec();
}
