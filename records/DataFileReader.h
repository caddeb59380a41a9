#pragma once
// Forward reading of data-record containers through a moving window.
//
// DataFileReader hands out records by index, one at a time; a returned view
// stays valid until the next GetRecord call. Every view covers the whole
// record its header announces: a record cut off by the end of the data is
// never handed out (GetRecord returns a null view and LastStatus() says
// Truncated), so callers may read the full payload of any view they get.

#include "platform/ReadableSource.h"
#include "records/FileMapping.h"
#include "records/KDPHeader.h"

#include <cstdint>
#include <memory>
#include <string>

// The window's granule: views start at multiples of it.
constexpr uint32_t kAllocationGranularity = 64 * 1024;

// Abstract source of records.
class DataReader {
public:
    virtual ~DataReader() = default;
    virtual bool IsValid() = 0;
    virtual int64_t FirstIndex() = 0;
    // Nonzero when indices can only be visited in increasing order.
    virtual int IsSequential() = 0;
    // The record at index, or a null view.
    virtual KDPRecordView GetRecord(int64_t index) = 0;
};

// One window over a source, moved forward as records are read.
class MappedView {
public:
    MappedView() = default;
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    // Opens a window of windowSize bytes (0: the whole source, refused from
    // 4 GiB on) rounded up to granules, at least two, plus one granule.
    [[nodiscard]] bool Open(ReadableSource& source, uint32_t windowSize, uint64_t offset);
    // Maps the window at offset's granule; length only has to fit the window.
    [[nodiscard]] bool MapAt(uint64_t offset, uint32_t length);
    // Makes [offset, offset + length) available, remapping when needed; false
    // when the range does not lie wholly inside the source.
    [[nodiscard]] bool EnsureMapped(uint64_t offset, uint32_t length)
    {
        // The common case, a range inside the current view, stays inline.
        if (m_base && offset >= m_viewOffset && offset + length <= m_viewOffset + m_mappedSize) {
            m_currentOffset = static_cast<uint32_t>(offset - m_viewOffset);
            m_current = m_base + m_currentOffset;
            return true;
        }
        return Remap(offset, length);
    }
    bool Close();

    // The bytes [offset, offset + length) when the current view holds them
    // all, else null; maps nothing.
    const uint8_t* InView(uint64_t offset, uint64_t length) const
    {
        if (!m_base || offset < m_viewOffset || offset - m_viewOffset > m_mappedSize ||
            length > m_mappedSize - (offset - m_viewOffset))
            return nullptr;
        return m_base + (offset - m_viewOffset);
    }
    // Moves the current pointer to an offset that InView accepted.
    void SetCurrent(uint64_t offset)
    {
        m_currentOffset = static_cast<uint32_t>(offset - m_viewOffset);
        m_current = m_base + m_currentOffset;
    }

    bool IsOpen() const { return m_source != nullptr && m_base != nullptr; }
    uint64_t ViewOffset() const { return m_viewOffset; }
    uint32_t WindowSize() const { return m_windowSize; }
    uint32_t MappedSize() const { return m_mappedSize; }
    const uint8_t* Current() const { return m_current; }
    // File offset of the current pointer.
    uint64_t CurrentOffset() const { return m_viewOffset + m_currentOffset; }
    // Bytes available from the current pointer to the end of the view.
    uint64_t AvailableAtCurrent() const { return m_mappedSize - m_currentOffset; }
    // How often a window was read from the source (for tests and tuning).
    uint64_t MapCount() const { return m_mapCount; }

private:
    [[nodiscard]] bool Remap(uint64_t offset, uint32_t length);

    ReadableSource* m_source = nullptr;
    uint64_t m_viewOffset = 0;
    const uint8_t* m_base = nullptr;
    uint32_t m_windowSize = 0;
    uint32_t m_mappedSize = 0;
    const uint8_t* m_current = nullptr;
    uint32_t m_currentOffset = 0;
    uint64_t m_mapCount = 0;
};

class DataFileReader : public DataReader {
public:
    enum class Status { Ok, End, Truncated, Backward, NotOpen, ReadError };

    // Opens the file and maps record 0. On failure the view stays closed
    // (IsOpen() false) and ErrorText() says why.
    DataFileReader(const std::string& path, uint32_t windowSize);
    // Reads from a source owned by the caller, which must outlive the reader.
    DataFileReader(ReadableSource& source, uint32_t windowSize);
    ~DataFileReader() override;
    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    bool IsValid() override { return m_valid; }
    int64_t FirstIndex() override { return 0; }
    int IsSequential() override { return 1; }
    // Null for an index behind the current one (nothing changes), past the
    // last whole record, or on a read error; LastStatus() tells which.
    KDPRecordView GetRecord(int64_t index) final
    {
        // Sequential reading of a record inside the current view stays inline.
        if (index == m_index + 1 && m_status == Status::Ok) {
            uint64_t next = m_offset + m_recordSize;
            if (next + kKDPHeaderSize <= m_size) {
                if (const uint8_t* h = m_view.InView(next, kKDPHeaderSize)) {
                    uint64_t size = KDPRecordSize(bytecodec::Load<uint16_t>(h + 2));
                    if (next + size <= m_size && m_view.InView(next, size)) {
                        m_view.SetCurrent(next);
                        m_offset = next;
                        m_recordSize = size;
                        ++m_index;
                        return KDPRecordView::FromBytes(h, size);
                    }
                }
            }
        }
        return GetRecordSlow(index);
    }

    bool IsOpen() const { return m_view.IsOpen(); }
    const MappedView& View() const { return m_view; }
    uint64_t SourceSize() const { return m_source ? m_source->Size() : 0; }
    Status LastStatus() const { return m_status; }
    const std::string& ErrorText() const { return m_error; }

private:
    KDPRecordView GetRecordSlow(int64_t index);
    void Start(uint32_t windowSize);
    KDPRecordView Fail(Status status, const std::string& text);

    std::unique_ptr<FileMapping> m_file;  // when the reader opened the file itself
    ReadableSource* m_source = nullptr;
    MappedView m_view;
    int64_t m_index = 0;
    uint64_t m_offset = 0;  // file offset of the current record
    uint64_t m_recordSize = 0;  // its size by its header (the header is always mapped)
    uint64_t m_size = 0;  // size of the source
    bool m_valid = true;
    Status m_status = Status::Ok;
    std::string m_error;
};

// Sequential wrapper used to read whole containers.
class ZT2FileReader {
public:
    ZT2FileReader(const std::string& path, uint32_t windowSize);
    ZT2FileReader(ReadableSource& source, uint32_t windowSize);
    ZT2FileReader(const ZT2FileReader&) = delete;
    ZT2FileReader& operator=(const ZT2FileReader&) = delete;

    // The next record (the first call gives record 0), or a null view.
    KDPRecordView ReadNext() { return m_reader.GetRecord(m_next++); }
    // True when record 0 exists and is a Version record.
    bool StartsWithVersion() const { return m_startsWithVersion; }
    bool IsOpen() const { return m_reader.IsOpen(); }
    DataFileReader& Reader() { return m_reader; }

private:
    void Start();

    DataFileReader m_reader;
    int64_t m_next = 0;
    bool m_startsWithVersion = false;
};
