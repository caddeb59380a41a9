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
#include <filesystem>
#include <set>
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

bool ExportText(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers, const std::string& path,
                const MarkerExportOptions& o)
{
    // Appending copies the earlier file block by block into the new one, so a failure keeps it as
    // it was and memory stays bounded whatever its size. Opened without blocking: a FIFO at the
    // name would otherwise hang the export.
    int earlier = -1;
    if (o.append) {
        int error = 0;
        earlier = platform::OpenRegularFileForReading(path, &error);
        if (earlier < 0 && error != ENOENT) {
            Message(WithFileReason(markerexportmsg::CannotOpen, path,
                                   error == EINVAL || error == EISDIR ? "it is not a regular file"
                                                                      : SystemReason(error)));
            return false;
        }
    }
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer {earlier};
    const std::string lines = TextLines(doc, markers, o);
    platform::AtomicFile file;
    if (file.Open(path) != platform::AtomicFileStatus::Ok) {
        Message(WithFileReason(markerexportmsg::CannotOpen, path, SystemReason(file.ErrorNumber())));
        return false;
    }
    if (earlier >= 0) {
        int error = 0;
        if (platform::CopyInto(file, earlier, &error) != platform::CopyFileStatus::Ok) {
            file.Abandon();
            Message(WithFileReason(markerexportmsg::WriteError, path, SystemReason(error ? error : EIO)));
            return false;
        }
    }
    if (!file.Write(lines.data(), lines.size())) {
        const int error = file.ErrorNumber();
        file.Abandon();
        Message(WithFileReason(markerexportmsg::WriteError, path, SystemReason(error ? error : EIO)));
        return false;
    }
    // Before the new file replaces the earlier one it must hold every earlier byte as the earlier
    // file holds it now (one that changed meanwhile is refused), then the new lines.
    const platform::AtomicFileStatus status = file.Commit([&](int fd, int64_t size) {
        struct stat st { };
        if (earlier >= 0 && ::fstat(earlier, &st) != 0)
            return false;
        DescriptorSource written(fd, size);
        DescriptorSource before(earlier, earlier >= 0 ? st.st_size : 0);
        return AppendedFileHolds(written, before, lines);
    });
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
                 return !g_excelReadBack || XlsxFileHolds(written, rows, cellsOf);
             });
             status != platform::AtomicFileStatus::Ok)
        // libxlsxwriter packs a scratch file of its own that a full disk cut short without a
        // word; writing on at the target may then find no reason to tell.
        reason = status == platform::AtomicFileStatus::CannotWrite && file.ErrorNumber() == EIO
            ? std::string(kWorkbookShort)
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

std::string TextLines(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers,
                      const MarkerExportOptions& o)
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
            bool first = true;
            for (int c = 0; c < MEC_COUNT; ++c)
                if (o.columns[static_cast<size_t>(c)])
                    field(first, texts[c]);
            out += "\n";
        }
    }
    return out;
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
