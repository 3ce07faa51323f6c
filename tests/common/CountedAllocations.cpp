#include "common/CountedAllocations.h"

#include <cstdlib>
#include <new>

std::atomic<bool> CountAllocations{false};
std::atomic<long> Allocations{0};

void* operator new(std::size_t size)
{
    if (CountAllocations.load(std::memory_order_relaxed))
        Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
