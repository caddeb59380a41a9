// The interval list reader alone, on the input in memory (the intervals target reads it from a
// file, as the dialog does), with the same checks of what it reads and of the marker the
// intervals are inserted into.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupChecks.h"
#include "markup/model/OccurrenceGeneration.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzzsupport::ReusedDocument doc;
    const IntervalFileResult r =
        ParseIntervalText(*doc, std::string_view(reinterpret_cast<const char*>(data), size));
    fuzzsupport::CheckIntervalList(*doc, r, 1 + static_cast<size_t>(std::count(data, data + size, '\n')));
    return 0;
}
