#pragma once
// The data record: a 16-byte header followed by 2 x words payload bytes,
// zero-padded so that the whole record is a multiple of 16 bytes.
//
// Header bytes (little-endian): 0 type, 1 source, 2-3 words, 4-5 param,
// 6 action, 7 flag, 8-15 value. Which bytes mean what depends on the type;
// the named accessors below cover the fields the library reads.

#include "records/ByteCodec.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Record type codes.
enum KDPType : uint8_t {
    KDP_DevDef = 10,
    KDP_SrcDef = 11,
    KDP_DataPoolDef = 12,
    KDP_SrcCxnDef = 14,
    KDP_DataPoolCxnDef = 15,
    KDP_DevSettings = 16,
    KDP_DispInfo = 17,
    KDP_Cfg = 20,
    KDP_Cmd = 22,
    KDP_StartStop = 25,
    KDP_RecordingStartStop = 26,
    KDP_Transaction = 27,
    KDP_Spike = 40,
    KDP_SpikeNoWaveLong = 41,
    KDP_SpikeWaveLong = 42,
    KDP_SpikeChanWaveLong = 43,
    KDP_SpikeChanWaveVarLong = 44,
    KDP_Analog_Demux = 62,
    KDP_Analog_Demux_Cont = 63,
    KDP_Analog_Mux_Cont = 64,
    KDP_Digital = 80,
    KDP_DigitalLong = 81,
    KDP_DigitalBit = 83,
    KDP_DigitalBitLong = 84,
    KDP_Coordinates = 100,
    KDP_Var = 110,
    KDP_ErrVar = 112,
    KDP_SummaryOffset = 200,
    KDP_Summary = 201,
    KDP_Version = 254,
};

// Parameter ids (header bytes 4-5 of Cfg, Cmd, Var, ErrVar and Summary records).
enum KDPParam : uint16_t {
    PRM_NOOP = 0,
    PRM_STATEDUMP_MARKER = 1,
    PRM_KORVEL_STATE = 2,
    PRM_CREATOR_SOFTWARE_NAME = 10,
    PRM_CREATOR_SOFTWARE_VERSION = 11,
    PRM_CREATOR_COMMENT = 12,
    PRM_CREATOR_DATETIME = 13,
    PRM_REPRO_SOFTWARE_NAME = 20,
    PRM_REPRO_SOFTWARE_VERSION = 21,
    PRM_REPRO_COMMENT = 22,
    PRM_REPRO_DATETIME = 23,
    PRM_ARM = 98,
    PRM_TIMESTAMP_FREQ = 100,
    PRM_SELECT_SRCCHAN = 105,
    PRM_SELECT_UNIT = 106,
    PRM_KBEVENT_REQ = 115,
    PRM_ZNC_OPTIONS = 117,
    PRM_ZNC_LAYOUT = 118,
    PRM_CHAN_MAPPING = 120,
    PRM_ADCINPUT_VOLTAGE_RANGE = 130,
    PRM_CHANNEL_NAME = 140,
    PRM_SAMPLING_FREQ = 150,
    PRM_SAMPLES_PER_KDP = 160,
    PRM_PRETHRESHOLD_SAMPLES = 165,
    PRM_ENABLE = 170,
    PRM_RECORD_ENABLE = 175,
    PRM_GAIN = 180,
    PRM_FILTER = 190,
    PRM_THRESHOLD = 200,
    PRM_SIG = 210,
    PRM_SIGNAME = 211,
    PRM_TRODALITY = 220,
    PRM_CHANNEL_MAP = 225,
    PRM_SORT_METHOD = 230,
    PRM_SORT_MAX_UNITS = 233,
    PRM_SORT_RANGE_START = 234,
    PRM_SORT_RANGE_END = 235,
    PRM_SORT_FEATURESPACE_DEF = 236,
    PRM_SORT_PCA = 237,
    PRM_SORT_ENABLE = 238,
    PRM_UNIT_LINES = 239,
    PRM_UNIT_BOXES = 240,
    PRM_UNIT_TEMPLATE = 241,
    PRM_UNIT_SORT_TOLERANCE = 242,
    PRM_UNIT_SORT_POINT_TOLERANCES = 243,
    PRM_UNIT_POLYGON = 244,
    PRM_UNIT_ELLIPSE = 245,
    PRM_UNIT_ELLIPSOID = 246,
    PRM_REFERENCE = 250,
    PRM_SETTIMEMARK = 260,
    PRM_GETTIMEMARK = 261,
    PRM_NUM_KDPS = 501,
    PRM_NUM_KDP_DATABLOCKS = 502,
    PRM_MAX_KDP_LENGTH = 503,
    PRM_FIRST_TIMESTAMP = 504,
    PRM_LAST_TIMESTAMP = 505,
    PRM_START_FILEPTR = 506,
    PRM_VIDARRA_DATA = 10000,
    PRM_HEARTBEAT_PERIOD = 20000,
    PRM_LOGGING = 20001,
    PRM_TESTADC_GENMETHOD = 20100,
    PRM_TESTADC_GENFREQ = 20101,
    PRM_TESTADC_NOISE = 20102,
    PRM_HEARTBEAT = 30000,
    PRM_DROP_COUNT = 60000,
};

constexpr size_t kKDPHeaderSize = 16;
// Revision written into the Version record (bytes 8-9) and its magic (bytes 10-15).
constexpr uint16_t kKDPFormatRevision = 3;
constexpr char kKDPMagic[6] = {'Z', 'E', 'N', 'T', 'O', 'R'};

// Bytes a record with the given payload word count occupies: header plus
// payload rounded up to 16. The largest (65535 words) is 131088 bytes.
constexpr size_t KDPRecordSize(uint16_t words) { return 16u * ((static_cast<size_t>(words) + 7u) / 8u + 1u); }

// Read accessors shared by the header value and the record view.
template <typename Derived> class KDPHeaderFields {
public:
    uint8_t Type() const { return Bytes()[0]; }
    uint8_t Source() const { return Bytes()[1]; }
    uint16_t Words() const { return U16(2); }
    uint16_t Param() const { return U16(4); }
    uint8_t Action() const { return Bytes()[6]; }
    uint8_t Flag() const { return Bytes()[7]; }
    // SrcDef bytes 4-5 name the device that delivers the source.
    uint16_t DeviceId() const { return U16(4); }
    // Payload bytes the header announces (2 x words).
    size_t PayloadSize() const { return 2u * Words(); }
    size_t RecordSize() const { return KDPRecordSize(Words()); }

    // Header fields by offset (the offset plus the field's size must be <= 16).
    uint8_t U8(size_t offset) const { return Bytes()[offset & 15]; }
    uint16_t U16(size_t offset) const { return Field<uint16_t>(offset); }
    uint32_t U32(size_t offset) const { return Field<uint32_t>(offset); }
    int64_t I64(size_t offset) const { return Field<int64_t>(offset); }
    uint64_t U64(size_t offset) const { return Field<uint64_t>(offset); }
    double F64(size_t offset) const { return Field<double>(offset); }
    // Bytes 8-15 read as a double or as a signed 64-bit timestamp.
    double ValueDouble() const { return F64(8); }
    int64_t ValueTimestamp() const { return I64(8); }

private:
    const uint8_t* Bytes() const { return static_cast<const Derived*>(this)->HeaderBytes(); }
    template <bytecodec::Field T> T Field(size_t offset) const
    {
        return offset + sizeof(T) <= kKDPHeaderSize ? bytecodec::Load<T>(Bytes() + offset) : T {};
    }
};

// A 16-byte record header held by value.
class KDPHeader : public KDPHeaderFields<KDPHeader> {
public:
    KDPHeader() { raw.fill(0); }
    static KDPHeader FromBytes(const uint8_t* bytes)
    {
        KDPHeader h;
        for (size_t i = 0; i < kKDPHeaderSize; ++i)
            h.raw[i] = bytes[i];
        return h;
    }

    void SetType(uint8_t v) { raw[0] = v; }
    void SetSource(uint8_t v) { raw[1] = v; }
    void SetWords(uint16_t v) { SetU16(2, v); }
    void SetParam(uint16_t v) { SetU16(4, v); }
    void SetDeviceId(uint16_t v) { SetU16(4, v); }
    void SetAction(uint8_t v) { raw[6] = v; }
    void SetFlag(uint8_t v) { raw[7] = v; }
    void SetU8(size_t offset, uint8_t v) { raw[offset & 15] = v; }
    void SetU16(size_t offset, uint16_t v) { SetField(offset, v); }
    void SetU32(size_t offset, uint32_t v) { SetField(offset, v); }
    void SetI64(size_t offset, int64_t v) { SetField(offset, v); }
    void SetU64(size_t offset, uint64_t v) { SetField(offset, v); }
    void SetF64(size_t offset, double v) { SetField(offset, v); }

    const uint8_t* HeaderBytes() const { return raw.data(); }
    uint8_t* data() { return raw.data(); }
    const uint8_t* data() const { return raw.data(); }

    std::array<uint8_t, kKDPHeaderSize> raw;

private:
    template <bytecodec::Field T> void SetField(size_t offset, T v)
    {
        if (offset + sizeof(T) <= kKDPHeaderSize)
            bytecodec::Store<T>(raw.data() + offset, v);
    }
};

// A whole record in memory owned by someone else: header, payload and padding.
// A view is either null or covers the full record size its header announces,
// so every payload read within PayloadSize() is in bounds.
class KDPRecordView : public KDPHeaderFields<KDPRecordView> {
public:
    KDPRecordView() = default;
    // A view over `available` bytes at data; null unless they hold the whole record.
    static KDPRecordView FromBytes(const uint8_t* data, size_t available)
    {
        if (!data || available < kKDPHeaderSize)
            return {};
        KDPRecordView v;
        v.m_data = data;
        if (available < v.RecordSize())
            return {};
        return v;
    }

    explicit operator bool() const { return m_data != nullptr; }
    bool IsNull() const { return m_data == nullptr; }
    const uint8_t* data() const { return m_data; }
    const uint8_t* HeaderBytes() const { return m_data; }
    KDPHeader Header() const { return KDPHeader::FromBytes(m_data); }
    const uint8_t* Payload() const { return m_data + kKDPHeaderSize; }
    // Bounds-checked access to the payload's 2 x words bytes.
    bytecodec::ByteReader PayloadReader() const { return bytecodec::ByteReader(Payload(), PayloadSize()); }

private:
    const uint8_t* m_data = nullptr;
};
