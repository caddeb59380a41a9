// The read-back of the marker export's MATLAB and Excel files, on the input in memory: whatever
// the bytes, it answers without a crash, a hang or an allocation the input's lengths drive.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReadBackMeant.h"
#include "platform/ReadableSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySource mat(data, size);
    (void)markerexport::MatFileHolds(mat, readbackfuzz::kMatrices, [](size_t) { return readbackfuzz::kValues; });
    MemorySource xlsx(data, size);
    (void)markerexport::XlsxFileHolds(xlsx, readbackfuzz::kTimes.size(), readbackfuzz::Row);
    return 0;
}
