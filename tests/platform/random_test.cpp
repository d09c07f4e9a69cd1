/*
 * Pins the exact output of two random generators, a multiplicative one and a multiply-with-carry
 * one, so that a change to either sequence fails on a number. Both have a process-wide state that
 * the fixture resets before each test, and the pinned values hold only from that start. Where no
 * fixed number is given, a local state is stepped alongside and compared. The last test draws from
 * two threads and checks that no step was lost.
 */
#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace bm {
namespace {

class RandomTest : public ::testing::Test {
protected:
    // Without the reset each test would go on where the one before it stopped, and the pinned
    // numbers would depend on the test order.
    void SetUp() override {
        SimpleRandomState().store(kSimpleRandomStart);
        SetRandomState(MwcState{});
    }
};

TEST_F(RandomTest, SimpleRandomPinnedSequence) {
    // One step from 7 gives 7 · 52137 = 364959, and the value returned is the state without its
    // low 8 bits: 364959 / 256 = 1425.
    EXPECT_EQ(SimpleRandom(), 1425u);
    EXPECT_EQ(SimpleRandomState().load(), 364959u);
    EXPECT_EQ(SimpleRandom(), 7218742u);
    EXPECT_EQ(SimpleRandomStep(), 80750095u) << "the raw step walks the same sequence";
    EXPECT_EQ(SimpleRandomFloat(), static_cast<float>(3905284.0 / 16777216.0));
}

TEST_F(RandomTest, StartUpStirTakesLowSixBitsMinusOneSteps) {
    struct Case {
        uint32_t clock;
        uint32_t expectedState;
    };
    // Bits above the low six do not count; 0 and 1 leave the start state.
    const Case cases[] = {
        {0, 7}, {1, 7}, {64 + 1, 7}, {2, 364959}, {4, 80750095}, {0xFFFFFF85u, 999752935u},
    };
    for (const Case& c : cases) {
        SimpleRandomState().store(kSimpleRandomStart);
        // A clock of 4 makes three steps. 0xFFFFFF85 ends in the six bits 000101 = 5 and makes
        // four. For 0 the "minus one" must not wrap into a huge count.
        StirSimpleRandom(c.clock);
        EXPECT_EQ(SimpleRandomState().load(), c.expectedState) << c.clock;
    }
    // 63 gives 62 steps, the most.
    SimpleRandomState().store(kSimpleRandomStart);
    StirSimpleRandom(63);
    uint32_t state = kSimpleRandomStart;
    for (int i = 0; i < 62; ++i)
        state *= kSimpleRandomMultiplier;
    EXPECT_EQ(SimpleRandomState().load(), state);
}

TEST_F(RandomTest, MultiplyWithCarryPinnedSteps) {
    MwcState s;
    // The new x is 2^32 - 2 minus the sum of low word and carry, which is 362436 here.
    EXPECT_EQ(MwcStep(s), 4294604858u) << "2^32 - 362438";
    EXPECT_EQ(s.carry, 0u);
    EXPECT_EQ(MwcStep(s), 2512324438u);
    EXPECT_EQ(s.carry, 18780u);
    EXPECT_EQ(MwcStep(s), 2328056868u);

    // RandomFloat uses the process-wide state, which s did not touch, so it starts at the first
    // value again: the low 24 bits of 2^32 - 362438 are 2^24 - 362438 = 16414778.
    EXPECT_EQ(RandomFloat(0.0f, 1.0f), 16414778.0f / 16777216.0f);
    EXPECT_NEAR(RandomFloat(0.0f, 1.0f), 0.7462057, 1e-6);
    EXPECT_EQ(GetRandomState(), (MwcState{2512324438u, 18780u}));
}

TEST_F(RandomTest, CarryFixUpWhenTheSumWrapsOrHitsTheBase) {
    // low + carry wraps: s = 2^32 - 2 + 5 - 2^32 = 3, fixed up to 4, carry + 1.
    MwcState wraps;
    // Choose x and carry so that t = 18782 x + c has low word 0xFFFFFFFE and
    // high word 5.
    const uint64_t t = (uint64_t{5} << 32) | 0xFFFFFFFEu;
    // The quotient as x and the remainder as carry give 18782 · x + c = t exactly.
    wraps.x = static_cast<uint32_t>(t / 18782);
    wraps.carry = static_cast<uint32_t>(t % 18782);
    MwcStep(wraps);
    EXPECT_EQ(wraps.carry, 6u);
    EXPECT_EQ(wraps.x, 0xFFFFFFFEu - 4u);

    // s equal to 2^32 - 1 is fixed up too: x = 0, carry = 2^32 - 1.
    MwcState base{0, 0xFFFFFFFFu};
    // The low word is 2^32 - 1 and the high word 0. The sum is fixed up to 0 with a carry of 1, so
    // x = 0xFFFFFFFE - 0.
    MwcStep(base);
    EXPECT_EQ(base.carry, 1u);
    EXPECT_EQ(base.x, 0xFFFFFFFEu);
}

TEST_F(RandomTest, RandomFloatNeverReturnsTheUpperBound) {
    // Plain single-precision arithmetic rounds the largest draws onto 0.5.
    const float a = 0.2f;
    const float b = 0.5f;
    const uint32_t top = (1u << 24) - 1;
    const float unit = static_cast<float>(top) * 0x1p-24f;
    ASSERT_EQ(a + (b - a) * unit, b) << "the fixture must show the rounding";

    EXPECT_LT(MapRandomFloat(a, b, top), b);
    EXPECT_EQ(MapRandomFloat(a, b, top), std::nextafter(b, a));
    EXPECT_EQ(MapRandomFloat(a, b, 0), a);
    // Tries all 2^24 possible draws; FAIL ends the test at the first one outside [a, b).
    for (uint32_t v = 0; v <= top; ++v) {
        const float r = MapRandomFloat(a, b, v);
        if (!(r >= a && r < b)) FAIL() << "v " << v << " gives " << r;
    }
    // Reversed bounds give (b, a]; equal bounds give the bound.
    EXPECT_GT(MapRandomFloat(0.5f, 0.2f, top), 0.2f);
    EXPECT_EQ(MapRandomFloat(0.5f, 0.2f, 0), 0.5f);
    EXPECT_EQ(MapRandomFloat(3.0f, 3.0f, top), 3.0f);
    for (int i = 0; i < 100000; ++i) {
        const float r = RandomFloat(a, b);
        ASSERT_GE(r, a);
        ASSERT_LT(r, b);
    }
}

TEST_F(RandomTest, SignedFillMatchesSingleStepsAcrossBatches) {
    // 7.0 lies outside the range of the results, so an element that was left out would show.
    std::vector<float> filled(600, 7.0f);
    FillRandomSignedFloats(filled.data(), 600);
    const MwcState afterFill = GetRandomState();

    MwcState single;
    for (int i = 0; i < 600; ++i) {
        // The low 24 bits map to [-1, 1): 0 gives -1 and 2^24 - 1 gives 1 - 2^-23.
        const uint32_t v = MwcStep(single) & 0xFFFFFFu;
        ASSERT_EQ(filled[static_cast<size_t>(i)], static_cast<float>(v) / 8388608.0f - 1.0f) << i;
        ASSERT_GE(filled[static_cast<size_t>(i)], -1.0f);
        ASSERT_LT(filled[static_cast<size_t>(i)], 1.0f);
    }
    EXPECT_EQ(afterFill, single);

    FillRandomSignedFloats(filled.data(), 0);
    FillRandomSignedFloats(filled.data(), -5);
    EXPECT_EQ(GetRandomState(), single) << "n <= 0 draws nothing";
}

TEST_F(RandomTest, CallerStateFill) {
    MwcState own{123, 456};
    MwcState reference = own;
    std::vector<float> filled(300);
    FillRandomFloats(own, filled.data(), 300);
    for (size_t i = 0; i < filled.size(); ++i) {
        const uint32_t v = MwcStep(reference) & 0xFFFFFFu;
        ASSERT_EQ(filled[i], static_cast<float>(v) / 16777216.0f) << i;
    }
    EXPECT_EQ(own, reference);
    EXPECT_EQ(GetRandomState(), MwcState{}) << "the process-wide state is untouched";
}

// Two threads drawing at once together take exactly the documented steps:
// no draw is lost and no value is handed out twice.
TEST_F(RandomTest, ConcurrentDrawsShareOneSequence) {
    constexpr int kPerThread = 20000;
    std::vector<uint32_t> statesA, statesB;
    std::vector<float> fillsA, fillsB;
    auto worker = [](std::vector<uint32_t>* states, std::vector<float>* fills) {
        states->reserve(kPerThread);
        for (int i = 0; i < kPerThread; ++i) {
            states->push_back(SimpleRandomStep());
            // Mixing batches with single draws lets the two kinds interleave across threads. Each
            // thread takes 200 · 300 + 20000 = 80000 values.
            if (i % 100 == 0) {
                float batch[300];
                FillRandomSignedFloats(batch, 300);
                fills->insert(fills->end(), batch, batch + 300);
            }
            fills->push_back(RandomFloat(-1.0f, 1.0f));
        }
    };
    std::thread a(worker, &statesA, &fillsA);
    std::thread b(worker, &statesB, &fillsB);
    a.join();
    b.join();

    // Which thread gets which state depends on scheduling, so the merged lists are sorted and
    // compared with one sequential run of 40000 steps.
    std::vector<uint32_t> all = statesA;
    all.insert(all.end(), statesB.begin(), statesB.end());
    std::sort(all.begin(), all.end());
    std::vector<uint32_t> expected;
    uint32_t state = kSimpleRandomStart;
    for (int i = 0; i < 2 * kPerThread; ++i) {
        state *= kSimpleRandomMultiplier;
        expected.push_back(state);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
    EXPECT_EQ(SimpleRandomState().load(), state);

    // The multiply-with-carry state advanced once per value handed out.
    const size_t values = fillsA.size() + fillsB.size();
    MwcState single;
    for (size_t i = 0; i < values; ++i)
        MwcStep(single);
    EXPECT_EQ(GetRandomState(), single);
}

}  // namespace
}  // namespace bm
