/*
 * Turns record headers and payloads into the bytes of a container and builds the headers of the
 * standard records. WriteHeader remembers how many payload bytes the header announces and
 * WritePayload checks its length against that figure, so a payload has to follow its own header
 * directly. The standard records carry no payload: a Make function fills the header and
 * WriteStandard sends it, setting the error text when the stream fails.
 */
#include "records/KDPFileWriter.h"

#include <cstring>

namespace {
const uint8_t kZeros[16] = {};
}

const char* const KDPFileWriter::kVersionError = "File writing error: cannot write the Zentor version KDP!";
const char* const KDPFileWriter::kMarkerError = "File writing error: cannot write the Zentor marker Cfg KDP!";
const char* const KDPFileWriter::kStartRecordingError =
    "File writing error: cannot write the Start Recording KDP!";

bool KDPPayload::SetBytes(const char* text, size_t length)
{
    m_bytes.clear();
    if (!text)
        return true;
    // Length 4 gives 4 + 1 + 1 = 6 and length 5 gives 5 + 1 + 0 = 6. The longest text, 131069,
    // gives 131070, exactly the limit.
    size_t count = length + 1 + (length % 2 == 0 ? 1 : 0);
    if (count > kKDPMaxPayloadBytes)
        return false;
    m_bytes.assign(count, 0);
    if (length)
        std::memcpy(m_bytes.data(), text, length);
    return true;
}

bool KDPPayload::SetText(const char* text) { return SetBytes(text, text ? std::strlen(text) : 0); }

bool KDPPayload::SetText(const std::string& text)
{
    // Stop at an embedded zero, as a C text would.
    return SetBytes(text.c_str(), std::strlen(text.c_str()));
}

KDPRecordBuffer::KDPRecordBuffer(size_t payloadCapacity)
{
    if (payloadCapacity > kKDPMaxPayloadBytes)
        return;
    m_valid = true;
    m_capacity = payloadCapacity;
    m_payload.assign((payloadCapacity + 15) / 16 * 16, 0);
    m_header.SetType(KDP_Var);
    // Fits 16 bits because the largest capacity gives 131071 / 2 = 65535. An odd capacity of 5
    // announces 3 words, or 6 bytes, which the 16-byte block still holds.
    m_header.SetWords(static_cast<uint16_t>((payloadCapacity + 1) / 2));
}

KDPFileWriter::KDPFileWriter() = default;

bool KDPFileWriter::WriteHeader(ByteSink& stream, const KDPHeader& header)
{
    stream.Write(header.data(), kKDPHeaderSize);
    ++m_total;
    ++m_typeCounts[header.Type()];
    if (header.Words() > m_longest)
        m_longest = header.Words();
    m_expectedPayload = header.PayloadSize();
    return stream.Good();
}

bool KDPFileWriter::WritePayload(ByteSink& stream, const void* bytes, size_t length)
{
    size_t expected = m_expectedPayload;
    // Cleared before the check, so a second non-empty payload for the same header is refused.
    m_expectedPayload = 0;
    ++m_payloads;
    if (length != expected || (length && !bytes)) {
        stream.SetFailed();
        return false;
    }
    stream.Write(bytes, length);
    // The outer remainder turns a full block into no padding: length 6 gives 10, length 32 gives
    // 16 % 16 = 0.
    size_t pad = (16 - length % 16) % 16;
    stream.Write(kZeros, pad);
    return stream.Good();
}

bool KDPFileWriter::WriteStandard(ByteSink& stream, const KDPHeader& header, const char* errorText)
{
    if (!WriteHeader(stream, header)) {
        m_errorText = errorText;
        return false;
    }
    return true;
}

KDPHeader MakeVersionHeader()
{
    KDPHeader h;
    h.SetType(KDP_Version);
    h.SetU16(8, kKDPFormatRevision);
    for (size_t i = 0; i < 6; ++i)
        h.SetU8(10 + i, static_cast<uint8_t>(kKDPMagic[i]));
    return h;
}

KDPHeader MakeStateDumpMarkerHeader(bool begin)
{
    KDPHeader h;
    h.SetType(KDP_Cfg);
    h.SetParam(PRM_STATEDUMP_MARKER);
    h.SetU32(8, begin ? 1u : 0u);
    return h;
}

KDPHeader MakeRecordingStartStopHeader(bool start, int64_t timestamp)
{
    KDPHeader h;
    h.SetType(KDP_RecordingStartStop);
    h.SetFlag(start ? 1 : 0);
    h.SetI64(8, timestamp);
    return h;
}

bool KDPFileWriter::WriteVersion(ByteSink& stream)
{
    return WriteStandard(stream, MakeVersionHeader(), kVersionError);
}

bool KDPFileWriter::WriteStateDumpMarker(ByteSink& stream, bool begin)
{
    return WriteStandard(stream, MakeStateDumpMarkerHeader(begin), kMarkerError);
}

bool KDPFileWriter::WriteRecordingStartStop(ByteSink& stream, bool start, int64_t timestamp)
{
    return WriteStandard(stream, MakeRecordingStartStopHeader(start, timestamp), kStartRecordingError);
}
