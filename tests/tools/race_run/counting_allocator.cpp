/*
 * Replaces the global new and delete so that, while g_counting is set, each request through these
 * operators adds one to g_allocations; memory comes from malloc and goes back through free.
 */
#include "tests/tools/race_run/counting_allocator.h"

#include <cstdlib>
#include <new>

namespace bm::test {

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_allocations{0};

namespace {

void* Allocate(std::size_t size) {
    // Counted before malloc runs, so a failed request counts too.
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing forms would report as bad_alloc; a zero size
    // therefore asks for one byte.
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace
}  // namespace bm::test

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (void* p = bm::test::Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = bm::test::Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return bm::test::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return bm::test::Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// free needs no size, so it is ignored.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
