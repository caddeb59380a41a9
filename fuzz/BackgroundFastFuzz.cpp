// The tracking filter's background image file on a filter of small frames, so that a short run
// reaches files that load (the background target runs on the camera's frames).
#include "fuzz/BackgroundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::RgbFrame frame = fuzzsupport::SmallBackgroundFrame();
    fuzzsupport::CheckBackgroundFile(data, size, frame);
    return 0;
}
