#pragma once
// Counts the allocations through the global operator new while counting is
// on; a test executable that links bm_allocation_count replaces operator new
// and delete for it (allocation_count.cpp, a file of its own so that no call
// site inlines the replacement).

#include <cstdint>

namespace bm::test {

void CountAllocations(bool on);
int64_t Allocations();

}  // namespace bm::test
