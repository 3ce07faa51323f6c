// The worker threads: every part of a job and every block of a chain of steps runs once,
// a step starts only when the blocks of the one before are done, what goes wrong in a
// worker (floating-point flags, exceptions) reaches the calling thread, and the default
// number of threads follows the processors that the process may use.
#include "base/CommandErrors.h"
#include "regression/WorkerPool.h"

#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <sched.h>

class TestWorkerPool : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { WorkerPool::Instance().SetThreadCount(0); }
    void everyPartOnce_data();
    void everyPartOnce();
    void flagsOfWorkersReachTheCaller();
    void exceptionOfAWorkerReachesTheCaller();
    void chainRunsEveryBlockOfEveryStepOnce_data();
    void chainRunsEveryBlockOfEveryStepOnce();
    void chainPassesOnFlagsAndExceptions();
    void stoppedBlockIsDoneByAnotherThread_data();
    void stoppedBlockIsDoneByAnotherThread();
    void defaultFollowsTheAffinityMask();
};

namespace {

// A chain of steps with a changing number of blocks and parts; every block checks that
// all blocks of the step before are done and counts itself.
struct CountingChain {
    static constexpr int Steps = 300;
    int step = -1;
    std::atomic<int> doneInStep[Steps] = {};
    std::atomic<int> runs[Steps][WorkerPool::MaxBlocks] = {};
    std::atomic<bool> early{false};
    int BlocksOf(int s) const { return 1 + (s * 37) % 64; }
    bool Prepare(WorkerPool::Step& next)
    {
        if (step >= 0 && doneInStep[step].load() != BlocksOf(step))
            early = true;
        if (++step == Steps)
            return false;
        next = {BlocksOf(step), 1 + step % 9};
        return true;
    }
    void Block(int block)
    {
        if (step > 0 && doneInStep[step - 1].load() != BlocksOf(step - 1))
            early = true;
        runs[step][block].fetch_add(1);
        doneInStep[step].fetch_add(1);
    }
};

// A chain whose blocks may run more than once: every run counts itself, the first to end
// completes the block, and a run that comes too late raises an overflow, which must not
// reach the caller.
struct RedoingChain {
    static constexpr int Steps = 120;
    static constexpr int Blocks = 24;
    std::atomic<int> step{-1};
    std::atomic<int> runs[Steps][Blocks] = {};
    std::atomic<int> completed[Steps][Blocks] = {};
    std::atomic<bool> early{false};
    bool Prepare(WorkerPool::Step& next)
    {
        const int s = step.load();
        for (int b = 0; s >= 0 && b < Blocks; ++b)
            if (completed[s][b].load() != 1)
                early = true;
        step.store(s + 1);
        next = {Blocks, 4};
        return s + 1 < Steps;
    }
    void Block(int block, WorkerPool::Attempt& attempt)
    {
        const int s = step.load();
        runs[s][block].fetch_add(1);  // before Current(), where a run may stop
        if (!attempt.Current())
            return;
        if (attempt.Complete()) {
            completed[s][block].fetch_add(1);
        } else {
            volatile long double huge = 1e4900L;
            volatile long double r = huge * huge;
            (void)r;
        }
    }
};

} // namespace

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
        QCOMPARE(pool.ThreadCount(), WorkerPool::UsableProcessors());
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

void TestWorkerPool::chainRunsEveryBlockOfEveryStepOnce_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("1") << 1;
    QTest::newRow("4") << 4;
    QTest::newRow("more than cores") << 40;
}

void TestWorkerPool::chainRunsEveryBlockOfEveryStepOnce()
{
    QFETCH(int, threads);
    WorkerPool::Instance().SetThreadCount(threads);
    for (int round = 0; round < 5; ++round) {
        static CountingChain chain;
        chain.~CountingChain();
        new (&chain) CountingChain;
        WorkerPool::Instance().RunSteps(chain);
        QVERIFY(!chain.early);
        for (int s = 0; s < CountingChain::Steps; ++s)
            for (int b = 0; b < WorkerPool::MaxBlocks; ++b)
                QCOMPARE(chain.runs[s][b].load(), b < chain.BlocksOf(s) ? 1 : 0);
    }
}

// An overflow in one block of a middle step, and an exception thrown by Prepare on
// whichever thread ends a step, reach the caller; the chain ends after that step.
void TestWorkerPool::chainPassesOnFlagsAndExceptions()
{
    WorkerPool::Instance().SetThreadCount(4);
    struct Chain {
        int step = -1;
        int throwAt = -1;
        int overflowAt = -1;
        bool Prepare(WorkerPool::Step& next)
        {
            if (++step == throwAt)
                throw std::runtime_error("prepare");
            next = {16, 4};
            return step < 50;
        }
        void Block(int block)
        {
            if (step == overflowAt && block == 7) {
                volatile long double huge = 1e4900L;
                volatile long double r = huge * huge;
                (void)r;
            }
        }
    };
    ClearFloatingPointFlags();
    Chain overflow;
    overflow.overflowAt = 20;
    WorkerPool::Instance().RunSteps(overflow);
    QCOMPARE(overflow.step, 50);
    QVERIFY_THROWS_EXCEPTION(FloatingPointError, CheckFloatingPoint());

    Chain failing;
    failing.throwAt = 30;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, WorkerPool::Instance().RunSteps(failing));
    QCOMPARE(failing.step, 30);
    CheckFloatingPoint();  // nothing flagged this time
    Chain fine;
    WorkerPool::Instance().RunSteps(fine);  // the pool goes on working
    QCOMPARE(fine.step, 50);
}

// Runs that stop in the middle of a block (as a thread that the system interrupts) do not
// hold up the chain: another thread does the block again and completes it, once, and the
// late run's results and flags are dropped.
void TestWorkerPool::stoppedBlockIsDoneByAnotherThread_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("2") << 2;
    QTest::newRow("4") << 4;
    QTest::newRow("more than cores") << 40;
}

void TestWorkerPool::stoppedBlockIsDoneByAnotherThread()
{
    QFETCH(int, threads);
    WorkerPool::Instance().SetThreadCount(threads);
    WorkerPool::SetStallsForTests(7);
    static RedoingChain chain;
    chain.~RedoingChain();
    new (&chain) RedoingChain;
    ClearFloatingPointFlags();
    WorkerPool::Instance().RunSteps(chain);
    WorkerPool::SetStallsForTests(0);
    CheckFloatingPoint();
    QVERIFY(!chain.early);
    int redone = 0;
    for (int s = 0; s < RedoingChain::Steps; ++s)
        for (int b = 0; b < RedoingChain::Blocks; ++b) {
            QCOMPARE(chain.completed[s][b].load(), 1);
            redone += chain.runs[s][b].load() - 1;
        }
    QVERIFY(redone > 0);
}

void TestWorkerPool::defaultFollowsTheAffinityMask()
{
    cpu_set_t all;
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    QVERIFY(WorkerPool::UsableProcessors() <= CPU_COUNT(&all));
    if (CPU_COUNT(&all) < 2)
        QSKIP("one processor only");
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    QCOMPARE(sched_setaffinity(0, sizeof two, &two), 0);
    const int usable = WorkerPool::UsableProcessors();
    WorkerPool::Instance().SetThreadCount(0);
    const int threads = WorkerPool::Instance().ThreadCount();
    sched_setaffinity(0, sizeof all, &all);
    QCOMPARE(usable, 2);
    QCOMPARE(threads, 2);
}

QTEST_APPLESS_MAIN(TestWorkerPool)
#include "tst_workerpool.moc"
