#pragma once
// What the marker occurrences grid shows in each cell, without widgets: the columns a marker
// type needs, the cell and row-header texts and the value formats of Scalar values.

#include <cstdint>
#include <string>

class CMarker;
class CVidarraDoc;

// How Scalar values are shown. The tracking-word form splits a value into the fields of a
// tracking word: bit 15, bit 14, bits 10..13, bits 0..9.
enum ScalarValueFormat : int { VF_DECIMAL = 0, VF_HEX = 1, VF_TRACKING_WORD = 2 };

// Rows shown while no marker is displayed, with the prompt down the first column.
inline constexpr int kNoMarkerRows = 32;

std::string FormatScalarValue(int16_t v, int format);

// Data columns (1..3) for a marker type; 1 without a marker.
int OccurrenceColumnCount(const CMarker* marker);
// Header and width in pixels of data column col (1-based).
std::string OccurrenceColumnHeader(const CMarker* marker, int col);
int OccurrenceColumnWidth(const CMarker* marker, int col, int format);
// The widest text column col can hold for the marker: its earliest and latest times, or the
// widest value of the format; a column at least this wide cuts no cell off.
std::string OccurrenceWidestText(const CVidarraDoc& doc, const CMarker* marker, int col, int format);
// Text of data cell (row, col), both 1-based; "" beyond the marker's occurrences (the grid
// may lag behind a change).
std::string OccurrenceCellText(const CVidarraDoc& doc, const CMarker* marker, int row, int col, int format);
// "%d" of the row, ">%d" when it is the selected occurrence's row.
std::string OccurrenceRowHeader(int row, bool selected);
// Width of the row-header column for a number of rows.
int OccurrenceRowHeaderWidth(int rows);
// "'name' Marker Occurrences", or "Marker Occurrences" without a marker.
std::string OccurrencePaneTitle(const CMarker* marker);
