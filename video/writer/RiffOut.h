#pragma once
// Little-endian RIFF output over a stdio file, with chunk sizes patched in place once a chunk
// ends. Shared by the fixture writer and the streaming recorder so both lay chunks out alike.
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace riffout {

class Out {
public:
    explicit Out(FILE* f) : m_f(f) { }
    bool ok() const { return m_ok; }
    // The system's reason for the first failure (errno); 0 when none.
    int error() const { return m_error; }
    int64_t Tell() { return static_cast<int64_t>(ftello(m_f)); }
    void Bytes(const void* p, size_t n)
    {
        if (m_ok && n > 0 && fwrite(p, 1, n, m_f) != n)
            Fail();
    }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U16(uint16_t v)
    {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        Bytes(b, 2);
    }
    void U32(uint32_t v)
    {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<uint8_t>(v >> (8 * i));
        Bytes(b, 4);
    }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void FourCC(const char* id) { Bytes(id, 4); }
    void Zeros(size_t n)
    {
        static const uint8_t zeros[256] = {};
        while (n > 0) {
            const size_t k = n < sizeof zeros ? n : sizeof zeros;
            Bytes(zeros, k);
            n -= k;
        }
    }
    void PatchU32(int64_t pos, uint32_t v)
    {
        const int64_t here = Tell();
        if (fseeko(m_f, pos, SEEK_SET) != 0)
            Fail();
        U32(v);
        if (fseeko(m_f, here, SEEK_SET) != 0)
            Fail();
    }
    void PatchU64(int64_t pos, uint64_t v)
    {
        PatchU32(pos, static_cast<uint32_t>(v));
        PatchU32(pos + 4, static_cast<uint32_t>(v >> 32));
    }
    // Writes the id and a placeholder size; returns the chunk's start.
    int64_t Begin(const char* id)
    {
        const int64_t start = Tell();
        FourCC(id);
        U32(0);
        return start;
    }
    void End(int64_t start)
    {
        const int64_t size = Tell() - start - 8;
        if (size > 0xFFFFFFFFll) {  // a RIFF chunk cannot say more
            if (m_ok)
                m_error = EFBIG;
            m_ok = false;
        }
        PatchU32(start + 4, static_cast<uint32_t>(size));
        if (size & 1)
            U8(0);
    }

private:
    // Called right after the failed call, while errno is still its.
    void Fail()
    {
        if (m_ok)
            m_error = errno;
        m_ok = false;
    }
    FILE* m_f;
    bool m_ok = true;
    int m_error = 0;
};

}  // namespace riffout
