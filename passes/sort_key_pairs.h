#pragma once
// The sort of the world pass's lists: {key, value} pairs ascending by a
// signed 32-bit key. Non-negative float keys (squared distances) sort
// correctly by their bit patterns read as signed integers.

#include <cstdint>

namespace bm {

struct KeyPair {
    int32_t key;
    uint32_t value;
};

// Sorts in place: a quicksort on the middle element (equal keys end in the
// order this partitioning gives them, the same on every run). The smaller
// side is sorted first by recursion, so the depth stays below 32.
void SortKeyPairs(KeyPair* pairs, int32_t count);

// The key of a non-negative float: its bits.
int32_t FloatSortKey(float value);

}  // namespace bm
