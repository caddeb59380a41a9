// The key store on a damaged values file: every value it names is read with every getter
// (the one of its type must answer, the others not), then a later write of another value
// must keep every value that was readable, unchanged.
#include "fuzz/FuzzSupport.h"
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

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The values file of the key, made once through the store itself.
const std::string& ValuesFile()
{
    static const std::string path = [] {
        const std::string root = fuzzsupport::ProcessFolder() + "registry/";
        Registry::SetRootFolderForTests(root);
        FUZZ_CHECK(Registry::SetString(RegRoot::HKCU, kKey, "probe", "x"));
        const std::string file = root + "HKCU/Software/Zentor Inc/Fuzz/%values";
        FUZZ_CHECK(!fuzzsupport::ReadBytes(file).empty());
        return file;
    }();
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
        if (!SameName(name, kAddedName))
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
