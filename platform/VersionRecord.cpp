/*
 * Fills a version record from the build's macros and holds it twice: a constant one, and a
 * changeable one for the running program that starts as its copy. The setters alter only the
 * second, and take no lock while doing so.
 */
#include "platform/VersionRecord.h"

#include <cstdio>

#ifndef VIDARRA_VERSION_MAJOR
#error "the build passes the project version"
#endif
#ifndef VIDARRA_SPECIAL_BUILD
#define VIDARRA_SPECIAL_BUILD ""
#endif

namespace platform {
namespace {

VersionRecord MakeCompiled()
{
    VersionRecord r;
    r.productName = "Vidarra";
    r.companyName = "Zentor Inc.";
    r.legalCopyRight = "Copyright (C) Zentor Inc.";
    r.fileDescription = "Vidarra";
    r.specialBuild = VIDARRA_SPECIAL_BUILD;
    r.major = VIDARRA_VERSION_MAJOR;
    r.minor = VIDARRA_VERSION_MINOR;
    r.build = VIDARRA_VERSION_PATCH;
    r.revision = VIDARRA_VERSION_TWEAK;
    r.flagsMask = 0x3F;
    // The flag follows the text: an empty special build gives 0, any other gives 0x20, which lies
    // within the mask 0x3F.
    r.flags = r.specialBuild.empty() ? 0 : kVersionFlagSpecialBuild;
    return r;
}

VersionRecord& ProgramRecord()
{
    static VersionRecord record = CompiledVersionRecord();
    return record;
}

}  // namespace

std::string VersionRecord::ProductVersion() const
{
    // Four ints of at most 11 characters, three dots and the final zero need 48 bytes, so 64 never
    // cuts the text.
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", major, minor, build, revision);
    return text;
}

const VersionRecord& CompiledVersionRecord()
{
    static const VersionRecord record = MakeCompiled();
    return record;
}

const VersionRecord& ProgramVersionRecord() { return ProgramRecord(); }

void SetProgramVersionRecord(const VersionRecord& record) { ProgramRecord() = record; }

void SetProgramProductName(const std::string& productName)
{
    ProgramRecord().productName = productName;
    ProgramRecord().fileDescription = productName;
}

}  // namespace platform
