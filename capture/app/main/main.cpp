#include "capture/app/CaptureMain.h"

int main(int argc, char** argv) { return capture_start::VidarraCaptureMain(argc, argv); }
