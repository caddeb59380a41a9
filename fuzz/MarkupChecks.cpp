/*
 * Keeps two documents alive for the whole process and gives the fuzz targets the steps and checks
 * they share on them. A target borrows a document through ReusedDocument, fills it with a reader,
 * walks its samples or copies its markers, and the destructor wipes it for the next input. Because
 * the documents outlive each input, a field a reader sets and the destructor doesn't put back
 * would carry over into later inputs. A broken expectation ends in FUZZ_CHECK.
 */
#include "fuzz/MarkupChecks.h"

#include "fuzz/FuzzSupport.h"
#include "fuzz/MarkupRoad.h"
#include "markup/model/Channel.h"
#include "markup/model/OccurrenceGeneration.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>
#include <memory>

namespace fuzzsupport {

namespace {

CVidarraDoc& Document(int which)
{
    // The comma operator builds the markup road before the first document. Both documents are made
    // on the first call, whichever index is asked for, and are never deleted.
    static CVidarraDoc* const docs[2] = {(TheMarkupRoad(), new CVidarraDoc()), new CVidarraDoc()};
    FUZZ_CHECK(which == 0 || which == 1);
    return *docs[which];
}

}  // namespace

// Two live objects with the same index share one document, and the first to go wipes it under the
// other; a target that needs a second document passes 1.
ReusedDocument::ReusedDocument(int which) : m_doc(Document(which)) { }

ReusedDocument::~ReusedDocument()
{
    // What a new document holds, for every field a reader sets or reads.
    static const CVidarraDoc& fresh = *new CVidarraDoc();
    m_doc.DeleteAllMarkers();
    m_doc.ClearUndo();
    m_doc.SetDataLoader(nullptr);
    m_doc.SetChannelCount(0);
    m_doc.SetDataEnd(fresh.GetDataEnd());
    m_doc.SetComment(fresh.GetComment());
    m_doc.m_neuralPath = fresh.m_neuralPath;
    m_doc.m_videoPath = fresh.m_videoPath;
    m_doc.m_timestampFrequency = fresh.m_timestampFrequency;
    m_doc.m_adFrequency = fresh.m_adFrequency;
    m_doc.m_microsecondsPerTick = fresh.m_microsecondsPerTick;
    m_doc.m_continuousChannels = fresh.m_continuousChannels;
    m_doc.m_spikeChannels = fresh.m_spikeChannels;
    // LoadDataFile sizes the channels from this count even when Load fails, so a value left from
    // an earlier input could give the next one channels it never read.
    m_doc.m_loadedChannelCount = fresh.m_loadedChannelCount;
}

bool LoadDataFile(CVidarraDoc& doc, std::unique_ptr<CDataLoader> loader, const std::string& path)
{
    // Taken before the move, which leaves the loader pointer null; the document holds the loader
    // from then on.
    CDataLoader& reader = *loader;
    doc.m_neuralPath = path;
    doc.SetDataLoader(std::move(loader));
    const bool loaded = reader.Load(path, true, true, false);
    doc.SetChannelCount(doc.m_loadedChannelCount);
    return loaded;
}

void ReadContinuousChannels(CVidarraDoc& doc)
{
    CDataLoader* loader = doc.GetDataLoader();
    if (!loader)
        return;
    for (int i = 0; i < doc.GetChannelCount(); ++i) {
        CChannel* ch = doc.GetChannel(i);
        if (ch && ch->m_kind == CK_CONTINUOUS) {
            loader->ReadAnalogWindow(i, -1, 0);
            loader->ReadAnalogWindow(i, 0, 1000);
            // A channel without samples asks for index -1 here.
            ch->GetSample(ch->m_sampleCount - 1);
        }
    }
    loader->ReadAllAnalog();
}

void CheckOccurrenceTimes(const CVidarraDoc& doc, bool sorted)
{
    for (int i = 0; i < doc.GetMarkerCount(); ++i) {
        const CMarker* m = doc.GetMarker(i);
        FUZZ_CHECK(m != nullptr);
        if (sorted)
            FUZZ_CHECK(std::is_sorted(m->m_startTimes.begin(), m->m_startTimes.end()));
        for (const std::vector<int64_t>* times : {&m->m_startTimes, &m->m_endTimes})
            for (int64_t t : *times)
                FUZZ_CHECK(t >= -kMaxTimestampTicks && t <= kMaxTimestampTicks);
    }
}

std::vector<MarkerCopy> CopyMarkers(const CVidarraDoc& doc)
{
    std::vector<MarkerCopy> out;
    for (int i = 0; i < doc.GetMarkerCount(); ++i) {
        const CMarker* m = doc.GetMarker(i);
        FUZZ_CHECK(m != nullptr);
        // Values go in by position, in the order MarkerCopy declares its fields; swapping two
        // neighbours of one type would still compile.
        out.push_back({m->m_name, m->m_comment, m->GetType(), m->m_startEventId, m->m_endEventId, m->m_key,
                       m->m_sound, static_cast<uint32_t>(m->m_color), m->m_show, m->m_exportStarts,
                       m->m_exportEnds, m->m_levelDefinition, m->m_startTimes, m->m_endTimes, m->m_values1,
                       m->m_values2});
    }
    return out;
}

void CheckIntervalList(CVidarraDoc& doc, const IntervalFileResult& r, size_t lines)
{
    FUZZ_CHECK(r.status == IntervalFileStatus::Ok ? !r.intervals.empty() : r.intervals.empty());
    FUZZ_CHECK(r.intervals.size() <= lines);
    if (r.status == IntervalFileStatus::MissingNumber || r.status == IntervalFileStatus::NotANumber) {
        FUZZ_CHECK(r.line >= 1 && static_cast<size_t>(r.line) <= lines && r.position >= 1);
        // The message shows at most 80 characters of the line, with "..." after a longer one; the
        // position counts in the whole line.
        FUZZ_CHECK(r.lineText.size() <= 80 + 3);
        // The position counts from 1 and may stand just past the end: for a line of 5 characters,
        // 6 still passes.
        if (!r.lineText.ends_with("..."))
            FUZZ_CHECK(static_cast<size_t>(r.position) <= r.lineText.size() + 1);
        FUZZ_CHECK(!r.Message().empty());
    }
    if (r.status != IntervalFileStatus::Ok)
        return;
    CMarker* target = doc.AppendMarker(std::make_unique<CMarker>("Ranges", MT_INTERVAL));
    AutoGenIntervalsChoice choice;
    choice.spanMode = ISM_FROM_FILE;
    choice.intervals = r.intervals;
    // The returned count must match the list, so an interval dropped on insertion fails here.
    FUZZ_CHECK(ApplyGeneratedIntervals(doc, *target, choice) == static_cast<int>(r.intervals.size()));
    FUZZ_CHECK(target->m_endTimes.size() == target->m_startTimes.size());
    FUZZ_CHECK(std::is_sorted(target->m_startTimes.begin(), target->m_startTimes.end()));
    for (size_t i = 0; i < target->m_startTimes.size(); ++i) {
        FUZZ_CHECK(target->m_startTimes[i] <= target->m_endTimes[i]);
        // Ends stay strictly below the data end: with 1000, the last allowed is 999. A data end of
        // INT64_MAX sets no limit.
        FUZZ_CHECK(target->m_endTimes[i] < doc.GetDataEnd() || doc.GetDataEnd() == INT64_MAX);
    }
}

}  // namespace fuzzsupport
