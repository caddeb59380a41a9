// Config.txt as the capture program reads it at start: whatever a file holds, what it reads is
// written back as the full file and reads back the same.
#include "capture/model/CaptureConfig.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::ProcessFolder() + "Config.txt";
    FUZZ_CHECK(fuzzsupport::WriteBytes(path, data, size));
    CaptureConfig config;
    if (ReadConfigFile(path, config) != ConfigReadResult::Read)
        return 0;
    FUZZ_CHECK(WriteConfigFile(path, config));
    CaptureConfig again;
    FUZZ_CHECK(ReadConfigFile(path, again) == ConfigReadResult::Read);
    FUZZ_CHECK(again == config);
    return 0;
}
