#include "regression/WorkerPool.h"

#include "base/CommandErrors.h"
#include "base/Processors.h"

#include <cfenv>
#include <chrono>
#include <system_error>

namespace {

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long a thread without a block spins before it sleeps: its threads finish a step
// within a few microseconds of each other, while waking a sleeping thread takes tens of
// microseconds. While a chain runs, a thread spins for twice as long as the last step
// took, up to MaxSpinNs: a thread that slept through each step would be late for the
// next, the others would wait for it and sleep in turn.
constexpr std::int64_t SpinNs = 20'000;
constexpr std::int64_t MaxSpinNs = 500'000;

// How often a chain looks again at how busy the machine is (other programs start and end
// while a long chain runs) and at how long its threads waited for work.
constexpr std::int64_t LookEveryNs = 1'000'000;

// The share of its threads' time that a chain may spend spinning without work (waiting
// for the last block of a step and for the next step to be prepared) before it leaves a
// thread out; below half of it, it takes one more, as far as the free processors go.
// Every step ends with its last block, and its next step is prepared by one thread: the
// more threads share a step, the larger the share of that wait, and the smaller the steps
// (late in an elimination), the larger too.
constexpr double MostIdleShare = 0.12;

} // namespace

WorkerPool& WorkerPool::Instance()
{
    static WorkerPool pool;
    return pool;
}

WorkerPool::WorkerPool() : online_(OnlineProcessors()) {}

WorkerPool::~WorkerPool()
{
    Stop();
}

int WorkerPool::ThreadCount()
{
#if defined(APPROXIA_PORTABLE)
    return 1;  // the plain paths: every chain runs on its calling thread
#else
    int count = threadCount_.load(std::memory_order_relaxed);
    if (count == 0) {
        count = std::min(UsableProcessors(), MaxThreads);
        threadCount_.store(count, std::memory_order_relaxed);
    }
    return count;
#endif
}

void WorkerPool::SetThreadCount(int count)
{
    Stop();
    fixedCount_ = count > 0;
    threadCount_.store(count <= 0 ? 0 : std::min(count, MaxThreads), std::memory_order_relaxed);
}

void WorkerPool::SetFeatures(const Features& features)
{
    Stop();
    features_ = features;
}

// The threads that a chain may have, at its start and every LookEveryNs while it runs:
// ThreadCount(), less the processors that other programs keep busy now. The tasks running
// or ready to run on the machine, less this process's own threads that are awake (the
// caller and the workers that work or spin), are the others'; each of them holds a
// processor, of ours in the proportion of our processors to the machine's.
int WorkerPool::FreeThreadCount()
{
    const int most = ThreadCount();
    if (fixedCount_ || !features_.freeProcessorsOnly || most == 1)
        return most;
    const int runnable = RunnableTasks();
    if (runnable < 0)
        return most;
    int own = 1;
    const int workers = workerCount_.load(std::memory_order_acquire);
    for (int part = 1; part <= workers; ++part)
        own += sleepers_[part].asleep.load(std::memory_order_relaxed) == 0;
    const int others = std::max(0, runnable - own);
    const int online = std::max(most, online_);
    const int ours = int(((long long)others * most + online / 2) / online);
    return std::clamp(most - ours, 1, most);
}

void WorkerPool::Start()
{
    const int count = ThreadCount();
    crowded_ = count > UsableProcessors();
    stopping_.store(false, std::memory_order_relaxed);
    workers_.reserve(count - 1);
    for (int part = 1; part < count; ++part) {
        try {
            workers_.emplace_back([this, part] {
                // A new thread inherits the floating-point environment; only its
                // flags are cleared.
                std::feclearexcept(FE_ALL_EXCEPT);
                for (;;) {
                    const Word seen = Participate(part);
                    if (stopping_.load(std::memory_order_relaxed))  // else seen when `seen` changes
                        return;
                    AwaitStep(part, seen);
                }
            });
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for: the rest share the work
        }
    }
    threadCount_.store(int(workers_.size()) + 1, std::memory_order_relaxed);
    workerCount_.store(int(workers_.size()), std::memory_order_release);
}

void WorkerPool::StartWorkers()
{
    if (workers_.empty() && ThreadCount() > 1)
        Start();
}

void WorkerPool::Stop()
{
    if (workers_.empty())
        return;
    stopping_.store(true, std::memory_order_relaxed);
    Announce(signal_.load(std::memory_order_relaxed) + (Word(1) << NumberShift));
    for (std::thread& worker : workers_)
        worker.join();
    workerCount_.store(0, std::memory_order_relaxed);
    workers_.clear();
    stopping_.store(false, std::memory_order_relaxed);
}

// Wakes the sleeping threads that the announcement concerns: the caller (part 0), which
// waits for the end of the chain, and the step's parts; the others sleep on. A thread
// that is still spinning sees the announcement without a call to the system.
void WorkerPool::Announce(Word word)
{
    signal_.store(word, std::memory_order_seq_cst);
    const bool all = stopping_.load(std::memory_order_relaxed) || !features_.wakeOnlyParts;
    const int parts = all ? MaxThreads : (word & Over) != 0 ? 1 : int(word & (Over - 1));
    const int threads = std::min(parts, int(workers_.size()) + 1);
    for (int part = 0; part < threads; ++part) {
        std::atomic<Word>& asleep = sleepers_[part].asleep;
        if (asleep.load(std::memory_order_seq_cst) != 0 && asleep.exchange(0, std::memory_order_seq_cst) != 0)
            asleep.notify_one();
    }
}

bool WorkerPool::Concerns(Word word, int part) const
{
    return part == 0 || stopping_.load(std::memory_order_relaxed)
        || ((word & Over) == 0 && part < int(word & (Over - 1)));
}

// Waits for an announcement after `seen` that concerns `part`: spins for a while (steps
// without a part for it go by meanwhile), then sleeps until one comes.
void WorkerPool::AwaitStep(int part, Word seen)
{
    const bool brief = (seen & Over) != 0 || crowded_ || !features_.spinForLastStep;
    const std::int64_t start = NowNs();
    const std::int64_t spinUntil = start + (brief ? SpinNs : spinNs_.load(std::memory_order_relaxed));
    std::atomic<std::int64_t>& idle = ownRuns_[part].idleNs;
    for (unsigned round = 1;; ++round) {
        const Word now = signal_.load(std::memory_order_acquire);
        if (now != seen && Concerns(now, part)) {
            idle.store(idle.load(std::memory_order_relaxed) + NowNs() - start, std::memory_order_relaxed);
            return;
        }
        WorkerPool::Pause();
        if (round % 64 == 0 && NowNs() > spinUntil)
            break;
    }
    idle.store(idle.load(std::memory_order_relaxed) + spinUntil - start, std::memory_order_relaxed);
    std::atomic<Word>& asleep = sleepers_[part].asleep;
    for (;;) {
        // Either this thread sees the announcement here or the announcer sees it asleep.
        asleep.store(1, std::memory_order_seq_cst);
        const Word now = signal_.load(std::memory_order_seq_cst);
        if (now != seen && Concerns(now, part)) {
            asleep.store(0, std::memory_order_relaxed);
            return;
        }
        asleep.wait(1, std::memory_order_acquire);
    }
}

// Does blocks of the announced step while there are any; returns the announcement under
// which it found none.
WorkerPool::Word WorkerPool::Participate(int part)
{
    for (;;) {
        const Word word = signal_.load(std::memory_order_acquire);
        const int parts = int(word & (Over - 1));
        if ((word & Over) != 0 || part >= parts)
            return word;
        bool own = false;
        const int block = TakeBlock(part, parts, word >> NumberShift, own);
        if (block < 0)
            return word;
        RunBlock(block, word, part, own);
    }
}

void WorkerPool::RunBlock(int block, Word word, int part, bool own)
{
    const Word number = word >> NumberShift;
    try {
        const int step = int((number - chainFirst_) & NumberMask);
        block_(job_, Work{block, step, part, int(word & (Over - 1))});
    } catch (...) {
        NoteFailure();
    }
    ReportFlags();
    if (own)
        ++ownRuns_[part].done;
    else if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        PrepareNext();
}

// Takes the blocks of its own run that the part did off the step's remaining blocks.
void WorkerPool::CountOwnRun(int part)
{
    const int done = std::exchange(ownRuns_[part].done, 0);
    if (done != 0 && remaining_.fetch_sub(done, std::memory_order_acq_rel) == done)
        PrepareNext();
}

void WorkerPool::ReportFlags()
{
    if (const int raised = std::fetestexcept(FloatingPointErrorFlags)) {
        raisedFlags_.fetch_or(raised, std::memory_order_relaxed);
        std::feclearexcept(raised);
    }
}

void WorkerPool::NoteFailure()
{
    const std::lock_guard<std::mutex> lock(failureLock_);
    if (!failure_)
        failure_ = std::current_exception();
    failed_.store(true, std::memory_order_relaxed);
}

// On the thread that finished the last block of a step.
void WorkerPool::PrepareNext()
{
    Step next;
    bool go = false;
    if (!failed_.load(std::memory_order_relaxed)) {
        try {
            do
                go = prepare_(job_, next);
            while (go && next.blocks <= 0);
        } catch (...) {
            NoteFailure();
            go = false;
        }
        ReportFlags();
    }
    if (go)
        OpenStep(next);
    else
        Announce((((signal_.load(std::memory_order_relaxed) >> NumberShift) + 1) << NumberShift) | Over);
}

void WorkerPool::OpenStep(const Step& step)
{
    const std::int64_t now = NowNs();
    if (now - lookedAt_ >= LookEveryNs)
        LookAgain(now);
    const int blocks = std::min(step.blocks, int(MaxBlocks));
    const int parts = std::clamp(step.parts, 1, std::min(chainThreads_.load(std::memory_order_relaxed), blocks));
    stepsRun_.fetch_add(1, std::memory_order_relaxed);
    partsRun_.fetch_add(parts, std::memory_order_relaxed);
    const Word number = ((signal_.load(std::memory_order_relaxed) >> NumberShift) + 1) & NumberMask;
    for (int part = 0; part < parts; ++part) {
        const bool all = !features_.ownRuns;  // one run of every block, in part 0's queue
        const int first = all ? 0 : Begin(blocks, part, parts);
        const int end = all ? (part == 0 ? blocks : 0) : Begin(blocks, part + 1, parts);
        queues_[part].range.store(std::uint64_t(number) << 32 | std::uint64_t(first) << 16 | std::uint64_t(end),
                                  std::memory_order_relaxed);
    }
    remaining_.store(blocks, std::memory_order_relaxed);
    const std::int64_t last = now - opened_.exchange(now, std::memory_order_relaxed);
    spinNs_.store(std::clamp(2 * last, SpinNs, MaxSpinNs), std::memory_order_relaxed);
    Announce(number << NumberShift | Word(parts));
}

// The chain's threads for the next millisecond: at most the free processors, one fewer
// when they spent more than MostIdleShare of the last one spinning, one more when they
// spent less than half of it.
void WorkerPool::LookAgain(std::int64_t now)
{
    const int threads = int(workers_.size()) + 1;
    std::int64_t idle = 0;
    for (int part = 0; part < threads; ++part)
        idle += ownRuns_[part].idleNs.load(std::memory_order_relaxed);
    const int free = std::min(FreeThreadCount(), threads);
    int count = chainThreads_.load(std::memory_order_relaxed);
    if (lookedAt_ == 0 || fixedCount_ || !features_.fewerWhenIdle) {
        count = free;  // the chain's start
    } else {
        const double share = double(idle - idleSeen_) / (double(count) * double(now - lookedAt_));
        if (share > MostIdleShare)
            count = count - 1;
        else if (share < MostIdleShare / 2)
            count = count + 1;
        count = std::clamp(count, 1, free);
    }
    chainThreads_.store(count, std::memory_order_relaxed);
    idleSeen_ = idle;
    lookedAt_ = now;
}

int WorkerPool::TakeBlock(int part, int parts, Word number, bool& own)
{
    if (!features_.ownRuns) {
        own = false;
        return Take(0, true, number);
    }
    int block = Take(part, true, number);
    own = block >= 0 && features_.countRunAtOnce;
    if (block >= 0)
        return block;
    CountOwnRun(part);
    if (!features_.steal || drained_.load(std::memory_order_relaxed) == number)
        return -1;
    for (int other = 1; block < 0 && other < parts; ++other)
        block = Take((part + other) % parts, false, number);
    if (block < 0)
        drained_.store(number, std::memory_order_relaxed);  // no run of the step gets blocks again
    return block;
}

// A block of step `number` from the front (the owner) or the back (another part) of
// `from`'s run.
int WorkerPool::Take(int from, bool fromFront, Word number)
{
    std::atomic<std::uint64_t>& range = queues_[from].range;
    std::uint64_t now = range.load(std::memory_order_relaxed);
    for (;;) {
        if (Word(now >> 32) != number)
            return -1;
        const int front = int((now >> 16) & 0xFFFF);
        const int back = int(now & 0xFFFF);
        if (front >= back)
            return -1;
        const std::uint64_t rest = fromFront ? now + (std::uint64_t(1) << 16) : now - 1;
        if (range.compare_exchange_weak(now, rest, std::memory_order_relaxed))
            return fromFront ? front : back - 1;
    }
}

// Runs the chain's steps on the calling thread, from `step` on, while `here(step)` says so.
// Returns false when the chain is over.
template <typename Here>
bool WorkerPool::RunHere(PrepareCall prepare, BlockCall block, void* job, Step& step, int& ordinal, Here here)
{
    for (; here(step); ++ordinal) {
        stepsRun_.fetch_add(1, std::memory_order_relaxed);
        partsRun_.fetch_add(1, std::memory_order_relaxed);
        for (int b = 0; b < step.blocks; ++b)
            block(job, Work{b, ordinal, 0, 1});
        bool go;
        do
            go = prepare(job, step);
        while (go && step.blocks <= 0);
        if (!go)
            return false;
    }
    return true;
}

void WorkerPool::RunChain(PrepareCall prepare, BlockCall block, void* job)
{
    Step step;
    bool go = false;
    do
        go = prepare(job, step);
    while (go && step.blocks <= 0);
    if (!go)
        return;

    // Steps for one thread run here directly, until one wants more.
    int ordinal = 0;
    const auto forOne = [this](const Step& next) {
        return std::min(next.parts, next.blocks) <= 1 || ThreadCount() == 1;
    };
    if (!RunHere(prepare, block, job, step, ordinal, forOne))
        return;
    if (running_.exchange(true, std::memory_order_acquire)) {
        // The workers are busy with another chain.
        RunHere(prepare, block, job, step, ordinal, [](const Step&) { return true; });
        return;
    }
    struct Release {
        std::atomic<bool>& running;
        ~Release() { running.store(false, std::memory_order_release); }
    } release{running_};

    // While every other processor is busy, the steps run here directly, and the machine is
    // looked at again every LookEveryNs: the workers take over once processors are free.
    std::int64_t looked = 0;
    const auto whileBusy = [&](const Step&) {
        const std::int64_t now = NowNs();
        if (now - looked < LookEveryNs)
            return true;
        if (FreeThreadCount() > 1)
            return false;
        looked = now;
        chainThreads_.store(1, std::memory_order_relaxed);
        return true;
    };
    if (!RunHere(prepare, block, job, step, ordinal, whileBusy))
        return;
    if (workers_.empty())
        Start();
    lookedAt_ = 0;  // the first step looks
    prepare_ = prepare;
    block_ = block;
    job_ = job;
    failed_.store(false, std::memory_order_relaxed);
    const Word next = ((signal_.load(std::memory_order_relaxed) >> NumberShift) + 1) & NumberMask;
    chainFirst_ = (next - Word(ordinal)) & NumberMask;
    OpenStep(step);
    for (Word word = Participate(0); (word & Over) == 0; word = Participate(0))
        AwaitStep(0, word);
    if (const int raised = raisedFlags_.exchange(0, std::memory_order_relaxed))
        std::feraiseexcept(raised);
    if (failed_.load(std::memory_order_relaxed)) {
        std::exception_ptr failure;
        {
            const std::lock_guard<std::mutex> lock(failureLock_);
            failure = std::exchange(failure_, nullptr);
        }
        std::rethrow_exception(failure);
    }
}
