/*
 * Builds the bytes of a NEX file in memory from plain structs, filled by hand or through Neuron
 * and Event. File::Bytes first lays out a 544-byte file header and 208 bytes for each variable,
 * then appends the variables' data in order and records in each header where its data starts.
 * Count and offset follow from the vectors unless an override replaces them, so a header can be
 * made to disagree with its data.
 */
#pragma once
// Hand-made NEX files for the tests and the fuzz seeds: every field put at its offset,
// little-endian. Header only.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nextest {

struct Var {
    int32_t type = 0;
    std::string name;
    std::vector<uint32_t> times;  // neuron, event, marker; interval starts
    std::vector<uint32_t> ends;  // interval
    // marker: fields of value texts
    std::vector<std::string> fieldNames;
    // One inner list for each entry of fieldNames: Bytes reads fieldValues[f] without a check, so
    // this must not be the shorter of the two.
    std::vector<std::vector<std::string>> fieldValues;
    int32_t valueLength = 6;
    // continuous
    double frequency = 0.0;
    double adToMv = 1.0;
    std::vector<int32_t> fragmentStarts;
    std::vector<int32_t> fragmentFirsts;
    std::vector<int16_t> samples;
    // overrides of the header fields (when not -1)
    int64_t countOverride = -1;
    // An offset override takes effect from 0 up, while a count override may be any value but -1,
    // so a count of -2 can be written.
    int64_t offsetOverride = -1;
};

struct File {
    std::string magic = "NEX1";
    double frequency = 40000.0;
    int32_t endTime = 0;
    std::vector<Var> vars;

    static void Put32(std::string& s, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    static void PutF64(std::string& s, size_t at, double d)
    {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i)
            s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    static void Append32(std::string& s, uint32_t v)
    {
        s.append(4, '\0');
        Put32(s, s.size() - 4, v);
    }

    std::string Bytes() const
    {
        std::string out(544 + 208 * vars.size(), '\0');
        std::memcpy(out.data(), magic.data(), std::min<size_t>(4, magic.size()));
        Put32(out, 4, 104);
        PutF64(out, 264, frequency);
        Put32(out, 276, static_cast<uint32_t>(endTime));
        Put32(out, 280, static_cast<uint32_t>(vars.size()));
        for (size_t i = 0; i < vars.size(); ++i) {
            const Var& v = vars[i];
            const size_t h = 544 + 208 * i;
            Put32(out, h, static_cast<uint32_t>(v.type));
            std::memcpy(out.data() + h + 8, v.name.data(), std::min<size_t>(v.name.size(), 64));
            // out.size() is read before this variable's data is appended, so it is where that data
            // will begin. With two variables the headers end at 960, the first offset; if the
            // first holds three times (12 bytes), the second offset is 972.
            Put32(out, h + 72, static_cast<uint32_t>(v.offsetOverride >= 0 ? v.offsetOverride : out.size()));
            // Type 5 counts its fragments, other types their times; the number of samples goes
            // into a field of its own.
            int64_t count = static_cast<int64_t>(v.type == 5 ? v.fragmentStarts.size() : v.times.size());
            Put32(out, h + 76, static_cast<uint32_t>(v.countOverride != -1 ? v.countOverride : count));
            PutF64(out, h + 112, v.frequency);
            PutF64(out, h + 120, v.adToMv);
            Put32(out, h + 128, static_cast<uint32_t>(v.samples.size()));
            Put32(out, h + 132, static_cast<uint32_t>(v.fieldNames.size()));
            Put32(out, h + 136, static_cast<uint32_t>(v.valueLength));
            for (uint32_t t : v.times)
                Append32(out, t);
            for (uint32_t t : v.ends)
                Append32(out, t);
            for (size_t f = 0; f < v.fieldNames.size(); ++f) {
                std::string name = v.fieldNames[f];
                // Cut or padded to exactly 64 bytes, so the values after it start at a fixed
                // distance.
                name.resize(64, '\0');
                out += name;
                for (std::string value : v.fieldValues[f]) {
                    value.resize(static_cast<size_t>(v.valueLength), '\0');
                    out += value;
                }
            }
            for (int32_t s : v.fragmentStarts)
                Append32(out, static_cast<uint32_t>(s));
            for (int32_t s : v.fragmentFirsts)
                Append32(out, static_cast<uint32_t>(s));
            for (int16_t s : v.samples) {
                out.push_back(static_cast<char>(s & 0xFF));
                out.push_back(static_cast<char>((static_cast<uint16_t>(s) >> 8) & 0xFF));
            }
        }
        return out;
    }
};

inline Var Neuron(const std::string& name, std::vector<uint32_t> times)
{
    Var v;
    v.type = 0;
    v.name = name;
    v.times = std::move(times);
    return v;
}

inline Var Event(const std::string& name, std::vector<uint32_t> times)
{
    Var v;
    v.type = 1;
    v.name = name;
    v.times = std::move(times);
    return v;
}

}  // namespace nextest
