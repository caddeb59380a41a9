#pragma once
// What the read-back target's files are meant to hold, and the markers the seed writer exports
// to make them: one Time marker "Lever" at 4000 and 8000 ticks, written with its type and times
// (and its name in the workbook).
#include "markup/model/ExportReadBack.h"
#include "markup/model/MarkerExport.h"

#include <vector>

namespace readbackfuzz {

inline const char* const kMarker = "Lever";
inline const std::vector<int64_t> kTimes = {4000, 8000};

inline MarkerExportOptions Options(int fileType)
{
    MarkerExportOptions o;
    o.fileType = fileType;
    o.ticks = true;
    o.columns = {fileType == MEF_EXCEL, true, false, false, true, false, false, false};
    return o;
}

inline const std::vector<markerexport::MatMatrixMeant> kMatrices = {{kMarker, 2, 2}};
inline const std::vector<double> kValues = {1, 1, 4000, 8000};

inline void Row(size_t r, std::vector<markerexport::SheetCell>& cells)
{
    cells = {{true, kMarker, 0}, {false, {}, 1}, {false, {}, static_cast<double>(kTimes[r % 2])}};
}

}  // namespace readbackfuzz
