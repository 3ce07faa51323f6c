// The worker threads: every part of a job runs once, and what goes wrong in a worker
// (floating-point flags, exceptions) reaches the calling thread.
#include "base/CommandErrors.h"
#include "regression/WorkerPool.h"

#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>

class TestWorkerPool : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { WorkerPool::Instance().SetThreadCount(0); }
    void everyPartOnce_data();
    void everyPartOnce();
    void flagsOfWorkersReachTheCaller();
    void exceptionOfAWorkerReachesTheCaller();
};

void TestWorkerPool::everyPartOnce_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("default") << 0;
    QTest::newRow("1") << 1;
    QTest::newRow("3") << 3;
    QTest::newRow("more than cores") << 40;
}

void TestWorkerPool::everyPartOnce()
{
    QFETCH(int, threads);
    WorkerPool& pool = WorkerPool::Instance();
    pool.SetThreadCount(threads);
    if (threads == 0)
        QCOMPARE(pool.ThreadCount(), std::max(1, int(std::thread::hardware_concurrency())));
    for (int round = 0; round < 200; ++round) {
        const int parts = 1 + round % (pool.ThreadCount() + 2);
        std::atomic<int> runs[WorkerPool::MaxThreads] = {};
        std::atomic<int> seenParts{0};
        auto job = [&](int part, int count) {
            runs[part].fetch_add(1);
            seenParts.store(count);
        };
        pool.Run(parts, job);
        const int used = std::min(parts, pool.ThreadCount());
        QCOMPARE(seenParts.load(), used);
        for (int part = 0; part < WorkerPool::MaxThreads; ++part)
            QCOMPARE(runs[part].load(), part < used ? 1 : 0);
    }
}

void TestWorkerPool::flagsOfWorkersReachTheCaller()
{
    WorkerPool& pool = WorkerPool::Instance();
    pool.SetThreadCount(4);
    ClearFloatingPointFlags();
    auto overflowInLastPart = [](int part, int parts) {
        volatile long double huge = 1e4900L;
        if (part == parts - 1) {
            volatile long double r = huge * huge;
            (void)r;
        }
    };
    pool.Run(4, overflowInLastPart);
    QVERIFY_THROWS_EXCEPTION(FloatingPointError, CheckFloatingPoint());
    auto nothing = [](int, int) {};
    pool.Run(4, nothing);
    CheckFloatingPoint();  // the worker's flags were cleared as well
}

void TestWorkerPool::exceptionOfAWorkerReachesTheCaller()
{
    WorkerPool& pool = WorkerPool::Instance();
    pool.SetThreadCount(4);
    std::atomic<int> finished{0};
    auto failInPartTwo = [&](int part, int) {
        if (part == 2)
            throw std::runtime_error("part 2");
        finished.fetch_add(1);
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, pool.Run(4, failInPartTwo));
    QCOMPARE(finished.load(), 3);
    auto fine = [&](int, int) { finished.fetch_add(1); };
    pool.Run(4, fine);  // the pool goes on working
    QCOMPARE(finished.load(), 7);
}

QTEST_APPLESS_MAIN(TestWorkerPool)
#include "tst_workerpool.moc"
