#pragma once
// Drive and volume tests for recording folders: which mount holds a path, its file system,
// label and free space, and whether it is an external (removable or network) drive.
//
// The volume of a path is the mount that holds it (the longest mount point of
// /proc/self/mountinfo above the path), so a folder that does not exist yet still belongs to the
// mount it would be created on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct MountEntry {
    unsigned major = 0, minor = 0;
    std::string mountPoint;  // without a trailing "/" except for "/" itself
    std::string fsType;
    std::string source;
};

// The entries of a mountinfo text in file order; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& text);
// The entry whose mount point holds the absolute path (the last one of the longest match, since
// a later mount hides an earlier one on the same point); nullptr when none does.
const MountEntry* FindMountFor(const std::vector<MountEntry>& mounts, const std::string& absolutePath);

// What the tests look at; the defaults are the running system's.
struct DriveSystem {
    std::string mountInfoPath = "/proc/self/mountinfo";
    std::string sysRoot = "/sys";
    std::string byLabelFolder = "/dev/disk/by-label";
};

// The mount point (ending in "/") of the volume holding the path; empty when unknown.
std::string VolumeRoot(const std::string& path, const DriveSystem& system = {});

// False when the volume cannot be read (flag untouched); else the flag tells whether its file
// system is FAT32.
bool IsFat32Volume(const std::string& root, bool& isFat32, const DriveSystem& system = {});
// False when the volume cannot be read; else the flag tells whether the file system holds files
// over 4 GB (the only reason anyone asks whether a drive is NTFS).
bool IsNtfsVolume(const std::string& root, bool& isNtfs, const DriveSystem& system = {});
// False when the volume's label cannot be read; else the flag tells whether it is "LACIE" in
// any letter case.
bool IsLacieVolume(const std::string& root, bool& isLacie, const DriveSystem& system = {});
// Not on the root file system's device, and removable or a network file system.
bool IsExternalDrive(const std::string& path, const DriveSystem& system = {});
// Bytes an unprivileged writer may still use on the volume holding the path.
std::optional<std::uint64_t> FreeSpaceBytes(const std::string& path);

// File system classes by mountinfo type.
bool IsNetworkFileSystem(const std::string& fsType);
bool HoldsFilesOver4GB(const std::string& fsType);

}  // namespace platform
