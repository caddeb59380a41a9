/*
 * Ignores the file-size signal first, then returns VidarraCaptureMain's result as exit code.
 */
#include "capture/app/CaptureMain.h"
#include "platform/FileSizeSignal.h"

int main(int argc, char** argv)
{
    platform::IgnoreFileSizeSignal();
    return capture_start::VidarraCaptureMain(argc, argv);
}
