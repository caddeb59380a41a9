#include "markup/model/ExportReadBack.h"

#include "records/ByteCodec.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace markerexport {

namespace {

uint16_t Le16(const uint8_t* p) { return bytecodec::Load<uint16_t>(p); }
uint32_t Le32(const uint8_t* p) { return bytecodec::Load<uint32_t>(p); }

// ---- MAT 5 ----

constexpr uint32_t kMiInt8 = 1;
constexpr uint32_t kMiInt32 = 5;
constexpr uint32_t kMiUint32 = 6;
constexpr uint32_t kMiDouble = 9;
constexpr uint32_t kMiMatrix = 14;
constexpr uint8_t kMxDoubleClass = 6;

// One data element of a matrix: its type and where its bytes are. Small elements (four bytes of
// data or fewer) keep their bytes inside the tag.
struct Element {
    uint32_t type = 0;
    uint64_t size = 0;  // bytes of data
    uint64_t data = 0;  // where they start
    uint64_t end = 0;  // where the next element starts
};

std::optional<Element> ReadElement(ReadableSource& file, uint64_t at, uint64_t limit)
{
    uint8_t tag[8];
    if (at > limit || limit - at < sizeof tag || !file.ReadInto(at, tag, sizeof tag))
        return std::nullopt;
    Element e;
    if (const uint32_t small = Le32(tag) >> 16; small != 0) {
        if (small > 4)
            return std::nullopt;
        e.type = Le32(tag) & 0xFFFF;
        e.size = small;
        e.data = at + 4;
        e.end = at + 8;
        return e;
    }
    e.type = Le32(tag);
    e.size = Le32(tag + 4);
    e.data = at + 8;
    const uint64_t padded = (e.size + 7) / 8 * 8;
    if (padded > limit - e.data)
        return std::nullopt;
    e.end = e.data + padded;
    return e;
}

bool MatMatrixHolds(ReadableSource& file, uint64_t at, uint64_t end, const MatMatrixMeant& meant,
                    const std::vector<double>& values)
{
    if (values.size() != meant.rows * meant.columns)
        return false;
    // Array flags: class double, not complex, global or logical.
    const auto flags = ReadElement(file, at, end);
    uint8_t flagBytes[8];
    if (!flags || flags->type != kMiUint32 || flags->size != 8 || !file.ReadInto(flags->data, flagBytes, 8) ||
        flagBytes[0] != kMxDoubleClass || (flagBytes[1] & 0x0E) != 0)
        return false;
    const auto dims = ReadElement(file, flags->end, end);
    uint8_t dimBytes[8];
    if (!dims || dims->type != kMiInt32 || dims->size != 8 || !file.ReadInto(dims->data, dimBytes, 8) ||
        Le32(dimBytes) != meant.rows || Le32(dimBytes + 4) != meant.columns)
        return false;
    const auto name = ReadElement(file, dims->end, end);
    std::string nameBytes(meant.name.size(), '\0');
    if (!name || name->type != kMiInt8 || name->size != meant.name.size() ||
        !file.ReadInto(name->data, nameBytes.data(), nameBytes.size()) || nameBytes != meant.name)
        return false;
    const auto real = ReadElement(file, name->end, end);
    if (!real || real->type != kMiDouble || real->size != values.size() * 8 || real->end != end)
        return false;
    // Every value, bit for bit, a block at a time.
    constexpr size_t kBlock = 8192;
    uint8_t block[kBlock * 8];
    for (size_t i = 0; i < values.size(); i += kBlock) {
        const size_t n = std::min(kBlock, values.size() - i);
        if (!file.ReadInto(real->data + i * 8, block, n * 8))
            return false;
        for (size_t j = 0; j < n; ++j) {
            if (bytecodec::Load<uint64_t>(block + j * 8) != std::bit_cast<uint64_t>(values[i + j]))
                return false;
        }
    }
    return true;
}

// ---- zip and worksheet XML ----

struct ZipMember {
    std::string name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t packed = 0;
    uint64_t size = 0;
    uint64_t local = 0;
};

// Inflates (or copies) one member, checking its size and checksum; keep receives the bytes.
bool Unpack(ReadableSource& file, const ZipMember& m, uint64_t dataEnd, std::string* keep)
{
    uint8_t local[30];
    if (m.local > dataEnd || dataEnd - m.local < sizeof local || !file.ReadInto(m.local, local, sizeof local) ||
        Le32(local) != 0x04034b50)
        return false;
    const uint64_t nameSize = Le16(local + 26);
    const uint64_t extraSize = Le16(local + 28);
    const uint64_t data = m.local + sizeof local + nameSize + extraSize;
    std::string localName(nameSize, '\0');
    if (data > dataEnd || m.packed > dataEnd - data ||
        !file.ReadInto(m.local + sizeof local, localName.data(), localName.size()) || localName != m.name)
        return false;
    if (m.method != 0 && m.method != 8)
        return false;
    z_stream z {};
    if (m.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    struct Ender {
        z_stream* z;
        bool on;
        ~Ender()
        {
            if (on)
                inflateEnd(z);
        }
    } ender {&z, m.method == 8};
    constexpr size_t kBlock = 1 << 16;
    std::vector<uint8_t> in(kBlock);
    std::vector<uint8_t> out(kBlock);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t produced = 0;
    bool ended = m.method == 0;
    auto take = [&](const uint8_t* p, size_t n) {
        crc = crc32(crc, p, static_cast<uInt>(n));
        produced += n;
        if (keep)
            keep->append(reinterpret_cast<const char*>(p), n);
    };
    for (uint64_t done = 0; done < m.packed;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, m.packed - done));
        if (!file.ReadInto(data + done, in.data(), n))
            return false;
        done += n;
        if (m.method == 0) {
            take(in.data(), n);
            continue;
        }
        if (ended)
            return false;  // bytes after the end of the stream
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
        while (z.avail_in > 0 && !ended) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END)
                return false;
            take(out.data(), out.size() - z.avail_out);
            ended = r == Z_STREAM_END;
            if (produced > m.size)
                return false;
        }
        if (ended && z.avail_in > 0)
            return false;
    }
    return ended && produced == m.size && crc == m.crc;
}

// The members of a whole zip file: the end record closes the file right after the central
// directory it names, and every member's data lies before that directory.
bool ZipMembers(ReadableSource& file, std::vector<ZipMember>& members, uint64_t& dataEnd)
{
    constexpr uint64_t kEnd = 22;
    const uint64_t size = file.Size();
    uint8_t end[kEnd];
    if (size < kEnd || !file.ReadInto(size - kEnd, end, kEnd) || Le32(end) != 0x06054b50 ||
        Le16(end + 20) != 0 || Le16(end + 4) != 0 || Le16(end + 6) != 0 || Le16(end + 8) != Le16(end + 10))
        return false;
    const uint64_t count = Le16(end + 10);
    const uint64_t directorySize = Le32(end + 12);
    const uint64_t directory = Le32(end + 16);
    if (directory > size - kEnd || directorySize != size - kEnd - directory)
        return false;
    uint64_t at = directory;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t entry[46];
        if (size - kEnd - at < sizeof entry || !file.ReadInto(at, entry, sizeof entry) ||
            Le32(entry) != 0x02014b50)
            return false;
        ZipMember m;
        m.method = Le16(entry + 10);
        m.crc = Le32(entry + 16);
        m.packed = Le32(entry + 20);
        m.size = Le32(entry + 24);
        m.local = Le32(entry + 42);
        const uint64_t nameSize = Le16(entry + 28);
        const uint64_t rest = nameSize + Le16(entry + 30) + Le16(entry + 32);
        if (size - kEnd - at - sizeof entry < rest)
            return false;
        m.name.resize(nameSize);
        if (!file.ReadInto(at + sizeof entry, m.name.data(), m.name.size()))
            return false;
        at += sizeof entry + rest;
        members.push_back(std::move(m));
    }
    dataEnd = directory;
    return at == size - kEnd;
}

std::string_view AttributeOf(std::string_view tag, std::string_view name)
{
    const std::string key = " " + std::string(name) + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string_view::npos)
        return {};
    const size_t start = at + key.size();
    const size_t end = tag.find('"', start);
    return end == std::string_view::npos ? std::string_view() : tag.substr(start, end - start);
}

std::string Unescape(std::string_view s)
{
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool replaced = false;
        if (s[i] == '&')
            for (const auto& [entity, c] : kEntities)
                if (s.substr(i, entity.size()) == entity) {
                    out.push_back(c);
                    i += entity.size();
                    replaced = true;
                    break;
                }
        if (!replaced)
            out.push_back(s[i++]);
    }
    return out;
}

// The text as the sheet stores it: control characters other than tab and line feed as _xHHHH_.
std::string SheetText(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n') {
            char code[8];
            std::snprintf(code, sizeof code, "_x%04X_", u);
            out += code;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The shared strings, in order.
std::vector<std::string> SharedStrings(std::string_view xml)
{
    std::vector<std::string> out;
    for (size_t at = xml.find("<si>"); at != std::string_view::npos; at = xml.find("<si>", at)) {
        const size_t end = xml.find("</si>", at);
        const size_t t = xml.find("<t", at);
        const size_t open = t == std::string_view::npos ? t : xml.find('>', t);
        const size_t close = open == std::string_view::npos ? open : xml.find("</t>", open);
        if (end == std::string_view::npos || close == std::string_view::npos || close > end)
            return {};
        out.push_back(Unescape(xml.substr(open + 1, close - open - 1)));
        at = end;
    }
    return out;
}

std::string ColumnName(size_t column)
{
    std::string name;
    for (size_t c = column + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

// The number a sheet gives back for v: libxlsxwriter keeps 16 significant digits.
std::optional<double> AsStored(double v)
{
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%.16G", v);
    double out = 0;
    if (n <= 0 || std::from_chars(text, text + n, out).ec != std::errc())
        return std::nullopt;
    return out;
}

bool CellHolds(std::string_view tag, std::string_view body, const std::string& ref, const SheetCell& meant,
               const std::vector<std::string>& strings)
{
    if (tag.ends_with('/') || AttributeOf(tag, "r") != ref)
        return false;  // an empty cell holds nothing that was meant
    const size_t v = body.find("<v>");
    const size_t vEnd = body.find("</v>");
    if (v == std::string_view::npos || vEnd == std::string_view::npos || vEnd < v)
        return false;
    const std::string_view value = body.substr(v + 3, vEnd - v - 3);
    const std::string_view type = AttributeOf(tag, "t");
    if (meant.isText) {
        size_t index = 0;
        return type == "s" &&
            std::from_chars(value.data(), value.data() + value.size(), index).ptr == value.data() + value.size() &&
            index < strings.size() && strings[index] == SheetText(meant.text);
    }
    double number = 0;
    const auto stored = AsStored(meant.number);
    return (type.empty() || type == "n") && stored &&
        std::from_chars(value.data(), value.data() + value.size(), number).ptr == value.data() + value.size() &&
        number == *stored;
}

bool SheetHolds(std::string_view xml, const std::vector<std::string>& strings, size_t rowCount, const SheetRow& row)
{
    const size_t start = xml.find("<sheetData");
    if (start == std::string_view::npos)
        return false;
    const size_t startEnd = xml.find('>', start);
    if (startEnd == std::string_view::npos)
        return false;
    size_t at = startEnd + 1;
    if (xml[startEnd - 1] == '/')
        return rowCount == 0;  // <sheetData/>
    const size_t dataEnd = xml.find("</sheetData>", at);
    if (dataEnd == std::string_view::npos)
        return false;
    const std::string_view data = xml.substr(0, dataEnd);
    std::vector<SheetCell> cells;
    for (size_t r = 0; r < rowCount; ++r) {
        row(r, cells);
        const size_t rowAt = data.find("<row ", at);
        const size_t rowTagEnd = rowAt == std::string_view::npos ? rowAt : data.find('>', rowAt);
        if (rowTagEnd == std::string_view::npos || data.find('<', at) != rowAt)
            return false;
        const std::string number = std::to_string(r + 1);
        if (AttributeOf(data.substr(rowAt, rowTagEnd - rowAt), "r") != number)
            return false;
        const size_t rowEnd = data.find("</row>", rowTagEnd);
        if (rowEnd == std::string_view::npos)
            return false;
        const std::string_view cellsXml = data.substr(0, rowEnd);
        size_t c = rowTagEnd + 1;
        for (size_t j = 0; j < cells.size(); ++j) {
            const size_t cellAt = cellsXml.find("<c ", c);
            if (cellAt != c)
                return false;
            const size_t tagEnd = cellsXml.find('>', cellAt);
            const size_t cellEnd = tagEnd == std::string_view::npos ? tagEnd : cellsXml.find("</c>", tagEnd);
            if (cellEnd == std::string_view::npos)
                return false;
            if (!CellHolds(cellsXml.substr(cellAt, tagEnd - cellAt), cellsXml.substr(tagEnd, cellEnd - tagEnd),
                           ColumnName(j) + number, cells[j], strings))
                return false;
            c = cellEnd + 4;
        }
        if (c != rowEnd)
            return false;  // a cell that was not meant
        at = rowEnd + 6;
    }
    return at == dataEnd;
}

}  // namespace

bool MatFileHolds(ReadableSource& file, const std::vector<MatMatrixMeant>& meant, const MatValues& values)
{
    constexpr uint64_t kHeader = 128;
    const uint64_t size = file.Size();
    uint8_t header[kHeader];
    // Version 0x0100, written on a little-endian machine.
    if (size < kHeader || !file.ReadInto(0, header, kHeader) || Le16(header + 124) != 0x0100 ||
        header[126] != 'I' || header[127] != 'M')
        return false;
    uint64_t at = kHeader;
    for (size_t k = 0; k < meant.size(); ++k) {
        uint8_t tag[8];
        if (size - at < sizeof tag || !file.ReadInto(at, tag, sizeof tag) || Le32(tag) != kMiMatrix)
            return false;
        const uint64_t bytes = Le32(tag + 4);
        if (bytes > size - at - sizeof tag || !MatMatrixHolds(file, at + 8, at + 8 + bytes, meant[k], values(k)))
            return false;
        at += 8 + bytes;
    }
    return at == size;
}

bool XlsxFileHolds(ReadableSource& file, size_t rowCount, const SheetRow& row)
{
    std::vector<ZipMember> members;
    uint64_t dataEnd = 0;
    if (!ZipMembers(file, members, dataEnd))
        return false;
    static constexpr std::string_view kSheet = "xl/worksheets/sheet1.xml";
    static constexpr std::string_view kStrings = "xl/sharedStrings.xml";
    std::string sheet;
    std::string strings;
    bool sawSheet = false;
    for (const ZipMember& m : members) {
        std::string* keep = m.name == kSheet ? &sheet : m.name == kStrings ? &strings : nullptr;
        sawSheet = sawSheet || m.name == kSheet;
        if (!Unpack(file, m, dataEnd, keep))
            return false;
    }
    return sawSheet && SheetHolds(sheet, SharedStrings(strings), rowCount, row);
}

bool AppendedFileHolds(ReadableSource& file, ReadableSource& earlier, std::string_view lines)
{
    const uint64_t before = earlier.Size();
    if (file.Size() < before || file.Size() - before != lines.size())
        return false;
    constexpr size_t kBlock = 1 << 16;
    std::vector<uint8_t> got(kBlock);
    std::vector<uint8_t> meant(kBlock);
    for (uint64_t at = 0; at < before; at += kBlock) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, before - at));
        if (!file.ReadInto(at, got.data(), n) || !earlier.ReadInto(at, meant.data(), n) ||
            std::memcmp(got.data(), meant.data(), n) != 0)
            return false;
    }
    for (size_t at = 0; at < lines.size(); at += kBlock) {
        const size_t n = std::min(kBlock, lines.size() - at);
        if (!file.ReadInto(before + at, got.data(), n) || std::memcmp(got.data(), lines.data() + at, n) != 0)
            return false;
    }
    return true;
}

}  // namespace markerexport
