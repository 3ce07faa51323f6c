#include "regression/WorkerPool.h"

#include "base/CommandErrors.h"

#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits until `ready()` holds: spins for a short while (the next step usually follows
// within microseconds), then sleeps on `word` until it changes from `seen`.
template <typename Atomic, typename Value, typename Ready>
void AwaitChange(Atomic& word, Value seen, Ready ready)
{
    using Clock = std::chrono::steady_clock;
    const auto spinUntil = Clock::now() + std::chrono::microseconds(50);
    for (unsigned round = 1;; ++round) {
        if (ready())
            return;
        Pause();
        if (round % 256 == 0 && Clock::now() > spinUntil)
            break;
    }
    while (!ready()) {
        word.wait(seen, std::memory_order_acquire);
        seen = word.load(std::memory_order_acquire);
    }
}

// The text of a small file (at most 255 bytes), empty when it cannot be read.
bool ReadSmallFile(const char* path, char (&text)[256])
{
    text[0] = 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return false;
    text[size] = 0;
    return true;
}

// Whole processors granted by the CPU quota of this process's control group and of every
// group above it (version 2: cpu.max "QUOTA PERIOD" or "max PERIOD"; version 1:
// cpu.cfs_quota_us and cpu.cfs_period_us), rounded up; `none` when no quota applies.
int QuotaProcessors(int none)
{
    char groups[256];
    if (!ReadSmallFile("/proc/self/cgroup", groups))
        return none;
    int best = none;
    auto consider = [&](long long quota, long long period) {
        if (quota > 0 && period > 0)
            best = std::min<long long>(best, std::max<long long>(1, (quota + period - 1) / period));
    };
    for (char* line = std::strtok(groups, "\n"); line; line = std::strtok(nullptr, "\n")) {
        const char* path = nullptr;
        const char* kind = nullptr;
        if (std::strncmp(line, "0::", 3) == 0) {
            path = line + 3;
            kind = "";
        } else if (const char* controllers = std::strchr(line, ':')) {
            const char* end = std::strchr(controllers + 1, ':');
            if (end && (std::strstr(controllers, ":cpu,") || std::strstr(controllers, ",cpu:")
                        || std::strncmp(controllers, ":cpu:", 5) == 0)) {
                path = end + 1;
                kind = std::strncmp(controllers, ":cpu:", 5) == 0 ? "cpu/" : "cpu,cpuacct/";
            }
        }
        if (!path)
            continue;
        char folder[512];
        std::snprintf(folder, sizeof folder, "/sys/fs/cgroup/%s%s", kind, path[0] == '/' ? path + 1 : path);
        for (;;) {
            char file[600], text[256], more[256];
            if (kind[0] == 0) {
                std::snprintf(file, sizeof file, "%s/cpu.max", folder);
                long long quota = 0, period = 0;
                if (ReadSmallFile(file, text) && std::sscanf(text, "%lld %lld", &quota, &period) == 2)
                    consider(quota, period);
            } else {
                std::snprintf(file, sizeof file, "%s/cpu.cfs_quota_us", folder);
                char periodFile[600];
                std::snprintf(periodFile, sizeof periodFile, "%s/cpu.cfs_period_us", folder);
                if (ReadSmallFile(file, text) && ReadSmallFile(periodFile, more))
                    consider(std::atoll(text), std::atoll(more));
            }
            char* slash = std::strrchr(folder, '/');
            if (!slash || std::strlen(folder) <= std::strlen("/sys/fs/cgroup/") + std::strlen(kind))
                break;
            *slash = 0;
        }
    }
    return best;
}

// A block whose run has not been heard of for this long (taken, or a step forward, see
// Attempt::Progress) is run again by a thread that has none left: far longer than a step
// forward takes, far shorter than the time slice for which the system interrupts a thread.
constexpr std::int64_t RedoAfterNs = 30'000;
constexpr int MaxHelpers = 2;  // runs of one block started again

std::atomic<int> StallEvery{0};
std::atomic<int> StallCount{0};
std::atomic<bool> Stalling{false};

} // namespace

void WorkerPool::SetStallsForTests(int every)
{
    StallEvery.store(every);
}

bool WorkerPool::Attempt::Current() const
{
    if (!pool_)
        return true;
    std::atomic_thread_fence(std::memory_order_acquire);
    std::atomic<Word>& done = pool_->done_[block_];
    const bool current = !AtOrAfter(done.load(std::memory_order_relaxed), number_);
    const int every = StallEvery.load(std::memory_order_relaxed);
    if (current && every > 0 && parts_ > 1 && StallCount.fetch_add(1, std::memory_order_relaxed) % every == every - 1
        && !Stalling.exchange(true)) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!AtOrAfter(done.load(std::memory_order_acquire), number_))
            if (std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::yield();
            } else {
                StallEvery.store(0);  // nobody takes the block over: no more stalls
                break;
            }
        Stalling.store(false);
    }
    return current;
}

void WorkerPool::Attempt::Progress()
{
    if (pool_)
        pool_->heardNs_[block_].store(NowNs(), std::memory_order_relaxed);
}

bool WorkerPool::Attempt::Complete()
{
    if (!pool_)
        return won_ = true;
    std::atomic<Word>& done = pool_->done_[block_];
    Word seen = done.load(std::memory_order_relaxed);
    while (!AtOrAfter(seen, number_))
        if (done.compare_exchange_weak(seen, number_, std::memory_order_acq_rel, std::memory_order_relaxed)) {
            // What the winner publishes next is seen only with the block completed (Current).
            std::atomic_thread_fence(std::memory_order_release);
            return won_ = true;
        }
    return false;
}

int WorkerPool::UsableProcessors()
{
    int count = int(std::thread::hardware_concurrency());
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
    count = QuotaProcessors(count);
    return std::clamp(count, 1, MaxThreads);
}

WorkerPool& WorkerPool::Instance()
{
    static WorkerPool pool;
    return pool;
}

WorkerPool::WorkerPool() = default;

WorkerPool::~WorkerPool()
{
    Stop();
}

void WorkerPool::SetThreadCount(int count)
{
    Stop();
    threadCount_ = count <= 0 ? 0 : std::min(count, MaxThreads);
}

void WorkerPool::Start()
{
    stopping_.store(false, std::memory_order_relaxed);
    workers_.reserve(threadCount_ - 1);
    for (int part = 1; part < threadCount_; ++part) {
        try {
            workers_.emplace_back([this, part] {
                // A new thread inherits the floating-point environment; only its
                // flags are cleared.
                std::feclearexcept(FE_ALL_EXCEPT);
                for (;;) {
                    const Word seen = Participate(part);
                    if (stopping_.load(std::memory_order_relaxed))  // else seen when `seen` changes
                        return;
                    AwaitChange(signal_, seen, [&] { return signal_.load(std::memory_order_acquire) != seen; });
                }
            });
        } catch (const std::system_error&) {
            break;  // fewer threads than asked for: the rest share the work
        }
    }
    threadCount_ = int(workers_.size()) + 1;
}

void WorkerPool::Stop()
{
    if (workers_.empty())
        return;
    stopping_.store(true, std::memory_order_relaxed);
    Announce(signal_.load(std::memory_order_relaxed) + (Word(1) << NumberShift));
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    stopping_.store(false, std::memory_order_relaxed);
}

void WorkerPool::Announce(Word word)
{
    signal_.store(word, std::memory_order_release);
    signal_.notify_all();
}

// Does blocks of the announced step while there are any for `part` (and, in a chain
// whose blocks may run more than once, while the step is not over); returns the
// announcement under which it found none.
WorkerPool::Word WorkerPool::Participate(int part)
{
    for (;;) {
        const Word word = signal_.load(std::memory_order_acquire);
        if ((word & Over) != 0 || part >= int(word & (Over - 1)))
            return word;
        if (!DoBlock(part, word) && !(redoable_.load(std::memory_order_relaxed) && Redo(part, word)))
            return word;
    }
}

bool WorkerPool::DoBlock(int part, Word word)
{
    const int block = TakeBlock(part, int(word & (Over - 1)), word >> NumberShift);
    if (block < 0)
        return false;
    RunBlock(part, block, word);
    return true;
}

// With every block of the step taken: waits until the step is over (false) or until the
// run of a block has not been heard of for a while, and runs the block again (true: the
// caller looks for work again). Of several such blocks, the one with the fewest runs
// started again (at most MaxHelpers), then the one heard of least recently.
bool WorkerPool::Redo(int part, Word word)
{
    const Word number = word >> NumberShift;
    const int blocks = announcedBlocks_.load(std::memory_order_relaxed);
    for (unsigned round = 1;; ++round) {
        if (signal_.load(std::memory_order_acquire) != word)
            return true;
        if (remaining_.load(std::memory_order_acquire) == 0)
            return false;
        if (round % 128 == 0) {  // now and then: the working threads write what it reads
            const std::int64_t now = NowNs();
            int chosen = -1, chosenHelpers = 0;
            std::int64_t chosenHeard = 0;
            for (int block = 0; block < blocks; ++block) {
                if (AtOrAfter(done_[block].load(std::memory_order_relaxed), number))
                    continue;
                const std::int64_t heard = heardNs_[block].load(std::memory_order_relaxed);
                if (now - heard < RedoAfterNs)
                    continue;
                const int helpers = helpers_[block].load(std::memory_order_relaxed);
                if (helpers >= MaxHelpers)
                    continue;
                if (chosen < 0 || helpers < chosenHelpers || (helpers == chosenHelpers && heard < chosenHeard)) {
                    chosen = block;
                    chosenHelpers = helpers;
                    chosenHeard = heard;
                }
            }
            if (chosen >= 0) {
                helpers_[chosen].fetch_add(1, std::memory_order_relaxed);
                RunBlock(part, chosen, word);
                return true;
            }
        }
        Pause();
    }
}

void WorkerPool::RunBlock(int part, int block, Word word)
{
    Attempt attempt(this, part, block, word >> NumberShift, int(word & (Over - 1)));
    // A thread interrupted before it got here may find its step, or even its chain, over.
    const BlockCall call = block_.load(std::memory_order_relaxed);
    void* const job = job_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (AtOrAfter(done_[block].load(std::memory_order_relaxed), attempt.number_))
        return;
    const int before = std::fetestexcept(FloatingPointErrorFlags);
    const std::int64_t start = NowNs();
    try {
        call(job, block, attempt);
    } catch (...) {
        if (attempt.won_ || attempt.Complete())
            NoteFailure();
    }
    if (!attempt.won_)
        std::feclearexcept(std::fetestexcept(FloatingPointErrorFlags) & ~before);
    ReportFlags();
    std::atomic<std::int64_t>& busy = queues_[part].busyNs;
    busy.store(busy.load(std::memory_order_relaxed) + (NowNs() - start), std::memory_order_relaxed);
    if (attempt.won_ && remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1)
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
    // A late run that reads what Prepare writes sees its block completed (Attempt::Current).
    std::atomic_thread_fence(std::memory_order_release);
    if (!failed_.load(std::memory_order_relaxed)) {
        try {
            do
                go = prepare_(job_.load(std::memory_order_relaxed), next);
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
    const int blocks = std::min(step.blocks, int(MaxBlocks));
    auto partsNow = [&] { return std::clamp(step.parts, 1, std::min({limit_, threadCount_, blocks})); };
    int parts = partsNow();

    // The limit, from the share of their time that the threads of the last steps spent in
    // blocks; a window of steps starts again whenever the parts change.
    const std::int64_t now = NowNs();
    if (chainStart_ || parts != stepParts_) {
        for (int part = 0; part < threadCount_; ++part)
            queues_[part].busyNs.store(0, std::memory_order_relaxed);
        windowSteps_ = 0;
        windowStartNs_ = now;
    } else if (parts > 1 && ++windowSteps_ == WindowSteps) {
        std::int64_t busy = 0;
        for (int part = 0; part < threadCount_; ++part)
            busy += queues_[part].busyNs.exchange(0, std::memory_order_relaxed);
        const std::int64_t capacity = (now - windowStartNs_) * parts;
        if (busy * 10 < capacity * 6 && limit_ > 2)
            --limit_;
        else if (busy * 100 > capacity * 85 && limit_ < threadCount_)
            ++limit_;
        parts = partsNow();
        windowSteps_ = 0;
        windowStartNs_ = now;
    }

    const Word number = ((signal_.load(std::memory_order_relaxed) >> NumberShift) + 1) & (~Word(0) >> NumberShift);
    auto pack = [&](int front, int back) {
        return std::uint64_t(number) << 32 | std::uint64_t(front) << 16 | std::uint64_t(back);
    };
    const bool keep = !chainStart_ && parts == stepParts_ && blocks == stepBlocks_;
    current_ ^= 1;
    for (int part = 0; part < parts; ++part) {
        int count = queues_[part].taken;
        if (!keep) {
            const int first = Begin(blocks, part, parts);
            count = Begin(blocks, part + 1, parts) - first;
            for (int b = 0; b < count; ++b)
                lists_[current_][part][b] = std::uint16_t(first + b);
        }
        queues_[part].taken = 0;
        queues_[part].range.store(pack(0, count), std::memory_order_relaxed);
    }
    const Word before = (number - 1) & NumberMask;
    for (int block = 0; block < blocks; ++block) {
        done_[block].store(before, std::memory_order_relaxed);
        helpers_[block].store(0, std::memory_order_relaxed);
    }
    announcedBlocks_.store(blocks, std::memory_order_relaxed);
    remaining_.store(blocks, std::memory_order_relaxed);
    stepParts_ = parts;
    stepBlocks_ = blocks;
    chainStart_ = false;
    Announce(number << NumberShift | Word(parts));
}

int WorkerPool::TakeBlock(int part, int parts, std::uint32_t number)
{
    int block = Take(part, part, true, number);
    for (int other = 1; block < 0 && other < parts; ++other)
        block = Take(part, (part + other) % parts, false, number);
    return block;
}

// A block of step `number` from the front (the owner) or the back (another part) of
// `from`'s list, noted in `part`'s list for the next step.
int WorkerPool::Take(int part, int from, bool fromFront, std::uint32_t number)
{
    std::atomic<std::uint64_t>& range = queues_[from].range;
    std::uint64_t now = range.load(std::memory_order_relaxed);
    for (;;) {
        if (std::uint32_t(now >> 32) != number)
            return -1;
        const int front = int((now >> 16) & 0xFFFF);
        const int back = int(now & 0xFFFF);
        if (front >= back)
            return -1;
        const int at = fromFront ? front : back - 1;
        const std::uint64_t rest = (now & ~std::uint64_t(0xFFFFFFFF))
                                   | (fromFront ? std::uint64_t(front + 1) << 16 | std::uint64_t(back)
                                                : std::uint64_t(front) << 16 | std::uint64_t(back - 1));
        if (range.compare_exchange_weak(now, rest, std::memory_order_relaxed)) {
            const int block = lists_[current_][from][at];
            lists_[current_ ^ 1][part][queues_[part].taken++] = std::uint16_t(block);
            if (redoable_.load(std::memory_order_relaxed))
                heardNs_[block].store(NowNs(), std::memory_order_relaxed);
            return block;
        }
    }
}

void WorkerPool::RunChain(PrepareCall prepare, BlockCall block, void* job, bool redoable)
{
    Step step;
    bool go = false;
    // Late runs of an earlier chain may still read what Prepare writes (Attempt::Current).
    std::atomic_thread_fence(std::memory_order_release);
    do
        go = prepare(job, step);
    while (go && step.blocks <= 0);

    // Steps for one thread run here directly, until one wants more.
    while (go && (std::min(step.parts, step.blocks) <= 1 || ThreadCount() == 1)) {
        for (int b = 0; b < step.blocks; ++b) {
            Attempt alone(nullptr, 0, b, 0, 1);
            block(job, b, alone);
        }
        do
            go = prepare(job, step);
        while (go && step.blocks <= 0);
    }
    if (!go)
        return;

    if (workers_.empty())
        Start();
    prepare_ = prepare;
    block_.store(block, std::memory_order_relaxed);
    job_.store(job, std::memory_order_relaxed);
    redoable_.store(redoable, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    limit_ = threadCount_;
    chainStart_ = true;
    OpenStep(step);
    for (;;) {
        const Word word = Participate(0);
        if ((word & Over) != 0)
            break;
        AwaitChange(signal_, word, [&] { return signal_.load(std::memory_order_acquire) != word; });
    }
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
