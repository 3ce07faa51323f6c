// The processors at hand: the affinity mask and the CPU quota of the control groups.
#include "base/Processors.h"

#include <QtTest>

#include <sched.h>

class TestProcessors : public QObject {
    Q_OBJECT

private slots:
    void usableWithinTheAffinityMask();
    void quotaOfTheControlGroups_data();
    void quotaOfTheControlGroups();
};

void TestProcessors::usableWithinTheAffinityMask()
{
    cpu_set_t all;
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    const int usable = UsableProcessors();
    QVERIFY(usable >= 1);
    QVERIFY(usable <= CPU_COUNT(&all));
}

// The CPU quota from a fake control-group tree: the smallest quota of the process's group
// and the groups above it, rounded up, of either version; a long /proc/self/cgroup (a
// container has many controllers) is read whole.
void TestProcessors::quotaOfTheControlGroups_data()
{
    QTest::addColumn<QString>("cgroup");
    QTest::addColumn<QStringList>("files");  // path=content
    QTest::addColumn<int>("processors");
    QTest::newRow("no quota") << "0::/user.slice/session\n" << QStringList{"user.slice/session/cpu.max=max 100000"}
                              << 99;
    QTest::newRow("version 2, rounded up") << "0::/a/b\n" << QStringList{"a/b/cpu.max=250000 100000"} << 3;
    QTest::newRow("version 2, a parent's") << "0::/a/b\n"
                                           << QStringList{"a/b/cpu.max=max 100000", "a/cpu.max=150000 100000"} << 2;
    QTest::newRow("version 2, below one") << "0::/a\n" << QStringList{"a/cpu.max=20000 100000"} << 1;
    QTest::newRow("version 2, root") << "0::/\n" << QStringList{"cpu.max=400000 100000"} << 4;
    QTest::newRow("version 1") << "4:memory:/x\n3:cpu,cpuacct:/a/b\n"
                               << QStringList{"cpu,cpuacct/a/b/cpu.cfs_quota_us=-1",
                                              "cpu,cpuacct/a/b/cpu.cfs_period_us=100000",
                                              "cpu,cpuacct/a/cpu.cfs_quota_us=500000",
                                              "cpu,cpuacct/a/cpu.cfs_period_us=100000"}
                               << 5;
    QString many;
    for (int id = 12; id > 0; --id)
        many += QString("%1:name=controller%1:/a/very/long/path/of/a/container/group/%1\n").arg(id);
    QTest::newRow("long table, cpu last") << many + "0::/c\n" << QStringList{"c/cpu.max=700000 100000"} << 7;
    QTest::newRow("cpuset is not cpu") << "2:cpuset:/a\n" << QStringList{"cpuset/a/cpu.cfs_quota_us=100000",
                                                                        "cpuset/a/cpu.cfs_period_us=100000"}
                                       << 99;
}

void TestProcessors::quotaOfTheControlGroups()
{
    QFETCH(QString, cgroup);
    QFETCH(QStringList, files);
    QFETCH(int, processors);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString& file : files) {
        const QString path = root.filePath(file.section('=', 0, 0));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.section('=', 1).toUtf8() + "\n");
    }
    const std::string text = cgroup.toStdString();
    if (QByteArray(QTest::currentDataTag()) == "long table, cpu last")
        QVERIFY(text.size() > 255);
    QCOMPARE(QuotaProcessors(text, root.path().toStdString(), 99), processors);
}

QTEST_APPLESS_MAIN(TestProcessors)
#include "tst_processors.moc"
