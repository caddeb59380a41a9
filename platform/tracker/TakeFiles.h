#pragma once
// The files of one take, from the number they get to their closing: the free number, the .AVI
// and the .DVT opened under it, every frame and tracking line written into them, the checks that
// they are still at their names and that their disk keeps the reserve, and the reports of all
// that to the program (posted WM_DVR_EVENT values). The filter decides when a take starts,
// pauses and stops, and what goes into it; this unit keeps what lands on the disk sound.
//
// Not thread-safe by itself: the filter calls it under its own lock.
#include "platform/tracker/TrackerTypes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace avifixture {
class MjpegAviWriter;
}

namespace platform {

struct LocalDate {
    int year = 1970;
    int month = 1;
    int day = 1;
};

// Date part of a file name: 1 MMDDYY, 2 DDMMYY, 3 MMDDYYYY, 4 DDMMYYYY, other values none.
std::string FormatDatePart(int format, const LocalDate& date);
// First free number n in [max(from, 1), 999] for "<folder><stem>%03d" where neither ".avi" nor
// ".dvt" exists in any letter case; -1 when all are taken. folder ends in "/" (or is empty).
int FindFreeFileNumber(const std::string& folder, const std::string& stem, int from);
// A file can be made in the folder: tried with a probe file that is removed at once (the
// permission bits alone mislead: a read-only mount, or root, who passes every access check).
bool CanWriteInFolder(const std::string& folder);

class TakeFiles {
public:
    using PostFn = std::function<void(int message, intptr_t wParam)>;
    explicit TakeFiles(PostFn post);
    ~TakeFiles();
    TakeFiles(const TakeFiles&) = delete;
    TakeFiles& operator=(const TakeFiles&) = delete;

    struct Spec {
        std::string folder;  // ends in "/"
        std::string stemBase;  // prefix and date part; the number follows
        int from = 1;  // first number to try
        bool avi = false;
        bool dvt = false;
        int width = 640;
        int height = 480;
        int rate = 30;
    };
    // The folder can take a take's files: DVR_EVENT_STARTED, else the report, posted.
    int CheckFolder(const std::string& folder);
    // Makes the files new under the first free number from spec.from (never over, nor through, a
    // file or link at a name: the next number is taken then): DVR_EVENT_STARTED with the number
    // in `number`, else the report, posted (the names are then forgotten).
    int Begin(const Spec& spec, int& number);

    enum class Written {
        Ok,  // the frame is in the take
        Ended,  // the take's writing has ended; its report is posted
        Fat32Limit,  // the report is posted; the caller stops the take
    };
    // One frame: the video frame (when the video is open) and the tracking line (when the DVT is
    // open), after the checks of folder, names and space.
    Written Write(const RgbFrame& frame, int quality, double timestamp, const std::string& dvtLine);
    bool HasDvt() const { return m_dvt >= 0; }
    bool IsOpen() const { return m_avi || m_dvt >= 0; }
    // A paused take's files are still at their names (looked at as often as while writing);
    // false when they are not, with the lost folder reported.
    bool WhilePaused();
    // Ends the take: DVR_EVENT_FOLDER_LOST when its files are no longer at their names (reported
    // now unless another end was reported before) or were found so earlier, else
    // DVR_EVENT_STOPPED.
    int End();
    // Closes both files; what they hold stays known for the messages about the take.
    void Close();

    // Names shown before a take (the next remote start's files) or kept after it.
    void ShowNames(const std::string& folder, const std::string& stem, bool avi, bool dvt);
    void ForgetNames();
    const std::string& AviPath() const { return m_aviPath; }
    const std::string& DvtPath() const { return m_dvtPath; }
    const std::string& AviTitle() const { return m_aviTitle; }
    const std::string& DvtTitle() const { return m_dvtTitle; }
    bool AviActive() const { return m_aviActive; }
    bool DvtActive() const { return m_dvtActive; }

    // The write that ended the take's writing: the file and the system's reason (errno, such as
    // ENOSPC or EFBIG); empty when none failed since Begin, error 0 when the writer had no reason.
    // The video file is made whole up to its last whole frame before the take is told ended;
    // when it cannot be, cutPath names it and cutReason says why.
    struct WriteFailure {
        std::string path;
        int error = 0;
        std::string cutPath;
        std::string cutReason;
    };
    const WriteFailure& LastWriteFailure() const { return m_writeFailure; }

    int64_t AviBytes() const;
    int64_t RecordedBytes() const { return AviBytes() + m_dvtBytes; }
    // Frames in the take's video file, also after it was closed at the disk reserve.
    int AviFrameCount() const;
    // Free space where the take's files go (the folder between takes).
    int64_t FreeBytes(const std::string& folder) const;
    int64_t Reserve() const { return m_reserve; }

    // Hooks standing for the disk.
    void SetFreeBytes(int64_t bytes);
    void SetReserve(int64_t bytes) { m_reserve = std::max<int64_t>(bytes, 0); }
    void SetFat32(bool fat32) { m_fat32 = fat32; }
    void SetFat32Limit(int64_t bytes) { m_fat32Limit = bytes; }

    static constexpr int64_t kDefaultReserve = 100ll * 1024 * 1024;
    static constexpr int64_t kDefaultFat32Limit = 4ll * 1024 * 1024 * 1024;

private:
    void Post(int message, intptr_t wParam) { m_post(message, wParam); }
    // Appends one whole DVT line; false when it could not be written (the file is cut back to
    // its last whole line).
    bool WriteDvtLine(const std::string& line);
    // Ends the writing of a take after a failed write or a lost folder, with its report.
    void FailWriting();
    // The same after a failed write: the video file closed (made whole) before the report.
    void FailWritingAfterWriteError();
    bool FolderThere() const;
    // The names hold, looked at no more often than the video's index is brought up to date.
    bool NamesHoldAtInterval();
    // Closes and removes the video file a start has just made, when still at its name.
    void DiscardNewVideo();
    // The open files are still the ones at their names (not removed, renamed or replaced, their
    // file system not unmounted).
    bool FilesAtTheirNames() const;
    // Closes the video file at the disk reserve; the DVT goes on.
    void EndVideoForLowSpace();
    void CloseVideo();  // keeps what the file holds, for the messages about it

    PostFn m_post;
    std::string m_folder;
    std::string m_aviPath, m_dvtPath, m_aviTitle, m_dvtTitle;
    bool m_aviActive = false, m_dvtActive = false;
    std::unique_ptr<avifixture::MjpegAviWriter> m_avi;
    int m_dvt = -1;  // file descriptor of the open DVT file
    int64_t m_dvtBytes = 0;
    int64_t m_aviBytesAtStop = 0;
    int m_aviFrames = 0;
    WriteFailure m_writeFailure;
    std::string m_lastCut;  // why the last video closed could not be made whole
    int m_endReported = 0;  // the take's end already reported (lost folder, full disk); 0 none
    std::chrono::steady_clock::time_point m_lastNameCheck;
    std::optional<int64_t> m_freeOverride;
    int64_t m_writtenSinceOverride = 0;
    int64_t m_reserve = kDefaultReserve;
    bool m_fat32 = false;
    bool m_folderFat32 = false;
    int64_t m_fat32Limit = kDefaultFat32Limit;
};

}  // namespace platform
