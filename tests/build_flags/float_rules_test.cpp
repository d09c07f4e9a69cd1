// The game's documented float results depend on IEEE single precision without
// reassociation, contraction or flush-to-zero. These checks fail when the
// build turns on fast-math or FMA contraction.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#if defined(__FAST_MATH__)
#error "The project must not be built with -ffast-math or -Ofast"
#endif

namespace {

// Opaque to the optimiser, so the checks run at run time with the build's flags.
template <typename T>
T Opaque(T v) {
    volatile T x = v;
    return x;
}

float MulAdd(float a, float b, float c) {
    return a * b + c;
}

TEST(FloatRules, NoFastMathNoContraction) {
    const float nan = Opaque(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(nan)) << "NaN checks are folded away under fast-math";

    // (1 + 2^-23) * (1 - 2^-23) - 1 is -2^-46 exactly with a fused multiply-add
    // and 0 with a rounded product.
    const float a = Opaque(1.0f + 0x1p-23f), b = Opaque(1.0f - 0x1p-23f);
    EXPECT_EQ(MulAdd(a, b, Opaque(-1.0f)), 0.0f) << "multiply-add was contracted";

    // Reassociation would make this 1.
    const float big = Opaque(1e8f), one = Opaque(1.0f);
    EXPECT_EQ((big + one) - big, 0.0f);

    // Subnormals are kept (no flush-to-zero).
    const float tiny = Opaque(std::numeric_limits<float>::min());
    EXPECT_GT(tiny / Opaque(2.0f), 0.0f);
}

}  // namespace
