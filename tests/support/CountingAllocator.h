#pragma once

// A test program that links counting_allocator replaces operator new and delete for
// the whole program with ones that count every allocation, so that it can show that
// a loop allocates nothing. Such a program stands alone: no other test shares it.
namespace testsupport {

// Allocations made so far by any thread.
long AllocationCount();

} // namespace testsupport
