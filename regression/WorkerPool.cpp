#include "regression/WorkerPool.h"

#include "base/CommandErrors.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <system_error>
#include <utility>

namespace {

void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until `ready()` holds: spins for a short while (the next job usually follows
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

int DefaultThreadCount()
{
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::clamp(int(hardware), 1, WorkerPool::MaxThreads);
}

} // namespace

WorkerPool& WorkerPool::Instance()
{
    static WorkerPool pool;
    return pool;
}

WorkerPool::WorkerPool() : threadCount_(DefaultThreadCount()) {}

WorkerPool::~WorkerPool()
{
    Stop();
}

void WorkerPool::SetThreadCount(int count)
{
    Stop();
    threadCount_ = count <= 0 ? DefaultThreadCount() : std::min(count, MaxThreads);
}

void WorkerPool::Start()
{
    stopping_ = false;
    workers_.reserve(threadCount_ - 1);
    const unsigned announced = signal_.load(std::memory_order_relaxed);
    for (int part = 1; part < threadCount_; ++part) {
        try {
            workers_.emplace_back([this, part, announced] {
                // A new thread inherits the floating-point environment; only its
                // flags are cleared.
                std::feclearexcept(FE_ALL_EXCEPT);
                unsigned seen = announced;
                for (;;) {
                    AwaitChange(signal_, seen, [&] { return signal_.load(std::memory_order_acquire) != seen; });
                    seen = signal_.load(std::memory_order_acquire);
                    if (stopping_)
                        return;
                    const int parts = int(seen & ((1u << PartBits) - 1));
                    if (part < parts)
                        Work(part, parts);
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
    stopping_ = true;
    Announce(0);
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    stopping_ = false;
}

void WorkerPool::Announce(int parts)
{
    const unsigned number = (signal_.load(std::memory_order_relaxed) >> PartBits) + 1;
    signal_.store((number << PartBits) | unsigned(parts), std::memory_order_release);
    signal_.notify_all();
}

void WorkerPool::Work(int part, int parts)
{
    try {
        call_(job_, part, parts);
    } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock_);
        if (!failure_)
            failure_ = std::current_exception();
    }
    if (const int raised = std::fetestexcept(FloatingPointErrorFlags)) {
        raisedFlags_.fetch_or(raised, std::memory_order_relaxed);
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        pending_.notify_one();
}

WorkerPool::Times WorkerPool::RunErased(int parts, Erased call, void* job)
{
    parts = std::clamp(parts, 1, threadCount_);
    if (parts > 1 && workers_.empty())
        Start();
    parts = std::min(parts, threadCount_);
    if (parts == 1) {
        call(job, 0, 1);
        return {};
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    call_ = call;
    job_ = job;
    pending_.store(parts - 1, std::memory_order_relaxed);
    Announce(parts);

    std::exception_ptr own;
    try {
        call(job, 0, parts);
    } catch (...) {
        own = std::current_exception();
    }
    const auto ownDone = Clock::now();

    for (int left = pending_.load(std::memory_order_acquire); left != 0; left = pending_.load(std::memory_order_acquire))
        AwaitChange(pending_, left, [&] { return pending_.load(std::memory_order_acquire) != left; });
    if (const int raised = raisedFlags_.exchange(0, std::memory_order_relaxed))
        std::feraiseexcept(raised);
    if (!own) {
        const std::lock_guard<std::mutex> lock(failureLock_);
        own = std::exchange(failure_, nullptr);
    }
    if (own)
        std::rethrow_exception(own);
    const auto nanoseconds = [](Clock::duration d) {
        return std::int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
    };
    return {nanoseconds(ownDone - start), nanoseconds(Clock::now() - ownDone)};
}
