/*
 * Replaces the global operator new and delete with versions over malloc and free that can count
 * allocations and record live blocks. Counting and tracking are separate switches, both read in
 * CountedAllocation, while CountedFree looks for the block whether tracking is on or not. The
 * records sit in a static array behind a mutex, because a container that allocated would re-enter
 * operator new.
 */
#include "tests/support/allocation_count.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_allocations{0};

// The recorded blocks: an open-addressed table of addresses with linear
// probing (a freed entry's followers shift back into its place), filled to
// at most three quarters.
class LiveBlocks {
public:
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (void*& entry : table_)
            entry = nullptr;
        live_.store(0);
        full_ = false;
    }
    void Add(void* p) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The quarter kept empty guarantees that every probe loop meets a null entry and ends.
        if (live_.load() >= static_cast<int64_t>(kSize / 4 * 3)) {
            full_ = true;
            return;
        }
        size_t i = Home(p);
        while (table_[i] != nullptr)
            i = (i + 1) & kMask;
        table_[i] = p;
        live_.fetch_add(1);
    }
    void Remove(void* p) {
        // A recorded block raised the count before its address was handed out, so zero means that
        // this one is not in the table and the lock can be skipped.
        if (live_.load(std::memory_order_relaxed) == 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        size_t i = Home(p);
        while (table_[i] != p) {
            // An empty slot ends the probe: the block was never recorded, or Clear has dropped it.
            if (table_[i] == nullptr) return;
            i = (i + 1) & kMask;
        }
        // A hole left in a run would hide the entries behind it from later probes. With the hole
        // at 5, an entry at 6 whose home is 5 moves back and the hole becomes 6; an entry at 7
        // whose home is 7 then stays.
        for (size_t j = (i + 1) & kMask; table_[j] != nullptr; j = (j + 1) & kMask) {
            const size_t k = Home(table_[j]);
            // Entry j may move back to the hole at i unless its home lies
            // cyclically in (i, j].
            const bool between = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (!between) {
                table_[i] = table_[j];
                i = j;
            }
        }
        table_[i] = nullptr;
        live_.fetch_sub(1);
    }
    int64_t Live() const { return live_.load(); }
    bool Full() {
        std::lock_guard<std::mutex> lock(mutex_);
        return full_;
    }

private:
    static constexpr size_t kSize = size_t{1} << 21;
    static constexpr size_t kMask = kSize - 1;
    static size_t Home(void* p) {
        // Shifting the 64-bit product by 43 leaves its top 21 bits, which matches the 2^21 slots.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 43) &
               kMask;
    }
    std::mutex mutex_;
    std::atomic<int64_t> live_{0};
    bool full_ = false;
    void* table_[kSize] = {};
};

std::atomic<bool> g_tracking{false};
LiveBlocks g_live;

void* CountedAllocation(std::size_t size) noexcept {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing forms would report as out of memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr && g_tracking.load(std::memory_order_relaxed)) g_live.Add(p);
    return p;
}

void CountedFree(void* p) noexcept {
    // The record goes before the memory does. After free, another thread could receive and record
    // the same address, and that new entry would be removed instead.
    if (p != nullptr) g_live.Remove(p);
    std::free(p);
}

}  // namespace

namespace bm::test {

void CountAllocations(bool on) {
    g_counting = on;
}

// The total is never reset, so a caller compares readings from before and after the work.
int64_t Allocations() {
    return g_allocations.load();
}

void TrackAllocations(bool on) {
    // Cleared before the switch goes on, or blocks recorded in between would be lost.
    if (on) g_live.Clear();
    g_tracking = on;
}

int64_t LiveAllocations() {
    return g_live.Live();
}

bool AllocationTableFull() {
    return g_live.Full();
}

}  // namespace bm::test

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
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    CountedFree(p);
}
