#pragma once
// Writing data-record containers: text payloads, whole-record buffers and the
// writer that puts headers, payloads and the standard records into a stream.
//
// A container is written in this order: Version, state-dump begin marker,
// definitions and Cfg records, state-dump end marker, recording start, data
// records, recording stop (see OutputFileGuard for the file itself).

#include "records/ByteSink.h"
#include "records/KDPHeader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Largest payload a record can announce: 65535 words.
constexpr size_t kKDPMaxPayloadBytes = 2u * 65535u;

// A text payload: the text, a zero byte, and one more zero when the text
// length is even, so the byte count is always even.
class KDPPayload {
public:
    KDPPayload() = default;
    explicit KDPPayload(const char* text) { SetText(text); }
    explicit KDPPayload(const std::string& text) { SetText(text); }

    // Empties the buffer and stores text (nothing for a null text). A text
    // too long for one record (more than 131069 bytes) is refused: the
    // buffer stays empty and the result is false.
    bool SetText(const char* text);
    bool SetText(const std::string& text);

    // The bytes, or null when the buffer is empty.
    const uint8_t* Data() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    size_t ByteCount() const { return m_bytes.size(); }
    uint16_t WordCount() const { return static_cast<uint16_t>(m_bytes.size() / 2); }

private:
    bool SetBytes(const char* text, size_t length);
    std::vector<uint8_t> m_bytes;
};

// One whole record in memory: the header and a zero-filled payload block of
// the capacity rounded up to 16 bytes. After construction the header is zero
// except type 110 (Var) and words = (capacity + 1) / 2. A capacity above
// 131070 bytes does not fit a record: the buffer is then invalid and empty.
class KDPRecordBuffer {
public:
    explicit KDPRecordBuffer(size_t payloadCapacity);

    bool IsValid() const { return m_valid; }
    KDPHeader& Header() { return m_header; }
    const KDPHeader& Header() const { return m_header; }
    uint8_t* Payload() { return m_payload.data(); }
    const uint8_t* Payload() const { return m_payload.data(); }
    size_t PayloadCapacity() const { return m_capacity; }
    // Header plus the padded payload block.
    size_t Size() const { return m_valid ? kKDPHeaderSize + m_payload.size() : 0; }

private:
    KDPHeader m_header;
    std::vector<uint8_t> m_payload;
    size_t m_capacity = 0;
    bool m_valid = false;
};

class KDPFileWriter {
public:
    KDPFileWriter();

    // Writes the 16 header bytes and counts them. True when the stream is good.
    bool WriteHeader(ByteSink& stream, const KDPHeader& header);
    // Writes the payload of the header written last (length must be 2 x its
    // words) and the zero padding to 16 bytes. A length that disagrees with
    // the header would misalign every later record: the stream is then marked
    // failed and nothing is written. True when the stream is good.
    bool WritePayload(ByteSink& stream, const void* bytes, size_t length);

    // The standard records. False, with ErrorText() set, when the stream fails.
    bool WriteVersion(ByteSink& stream);
    bool WriteStateDumpMarker(ByteSink& stream, bool begin);
    bool WriteRecordingStartStop(ByteSink& stream, bool start, int64_t timestamp);

    const std::string& ErrorText() const { return m_errorText; }
    uint64_t TotalCount() const { return m_total; }
    uint64_t TypeCount(uint8_t type) const { return m_typeCounts[type]; }
    uint64_t PayloadCount() const { return m_payloads; }
    uint32_t LongestPayload() const { return m_longest; }

    static const char* const kVersionError;
    static const char* const kMarkerError;
    static const char* const kStartRecordingError;

private:
    bool WriteStandard(ByteSink& stream, const KDPHeader& header, const char* errorText);

    uint64_t m_total = 0;
    std::array<uint64_t, 256> m_typeCounts {};
    uint64_t m_payloads = 0;
    uint32_t m_longest = 0;
    size_t m_expectedPayload = 0;  // 2 x words of the last header written
    std::string m_errorText;
};

// The standard records as headers (also used by tests and fixture writers).
KDPHeader MakeVersionHeader();
KDPHeader MakeStateDumpMarkerHeader(bool begin);
KDPHeader MakeRecordingStartStopHeader(bool start, int64_t timestamp);
