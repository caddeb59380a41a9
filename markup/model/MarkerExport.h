#pragma once
// Marker occurrences written to a delimited text file, a MATLAB file (MAT 5, through matio) or
// an Excel workbook (.xlsx, through libxlsxwriter): one row per occurrence with the chosen
// columns. Every write goes to a temporary file that replaces the target only when complete,
// except a text export that appends: its lines go at the end of the file at the name.

#include "markup/model/ExportSupport.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CVidarraDoc;
class CMarker;

enum MarkerExportFileType : int { MEF_TEXT = 0, MEF_MATLAB = 1, MEF_EXCEL = 2 };

// The columns, in their fixed order.
enum MarkerExportColumn : int {
    MEC_NAME = 0,
    MEC_TYPE,
    MEC_EVENT_ID,
    MEC_EVENT_ID2,
    MEC_TIMESTAMP,
    MEC_TIMESTAMP2,
    MEC_VALUE1,
    MEC_VALUE2,
    MEC_COUNT
};

struct MarkerExportOptions {
    int fileType = MEF_TEXT;
    int delimiter = 0;  // "Comma", "Comma, Space", "Space", "Semicolon", "Tab"
    bool append = true;  // text only: add to an existing file
    bool headers = false;  // a row of column names first (text and Excel)
    bool ticks = false;  // times in clock ticks, else seconds
    std::array<bool, MEC_COUNT> columns {true, true, true, true, true, true, true, true};
};

namespace markerexport {

inline constexpr const char* kDelimiterNames[] = {"Comma", "Comma, Space", "Space", "Semicolon", "Tab"};
inline constexpr int kDelimiterCount = 5;
const char* DelimiterText(int index);
inline constexpr const char* kHeaderNames[MEC_COUNT] = {
    "Marker Name", "Marker Type", "Marker Event Id", "Marker Event Id 2",
    "TimeStamp",   "TimeStamp2",  "value1",          "value2"};
inline constexpr const char* kExtensions[] = {".txt", ".mat", ".xlsx"};

// MATLAB variable names for the markers, in order: every character outside [A-Za-z0-9_]
// becomes "_", "M_" goes before a name that does not start with a letter, names are cut to
// 63 characters and repeated names get "_2", "_3", ...
std::vector<std::string> MatlabNames(const std::vector<std::string>& markerNames);

// The lines of a text export (each ending in LF), the header first when asked.
std::string TextLines(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers,
                      const MarkerExportOptions& options);

// Writes the markers to path; shows the texts of each failure and returns false.
bool Export(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers, const std::string& path,
            const MarkerExportOptions& options);

// For tests: called after each block of lines an appending text export writes (done false), and
// once all are written and synced, before they are read back (done true), so that a test can act
// as another program changing the file meanwhile. Empty to switch it off.
void SetAppendWrittenHookForTesting(std::function<void(const std::string& path, bool done)> hook);

// For benchmarks only: while off, an Excel export replaces the target without reading the
// workbook back, so that what the read-back costs is measured beside the export without it.
void SetExcelReadBackForBenchmark(bool on);

}  // namespace markerexport

namespace markerexportmsg {
inline constexpr const char* NoFile = "Please select a file name first!";
inline constexpr const char* Overwrite = "The selected file already exists. Overwrite?";
inline constexpr const char* CannotOpen = "Could not open output file!";
inline constexpr const char* WriteError = kExportWriteError;
inline constexpr const char* Complete = "Export Complete!";
inline constexpr const char* MatCreate =
    "Error creating file %s\n(Do you have write permission in this directory?)";
inline constexpr const char* MatOutOfMemory = "Out of memory! Unable to create mxArray.";
inline constexpr const char* MatPut = "Error using matPutArray !";
inline constexpr const char* MatClose = "Error closing file %s";
}  // namespace markerexportmsg
