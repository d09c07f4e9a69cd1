#include "tests/support/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(BM_COUNT_BY_ALLOCATOR_HOOK)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_allocations{0};

}  // namespace

namespace bm::test {

void CountAllocations(bool on) {
    g_counting = on;
}

int64_t Allocations() {
    return g_allocations.load();
}

}  // namespace bm::test

#if defined(BM_COUNT_BY_ALLOCATOR_HOOK)

// Clang's static ThreadSanitizer runtime defines operator new and delete
// itself, so they cannot be replaced there: every block its allocator hands
// out (through operator new or malloc) is counted by the sanitizers' hook.

namespace {

void CountBlock(const volatile void*, std::size_t) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) {}

[[maybe_unused]] const int g_hooked = __sanitizer_install_malloc_and_free_hooks(CountBlock, IgnoreFree);

}  // namespace

#else

namespace {

void* CountedAllocation(std::size_t size) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// Every plain and nothrow form, so that each block is freed by the form that
// matches its allocation (the aligned forms stay the runtime's own).
void* operator new(std::size_t size) {
    if (void* p = CountedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = CountedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

#endif
