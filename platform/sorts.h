#pragma once
// Small in-place sorts of 8-byte key/value pairs, ascending by key, and the
// case-insensitive name comparison of the model loader's name sort. Counts
// below 2 leave the array unchanged. Float keys compare with <, so a NaN key
// is never greater than another key.

#include <cstdint>

namespace bm {

struct IntKeyPair {
    int32_t key;
    int32_t value;  // travels with its key
};

struct FloatKeyPair {
    float key;
    int32_t value;  // travels with its key
};

// Heap sorts (max-heap, children 2i + 1 and 2i + 2): not stable.
void HeapSortByInt(IntKeyPair* pairs, int32_t count);
void HeapSortByFloat(FloatKeyPair* pairs, int32_t count);

// The same heap sort for records of any layout, ascending by keyOf(record);
// keys compare with >. HeapSortByInt and HeapSortByFloat are this sort.
template <typename Item, typename KeyOf>
void HeapSortBy(Item* items, int32_t count, KeyOf keyOf) {
    if (count < 2) return;
    auto siftDown = [&](int32_t node, int32_t end) {
        for (;;) {
            int32_t child = 2 * node + 1;
            if (child >= end) return;
            if (child + 1 < end && keyOf(items[child + 1]) > keyOf(items[child])) ++child;
            if (!(keyOf(items[child]) > keyOf(items[node]))) return;
            const Item swap = items[node];
            items[node] = items[child];
            items[child] = swap;
            node = child;
        }
    };
    for (int32_t node = count / 2 - 1; node >= 0; --node)
        siftDown(node, count);
    for (int32_t end = count - 1; end > 0; --end) {
        const Item largest = items[0];
        items[0] = items[end];
        items[end] = largest;
        siftDown(0, end);
    }
}

// Insertion sorts: stable.
void InsertionSortByInt(IntKeyPair* pairs, int32_t count);
void InsertionSortByFloat(FloatKeyPair* pairs, int32_t count);

// Shell sort with the gaps count/2, count/4, …, 1: not stable.
void ShellSortByFloat(FloatKeyPair* pairs, int32_t count);

// qsort callback: a and b each point to a const char* (a null text counts as
// empty). ASCII letters compare without regard to case; returns negative, 0
// or positive.
int CompareNamesNoCase(const void* a, const void* b);

}  // namespace bm
