#pragma once
// What the document asks of dialogs and of operations that live in other parts of the
// program (marker dialog, generation dialogs, levels and zones editors, generators).
// The program installs the real ones; without them every dialog answers "cancelled".

#include "platform/ColorRef.h"

#include <optional>
#include <string>

class CVidarraDoc;
class CMarker;

// The fields the marker dialog hands back.
struct MarkerDlgData {
    std::string name;
    std::string comment;
    int typeChoice = 0;  // 0..6, the MarkerType minus one
    int startEventId = -1;
    int endEventId = -1;
    int key = 0;  // Windows virtual-key number
    platform::COLORREF color = 255;
    bool show = true;
    bool generateOccurrences = false;  // new marker: generate its occurrences
    bool zoneOption = false;  // run the zones editor on a Zone Interval marker first
};

class IDocumentServices {
public:
    virtual ~IDocumentServices() = default;

    // Generate: the occurrence generation dialogs behind a new marker's "Generate Occurrences...".
    enum Dialog : int { Marker, Levels, Zones, Generate };
    // The dialogs this provider really shows: a command whose dialog is not offered stays
    // disabled rather than doing nothing.
    virtual bool Offers(Dialog /*dialog*/) const { return false; }

    // The marker dialog on marker, or for a new marker when it is null; nothing = cancelled.
    virtual std::optional<MarkerDlgData> MarkerDialog(CVidarraDoc& /*doc*/, CMarker* /*marker*/,
                                                      bool /*option*/)
    {
        return std::nullopt;
    }
    // The zones editor run for one Zone Interval marker from the marker dialog.
    virtual void ZoneEditorForMarker(CVidarraDoc& /*doc*/, CMarker& /*marker*/) { }
    // The Levels Editor and Zones Editor dialogs (modal).
    virtual void LevelEditor(CVidarraDoc& /*doc*/) { }
    virtual void ZonesEditor(CVidarraDoc& /*doc*/) { }
    // Occurrence generation dialogs; false when cancelled.
    virtual bool GenerateMarkerOccurrences(CVidarraDoc& /*doc*/, CMarker& /*marker*/) { return false; }
    virtual bool GenerateIntervalOccurrences(CVidarraDoc& /*doc*/, CMarker& /*marker*/) { return false; }
    // Creates the position markers from the strobed words (fake: a random walk) and adds
    // them to the document; false when filling failed and nothing was added. By default
    // the document's own decoder does it.
    virtual bool CreateCoordinateMarkersFromStrobes(CVidarraDoc& doc, bool fake);
};

// Not owned; null restores the default (everything cancelled).
void SetDocumentServices(IDocumentServices* services);
IDocumentServices& DocumentServices();
