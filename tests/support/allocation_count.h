#pragma once
// Counts the allocations through the global operator new while counting is
// on; a test executable that links bm_allocation_count replaces operator new
// and delete for it (allocation_count.cpp, a file of its own so that no call
// site inlines the replacement).
//
// It also keeps the blocks made while tracking is on until they are freed
// (in a fixed table of its own, so that the bookkeeping allocates nothing):
// what a piece of work made and did not free is the live count after it.

#include <cstdint>

namespace bm::test {

void CountAllocations(bool on);
int64_t Allocations();

// Starts (true: the table emptied first) or stops recording new blocks; a
// recorded block leaves the table when it is freed, recording or not.
void TrackAllocations(bool on);
// The recorded blocks not yet freed.
int64_t LiveAllocations();
// Whether a block could not be recorded because the table was full (the
// live count is then too low).
bool AllocationTableFull();

}  // namespace bm::test
