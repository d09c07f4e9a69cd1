/*
 * Checks the key-value sorts and the name comparison against the standard library and hand-written
 * results. Each pair carries its starting index as its value, so a test can see where equal keys
 * went as well as whether the keys ascend. StableSorted gives the reference order: sorts that
 * promise stability must match it pair by pair, while heap and shell sort go through
 * ExpectSameKeysAndPairs, which forgives the order among equal keys.
 */
#include "platform/sorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace bm {
namespace {

// Compares keys alone, so equal keys keep their input order; comparing values too would hide a
// sort that is not stable.
template <typename Pair>
std::vector<Pair> StableSorted(std::vector<Pair> pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.key < b.key; });
    return pairs;
}

// First the keys must match place by place, then both lists are put into one common order and
// their values compared. The second step catches a pair that was lost, doubled or given another
// pair's value. The lists are taken by value because they are reordered here.
template <typename Pair>
void ExpectSameKeysAndPairs(std::vector<Pair> actual, std::vector<Pair> expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(actual[i].key, expected[i].key) << what << " " << i;
    // Same pairs, whatever the order among equal keys.
    auto byKeyThenValue = [](const Pair& a, const Pair& b) {
        return a.key < b.key || (a.key == b.key && a.value < b.value);
    };
    std::sort(actual.begin(), actual.end(), byKeyThenValue);
    std::sort(expected.begin(), expected.end(), byKeyThenValue);
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(actual[i].value, expected[i].value) << what;
}

TEST(Sorts, AllSortAscending) {
    // The fixed seed makes each run sort the same data, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int count : {0, 1, 2, 3, 10, 64, 257}) {
        std::vector<IntKeyPair> ints(static_cast<size_t>(count));
        std::vector<FloatKeyPair> floats(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // The remainder is made signed before 10 is taken off, since an unsigned 3 - 10 would
            // wrap. Keys run from -10 to 10, and the floats from -5 to 5 in exact quarter steps
            // (40 * 0.25 - 5 = 5). With 21 and 41 possible keys, 64 pairs are sure to contain
            // duplicates.
            ints[static_cast<size_t>(i)] = {static_cast<int32_t>(rng() % 21) - 10, i};
            floats[static_cast<size_t>(i)] = {static_cast<float>(rng() % 41) * 0.25f - 5.0f, i};
        }
        const auto expectedInts = StableSorted(ints);
        const auto expectedFloats = StableSorted(floats);

        // Each sort gets its own copy, as one that received sorted input would prove little.
        auto heapInts = ints;
        HeapSortByInt(heapInts.data(), count);
        ExpectSameKeysAndPairs(heapInts, expectedInts, "HeapSortByInt");
        auto heapFloats = floats;
        HeapSortByFloat(heapFloats.data(), count);
        ExpectSameKeysAndPairs(heapFloats, expectedFloats, "HeapSortByFloat");
        auto shellFloats = floats;
        ShellSortByFloat(shellFloats.data(), count);
        ExpectSameKeysAndPairs(shellFloats, expectedFloats, "ShellSortByFloat");

        // The insertion sorts and the radix sort are stable: values of equal
        // keys keep their order.
        auto radixFloats = floats;
        std::vector<FloatKeyPair> scratch(floats.size());
        // The result is read from the first array, so the sort must finish there and not in the
        // scratch space.
        RadixSortByFloat(radixFloats.data(), scratch.data(), count);
        for (size_t i = 0; i < floats.size(); ++i) {
            EXPECT_EQ(radixFloats[i].key, expectedFloats[i].key);
            EXPECT_EQ(radixFloats[i].value, expectedFloats[i].value);
        }
        auto insertionInts = ints;
        InsertionSortByInt(insertionInts.data(), count);
        for (size_t i = 0; i < ints.size(); ++i) {
            EXPECT_EQ(insertionInts[i].key, expectedInts[i].key);
            EXPECT_EQ(insertionInts[i].value, expectedInts[i].value);
        }
        auto insertionFloats = floats;
        InsertionSortByFloat(insertionFloats.data(), count);
        for (size_t i = 0; i < floats.size(); ++i) {
            EXPECT_EQ(insertionFloats[i].key, expectedFloats[i].key);
            EXPECT_EQ(insertionFloats[i].value, expectedFloats[i].value);
        }
    }
}

// Pins the exact outcome for two equal keys: heap sort turns 100, 200 into 200, 100, while
// insertion sort leaves them. Code that needs equal keys in order can't use the heap sorts.
TEST(Sorts, HeapSortIsNotStable) {
    IntKeyPair pairs[2] = {{1, 100}, {1, 200}};
    HeapSortByInt(pairs, 2);
    EXPECT_EQ(pairs[0].value, 200);
    EXPECT_EQ(pairs[1].value, 100);
    IntKeyPair same[2] = {{1, 100}, {1, 200}};
    InsertionSortByInt(same, 2);
    EXPECT_EQ(same[0].value, 100);
    EXPECT_EQ(same[1].value, 200);
}

// Keys of every sign and size, the two zeros and the infinities: the radix
// sort works on bit patterns and must still order them as floats, -0.0 first.
TEST(Sorts, RadixSortOrdersFloatBitPatterns) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> keys = {3.5f,  -0.0f, 1e-30f,  -inf, 0.0f,  -1e30f,   2.0f, -2.0f,
                                     1e30f, inf,   -1e-30f, 0.0f, -0.0f, 65536.0f, -3.5f};
    std::vector<FloatKeyPair> pairs;
    for (size_t i = 0; i < keys.size(); ++i)
        pairs.push_back({keys[i], static_cast<int32_t>(i)});
    std::vector<FloatKeyPair> scratch(pairs.size());
    RadixSortByFloat(pairs.data(), scratch.data(), static_cast<int32_t>(pairs.size()));
    const std::vector<float> expected = {-inf, -1e30f, -3.5f, -2.0f, -1e-30f,  -0.0f, -0.0f, 0.0f,
                                         0.0f, 1e-30f, 2.0f,  3.5f,  65536.0f, 1e30f, inf};
    // Starting indices in sorted order: -inf stood at 3 and -1e30 at 5. The two -0.0 keys keep 1
    // before 12 and the two 0.0 keys 4 before 11, so stability is checked as well.
    const std::vector<int32_t> values = {3, 5, 14, 7, 10, 1, 12, 4, 11, 2, 6, 0, 13, 8, 9};
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].key, expected[i]) << i;
        // -0.0 == 0.0 holds, so the key comparison can't tell the zeros apart; the sign bit can.
        EXPECT_EQ(std::signbit(pairs[i].key), std::signbit(expected[i])) << i;
        EXPECT_EQ(pairs[i].value, values[i]) << i;
    }
}

TEST(Sorts, ShortAndNegativeCountsChangeNothing) {
    IntKeyPair pairs[2] = {{5, 1}, {2, 2}};
    FloatKeyPair floats[2] = {{5.0f, 1}, {2.0f, 2}};
    // The pairs stand in descending order, so a sort that touched both would swap them and show.
    // The null scratch pointer means the radix sort must return before using it when there are
    // fewer than two pairs.
    for (int32_t count : {-3, 0, 1}) {
        HeapSortByInt(pairs, count);
        InsertionSortByInt(pairs, count);
        HeapSortByFloat(floats, count);
        InsertionSortByFloat(floats, count);
        ShellSortByFloat(floats, count);
        RadixSortByFloat(floats, nullptr, count);
        EXPECT_EQ(pairs[0].key, 5);
        EXPECT_EQ(floats[0].key, 5.0f);
    }
}

TEST(Sorts, CompareNamesNoCase) {
    // The comparison is by character, not by number: Body2 comes after body10 because '2' is above
    // '1'. A name that is a prefix of the other comes first, and a null name equals an empty one.
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] =
        {
            {"Wheel", "wHEEL", 0}, {"alpha", "Beta", -1}, {"Body2", "body10", 1},
            {"ab", "ABC", -1},     {"", "", 0},           {nullptr, "", 0},
            {"Z", "a", 1},         {"_x", "Ax", -1},  // letters fold to lower case: '_' (95) before 'a' (97)
        };
    for (const Case& c : cases) {
        // The function takes the address of each name pointer, as qsort passes the addresses of
        // array elements.
        const int r = CompareNamesNoCase(&c.a, &c.b);
        // Reduces the result to -1, 0 or 1, because its sign is all that counts.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " vs " << c.b;
    }
    const char* names[] = {"door", "Body", "axle", "BODY_2", "Axle"};
    // "axle" and "Axle" compare equal and qsort promises no order for equals, so places 0 and 1
    // are left unchecked.
    std::qsort(names, 5, sizeof names[0], CompareNamesNoCase);
    EXPECT_STREQ(names[2], "Body");
    EXPECT_STREQ(names[3], "BODY_2");
    EXPECT_STREQ(names[4], "door");
}

}  // namespace
}  // namespace bm
