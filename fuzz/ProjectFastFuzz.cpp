// The project reader alone, without the program around it (the project target opens the data
// files it names and saves through the program): the file read into a document, written again
// into memory by the project writer, and that read once more; the second reading must find the
// same markers with the same occurrences, the same data files and comment.
#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupChecks.h"
#include "markup/model/LoaderVKJ.h"
#include "markup/model/VidarraDoc.h"
#include "records/ByteSink.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzzsupport::ReusedDocument reused;
    CVidarraDoc& doc = *reused;
    const std::string input = fuzzsupport::InputFile("input.vkj", data, size);
    CLoaderVKJ loader(&doc);
    if (!loader.Load(input, true, true, false))
        return 0;
    FUZZ_CHECK(doc.GetMarkerCount() <= CLoaderVKJ::kMaxMarkers);
    // Times no timestamp can hold are damage, left out on reading.
    fuzzsupport::CheckOccurrenceTimes(doc, false);
    const std::vector<fuzzsupport::MarkerCopy> first = fuzzsupport::CopyMarkers(doc);

    MemorySink written;
    if (!loader.WriteProject(written))
        return 0;
    const std::vector<uint8_t>& bytes = written.bytes();
    const std::string saved = fuzzsupport::InputFile("saved.vkj", bytes.data(), bytes.size());
    const fuzzsupport::ReusedDocument reusedAgain(1);
    CVidarraDoc& again = *reusedAgain;
    CLoaderVKJ reader(&again);
    FUZZ_CHECK(reader.Load(saved, true, true, false));
    FUZZ_CHECK(fuzzsupport::CopyMarkers(again) == first);
    FUZZ_CHECK(again.m_neuralPath == doc.m_neuralPath && again.m_videoPath == doc.m_videoPath);
    FUZZ_CHECK(again.GetComment() == doc.GetComment());
    return 0;
}
