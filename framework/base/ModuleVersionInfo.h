#pragma once
// The version information of the program, read from the record compiled into it.
#include <cstdint>
#include <string>

#include "platform/VersionRecord.h"

// The fixed part of a version record, 13 32-bit fields.
struct ZentFixedFileInfo {
    uint32_t signature = 0;
    uint32_t strucVersion = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateMS = 0;
    uint32_t fileDateLS = 0;
};

class CModuleVersionInfo {
public:
    static constexpr int kStringCount = 12;
    static const char* const kStringNames[kStringCount];
    static constexpr uint32_t kSpecialBuildFlag = platform::kVersionFlagSpecialBuild;

    // Reads the running program's own record.
    CModuleVersionInfo();

    // An empty name gives an empty object. Only the running program carries a record;
    // any other file gives an empty object.
    static CModuleVersionInfo FromFile(const std::string& fileName);
    [[nodiscard]] bool ReadFile(const std::string& fileName);
    void Reset();

    // "" for an index outside 0..11, without version data, or for a string the record lacks.
    std::string GetString(int index) const;
    bool HasString(int index) const;
    // "a.b.c" of the product version, with " (<SpecialBuild>)" for a special build.
    std::string GetVersionText() const;
    std::string GetCodePageName() const;

    bool HasVersionData() const { return m_hasData; }
    bool IsSpecialBuild() const;
    const std::string& GetFileName() const { return m_fileName; }
    uint16_t GetLanguage() const { return m_language; }
    uint16_t GetCodePage() const { return m_codePage; }
    const ZentFixedFileInfo& GetFixedInfo() const { return m_fixed; }

private:
    struct EmptyTag { };
    explicit CModuleVersionInfo(EmptyTag) { }

    std::string m_fileName;
    bool m_hasData = false;
    platform::VersionRecord m_record;
    uint16_t m_language = 0;
    uint16_t m_codePage = 0;
    ZentFixedFileInfo m_fixed;
};
