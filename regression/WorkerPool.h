// A fixed set of worker threads that share chains of steps with the calling thread:
// created once, on the first call that wants more than one thread, and kept for the
// life of the process, so that no call allocates threads or buffers.
//
// A step is a number of blocks of work, shared among `parts` threads. Every part has its
// own list of blocks, which it works through from the front; a part that has finished its
// own list takes blocks from the back of the others' lists. A block belongs in the next
// step to the part that did it in this one, so that every thread keeps the data that is
// in its cache and a fast thread takes over the work of a slow or interrupted one.
//
// A step is over when its last block is done, whoever did it: the thread that finishes
// the last block prepares the next step at once, and a thread that comes late finds no
// block left and waits for the next step without holding anyone up.
//
// On a busy machine a thread is often interrupted in the middle of a block, for a whole
// time slice of the system's scheduler, while the others wait for that block. A job whose
// blocks can run more than once (see Attempt) lets a thread that has no block left run
// again a block that another thread took a while ago and has not finished; whichever run
// ends first counts, and the others drop what they computed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class WorkerPool {
public:
    static constexpr int MaxThreads = 256;
    static constexpr int MaxBlocks = 256;  // blocks of one step

    static WorkerPool& Instance();

    // Threads that work on a chain, the caller included: the processors that this process
    // may use (its affinity mask and its control group's CPU quota, at least 1, at most
    // MaxThreads) unless SetThreadCount chose otherwise.
    int ThreadCount()
    {
        if (threadCount_ == 0)
            threadCount_ = UsableProcessors();
        return threadCount_;
    }

    // For tests and measurements: the number of threads (0: the default). Stops the
    // current workers; new ones start with the next chain that wants them.
    void SetThreadCount(int count);

    // The processors that this process may use.
    static int UsableProcessors();

    // What the next step of a chain holds: `blocks` blocks (0 .. MaxBlocks) for `parts`
    // threads (limited to ThreadCount(), and fewer while threads keep waiting for an
    // interrupted one: the machine is busy with other work).
    struct Step {
        int blocks = 0;
        int parts = 1;
    };

    // One run of a block of a job whose blocks may run more than once: the job's
    // Block(block, attempt) reads what the block works on, asks Current(), computes into
    // storage of its own thread (Part()) and publishes the results only if Complete()
    // says that this run is the first to end. A run that is late (its thread was
    // interrupted, or its step is over) may read values that other threads are changing:
    // whatever it computed from them is dropped, and so are the floating-point flags it
    // raised.
    class Attempt {
    public:
        // The thread: 0 .. ThreadCount() - 1; no two runs at the same time share it.
        int Part() const { return part_; }
        // Whether the block is still to be done in this step. Asked after reading the
        // step's parameters: when it is true, no thread has changed them since the step
        // began, so they can be trusted (the data they point to may still change under a
        // late run).
        bool Current() const;
        // Tells that the run goes on: a run not heard of (taken, or a call of Progress) for
        // some 30 microseconds counts as interrupted, and other threads run its block too.
        void Progress();
        // True for the first run of this block in this step, which must then publish its
        // results before it returns; false for every later run.
        bool Complete();
        bool Won() const { return won_; }

    private:
        friend class WorkerPool;
        Attempt(WorkerPool* pool, int part, int block, std::uint32_t number, int parts)
            : pool_(pool), part_(part), block_(block), number_(number), parts_(parts)
        {
        }
        WorkerPool* pool_;  // nullptr: the chain runs on one thread, every run is the first
        int part_;
        int block_;
        std::uint32_t number_;
        int parts_;
        bool won_ = false;
    };

    // Runs a chain of steps. job.Prepare(next) runs alone between two steps: first on the
    // calling thread, then on the thread that finished the previous step; it fills `next`
    // and returns true, or returns false to end the chain. job.Block(block) (or
    // job.Block(block, attempt), see Attempt) does one block of the step that Prepare
    // announced last; the blocks of a step run at the same time. Returns when the chain is
    // over. The invalid-operation, division-by-zero and overflow flags that any thread
    // raises are raised on the calling thread as well; the first exception of a block or
    // of Prepare ends the chain once the step is over, and is thrown again on the calling
    // thread. The number of threads must not change a result: which thread does a block is
    // left to chance.
    template <typename Job>
    void RunSteps(Job& job)
    {
        RunChain(&PrepareOf<Job>, &BlockOf<Job>, &job, Redoable<Job>);
    }

    // For tests: every `every`-th run of a block that may run more than once (0: none)
    // stops in Current() until another run has completed that block.
    static void SetStallsForTests(int every);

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
    using BlockCall = void (*)(void* job, int block, Attempt& attempt);
    template <typename Job>
    static constexpr bool Redoable = requires(Job& job, Attempt& attempt) { job.Block(0, attempt); };
    template <typename Job>
    static bool PrepareOf(void* job, Step& next)
    {
        return static_cast<Job*>(job)->Prepare(next);
    }
    template <typename Job>
    static void BlockOf(void* job, int block, Attempt& attempt)
    {
        if constexpr (Redoable<Job>) {
            static_cast<Job*>(job)->Block(block, attempt);
        } else {
            static_cast<Job*>(job)->Block(block);
            attempt.Complete();
        }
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

    void RunChain(PrepareCall prepare, BlockCall block, void* job, bool redoable);
    void Start();
    void Stop();
    void Announce(Word word);
    Word Participate(int part);
    bool DoBlock(int part, Word word);
    bool Redo(int part, Word word);
    void RunBlock(int part, int block, Word word);
    void PrepareNext();
    void OpenStep(const Step& step);
    void ReportFlags();
    void NoteFailure();

    int threadCount_ = 0;  // 0 until asked for
    std::vector<std::thread> workers_;  // part = index + 1
    std::atomic<bool> stopping_{false};

    // The chain being run; written before the first step is announced.
    // A late run of a block may read block_ and job_ as the next chain sets them.
    PrepareCall prepare_ = nullptr;
    std::atomic<BlockCall> block_{nullptr};
    std::atomic<void*> job_{nullptr};

    // The announcement: the step's number (upper bits, counting round), whether the chain
    // is over (bit PartBits) and the step's number of parts (lower PartBits bits), in one
    // word, so that a thread reads them together, and of the size that sleeps best.
    static constexpr int PartBits = 9;
    static constexpr Word Over = Word(1) << PartBits;
    static constexpr int NumberShift = PartBits + 1;
    alignas(64) std::atomic<Word> signal_{Over};
    alignas(64) std::atomic<int> remaining_{0};  // blocks of the step not yet done
    std::atomic<bool> redoable_{false};          // the chain's blocks may run more than once
    std::atomic<int> announcedBlocks_{0};        // the blocks of the step announced last

    // Every block's last completed step (its number as in signal_; set to the number before
    // the step's when the step opens), the time its run was last heard of and the number of
    // runs that took it again; see Redo.
    static constexpr Word NumberMask = ~Word(0) >> NumberShift;
    static bool AtOrAfter(Word number, Word step) { return ((number - step) & NumberMask) <= NumberMask / 2; }
    std::atomic<Word> done_[MaxBlocks] = {};
    std::atomic<std::int64_t> heardNs_[MaxBlocks] = {};
    std::atomic<int> helpers_[MaxBlocks] = {};
    alignas(64) std::atomic<int> raisedFlags_{0};
    std::atomic<bool> failed_{false};
    std::mutex failureLock_;
    std::exception_ptr failure_;

    // The block lists. queues_[part] holds the step number (upper 32 bits) and the front
    // and back (16 bits each) of the part's list lists_[current_][part]; a block is taken
    // only by a thread that has seen that step announced. Every part notes what it took in
    // lists_[current_ ^ 1][part], its list for the next step.
    struct alignas(64) Queue {
        std::atomic<std::uint64_t> range{0};
        int taken = 0;                        // blocks noted for the next step
        std::atomic<std::int64_t> busyNs{0};  // time in blocks since the limit was last set
    };
    Queue queues_[MaxThreads];
    std::uint16_t lists_[2][MaxThreads][MaxBlocks];
    int current_ = 0;
    int stepParts_ = 0;   // the parts of the running step
    int stepBlocks_ = 0;  // and its blocks
    bool chainStart_ = false;
    int TakeBlock(int part, int parts, std::uint32_t number);
    int Take(int part, int from, bool fromFront, std::uint32_t number);

    // The limit on the parts of a step: one fewer when the threads spent less than 60 % of
    // a window of steps in blocks, one more above 85 %. Starts at ThreadCount() with
    // every chain.
    static constexpr int WindowSteps = 16;
    int limit_ = 1;
    int windowSteps_ = 0;
    std::int64_t windowStartNs_ = 0;
};
