// A named pipe for tests of programs that must not read one. Should the program under test
// open it and wait for a writer anyway, the pipe gives it an end of file after a few
// seconds, so that the fault shows as a failed test instead of a test that never ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class NamedPipe {
public:
    explicit NamedPipe(std::string path) : path_(std::move(path))
    {
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!done_) {
                if (cv_.wait_for(lock, std::chrono::seconds(3)) == std::cv_status::timeout && !done_) {
                    // Succeeds only when a reader waits in its open: ends its wait.
                    const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        close(fd);
                }
            }
        });
    }
    ~NamedPipe()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        watchdog_.join();
        unlink(path_.c_str());
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watchdog_;
};
