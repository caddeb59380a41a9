#pragma once
// The version record compiled into every program (what a version resource holds elsewhere).
#include <cstdint>
#include <string>

namespace platform {

// File flag of a special (pre-release) build.
constexpr uint32_t kVersionFlagSpecialBuild = 0x20;

struct VersionRecord {
    std::string productName;
    std::string legalCopyRight;
    std::string companyName;
    std::string fileDescription;
    std::string specialBuild;
    // ProductVersion a.b.c.d, the CMake project version.
    int major = 0, minor = 0, build = 0, revision = 0;
    uint32_t flagsMask = 0;
    uint32_t flags = 0;

    std::string ProductVersion() const;  // "a.b.c.d"
};

// The record built from the CMake project (product name "Vidarra").
const VersionRecord& CompiledVersionRecord();

// The running program's record: the compiled one, with the product name and other texts
// set by the program at start-up.
const VersionRecord& ProgramVersionRecord();
void SetProgramVersionRecord(const VersionRecord& record);
void SetProgramProductName(const std::string& productName);

}  // namespace platform
