#pragma once
// Little-endian field codec for binary file formats.
//
// Every field of a file is read and written one by one at an explicit byte
// offset, independent of the host's byte order and of structure padding:
//  - Load<T>(p) / Store<T>(p, v): unchecked access to sizeof(T) bytes at p;
//    the caller has already checked the bounds.
//  - ByteReader: a bounds-checked view over a byte range. Get<T>(offset)
//    returns std::nullopt when the field does not lie wholly inside the range.
//  - ByteWriter: a growing byte buffer. Put<T>() appends, Set<T>(offset)
//    overwrites inside what was already written (false when outside).
// T is one of uint8_t, uint16_t, uint32_t, uint64_t, int8_t, int16_t,
// int32_t, int64_t, float, double.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace bytecodec {

template <typename T>
concept Field = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t> ||
    std::is_same_v<T, uint64_t> || std::is_same_v<T, int8_t> || std::is_same_v<T, int16_t> ||
    std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t> || std::is_same_v<T, float> ||
    std::is_same_v<T, double>;

namespace detail {
template <size_t N> struct UnsignedOf;
template <> struct UnsignedOf<1> {
    using type = uint8_t;
};
template <> struct UnsignedOf<2> {
    using type = uint16_t;
};
template <> struct UnsignedOf<4> {
    using type = uint32_t;
};
template <> struct UnsignedOf<8> {
    using type = uint64_t;
};
}  // namespace detail

// Reads a little-endian field at p (sizeof(T) bytes, no bounds check).
template <Field T> inline T Load(const uint8_t* p)
{
    using U = typename detail::UnsignedOf<sizeof(T)>::type;
    if constexpr (std::endian::native == std::endian::little) {
        U u;
        std::memcpy(&u, p, sizeof(U));
        return std::bit_cast<T>(u);
    }
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u = static_cast<U>(u | (static_cast<U>(p[i]) << (8 * i)));
    return std::bit_cast<T>(u);
}

// Writes a little-endian field at p (sizeof(T) bytes, no bounds check).
template <Field T> inline void Store(uint8_t* p, T value)
{
    using U = typename detail::UnsignedOf<sizeof(T)>::type;
    U u = std::bit_cast<U>(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &u, sizeof(U));
        return;
    }
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// True when [offset, offset + length) lies inside a range of size bytes (no overflow).
inline bool InRange(size_t size, size_t offset, size_t length)
{
    return offset <= size && length <= size - offset;
}

// Bounds-checked read-only view over bytes owned by someone else.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) { }

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool Has(size_t offset, size_t length) const { return InRange(m_size, offset, length); }

    template <Field T> std::optional<T> Get(size_t offset) const
    {
        if (!Has(offset, sizeof(T)))
            return std::nullopt;
        return Load<T>(m_data + offset);
    }
    // Reads the field into out; false (out untouched) when it lies outside.
    template <Field T> bool Read(size_t offset, T& out) const
    {
        if (!Has(offset, sizeof(T)))
            return false;
        out = Load<T>(m_data + offset);
        return true;
    }
    // The field, or fallback when it lies outside.
    template <Field T> T GetOr(size_t offset, T fallback) const
    {
        return Has(offset, sizeof(T)) ? Load<T>(m_data + offset) : fallback;
    }
    // Copies length bytes at offset to out; false when they lie outside.
    bool CopyBytes(size_t offset, void* out, size_t length) const
    {
        if (!Has(offset, length))
            return false;
        if (length)
            std::memcpy(out, m_data + offset, length);
        return true;
    }
    // Bytes up to the first zero inside [offset, offset + maxLength) and the
    // range's end; never reads past either. Returns raw bytes (no decoding).
    std::string ZeroTerminated(size_t offset, size_t maxLength) const
    {
        if (offset >= m_size)
            return {};
        size_t limit = m_size - offset < maxLength ? m_size - offset : maxLength;
        const uint8_t* p = m_data + offset;
        const void* zero = std::memchr(p, 0, limit);
        size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : limit;
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    // A sub-view; empty when it does not lie wholly inside.
    ByteReader Sub(size_t offset, size_t length) const
    {
        if (!Has(offset, length))
            return {};
        return ByteReader(m_data + offset, length);
    }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// A growing byte buffer for building binary records or whole files in memory.
class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(size_t reserve) { m_bytes.reserve(reserve); }

    template <Field T> void Put(T value)
    {
        size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        Store<T>(m_bytes.data() + at, value);
    }
    void PutBytes(const void* data, size_t length)
    {
        if (!length)
            return;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + length);
    }
    void PutZeros(size_t length) { m_bytes.resize(m_bytes.size() + length, 0); }
    // Appends zero bytes up to the next multiple of alignment (> 0).
    void PadTo(size_t alignment)
    {
        size_t rest = m_bytes.size() % alignment;
        if (rest)
            PutZeros(alignment - rest);
    }
    // Overwrites a field inside what was already written; false when outside.
    template <Field T> bool Set(size_t offset, T value)
    {
        if (!InRange(m_bytes.size(), offset, sizeof(T)))
            return false;
        Store<T>(m_bytes.data() + offset, value);
        return true;
    }

    const uint8_t* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }
    void clear() { m_bytes.clear(); }
    ByteReader Reader() const { return ByteReader(m_bytes.data(), m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace bytecodec
