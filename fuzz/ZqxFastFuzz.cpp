// The ZQX reader alone, without the project around it (the zqx target takes that road): the
// headers and the block scan as a project's data file, the reads of every continuous channel,
// the file read again as an import of its markers, then its blocks walked from memory through
// the smallest buffer, which must hand out the blocks one whole-file buffer does.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupChecks.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/VidarraDoc.h"
#include "markup/model/ZqxBlockReader.h"
#include "platform/ReadableSource.h"

#include <memory>

namespace {

// Block times beyond 40 bits are damage; the data end may lie one tick past the last block.
constexpr int64_t kLargestDataEnd = kMaxTimestampTicks + 1;
// Markers come from the event channels only.
constexpr int kMostMarkers = zqx::kMaxEventChannel + 1;

// The blocks from dataStart on as bytes, walked through a buffer of bufferSize bytes over the
// input itself (so a read past its end is caught).
std::string WalkBlocks(const uint8_t* data, size_t size, int64_t dataStart, size_t bufferSize)
{
    MemorySource source(data, size);
    ZqxBlockReader reader;
    reader.Open(source);
    FUZZ_CHECK(reader.Start(dataStart, bufferSize));
    const int64_t span = static_cast<int64_t>(size) - dataStart;
    ZqxBlockWalk walk(reader, dataStart, static_cast<int64_t>(size));
    std::string out;
    ZqxBlock b;
    while (walk.Next(b) == ZqxWalkStatus::Block) {
        FUZZ_CHECK(b.start >= 0 && b.start < b.end && b.end <= span);
        FUZZ_CHECK(b.end - b.start == static_cast<int64_t>(zqx::kBlockHeaderSize) + 2 * int64_t {b.words});
        for (int64_t v : {b.start, b.end, b.timestamp})
            out.append(reinterpret_cast<const char*>(&v), sizeof v);
        if (b.words > 0)
            out.append(reinterpret_cast<const char*>(b.data), 2 * static_cast<size_t>(b.words));
    }
    return out;
}

// The reader adds to the document's spike counts (a data file load clears them first, the
// reader alone does not), at most one a block of 16 bytes or more, for the load and the import:
// they are cleared before inputs of 2^30 bytes in all could take any of them near overflow.
void ClearSpikeCountsNowAndThen(CVidarraDoc& doc, size_t size)
{
    static size_t read = 0;
    read += size;
    if (read < (size_t {1} << 30))
        return;
    read = 0;
    for (int c = 0; c <= zqx::kMaxSpikeChannel; ++c)
        for (int u = 0; u < CVidarraDoc::UnitSlots; ++u)
            doc.UnitCount(c, u) = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzzsupport::ReusedDocument reused;
    CVidarraDoc& doc = *reused;
    ClearSpikeCountsNowAndThen(doc, size);
    const std::string input = fuzzsupport::InputFile("input.zqx", data, size);
    const bool loaded = fuzzsupport::LoadDataFile(doc, std::make_unique<CLoaderZQX>(&doc), input);
    const auto* loader = dynamic_cast<const CLoaderZQX*>(doc.GetDataLoader());
    FUZZ_CHECK(loader != nullptr);
    FUZZ_CHECK(doc.GetChannelCount() >= 0 && doc.GetChannelCount() <= CVidarraDoc::MaxChannels);
    FUZZ_CHECK(doc.GetMarkerCount() <= kMostMarkers);
    const int64_t dataStart = loader->GetDataStart();
    FUZZ_CHECK(dataStart >= 0 && dataStart <= static_cast<int64_t>(size));
    if (loaded) {
        // The data end comes from the blocks or from a header checked against them.
        FUZZ_CHECK(doc.GetDataEnd() >= 0 && doc.GetDataEnd() <= kLargestDataEnd);
        FUZZ_CHECK(loader->GetWalkLimit() >= dataStart && loader->GetWalkLimit() <= static_cast<int64_t>(size));
        fuzzsupport::ReadContinuousChannels(doc);

        const int before = doc.GetMarkerCount();
        CLoaderZQX import(&doc);
        (void)import.Load(input, true, false, true);
        FUZZ_CHECK(doc.GetMarkerCount() >= before && doc.GetMarkerCount() <= before + kMostMarkers);
    }
    FUZZ_CHECK(WalkBlocks(data, size, dataStart, 0) ==
               WalkBlocks(data, size, dataStart, static_cast<size_t>(size)));
    return 0;
}
