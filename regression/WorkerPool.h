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
// the last block prepares the next step at once. A thread that finds nothing to do spins
// for a few microseconds (the next step usually follows within them) and then sleeps
// until a step is announced that has a part for it: a step of a few parts wakes no more
// threads than it uses.
//
// A step may allow its blocks to run again: then a thread that finds nothing to do runs
// once more a block that has been running for longer than a block should take (its
// thread is held up, most often because the system gave its processor to another
// program), and the first run to finish counts. Such a block must write only what its
// run alone owns until it has made sure it came first; the chain does not end before
// every run that started has finished.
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

    // Threads that work on a chain, the caller included: the processors that this process
    // may use (UsableProcessors) unless SetThreadCount chose otherwise. Always 1 in a build
    // with APPROXIA_PORTABLE, which takes the plain paths everywhere.
    int ThreadCount();

    // For tests and measurements: the number of threads (0: the default). Stops the
    // current workers; new ones start with the next chain that wants them. Not while a
    // chain runs.
    void SetThreadCount(int count);

    // What the next step of a chain holds: `blocks` blocks (0 .. MaxBlocks) for `parts`
    // threads (limited to ThreadCount()). On a busy machine a thread that the system
    // interrupts holds up only the block it is in: the others take the rest of its run.
    struct Step {
        int blocks = 0;
        int parts = 1;
        bool rerun = false;  // a block held up may run again on another thread
    };

    // One run of a block: the block, the step's number in its chain (0 for the first), the
    // thread that runs it (0 .. ThreadCount() - 1; no two runs at the same time share one)
    // and the parts that share the step's blocks (part p's run is Begin(blocks, p, parts)
    // .. Begin(blocks, p + 1, parts) - 1; 1 when the calling thread runs them all).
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
    // earlier steps wrote is visible to them. In a step with `rerun`, Block(work) returns
    // true when its run finished the block first and false when another run did (or had
    // done it before it started); only what the first run wrote counts, and a late run
    // may still be going on while later steps run.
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

    // How many times a block has run again since the process started (for measurements).
    long RunsAgain() const { return runsAgain_.load(std::memory_order_relaxed); }

    // A moment's pause in a loop that waits for another thread.
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    ~WorkerPool();

private:
    WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    using Word = std::uint32_t;  // see signal_
    using PrepareCall = bool (*)(void* job, Step& next);
    using BlockCall = bool (*)(void* job, const Work& work);
    template <typename Job>
    static bool PrepareOf(void* job, Step& next)
    {
        return static_cast<Job*>(job)->Prepare(next);
    }
    template <typename Job>
    static bool BlockOf(void* job, const Work& work)
    {
        Job& self = *static_cast<Job*>(job);
        if constexpr (requires { self.Block(work); }) {
            if constexpr (std::is_same_v<decltype(self.Block(work)), bool>)
                return self.Block(work);
            else
                self.Block(work);
        } else {
            self.Block(work.block);
        }
        return true;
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
    void RunAlone(PrepareCall prepare, BlockCall block, void* job, Step step, bool go, int ordinal);
    void Start();
    void Stop();
    void Announce(Word word);
    bool Concerns(Word word, int part) const;
    Word AwaitStep(int part, Word seen);
    Word Participate(int part);
    void RunBlock(int block, Word word, int part, bool again, bool own);
    void CountOwnRun(int part);
    void RunHeldUp(int part, Word word);
    void AwaitRuns();
    void PrepareNext();
    void OpenStep(const Step& step);
    void ReportFlags();
    void NoteFailure();
    int TakeBlock(int part, int parts, Word number, bool& own);
    int Take(int from, bool fromFront, Word number);

    std::atomic<int> threadCount_{0};  // 0 until asked for
    std::vector<std::thread> workers_;  // part = index + 1
    std::atomic<bool> stopping_{false};
    bool crowded_ = false;  // more threads than processors; set before the workers start
    std::atomic<bool> running_{false};  // a chain has the workers

    // The chain being run; written before its first step is announced, read only by
    // threads that have seen a step of it announced.
    PrepareCall prepare_ = nullptr;
    BlockCall block_ = nullptr;
    void* job_ = nullptr;

    // The announcement: the step's number (upper bits, counting round), whether its
    // blocks may run again (bit PartBits + 1), whether the chain is over (bit PartBits)
    // and the step's number of parts (lower PartBits bits), in one word, so that a thread
    // reads them together, and of the size that sleeps best.
    static constexpr int PartBits = 9;
    static constexpr Word Over = Word(1) << PartBits;
    static constexpr Word Rerun = Word(1) << (PartBits + 1);
    static constexpr int NumberShift = PartBits + 2;
    static constexpr Word NumberMask = ~Word(0) >> NumberShift;
    alignas(64) std::atomic<Word> signal_{Over};
    // Whether a thread sleeps (1) or may sleep soon, the announcer waking it with 0;
    // whether it is running a block, which the end of a chain waits for; in a step that
    // allows a second run, the first run it is in (the step's number, upper 32 bits, and
    // the block + 1; 0 for none) and since when; and how long its blocks of such steps
    // take, of late (that thread's alone).
    struct alignas(64) Sleeper {
        std::atomic<Word> asleep{0};
        std::atomic<bool> running{false};
        std::atomic<std::uint64_t> runningBlock{0};
        std::atomic<std::int64_t> runningSince{0};
        std::int64_t blockNs = 0;
        int ownDone = 0;  // blocks of its own run that it did, not yet taken off remaining_
    };
    Sleeper sleepers_[MaxThreads];
    // Blocks of the step not yet done. A part takes the blocks of its own run off all at
    // once, when it finds its run empty: one change of this word for each part and step,
    // and for each block taken from another part's run, instead of one for each block.
    alignas(64) std::atomic<int> remaining_{0};
    // The running chain's first step number, and when its latest step opened.
    std::atomic<Word> chainFirst_{0};
    std::atomic<std::int64_t> opened_{0};
    std::atomic<std::int64_t> spinNs_{0};  // how long a thread spins before it sleeps
    // Of every block of a step that may run again: the number of the step it was last done
    // in, and of the step it last ran again in.
    struct BlockRuns {
        std::atomic<Word> doneIn{0};
        std::atomic<Word> againIn{0};
    };
    BlockRuns blockRuns_[MaxBlocks];
    std::atomic<long> runsAgain_{0};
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
