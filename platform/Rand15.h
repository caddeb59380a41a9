#pragma once
// The 15-bit linear congruential generator some stored results depend on
// (range 0..32767, the same sequence for the same seed on every platform).
#include <cstdint>

namespace platform {

class Rand15 {
public:
    static constexpr int Max = 32767;
    explicit Rand15(uint32_t seed = 1) : m_state(seed) { }
    void Seed(uint32_t seed) { m_state = seed; }
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }

private:
    uint32_t m_state;
};

}  // namespace platform
