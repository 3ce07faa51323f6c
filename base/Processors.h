// What the machine gives this process to compute on: the processors it may use, and how
// many tasks are running or waiting for a processor right now.
#pragma once

#include <string>
#include <string_view>

// The processors that this process may use: its affinity mask, limited by the CPU quota of
// its control group and of every group above it; at least 1.
int UsableProcessors();

// The whole processors that a CPU quota grants, rounded up, from the text of
// /proc/self/cgroup and the control-group tree mounted at `cgroupRoot` (normally
// "/sys/fs/cgroup"; tests pass fake ones): the smallest quota of the process's group and
// of every group above it, version 2 (cpu.max "QUOTA PERIOD" or "max PERIOD") or version
// 1 (cpu.cfs_quota_us and cpu.cfs_period_us of the cpu controller). `none` when no quota
// applies.
int QuotaProcessors(const std::string& cgroupText, const std::string& cgroupRoot, int none);

// The processors of the whole machine that are online; at least 1.
int OnlineProcessors();

// The tasks (threads) of the whole machine that are running or ready to run at this moment,
// those of this process included: the first number of the fourth field of /proc/loadavg
// ("RUNNABLE/TOTAL"). -1 when it cannot be read. Costs one read of a small system file.
int RunnableTasks();

// The same from the text of /proc/loadavg; -1 when it has no such field.
int RunnableTasksIn(std::string_view loadavgText);
