// The worker threads: every part of a job and every block of a chain of steps runs once,
// a step starts only when the blocks of the one before are done, what goes wrong in a
// worker (floating-point flags, exceptions) reaches the calling thread, and the default
// number of threads follows the processors that the process may use and leaves out those
// that others keep busy.
#include "base/CommandErrors.h"
#include "base/Processors.h"
#include "regression/WorkerPool.h"

#include <QtTest>

#include <atomic>
#include <stdexcept>
#include <chrono>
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
    void heldUpThreadsRunIsTakenOver_data();
    void heldUpThreadsRunIsTakenOver();
    void chainWithinAChainRunsOnItsThread();
    void defaultFollowsTheAffinityMask();
    void busyProcessorsAreLeftOut();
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

// A chain of one step of 64 blocks for two parts, whose first block sleeps.
struct HoldingChain {
    static constexpr int Blocks = 64;
    int step = -1;
    std::atomic<int> runs[Blocks] = {};
    std::atomic<int> byHeldUp{0};  // blocks done by the thread that was held up
    bool Prepare(WorkerPool::Step& next)
    {
        next = {Blocks, 2};
        return ++step < 1;
    }
    void Block(int block)
    {
        thread_local bool heldUp = false;
        if (block == 0) {  // the first block of part 0
            heldUp = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (heldUp)
            byHeldUp.fetch_add(1);
        runs[block].fetch_add(1);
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
        QCOMPARE(pool.ThreadCount(), std::min(UsableProcessors(), WorkerPool::MaxThreads));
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

// A thread held up in a block (as one that the system interrupts) does not hold up the
// rest of its run: the other threads take its blocks from the back, each block runs once.
void TestWorkerPool::heldUpThreadsRunIsTakenOver_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("2") << 2;
    QTest::newRow("4") << 4;
    QTest::newRow("more than cores") << 40;
}

void TestWorkerPool::heldUpThreadsRunIsTakenOver()
{
    QFETCH(int, threads);
    WorkerPool::Instance().SetThreadCount(threads);
    static HoldingChain chain;
    chain.~HoldingChain();
    new (&chain) HoldingChain;
    WorkerPool::Instance().RunSteps(chain);
    for (int b = 0; b < HoldingChain::Blocks; ++b)
        QCOMPARE(chain.runs[b].load(), 1);
    // Part 0 owns blocks 0 .. 31; held up in block 0, it does few more of them.
    QVERIFY2(chain.byHeldUp.load() < 8, qPrintable(QString::number(chain.byHeldUp.load())));
}

// A chain started while another one has the workers (here from a block of it) runs on
// its calling thread, whole and at once.
void TestWorkerPool::chainWithinAChainRunsOnItsThread()
{
    WorkerPool& pool = WorkerPool::Instance();
    pool.SetThreadCount(4);
    std::atomic<int> inner{0};
    std::atomic<bool> otherThread{false};
    auto outer = [&](int, int) {
        const std::thread::id self = std::this_thread::get_id();
        auto count = [&](int, int) {
            if (std::this_thread::get_id() != self)
                otherThread = true;
            inner.fetch_add(1);
        };
        pool.Run(4, count);
    };
    pool.Run(4, outer);
    QCOMPARE(inner.load(), 16);
    QVERIFY(!otherThread);
}

void TestWorkerPool::defaultFollowsTheAffinityMask()
{
    cpu_set_t all;
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    QVERIFY(UsableProcessors() <= CPU_COUNT(&all));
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
    const int usable = UsableProcessors();
    WorkerPool::Instance().SetThreadCount(0);
    const int threads = WorkerPool::Instance().ThreadCount();
    sched_setaffinity(0, sizeof all, &all);
    QCOMPARE(usable, 2);
    QCOMPARE(threads, 2);
}

// Threads that keep processors busy (here six of this process's own, spinning) leave
// the default chain that many fewer threads; a count that SetThreadCount chose stays.
void TestWorkerPool::busyProcessorsAreLeftOut()
{
    WorkerPool& pool = WorkerPool::Instance();
    pool.SetThreadCount(0);
    const int most = pool.ThreadCount();
    constexpr int Busy = 6;
    if (most < Busy + 2)
        QSKIP("too few processors");
    std::atomic<bool> stop{false};
    std::atomic<int> spinning{0};
    std::vector<std::thread> burners;
    for (int b = 0; b < Busy; ++b)
        burners.emplace_back([&] {
            spinning.fetch_add(1);
            while (!stop.load(std::memory_order_relaxed))
                WorkerPool::Pause();
        });
    while (spinning.load() < Busy)
        std::this_thread::yield();
    auto nothing = [](int, int) {};
    pool.Run(most, nothing);
    const int busy = pool.LastChainThreads();
    pool.SetThreadCount(most);
    pool.Run(most, nothing);
    const int fixed = pool.LastChainThreads();
    stop = true;
    for (std::thread& burner : burners)
        burner.join();
    QVERIFY2(busy <= most - Busy, qPrintable(QString("%1 of %2 threads").arg(busy).arg(most)));
    QCOMPARE(fixed, most);
}

QTEST_APPLESS_MAIN(TestWorkerPool)
#include "tst_workerpool.moc"
