// The wave player's loader on a damaged file, as the audio pane and the Audio page use it:
// a load either fails or adds exactly one sound of at most the size cap; playing indices
// outside the loaded sounds is refused.
#include "fuzz/FuzzSupport.h"
#include "markup/model/WaveBox.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::ProcessFolder() + "input.wav";
    FUZZ_CHECK(fuzzsupport::WriteBytes(path, data, size));
    CWaveBox box;
    const int loaded = box.LoadWave(path);
    FUZZ_CHECK(loaded == -1 || loaded == 1);
    FUZZ_CHECK(box.GetCount() == (loaded == 1 ? 1 : 0));
    if (size >= 44) {
        uint8_t header[44];
        std::copy(data, data + 44, header);
        WaveHeaderInfo info;
        FUZZ_CHECK(ParseWaveHeader(header, info) == (loaded == 1));
        FUZZ_CHECK(loaded != 1 || info.dataSize <= kMaxWaveDataBytes);
    } else {
        FUZZ_CHECK(loaded == -1);
    }
    FUZZ_CHECK(box.Play(-1) == -1);
    FUZZ_CHECK(box.Play(box.GetCount()) == -1);
    return 0;
}
