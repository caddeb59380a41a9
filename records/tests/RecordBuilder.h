/*
 * Assembles records in memory so that a test can describe one in a single expression and hand it
 * to the code under test. A Rec pairs a header with payload bytes; its setters return the Rec
 * itself, so calls chain, and the payload setters also store the matching word count in the
 * header. Build turns Recs into container bytes through KDPFileWriter, View reads such bytes back
 * as a record, and Feed joins both steps for one writer.
 */
#pragma once
// Small helpers that build records for the tests.

#include "records/ByteSink.h"
#include "records/DataWriter.h"
#include "records/KDPFileWriter.h"
#include "records/KDPHeader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testrec {

struct Rec {
    KDPHeader h;
    std::vector<uint8_t> payload;

    explicit Rec(uint8_t type) { h.SetType(type); }
    Rec& Src(uint8_t v)
    {
        h.SetSource(v);
        return *this;
    }
    Rec& Param(uint16_t v)
    {
        h.SetParam(v);
        return *this;
    }
    Rec& Action(uint8_t v)
    {
        h.SetAction(v);
        return *this;
    }
    Rec& Flag(uint8_t v)
    {
        h.SetFlag(v);
        return *this;
    }
    Rec& U8(size_t o, uint8_t v)
    {
        h.SetU8(o, v);
        return *this;
    }
    Rec& U16(size_t o, uint16_t v)
    {
        h.SetU16(o, v);
        return *this;
    }
    Rec& U32(size_t o, uint32_t v)
    {
        h.SetU32(o, v);
        return *this;
    }
    Rec& I64(size_t o, int64_t v)
    {
        h.SetI64(o, v);
        return *this;
    }
    Rec& F64(size_t o, double v)
    {
        h.SetF64(o, v);
        return *this;
    }
    Rec& Text(const char* text)
    {
        KDPPayload p(text);
        payload.assign(p.Data(), p.Data() + p.ByteCount());
        h.SetWords(p.WordCount());
        return *this;
    }
    Rec& Words16(const std::vector<uint16_t>& words)
    {
        // Clearing first makes a second call replace the payload instead of extending it. Each
        // word goes in low byte first, whatever the host order: 1000 is 0x03E8 and becomes E8 03.
        payload.clear();
        for (uint16_t w : words) {
            payload.push_back(static_cast<uint8_t>(w));
            payload.push_back(static_cast<uint8_t>(w >> 8));
        }
        h.SetWords(static_cast<uint16_t>(words.size()));
        return *this;
    }
    Rec& Bytes(const std::vector<uint8_t>& bytes)
    {
        payload = bytes;
        // The header counts 16-bit words, so an odd payload gets one zero byte: {1, 2, 3} becomes
        // four bytes with a word count of 2.
        if (payload.size() % 2)
            payload.push_back(0);
        h.SetWords(static_cast<uint16_t>(payload.size() / 2));
        return *this;
    }
};

// Writes the records with KDPFileWriter into memory.
inline std::vector<uint8_t> Build(const std::vector<Rec>& records)
{
    MemorySink sink;
    KDPFileWriter writer;
    for (const Rec& r : records) {
        writer.WriteHeader(sink, r.h);
        if (!r.payload.empty())
            writer.WritePayload(sink, r.payload.data(), r.payload.size());
    }
    return sink.Take();
}

inline std::vector<uint8_t> Build(const Rec& r) { return Build(std::vector<Rec> {r}); }

inline KDPRecordView View(const std::vector<uint8_t>& bytes)
{
    // The caller must keep the bytes alive for as long as it uses the view.
    return KDPRecordView::FromBytes(bytes.data(), bytes.size());
}

// Feeds one record to a writer; the bytes live only for the call.
inline bool Feed(DataWriter& w, const Rec& r)
{
    std::vector<uint8_t> bytes = Build(r);
    return w.Write(View(bytes));
}

// The standard container opening: Version and state-dump begin.
inline Rec Version()
{
    Rec r(KDP_Version);
    // The assignment replaces the whole header, including the type set by the constructor, so
    // other setters must be applied after it. The payload stays empty.
    r.h = MakeVersionHeader();
    return r;
}
inline Rec DumpMarker(bool begin)
{
    Rec r(KDP_Cfg);
    r.h = MakeStateDumpMarkerHeader(begin);
    return r;
}
inline Rec StartStop(bool start, int64_t ts)
{
    Rec r(KDP_RecordingStartStop);
    r.h = MakeRecordingStartStopHeader(start, ts);
    return r;
}
inline Rec SrcDef(uint8_t source, uint16_t device, const char* name = "src")
{
    return Rec(KDP_SrcDef).Src(source).U16(4, device).Text(name);
}
inline Rec Cfg(uint8_t source, uint16_t param, double value)
{
    return Rec(KDP_Cfg).Src(source).Param(param).F64(8, value);
}

inline std::string Hex(const uint8_t* p, size_t n)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // The separator goes before each byte except the first, so the result has no trailing
        // space and compares equal to other Hex output.
        if (i)
            s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string Hex(const std::vector<uint8_t>& v) { return Hex(v.data(), v.size()); }

}  // namespace testrec
