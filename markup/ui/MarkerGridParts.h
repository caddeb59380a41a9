#pragma once
// What the marker grids of the Markers pane and of the zones and levels editors share: the
// row header mark, the colour cell and its chooser, the delete question, and how the two
// editors list the markers they work with and define a new interval marker.

#include "markup/model/Marker.h"

#include <QString>

#include <memory>
#include <vector>

class CVidarraDoc;
class QComboBox;
class QTableWidgetItem;

// "n", or ">>n" on the selected row.
QString EditorRowHeader(int row, bool selected);

// A colour cell: it keeps its colour when the row is highlighted.
QTableWidgetItem* MarkerColorItem(COLORREF color);

// The colour chooser for the marker; a chosen colour is stored as one undo step. False when
// the user cancels.
bool ChooseMarkerColor(CVidarraDoc& doc, CMarker& marker);

// "Delete this Marker?"; true on Yes.
bool ConfirmMarkerDelete();

// The markers an editor works with: those of sourceType go into the list, the document's
// selected one (else the last) current; those of intervalType are collected, the selected one
// (else the first) chosen.
struct EditorMarkers {
    CMarker* source = nullptr;
    std::vector<CMarker*> intervals;
    CMarker* selected = nullptr;
};
EditorMarkers ListEditorMarkers(CVidarraDoc* doc, int sourceType, int intervalType, QComboBox* list);

// Defines a new interval marker through the marker dialog in its define mode (free event ids
// and key, shown) and adds it to the document; null when the user cancels.
CMarker* AddMarkerByDialog(CVidarraDoc& doc, std::unique_ptr<CMarker> marker);
