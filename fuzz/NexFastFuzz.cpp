// The NEX reader alone, without the project around it (the nex target takes that road): the
// file read as a project's data file, the reads of every continuous channel, what was read
// written as NEX and read back, then the file read again as an import of its markers.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupChecks.h"
#include "markup/model/LoaderNEX.h"
#include "markup/model/VidarraDoc.h"

#include <cstdio>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzzsupport::ReusedDocument reused;
    CVidarraDoc& doc = *reused;
    const std::string input = fuzzsupport::InputFile("input.nex", data, size);
    if (!fuzzsupport::LoadDataFile(doc, std::make_unique<CLoaderNEX>(&doc), input))
        return 0;
    // Every marker and channel comes from a variable header of the file.
    const int most = static_cast<int>(size / nex::kVarHeaderSize);
    FUZZ_CHECK(doc.GetMarkerCount() <= most && doc.GetChannelCount() <= CVidarraDoc::MaxChannels);
    fuzzsupport::ReadContinuousChannels(doc);

    // What was read can be written and read again.
    const std::string exported = fuzzsupport::ProcessFolder() + "exported.nex";
    std::remove(exported.c_str());
    NexExportChoice choice;
    choice.path = exported;
    CLoaderNEX writer(&doc);
    if (writer.WriteFile(exported, choice, 0)) {
        const fuzzsupport::ReusedDocument back(1);
        back->m_neuralPath = exported;
        CLoaderNEX reader(&*back);
        FUZZ_CHECK(reader.Load(exported, true, true, false));
    }

    const int before = doc.GetMarkerCount();
    CLoaderNEX import(&doc);
    (void)import.Load(input, true, false, true);
    FUZZ_CHECK(doc.GetMarkerCount() >= before && doc.GetMarkerCount() <= before + most);
    return 0;
}
