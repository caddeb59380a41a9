/*
 * Pins the lookup tables that turn record types, parameter ids and member names into text, and the
 * printing of a parameter's value. An unknown type code gets a fallback text, while the parameter
 * and label lookups answer with null, which callers have to check. For printing, a test builds one
 * record in memory, views it and compares the text. A payload too short for its value must give
 * less text or none.
 */
#include "records/KDPDictionaries.h"
#include "records/tests/RecordBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

using testrec::Build;
using testrec::Rec;
using testrec::View;

TEST(KDPTypeDictionary, NamesAndDescriptions)
{
    EXPECT_STREQ(KDPTypeDictionary::Name(254), "Version");
    EXPECT_STREQ(KDPTypeDictionary::Name(11), "SrcDef");
    EXPECT_STREQ(KDPTypeDictionary::Name(13), "Unknown");
    EXPECT_STREQ(KDPTypeDictionary::Description(13), "");
    EXPECT_STREQ(KDPTypeDictionary::Name(255), "Unknown");
    EXPECT_STREQ(KDPTypeDictionary::Description(27), "begin/end a transaction ");
    EXPECT_STREQ(KDPTypeDictionary::Description(254),
                 "defines the KDP data format revision. Must be first in ZT2 files.  ");
    int defined = 0;
    // c is an int because a uint8_t could never reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c)
        defined += KDPTypeDictionary::IsDefined(static_cast<uint8_t>(c));
    EXPECT_EQ(defined, 30);
}

// Comparing addresses in the last loop also shows that the ids are unique: of two entries with the
// same id, Find could return just one.
TEST(KDPParamDictionary, KindsAndLookup)
{
    struct Case {
        uint16_t id;
        int32_t kind;
    };
    // Id 7 has no entry, and its kind is 0.
    const Case cases[] = {{233, 4}, {10000, 1}, {7, 0}, {106, 3}, {140, 2}, {246, 4}, {60000, 1}, {65535, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KDPParamDictionary::KindOf(c.id), c.kind) << c.id;
    EXPECT_EQ(KDPParamDictionary::Count(), 65u);
    EXPECT_EQ(KDPParamDictionary::Find(7), nullptr);
    const KDPParamInfo* f = KDPParamDictionary::Find(PRM_TIMESTAMP_FREQ);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "TIMESTAMP_FREQ");
    EXPECT_STREQ(f->label, "Timestamp Frequency");
    EXPECT_EQ(f->flag, 1);
    EXPECT_STREQ(KDPParamDictionary::Find(10000)->description, "Vidarra Project data");
    EXPECT_STREQ(KDPParamDictionary::Find(165)->label, "Samples Per Spike");
    // Every entry is found by its own id.
    for (size_t i = 0; i < KDPParamDictionary::Count(); ++i)
        EXPECT_EQ(KDPParamDictionary::Find(KDPParamDictionary::At(i).id), &KDPParamDictionary::At(i));
}

TEST(KDPParamDictionary, FormatsValuesFromHeaderOrPayload)
{
    // Cfg records hold the value in bytes 8-15.
    auto cfg = Build(Rec(KDP_Cfg).Param(PRM_TIMESTAMP_FREQ).F64(8, 40000.0));
    EXPECT_EQ(KDPParamDictionary::FormatValue(View(cfg)), "40000");
    // Var records hold it in the payload.
    auto var = Build(Rec(KDP_Var).Param(PRM_VIDARRA_DATA).Text("project"));
    EXPECT_EQ(KDPParamDictionary::FormatValue(View(var)), "project");

    struct Case {
        uint16_t param;
        std::vector<uint8_t> payload;
        std::string text;
    };
    // The parameter decides how the bytes are read: eight 0xFF bytes are -1 as a signed timestamp
    // but 18446744073709551615 as an unsigned drop count. 00 00 C0 3F is the float 0x3FC00000,
    // printed as 1.5. A value made of several numbers prints those that are complete, so an
    // ellipsoid with a single float gives just "1".
    const Case cases[] = {
        {PRM_SAMPLES_PER_KDP, {0xFE, 0xFF, 0xFF, 0xFF}, "-2"},
        {PRM_GAIN, {0x00, 0x00, 0xC0, 0x3F}, "1.5"},
        {PRM_ENABLE, {1, 0}, "true"},
        {PRM_LAST_TIMESTAMP, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {PRM_DROP_COUNT, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "18446744073709551615"},
        {PRM_ARM, {}, "0"},
        {PRM_CHAN_MAPPING, {'Q', 0}, "Q"},
        {PRM_SORT_FEATURESPACE_DEF, {7, 0}, "7"},
        {PRM_SORT_PCA, {3, 0, 2, 0}, "3 by 2"},
        {PRM_UNIT_POLYGON, {5, 0, 0, 0}, "5 points"},
        {PRM_UNIT_ELLIPSE, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, "1, 2"},
        {PRM_ADCINPUT_VOLTAGE_RANGE, {0, 0, 0xA0, 0xC0, 0, 0, 0xA0, 0x40}, "-5, 5"},
        {PRM_NOOP, {1, 2}, ""},
        // Too short for the value: nothing is printed, nothing read beyond the payload.
        {PRM_SAMPLES_PER_KDP, {1, 0}, ""},
        {PRM_UNIT_ELLIPSOID, {0, 0, 0x80, 0x3F}, "1"},
        {PRM_CREATOR_COMMENT, {'a', 'b'}, "ab"},  // unterminated text stops at the payload end
    };
    for (const Case& c : cases) {
        auto bytes = Build(Rec(KDP_Var).Param(c.param).Bytes(c.payload));
        EXPECT_EQ(KDPParamDictionary::FormatValue(View(bytes)), c.text) << c.param;
    }
}

TEST(KDPParamDictionary, DatesUseTheFixedFormAndRejectOutOfRangeFields)
{
    // Writes 32-bit fields, low byte first, in the order of the C struct tm: second, minute, hour,
    // day, month from 0, years since 1900, weekday, day of the year, daylight saving. Month 1 and
    // year 124 thus mean February 2024, and 11 is the last valid month.
    auto date = [](std::vector<int32_t> f) {
        std::vector<uint8_t> p;
        for (int32_t v : f)
            for (int i = 0; i < 4; ++i)
                p.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        // The vector from Build lives until the end of this full expression, long enough for
        // FormatValue to read through the view.
        return KDPParamDictionary::FormatValue(
            View(Build(Rec(KDP_Var).Param(PRM_CREATOR_DATETIME).Bytes(p))));
    };
    EXPECT_EQ(date({5, 4, 3, 7, 1, 124, 3, 37, 0}), "Wed Feb  7 03:04:05 2024\n");
    EXPECT_EQ(date({5, 4, 3, 7, 12, 124, 3, 37, 0}), "");  // month 12
    EXPECT_EQ(date({5, 4, 3, 7, 1, 124, -1, 37, 0}), "");  // weekday -1
    EXPECT_EQ(date({5, 4, 3}), "");  // payload too short
}

TEST(KDPFieldLabelIndex, FindsLabelsByMemberName)
{
    EXPECT_EQ(KDPFieldLabelIndex::Count(), 28u);
    EXPECT_STREQ(KDPFieldLabelIndex::Find("m_wDeviceId"), "dev");
    EXPECT_STREQ(KDPFieldLabelIndex::Find("m_cExtra"), "unit");
    // "zzz" has a label equal to its name; it is not an unknown name echoed back, since those give
    // null, as the next line shows.
    EXPECT_STREQ(KDPFieldLabelIndex::Find("zzz"), "zzz");
    EXPECT_EQ(KDPFieldLabelIndex::Find("m_nothing"), nullptr);
}
