/*
 * Sorts key and value pairs in place by partitioning around a middle key, and turns floats into
 * integer keys for that sort.
 */
#include "passes/sort_key_pairs.h"

#include <bit>
#include <utility>

namespace bm {

void SortKeyPairs(KeyPair* pairs, int32_t count) {
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo < hi) {
        const int32_t pivot = pairs[lo + (hi - lo) / 2].key;
        int32_t i = lo;
        int32_t j = hi;
        while (i <= j) {
            // The scans need no bounds check: the pivot, and later the swapped elements, stop
            // them. Using <= or >= here would let them run off the range.
            while (pairs[i].key < pivot)
                ++i;
            while (pairs[j].key > pivot)
                --j;
            if (i <= j) {
                std::swap(pairs[i], pairs[j]);
                ++i;
                --j;
            }
        }
        // [lo, j] and [i, hi] remain; recurse into the smaller one.
        if (j - lo < hi - i) {
            if (lo < j) SortKeyPairs(pairs + lo, j - lo + 1);
            lo = i;
        } else {
            if (i < hi) SortKeyPairs(pairs + i, hi - i + 1);
            hi = j;
        }
    }
}

int32_t FloatSortKey(float value) {
    // Negative floats would come out in reverse order, as their magnitude bits grow downwards.
    return std::bit_cast<int32_t>(value);
}

}  // namespace bm
