#include "markup/model/ExportReadBack.h"

#include "records/ByteCodec.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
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

// Takes the bytes of a member piece by piece as they are inflated; false refuses the member.
using MemberSink = std::function<bool(const char* p, size_t n)>;

// Inflates (or copies) one member a block at a time, checking its size and checksum; sink, when
// given, receives the bytes as they come.
bool Unpack(ReadableSource& file, const ZipMember& m, uint64_t dataEnd, const MemberSink& sink)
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
        return !sink || sink(reinterpret_cast<const char*>(p), n);
    };
    for (uint64_t done = 0; done < m.packed;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, m.packed - done));
        if (!file.ReadInto(data + done, in.data(), n))
            return false;
        done += n;
        if (m.method == 0) {
            if (!take(in.data(), n))
                return false;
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
            ended = r == Z_STREAM_END;
            if (produced + (out.size() - z.avail_out) > m.size || !take(out.data(), out.size() - z.avail_out))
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

// Checks the worksheet's XML piece by piece as it is inflated, keeping only what the row being
// read needs: the sheetData must hold exactly rowCount rows with the cells meant, in order, and
// nothing else. What comes before and after sheetData is passed over.
class SheetStream {
public:
    SheetStream(const std::vector<std::string>& strings, size_t rowCount, const SheetRow& row)
        : m_strings(strings),
          m_rowCount(rowCount),
          m_row(row)
    {
    }

    // False when what came so far already differs from what was meant.
    bool Take(const char* p, size_t n)
    {
        if (m_stage == Stage::After)
            return true;
        m_pending.append(p, n);
        size_t at = 0;
        const bool ok = Advance(at);
        m_pending.erase(0, at);
        // One row's XML is small whatever the row count: a piece that never ends is refused.
        return ok && m_pending.size() <= kLongestPiece;
    }
    // True when the whole sheetData came as meant.
    bool Finished() const { return m_stage == Stage::After; }

private:
    static constexpr size_t kLongestPiece = size_t {1} << 20;
    static constexpr std::string_view kDataStart = "<sheetData";
    static constexpr std::string_view kDataEnd = "</sheetData>";
    enum class Stage { Before, Rows, After };

    // Consumes the complete pieces of m_pending from at on; at ends where the first piece still
    // incomplete starts.
    bool Advance(size_t& at)
    {
        const std::string_view xml = m_pending;
        if (m_stage == Stage::Before) {
            const size_t start = xml.find(kDataStart, at);
            if (start == std::string_view::npos) {
                // Keep what may be the start of the name.
                at = xml.size() > kDataStart.size() ? xml.size() - (kDataStart.size() - 1) : 0;
                return true;
            }
            const size_t startEnd = xml.find('>', start);
            if (startEnd == std::string_view::npos) {
                at = start;
                return true;
            }
            at = startEnd + 1;
            if (xml[startEnd - 1] == '/') {  // <sheetData/>
                m_stage = Stage::After;
                at = xml.size();
                return m_rowCount == 0;
            }
            m_stage = Stage::Rows;
        }
        while (m_stage == Stage::Rows) {
            if (m_r == m_rowCount) {
                if (xml.size() - at < kDataEnd.size())
                    return true;
                if (xml.substr(at, kDataEnd.size()) != kDataEnd)
                    return false;  // a row or anything else that was not meant
                m_stage = Stage::After;
                at = xml.size();
                return true;
            }
            const size_t rowAt = xml.find('<', at);
            if (rowAt == std::string_view::npos) {
                at = xml.size();  // text between rows
                return true;
            }
            at = rowAt;
            const size_t rowEnd = xml.find("</row>", rowAt);
            if (xml.size() - rowAt < 5 || rowEnd == std::string_view::npos) {
                // Only a row may come here; anything else is refused at once.
                return xml.substr(rowAt, 5) ==
                    std::string_view("<row ").substr(0, std::min<size_t>(5, xml.size() - rowAt));
            }
            if (!RowHolds(xml.substr(rowAt, rowEnd - rowAt)))
                return false;
            at = rowEnd + 6;
            ++m_r;
        }
        at = xml.size();
        return true;
    }

    // One whole row, from "<row " to just before its "</row>".
    bool RowHolds(std::string_view rowXml)
    {
        if (!rowXml.starts_with("<row ") || rowXml.find(kDataEnd) != std::string_view::npos)
            return false;
        m_row(m_r, m_cells);
        const size_t rowTagEnd = rowXml.find('>');
        if (rowTagEnd == std::string_view::npos)
            return false;
        const std::string number = std::to_string(m_r + 1);
        if (AttributeOf(rowXml.substr(0, rowTagEnd), "r") != number)
            return false;
        size_t c = rowTagEnd + 1;
        for (size_t j = 0; j < m_cells.size(); ++j) {
            if (rowXml.compare(c, 3, "<c ") != 0)
                return false;
            const size_t tagEnd = rowXml.find('>', c);
            const size_t cellEnd = tagEnd == std::string_view::npos ? tagEnd : rowXml.find("</c>", tagEnd);
            if (cellEnd == std::string_view::npos)
                return false;
            if (!CellHolds(rowXml.substr(c, tagEnd - c), rowXml.substr(tagEnd, cellEnd - tagEnd),
                           ColumnName(j) + number, m_cells[j], m_strings))
                return false;
            c = cellEnd + 4;
        }
        return c == rowXml.size();  // else a cell that was not meant
    }

    const std::vector<std::string>& m_strings;
    const size_t m_rowCount;
    const SheetRow& m_row;
    Stage m_stage = Stage::Before;
    size_t m_r = 0;  // the next row
    std::string m_pending;
    std::vector<SheetCell> m_cells;
};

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
    // The shared strings first, wherever they lie: the sheet's text cells point into them. They
    // hold each distinct text once, so they stay small whatever the row count.
    std::string stringsXml;
    bool sawStrings = false;
    for (const ZipMember& m : members) {
        if (m.name != kStrings)
            continue;
        if (sawStrings)
            return false;  // one of that name only
        sawStrings = true;
        if (!Unpack(file, m, dataEnd, [&](const char* p, size_t n) {
                stringsXml.append(p, n);
                return true;
            }))
            return false;
    }
    const std::vector<std::string> strings = SharedStrings(stringsXml);
    stringsXml = std::string();
    SheetStream sheet(strings, rowCount, row);
    bool sawSheet = false;
    for (const ZipMember& m : members) {
        if (m.name == kStrings)
            continue;
        const bool isSheet = m.name == kSheet;
        if (isSheet && sawSheet)
            return false;  // one sheet of that name only
        sawSheet = sawSheet || isSheet;
        if (!Unpack(file, m, dataEnd,
                    isSheet ? MemberSink([&](const char* p, size_t n) { return sheet.Take(p, n); })
                            : MemberSink()))
            return false;
    }
    return sawSheet && sheet.Finished();
}

bool XlsxHasMemberOfSize(ReadableSource& file, uint64_t size)
{
    std::vector<ZipMember> members;
    uint64_t dataEnd = 0;
    if (!ZipMembers(file, members, dataEnd))
        return false;
    return std::any_of(members.begin(), members.end(), [&](const ZipMember& m) { return m.size == size; });
}

bool RangesHold(ReadableSource& file, const std::vector<ByteRange>& ranges, const TextPieces& meant)
{
    size_t range = 0;
    uint64_t at = ranges.empty() ? 0 : ranges[0].begin;
    std::vector<uint8_t> got;
    bool holds = true;
    meant([&](std::string_view piece) {
        while (holds && !piece.empty()) {
            while (range < ranges.size() && at >= ranges[range].end) {
                if (++range < ranges.size())
                    at = ranges[range].begin;
            }
            if (range == ranges.size() || at < ranges[range].begin) {
                holds = false;  // more text meant than was written
                break;
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), ranges[range].end - at));
            got.resize(n);
            if (at > file.Size() || n > file.Size() - at || !file.ReadInto(at, got.data(), n) ||
                std::memcmp(got.data(), piece.data(), n) != 0)
                holds = false;
            at += n;
            piece.remove_prefix(n);
        }
        return holds;
    });
    if (!holds)
        return false;
    // Nothing written beyond the text meant.
    while (range < ranges.size() && at >= ranges[range].end) {
        if (++range < ranges.size())
            at = ranges[range].begin;
    }
    return range == ranges.size();
}

}  // namespace markerexport
