// The tracking filter's background image file, loaded as the settings load does, on a filter
// of the camera's frames: a file that loads must give back the image it holds and survive a
// save and a second load unchanged; a file that does not load must leave the previous
// background as it was.
#include "fuzz/BackgroundFile.h"
#include "platform/tracker/SyntheticCamera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::RgbFrame frame;
    platform::SyntheticCamera::Render(0, frame);
    fuzzsupport::CheckBackgroundFile(data, size, frame);
    return 0;
}
