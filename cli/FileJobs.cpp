#include "cli/FileJobs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the shared cells work across processes only without a lock");

// Shared by this process and its workers, in memory that stays shared across the fork: the
// order to stop, who took each task, and the file each worker began last. A worker takes a
// task by writing itself in as its owner, so that however a worker ends, this process
// knows which tasks were its own.
class SharedCells {
public:
    SharedCells(int taskCount, int workerCount)
        : taskCount_(taskCount), size_(sizeof(std::atomic<int>) * std::size_t(2 + taskCount + workerCount))
    {
        void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        cells_ = static_cast<std::atomic<int>*>(memory);
        for (std::size_t i = 0; i < size_ / sizeof(std::atomic<int>); ++i)
            new (&cells_[i]) std::atomic<int>(0);
        for (int w = 0; w < workerCount; ++w)
            Begun(w) = -1;
    }
    ~SharedCells()
    {
        if (cells_)
            munmap(cells_, size_);
    }
    SharedCells(const SharedCells&) = delete;
    SharedCells& operator=(const SharedCells&) = delete;

    bool Valid() const { return cells_ != nullptr; }
    std::atomic<int>& Stop() { return cells_[0]; }
    // 0 while the task is free, else the taking worker's index + 1.
    std::atomic<int>& Owner(int task) { return cells_[2 + task]; }
    std::atomic<int>& Begun(int worker) { return cells_[2 + taskCount_ + worker]; }

    // The first free task, now the worker's own; -1 when none is left.
    int Take(int worker)
    {
        // Every task below the hint has its owner: a worker raises it only past the task it took.
        std::atomic<int>& hint = cells_[1];
        for (int task = hint.load(); task < taskCount_; ++task) {
            int free = 0;
            if (Owner(task).load() != 0 || !Owner(task).compare_exchange_strong(free, worker + 1))
                continue;
            int seen = hint.load();
            while (seen <= task && !hint.compare_exchange_weak(seen, task + 1)) {
            }
            return task;
        }
        return -1;
    }

private:
    int taskCount_;
    std::size_t size_;
    std::atomic<int>* cells_ = nullptr;
};

// A worker's record of one file on its pipe: this header, then the output and the messages.
struct RecordHeader {
    std::int32_t file;
    std::uint8_t printed, failed, warned, unused;
    std::uint64_t outSize, messagesSize;
};

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// The point of WorkerEndTestHook.
struct TestEnd {
    enum class When { Never, Before, After, Exit } when = When::Never;
    int file = -1;

    static TestEnd Read()
    {
        TestEnd end;
        const char* text = std::getenv(WorkerEndTestHook);
        if (!text)
            return end;
        const std::string hook = text;
        const std::size_t colon = hook.find(':');
        if (colon == std::string::npos)
            return end;
        const std::string when = hook.substr(0, colon);
        end.file = std::atoi(hook.c_str() + colon + 1);
        end.when = when == "before" ? When::Before : when == "after" ? When::After : when == "exit" ? When::Exit : When::Never;
        return end;
    }
    void At(When point, int current) const
    {
        if (current != file || when == When::Never)
            return;
        if (point == When::Before && when == When::Before)
            raise(SIGKILL);
        if (point == When::After && when == When::After)
            raise(SIGKILL);
        if (point == When::After && when == When::Exit)
            _exit(3);
    }
};

[[noreturn]] void Work(const std::vector<std::vector<int>>& tasks, SharedCells& shared, int me, pid_t parent, int fd,
                       const FileJobCalls& calls)
{
    const TestEnd end = TestEnd::Read();
    // A parent that has ended reads no more: its pipe would fail only after the next file.
    auto goOn = [&] { return shared.Stop().load() == 0 && getppid() == parent && calls.mayBegin(); };
    while (goOn()) {
        const int task = shared.Take(me);
        if (task < 0)
            break;
        for (int file : tasks[std::size_t(task)]) {
            if (!goOn())
                _exit(0);
            shared.Begun(me) = file;
            end.At(TestEnd::When::Before, file);
            const FileOutcome outcome = calls.run(file);
            end.At(TestEnd::When::After, file);
            const RecordHeader header{file, outcome.printed, outcome.failed, outcome.warned, 0, outcome.out.size(),
                                      outcome.messages.size()};
            if (!WriteAll(fd, reinterpret_cast<const char*>(&header), sizeof header)
                || !WriteAll(fd, outcome.out.data(), outcome.out.size())
                || !WriteAll(fd, outcome.messages.data(), outcome.messages.size()))
                _exit(1);
        }
    }
    // No stdio flush and no destructors of the program state: the parent's copies own those.
    _exit(0);
}

// A worker as this process sees it, with what it has sent that is not yet a whole record.
struct Worker {
    int index;
    pid_t pid = -1;
    int fd = -1;
    std::string pending;
};

// Takes every whole record out of `pending`.
void TakeRecords(std::string& pending, std::vector<std::optional<FileOutcome>>& outcomes, std::vector<char>& reported)
{
    std::size_t at = 0;
    while (pending.size() - at >= sizeof(RecordHeader)) {
        RecordHeader header;
        std::memcpy(&header, pending.data() + at, sizeof header);
        const std::size_t size = sizeof header + header.outSize + header.messagesSize;
        if (pending.size() - at < size)
            break;
        FileOutcome outcome;
        const char* body = pending.data() + at + sizeof header;
        outcome.out.assign(body, header.outSize);
        outcome.messages.assign(body + header.outSize, header.messagesSize);
        outcome.printed = header.printed;
        outcome.failed = header.failed;
        outcome.warned = header.warned;
        outcomes[std::size_t(header.file)] = std::move(outcome);
        reported[std::size_t(header.file)] = true;
        at += size;
    }
    pending.erase(0, at);
}

// How a worker ended, for the file it was fitting.
std::string EndOf(bool waited, int status)
{
    std::string why = "the worker fitting it ended unexpectedly";
    if (waited && WIFSIGNALED(status))
        why += " (signal " + std::to_string(WTERMSIG(status)) + ")";
    else if (waited && WIFEXITED(status))
        why += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return why;
}

} // namespace

void RunInWorkers(const std::vector<std::vector<int>>& tasks, int fileCount, int workers, const FileJobCalls& calls)
{
    const int taskCount = int(tasks.size());
    SharedCells shared(taskCount, workers);
    const pid_t parent = getpid();
    std::vector<Worker> started;
    for (int w = 0; shared.Valid() && w < workers; ++w) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            break;
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            for (const Worker& other : started)
                close(other.fd);
            Work(tasks, shared, w, parent, ends[1], calls);
        }
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            break;
        }
        started.push_back({w, pid, ends[0], {}});
    }

    std::vector<std::optional<FileOutcome>> outcomes(static_cast<std::size_t>(fileCount));
    std::vector<char> reported(static_cast<std::size_t>(fileCount), false);
    std::vector<char> runHere(static_cast<std::size_t>(fileCount), false);  // in their turn
    int next = 0;  // the next file to emit
    bool stopped = false;
    auto stop = [&] {
        stopped = true;
        if (shared.Valid())
            shared.Stop() = 1;
    };
    auto emitReady = [&] {
        while (!stopped && next < fileCount) {
            std::optional<FileOutcome>& outcome = outcomes[std::size_t(next)];
            if (!outcome) {
                if (!runHere[std::size_t(next)])
                    break;
                if (!calls.mayBegin()) {
                    stop();
                    break;
                }
                outcome = calls.run(next);
            }
            if (!calls.emit(*outcome))
                stop();
            outcome.reset();
            ++next;
        }
    };
    // The worker has ended: the file it had begun and not reported is lost, the rest of its
    // task is done here.
    auto release = [&](const Worker& worker, bool waited, int status) {
        const int begun = shared.Begun(worker.index).load();
        for (int task = 0; task < taskCount; ++task) {
            if (shared.Owner(task).load() != worker.index + 1)
                continue;
            for (int file : tasks[std::size_t(task)]) {
                if (reported[std::size_t(file)])
                    continue;
                if (file == begun) {
                    outcomes[std::size_t(file)] = calls.lost(file, EndOf(waited, status));
                    reported[std::size_t(file)] = true;
                } else {
                    runHere[std::size_t(file)] = true;
                }
            }
        }
    };

    std::vector<pollfd> watched;
    for (;;) {
        watched.clear();
        for (const Worker& worker : started)
            if (worker.fd >= 0)
                watched.push_back({worker.fd, POLLIN, 0});
        if (watched.empty())
            break;
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (const pollfd& ready : watched) {
            if (ready.revents == 0)
                continue;
            Worker& worker = *std::find_if(started.begin(), started.end(),
                                           [&](const Worker& w) { return w.fd == ready.fd; });
            char buffer[1 << 16];
            const ssize_t got = read(worker.fd, buffer, sizeof buffer);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got > 0) {
                if (!stopped) {
                    worker.pending.append(buffer, std::size_t(got));
                    TakeRecords(worker.pending, outcomes, reported);
                }
                continue;
            }
            // The pipe's end: the worker has ended (or is ending).
            close(worker.fd);
            worker.fd = -1;
            int status = 0;
            pid_t waited;
            while ((waited = waitpid(worker.pid, &status, 0)) < 0 && errno == EINTR) {
            }
            worker.pid = -1;
            if (!stopped)
                release(worker, waited >= 0, status);
        }
        emitReady();
    }
    // Only when poll failed: the workers still running end at their next record.
    for (Worker& worker : started) {
        if (worker.pid < 0)
            continue;
        close(worker.fd);
        int status = 0;
        pid_t waited;
        while ((waited = waitpid(worker.pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (!stopped)
            release(worker, waited >= 0, status);
    }
    // The tasks that no worker took.
    for (int task = 0; task < taskCount; ++task)
        if (!shared.Valid() || shared.Owner(task).load() == 0)
            for (int file : tasks[std::size_t(task)])
                runHere[std::size_t(file)] = true;
    emitReady();
}
