/*
 * Walks a container of records front to back while holding one window of the source in view.
 * DataFileReader steps from header to header, each header's size giving the offset of the next
 * record, and asks MappedView to bring the needed range into the window. Moving the window
 * replaces the base pointer, so record views handed out earlier must not be used after the next
 * read. ZT2FileReader sits on top and supplies the running index.
 */
#include "records/DataFileReader.h"

namespace {
constexpr uint64_t kGranule = kAllocationGranularity;

// An exact multiple stays as it is: with a step of 65536, 65536 gives 65536 and 65537 gives
// 131072.
uint64_t RoundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }
}  // namespace

// ---- MappedView ----------------------------------------------------------

bool MappedView::Open(ReadableSource& source, uint32_t windowSize, uint64_t offset)
{
    uint64_t size = source.Size();
    uint64_t w = windowSize;
    if (w == 0) {
        if (size >= (uint64_t {1} << 32))
            return false;
        w = size;
    }
    if (offset > size)
        return false;
    if (IsOpen() || m_source)
        Close();
    uint64_t m = RoundUp(w, kGranule);
    if (m < 2 * kGranule)
        m = 2 * kGranule;
    if (m + kGranule > UINT32_MAX)
        return false;
    m_source = &source;
    // The spare granule covers an unaligned start: windowSize 100000 gives m = 131072 and a window
    // of 196608, so 131072 bytes fit even when they start 65535 bytes into a granule.
    m_windowSize = static_cast<uint32_t>(m + kGranule);
    if (!MapAt(offset, static_cast<uint32_t>(m - offset % kGranule))) {
        Close();
        return false;
    }
    return true;
}

bool MappedView::MapAt(uint64_t offset, uint32_t length)
{
    if (!m_source)
        return false;
    uint64_t size = m_source->Size();
    if (length == 0 || offset > size)
        return false;
    uint64_t p = offset % kGranule;
    uint64_t aligned = offset - p;
    uint64_t need = RoundUp(p + length, kGranule);
    if (need > m_windowSize)
        return false;
    uint64_t viewLength = m_windowSize;
    // Near the end the view is clipped to the source, so success here does not promise the whole
    // range; Remap checks that afterwards.
    if (size - aligned < viewLength)
        viewLength = size - aligned;
    const uint8_t* base = viewLength ? m_source->Read(aligned, static_cast<size_t>(viewLength)) : nullptr;
    ++m_mapCount;
    if (!base) {
        // With m_base null IsOpen turns false, so Remap refuses further ranges until Open succeeds
        // again.
        m_base = nullptr;
        m_current = nullptr;
        m_mappedSize = 0;
        return false;
    }
    m_base = base;
    m_viewOffset = aligned;
    m_mappedSize = static_cast<uint32_t>(viewLength);
    m_currentOffset = static_cast<uint32_t>(p);
    m_current = m_base + p;
    return true;
}

bool MappedView::Remap(uint64_t offset, uint32_t length)
{
    if (!IsOpen())
        return false;
    if (!MapAt(offset, length))
        return false;
    // In a source of 70000 bytes, a range from 65600 to 73600 gets a view from 65536 to 70000 and
    // is refused here.
    uint64_t end = m_viewOffset + m_mappedSize;
    if (offset + length > end)
        return false;  // runs past the end of the source
    m_currentOffset = static_cast<uint32_t>(offset - m_viewOffset);
    m_current = m_base + m_currentOffset;
    return true;
}

bool MappedView::Close()
{
    bool was = m_source != nullptr;
    m_source = nullptr;
    m_base = nullptr;
    m_current = nullptr;
    m_viewOffset = 0;
    m_mappedSize = 0;
    m_currentOffset = 0;
    return was;
}

// ---- DataFileReader ------------------------------------------------------

DataFileReader::DataFileReader(const std::string& path, uint32_t windowSize)
    : m_file(std::make_unique<FileMapping>())
{
    if (!m_file->Open(path, true)) {
        m_error = m_file->ErrorText();
        m_status = Status::NotOpen;
        return;
    }
    m_source = m_file.get();
    Start(windowSize);
}

DataFileReader::DataFileReader(ReadableSource& source, uint32_t windowSize) : m_source(&source)
{
    if (source.Size() == 0) {
        m_error = "File is empty";
        m_status = Status::NotOpen;
        return;
    }
    Start(windowSize);
}

DataFileReader::~DataFileReader()
{
    // The view points into the source, so it lets go before the mapping is closed.
    m_view.Close();
    if (m_file)
        m_file->Close();
}

void DataFileReader::Start(uint32_t windowSize)
{
    m_size = m_source->Size();
    if (!m_view.Open(*m_source, windowSize, 0)) {
        m_error = "Cannot read the file";
        m_status = Status::NotOpen;
        return;
    }
    // Record 0 whole; a file too short for it leaves the view closed.
    bool ok = m_size >= kKDPHeaderSize && m_view.EnsureMapped(0, kKDPHeaderSize);
    if (ok) {
        // The record's size stands in its header, so the header is mapped first and the whole
        // record only once its size is known.
        m_recordSize = KDPRecordSize(bytecodec::Load<uint16_t>(m_view.Current() + 2));
        ok = m_recordSize <= m_size && m_view.EnsureMapped(0, static_cast<uint32_t>(m_recordSize));
    }
    if (!ok) {
        m_view.Close();
        m_error = "The first record is cut off by the end of the file";
        m_status = Status::Truncated;
    }
}

KDPRecordView DataFileReader::Fail(Status status, const std::string& text)
{
    m_status = status;
    m_error = text;
    return {};
}

KDPRecordView DataFileReader::GetRecordSlow(int64_t index)
{
    if (!m_view.IsOpen())
        return Fail(Status::NotOpen, m_error.empty() ? "Not open" : m_error);
    if (index < m_index)
        return Fail(Status::Backward, "Records are read forwards only");
    // Step over headers only, by the cached size of the current record.
    while (m_index < index) {
        uint64_t next = m_offset + m_recordSize;
        if (next >= m_size) {
            // Landing exactly on the end means no more records, landing beyond it a cut-off one:
            // offset 80 plus size 20 gives End in a source of 100 bytes but Truncated in one of
            // 98.
            if (next == m_size)
                return Fail(Status::End, "");
            return Fail(Status::Truncated, "A record runs past the end of the file");
        }
        if (next + kKDPHeaderSize > m_size)
            return Fail(Status::Truncated, "The file ends inside a record header");
        if (!m_view.EnsureMapped(next, kKDPHeaderSize))
            return Fail(Status::ReadError, "Cannot read the record header");
        // The position moves only once the new header is mapped, so a failure above leaves index,
        // offset and size describing the same record.
        m_offset = next;
        m_recordSize = KDPRecordSize(bytecodec::Load<uint16_t>(m_view.Current() + 2));
        ++m_index;
    }
    if (m_offset + m_recordSize > m_size)
        return Fail(Status::Truncated, "A record runs past the end of the file");
    if (!m_view.EnsureMapped(m_offset, static_cast<uint32_t>(m_recordSize)))
        return Fail(Status::ReadError, "Cannot read the record");
    // A refusal such as Backward leaves the position intact; clearing its status here lets
    // GetRecord take the inline path again.
    if (m_status != Status::Ok) {
        m_status = Status::Ok;
        m_error.clear();
    }
    return KDPRecordView::FromBytes(m_view.Current(), m_recordSize);
}

// ---- ZT2FileReader -------------------------------------------------------

ZT2FileReader::ZT2FileReader(const std::string& path, uint32_t windowSize) : m_reader(path, windowSize)
{
    Start();
}

ZT2FileReader::ZT2FileReader(ReadableSource& source, uint32_t windowSize) : m_reader(source, windowSize)
{
    Start();
}

void ZT2FileReader::Start()
{
    if (!m_reader.IsOpen())
        return;
    m_next = m_reader.FirstIndex();
    // m_next is not advanced, so the first ReadNext asks for index 0 again and gets the same
    // record through GetRecordSlow.
    KDPRecordView first = m_reader.GetRecord(m_next);
    m_startsWithVersion = first && first.Type() == KDP_Version;
}
