#include "platform/sorts.h"

#include "platform/strings.h"

namespace bm {
namespace {

// Insertion sort of the pairs gap apart.
template <typename Pair>
void GapInsertionSort(Pair* pairs, int32_t count, int32_t gap) {
    for (int32_t i = gap; i < count; ++i) {
        const Pair current = pairs[i];
        int32_t j = i;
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

void InsertionSortByInt(IntKeyPair* pairs, int32_t count) {
    if (count >= 2) GapInsertionSort(pairs, count, 1);
}

void InsertionSortByFloat(FloatKeyPair* pairs, int32_t count) {
    if (count >= 2) GapInsertionSort(pairs, count, 1);
}

void ShellSortByFloat(FloatKeyPair* pairs, int32_t count) {
    if (count < 2) return;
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
        if (cx != cy || cx == 0) return cx - cy;
    }
}

}  // namespace bm
