#pragma once
// The global allocation operators of this test executable, counting the
// allocations made while counting is on.

#include <atomic>
#include <cstdint>

namespace bm::test {

extern std::atomic<bool> g_counting;
extern std::atomic<int64_t> g_allocations;

}  // namespace bm::test
