// The key store's values file reader with less of the store's own road around it (the keystore
// target reads every value with every getter, each getter reading the whole file again, and
// finding the key through three folders): a key one folder deep, every value named once, one of
// them read with every getter (the one of its type must answer, the others not).
// Then a write of another value must keep every value that was readable: the names stay, and a
// second write of the same value leaves the file byte for byte as the first wrote it, so what
// was read survives being written and read again.
#include "fuzz/KeyStoreFile.h"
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

// The values file of the key.
const std::string& ValuesFile()
{
    static const std::string path = fuzzsupport::MakeKeyValuesFile(kKey, "Fuzz");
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
        added = added || fuzzsupport::SameValueName(name, kAddedName);
    if (!added)
        names.push_back(kAddedName);
    FUZZ_CHECK(Registry::ValueNames(RegRoot::HKCU, kKey) == names);

    const std::string first = fuzzsupport::ReadBytes(ValuesFile());
    FUZZ_CHECK(Registry::SetDword(RegRoot::HKCU, kKey, kAddedName, 42));
    FUZZ_CHECK(fuzzsupport::ReadBytes(ValuesFile()) == first);
    return 0;
}
