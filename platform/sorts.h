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
    // Sifts item down from node: each larger child moves up into the hole
    // until item is not smaller than the larger child (the classic exchange
    // sift, with the sifted item kept aside instead of swapped along).
    auto siftDown = [&](int32_t node, int32_t end, const Item item) {
        const auto key = keyOf(item);
        for (;;) {
            int32_t child = 2 * node + 1;
            if (child >= end) break;
            // The larger child, chosen without a jump (the right one only
            // when it exists and is greater).
            const int32_t step = child + 1 < end ? 1 : 0;
            child += step & -static_cast<int32_t>(keyOf(items[child + step]) > keyOf(items[child]));
            if (!(keyOf(items[child]) > key)) break;
            items[node] = items[child];
            node = child;
        }
        items[node] = item;
    };
    for (int32_t node = count / 2 - 1; node >= 0; --node)
        siftDown(node, count, items[node]);
    for (int32_t end = count - 1; end > 0; --end) {
        const Item last = items[end];
        items[end] = items[0];
        siftDown(0, end, last);
    }
}

// Radix sort (stable, four passes of eight bits over the keys' bit patterns)
// ascending by key, with scratch room for count pairs. Equal keys keep their
// order; -0.0 comes before +0.0, NaN keys go after +inf (sign clear) or
// before -inf (sign set).
void RadixSortByFloat(FloatKeyPair* pairs, FloatKeyPair* scratch, int32_t count);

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
