#include "platform/tracker/TakeFiles.h"

#include "video/writer/MjpegAviWriter.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr long kMsdosMagic = 0x4d44;  // vfat

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A new file of the take's own, never through a link nor over anything at its name.
int CreateExclusive(const std::string& path)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

std::string Numbered(const std::string& stemBase, int n)
{
    char num[16];
    std::snprintf(num, sizeof num, "%03d", n);
    return stemBase + num;
}

}  // namespace

std::string FormatDatePart(int format, const LocalDate& d)
{
    char buf[32] = {};
    switch (format) {
    case 1:
        std::snprintf(buf, sizeof buf, "%02d%02d%02d", d.month, d.day, d.year % 100);
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "%02d%02d%02d", d.day, d.month, d.year % 100);
        break;
    case 3:
        std::snprintf(buf, sizeof buf, "%02d%02d%04d", d.month, d.day, d.year);
        break;
    case 4:
        std::snprintf(buf, sizeof buf, "%02d%02d%04d", d.day, d.month, d.year);
        break;
    default:
        break;
    }
    return buf;
}

int FindFreeFileNumber(const std::string& folder, const std::string& stem, int from)
{
    std::set<std::string> taken;
    if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
        while (dirent* e = readdir(dir))
            taken.insert(Lower(e->d_name));
        closedir(dir);
    }
    const std::string lowStem = Lower(stem);
    for (int n = std::max(from, 1); n <= 999; ++n) {
        const std::string name = Numbered(lowStem, n);
        if (!taken.count(name + ".avi") && !taken.count(name + ".dvt"))
            return n;
    }
    return -1;
}

bool CanWriteInFolder(const std::string& folder)
{
    struct stat st { };
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::string probe = folder;
    if (probe.back() != '/')
        probe += '/';
    probe += ".vidarra-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

TakeFiles::TakeFiles(PostFn post) : m_post(std::move(post)) { }

TakeFiles::~TakeFiles() { Close(); }

int TakeFiles::CheckFolder(const std::string& folder)
{
    // A folder that is gone or cannot be written is no question of disk space.
    if (!CanWriteInFolder(folder)) {
        Post(WM_DVR_EVENT, DVR_EVENT_FOLDER_UNWRITABLE);
        return DVR_EVENT_FOLDER_UNWRITABLE;
    }
    struct statvfs sv { };
    if (statvfs(folder.c_str(), &sv) != 0) {
        Post(WM_DVR_EVENT, DVR_EVENT_NO_DISK_INFO);
        return DVR_EVENT_NO_DISK_INFO;
    }
    return DVR_EVENT_STARTED;
}

int TakeFiles::Begin(const Spec& spec, int& number)
{
    const int rate = std::max(1, spec.rate);
    m_writeFailure = {};
    // The number was free when looked for (at Arm, perhaps long ago); whatever stands at its
    // names now, a file or a link, is never opened: the next number is taken then.
    for (int from = spec.from;; ++from) {
        const int n = FindFreeFileNumber(spec.folder, spec.stemBase, from);
        if (n < 0) {
            Post(WM_DVR_EVENT, DVR_EVENT_NUMBER_LIMIT);
            return DVR_EVENT_NUMBER_LIMIT;
        }
        if (FreeBytes(spec.folder) < m_reserve) {
            Post(WM_DVR_EVENT, DVR_EVENT_LOW_DISK_START);
            return DVR_EVENT_LOW_DISK_START;
        }
        const std::string stem = Numbered(spec.stemBase, n);
        if (spec.avi) {
            const std::string path = spec.folder + stem + ".AVI";
            const int fd = CreateExclusive(path);
            if (fd < 0 && errno == EEXIST) {
                from = n;
                continue;
            }
            m_avi = std::make_unique<avifixture::MjpegAviWriter>();
            if (fd < 0 || !m_avi->Open(fd, path, spec.width, spec.height, static_cast<uint32_t>(1000000 / rate))) {
                if (fd >= 0)
                    ::unlink(path.c_str());  // made a moment ago, holds no frame
                m_avi.reset();
                Post(WM_DVR_EVENT, DVR_EVENT_NO_DISK_INFO);
                return DVR_EVENT_NO_DISK_INFO;
            }
            m_aviPath = path;
            m_aviTitle = stem + ".AVI";
            m_aviActive = true;
        }
        if (spec.dvt) {
            const std::string path = spec.folder + stem + ".DVT";
            m_dvt = CreateExclusive(path);
            if (m_dvt < 0) {
                const bool taken = errno == EEXIST;
                DiscardNewVideo();
                ForgetNames();
                if (taken) {
                    from = n;
                    continue;
                }
                Post(WM_DVR_EVENT, DVR_EVENT_NO_DISK_INFO);
                return DVR_EVENT_NO_DISK_INFO;
            }
            m_dvtPath = path;
            m_dvtTitle = stem + ".DVT";
            m_dvtActive = true;
        }
        struct statfs sf { };
        m_folderFat32 = statfs(spec.folder.c_str(), &sf) == 0 && static_cast<long>(sf.f_type) == kMsdosMagic;
        m_folder = spec.folder;
        m_dvtBytes = 0;
        m_aviBytesAtStop = 0;
        m_aviFrames = 0;
        m_endReported = 0;
        m_lastNameCheck = std::chrono::steady_clock::now();
        number = n;
        return DVR_EVENT_STARTED;
    }
}

void TakeFiles::DiscardNewVideo()
{
    if (!m_avi)
        return;
    // Only the file this take made, still at its name: the name may lead elsewhere by now.
    const bool ours = m_avi->IsAtItsName();
    m_avi->Close();
    m_avi.reset();
    if (ours)
        ::unlink(m_aviPath.c_str());
}

TakeFiles::Written TakeFiles::Write(const RgbFrame& frame, int quality, double timestamp, const std::string& dvtLine)
{
    // Files of a deleted folder still take writes; the take must end all the same.
    if (!FolderThere() || !NamesHoldAtInterval()) {
        FailWriting();
        return Written::Ended;
    }
    if (FreeBytes(m_folder) < m_reserve) {
        // A disk that seems full may be one mounted over the folder since: the names come first.
        if (!FilesAtTheirNames()) {
            FailWriting();
            return Written::Ended;
        }
        if (m_dvtActive && m_dvt >= 0) {
            if (m_aviActive)
                EndVideoForLowSpace();
        } else {
            m_endReported = DVR_EVENT_LOW_DISK_STOP;
            Post(WM_DVR_EVENT, DVR_EVENT_LOW_DISK_STOP);
            return Written::Ended;
        }
    }
    if (m_avi && (m_fat32 || m_folderFat32)) {
        const int frames = m_avi->FrameCount();
        const int64_t estimate =
            frames > 0 ? m_avi->BytesWritten() / frames : static_cast<int64_t>(frame.width) * frame.height;
        if (m_avi->BytesWritten() + 2 * estimate > m_fat32Limit) {
            Post(WM_DVR_EVENT, DVR_EVENT_FAT32_LIMIT);
            return Written::Fat32Limit;
        }
    }
    if (m_avi) {
        const int64_t before = m_avi->BytesWritten();
        if (!m_avi->AddRgbFrame(frame.rgb.data(), quality, timestamp)) {
            m_writeFailure = {m_aviPath, m_avi->Error(), {}, {}};
            FailWritingAfterWriteError();
            return Written::Ended;
        }
        m_writtenSinceOverride += m_avi->BytesWritten() - before;
    }
    if (m_dvt >= 0) {
        if (!WriteDvtLine(dvtLine)) {
            FailWritingAfterWriteError();
            return Written::Ended;
        }
        m_writtenSinceOverride += static_cast<int64_t>(dvtLine.size());
    }
    return Written::Ok;
}

bool TakeFiles::WriteDvtLine(const std::string& line)
{
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_dvt, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The reason before the cleaning up below can change errno.
            m_writeFailure = {m_dvtPath, n < 0 ? errno : 0, {}, {}};
            // A cut line would be read as a wrong position: the file ends with its last whole line.
            const int cut = done > 0 ? ::ftruncate(m_dvt, m_dvtBytes) : 0;
            (void)cut;
            ::lseek(m_dvt, m_dvtBytes, SEEK_SET);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_dvtBytes += static_cast<int64_t>(line.size());
    return true;
}

void TakeFiles::FailWriting()
{
    m_endReported = FolderThere() && FilesAtTheirNames() ? DVR_EVENT_LOW_DISK_STOP : DVR_EVENT_FOLDER_LOST;
    Post(WM_DVR_EVENT, m_endReported);
}

void TakeFiles::FailWritingAfterWriteError()
{
    // Where the files are is asked while the video is still open.
    m_endReported = FolderThere() && FilesAtTheirNames() ? DVR_EVENT_LOW_DISK_STOP : DVR_EVENT_FOLDER_LOST;
    // A take told ended has files a lab can open: the video is whole (or told cut) first.
    if (m_avi) {
        const std::string path = m_aviPath;
        CloseVideo();
        if (!m_lastCut.empty()) {
            m_writeFailure.cutPath = path;
            m_writeFailure.cutReason = m_lastCut;
        }
    }
    Post(WM_DVR_EVENT, m_endReported);
}

bool TakeFiles::FolderThere() const
{
    struct stat st { };
    return ::stat(m_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TakeFiles::NamesHoldAtInterval()
{
    // Files renamed, removed or replaced, or a disk unmounted under them, take writes too; seen
    // as often as the video's index is brought up to date.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastNameCheck < avifixture::MjpegAviWriter::kDefaultRefreshInterval)
        return true;
    m_lastNameCheck = now;
    return FilesAtTheirNames();
}

bool TakeFiles::WhilePaused()
{
    if (m_endReported || !IsOpen() || (FolderThere() && NamesHoldAtInterval()))
        return true;
    // A paused take whose folder left would wait silently for a Resume that writes nowhere.
    FailWriting();
    return false;
}

int TakeFiles::End()
{
    // Stopped between two checks, the take is still asked where its files are: a take whose
    // files left their names is lost, whatever ended it.
    if (!m_endReported && IsOpen() && !(FolderThere() && FilesAtTheirNames())) {
        m_endReported = DVR_EVENT_FOLDER_LOST;
        Post(WM_DVR_EVENT, DVR_EVENT_FOLDER_LOST);
    }
    Close();
    return m_endReported == DVR_EVENT_FOLDER_LOST ? DVR_EVENT_FOLDER_LOST : DVR_EVENT_STOPPED;
}

bool TakeFiles::FilesAtTheirNames() const
{
    if (m_avi && (m_avi->LostItsName() || !m_avi->IsAtItsName()))
        return false;
    if (m_dvt >= 0) {
        struct stat open { }, named { };
        if (::fstat(m_dvt, &open) != 0 || ::stat(m_dvtPath.c_str(), &named) != 0 ||
            open.st_dev != named.st_dev || open.st_ino != named.st_ino)
            return false;
    }
    return true;
}

void TakeFiles::EndVideoForLowSpace()
{
    CloseVideo();
    m_aviActive = false;
    // The status bar alone is easily missed: the take goes on without video.
    Post(WM_DVR_EVENT, DVR_EVENT_VIDEO_ENDED);
}

void TakeFiles::CloseVideo()
{
    if (m_avi) {
        m_avi->Close();
        // After the close: frames a failed write left without room for their index are gone.
        m_aviFrames = m_avi->FrameCount();
        m_aviBytesAtStop = m_avi->BytesWritten();
        m_lastCut = m_avi->CutReason();
        m_avi.reset();
    }
}

void TakeFiles::Close()
{
    CloseVideo();
    if (m_dvt >= 0) {
        ::close(m_dvt);
        m_dvt = -1;
    }
}

void TakeFiles::ShowNames(const std::string& folder, const std::string& stem, bool avi, bool dvt)
{
    ForgetNames();
    if (avi) {
        m_aviTitle = stem + ".AVI";
        m_aviPath = folder + m_aviTitle;
        m_aviActive = true;
    }
    if (dvt) {
        m_dvtTitle = stem + ".DVT";
        m_dvtPath = folder + m_dvtTitle;
        m_dvtActive = true;
    }
}

void TakeFiles::ForgetNames()
{
    m_aviPath.clear();
    m_dvtPath.clear();
    m_aviTitle.clear();
    m_dvtTitle.clear();
    m_aviActive = false;
    m_dvtActive = false;
}

int64_t TakeFiles::AviBytes() const { return m_avi ? m_avi->BytesWritten() : m_aviBytesAtStop; }

int TakeFiles::AviFrameCount() const { return m_avi ? m_avi->FrameCount() : m_aviFrames; }

int64_t TakeFiles::FreeBytes(const std::string& folder) const
{
    if (m_freeOverride)
        return *m_freeOverride - m_writtenSinceOverride;
    auto bytes = [](const struct statvfs& st) {
        return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
    };
    // During a take, the disk its files are on, whatever the folder's name leads to by now.
    if (IsOpen()) {
        std::optional<int64_t> least;
        for (const int fd : {m_avi ? m_avi->Descriptor() : -1, m_dvt}) {
            struct statvfs st { };
            if (fd >= 0 && fstatvfs(fd, &st) == 0)
                least = std::min(least.value_or(bytes(st)), bytes(st));
            else if (fd >= 0)
                return 0;
        }
        return least.value_or(0);
    }
    struct statvfs st { };
    if (folder.empty() || statvfs(folder.c_str(), &st) != 0)
        return 0;
    return bytes(st);
}

void TakeFiles::SetFreeBytes(int64_t bytes)
{
    m_freeOverride = bytes;
    m_writtenSinceOverride = 0;
}

}  // namespace platform
