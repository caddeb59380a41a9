#pragma once
// VidarraCapture's start: the Qt application, the message boxes and dialogs, the main frame.
namespace capture_start {
int VidarraCaptureMain(int argc, char** argv);
}
