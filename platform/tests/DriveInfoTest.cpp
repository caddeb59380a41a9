/*
 * Checks how mounts are parsed and matched to paths, and what is concluded from them about a
 * volume: external or not, its root, large files, label. The first tests feed mountinfo text
 * straight to the parser and the lookup. The FakeDrives tests go through the full path from
 * mountinfo file to sysfs tree and label links, all placed in a temporary folder and passed in as
 * a DriveSystem. The last test leaves that argument out and asks the real machine, so it checks
 * only what holds on any host.
 */
#include "platform/DriveInfo.h"

#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

TEST(MountInfoTest, ParsesFieldsEscapesAndSkipsDamagedLines)
{
    // The optional fields before the lone dash vary in number, here none, one (shared:1) or two
    // (shared:5 master:2), so the type and source can only be found by looking for the dash. The
    // garbage line and the one with x:y as device number are dropped, which leaves four of the
    // six; the vfat disk is therefore entry 2 and the nfs4 share entry 3.
    const auto mounts = platform::ParseMountInfo(
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "30 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw\n"
        "garbage line\n"
        "31 30 8:17 / /media/u/My\\040Disk/ rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
        "32 30 x:y / /bad rw - ext4 /dev/sdc1 rw\n"
        "33 30 0:50 / /net rw - nfs4 server:/export rw\n");
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[1].mountPoint, "/");
    EXPECT_EQ(mounts[1].major, 8u);
    EXPECT_EQ(mounts[1].minor, 2u);
    // The kernel writes a space in a path as octal \040; it is decoded, and the trailing slash is
    // dropped.
    EXPECT_EQ(mounts[2].mountPoint, "/media/u/My Disk");
    EXPECT_EQ(mounts[2].fsType, "vfat");
    EXPECT_EQ(mounts[2].source, "/dev/sdb1");
    EXPECT_EQ(mounts[3].source, "server:/export");
}

TEST(MountInfoTest, LongestMountPointHoldsThePathAndLaterMountsHideEarlierOnes)
{
    // Two volumes share /media/usb. The later one covers the earlier, so exfat is expected there
    // and not vfat. A match must also end at a path separator: /media/usbx belongs to the root,
    // although /media/usb is a prefix of it.
    const auto mounts = platform::ParseMountInfo("1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                                 "2 1 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
                                                 "3 1 8:33 / /media/usb rw - exfat /dev/sdc1 rw\n"
                                                 "4 1 0:40 / /media/usb2 rw - tmpfs tmpfs rw\n");
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/", "ext4"},
        {"/home/u", "ext4"},
        {"/media/usb", "exfat"},
        {"/media/usb/rec/x.avi", "exfat"},
        {"/media/usb2/rec", "tmpfs"},
        {"/media/usbx", "ext4"},  // a name that only starts like a mount point
    };
    for (const auto& c : cases) {
        const auto* entry = platform::FindMountFor(mounts, c.path);
        ASSERT_NE(entry, nullptr) << c.path;
        EXPECT_EQ(entry->fsType, c.type) << c.path;
    }
    EXPECT_EQ(platform::FindMountFor({}, "/x"), nullptr);
}

TEST(DriveInfoTest, FileSystemClasses)
{
    for (const char* big : {"ext4", "xfs", "btrfs", "ntfs", "ntfs3", "exfat", "tmpfs"})
        EXPECT_TRUE(platform::HoldsFilesOver4GB(big)) << big;
    // FAT keeps a file's size in 32 bits, so no file on it can reach 4 GB.
    for (const char* small : {"vfat", "msdos"})
        EXPECT_FALSE(platform::HoldsFilesOver4GB(small)) << small;
    EXPECT_TRUE(platform::IsNetworkFileSystem("nfs4"));
    EXPECT_TRUE(platform::IsNetworkFileSystem("cifs"));
    EXPECT_FALSE(platform::IsNetworkFileSystem("ext4"));
}

// A made-up system: its mountinfo puts volumes of chosen types on real temporary folders (so
// statfs reads them), with a sysfs tree and label links of its own.
class FakeDrives : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Symbolic links in the temporary path are resolved first, so that the mount points
        // written below agree with the paths asked about even if these get resolved.
        base = fs::canonical(dir.path()).string() + "/";
        for (const char* folder : {"fat", "ext", "usb", "net", "sys/devices/usb/block/sdb/sdb1",
                                   "sys/devices/sata/block/sdc/sdc1", "sys/dev/block", "labels"})
            fs::create_directories(base + folder);
        WriteFileBytes(base + "sys/devices/usb/block/sdb/removable", "1\n");
        WriteFileBytes(base + "sys/devices/sata/block/sdc/removable", "0\n");
        // As in real sysfs, the device number links to the partition's folder, while the removable
        // flag lies one level up in the disk's: 8:17 leads to sdb/sdb1, and sdb/removable holds 1.
        fs::create_directory_symlink(base + "sys/devices/usb/block/sdb/sdb1", base + "sys/dev/block/8:17");
        fs::create_directory_symlink(base + "sys/devices/sata/block/sdc/sdc1", base + "sys/dev/block/8:33");
        // An empty file plays the device node, so the label link resolves to the very path that
        // mountinfo gives as the source of the usb volume.
        WriteFileBytes(base + "sdb1", "");
        fs::create_symlink(base + "sdb1", base + "labels/LaCie");
        WriteFileBytes(base + "mountinfo",
                       "1 0 8:2 / / rw - ext4 /dev/sda2 rw\n"
                       "2 1 8:3 / " +
                           base +
                           "fat rw - vfat /dev/sda3 rw\n"
                           "3 1 8:33 / " +
                           base + "ext rw - ext4 " + base +
                           "sdc1 rw\n"
                           "4 1 8:17 / " +
                           base + "usb rw - exfat " + base +
                           "sdb1 rw\n"
                           "5 1 0:51 / " +
                           base + "net rw - cifs //srv/share rw\n");
        system.mountInfoPath = base + "mountinfo";
        system.sysRoot = base + "sys";
        system.byLabelFolder = base + "labels";
    }
    TempDir dir;
    std::string base;
    platform::DriveSystem system;
};

TEST_F(FakeDrives, ExternalMeansRemovableOrNetworkAwayFromTheRootDevice)
{
    // The usb folder is 8:17, whose disk is marked removable. The net folder has no sysfs entry
    // and counts through its cifs type alone.
    EXPECT_TRUE(platform::IsExternalDrive(base + "usb/rec/", system));
    EXPECT_TRUE(platform::IsExternalDrive(base + "net", system));
    EXPECT_FALSE(platform::IsExternalDrive(base + "ext/rec", system));  // a second fixed disk
    EXPECT_FALSE(platform::IsExternalDrive("/home", system));
    // The path need not exist: the root is found by comparing names with the mount points, and
    // comes back with a closing slash.
    EXPECT_EQ(platform::VolumeRoot(base + "usb/not/there/yet", system), base + "usb/");
    EXPECT_EQ(platform::VolumeRoot("/home", system), "/");
}

TEST_F(FakeDrives, VolumeTypesAndLabels)
{
    bool flag = true;
    // The return value says only whether the volume could be read; the answer is in flag. Despite
    // the name, the answer is true for exfat as well, since what counts is room for large files.
    EXPECT_TRUE(platform::IsNtfsVolume(base + "usb", flag, system));
    EXPECT_TRUE(flag);  // exFAT holds files over 4 GB
    EXPECT_TRUE(platform::IsNtfsVolume(base + "fat", flag, system));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(platform::IsFat32Volume(base + "ext", flag, system));
    EXPECT_FALSE(flag);

    // flag is false from the check before, so a true here was really set by this call.
    EXPECT_TRUE(platform::IsLacieVolume(base + "usb", flag, system));
    EXPECT_TRUE(flag);  // label "LaCie" upper-cased
    EXPECT_TRUE(platform::IsLacieVolume(base + "ext", flag, system));
    EXPECT_FALSE(flag);
}

TEST_F(FakeDrives, UnreadableVolumeLeavesTheFlagUntouched)
{
    system.mountInfoPath = base + "none";
    // Starts as true so that a call which cleared it on failure would be noticed.
    bool flag = true;
    EXPECT_FALSE(platform::IsNtfsVolume(base + "usb", flag, system));
    EXPECT_FALSE(platform::IsFat32Volume(base + "usb", flag, system));
    EXPECT_FALSE(platform::IsLacieVolume(base + "usb", flag, system));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(platform::IsExternalDrive(base + "usb", system));
    EXPECT_EQ(platform::VolumeRoot(base + "usb", system), "");
}

TEST(DriveInfoTest, RealSystemAnswers)
{
    TempDir dir;
    const auto free = platform::FreeSpaceBytes(dir.path());
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(platform::FreeSpaceBytes(dir.file("missing/")).has_value());
    EXPECT_FALSE(platform::IsExternalDrive("/"));
    EXPECT_EQ(platform::VolumeRoot("/"), "/");
    bool large = false;
    // Only the return value is checked, because the file system under the temporary folder differs
    // between machines.
    EXPECT_TRUE(platform::IsNtfsVolume(platform::VolumeRoot(dir.path()), large));
}

}  // namespace
