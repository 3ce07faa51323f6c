// A save killed midway: `work` runs in a child process that SIGKILL ends at a chosen point,
// where `work` calls KillThisProcess() or at its first write beyond `fileSizeLimit` bytes
// into any file (a limit below the file's size is a kill in the middle of writing it).
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

inline void KillThisProcess()
{
    ::kill(::getpid(), SIGKILL);
}

inline void KillOnFileSizeSignal(int)
{
    KillThisProcess();
}

// The signal that ended the child, 0 when `work` ran to its end.
inline int SignalThatEndedChild(const std::function<void()>& work, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, KillOnFileSizeSignal);
        rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        work();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}
