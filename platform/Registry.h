#pragma once
// A small file-backed key store in place of the Windows registry.
//
// Layout: <root>/<HKCU|HKLM|HKCR>/<key>/<subkey>/... one folder per key; the values of a key
// live in the file "%values" inside its folder. Key paths use "\" (or "/") between parts,
// e.g. "Software\Zentor Inc\Vidarra Markup\General". Key and value names are matched without
// case (ASCII), and keep the case they were created with. Value names may be empty (the
// key's default value).
//
// Every write locks the key (flock on "%lock"), reads the current values, changes them and
// writes a temporary file that is renamed over "%values", so readers never see half a file
// and several processes can write the same key without losing each other's values.
//
// The root folder is $ZENT_REGISTRY_ROOT, else $XDG_CONFIG_HOME/zentor-registry
// (~/.config/zentor-registry). Tests may point it elsewhere with SetRootFolderForTests.
//
// No call throws; failures are reported as false / nullopt.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class RegRoot { HKCU, HKLM, HKCR };
enum class RegType { None, String, Dword, Binary };

// A values file that could not be read whole: not a regular file (a link is never followed, nor
// written through), too large, unreadable, or holding lines that are not values (those are
// dropped). A regular one too large or holding no values is replaced by the next write of its key
// (regularFile); any other is never written over.
struct UnreadableValuesFile {
    std::string path;
    std::string reason;
    bool regularFile = true;
};

// A file of the store that stopped a write of its key: a lock file that cannot be opened or
// locked, a values file that could not be written (a full disk, a read-only folder, the file-size
// limit), or a key's folder that could not be made.
struct UnwritableKeyFile {
    std::string path;
    std::string reason;
};

class Registry {
public:
    // Folder of all roots, ending in "/".
    static std::string RootFolder();
    // Test hook: use this folder instead of the environment; "" goes back to the environment.
    static void SetRootFolderForTests(const std::string& folder);

    static bool KeyExists(RegRoot root, const std::string& key);
    // Creates the key and its parents; true when it exists afterwards.
    [[nodiscard]] static bool CreateKey(RegRoot root, const std::string& key);
    // Deletes the key with its values and subkeys.
    [[nodiscard]] static bool DeleteKey(RegRoot root, const std::string& key);

    // Type of a value; None when the key or value is missing.
    static RegType GetType(RegRoot root, const std::string& key, const std::string& name);
    // Each getter gives nothing when the key or value is missing or has another type.
    static std::optional<std::string> GetString(RegRoot root, const std::string& key,
                                                const std::string& name);
    static std::optional<uint32_t> GetDword(RegRoot root, const std::string& key, const std::string& name);
    static std::optional<std::vector<uint8_t>> GetBinary(RegRoot root, const std::string& key,
                                                         const std::string& name);

    // Setters create the key when needed and replace a value of the same name (any type).
    [[nodiscard]] static bool SetString(RegRoot root, const std::string& key, const std::string& name,
                                        const std::string& value);
    [[nodiscard]] static bool SetDword(RegRoot root, const std::string& key, const std::string& name,
                                       uint32_t value);
    [[nodiscard]] static bool SetBinary(RegRoot root, const std::string& key, const std::string& name,
                                        const std::vector<uint8_t>& value);
    // True when the value was there and is gone.
    [[nodiscard]] static bool DeleteValue(RegRoot root, const std::string& key, const std::string& name);

    static std::vector<std::string> ValueNames(RegRoot root, const std::string& key);
    static std::vector<std::string> SubKeyNames(RegRoot root, const std::string& key);

    // The values files met since the last call that could not be read whole, each file once in
    // the process's life. The store itself shows nothing; a program tells its user.
    static std::vector<UnreadableValuesFile> TakeUnreadableFiles();
    // Why the values file of one key cannot be read whole, asked afresh at every call (for a
    // message about that key); nothing when it can be, or when the key has none.
    static std::optional<UnreadableValuesFile> ValuesFileProblem(RegRoot root, const std::string& key);
    // The files met since the last call that stopped a write of their key, each once in the
    // process's life.
    static std::vector<UnwritableKeyFile> TakeUnwritableFiles();
};

// Splits a key path at "\" and "/", dropping empty parts; nullopt for "." or ".." parts.
std::optional<std::vector<std::string>> SplitRegistryKey(const std::string& key);

}  // namespace platform
