#include "markup/model/MarkerExport.h"

#include "markup/model/ExportReadBack.h"
#include "markup/model/Marker.h"
#include "markup/model/TextFields.h"
#include "markup/model/VidarraDoc.h"
#include "platform/AtomicFile.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"
#include "platform/ReadableSource.h"
#include "platform/ReadExact.h"

#include <matio.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace markerexport {

namespace {

void Message(const std::string& text) { platform::AppMessage(text); }

bool g_excelReadBack = true;

// The numbers of one occurrence's columns; missing ones are absent.
struct Row {
    double type = 0, id = 0, id2 = 0;
    int64_t t = 0, t2 = 0;
    bool hasT2 = false, hasV1 = false, hasV2 = false;
    int v1 = 0, v2 = 0;
};

Row RowOf(const CMarker& m, size_t i)
{
    Row r;
    r.type = m.GetType();
    r.id = m.m_startEventId;
    r.id2 = m.m_endEventId;
    r.t = m.m_startTimes[i];
    r.hasT2 = i < m.m_endTimes.size();
    r.t2 = r.hasT2 ? m.m_endTimes[i] : 0;
    r.hasV1 = i < m.m_values1.size();
    r.v1 = r.hasV1 ? m.m_values1[i] : 0;
    r.hasV2 = i < m.m_values2.size();
    r.v2 = r.hasV2 ? m.m_values2[i] : 0;
    return r;
}

// The numeric columns (all but the name) as doubles; missing values are 0.
std::vector<double> Numbers(const CVidarraDoc& doc, const CMarker& m, size_t i, const MarkerExportOptions& o)
{
    const Row r = RowOf(m, i);
    auto time = [&](int64_t t) { return o.ticks ? static_cast<double>(t) : doc.TicksToSeconds(t); };
    const double all[MEC_COUNT] = {0,
                                   r.type,
                                   r.id,
                                   r.id2,
                                   time(r.t),
                                   r.hasT2 ? time(r.t2) : 0.0,
                                   static_cast<double>(r.v1),
                                   static_cast<double>(r.v2)};
    std::vector<double> out;
    for (int c = MEC_TYPE; c < MEC_COUNT; ++c)
        if (o.columns[static_cast<size_t>(c)])
            out.push_back(all[c]);
    return out;
}

// The values of one marker's matrix, column by column.
std::vector<double> MatrixValues(const CVidarraDoc& doc, const CMarker& m, const MarkerExportOptions& o,
                                 size_t columns)
{
    const size_t rows = static_cast<size_t>(m.GetOccurrenceCount());
    std::vector<double> data(rows * columns);
    for (size_t i = 0; i < rows; ++i) {
        const std::vector<double> row = Numbers(doc, m, i, o);
        for (size_t c = 0; c < columns; ++c)
            data[c * rows + i] = row[c];
    }
    return data;
}

// The temporary file an export wrote, as the read-back check reads it.
class DescriptorSource : public ReadableSource {
public:
    DescriptorSource(int fd, int64_t size) : m_fd(fd), m_size(static_cast<uint64_t>(size)) { }
    uint64_t Size() const override { return m_size; }
    const uint8_t* Read(uint64_t offset, size_t length) override
    {
        m_buffer.resize(std::max<size_t>(length, 1));
        return ReadInto(offset, m_buffer.data(), length) ? m_buffer.data() : nullptr;
    }
    bool ReadInto(uint64_t offset, void* dst, size_t length) override
    {
        return offset <= m_size && length <= m_size - offset &&
            ReadExact(m_fd, dst, length, offset) == ReadStatus::Ok;
    }

private:
    int m_fd;
    uint64_t m_size;
    std::vector<uint8_t> m_buffer;
};

// The reason of a failed write through the atomic file.
std::string FileReason(const platform::AtomicFile& file, platform::AtomicFileStatus status)
{
    return platform::AtomicFileErrorText(status, file.ErrorNumber() ? file.ErrorNumber() : EIO);
}

// The text export's lines, one at a time, so that no export holds all of them.
void ForEachTextLine(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers,
                     const MarkerExportOptions& o, const std::function<bool(std::string_view line)>& take);

// Text export lines are written in blocks of whole lines of about this size (a longer line alone).
constexpr size_t kLineBlock = 64 * 1024;

std::function<void(const std::string& path, bool done)> g_appendWritten;

// Why an append was not kept as written, after the system's reason where there is one.
constexpr const char* kChangedMeanwhile =
    "another program changed the file during the export, so this export's lines in it are not as they were "
    "written";
constexpr const char* kLeftIncomplete =
    "another program added to the file during the export, so the file is left as it is and this export's "
    "lines in it are incomplete";

// Appends the lines at the end of the file that stands at the name: the earlier bytes are never
// rewritten, so a program that holds the file open, or another link to it, keeps seeing one
// file. Each write is a whole number of lines, so another program's appended lines never land
// inside one of ours; while the export holds the file's lock (which other copies of the program
// honour too), its lines stay together. A failure cuts the file back to its length before our
// first byte, unless another program has added to it since.
bool AppendText(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers, const std::string& path,
                const MarkerExportOptions& o)
{
    auto cannotOpen = [&](int error) {
        Message(WithFileReason(markerexportmsg::CannotOpen, path,
                               error == EINVAL || error == EISDIR || error == ENXIO
                                   ? "it is not a regular file"
                                   : SystemReason(error)));
        return false;
    };
    // A FIFO or device at the name is no file to append to; opened without blocking besides. Read
    // too, for the check at the end.
    struct stat st { };
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return cannotOpen(EINVAL);
    constexpr int kFlags = O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool created = false;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 3; ++tries) {
        fd = ::open(path.c_str(), kFlags);
        if (fd >= 0 || errno != ENOENT)
            break;
        // Made here only when nobody made it meanwhile.
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return cannotOpen(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }  // releases the lock
    } closer {fd};
    if (::fstat(fd, &st) != 0)
        return cannotOpen(errno);
    if (!S_ISREG(st.st_mode))
        return cannotOpen(EINVAL);
    if (const int flags = ::fcntl(fd, F_GETFL);
        flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1)
        return cannotOpen(errno);
    const dev_t device = st.st_dev;
    const ino_t inode = st.st_ino;
    // Another copy of the program appending to the same file waits for this one's lines to end.
    // A holder that never lets go is waited for a while only: lines stay whole without the lock.
    for (int waited = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0 && waited < 3000; ++waited) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        ::usleep(10000);
    }

    std::vector<ByteRange> written;
    int error = 0;
    std::string block;
    block.reserve(kLineBlock);
    auto flush = [&]() {
        size_t done = 0;
        while (done < block.size()) {
            const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                return false;
            }
            // With O_APPEND the write went to the file's end of that moment; it ends where the
            // descriptor now stands.
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            if (end < n) {
                error = end < 0 ? errno : EIO;
                return false;
            }
            const uint64_t begin = static_cast<uint64_t>(end) - static_cast<uint64_t>(n);
            if (!written.empty() && written.back().end == begin)
                written.back().end = static_cast<uint64_t>(end);
            else
                written.push_back({begin, static_cast<uint64_t>(end)});
            done += static_cast<size_t>(n);
        }
        block.clear();
        if (g_appendWritten)
            g_appendWritten(path, false);
        return true;
    };
    ForEachTextLine(doc, markers, o, [&](std::string_view line) {
        if (!block.empty() && block.size() + line.size() > kLineBlock && !flush())
            return false;
        block += line;
        return true;
    });
    bool ok = error == 0 && flush();
    if (ok && ::fdatasync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        // Cut back to the length before our first byte, only where every byte since is ours.
        std::string reason = SystemReason(error ? error : EIO);
        if (!written.empty()) {
            struct stat now { };
            const bool onlyOurs = written.size() == 1 && ::fstat(fd, &now) == 0 &&
                static_cast<uint64_t>(now.st_size) == written.back().end;
            if (!onlyOurs)
                reason += "; " + std::string(kLeftIncomplete);
            else if (::ftruncate(fd, static_cast<off_t>(written.front().begin)) != 0)
                reason += "; the file could not be cut back to its earlier length: " + SystemReason(errno);
            else
                ::fdatasync(fd);
        }
        // A file made here that holds nothing goes again, while the name is still it.
        struct stat now { };
        struct stat named { };
        if (created && ::fstat(fd, &now) == 0 && now.st_size == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == device && named.st_ino == inode)
            ::unlink(path.c_str());
        Message(WithFileReason(markerexportmsg::WriteError, path, reason));
        return false;
    }
    if (g_appendWritten)
        g_appendWritten(path, true);
    // What this export appended must read back at the offsets it wrote, as it was meant.
    struct stat now { };
    if (::fstat(fd, &now) != 0) {
        Message(WithFileReason(markerexportmsg::WriteError, path, SystemReason(errno)));
        return false;
    }
    DescriptorSource file(fd, now.st_size);
    const bool holds = RangesHold(file, written, [&](const std::function<bool(std::string_view)>& take) {
        ForEachTextLine(doc, markers, o, take);
    });
    if (!holds) {
        Message(WithFileReason(markerexportmsg::WriteError, path, kChangedMeanwhile));
        return false;
    }
    return true;
}

bool ExportText(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers, const std::string& path,
                const MarkerExportOptions& o)
{
    if (o.append)
        return AppendText(doc, markers, path, o);
    platform::AtomicFile file;
    if (file.Open(path) != platform::AtomicFileStatus::Ok) {
        Message(WithFileReason(markerexportmsg::CannotOpen, path, SystemReason(file.ErrorNumber())));
        return false;
    }
    std::string block;
    bool written = true;
    ForEachTextLine(doc, markers, o, [&](std::string_view line) {
        block += line;
        if (block.size() >= kLineBlock) {
            written = file.Write(block.data(), block.size());
            block.clear();
        }
        return written;
    });
    if (!written || !file.Write(block.data(), block.size())) {
        const int error = file.ErrorNumber();
        file.Abandon();
        Message(WithFileReason(markerexportmsg::WriteError, path, SystemReason(error ? error : EIO)));
        return false;
    }
    const platform::AtomicFileStatus status = file.Commit();
    if (status != platform::AtomicFileStatus::Ok) {
        Message(WithFileReason(markerexportmsg::WriteError, path, FileReason(file, status)));
        return false;
    }
    return true;
}

// Earlier versions wrote these exports to ".<name>.export.XXXXXX" beside the target, a name
// with no writer's process id, and a killed export left it there for good. One untouched for
// longer than any export writes in silence is such a leftover.
void RemoveOldExportScratch(const std::string& target)
{
    constexpr auto kIdle = std::chrono::minutes(10);
    const std::filesystem::path p(target);
    const std::string prefix = "." + p.filename().string() + ".export.";
    std::error_code ec;
    const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    const auto now = std::filesystem::file_time_type::clock::now();
    std::vector<std::filesystem::path> old;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::error_code statError;
        if (it->is_regular_file(statError) && !it->is_symlink(statError) &&
            now - it->last_write_time(statError) > kIdle && !statError)
            old.push_back(it->path());
    }
    for (const auto& path : old)
        std::filesystem::remove(path, ec);
}

bool ExportMatlab(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers, const std::string& path,
                  const MarkerExportOptions& o)
{
    RemoveOldExportScratch(path);
    const std::string cannotCreate = FormatText(markerexportmsg::MatCreate, path.c_str());
    // matio writes by name, into the temporary file that replaces the target once found whole.
    platform::AtomicFile file;
    if (const platform::AtomicFileStatus status = file.Open(path); status != platform::AtomicFileStatus::Ok) {
        Message(WithFileReason(cannotCreate, std::string(),
                               platform::AtomicFileErrorText(status, file.ErrorNumber())));
        return false;
    }
    errno = 0;
    mat_t* mat = Mat_CreateVer(file.TempPath().c_str(), nullptr, MAT_FT_MAT5);
    if (!mat) {
        Message(WithFileReason(cannotCreate, std::string(), SystemReason(errno ? errno : EIO)));
        return false;
    }
    std::vector<std::string> names;
    for (const CMarker* m : markers)
        names.push_back(m->m_name);
    const std::vector<std::string> varNames = MatlabNames(names);
    size_t columns = 0;
    for (int c = MEC_TYPE; c < MEC_COUNT; ++c)
        columns += o.columns[static_cast<size_t>(c)] ? 1 : 0;

    std::vector<MatMatrixMeant> meant;
    for (size_t k = 0; k < markers.size(); ++k)
        meant.push_back({varNames[k], static_cast<size_t>(markers[k]->GetOccurrenceCount()), columns});
    auto valuesOf = [&](size_t k) { return MatrixValues(doc, *markers[k], o, columns); };

    bool ok = true;
    for (size_t k = 0; k < markers.size() && ok; ++k) {
        std::vector<double> data = valuesOf(k);
        size_t dims[2] = {meant[k].rows, columns};
        matvar_t* var = Mat_VarCreate(varNames[k].c_str(), MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims,
                                      data.empty() ? nullptr : data.data(), MAT_F_DONT_COPY_DATA);
        if (!var) {
            Message(markerexportmsg::MatOutOfMemory);
            ok = false;
            break;
        }
        if (Mat_VarWrite(mat, var, MAT_COMPRESSION_NONE) != 0) {
            Message(markerexportmsg::MatPut);
            ok = false;
        }
        Mat_VarFree(var);
    }
    errno = 0;
    const bool closed = Mat_Close(mat) == 0;
    const int closeError = errno;
    if (!ok)
        return false;
    // matio buffers its writes and may not tell when they fail (a full disk), and then rewrites
    // its lengths to fit the cut file: only a file whose every variable reads back as written
    // replaces the target; anything else is a write error like that of the other exports.
    const platform::AtomicFileStatus status = file.Commit([&](int fd, int64_t size) {
        DescriptorSource written(fd, size);
        return closed && MatFileHolds(written, meant, valuesOf);
    });
    if (status != platform::AtomicFileStatus::Ok) {
        int error = file.ErrorNumber();
        if (error == EIO && !closed && closeError != 0)
            error = closeError;  // writing on told nothing; the failed close did
        Message(WithFileReason(markerexportmsg::WriteError, path,
                               platform::AtomicFileErrorText(status, error ? error : EIO)));
        return false;
    }
    return true;
}

// Why a workbook that libxlsxwriter reported as written is refused when the system tells nothing.
constexpr const char* kWorkbookShort = "The workbook written does not hold every cell.";

bool ExportExcel(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers, const std::string& path,
                 const MarkerExportOptions& o)
{
    RemoveOldExportScratch(path);
    // libxlsxwriter writes by name, into the temporary file that replaces the target once whole.
    platform::AtomicFile file;
    const platform::AtomicFileStatus opened = file.Open(path);
    lxw_workbook* book =
        opened == platform::AtomicFileStatus::Ok ? workbook_new(file.TempPath().c_str()) : nullptr;
    lxw_worksheet* sheet = book ? workbook_add_worksheet(book, nullptr) : nullptr;
    if (!sheet) {
        if (book)
            workbook_close(book);
        Message(WithFileReason(markerexportmsg::CannotOpen, path,
                               opened != platform::AtomicFileStatus::Ok
                                   ? platform::AtomicFileErrorText(opened, file.ErrorNumber())
                                   : std::string()));
        return false;
    }
    // The cells of each sheet row, as written and as they must read back: the header names, then
    // one row per occurrence.
    const size_t headerRows = o.headers ? 1 : 0;
    std::vector<size_t> firstRows;  // each marker's first row
    size_t rows = headerRows;
    for (const CMarker* m : markers) {
        firstRows.push_back(rows);
        rows += static_cast<size_t>(m->GetOccurrenceCount());
    }
    const SheetRow cellsOf = [&](size_t r, std::vector<SheetCell>& cells) {
        cells.clear();
        if (r < headerRows) {
            for (int c = 0; c < MEC_COUNT; ++c)
                if (o.columns[static_cast<size_t>(c)])
                    cells.push_back({true, kHeaderNames[c], 0});
            return;
        }
        const size_t k = static_cast<size_t>(std::upper_bound(firstRows.begin(), firstRows.end(), r) -
                                             firstRows.begin()) - 1;
        const CMarker& m = *markers[k];
        const size_t i = r - firstRows[k];
        if (o.columns[MEC_NAME])
            cells.push_back({true, m.m_name, 0});
        for (double v : Numbers(doc, m, i, o))
            cells.push_back({false, std::string(), v});
    };
    // Rows and columns count from 0 here; the sheet holds 1,048,576 rows.
    const bool fits = rows <= static_cast<size_t>(LXW_ROW_MAX);
    bool ok = fits;
    std::vector<SheetCell> cells;
    for (size_t r = 0; r < rows && ok; ++r) {
        cellsOf(r, cells);
        for (size_t c = 0; c < cells.size() && ok; ++c) {
            const auto row = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            ok = (cells[c].isText ? worksheet_write_string(sheet, row, col, cells[c].text.c_str(), nullptr)
                                  : worksheet_write_number(sheet, row, col, cells[c].number, nullptr)) ==
                LXW_NO_ERROR;
        }
    }
    errno = 0;
    const lxw_error closed = workbook_close(book);
    const int closeError = errno;
    bool cutAtLimit = false;
    std::string reason;
    if (!fits)
        reason = "The markers' occurrences do not fit in one sheet.";
    else if (!ok)
        reason = "A cell could not be written.";
    else if (closed != LXW_NO_ERROR)
        reason = closeError ? SystemReason(closeError) : std::string(lxw_strerror(closed));
    else if (const platform::AtomicFileStatus status = file.Commit([&](int fd, int64_t size) {
                 // libxlsxwriter zips through its own buffers: every cell must read back as meant.
                 DescriptorSource written(fd, size);
                 if (!g_excelReadBack || XlsxFileHolds(written, rows, cellsOf))
                     return true;
                 // A scratch file of its own that the file-size limit cut is packed at exactly
                 // the limit's size.
                 rlimit limit {};
                 cutAtLimit = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                     XlsxHasMemberOfSize(written, static_cast<uint64_t>(limit.rlim_cur));
                 return false;
             });
             status != platform::AtomicFileStatus::Ok)
        // libxlsxwriter packs a scratch file of its own that a full disk or a file-size limit cut
        // short without a word; writing on at the target may then find no reason to tell.
        reason = status == platform::AtomicFileStatus::CannotWrite && file.ErrorNumber() == EIO
            ? (cutAtLimit ? SystemReason(EFBIG) : std::string(kWorkbookShort))
            : FileReason(file, status);
    if (!reason.empty()) {
        Message(WithFileReason(markerexportmsg::WriteError, path, reason));
        return false;
    }
    return true;
}

}  // namespace

void SetExcelReadBackForBenchmark(bool on) { g_excelReadBack = on; }

const char* DelimiterText(int index)
{
    static const char* const texts[kDelimiterCount] = {",", ", ", " ", ";", "\t"};
    return index >= 0 && index < kDelimiterCount ? texts[index] : texts[0];
}

std::vector<std::string> MatlabNames(const std::vector<std::string>& markerNames)
{
    constexpr size_t kLongest = 63;
    std::vector<std::string> out;
    std::set<std::string> used;
    for (const std::string& name : markerNames) {
        std::string v;
        for (char c : name) {
            const bool word =
                (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            v.push_back(word ? c : '_');
        }
        if (v.empty() || !((v[0] >= 'A' && v[0] <= 'Z') || (v[0] >= 'a' && v[0] <= 'z')))
            v = "M_" + v;
        v.resize(std::min(v.size(), kLongest));
        std::string unique = v;
        for (int n = 2; used.count(unique); ++n) {
            const std::string suffix = "_" + std::to_string(n);
            unique = v.substr(0, std::min(v.size(), kLongest - suffix.size())) + suffix;
        }
        used.insert(unique);
        out.push_back(unique);
    }
    return out;
}

namespace {

void ForEachTextLine(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers,
                     const MarkerExportOptions& o, const std::function<bool(std::string_view line)>& take)
{
    const std::string delimiter = DelimiterText(o.delimiter);
    std::string out;
    auto field = [&](bool& first, const std::string& text) {
        if (!first)
            out += delimiter;
        first = false;
        out += text;
    };
    if (o.headers) {
        bool first = true;
        for (int c = 0; c < MEC_COUNT; ++c)
            if (o.columns[static_cast<size_t>(c)])
                field(first, kHeaderNames[c]);
        out += "\n";
        if (!take(out))
            return;
    }
    auto time = [&](int64_t t) {
        return o.ticks ? FormatText("%" PRId64, t) : FormatText("%g", doc.TicksToSeconds(t));
    };
    for (const CMarker* m : markers) {
        for (size_t i = 0; i < static_cast<size_t>(m->GetOccurrenceCount()); ++i) {
            const Row r = RowOf(*m, i);
            const std::string texts[MEC_COUNT] = {
                m->m_name,
                FormatText("%d", m->GetType()),
                FormatText("%d", m->m_startEventId),
                FormatText("%d", m->m_endEventId),
                time(r.t),
                r.hasT2 ? time(r.t2) : std::string("-1"),
                r.hasV1 ? FormatText("%d", r.v1) : std::string("-1"),
                r.hasV2 ? FormatText("%d", r.v2) : std::string("-1"),
            };
            out.clear();
            bool first = true;
            for (int c = 0; c < MEC_COUNT; ++c)
                if (o.columns[static_cast<size_t>(c)])
                    field(first, texts[c]);
            out += "\n";
            if (!take(out))
                return;
        }
    }
}

}  // namespace

std::string TextLines(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers,
                      const MarkerExportOptions& o)
{
    std::string out;
    ForEachTextLine(doc, markers, o, [&](std::string_view line) {
        out += line;
        return true;
    });
    return out;
}

void SetAppendWrittenHookForTesting(std::function<void(const std::string& path, bool done)> hook)
{
    g_appendWritten = std::move(hook);
}

bool Export(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers, const std::string& path,
            const MarkerExportOptions& options)
{
    try {
        switch (options.fileType) {
        case MEF_MATLAB:
            return ExportMatlab(doc, markers, path, options);
        case MEF_EXCEL:
            return ExportExcel(doc, markers, path, options);
        default:
            return ExportText(doc, markers, path, options);
        }
    } catch (...) {
        Message(markerexportmsg::WriteError);
        return false;
    }
}

}  // namespace markerexport
