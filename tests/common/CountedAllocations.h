// For tests that a piece of work allocates nothing: a test executable that compiles
// common/CountedAllocations.cpp counts every allocation of the process while
// `CountAllocations` is set.
#pragma once

#include <atomic>

extern std::atomic<bool> CountAllocations;
extern std::atomic<long> Allocations;
