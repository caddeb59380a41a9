#pragma once
// The dialogs of the File menu's exports, as a seam: the program installs the real dialogs,
// tests script the answers. Without them every dialog answers "cancelled".

#include <cstdint>
#include <optional>
#include <string>

class CVidarraDoc;
class CMarker;

// What the NEX export dialog hands back.
struct NexExportChoice {
    std::string path;
    bool continuous = true;  // "Continuous data channels"
    bool unsorted = true;  // "Unsorted spike timestamps": units from 0 instead of 1
    bool frameMarkers = true;  // "Frame Markers"
};

// What the ZQX export dialog hands back; it has already written the grid's export flags and
// event ids into the markers.
struct ZqxExportChoice {
    std::string path;
    bool exportInvalidated = false;
    int strobedMode = 0;  // 0 passthrough, 1 scalar marker, 2 coordinate markers
    CMarker* scalar = nullptr;
    CMarker* led1 = nullptr;
    CMarker* led2 = nullptr;
    CMarker* led3 = nullptr;
    CMarker* centroid = nullptr;
    CMarker* motion = nullptr;
};

class IExportDialogs {
public:
    virtual ~IExportDialogs() = default;

    enum Dialog : int { NexExport, ZqxExport, MarkerExport };
    // The dialogs this provider really shows: a command whose dialog is not offered stays
    // disabled rather than doing nothing.
    virtual bool Offers(Dialog /*dialog*/) const { return false; }
    // "Export To .NEX" with the proposed path; nothing = cancelled.
    virtual std::optional<NexExportChoice> ExportToNexDialog(CVidarraDoc& /*doc*/,
                                                             const std::string& /*path*/)
    {
        return std::nullopt;
    }
    // The 31-bit timestamp limit with the factor the timestamps are divided by; true = OK.
    virtual bool NexTimestampLimitDialog(uint32_t /*factor*/) { return false; }
    // "Export To .ZQX"; nothing = cancelled.
    virtual std::optional<ZqxExportChoice> ExportToZqxDialog(CVidarraDoc& /*doc*/) { return std::nullopt; }
    // "Export Marker Data", which does the whole export itself.
    virtual void ExportMarkersDialog(CVidarraDoc& /*doc*/) { }
};

// Not owned; null restores the default (everything cancelled).
void SetExportDialogs(IExportDialogs* dialogs);
IExportDialogs& ExportDialogs();
