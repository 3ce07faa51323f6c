// Asks the system to map the untouched part of an array in pages of 2 MiB: a large fit
// touches most of it, and thousands of page faults of 4 KiB, taken by all threads at
// once, wait for each other. Small arrays, which hold no whole large page, never ask.
#pragma once

#include <cstdint>

#include <sys/mman.h>

inline void AdviseLargePages(const void* first, const void* end)
{
    constexpr std::uintptr_t page = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(first) + page - 1) & ~(page - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (last > begin)
        ::madvise(reinterpret_cast<void*>(begin), last - begin, MADV_HUGEPAGE);  // a hint: failure is fine
}
