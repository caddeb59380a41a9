/*
 * Gathers candidate folders from the executable's path, the registry and a built-in default, and
 * looks in them for programs to start. The constructor runs Refresh, which stores a folder with a
 * closing separator if it exists and "" otherwise, so folder and file name can simply be joined.
 * FindFile asks GetBinFolder and GetProgramFolder, which test the stored folders again, and the
 * path found goes to StartDetached. Registry values are read only by Refresh and
 * ReadInstallFolder, so later changes stay unseen until one of them runs.
 */
#include "framework/base/InstallPaths.h"
#include "platform/PathKinds.h"

#include <cstring>
#include <sys/stat.h>

#include "platform/Process.h"
#include "platform/ProgramFolder.h"

namespace {

std::string g_defaultBinFolderOverride;

// Maps a missing folder to "", which the lookups take as not known. Empty input gives "" whatever
// the folder test says.
std::string ExistingFolderOrEmpty(std::string folder)
{
    AppendBackslash(folder);
    return platform::IsFolder(folder) ? folder : std::string();
}

bool Contains(const std::string& text, const char* part)
{
    return *part != '\0' && text.find(part) != std::string::npos;
}

}  // namespace

// An empty path stays empty, so an unknown folder does not turn into "/", the root.
std::string& AppendBackslash(std::string& path)
{
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path;
}

std::string& GetFolderOf(std::string& path)
{
    size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash)) + "/";
    return path;
}

std::string& RemoveExtension(std::string& path)
{
    // A dot before the last slash belongs to a folder name: "/a.d/tool" stays whole, while
    // "/a.d/tool.txt" becomes "/a.d/tool".
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path;
}

std::string& StripPath(std::string& path)
{
    // A trailing "/" belongs to the last component.
    size_t end = path.size();
    if (end > 0 && path[end - 1] == '/')
        --end;
    // "/a/b/" has end 4, so the search starts at 3, finds the slash at 2 and leaves "b/". For "/"
    // end is 0, and end - 1 would wrap round and search the whole text, so that path is kept as it
    // is.
    size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    if (slash != std::string::npos)
        path.erase(0, slash + 1);
    return path;
}

std::string ReadRegistryString(platform::RegRoot root, const std::string& subKey,
                               const std::string& valueName)
{
    auto value = platform::Registry::GetString(root, subKey, valueName);
    if (!value || value->size() >= 260 || value->find('\0') != std::string::npos)
        return {};
    return *value;
}

// Walks the line once, with inArgument marking that an argument has begun, even an empty one: a
// pair of quotes alone gives one empty argument. For example, "a b" c\"d gives a b and c"d. A
// quote left open runs to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool inQuotes = false;
    size_t i = 0;
    while (i < commandLine.size()) {
        char c = commandLine[i];
        if (!inQuotes && (c == ' ' || c == '\t')) {
            if (inArgument) {
                args.push_back(current);
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            size_t backslashes = 0;
            while (i < commandLine.size() && commandLine[i] == '\\') {
                ++backslashes;
                ++i;
            }
            // Backslashes are special only before a quote. Three and a quote give one backslash
            // and a literal quote; two and a quote give one backslash, and the quote is left for
            // the next round to open or close quoting.
            if (i < commandLine.size() && commandLine[i] == '"') {
                current.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    current += '"';
                    ++i;
                }
            } else {
                current.append(backslashes, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (inQuotes && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
                current += '"';  // "" inside quotes is one quote
                i += 2;
                continue;
            }
            inQuotes = !inQuotes;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (inArgument)
        args.push_back(current);
    return args;
}

bool RunCommandLine(const std::string& commandLine)
{
    std::vector<std::string> args = SplitCommandLine(commandLine);
    if (args.empty())
        return false;
    std::string program = args.front();
    args.erase(args.begin());
    return platform::StartDetached(program, args);
}

// The position is the program index: it also selects the default folder and the cached folders,
// and sets the search order in FindFile.
const char* const CZentInstallPaths::kProgramRegistryKeys[kProgramCount] = {
    "Software\\Zev Technologies\\Zev\\General", "Software\\Zentor Inc\\Lumsift\\General",
    "Software\\Zentor Inc\\ZentUtil\\General",  "Software\\Zentor Inc\\Vidarra Markup\\General",
    "Software\\Zentor\\Qualsort\\General",      "Software\\Zentor Inc\\Morvane\\General",
};

const char* const CZentInstallPaths::kProgramDefaultFolders[kProgramCount] = {"", "", "", "", "", ""};

CZentInstallPaths::CZentInstallPaths(std::optional<RegistryKeyRef> registryRoot)
    : m_registryRoot(std::move(registryRoot))
{
    Refresh();
}

void CZentInstallPaths::Refresh()
{
    m_modulePath = platform::ExecutablePath();
    m_moduleFolder.clear();
    if (!m_modulePath.empty()) {
        m_moduleFolder = m_modulePath;
        GetFolderOf(m_moduleFolder);
        if (!platform::IsFolder(m_moduleFolder))
            m_moduleFolder.clear();
    }

    // Passed by value, so the member is copied before ReadInstallFolder moves the copy back into
    // it.
    ReadInstallFolder(m_registryRoot);

    m_defaultBinFolder = g_defaultBinFolderOverride.empty() ? kDefaultBinFolder : g_defaultBinFolderOverride;
    m_defaultBinFolder = ExistingFolderOrEmpty(m_defaultBinFolder);

    for (int i = 0; i < kProgramCount; ++i) {
        m_programRegistryFolders[i] = ExistingFolderOrEmpty(
            ReadRegistryString(platform::RegRoot::HKCU, kProgramRegistryKeys[i], "ApplicationDir"));
        m_programDefaultFolders[i] = ExistingFolderOrEmpty(kProgramDefaultFolders[i]);
    }

    m_msInfoPath =
        ReadRegistryString(platform::RegRoot::HKLM, "Software\\Microsoft\\Shared Tools\\MSInfo", "Path");
    // Two places may name the program file; the second is read only when the first gives no
    // existing file, and "" is kept when neither does.
    if (!platform::IsNonFolderEntry(m_msInfoPath)) {
        m_msInfoPath = ReadRegistryString(platform::RegRoot::HKLM,
                                          "Software\\Microsoft\\Shared Tools Location", "MSInfo");
        if (!platform::IsNonFolderEntry(m_msInfoPath))
            m_msInfoPath.clear();
    }
}

void CZentInstallPaths::ReadInstallFolder(std::optional<RegistryKeyRef> registryRoot)
{
    m_registryRoot = std::move(registryRoot);
    m_registryInstallFolder.clear();
    if (m_registryRoot) {
        std::string key = m_registryRoot->path;
        if (!key.empty() && key.back() != '\\')
            key += '\\';
        m_registryInstallFolder =
            ExistingFolderOrEmpty(ReadRegistryString(m_registryRoot->root, key + "Settings", "Zentor Path"));
    }
}

std::string CZentInstallPaths::GetBinFolder() const
{
    // Tested on each call, so a folder removed since the last Refresh is passed over in favour of
    // the next.
    for (const std::string* folder : {&m_moduleFolder, &m_registryInstallFolder, &m_defaultBinFolder})
        if (platform::IsFolder(*folder))
            return *folder;
    return {};
}

std::string CZentInstallPaths::GetProgramFolder(int index) const
{
    if (index < 0 || index >= kProgramCount)
        return {};
    if (platform::IsFolder(m_programRegistryFolders[index]))
        return m_programRegistryFolders[index];
    if (platform::IsFolder(m_programDefaultFolders[index]))
        return m_programDefaultFolders[index];
    return {};
}

std::string CZentInstallPaths::FindFile(const std::string& name) const
{
    if (name.empty())
        return {};
    // A full path is its own answer, as the system search would give it.
    if (name[0] == '/')
        return platform::IsNonFolderEntry(name) ? name : std::string();

    std::string binFolder = GetBinFolder();
    // Without the empty check the name alone would be tested, which means the working directory.
    if (!binFolder.empty() && platform::IsNonFolderEntry(binFolder + name))
        return binFolder + name;
    for (int i = 0; i < kProgramCount; ++i) {
        std::string folder = GetProgramFolder(i);
        if (!folder.empty() && platform::IsNonFolderEntry(folder + name))
            return folder + name;
    }
    return platform::FindInPath(name);
}

bool CZentInstallPaths::LaunchProgram(const std::string& name, const std::string& arguments,
                                      bool debugBuild) const
{
    std::string program = name;
    if (!Contains(program, kProgramSuffix))
        program += debugBuild ? kDebugProgramSuffix : kProgramSuffix;
    std::string path = FindFile(program);
    if (path.empty())
        return false;
    // The arguments stay one argument, exactly as given.
    std::vector<std::string> args;
    if (!arguments.empty())
        args.push_back(arguments);
    return platform::StartDetached(path, args);
}

bool CZentInstallPaths::Launch(const std::string& name, const std::string& arguments) const
{
    return LaunchProgram(name, arguments, false);
}

bool CZentInstallPaths::LaunchMSInfo(const std::string& arguments) const
{
    if (m_msInfoPath.empty())
        return false;
    // The quotes keep a path with blanks as one argument. The arguments are split at blanks here,
    // unlike in LaunchProgram, which passes them whole.
    std::string commandLine = "\"" + m_msInfoPath + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    return ::RunCommandLine(commandLine);
}

bool CZentInstallPaths::LaunchNex(const std::string& filePath) const
{
    std::string path = FindFile(std::string("Zev") + kProgramSuffix);
    if (path.empty())
        return false;
    std::vector<std::string> args;
    if (!filePath.empty())
        args.push_back(filePath);
    return platform::StartDetached(path, args);
}

bool CZentInstallPaths::RunCommandLine(const std::string& commandLine)
{
    // The :: is required: the unqualified name would find this method and call itself without end.
    return ::RunCommandLine(commandLine);
}

// The text is shared by all objects but read only in Refresh, so an object built earlier keeps its
// folder until Refresh is called.
void CZentInstallPaths::SetDefaultBinFolderForTests(const std::string& folder)
{
    g_defaultBinFolderOverride = folder;
}
