/*
 * Replaces every global new, whether plain, array or nothrow, so that each one increments a single
 * atomic counter that AllocationCount reads. The matching deletes just free the memory and are not
 * counted.
 */
#include "CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};

} // namespace

long testsupport::AllocationCount() { return allocations.load(); }

void* operator new(std::size_t size)
{
    ++allocations;
    // malloc(0) may legitimately return null, so a zero-size request asks for one byte. A real
    // failure then throws bad_alloc as plain new must.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
