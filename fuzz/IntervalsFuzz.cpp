// The interval list file as the interval generation dialog reads it, then the intervals
// inserted into a new Interval marker as its OK does: a failure names a line and a place in it
// and keeps no interval; a success keeps every line's pair, and the inserted marker is sorted
// with its ends paired and within the data end.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupChecks.h"
#include "fuzz/MarkupRoad.h"
#include "markup/model/OccurrenceGeneration.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::MarkupRoad& road = fuzzsupport::TheMarkupRoad();
    const std::string input = fuzzsupport::InputFile("intervals.txt", data, size);
    CVidarraDoc doc;
    const IntervalFileResult r = ReadIntervalFile(doc, input);
    fuzzsupport::CheckIntervalList(doc, r, 1 + static_cast<size_t>(std::count(data, data + size, '\n')));
    road.EndInput();
    return 0;
}
