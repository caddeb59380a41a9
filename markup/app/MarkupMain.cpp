// VidarraMarkup: creates the Qt application, puts the Qt message boxes, dialogs and status-bar
// progress in place and runs the application object's start-up road.
#include "markup/app/MarkupMain.h"
#include "framework/widgets/MessagesPane.h"
#include "framework/widgets/ZentMainFrame.h"
#include "framework/widgets/ZentorAboutDlg.h"
#include "markup/app/MainFrame.h"
#include "markup/model/LoaderNEX.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "platform/MemoryReuse.h"
#include "platform/VersionRecord.h"
#include "platform/qt/QtSeams.h"

#include "markup/ui/ActivityPane.h"
#include "markup/ui/AudioPane.h"
#include "markup/ui/ChannelsPane.h"
#include "markup/ui/ExportDlgs.h"
#include "markup/ui/FileSumPane.h"
#include "markup/ui/InputPane.h"
#include "markup/ui/MarkerDialogs.h"
#include "markup/ui/MarkerOccsPane.h"
#include "markup/ui/MarkersPane.h"
#include "markup/ui/NewProjectDialogs.h"
#include "markup/ui/OptionsSheet.h"
#include "markup/ui/ScalarPane.h"
#include "markup/ui/VideoPane.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace markup_start {

// Resource id of the markup frame's menu, accelerators and standard toolbar.
constexpr int IDR_MAINFRAME = 128;

// Panes of the markup user interface that replace the frame's placeholders.
void RegisterPanes()
{
    RegisterMarkupPaneFactory(IDP_VIDEO,
                              []() -> std::unique_ptr<CZentPane> { return std::make_unique<CVideoPane>(); });
    RegisterMarkupPaneFactory(
        IDP_MARKERS, []() -> std::unique_ptr<CZentPane> { return std::make_unique<CMarkersPane>(); });
    RegisterMarkupPaneFactory(
        IDP_MARKER_OCCS, []() -> std::unique_ptr<CZentPane> { return std::make_unique<CMarkerOccsPane>(); });
    RegisterMarkupPaneFactory(
        IDP_ACTIVITY, []() -> std::unique_ptr<CZentPane> { return std::make_unique<CActivityPane>(); });
    RegisterMarkupPaneFactory(
        IDP_CHANNELS, []() -> std::unique_ptr<CZentPane> { return std::make_unique<CChannelsPane>(); });
    RegisterMarkupPaneFactory(
        IDP_FILE_INFO, []() -> std::unique_ptr<CZentPane> { return std::make_unique<CFileSumPane>(); });
    RegisterMarkupPaneFactory(IDP_INPUT,
                              []() -> std::unique_ptr<CZentPane> { return std::make_unique<CInputPane>(); });
    RegisterMarkupPaneFactory(IDP_SCALAR,
                              []() -> std::unique_ptr<CZentPane> { return std::make_unique<CScalarPane>(); });
    RegisterMarkupPaneFactory(IDP_AUDIO,
                              []() -> std::unique_ptr<CZentPane> { return std::make_unique<CAudioPane>(); });
}

std::unique_ptr<CZentMainFrame> CreateMainFrame()
{
    RegisterPanes();
    return std::make_unique<CMainFrame>();
}

// The application object's window steps: create the frame (its creation restores the last
// layout) and show it with the saved placement.
void InstallFrameSeams(CVidarraApp& app, std::unique_ptr<CZentMainFrame>& frame)
{
    auto& seams = app.GetSeams();
    seams.createMainFrame = [&app, &frame]() {
        frame = CreateMainFrame();
        if (frame->Create() == -1) {
            frame.reset();
            return false;
        }
        // Projects dropped on the window open as from the command line.
        frame->DragAcceptFiles([&app](const std::string& path) { app.OpenDocumentFile(path); });
        return true;
    };
    seams.showMainFrame = [&frame]() {
        if (!frame)
            return;
        // First start: no saved placement. Qt would open the window at two thirds of the
        // screen, where the default layout's panes (the Activity pane alone asks for 250
        // pixels of height) leave the Input and Channels panes a few rows each.
        if (!frame->GetWindowPlacement().IsFilled())
            if (const QScreen* screen = frame->screen()) {
                const QRect avail = screen->availableGeometry();
                QRect r(QPoint(0, 0), avail.size() * 0.9);
                r.moveCenter(avail.center());
                frame->setGeometry(r);
            }
        frame->ShowWithSavedPlacement(1);
    };
    // The application's own dialogs.
    seams.showOptions = [&app, &frame]() { RunOptionsSheet(app, frame.get()); };
    seams.showAbout = [&frame](const std::string& buildDate) {
        CZentorAboutDlg dlg(buildDate, frame.get());
        dlg.exec();
    };
}

// The program's name for Qt and its product name in the version record (About, file creators).
void SetProgramIdentity()
{
    QApplication::setApplicationName(QStringLiteral("Vidarra Markup"));
    platform::SetProgramProductName("Vidarra Markup");
}

int VidarraMarkupMain(int argc, char** argv)
{
    // Before any thread starts: projects and data files opened again reuse the memory of the
    // ones closed.
    platform::KeepFreedMemoryForReuse();
    QApplication qapp(argc, argv);
    // Qt takes the user's locale; every file we write uses the C locale for numbers.
    std::setlocale(LC_NUMERIC, "C");
    SetProgramIdentity();
    platform::InstallQtSeams();
    RegisterDataLoaders();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vidarra Markup"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("project"), QStringLiteral("Project file (.vkj) to open."),
                                 QStringLiteral("[project]"));
    parser.process(qapp);
    std::vector<std::string> args;
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
        args.push_back(positional.first().toStdString());

    int rc = 1;
    {
        CVidarraApp app;
        std::unique_ptr<CZentMainFrame> frame;
        InstallFrameSeams(app, frame);
        // The project roads (command line, File menu, welcome dialog) and their windows.
        CProjectDialogsQt projectDialogs;
        SetProjectDialogs(&projectDialogs);
        InstallProjectRoads(app);
        // The marker, occurrence and Find dialogs behind the document's seams: their commands
        // are enabled because these providers offer them.
        CMarkupOccurrenceDialogsQt occurrenceDialogs;
        CMarkupMarkerServicesQt markerServices;
        SetOccurrenceDialogs(&occurrenceDialogs);
        SetDocumentServices(&markerServices);
        CMarkupExportDialogsQt exportDialogs;
        SetExportDialogs(&exportDialogs);
        app.GetSeams().showWelcomeDialog = [&app] { return RunWelcomeDialog(app.GetRecentFiles()); };
        if (app.InitInstance(args) && frame) {
            QApplication::setQuitOnLastWindowClosed(true);
            rc = QApplication::exec();
        }
        // The frame saved its layout when it was closed; now it goes, before the application.
        frame.reset();
        int exitRc = app.ExitInstance();
        SetProjectDialogs(nullptr);
        SetOccurrenceDialogs(nullptr);
        SetDocumentServices(nullptr);
        SetExportDialogs(nullptr);
        if (rc == 0)
            rc = exitRc;
    }
    return rc;
}

}  // namespace markup_start
