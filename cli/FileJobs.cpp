#include "cli/FileJobs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Shared by this process and its workers: the next task to take, and the order to stop.
struct Shared {
    std::atomic<int> nextTask{0};
    std::atomic<bool> stop{false};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the counter works across processes only without a lock");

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

[[noreturn]] void Work(const std::vector<std::vector<int>>& tasks, Shared& shared, int fd,
                       const std::function<FileOutcome(int)>& run)
{
    while (!shared.stop.load(std::memory_order_relaxed)) {
        const int task = shared.nextTask.fetch_add(1);
        if (task >= int(tasks.size()))
            break;
        for (int file : tasks[std::size_t(task)]) {
            const FileOutcome outcome = run(file);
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

// What a worker has sent that is not yet a whole record.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::string pending;
};

// Takes every whole record out of `pending`.
void TakeRecords(std::string& pending, std::vector<std::optional<FileOutcome>>& outcomes)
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
        at += size;
    }
    pending.erase(0, at);
}

} // namespace

void RunInWorkers(const std::vector<std::vector<int>>& tasks, int fileCount, int workers,
                  const std::function<FileOutcome(int file)>& run, const std::function<bool(FileOutcome&)>& emit)
{
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    Shared* shared = memory == MAP_FAILED ? nullptr : new (memory) Shared;
    std::vector<Worker> started;
    for (int w = 0; shared && w < workers; ++w) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            break;
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            for (const Worker& other : started)
                close(other.fd);
            Work(tasks, *shared, ends[1], run);
        }
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            break;
        }
        started.push_back({pid, ends[0], {}});
    }

    std::vector<std::optional<FileOutcome>> outcomes(static_cast<std::size_t>(fileCount));
    int next = 0;  // the next file to emit
    bool stopped = false;
    auto emitReady = [&] {
        while (!stopped && next < fileCount && outcomes[std::size_t(next)]) {
            if (!emit(*outcomes[std::size_t(next)])) {
                stopped = true;
                if (shared)
                    shared->stop = true;
            }
            outcomes[std::size_t(next++)].reset();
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
            if (got <= 0) {
                close(worker.fd);
                worker.fd = -1;
                continue;
            }
            if (!stopped) {
                worker.pending.append(buffer, std::size_t(got));
                TakeRecords(worker.pending, outcomes);
            }
        }
        emitReady();
    }
    for (const Worker& worker : started) {
        int status;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // The files that no worker reported: tasks never begun, or a worker that ended early.
    while (!stopped && next < fileCount) {
        if (!outcomes[std::size_t(next)])
            outcomes[std::size_t(next)] = run(next);
        emitReady();
    }
    if (shared) {
        shared->~Shared();
        munmap(memory, sizeof(Shared));
    }
}
