// The key store on a damaged values file: every value it names is read with every getter
// (the one of its type must answer, the others not), then a later write of another value
// must keep every value that was readable, unchanged.
#include "fuzz/KeyStoreFile.h"
#include "platform/Registry.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Registry;
using platform::RegRoot;
using platform::RegType;

const char* const kKey = "Software\\Zentor Inc\\Fuzz";
const char* const kAddedName = "value added after the damage";

struct Read {
    RegType type = RegType::None;
    std::optional<std::string> text;
    std::optional<uint32_t> number;
    std::optional<std::vector<uint8_t>> bytes;
    bool operator==(const Read&) const = default;
};

Read ReadValue(const std::string& name)
{
    Read r;
    r.type = Registry::GetType(RegRoot::HKCU, kKey, name);
    r.text = Registry::GetString(RegRoot::HKCU, kKey, name);
    r.number = Registry::GetDword(RegRoot::HKCU, kKey, name);
    r.bytes = Registry::GetBinary(RegRoot::HKCU, kKey, name);
    // Exactly the getter of the value's type answers.
    FUZZ_CHECK(r.text.has_value() == (r.type == RegType::String));
    FUZZ_CHECK(r.number.has_value() == (r.type == RegType::Dword));
    FUZZ_CHECK(r.bytes.has_value() == (r.type == RegType::Binary));
    return r;
}

// The values file of the key.
const std::string& ValuesFile()
{
    static const std::string path = fuzzsupport::MakeKeyValuesFile(kKey, "Software/Zentor Inc/Fuzz");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_CHECK(fuzzsupport::WriteBytes(ValuesFile(), data, size));

    std::vector<std::pair<std::string, Read>> readable;
    for (const std::string& name : Registry::ValueNames(RegRoot::HKCU, kKey)) {
        Read r = ReadValue(name);
        FUZZ_CHECK(r.type != RegType::None);
        if (!fuzzsupport::SameValueName(name, kAddedName))
            readable.emplace_back(name, std::move(r));
    }

    const bool written = Registry::SetDword(RegRoot::HKCU, kKey, kAddedName, 42);
    FUZZ_CHECK(written || readable.empty());
    if (written)
        FUZZ_CHECK(Registry::GetDword(RegRoot::HKCU, kKey, kAddedName) == 42u);
    for (const auto& [name, before] : readable)
        FUZZ_CHECK(ReadValue(name) == before);
    return 0;
}
