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
