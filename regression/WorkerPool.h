// A fixed set of worker threads that share chains of steps with the calling thread:
// created once, on the first call that wants more than one thread, and kept for the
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
// the last block prepares the next step at once, and a thread that comes late finds no
// block left and waits for the next step without holding anyone up. A thread that finds
// nothing to do spins for a few microseconds (the next step usually follows within them)
// and then sleeps until a step is announced that has a part for it: a step of a few parts
// wakes no more threads than it uses.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class WorkerPool {
public:
    static constexpr int MaxThreads = 256;
    static constexpr int MaxBlocks = 256;  // blocks of one step

    static WorkerPool& Instance();

    // Threads that work on a chain, the caller included: the processors that this process
    // may use (UsableProcessors) unless SetThreadCount chose otherwise.
    int ThreadCount();

    // For tests and measurements: the number of threads (0: the default). Stops the
    // current workers; new ones start with the next chain that wants them. Not while a
    // chain runs.
    void SetThreadCount(int count);

    // The processors that this process may use: its affinity mask, limited by the CPU
    // quota of its control group and of every group above it; at least 1, at most
    // MaxThreads.
    static int UsableProcessors();

    // What the next step of a chain holds: `blocks` blocks (0 .. MaxBlocks) for `parts`
    // threads (limited to ThreadCount()). On a busy machine a thread that the system
    // interrupts holds up only the block it is in: the others take the rest of its run.
    struct Step {
        int blocks = 0;
        int parts = 1;
    };

    // Runs a chain of steps. job.Prepare(next) runs alone between two steps: first on the
    // calling thread, then on the thread that finished the previous step; it fills `next`
    // and returns true, or returns false to end the chain. job.Block(block) does one block
    // of the step that Prepare announced last; the blocks of a step run at the same time,
    // and everything that Prepare and the blocks of earlier steps wrote is visible to them.
    // Returns when the chain is over. The invalid-operation, division-by-zero and overflow
    // flags that any thread raises are raised on the calling thread as well; the first
    // exception of a block or of Prepare ends the chain once the step is over, and is
    // thrown again on the calling thread. The number of threads must not change a result:
    // which thread does a block is left to chance.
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
    // time, parts limited to ThreadCount(); returns when all are done.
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

    ~WorkerPool();

private:
    WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    using Word = std::uint32_t;  // see signal_
    using PrepareCall = bool (*)(void* job, Step& next);
    using BlockCall = void (*)(void* job, int block);
    template <typename Job>
    static bool PrepareOf(void* job, Step& next)
    {
        return static_cast<Job*>(job)->Prepare(next);
    }
    template <typename Job>
    static void BlockOf(void* job, int block)
    {
        static_cast<Job*>(job)->Block(block);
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
    void RunAlone(PrepareCall prepare, BlockCall block, void* job, Step step, bool go);
    void Start();
    void Stop();
    void Announce(Word word);
    bool Concerns(Word word, int part) const;
    Word AwaitStep(int part, Word seen);
    Word Participate(int part);
    void RunBlock(int block);
    void PrepareNext();
    void OpenStep(const Step& step);
    void ReportFlags();
    void NoteFailure();
    int TakeBlock(int part, int parts, Word number);
    int Take(int from, bool fromFront, Word number);

    std::atomic<int> threadCount_{0};  // 0 until asked for
    std::vector<std::thread> workers_;  // part = index + 1
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};  // a chain has the workers

    // The chain being run; written before its first step is announced, read only by
    // threads that have seen a step of it announced.
    PrepareCall prepare_ = nullptr;
    BlockCall block_ = nullptr;
    void* job_ = nullptr;

    // The announcement: the step's number (upper bits, counting round), whether the chain
    // is over (bit PartBits) and the step's number of parts (lower PartBits bits), in one
    // word, so that a thread reads them together, and of the size that sleeps best.
    static constexpr int PartBits = 9;
    static constexpr Word Over = Word(1) << PartBits;
    static constexpr int NumberShift = PartBits + 1;
    static constexpr Word NumberMask = ~Word(0) >> NumberShift;
    alignas(64) std::atomic<Word> signal_{Over};
    // Whether a thread sleeps (1) or may sleep soon; the announcer wakes it with 0.
    struct alignas(64) Sleeper {
        std::atomic<Word> asleep{0};
    };
    Sleeper sleepers_[MaxThreads];
    alignas(64) std::atomic<int> remaining_{0};  // blocks of the step not yet done
    alignas(64) std::atomic<int> raisedFlags_{0};
    std::atomic<bool> failed_{false};
    std::mutex failureLock_;
    std::exception_ptr failure_;

    // Every part's run of blocks in the running step: the step's number (upper 32 bits)
    // and the first and the end of the blocks not yet taken (16 bits each); a block is
    // taken only under the number of the step that the taking thread has seen announced.
    struct alignas(64) Queue {
        std::atomic<std::uint64_t> range{0};
    };
    Queue queues_[MaxThreads];
};

// The whole processors that a CPU quota grants, rounded up, from the text of
// /proc/self/cgroup and the control-group tree mounted at `cgroupRoot` (normally
// "/sys/fs/cgroup"; tests pass fake ones): the smallest quota of the process's group and
// of every group above it, version 2 (cpu.max "QUOTA PERIOD" or "max PERIOD") or version
// 1 (cpu.cfs_quota_us and cpu.cfs_period_us of the cpu controller). `none` when no quota
// applies.
int QuotaProcessors(const std::string& cgroupText, const std::string& cgroupRoot, int none);
