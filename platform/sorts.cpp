/*
 * Sorts key/value pairs by several methods and compares names for qsort. The heap sorts hand the
 * header's template a key getter, the insertion and Shell sorts share one gapped insertion pass,
 * and the radix sort moves pairs back and forth between the array and scratch.
 */
#include "platform/sorts.h"

#include <cstring>

#include "platform/strings.h"

namespace bm {
namespace {

// Insertion sort of the pairs gap apart.
template <typename Pair>
void GapInsertionSort(Pair* pairs, int32_t count, int32_t gap) {
    for (int32_t i = gap; i < count; ++i) {
        const Pair current = pairs[i];
        int32_t j = i;
        // Strictly greater stops at an equal key, which keeps equal keys in order when gap is 1.
        while (j >= gap && pairs[j - gap].key > current.key) {
            pairs[j] = pairs[j - gap];
            j -= gap;
        }
        pairs[j] = current;
    }
}

}  // namespace

void HeapSortByInt(IntKeyPair* pairs, int32_t count) {
    HeapSortBy(pairs, count, [](const IntKeyPair& pair) { return pair.key; });
}

void HeapSortByFloat(FloatKeyPair* pairs, int32_t count) {
    HeapSortBy(pairs, count, [](const FloatKeyPair& pair) { return pair.key; });
}

void RadixSortByFloat(FloatKeyPair* pairs, FloatKeyPair* scratch, int32_t count) {
    if (count < 2) return;
    // The bits of a float as an unsigned number that orders as the floats do.
    auto ordered = [](float key) {
        uint32_t bits;
        std::memcpy(&bits, &key, sizeof bits);
        // Negative floats have all bits flipped, others just the sign bit: -1.0 (0xBF800000)
        // becomes 0x407FFFFF and 1.0 (0x3F800000) becomes 0xBF800000, the larger number.
        return bits ^ ((bits & 0x80000000u) != 0 ? 0xFFFFFFFFu : 0x80000000u);
    };
    // Moving pairs does not change how often a digit occurs, so one sweep counts for all four
    // passes.
    uint32_t counts[4][256] = {};
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t k = ordered(pairs[i].key);
        ++counts[0][k & 0xFFu];
        ++counts[1][(k >> 8) & 0xFFu];
        ++counts[2][(k >> 16) & 0xFFu];
        ++counts[3][k >> 24];
    }
    FloatKeyPair* from = pairs;
    FloatKeyPair* to = scratch;
    const uint32_t first = ordered(pairs[0].key);
    for (int pass = 0; pass < 4; ++pass) {
        const int shift = 8 * pass;
        uint32_t* digits = counts[pass];
        // A digit that every key shares leaves the order as it is.
        if (digits[(first >> shift) & 0xFFu] == static_cast<uint32_t>(count)) continue;
        uint32_t offset = 0;
        for (int digit = 0; digit < 256; ++digit) {
            const uint32_t n = digits[digit];
            // Counts become the start index of each digit's run: 2, 0, 3 turn into 0, 2, 2.
            digits[digit] = offset;
            offset += n;
        }
        for (int32_t i = 0; i < count; ++i)
            to[digits[(ordered(from[i].key) >> shift) & 0xFFu]++] = from[i];
        FloatKeyPair* swap = from;
        from = to;
        to = swap;
    }
    // Only passes that ran swapped the buffers; after an odd number of them the result lies in
    // scratch.
    if (from != pairs) std::memcpy(pairs, from, sizeof(FloatKeyPair) * static_cast<size_t>(count));
}

void InsertionSortByInt(IntKeyPair* pairs, int32_t count) {
    if (count >= 2) GapInsertionSort(pairs, count, 1);
}

void InsertionSortByFloat(FloatKeyPair* pairs, int32_t count) {
    if (count >= 2) GapInsertionSort(pairs, count, 1);
}

void ShellSortByFloat(FloatKeyPair* pairs, int32_t count) {
    if (count < 2) return;
    // For 10 pairs the gaps are 5, 2 and 1; the last pass is a full insertion sort, which
    // completes the order.
    for (int32_t gap = count / 2; gap > 0; gap /= 2)
        GapInsertionSort(pairs, count, gap);
}

int CompareNamesNoCase(const void* a, const void* b) {
    const char* x = *static_cast<const char* const*>(a);
    const char* y = *static_cast<const char* const*>(b);
    if (x == nullptr) x = "";
    if (y == nullptr) y = "";
    for (;; ++x, ++y) {
        const int cx = static_cast<unsigned char>(AsciiLower(*x));
        const int cy = static_cast<unsigned char>(AsciiLower(*y));
        // A text that begins the other one comes first: "ab" against "abc" gives 0 - 99.
        if (cx != cy || cx == 0) return cx - cy;
    }
}

}  // namespace bm
