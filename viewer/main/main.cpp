// Vistrel: the live tracking viewer.
#include "client/ZentClient.h"
#include "platform/FileSizeSignal.h"
#include "platform/MessageSink.h"
#include "platform/qt/QtSeams.h"
#include "viewer/MainFrame.h"
#include "viewer/model/VistrelSettings.h"

#include <QApplication>

#include <clocale>

namespace {

// The library's boxes go through the program's message sink.
void LibraryMessage(const char* title, const char* text)
{
    platform::ShowMessage(title, text, platform::MsgIcon::Error);
}

}  // namespace

int main(int argc, char** argv)
{
    platform::IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    // Set after QApplication, whose constructor can take over the user's locale on Unix: the
    // settings store MotionRangeSecs as text, and both its reading and its writing need a point as
    // the decimal separator.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Vistrel"));
    platform::SetAppTitle("Vistrel");
    platform::InstallQtSeams();
    ZentClient_SetMessageSink(LibraryMessage);

    vistrel::VistrelSettings settings;
    settings.Load();
    vistrel::TellSettingsNotRead();
    int rc = 0;
    bool placementSaved = false;
    {
        vistrel::CMainFrame frame(settings);
        frame.show();
        rc = QApplication::exec();
        // Taken while the frame still exists; the settings are saved after its destruction, and
        // one message then covers both results.
        placementSaved = frame.SavePlacement();
    }
    vistrel::SaveAtExit(settings, placementSaved);
    return rc;
}
