#pragma once
// Stand-in for the outside tracking-and-recording filter ("411 to RGB Filter"): it tracks the
// animal in every camera frame, draws the cross-hair and track into the shown frame, stamps
// frames from the clock and records them into an .AVI and a .DVT file, and reports to the
// program by posted messages only.
//
// It has no threads of its own: the capture graph's source thread calls ProcessFrame for every
// camera frame, tests call it directly. Every operation takes the filter's one recursive lock,
// so single calls are safe from any thread, and Lock/Unlock (or FilterLock) make the program's
// multi-call changes atomic to ProcessFrame.
//
// Hooks for tests and the simulation (SetClockPresent, SetRemoteRecordLine, SetFreeDiskBytes,
// DelayFrames, DropFrames, SetFat32, SetDateSource) stand for what the real filter sees on its
// hardware lines.
#include "platform/tracker/TakeFiles.h"
#include "platform/tracker/TrackerTypes.h"

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Name of the filter in the capture graph.
inline constexpr const char* kTrackerFilterName = "411 to RGB Filter";

// Characters the file-name prefix may hold (at most 3 of them).
bool IsValidFileNamePrefix(const std::string& prefix);

// Zone shapes as the filter numbers them.
enum ZoneShapeId : int { ZONE_CIRCLE = 0, ZONE_ELLIPSE = 1, ZONE_RECTANGLE = 2, ZONE_FREEHAND = 3 };

class TrackerFilter {
public:
    TrackerFilter();
    ~TrackerFilter();
    TrackerFilter(const TrackerFilter&) = delete;
    TrackerFilter& operator=(const TrackerFilter&) = delete;

    // --- Life ---
    void Initialize();
    // Closes open files; nothing is posted afterwards.
    void Shutdown();
    void SetNotifyWindow(ITrackerNotifySink* sink);
    void SetNotifyWindow2(ITrackerNotifySink* sink);
    void StartProcessing();
    bool IsProcessing();
    std::optional<FrameFormat> GetFrameFormat();
    // The camera's format as the graph connects it, so the format is known before the first
    // frame (a frame of another size replaces it).
    void SetInputFormat(FrameFormat format);
    // One camera frame: tracks, draws into the frame and records.
    void ProcessFrame(RgbFrame& frame, int64_t cameraMs);

    // --- Lock ---
    void Lock()
    {
        m_mutex.lock();
        ++m_programLocks;
    }
    void Unlock()
    {
        --m_programLocks;
        m_mutex.unlock();
    }

    // --- Recording ---
    bool IsArmed();
    bool IsRecording();
    bool IsPaused();
    bool CanRecord();
    bool HasDiskSpace();
    void SetArmed(bool armed);
    void ClearArmed(int value = 0);
    void BeginArmedWait();
    void CancelArm();
    void StartRecording();
    int GetStartResult();
    void ConfirmStart();
    void StopRecording();
    // How the last take ended: DVR_EVENT_STOPPED, or DVR_EVENT_FOLDER_LOST when its files were
    // found gone from their names at the stop (the lost folder is reported, not a plain stop).
    int GetStopResult();
    void PauseRecording();
    void ResumeRecording();
    void MarkRecordingStart();
    bool GetRemoteRecordLine();
    bool GetRemotePauseLine();
    void SetEquipmentMode(int mode);
    int GetEquipmentMode();

    // --- Names ---
    void SetRecordingFolder(const std::string& folder);
    std::string GetRecordingFolder();
    int GetRecordingFolderLength();
    std::string GetCurrentAviPath();
    std::string GetCurrentDvtPath();
    std::string GetCurrentAviTitle();
    std::string GetCurrentDvtTitle();
    int GetFileNumber();
    void SetFileNumber(int n);
    int GetCurrentFileNumber();
    void SetCurrentFileNumber(int n);
    std::string GetFileNamePrefix();
    void SetFileNamePrefix(const std::string& prefix);
    void SetFileNameSuffix(const std::string& suffix);
    int GetDatePrefixFormat();
    void SetDatePrefixFormat(int format);
    // The stem the next local start would take: prefix + date part + "%03d"; "" when none is free.
    // On a new day a dated name starts again from 001, as the start will.
    std::string PredictNextFileStem(int from);

    // --- Outputs and statistics ---
    bool GetOutputAvi();
    void SetOutputAvi(bool on);
    bool GetOutputDvt();
    void SetOutputDvt(bool on);
    bool IsAviActive();
    bool IsDvtActive();
    int GetRecordingRate();
    void SetRecordingRate(int rate);
    int GetImageQuality();
    void SetImageQuality(int quality);
    int64_t GetRecordedBytes();
    int64_t GetFreeDiskBytes();
    double GetRecordedSeconds();
    double GetRemainingSeconds();
    double GetActualFps();
    int GetDelayedFrames();
    int GetDroppedFrames();
    // Frames in the take's video file, also after it was closed at the disk reserve.
    int GetAviFrameCount();
    // Free space a take needs on the recording drive to start and to go on writing video.
    int64_t GetDiskReserve();
    // The write that ended the last take's writing, with its file and reason; empty when none.
    TakeFiles::WriteFailure GetWriteFailure();

    // --- Overlays ---
    bool GetTimeCodeVisible();
    void SetTimeCodeVisible(bool on);
    int GetTimeCodeLocation();
    void SetTimeCodeLocation(int v);
    int GetTimeCodeFormat();
    void SetTimeCodeFormat(int v);
    Rgb GetTimeCodeColor();
    void SetTimeCodeColor(Rgb c);
    bool GetFileNameVisible();
    void SetFileNameVisible(bool on);
    int GetFileNameLocation();
    void SetFileNameLocation(int v);
    Rgb GetFileNameColor();
    void SetFileNameColor(Rgb c);
    void ApplyOverlaySettings();

    // --- Contour ---
    int GetObjectBgrType();
    void SetObjectBgrType(int v);
    int GetBodyThreshold();
    void SetBodyThreshold(int v);
    int GetDetailFilter();
    void SetDetailFilter(int v);
    int GetCloseContourLevel();
    void SetCloseContourLevel(int v);
    int GetBodyMinArea();
    void SetBodyMinArea(int v);
    bool GetMotionMeasure();
    void SetMotionMeasure(bool on);
    bool GetUseBackground();
    void SetUseBackground(bool on);

    // --- LEDs and markers (index 0..2) ---
    bool GetUseAutoColorsLed();
    void SetUseAutoColorsLed(bool on);
    bool GetUseAutoColorsMarkers();
    void SetUseAutoColorsMarkers(bool on);
    int GetTotalLeds();
    void SetTotalLeds(int n);
    bool GetUseDetailFilterLed();
    void SetUseDetailFilterLed(bool on);
    bool GetUseDetailFilterMarkers();
    void SetUseDetailFilterMarkers(bool on);
    int GetLedMinArea();
    void SetLedMinArea(int v);
    int GetMarkersMinArea();
    void SetMarkersMinArea(int v);
    Rgb GetLedColor(int i);
    void SetLedColor(int i, Rgb c);
    Rgb GetMarkerColor(int i);
    void SetMarkerColor(int i, Rgb c);
    Rgb GetAutoLedColor(int i);
    Rgb GetAutoMarkerColor(int i);
    Rgb GetLedAutoColor(int i) { return GetAutoLedColor(i); }
    Rgb GetMarkerAutoColor(int i) { return GetAutoMarkerColor(i); }
    int GetLedThreshold();
    void SetLedThreshold(int v);
    int GetMarkerThreshold(int i);
    void SetMarkerThreshold(int i, int v);
    bool GetLedActive(int i);
    void SetLedActive(int i, bool on);
    bool GetLedEnabled(int i);
    void SetLedEnabled(int i, bool on);
    bool GetMarkerActive(int i);
    void SetMarkerActive(int i, bool on);
    void ApplyLedColors();
    void ApplyMarkerColor(int i);

    // --- Visualisation ---
    bool GetShowTrackWnd();
    void SetShowTrackWnd(bool on);
    bool GetShowAllContours();
    void SetShowAllContours(bool on);
    bool GetShowTrack();
    void SetShowTrack(bool on);
    bool GetShowWholeTrack();
    void SetShowWholeTrack(bool on);
    int GetTrackLength();
    void SetTrackLength(int n);
    int GetTrackPoints();
    void SetTrackPoints(int n);
    bool GetShowContour();
    void SetShowContour(bool on);
    bool GetFillContour();
    void SetFillContour(bool on);
    bool GetShowCentreOfGravity();
    void SetShowCentreOfGravity(bool on);
    int GetCrossHairSize();
    void SetCrossHairSize(int v);
    Rgb GetTrackWndColor();
    void SetTrackWndColor(Rgb c);
    Rgb GetAllContColor();
    void SetAllContColor(Rgb c);
    Rgba GetTrackColorRGBA();
    void SetTrackColorRGBA(Rgba c);
    Rgba GetContourColorRGBA();
    void SetContourColorRGBA(Rgba c);
    Rgba GetFillColorRGBA();
    void SetFillColorRGBA(Rgba c);
    Rgb GetCentreOfGravityColor();
    void SetCentreOfGravityColor(Rgb c);
    // The RGB forms keep the alpha; the alpha forms keep the colour (0 transparent, 255 opaque).
    Rgb GetTrackColor();
    void SetTrackColor(Rgb c);
    int GetTrackAlpha();
    void SetTrackAlpha(int a);
    Rgb GetContourColor();
    void SetContourColor(Rgb c);
    int GetContourAlpha();
    void SetContourAlpha(int a);
    Rgb GetFillColor();
    void SetFillColor(Rgb c);
    int GetFillAlpha();
    void SetFillAlpha(int a);
    int GetAllContAlpha();
    void SetAllContAlpha(int a);

    void SetImageDefaults();
    void SetContourDefaults();
    void SetLedDefaults();
    void SetMarkerDefaults();
    void SetVisualizationDefaults();

    // --- Tracking ---
    int GetTrackerMode();
    void SetTrackerMode(int mode);
    void InitContourTracker();
    void InitLedTracker();
    void InitColorTracker();
    void ResetTracking();
    void ResetTrackHistory();
    void ResetZoneStatistics();
    void ClearTrajectory1();
    void ClearTrajectory2();
    void ClearTrajectory3();
    // Position of tracked object i (0..2) in frame pixels from the last frame; false when lost.
    bool GetTrackedPosition(int i, double& x, double& y);

    // --- Background and picking ---
    bool IsBackgroundValid();
    void SetBackgroundValid(bool valid);
    void CaptureBackground();
    // "ZBG1", width and height (uint32 LE), then BGR bytes; false when it cannot be written.
    bool SaveBackground(const std::string& path);
    // False on a missing or damaged file or a size other than the frame's.
    bool LoadBackground(const std::string& path);
    int GetBackgroundDataSize();
    int GetBackgroundImageWidth();
    int GetBackgroundImageHeight();
    // 24-bit BGR rows, bottom-up, each padded to 4 bytes; empty without a background.
    std::vector<uint8_t> CopyBackgroundImage();
    void SetColorPickMode(bool on);
    bool GetColorPickMode();
    void SetPickerPosition(int x, int y);
    Rgb GetPixelColor(int row, int col);

    // --- Arena and zones (frame pixels; numbered in creation order) ---
    void CreateArena();
    void DeleteArena();
    int GetZoneCount();
    // The new zone's index. Sizes are half sizes; the attribute says how the zone joins the
    // arena (0 difference, 1 intersection, 2 xor, 3 union).
    int AddCircleZone(double x, double y, double halfWidth, double halfHeight, double angle, int attribute);
    int AddRectangleZone(double x, double y, double halfWidth, double halfHeight, double angle,
                         int attribute);
    int AddEllipseZone(double x, double y, double halfWidth, double halfHeight, double angle, int attribute);
    // A polygon without points; AddZonePoint enters them.
    int AddFreehandZone(double angle, int attribute);
    void AddZonePoint(int z, double x, double y);
    void SetZonePoint(int z, int p, double x, double y);
    // Drops the last point (the rubber-band one), then closes.
    void FinishPolygon(int z);
    void ClosePolygon(int z);
    // Puts point p at (x, y).
    void MoveZonePoint(int z, int p, int x, int y);
    // (x, y) is the new centre; a polygon's points move with it.
    void MoveZone(int z, double x, double y);
    // New centre and half sizes; a polygon's points are stretched from its old box into the new.
    void ResizeCircleZone(int z, double cx, double cy, double halfWidth, double halfHeight);
    void ResizeEllipseZone(int z, double cx, double cy, double halfWidth, double halfHeight);
    void ResizeRectangleZone(int z, double cx, double cy, double halfWidth, double halfHeight);
    void ResizeFreehandZone(int z, double cx, double cy, double halfWidth, double halfHeight);
    // The zone's geometry is final: a polygon's box is taken again from its points.
    void UpdateZone(int z);
    void ZonesChanged();
    void DeleteZone(int z);
    int GetZoneShape(int z);
    // How a zone combines into the arena (0 difference, 1 intersection, 2 xor, 3 union); zones
    // start as 3, the attribute of every zone drawn in the view.
    int GetZoneAttribute(int z);
    void SetZoneAttribute(int z, int attribute);
    std::array<double, 2> GetZonePosition(int z);
    double GetZoneAngle(int z);
    std::array<double, 2> GetCircleSize(int z);
    std::array<double, 2> GetEllipseSize(int z);
    std::array<double, 2> GetRectangleSize(int z);
    // A zone has one polygon (number 0); any other number has no points.
    int GetPolygonPointCount(int z, int polygon = 0);
    // Point `point` of the polygon as x, y.
    std::array<double, 2> GetPolygonPoint(int z, int polygon, int point);
    bool IsPolygonClosed(int z);

    // --- Hooks ---
    void SetClockPresent(bool present);
    bool IsClockPresent();
    void SetRemoteRecordLine(bool high);
    void SetRemotePauseLine(bool high);
    void SetFreeDiskBytes(int64_t bytes);
    void SetDiskReserve(int64_t bytes);
    void DelayFrames(int n);
    void DropFrames(int n);
    void SetFat32(bool fat32);
    void SetFat32Limit(int64_t bytes);
    // The tracked area counts as too large (recording disabled) while set.
    void SetAreaTooLarge(bool tooLarge);
    using DateSource = std::function<LocalDate()>;
    void SetDateSource(DateSource source);
    // While on, the name of every setter and action the program calls is noted, followed by
    // " locked" when the caller held the lock (Lock or FilterLock) around it.
    void RecordCalls(bool on);
    std::vector<std::string> TakeRecordedCalls();

    static constexpr int64_t kDefaultReserve = TakeFiles::kDefaultReserve;
    static constexpr int64_t kDefaultFat32Limit = TakeFiles::kDefaultFat32Limit;
    static constexpr int64_t kClockLossMs = 2000;

private:
    struct Zone {
        int shape = ZONE_CIRCLE;
        int attribute = 3;
        double cx = 0, cy = 0, hw = 0, hh = 0, angle = 0;
        std::vector<std::array<double, 2>> points;
        bool closed = false;
        bool Contains(double x, double y) const;
    };
    struct Settings;
    struct Tracked {
        bool found = false;
        double x = 0, y = 0;
    };

    void Post(int message, intptr_t wParam);
    // Called with m_mutex held.
    void Note(const char* name);
    void ClearTrack();
    Zone* ZoneAt(int z);
    int AddShapedZone(int shape, double x, double y, double halfWidth, double halfHeight, double angle,
                      int attribute);
    void ResizeZone(int z, double cx, double cy, double halfWidth, double halfHeight);
    LocalDate Today();
    std::string CurrentStem(int n);
    int64_t FreeBytesNow();
    // Decides a start: 1 started, else 3, 4, 5 or 8 (posted). remote: take the reserved number.
    int BeginFiles(bool remote);
    // A new day since the last file, for dated names.
    bool IsNewDay(const LocalDate& today);
    // The tracking line of the frame about to be written as number `index`.
    std::string DvtLine(int index, double timestamp, const RgbFrame& frame);
    void StopInternal();
    void ReserveNextNumber();
    void Track(const RgbFrame& frame);
    void Draw(RgbFrame& frame);
    void WriteFrame(const RgbFrame& frame);
    void RebuildMask(int width, int height);

    std::recursive_mutex m_mutex;
    int m_programLocks = 0;  // Lock() depth; changed only while m_mutex is held
    bool m_recordCalls = false;
    std::vector<std::string> m_calls;
    ITrackerNotifySink* m_sink = nullptr;
    ITrackerNotifySink* m_sink2 = nullptr;
    bool m_shutdown = false;
    bool m_processing = false;
    std::optional<FrameFormat> m_format;
    std::unique_ptr<Settings> m_s;

    // Recording state.
    bool m_armed = false;
    bool m_recording = false;
    bool m_paused = false;
    bool m_writing = false;  // false after low space without DVT or a clock loss
    bool m_remoteRecording = false;
    int m_startResult = 0;
    int m_stopResult = DVR_EVENT_STOPPED;
    int m_equipmentMode = 0;
    bool m_recordLine = false;
    bool m_pauseLine = false;
    int m_reservedNumber = 0;  // 0 = none
    std::string m_folder;
    std::string m_prefix;
    std::string m_suffix;
    // The day of the last file: a new day restarts the numbering of dated names; a change of
    // the date format alone does not.
    LocalDate m_lastDate;
    bool m_haveLastDate = false;
    int m_fileNumber = 0;
    int m_currentNumber = 1;
    TakeFiles m_files;
    int m_dvtLayoutPairs = 0;
    bool m_dvtMotion = false;
    std::array<bool, 3> m_dvtMarkers {};
    int m_writtenFrames = 0;
    int64_t m_frameCounter = 0;
    int64_t m_recordStartMs = 0;
    int m_delayed = 0;
    int m_dropped = 0;
    DateSource m_dateSource;

    // Clock.
    bool m_clockPresent = true;
    bool m_clockLostPosted = false;
    int64_t m_clockMs = 0;
    int64_t m_absentMs = 0;
    std::optional<int64_t> m_lastCameraMs;
    std::deque<int64_t> m_fpsTimes;

    // Tracking.
    int m_mode = 0;
    std::array<Tracked, 3> m_tracked {};
    std::deque<std::array<double, 2>> m_track;
    double m_motion = 0;
    std::vector<uint8_t> m_previousLuma;
    bool m_areaTooLarge = false;
    bool m_areaTooLargeHook = false;
    bool m_disabledPosted = false;
    std::vector<Zone> m_zones;
    bool m_arena = false;
    std::vector<uint8_t> m_mask;  // 1 inside the arena; empty = whole frame
    int m_maskWidth = 0, m_maskHeight = 0;
    bool m_maskDirty = true;

    // Background and picking.
    bool m_backgroundValid = false;
    bool m_captureBackground = false;
    RgbFrame m_background;
    RgbFrame m_lastFrame;
    bool m_pickMode = false;
    int m_pickX = 0, m_pickY = 0;
};

// The program reaches the filter through the interface name of the outside filter.
using ITrackerFilter = TrackerFilter;

// Holds the filter's lock for a scope.
class FilterLock {
public:
    explicit FilterLock(TrackerFilter& filter) : m_filter(filter) { m_filter.Lock(); }
    ~FilterLock() { m_filter.Unlock(); }
    FilterLock(const FilterLock&) = delete;
    FilterLock& operator=(const FilterLock&) = delete;

private:
    TrackerFilter& m_filter;
};

}  // namespace platform
