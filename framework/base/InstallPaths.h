#pragma once
// Path helpers, and the folders of this program and of the maker's sibling programs:
// gathered once at construction, then used to find and start programs.
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"

// Program files carry no suffix here (".exe" and the debug "D.exe" elsewhere).
inline constexpr const char* kProgramSuffix = "";
inline constexpr const char* kDebugProgramSuffix = "";

// Folder texts end in "/". Each changes the path in place and returns it.
// Appends "/" to a non-empty path that ends in neither "/" nor "\".
std::string& AppendBackslash(std::string& path);
// The path without its last component, followed by "/".
std::string& GetFolderOf(std::string& path);
// Removes the extension of the last component.
std::string& RemoveExtension(std::string& path);
// Keeps only the last component.
std::string& StripPath(std::string& path);

// A string value of at most 259 bytes (260 with the terminator); "" when the key or value
// is missing, the value is longer or not a string.
std::string ReadRegistryString(platform::RegRoot root, const std::string& subKey,
                               const std::string& valueName);

// Starts the program of a command line without waiting for it. The line is split into
// arguments by the usual Windows rules (blanks separate, double quotes group, \" is a
// quote) and never goes through a shell. True when the process started.
bool RunCommandLine(const std::string& commandLine);
// The Windows command-line splitting used by RunCommandLine.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// A key of the key store under which a program keeps its own settings.
struct RegistryKeyRef {
    platform::RegRoot root = platform::RegRoot::HKCU;
    std::string path;
};

class CZentInstallPaths {
public:
    static constexpr int kProgramCount = 6;
    // The registry key of sibling program i, under HKCU.
    static const char* const kProgramRegistryKeys[kProgramCount];
    // Their default folders; none are known here.
    static const char* const kProgramDefaultFolders[kProgramCount];
    static constexpr const char* kDefaultBinFolder = "/opt/zentor/bin/";

    explicit CZentInstallPaths(std::optional<RegistryKeyRef> registryRoot = std::nullopt);

    // Reads every folder again.
    void Refresh();
    // Stores the root and reads "Zentor Path" of its "Settings" key as the install folder.
    void ReadInstallFolder(std::optional<RegistryKeyRef> registryRoot);

    // First existing of: module folder, registry install folder, default bin folder.
    std::string GetBinFolder() const;
    // Registry folder of program index when it exists, else its default folder, else "".
    std::string GetProgramFolder(int index) const;
    // Full path of a program file: the bin folder, the non-empty program folders, then PATH.
    // The working directory is never searched. "" when not found.
    std::string FindFile(const std::string& name) const;

    // Finds the program and starts it with the arguments as one argument (none when empty).
    bool LaunchProgram(const std::string& name, const std::string& arguments, bool debugBuild) const;
    bool Launch(const std::string& name, const std::string& arguments) const;
    // Starts the system-information program; false when none is known.
    bool LaunchMSInfo(const std::string& arguments) const;
    // Starts the NEX viewer "Zev" with the file as its one argument (none when empty).
    bool LaunchNex(const std::string& filePath = std::string()) const;

    static bool RunCommandLine(const std::string& commandLine);

    const std::string& GetModulePath() const { return m_modulePath; }
    const std::string& GetModuleFolder() const { return m_moduleFolder; }
    const std::string& GetInstallFolder() const { return m_registryInstallFolder; }
    const std::string& GetDefaultBinFolder() const { return m_defaultBinFolder; }
    const std::string& GetMSInfoPath() const { return m_msInfoPath; }

    // Folder of the program files; tests point it elsewhere. "" goes back to the default.
    static void SetDefaultBinFolderForTests(const std::string& folder);

private:
    std::optional<RegistryKeyRef> m_registryRoot;
    std::string m_modulePath;
    std::string m_moduleFolder;
    std::string m_registryInstallFolder;
    std::string m_defaultBinFolder;
    std::string m_programRegistryFolders[kProgramCount];
    std::string m_programDefaultFolders[kProgramCount];
    std::string m_msInfoPath;
};
