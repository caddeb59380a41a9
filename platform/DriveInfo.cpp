/*
 * Answers questions about the volume a path lies on: its root, file system, label, whether it is
 * external, and its free space. Most queries go through MountOf, which resolves the path, parses
 * the mount table afresh and picks the deepest mount holding the path. Type and label queries then
 * add what the device's superblock or udev's links tell. The bool queries with an out parameter
 * return whether an answer was found and write the parameter only then. FreeSpaceBytes skips the
 * mount table and asks the system directly.
 */
#include "platform/DriveInfo.h"

#include <blkid/blkid.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

namespace fs = std::filesystem;

// mountinfo writes blanks, tabs, newlines and backslashes as "\ooo".
std::string DecodeOctalEscapes(const std::string& text)
{
    // "\040" becomes 0*64 + 4*8 + 0 = 32, a blank. The first digit stops at 3 so the value fits a
    // byte; anything that is no full escape is copied unchanged.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const char a = text[i + 1], b = text[i + 2], c = text[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// udev's link names write unusual characters as "\xNN".
std::string DecodeHexEscapes(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The digit checks come first because stoi would throw on text that is not hexadecimal.
        // "\x20" becomes a blank.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// A plain prefix test is not enough: "/mnt/ab" must not count as inside "/mnt/a", so the prefix
// has to end the path or be followed by a slash. The root is handled apart because its own slash
// is already the separator.
bool StartsWithFolder(const std::string& path, const std::string& mountPoint)
{
    if (mountPoint == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
        (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// A file that cannot be opened reads as empty text, which leaves MountOf with no mounts and so no
// answer.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The absolute path with every existing part resolved; the missing tail is kept as written.
std::string ResolvedPath(const std::string& path)
{
    if (path.empty())
        return {};
    std::error_code error;
    fs::path p = fs::absolute(fs::path(path), error);
    if (error)
        return {};
    fs::path resolved = fs::weakly_canonical(p, error);
    // When links cannot be resolved, "." and ".." are still removed by text alone.
    if (error)
        resolved = p.lexically_normal();
    std::string text = resolved.string();
    // Mount points are stored without a trailing slash, so the path must lose its own to compare
    // equal; "/" itself stays.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::optional<MountEntry> MountOf(const std::string& path, const DriveSystem& system)
{
    const std::string resolved = ResolvedPath(path);
    if (resolved.empty())
        return std::nullopt;
    const auto mounts = ParseMountInfo(ReadWholeFile(system.mountInfoPath));
    const MountEntry* entry = FindMountFor(mounts, resolved);
    if (!entry)
        return std::nullopt;
    // Returned as a copy, since entry points into the local mounts vector.
    return *entry;
}

struct VolumeProbe {
    std::string type, version, label;
};

// The superblock of a block device; needs read access to the device (root or the disk group).
std::optional<VolumeProbe> ProbeDevice(const std::string& device)
{
    // Sources such as "tmpfs" or a network share name no device and are not probed.
    if (device.rfind("/dev/", 0) != 0)
        return std::nullopt;
    blkid_probe probe = blkid_new_probe_from_filename(device.c_str());
    if (!probe)
        return std::nullopt;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
    std::optional<VolumeProbe> result;
    // Zero means one unambiguous result; nothing found, conflicting signatures and errors all
    // leave result empty.
    if (blkid_do_safeprobe(probe) == 0) {
        VolumeProbe found;
        const char* value = nullptr;
        if (blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0 && value)
            found.type = value;
        if (blkid_probe_lookup_value(probe, "VERSION", &value, nullptr) == 0 && value)
            found.version = value;
        if (blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value)
            found.label = value;
        // The strings were copied out of the probe, which owns the looked-up values, so they
        // outlive the free below.
        result = found;
    }
    blkid_free_probe(probe);
    return result;
}

// Without read access to the device, udev's label links still name it.
std::string LabelFromLinks(const std::string& device, const std::string& folder)
{
    std::error_code error;
    const fs::path target = fs::canonical(device, error);
    if (error)
        return {};
    // Compares resolved targets, so a link matches however its path is spelt. Each link has its
    // own error code, so that a dangling one is passed over without ending the loop.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        if (fs::canonical(it->path(), linkError) == target && !linkError)
            return DecodeHexEscapes(it->path().filename().string());
    }
    return {};
}

// True when the path exists and its file system answers statfs; the figures themselves are not
// used.
bool IsReadableRoot(const std::string& root)
{
    struct statfs info { };
    return !root.empty() && statfs(root.c_str(), &info) == 0;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string ReadFirstLine(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

// Lines that do not parse are skipped, not reported. For example "41 25 8:17 / /mnt/my\040disk rw
// shared:7 - vfat /dev/sdb1 rw" yields major 8, minor 17, mount point "/mnt/my disk", type vfat
// and source "/dev/sdb1".
std::vector<MountEntry> ParseMountInfo(const std::string& text)
{
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options;
        if (!(fields >> id >> parent >> device >> root >> mountPoint >> options))
            continue;
        std::string field;
        bool separated = false;
        // The number of optional fields before the lone "-" varies, so the type can only be found
        // by looking for that mark.
        while (fields >> field) {
            if (field == "-") {
                separated = true;
                break;
            }
        }
        MountEntry entry;
        if (!separated || !(fields >> entry.fsType))
            continue;
        fields >> entry.source;
        const auto colon = device.find(':');
        if (colon == std::string::npos)
            continue;
        try {
            entry.major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
            entry.minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
        } catch (...) {
            continue;
        }
        // Decoding waits until the line is split, as a decoded blank would otherwise break a name
        // in two.
        entry.mountPoint = DecodeOctalEscapes(mountPoint);
        entry.source = DecodeOctalEscapes(entry.source);
        while (entry.mountPoint.size() > 1 && entry.mountPoint.back() == '/')
            entry.mountPoint.pop_back();
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            continue;
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

// The longest matching mount point wins: for "/mnt/usb/a", "/mnt/usb" beats "/". On a tie the
// later entry wins, since a later mount covers an earlier one at the same place. The result points
// into mounts and lasts only as long as that vector is unchanged.
const MountEntry* FindMountFor(const std::vector<MountEntry>& mounts, const std::string& absolutePath)
{
    const MountEntry* best = nullptr;
    for (const auto& entry : mounts) {
        if (StartsWithFolder(absolutePath, entry.mountPoint) &&
            (!best || entry.mountPoint.size() >= best->mountPoint.size()))
            best = &entry;
    }
    return best;
}

std::string VolumeRoot(const std::string& path, const DriveSystem& system)
{
    const auto mount = MountOf(path, system);
    if (!mount)
        return {};
    // The result ends in exactly one slash: "/mnt/usb/" for a file below "/mnt/usb", but "/" for
    // the root.
    return mount->mountPoint == "/" ? "/" : mount->mountPoint + "/";
}

bool IsNetworkFileSystem(const std::string& fsType)
{
    static const char* const kNetwork[] = {
        "nfs",  "nfs4",      "cifs",       "smb3",           "smbfs", "ncpfs",       "afs",        "9p",
        "ceph", "glusterfs", "fuse.sshfs", "fuse.glusterfs", "davfs", "fuse.davfs2", "fuse.rclone"};
    return std::find(std::begin(kNetwork), std::end(kNetwork), fsType) != std::end(kNetwork);
}

bool HoldsFilesOver4GB(const std::string& fsType)
{
    // The file systems with a 4 GB (or smaller) file limit; everything else holds larger files.
    static const char* const kSmall[] = {"vfat", "msdos", "fat", "umsdos", "hfs", "iso9660", "minix"};
    return std::find(std::begin(kSmall), std::end(kSmall), fsType) == std::end(kSmall);
}

bool IsFat32Volume(const std::string& root, bool& isFat32, const DriveSystem& system)
{
    const auto mount = MountOf(root, system);
    if (!mount || !IsReadableRoot(root))
        return false;
    std::string type = mount->fsType;
    const auto probe = ProbeDevice(mount->source);
    // "fuseblk" only says that a user-space driver serves a block device, so the superblock's type
    // replaces it. If the probe fails, the type stays "fuseblk" and the answer is not FAT32.
    if (probe && !probe->type.empty() && type == "fuseblk")
        type = probe->type;
    if (type != "vfat" && type != "msdos" && type != "fat") {
        isFat32 = false;
        return true;
    }
    // The superblock's version settles it when the device could be read; the cluster count below
    // serves when it could not.
    if (probe && !probe->version.empty()) {
        isFat32 = probe->version == "FAT32";
        return true;
    }
    // The FAT type follows from the cluster count, which statfs reports for FAT volumes.
    struct statfs info { };
    if (statfs(root.c_str(), &info) != 0)
        return false;
    isFat32 = info.f_blocks >= 65525;
    return true;
}

bool IsNtfsVolume(const std::string& root, bool& isNtfs, const DriveSystem& system)
{
    const auto mount = MountOf(root, system);
    if (!mount || !IsReadableRoot(root))
        return false;
    std::string type = mount->fsType;
    if (type == "fuseblk") {
        const auto probe = ProbeDevice(mount->source);
        if (probe && !probe->type.empty())
            type = probe->type;
    }
    // Decided by file size limit: any type outside the small-file list gives true, so ext4 does as
    // well as ntfs, and so does a "fuseblk" that could not be probed.
    isNtfs = HoldsFilesOver4GB(type);
    return true;
}

bool IsLacieVolume(const std::string& root, bool& isLacie, const DriveSystem& system)
{
    const auto mount = MountOf(root, system);
    if (!mount || !IsReadableRoot(root))
        return false;
    std::string label;
    // The links are consulted only when the probe gives no result; a probed volume with an empty
    // label keeps it.
    if (const auto probe = ProbeDevice(mount->source))
        label = probe->label;
    else
        label = LabelFromLinks(mount->source, system.byLabelFolder);
    // Case is ignored but the whole label must match, so "LaCie" passes and "LaCie 2" does not.
    isLacie = Upper(label) == "LACIE";
    return true;
}

bool IsExternalDrive(const std::string& path, const DriveSystem& system)
{
    const auto mount = MountOf(path, system);
    const auto rootMount = MountOf("/", system);
    if (!mount || !rootMount)
        return false;
    // Anything on the same device as "/" counts as internal, including another mount of that
    // device.
    if (mount->major == rootMount->major && mount->minor == rootMount->minor)
        return false;
    if (IsNetworkFileSystem(mount->fsType))
        return true;
    // A partition's "removable" flag lives on its disk, one folder up.
    const fs::path device = fs::path(system.sysRoot) / "dev" / "block" /
        (std::to_string(mount->major) + ":" + std::to_string(mount->minor));
    std::error_code error;
    const fs::path real = fs::canonical(device, error);
    // Mounts with no block device behind them, such as tmpfs, have no entry here and count as
    // internal.
    if (error)
        return false;
    // For partition 8:17, the real folder might be ".../sdb/sdb1": it has no flag file, so the
    // parent "sdb" supplies it. A whole disk has the flag in its own folder, which is why that is
    // tried first.
    for (const fs::path& folder : {real, real.parent_path()}) {
        const std::string flag = ReadFirstLine(folder / "removable");
        if (!flag.empty())
            return flag == "1";
    }
    return false;
}

std::optional<std::uint64_t> FreeSpaceBytes(const std::string& path)
{
    struct statvfs info { };
    if (path.empty() || statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, leaving out those reserved for root. The
    // cast widens before multiplying: 2,000,000 blocks of 4096 bytes are 8,192,000,000, beyond 32
    // bits. A full disk gives 0, a failed query nullopt.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace platform
