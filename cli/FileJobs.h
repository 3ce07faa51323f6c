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

// Runs `run(file)` for every file of `tasks` (a task's files one after another in one
// process, so that they meet their shared results and graph files in order) in at most
// `workers` worker processes, and gives each outcome to `emit` in the order of the files
// 0 .. fileCount - 1. Once `emit` returns false no further task is begun and nothing more
// is emitted. A file whose worker ended without its outcome (or could not be started) is
// run here, in its turn. Workers inherit the standard streams; stdout and stderr must be
// flushed before the call.
void RunInWorkers(const std::vector<std::vector<int>>& tasks, int fileCount, int workers,
                  const std::function<FileOutcome(int file)>& run, const std::function<bool(FileOutcome&)>& emit);
