#pragma once
// What the key store targets share: the values file of their key, and value names compared as
// the store compares them (ASCII letters without case).
#include "fuzz/FuzzSupport.h"
#include "platform/Registry.h"

#include <string>

namespace fuzzsupport {

// The key made once through the store itself, under the process's folder; the path of its
// values file, which lies in folder under the HKCU root.
inline std::string MakeKeyValuesFile(const char* key, const std::string& folder)
{
    using platform::Registry;
    const std::string root = ProcessFolder() + "registry/";
    Registry::SetRootFolderForTests(root);
    FUZZ_CHECK(Registry::SetString(platform::RegRoot::HKCU, key, "probe", "x"));
    const std::string file = root + "HKCU/" + folder + "/%values";
    FUZZ_CHECK(!ReadBytes(file).empty());
    return file;
}

inline bool SameValueName(const std::string& a, const std::string& b)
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

}  // namespace fuzzsupport
