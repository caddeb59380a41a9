/*
 * Holds the version data of one file, filled in only when that file is the running executable,
 * since the data comes from a record inside the program. ReadFile clears the object, compares the
 * two files, then copies the record into m_record and a packed form into m_fixed. On failure
 * m_hasData stays false and the text getters return "". Strings come from m_record, while the
 * version numbers in GetVersionText and the special-build test use m_fixed.
 */
#include "framework/base/ModuleVersionInfo.h"

#include <cstdio>
#include <langinfo.h>
#include <sys/stat.h>

#include "platform/ProgramFolder.h"

namespace {

constexpr uint16_t kLanguageUsEnglish = 0x0409;
constexpr uint16_t kCodePageUnicode = 1200;

// Each part is cut to 16 bits so that it cannot spill into the other: Pack(2, 5) is 0x00020005.
uint32_t Pack(int high, int low)
{
    return (static_cast<uint32_t>(high & 0xFFFF) << 16) | static_cast<uint32_t>(low & 0xFFFF);
}

// Compares device and inode rather than names, so a relative path or a link to the program also
// matches.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The order is tied to the case numbers in HasString and GetString.
const char* const CModuleVersionInfo::kStringNames[kStringCount] = {
    "CompanyName", "FileDescription", "FileVersion", "InternalName",    "LegalCopyRight", "OriginalFileName",
    "ProductName", "ProductVersion",  "Comments",    "LegalTrademarks", "PrivateBuild",   "SpecialBuild",
};

CModuleVersionInfo::CModuleVersionInfo()
{
    std::string self = platform::ExecutablePath();
    // A program without a readable version record keeps the empty one.
    if (!self.empty())
        (void)ReadFile(self);
}

CModuleVersionInfo CModuleVersionInfo::FromFile(const std::string& fileName)
{
    // The tag constructor skips the read of the running program that the default one would do.
    CModuleVersionInfo info {EmptyTag {}};
    // A file without a readable version record gives the empty one.
    if (!fileName.empty())
        (void)info.ReadFile(fileName);
    return info;
}

bool CModuleVersionInfo::ReadFile(const std::string& fileName)
{
    Reset();
    std::string self = platform::ExecutablePath();
    if (fileName.empty() || self.empty() || !SameFile(fileName, self))
        return false;

    m_record = platform::ProgramVersionRecord();
    m_hasData = true;
    m_language = kLanguageUsEnglish;
    m_codePage = kCodePageUnicode;
    m_fixed.signature = 0xFEEF04BDu;
    m_fixed.strucVersion = 0x00010000u;
    // File and product version get the same numbers; fields not set here keep the zeros from
    // Reset.
    m_fixed.fileVersionMS = m_fixed.productVersionMS = Pack(m_record.major, m_record.minor);
    m_fixed.fileVersionLS = m_fixed.productVersionLS = Pack(m_record.build, m_record.revision);
    m_fixed.fileFlagsMask = m_record.flagsMask;
    m_fixed.fileFlags = m_record.flags;
    m_fixed.fileType = 1;  // an application
    m_fileName = fileName;
    return true;
}

void CModuleVersionInfo::Reset()
{
    m_fileName.clear();
    m_hasData = false;
    m_record = platform::VersionRecord();
    m_language = 0;
    m_codePage = 0;
    m_fixed = ZentFixedFileInfo();
}

bool CModuleVersionInfo::HasString(int index) const
{
    if (!m_hasData || index < 0 || index >= kStringCount)
        return false;
    switch (index) {
    case 8:  // Comments
    case 9:  // LegalTrademarks
    case 10:  // PrivateBuild
        return false;
    case 11:
        return !m_record.specialBuild.empty();
    default:
        return true;
    }
}

std::string CModuleVersionInfo::GetString(int index) const
{
    if (!HasString(index))
        return {};
    switch (index) {
    case 0:
        return m_record.companyName;
    case 1:
        return m_record.fileDescription;
    case 2:
    case 7:
        return m_record.ProductVersion();
    case 3:
    case 5:
        // Taken from the name passed to ReadFile, so a program reached through a link reports the
        // link's name.
        return BaseName(m_fileName);
    case 4:
        return m_record.legalCopyRight;
    case 6:
        return m_record.productName;
    case 11:
        return m_record.specialBuild;
    default:
        return {};
    }
}

bool CModuleVersionInfo::IsSpecialBuild() const
{
    // The mask tells which flag bits are valid, so the bit must be set in both.
    return m_hasData && (m_fixed.fileFlagsMask & kSpecialBuildFlag) &&
        (m_fixed.fileFlags & kSpecialBuildFlag);
}

std::string CModuleVersionInfo::GetVersionText() const
{
    if (!m_hasData)
        return {};
    // Undoes Pack: 0x0003000C gives major 3 and minor 12. The revision in the low half of
    // productVersionLS is left out.
    int major = static_cast<int>(m_fixed.productVersionMS >> 16);
    int minor = static_cast<int>(m_fixed.productVersionMS & 0xFFFF);
    int build = static_cast<int>(m_fixed.productVersionLS >> 16);
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, build);
    std::string result = text;
    if (IsSpecialBuild())
        result += " (" + GetString(11) + ")";
    return result;
}

// Depends on the process locale, not on m_codePage; before setlocale is called it names the C
// locale's encoding.
std::string CModuleVersionInfo::GetCodePageName() const
{
    if (!m_hasData)
        return {};
    // The text encoding the program runs with is the system's name of the code page here.
    const char* name = nl_langinfo(CODESET);
    return name ? std::string(name) : std::string();
}
