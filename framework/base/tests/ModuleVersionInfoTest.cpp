/*
 * Checks that version data is read from the record the running program carries and from nothing
 * else. That record is process-wide state, so a test wanting other values swaps it through a
 * scoped guard and only then builds the object under test. The remaining tests read the compiled
 * record as it stands and compare results with it. Missing data is expected to show as empty
 * strings and zeros.
 */
#include <gtest/gtest.h>

#include "framework/base/ModuleVersionInfo.h"

#include "platform/ProgramFolder.h"
#include "platform/VersionRecord.h"
#include <langinfo.h>

namespace {

// Puts a program record in place for one test.
class ScopedRecord {
public:
    // The old record is copied before the new one goes in. In the other order the destructor would
    // put the test's own values back and later tests would read them.
    explicit ScopedRecord(const platform::VersionRecord& r) : m_saved(platform::ProgramVersionRecord())
    {
        platform::SetProgramVersionRecord(r);
    }
    ~ScopedRecord() { platform::SetProgramVersionRecord(m_saved); }

private:
    platform::VersionRecord m_saved;
};

platform::VersionRecord Record(uint32_t mask, uint32_t flags, const char* special)
{
    platform::VersionRecord r = platform::CompiledVersionRecord();
    r.productName = "Vidarra Markup";
    r.major = 2, r.minor = 0, r.build = 15, r.revision = 3;
    r.flagsMask = mask;
    r.flags = flags;
    r.specialBuild = special;
    return r;
}

}  // namespace

TEST(ModuleVersionInfo, ReadsTheProgramsOwnRecord)
{
    CModuleVersionInfo info;
    const auto& compiled = platform::ProgramVersionRecord();
    ASSERT_TRUE(info.HasVersionData());
    EXPECT_EQ(info.GetFileName(), platform::ExecutablePath());
    EXPECT_EQ(info.GetVersionText(),
              std::to_string(compiled.major) + "." + std::to_string(compiled.minor) + "." +
                  std::to_string(compiled.build));
    EXPECT_EQ(info.GetString(6), compiled.productName);
    EXPECT_EQ(info.GetString(4), compiled.legalCopyRight);
    EXPECT_EQ(info.GetString(7), compiled.ProductVersion());
    EXPECT_EQ(info.GetLanguage(), 0x0409);
    EXPECT_EQ(info.GetFixedInfo().signature, 0xFEEF04BDu);
    EXPECT_FALSE(info.GetCodePageName().empty());
    // The expected name comes from the process locale, so it varies with the environment the test
    // runs in.
    EXPECT_EQ(info.GetCodePageName(), nl_langinfo(CODESET));
}

TEST(ModuleVersionInfo, VersionTextAndSpecialBuild)
{
    struct Case {
        uint32_t mask, flags;
        const char* special;
        const char* text;
    } cases[] = {
        {0x3F, 0, "", "2.0.15"},
        {0x3F, 0x20, "rc1", "2.0.15 (rc1)"},
        {0x00, 0x20, "rc1", "2.0.15"},  // the flag counts only when the mask has it too
        {0x20, 0x00, "rc1", "2.0.15"},
    };
    for (const Case& c : cases) {
        // Declared before info, so the swapped record is in place when info is built and outlives
        // it within each pass.
        ScopedRecord scope(Record(c.mask, c.flags, c.special));
        CModuleVersionInfo info;
        EXPECT_EQ(info.GetVersionText(), c.text);
        // Bit 0x20 must survive both masks: 0x3F & 0x20 leaves 0x20, while 0x00 & 0x20 and 0x20 &
        // 0x00 leave 0.
        EXPECT_EQ(info.IsSpecialBuild(), (c.mask & c.flags & 0x20) != 0);
        EXPECT_EQ(info.GetString(6), "Vidarra Markup");
        // The string's presence depends on its text alone: the last two cases have "rc1" here
        // although the version text omits it.
        EXPECT_EQ(info.HasString(11), *c.special != '\0');
    }
}

TEST(ModuleVersionInfo, StringsOutOfRangeAndOtherFilesAreEmpty)
{
    CModuleVersionInfo info;
    // Index 11 is the highest one with a name checked below, so 12 and -1 probe just past both
    // ends.
    EXPECT_EQ(info.GetString(12), "");
    EXPECT_EQ(info.GetString(-1), "");
    EXPECT_FALSE(info.HasString(12));
    EXPECT_FALSE(info.HasString(9));  // no trademarks in the record
    EXPECT_TRUE(info.HasString(0));
    EXPECT_STREQ(CModuleVersionInfo::kStringNames[4], "LegalCopyRight");
    EXPECT_STREQ(CModuleVersionInfo::kStringNames[11], "SpecialBuild");

    // An empty name, a file that is not this program and a missing path must all end in the same
    // empty state.
    for (const std::string& name : {std::string(), std::string("/bin/sh"), std::string("/no/such")}) {
        CModuleVersionInfo other = CModuleVersionInfo::FromFile(name);
        EXPECT_FALSE(other.HasVersionData()) << name;
        EXPECT_EQ(other.GetString(6), "");
        EXPECT_EQ(other.GetVersionText(), "");
        EXPECT_EQ(other.GetFileName(), "");
        EXPECT_EQ(other.GetFixedInfo().signature, 0u);
        EXPECT_FALSE(other.HasString(6));
        EXPECT_EQ(other.GetCodePageName(), "");
    }
    // The program's own path is the one name here that yields data.
    EXPECT_TRUE(CModuleVersionInfo::FromFile(platform::ExecutablePath()).HasVersionData());
    info.Reset();
    EXPECT_FALSE(info.HasVersionData());
    EXPECT_EQ(info.GetVersionText(), "");
}
