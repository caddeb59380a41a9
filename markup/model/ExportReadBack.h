#pragma once
// Reads back the files the marker export writes through libraries that buffer (matio,
// libxlsxwriter) and compares them with what the export meant to write. Such a library may tell
// nothing when its writes fail (a full disk) and may even rewrite its own lengths to fit a cut
// file, so only a file whose every variable or cell comes back as meant may replace the target.
// The parse trusts no length in the file: each is checked against what was meant and against
// the file's size.

#include "platform/ReadableSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace markerexport {

// One real double matrix of a MAT 5 file.
struct MatMatrixMeant {
    std::string name;
    size_t rows = 0;
    size_t columns = 0;
};
// The values of matrix k, column by column (rows * columns of them).
using MatValues = std::function<std::vector<double>(size_t k)>;

// True when file is a little-endian MAT 5 file that holds exactly the matrices meant, in order,
// each of class double, real, with its name, dimensions and every value, and nothing after them.
[[nodiscard]] bool MatFileHolds(ReadableSource& file, const std::vector<MatMatrixMeant>& meant,
                                const MatValues& values);

// One cell of a worksheet row: a text or a number.
struct SheetCell {
    bool isText = false;
    std::string text;
    double number = 0;
};
// The cells of row r (from 0), from column A on.
using SheetRow = std::function<void(size_t r, std::vector<SheetCell>& cells)>;

// True when file is a whole .xlsx package (every member inflates to its recorded size and
// checksum) whose first worksheet holds exactly rowCount rows with the cells meant, and no other
// cell. Numbers count as equal when they are the nearest the sheet's 16 significant digits give.
// Each member is inflated a block at a time and the sheet's rows are compared as they come, so
// memory stays bounded whatever the row count (the shared strings, one per distinct text, are
// kept).
[[nodiscard]] bool XlsxFileHolds(ReadableSource& file, size_t rowCount, const SheetRow& row);

// True when file is a whole zip file one of whose members records exactly size bytes unpacked.
[[nodiscard]] bool XlsxHasMemberOfSize(ReadableSource& file, uint64_t size);

// Bytes [begin, end) of a file.
struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};
// Hands the text meant, piece by piece, to take; a false from take asks for no more.
using TextPieces = std::function<void(const std::function<bool(std::string_view)>& take)>;

// True when the ranges of file, read in order, hold exactly the text meant: what an appending
// export wrote at the offsets it wrote to, whatever another writer added around them. Read a
// block at a time.
[[nodiscard]] bool RangesHold(ReadableSource& file, const std::vector<ByteRange>& ranges,
                              const TextPieces& meant);

}  // namespace markerexport
