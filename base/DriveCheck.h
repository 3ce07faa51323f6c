// Whether a path lies on a fixed local disk, and which mount points are fixed local disks.
//
// The mount table is the text of /proc/self/mountinfo (one mount per line: mount id,
// parent id, major:minor, root, mount point, options, optional fields, "-", file system
// type, source, super options; blanks and backslashes in paths written as octal escapes).
// The sysfs root is normally "/sys"; tests pass fake ones of both.
//
// A mount is a fixed local disk unless
// - its file system is a network one (nfs, cifs, sshfs and the like), lives in memory
//   (tmpfs, ramfs), is an optical format (iso9660, udf) or a kernel interface (proc,
//   sysfs, cgroup...), or
// - its block device is removable, an optical drive (sr*, or SCSI type 5) or a RAM disk
//   (zram*, ram*). The device is found through <sys>/dev/block/<major>:<minor>, else
//   through the device name of the source, a partition standing for its disk.
// A device that sysfs does not know counts as fixed.
#pragma once

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* DriveRefusalText = "This program cannot be run from CD-ROM drive or removable disk";
inline constexpr const char* DriveRefusalCaption = "Terminate";

struct MountEntry {
    std::string MountPoint;
    std::string Root = "/";   // the folder of its file system mounted there: "/" for the whole
    std::string FileSystem;   // e.g. "ext4", "fuse.sshfs"
    std::string Source;       // e.g. "/dev/sda1", "server:/export"
    unsigned Major = 0;
    unsigned Minor = 0;
};

struct DeviceNumber {
    unsigned Major = 0;
    unsigned Minor = 0;
};

enum class MountKind { FixedDisk, Network, Memory, Optical, Removable, KernelInterface };

// The mounts of a mountinfo text in table order; lines that do not parse are skipped.
std::vector<MountEntry> ParseMountInfo(const std::string& mountInfo);

// The mounts of a mountinfo text as this process sees them. In a chroot or a container
// whose root is no mount point of its own, no mount holds "/": then "/" itself comes
// first, on `rootDevice` (the device that holds "/"), with the file system and source of
// a mount of the same device where the table has one. Without `rootDevice`, the table's
// mounts alone.
std::vector<MountEntry> MountsSeenFromRoot(const std::string& mountInfo, std::optional<DeviceNumber> rootDevice);

MountKind ClassifyMount(const MountEntry& mount, const std::string& sysRoot);

// Whether the absolute path is the folder or lies inside it ("/" holds every path).
bool IsWithin(const std::string& path, const std::string& folder);

// The mount that holds the absolute path: the longest mount point that is the path or
// one of its folders; of equal ones the later in the table (it lies on top). Null when
// none does.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path);

// Whether the absolute, resolved path lies on a fixed local disk, among the mounts of
// MountsSeenFromRoot. When none holds it (an empty or unreadable table), nothing speaks
// against it: true.
bool LiesOnFixedDisk(const std::string& path, const std::string& mountInfo, const std::string& sysRoot,
                     std::optional<DeviceNumber> rootDevice = std::nullopt);

// The mount points of the fixed local disks, "/" first and the rest sorted: one for each
// file system, however often it is mounted or its folders are bound elsewhere. That one is
// "/", else the first mount of the whole file system in the table, else the first mount of
// its widest folder (the shortest root).
std::vector<std::string> FixedDiskMountPoints(const std::string& mountInfo, const std::string& sysRoot,
                                              std::optional<DeviceNumber> rootDevice = std::nullopt);

// The same for the running system: the executable's real path checked against
// /proc/self/mountinfo, the device of "/" and /sys (true when the executable's path is
// unknown), and the fixed mount points that are folders.
bool ExecutableOnFixedDisk();
std::vector<std::string> SystemFixedDiskMountPoints();
