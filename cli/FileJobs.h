// Many files at a time: worker processes, each with its own program state, fit the files
// while this process hands their outcomes on in the order of the files.
#pragma once

#include <functional>
#include <string>
#include <vector>

// What one file left to show: its output and its messages, and how it ended.
struct FileOutcome {
    std::string out;       // for stdout, without the empty line that separates outputs
    std::string messages;  // for stderr, when they were kept instead of shown at once
    bool printed = false;  // the file has an output (an empty one counts)
    bool failed = false;
    bool warned = false;   // the accuracy verdict warned
};

struct FileJobCalls {
    // Does the file and returns its outcome.
    std::function<FileOutcome(int file)> run;
    // The outcome of a file whose worker ended while it had the file: `why` says so, in
    // the words "the worker fitting it ended unexpectedly (signal 9)".
    std::function<FileOutcome(int file, const std::string& why)> lost;
    // Asked before each file is begun, in a worker or here: false once nothing more
    // should be begun (the output can no longer be written, say).
    std::function<bool()> mayBegin;
    // Takes the outcomes in the order of the files; false: nothing more is wanted.
    std::function<bool(FileOutcome&)> emit;
};

// Runs `calls.run(file)` for every file of `tasks` (a task's files one after another in
// one process, so that they meet their shared results and graph files in order) in at most
// `workers` worker processes, and gives each outcome to `calls.emit` in the order of the
// files 0 .. fileCount - 1. Once `emit` or `mayBegin` returns false no further file is
// begun and nothing more is emitted.
//
// No file is done twice. A file whose worker ended before reporting it is not run again,
// since the worker may have saved it already or read its input: `calls.lost` gives its
// outcome, in its turn. The files of that worker's task that it had not begun, and the
// tasks that no worker took (all of them ended, or none could be started), are run here,
// in their turn. A worker begins no file once this process has ended or has stopped, or
// `mayBegin` says no. Workers inherit the standard streams; stdout and stderr must be
// flushed before the call.
void RunInWorkers(const std::vector<std::vector<int>>& tasks, int fileCount, int workers, const FileJobCalls& calls);

// The environment variable of a test hook that ends a worker at a chosen point, read only
// by the workers: "before:N" ends the worker with SIGKILL as it is about to begin file N
// (counted from 0 in the order of the files), "after:N" once it has done file N but not
// yet reported it, "exit:N" there with exit status 3 instead.
inline constexpr const char* WorkerEndTestHook = "APPROXIA_FIT_TEST_WORKER_END";
