// A fixed set of worker threads that share one piece of work with the calling thread:
// created once, on the first call that wants more than one thread, and kept for the
// life of the process, so that no call allocates threads or buffers.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <cstdint>
#include <thread>
#include <vector>

class WorkerPool {
public:
    static constexpr int MaxThreads = 256;  // below 2^PartBits

    static WorkerPool& Instance();

    // Threads that work on a job, the caller included: hardware_concurrency() (at
    // least 1, at most MaxThreads) unless SetThreadCount chose otherwise.
    int ThreadCount() const { return threadCount_; }

    // For tests and measurements: the number of threads (0: the default). Stops the
    // current workers; new ones start with the next job that wants them.
    void SetThreadCount(int count);

    // How long the calling thread spent on its own part of a job and waiting for the
    // others (both 0 when it ran the job alone).
    struct Times {
        std::int64_t ownNs = 0;
        std::int64_t waitedNs = 0;
    };

    // Runs job(part, parts) for part = 0 .. parts - 1 at the same time, part 0 on the
    // calling thread, and returns when all are done. parts is limited to ThreadCount().
    // The invalid-operation, division-by-zero and overflow flags that the workers raise
    // are raised on the calling thread as well, and an exception that a part throws is
    // thrown again on the calling thread once all parts have ended.
    template <typename Job>
    Times Run(int parts, Job& job)
    {
        return RunErased(parts, &Call<Job>, &job);
    }

    // The first of `count` items that part `part` takes when `parts` parts share them
    // in equal runs: part p takes Begin(count, p, parts) .. Begin(count, p + 1, parts) - 1.
    static int Begin(int count, int part, int parts) { return int((long long)count * part / parts); }

    ~WorkerPool();

private:
    WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    using Erased = void (*)(void* job, int part, int parts);
    template <typename Job>
    static void Call(void* job, int part, int parts)
    {
        (*static_cast<Job*>(job))(part, parts);
    }

    Times RunErased(int parts, Erased call, void* job);
    void Start();
    void Stop();
    void Announce(int parts);
    void Work(int part, int parts);

    int threadCount_ = 1;
    std::vector<std::thread> workers_;  // part = index + 1

    // The job being run; written before `signal_` announces it.
    Erased call_ = nullptr;
    void* job_ = nullptr;
    bool stopping_ = false;

    // A job's number (upper bits) and its number of parts (lower PartBits bits), in one
    // word, so that a worker reads both together.
    static constexpr int PartBits = 9;
    alignas(64) std::atomic<unsigned> signal_{0};
    alignas(64) std::atomic<int> pending_{0};  // workers still busy with the job
    alignas(64) std::atomic<int> raisedFlags_{0};
    std::mutex failureLock_;
    std::exception_ptr failure_;
};
