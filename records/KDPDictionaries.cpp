/*
 * Holds three constant tables, of record types, parameters and field labels, and turns a parameter
 * record's value into text. Type codes index a 256-entry array directly, while parameters and
 * labels are found by binary search, which is why compile-time checks keep those two in strict
 * order. FormatValue looks up the record's parameter, picks the bytes that hold its value, then
 * decodes them as the row's format says. A failed lookup gives a default or null, and a value too
 * short for its format gives empty or shortened text.
 */
#include "records/KDPDictionaries.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

struct TypeRow {
    uint8_t code;
    const char* name;
    const char* description;
};

// A code must appear only once: TypeTable copies the rows in order, so a later duplicate would
// silently replace the earlier row.
constexpr TypeRow kTypeRows[] = {
    {10, "DevDef", "defines/describes a Device"},
    {11, "SrcDef", "defines/describes a Source"},
    {12, "DataPoolDef", "defines/describes a DataPool"},
    {14, "SrcCxnDef", "defines a connection between two Sources"},
    {15, "DataPoolCxnDef", "defines a connection from a Source to a DataPool"},
    {16, "DevSettings", "device-specific settings for a Device"},
    {17, "DispInfo", "display-oriented settings for Korvel/ZentControl"},
    {20, "Cfg", "set a parameter during configuration phase"},
    {22, "Cmd", "set a parameter, anytime"},
    {25, "StartStop", "start/stop data acquisition"},
    {26, "RecordingStartStop", "start/stop/pause/resume data recording"},
    {27, "Transaction", "begin/end a transaction "},
    {40, "Spike", "single spike with (optional) waveform"},
    {41, "SpikeNoWaveLong", "many spike timestamps for same channel and unit"},
    {42, "SpikeWaveLong", "many spike (timestamp, waveform) tuples for same channel and unit"},
    {43, "SpikeChanWaveLong", "many spike (timestamp, unit, waveform) tuples for same channel"},
    {44, "SpikeChanWaveVarLong",
     "many spike (timestamp, unit, variable length waveform) tuples for same channel"},
    {62, "Analog_Demux",
     "one channel: continuous non-muxed A/D sample array, one timestamp (of the first sample)"},
    {63, "Analog_Demux_Cont",
     "multiple channels: series of demuxed continuous A/D sample arrays, i.e. N samples from "
     "first chan, N samples from second chan, etc."},
    {64, "Analog_Mux_Cont", "multiple channels: A/D samples, series of muxed scans, one timestamp"},
    {80, "Digital", "one channel: a single timestamped value, up to 16 bits"},
    {81, "DigitalLong", "one channel: multiple non-periodic values, up to 16 bits each"},
    {83, "DigitalBit", "one channel: a single timestamped value, 1 bit"},
    {84, "DigitalBitLong", "one channel: multiple non-periodic values, 1 bit each"},
    {100, "Coordinates", "one channel: one tuple of coordinates, any dimension"},
    {110, "Var", "one timestamped block of arbitrary data identified by a paramaterId"},
    {112, "ErrVar", "error report: one timestamped block of arbitrary data identified by a paramaterId"},
    {200, "SummaryOffset", "indicates where the summary starts in a ZT2 file"},
    {201, "Summary", "parameterized summary data"},
    {254, "Version", "defines the KDP data format revision. Must be first in ZT2 files.  "},
};

struct TypeEntry {
    const char* name = "Unknown";
    const char* description = "";
    bool defined = false;
};

// Spreads the sparse rows over one slot for each byte value, so a uint8_t index can't be out of
// bounds. The static is built on the first call, and C++ makes other threads wait until it is
// complete. Slot 12 gets DataPoolDef, for example, while 13 has no row and keeps Unknown.
const std::array<TypeEntry, 256>& TypeTable()
{
    static const std::array<TypeEntry, 256> table = [] {
        std::array<TypeEntry, 256> t;
        t.fill(TypeEntry {"Unknown", "", false});
        for (const TypeRow& row : kTypeRows)
            t[row.code] = {row.name, row.description, true};
        return t;
    }();
    return table;
}

using F = KDPValueFormat;

// Sorted by id.
constexpr KDPParamInfo kParams[] = {
    {0, 0, 0, "NOOP", "No Operation", "Does nothing", F::None},
    {1, 0, 0, "STATEDUMP_MARKER", "State Dump Marker",
     "Requests a state dump, indicates the beginning and end of a state dump", F::Integer},
    {2, 0, 0, "KORVEL_STATE", "Korvel State", "The state of the Korvel server", F::Integer},
    {10, 0, 1, "CREATOR_SOFTWARE_NAME", "Creating Software Name",
     "Name of the software that originally created/acquired the file", F::Text},
    {11, 0, 1, "CREATOR_SOFTWARE_VERSION", "Creating Software Version",
     "Version of the software that originally created/acquired the file", F::Text},
    {12, 0, 1, "CREATOR_COMMENT", "Creation Comment",
     "Comment entered at the time when the file was created/acquired", F::Text},
    {13, 0, 1, "CREATOR_DATETIME", "Creation Time", "Date and time when the data was created/acquired",
     F::DateTime},
    {20, 0, 1, "REPRO_SOFTWARE_NAME", "Reprocessing Software Name",
     "Name of the software that last reprocessed the file", F::Text},
    {21, 0, 1, "REPRO_SOFTWARE_VERSION", "Reprocessing Software Version",
     "Version of the software that last reprocessed the file", F::Text},
    {22, 0, 1, "REPRO_COMMENT", "Reprocessing Comment",
     "Comment entered at the time when the file was reprocessed", F::Text},
    {23, 0, 1, "REPRO_DATETIME", "Reprocessing Time", "Date and time when the data was reprocessed",
     F::DateTime},
    {98, 0, 1, "ARM", "Arm", "Arms the acquisition", F::Command},
    {100, 0, 1, "TIMESTAMP_FREQ", "Timestamp Frequency",
     "The frequency of the clock that is generating timestamps", F::Double},
    {105, 0, 0, "SELECT_SRCCHAN", "Select Channel", "Selects a source channel", F::Command},
    {106, 3, 0, "SELECT_UNIT", "Select Unit", "Selects a unit", F::Integer},
    {115, 1, 0, "KBEVENT_REQ", "Keyboard Event", "Requests a keyboard event", F::Command},
    {117, 0, 1, "ZNC_OPTIONS", "ZentControl Options", "Options of ZentControl", F::Text},
    {118, 0, 1, "ZNC_LAYOUT", "ZentControl Layout", "Window layout of ZentControl", F::Text},
    {120, 0, 0, "CHAN_MAPPING", "Borodel Channel Mapping",
     "Holds a mapping between Korvel Source/Channels and Borodel/.zqx file channels", F::Character},
    {130, 1, 1, "ADCINPUT_VOLTAGE_RANGE", "ADC Input Minimum Voltage", "Voltage range at ADC input",
     F::Range},
    {140, 2, 0, "CHANNEL_NAME", "Channel Name", "The name of a channel", F::Text},
    {150, 1, 1, "SAMPLING_FREQ", "Sampling Frequency", "The sampling frequency of a source", F::Double},
    {160, 1, 1, "SAMPLES_PER_KDP", "Samples Per Spike", "The number of samples per spike", F::Integer},
    {165, 1, 1, "PRETHRESHOLD_SAMPLES", "Samples Per Spike", "The number of samples before the trigger",
     F::Integer},
    {170, 2, 0, "ENABLE", "Enable", "Enables a channel", F::Boolean},
    {175, 2, 0, "RECORD_ENABLE", "Record Enable", "Enables recording of a channel", F::Boolean},
    {180, 2, 0, "GAIN", "Gain", "The gain of a channel", F::Real},
    {190, 2, 0, "FILTER", "Filter", "Enables the filter of a channel", F::Boolean},
    {200, 3, 0, "THRESHOLD", "Threshold", "The detection threshold of a channel", F::Real},
    {210, 2, 0, "SIG", "Signal", "The signal of a channel", F::Integer},
    {211, 2, 0, "SIGNAME", "Signal Name", "The name of the signal of a channel", F::Text},
    {220, 1, 1, "TRODALITY", "Trodality", "Channels per electrode", F::Integer},
    {225, 1, 1, "CHANNEL_MAP", "Channel Remapping", "A channel map", F::Text},
    {230, 3, 0, "SORT_METHOD", "Sort Method", "The sorting method of a channel", F::Integer},
    {233, 4, 0, "SORT_MAX_UNITS", "Max Units", "The largest number of units of a channel", F::Integer},
    {234, 3, 0, "SORT_RANGE_START", "Sort Range Start", "The first sample of the sort range", F::Integer},
    {235, 3, 0, "SORT_RANGE_END", "Sort Range End", "The last sample of the sort range", F::Integer},
    {236, 1, 0, "SORT_FEATURESPACE_DEF", "Feature Space", "The feature space definition", F::Count},
    {237, 3, 0, "SORT_PCA", "PCA", "The principal components of a channel", F::Matrix},
    {238, 3, 0, "SORT_ENABLE", "Sort Enable", "Enables sorting of a channel", F::Boolean},
    {239, 4, 0, "UNIT_LINES", "Unit Lines", "The lines that define a unit", F::Lines},
    {240, 4, 0, "UNIT_BOXES", "Unit Boxes", "The boxes that define a unit", F::Boxes},
    {241, 4, 0, "UNIT_TEMPLATE", "Unit Template", "The template of a unit", F::Real},
    {242, 4, 0, "UNIT_SORT_TOLERANCE", "Sort Tolerance", "The sort tolerance of a unit", F::Real},
    {243, 4, 0, "UNIT_SORT_POINT_TOLERANCES", "Point Tolerances", "The per-point sort tolerances of a unit",
     F::Real},
    {244, 4, 0, "UNIT_POLYGON", "Unit Polygon", "The polygon that defines a unit", F::Polygon},
    {245, 4, 0, "UNIT_ELLIPSE", "Unit Ellipse", "The ellipse that defines a unit", F::Ellipse},
    {246, 4, 0, "UNIT_ELLIPSOID", "Unit Ellipsoid", "The ellipsoid that defines a unit", F::Ellipsoid},
    {250, 2, 0, "REFERENCE", "Reference", "The reference of a channel", F::Text},
    {260, 0, 0, "SETTIMEMARK", "Set Time Mark", "Sets a time mark", F::Signed64},
    {261, 0, 0, "GETTIMEMARK", "Get Time Mark", "Requests the time mark", F::Command},
    {501, 0, 0, "NUM_KDPS", "Number of KDPs", "The number of KDPs in the file", F::Unsigned64},
    {502, 0, 0, "NUM_KDP_DATABLOCKS", "Number of KDP Data Blocks",
     "The number of KDP data blocks in the file", F::Unsigned64},
    {503, 0, 0, "MAX_KDP_LENGTH", "Max KDP Data Area Size", "The largest KDP data area in the file",
     F::Integer},
    {504, 0, 0, "FIRST_TIMESTAMP", "First Timestamp", "The first timestamp in the file", F::Signed64},
    {505, 0, 0, "LAST_TIMESTAMP", "Last Timestamp", "The last timestamp in the file", F::Signed64},
    {506, 0, 0, "START_FILEPTR", "Starting KDP File Pointer", "Where the KDPs start in the file",
     F::Unsigned64},
    {10000, 1, 0, "VIDARRA_DATA", "Vidarra Data", "Vidarra Project data", F::Text},
    {20000, 1, 0, "HEARTBEAT_PERIOD", "HeartBeat Period", "The period of the heartbeater", F::Integer},
    {20001, 1, 0, "LOGGING", "Logging", "The logging level", F::Integer},
    {20100, 1, 0, "TESTADC_GENMETHOD", "Generation Method", "How the test ADC generates data", F::Integer},
    {20101, 1, 0, "TESTADC_GENFREQ", "Generation Frequency", "The frequency of the generated signal",
     F::Real},
    {20102, 1, 0, "TESTADC_NOISE", "Noise", "The noise level of the generated signal", F::Real},
    {30000, 1, 0, "HEARTBEAT", "HeartBeat Var", "Var injected by a heartbeater", F::Text},
    {60000, 1, 0, "DROP_COUNT", "Drops", "The number of samples/waveforms dropped during acquisition",
     F::Unsigned64},
};

// Requires each id to be strictly above the one before it, so duplicates fail as well as misplaced
// rows: 98 then 100 passes, 100 then 100 doesn't.
constexpr bool ParamsSorted()
{
    for (size_t i = 1; i < std::size(kParams); ++i)
        if (!(kParams[i - 1].id < kParams[i].id))
            return false;
    return true;
}
static_assert(std::size(kParams) == 65, "parameter dictionary has 65 entries");
static_assert(ParamsSorted(), "parameter dictionary is sorted by id");

struct FieldLabel {
    const char* member;
    const char* label;
};

// Sorted by member name.
constexpr FieldLabel kFieldLabels[] = {
    {"m_cDataPoolId", "dp"},
    {"m_cEndDataPoolId", "edp"},
    {"m_cEndSourceId", "esrc"},
    {"m_cExtra", "unit"},
    {"m_cSourceId", "src"},
    {"m_cStartSourceId", "ssrc"},
    {"m_cStartStop", "start/stop"},
    {"m_cTransaction", "begin/end/abort"},
    {"m_ts", "ts"},
    {"m_ulSize", "size"},
    {"m_ullOffset", "off"},
    {"m_w1", "w1"},
    {"m_w2", "w2"},
    {"m_w3", "w3"},
    {"m_w4", "w4"},
    {"m_wBugfix", "bugfix"},
    {"m_wChannel", "ch"},
    {"m_wDeviceId", "dev"},
    {"m_wEndChannelId", "ech"},
    {"m_wEndDeviceId", "edev"},
    {"m_wLength", "len"},
    {"m_wMajor", "major"},
    {"m_wMinor", "minor"},
    {"m_wNumChannels", "chns"},
    {"m_wPhysicalStartingChan", "phschs"},
    {"m_wStartChannelId", "sch"},
    {"m_wStartDeviceId", "sdev"},
    {"zzz", "zzz"},
};

// Compares through string_view because comparing the char pointers would order addresses, not
// text. The order is by byte value, so capitals precede small letters: m_ulSize comes before
// m_ullOffset, as S is below l.
constexpr bool LabelsSorted()
{
    for (size_t i = 1; i < std::size(kFieldLabels); ++i)
        if (!(std::string_view(kFieldLabels[i - 1].member) < std::string_view(kFieldLabels[i].member)))
            return false;
    return true;
}
static_assert(std::size(kFieldLabels) == 28, "field-label index has 28 entries");
static_assert(LabelsSorted(), "field-label index is sorted by member name");

// Number formatting independent of the process locale.
template <typename T> std::string Num(T value)
{
    // 64 bytes are enough for the shortest round-trip form that to_chars writes for the types used
    // here; 0.1f becomes 0.1. The length comes from res.ptr because to_chars adds no terminating
    // zero.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string();
}

// Joins the numbers read by `read` at successive offsets of `step` bytes.
template <typename T> std::string JoinValues(const bytecodec::ByteReader& r, size_t count)
{
    // Stops at the first value that doesn't fit in the reader, so short input gives the values
    // before it. Three floats asked of 8 bytes yield two, from offsets 0 and 4.
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        auto v = r.Get<T>(i * sizeof(T));
        if (!v)
            break;
        if (i)
            out += ", ";
        out += Num(*v);
    }
    return out;
}

// asctime's fixed form, from nine 32-bit struct tm fields; fields out of
// range give "" rather than undefined behaviour.
std::string FormatDate(const bytecodec::ByteReader& r)
{
    // All nine fields must be present, 36 bytes in total, or the result is empty: a 32-byte value
    // fails at the last field, which starts at offset 32.
    int32_t f[9];
    for (size_t i = 0; i < 9; ++i)
        if (!r.Read<int32_t>(i * 4, f[i]))
            return {};
    // The fields are copied by name because the size and member order of struct tm can differ
    // between platforms, so the record's bytes can't simply be laid over it.
    std::tm tm {};
    tm.tm_sec = f[0];
    tm.tm_min = f[1];
    tm.tm_hour = f[2];
    tm.tm_mday = f[3];
    tm.tm_mon = f[4];
    tm.tm_year = f[5];
    tm.tm_wday = f[6];
    tm.tm_yday = f[7];
    tm.tm_isdst = f[8];
    // Must come before the formatting, where tm_wday and tm_mon are used as array indexes. The
    // year limits keep tm_year + 1900 within 0 to 9999, and second 60 is accepted for a leap
    // second.
    if (tm.tm_sec < 0 || tm.tm_sec > 60 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_hour < 0 ||
        tm.tm_hour > 23 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_mon < 0 || tm.tm_mon > 11 ||
        tm.tm_year < -1900 || tm.tm_year > 8099 || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_yday < 0 ||
        tm.tm_yday > 365)
        return {};
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    // Ends with a newline as asctime does, and takes its English names from the arrays above so
    // that the locale has no effect. Fields 5, 4, 3, 2, 0, 124, 2, 1, 0 give "Tue Jan  2 03:04:05
    // 2024"; the day is padded with a space, the time with zeros.
    std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d\n", days[tm.tm_wday], months[tm.tm_mon],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return buf;
}

}  // namespace

// The text returned here and by Description is a string literal, so it stays valid for the whole
// run and the caller must not free it.
const char* KDPTypeDictionary::Name(uint8_t code) { return TypeTable()[code].name; }
const char* KDPTypeDictionary::Description(uint8_t code) { return TypeTable()[code].description; }
bool KDPTypeDictionary::IsDefined(uint8_t code) { return TypeTable()[code].defined; }

// Binary search, so it relies on the order asserted above. The result points into the constant
// table and never dangles.
const KDPParamInfo* KDPParamDictionary::Find(uint16_t id)
{
    auto it = std::lower_bound(std::begin(kParams), std::end(kParams), id,
                               [](const KDPParamInfo& p, uint16_t key) { return p.id < key; });
    // lower_bound gives the first id not below the key, which may be a different one: 99 lands on
    // 100 and gives null. Ids above 60000 land on the end, which must not be dereferenced.
    return it != std::end(kParams) && it->id == id ? &*it : nullptr;
}

// Known parameters such as id 1 also have kind 0, so a caller that must tell an unknown id apart
// has to use Find.
int32_t KDPParamDictionary::KindOf(uint16_t id)
{
    const KDPParamInfo* p = Find(id);
    return p ? p->kind : 0;
}

size_t KDPParamDictionary::Count() { return std::size(kParams); }
// An index past the end falls back to row 0, since a reference can't be null. Loop up to Count()
// to see each row once.
const KDPParamInfo& KDPParamDictionary::At(size_t i) { return kParams[i < Count() ? i : 0]; }

std::string KDPParamDictionary::FormatValue(const KDPRecordView& record)
{
    if (!record)
        return {};
    const KDPParamInfo* info = Find(record.Param());
    if (!info)
        return {};
    // The reader's size limits what the cases below can decode. For Cfg and Summary it is exactly
    // 8 bytes, enough for one double, one 64-bit integer or two floats.
    bytecodec::ByteReader v = (record.Type() == KDP_Cfg || record.Type() == KDP_Summary)
        ? bytecodec::ByteReader(record.data() + 8, 8)
        : record.PayloadReader();
    // There is no default label, so a compiler can warn when a format is added without a case. The
    // return after the switch covers values outside the enumerators.
    switch (info->format) {
    case F::None:
        return {};
    case F::Integer: {
        // Get gives an empty result when the value has too few bytes, and that becomes an empty
        // string. The other single-number cases follow the same pattern.
        auto x = v.Get<int32_t>(0);
        return x ? Num(*x) : std::string();
    }
    case F::Real: {
        auto x = v.Get<float>(0);
        return x ? Num(*x) : std::string();
    }
    case F::Double: {
        auto x = v.Get<double>(0);
        return x ? Num(*x) : std::string();
    }
    case F::Boolean: {
        auto x = v.Get<uint8_t>(0);
        // Any non-zero byte counts as true, not just 1.
        return x ? (*x ? "true" : "false") : "";
    }
    case F::Signed64: {
        auto x = v.Get<int64_t>(0);
        return x ? Num(*x) : std::string();
    }
    case F::Unsigned64: {
        auto x = v.Get<uint64_t>(0);
        return x ? Num(*x) : std::string();
    }
    case F::Text:
        return v.ZeroTerminated(0, v.size());
    case F::DateTime:
        return FormatDate(v);
    case F::Command:
        // Fixed text: the value's bytes aren't looked at, so a command with an empty payload still
        // prints 0.
        return "0";
    case F::Character: {
        auto x = v.Get<uint8_t>(0);
        // The byte goes out unchanged, printable or not; a zero byte gives a string of length one,
        // not an empty string.
        return x ? std::string(1, static_cast<char>(*x)) : "";
    }
    case F::Range:
        // Values -5 and 5 give "-5, 5"; when only four bytes are there, just the first is printed.
        return JoinValues<float>(v, 2);
    case F::Count: {
        auto x = v.Get<uint16_t>(0);
        return x ? Num(*x) : std::string();
    }
    case F::Matrix: {
        auto a = v.Get<uint16_t>(0), b = v.Get<uint16_t>(2);
        // Both numbers must be readable or nothing is printed: 3 at offset 0 and 32 at offset 2
        // give "3 by 32", while a 2-byte value gives an empty string.
        return a && b ? Num(*a) + " by " + Num(*b) : std::string();
    }
    case F::Lines:
    case F::Boxes: {
        // A 32-bit count of items followed by their coordinates as reals.
        auto n = v.Get<int32_t>(0);
        if (!n)
            return {};
        std::string out = Num(*n);
        // The subtraction can't wrap, as reading the count proved that at least 4 bytes exist. How
        // many reals are printed follows from the bytes left, not from the count: 20 bytes give
        // (20 - 4) / 4 = 4, and a remainder under 4 bytes is dropped.
        std::string rest = JoinValues<float>(v.Sub(4, v.size() - 4), (v.size() - 4) / 4);
        return rest.empty() ? out : out + ", " + rest;
    }
    case F::Polygon: {
        auto x = v.Get<uint32_t>(0);
        return x ? Num(*x) + " points" : std::string();
    }
    case F::Ellipse:
        return JoinValues<float>(v, 2);
    case F::Ellipsoid:
        // Three reals need 12 bytes, so an 8-byte header value prints only the first two.
        return JoinValues<float>(v, 3);
    }
    return {};
}

const char* KDPFieldLabelIndex::Find(const std::string& memberName)
{
    // Uses the same byte order that LabelsSorted checks; with any other comparison the search
    // could miss rows that exist.
    auto it = std::lower_bound(
        std::begin(kFieldLabels), std::end(kFieldLabels), memberName,
        [](const FieldLabel& f, const std::string& key) { return std::string_view(f.member) < key; });
    // Only an exact match counts: m_wX stops at zzz, the first name not below it, and gives null.
    return it != std::end(kFieldLabels) && memberName == it->member ? it->label : nullptr;
}

size_t KDPFieldLabelIndex::Count() { return std::size(kFieldLabels); }
