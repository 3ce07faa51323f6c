// What the machine gives this process to compute on: the processors it may use.
#pragma once

#include <string>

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
