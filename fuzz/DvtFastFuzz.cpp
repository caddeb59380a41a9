// The tracking text reader alone, without the project around it (the dvt target takes that
// road): the file read as a project's data file, then again as an import of its markers.
// The reader sets no channel, so the document's channels are not reset for it.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupChecks.h"
#include "markup/model/LoaderDVT.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>

namespace {

// A line gives at most a frame and three positions (or one position and a motion value), each
// in a marker of its own.
constexpr size_t kMarkersPerLine = 4;

size_t Lines(const uint8_t* data, size_t size)
{
    return 1 + static_cast<size_t>(std::count(data, data + size, '\n'));
}

size_t Occurrences(const CVidarraDoc& doc)
{
    size_t n = 0;
    for (int i = 0; i < doc.GetMarkerCount(); ++i)
        n += doc.GetMarker(i)->m_startTimes.size();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzzsupport::ReusedDocument reused;
    CVidarraDoc& doc = *reused;
    const std::string input = fuzzsupport::InputFile("input.dvt", data, size);
    doc.m_neuralPath = input;
    CLoaderDVT loader(&doc);
    if (!loader.Load(input, true, true, false))
        return 0;
    // Loaded markers are in time order, within what a timestamp holds, at most one
    // occurrence a line each.
    fuzzsupport::CheckOccurrenceTimes(doc, true);
    FUZZ_CHECK(doc.GetMarkerCount() <= static_cast<int>(kMarkersPerLine));
    FUZZ_CHECK(Occurrences(doc) <= kMarkersPerLine * Lines(data, size));

    const int64_t end = doc.GetDataEnd();
    const int before = doc.GetMarkerCount();
    CLoaderDVT import(&doc);
    (void)import.Load(input, true, false, true);
    // An import never cuts the project's data end.
    FUZZ_CHECK(doc.GetDataEnd() >= end);
    FUZZ_CHECK(doc.GetMarkerCount() <= before + static_cast<int>(kMarkersPerLine));
    fuzzsupport::CheckOccurrenceTimes(doc, true);
    return 0;
}
