#pragma once
// Names of the record vocabulary: record types, parameters (with their kind
// and a value formatter for printing) and the short labels of record fields.
// All three are constant tables; nothing needs building or releasing.

#include "records/KDPHeader.h"

#include <cstdint>
#include <string>

class KDPTypeDictionary {
public:
    // "Unknown" and "" for codes without a definition.
    static const char* Name(uint8_t code);
    static const char* Description(uint8_t code);
    static bool IsDefined(uint8_t code);
};

// How a parameter record's value is written as text.
enum class KDPValueFormat {
    None,
    Integer,
    Real,
    Double,
    Boolean,
    Signed64,
    Unsigned64,
    Text,
    DateTime,
    Command,
    Character,
    Range,
    Count,
    Matrix,
    Lines,
    Boxes,
    Polygon,
    Ellipse,
    Ellipsoid,
};

struct KDPParamInfo {
    uint16_t id;
    int32_t kind;  // 4: kept per unit; header byte 7 is then part of the key
    uint8_t flag;
    const char* name;  // the constant is PRM_ + name
    const char* label;
    const char* description;
    KDPValueFormat format;
};

class KDPParamDictionary {
public:
    // The entry with exactly that id, or null.
    static const KDPParamInfo* Find(uint16_t id);
    // The entry's kind; 0 for an unknown id.
    static int32_t KindOf(uint16_t id);
    static size_t Count();
    static const KDPParamInfo& At(size_t i);

    // The value of a parameter record as text, for listings and debug dumps.
    // Cfg and Summary records hold it in header bytes 8-15, all others in the
    // payload; no read goes beyond those bytes. "" for an unknown parameter.
    static std::string FormatValue(const KDPRecordView& record);
};

class KDPFieldLabelIndex {
public:
    // The short label of a record field's member name, or null.
    static const char* Find(const std::string& memberName);
    static size_t Count();
};
