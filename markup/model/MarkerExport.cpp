#include "markup/model/MarkerExport.h"

#include "markup/model/Marker.h"
#include "markup/model/TextFields.h"
#include "markup/model/VidarraDoc.h"
#include "platform/AtomicFile.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"
#include "platform/ReadExact.h"

#include <matio.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <vector>

namespace markerexport {

namespace {

void Message(const std::string& text) { platform::AppMessage(text); }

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

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
        static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A MAT 5 file that matio wrote whole: the header, then one top-level data element per variable
// that end where the file ends (a write that failed unseen leaves it short), and matio reads
// back the variables' names in order.
bool MatFileComplete(int fd, int64_t size, const std::string& path, const std::vector<std::string>& names)
{
    constexpr int64_t kHeader = 128;
    uint8_t header[kHeader];
    if (size < kHeader || ReadExact(fd, header, sizeof header, 0) != ReadStatus::Ok)
        return false;
    if (header[126] != 'I' || header[127] != 'M')  // written on a little-endian machine
        return false;
    int64_t at = kHeader;
    size_t elements = 0;
    while (at < size) {
        uint8_t tag[8];
        if (size - at < 8 || ReadExact(fd, tag, sizeof tag, static_cast<uint64_t>(at)) != ReadStatus::Ok)
            return false;
        const int64_t bytes = Le32(tag + 4);
        if (Le32(tag) >> 16 != 0 || bytes > size - at - 8)
            return false;
        at += 8 + bytes;
        ++elements;
    }
    if (at != size || elements != names.size())
        return false;
    mat_t* mat = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (!mat)
        return false;
    bool same = true;
    for (const std::string& name : names) {
        matvar_t* var = Mat_VarReadNextInfo(mat);
        same = var && var->name && name == var->name;
        Mat_VarFree(var);
        if (!same)
            break;
    }
    Mat_Close(mat);
    return same;
}

// An .xlsx (a zip file) that was written to its end: it starts with a local file header and
// ends with the end-of-central-directory record, right after the central directory it names.
bool ZipFileComplete(int fd, int64_t size)
{
    constexpr int64_t kEnd = 22;
    uint8_t start[4];
    uint8_t end[kEnd];
    if (size < 4 + kEnd || ReadExact(fd, start, sizeof start, 0) != ReadStatus::Ok ||
        ReadExact(fd, end, sizeof end, static_cast<uint64_t>(size - kEnd)) != ReadStatus::Ok)
        return false;
    if (Le32(start) != 0x04034b50 || Le32(end) != 0x06054b50)
        return false;
    const int64_t directorySize = Le32(end + 12);
    const int64_t directoryOffset = Le32(end + 16);
    if (directoryOffset == 0xFFFFFFFF) {
        // Zip64: the 20-byte locator of the zip64 end record stands right before.
        uint8_t locator[4];
        return size >= 4 + kEnd + 20 &&
            ReadExact(fd, locator, sizeof locator, static_cast<uint64_t>(size - kEnd - 20)) ==
            ReadStatus::Ok &&
            Le32(locator) == 0x07064b50;
    }
    return directorySize > 0 && directoryOffset + directorySize == size - kEnd;
}

// The reason of a failed commit of a file a library wrote.
std::string CommitReason(const platform::AtomicFile& file, platform::AtomicFileStatus status)
{
    return platform::AtomicFileErrorText(status, file.ErrorNumber() ? file.ErrorNumber() : EIO);
}

bool ExportText(const CVidarraDoc& doc, const std::vector<const CMarker*>& markers, const std::string& path,
                const MarkerExportOptions& o)
{
    std::string bytes;
    std::error_code ec;
    if (o.append && std::filesystem::exists(path, ec)) {
        // Appending copies the old content into the new file, so a failure keeps it as it was.
        // Read without blocking: a FIFO at the name would otherwise hang the export.
        std::string reason;
        if (platform::ReadRegularFile(path, std::numeric_limits<size_t>::max() - 1, bytes, &reason) !=
            platform::ReadFileStatus::Ok) {
            Message(WithFileReason(markerexportmsg::CannotOpen, path,
                                   reason.empty() ? SystemReason(EIO) : reason));
            return false;
        }
    }
    bytes += TextLines(doc, markers, o);
    platform::AtomicFile file;
    if (file.Open(path) != platform::AtomicFileStatus::Ok) {
        Message(WithFileReason(markerexportmsg::CannotOpen, path, SystemReason(file.ErrorNumber())));
        return false;
    }
    if (!file.Write(bytes.data(), bytes.size()) || file.Commit() != platform::AtomicFileStatus::Ok) {
        const int error = file.ErrorNumber();
        file.Abandon();
        Message(WithFileReason(markerexportmsg::WriteError, path, SystemReason(error ? error : EIO)));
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

    bool ok = true;
    for (size_t k = 0; k < markers.size() && ok; ++k) {
        const CMarker& m = *markers[k];
        const size_t rows = static_cast<size_t>(m.GetOccurrenceCount());
        std::vector<double> data(rows * columns);
        for (size_t i = 0; i < rows; ++i) {
            const std::vector<double> row = Numbers(doc, m, i, o);
            for (size_t c = 0; c < columns; ++c)
                data[c * rows + i] = row[c];  // column by column
        }
        size_t dims[2] = {rows, columns};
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
    // matio buffers its writes and may not tell when they fail (a full disk): a failed close or
    // a file that does not read back whole is a write error like that of the other exports.
    const platform::AtomicFileStatus status = file.Commit(
        [&](int fd, int64_t size) { return closed && MatFileComplete(fd, size, file.TempPath(), varNames); });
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
    // Rows and columns count from 0 here; the sheet holds 1,048,576 rows.
    int64_t rows = o.headers ? 1 : 0;
    for (const CMarker* m : markers)
        rows += m->GetOccurrenceCount();
    const bool fits = rows <= static_cast<int64_t>(LXW_ROW_MAX);
    bool ok = fits;
    lxw_row_t row = 0;
    if (ok && o.headers) {
        lxw_col_t col = 0;
        for (int c = 0; c < MEC_COUNT && ok; ++c)
            if (o.columns[static_cast<size_t>(c)])
                ok = worksheet_write_string(sheet, row, col++, kHeaderNames[c], nullptr) == LXW_NO_ERROR;
        ++row;
    }
    for (size_t k = 0; k < markers.size() && ok; ++k) {
        const CMarker& m = *markers[k];
        for (size_t i = 0; i < static_cast<size_t>(m.GetOccurrenceCount()) && ok; ++i, ++row) {
            lxw_col_t col = 0;
            if (o.columns[MEC_NAME])
                ok = worksheet_write_string(sheet, row, col++, m.m_name.c_str(), nullptr) == LXW_NO_ERROR;
            for (double v : Numbers(doc, m, i, o))
                ok = ok && worksheet_write_number(sheet, row, col++, v, nullptr) == LXW_NO_ERROR;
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
    else if (const platform::AtomicFileStatus status = file.Commit(ZipFileComplete);
             status != platform::AtomicFileStatus::Ok)
        reason = CommitReason(file, status);
    if (!reason.empty()) {
        Message(WithFileReason(markerexportmsg::WriteError, path, reason));
        return false;
    }
    return true;
}

}  // namespace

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
