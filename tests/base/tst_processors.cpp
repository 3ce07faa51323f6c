// The processors at hand: the CPU quota of the control groups and the tasks that are
// running or ready to run.
#include "base/Processors.h"

#include <QtTest>

#include <sched.h>

// QuotaProcessors and RunnableTasksIn work on text handed to them, so data tables pin down their
// exact results. UsableProcessors and RunnableTasks ask the running machine, where only bounds can
// be checked.
class TestProcessors : public QObject {
    Q_OBJECT

private slots:
    void usableWithinTheAffinityMask();
    void quotaOfTheControlGroups_data();
    void quotaOfTheControlGroups();
    void runnableTasksOfTheLoadAverage_data();
    void runnableTasksOfTheLoadAverage();
    void runnableTasksNow();
};

void TestProcessors::usableWithinTheAffinityMask()
{
    // Pid 0 means the caller itself. The number of processors in its mask is the upper bound for
    // the answer, and 1 the lower one.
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
    // 99 is the value the test passes in for the case without a quota, so a row expecting 99
    // expects that no limit was found.
    QTest::newRow("no quota") << "0::/user.slice/session\n" << QStringList{"user.slice/session/cpu.max=max 100000"}
                              << 99;
    // 250000 of 100000 microseconds is 2.5 processors, which gives 3.
    QTest::newRow("version 2, rounded up") << "0::/a/b\n" << QStringList{"a/b/cpu.max=250000 100000"} << 3;
    // The group's own "max" sets no limit, so the parent's 150000 / 100000 = 1.5 decides and gives
    // 2.
    QTest::newRow("version 2, a parent's") << "0::/a/b\n"
                                           << QStringList{"a/b/cpu.max=max 100000", "a/cpu.max=150000 100000"} << 2;
    QTest::newRow("version 2, below one") << "0::/a\n" << QStringList{"a/cpu.max=20000 100000"} << 1;
    QTest::newRow("version 2, root") << "0::/\n" << QStringList{"cpu.max=400000 100000"} << 4;
    // The controllers' joint name "cpu,cpuacct" is also the folder's name. A quota of -1 means
    // none, so the parent's 500000 / 100000 = 5 counts.
    QTest::newRow("version 1") << "4:memory:/x\n3:cpu,cpuacct:/a/b\n"
                               << QStringList{"cpu,cpuacct/a/b/cpu.cfs_quota_us=-1",
                                              "cpu,cpuacct/a/b/cpu.cfs_period_us=100000",
                                              "cpu,cpuacct/a/cpu.cfs_quota_us=500000",
                                              "cpu,cpuacct/a/cpu.cfs_period_us=100000"}
                               << 5;
    QString many;
    // Twelve lines of some 60 characters come before the one that matters; a reader that stopped
    // early would miss the 7.
    for (int id = 12; id > 0; --id)
        many += QString("%1:name=controller%1:/a/very/long/path/of/a/container/group/%1\n").arg(id);
    QTest::newRow("long table, cpu last") << many + "0::/c\n" << QStringList{"c/cpu.max=700000 100000"} << 7;
    // Were "cpuset" taken for "cpu", the quota of 100000 / 100000 would give 1 instead of 99.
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
        // The path ends at the first equals sign; everything after it is the content.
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

void TestProcessors::runnableTasksOfTheLoadAverage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("runnable");
    QTest::newRow("quiet") << "0.52 0.61 0.58 1/871 12345\n" << 1;
    QTest::newRow("busy") << "14.02 13.96 12.10 17/1022 40211\n" << 17;
    // A run of blanks separates fields just as one does, so 3/99 is still the fourth field.
    QTest::newRow("many spaces") << "0.00  0.01 0.05   3/99 7" << 3;
    QTest::newRow("no slash") << "0.52 0.61 0.58 3 12345\n" << -1;
    QTest::newRow("too short") << "0.52 0.61\n" << -1;
    QTest::newRow("empty") << "" << -1;
    // A missing number is an error, -1, and not a count of zero.
    QTest::newRow("no number") << "0.52 0.61 0.58 /871 12345\n" << -1;
}

void TestProcessors::runnableTasksOfTheLoadAverage()
{
    QFETCH(QString, text);
    QFETCH(int, runnable);
    const std::string bytes = text.toStdString();
    QCOMPARE(RunnableTasksIn(bytes), runnable);
}

// This test itself runs: at least one task.
void TestProcessors::runnableTasksNow()
{
    QVERIFY(RunnableTasks() >= 1);
    QVERIFY(RunnableTasks() >= 1);  // the file kept open reads again
}

QTEST_APPLESS_MAIN(TestProcessors)
#include "tst_processors.moc"
