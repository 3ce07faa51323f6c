// A fixed set of worker threads that share chains of steps with the calling thread:
// created once, on the first chain that wants more than one thread, and kept for the
// life of the process, so that no call allocates threads or buffers.
//
// A step is a number of blocks of work, shared among `parts` threads. Every part owns an
// equal run of the step's blocks, the same run from step to step, so that every thread
// keeps the data that is in its cache; it works through its run from the front, and a
// part that has finished its own run takes blocks from the back of the others' runs, so
// that a fast thread takes over the work of a slow or interrupted one. Every block runs
// exactly once.
//
// A step is over when its last block is done, whoever did it: the thread that finishes
// the last block prepares the next step at once. A thread that finds nothing to do spins
// for a while (the next step usually follows within microseconds) and then sleeps until a
// step is announced that has a part for it: a step of a few parts wakes no more threads
// than it uses.
//
// A chain decides when it starts, and every millisecond while it runs, how many threads
// share its steps: the processors that this process may use, less those that other
// programs keep busy at that moment (a thread whose processor is taken by another program
// stops in the middle of its block, and the step waits for that block; on a busy machine
// fewer threads finish sooner), and fewer while its threads spend much of their time
// waiting for each other (the steps are too small for them all).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class WorkerPool {
public:
    static constexpr int MaxThreads = 256;
    static constexpr int MaxBlocks = 256;  // blocks of one step

    static WorkerPool& Instance();

    // The most threads that work on a chain, the caller included: the processors that this
    // process may use (UsableProcessors, base/Processors.h) unless SetThreadCount chose
    // otherwise. Always 1 in a build with APPROXIA_PORTABLE, which takes the plain paths
    // everywhere.
    int ThreadCount();

    // For tests and measurements: the number of threads that every chain uses (0: the
    // default, ThreadCount() less the processors that others keep busy, and fewer while the
    // chain's threads wait on each other). Stops the current workers; new ones start with
    // the next chain that wants them. Not while a chain runs.
    void SetThreadCount(int count);

    // Starts the workers now if they have not started (they start with the first chain
    // that wants them otherwise, which on a busy machine may be much later): for a caller
    // that must allocate nothing from some point on, such as the tests that count the
    // allocations of a fit. Not while a chain runs.
    void StartWorkers();

    // The threads that a chain starting now would have: ThreadCount(), less the processors
    // that other programs keep busy at this moment (as SetThreadCount chose, if it did). For
    // work that costs more when it is split: split it into no more parts than this.
    int FreeThreadCount();

    // What the next step of a chain holds: `blocks` blocks (0 .. MaxBlocks) for `parts`
    // threads (at most the chain's threads).
    struct Step {
        int blocks = 0;
        int parts = 1;
    };

    // A block to do: the block, the step's number in its chain (0 for the first), the
    // thread that does it (0 .. ThreadCount() - 1; no two blocks at the same time share
    // one) and the parts that share the step's blocks (part p's run is Begin(blocks, p,
    // parts) .. Begin(blocks, p + 1, parts) - 1; 1 when the calling thread does them all).
    struct Work {
        int block = 0;
        int step = 0;
        int thread = 0;
        int parts = 1;
    };

    // Runs a chain of steps. job.Prepare(next) runs alone between two steps: first on the
    // calling thread, then on the thread that finished the previous step; it fills `next`
    // and returns true, or returns false to end the chain. job.Block(block) or
    // job.Block(work) does one block of the step that Prepare announced last; the blocks
    // of a step run at the same time, and everything that Prepare and the blocks of
    // earlier steps wrote is visible to them. Returns when the chain is over. The
    // invalid-operation, division-by-zero and overflow flags that any thread raises are
    // raised on the calling thread as well; the first exception of a block or of Prepare
    // ends the chain once the step is over, and is thrown again on the calling thread. The
    // number of threads must not change a result: which thread does a block is left to
    // chance.
    //
    // One chain at a time has the workers: a chain started while another one runs (from
    // another thread, or from a block or Prepare of the running chain) runs entirely on
    // its calling thread.
    template <typename Job>
    void RunSteps(Job& job)
    {
        RunChain(&PrepareOf<Job>, &BlockOf<Job>, &job);
    }

    // One step of `parts` blocks: job(part, parts) for part = 0 .. parts - 1 at the same
    // time (parts limited to ThreadCount(), shared among the chain's threads); returns when
    // all are done.
    template <typename Job>
    void Run(int parts, Job& job)
    {
        if (parts <= 1 || (parts = std::min(parts, ThreadCount())) == 1) {
            job(0, 1);
            return;
        }
        OneStep<Job> step{job, parts};
        RunSteps(step);
    }

    // The first of `count` items that part `part` takes when `parts` parts share them
    // in equal runs: part p takes Begin(count, p, parts) .. Begin(count, p + 1, parts) - 1.
    static int Begin(int count, int part, int parts) { return int((long long)count * part / parts); }

    // A moment's pause in a loop that waits for another thread.
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // For measurements: the threads that the latest step on the workers had at most, and
    // the steps run and the parts they had, in all since the process started (a step run
    // on its calling thread alone has one part).
    int LastChainThreads() const { return chainThreads_.load(std::memory_order_relaxed); }
    struct StepCount {
        long steps = 0;
        long parts = 0;
    };
    StepCount StepsRun() const
    {
        return {stepsRun_.load(std::memory_order_relaxed), partsRun_.load(std::memory_order_relaxed)};
    }

    // For measurements: every part of the scheduling can be left out, to see what it buys
    // (bench/bench_threads.cpp). Stops the current workers, as SetThreadCount does.
    struct Features {
        bool ownRuns = true;        // each part has a run of its own; else all take from one
        bool steal = true;          // a part that has finished its run takes from the others'
        bool countRunAtOnce = true; // a part takes the blocks of its run off the step at once
        bool spinForLastStep = true;  // idle threads of a chain spin for twice the last step
        bool wakeOnlyParts = true;  // a step wakes the sleeping threads it has parts for only
        bool freeProcessorsOnly = true;  // a chain leaves out the processors others keep busy
        bool fewerWhenIdle = true;  // a chain leaves out threads while its threads wait long
    };
    void SetFeatures(const Features& features);

    ~WorkerPool();

private:
    WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    using Word = std::uint32_t;  // see signal_
    using PrepareCall = bool (*)(void* job, Step& next);
    using BlockCall = void (*)(void* job, const Work& work);
    template <typename Job>
    static bool PrepareOf(void* job, Step& next)
    {
        return static_cast<Job*>(job)->Prepare(next);
    }
    template <typename Job>
    static void BlockOf(void* job, const Work& work)
    {
        Job& self = *static_cast<Job*>(job);
        if constexpr (requires { self.Block(work); })
            self.Block(work);
        else
            self.Block(work.block);
    }

    template <typename Job>
    struct OneStep {
        Job& job;
        int parts;
        bool announced = false;
        bool Prepare(Step& next)
        {
            next = {parts, parts};
            return !std::exchange(announced, true);
        }
        void Block(int block) { job(block, parts); }
    };

    void RunChain(PrepareCall prepare, BlockCall block, void* job);
    template <typename Here>
    bool RunHere(PrepareCall prepare, BlockCall block, void* job, Step& step, int& ordinal, Here here);
    void Start();
    void Stop();
    void Announce(Word word);
    bool Concerns(Word word, int part) const;
    void AwaitStep(int part, Word seen);
    Word Participate(int part);
    void RunBlock(int block, Word word, int part, bool own);
    void CountOwnRun(int part);
    void PrepareNext();
    void OpenStep(const Step& step);
    void LookAgain(std::int64_t now);
    void ReportFlags();
    void NoteFailure();
    int TakeBlock(int part, int parts, Word number, bool& own);
    int Take(int from, bool fromFront, Word number);

    std::atomic<int> threadCount_{0};  // 0 until asked for
    bool fixedCount_ = false;          // SetThreadCount chose it
    const int online_;                 // the machine's processors
    std::vector<std::thread> workers_;  // part = index + 1
    std::atomic<int> workerCount_{0};   // workers_.size(), for any thread to read
    std::atomic<bool> stopping_{false};
    bool crowded_ = false;  // more threads than processors; set before the workers start
    std::atomic<bool> running_{false};  // a chain has the workers
    Features features_;

    // The chain being run and its first step's number; written before its first step is
    // announced, read only by threads that have seen a step of it announced (every block
    // reads them: their line changes with the chain only).
    alignas(64) PrepareCall prepare_ = nullptr;
    BlockCall block_ = nullptr;
    void* job_ = nullptr;
    Word chainFirst_ = 0;
    // The threads that the chain's steps may have, when OpenStep last decided it (0: not
    // yet in this chain) and the threads' idle time then.
    alignas(64) std::atomic<int> chainThreads_{1};
    std::atomic<long> stepsRun_{0};
    std::atomic<long> partsRun_{0};
    std::int64_t lookedAt_ = 0;
    std::int64_t idleSeen_ = 0;

    // The announcement: the step's number (upper bits, counting round), whether the chain
    // is over (bit PartBits) and the step's number of parts (lower PartBits bits), in one
    // word, so that a thread reads them together, and of the size that sleeps best.
    static constexpr int PartBits = 9;
    static constexpr Word Over = Word(1) << PartBits;
    static constexpr int NumberShift = PartBits + 1;
    static constexpr Word NumberMask = ~Word(0) >> NumberShift;
    alignas(64) std::atomic<Word> signal_{Over};
    // Whether a thread sleeps (1) or may sleep soon, the announcer waking it with 0 (read
    // by every announcement, written by the thread when it sleeps and wakes).
    struct alignas(64) Sleeper {
        std::atomic<Word> asleep{0};
    };
    Sleeper sleepers_[MaxThreads];
    // The blocks of its own run that a thread did, not yet taken off remaining_, and how
    // long it has spun without work, in all (both written by that thread alone).
    struct alignas(64) OwnRun {
        int done = 0;
        std::atomic<std::int64_t> idleNs{0};
    };
    OwnRun ownRuns_[MaxThreads];
    // Blocks of the step not yet done. A part takes the blocks of its own run off all at
    // once, when it finds its run empty: one change of this word for each part and step,
    // and for each block taken from another part's run, instead of one for each block.
    alignas(64) std::atomic<int> remaining_{0};
    // When the latest step opened, and how long a thread spins before it sleeps.
    alignas(64) std::atomic<std::int64_t> opened_{0};
    std::atomic<std::int64_t> spinNs_{0};
    alignas(64) std::atomic<int> raisedFlags_{0};
    std::atomic<bool> failed_{false};
    std::mutex failureLock_;
    std::exception_ptr failure_;

    // The latest step whose runs a thread found all taken: the others need not look.
    alignas(64) std::atomic<Word> drained_{0};
    // Every part's run of blocks in the running step: the step's number (upper 32 bits)
    // and the first and the end of the blocks not yet taken (16 bits each); a block is
    // taken only under the number of the step that the taking thread has seen announced.
    struct alignas(64) Queue {
        std::atomic<std::uint64_t> range{0};
    };
    Queue queues_[MaxThreads];
};
