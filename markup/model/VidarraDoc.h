#pragma once
// The markup document: channels, markers, file information, frame times, selection,
// loop interval, undo store and loaders. Free of widgets: it reaches the main frame
// through IMarkupFrame, dialogs through IDocumentServices and the user through the
// message sink.

#include "markup/model/Channel.h"
#include "markup/model/DataLoader.h"
#include "markup/model/Marker.h"
#include "markup/model/ProjectLifecycle.h"
#include "markup/model/UndoStore.h"
#include "video/AviReader.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One continuous variable read whole for the exports.
struct AnalogVariable {
    int32_t filled = 0;
    std::string name;
    std::vector<int64_t> fragmentStarts;
    std::vector<int32_t> fragmentFirstSamples;
    double samplingRate = 1000.0;
    double scaleToMillivolts = 1.0;
    std::vector<int16_t> samples;
};

// Neural data file kinds.
enum DataKind : int32_t { DK_NONE = 0, DK_ZQX = 1, DK_NEX = 2, DK_DVT = 3 };

using LoaderFactory = std::function<std::unique_ptr<CDataLoader>(CVidarraDoc*)>;
// Each concrete loader registers its factory for its kind once at start-up.
void RegisterLoaderFactory(int kind, LoaderFactory factory);

// A random colour of three 15-bit random draws; the generator can be seeded for tests.
platform::COLORREF RandomColor();
void SeedRandomColor(uint32_t seed);

const char* GetElectrodeTypeName(int type);

// Choices of the occurrence tool dialogs (OccurrenceDialogs.h).
struct ShiftChoice;
struct SnapToChoice;
struct InterpMissingChoice;
struct IntervalOpsChoice;

class CLoaderVKJ;

// Modification time of a file in seconds since 1970; when it cannot be read, the local time
// 1970-01-01 01:01:01 that file information shows for a missing file.
int64_t FileTimeOrDefault(const std::string& path);

class CVidarraDoc {
public:
    static constexpr int MaxChannels = 1024;
    static constexpr int MaxAnalogVariables = 214;
    static constexpr int UnitSlots = 27;
    // Event ids with a fixed meaning.
    static constexpr int FrameEventId = 244;
    static constexpr int StrobedEventId = 257;

    CVidarraDoc();
    ~CVidarraDoc();
    CVidarraDoc(const CVidarraDoc&) = delete;
    CVidarraDoc& operator=(const CVidarraDoc&) = delete;

    // Path of the project file (empty until saved or opened).
    const std::string& GetPathName() const { return m_pathName; }
    void SetPathName(const std::string& path) { m_pathName = path; }

    // Time.
    double TicksToSeconds(int64_t t) const;
    int64_t SecondsToTicks(double x) const;
    double GetLoopStart() const;
    double GetLoopEnd() const;
    void SetLoopInterval(double start, double end);
    void SetLoopMarker(int i);
    int GetLoopMarker() const { return m_loopMarker; }
    int64_t GetDataEnd() const { return m_dataEnd; }
    void SetDataEnd(int64_t t) { m_dataEnd = t; }

    // Video frames, always read from the Frame marker itself.
    int GetFrameCount() const;
    int64_t GetFrameTime(int i) const;
    int FindFrameAtTicks(int64_t t);
    int FindFrameAtTime(double seconds);
    void BindFrameTimes(CMarker* frameMarker);
    int FindOccurrenceAtFrame(CMarker* marker, int i);
    int FindOccurrenceAtOrBefore(const CMarker* marker, int64_t t) const;

    // Channels.
    CChannel* GetChannel(int i);
    CChannel* GetChannelSlot(int i);  // any of the 1024 records, for the loaders
    int GetChannelCount() const { return m_channelsInUse; }
    void SetChannelCount(int n);
    void SelectChannel(int i);
    int GetSelectedChannel() const { return m_selectedChannel; }
    void CountChannelKinds();
    int GetTotalWaveformCount() const;
    int GetSortedUnitCount() const;
    int GetChannelsWithUnitsCount() const;
    void MarkAllWaveformsValid();
    int32_t& UnitCount(int channelNumber, int unit);  // channel number 0..1024, unit 0..26
    void ClearUnitCounts();  // every channel's, in one go

    // Markers and selection.
    int GetMarkerCount() const { return static_cast<int>(m_markers.size()); }
    CMarker* GetMarker(int i) const;
    CMarker* GetSelectedMarker() const { return GetMarker(m_selectedMarker); }
    CMarker* GetFindMarker() const { return GetMarker(m_findMarker); }
    int GetSelectedMarkerIndex() const { return m_selectedMarker; }
    int GetFindMarkerIndex() const { return m_findMarker; }
    int GetSelectedOccurrence() const { return m_selectedOccurrence; }
    bool GetFindFollowsSelection() const { return m_findFollowsSelection; }
    void SelectMarker(int i);
    void SelectOccurrence(int i);
    void SelectOccurrenceAtCurrentTime();
    void SetFindMarker(int i);
    void SetFindFollowsSelection(bool on);
    void CountIntervalMarkers();
    int GetIntervalMarkerCount() const { return m_intervalMarkerCount; }

    // Marker lookups and uniqueness.
    int GetMarkerIndex(const CMarker* marker) const;
    CMarker* FindMarkerByName(const std::string& name) const;
    CMarker* FindMarkerByKey(int key) const;
    CMarker* FindMarkerByEventId(int id) const;
    CMarker* FindMarkerByEndEventId(int id) const;
    CMarker* FindFrameMarker() const;
    bool IsEventIdInUse(int id) const;
    int NextFreeEventId() const;
    int NextFreeKey();
    std::string MakeUniqueMarkerName(const std::string& name) const;
    void MakeUniqueCopyName(CMarker* marker) const;

    // Changes of the marker list. AddMarker takes ownership.
    CMarker* AddMarker(std::unique_ptr<CMarker> marker);
    CMarker* InsertMarkerAt(int index, std::unique_ptr<CMarker> marker);
    void DeleteMarker(CMarker* marker, bool recordUndo);
    void DeleteAllMarkers();
    CMarker* CopyMarker(CMarker* marker);
    bool EditMarker(CMarker* marker, bool recordUndo, bool option);
    CMarker* NewMarkerByDialog();
    CMarker* GenerateMarker(int type, const std::string& name);
    void AssignKeysAndColors();
    // Appends a marker made by a loader, without undo or hint.
    CMarker* AppendMarker(std::unique_ptr<CMarker> marker);

    // Commands.
    void OnEditSelectedMarker();
    void OnDeleteSelectedMarker();
    void OnCopySelectedMarker();
    void OnLevelsEditor();
    void OnZonesEditor();
    bool CanUndo() const { return m_undo.CanUndo(); }
    std::string GetUndoMenuText() const;
    void Undo();

    // Bookkeeping.
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool on) { m_modified = on; }
    void SaveUndoStep(int kind, CMarker* marker);
    void SaveUndoStepAddedMarkers(const std::vector<CMarker*>& markers);
    const std::string& GetComment() const { return m_comment; }
    void SetComment(const std::string& text) { m_comment = text; }
    void ClearUndo() { m_undo.Clear(); }
    CUndoStore& GetUndoStore() { return m_undo; }
    void ClearAnalogVariables();
    AnalogVariable& GetAnalogVariable(int i) { return m_analog[static_cast<size_t>(i)]; }

    // Pending occurrence entry (kept here so a deleted marker is never used again).
    CMarker* GetPendingMarker() const { return m_pendingMarker; }
    void SetPendingOccurrence(CMarker* marker, int64_t time, int index, bool resume);
    void ClearPendingOccurrence();
    int64_t GetPendingTime() const { return m_pendingTime; }
    int GetPendingIndex() const { return m_pendingIndex; }
    bool GetPendingResume() const { return m_pendingResume; }

    // Occurrence entry and navigation (OccurrenceEntry.cpp).
    int FindIntervalAt(const CMarker* marker, int64_t t) const;
    void FindNextOccurrence(CMarker* marker, bool backward);
    void HandleMarkerInput(int mode, CMarker* marker, int64_t t);
    void InsertOccurrenceAt(CMarker* marker, int64_t t);
    bool HandleKey(int key);
    void SetPendingIntervalEnd(int64_t t);
    void CompletePendingScalar(int16_t value);
    void CompletePendingCoordinates(int16_t x, int16_t y);
    void CancelPendingOccurrence();
    void AddScalarOccurrence(CMarker* marker, int64_t t, int16_t value);
    void AddCoordinatesOccurrence(CMarker* marker, int64_t t, int16_t x, int16_t y);
    void AddOccurrenceByDialog(CMarker* marker);
    void EditOccurrenceByDialog(CMarker* marker, int i);
    void DeleteOccurrence(CMarker* marker, int i);
    void DeleteAllOccurrences(CMarker* marker);

    // Occurrence operations and the Tools commands (OccurrenceOps.cpp).
    void CreateFrameMarkerFromVideo();
    bool CreateCoordinateMarkersFromStrobes(bool fake);
    void ShiftMarkerTimes(CMarker* marker, double seconds);
    void ShiftOccurrences(CMarker* marker, double seconds);
    int64_t SnapTime(const CMarker* target, int64_t t, int mode) const;
    // recordUndo false: for a marker that is not in the document yet (nothing to undo).
    int SnapOccurrences(CMarker* marker, const CMarker* target, int mode, bool endsIndependently,
                        bool recordUndo = true);
    void OnShiftOccurrences();
    void OnSnapToOccurrences();
    void OnInterpolateMissing();
    void OnIntervalOperations();
    bool ApplyShift(const ShiftChoice& choice);
    bool ApplySnapTo(const SnapToChoice& choice);
    bool ApplyInterpolateMissing(const InterpMissingChoice& choice);
    bool ApplyIntervalOperation(const IntervalOpsChoice& choice);

    // Loaders.
    [[nodiscard]] static DataKind GetDataKindFromPath(const std::string& path);
    std::unique_ptr<CDataLoader> CreateLoader(const std::string& path);
    CDataLoader* GetDataLoader() const { return m_dataLoader.get(); }
    void SetDataLoader(std::unique_ptr<CDataLoader> loader) { m_dataLoader = std::move(loader); }

    // Project lifecycle: open, new, save, close, import (ProjectLifecycle.cpp).
    [[nodiscard]] bool OnOpenDocument(const std::string& path);
    bool OnNewDocument();
    [[nodiscard]] bool LoadDataFiles(bool newProject, bool loadData);
    [[nodiscard]] bool LoadNeuralData(const std::string& path, bool loadEvents, bool loadData);
    [[nodiscard]] bool OpenVideo(const std::string& path, bool scanFrameTimes);
    void OnDataLoaded();
    void CloseData();
    // Takes the project apart and tells the panes and the application, before the document
    // is destroyed (the destructor does it when nobody did).
    void Close();
    // askOverwrite false: the caller asked about replacing an existing file already.
    [[nodiscard]] bool OnSaveDocument(const std::string& path, bool askOverwrite = true);
    [[nodiscard]] bool DoSave(const std::string& path, bool askOverwrite = true);
    void OnFileSave();
    void OnSaveAsProposed();
    void OnFileSaveAs();
    bool SaveModified();
    std::string MakeUniqueFileName(const std::string& extension = "") const;
    void OnImportMarkers();
    CLoaderVKJ* GetProjectLoader();

    // File information.
    int64_t GetNeuralFileTime(bool& fromFile) const;
    int64_t GetVideoFileTime() const { return m_videoFileTime; }
    int64_t GetNeuralFileSize() const;

    // Files.
    std::string m_neuralPath;
    std::string m_videoPath;
    int32_t m_dataKind = DK_NONE;
    bool m_videoTimestamps = false;
    int32_t m_loadedChannelCount = 0;
    AviFileInfo m_videoInfo;
    // The cut video the user was last told about: the new-project road loads it twice.
    std::string m_videoCutTold;
    std::vector<double> m_scannedFrameTimes;
    int32_t m_headerDate[6] = {-1, -1, -1, -1, -1, -1};  // year, month, day, hour, minute, second
    int64_t m_neuralFileTime = 0;
    int64_t m_videoFileTime = 0;

    // File header values.
    double m_timestampFrequency = 40000.0;
    double m_microsecondsPerTick = 25.0;
    double m_microsecondsPerSample = 25.0;
    double m_adFrequency = 40000.0;
    std::string m_formatVersion;
    double m_analogHalfRange = 2048.0;
    int32_t m_electrodeType = 1;
    int32_t m_peakVoltage = 5000;
    int32_t m_adResolution = 12;
    std::string m_fileHeaderComment;  // the neural data file's own comment (File Info pane, NEX export)

    int32_t m_spikeChannels = 0;
    int32_t m_continuousChannels = -1;
    std::array<int32_t, MaxChannels> m_waveformTotals {};

    // Backup remembered by the project save.
    std::string m_rememberedBackup;
    // The project file as this document last read or wrote it.
    ProjectFileStamp m_projectFileStamp;
    bool m_closed = false;
    // The project file's loader, kept for the document's life (ProjectLifecycle.cpp).
    std::unique_ptr<CDataLoader> m_projectLoader;

private:
    std::string m_pathName;
    std::string m_comment;
    bool m_modified = false;

    std::unique_ptr<CChannel[]> m_channels;
    int32_t m_channelsInUse = 0;
    int32_t m_selectedChannel = -1;
    std::vector<int32_t> m_unitCounts;  // (MaxChannels + 1) x UnitSlots
    int64_t m_dataEnd = 1;
    std::vector<AnalogVariable> m_analog;

    std::vector<std::unique_ptr<CMarker>> m_markers;
    int32_t m_selectedMarker = -1;
    int32_t m_findMarker = -1;
    bool m_findFollowsSelection = true;
    int32_t m_selectedOccurrence = -1;
    int32_t m_intervalMarkerCount = 0;
    double m_loopStart = -1.0;
    double m_loopEnd = -1.0;
    int32_t m_loopMarker = -1;
    int32_t m_nextKeyCounter = 0;

    CMarker* m_pendingMarker = nullptr;
    int64_t m_pendingTime = -1;
    int32_t m_pendingIndex = -1;
    bool m_pendingResume = false;

    CUndoStore m_undo;
    std::unique_ptr<CDataLoader> m_dataLoader;
    int32_t m_frameSearchHint = -1;
};
