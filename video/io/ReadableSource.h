#pragma once
// The tiny source interface every reader of outside bytes parses from (the record reader, the
// ZQX block reader, the AVI reader), so the same code runs on a file (pread into a reusable
// buffer) or on bytes in memory (the damaged-input tests). Header-only and at the bottom of the
// layers, so video/ reaches it directly and the other layers as platform/ReadableSource.h.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class ReadableSource {
public:
    virtual ~ReadableSource() = default;
    // Total size in bytes.
    virtual uint64_t Size() const = 0;
    // The bytes [offset, offset + length), valid until the next Read on this
    // source; null when the range is not wholly inside the source or the
    // bytes cannot be read.
    [[nodiscard]] virtual const uint8_t* Read(uint64_t offset, size_t length) = 0;
    // The same bytes copied into dst; false when Read would give null. Unlike Read it keeps
    // nothing in the source, so a file and memory may be read this way from two threads.
    [[nodiscard]] virtual bool ReadInto(uint64_t offset, void* dst, size_t length)
    {
        const uint8_t* p = Read(offset, length);
        if (!p)
            return false;
        if (length)
            std::memcpy(dst, p, length);
        return true;
    }
};

// Bytes in memory, owned by the source (a copy) or borrowed.
class MemorySource : public ReadableSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes)
        : m_owned(std::move(bytes)),
          m_data(m_owned.data()),
          m_size(m_owned.size())
    {
    }
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) { }
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    uint64_t Size() const override { return m_size; }
    const uint8_t* Read(uint64_t offset, size_t length) override
    {
        if (offset > m_size || length > m_size - offset)
            return nullptr;
        // A valid pointer even for an empty range.
        static const uint8_t kNothing = 0;
        return m_size ? m_data + offset : &kNothing;
    }

private:
    std::vector<uint8_t> m_owned;
    const uint8_t* m_data;
    size_t m_size;
};
