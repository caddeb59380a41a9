// The tracking filter's background image file, loaded as the settings load does: a file that
// loads must give back the image it holds and survive a save and a second load unchanged; a
// file that does not load must leave the previous background as it was.
#include "fuzz/FuzzSupport.h"
#include "platform/tracker/SyntheticCamera.h"
#include "platform/tracker/TrackerFilter.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform;
    TrackerFilter filter;
    RgbFrame frame;
    SyntheticCamera::Render(0, frame);
    filter.StartProcessing();
    filter.CaptureBackground();
    filter.ProcessFrame(frame, 0);
    const std::vector<uint8_t> before = filter.CopyBackgroundImage();

    const std::string path = fuzzsupport::ProcessFolder() + "background.bin";
    FUZZ_CHECK(fuzzsupport::WriteBytes(path, data, size));
    if (!filter.LoadBackground(path)) {
        FUZZ_CHECK(filter.CopyBackgroundImage() == before);
        return 0;
    }
    FUZZ_CHECK(size == 12 + size_t(640) * 480 * 3);
    const std::vector<uint8_t> loaded = filter.CopyBackgroundImage();
    const std::string again = fuzzsupport::ProcessFolder() + "again.bin";
    FUZZ_CHECK(filter.SaveBackground(again));
    FUZZ_CHECK(fuzzsupport::ReadBytes(again) == std::string(reinterpret_cast<const char*>(data), size));
    TrackerFilter other;
    other.ProcessFrame(frame, 0);
    FUZZ_CHECK(other.LoadBackground(again));
    FUZZ_CHECK(other.CopyBackgroundImage() == loaded);
    return 0;
}
