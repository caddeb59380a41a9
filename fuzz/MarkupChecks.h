#pragma once
// What the markup targets read and check on a loaded document, shared by the targets that take
// the whole road and the fast ones that call a reader alone.

#include "markup/model/Marker.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDataLoader;
class CVidarraDoc;
struct IntervalFileResult;

namespace fuzzsupport {

// One of the process's two documents for the input, put back when the input is done to what a
// new document gives the readers: no markers, loader, undo steps or data files, the data end and
// frequencies of a new document. A new document for every input would cost far more than the
// reading: it makes and resets its 1,024 channels.
class ReusedDocument {
public:
    explicit ReusedDocument(int which = 0);
    ~ReusedDocument();
    ReusedDocument(const ReusedDocument&) = delete;
    ReusedDocument& operator=(const ReusedDocument&) = delete;
    CVidarraDoc& operator*() const { return m_doc; }
    CVidarraDoc* operator->() const { return &m_doc; }

private:
    CVidarraDoc& m_doc;
};

// Reads the data file into the document as a project's data file with the loader alone (the
// document's own load first resets every channel slot again), and keeps the loader for the
// later reads of the samples.
bool LoadDataFile(CVidarraDoc& doc, std::unique_ptr<CDataLoader> loader, const std::string& path);

// The samples of every continuous channel as the views and exports read them: the whole cache,
// a window from the start, the last sample, then every channel at once.
void ReadContinuousChannels(CVidarraDoc& doc);

// Every occurrence time is one a timestamp can hold; with sorted, each marker's starts are in
// time order.
void CheckOccurrenceTimes(const CVidarraDoc& doc, bool sorted);

// A marker as plain values, to compare what two loads found.
struct MarkerCopy {
    std::string name, comment;
    int type = 0;
    int32_t startEventId = 0, endEventId = 0, key = 0, sound = 0;
    uint32_t color = 0;
    bool show = false, exportStarts = false, exportEnds = false;
    std::vector<LevelPoint> levels;
    std::vector<int64_t> starts, ends;
    std::vector<int16_t> values1, values2;
    bool operator==(const MarkerCopy&) const = default;
};

std::vector<MarkerCopy> CopyMarkers(const CVidarraDoc& doc);

// An interval list as read from text of lines lines: a failure names a line and a place in it
// and keeps no interval; a success keeps one pair a line, and the intervals inserted into a new
// Interval marker as the generation dialog's OK does are sorted, with their ends paired and
// within the data end.
void CheckIntervalList(CVidarraDoc& doc, const IntervalFileResult& r, size_t lines);

}  // namespace fuzzsupport
