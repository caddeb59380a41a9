#include "capture/app/CaptureMain.h"

#include "capture/app/MainFrame.h"
#include "platform/MessageSink.h"
#include "platform/VersionRecord.h"
#include "platform/qt/QtSeams.h"

#include <QApplication>
#include <QTimer>

#include <clocale>
#include <memory>

namespace capture_start {

int VidarraCaptureMain(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // Qt takes the user's locale; every file we write uses the C locale for numbers.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Vidarra Capture"));
    platform::SetProgramProductName("Vidarra Capture");
    platform::SetAppTitle("Vidarra Capture");
    platform::InstallQtSeams();

    int rc = 1;
    {
        // The command line opens nothing: the frame always starts empty.
        auto frame = std::make_unique<CMainFrame>();
        if (frame->Create() == -1)
            return 1;
        if (!frame->FindCameraBeforeWindow())
            return frame->GetExitCode();
        frame->ShowWithSavedPlacement(1);
        // Platforms that never activate a window (offscreen, no window manager) start too.
        QTimer::singleShot(0, frame.get(), [f = frame.get()] { f->RunStartupSequence(); });
        QApplication::setQuitOnLastWindowClosed(true);
        rc = QApplication::exec();
        if (frame->GetExitCode() != 0)
            rc = frame->GetExitCode();
        frame.reset();
    }
    return rc;
}

}  // namespace capture_start
