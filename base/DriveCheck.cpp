#include "base/DriveCheck.h"

#include "base/ExecutablePath.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <tuple>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

// File systems whose data lie on another machine.
constexpr std::array<std::string_view, 32> NetworkFileSystems = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "smb", "ncpfs", "ncp", "sshfs", "9p", "virtiofs",
    "ceph", "cephfs", "glusterfs", "afs", "openafs", "coda", "lustre", "orangefs", "pvfs2",
    "beegfs", "gpfs", "davfs", "davfs2", "curlftpfs", "rclone", "s3fs", "gvfsd-fuse",
    "vboxsf", "vmhgfs", "vmhgfs-fuse", "juicefs",
};

constexpr std::array<std::string_view, 2> MemoryFileSystems = {"tmpfs", "ramfs"};
constexpr std::array<std::string_view, 3> OpticalFileSystems = {"iso9660", "udf", "cd9660"};

// Interfaces of the kernel that are mounted like file systems but hold no files of a disk.
constexpr std::array<std::string_view, 22> KernelFileSystems = {
    "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs",
    "tracefs", "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "autofs",
    "binfmt_misc", "efivarfs", "nsfs", "rpc_pipefs", "selinuxfs", "nfsd",
};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// "\040" and the other octal escapes of the mount table.
std::string Unescape(const std::string& field)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2])
            && isOctal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

std::string FirstLineOf(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::string ReadWholeFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sysfs folder of the disk that holds the mount's block device, or an empty path.
fs::path DiskFolder(const MountEntry& mount, const fs::path& sys)
{
    std::error_code error;
    fs::path device;
    if (mount.Major != 0) {
        device = fs::canonical(sys / "dev" / "block" / (std::to_string(mount.Major) + ":" + std::to_string(mount.Minor)), error);
        if (error)
            device.clear();
    }
    if (device.empty() && mount.Source.rfind("/dev/", 0) == 0) {
        const std::string name = fs::path(mount.Source).filename().string();
        for (const fs::path& candidate : {sys / "class" / "block" / name, sys / "block" / name}) {
            device = fs::canonical(candidate, error);
            if (!error)
                break;
            device.clear();
        }
    }
    if (!device.empty() && fs::exists(device / "partition", error))
        device = device.parent_path();
    return device;
}

bool StartsWithNumberedName(const std::string& name, std::string_view prefix)
{
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0
        && std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<DeviceNumber> DeviceOfRoot()
{
    struct stat root {};
    if (stat("/", &root) != 0)
        return std::nullopt;
    return DeviceNumber{major(root.st_dev), minor(root.st_dev)};
}

} // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& mountInfo)
{
    std::vector<MountEntry> mounts;
    std::istringstream lines(mountInfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        // Six fixed fields, optional ones, the separator, then type and source.
        const auto separator = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6), fields.end(), "-");
        if (fields.size() < 6 || separator == fields.end() || fields.end() - separator < 3)
            continue;
        MountEntry mount;
        unsigned major = 0, minor = 0;
        char colon = 0;
        std::istringstream device(fields[2]);
        if (!(device >> major >> colon >> minor) || colon != ':')
            continue;
        mount.Major = major;
        mount.Minor = minor;
        mount.Root = Unescape(fields[3]);
        mount.MountPoint = Unescape(fields[4]);
        mount.FileSystem = Unescape(separator[1]);
        mount.Source = Unescape(separator[2]);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<MountEntry> MountsSeenFromRoot(const std::string& mountInfo, std::optional<DeviceNumber> rootDevice)
{
    std::vector<MountEntry> mounts = ParseMountInfo(mountInfo);
    const bool rootHeld = std::any_of(mounts.begin(), mounts.end(), [](const MountEntry& m) { return m.MountPoint == "/"; });
    if (!rootDevice || rootHeld)
        return mounts;
    MountEntry root;
    root.MountPoint = "/";
    root.Major = rootDevice->Major;
    root.Minor = rootDevice->Minor;
    const auto sameDevice = std::find_if(mounts.begin(), mounts.end(), [&](const MountEntry& m) {
        return m.Major == root.Major && m.Minor == root.Minor;
    });
    if (sameDevice != mounts.end()) {
        root.FileSystem = sameDevice->FileSystem;
        root.Source = sameDevice->Source;
    }
    mounts.insert(mounts.begin(), std::move(root));
    return mounts;
}

MountKind ClassifyMount(const MountEntry& mount, const std::string& sysRoot)
{
    const std::string& type = mount.FileSystem;
    // "fuse.sshfs", "fuseblk"...: the part after "fuse." names the real file system.
    const std::string subtype = type.rfind("fuse.", 0) == 0 ? type.substr(5) : type;
    if (Contains(NetworkFileSystems, type) || Contains(NetworkFileSystems, subtype))
        return MountKind::Network;
    if (Contains(MemoryFileSystems, type))
        return MountKind::Memory;
    if (Contains(OpticalFileSystems, type))
        return MountKind::Optical;
    if (Contains(KernelFileSystems, type))
        return MountKind::KernelInterface;

    const fs::path disk = DiskFolder(mount, fs::path(sysRoot));
    if (disk.empty())
        return MountKind::FixedDisk;
    const std::string name = disk.filename().string();
    if (StartsWithNumberedName(name, "sr") || FirstLineOf(disk / "device" / "type") == "5")
        return MountKind::Optical;
    if (StartsWithNumberedName(name, "zram") || StartsWithNumberedName(name, "ram"))
        return MountKind::Memory;
    if (FirstLineOf(disk / "removable") == "1")
        return MountKind::Removable;
    return MountKind::FixedDisk;
}

bool IsWithin(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0
        && (path.size() == folder.size() || path[folder.size()] == '/');
}

const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts)
        if (IsWithin(path, mount.MountPoint) && (!best || mount.MountPoint.size() >= best->MountPoint.size()))
            best = &mount;
    return best;
}

bool LiesOnFixedDisk(const std::string& path, const std::string& mountInfo, const std::string& sysRoot,
                     std::optional<DeviceNumber> rootDevice)
{
    const std::vector<MountEntry> mounts = MountsSeenFromRoot(mountInfo, rootDevice);
    const MountEntry* mount = MountHolding(mounts, path);
    return !mount || ClassifyMount(*mount, sysRoot) == MountKind::FixedDisk;
}

std::vector<std::string> FixedDiskMountPoints(const std::string& mountInfo, const std::string& sysRoot,
                                              std::optional<DeviceNumber> rootDevice)
{
    const std::vector<MountEntry> mounts = MountsSeenFromRoot(mountInfo, rootDevice);
    std::vector<std::size_t> fixed;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const std::string& point = mounts[i].MountPoint;
        // A later mount on the same point hides this one.
        const bool hidden = std::any_of(mounts.begin() + i + 1, mounts.end(),
                                        [&](const MountEntry& later) { return later.MountPoint == point; });
        if (!hidden && ClassifyMount(mounts[i], sysRoot) == MountKind::FixedDisk)
            fixed.push_back(i);
    }
    // Of the mounts of one file system the one to list comes first in this order.
    const auto rank = [&](std::size_t i) {
        return std::tuple(mounts[i].MountPoint != "/", mounts[i].Root.size(), i);
    };
    std::vector<std::string> points;
    for (std::size_t i : fixed) {
        const bool other = std::any_of(fixed.begin(), fixed.end(), [&](std::size_t j) {
            return mounts[j].Major == mounts[i].Major && mounts[j].Minor == mounts[i].Minor && rank(j) < rank(i);
        });
        if (!other)
            points.push_back(mounts[i].MountPoint);
    }
    std::sort(points.begin(), points.end(), [](const std::string& a, const std::string& b) {
        if ((a == "/") != (b == "/"))
            return a == "/";
        return a < b;
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

bool ExecutableOnFixedDisk()
{
    const std::string executable = ExecutablePath();
    if (executable.empty())
        return true;
    return LiesOnFixedDisk(executable, ReadWholeFile("/proc/self/mountinfo"), "/sys", DeviceOfRoot());
}

std::vector<std::string> SystemFixedDiskMountPoints()
{
    std::vector<std::string> points =
        FixedDiskMountPoints(ReadWholeFile("/proc/self/mountinfo"), "/sys", DeviceOfRoot());
    std::erase_if(points, [](const std::string& point) {
        std::error_code error;
        return !fs::is_directory(point, error);
    });
    return points;
}
