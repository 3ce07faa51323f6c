#include "base/DriveCheck.h"

#include <QtTest>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

Q_DECLARE_METATYPE(MountKind)

// A sysfs of a few disks, laid out as the kernel does: /sys/block/<disk> with its
// partitions inside, /sys/dev/block/<major>:<minor> and /sys/class/block/<name> as links.
class TestDriveCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void classify_data();
    void classify();
    void parsesFields();
    void executableLocation_data();
    void executableLocation();
    void fixedMountPoints();
    void rootThatIsNoMountPoint_data();
    void rootThatIsNoMountPoint();
    void runningSystem();

private:
    void Disk(const std::string& name, const std::string& devNumber, bool removable,
              const std::string& scsiType = std::string());
    void Partition(const std::string& disk, const std::string& name, const std::string& devNumber);
    void Write(const fs::path& file, const std::string& text);

    QTemporaryDir dir_;
    std::string sys_;
};

void TestDriveCheck::Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

void TestDriveCheck::Disk(const std::string& name, const std::string& devNumber, bool removable,
                          const std::string& scsiType)
{
    const fs::path sys(sys_);
    Write(sys / "block" / name / "removable", removable ? "1\n" : "0\n");
    if (!scsiType.empty())
        Write(sys / "block" / name / "device" / "type", scsiType + "\n");
    fs::create_directory_symlink("../../block/" + name, sys / "dev" / "block" / devNumber);
    fs::create_directory_symlink("../../block/" + name, sys / "class" / "block" / name);
}

void TestDriveCheck::Partition(const std::string& disk, const std::string& name, const std::string& devNumber)
{
    const fs::path sys(sys_);
    Write(sys / "block" / disk / name / "partition", "1\n");
    fs::create_directory_symlink("../../block/" + disk + "/" + name, sys / "dev" / "block" / devNumber);
    fs::create_directory_symlink("../../block/" + disk + "/" + name, sys / "class" / "block" / name);
}

void TestDriveCheck::initTestCase()
{
    QVERIFY(dir_.isValid());
    sys_ = dir_.path().toStdString() + "/sys";
    fs::create_directories(sys_ + "/dev/block");
    fs::create_directories(sys_ + "/class/block");
    Disk("vda", "254:0", false);
    Disk("sda", "8:0", false);
    Partition("sda", "sda1", "8:1");
    Disk("sdb", "8:16", true);          // a USB stick
    Partition("sdb", "sdb1", "8:17");
    Disk("sr0", "11:0", true);          // a DVD drive
    Disk("sdc", "8:32", false, "5");    // an optical drive that does not say it is removable
    Disk("sdd", "8:48", false, "0");    // a disk that gives its SCSI type
    Disk("zram0", "252:0", false);      // compressed RAM
    Disk("loop0", "7:0", false);        // an image file on a disk
}

void TestDriveCheck::classify_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<MountKind>("kind");
    const auto row = [](const char* name, const char* line, MountKind kind) {
        QTest::newRow(name) << QString(line) << kind;
    };
    using K = MountKind;
    row("whole disk", "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw", K::FixedDisk);
    row("partition", "30 28 8:1 / /home rw,relatime shared:1 - ext4 /dev/sda1 rw", K::FixedDisk);
    row("partition of a removable disk", "31 28 8:17 / /media/stick rw - vfat /dev/sdb1 rw", K::Removable);
    row("whole removable disk", "31 28 8:16 / /media/stick rw - vfat /dev/sdb rw", K::Removable);
    row("optical format", "32 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro", K::Optical);
    row("udf", "32 28 8:1 / /media/dvd ro - udf /dev/sda1 ro", K::Optical);
    row("optical drive by name", "33 28 11:0 / /media/dvd ro - ext2 /dev/sr0 ro", K::Optical);
    row("optical drive by SCSI type", "34 28 8:32 / /media/scsi ro - ext4 /dev/sdc ro", K::Optical);
    row("SCSI type of a disk", "34 28 8:48 / /data rw - xfs /dev/sdd rw", K::FixedDisk);
    // btrfs shows an anonymous device number: the source names the device.
    row("anonymous number, removable source", "35 28 0:45 / /mnt/b rw - btrfs /dev/sdb1 rw", K::Removable);
    row("anonymous number, fixed source", "36 28 0:46 / /mnt/c rw - btrfs /dev/sda1 rw", K::FixedDisk);
    row("RAM block device", "37 28 252:0 / /fast rw - ext4 /dev/zram0 rw", K::Memory);
    row("loop device", "38 28 7:0 / /mnt/image ro - squashfs /dev/loop0 ro", K::FixedDisk);
    row("device unknown to sysfs", "39 28 8:99 / /mnt/x rw - ext4 /dev/sdz9 rw", K::FixedDisk);
    row("overlay", "40 1 0:30 / / rw - overlay overlay rw,lowerdir=/a", K::FixedDisk);
    row("tmpfs", "41 28 0:24 / /tmp rw - tmpfs tmpfs rw", K::Memory);
    row("ramfs", "42 28 0:25 / /ram rw - ramfs ramfs rw", K::Memory);
    row("nfs", "43 28 0:50 / /net rw - nfs server:/export rw", K::Network);
    row("nfs4", "43 28 0:50 / /net rw - nfs4 server:/export rw", K::Network);
    row("cifs", "44 28 0:51 / /share rw - cifs //server/share rw", K::Network);
    row("smb3", "44 28 0:51 / /share rw - smb3 //server/share rw", K::Network);
    row("smbfs", "44 28 0:51 / /share rw - smbfs //server/share rw", K::Network);
    row("sshfs", "45 28 0:52 / /remote rw - fuse.sshfs user@host:/home rw", K::Network);
    row("sshfs plain", "45 28 0:52 / /remote rw - sshfs user@host:/home rw", K::Network);
    row("9p", "46 28 0:53 / /host rw - 9p hostshare rw", K::Network);
    row("ceph", "47 28 0:54 / /ceph rw - ceph 10.0.0.1:/ rw", K::Network);
    row("glusterfs over fuse", "48 28 0:55 / /gluster rw - fuse.glusterfs server:/vol rw", K::Network);
    row("afs", "49 28 0:56 / /afs rw - afs AFS rw", K::Network);
    row("proc", "22 28 0:21 / /proc rw - proc proc rw", K::KernelInterface);
    row("sysfs", "23 28 0:22 / /sys rw - sysfs sysfs rw", K::KernelInterface);
    row("ntfs over fuse on a stick", "50 28 0:57 / /media/ntfs rw - fuseblk /dev/sdb1 rw", K::Removable);
}

void TestDriveCheck::classify()
{
    QFETCH(QString, line);
    QFETCH(MountKind, kind);
    const std::vector<MountEntry> mounts = ParseMountInfo(line.toStdString() + "\n");
    QCOMPARE(mounts.size(), std::size_t(1));
    QCOMPARE(ClassifyMount(mounts[0], sys_), kind);
}

void TestDriveCheck::parsesFields()
{
    const std::vector<MountEntry> mounts = ParseMountInfo(
        "36 35 98:0 /mnt1 /mnt/my\\040disk rw,noatime master:1 shared:2 - ext3 /dev/root rw,errors=continue\n"
        "garbage line\n"
        "37 35 1:2 / /short rw\n"                 // no separator: skipped
        "38 35 8:1 / /a\\134b rw - ext4 /dev/sda1 rw");  // no final line feed
    QCOMPARE(mounts.size(), std::size_t(2));
    QCOMPARE(mounts[0].MountPoint, std::string("/mnt/my disk"));
    QCOMPARE(mounts[0].Root, std::string("/mnt1"));
    QCOMPARE(mounts[0].FileSystem, std::string("ext3"));
    QCOMPARE(mounts[0].Source, std::string("/dev/root"));
    QCOMPARE(mounts[0].Major, 98u);
    QCOMPARE(mounts[0].Minor, 0u);
    QCOMPARE(mounts[1].MountPoint, std::string("/a\\b"));
}

namespace {

const char* const Table =
    "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
    "30 28 8:1 / /home rw - ext4 /dev/sda1 rw\n"
    "31 28 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
    "32 28 0:24 / /tmp rw - tmpfs tmpfs rw\n"
    "33 28 0:50 / /net rw - nfs4 server:/export rw\n"
    "34 28 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "22 28 0:21 / /proc rw - proc proc rw\n"
    "35 28 8:2 / /srv rw - ext4 /dev/sda2 rw\n"
    // A stick mounted over a fixed folder hides it; a disk mounted over a stick's folder
    // hides the stick.
    "36 28 8:3 / /mnt/over rw - ext4 /dev/sda3 rw\n"
    "37 36 8:17 / /mnt/over rw - vfat /dev/sdb1 rw\n"
    "38 28 8:17 / /mnt/under rw - vfat /dev/sdb1 rw\n"
    "39 38 8:4 / /mnt/under rw - ext4 /dev/sda4 rw\n"
    "40 28 8:5 / /mnt/my\\040disk rw - ext4 /dev/sda5 rw\n"
    "41 28 8:6 / /Data rw - ext4 /dev/sda6 rw\n"
    // File systems mounted again, whole or a folder of them (bind mounts): each is one
    // drive. sdd is reached only through folders of it, the widest first.
    "42 28 8:1 / /home2 rw - ext4 /dev/sda1 rw\n"
    "43 28 8:1 /user/lab /lab rw - ext4 /dev/sda1 rw\n"
    "44 28 254:0 /var/lib/box /box rw - ext4 /dev/vda rw\n"
    "45 28 8:48 /exports/projects/x /x rw - xfs /dev/sdd rw\n"
    "46 28 8:48 /exports /exports rw - xfs /dev/sdd rw\n";

} // namespace

void TestDriveCheck::executableLocation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fixed");
    QTest::newRow("root disk") << "/usr/bin/approxia" << true;
    QTest::newRow("second disk") << "/home/user/approxia/approxia" << true;
    QTest::newRow("the mount point itself") << "/media/stick" << false;
    QTest::newRow("removable disk") << "/media/stick/approxia" << false;
    QTest::newRow("a name that only begins like a mount point") << "/media/sticky/approxia" << true;
    QTest::newRow("RAM") << "/tmp/approxia" << false;
    QTest::newRow("network") << "/net/tools/approxia" << false;
    QTest::newRow("CD") << "/media/cdrom/approxia" << false;
    QTest::newRow("stick over a fixed folder") << "/mnt/over/approxia" << false;
    QTest::newRow("fixed disk over a stick") << "/mnt/under/approxia" << true;
    QTest::newRow("escaped blank") << "/mnt/my disk/approxia" << true;
}

void TestDriveCheck::executableLocation()
{
    QFETCH(QString, path);
    QFETCH(bool, fixed);
    QCOMPARE(LiesOnFixedDisk(path.toStdString(), Table, sys_), fixed);
}

void TestDriveCheck::fixedMountPoints()
{
    const std::vector<std::string> expected = {"/", "/Data", "/exports", "/home", "/mnt/my disk", "/mnt/under", "/srv"};
    QCOMPARE(FixedDiskMountPoints(Table, sys_), expected);
    // Without a table nothing speaks against running, and no drive is known.
    QVERIFY(LiesOnFixedDisk("/opt/approxia", "", sys_));
    QVERIFY(FixedDiskMountPoints("", sys_).empty());
}

// In a chroot or a container no mount point need hold "/": "/" itself is a drive then,
// classified by the device that holds it.
void TestDriveCheck::rootThatIsNoMountPoint_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("rootDevice");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QStringList>("points");
    const QString chroot = "100 90 0:5 / /proc rw - proc proc rw\n"
                           "101 90 0:6 / /dev rw - devtmpfs udev rw\n"
                           "102 90 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
                           "103 90 0:50 / /data rw - nfs4 server:/export rw\n"
                           "104 90 8:1 / /home rw - ext4 /dev/sda1 rw\n"
                           "105 90 254:0 /srv/share /share rw - ext4 /dev/vda rw\n";
    // A folder of the root's file system bound elsewhere is no drive of its own, nor is
    // the root's file system mounted again.
    QTest::newRow("chroot on a fixed disk") << chroot << "254:0" << true << QStringList{"/", "/home"};
    QTest::newRow("chroot on a partition") << chroot << "8:1" << true << QStringList{"/", "/share"};
    QTest::newRow("chroot on a stick") << chroot << "8:17" << false << QStringList{"/home", "/share"};
    QTest::newRow("container on a share") << chroot << "0:50" << false << QStringList{"/home", "/share"};
    QTest::newRow("device sysfs does not know") << chroot << "0:99" << true << QStringList{"/", "/home", "/share"};
    QTest::newRow("unreadable table") << "" << "8:17" << false << QStringList{};
    QTest::newRow("a mount holds /") << QString(Table) << "8:17" << true
                                     << QStringList{"/", "/Data", "/exports", "/home", "/mnt/my disk", "/mnt/under", "/srv"};
}

void TestDriveCheck::rootThatIsNoMountPoint()
{
    QFETCH(QString, table);
    QFETCH(QString, rootDevice);
    QFETCH(bool, fixed);
    QFETCH(QStringList, points);
    const QStringList numbers = rootDevice.split(':');
    const DeviceNumber device{numbers[0].toUInt(), numbers[1].toUInt()};
    const std::string text = table.toStdString();
    QCOMPARE(LiesOnFixedDisk("/usr/bin/approxia", text, sys_, device), fixed);
    QStringList got;
    for (const std::string& point : FixedDiskMountPoints(text, sys_, device))
        got << QString::fromStdString(point);
    QCOMPARE(got, points);
}

void TestDriveCheck::runningSystem()
{
    // The root is listed first; the test program itself runs from a disk unless the tree
    // was built in memory or on a share.
    const std::vector<std::string> points = SystemFixedDiskMountPoints();
    QVERIFY(!points.empty());
    QCOMPARE(points.front(), std::string("/"));
    std::ifstream table("/proc/self/mountinfo");
    const std::string text{std::istreambuf_iterator<char>(table), std::istreambuf_iterator<char>()};
    struct stat root {};
    QCOMPARE(stat("/", &root), 0);
    const std::vector<MountEntry> mounts = MountsSeenFromRoot(text, DeviceNumber{major(root.st_dev), minor(root.st_dev)});
    const MountEntry* build = MountHolding(mounts, fs::canonical("/proc/self/exe").string());
    QVERIFY(build);
    if (ClassifyMount(*build, "/sys") != MountKind::FixedDisk)
        QSKIP("the tests were built on a memory, network or removable file system");
    QVERIFY(ExecutableOnFixedDisk());
}

QTEST_APPLESS_MAIN(TestDriveCheck)
#include "tst_drivecheck.moc"
