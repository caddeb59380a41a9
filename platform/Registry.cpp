/*
 * Keeps a tree of keys with typed values on disk: a key is a folder, and its values are lines of
 * text in one file inside it. Reads find the folder, parse the whole file and pick from it,
 * without taking a lock. Writes of values go through ModifyValues, which finds or makes the
 * folder, takes the key's lock, then loads, changes and stores the complete list. Names match
 * without regard to ASCII case. Files that could not be read or written are noted in process-wide
 * lists, which the program takes to tell the user.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/PathKinds.h"
#include "platform/ProgramFolder.h"

namespace platform {
namespace {

// Both file names start with a bare "%", which EncodeComponent never leaves in a key's name: a
// subkey called "%lock" becomes the folder "%25lock".
constexpr const char* kValuesFile = "%values";
constexpr const char* kLockFile = "%lock";
constexpr const char* kHeader = "ZREG1";
// A values file larger than this is not ours; reading it would only waste memory.
constexpr size_t kMaxValuesFileSize = 64 * 1024 * 1024;

std::mutex g_rootMutex;
std::string g_rootOverride;

// One mutex guards all four containers below. The sets are never emptied while the vectors are, so
// a file that fails at every read does not come up again after its note was taken.
std::mutex g_unreadableMutex;
std::set<std::string> g_unreadableNoted;
std::vector<UnreadableValuesFile> g_unreadable;
std::set<std::string> g_unwritableNoted;
std::vector<UnwritableKeyFile> g_unwritable;

void NoteUnreadable(const std::string& path, const std::string& reason, bool regularFile)
{
    std::lock_guard<std::mutex> guard(g_unreadableMutex);
    if (g_unreadableNoted.insert(path).second)
        g_unreadable.push_back({path, reason, regularFile});
}

// What was noted since the last call, each file once in the process's life.
template <class Noted>
std::vector<Noted> TakeNoted(std::vector<Noted>& noted)
{
    std::lock_guard<std::mutex> guard(g_unreadableMutex);
    std::vector<Noted> out;
    out.swap(noted);
    return out;
}

void NoteUnwritable(const std::string& path, const std::string& reason)
{
    std::lock_guard<std::mutex> guard(g_unreadableMutex);
    if (g_unwritableNoted.insert(path).second)
        g_unwritable.push_back({path, reason});
}

struct Value {
    std::string name;
    RegType type = RegType::None;
    std::string data;  // string text, 4 little-endian bytes, or raw bytes
};

const char* RootName(RegRoot root)
{
    switch (root) {
    case RegRoot::HKCU:
        return "HKCU";
    case RegRoot::HKLM:
        return "HKLM";
    case RegRoot::HKCR:
        return "HKCR";
    }
    return "HKCU";
}

// ASCII only and independent of the locale, so names match alike in every process. The bytes of
// other UTF-8 letters pass unchanged: "É" and "é" are different names.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Folder names: "%" is escaped so that our own "%..." files never meet a key's name.
std::string EncodeComponent(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '%')
            out += "%25";
        else
            out += c;
    }
    return out;
}

// Turns only "%25" back and leaves any other "%" as it stands. The key "a%25" is stored as
// "a%2525"; the scan steps past the three characters it decoded, so the result is "a%25" again and
// not "a%".
std::string DecodeComponent(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && name.compare(i, 3, "%25") == 0) {
            out += '%';
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The folder must end in "/", as names are appended to it directly. A folder that cannot be opened
// gives an empty list, and the order is whatever readdir returns.
std::vector<std::string> ListFolders(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (IsFolder(folder + name))
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Finds the folder of one part under parent ("" when missing); exact spelling first.
std::string FindChild(const std::string& parent, const std::string& part)
{
    std::string encoded = EncodeComponent(part);
    // The exact name costs a single check. The listing is needed only for another spelling, such
    // as "SETUP" asked for where "Setup" is stored.
    if (IsFolder(parent + encoded))
        return encoded;
    // Stored names are decoded for the comparison, but the name returned is the one on disk, ready
    // to be put in a path.
    for (const std::string& name : ListFolders(parent))
        if (SameName(DecodeComponent(name), part))
            return name;
    return {};
}

std::string RootPath(RegRoot root) { return Registry::RootFolder() + RootName(root) + "/"; }

// Folder of an existing key, ending in "/"; nullopt when it does not exist.
std::optional<std::string> FindKeyFolder(RegRoot root, const std::string& key)
{
    auto parts = SplitRegistryKey(key);
    if (!parts)
        return std::nullopt;
    std::string folder = RootPath(root);
    if (!IsFolder(folder))
        return std::nullopt;
    // An empty key has no parts, so the result is then the root's own folder.
    for (const std::string& part : *parts) {
        std::string child = FindChild(folder, part);
        if (child.empty())
            return std::nullopt;
        folder += child + "/";
    }
    return folder;
}

// Walks the key as FindKeyFolder does but makes each missing part. Going through FindChild reuses
// a folder stored with other capitals, where a plain mkdir would make a second one beside it. A
// malformed key gives nullopt without a note.
std::optional<std::string> MakeKeyFolder(RegRoot root, const std::string& key)
{
    auto parts = SplitRegistryKey(key);
    if (!parts)
        return std::nullopt;
    // A key that cannot be made (a read-only or full disk) stops the write as a lock would.
    std::string folder = RootPath(root);
    if (!MakeFolders(folder, 0700)) {
        // The note names the folder without its ending "/". EIO stands in when errno is 0, for
        // which strerror would tell of a success.
        NoteUnwritable(folder.substr(0, folder.size() - 1), std::strerror(errno ? errno : EIO));
        return std::nullopt;
    }
    for (const std::string& part : *parts) {
        std::string child = FindChild(folder, part);
        if (child.empty()) {
            child = EncodeComponent(part);
            // Another process may make the same folder between the look-up and this call, so
            // EEXIST is no failure.
            if (::mkdir((folder + child).c_str(), 0700) != 0 && errno != EEXIST) {
                NoteUnwritable(folder + child, std::strerror(errno));
                return std::nullopt;
            }
        }
        folder += child + "/";
    }
    return folder;
}

// Keeps a name or a text on one line and within its field: tabs divide the fields and newlines
// divide the values, so neither may appear raw. Bytes from 0x80 up pass unchanged, which leaves
// UTF-8 readable. They are taken as unsigned, since a negative char would count as a control
// character and give a negative index into hex.
void Escape(const std::string& in, std::string& out)
{
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : in) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes Escape. An unknown escape or one cut off at the end fails, and out may then hold the part
// decoded so far.
bool Unescape(const std::string& in, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (++i >= in.size())
            return false;
        switch (in[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            // Both digits must lie inside the text: in "\x1F" i stands at 1, and i + 2 = 3 is the
            // last index.
            if (i + 2 >= in.size())
                return false;
            int hi = HexDigit(in[i + 1]);
            int lo = HexDigit(in[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// A line is a type letter, a tab, the escaped name, a tab and the data. The first tab from index 2
// on ends the name, since Escape leaves no raw tab in it; an empty name is allowed. On failure the
// value may be partly filled, so it is used only after true.
bool ParseLine(const std::string& line, Value& value)
{
    if (line.size() < 3 || line[1] != '\t')
        return false;
    size_t tab = line.find('\t', 2);
    if (tab == std::string::npos)
        return false;
    if (!Unescape(line.substr(2, tab - 2), value.name))
        return false;
    std::string field = line.substr(tab + 1);
    switch (line[0]) {
    case 'S':
        value.type = RegType::String;
        return Unescape(field, value.data);
    case 'D': {
        uint32_t number = 0;
        // from_chars takes no sign, no leading blank and no number above 4294967295. The check of
        // end refuses trailing text, so "12a" is not read as 12.
        auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), number);
        if (ec != std::errc() || end != field.data() + field.size())
            return false;
        value.type = RegType::Dword;
        value.data.assign(4, '\0');
        // Low byte first on any machine: 258 becomes the bytes 2, 1, 0, 0, which DwordOf puts
        // together again as 2 + 1 * 256.
        for (int i = 0; i < 4; ++i)
            value.data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
        return true;
    }
    case 'B': {
        if (field.size() % 2 != 0)
            return false;
        value.type = RegType::Binary;
        value.data.clear();
        for (size_t i = 0; i < field.size(); i += 2) {
            int hi = HexDigit(field[i]), lo = HexDigit(field[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            value.data += static_cast<char>(hi * 16 + lo);
        }
        return true;
    }
    default:
        return false;
    }
}

// Missing bytes count as zero. The step through unsigned char matters: a plain char from 0x80 up
// may be negative, and widening it would set all the higher bits too.
uint32_t DwordOf(const std::string& data)
{
    uint32_t v = 0;
    for (int i = 0; i < 4 && i < static_cast<int>(data.size()); ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return v;
}

// Writes the form LoadValues reads: the header line, then one line for each typed value in the
// order of the list.
std::string Serialize(const std::vector<Value>& values)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = kHeader;
    out += '\n';
    for (const Value& v : values) {
        switch (v.type) {
        case RegType::String:
            out += "S\t";
            break;
        case RegType::Dword:
            out += "D\t";
            break;
        case RegType::Binary:
            out += "B\t";
            break;
        // A value without a type has no letter for its line and is left out.
        case RegType::None:
            continue;
        }
        Escape(v.name, out);
        out += '\t';
        if (v.type == RegType::String) {
            Escape(v.data, out);
        } else if (v.type == RegType::Dword) {
            out += std::to_string(DwordOf(v.data));
        } else {
            for (unsigned char c : v.data) {
                out += hex[c >> 4];
                out += hex[c & 0xF];
            }
        }
        out += '\n';
    }
    return out;
}

// Reads the values of a key folder; a missing file is an empty key. Damaged lines are skipped.
// problem (may be null) receives what kept the file from being read whole.
bool LoadValues(const std::string& folder, std::vector<Value>& values,
                UnreadableValuesFile* problem = nullptr)
{
    values.clear();
    // Not a regular file (a FIFO nobody writes to would block every program reading the key):
    // the key cannot be read, and is not written over either.
    std::string text;
    std::string reason;
    const std::string path = folder + kValuesFile;
    // A problem goes to the shared list and also to the caller that asked, who learns of it even
    // when the file was noted before.
    auto note = [&](const std::string& why, bool regularFile) {
        NoteUnreadable(path, why, regularFile);
        if (problem)
            *problem = {path, why, regularFile};
    };
    // A link is someone else's, whatever it points to (a lab's video, a file of theirs, nothing
    // yet): never read, written through nor replaced.
    struct stat st { };
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        note("it is a symbolic link", false);
        return false;
    }
    const ReadFileStatus status = ReadRegularFile(path, kMaxValuesFileSize, text, &reason);
    if (status == ReadFileStatus::Missing)
        return true;
    if (status != ReadFileStatus::Ok) {
        // A regular file far too large for a key holds nothing of the key's, like one of random
        // bytes: the key reads empty and the next write replaces it. One that could not be read
        // for another reason (no right to read it, a failing disk) may still hold the lab's
        // values: it is left as it is, as any other kind of file.
        const bool tooLarge = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_size) > kMaxValuesFileSize;
        note(reason, tooLarge);
        // True lets ModifyValues go on from an empty list and store over the file; false stops it
        // before anything is written.
        return tooLarge;
    }

    size_t pos = 0;
    bool first = true;
    bool header = false;
    size_t dropped = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line counts without a newline too: end is then the size of the text and pos one
        // past it, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Escape writes a carriage return inside a value as "\r", so a raw one at the end can only
        // belong to the line ending.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the first line can be the header. When it is something else it is parsed like any
        // other line, so a file that lost its header still gives its values.
        if (first) {
            first = false;
            header = line == kHeader;
            if (header)
                continue;
        }
        Value v;
        if (!ParseLine(line, v)) {
            // A blank line loses nothing.
            if (!line.empty())
                ++dropped;
            continue;
        }
        // When several lines carry the same name the last one wins, at the place of the first.
        // Each name is then in the list once, and searches may stop at the first match.
        bool replaced = false;
        for (Value& existing : values) {
            if (SameName(existing.name, v.name)) {
                existing = v;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            values.push_back(std::move(v));
    }
    // What is dropped here is gone with the next write of the key.
    if (dropped > 0 && !header && values.empty())
        note("it is not a values file of the key store", true);
    else if (dropped > 0)
        note(dropped == 1 ? "one of its lines is no value"
                          : std::to_string(dropped) + " of its lines are no values",
             true);
    // Damaged lines are noted but do not fail the read: the key stays readable and writable with
    // the values that parsed.
    return true;
}

// Only the owner may read the key store, as with the lock file. A failed write (a full disk, a
// read-only folder, the file-size limit) is kept for the program to tell: otherwise every
// setting of the key would be lost in silence.
bool StoreValues(const std::string& folder, const std::vector<Value>& values)
{
    const std::string path = folder + kValuesFile;
    int error = 0;
    const AtomicFileStatus status = WriteFileAtomically(path, Serialize(values), 0600, &error);
    if (status == AtomicFileStatus::Ok)
        return true;
    NoteUnwritable(path, AtomicFileErrorText(status, error));
    return false;
}

// Holds an exclusive lock on one key while its values are read, changed and written; otherwise two
// writers could both load the old list and one change would be lost. The lock belongs to this
// opening of the file, so it keeps apart two threads of one process as well. For the same reason
// the holder must not lock the same key again: it would wait for itself.
class KeyLock {
public:
    explicit KeyLock(const std::string& folder)
    {
        // Without its lock a key is never written; the program tells why (a folder at the
        // lock file's name would otherwise stop the key's settings being kept, in silence).
        // A link at the name is someone else's: never followed, so nothing is made at its target.
        // Opened without blocking, and only a regular file is taken.
        const std::string path = folder + kLockFile;
        // O_CLOEXEC serves the lock too: a started program that inherited the descriptor would
        // keep the lock held after this object has closed its own.
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            const int error = errno;
            struct stat st { };
            // ELOOP can also come from a ring of links among the folders above, so the entry
            // itself is looked at before it is called a link.
            const bool link = error == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
            NoteUnwritable(path,
                           link                  ? "it is a symbolic link"
                               : error == EISDIR ? "it is a folder"
                                                 : std::strerror(error));
            return;
        }
        struct stat st { };
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            NoteUnwritable(path, S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
            ::close(m_fd);
            // Back to -1, so that Locked tells of the failure and the destructor does not close
            // the descriptor a second time.
            m_fd = -1;
            return;
        }
        int rc;
        // Waits as long as another holder keeps the lock. A signal that interrupts the wait is no
        // failure, so the call is made again.
        while ((rc = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) { }
        if (rc != 0) {
            NoteUnwritable(path, std::strerror(errno));
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Only the descriptor is closed and the lock file stays. If it were removed, one process could
    // hold a lock on the old file while another locks a new one of the same name.
    ~KeyLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // releases the lock
    }
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;
    bool Locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// With create the key is made when missing; without it a missing key fails. change edits the list
// in place, and when it returns false nothing is written and the call fails. It runs with the lock
// held, so it must not itself write to the same key.
template <typename Change> bool ModifyValues(RegRoot root, const std::string& key, bool create, Change change)
{
    std::optional<std::string> folder = create ? MakeKeyFolder(root, key) : FindKeyFolder(root, key);
    if (!folder)
        return false;
    KeyLock lock(*folder);
    if (!lock.Locked())
        return false;
    std::vector<Value> values;
    // Loading must come after locking: a list read earlier could lack what another writer stored
    // meanwhile, and storing it would undo that change.
    if (!LoadValues(*folder, values))
        return false;
    if (!change(values))
        return false;
    return StoreValues(*folder, values);
}

// Reads the file anew at each call, so what another program stored is seen by the next call. A
// missing key, a missing value and a file that cannot be read all give nullopt.
std::optional<Value> FindValue(RegRoot root, const std::string& key, const std::string& name)
{
    auto folder = FindKeyFolder(root, key);
    if (!folder)
        return std::nullopt;
    std::vector<Value> values;
    if (!LoadValues(*folder, values))
        return std::nullopt;
    for (Value& v : values)
        if (SameName(v.name, name))
            return v;
    return std::nullopt;
}

bool SetValue(RegRoot root, const std::string& key, Value value)
{
    return ModifyValues(root, key, true, [&](std::vector<Value>& values) {
        for (Value& existing : values) {
            if (SameName(existing.name, value.name)) {
                // The entry keeps its place and the spelling of its name. The type is taken over
                // with the data, so a number set over a text makes the value a number.
                existing.type = value.type;
                existing.data = value.data;
                return true;
            }
        }
        values.push_back(value);
        return true;
    });
}

}  // namespace

// Cuts at both kinds of slash and drops empty parts: "\Software//App\" gives "Software" and "App".
// An empty key gives an empty list, which stands for the root itself, while nullopt means a
// malformed key.
std::optional<std::vector<std::string>> SplitRegistryKey(const std::string& key)
{
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&]() -> bool {
        if (part.empty())
            return true;
        // "." and ".." would lead to another place in the tree, and file calls end a name at a NUL
        // byte. One such part makes the whole key invalid.
        if (part == "." || part == ".." || part.find('\0') != std::string::npos)
            return false;
        parts.push_back(part);
        part.clear();
        return true;
    };
    for (char c : key) {
        if (c == '\\' || c == '/') {
            if (!flush())
                return std::nullopt;
        } else {
            part += c;
        }
    }
    // The last part has no slash after it and is still waiting here.
    if (!flush())
        return std::nullopt;
    return parts;
}

// Worked out anew at each call: the override first, then ZENT_REGISTRY_ROOT, then XDG_CONFIG_HOME
// if it is an absolute path, then HOME. A variable set to an empty text counts as unset.
std::string Registry::RootFolder()
{
    std::string root;
    {
        std::lock_guard<std::mutex> guard(g_rootMutex);
        root = g_rootOverride;
    }
    if (root.empty()) {
        if (const char* env = std::getenv("ZENT_REGISTRY_ROOT"); env && *env) {
            root = env;
        } else if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
            root = std::string(xdg) + "/zentor-registry";
        } else {
            const char* home = std::getenv("HOME");
            root = std::string(home && *home ? home : "") + "/.config/zentor-registry";
        }
    }
    // Callers append names directly, so the result ends in one "/": "/tmp/reg" and "/tmp/reg//"
    // both give "/tmp/reg/".
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root + "/";
}

// An empty folder takes the override away, and the environment decides again.
void Registry::SetRootFolderForTests(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(g_rootMutex);
    g_rootOverride = folder;
}

bool Registry::KeyExists(RegRoot root, const std::string& key)
{
    return FindKeyFolder(root, key).has_value();
}

bool Registry::CreateKey(RegRoot root, const std::string& key)
{
    return MakeKeyFolder(root, key).has_value();
}

bool Registry::DeleteKey(RegRoot root, const std::string& key)
{
    auto parts = SplitRegistryKey(key);
    if (!parts || parts->empty())
        return false;  // never a whole root
    // The look-up gives false for a key that does not exist, where remove_all alone would report
    // no error.
    auto folder = FindKeyFolder(root, key);
    if (!folder)
        return false;
    std::error_code ec;
    // Takes the subkeys along with the key's own files. After an error part of the tree may
    // already be gone.
    std::filesystem::remove_all(*folder, ec);
    return !ec;
}

RegType Registry::GetType(RegRoot root, const std::string& key, const std::string& name)
{
    auto v = FindValue(root, key, name);
    return v ? v->type : RegType::None;
}

// The stored type must match, here and in the two getters below: a number is not turned into text
// nor a text into a number.
std::optional<std::string> Registry::GetString(RegRoot root, const std::string& key, const std::string& name)
{
    auto v = FindValue(root, key, name);
    if (!v || v->type != RegType::String)
        return std::nullopt;
    return v->data;
}

std::optional<uint32_t> Registry::GetDword(RegRoot root, const std::string& key, const std::string& name)
{
    auto v = FindValue(root, key, name);
    if (!v || v->type != RegType::Dword || v->data.size() != 4)
        return std::nullopt;
    return DwordOf(v->data);
}

std::optional<std::vector<uint8_t>> Registry::GetBinary(RegRoot root, const std::string& key,
                                                        const std::string& name)
{
    auto v = FindValue(root, key, name);
    if (!v || v->type != RegType::Binary)
        return std::nullopt;
    return std::vector<uint8_t>(v->data.begin(), v->data.end());
}

bool Registry::SetString(RegRoot root, const std::string& key, const std::string& name,
                         const std::string& value)
{
    return SetValue(root, key, {name, RegType::String, value});
}

// Makes the same four bytes, low one first, as ParseLine does. GetDword refuses data of any other
// length.
bool Registry::SetDword(RegRoot root, const std::string& key, const std::string& name, uint32_t value)
{
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return SetValue(root, key, {name, RegType::Dword, data});
}

// Zero bytes survive, as the string is built from a range and not from a C string; in the file
// every byte becomes two hex digits.
bool Registry::SetBinary(RegRoot root, const std::string& key, const std::string& name,
                         const std::vector<uint8_t>& value)
{
    return SetValue(root, key, {name, RegType::Binary, std::string(value.begin(), value.end())});
}

// A missing key is not made just to delete from it. For a name that is not found the change
// returns false, which also spares writing the file again.
bool Registry::DeleteValue(RegRoot root, const std::string& key, const std::string& name)
{
    return ModifyValues(root, key, false, [&](std::vector<Value>& values) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (SameName(it->name, name)) {
                // Erasing invalidates the iterator, so the loop has to be left at once.
                values.erase(it);
                return true;
            }
        }
        return false;
    });
}

// Names come in the order of the file and in their stored spelling. An empty list can also mean a
// missing key or a file that could not be read.
std::vector<std::string> Registry::ValueNames(RegRoot root, const std::string& key)
{
    std::vector<std::string> names;
    auto folder = FindKeyFolder(root, key);
    std::vector<Value> values;
    if (folder && LoadValues(*folder, values))
        for (const Value& v : values)
            names.push_back(v.name);
    return names;
}

std::vector<UnreadableValuesFile> Registry::TakeUnreadableFiles() { return TakeNoted(g_unreadable); }

// Loads the key's file now to learn its state, so the answer does not depend on whether the file
// was noted or taken from the shared list before. The load may add a note there as well.
std::optional<UnreadableValuesFile> Registry::ValuesFileProblem(RegRoot root, const std::string& key)
{
    const auto folder = FindKeyFolder(root, key);
    if (!folder)
        return std::nullopt;
    std::vector<Value> values;
    UnreadableValuesFile problem;
    (void)LoadValues(*folder, values, &problem);
    // Each problem comes with its path, so an empty path means that nothing was wrong; a values
    // file that does not exist is no problem either.
    if (problem.path.empty())
        return std::nullopt;
    return problem;
}

std::vector<UnwritableKeyFile> Registry::TakeUnwritableFiles() { return TakeNoted(g_unwritable); }

// Only folders count as subkeys, so the values and lock files of the key do not show up. Names are
// decoded, ready to be joined into a key again.
std::vector<std::string> Registry::SubKeyNames(RegRoot root, const std::string& key)
{
    std::vector<std::string> names;
    auto folder = FindKeyFolder(root, key);
    if (folder)
        for (const std::string& name : ListFolders(*folder))
            names.push_back(DecodeComponent(name));
    return names;
}

}  // namespace platform
