// The key store's values file reader with less of the store's own road around it (the keystore
// target reads every value with every getter, each getter reading the whole file again, and
// finding the key through three folders): a key one folder deep, every value named once, one of
// them read with every getter (the one of its type must answer, the others not).
// Then a write of another value must keep every value that was readable: the names stay, and a
// second write of the same value leaves the file byte for byte as the first wrote it, so what
// was read survives being written and read again.
#include "fuzz/FuzzSupport.h"
#include "platform/Registry.h"

#include <string>
#include <vector>

namespace {

using platform::Registry;
using platform::RegRoot;
using platform::RegType;

const char* const kKey = "Fuzz";
const char* const kAddedName = "value added after the damage";

// Exactly the getter of the value's type answers.
void ReadValue(const std::string& name)
{
    const RegType type = Registry::GetType(RegRoot::HKCU, kKey, name);
    FUZZ_CHECK(type != RegType::None);
    FUZZ_CHECK(Registry::GetString(RegRoot::HKCU, kKey, name).has_value() == (type == RegType::String));
    FUZZ_CHECK(Registry::GetDword(RegRoot::HKCU, kKey, name).has_value() == (type == RegType::Dword));
    FUZZ_CHECK(Registry::GetBinary(RegRoot::HKCU, kKey, name).has_value() == (type == RegType::Binary));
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
        const std::string file = root + "HKCU/Fuzz/%values";
        FUZZ_CHECK(!fuzzsupport::ReadBytes(file).empty());
        return file;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ_CHECK(fuzzsupport::WriteBytes(ValuesFile(), data, size));

    std::vector<std::string> names = Registry::ValueNames(RegRoot::HKCU, kKey);
    // Each getter reads the whole file again: one value, a different one from input to input.
    if (!names.empty())
        ReadValue(names[size % names.size()]);

    const bool written = Registry::SetDword(RegRoot::HKCU, kKey, kAddedName, 42);
    FUZZ_CHECK(written || names.empty());
    if (!written)
        return 0;
    bool added = false;
    for (const std::string& name : names)
        added = added || SameName(name, kAddedName);
    if (!added)
        names.push_back(kAddedName);
    FUZZ_CHECK(Registry::ValueNames(RegRoot::HKCU, kKey) == names);

    const std::string first = fuzzsupport::ReadBytes(ValuesFile());
    FUZZ_CHECK(Registry::SetDword(RegRoot::HKCU, kKey, kAddedName, 42));
    FUZZ_CHECK(fuzzsupport::ReadBytes(ValuesFile()) == first);
    return 0;
}
